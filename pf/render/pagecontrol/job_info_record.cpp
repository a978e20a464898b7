/*
 * Gathers in `pdev->jobInfo` the facts of a job while it prints. InitJobInfoRecord creates the
 * record, AddJobInfoPage and AddHeaderPageJobInfo append page entries, and FillJobInfoRecord
 * translates settings and counters into the numbers the writer's keyword tables expect. A value is
 * told only if its item number is marked, so storing one goes together with marking it.
 * FillJobInfoRecord takes the counters as they stand, so it belongs after the last page and before
 * the first line is written. Without a record the adding and filling steps answer -1.
 */
#include "render/pagecontrol/job_info_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/special_settings.h"

namespace Zqpf {

JobInfoPageList::JobInfoPageList() { m_entries.reserve(kGrowthStep); }

bool JobInfoPageList::Append() {
    try {
        // The list grows by a fixed step. Growing can move the entries, so a pointer got from At
        // or Current must not be used after a later Append.
        if (m_entries.size() == m_entries.capacity())
            m_entries.reserve(m_entries.capacity() + kGrowthStep);
        m_entries.emplace_back();
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Entries are numbered from 1, so the new size is also the new entry's number. When memory
    // runs out this line is not reached and the current entry stays the same.
    m_current = m_entries.size();
    return true;
}

// Numbers start at 1; 0 and numbers past the end answer null, which the writer takes as having no
// page to tell.
JobInfoPageEntry* JobInfoPageList::At(size_t number) {
    return number >= 1 && number <= m_entries.size() ? &m_entries[number - 1] : nullptr;
}

const JobInfoPageEntry* JobInfoPageList::At(size_t number) const {
    return number >= 1 && number <= m_entries.size() ? &m_entries[number - 1] : nullptr;
}

// A number outside the list is ignored and the current entry stays.
void JobInfoPageList::Seek(size_t number) {
    if (number >= 1 && number <= m_entries.size()) m_current = number;
}

namespace {

JobInfoRecord* RecordOf(RenderPDEV* pdev) {
    return pdev != nullptr ? pdev->jobInfo.get() : nullptr;
}

void ResetTerminator(JobInfoRecord* record) {
    std::memset(record->terminator, 0, sizeof record->terminator);
    record->terminator[0] = '\n';
    record->terminatorLength = 1;
}

// The form-creation job records its page into an overlay file.
bool IsFormCreation(const RenderPDEV* pdev) { return pdev->jobSettings.overlayRegistration != 0; }

}  // namespace

int InitJobInfoRecord(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    // A second call keeps the pages and marks gathered so far and only puts the terminator back to
    // one newline.
    if (pdev->jobInfo) {
        ResetTerminator(pdev->jobInfo.get());
        return 0;
    }
    auto record = std::unique_ptr<JobInfoRecord>(new (std::nothrow) JobInfoRecord);
    if (!record) return -1;
    record->pages.reset(new (std::nothrow) JobInfoPageList);
    if (!record->pages) return -1;
    // Items 1, 2 and 37 are the VERSION, BEGIN and END lines, which need no value. The record is
    // handed to `pdev` only once its page list exists, so a failure leaves none behind.
    record->Mark(1);
    record->Mark(2);
    record->Mark(37);
    ResetTerminator(record.get());
    pdev->jobInfo = std::move(record);
    return 0;
}

// Works on the current entry, so Append or Seek comes first. The field is cleared and at most its
// length less one is copied, so it ends in a NUL and a longer text is cut. Marking item 35 is what
// makes the page lines appear.
void SetJobInfoPageSize(JobInfoRecord* record, const char* text) {
    if (record == nullptr || !record->pages || text == nullptr) return;
    JobInfoPageEntry* entry = record->pages->Current();
    if (entry == nullptr) return;
    std::memset(entry->size, 0, sizeof entry->size);
    std::strncpy(entry->size, text, kJobInfoSizeTextChars - 1);
    record->Mark(35);
    record->Mark(kJobInfoPartSize);
}

// Several tray codes share one number: 4, 260 and 277 all give 5. Code 7 gives 0, which is
// therefore a real answer; a code not listed gives kJobInfoTrayUnknown.
DWORD JobInfoTrayNumber(WORD tray) {
    switch (tray) {
        case 7:
            return 0;
        case 1:
        case 272:
            return 1;
        case 3:
        case 271:
            return 2;
        case 2:
        case 261:
            return 3;
        case 257:
        case 262:
            return 4;
        case 4:
        case 260:
        case 277:
            return 5;
        case 273:
        case 274:
        case 275:
        case 283:
            return 6;
        case 268:
        case 276:
            return 7;
        case 264:
            return 8;
        case 265:
            return 201;
        case 266:
            return 202;
        case 267:
            return 203;
        default:
            return kJobInfoTrayUnknown;
    }
}

int AddJobInfoPage(RenderPDEV* pdev, int customSize) {
    JobInfoRecord* record = RecordOf(pdev);
    if (record == nullptr || !record->pages) return -1;
    // A form-creation job keeps one entry, however many sides it begins.
    if (IsFormCreation(pdev) && record->pages->Current() != nullptr) return 0;
    if (!record->pages->Append()) return -1;
    JobInfoPageEntry* entry = record->pages->Current();

    const PaperHead& paper = pdev->pageLayout.output;
    // The shorter side goes first, so both orientations of a sheet read alike. The sides are in
    // tenths: 2970 by 2100 gives "210.0X297.0", and as a custom size "*210.0X297.0".
    const int s = std::min(paper.width, paper.height);
    const int l = std::max(paper.width, paper.height);
    char size[32];
    std::snprintf(size, sizeof size, customSize != 0 ? "*%d.%dX%d.%d" : "%d.%dX%d.%d", s / 10,
                  s % 10, l / 10, l % 10);
    SetJobInfoPageSize(record, size);

    // An engine-made blank side has no content; the document's own sides
    // count as drawn.
    const DWORD content = pdev->page.pageBeginKind == 0 ? 0 : 2;
    const JobSettings& job = pdev->jobSettings;
    // The blank side still gets its entry; the writer later leaves it out of the physical page
    // count by this mode.
    if (content == 0) {
        entry->mode = kJobInfoModeEmpty;
    } else {
        switch (job.colorMode) {
            case 0:
                // Setting 0 leaves the choice to the page: `pageColorMode` 2 makes it colour,
                // another value monochrome. Settings 1 and 2 decide it for the whole job.
                entry->mode = content != 1 && pdev->jobRun.pageColorMode == 2
                                  ? kJobInfoModeColor
                                  : kJobInfoModeMonochrome;
                break;
            case 1:
                entry->mode = kJobInfoModeMonochrome;
                break;
            case 2:
                entry->mode = kJobInfoModeColor;
                break;
            default:
                entry->mode = kJobInfoModeUnknown;
                break;
        }
    }
    entry->colorCount = job.colorCollectionOn != 0 && entry->mode == kJobInfoModeColor
                            ? pdev->page.colorCollection.count
                            : 0;
    record->Mark(kJobInfoPartMode);
    record->Mark(kJobInfoPartColors);

    entry->trayNumber = JobInfoTrayNumber(pdev->jobRun.currentTray);
    record->Mark(kJobInfoPartInTray);

    // A booklet counts as tumble whatever the layout says. FillJobInfoRecord applies the same rule
    // to the whole job, so the two have to change together.
    if (job.booklet != 0)
        entry->duplex = kJobInfoTumble;
    else if (pdev->pageLayout.duplexKind == 1)
        entry->duplex = kJobInfoTumble;
    else if (pdev->pageLayout.duplexKind == 2)
        entry->duplex = kJobInfoDuplex;
    else
        entry->duplex = kJobInfoSimplex;
    record->Mark(kJobInfoPartDuplex);
    return 0;
}

// Appends an entry with fixed facts: monochrome, one-sided, tray 0. It also raises `headerSheets`,
// which FillJobInfoRecord adds to the sheet number for its estimate.
int AddHeaderPageJobInfo(RenderPDEV* pdev, const BYTE* block, DWORD length) {
    JobInfoRecord* record = RecordOf(pdev);
    if (record == nullptr || !record->pages) return -1;
    if (!record->pages->Append()) return -1;
    JobInfoPageEntry* entry = record->pages->Current();
    // The block's paper code; a block too short to carry one names no size.
    const int code = block != nullptr && length > 13 ? block[13] : -1;
    // With another code the page line is still marked, but no size is set; the writer raises the
    // error bit for a page line without one.
    if (code == 2)
        SetJobInfoPageSize(record, "210.0X297.0");
    else if (code == 0)
        SetJobInfoPageSize(record, "215.9X279.4");
    else
        record->Mark(35);
    entry->mode = kJobInfoModeMonochrome;
    entry->colorCount = 0;
    entry->trayNumber = 0;
    entry->duplex = kJobInfoSimplex;
    record->Mark(kJobInfoPartMode);
    record->Mark(kJobInfoPartColors);
    record->Mark(kJobInfoPartInTray);
    record->Mark(kJobInfoPartDuplex);
    ++record->headerSheets;
    return 0;
}

namespace {

// Staple position codes of the job settings and the numbers told for them.
DWORD StaplePositionNumber(WORD code) {
    // The numbers are positions in the writer's kStaplesEx: 0x103 gives 1, TOPLEFT, and 0x909
    // gives 9, TOPQUAD. An unlisted code gives 0, and the caller then leaves item 18 unmarked.
    static const struct {
        WORD code;
        DWORD number;
    } kCodes[] = {{0x103, 1}, {0x101, 2}, {0x104, 3}, {0x404, 4},  {0x204, 5},  {0x202, 6},
                  {0x203, 7}, {0x303, 8}, {0x909, 9}, {0xC0C, 10}, {0xA0A, 11}, {0xB0B, 12}};
    for (const auto& entry : kCodes)
        if (entry.code == code) return entry.number;
    return 0;
}

}  // namespace

int FillJobInfoRecord(RenderPDEV* pdev) {
    JobInfoRecord* record = RecordOf(pdev);
    if (record == nullptr) return -1;
    const JobSettings& J = pdev->jobSettings;
    const PageLayout& L = pdev->pageLayout;
    const JobRunState& S = pdev->jobRun;
    JobInfoRecord& R = *record;

    // The version is packed one part a byte: 0x00020100 gives "2.1.0", and the top byte is
    // ignored.
    R.language = 3;
    std::snprintf(R.versionText, sizeof R.versionText, "%u.%u.%u", (J.pclXlVersion >> 16) & 0xFF,
                  (J.pclXlVersion >> 8) & 0xFF, J.pclXlVersion & 0xFF);
    R.Mark(3);

    // Form creation is tested first, so it wins over fax when both apply.
    if (IsFormCreation(pdev))
        R.jobType = 3;
    else if (pdev->directFax != 0 || J.jobType == 4)
        R.jobType = 1;
    else
        R.jobType = 0;
    R.Mark(4);

    // The settings number these kinds differently from the keyword table, so they cannot be
    // copied: 3 becomes 5 (PERSONALBOX) and 5 becomes 3 (DELAY).
    switch (J.jobType) {
        case 1:
            R.storedJobType = 1;
            break;
        case 2:
            R.storedJobType = 2;
            break;
        case 3:
            R.storedJobType = 5;
            break;
        case 5:
            R.storedJobType = 3;
            break;
        default:
            R.storedJobType = 0;
            break;
    }
    R.Mark(5);

    // The engine makes the copies itself when it replays the stored pages
    // once per copy.
    if (J.storeForCopies != 0) {
        R.jobCopies = 1;
        R.pageCopies = 1;
    } else if (J.collate != 0 || J.jobType == 2) {
        // Collated copies repeat the job, others repeat each page: 3 copies are told as 3 and 1,
        // or as 1 and 3. Job type 2 counts as collated whatever the setting.
        R.jobCopies = J.copies;
        R.pageCopies = 1;
    } else {
        R.jobCopies = 1;
        R.pageCopies = J.copies;
    }
    R.Mark(6);
    R.Mark(7);

    if (J.booklet != 0 || L.duplexKind == 1)
        R.duplexType = 2;
    else if (L.duplexKind == 2)
        R.duplexType = 1;
    else
        R.duplexType = 0;
    R.Mark(8);

    // The numbers are remapped here too: 1 becomes GRAYSCALE, 2 COLOR, 0 COLOR or, with two-colour
    // printing, BICOLOR, and the rest UNICOLOR.
    switch (J.colorMode) {
        case 1:
            R.colorMode = 0;
            break;
        case 2:
            R.colorMode = 1;
            break;
        case 0:
            R.colorMode = J.twoColorPrint != 0 ? 3 : 1;
            break;
        default:
            R.colorMode = 2;
            break;
    }
    R.Mark(9);

    R.nup = L.nupCount;
    R.Mark(10);
    // A poster of 3 columns by 2 rows gives 6; without one the count is 1, which still prints as
    // it is positive.
    R.posterCount = J.poster != 0 ? static_cast<DWORD>(J.posterColumns) * J.posterRows : 1;
    R.Mark(12);

    if (J.booklet == 0) {
        R.bookletType = 0;
        R.bookletThreshold = 1;
    } else if (J.bookletBindingKind == 0) {
        R.bookletType = 1;
        R.bookletThreshold = 1;
    } else if (J.bookletBindingKind == 1 || J.bookletBindingKind == 2) {
        // Binding kinds 1 and 2 become AUTODIVIDE (2) and MANUALDIVIDE (3). The threshold is
        // stored unchecked; the writer drops the line unless it is positive.
        R.bookletType = J.bookletBindingKind + 1;
        R.bookletThreshold = J.bookletBindingValue;
    } else {
        R.bookletType = 0;
        R.bookletThreshold = 1;
    }
    R.Mark(13);

    R.pageOrder = J.reverseOrder != 0 ? 1 : 0;
    R.Mark(15);
    // 0 stands for ON here and in `punchOn`, as the writer's kOnOff has it.
    R.stapleOn = J.stapleInMenu != 0 ? 0 : 1;
    R.Mark(16);
    R.punchOn = J.punchInMenu != 0 ? 0 : 1;
    R.Mark(20);
    R.slipSheet = J.separatorKind == 1 || J.separatorKind == 2 ? J.separatorKind : 0;
    R.Mark(24);
    R.tonerSave = J.tonerSave != 0 ? 1 : 0;
    R.Mark(25);

    // An uncounted job gets no LOGICALPAGES mark here, rather than a number that means nothing.
    if (S.logicalPageCountValid != 0) {
        R.logicalPages = S.logicalPageCount;
        R.Mark(31);
    }

    const DWORD copies = J.copies;
    // A booklet puts four pages on a sheet, rounded up by the added 3: 10 pages in 2 copies make
    // 13 / 4 = 3 sheets, so 6. A 3 by 2 poster of one sheet in 2 copies makes 12.
    const DWORD sheets = S.sheetNumber + R.headerSheets;
    if (J.booklet != 0)
        R.estimatedSheets = ((S.physicalPage + 3) / 4) * copies;
    else if (J.poster != 0)
        R.estimatedSheets = copies * J.posterColumns * J.posterRows * sheets;
    else if (IsFormCreation(pdev))
        R.estimatedSheets = 0;
    else
        R.estimatedSheets = copies * sheets;
    R.Mark(32);

    // The finishing details are told only when the model asks for the
    // extended job information.
    if (J.extensionOn != 0) {
        // Kind 3 turns both orientations, kind 2 only portrait and kind 1 only landscape.
        const BYTE halfTurn = L.halfTurnKind;
        if (J.extLandscape == 0)
            R.orientation = halfTurn == 2 || halfTurn == 3 ? 2 : 1;
        else
            R.orientation = halfTurn == 1 || halfTurn == 3 ? 4 : 3;
        R.Mark(26);

        // Orders 1 and 2 fit two pages a side, 3 to 6 four or more; another pairing leaves item 11
        // unmarked.
        const DWORD order = L.nupOrder;
        if (L.nupCount == 2 && (order == 1 || order == 2)) {
            R.nupOrder = order;
            R.Mark(11);
        } else if (L.nupCount >= 4 && order >= 3 && order <= 6) {
            R.nupOrder = order;
            R.Mark(11);
        }

        R.saddleStaple = J.extBiFoldStaple != 0 ? 1 : 0;
        R.Mark(19);

        if (const DWORD position = StaplePositionNumber(J.extStapleCode); position != 0) {
            R.stapleKind = position;
            R.Mark(18);
        }

        if (J.punchInMenu != 0) {
            // Indexed by the setting: 0 is TWO, 1 FOUR, 2 THREE and 3 COIL, so the test for less
            // than 4 guards the table. An unlisted punch code stores location 0, and the writer
            // then tells the holes alone.
            static const DWORD kHoles[] = {1, 3, 2, 4};
            if (J.extPunchHole < 4) {
                R.punchKindHoles = kHoles[J.extPunchHole];
                switch (J.extPunchCode) {
                    case 0x101:
                        R.punchLocation = 1;
                        break;
                    case 0x202:
                        R.punchLocation = 3;
                        break;
                    case 0x303:
                        R.punchLocation = 4;
                        break;
                    case 0x404:
                        R.punchLocation = 2;
                        break;
                    default:
                        R.punchLocation = 0;
                        break;
                }
                R.Mark(22);
            }
        }

        // Turns the binding edge into a kBindMargins position: 0 is OFF, 1 LEFT, 2 RIGHT, 3 TOP
        // and 4 BOTTOM; a larger edge gets no mark.
        static const DWORD kMargins[] = {1, 5, 3, 2, 4};
        if (L.bindingEdge < 5) {
            R.bindMargin = kMargins[L.bindingEdge];
            R.Mark(28);
        }

        // The job settings hold no universal-design flag: the printer is
        // told it is off.
        R.cud = 0;
        R.Mark(29);
    }

    // An item that is unavailable counts as off just like 0, so the line is marked in either case.
    const ULONG_PTR passThrough = GetDeviceItem(pdev, 1358, kItemTypeLong, 4);
    R.passThrough = passThrough != 0 && passThrough != kDeviceItemUnavailable ? 1 : 0;
    R.Mark(33);
    return 0;
}

}  // namespace Zqpf
