/*
 * Checks the size rules of the named escapes and the getters built on them, against a simulated
 * render side registered for a made-up device context. Each getter call travels through the escape
 * to a receiver lambda, which applies the same record check as the table test before it answers.
 * Variable-sized data takes two calls, command 0 for the size and then a fetch, so the tests set
 * the announced size apart from the held data. A render side has to exist before its getter is
 * called, and it unregisters itself on destruction.
 */
#include "ui/docevent/render_escapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/docevent.h"

using namespace Zqpf;

namespace {

// A render side of named escapes that keeps to the record sizes, with the
// sizes it announces set by the test.
class NamedEscapeRender {
  public:
    // The address of anchor_ serves as the handle value, so each live object has a device context
    // of its own. The receiver captures this, so the object must stay where it is until the
    // destructor clears the registration.
    NamedEscapeRender() : dc_(reinterpret_cast<HDC>(&anchor_)) {
        PfSetEscapeReceiver(
            dc_, [this](HDC, int code, int inSize, LPCSTR in, int outSize, LPSTR out) {
                // Counted before the check, so refused requests count as well.
                ++calls;
                // Refusing wrong sizes here means that the fixed-size copies below run only for an
                // accepted outSize, such as 44 bytes for the page info.
                if (CheckNamedEscapeRecord(code, inSize, reinterpret_cast<const BYTE*>(in),
                                           outSize) < 0)
                    return -1;
                // Stays 0, the size query, when the input holds fewer than two bytes.
                int16_t command = 0;
                if (inSize >= 2) std::memcpy(&command, in, 2);
                switch (code) {
                    case GWLESC_GETPAGEINFO:
                        std::memcpy(out, &page, sizeof(page));
                        return 1;
                    case GWLESC_GETPESC_STATUS:
                        std::memcpy(out, &status, sizeof(status));
                        return 1;
                    case GWLESC_GET_QSBDATA:
                        if (command == 0) {
                            std::memcpy(out, &qsbAnnounced, 4);
                            return 1;
                        }
                        // A fetch must ask for exactly the held size; announcing 299 for 300 held
                        // bytes ends here with -1.
                        if (outSize != static_cast<int>(qsb.size())) return -1;
                        std::memcpy(out, qsb.data(), qsb.size());
                        return 1;
                    case GWLESC_GET_JOBOWNERINFO:
                        if (command == 0) {
                            std::memcpy(out, &ownerAnnounced, 4);
                            return 1;
                        }
                        std::memset(out, 0x4F, outSize);
                        return 1;
                    default:
                        return 1;
                }
            });
    }
    ~NamedEscapeRender() { PfSetEscapeReceiver(dc_, nullptr); }
    HDC dc() const { return dc_; }

    PageInfoRecord page{};
    PescStatus status{};
    std::vector<BYTE> qsb;
    DWORD qsbAnnounced = 0;
    DWORD ownerAnnounced = kJobOwnerInfoSize;
    int calls = 0;

  private:
    int anchor_ = 0;
    HDC dc_;
};

TEST(RenderEscapes, RecordSizesOutsideTheRecordsAreRefused) {
    struct Case {
        int code;
        int inSize;
        int outSize;
        int expected;
    };
    const Case cases[] = {
        {GWLESC_GETPAGEINFO, 4, 43, -1},       {GWLESC_GETPAGEINFO, 4, 45, -1},
        {GWLESC_GETPAGEINFO, 4, 44, 0},        {GWLESC_GETPESC_STATUS, 0, 11, -1},
        {GWLESC_GETPESC_STATUS, 0, 12, 0},     {GWLESC_SETPESC_STATUS, 13, 0, -1},
        {GWLESC_SETPESC_STATUS, 12, 0, 0},     {GWLESC_SET_JOBOWNERINFO, 849, 0, -1},
        {GWLESC_SET_JOBOWNERINFO, 851, 0, -1}, {GWLESC_SET_JOBOWNERINFO, 850, 0, 0},
        {GWLESC_SETHEADERFOOTER, 767, 0, -1},  {GWLESC_DISABLEFORMFILE, 2, 0, -1},
    };
    // Longer than the largest inSize in the table, 851, so a check that reads the input stays
    // within the buffer.
    const std::vector<BYTE> input(1000, 0);
    for (const Case& c : cases)
        EXPECT_EQ(CheckNamedEscapeRecord(c.code, c.inSize, input.data(), c.outSize), c.expected)
            << std::hex << c.code << " " << std::dec << c.inSize << "/" << c.outSize;
    // Command 0 returns a four-byte size, so 8 output bytes are refused. Command 2 is refused even
    // with the 850 bytes of a full owner record.
    const int16_t command0 = 0, command2 = 2;
    EXPECT_EQ(
        CheckNamedEscapeRecord(GWLESC_GET_QSBDATA, 2, reinterpret_cast<const BYTE*>(&command0), 8),
        -1);
    EXPECT_EQ(CheckNamedEscapeRecord(GWLESC_GET_JOBOWNERINFO, 2,
                                     reinterpret_cast<const BYTE*>(&command2), 850),
              -1);
    // Four output bytes would suit a size query, but with no input there is no command to read.
    EXPECT_EQ(CheckNamedEscapeRecord(GWLESC_GET_JOBOWNERINFO, 0, nullptr, 4), -1);
}

TEST(RenderEscapes, PageInfoAndStatusArriveWhole) {
    NamedEscapeRender render;
    render.page.pageStamp = 1;
    render.page.paperRect[2] = 4960.0f;
    render.status.colorMode = -1;
    PageInfoRecord page{};
    ASSERT_TRUE(GetPageInfo(render.dc(), kPageInfoEndOfPage, page));
    EXPECT_EQ(page.pageStamp, 1);
    EXPECT_EQ(page.paperRect[2], 4960.0f);
    PescStatus status{};
    ASSERT_TRUE(GetPescStatus(render.dc(), status));
    EXPECT_EQ(status.colorMode, -1);
}

TEST(RenderEscapes, SecurityMarkingDataIsFetchedInExactlyTheAnnouncedSize) {
    NamedEscapeRender render;
    render.qsb = std::vector<BYTE>(300, 0x5A);
    render.qsbAnnounced = 300;
    std::vector<BYTE> data;
    ASSERT_TRUE(GetQsbData(render.dc(), data));
    EXPECT_EQ(data, render.qsb);

    // A size that differs from what the render side holds fails the fetch;
    // an empty or absurd size is not asked for at all.
    render.qsbAnnounced = 299;
    // The vector still holds 300 bytes from the fetch above, so finding it empty proves that a
    // failure clears old data.
    EXPECT_FALSE(GetQsbData(render.dc(), data));
    EXPECT_TRUE(data.empty());
    // Zero, one past the limit, and a value that would turn into -1 as an int.
    for (DWORD announced : {DWORD{0}, kMaxQsbDataSize + 1, DWORD{0xFFFFFFFF}}) {
        render.qsbAnnounced = announced;
        const int before = render.calls;
        EXPECT_FALSE(GetQsbData(render.dc(), data)) << announced;
        // One more call means that only the size query was sent and no fetch followed.
        EXPECT_EQ(render.calls, before + 1) << announced;
    }
}

TEST(RenderEscapes, JobOwnerDataMustBe850Bytes) {
    NamedEscapeRender render;
    std::vector<BYTE> data;
    ASSERT_TRUE(GetJobOwnerInfo(render.dc(), data));
    EXPECT_EQ(data.size(), 850u);
    render.ownerAnnounced = 849;
    EXPECT_FALSE(GetJobOwnerInfo(render.dc(), data));
    EXPECT_TRUE(data.empty());
}

TEST(RenderEscapes, ADeviceContextWithoutARenderSideAnswersNothing) {
    // Nothing registers a receiver for this address, so the handle is valid in form but
    // unanswered.
    int other = 0;
    const HDC dc = reinterpret_cast<HDC>(&other);
    PageInfoRecord page{};
    // A marker: a failed page info call must leave the caller's record as it was, whereas the
    // failed data fetch below empties its vector.
    page.sheetStamp = 7;
    SetLastError(0);
    EXPECT_FALSE(GetPageInfo(dc, kPageInfoEndOfDocument, page));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(page.sheetStamp, 7);
    std::vector<BYTE> data{1};
    EXPECT_FALSE(GetQsbData(dc, data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(DisableFormFile(dc, 1), 0);
    // The negative input size is reported as a bad parameter, not as a missing render side,
    // although this context has none.
    EXPECT_EQ(ExtEscape(dc, GWLESC_GETPAGEINFO, -1, nullptr, 0, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
