/*
 * Turns device items, model settings and device records into the settings, page layout and run
 * state of a print job. InitJobState runs at the job start: it applies overrides, builds the
 * settings, then works out the paper, output paper, tray, imposition and direction code. That
 * order matters, because later steps read what earlier ones left in pdev->jobSettings and
 * pdev->pageLayout. BeginSheetColorMode, DetectSheetChanges and CheckFeedRotation then work on the
 * same state for a single sheet side. Replaceable function tables stand in front of several reads,
 * with defaults behind them.
 */
#include "render/pagecontrol/job_settings.h"

#include "render/frontend/doc_info.h"
#include "render/frontend/escapes/private_escapes.h"

#include <cstring>

#include "platform/system.h"
#include "render/frontend/devicedata/device_data.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_records.h"
#include "render/frontend/paper/paper_geometry.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_support.h"
#include "render/frontend/settings_doors.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/job_control.h"
#include "render/pagecontrol/security_marking.h"
#include "render/pclxl/color_context.h"

namespace Zqpf {

namespace {

// Pointers that replace parts of the job set-up; where one is null, the default step runs instead.
// The table belongs to the process and not to one device context, so a change reaches every job.
JobControlServices g_services;
// Readers asked before the device data. A reader that is set gives the final answer: when it
// returns false, the device data is not tried as a second source.
JobRecordReaders g_readers;

// ---- Item and setting reads --------------------------------------------------

ULONG_PTR RawItem(RenderPDEV* pdev, WORD id, WORD type, DWORD length) {
    // The unavailable mark becomes 0, so callers cannot tell a missing item from one that holds 0.
    // Where 0 is not a legal value, as for the N-up count in item 295, a missing item therefore
    // makes the settings build fail.
    const ULONG_PTR value = GetDeviceItem(pdev, id, type, length);
    return value == kDeviceItemUnavailable ? 0 : value;
}
LONG Item(RenderPDEV* pdev, WORD id) {
    // Passing through DWORD keeps the low 32 bits before the sign is applied, so a raw 0xFFFFFFFF
    // reads as -1 even where ULONG_PTR is 64 bits wide.
    return static_cast<LONG>(static_cast<DWORD>(RawItem(pdev, id, kItemTypeLong, 4)));
}
BYTE ItemByte(RenderPDEV* pdev, WORD id) {
    return static_cast<BYTE>(RawItem(pdev, id, kItemTypeByte, 1) & 0xFF);
}
WORD ItemWord(RenderPDEV* pdev, WORD id) {
    return static_cast<WORD>(RawItem(pdev, id, kItemTypeWord, 2) & 0xFFFF);
}
// A switch item: one byte that must be 1.
bool ItemOn(RenderPDEV* pdev, WORD id) { return ItemByte(pdev, id) == 1; }
bool ItemTextNonEmpty(RenderPDEV* pdev, WORD id) {
    // For a text item the number returned is the address of the text. An unavailable item has
    // already become 0, reads as a null pointer here and counts as empty.
    const auto* text = reinterpret_cast<const WCHAR*>(RawItem(pdev, id, kItemTypeText, 0));
    return text != nullptr && text[0] != 0;
}

bool SettingIs(RenderPDEV* pdev, const char* feature, const char* value) {
    char buffer[256] = {};
    // An absent feature matches no value at all. The comparison below is exact, including upper
    // and lower case.
    if (GetSettingValue(pdev->owner, feature, sizeof buffer, buffer) == 0) return false;
    return std::strcmp(buffer, value) == 0;
}
bool SettingPresent(RenderPDEV* pdev, const char* feature, char (&buffer)[256]) {
    // Emptied before the read, because a caller may use one buffer for several features in turn,
    // as BuildJobSettings does with its menu text.
    buffer[0] = 0;
    return GetSettingValue(pdev->owner, feature, sizeof buffer, buffer) != 0;
}
// 1 "True", 0 another text, -1 absent.
int KeywordState(RenderPDEV* pdev, const char* keyword) {
    char buffer[256] = {};
    if (GetModelKeyword(pdev->owner, keyword, sizeof buffer, buffer) == 0) return -1;
    return std::strcmp(buffer, "True") == 0 ? 1 : 0;
}
bool KeywordTrue(RenderPDEV* pdev, const char* keyword) { return KeywordState(pdev, keyword) == 1; }

// ---- Device-description records ------------------------------------------------

DeviceDataRecordPtr ReadResource(RenderPDEV* pdev, DWORD resource, WORD id) {
    if (pdev == nullptr || !pdev->deviceData) return nullptr;
    DeviceDataRecordPtr record;
    WORD kind = 0;
    // The id is passed by address, but it is this function's own copy, so nothing written to it
    // can reach the caller.
    if (GetDeviceDataResource(true, &pdev->deviceData->main, &pdev->deviceData->companion, resource,
                              &id, &kind, &record) != kDeviceDataOk)
        return nullptr;
    return record;
}

// Fills info from the replacement reader, from the paper record the device context already holds,
// or from the device data, in that order. On false from the device data path, info is left as it
// was.
bool ReadPaperRecord(RenderPDEV* pdev, WORD paperId, JobPaperRecordInfo* info) {
    if (g_readers.paper != nullptr) return g_readers.paper(pdev, paperId, info);
    if (pdev == nullptr) return false;
    // The device context's own paper record when it is the one asked for.
    DeviceDataRecordPtr read;
    // record is a plain pointer to either the context's own record or the one just read. In the
    // second case read owns it, so read has to stay in scope until the last field is copied.
    DeviceDataRecord* record = pdev->paper.paperRecord.get();
    if (record == nullptr || record->id != paperId) {
        read = ReadResource(pdev, kDeviceResourcePaper, paperId);
        record = read.get();
    }
    auto* paper = DeviceRecordAs<DevicePaperRecord>(record, 10);
    if (paper == nullptr) return false;
    // The format level belongs to the description the record came from, which is why the record's
    // own reader goes before the main file. Below the duplex-and-range level hasEdge is false, and
    // ComputeOutputPaperLayout then ignores the edge value.
    const DeviceDataFile* file = paper->reader;
    if (file == nullptr && pdev->deviceData) file = &pdev->deviceData->main;
    info->media = paper->media;
    info->edge = paper->edge;
    info->hasEdge = file != nullptr && file->formatLevel >= kDeviceDataLevelDuplexAndRange;
    info->minWidth = paper->rangeMinimum.x;
    info->minHeight = paper->rangeMinimum.y;
    info->maxWidth = paper->rangeMaximum.x;
    info->maxHeight = paper->rangeMaximum.y;
    return true;
}

// Returns true as soon as a record exists, even when it is not a media record. In that case only
// kind is set and the other fields keep the caller's values, so callers test kind before they use
// them.
bool ReadMediaRecord(RenderPDEV* pdev, WORD resource, WORD id, JobMediaRecordInfo* info) {
    if (g_readers.media != nullptr) return g_readers.media(pdev, resource, id, info);
    DeviceDataRecordPtr record = ReadResource(pdev, resource, id);
    if (record == nullptr) return false;
    info->kind = record->type;
    auto* media = dynamic_cast<DeviceMediaRecord*>(record.get());
    if (media == nullptr) return true;
    info->mediaSource = static_cast<BYTE>(media->mediaSource & 0xFF);
    info->duplex = media->duplex;
    info->hasDuplexByte = media->hasDuplexByte;
    return true;
}

// Looks up the feed direction that a tray's record gives for one paper. False means that the tray
// has no entry for it, and value is then untouched.
bool ReadTrayFeedDirection(RenderPDEV* pdev, WORD tray, WORD paperId, DWORD* value) {
    if (g_readers.trayFeedDirection != nullptr)
        return g_readers.trayFeedDirection(pdev, tray, paperId, value);
    DeviceDataRecordPtr record = ReadResource(pdev, kDeviceResourceTray, tray);
    auto* media = dynamic_cast<DeviceMediaRecord*>(record.get());
    if (media == nullptr) return false;
    // Keys and values are two parallel lists; the shorter one sets the limit, so a key without a
    // value is never matched.
    const size_t count =
        media->keys.size() < media->values.size() ? media->keys.size() : media->values.size();
    for (size_t i = 0; i < count; ++i) {
        if (media->keys[i] == paperId) {
            *value = media->values[i];
            return true;
        }
    }
    return false;
}

// A record allows two-sided printing when it cannot be read, is not a tray
// or paper type, or comes from a description without the duplex byte.
bool RecordAllowsDuplex(RenderPDEV* pdev, WORD resource, WORD id) {
    JobMediaRecordInfo info;
    if (!ReadMediaRecord(pdev, resource, id, &info)) return true;
    if (info.kind != 5 && info.kind != 6) return true;
    if (!info.hasDuplexByte) return true;
    return info.duplex != 0;
}

// ---- Small pieces ------------------------------------------------------------------

// 1/18432 inch to tenths of a millimetre, rounded, in 64 bits so that large
// sizes cannot wrap; false when the result does not fit its 16-bit field.
bool ToTenthsMm(LONG value, WORD* out) {
    if (value < 0) return false;
    // There are 18432 units and 254 tenths of a millimetre to the inch, and adding 9216, half the
    // divisor, rounds to nearest. A width of 8.5 inches is 156672 units and gives 2159, which is
    // 215.9 mm.
    const long long tenths = (static_cast<long long>(value) * 254 + 9216) / 18432;
    if (tenths > 0xFFFF) return false;
    *out = static_cast<WORD>(tenths);
    return true;
}

// Fills the head's sizes and centred offsets.  A printable size larger than
// the paper is cut to it, so offsets and margins never go negative.
void SetHeadSizes(PaperHead* head, WORD width, WORD height, WORD printableWidth,
                  WORD printableHeight) {
    head->width = width;
    head->height = height;
    head->printableWidth = printableWidth < width ? printableWidth : width;
    head->printableHeight = printableHeight < height ? printableHeight : height;
    // The added 1 puts an odd remainder on the left and top. With a width of 2100 and a printable
    // width of 2015, the 85 left over gives an offset of 43, which leaves 42 for the right side.
    head->leftOffset = static_cast<WORD>((width - head->printableWidth + 1) / 2);
    head->topOffset = static_cast<WORD>((height - head->printableHeight + 1) / 2);
    head->zero[0] = head->zero[1] = 0;
}

// Makes the whole paper printable. The printable size must grow together with the offsets going to
// 0, because the margins are later worked out from both.
void ClearOffsets(PaperHead* head) {
    head->leftOffset = head->topOffset = 0;
    head->printableWidth = head->width;
    head->printableHeight = head->height;
}

// Gives the cell grid for an N-up count, with columns times rows equal to the count. An unlisted
// count yields a 1 by 1 grid and false, so the outputs are set in every case.
bool NupGrid(WORD count, WORD* columns, WORD* rows) {
    switch (count) {
        case 2:
            *columns = 1;
            *rows = 2;
            return true;
        case 4:
            *columns = 2;
            *rows = 2;
            return true;
        case 8:
            *columns = 2;
            *rows = 4;
            return true;
        case 9:
            *columns = 3;
            *rows = 3;
            return true;
        case 16:
            *columns = 4;
            *rows = 4;
            return true;
        case 32:
            *columns = 4;
            *rows = 8;
            return true;
        default:
            *columns = 1;
            *rows = 1;
            return count == 1;
    }
}

// Lists the same counts that NupGrid has a grid for. Keep the two in step when a count is added,
// since ComputeImpositionSettings does not look at NupGrid's result.
bool ValidNupCount(LONG count) {
    return count == 1 || count == 2 || count == 4 || count == 8 || count == 9 || count == 16 ||
           count == 32;
}

// Resolution from item 20: 600 when not positive; a value beyond the 16-bit
// field fails rather than wrapping.
bool ReadResolution(RenderPDEV* pdev, WORD* resolution) {
    const LONG value = Item(pdev, 20);
    if (value <= 0) {
        *resolution = 600;
        return true;
    }
    if (value > 0xFFFF) return false;
    *resolution = static_cast<WORD>(value);
    return true;
}

// Paper ids of the short-edge and long-edge fed sizes.
bool IsLongFeedPaper(WORD id) { return id == 9 || id == 13 || id == 258 || id == 283 || id == 1; }
bool IsShortFeedPaper(WORD id) { return id == 8 || id == 12 || id == 257 || id == 282 || id == 3; }

// Turns a staple or punch edge code into feed direction 1 or 2. When the code decides nothing, the
// result is 0 with fallThrough set, and CheckFeedRotation goes on to its next source.
DWORD EdgeDirection(WORD edge, WORD paperId, bool* fallThrough) {
    *fallThrough = false;
    switch (edge) {
        case 0x0101:
        case 0x0202:
            return 1;
        case 0x0303:
        case 0x0404:
            return 2;
        case 0x0606:
            // This code leaves the direction to the paper: id 9 gives 2 and id 8 gives 1. A paper
            // in neither list falls through like an unknown code.
            if (IsLongFeedPaper(paperId)) return 2;
            if (IsShortFeedPaper(paperId)) return 1;
            *fallThrough = true;
            return 0;
        default:
            *fallThrough = true;
            return 0;
    }
}

// ---- Job-information extension codes --------------------------------------------

bool IsLargePaper(RenderPDEV* pdev) {
    char value[256];
    if (!SettingPresent(pdev, "MixPageSize_RM", value)) return false;
    for (const char* large : {"A3", "B4", "Tabloid", "8KAI", "8KAI_GCO"})
        if (std::strcmp(value, large) == 0) return true;
    return false;
}

// Resolves the staple edge into the code used by the job-information extension. Apart from 0x0306,
// 0x0606 and 0x0707, an edge code is passed on unchanged.
WORD ExtensionStapleCode(RenderPDEV* pdev, WORD edge, bool large, bool fitSecond, bool portrait) {
    if (edge == 0x0306) {
        // Orientation picks the code, and the four N-up layouts below exchange the two choices.
        // Portrait without N-up gives 0x0103; portrait with "2Up" gives 0x0203, while "4Up" stays
        // at 0x0103.
        WORD code = portrait ? 0x0103 : 0x0203;
        char nup[256];
        if (SettingPresent(pdev, "MultipleUp", nup)) {
            for (const char* swapped : {"2Up", "6Up", "8Up", "32Up"})
                if (std::strcmp(nup, swapped) == 0) code = portrait ? 0x0203 : 0x0103;
        }
        return code;
    }
    if (edge != 0x0606 && edge != 0x0707) return edge;
    const bool staple1 = SettingIs(pdev, "StapleInMenu", "Staple1");
    // With the second fit pattern every path returns inside this block, so the orientation and the
    // "Staple2" and "Staple4" choices further down have no effect on it.
    if (fitSecond) {
        if (SettingIs(pdev, "BindPosition", "Pattern1")) {
            if (!large) return staple1 ? 0x0104 : 0x0101;
            return staple1 ? 0x0103 : 0x0303;
        }
        if (large) return staple1 ? 0x0203 : 0x0303;
        return staple1 ? 0x0103 : 0x0101;
    }
    // Here large paper matters for two and four staples but not for one. For example "Staple2"
    // gives 0x0303 on large paper, otherwise 0x0101 in portrait and 0x0202 in landscape.
    if (staple1) return portrait ? 0x0103 : 0x0203;
    if (SettingIs(pdev, "StapleInMenu", "Staple2")) {
        if (large) return 0x0303;
        return portrait ? 0x0101 : 0x0202;
    }
    if (SettingIs(pdev, "StapleInMenu", "Staple4")) {
        if (large) return 0x0B0B;
        return portrait ? 0x0909 : 0x0A0A;
    }
    return edge;
}

// Fills the extension fields, which stay at their fresh values unless the feature is "On". It
// reads stapleEdge and punchEdge from the settings, so it has to run after BuildJobSettings has
// set both.
void FillExtension(JobSettings* s, RenderPDEV* pdev) {
    if (!SettingIs(pdev, "pfsst_PJLJobInfoCommentExtention", "On")) return;
    s->extensionOn = 1;
    const bool large = IsLargePaper(pdev);
    const bool fitSecond = SettingIs(pdev, "pfsst_MixSizeSettingPattern", "Second") &&
                           SettingIs(pdev, "FitToOrientation", "On");
    const bool portrait = SettingIs(pdev, "Orientation", "Portrait");
    s->extLandscape = Item(pdev, 7) == 2 ? 1 : 0;
    s->extBiFoldStaple = SettingIs(pdev, "FoldingType", "BiFoldAndStapleMultiple") ? 1 : 0;
    s->extStapleCode = ExtensionStapleCode(pdev, s->stapleEdge, large, fitSecond, portrait);
    s->extPunchHole = ItemByte(pdev, 445);
    WORD punch = s->punchEdge;
    // Only this edge code is resolved further, with large paper taking precedence over the fit
    // pattern and that over the orientation. A small landscape page without the second pattern
    // gives 0x0202.
    if (punch == 0x0606) {
        if (large)
            punch = 0x0303;
        else if (fitSecond)
            punch = 0x0101;
        else
            punch = portrait ? 0x0101 : 0x0202;
    }
    s->extPunchCode = punch;
    // The value is 1 when item 1330 is 0, whatever the fit pattern says; otherwise it is 3 for the
    // second pattern and 2 for the rest.
    s->extFitKind = Item(pdev, 1330) == 0 ? 1 : (fitSecond ? 3 : 2);
}

// The job type is the position of the name in the table plus one, so "SaveToMailBox" is 3, the
// value ComputeImpositionSettings tests for. Reordering the table would change every code; a name
// not listed gives 0.
DWORD JobTypeOf(RenderPDEV* pdev) {
    char name[kJobTypeNameBytes] = {};
    GetJobTypeName(name, pdev->owner != nullptr ? pdev->owner->GetJobInfo() : nullptr);
    static const char* const kNames[] = {"SecurePrint", "SamplePrint", "SaveToMailBox", "Fax",
                                         "DelayedPrint"};
    for (DWORD i = 0; i < 5; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return i + 1;
    return 0;
}

// ---- Colour-context peers --------------------------------------------------------

int PeerPageColorMode(RenderPDEV* pdev) { return pdev->jobRun.pageColorMode == 1 ? 1 : 0; }
// Reports the two-colour choice of the job. When it returns false, color and saturation are not
// written, so the caller must not use them.
bool PeerTwoColorPrint(RenderPDEV* pdev, LONG* color, LONG* saturation) {
    if (pdev->jobSettings.twoColorPrint == 0) return false;
    *color = static_cast<LONG>(pdev->jobSettings.twoColorColor);
    *saturation = static_cast<LONG>(pdev->jobSettings.twoColorSaturation);
    return true;
}

// The record's paper geometry: the paper id is the first word of the paper's
// device record, the printable size that of the imageable rectangle.
int GeometryOf(const PaperGeometry& paper, JobPaperGeometry* out) {
    out->paperId = paper.paperRecord != nullptr ? paper.paperRecord->id : 0;
    out->width = paper.width;
    out->height = paper.height;
    // The subtraction is done in 64 bits so that extreme rectangle edges cannot overflow. A
    // rectangle whose right or bottom lies before its left or top is refused below.
    const long long printableWidth = static_cast<long long>(paper.right) - paper.left;
    const long long printableHeight = static_cast<long long>(paper.bottom) - paper.top;
    if (printableWidth < 0 || printableHeight < 0 || printableWidth > 0x7FFFFFFF ||
        printableHeight > 0x7FFFFFFF)
        return -1;
    out->printableWidth = static_cast<LONG>(printableWidth);
    out->printableHeight = static_cast<LONG>(printableHeight);
    out->landscape = paper.rotated != 0;
    return 0;
}
int DefaultPaperGeometry(RenderPDEV* pdev, JobPaperGeometry* out) {
    return GeometryOf(pdev->paper, out);
}
int DefaultOutputPaperGeometry(RenderPDEV* pdev, JobPaperGeometry* out) {
    return GeometryOf(pdev->outputPaper, out);
}

int DefaultCreateColorContext(RenderPDEV* pdev) {
    ColorContext* context = nullptr;
    const int result = CreateColorContext(&context, pdev, GetResourceDll(), u"");
    if (result != 0 || context == nullptr) return -1;
    // The device context takes ownership here, and a context from an earlier job is released by
    // the same call.
    pdev->colorContext.reset(context);
    return 0;
}

}  // namespace

void SetJobControlServices(const JobControlServices& services) { g_services = services; }
// Clears both tables, the services and the record readers, so that the default paths are used
// again.
void ResetJobControlServices() {
    g_services = JobControlServices{};
    g_readers = JobRecordReaders{};
}
void SetJobRecordReaders(const JobRecordReaders& readers) { g_readers = readers; }

// ---- Version ---------------------------------------------------------------------------

DWORD GetPclXlVersion(RenderPDEV* pdev) {
    if (pdev == nullptr) return kPclXlVersionMin;
    // Read as unsigned, so a negative item counts as very large and ends at the maximum, while a
    // missing item is 0 and ends at the minimum. The result therefore always passes the range
    // check in BuildJobSettings.
    const DWORD value = static_cast<DWORD>(RawItem(pdev, 8205, kItemTypeLong, 4));
    if (value > kPclXlVersionMax) return kPclXlVersionMax;
    if (value < kPclXlVersionMin) return kPclXlVersionMin;
    return value;
}

// ---- Job settings ------------------------------------------------------------------------

int BuildJobSettings(JobSettings* settings, RenderPDEV* pdev, DWORD pclXlVersion) {
    // Fills the block from top to bottom and returns -1 at the first item with an illegal value.
    // The fields after that point then keep their fresh defaults, so a failed build leaves a
    // usable but incomplete block. Some fields depend on others set further up, so the order of
    // the sections matters.
    if (settings == nullptr || pdev == nullptr) return -1;
    if (pclXlVersion < kPclXlVersionMin || pclXlVersion > kPclXlVersionMax) return -1;
    JobSettings& s = *settings;
    // Every choice is read afresh, so that nothing of an earlier build stays;
    // only what the document start put in the block is kept.
    {
        JobSettings fresh;
        std::memcpy(fresh.documentName, s.documentName, sizeof fresh.documentName);
        fresh.documentPrinter = s.documentPrinter;
        fresh.markingOutputCount = s.markingOutputCount;
        s = fresh;
    }
    s.pclXlVersion = pclXlVersion;
    OSVERSIONINFOW version{};
    // GetVersionExW needs the size of the structure filled in and fails without it. On failure the
    // two version fields keep their defaults.
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExW(&version)) {
        s.osMajor = static_cast<WORD>(version.dwMajorVersion);
        s.osMinor = static_cast<WORD>(version.dwMinorVersion);
    }

    s.nearGrayAsGray = Item(pdev, 1289) != 0 ? 1 : 0;
    // Nine item values are reduced to modes 0, 1 and 2. Value 3 depends on nearGrayAsGray, read
    // just above: it gives 0 when that is on and 2 when it is off. Values 0 and 4 to 9 give 0, and
    // anything else stops the build.
    switch (const LONG mode = Item(pdev, 270)) {
        case 1:
            s.colorMode = 1;
            break;
        case 2:
            s.colorMode = 2;
            break;
        case 3:
            s.colorMode = s.nearGrayAsGray ? 0 : 2;
            break;
        default:
            if (mode == 0 || (mode >= 4 && mode <= 9)) {
                s.colorMode = 0;
                break;
            }
            return -1;
    }
    s.colorCollectionOn = 0;
    s.colorCollectionCapacity = 0;
    s.colorCollectionValue = 0;

    // Items 2 and 3 are both two-sided and differ only in the duplex kind, which
    // ComputeImpositionSettings takes from the same item. A missing item reads as 0 and fails.
    const LONG sides = Item(pdev, 16);
    if (sides == 1)
        s.sidesPerSheet = 1;
    else if (sides == 2 || sides == 3)
        s.sidesPerSheet = 2;
    else
        return -1;
    const LONG nup = Item(pdev, 295);
    if (!ValidNupCount(nup)) return -1;
    s.nupCount = static_cast<WORD>(nup);
    s.skipBlankPages = Item(pdev, 1334) != 0 ? 1 : 0;
    s.reserved = 0;

    // One item holds the choice, so poster and booklet can never both be on.
    const LONG imposition = Item(pdev, 321);
    if (imposition < 0 || imposition > 2) return -1;
    s.poster = imposition == 1 ? 1 : 0;
    s.booklet = imposition == 2 ? 1 : 0;
    // The grid is checked even when no poster is asked for, so a value other than these three
    // fails the build of an ordinary job too.
    switch (Item(pdev, 296)) {
        case 0x0202:
            s.posterColumns = s.posterRows = 2;
            break;
        case 0x0303:
            s.posterColumns = s.posterRows = 3;
            break;
        case 0x0404:
            s.posterColumns = s.posterRows = 4;
            break;
        default:
            return -1;
    }
    s.posterMarks = Item(pdev, 1285) != 0 ? 1 : 0;

    // The kind selects which item supplies the binding value: 4364 for kind 1 and 323 for kind 2.
    // With kind 0 the value keeps its fresh default.
    const BYTE binding = ItemByte(pdev, 446);
    if (binding > 2) return -1;
    s.bookletBindingKind = binding;
    if (binding == 1) s.bookletBindingValue = ItemWord(pdev, 4364);
    if (binding == 2) s.bookletBindingValue = ItemWord(pdev, 323);
    s.bookletFaceDown = 0;
    s.oneSidedCover = 0;
    // Applies to a booklet of binding kind 1 on a model with the first keyword. The second keyword
    // decides where the choice is stored: item 465 with value 2 when it is "True", item 1328 when
    // it is anything else or absent.
    if (s.booklet && binding == 1 && KeywordTrue(pdev, "*CapSupport_KJOL_BKTP:")) {
        const int combo = KeywordState(pdev, "*CapSupport_COMBO_BKLT_FINISHING:");
        if (combo == 1)
            s.bookletFinishingCombined = ItemByte(pdev, 465) == 2 ? 1 : 0;
        else
            s.bookletFinishingCombined = Item(pdev, 1328) != 0 ? 1 : 0;
    }

    // A stamp needs the text of item 297 and at least one of the texts 299 and 1857. Without them
    // the stamp fields all stay off, even if the single switches are set.
    if (ItemTextNonEmpty(pdev, 297) &&
        (ItemTextNonEmpty(pdev, 299) || ItemTextNonEmpty(pdev, 1857))) {
        if (Item(pdev, 1288) != 0)
            s.stampA = 1;
        else
            s.stampB = 1;
        s.stampFlag1286 = Item(pdev, 1286) != 0 ? 1 : 0;
        s.stampFlag1287 = Item(pdev, 1287) != 0 ? 1 : 0;
        s.stampBehind = Item(pdev, 1338) != 0 ? 1 : 0;
    }

    // Provisional: N-up and booklet jobs turn this and the tray choice per sheet off again further
    // down.
    s.outputPaperFollowsPaper = Item(pdev, 262) == kPaperCodeSameAsPaper ? 1 : 0;
    s.reselectTrayPerSheet = 1;
    s.pclXl20FeatureA = Item(pdev, 1293) == 1 ? 1 : 0;
    s.pclXl20FeatureB = Item(pdev, 1294) == 1 ? 1 : 0;
    s.overlayRegistration = Item(pdev, 336) == 1 ? 1 : 0;
    s.overlayStream = Item(pdev, 339) == 1 && ItemTextNonEmpty(pdev, 340) ? 1 : 0;

    // A model with this keyword keeps separate switches for cover, back cover and inserts. Without
    // the keyword, or with switch 404 off, the mode and tray come from items 332 and 333 instead,
    // and there the mode is range-checked.
    const bool interposerByPdl = KeywordTrue(pdev, "*CapSupport_INTERPOSER_BY_PDL:");
    if (interposerByPdl && ItemOn(pdev, 404)) {
        s.interposerMode = Item(pdev, 1340) == 0 ? 2 : 1;
        s.interposerTray = ItemWord(pdev, 407);
    } else {
        const LONG mode = Item(pdev, 332);
        if (mode < 0 || mode > 2) return -1;
        s.interposerMode = static_cast<DWORD>(mode);
        s.interposerTray = ItemWord(pdev, 333);
    }
    if (interposerByPdl && ItemOn(pdev, 405)) {
        s.backCoverFromInterposer = 1;
        s.backCoverTray = ItemWord(pdev, 408);
    }
    if (interposerByPdl && ItemOn(pdev, 406)) {
        s.insertsFromInterposer = 1;
        // The twenty insert entries lie in consecutive items, 1834 to 1853.
        s.insertsTray = ItemWord(pdev, 409);
        for (WORD i = 0; i < 20; ++i)
            s.insertSheets[i] = ItemWord(pdev, static_cast<WORD>(1834 + i));
    }

    bool anyHeaderFooter = false;
    // Six places, with switches in items 1296 to 1301 and their contents in items 351 to 356. A
    // place that is off gets -1, which keeps it apart from content 0.
    for (WORD i = 0; i < 6; ++i) {
        if (ItemOn(pdev, static_cast<WORD>(1296 + i))) {
            anyHeaderFooter = true;
            s.headerFooterItems[i] = static_cast<SHORT>(ItemWord(pdev, static_cast<WORD>(351 + i)));
        } else {
            s.headerFooterItems[i] = -1;
        }
    }
    s.bookletHeaderFooter = anyHeaderFooter ? 1 : 0;
    if (anyHeaderFooter && s.booklet && nup == 1 &&
        KeywordTrue(pdev, "*CapSupport_SWITCH_BOOKLET_HEADERFOOTER:"))
        s.bookletHeaderFooterSwitched = 1;
    // The header and footer stay on for N-up: they print once on each sheet
    // (they are due with the sheet's stamp, and carry the sheet's number).

    if (nup > 1 || s.booklet) {
        // Such a sheet carries several pages, so the paper and tray of a single page must not
        // change it. SelectInputTray likewise holds these jobs to the first tray.
        s.outputPaperFollowsPaper = 0;
        s.reselectTrayPerSheet = 0;
    }

    s.feedRotationCheck = 1;
    s.stapleEdge = ItemWord(pdev, 326);
    s.punchEdge = ItemWord(pdev, 344);
    s.noMargins = Item(pdev, 383) == 1 ? 1 : 0;
    s.userMargins = Item(pdev, 387) == 1 ? 1 : 0;
    const LONG copies = Item(pdev, 12);
    s.copies = static_cast<WORD>(copies);
    s.collateItem = Item(pdev, 18) == 1 ? 1 : 0;
    // Collating needs a copy count other than 1, the collate item on and item 8206 at 0. The
    // item's own state stays in collateItem, so one copy gives collate 0 while collateItem may
    // still be 1.
    s.collate = copies != 1 && s.collateItem && Item(pdev, 8206) == 0 ? 1 : 0;
    s.reverseOrder = Item(pdev, 1312) != 0 ? 1 : 0;
    // Marking takes both a switch and something to mark with. InitJobState raises
    // forceSecureMarking around this build, so marking data that came with the job works without
    // the stored item 1339.
    const bool markingOn = pdev->jobRun.forceSecureMarking || Item(pdev, 1339) != 0;
    const bool carriesMarking =
        !pdev->jobRun.markingData.empty() || !pdev->jobRun.markingSettings.empty();
    s.secureMarking = markingOn && carriesMarking ? 1 : 0;
    s.storeForCopies = s.collate || s.reverseOrder || s.secureMarking ? 1 : 0;
    // Uses bookletFinishingCombined and secureMarking, so it has to stay after both have been
    // decided.
    s.deferJobStart = s.bookletFinishingCombined || s.secureMarking ? 1 : 0;

    s.orientationComment = ItemOn(pdev, 5149) && !s.overlayRegistration ? 1 : 0;
    s.formFileOff = 0;
    s.jobInfoComment = 1;
    s.tonerSave = Item(pdev, 1320) == 1 ? 1 : 0;
    s.jobType = JobTypeOf(pdev);
    // Item 441 matters only when item 1313 turns the separator on, and then selects kind 2 over
    // kind 1.
    if (Item(pdev, 1313) != 0)
        s.separatorKind = ItemByte(pdev, 441) != 0 ? 2 : 1;
    else
        s.separatorKind = 0;

    s.newSectionCommand = KeywordTrue(pdev, "*CapSupport_PCL_NEWSECTION_COMMAND:") ? 1 : 0;
    if (SettingIs(pdev, "UniversalEmphasisPrint", "ShadeRedTextLight"))
        s.redTextEmphasis = 1;
    else if (SettingIs(pdev, "UniversalEmphasisPrint", "ShadeRedTextDark"))
        s.redTextEmphasis = 2;
    else if (SettingIs(pdev, "UniversalEmphasisPrint", "UnderlineRedText"))
        s.redTextEmphasis = 3;
    else
        s.redTextEmphasis = 0;
    s.item29253 = Item(pdev, 29253) != 0 ? 1 : 0;
    if (SettingIs(pdev, "DualColorPrint", "On")) {
        s.twoColorPrint = 1;
        s.twoColorComment = 1;
        static const struct {
            const char* name;
            DWORD color;
        } kColors[] = {{"DualColorRed", 1},  {"DualColorGreen", 3},   {"DualColorBlue", 2},
                       {"DualColorCyan", 4}, {"DualColorMagenta", 5}, {"DualColorYellow", 6}};
        // A colour name outside the table leaves 0 here while twoColorPrint stays on.
        s.twoColorColor = 0;
        for (const auto& c : kColors)
            if (SettingIs(pdev, "OutputColor", c.name)) s.twoColorColor = c.color;
        s.twoColorSaturation = SettingIs(pdev, "DualColorMode", "Saturation") ? 1 : 0;
    }
    if (SettingIs(pdev, "TransparentProcessMethod", "Type1"))
        s.transparencyMethod = 1;
    else if (SettingIs(pdev, "TransparentProcessMethod", "Type2"))
        s.transparencyMethod = 3;
    else if (SettingIs(pdev, "TransparentProcessMethod", "Type3"))
        s.transparencyMethod = 2;
    else if (SettingIs(pdev, "TransparentProcessMethod", "Type4"))
        s.transparencyMethod = 0;
    char menu[256];
    // A feature that the model lacks counts as off, the same as the text "Off"; the punch setting
    // below works alike with "None".
    s.stapleInMenu = SettingPresent(pdev, "StapleInMenu", menu) && std::strcmp(menu, "Off") != 0;
    s.punchInMenu = SettingPresent(pdev, "PunchHoleInMenu", menu) && std::strcmp(menu, "None") != 0;
    // Comes last because it reads the staple and punch edges from the finished block.
    FillExtension(&s, pdev);
    return 0;
}

// ---- Paper and output paper -------------------------------------------------------

int ComputePaperLayout(RenderPDEV* pdev, PageLayout* layout, DWORD* orientation,
                       DWORD* outputPaperDiffers) {
    // Fills the paper part of the layout and the page orientation. The job settings must be built
    // first, since noMargins and userMargins are read from them.
    if (pdev == nullptr || layout == nullptr) return -1;
    JobPaperGeometry geometry;
    const auto read = g_services.getPaperGeometry != nullptr ? g_services.getPaperGeometry
                                                             : &DefaultPaperGeometry;
    if (read(pdev, &geometry) != 0) return -1;
    PaperHead& head = layout->paper;
    head.id = geometry.paperId;
    WORD width = 0, height = 0, printableWidth = 0, printableHeight = 0;
    if (!ToTenthsMm(geometry.width, &width) || !ToTenthsMm(geometry.height, &height) ||
        !ToTenthsMm(geometry.printableWidth, &printableWidth) ||
        !ToTenthsMm(geometry.printableHeight, &printableHeight))
        return -1;
    DWORD formOrientation = 0;
    // A rotated paper has its full and printable sizes swapped together, before the offsets are
    // worked out; swapping afterwards would leave the offsets on the wrong sides.
    if (geometry.landscape) {
        std::swap(width, height);
        std::swap(printableWidth, printableHeight);
        formOrientation = 1;
    }
    SetHeadSizes(&head, width, height, printableWidth, printableHeight);
    layout->fullBleed = 1;
    if (orientation != nullptr) *orientation = formOrientation;

    JobPaperRecordInfo record;
    // Media code 0xFF in the paper's record sets this flag. DetectSheetChanges then leaves the
    // output paper alone instead of copying the paper over it.
    if (outputPaperDiffers != nullptr)
        *outputPaperDiffers = ReadPaperRecord(pdev, head.id, &record) && record.media == 0xFF;

    // Only 1 and 2 are legal, so a missing orientation item fails the layout.
    const LONG item7 = Item(pdev, 7);
    if (item7 == 1)
        layout->orientation = 0;
    else if (item7 == 2)
        layout->orientation = 1;
    else
        return -1;
    if (orientation != nullptr) *orientation = layout->orientation;

    // The user-size paper keeps its offsets even when margins are turned off. The change must come
    // before the margins below, which are derived from the offsets.
    if (head.id != kPaperCodeUserSize && pdev->jobSettings.noMargins) ClearOffsets(&head);

    head.marginLeft = static_cast<SHORT>(head.leftOffset);
    // Taken as what remains and not as a copy of the left margin, because the offset may be
    // rounded up: width 2100, offset 43 and printable width 2015 leave 42, so the parts still add
    // up to the paper.
    head.marginRight = static_cast<SHORT>(head.width - head.leftOffset - head.printableWidth);
    head.marginTop = static_cast<SHORT>(head.topOffset);
    head.marginBottom = static_cast<SHORT>(head.height - head.topOffset - head.printableHeight);
    const MarginRecord& user = pdev->userMargins;
    // Four zeros count as no user margins, so the paper's own stay. One non-zero value is enough,
    // provided that none is negative.
    const bool userValid = user.left >= 0 && user.right >= 0 && user.top >= 0 && user.bottom >= 0 &&
                           (user.left | user.right | user.top | user.bottom) != 0;
    if (pdev->jobSettings.userMargins && userValid) {
        // Margins that leave no page keep the paper's own.  They lie on the
        // paper's edges as seen in portrait: on a landscape page its left
        // and right margins run across the page's height.
        const LONG across = layout->orientation == 1 ? head.height : head.width;
        const LONG along = layout->orientation == 1 ? head.width : head.height;
        if (static_cast<LONG>(user.left) + user.right < across &&
            static_cast<LONG>(user.top) + user.bottom < along) {
            head.marginLeft = user.left;
            head.marginRight = user.right;
            head.marginTop = user.top;
            head.marginBottom = user.bottom;
        }
    }
    return 0;
}

// Fills the output part of the layout. It looks up the record by the paper id in the same layout,
// so ComputePaperLayout must have run before.
int ComputeOutputPaperLayout(RenderPDEV* pdev, PageLayout* outputPaper) {
    if (pdev == nullptr || outputPaper == nullptr) return -1;
    JobPaperGeometry geometry;
    const auto read = g_services.getOutputPaperGeometry != nullptr
                          ? g_services.getOutputPaperGeometry
                          : &DefaultOutputPaperGeometry;
    if (read(pdev, &geometry) != 0) return -1;
    PaperHead& head = outputPaper->output;
    // This may be the same-as-paper code and not a real paper id. CheckFeedRotation and
    // GetMediaForPage replace that code with the layout's paper id before they look anything up.
    head.id = ItemWord(pdev, 262);
    WORD width = 0, height = 0, printableWidth = 0, printableHeight = 0;
    if (!ToTenthsMm(geometry.width, &width) || !ToTenthsMm(geometry.height, &height) ||
        !ToTenthsMm(geometry.printableWidth, &printableWidth) ||
        !ToTenthsMm(geometry.printableHeight, &printableHeight))
        return -1;
    SetHeadSizes(&head, width, height, printableWidth, printableHeight);

    JobPaperRecordInfo record;
    // Without a record, or with one that has no edge value, outputFullBleed keeps what it held
    // before the call.
    if (ReadPaperRecord(pdev, outputPaper->paper.id, &record) && record.hasEdge) {
        switch (record.edge) {
            case 0:
                outputPaper->outputFullBleed = 0;
                break;
            case 2:
                // Edge value 2 makes the flag depend on the size: it is 1 only when width and
                // height both lie within the record's range, limits included.
                outputPaper->outputFullBleed =
                    head.width >= record.minWidth && head.width <= record.maxWidth &&
                    head.height >= record.minHeight && head.height <= record.maxHeight;
                break;
            default:
                outputPaper->outputFullBleed = 1;
                break;
        }
    }
    if (pdev->jobSettings.noMargins) ClearOffsets(&head);
    // Both sides get the rounded offset, unlike in ComputePaperLayout, where the right margin
    // takes the remainder.
    head.marginLeft = head.marginRight = static_cast<SHORT>(head.leftOffset);
    head.marginTop = head.marginBottom = static_cast<SHORT>(head.topOffset);
    return 0;
}

// ---- Trays ----------------------------------------------------------------------------

bool IsDuplexAllowed(RenderPDEV* pdev, const PaperHead* outputPaper, DWORD outputFullBleed,
                     WORD tray) {
    if (pdev == nullptr) return false;
    (void)outputPaper;
    // The special tray has no record lookup and depends on outputFullBleed alone. For other trays
    // the record decides first, and tray 0 skips it. The paper type in item 266 is checked at the
    // end for every tray that passed.
    if (tray == kTraySpecial) {
        if (outputFullBleed == 0) return false;
    } else {
        if (tray != 0 && !RecordAllowsDuplex(pdev, kDeviceResourceTray, tray)) return false;
        if (tray == kTrayBypass) {
            if (outputFullBleed == 0) return false;
            // A bypass paper type is set: its option must be one that may be
            // printed on both sides.
            char option[256];
            if (ItemWord(pdev, 388) != 0 && SettingPresent(pdev, "BypassPaperType", option) &&
                IsDuplexBypassPaperType(pdev->owner, option) == 0)
                return false;
        }
    }
    const WORD paperType = ItemWord(pdev, 266);
    return paperType == 0 || RecordAllowsDuplex(pdev, kDeviceResourcePaperType, paperType);
}

// Chooses the tray for the side given by jobRun.physicalPage. It also changes the settings: it
// stores firstTray, may set oneSidedCover and ends the interposer mode when its sides are done.
// Sides must therefore be asked for in order, starting at 0.
int SelectInputTray(RenderPDEV* pdev, WORD* trayOut) {
    if (pdev == nullptr || trayOut == nullptr) return -1;
    JobSettings& s = pdev->jobSettings;
    JobRunState& run = pdev->jobRun;
    WORD tray = 0;
    // Item 457 decides which tray item is asked first. If 13 holds a definite tray, or 265 holds
    // 258, the tray comes from item 13 and interposer mode 1 is dropped; otherwise the tray is
    // that of item 265 and the mode stays.
    if (ItemByte(pdev, 457) != 2) {
        tray = ItemWord(pdev, 13);
        if (tray == kTrayAutomatic)
            tray = ItemWord(pdev, 265);
        else if (s.interposerMode == 1)
            s.interposerMode = 0;
    } else {
        tray = ItemWord(pdev, 265);
        if (tray == 258) {
            tray = ItemWord(pdev, 13);
            if (s.interposerMode == 1) s.interposerMode = 0;
        }
    }
    const DWORD side = run.physicalPage;
    // The first side fixes the values later sides rely on. The duplex test reads outputFullBleed,
    // so the output paper must be laid out before the first call.
    if (side == 0) {
        s.firstTray = tray;
        if (s.interposerMode == 1 &&
            !IsDuplexAllowed(pdev, &pdev->pageLayout.output, pdev->pageLayout.outputFullBleed,
                             s.interposerTray))
            s.oneSidedCover = 1;
    }
    if (s.booklet) {
        tray = s.firstTray;
    } else {
        if (s.nupCount > 1) tray = s.firstTray;
        // For two-sided jobs sides 0 and 1 come from the interposer tray, and side 2 ends the mode
        // and uses the ordinary tray. With a one-sided cover, side 1 already does that. For
        // one-sided jobs only side 0 is taken.
        if (s.interposerMode == 1) {
            bool taken = false;
            if (s.sidesPerSheet != 2) {
                taken = side == 0;
            } else if (side == 0) {
                *trayOut = s.interposerTray;
                return 0;
            } else if (side == 1) {
                taken = !s.oneSidedCover;
            }
            if (taken)
                tray = s.interposerTray;
            else
                s.interposerMode = 0;
        }
    }
    *trayOut = tray;
    return 0;
}

int GetTrayMediaSource(RenderPDEV* pdev, WORD tray, BYTE* mediaSource) {
    if (pdev == nullptr || mediaSource == nullptr) return -1;
    // Stored before the record is read, so the current tray is updated even when the call then
    // fails.
    pdev->jobRun.currentTray = tray;
    JobMediaRecordInfo info;
    if (!ReadMediaRecord(pdev, kDeviceResourceTray, tray, &info) || info.kind != 5) return -1;
    *mediaSource = info.mediaSource;
    return 0;
}

// ---- Imposition -----------------------------------------------------------------------

int ComputeImpositionSettings(PageLayout* layout, RenderPDEV* pdev, const JobSettings* settings) {
    // Fills the imposition part of the layout from the items and the finished settings. An illegal
    // value returns -1 at once, with the fields set so far left in place.
    if (layout == nullptr || pdev == nullptr || settings == nullptr) return -1;
    PageLayout& l = *layout;
    const JobSettings& s = *settings;
    const bool special = s.poster || s.booklet;

    const BYTE halfTurn = ItemByte(pdev, 437);
    if (halfTurn > 3) return -1;
    l.halfTurnKind = halfTurn;

    switch (Item(pdev, 16)) {
        case 1:
            l.duplexKind = 0;
            break;
        case 2:
            l.duplexKind = 2;
            break;
        case 3:
            l.duplexKind = 1;
            break;
        default:
            return -1;
    }
    // Posters, booklets and mailbox jobs (type 3) are given duplex kind 0 whatever item 16 says,
    // but an illegal item has already failed above.
    if (special || s.jobType == 3) l.duplexKind = 0;

    // Nine item values fold into five edges, with two values sharing each of edges 1 to 4. Edge 0
    // means no binding and also clears both binding margins below.
    switch (Item(pdev, 267)) {
        case 0:
            l.bindingEdge = 0;
            break;
        case 1:
        case 3:
            l.bindingEdge = 1;
            break;
        case 2:
        case 7:
            l.bindingEdge = 2;
            break;
        case 4:
        case 8:
            l.bindingEdge = 4;
            break;
        case 5:
        case 6:
            l.bindingEdge = 3;
            break;
        default:
            return -1;
    }
    if (special || (s.jobType == 3 && KeywordTrue(pdev, "*CapSupport_CONST_BOXPRINT:")))
        l.bindingEdge = 0;
    l.frontBindingMargin = l.bindingEdge != 0 ? ItemWord(pdev, 268) : 0;
    l.backBindingMargin = l.bindingEdge != 0 ? ItemWord(pdev, 269) : 0;

    l.zoomOn = Item(pdev, 1281) != 0 ? 1 : 0;
    // The stored zoom is read only when zoom is on; otherwise 100 is used, so a stale value in
    // item 263 cannot fail the range check.
    const LONG zoom = l.zoomOn ? Item(pdev, 263) : 100;
    if (zoom < 25 || zoom > 400) return -1;
    l.zoomPercent = static_cast<WORD>(zoom);
    l.fixedScale = 0;
    l.scaleX = l.scaleY = 10000;
    l.fit = l.zoomOn ? 0 : static_cast<DWORD>(Item(pdev, 1283));

    const LONG order = Item(pdev, 264);
    if (order < 0 || order > 6) return -1;
    l.nupOrder = static_cast<DWORD>(order);
    const LONG nup = Item(pdev, 295);
    if (!ValidNupCount(nup)) return -1;
    l.nupCount = static_cast<WORD>(nup);
    if (s.poster) {
        l.nupOrder = 0;
        l.nupCount = 1;
    }
    // These grids have twice as many rows as columns, so the sheet is turned against its pages.
    l.cellsTurned = l.nupCount == 2 || l.nupCount == 8 || l.nupCount == 32 ? 1 : 0;
    NupGrid(l.nupCount, &l.gridColumns, &l.gridRows);

    LONG landscapeItem = Item(pdev, 294);
    // Item 294 goes first, and 0 there means that the page orientation of item 7 is used.
    if (landscapeItem == 0) landscapeItem = Item(pdev, 7);
    if (landscapeItem == 1)
        l.documentLandscape = 0;
    else if (landscapeItem == 2)
        l.documentLandscape = 1;
    else
        return -1;
    // The exclusive-or turns the sheet once for turned cells: portrait pages printed 2-up give 0 ^
    // 1 = 1, a landscape sheet, while 4-up gives 0 ^ 0 = 0 and stays portrait.
    l.sheetLandscape = l.documentLandscape ^ l.cellsTurned;

    WORD resolution = 0;
    if (!ReadResolution(pdev, &resolution)) return -1;
    l.resolutionX = l.resolutionY = resolution;

    l.creepOn = l.impositionNeeded = l.centreMarginOn = 0;
    l.bookletKind = 0;
    l.creepSize = l.creepMargin = 0;
    if (s.booklet) {
        l.creepOn = Item(pdev, 1363) != 0 ? 1 : 0;
        l.impositionNeeded = l.nupCount > 1 ? 1 : 0;
        l.centreMarginOn = Item(pdev, 1291) != 0 ? 1 : 0;
        const LONG kind = Item(pdev, 322);
        if (kind == 0)
            l.bookletKind = 1;
        else if (kind == 1)
            l.bookletKind = 2;
        else
            return -1;
    }
    l.centreMarginWithCreep = Item(pdev, 1292) != 0 ? 1 : 0;
    l.centreMargin = ItemWord(pdev, 324);
    if (s.booklet) {
        static const struct {
            WORD item;
            const char* feature;
        } kCreep[] = {
            {4370, "NormalPaperCreepSize"}, {4371, "ThickPaperCreepSize"}, {481, "CreepSize"}};
        // The paper thickness picks both the item and the feature that limits it. A thickness
        // outside 0 to 2 leaves the creep size at 0.
        const LONG thickness = Item(pdev, 480);
        if (thickness >= 0 && thickness <= 2) {
            LONG creep = static_cast<LONG>(ItemWord(pdev, kCreep[thickness].item));
            LONG minimum = 0, maximum = 0;
            // A creep size out of range is moved to the nearest limit: with limits 10 and 50, a
            // stored 5 becomes 10. The creep margin further down is treated more strictly, since a
            // value out of range there fails the call.
            if (GetFeatureValueRange(pdev->owner, kCreep[thickness].feature, &minimum, &maximum)) {
                if (creep < minimum) creep = minimum;
                if (creep > maximum) creep = maximum;
            }
            l.creepSize = static_cast<WORD>(creep < 0 ? 0 : (creep > 0xFFFF ? 0xFFFF : creep));
        }
        if (l.centreMarginWithCreep) {
            const LONG margin = static_cast<LONG>(ItemWord(pdev, 482));
            LONG minimum = 0, maximum = 0;
            if (GetFeatureValueRange(pdev->owner, "CreepMarginSize", &minimum, &maximum) &&
                (margin < minimum || margin > maximum))
                return -1;
            l.creepMargin = static_cast<WORD>(margin);
        }
    }

    if (s.poster) {
        if (s.posterColumns < 1 || s.posterColumns > 4 || s.posterRows < 1 || s.posterRows > 4)
            return -1;
        l.posterColumns = s.posterColumns;
        l.posterRows = s.posterRows;
        l.alignment = 0;
    } else {
        l.posterColumns = l.posterRows = 1;
        // Unlike most items here, an alignment out of range is not an error and simply becomes 0.
        const LONG alignment = Item(pdev, 382);
        l.alignment = alignment >= 1 && alignment <= 4 ? static_cast<DWORD>(alignment) : 0;
    }

    // N-up pages are fitted into their cells: no zoom, no fixed scale.
    if (l.nupCount != 1) {
        l.zoomOn = 0;
        l.zoomPercent = 100;
        l.fixedScale = 0;
        l.scaleX = l.scaleY = 10000;
    }
    if (l.zoomOn || l.fixedScale) l.fit = 0;
    // The limits are a quarter of 10000 and four times 10000, the same span as the zoom limits of
    // 25 and 400 percent.
    if (l.scaleX < 2500 || l.scaleX > 40000 || l.scaleY < 2500 || l.scaleY > 40000) return -1;

    std::memset(l.reserved, 0, sizeof l.reserved);
    l.userMarginFlags[0] = s.userMargins;
    l.userMarginFlags[1] = 0;
    const BYTE shift = ItemByte(pdev, 459);
    l.imageShiftKind = shift == 1 || shift == 2 ? shift : 0;
    // The shift is signed, so a stored 0xFFF6 means -10. It is read for kind 1 alone; kind 2 is
    // kept as a kind but has shifts of 0.
    l.imageShiftX = l.imageShiftKind == 1 ? static_cast<SHORT>(ItemWord(pdev, 460)) : 0;
    l.imageShiftY = l.imageShiftKind == 1 ? static_cast<SHORT>(ItemWord(pdev, 461)) : 0;
    return 0;
}

// ---- Direction code ----------------------------------------------------------------------

void ComputeDirectionCode(const JobSettings* settings, const PageLayout* layout, DWORD* code,
                          int first) {
    if (settings == nullptr || layout == nullptr || code == nullptr) return;
    // Booklet and N-up sheets get their code once, on the call with first equal to 1. Later calls
    // with 0 leave it as it is, while plain pages are worked out anew on every call.
    if (settings->booklet) {
        if (first != 1) return;
        // When several pages share a booklet side, the turned sheet counts; otherwise the
        // orientation of the page does. Booklet kind 1 on a landscape side gives 2, on a portrait
        // side 3.
        const DWORD a = layout->impositionNeeded ? layout->sheetLandscape : layout->orientation;
        if (layout->bookletKind == 1)
            *code = a == 1 ? 2 : 3;
        else if (layout->bookletKind == 2)
            *code = a == 1 ? 1 : 4;
        else
            *code = 0;
        return;
    }
    if (layout->nupCount < 2) {
        *code = layout->orientation == 1 ? 3 : 1;
        return;
    }
    if (first == 1) *code = layout->sheetLandscape ? 3 : 1;
}

// ---- Per sheet side --------------------------------------------------------------------

int BeginSheetColorMode(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    int result = 0;
    DWORD mode = 0;
    // An override, once taken, replaces the job's colour mode for this side. An illegal mode
    // returns -1 and leaves pageColorMode as the previous side had it, but the rest of the page
    // set-up still runs.
    if (g_services.takePageColorOverride != nullptr &&
        g_services.takePageColorOverride(pdev, &mode)) {
        if (mode == 0 || (mode >= 4 && mode <= 9))
            pdev->jobRun.pageColorMode = 0;
        else if (mode >= 1 && mode <= 3)
            pdev->jobRun.pageColorMode = mode;
        else
            result = -1;
    } else {
        pdev->jobRun.pageColorMode = pdev->jobSettings.colorMode;
    }
    // Mode 0 leaves the colour question open with 0; any other mode counts as settled and stores
    // 2.
    pdev->jobRun.colorDecided = pdev->jobRun.pageColorMode != 0 ? 2 : 0;
    if (g_services.resetGraphicsStateForPage != nullptr)
        g_services.resetGraphicsStateForPage(pdev);
    else
        ResetGraphicsStateForPage(pdev, 0);
    // Passes 0 for first, so N-up and booklet sheets keep the code InitJobState gave them and only
    // plain pages are updated.
    ComputeDirectionCode(&pdev->jobSettings, &pdev->pageLayout, &pdev->page.directionCode, 0);
    return result;
}

// Compares the coming side with the layout now in force, updates the layout and tells the caller
// what changed. The layout is changed as a side effect, so a repeated call for the same side may
// report nothing.
int DetectSheetChanges(RenderPDEV* pdev, DWORD* changed, DWORD* specialTray, DWORD* duplexChanged) {
    if (pdev == nullptr || changed == nullptr || specialTray == nullptr || duplexChanged == nullptr)
        return -1;
    *changed = *specialTray = *duplexChanged = 0;
    JobSettings& s = pdev->jobSettings;
    PageLayout& l = pdev->pageLayout;
    // A running interposer cover forces the tray choice even for N-up jobs, because its end has to
    // be noticed by SelectInputTray.
    if (s.reselectTrayPerSheet || s.interposerMode == 1) {
        WORD tray = 0;
        if (SelectInputTray(pdev, &tray) != 0) tray = kTraySpecial;
        if (tray != l.tray) {
            l.tray = tray;
            *changed = 1;
        }
    }
    // After the job set-up the output id normally still holds the same-as-paper code, so the first
    // side already counts as different and copies the paper into the output. Later sides come here
    // only when the page size really changes.
    if (s.outputPaperFollowsPaper &&
        (l.output.id != l.paper.id || l.output.width != l.paper.width ||
         l.output.height != l.paper.height)) {
        if (!pdev->jobRun.outputPaperDiffers) l.output = l.paper;
        // This is the back of a two-sided interposer cover. If the job's ordinary tray is the
        // special one, the side is moved to it, which then reports both a change and a special
        // tray.
        if (s.interposerMode == 1 && s.sidesPerSheet == 2 && pdev->jobRun.physicalPage == 1 &&
            ItemWord(pdev, 265) == kTraySpecial)
            l.tray = kTraySpecial;
        // A changed paper is reported only for the special tray; with other trays the output is
        // updated without a report from here.
        if (l.tray == kTraySpecial) {
            *changed = 1;
            *specialTray = 1;
        }
    }
    return 0;
}

// Decides whether the page must be rotated for the way the paper is fed. The staple edge is asked
// first, then the punch edge, then the tray's feed direction. The answer is returned and also kept
// in jobRun.feedRotation.
int CheckFeedRotation(RenderPDEV* pdev) {
    if (pdev == nullptr) return 0;
    const JobSettings& s = pdev->jobSettings;
    const PageLayout& l = pdev->pageLayout;
    const WORD paperId = l.output.id == kPaperCodeSameAsPaper ? l.paper.id : l.output.id;
    bool fall = false;
    DWORD direction = EdgeDirection(s.stapleEdge, paperId, &fall);
    if (fall) direction = EdgeDirection(s.punchEdge, paperId, &fall);
    if (direction == 0) {
        DWORD feed = 0;
        if (!ReadTrayFeedDirection(pdev, l.tray, paperId, &feed)) feed = 0;
        // Feed value 3 leaves the choice open: the bypass tray takes it from item 438, where 1
        // gives direction 2 and other values give 1, and other trays use 2. An unknown feed value
        // means no rotation.
        if (feed == 1)
            direction = 1;
        else if (feed == 2)
            direction = 2;
        else if (feed == 3)
            direction = l.tray == kTrayBypass ? (ItemByte(pdev, 438) == 1 ? 2 : 1) : 2;
        else {
            pdev->jobRun.feedRotation = 0;
            return 0;
        }
    }
    const DWORD landscape = l.orientation == 1 ? 1 : 0;
    const bool twoUp = l.nupCount == 2 || l.nupCount == 8 || s.booklet;
    // Both tests compare direction and orientation, with opposite results. Direction 1 with a
    // portrait page gives 1 != 1, so no rotation; for a 2-up or booklet sheet the same pair gives
    // 1 + 0 != 2, so it is rotated.
    const int rotate = twoUp ? (direction + landscape != 2) : (direction != landscape + 1);
    pdev->jobRun.feedRotation = static_cast<DWORD>(rotate);
    return rotate;
}

int GetMediaForPage(RenderPDEV* pdev, const PaperHead* paper, BYTE* mediaCode,
                    JobCustomSize* customSize) {
    if (pdev == nullptr || paper == nullptr || mediaCode == nullptr || customSize == nullptr)
        return -1;
    // Works out the media code and, where the printer needs explicit measurements, the custom
    // size. The initial code is replaced by that of the paper's record before it is used.
    BYTE code = 'Q';
    WORD width = paper->width, height = paper->height;
    JobPaperRecordInfo record;
    // An output paper that is the paper itself (N-up and booklet sheets keep
    // that id) takes the media of the device context's paper.
    const WORD id = paper->id == kPaperCodeSameAsPaper ? pdev->pageLayout.paper.id : paper->id;
    if (!ReadPaperRecord(pdev, id, &record)) return -1;
    code = record.media;
    bool custom = true;
    // A record whose limits differ describes a range of sizes and must carry code 'Q', otherwise
    // the call fails.
    const bool ranged = record.minWidth != record.maxWidth || record.minHeight != record.maxHeight;
    if (ranged) {
        if (code != 'Q') return -1;
        // A ranged paper of exactly 210 by 297 mm is sent under code 2 and not as a custom size.
        // The match is exact in tenths, so 2101 by 2970 stays custom.
        if (width == 2100 && height == 2970) {
            code = 2;
            custom = false;
        }
    } else if (code != 'Q') {
        custom = false;
    }
    *mediaCode = code;
    customSize->present = custom ? 1 : 0;
    // Tenths become whole millimetres and the rest is cut off: 2159 by 2794 is sent as 215 by 279.
    // Both fields are 0 when the size is not custom.
    customSize->width = custom ? static_cast<WORD>(width / 10) : 0;
    customSize->height = custom ? static_cast<WORD>(height / 10) : 0;
    return 0;
}

int CheckCapability(RenderPDEV* pdev, DWORD capability, DWORD* answer) {
    if (answer == nullptr) return -1;
    // Answered without the device context, so this capability is reported as present even when
    // pdev is null.
    if (capability == 16) {
        *answer = 1;
        return 0;
    }
    if (pdev == nullptr) return -1;
    *answer = IsCapabilitySupported(pdev, capability) != 0 ? 1 : 0;
    return 0;
}

// ---- The job set-up -------------------------------------------------------------------

int InitJobState(RenderPDEV* pdev) {
    // Prepares the whole job state. Failures are gathered in result and the remaining steps still
    // run, so the state is filled as far as possible before -1 is returned. The exceptions are a
    // null pdev and a failed colour context, which return at once.
    if (pdev == nullptr) return -1;
    int result = 0;
    // The overrides the application's private escapes left, and the
    // document fields of the job owner, enter the job before its settings
    // are built.
    if (g_services.applyLayoutOverrides != nullptr)
        result |= g_services.applyLayoutOverrides(pdev);
    else
        result |= ApplyLayoutOverrides(pdev, pdev, &pdev->escapes.pesc);
    if (g_services.setJobInfoDocumentFields != nullptr) {
        result |= g_services.setJobInfoDocumentFields(pdev);
    } else {
        CJobInfoBlock* jobInfo = pdev->owner == nullptr ? nullptr : pdev->owner->GetJobInfo();
        if (!SetJobInfoDocumentFields(jobInfo, &pdev->escapes.jobOwnerInfo)) result |= -1;
    }

    const DWORD version = GetPclXlVersion(pdev);

    JobRunState& run = pdev->jobRun;
    // This is the job's first sheet side.
    run.physicalPage = 0;
    // Marking data belongs to one job only.
    run.markingSettings.clear();
    // Emptied before the new data is read, because a job without marking data would otherwise go
    // on with that of the job before.
    run.markingData.clear();
    run.markingValue = 0;
    JobMarkingData marking;
    // The document's own marking data unless the job set-up is given other.
    const bool hasMarking = g_services.getMarkingData != nullptr
                                ? g_services.getMarkingData(pdev, &marking)
                                : ReadDocumentMarkingData(pdev, &marking);
    if (hasMarking) {
        run.markingSettings = std::move(marking.settings);
        run.markingData = std::move(marking.data);
        run.markingValue = marking.firstValue;
        // Stored before the settings are built, which is safe from being lost because
        // BuildJobSettings carries markingOutputCount over into its fresh block.
        pdev->jobSettings.markingOutputCount = marking.outputCount;
    }
    // Marking data that came with the job switches the marking on for the
    // settings, without touching the stored item.  The settings block alone
    // is what a job marked from the printing preferences brings.
    run.forceSecureMarking = !run.markingData.empty() || !run.markingSettings.empty();
    // Runs before the layout steps, as all of them read the settings it builds.
    result |= BuildJobSettings(&pdev->jobSettings, pdev, version);
    run.forceSecureMarking = false;
    // Two-colour print tells the printer its colour and saturation mode on
    // every page begin.
    pdev->page.colorSetWord = pdev->jobSettings.twoColorComment;
    pdev->page.colorSetKind = pdev->jobSettings.twoColorColor;
    pdev->page.colorSetFlag = pdev->jobSettings.twoColorSaturation;

    PageLayout& layout = pdev->pageLayout;
    // The value 600 stays in place when the item cannot be used, so the layout has a resolution
    // even though the call will report the failure.
    WORD resolution = 600;
    if (!ReadResolution(pdev, &resolution)) result |= -1;
    layout.resolutionX = layout.resolutionY = resolution;

    DWORD orientation = 0;
    DWORD differs = 0;
    result |= ComputePaperLayout(pdev, &layout, &orientation, &differs);
    run.outputPaperDiffers = differs;
    // Needs the paper id that ComputePaperLayout has just stored in the same layout, and supplies
    // the outputFullBleed that the tray choice below may read.
    result |= ComputeOutputPaperLayout(pdev, &layout);
    WORD tray = kTraySpecial;
    if (SelectInputTray(pdev, &tray) != 0) {
        tray = kTraySpecial;
        result |= -1;
    }
    layout.tray = tray;
    result |= ComputeImpositionSettings(&layout, pdev, &pdev->jobSettings);

    // The counters start at 0, except physicalPageNumber, which counts from 1. SelectInputTray
    // above relied on physicalPage being 0 already, which is why it is also cleared near the top.
    run.sheetNumber = run.physicalPage = run.logicalPageCount = run.cellIndex = run.side = 0;
    run.firstStoredPage = run.storedCount = 0;
    run.physicalPageNumber = 1;
    run.cleanupFlags = 0;
    run.logicalPageCountValid = 1;

    // Passing 1 for first is what gives N-up and booklet jobs their direction code. It must follow
    // the imposition step, since it uses bookletKind, impositionNeeded and sheetLandscape.
    ComputeDirectionCode(&pdev->jobSettings, &layout, &pdev->page.directionCode, 1);

    // Peers that are already in place are kept; only empty entries get the defaults, and this
    // happens before the colour context is made.
    if (pdev->colorPeers.pageColorMode == nullptr)
        pdev->colorPeers.pageColorMode = &PeerPageColorMode;
    if (pdev->colorPeers.twoColorPrint == nullptr)
        pdev->colorPeers.twoColorPrint = &PeerTwoColorPrint;
    const int color = g_services.createColorContext != nullptr ? g_services.createColorContext(pdev)
                                                               : DefaultCreateColorContext(pdev);
    if (color != 0) return -1;
    return result != 0 ? -1 : 0;
}

}  // namespace Zqpf
