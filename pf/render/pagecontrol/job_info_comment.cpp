/*
 * Turns a job-information record into text lines, in pieces that fit the caller's buffer.
 * WriteJobInfoComment walks the item numbers upward and skips the unmarked ones; ItemText makes
 * the text of a plain item and PageLine that of a page under item 35, and an empty text means no
 * line. The position (`nextItem`, `nextPage`) and the error word live in the record, so repeated
 * calls continue one output. StartWriting runs on the first call and counts the pages then, so the
 * record has to be filled before it. WriteUel and AppendNarrowText stand apart and place other
 * text in a buffer.
 */
#include "render/pagecontrol/job_info_comment.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/nls.h"

namespace Zqpf {

namespace {

// The keyword of a value, or null when it lies outside the list.
template <size_t N>
const char* Keyword(const char* const (&names)[N], DWORD value) {
    // `value` is unsigned, so a negative number kept in a field arrives as a huge one and fails
    // the same test.
    return value < N ? names[value] : nullptr;
}

// In these tables a word's position is the number the record stores, so inserting or reordering
// words changes what existing numbers print. FillJobInfoRecord has to follow the positions: it
// stores language 3, which prints "PCLXL".
const char* const kLanguages[] = {"UNKNOWN", "ZEVRA", "POSTSCRIPT", "PCLXL"};
const char* const kJobTypes[] = {"PRINT", "DIRECTFAX", "INTERNETFAX", "FORMREGISTRATION"};
const char* const kStoredJobTypes[] = {"IMMEDIATE", "SECURITY",  "PROOF",
                                       "DELAY",     "QUICKCOPY", "PERSONALBOX"};
const char* const kDuplexTypes[] = {"SIMPLEX", "DUPLEX", "TUMBLE"};
const char* const kColorModes[] = {"GRAYSCALE", "COLOR", "UNICOLOR", "BICOLOR"};
const char* const kNupOrders[] = {"UNKNOWN",       "RIGHTTODOWN",  "LEFTTOUP",    "RIGHTTHENDOWN",
                                  "DOWNTHENRIGHT", "LEFTTHENDOWN", "DOWNTHENLEFT"};
const char* const kBookletTypes[] = {"NOBOOKLET", "NONEDIVIDE", "AUTODIVIDE", "MANUALDIVIDE"};
const char* const kOutTrays[] = {"MAINTRAY", "SIDETRAY", "OUTBIN", "BOOKLETTRAY", "FOLDERTRAY"};
const char* const kPageOrders[] = {"1TON", "NTO1"};
// Here 0 means ON, the reverse of kOffOn below. `stapleOn` and `punchOn` go through this table and
// flags such as `tonerSave` through the other; swapping them inverts what is told.
const char* const kOnOff[] = {"ON", "OFF"};
const char* const kOffOn[] = {"OFF", "ON"};
const char* const kStaples[] = {"NOSTAPLE",    "TOPLEFT",    "TOPDUAL",    "TOPRIGHT", "RIGHTDUAL",
                                "BOTTOMRIGHT", "BOTTOMDUAL", "BOTTOMLEFT", "LEFTDUAL", "SADDLE"};
const char* const kStaplesEx[] = {
    "UNKNOWN",    "TOPLEFT",  "TOPDUAL", "TOPRIGHT",  "RIGHTDUAL",  "BOTTOMRIGHT", "BOTTOMDUAL",
    "BOTTOMLEFT", "LEFTDUAL", "TOPQUAD", "RIGHTQUAD", "BOTTOMQUAD", "LEFTQUAD"};
const char* const kPunchHoles[] = {"NOPUNCH", "UNKNOWN", "TWO", "THREE", "FOUR"};
const char* const kPunchPositions[] = {"TOP", "LEFT", "RIGHT", "BOTTOM"};
const char* const kPunchExHoles[] = {"UNKNOWN", "TWO", "THREE", "FOUR", "COIL"};
const char* const kPunchExLocations[] = {"UNKNOWN", "TOP", "RIGHT", "BOTTOM", "LEFT"};
const char* const kFolds[] = {"NOFOLD",          "BIFOLDINSIDE",   "BIFOLDOUTSIDE",
                              "ZFOLDLEFT",       "ZFOLDRIGHT",     "TRIZFOLDINSIDE",
                              "TRIZFOLDOUTSIDE", "TRICFOLDINSIDE", "TRICFOLDOUTSIDE"};
const char* const kSlipSheets[] = {"NOSLIPSHEET", "EMPTY", "COPY"};
const char* const kOrientations[] = {"UNKNOWN", "PORTRAIT", "ROTATEDPORTRAIT", "LANDSCAPE",
                                     "ROTATEDLANDSCAPE"};
const char* const kMixedSizeTypes[] = {"UNKNOWN", "NONE", "TYPE1", "TYPE2"};
const char* const kBindMargins[] = {"UNKNOWN", "OFF", "TOP", "RIGHT", "BOTTOM", "LEFT"};
const char* const kPageModes[] = {"UNKNOWN", "COLOR", "MONOCHROME", "EMPTY"};
const char* const kPageOrientations[] = {"UNKNOWN", "PORTRAIT", "LANDSCAPE", "REVPORTRAIT",
                                         "REVLANDSCAPE"};

// The separate declaration carries the attribute that lets the compiler check arguments against a
// literal format. KeywordItem and PositiveItem pass theirs in a variable, so their callers must
// supply exactly one %s or one %d.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return {};
    // vsnprintf answers the length the whole text would have had, which can exceed the array. The
    // smaller of that and 255 is what really stands there, so a longer text is cut.
    return std::string(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1));
}

std::string KeywordItem(const char* format, const char* keyword) {
    return keyword != nullptr ? Format(format, keyword) : std::string();
}

// The signed view rejects 0 and also values from 0x80000000 up, which would print as negative; the
// empty answer leaves the line out.
std::string PositiveItem(const char* format, DWORD value) {
    return static_cast<LONG>(value) > 0 ? Format(format, static_cast<int>(value)) : std::string();
}

// One page line's parts after "PAGEINFO=".  `sized` tells whether it
// carried a size.
std::string PageLine(const JobInfoRecord& record, const JobInfoPageEntry& entry, bool* sized) {
    // The parts follow in a fixed order, each only if its mark is set. With size, mode, colours,
    // tray and duplex marked, a page can read
    // "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[3]:INTRAY[1]:DUPLEX[SIMPLEX]".
    std::string line = "PAGEINFO=";
    bool earlier = false;
    // Puts a colon before each part but the first; an empty part counts as a part too.
    auto part = [&](const std::string& text) {
        if (earlier) line += ':';
        line += text;
        earlier = true;
    };
    *sized = false;
    // The marks hold for the whole record, so the entry's own text is tested as well: one page may
    // have a size while another has none.
    if (record.Has(kJobInfoPartSize) && entry.size[0] != '\0') {
        char size[kJobInfoSizeTextChars];
        std::memcpy(size, entry.size, sizeof size);
        size[kJobInfoSizeTextChars - 1] = '\0';
        part(Format("SIZE[%s]", size));
        *sized = true;
    }
    if (record.Has(kJobInfoPartMode)) {
        const char* mode = Keyword(kPageModes, entry.mode);
        part(mode != nullptr ? Format("MODE[%s]", mode) : std::string());
        // The count is joined to the mode part instead of going through `part`. Only a colour page
        // carries it, and a count of 0 is still written as COLORS[0].
        if (entry.mode == kJobInfoModeColor && record.Has(kJobInfoPartColors) &&
            static_cast<LONG>(entry.colorCount) >= 0)
            line += Format(":COLORS[%d]", static_cast<int>(entry.colorCount));
    }
    if (record.Has(kJobInfoPartInTray)) part(Format("INTRAY[%u]", entry.trayNumber));
    if (record.Has(kJobInfoPartDuplex)) {
        const char* duplex = Keyword(kDuplexTypes, entry.duplex);
        part(duplex != nullptr ? Format("DUPLEX[%s]", duplex) : std::string());
    }
    if (record.Has(kJobInfoPartOrientation)) {
        const char* orientation = Keyword(kPageOrientations, entry.orientation);
        part(orientation != nullptr ? Format("ORIENTATION[%s]", orientation) : std::string());
    }
    if (record.Has(kJobInfoPartPosition))
        part(Format("POS[%lu]", static_cast<unsigned long>(entry.position)));
    return line;
}

// The text of one item without the prefix and terminator; empty when the
// value fails its rule.
std::string ItemText(const JobInfoRecord& r, DWORD item) {
    // Values are checked here, not when they are stored: one without a keyword answers empty and
    // the caller goes on to the next item. Item 35 never reaches this switch, and 38 falls to the
    // default.
    switch (item) {
        case 1:
            return "VERSION=1.3.0";
        case 2:
            return "BEGIN";
        case 3: {
            const char* language = Keyword(kLanguages, r.language);
            if (language == nullptr) return {};
            char version[sizeof r.versionText];
            std::memcpy(version, r.versionText, sizeof version);
            version[sizeof version - 1] = '\0';
            return Format("PDLTYPE=PDL[%s]:VERSION[%s]", language, version);
        }
        case 4:
            return KeywordItem("JOBTYPE=%s", Keyword(kJobTypes, r.jobType));
        case 5:
            return KeywordItem("STOREDJOBTYPE=%s", Keyword(kStoredJobTypes, r.storedJobType));
        case 6:
            return PositiveItem("JOBCOPIES=%d", r.jobCopies);
        case 7:
            return PositiveItem("PAGECOPIES=%d", r.pageCopies);
        case 8:
            return KeywordItem("DUPLEXTYPE=%s", Keyword(kDuplexTypes, r.duplexType));
        case 9:
            return KeywordItem("COLORMODE=%s", Keyword(kColorModes, r.colorMode));
        case 10:
            return PositiveItem("NUP=%d", r.nup);
        case 11:
            return KeywordItem("NUPEX=%s", Keyword(kNupOrders, r.nupOrder));
        case 12:
            return PositiveItem("POSTER=%d", r.posterCount);
        case 13: {
            const char* type = Keyword(kBookletTypes, r.bookletType);
            if (type == nullptr) return {};
            // Only the two dividing kinds carry a threshold. Type 1 prints
            // "BOOKLETTYPE=TYPE[NONEDIVIDE]", type 2 with threshold 15
            // "BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[15]", and type 2 without a positive
            // threshold nothing.
            if (r.bookletType < 2) return Format("BOOKLETTYPE=TYPE[%s]", type);
            if (static_cast<LONG>(r.bookletThreshold) <= 0) return {};
            return Format("BOOKLETTYPE=TYPE[%s]:THRESHOLD[%d]", type,
                          static_cast<int>(r.bookletThreshold));
        }
        case 14: {
            const char* tray = Keyword(kOutTrays, r.outputTray);
            if (tray == nullptr) return {};
            // Only OUTBIN takes a number, joined without a gap: bin 3 gives "OUTTRAY=OUTBIN3",
            // while bin 0 drops the line.
            if (r.outputTray != 2) return Format("OUTTRAY=%s", tray);
            if (static_cast<LONG>(r.binNumber) <= 0) return {};
            return Format("OUTTRAY=%s%d", tray, static_cast<int>(r.binNumber));
        }
        case 15:
            return KeywordItem("PAGEORDER=%s", Keyword(kPageOrders, r.pageOrder));
        // Items 16 and 17 share the word STAPLE, as 20 and 21 share PUNCH: the first of each pair
        // is a plain switch told only for job type 0, the second names the details.
        case 16:
            return r.jobType == 0 ? KeywordItem("STAPLE=%s", Keyword(kOnOff, r.stapleOn))
                                  : std::string();
        case 17:
            return KeywordItem("STAPLE=%s", Keyword(kStaples, r.staplePosition));
        case 18:
            return KeywordItem("STAPLEEX=%s", Keyword(kStaplesEx, r.stapleKind));
        case 19:
            return KeywordItem("SADDLESTAPLE=%s", Keyword(kOffOn, r.saddleStaple));
        case 20:
            return r.jobType == 0 ? KeywordItem("PUNCH=%s", Keyword(kOnOff, r.punchOn))
                                  : std::string();
        case 21: {
            const char* holes = Keyword(kPunchHoles, r.punchHoles);
            if (holes == nullptr) return {};
            if (r.punchHoles == 0) return Format("PUNCH=HOLES[%s]", holes);
            const char* position = Keyword(kPunchPositions, r.punchPosition);
            if (position == nullptr) return {};
            return Format("PUNCH=HOLES[%s]:POSITION[%s]", holes, position);
        }
        case 22: {
            const char* holes = Keyword(kPunchExHoles, r.punchKindHoles);
            const char* location = Keyword(kPunchExLocations, r.punchLocation);
            if (holes == nullptr || location == nullptr) return {};
            // Location 0 tells the holes alone, whereas a number outside either table drops the
            // whole line.
            if (r.punchLocation == 0) return Format("PUNCHEX=HOLES[%s]", holes);
            return Format("PUNCHEX=HOLES[%s]:LOCATION[%s]", holes, location);
        }
        case 23:
            return KeywordItem("FOLD=%s", Keyword(kFolds, r.fold));
        case 24:
            return KeywordItem("SLIPSHEET=%s", Keyword(kSlipSheets, r.slipSheet));
        case 25:
            return KeywordItem("TONERSAVE=%s", Keyword(kOffOn, r.tonerSave));
        case 26:
            return KeywordItem("ORIENTATION=%s", Keyword(kOrientations, r.orientation));
        case 27:
            return KeywordItem("MIXEDSIZETYPE=%s", Keyword(kMixedSizeTypes, r.mixedSizeType));
        case 28:
            return KeywordItem("BINDMARGIN=%s", Keyword(kBindMargins, r.bindMargin));
        case 29:
            return KeywordItem("CUD=%s", Keyword(kOffOn, r.cud));
        case 30:
            return Format("PHYSICALPAGES=%lu", static_cast<unsigned long>(r.physicalPages));
        case 31:
            return Format("LOGICALPAGES=%lu", static_cast<unsigned long>(r.logicalPages));
        case 32:
            return Format("ESTIMATEDSHEETS=%lu", static_cast<unsigned long>(r.estimatedSheets));
        case 33:
            return r.passThrough != 0 ? "PASSTHROUGH=ON" : "PASSTHROUGH=OFF";
        case 34:
            return "PAGEINFOBEGIN";
        case 36:
            return "PAGEINFOEND";
        case 37:
            return "END";
        default:
            return {};
    }
}

// The first call for a record: the checks of the job type and the page
// counts.
void StartWriting(JobInfoRecord& r) {
    // The items each kind of job must have marked; a print job needs the copy counts 6 and 7 as
    // well. A missing one sets bit 0 of the error word and the lines are written all the same.
    static const int kPrintNeeds[] = {3, 4, 6, 7, 35, kJobInfoPartSize};
    static const int kOtherNeeds[] = {3, 4, 35, kJobInfoPartSize};
    auto check = [&r](const int* needs, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!r.Has(needs[i])) {
                r.errorWord |= 1;
                return;
            }
    };
    if (r.jobType == 0)
        check(kPrintNeeds, std::size(kPrintNeeds));
    else if (r.jobType <= 3)
        check(kOtherNeeds, std::size(kOtherNeeds));

    const size_t n = r.pages ? r.pages->Count() : 0;
    DWORD empty = 0;
    for (size_t i = 1; i <= n; ++i)
        if (r.pages->At(i)->mode == kJobInfoModeEmpty) ++empty;
    // Empty pages lower the physical count but keep their page line: five entries with two empty
    // ones give PHYSICALPAGES=3 and five PAGEINFO lines.
    r.pageEntryCount = static_cast<DWORD>(n);
    r.physicalPages = static_cast<DWORD>(n) - empty;
    if (n != 0) {
        r.Mark(30);
        r.Mark(34);
        r.Mark(36);
    }
    r.nextItem = 1;
    r.nextPage = 1;
}

}  // namespace

DWORD WriteJobInfoComment(JobInfoRecord* record, char* buffer, DWORD capacity, DWORD* more,
                          WORD* error) {
    if (more != nullptr) *more = 0;
    // `more` is already 0 at this point, so a caller that loops on it stops.
    if (record == nullptr || buffer == nullptr) {
        if (error != nullptr) *error = record != nullptr ? record->errorWord : 1;
        return 0;
    }
    JobInfoRecord& r = *record;
    // 0 means that writing has not begun. A finished run leaves `nextItem` at 1, so a further call
    // writes the lines again without a new check or page count.
    if (r.nextItem == 0) StartWriting(r);

    DWORD written = 0;
    bool sized = true;
    while (r.nextItem <= kJobInfoLastItem) {
        const DWORD item = r.nextItem;
        if (!r.Has(static_cast<int>(item))) {
            ++r.nextItem;
            continue;
        }
        std::string text;
        if (item == 35) {
            const JobInfoPageEntry* entry = r.pages ? r.pages->At(r.nextPage) : nullptr;
            if (entry == nullptr) {
                ++r.nextItem;
                continue;
            }
            text = PageLine(r, *entry, &sized);
        } else {
            text = ItemText(r, item);
        }
        if (text.empty()) {
            ++r.nextItem;
            continue;
        }
        // The length is held to the size of the field, so a larger stored length cannot read past
        // it.
        const DWORD terminatorLength = std::min<DWORD>(r.terminatorLength, sizeof r.terminator);
        text.append(reinterpret_cast<const char*>(r.terminator), terminatorLength);
        const DWORD length = static_cast<DWORD>(text.size());
        // A line goes in whole or not at all. With capacity 513 and 500 bytes written, "BEGIN" and
        // its newline need 23 + 6, so the call ends with the position unchanged and the next one
        // builds the same line again. `capacity` must hold the longest single line; otherwise the
        // answer is 0 with `more` 1 and the position stays put.
        if (written + kJobInfoLinePrefixLength + length > capacity) {
            if (more != nullptr) *more = 1;
            if (error != nullptr) *error = r.errorWord;
            return written;
        }
        // A page line without a size raises the error bit, but only once the line is known to fit;
        // the next call would find it again.
        if (!sized) r.errorWord |= 1;
        std::memcpy(buffer + written, kJobInfoLinePrefix, kJobInfoLinePrefixLength);
        std::memcpy(buffer + written + kJobInfoLinePrefixLength, text.data(), length);
        written += kJobInfoLinePrefixLength + length;
        // Item 35 stays current until the last page: with three entries, pages 1 and 2 raise
        // `nextPage` and page 3 moves on to item 36.
        if (item == 35 && r.nextPage < r.pageEntryCount)
            ++r.nextPage;
        else
            ++r.nextItem;
    }
    r.nextItem = 1;
    r.nextPage = 1;
    if (error != nullptr) *error = r.errorWord;
    return written;
}

int WriteUel(char* buffer) {
    if (buffer == nullptr) return 0;
    // Ten bytes are copied, the nine of the sequence and the NUL; the answer of nine lets the next
    // text start on the NUL.
    std::memcpy(buffer, "\x1B%-12345X", 10);
    return 9;
}

int AppendNarrowText(const WCHAR* text, char* buffer, DWORD capacity) {
    if (text == nullptr || buffer == nullptr) return -320;
    // With length -1 the conversion counts the NUL, so "AB" needs 3 bytes and the function answers
    // 2; an empty text needs 1 and answers 0. The size is asked for first, so a text that does not
    // fit leaves the buffer untouched.
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return -340;
    if (static_cast<DWORD>(needed) > capacity) return -310;
    const int done = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, needed, nullptr, nullptr);
    if (done <= 0) return -340;
    return done - 1;
}

}  // namespace Zqpf
