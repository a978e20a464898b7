/*
 * Chooses the paper a job is laid out on and the paper it is printed on, then derives the surface
 * size and the GDIINFO that GDI sees. InitPaperGeometry runs the selection of the paper, then that
 * of the output paper, and last the turn for landscape; the surface functions read the result from
 * the pdev. Selection tries sources in a fixed order and falls through to the custom-size record
 * or the default paper. Device records and margins are in tenths of a millimetre, option
 * dimensions and spooler forms in microns, and PaperGeometry in paper units, so each step converts
 * before it stores. A paper owns its device record, which is moved and not shared.
 */
#include "render/frontend/paper/paper_geometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "framework/items/device_model_mgr_ddm.h"
#include "platform/spooler.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/private_escapes.h"
#include "render/frontend/paper/form_helpers.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_plugin.h"
#include "render/frontend/settings_doors.h"

namespace Zqpf {

namespace {

// These are the dmFields bits of the DEVMODE: a value of the DEVMODE counts as chosen by the job
// when its bit is set.
constexpr DWORD kFieldPaperSize = 0x2;
constexpr DWORD kFieldPaperLength = 0x4;
constexpr DWORD kFieldPaperWidth = 0x8;
constexpr DWORD kFieldScale = 0x10;
constexpr DWORD kFieldFormName = 0x10000;

// Saturates instead of wrapping, so the arithmetic in this code can be done in 64 bits and
// narrowed once at the end.
LONG Clamp(long long value) {
    constexpr long long most = std::numeric_limits<LONG>::max();
    constexpr long long least = std::numeric_limits<LONG>::min();
    if (value > most) return static_cast<LONG>(most);
    if (value < least) return static_cast<LONG>(least);
    return static_cast<LONG>(value);
}

bool NoMargins(RenderPDEV* pdev) { return GetDeviceItemShort(pdev, 383) == 1; }

// This helper and the next read through pdev without a check, so the caller must have ruled out
// null. The pointers they return may themselves be null.
IRenderPdevOwner* Owner(RenderPDEV* pdev) { return pdev->owner; }

DeviceDataHandle* Data(RenderPDEV* pdev) { return pdev->deviceData.get(); }

// The first and second pair of a size record; false when it cannot be had.
bool ReadSizeRecord(DeviceDataHandle* data, WORD id, DeviceSizePair* first,
                    DeviceSizePair* second) {
    // Id 0 means that the paper record names no size record. On failure the outputs keep their
    // values, and ReadPaperRecordPairs relies on that for its defaults.
    if (data == nullptr || id == 0) return false;
    DeviceDataRecordPtr record;
    if (FindDeviceDataRecord(false, &data->main, &data->companion, 17, id, &record) !=
        kDeviceDataOk)
        return false;
    const auto* size = DeviceRecordAs<DeviceSizeRecord>(record.get(), 17);
    if (size == nullptr) return false;
    *first = size->first;
    *second = size->second;
    return true;
}

bool PairIsZero(DeviceSizePair pair) { return pair.x == 0 && pair.y == 0; }

// The zero fill together with the limit of kFormNameChars - 1 keeps the copy terminated when a
// long name is cut.
void CopyName(const std::u16string& name, WCHAR out[kFormNameChars]) {
    std::memset(out, 0, kFormNameChars * sizeof(WCHAR));
    const size_t count = std::min<size_t>(name.size(), kFormNameChars - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(count), out);
}

// Compares exactly, including case. Null equals nothing, not even another null.
bool SameName(const WCHAR* a, const WCHAR* b) {
    if (a == nullptr || b == nullptr) return false;
    for (size_t i = 0;; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
}

// The custom-size record of the description (resource 32769).
int FetchCustomRecord(RenderPDEV* pdev, DeviceDataRecordPtr* record) {
    DeviceDataHandle* data = Data(pdev);
    if (data == nullptr) return kDeviceDataFailed;
    int result = kDeviceDataNotFound;
    // The loop variable is a copy, so the lookup may write through its address without touching
    // the list of ids.
    for (WORD id : {kPaperIdCustom, kPaperIdCustomAlternate}) {
        WORD kind = 0;
        result = GetDeviceDataResource(false, &data->main, &data->companion, kDeviceResourcePaper,
                                       &id, &kind, record);
        // A result of another type is not accepted as a paper; the pointer is reset before the
        // alternate id is tried.
        if (result == kDeviceDataOk && record->get() != nullptr && (*record)->type == 10)
            return kDeviceDataOk;
        record->reset();
    }
    return result;
}

// The custom-size record found by id among the paper records.
int FindCustomRecord(RenderPDEV* pdev, DeviceDataRecordPtr* record) {
    int result = FindPaperRecord(Data(pdev), kPaperIdCustom, record);
    // The alternate id is tried when the first is absent. A different failure is returned as it
    // is, because a second search would hide it.
    if (result == kDeviceDataNotFound)
        result = FindPaperRecord(Data(pdev), kPaperIdCustomAlternate, record);
    return result;
}

// The form's size in tenths of a millimetre by name.
bool FormSizeByName(RenderPDEV* pdev, const WCHAR* name, LONG* width, LONG* height) {
    // An empty name or a missing printer handle is settled here without asking the spooler. The
    // outputs are written on success alone.
    if (name == nullptr || name[0] == 0 || pdev->printer == nullptr) return false;
    FormMetrics metrics{};
    if (GetFormMetrics(pdev->printer, name, 0, &metrics) != kFormDone) return false;
    *width = metrics.width;
    *height = metrics.height;
    return true;
}

// Takes ownership of the record and frees the one the paper held before; sizes, margins and names
// stay as the caller left them.
void TakeRecord(PaperGeometry* paper, DeviceDataRecordPtr record, DWORD derived) {
    paper->paperRecord = std::move(record);
    paper->derived = derived;
}

// The DEVMODE's form name (device item 19).
void ReadDevmodeFormName(RenderPDEV* pdev, WCHAR out[kFormNameChars]) {
    std::memset(out, 0, kFormNameChars * sizeof(WCHAR));
    WORD type = kItemTypeText;
    DWORD length = 0;
    alignas(8) BYTE slot[8] = {};
    if (QueryDeviceItem(19, pdev, &type, &length, slot) != kItemOk || type != kItemTypeText) return;
    const BYTE* text = nullptr;
    // For a text item the slot receives a pointer to the text and not the text itself, hence the
    // copy of the pointer's bytes.
    std::memcpy(&text, slot, sizeof text);
    if (text == nullptr) return;
    // The length is in bytes, two to a character, and one place is kept for the terminator.
    const DWORD characters = std::min<DWORD>(length / 2, kFormNameChars - 1);
    for (DWORD i = 0; i < characters; ++i) {
        // Building each character from two bytes, low byte first, needs no alignment of the text:
        // 0x41 followed by 0x00 gives 0x0041.
        const WCHAR c = static_cast<WCHAR>(text[2 * i] | (text[2 * i + 1] << 8));
        if (c == 0) break;
        out[i] = c;
    }
}

}  // namespace

// ---- Conversions -------------------------------------------------------------

LONG TenthMmToPaperUnits(LONG tenths) {
    // Multiplying by 100 turns tenths into microns, and 25400 microns are an inch, so 254 tenths
    // give exactly kPaperUnitsPerInch. The division comes last, since dividing first would lose
    // the fraction; what remains is cut off, not rounded.
    return Clamp(static_cast<long long>(tenths) * 100 * kPaperUnitsPerInch / 25400);
}

// Works like TenthMmToPaperUnits without the factor of 100: 25400 microns give kPaperUnitsPerInch,
// and a fraction is dropped.
LONG MicronsToPaperUnits(LONG microns) {
    return Clamp(static_cast<long long>(microns) * kPaperUnitsPerInch / 25400);
}

LONG PaperUnitsToTenthMm(LONG units) {
    // The inner division yields microns and the added 50 rounds them to the nearest tenth for
    // sizes from zero up: one inch gives (25400 + 50) / 100 = 254.
    return Clamp((static_cast<long long>(units) * 25400 / kPaperUnitsPerInch + 50) / 100);
}

// There are 254 tenths to the inch. A width of 2100 tenths at 600 dpi is (1260000 + 127) / 254 =
// 4961 pixels. Rounding is done on the magnitude so that negative values mirror positive ones. A
// resolution of zero or less gives 0.
LONG TenthMmToPixels(LONG tenths, LONG dpi) {
    if (dpi <= 0) return 0;
    const long long product = static_cast<long long>(tenths) * dpi;
    // A remainder of at least half rounds up (away from zero).
    const long long magnitude = (std::llabs(product) + 127) / 254;
    return Clamp(product < 0 ? -magnitude : magnitude);
}

void CopyPaperGeometry(const PaperGeometry& from, PaperGeometry* to) {
    // Without this check a copy onto itself would free the paper's own record at the end.
    if (&from == to) return;
    std::memcpy(to->formName, from.formName, sizeof to->formName);
    std::memcpy(to->optionName, from.optionName, sizeof to->optionName);
    to->left = from.left;
    to->top = from.top;
    to->right = from.right;
    to->bottom = from.bottom;
    to->width = from.width;
    to->height = from.height;
    to->rotated = from.rotated;
    to->derived = from.derived;
    // The record has a single owner and cannot be copied, so the target ends up without one. A
    // caller that wants a record there must store it after this call, never before.
    to->paperRecord.reset();
}

// ---- Records -------------------------------------------------------------------

int FindPaperRecord(DeviceDataHandle* data, WORD paperId, DeviceDataRecordPtr* record) {
    // Paper records are of type 10 and are reached by position, so an id is found by loading them
    // one after another from position 1. The first load that fails ends the search and its code is
    // the answer, which lets callers tell an absent id from a device data error.
    if (data == nullptr || record == nullptr) return kDeviceDataFailed;
    record->reset();
    for (DWORD index = 1; index <= 0xFFFF; ++index) {
        DeviceDataRecordPtr candidate;
        const int result =
            LoadDeviceDataRecord(false, &data->main, &data->companion, 10, index, &candidate);
        if (result != kDeviceDataOk) return result;
        if (candidate && candidate->id == paperId) {
            *record = std::move(candidate);
            return kDeviceDataOk;
        }
    }
    return kDeviceDataNotFound;
}

// Gathers what a paper record says about its size range, its printable range and its margins, all
// in tenths of a millimetre. When it returns 0 the pairs may be partly filled, so they must not be
// used then.
int ReadPaperRecordPairs(RenderPDEV* pdev, const DeviceDataRecord* record,
                         PaperRecordPairs* pairs) {
    if (record == nullptr || record->type != 10 || pairs == nullptr) return 0;
    const auto* paper = static_cast<const DevicePaperRecord*>(record);
    *pairs = PaperRecordPairs{};
    // The sizes held in the record itself are the defaults; a size record that can be read
    // replaces them. The results of the two reads are ignored for that reason, and without device
    // data the record's own sizes stand.
    DeviceSizePair s1First = paper->fullSize, s1Second{};
    DeviceSizePair s2First = paper->printableSize, s2Second{};
    DeviceDataHandle* data = pdev != nullptr ? Data(pdev) : nullptr;
    if (data != nullptr) {
        ReadSizeRecord(data, paper->sizeReference1, &s1First, &s1Second);
        ReadSizeRecord(data, paper->sizeReference2, &s2First, &s2Second);
    }
    pairs->size = s1First;
    // A record with a size range names it in its own reference; a size
    // record without a second pair is of a fixed size.
    if (paper->sizeReference4 != 0) {
        // For a range, size is the smallest paper and sizeLimit the largest. For a fixed paper
        // both are equal, which is how callers tell the two kinds apart.
        pairs->size = paper->rangeMinimum;
        pairs->sizeLimit = paper->rangeMaximum;
    } else {
        pairs->sizeLimit = PairIsZero(s1Second) ? s1First : s1Second;
    }
    pairs->printMin = s2First;
    // A zero second pair means there is no separate maximum, so the minimum serves as both bounds.
    pairs->printMax = PairIsZero(s2Second) ? s2First : s2Second;
    const DeviceSizePair* first = nullptr;
    const DeviceSizePair* second = nullptr;
    if (GetPaperRecordAreas(record, &first, &second) != 0 || first == nullptr || second == nullptr)
        return 0;
    // The device data gives the printable area's edges from the paper's
    // top-left corner; the margins are measured from each own edge.
    const DeviceSizePair full = paper->sizeReference4 != 0 ? s1First : pairs->size;
    pairs->marginsLT = *first;
    // The far edge becomes a margin by subtraction: a full width of 2100 with the edge at 2060
    // leaves 40. An edge beyond the paper gives 0, because the unsigned result would otherwise
    // wrap to a huge margin.
    pairs->marginsRB.x = second->x <= full.x ? static_cast<WORD>(full.x - second->x) : 0;
    pairs->marginsRB.y = second->y <= full.y ? static_cast<WORD>(full.y - second->y) : 0;
    return 1;
}

// The first pair receives the left and top margins and the second the right and bottom ones, both
// as distances from their own edge. The record must be readable even when noMargins is 1 and zeros
// are returned.
int GetPaperMarginPairs(RenderPDEV* pdev, const DeviceDataRecord* record, int noMargins,
                        DeviceSizePair* first, DeviceSizePair* second) {
    PaperRecordPairs pairs;
    if (first == nullptr || second == nullptr || ReadPaperRecordPairs(pdev, record, &pairs) == 0)
        return 0;
    if (noMargins == 1) {
        *first = DeviceSizePair{};
        *second = DeviceSizePair{};
    } else {
        *first = pairs.marginsLT;
        *second = pairs.marginsRB;
    }
    return 1;
}

// PaperGeometry stores right and bottom as positions measured from the top-left corner, not as
// margins. With a width of 2100 and a right margin of 42, right lies at 2058 tenths before the
// conversion.
void SetMarginsFromAreas(PaperGeometry* paper, DeviceSizePair size, DeviceSizePair first,
                         DeviceSizePair second) {
    paper->left = TenthMmToPaperUnits(first.x);
    paper->top = TenthMmToPaperUnits(first.y);
    paper->right = TenthMmToPaperUnits(static_cast<LONG>(size.x) - second.x);
    paper->bottom = TenthMmToPaperUnits(static_cast<LONG>(size.y) - second.y);
}

// Fills a paper from its device record alone and takes the record over on success. A record with a
// size range yields its smallest size. The option name and the derived mark are not set here, so
// callers that need them must do so.
int PaperFromRecord(RenderPDEV* pdev, DeviceDataRecordPtr record, PaperGeometry* paper,
                    int noMargins) {
    const auto* source = DeviceRecordAs<DevicePaperRecord>(record.get(), 10);
    if (source == nullptr || paper == nullptr) return 0;
    PaperRecordPairs pairs;
    DeviceSizePair first, second;
    if (ReadPaperRecordPairs(pdev, record.get(), &pairs) == 0 ||
        GetPaperMarginPairs(pdev, record.get(), noMargins, &first, &second) == 0)
        return 0;
    CopyName(source->name, paper->formName);
    paper->width = TenthMmToPaperUnits(pairs.size.x);
    paper->height = TenthMmToPaperUnits(pairs.size.y);
    SetMarginsFromAreas(paper, pairs.size, first, second);
    // The move comes after the last use of record.get(), which would return null from here on.
    paper->paperRecord = std::move(record);
    paper->rotated = 0;
    return 1;
}

// Width and height are in tenths and both bounds are included. A fixed-size record therefore
// accepts its exact size and nothing else.
bool SizeWithinRecordRange(RenderPDEV* pdev, const DeviceDataRecord* record, LONG width,
                           LONG height) {
    PaperRecordPairs pairs;
    if (ReadPaperRecordPairs(pdev, record, &pairs) == 0) return false;
    return width >= pairs.size.x && width <= pairs.sizeLimit.x && height >= pairs.size.y &&
           height <= pairs.sizeLimit.y;
}

int ResolvePaperFormName(RenderPDEV* pdev, PaperGeometry* paper) {
    if (paper == nullptr || !paper->paperRecord || pdev->printer == nullptr) return 0;
    SpoolerFormRecord form;
    // The id of the paper record doubles as the 1-based index of the spooler's form. When the
    // spooler has no such form, the name already in the paper stays.
    if (GetFormByIndex(pdev->printer, paper->paperRecord->id, &form) != kFormDone) return 0;
    CopyName(form.name, paper->formName);
    return 1;
}

// ---- Custom sizes --------------------------------------------------------------

void ComputeCustomMarginValues(LONG w, LONG h, LONG l, LONG t, LONG r, LONG b, LONG mw, LONG mh,
                               LONG unit, LONG* left, LONG* top, LONG* right, LONG* bottom) {
    // When the largest printable width and both margins do not fill the paper, the printable area
    // is centred and the given margins are replaced. For w = 3201 and mw = 2970, l is 232 / 2 =
    // 116 and r is 3201 - 2970 - 116 = 115, so an odd remainder goes to the left.
    if (static_cast<long long>(mw) + r + l < w) {
        l = Clamp((static_cast<long long>(w) - mw + 1) / 2);
        r = Clamp(static_cast<long long>(w) - mw - l);
    }
    if (static_cast<long long>(mh) + b + t < h) {
        t = Clamp((static_cast<long long>(h) - mh + 1) / 2);
        b = Clamp(static_cast<long long>(h) - mh - t);
    }
    // The part of the size beyond a whole number of units is added to the right and bottom
    // margins: w = 2105, unit = 10 and r = 50 give r = 55 and a right edge of 2050. This must
    // follow the centring, which would overwrite it. The test also keeps a unit of 0 away from the
    // modulo.
    if (unit > 1) {
        r += w % unit;
        b += h % unit;
    }
    *left = l;
    *top = t;
    *right = Clamp(static_cast<long long>(w) - r);
    *bottom = Clamp(static_cast<long long>(h) - b);
}

// Sets the four edges for a custom size given in tenths; width and height of the paper are the
// caller's to set. It needs both the custom-size record and the model's unit keyword, and without
// either it returns 0 with the edges unchanged.
int ComputeCustomPaperMargins(RenderPDEV* pdev, LONG width, LONG height, PaperGeometry* paper) {
    DeviceDataRecordPtr record;
    if (FetchCustomRecord(pdev, &record) != kDeviceDataOk) return 0;
    PaperRecordPairs pairs;
    DeviceSizePair first, second;
    if (ReadPaperRecordPairs(pdev, record.get(), &pairs) == 0 ||
        GetPaperMarginPairs(pdev, record.get(), NoMargins(pdev) ? 1 : 0, &first, &second) == 0)
        return 0;
    char text[64] = {};
    if (GetModelKeyword(Owner(pdev), "*RMUserPaperUnit:", sizeof text, text) == 0) return 0;
    // Text that is not a number gives 0, which ComputeCustomMarginValues treats as no unit.
    const LONG unit = static_cast<LONG>(std::strtol(text, nullptr, 10));
    LONG left = 0, top = 0, right = 0, bottom = 0;
    // The margins go in as distances, and right and bottom come back as edge positions, ready for
    // the paper's rectangle.
    ComputeCustomMarginValues(width, height, first.x, first.y, second.x, second.y, pairs.printMax.x,
                              pairs.printMax.y, unit, &left, &top, &right, &bottom);
    paper->left = TenthMmToPaperUnits(left);
    paper->top = TenthMmToPaperUnits(top);
    paper->right = TenthMmToPaperUnits(right);
    paper->bottom = TenthMmToPaperUnits(bottom);
    return 1;
}

int SetPaperFromFormName(RenderPDEV* pdev, const WCHAR* formName, PaperGeometry* paper) {
    if (formName == nullptr || formName[0] == 0 || pdev->printer == nullptr) return 0;
    std::unique_ptr<BYTE[]> forms;
    DWORD bytes = 0, count = 0;
    if (EnumFormsLevel1(pdev->printer, forms, &bytes, &count) != kFormDone || !forms) return 0;
    // The array is walked by count, so the buffer must be large enough for that many records. The
    // 64-bit product keeps the comparison free of overflow.
    if (static_cast<unsigned long long>(count) * sizeof(FORM_INFO_1W) > bytes) return 0;
    const auto* list = reinterpret_cast<const FORM_INFO_1W*>(forms.get());
    for (DWORD i = 0; i < count; ++i) {
        if (!SameName(list[i].pName, formName)) continue;
        paper->width = MicronsToPaperUnits(list[i].Size.cx);
        paper->height = MicronsToPaperUnits(list[i].Size.cy);
        // Width and height are already stored when the margins fail and this returns 0;
        // SetPaperFromSize then goes on with the numeric size and writes them again.
        return ComputeCustomPaperMargins(pdev, (list[i].Size.cx + 50) / 100,
                                         (list[i].Size.cy + 50) / 100, paper);
    }
    return 0;
}

// Tries the form name first, because the spooler's entry gives the size in microns, and uses the
// width and height in tenths if that fails. The name source may be the paper that is being filled.
// Passing null skips the name.
int SetPaperFromSize(RenderPDEV* pdev, LONG width, LONG height, const PaperGeometry* nameSource,
                     PaperGeometry* paper) {
    if (nameSource != nullptr && nameSource->formName[0] != 0) {
        // The source is const, so the name is cut to a terminated string in a local copy.
        WCHAR name[kFormNameChars];
        std::memcpy(name, nameSource->formName, sizeof name);
        name[kFormNameChars - 1] = 0;
        if (SetPaperFromFormName(pdev, name, paper) != 0) return 1;
    }
    if (width <= 0 || height <= 0) return 0;
    paper->width = TenthMmToPaperUnits(width);
    paper->height = TenthMmToPaperUnits(height);
    return ComputeCustomPaperMargins(pdev, width, height, paper);
}

// Takes size and edges from the record of the selected paper code but stores neither the record
// nor a name. After this fallback the paper keeps whatever record it had, and SelectOutputPaper
// handles a paper without one.
int SetDefaultPaper(RenderPDEV* pdev, PaperGeometry* paper) {
    const WORD code = GetSelectedPaperSize(Owner(pdev), nullptr, 0);
    DeviceDataRecordPtr record;
    if (FindPaperRecord(Data(pdev), code, &record) != kDeviceDataOk) return 0;
    PaperRecordPairs pairs;
    DeviceSizePair first, second;
    if (ReadPaperRecordPairs(pdev, record.get(), &pairs) == 0 ||
        GetPaperMarginPairs(pdev, record.get(), NoMargins(pdev) ? 1 : 0, &first, &second) == 0)
        return 0;
    paper->width = TenthMmToPaperUnits(pairs.size.x);
    paper->height = TenthMmToPaperUnits(pairs.size.y);
    SetMarginsFromAreas(paper, pairs.size, first, second);
    return 1;
}

// ---- Selection -------------------------------------------------------------------

int SelectPaper(RenderPDEV* pdev, PaperGeometry* paper) {
    // The numbered steps below run from the most specific source to the least. Steps 2 and 3 can
    // finish with a standard paper record, steps 4 and 5 settle a size for the custom record of
    // step 6, and SetDefaultPaper is the last resort.
    if (pdev == nullptr || paper == nullptr) return 0;
    const DWORD fields = GetDevmodeFieldsItem(pdev);
    const int noMargins = NoMargins(pdev) ? 1 : 0;
    IRenderPdevOwner* owner = Owner(pdev);
    CDeviceModelMgrDdm* manager = owner != nullptr ? owner->GetDeviceModelMgr() : nullptr;
    const WORD paperId = manager != nullptr ? CMKPaperUtility(manager).GetPaperSizeCode() : 0;
    std::memset(paper->optionName, 0, sizeof paper->optionName);
    std::memset(paper->formName, 0, sizeof paper->formName);
    GetPaperSizeName(owner, paper->optionName);
    paper->optionName[kPaperNameBytes - 1] = 0;
    // The form name that belongs to the chosen option has priority. The DEVMODE's name is read if
    // the option has none and the job marked the field as set.
    if (GetPaperFormName(owner, paper->optionName, paper->formName) == 0 &&
        (fields & kFieldFormName) != 0)
        ReadDevmodeFormName(pdev, paper->formName);
    paper->formName[kFormNameChars - 1] = 0;

    bool toCustom = false;
    // 2. The paper's own record with the spooler's form.
    if (paperId != 0 && paperId != kPaperCodeUserSize) {
        DeviceDataRecordPtr record;
        LONG formWidth = 0, formHeight = 0;
        // Both are needed here: the record for the margins and the spooler's form for the size. If
        // either is missing, the option's own dimension is tried next.
        if (FindPaperRecord(Data(pdev), paperId, &record) == kDeviceDataOk &&
            FormSizeByName(pdev, paper->formName, &formWidth, &formHeight)) {
            paper->width = TenthMmToPaperUnits(formWidth);
            paper->height = TenthMmToPaperUnits(formHeight);
            LONG w = 0, h = 0;
            // The option's dimension, in microns, is finer than the form's tenths and replaces the
            // size when it is present. The margins below still use the form's size.
            if (GetPaperDimensionOf(owner, paper->optionName, &w, &h) != 0 && w > 0 && h > 0) {
                paper->width = MicronsToPaperUnits(w);
                paper->height = MicronsToPaperUnits(h);
            }
            PaperRecordPairs pairs;
            DeviceSizePair first, second;
            // A record whose width covers a range is not taken here. The width and height stored
            // above do no harm then, since each later way to succeed writes them again.
            if (ReadPaperRecordPairs(pdev, record.get(), &pairs) != 0 &&
                pairs.size.x == pairs.sizeLimit.x &&
                GetPaperMarginPairs(pdev, record.get(), noMargins, &first, &second) != 0) {
                // The limits keep a form larger than 65535 tenths from wrapping in the cast to
                // WORD.
                DeviceSizePair formSize{static_cast<WORD>(std::clamp<LONG>(formWidth, 0, 0xFFFF)),
                                        static_cast<WORD>(std::clamp<LONG>(formHeight, 0, 0xFFFF))};
                SetMarginsFromAreas(paper, formSize, first, second);
                TakeRecord(paper, std::move(record), 0);
                return 1;
            }
        }
    }
    // 3. The option's dimension and imageable area.
    LONG w = 0, h = 0;
    LONG a1 = 0, a2 = 0, a3 = 0, a4 = 0;
    const bool haveDimension =
        GetPaperDimensionOf(owner, paper->optionName, &w, &h) != 0 && w > 0 && h > 0;
    // An edge of zero counts as no area at all, so all four must be set before the option's
    // rectangle is used.
    const bool haveArea = haveDimension &&
                          GetImageableAreaOf(owner, paper->optionName, &a1, &a2, &a3, &a4) != 0 &&
                          a1 != 0 && a2 != 0 && a3 != 0 && a4 != 0;
    // A dimension without an area is stored but does not settle the paper; the DEVMODE steps still
    // run.
    if (haveDimension) {
        paper->width = MicronsToPaperUnits(w);
        paper->height = MicronsToPaperUnits(h);
    }
    if (haveArea) {
        // The area comes as left, top, right and bottom with the vertical
        // values measured upward from the bottom edge; the paper's
        // rectangle is measured down from the top edge.
        paper->left = MicronsToPaperUnits(a1);
        // With h = 297000 and a2 = 292000 the top edge lies 5000 microns below the upper edge of
        // the paper; with a4 = 5000 the bottom edge lies at 292000.
        paper->top = MicronsToPaperUnits(h - a2);
        paper->right = MicronsToPaperUnits(a3);
        paper->bottom = MicronsToPaperUnits(h - a4);
        // A size that matches a known paper gets that paper's record. Option names that begin with
        // ZQC skip the match and go on to the custom record.
        if (std::strncmp(paper->optionName, "ZQC", 3) != 0 && manager != nullptr) {
            const WORD code = CMKPaperUtility(manager).FindPaperCodeByDimension(w, h);
            DeviceDataRecordPtr record;
            if (code != 0 && FindPaperRecord(Data(pdev), code, &record) == kDeviceDataOk) {
                TakeRecord(paper, std::move(record), 0);
                return 1;
            }
        }
        toCustom = true;
    }
    if (!toCustom) {
        // 4. The DEVMODE's width and length.
        const LONG itemWidth = GetDeviceItemShort(pdev, 10);
        const LONG itemLength = GetDeviceItemShort(pdev, 9);
        // One of the two field bits is enough, but both values must be non-zero. The name source
        // is null so that a form name cannot override the size given in numbers.
        if ((fields & (kFieldPaperLength | kFieldPaperWidth)) != 0 && itemWidth != 0 &&
            itemLength != 0 && SetPaperFromSize(pdev, itemWidth, itemLength, nullptr, paper) != 0) {
            toCustom = true;
        }
    }
    if (!toCustom) {
        // 5. The DEVMODE's form name, then its paper number.
        LONG fw = 0, fh = 0;
        // The form must have a readable size first. Passing the paper as its own name source then
        // lets SetPaperFromSize take the exact size from the spooler's entry of that name.
        if ((fields & kFieldFormName) != 0 && FormSizeByName(pdev, paper->formName, &fw, &fh) &&
            SetPaperFromSize(pdev, fw, fh, paper, paper) != 0) {
            toCustom = true;
        } else if ((fields & kFieldPaperSize) == 0) {
            // With neither a usable form name nor a paper number there is nothing to build a
            // custom size from, so the default paper ends the selection.
            return SetDefaultPaper(pdev, paper);
        } else {
            // The cast to WORD keeps a number above 32767 positive; a SHORT of -1 becomes 65535
            // and not 4294967295 when widened to DWORD.
            const DWORD number = static_cast<WORD>(GetDeviceItemShort(pdev, 8));
            SpoolerFormRecord form;
            // The DEVMODE's paper number is used as the 1-based index into the spooler's forms.
            if (pdev->printer == nullptr || number == 0 ||
                GetFormByIndex(pdev->printer, number, &form) != kFormDone ||
                SetPaperFromSize(pdev, (form.size.cx + 50) / 100, (form.size.cy + 50) / 100, paper,
                                 paper) == 0)
                return SetDefaultPaper(pdev, paper);
            toCustom = true;
        }
    }
    // 6. The custom-size record.
    DeviceDataRecordPtr custom;
    // Without a custom-size record the size found above cannot be kept, and the default paper
    // overwrites it.
    if (FindCustomRecord(pdev, &custom) != kDeviceDataOk) return SetDefaultPaper(pdev, paper);
    TakeRecord(paper, std::move(custom), 0);
    return 1;
}

// Expects the paper as SelectPaper leaves it, before the turn for landscape, because its width and
// height are compared with the upright sizes of the records.
int SelectOutputPaper(RenderPDEV* pdev, PaperGeometry* paper, PaperGeometry* outputPaper) {
    if (pdev == nullptr || paper == nullptr || outputPaper == nullptr) return 0;
    IRenderPdevOwner* owner = Owner(pdev);
    CDeviceModelMgrDdm* manager = owner != nullptr ? owner->GetDeviceModelMgr() : nullptr;
    const int noMargins = NoMargins(pdev) ? 1 : 0;
    // 1. An output paper of its own.
    if (GetDeviceItemShort(pdev, 262) != static_cast<SHORT>(kPaperCodeSameAsPaper)) {
        WORD id = manager != nullptr ? CMKPaperUtility(manager).GetOutputPaperSizeCode() : 0;
        // The user-size code is a selection value; the record that describes such paper is stored
        // under the custom id.
        if (id == kPaperCodeUserSize) id = kPaperIdCustom;
        DeviceDataRecordPtr record;
        char option[kPaperNameBytes] = {};
        LONG w = 0, h = 0;
        DeviceSizePair first, second;
        // The whole chain must hold before the output paper is touched. If one part fails, the job
        // falls back to the paper it is laid out on.
        if (id != 0 && FindPaperRecord(Data(pdev), id, &record) == kDeviceDataOk &&
            GetOutputPaperSizeName(owner, option) != 0 &&
            GetOutputPaperDimension(owner, option, &w, &h) != 0 && w > 0 && h > 0 &&
            GetPaperMarginPairs(pdev, record.get(), noMargins, &first, &second) != 0) {
            option[kPaperNameBytes - 1] = 0;
            std::memcpy(outputPaper->optionName, option, sizeof option);
            outputPaper->width = MicronsToPaperUnits(w);
            outputPaper->height = MicronsToPaperUnits(h);
            // The size is brought back from paper units to tenths because the margins are in
            // tenths, and it is limited so that the cast to WORD cannot wrap.
            const DeviceSizePair size{static_cast<WORD>(std::clamp<LONG>(
                                          PaperUnitsToTenthMm(outputPaper->width), 0, 0xFFFF)),
                                      static_cast<WORD>(std::clamp<LONG>(
                                          PaperUnitsToTenthMm(outputPaper->height), 0, 0xFFFF))};
            SetMarginsFromAreas(outputPaper, size, first, second);
            std::memset(outputPaper->formName, 0, sizeof outputPaper->formName);
            GetPaperFormName(owner, option, outputPaper->formName);
            outputPaper->rotated = 0;
            TakeRecord(outputPaper, std::move(record), 0);
            return 1;
        }
    }
    const LONG paperWidth = PaperUnitsToTenthMm(paper->width);
    const LONG paperHeight = PaperUnitsToTenthMm(paper->height);
    // 2. The paper's own record.
    const WORD id = paper->paperRecord ? paper->paperRecord->id : kPaperIdCustom;
    DeviceDataRecordPtr record;
    // A paper without a record searches for the custom id. An id of 0 is treated as a failure and
    // not as an absent record, so it ends the selection below.
    const int found = id == 0 ? kDeviceDataFailed : FindPaperRecord(Data(pdev), id, &record);
    if (found == kDeviceDataOk) {
        const auto* own = DeviceRecordAs<DevicePaperRecord>(record.get(), 10);
        PaperRecordPairs pairs;
        // A record marked with -1 in word1 is not used as output paper itself; the selected paper
        // size takes its place.
        if (own != nullptr && static_cast<SHORT>(own->word1) == -1) {
            DeviceDataRecordPtr selected;
            if (FindPaperRecord(Data(pdev), GetSelectedPaperSize(owner, nullptr, 0), &selected) !=
                kDeviceDataOk)
                return 0;
            PaperRecordPairs chosen;
            // The selected paper is taken with its derived mark at 1 when it is at least as large
            // as the page in both directions. Otherwise the output paper is filled from the
            // selected record.
            if (ReadPaperRecordPairs(pdev, selected.get(), &chosen) != 0 &&
                chosen.size.x >= paperWidth && chosen.size.y >= paperHeight) {
                TakeRecord(outputPaper, std::move(selected), 1);
                return 1;
            }
            if (PaperFromRecord(pdev, std::move(selected), outputPaper, noMargins) == 0) return 0;
            ResolvePaperFormName(pdev, outputPaper);
            return 1;
        }
        // A fixed-size record is accepted as it is, while one with a range must include the page's
        // size. A page outside the range goes on to the custom-size record.
        if (ReadPaperRecordPairs(pdev, record.get(), &pairs) != 0 &&
            ((pairs.size.x == pairs.sizeLimit.x && pairs.size.y == pairs.sizeLimit.y) ||
             SizeWithinRecordRange(pdev, record.get(), paperWidth, paperHeight))) {
            // The copy clears the target's record, so the record has to be stored after it.
            CopyPaperGeometry(*paper, outputPaper);
            TakeRecord(outputPaper, std::move(record), 0);
            return 1;
        }
    } else if (found != kDeviceDataNotFound) {
        // Only an absent record leads on to the next step; a failure to read the device data ends
        // the selection.
        return 0;
    }
    // 3. The custom-size record, else the default paper.
    DeviceDataRecordPtr custom;
    if (FetchCustomRecord(pdev, &custom) == kDeviceDataOk &&
        SizeWithinRecordRange(pdev, custom.get(), paperWidth, paperHeight)) {
        CopyPaperGeometry(*paper, outputPaper);
        TakeRecord(outputPaper, std::move(custom), 0);
        return 1;
    }
    char option[kPaperNameBytes] = {};
    DeviceDataRecordPtr fallback;
    if (FindPaperRecord(Data(pdev), GetSelectedPaperSize(owner, option, sizeof option),
                        &fallback) != kDeviceDataOk)
        return 0;
    // PaperFromRecord sets the form name from the record, and the option's form name is looked up
    // afterwards so that it can replace it.
    if (PaperFromRecord(pdev, std::move(fallback), outputPaper, noMargins) == 0) return 0;
    option[kPaperNameBytes - 1] = 0;
    std::memcpy(outputPaper->optionName, option, sizeof option);
    GetPaperFormName(owner, option, outputPaper->formName);
    outputPaper->derived = 1;
    return 1;
}

// Turns size and edges by a quarter so that the old top becomes the left. With width 2100, height
// 2970 and edges 40, 50, 2060, 2920, the result is 2970 by 2100 with edges 50, 40, 2920, 2060. A
// second call would turn the paper again, so it must run once per selection.
void TurnPaperForLandscape(PaperGeometry* paper) {
    const LONG oldWidth = paper->width;
    // All four edges are saved first, since each is needed after its field has been overwritten.
    const LONG left = paper->left, top = paper->top, right = paper->right, bottom = paper->bottom;
    paper->left = top;
    paper->top = Clamp(static_cast<long long>(oldWidth) - right);
    paper->right = bottom;
    paper->bottom = Clamp(static_cast<long long>(oldWidth) - left);
    std::swap(paper->width, paper->height);
    paper->rotated = 1;
}

int InitPaperGeometry(RenderPDEV* pdev) {
    if (pdev == nullptr) return 0;
    if (SelectPaper(pdev, &pdev->paper) == 0) return 0;
    if (SelectOutputPaper(pdev, &pdev->paper, &pdev->outputPaper) == 0) return 0;
    // The turn comes last and touches the layout paper alone. The output paper was copied or
    // filled before it and stays upright.
    if (GetDeviceItemShort(pdev, 7) == 2) TurnPaperForLandscape(&pdev->paper);
    return 1;
}

// ---- The surface -------------------------------------------------------------------

int ComputeSurfaceLayout(RenderPDEV* pdev, const MarginRecord* margins, SurfaceLayout* layout) {
    // Yields the printable area, the physical size and the offset in tenths of a millimetre. The
    // base layout comes first, then the full-sheet settings replace it, and then usable user
    // margins replace that.
    if (pdev == nullptr || layout == nullptr) return 0;
    *layout = SurfaceLayout{};
    const PaperGeometry& paper = pdev->paper;
    WCHAR formName[kFormNameChars] = {};
    if (GetPaperFormName(pdev->owner, paper.optionName, formName) != 0) {
        DeviceSizePair first, second;
        PaperRecordPairs pairs;
        LONG formWidth = 0, formHeight = 0;
        // Once the option has a form name, the record and the form must both be readable; there is
        // no retreat to the stored rectangle. Margins are requested with 0 because the setting for
        // no margins is applied further down.
        if (!paper.paperRecord ||
            ReadPaperRecordPairs(pdev, paper.paperRecord.get(), &pairs) == 0 ||
            GetPaperMarginPairs(pdev, paper.paperRecord.get(), 0, &first, &second) == 0 ||
            !FormSizeByName(pdev, formName, &formWidth, &formHeight))
            return 0;
        LONG width = formWidth - second.x - first.x;
        LONG height = formHeight - first.y - second.y;
        // The area left between the margins is held within the record's printable range: a form of
        // 2100 with margins of 42 leaves 2016, and a maximum of 2000 cuts that to 2000.
        width = std::max<LONG>(std::min<LONG>(width, pairs.printMax.x), pairs.printMin.x);
        height = std::max<LONG>(std::min<LONG>(height, pairs.printMax.y), pairs.printMin.y);
        // The form and the record describe the upright sheet, so for a turned paper width and
        // height are exchanged here. The branch below needs no exchange, because its rectangle has
        // already been turned.
        if (paper.rotated == 0) {
            layout->offsetX = first.x;
            layout->offsetY = second.y;
            layout->printableWidth = width;
            layout->printableHeight = height;
            layout->physicalWidth = formWidth;
            layout->physicalHeight = formHeight;
        } else {
            layout->offsetX = first.y;
            layout->offsetY = first.x;
            layout->printableWidth = height;
            layout->printableHeight = width;
            layout->physicalWidth = formHeight;
            layout->physicalHeight = formWidth;
        }
    } else {
        layout->printableWidth =
            PaperUnitsToTenthMm(Clamp(static_cast<long long>(paper.right) - paper.left));
        layout->printableHeight =
            PaperUnitsToTenthMm(Clamp(static_cast<long long>(paper.bottom) - paper.top));
        layout->physicalWidth = PaperUnitsToTenthMm(paper.width);
        layout->physicalHeight = PaperUnitsToTenthMm(paper.height);
        // The unprinted rest is split evenly: 2100 physical and 2016 printable give an offset of
        // 42. Unequal margins are thus averaged.
        layout->offsetX = (layout->physicalWidth - layout->printableWidth) / 2;
        layout->offsetY = (layout->physicalHeight - layout->printableHeight) / 2;
    }
    // Either setting makes the whole sheet printable with no offset.
    if (GetDeviceItemShort(pdev, 383) == 1 ||
        static_cast<BYTE>(GetDeviceItemTyped(pdev, 473, kItemTypeByte)) != 0) {
        layout->printableWidth = layout->physicalWidth;
        layout->printableHeight = layout->physicalHeight;
        layout->offsetX = 0;
        layout->offsetY = 0;
    }
    // The user's margins give the application its area only where the job
    // places the page inside them too: none negative, not all zero, and
    // leaving some of the paper.  Others keep the paper's own area, as the
    // page layout keeps the paper's own margins for them.
    const bool usable = margins != nullptr && margins->left >= 0 && margins->right >= 0 &&
                        margins->top >= 0 && margins->bottom >= 0 &&
                        (margins->left | margins->right | margins->top | margins->bottom) != 0;
    if (usable && GetDeviceItemShort(pdev, 387) == 1) {
        // The change is tried on a copy, so margins that leave no area do not disturb the layout
        // found so far.
        SurfaceLayout inside = *layout;
        if (GetDeviceItemShort(pdev, 7) == 1) {
            inside.offsetX = margins->left;
            inside.offsetY = margins->top;
            inside.printableWidth = layout->physicalWidth - margins->left - margins->right;
            inside.printableHeight = layout->physicalHeight - margins->top - margins->bottom;
        } else {
            // On a turned sheet the margins move with the page. For 2970 by 2100 with top 100,
            // bottom 150, left 200 and right 50, the offset is 150, 200 and the area is 2720 by
            // 1850.
            inside.offsetX = margins->bottom;
            inside.offsetY = margins->left;
            inside.printableWidth = layout->physicalWidth - margins->top - margins->bottom;
            inside.printableHeight = layout->physicalHeight - margins->left - margins->right;
        }
        if (inside.printableWidth > 0 && inside.printableHeight > 0) *layout = inside;
    }
    layout->printableWidth = std::max<LONG>(layout->printableWidth, 0);
    layout->printableHeight = std::max<LONG>(layout->printableHeight, 0);
    return 1;
}

// The upper bounds are exclusive, so 600 dpi gives 7 and 1200 dpi gives 11. A resolution of zero
// or less falls in the first step.
ULONG HalftonePatternSize(LONG dpi) {
    if (dpi < 180) return 3;
    if (dpi < 400) return 5;
    if (dpi < 900) return 7;
    if (dpi < 1200) return 9;
    if (dpi < 1800) return 11;
    if (dpi < 2400) return 13;
    return 15;
}

// Builds the complete record locally and copies it at the end, so a failed layout leaves the
// caller's buffer untouched. The pdev must already hold its paper and its effective resolution.
int FillGdiInfo(RenderPDEV* pdev, const MarginRecord* margins, ULONG size, GDIINFO* gdiInfo) {
    if (pdev == nullptr || gdiInfo == nullptr) return 0;
    SurfaceLayout layout;
    if (ComputeSurfaceLayout(pdev, margins, &layout) == 0) return 0;
    const LONG dpi = GetDeviceItemShort(pdev, 20);
    LONG scale =
        (GetDevmodeFieldsItem(pdev) & kFieldScale) != 0 ? GetDeviceItemLong(pdev, 11) : 100;
    // A zero or negative scale would divide by zero; such a DEVMODE prints at full size.
    if (scale <= 0) scale = 100;
    const bool color = GetDeviceItemShort(pdev, 15) == 2;

    GDIINFO image{};
    image.ulVersion = 0x400;
    image.ulTechnology = 2;
    // Multiplying tenths by 10 gives millimetres times 100, which the percentage then divides with
    // rounding. A width of 2100 is 210 mm at 100 percent and 420 mm at 50. The pixel counts are
    // not scaled, so a reduced page appears larger to the application.
    auto millimetres = [scale](LONG tenths) {
        const long long value = static_cast<long long>(tenths) * 10;
        return static_cast<ULONG>(Clamp((value + scale / 2) / scale));
    };
    image.ulHorzSize = millimetres(layout.printableWidth);
    image.ulVertSize = millimetres(layout.printableHeight);
    image.ulHorzRes = static_cast<ULONG>(TenthMmToPixels(layout.printableWidth, dpi));
    image.ulVertRes = static_cast<ULONG>(TenthMmToPixels(layout.printableHeight, dpi));
    image.cBitsPixel = color ? 24 : 1;
    image.cPlanes = 1;
    if (color) {
        image.ulNumColors =
            static_cast<BYTE>(GetDeviceItemTyped(pdev, 464, kItemTypeByte)) == 1 ? 0xFFFFFF : 16;
    } else {
        image.ulNumColors = 2;
    }
    image.flRaster = 0;
    // The logical resolution comes from the pdev, whereas sizes in pixels use the job's resolution
    // item; the two need not be equal.
    image.ulLogPixelsX = static_cast<ULONG>(pdev->effectiveResolution);
    image.ulLogPixelsY = static_cast<ULONG>(pdev->effectiveResolution);
    image.flTextCaps = 0x19F7;
    image.ulAspectX = static_cast<ULONG>(dpi);
    image.ulAspectY = static_cast<ULONG>(dpi);
    // The diagonal is the resolution times the square root of two, in whole numbers: 600 gives
    // 848.
    image.ulAspectXY = static_cast<ULONG>(static_cast<long long>(dpi) * 1414 / 1000);
    image.xStyleStep = 1;
    image.yStyleStep = 1;
    image.denStyleStep = dpi / 25;
    image.ptlPhysOffset.x = TenthMmToPixels(layout.offsetX, dpi);
    image.ptlPhysOffset.y = TenthMmToPixels(layout.offsetY, dpi);
    image.szlPhysSize.cx = TenthMmToPixels(layout.physicalWidth, dpi);
    image.szlPhysSize.cy = TenthMmToPixels(layout.physicalHeight, dpi);
    image.ulNumPalReg = 0;
    COLORINFO& ci = image.ciDevice;
    // COLORINFO values carry four implied decimals: the white point 3127, 3290 is 0.3127, 0.3290,
    // and a gamma of 12500 is 1.25.
    ci.Red = {6380, 3350, 0};
    ci.Green = {2345, 6075, 0};
    ci.Blue = {1410, 932, 0};
    ci.Cyan = {2000, 2450, 0};
    ci.Magenta = {5210, 2100, 0};
    ci.Yellow = {4750, 5100, 0};
    ci.AlignmentWhite = {3127, 3290, 0};
    ci.RedGamma = 12500;
    ci.GreenGamma = 12500;
    ci.BlueGamma = 12500;
    ci.MagentaInCyanDye = 585;
    ci.YellowInCyanDye = 120;
    ci.CyanInMagentaDye = 0;
    ci.YellowInMagentaDye = 0;
    ci.CyanInYellowDye = 0;
    ci.MagentaInYellowDye = 10000;
    image.ulDevicePelsDPI = 0;
    image.ulPrimaryOrder = 0;
    image.ulHTPatternSize = HalftonePatternSize(dpi);
    image.ulHTOutputFormat = color && GetDeviceItemShort(pdev, 270) != 1 ? 2 : 0;
    image.flHTFlags = 2;
    // The caller states how large its buffer is; copying no more than that supports a GDIINFO
    // shorter than this one.
    std::memcpy(gdiInfo, &image, std::min<size_t>(size, sizeof image));
    // Each surface starts with the private escapes' gate closed and their
    // overrides unset; a model whose colour kind cannot be read keeps its state.
    BYTE kind = 0;
    if (GetColorDeviceKind(pdev, &kind) == 0) ResetPrivateEscapeState(pdev);
    return 1;
}

// Answers a size query with a temporary pdev that is freed on each way out, so no state of a
// running job is used or changed. The sizes are in device pixels at the job's resolution.
int RenderGetSurfaceSize(HANDLE engineDevice, HANDLE printer, COemPDEVUni* plugin,
                         LONG* printableWidth, LONG* printableHeight, SIZEL* paperSize) {
    if (printer == nullptr || plugin == nullptr) return 0;
    std::unique_ptr<RenderPDEV> pdev(new (std::nothrow) RenderPDEV());
    if (!pdev) return 0;
    pdev->engineDevice = engineDevice;
    pdev->printer = printer;
    // The owner is set before the first item is read, because the paper and option lookups go
    // through it.
    pdev->owner = plugin;
    MarginRecord margins{};
    const bool haveMargins = GetSpecifiedMargins(plugin, &margins) != 0;
    pdev->userMargins = haveMargins ? margins : MarginRecord{};
    {
        // The lock covers the opening of the device data alone. The pdev owns the handle from here
        // on.
        std::lock_guard<std::mutex> guard(DeviceDataLock());
        DeviceDataHandle* data = OpenDeviceData(printer);
        if (data == nullptr) return 0;
        pdev->deviceData.reset(data);
    }
    // The layout reads the paper and the job's items from the pdev, so this has to succeed before
    // it is computed.
    if (InitRenderPDEVState(pdev.get()) == 0) return 0;
    SurfaceLayout layout;
    if (ComputeSurfaceLayout(pdev.get(), haveMargins ? &pdev->userMargins : nullptr, &layout) == 0)
        return 0;
    const LONG dpi = GetDeviceItemShort(pdev.get(), 20);
    // Each output pointer is optional, and a null one is skipped.
    if (printableWidth != nullptr) *printableWidth = TenthMmToPixels(layout.printableWidth, dpi);
    if (printableHeight != nullptr) *printableHeight = TenthMmToPixels(layout.printableHeight, dpi);
    if (paperSize != nullptr) {
        paperSize->cx = TenthMmToPixels(layout.physicalWidth, dpi);
        paperSize->cy = TenthMmToPixels(layout.physicalHeight, dpi);
    }
    return 1;
}

// Hands the output paper to a new pdev together with its device record, which leaves the old pdev
// without that record.
void CarryOverOutputPaper(RenderPDEV* oldPdev, RenderPDEV* newPdev) {
    if (oldPdev == nullptr || newPdev == nullptr || oldPdev == newPdev) return;
    CopyPaperGeometry(oldPdev->outputPaper, &newPdev->outputPaper);
    // This follows the copy because CopyPaperGeometry clears the target's record.
    newPdev->outputPaper.paperRecord = std::move(oldPdev->outputPaper.paperRecord);
}

}  // namespace Zqpf
