/*
 * Checks how an output stream records pages into a store and plays them back: plain bytes are laid
 * down in order, and marks (a header of kind, length and run length, then data) are woven between
 * them. A test creates the store, begins a page, writes bytes and marks and ends the page; after
 * that the page can be opened and read through the stream's cursor. Each mark's run length leads
 * to the next mark, so the tests look at both the raw bytes and the replayed text. Further tests
 * cover held output, page numbering, calls out of order, damaged marks and failing writes, and the
 * last one the growable array by itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/pagecontrol/output_stream.h"
#include "stream_fixture.h"

using namespace Zqpf;

namespace {

// Gives each test a started spooler job with its document output already open, and helpers that
// see the store from both ends: its raw bytes and index, and the replay through the cursor.
class PageStoreTest : public StreamTest {
  protected:
    // The job must be started first, since OpenDocumentOutput is given its printer handle. The job
    // number is kept to find the spool file later.
    void SetUp() override {
        StreamTest::SetUp();
        HANDLE printer = nullptr;
        job_ = StartJob(&printer);
        printer_ = printer;
        pdev.printer = printer;
        ASSERT_EQ(OpenDocumentOutput(&pdev, printer), 0);
    }
    void TearDown() override {
        ClosePrinter(printer_);
        StreamTest::TearDown();
    }

    // A failed ASSERT in this helper returns from the helper alone; the calling test runs on.
    void Write(const std::string& bytes) {
        ASSERT_EQ(OutputWrite(stream(), static_cast<DWORD>(bytes.size()), bytes.data()),
                  static_cast<LONG>(bytes.size()));
    }

    // The store's bytes, in memory or in its file.
    std::string StoreFile() {
        const SpoolTempFile& store = stream()->storeFile;
        // The memory buffer may be longer than what has been stored, so it is cut to the store's
        // size.
        if (store.memory != nullptr)
            return std::string(store.memory->begin(), store.memory->begin() + store.size);
        return ReadFile(store.name);
    }

    // Takes the index position, counted from 0, not the page number: page 1 of a store that begins
    // at 1 is entry 0. It returns a copy, zeroed if the element does not exist.
    ChunkEntry Entry(DWORD index) {
        ChunkEntry entry{};
        const BYTE* raw = DynamicArrayElement(&stream()->chunkEntries, index);
        EXPECT_NE(raw, nullptr);
        if (raw) std::memcpy(&entry, raw, sizeof entry);
        return entry;
    }

    // Puts four bytes together with the lowest first, as the store keeps them: 03 00 4C 00 gives
    // 0x004C0003.
    static DWORD Dword(const std::string& bytes, size_t at) {
        DWORD v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    }

    // Replays a stored page as plain bytes and marks "<kind:data>".
    std::string Replay(WORD page) {
        EXPECT_EQ(PageStoreOpenPage(stream(), page), 0);
        std::string out;
        for (;;) {
            // The distance to the next mark is the plain text before it. With no mark left,
            // nextMark has to stand at the page's end, so the tail is read here too before the end
            // of the page is reported.
            const DWORD plain =
                static_cast<DWORD>(stream()->cursor.nextMark) - stream()->cursor.readPosition;
            std::string bytes(plain, '\0');
            EXPECT_EQ(PageStoreRead(stream(), plain, bytes.data()), static_cast<LONG>(plain));
            out += bytes;
            PageStoreMarkHeader header{};
            const int rc = PageStoreReadChunk(stream(), &header);
            if (rc == kPageStoreEndOfPage) break;
            EXPECT_EQ(rc, 0);
            // Without this stop a refused mark would keep the loop running on a header that was
            // never filled in properly.
            if (rc != 0) break;
            std::string data(header.length, '\0');
            EXPECT_EQ(PageStoreRead(stream(), header.length, data.data()), header.length);
            out += "<" + std::to_string(header.kind) + ":" + data + ">";
        }
        return out;
    }

    DWORD job_ = 0;
    HANDLE printer_ = nullptr;
};

TEST_F(PageStoreTest, MarksAreBackPatchedWithTheirRunLength) {
    // The store's first page is numbered 1 and its index starts with room for four pages.
    ASSERT_EQ(PageStoreCreate(stream(), 1, kPageRecordSize, 4), 0);
    EXPECT_TRUE(FileExists(stream()->storeFile.name));
    Write("before job ");  // printer bytes, not stored
    ASSERT_EQ(PageStoreBeginPage(stream(), 1), 0);
    EXPECT_EQ(stream()->mode, kOutputPageStore);
    Write("abc");
    const std::string placement(76, 'P');
    ASSERT_EQ(PageStoreMark(stream(), kMarkPlacement, 76, placement.data()), 0);
    Write("defg");
    ASSERT_EQ(PageStoreMark(stream(), kMarkEndPage, 0, nullptr), 0);
    Write("tail");
    ASSERT_EQ(PageStoreEndPage(stream()), 0);
    EXPECT_EQ(stream()->mode, kOutputPrinter);
    EXPECT_EQ(stream()->pageCount, 1);

    const std::string file = StoreFile();
    // 103 bytes in all. The file is read with no flush in between, so ending the page must itself
    // have brought the last bytes to the store.
    ASSERT_EQ(file.size(), 3u + 8 + 76 + 4 + 8 + 4);
    // First mark at 3: kind 3, length 76, run length up to the second mark.
    EXPECT_EQ(file.substr(0, 3), "abc");
    // The kind is in the low word and the data length in the high word: 0x4C is 76.
    EXPECT_EQ(Dword(file, 3), 0x004C0003u);
    // The run counts from the mark's own first byte: 8 of header, 76 of data and the 4 of "defg"
    // make 88, which puts the second mark at 3 + 88 = 91.
    EXPECT_EQ(Dword(file, 7), 8u + 76 + 4);
    EXPECT_EQ(Dword(file, 3 + 88), 0x00000001u);
    EXPECT_EQ(Dword(file, 3 + 88 + 4), 0u);  // the last mark keeps 0
    const ChunkEntry entry = Entry(0);
    EXPECT_EQ(entry.start, 0u);
    EXPECT_EQ(entry.end, file.size());
    EXPECT_EQ(entry.firstMark, 3);

    EXPECT_EQ(Replay(1), "abc<3:" + placement + ">defg<1:>tail");
    EXPECT_EQ(stream()->cursor.state, kCursorIdle);
    // Replays as often as asked.
    EXPECT_EQ(Replay(1), "abc<3:" + placement + ">defg<1:>tail");
    // The flush brings out printer bytes that may still be buffered. Nothing of the stored page
    // may show up in the spool file.
    ASSERT_EQ(OutputFlush(stream()), 0);
    EXPECT_EQ(SpoolFile(job_), "before job ");
}

// A page held back while something is drawn under it: what is written
// while the hold is paused goes first, then the held bytes and marks in the
// order they were made.
TEST_F(PageStoreTest, AHeldPageFollowsWhatIsDrawnUnderIt) {
    ASSERT_EQ(PageStoreCreate(stream(), 1, kPageRecordSize, 4), 0);
    ASSERT_EQ(PageStoreBeginPage(stream(), 1), 0);
    Write("begin ");
    OutputBeginHold(stream());
    Write("page-a ");
    ASSERT_EQ(PageStoreMark(stream(), kMarkClipToPage, 0, nullptr), 0);
    Write("page-b ");
    const std::string placement(76, 'P');
    ASSERT_EQ(PageStoreMark(stream(), kMarkPlacement, 76, placement.data()), 0);
    // Nothing held has reached the store yet.
    ASSERT_EQ(OutputFlush(stream()), 0);
    EXPECT_EQ(StoreFile(), "begin ");
    // Pauses the hold without giving up what it has collected, so the next write goes straight to
    // the store.
    stream()->hold.collecting = false;
    Write("under ");
    ASSERT_EQ(OutputReleaseHold(stream()), 0);
    EXPECT_FALSE(stream()->hold.collecting);
    Write("end");
    ASSERT_EQ(PageStoreEndPage(stream()), 0);
    // The replay follows the run lengths, so it also shows that held marks get their place on
    // release: the first lies at 19, after "begin under page-a ", and not at 13, where it would be
    // without "under ".
    EXPECT_EQ(Replay(1), "begin under page-a <4:>page-b <3:" + placement + ">end");
    // Released once: a second release writes nothing.
    EXPECT_EQ(OutputReleaseHold(stream()), 0);
}

TEST_F(PageStoreTest, PageWithoutMarksEndsOnlyAfterItsBytes) {
    ASSERT_EQ(PageStoreCreate(stream(), 0, kPageRecordSize, 1), 0);
    ASSERT_EQ(PageStoreBeginPage(stream(), 0), 0);
    const std::string big = Pattern(3000);
    Write(big);  // straight into the store
    Write("end");
    ASSERT_EQ(PageStoreEndPage(stream()), 0);
    // -1 stands for a page without marks, as 0 is a valid position for a first mark.
    EXPECT_EQ(Entry(0).firstMark, -1);

    ASSERT_EQ(PageStoreOpenPage(stream(), 0), 0);
    PageStoreMarkHeader header{};
    EXPECT_EQ(PageStoreReadChunk(stream(), &header), -1);  // bytes remain
    std::string bytes(3003, '\0');
    // One byte more than the page's 3003 is refused as a whole; the cursor stays put, as the full
    // read below still gets everything.
    EXPECT_EQ(PageStoreRead(stream(), 3004, bytes.data()), -1);  // past the page
    EXPECT_EQ(PageStoreRead(stream(), 0, nullptr), 0);
    EXPECT_EQ(PageStoreRead(stream(), 3003, bytes.data()), 3003);
    EXPECT_EQ(bytes, big + "end");
    EXPECT_EQ(PageStoreReadChunk(stream(), &header), kPageStoreEndOfPage);
    EXPECT_EQ(stream()->cursor.state, kCursorIdle);
}

TEST_F(PageStoreTest, PagesInSequenceAndIndexBounds) {
    ASSERT_EQ(PageStoreCreate(stream(), 5, kPageRecordSize, 1), 0);
    // Pages are numbered on from the first one given at creation, so a store that begins at 5
    // takes 5, 6, 7 and so on without gaps.
    EXPECT_EQ(PageStoreBeginPage(stream(), 6), -1);  // out of sequence
    for (WORD page = 5; page < 8; ++page) {
        ASSERT_EQ(PageStoreBeginPage(stream(), page), 0) << page;
        Write("page" + std::to_string(page));
        ASSERT_EQ(PageStoreEndPage(stream()), 0);
    }
    EXPECT_EQ(PageStoreBeginPage(stream(), 9), -1);  // first + count + 1
    EXPECT_EQ(stream()->pageCount, 3);
    // The index grows by the size it was created with, here 1: 1, 2, 3. Doubling would have given
    // 4.
    EXPECT_EQ(stream()->chunkEntries.capacity, 3);  // grown a step at a time

    // Stored pages can be replayed in another order than they were recorded in, which printing in
    // reverse needs.
    EXPECT_EQ(Replay(6), "page6");
    EXPECT_EQ(Replay(5), "page5");
    EXPECT_EQ(PageStoreOpenPage(stream(), 8), -1);
    EXPECT_EQ(PageStoreOpenPage(stream(), 4), -1);

    BYTE record[kPageRecordSize];
    std::memset(record, 0x5A, sizeof record);
    BYTE back[kPageRecordSize] = {};
    EXPECT_EQ(PageStoreSetPageRecord(stream(), 7, record), 0);
    EXPECT_EQ(PageStoreGetPageRecord(stream(), 7, back), 0);
    EXPECT_EQ(std::memcmp(record, back, sizeof record), 0);
    // Page 8 is index 8 - 5 = 3, one past the last of the three elements; setting a record does
    // not grow the array.
    EXPECT_EQ(PageStoreSetPageRecord(stream(), 8, record), -1);  // beyond the capacity
    EXPECT_EQ(PageStoreSetPageRecord(stream(), 4, record), -1);

    // Within the capacity but beyond the count is fine.
    OutputStream other;
    // A stream without a printer is enough here, as records are set without writing any page.
    OutputStreamInit(&other, nullptr);
    ASSERT_EQ(PageStoreCreate(&other, 0, kPageRecordSize, 80), 0);
    EXPECT_EQ(PageStoreSetPageRecord(&other, 79, record), 0);
    EXPECT_EQ(PageStoreSetPageRecord(&other, 80, record), -1);
    TempFileDelete(&other.storeFile);

    // A record array of another size is refused.
    OutputStream odd;
    OutputStreamInit(&odd, nullptr);
    ASSERT_EQ(PageStoreCreate(&odd, 0, 12, 2), 0);
    EXPECT_EQ(PageStoreSetPageRecord(&odd, 0, record), -1);
    TempFileDelete(&odd.storeFile);
}

TEST_F(PageStoreTest, MarksAndReadsOutsideTheirStateFail) {
    ASSERT_EQ(PageStoreCreate(stream(), 0, kPageRecordSize, 2), 0);
    EXPECT_EQ(PageStoreMark(stream(), kMarkSheetEnd, 0, nullptr), -1);  // not recording
    EXPECT_EQ(PageStoreEndPage(stream()), -1);                          // not in page mode
    ASSERT_EQ(PageStoreBeginPage(stream(), 0), 0);
    // A length without data is refused, and the replay at the end shows that no trace of the
    // attempt stays in the page.
    EXPECT_EQ(PageStoreMark(stream(), kMarkPageBegin, 52, nullptr), -1);
    EXPECT_EQ(PageStoreOpenPage(stream(), 0), -1);  // still recording, nothing stored
    const std::string begin(52, 'B');
    ASSERT_EQ(PageStoreMark(stream(), kMarkPageBegin, 52, begin.data()), 0);
    ASSERT_EQ(PageStoreEndPage(stream()), 0);
    PageStoreMarkHeader header{};
    EXPECT_EQ(PageStoreReadChunk(stream(), &header), -1);  // not replaying
    char byte = 0;
    EXPECT_EQ(PageStoreRead(stream(), 1, &byte), -1);
    EXPECT_EQ(Replay(0), "<0:" + begin + ">");
}

TEST_F(PageStoreTest, DamagedMarksAreRefused) {
    ASSERT_EQ(PageStoreCreate(stream(), 0, kPageRecordSize, 1), 0);
    ASSERT_EQ(PageStoreBeginPage(stream(), 0), 0);
    const std::string data(10, 'D');
    ASSERT_EQ(PageStoreMark(stream(), kMarkPlacement, 10, data.data()), 0);
    Write("xy");
    ASSERT_EQ(PageStoreMark(stream(), kMarkSheetEnd, 0, nullptr), 0);
    ASSERT_EQ(PageStoreEndPage(stream()), 0);
    SpoolTempFile* file = &stream()->storeFile;

    // Each case overwrites one DWORD of the first mark, which lies at offset 0 of the store:
    // offset 0 is kind and length, offset 4 the run length. Undamaged, the run is 8 + 10 + 2 = 20
    // and the page ends at 28. So 5 falls short of the mark's own 18 bytes, 1000 points past 28,
    // and 0x00FF claims 255 bytes of data.
    struct Damage {
        DWORD offset;
        DWORD value;
        const char* what;
    };
    const Damage damages[] = {
        {4, 5, "run length shorter than the mark's own data"},
        {4, 1000, "next mark past the page"},
        {0, 0x00FF0003, "data longer than the page"},
    };
    for (const Damage& d : damages) {
        // The original bytes are put back after each case, so that the cases do not add up.
        BYTE saved[4];
        ASSERT_EQ(TempFileSeek(file, static_cast<LONG>(d.offset)), static_cast<LONG>(d.offset));
        ASSERT_EQ(TempFileRead(file, saved, 4), 4);
        BYTE bytes[4] = {static_cast<BYTE>(d.value), static_cast<BYTE>(d.value >> 8),
                         static_cast<BYTE>(d.value >> 16), static_cast<BYTE>(d.value >> 24)};
        ASSERT_EQ(TempFileWriteAt(file, d.offset, bytes, 4), 4);
        if (d.offset == 0) {
            // Make the mark the page's last one, so only its length can be wrong.
            const BYTE zero[4] = {};
            // With the run left at 20, the length of 255 could be refused for overrunning the next
            // mark instead of the page.
            ASSERT_EQ(TempFileWriteAt(file, 4, zero, 4), 4);
        }
        ASSERT_EQ(PageStoreOpenPage(stream(), 0), 0);
        PageStoreMarkHeader header{};
        EXPECT_EQ(PageStoreReadChunk(stream(), &header), -1) << d.what;
        // Set by hand, so that opening the page for the next case does not depend on the state a
        // refused read leaves behind.
        stream()->cursor.state = kCursorIdle;
        ASSERT_EQ(TempFileWriteAt(file, d.offset, saved, 4), 4);
        if (d.offset == 0) {
            const BYTE run[4] = {8 + 10 + 2, 0, 0, 0};
            ASSERT_EQ(TempFileWriteAt(file, 4, run, 4), 4);
        }
    }
    // The page replays whole again, so the refusals came from the damage alone and the repairs are
    // complete.
    EXPECT_EQ(Replay(0), "<3:" + data + ">xy<2:>");

    // A chunk index that points outside the file is refused before any read.
    ChunkEntry* entry =
        reinterpret_cast<ChunkEntry*>(DynamicArrayElement(&stream()->chunkEntries, 0));
    entry->end = 100000;
    EXPECT_EQ(PageStoreOpenPage(stream(), 0), -1);
}

TEST_F(PageStoreTest, PatchFailureRetriedOrCancelled) {
    // A store of two pages lies in a file (one of a single page in memory).
    ASSERT_EQ(PageStoreCreate(stream(), 0, kPageRecordSize, 2), 0);
    ASSERT_EQ(PageStoreBeginPage(stream(), 0), 0);
    ASSERT_EQ(PageStoreMark(stream(), kMarkClipToPage, 0, nullptr), 0);
    Write("z");
    // Empties the buffer first, so that the injected fault meets the patch and not the writing of
    // "z".
    ASSERT_EQ(OutputFlush(stream()), 0);
    PfInjectFault("WriteFile", ERROR_DISK_FULL);  // the run-length patch
    PfQueueMessageBoxAnswer(IDOK);
    ASSERT_EQ(PageStoreMark(stream(), kMarkEndPage, 0, nullptr), 0);
    // One box means the fault struck once and the retry after OK went through.
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
    // The patch arrived in the end: 8 bytes of header, no data and the one byte "z" make 9.
    EXPECT_EQ(Dword(StoreFile(), 4), 9u);

    PfInjectFault("WriteFile", ERROR_DISK_FULL);
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(PageStoreMark(stream(), kMarkSheetEnd, 0, nullptr), -1);
    // Cancelling gives up the store for good: later marks fail, and so does ending the page.
    EXPECT_EQ(stream()->storeFile.usable, 0u);
    // The store is unusable from now on.
    EXPECT_EQ(PageStoreMark(stream(), kMarkSheetEnd, 0, nullptr), -1);
    EXPECT_EQ(PageStoreEndPage(stream()), -1);
}

TEST(DynamicArrays, GrowZeroFilledAndBounded) {
    DynamicArray array;
    EXPECT_EQ(DynamicArrayCreate(&array, 4, 0), -1);
    ASSERT_EQ(DynamicArrayCreate(&array, 4, 2), 0);
    // Fills the last element before growing, to tell old contents that must survive from new
    // elements that must be zero.
    std::memset(DynamicArrayElement(&array, 1), 0xFF, 4);
    EXPECT_EQ(DynamicArrayElement(&array, 2), nullptr);
    ASSERT_EQ(DynamicArrayGrow(&array), 0);
    EXPECT_EQ(array.capacity, 4);
    EXPECT_EQ(DynamicArrayElement(&array, 1)[0], 0xFF);
    EXPECT_EQ(DynamicArrayElement(&array, 3)[0], 0);
    DynamicArray big;
    ASSERT_EQ(DynamicArrayCreate(&big, 1, 40000), 0);
    // Growing adds the starting size again, and 40000 + 40000 = 80000 is over the limit. The
    // refusal leaves the capacity as it was.
    EXPECT_EQ(DynamicArrayGrow(&big), -1);  // past 65,535 elements
    EXPECT_EQ(big.capacity, 40000);
}

}  // namespace
