// The direct image through the whole road: an application opens the
// private gate on the sample printer's device context, hands a JPEG over
// in pieces through the direct-image escape, and the job's stream is
// decoded to show the image went out whole, where and how it was asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/docevent.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/winddi.h"
#include "sample_road_fixture.h"
#include "support/pclxl_reader.h"

namespace {

const std::u16string kPrinter = u"Larkfield LC-450";

using Bytes = std::vector<BYTE>;

// A JPEG as far as the engine reads one: start of image, an APP0 segment,
// a frame header with `components` components, then filler "scan" bytes
// (with a stuffed 0xFF 0x00) and the end of image.
Bytes MakeJpeg(BYTE components, size_t size) {
    Bytes j = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'K', 'E', 'L', 0};
    const Bytes frame = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x20, 0x00, 0x30, components};
    j.insert(j.end(), frame.begin(), frame.end());
    for (size_t i = 0; j.size() + 2 < size; ++i)
        j.push_back(i % 50 == 7 ? 0xFF : (i % 50 == 8 ? 0 : BYTE(i)));
    j.push_back(0xFF);
    j.push_back(0xD9);
    return j;
}

void Put16(Bytes& b, size_t at, WORD v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(Bytes& b, size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); }

struct Placement {
    SHORT x = 100, y = 200;
    WORD width = 300, height = 400;
    WORD imageWidth = 48, imageHeight = 32;
    WORD rotation = 0;
    bool clip = false;
};

constexpr size_t kParams = 40, kHeader = 72, kClip = 112, kData = 120;

// One piece of a transfer: the envelope, the drawing parameters, the
// bitmap header, an optional clip rectangle and the piece's bytes.
Bytes Piece(const Placement& p, const Bytes& jpeg, DWORD offset, DWORD length, WORD id) {
    Bytes r(kData + length, 0);
    Put32(r, 0, static_cast<DWORD>(r.size()));
    Put32(r, 8, kParams);
    Put32(r, 12, static_cast<DWORD>(jpeg.size()));
    Put32(r, 16, offset);
    Put32(r, 20, length);
    Put16(r, 24, id);
    Put16(r, 26, p.rotation);
    Put32(r, 36, p.clip ? kClip : 0);
    Put16(r, kParams + 4, static_cast<WORD>(p.x));
    Put16(r, kParams + 6, static_cast<WORD>(p.y));
    Put16(r, kParams + 8, p.width);
    Put16(r, kParams + 10, p.height);
    Put16(r, kParams + 16, p.imageWidth);
    Put16(r, kParams + 18, p.imageHeight);
    Put32(r, kParams + 20, kData);
    Put32(r, kParams + 24, kHeader);
    Put32(r, kParams + 28, 0x00CC0020);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = p.imageWidth;
    h.biHeight = p.imageHeight;
    h.biPlanes = 1;
    h.biCompression = 4;
    std::memcpy(r.data() + kHeader, &h, sizeof h);
    for (int i = 0; i < 4; ++i) Put16(r, kClip + 2 * i, static_cast<WORD>(10 + i));
    std::memcpy(r.data() + kData, jpeg.data() + offset, length);
    return r;
}

class DirectImageRoad : public SampleRoadTest {
  protected:
    void Begin() {
        dc_ = CreateDCW(nullptr, kPrinter.c_str(), nullptr, nullptr);
        ASSERT_NE(dc_, nullptr);
        DOCINFOW info{sizeof(DOCINFOW), u"direct", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc_, &info), 0);
        job_ = JobOf(dc_);
        ASSERT_GT(StartPage(dc_), 0);
    }
    int Escape(int code, const Bytes& in) {
        return ExtEscape(dc_, code, static_cast<int>(in.size()),
                         reinterpret_cast<const char*>(in.data()), 0, nullptr);
    }
    void OpenGate() {
        const Bytes gate = {8, 0, 0, 0, 1, 0, 0, 0};
        ASSERT_EQ(Escape(4209, gate), 1);
    }
    // Sends the JPEG in `pieces` pieces; the answer of each.
    std::vector<int> Send(const Placement& p, const Bytes& jpeg, size_t pieces) {
        std::vector<int> answers;
        const size_t step = (jpeg.size() + pieces - 1) / pieces;
        WORD id = 0;
        for (size_t at = 0; at < jpeg.size(); at += step) {
            const size_t n = std::min(step, jpeg.size() - at);
            const int answer =
                Escape(4210, Piece(p, jpeg, static_cast<DWORD>(at), static_cast<DWORD>(n), id));
            answers.push_back(answer);
            if (answer > 0) id = static_cast<WORD>(answer);
        }
        return answers;
    }
    void End(pclxl_test::Job* job) {
        ASSERT_GT(EndPage(dc_), 0);
        ASSERT_GT(EndDoc(dc_), 0);
        DeleteDC(dc_);
        dc_ = nullptr;
        std::string error;
        ASSERT_TRUE(pclxl_test::DecodeJob(JobBytes(job_), job, &error)) << error;
    }
    void TearDown() override {
        if (dc_ != nullptr) DeleteDC(dc_);
        SampleRoadTest::TearDown();
    }
    static std::vector<const pclxl_test::Operator*> Named(const pclxl_test::Stream& s,
                                                          const std::string& name) {
        std::vector<const pclxl_test::Operator*> out;
        for (const auto& op : s.operators)
            if (op.Name() == name) out.push_back(&op);
        return out;
    }
    // The operators from the image's colour space to the page turned back.
    static std::vector<std::string> ImageNames(const pclxl_test::Stream& s) {
        std::vector<std::string> names;
        bool in = false;
        for (const auto& op : s.operators) {
            if (op.Name() == "SetColorSpace") in = true;
            if (!in) continue;
            names.push_back(op.Name());
            if (op.Name() == "EndImage") in = false;
        }
        return names;
    }

    HDC dc_ = nullptr;
    DWORD job_ = 0;
};

TEST_F(DirectImageRoad, AJpegInPiecesGoesOutAsOneImageAtItsPlaceAndTurn) {
    struct Case {
        WORD rotation;
        BYTE components;
        size_t pieces;
        double angle;  // the page turn before the image, 0 for none
        double cursorX, cursorY;
        double colorSpace;
    };
    const Case cases[] = {
        {90, 3, 3, 270, 200, -500, 6},
        {0, 1, 1, 0, 100, 200, 1},
        {180, 3, 2, 180, -400, -600, 6},
        {270, 1, 2, 90, -500, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        Begin();
        OpenGate();
        Placement p;
        p.rotation = c.rotation;
        const Bytes jpeg = MakeJpeg(c.components, 900);
        const std::vector<int> answers = Send(p, jpeg, c.pieces);
        ASSERT_EQ(answers.size(), c.pieces);
        for (int a : answers) EXPECT_EQ(a, answers[0]) << "one transfer id";
        EXPECT_GT(answers[0], 0);
        pclxl_test::Job job;
        End(&job);
        const auto& s = job.stream;
        ASSERT_EQ(Named(s, "BeginImage").size(), 1u);
        const auto reads = Named(s, "ReadImage");
        ASSERT_EQ(reads.size(), 1u);
        ASSERT_TRUE(reads[0]->data.has_value());
        EXPECT_EQ(*reads[0]->data, std::string(jpeg.begin(), jpeg.end())) << "the bytes as given";
        EXPECT_EQ(reads[0]->At(0x65).value.numbers[0], 2) << "JPEG compression";
        const auto* begin = Named(s, "BeginImage")[0];
        EXPECT_EQ(begin->At(0x6C).value.numbers[0], 48);  // source width
        EXPECT_EQ(begin->At(0x6B).value.numbers[0], 32);  // source height
        EXPECT_EQ(begin->At(0x67).value.numbers, (std::vector<double>{300, 400}));
        std::vector<std::string> expected = {"SetColorSpace"};
        if (c.angle != 0) expected.push_back("SetPageRotation");
        for (const char* n : {"SetCursor", "BeginImage", "ReadImage", "EndImage"})
            expected.push_back(n);
        EXPECT_EQ(ImageNames(s), expected);
        const auto spaces = Named(s, "SetColorSpace");
        EXPECT_EQ(spaces.back()->At(0x03).value.numbers[0], c.colorSpace);
        const auto cursors = Named(s, "SetCursor");
        EXPECT_EQ(cursors.back()->At(0x4C).value.numbers,
                  (std::vector<double>{c.cursorX, c.cursorY}));
        // The page turns around the image: before it, and back after EndImage.
        std::vector<double> turns;
        size_t first = 0, end = 0;
        for (size_t i = 0; i < s.operators.size(); ++i) {
            if (s.operators[i].Name() == "BeginImage") first = i;
            if (s.operators[i].Name() == "EndImage") end = i;
        }
        if (first >= 2 && s.operators[first - 2].Name() == "SetPageRotation")
            turns.push_back(s.operators[first - 2].At(0x29).value.numbers[0]);
        if (end + 1 < s.operators.size() && s.operators[end + 1].Name() == "SetPageRotation")
            turns.push_back(s.operators[end + 1].At(0x29).value.numbers[0]);
        if (c.angle != 0)
            EXPECT_EQ(turns, (std::vector<double>{c.angle, double(c.rotation)}));
        else
            EXPECT_TRUE(turns.empty());
    }
}

TEST_F(DirectImageRoad, HostileOrBrokenRecordsWriteNothing) {
    Begin();
    const Placement p;
    const Bytes jpeg = MakeJpeg(3, 300);
    EXPECT_EQ(Escape(4210, Piece(p, jpeg, 0, 300, 0)), 0) << "gate closed";
    OpenGate();
    Bytes wrongRop = Piece(p, jpeg, 0, 300, 0);
    Put32(wrongRop, kParams + 28, 0x00EE0086);
    EXPECT_EQ(Escape(4210, wrongRop), 0) << "only source copy is drawn";

    // Lengths and offsets that leave the bytes given: refused before any
    // byte is read, and no transfer starts.
    std::vector<Bytes> hostile;
    hostile.push_back(Bytes(20, 0));  // shorter than the envelope
    Bytes lying = Piece(p, jpeg, 0, 300, 0);
    Put32(lying, 0, 4000);  // a record length beyond the input
    hostile.push_back(lying);
    Bytes shortLength = Piece(p, jpeg, 0, 300, 0);
    Put32(shortLength, 0, 3);  // no room for the transfer header
    hostile.push_back(shortLength);
    Bytes params = Piece(p, jpeg, 0, 300, 0);
    Put32(params, 8, 0xFFFFFFF0);  // parameters past the end
    hostile.push_back(params);
    Bytes data = Piece(p, jpeg, 0, 300, 0);
    Put32(data, 20, 0xFFFFFFF0);  // a piece length that wraps
    hostile.push_back(data);
    Bytes header = Piece(p, jpeg, 0, 300, 0);
    Put32(header, kParams + 24, static_cast<DWORD>(header.size() - 8));  // header cut off
    hostile.push_back(header);
    Bytes clip = Piece(p, jpeg, 0, 300, 0);
    Put32(clip, 36, static_cast<DWORD>(clip.size() - 4));
    hostile.push_back(clip);
    for (size_t i = 0; i < hostile.size(); ++i) EXPECT_EQ(Escape(4210, hostile[i]), -4) << i;

    // Records that are whole but wrong: refused with nothing written.
    Bytes size = Piece(p, jpeg, 0, 300, 0);
    Put16(size, kParams + 16, 49);  // image width differs from the header's
    EXPECT_EQ(Escape(4210, size), -5);
    Bytes turn = Piece(p, jpeg, 0, 300, 0);
    Put16(turn, 26, 45);
    EXPECT_EQ(Escape(4210, turn), -5);
    Bytes notJpeg = Piece(p, jpeg, 0, 300, 0);
    Put32(notJpeg, kHeader + 16, 0);  // BI_RGB
    EXPECT_EQ(Escape(4210, notJpeg), -1);
    Bytes noFrame = Piece(p, jpeg, 0, 8, 0);  // the frame header is not in it
    EXPECT_EQ(Escape(4210, noFrame), -1);

    // A transfer that is abandoned half-way leaves nothing in the stream.
    const int id = Escape(4210, Piece(p, jpeg, 0, 100, 0));
    ASSERT_GT(id, 0);
    EXPECT_EQ(Escape(4210, Piece(p, jpeg, 100, 100, static_cast<WORD>(id + 1))), -4);
    EXPECT_EQ(Escape(4210, Piece(p, jpeg, 200, 100, static_cast<WORD>(id))), -4)
        << "the transfer was cancelled";
    // A piece out of order, then the transfer carried on in order.
    const int next = Escape(4210, Piece(p, jpeg, 0, 100, 0));
    ASSERT_GT(next, 0);
    EXPECT_EQ(Escape(4210, Piece(p, jpeg, 200, 100, static_cast<WORD>(next))), -4) << "a gap";
    EXPECT_EQ(Escape(4210, Piece(p, jpeg, 100, 100, static_cast<WORD>(next))), next);
    EXPECT_EQ(Escape(4210, Piece(p, jpeg, 200, 100, static_cast<WORD>(next))), next);
    // Its id is spent.
    EXPECT_EQ(Escape(4210, Piece(p, jpeg, 0, 100, static_cast<WORD>(next))), -4);

    pclxl_test::Job job;
    End(&job);
    ASSERT_EQ(Named(job.stream, "BeginImage").size(), 1u) << "only the completed transfer";
    EXPECT_EQ(*Named(job.stream, "ReadImage")[0]->data, std::string(jpeg.begin(), jpeg.end()));
}

TEST_F(DirectImageRoad, AClipRectangleOfTheRecordIsTheImagesClip) {
    Begin();
    OpenGate();
    Placement p;
    p.clip = true;
    const Bytes jpeg = MakeJpeg(3, 200);
    ASSERT_GT(Send(p, jpeg, 1)[0], 0);
    pclxl_test::Job job;
    End(&job);
    // The clip rectangle (10, 11) 12 wide and 13 high, before the image.
    bool clipped = false;
    for (const auto& op : job.stream.operators) {
        if (op.Name() == "BeginImage") break;
        if (op.Name() == "SetClipRectangle" || op.Name() == "Rectangle" ||
            op.Name() == "RectanglePath") {
            const auto* box = op.Find(0x42);  // BoundingBox
            if (box != nullptr && box->value.numbers == std::vector<double>{10, 11, 22, 24})
                clipped = true;
        }
    }
    EXPECT_TRUE(clipped);
}

}  // namespace
