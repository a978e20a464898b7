// What the printer is told at the end of a job: the job-level facts
// (language, job type, copies, duplex, colour mode, N-up, booklet,
// finishing, page and sheet counts) and one entry per sheet side that was
// begun (paper size, colour mode, tray, duplex).  The record is made when
// the job output opens, gets a page entry at every page begin, is completed
// from the job settings at the job end and then written as the end-of-job
// comment lines (job_info_comment.h).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// Page modes of a page entry.
constexpr DWORD kJobInfoModeUnknown = 0;
constexpr DWORD kJobInfoModeColor = 1;
constexpr DWORD kJobInfoModeMonochrome = 2;
constexpr DWORD kJobInfoModeEmpty = 3;

// Page duplex of a page entry.
constexpr DWORD kJobInfoSimplex = 0;
constexpr DWORD kJobInfoDuplex = 1;
constexpr DWORD kJobInfoTumble = 2;

// The tray number of a tray value the table does not list.
constexpr DWORD kJobInfoTrayUnknown = 32768;

// Presence entries of the parts of a page line (the items are 1 to 37).
constexpr int kJobInfoPartSize = 39;
constexpr int kJobInfoPartMode = 40;
constexpr int kJobInfoPartColors = 41;
constexpr int kJobInfoPartInTray = 42;
constexpr int kJobInfoPartDuplex = 43;
constexpr int kJobInfoPartOrientation = 44;
constexpr int kJobInfoPartPosition = 45;
constexpr int kJobInfoPresenceCount = 50;

// Size text of a page entry: at most 15 characters and a NUL.
constexpr size_t kJobInfoSizeTextChars = 16;

struct JobInfoPageEntry {
    DWORD mode = kJobInfoModeUnknown;
    DWORD colorCount = 0;
    DWORD trayNumber = 0;
    DWORD duplex = kJobInfoSimplex;
    DWORD orientation = 0;
    DWORD position = 0;
    char size[kJobInfoSizeTextChars] = {};
};

// The page entries, numbered from 1, with one current entry.  Room grows in
// steps of 100 entries.
class JobInfoPageList {
  public:
    static constexpr size_t kGrowthStep = 100;

    JobInfoPageList();
    // Appends an empty entry and makes it current; false when there is no
    // room and none can be had.
    bool Append();
    size_t Count() const { return m_entries.size(); }
    // The entry of that number (1-based), or null.
    JobInfoPageEntry* At(size_t number);
    const JobInfoPageEntry* At(size_t number) const;
    // The current entry, or null before the first append.
    JobInfoPageEntry* Current() { return At(m_current); }
    // Makes the entry of that number current; a number beyond the count
    // changes nothing.
    void Seek(size_t number);
    size_t Capacity() const { return m_entries.capacity(); }

  private:
    std::vector<JobInfoPageEntry> m_entries;
    size_t m_current = 0;
};

struct JobInfoRecord {
    std::unique_ptr<JobInfoPageList> pages;
    // 0 unknown, 1 printer command language, 2 PostScript, 3 PCL XL.
    DWORD language = 0;
    char versionText[65] = {};
    DWORD jobType = 0;
    DWORD storedJobType = 0;
    DWORD jobCopies = 0;
    DWORD pageCopies = 0;
    DWORD duplexType = 0;
    DWORD colorMode = 0;
    DWORD nup = 0;
    DWORD nupOrder = 0;
    DWORD posterCount = 0;
    DWORD bookletType = 0;
    DWORD bookletThreshold = 0;
    DWORD outputTray = 0;
    DWORD binNumber = 0;
    DWORD pageOrder = 0;
    DWORD stapleOn = 0;
    DWORD staplePosition = 0;
    DWORD stapleKind = 0;
    DWORD saddleStaple = 0;
    DWORD punchOn = 0;
    DWORD punchHoles = 0;
    DWORD punchPosition = 0;
    DWORD punchKindHoles = 0;
    DWORD punchLocation = 0;
    DWORD fold = 0;
    DWORD slipSheet = 0;
    DWORD tonerSave = 0;
    DWORD orientation = 0;
    DWORD mixedSizeType = 0;
    DWORD bindMargin = 0;
    DWORD cud = 0;
    DWORD logicalPages = 0;
    DWORD physicalPages = 0;
    DWORD estimatedSheets = 0;
    DWORD passThrough = 0;
    // Sheets carried by the job-control header's own page block.
    DWORD headerSheets = 0;
    BYTE terminator[4] = {};
    DWORD terminatorLength = 0;
    // Entry n marks item n (1 to 37) or page part n (39 to 45) present.
    DWORD presence[kJobInfoPresenceCount] = {};
    // State of the comment writer between its calls.
    DWORD nextItem = 0;
    DWORD nextPage = 0;
    DWORD pageEntryCount = 0;
    // Bit 0: an item the job type requires is missing, or a page line had no
    // size.
    WORD errorWord = 0;

    bool Has(int entry) const {
        return entry > 0 && entry < kJobInfoPresenceCount && presence[entry] != 0;
    }
    void Mark(int entry) {
        if (entry > 0 && entry < kJobInfoPresenceCount) presence[entry] = 1;
    }
};

// Makes the record and its page list when the record has none (items 1, 2
// and 37 present, line-feed terminator); otherwise only resets the
// terminator.  -1 when memory fails.
int InitJobInfoRecord(RenderPDEV* pdev);
// A page entry for the sheet side being begun.  -1 without a record or when
// the list cannot grow.
int AddJobInfoPage(RenderPDEV* pdev, int customSize);
// The entry of the page that the job-control header's page block carries
// (`block` of `length` bytes; its byte 13 is the paper code); one more
// sheet.  -1 without a record or memory.
int AddHeaderPageJobInfo(RenderPDEV* pdev, const BYTE* block, DWORD length);
// Completes the job-level fields at the job end.
int FillJobInfoRecord(RenderPDEV* pdev);
// The first 15 characters of the text as the current entry's size.
void SetJobInfoPageSize(JobInfoRecord* record, const char* text);
// The tray number told for a tray value.
DWORD JobInfoTrayNumber(WORD tray);

}  // namespace Zqpf
