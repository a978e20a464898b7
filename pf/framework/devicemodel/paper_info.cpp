/*
 * Works out paper and printable sizes from the texts the device model manager gives for a
 * PaperSize option, and from them the zoom that fits one paper onto another. A CPaperInfo loads
 * dimensions and margins when constructed; the static functions combine it with current settings
 * such as PDLKind, Margins and PageLayout. GetScalePercent is the end of that path: it obtains a
 * source and a target size and takes the smaller ratio. Lengths are handled in micrometres, and
 * printable origins are converted to them from 1/1200 inch. A separate table maps the user's
 * country code to regional paper defaults.
 */
#include "framework/devicemodel/paper_info.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
// An option with this value stands for whatever PaperSize is currently set to, and has to be
// resolved through CurrentPaperSize before attributes are looked up.
constexpr char kSameAsPaperSize[] = "SameAsPaperSize";

// Stops at the first character that is not part of the number, and gives 0 for a text without one.
LONG Decimal(const std::string& text) {
    return static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
}

// Master units of 1200 per inch to micrometres, in unsigned arithmetic as
// the origin texts are unsigned numbers.
LONG OriginMicrons(const std::string& text) {
    // 1200 units are one inch: 1200 * 254 / 12 = 25400 micrometres. The division comes last to
    // keep precision and drops the fraction, so 100 units give 2116.
    const DWORD value = static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
    return static_cast<LONG>(value * 254u / 12u);
}

// Returns an empty text when there is no manager or the option cannot be read, so the caller needs
// no separate error path.
std::string CurrentPaperSize(IDeviceModelMgr* manager) {
    std::string option;
    if (manager == nullptr || manager->GetOptionString(kPaperSize, option) != S_OK) option.clear();
    return option;
}

// The four imageable-area texts (top, bottom, right, left) as numbers.
bool ReadImageableArea(IDeviceModelMgr* manager, const std::string& option, LONG& left, LONG& top,
                       LONG& right, LONG& bottom) {
    std::vector<std::string> values;
    if (manager == nullptr ||
        manager->GetOptionDDAttribute(kPaperSize, option, "ImageableArea", values) != S_OK ||
        values.size() < 4) {
        return false;
    }
    // The texts come in the order top, bottom, right, left, which differs from the parameter
    // order. The outputs are written only once all four are present, so a false return leaves them
    // as they were.
    top = Decimal(values[0]);
    bottom = Decimal(values[1]);
    right = Decimal(values[2]);
    left = Decimal(values[3]);
    return true;
}

// tw × 1000 / sw rounded to the nearest whole percent, in single precision
// as the zoom has always been computed.  The value is clamped to the
// answer's range, so a degenerate size cannot overflow the conversion.
DWORD RoundedPercent(LONG target, LONG source) {
    // Works in tenths of a percent; adding 5 before the integer division by 10 rounds to nearest.
    // For 2100 onto 2970 this is 707.07 + 5 = 712.07, cut to 712, which gives 71.
    float value = static_cast<float>(target) * 1000.0f / static_cast<float>(source) + 5.0f;
    // Written as a negated comparison so that NaN, which fails every ordering test, also becomes
    // 0.
    if (!(value >= 0.0f)) value = 0.0f;
    // 4294967040 is the largest float below 2^32; a larger value could not be converted to a
    // DWORD.
    if (value > 4294967040.0f) value = 4294967040.0f;
    return static_cast<DWORD>(value) / 10u;
}

// A size times a tile count, kept inside the answer's range.
LONG Scaled(LONG value, WORD count) {
    // The product is formed in 64 bits so that it cannot overflow before it is compared with the
    // LONG limits.
    const long long product = static_cast<long long>(value) * count;
    if (product > 0x7FFFFFFFLL) return 0x7FFFFFFF;
    if (product < -0x7FFFFFFFLL - 1) return -0x7FFFFFFF - 1;
    return static_cast<LONG>(product);
}

// Keyed by country code and grouped by the text that follows it, not sorted as a whole, so the
// lookup has to scan. Each code occurs once.
constexpr RegionalPaperDefault kRegionalDefaults[] = {
    {1, "Inch", "Taiwan"},      {2, "Inch", "Taiwan"},

    {7, "Legal13", "Taiwan"},   {20, "Legal13", "Taiwan"},  {27, "Legal13", "Taiwan"},
    {30, "Legal13", "Taiwan"},  {31, "Legal13", "Taiwan"},  {32, "Legal13", "Taiwan"},
    {33, "Legal13", "Taiwan"},  {34, "Legal13", "Taiwan"},  {36, "Legal13", "Taiwan"},
    {39, "Legal13", "Taiwan"},  {40, "Legal13", "Taiwan"},  {41, "Legal13", "Taiwan"},
    {43, "Legal13", "Taiwan"},  {44, "Legal13", "Taiwan"},  {45, "Legal13", "Taiwan"},
    {46, "Legal13", "Taiwan"},  {47, "Legal13", "Taiwan"},  {48, "Legal13", "Taiwan"},
    {49, "Legal13", "Taiwan"},  {61, "Legal13", "Taiwan"},  {64, "Legal13", "Taiwan"},
    {90, "Legal13", "Taiwan"},  {91, "Legal13", "Taiwan"},  {92, "Legal13", "Taiwan"},
    {212, "Legal13", "Taiwan"}, {213, "Legal13", "Taiwan"}, {216, "Legal13", "Taiwan"},
    {254, "Legal13", "Taiwan"}, {263, "Legal13", "Taiwan"}, {351, "Legal13", "Taiwan"},
    {353, "Legal13", "Taiwan"}, {358, "Legal13", "Taiwan"}, {359, "Legal13", "Taiwan"},
    {420, "Legal13", "Taiwan"}, {421, "Legal13", "Taiwan"}, {961, "Legal13", "Taiwan"},
    {962, "Legal13", "Taiwan"}, {963, "Legal13", "Taiwan"}, {965, "Legal13", "Taiwan"},
    {966, "Legal13", "Taiwan"}, {967, "Legal13", "Taiwan"}, {968, "Legal13", "Taiwan"},
    {971, "Legal13", "Taiwan"}, {972, "Legal13", "Taiwan"}, {973, "Legal13", "Taiwan"},
    {974, "Legal13", "Taiwan"}, {981, "Legal13", "Taiwan"},

    {51, "Legal", "Taiwan"},    {52, "Legal", "Taiwan"},    {54, "Legal", "Taiwan"},
    {55, "Legal", "Taiwan"},    {56, "Legal", "Taiwan"},    {57, "Legal", "Taiwan"},
    {58, "Legal", "Taiwan"},    {593, "Legal", "Taiwan"},

    {60, "Kai", "Taiwan"},      {62, "Kai", "Taiwan"},      {63, "Kai", "Taiwan"},
    {65, "Kai", "Taiwan"},      {66, "Kai", "Taiwan"},      {82, "Kai", "Taiwan"},
    {84, "Kai", "Taiwan"},      {886, "Kai", "Taiwan"},

    {81, "Mm", "Taiwan"},

    {86, "Kai", "GCO"},         {852, "Kai", "GCO"},
};
// Stops the build when a row is added or lost without this number being changed too.
static_assert(std::size(kRegionalDefaults) == 68);

}  // namespace

// Returns false and leaves *code untouched when the pointer is null or the locale query fails.
bool ReadUserCountryCode(DWORD* code) {
    if (code == nullptr) return false;
    // With LOCALE_RETURN_NUMBER the answer is a DWORD in two characters.
    WCHAR buffer[2] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, buffer, 2) ==
        0) {
        return false;
    }
    // Copied bytewise, since a WCHAR array need not have the alignment of a DWORD.
    std::memcpy(code, buffer, sizeof(DWORD));
    return true;
}

// Null means either that the country could not be read or that it has no row; callers must handle
// it. The row returned is static.
const RegionalPaperDefault* GetRegionalPaperDefaults() {
    DWORD code = 0;
    if (!ReadUserCountryCode(&code)) return nullptr;
    for (const RegionalPaperDefault& row : kRegionalDefaults) {
        if (static_cast<DWORD>(row.country) == code) return &row;
    }
    return nullptr;
}

// ---- CPaperInfo -------------------------------------------------------------------

CPaperInfo::CPaperInfo(IDeviceModelMgr* manager_, const std::string& option)
    : manager(manager_),
      paperOption(option == kSameAsPaperSize ? CurrentPaperSize(manager_) : option) {
    // The outcome is not kept. After a failed load the object still exists, holding only the
    // values that were read before the failure.
    Load();
}

CPaperInfo::~CPaperInfo() = default;

// Runs in two stages: if the dimensions are read but the imageable area is not, width and length
// are set while the margins and the imageable size are not.
bool CPaperInfo::Load() {
    if (manager == nullptr) return false;
    std::vector<std::string> size;
    if (manager->GetOptionDDAttribute(kPaperSize, paperOption, "PaperDimension", size) != S_OK ||
        size.size() < 2) {
        return false;
    }
    width = Decimal(size[0]);
    length = Decimal(size[1]);

    LONG left = 0, top = 0, right = 0, bottom = 0;
    if (!ReadImageableArea(manager, paperOption, left, top, right, bottom)) return false;
    // The area's coordinates count from the lower left corner, so top is larger than bottom. With
    // a width of 210000, left 5000 and right 205000, the imageable width is 200000 and the right
    // margin 5000; with a length of 297000 and top 292000, the top margin is 5000.
    imageableWidth = right - left;
    imageableLength = top - bottom;
    leftMargin = left;
    bottomMargin = bottom;
    rightMargin = width - right;
    topMargin = length - top;
    return true;
}

// False covers a missing manager and an unreadable feature as well as a different value. A negated
// call is therefore also true when the feature cannot be read.
bool CPaperInfo::IsOptionEqual(IDeviceModelMgr* manager, const std::string& feature,
                               const std::string& value) {
    if (manager == nullptr) return false;
    std::string option;
    if (manager->GetOptionString(feature, option) != S_OK) return false;
    return option == value;
}

// Reads a pair such as "(100,200)", which gives x = 2116 and y = 4233. False means the attribute
// could not be obtained; a malformed text still returns true with zeros. Either output pointer may
// be null.
bool CPaperInfo::GetPrintableOrigin(IDeviceModelMgr* manager, const std::string& option, LONG* x,
                                    LONG* y) {
    if (manager == nullptr) return false;
    const std::string asked = option == kSameAsPaperSize ? CurrentPaperSize(manager) : option;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager->GetOptionAttribute(kPaperSize, asked.c_str(), "*PrintableOrigin:", &type, &data,
                                    &size) != S_OK) {
        return false;
    }
    const std::string text = AttributeText(data, size);
    const size_t open = text.find('(');
    // Each search starts after the previous mark and is skipped once one is missing, so a text
    // lacking only the closing bracket still yields x.
    const size_t comma = open == std::string::npos ? std::string::npos : text.find(',', open + 1);
    const size_t close = comma == std::string::npos ? std::string::npos : text.find(')', comma + 1);
    // A text without the pair form reads as 0 for the missing pieces.
    const std::string first =
        comma == std::string::npos ? std::string() : text.substr(open + 1, comma - open - 1);
    const std::string second =
        close == std::string::npos ? std::string() : text.substr(comma + 1, close - comma - 1);
    if (x != nullptr) *x = OriginMicrons(first);
    if (y != nullptr) *y = OriginMicrons(second);
    return true;
}

// Reads one coordinate per call from the "SpecifySize" option, as a plain number without brackets,
// and converts it like OriginMicrons: 120 becomes 2540.
bool CPaperInfo::GetCustomPrintableOrigin(IDeviceModelMgr* manager, const std::string& keyword,
                                          LONG* value) {
    if (manager == nullptr) return false;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager->GetOptionAttribute(kPaperSize, "SpecifySize", keyword.c_str(), &type, &data,
                                    &size) != S_OK) {
        return false;
    }
    const LONG read = Decimal(AttributeText(data, size));
    if (value != nullptr) *value = static_cast<LONG>(static_cast<DWORD>(read) * 254u / 12u);
    return true;
}

// info must have been loaded for the same paper as option, since its width and length are the base
// for the subtraction. On false the outputs are untouched, which callers use to keep a fallback
// value.
bool CPaperInfo::GetPrintableExtent(IDeviceModelMgr* manager, const std::string& option,
                                    const CPaperInfo& info, LONG* width, LONG* length) {
    if (manager == nullptr || width == nullptr || length == nullptr) return false;
    // For "PS" the imageable area alone decides; neither the origin nor the Margins setting is
    // consulted.
    if (IsOptionEqual(manager, "PDLKind", "PS")) {
        LONG left = 0, top = 0, right = 0, bottom = 0;
        if (!ReadImageableArea(manager, option, left, top, right, bottom)) return false;
        *width = right - left;
        *length = top - bottom;
        return true;
    }
    LONG x = 0, y = 0;
    // Options with either prefix take their origin from the two separate "SpecifySize" attributes.
    // compare also copes with an option shorter than four characters, which simply does not match.
    if (option.compare(0, 4, "ZQC_") == 0 || option.compare(0, 4, "ZQL_") == 0) {
        // An origin that cannot be read counts as 0, making the full paper width or length
        // printable instead of failing the call.
        if (!GetCustomPrintableOrigin(manager, "*CustPrintableOriginX:", &x)) x = 0;
        if (!GetCustomPrintableOrigin(manager, "*CustPrintableOriginY:", &y)) y = 0;
    } else if (!GetPrintableOrigin(manager, option, &x, &y)) {
        x = y = 0;
    }
    *width = info.width - 2 * x;
    *length = info.length - 2 * y;
    // Tested last because it overrides the origin: without margins the whole sheet counts as
    // printable.
    if (IsOptionEqual(manager, "Margins", "None")) {
        *width = info.width;
        *length = info.length;
    }
    return true;
}

// "2x3" gives 2 columns and 3 rows. A mode without an 'x', or with nothing after it, is not a tile
// count and returns false, leaving the outputs alone.
bool CPaperInfo::GetPosterTiles(IDeviceModelMgr* manager, WORD* columns, WORD* rows) {
    if (manager == nullptr) return false;
    std::string mode;
    if (manager->GetOptionString("PosterMode", mode) != S_OK) return false;
    const size_t x = mode.find('x');
    if (x == std::string::npos || x + 1 >= mode.size()) return false;
    if (columns != nullptr) *columns = static_cast<WORD>(Decimal(mode.substr(0, x)));
    if (rows != nullptr) *rows = static_cast<WORD>(Decimal(mode.substr(x + 1)));
    return true;
}

bool CPaperInfo::GetSourcePrintableSize(IDeviceModelMgr* manager, const std::string& option,
                                        LONG* width, LONG* length) {
    if (width == nullptr || length == nullptr) return false;
    std::unique_ptr<CPaperInfo> info(new (std::nothrow) CPaperInfo(manager, option));
    if (!info) return false;
    // The result is ignored: if no extent can be determined, the caller's initial values stay.
    // GetScalePercent starts them at 0 and so ends with 0 percent.
    GetPrintableExtent(manager, option, *info, width, length);
    // All four settings must hold for the paper's own margins to replace the extent derived from
    // the printable origin.
    if (IsOptionEqual(manager, "ImageableAreaSetting", "On") &&
        IsOptionEqual(manager, "SpecifyMargins", "On") &&
        IsOptionEqual(manager, "PDLKind", "GWL") && IsOptionEqual(manager, "Margins", "Standard")) {
        *width = info->width - info->leftMargin - info->rightMargin;
        *length = info->length - info->bottomMargin - info->topMargin;
    }
    return true;
}

// Builds the size in three steps whose order matters: the printable extent, then the margin shift,
// then the poster tiles, which multiply the already shifted size.
bool CPaperInfo::GetTargetPrintableSize(IDeviceModelMgr* manager, const std::string& option,
                                        LONG* width, LONG* length) {
    if (width == nullptr || length == nullptr) return false;
    std::unique_ptr<CPaperInfo> info(new (std::nothrow) CPaperInfo(manager, option));
    if (!info) return false;
    *width = info->imageableWidth;
    *length = info->imageableLength;
    // The name is resolved here because GetPrintableExtent tests its prefix, and the placeholder
    // would hide a paper whose option carries one.
    const std::string asked = option == kSameAsPaperSize ? CurrentPaperSize(manager) : option;
    GetPrintableExtent(manager, asked, *info, width, length);

    std::string position;
    if (IsOptionEqual(manager, "MarginShiftAutoFit", "On") && manager != nullptr &&
        manager->GetOptionString("MarginShiftPosition", position) == S_OK &&
        position != "NoShift" && !IsOptionEqual(manager, "PDLKind", "PS")) {
        LONG side = 0;
        if (manager->GetOptionInt("MarginShiftSide1", &side) != S_OK) side = 0;
        // Scaled to the micrometres of the margins: a side value of 50 is 5000, or 5 mm.
        const LONG shift = side * 100;
        if (position == "Landscape_Left" || position == "Portrait_Bottom") {
            // Only a shift larger than the existing margin costs printable length. With a length
            // of 297000, both margins 4000 and a shift of 5000, 297000 - 4000 - 5000 = 288000
            // remains. The other branches do the same for their own edge.
            if (info->bottomMargin < shift) *length = info->length - info->topMargin - shift;
        } else if (position == "Landscape_Right" || position == "Portrait_Top") {
            if (info->topMargin < shift) *length = info->length - info->bottomMargin - shift;
        } else if (position == "Portrait_Left" || position == "Landscape_Top") {
            if (info->leftMargin < shift) *width = info->width - info->rightMargin - shift;
        } else if (position == "Portrait_Right" || position == "Landscape_Bottom") {
            if (info->rightMargin < shift) *width = info->width - info->leftMargin - shift;
        }
    }

    WORD columns = 0, rows = 0;
    if (IsOptionEqual(manager, "PageLayout", "Poster") &&
        GetPosterTiles(manager, &columns, &rows)) {
        // Two sheets are joined along their long edges and the result is turned: 210 by 297
        // becomes 297 wide and 2 * 210 = 420 long. The old width is saved first because it is
        // overwritten before it is needed.
        if (columns == 1 && rows == 2) {
            const LONG w = *width;
            *width = *length;
            *length = 2 * w;
        } else {
            *width = Scaled(*width, columns);
            *length = Scaled(*length, rows);
        }
    }
    return true;
}

// Returns 0 when no scale can be determined, so callers must not treat 0 as a real zoom.
DWORD CPaperInfo::GetScalePercent(IDeviceModelMgr* manager, const std::string& source,
                                  const std::string& target) {
    LONG sw = 0, sl = 0, tw = 0, tl = 0;
    if (!GetSourcePrintableSize(manager, source, &sw, &sl)) return 0;
    if (!GetTargetPrintableSize(manager, target, &tw, &tl)) return 0;
    // A source without extent has no scale that fits it.
    if (sw == 0 || sl == 0) return 0;
    const DWORD pw = RoundedPercent(tw, sw);
    const DWORD pl = RoundedPercent(tl, sl);
    // The smaller ratio makes both directions fit: 200000 by 287000 onto 287000 by 400000 gives
    // 144 and 139, so 139 is returned.
    return pw < pl ? pw : pl;
}

}  // namespace Zqpf
