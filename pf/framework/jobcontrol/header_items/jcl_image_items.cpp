/*
 * Turns print settings into the screening, colour-processing, resolution and gradation lines of
 * the job header. For the first three, each setting becomes a bit mask, the masks form a selector,
 * and the first table row that shares a bit with the selector in every column supplies the values.
 * The imager type picks the table, and several tables are built at compile time as changed copies
 * of a base table, so the row order of the base tables matters to them too. Barcode mode skips the
 * tables and writes fixed values. The gradation line uses no table and is decided from the
 * settings directly.
 */
#include "framework/jobcontrol/header_items/jcl_image_items.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <tuple>

#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

namespace {

// Fills the columns of a row where the setting does not matter. A setting whose mask is 0 still
// fails against it, as 0 shares no bit with anything, so an unread or unlisted setting rules out
// the row even there.
constexpr WORD kAny = kJclAnyMask;

// Ties an option name to its bit in a table column. Bits are distinct powers of two, so a row can
// accept several options by adding them; options meant to be treated alike may share a bit.
struct MaskBit {
    const char* option;
    WORD bit;
};

// The bit of `option` in `bits`, 0 when it is not listed.
template <std::size_t N>
WORD BitOf(const std::string& option, const MaskBit (&bits)[N]) {
    // The comparison is exact, including case. The 0 for an unlisted option makes every table row
    // fail.
    for (const MaskBit& entry : bits)
        if (option == entry.option) return entry.bit;
    return 0;
}

constexpr MaskBit kAdjustBits[] = {{"Recommended", 1},
                                   {"ICMAdjustment", 2},
                                   {"CMSAdjustment", 4},
                                   {"ComplementaryColorConversion", 8}};
// In the expert graphics mode of GWL the recommended adjustment is not a
// choice of its own: only the three explicit adjustments count.
constexpr MaskBit kExpertAdjustBits[] = {
    {"ICMAdjustment", 2}, {"CMSAdjustment", 4}, {"ComplementaryColorConversion", 8}};
// The six dual colours share bit 4, so the tables cannot tell them apart. A 5 in a colour column
// therefore means Auto or any dual colour.
constexpr MaskBit kColourBits[] = {
    {"Auto", 1},          {"Gray", 2},          {"DualColorRed", 4},     {"DualColorGreen", 4},
    {"DualColorBlue", 4}, {"DualColorCyan", 4}, {"DualColorMagenta", 4}, {"DualColorYellow", 4}};
// The rows combine these bits: 11 is 1 + 2 + 8, which is everything but HighResolution, and 3 is
// Standard or HighQuality.
constexpr MaskBit kQualityBits[] = {
    {"Standard", 1}, {"HighQuality", 2}, {"HighResolution", 4}, {"HalfSpeed", 8}};
// No row names bit 64, so "Off" can only match rows whose type column is kAny.
constexpr MaskBit kTypeBits[] = {{"Standard", 1}, {"Photo", 2}, {"Presentation", 4}, {"Web", 8},
                                 {"CAD", 16},     {"POP", 32},  {"Off", 64}};
// In the rows, 5 means Auto or Standard, 3 means Auto or Fineness, and 13 (1 + 4 + 8) means
// everything but Fineness.
constexpr MaskBit kScreenBits[] = {{"Auto", 1}, {"Fineness", 2}, {"Standard", 4}, {"Gradation", 8}};
constexpr MaskBit kOnOffBits[] = {{"On", 1}, {"Off", 2}};

constexpr WORD kQualityHighQuality = 2;
constexpr WORD kQualityHighResolution = 4;
constexpr WORD kScreenAuto = 1;
constexpr WORD kScreenFineness = 2;

// How a setting is read: with the feature's "DefaultOption" standing in for
// a missing option, or the present option only.
using Reader = bool (*)(CJclItem&, const std::string&, std::string&);

bool ReadWithDefault(CJclItem& item, const std::string& feature, std::string& option) {
    return item.GetOptionOrDefault(feature, option);
}

bool ReadCurrent(CJclItem& item, const std::string& feature, std::string& option) {
    // A missing manager counts as a missing option, so callers need no null test of their own.
    return item.Manager() != nullptr && item.Manager()->GetOptionString(feature, option) == S_OK;
}

template <std::size_t N>
WORD MaskOf(CJclItem& item, Reader read, const char* feature, const MaskBit (&bits)[N]) {
    std::string option;
    // An option that cannot be read and one that is not listed both give 0; the caller cannot tell
    // them apart.
    return read(item, feature, option) ? BitOf(option, bits) : 0;
}

WORD AdjustMask(CJclItem& item) {
    std::string option;
    // PCL XL offers all four adjustments directly. For GWL the graphics mode decides: "General"
    // gives 1, the same bit as "Recommended", and "Expert" reads the explicit adjustment. Other
    // page languages get 0 and so match no row.
    if (item.PdlKindOf() == kPdlPclXl)
        return MaskOf(item, ReadWithDefault, "ImageAdjustmentMode", kAdjustBits);
    if (item.PdlKindOf() != kPdlGwl || !ReadWithDefault(item, "GraphicsMode", option)) return 0;
    if (option == "General") return 1;
    if (option == "Expert")
        return MaskOf(item, ReadWithDefault, "ImageAdjustmentMode", kExpertAdjustBits);
    return 0;
}

// The output colour as the screening and resolution tables see it: a
// colour that cannot be read is printed as grey.
WORD ColourMaskGrayWhenUnread(CJclItem& item, Reader read) {
    std::string option;
    if (!read(item, "OutputColor", option)) return 2;
    // Only an unread colour falls back to grey; a colour that was read but is not listed gives 0
    // and matches nothing.
    return BitOf(option, kColourBits);
}

// A row matches when each of its masks shares a bit with the selector. Quality mask 11 accepts
// HalfSpeed (11 & 8 = 8) but not HighResolution (11 & 4 = 0). The selector must be at least as
// long as the row, since the row's length drives the loop.
bool Matches(std::span<const WORD> row, std::span<const WORD> selector) {
    for (std::size_t i = 0; i < row.size(); ++i)
        if ((row[i] & selector[i]) == 0) return false;
    return true;
}

// ---- Screening tables ------------------------------------------------------------

struct ScreenRow {
    // In order: adjustment, colour, quality, type, screen, guarantee, halftone. Write must fill
    // its selector array in the same order.
    std::array<WORD, 7> masks;
    std::array<DWORD, 3> numbers;  // TSCR, GSCR, ISCR
};

// The first row reads: recommended adjustment, grey, any quality but HighResolution, any type,
// screen Auto or Standard, guarantee off; it gives 5 for all three codes. In the Auto colour rows
// type 16 (CAD) is split differently from the others: Auto goes with Fineness (mask 3) and gets
// that screen's numbers. Derived tables address rows by position, so inserting or moving a row
// here means checking the Make functions below.
constexpr std::array<ScreenRow, 71> kOrrinScreens = {{
    {{1, 2, 11, kAny, 5, 2, kAny}, {5, 5, 5}},
    {{1, 2, 11, kAny, 2, 2, kAny}, {3, 3, 3}},
    {{1, 2, 11, kAny, 8, 2, kAny}, {6, 6, 6}},
    {{1, 2, 1, kAny, kAny, 1, kAny}, {1, 1, 1}},
    {{1, 2, 4, kAny, 13, kAny, kAny}, {2, 2, 2}},
    {{1, 2, 4, kAny, 2, kAny, kAny}, {11, 11, 11}},
    {{1, 1, 11, 1, 1, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 2, 1, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 4, 1, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 8, 1, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 32, 1, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 16, 4, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 1, 4, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 4, 4, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 2, 4, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 8, 4, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 32, 4, 2, kAny}, {5, 5, 5}},
    {{1, 1, 11, 1, 2, 2, kAny}, {3, 3, 3}},
    {{1, 1, 11, 4, 2, 2, kAny}, {3, 3, 3}},
    {{1, 1, 11, 2, 2, 2, kAny}, {3, 3, 3}},
    {{1, 1, 11, 8, 2, 2, kAny}, {3, 3, 3}},
    {{1, 1, 11, 32, 2, 2, kAny}, {3, 3, 3}},
    {{1, 1, 11, 16, 3, 2, kAny}, {3, 3, 3}},
    {{1, 1, 11, 1, 8, 2, kAny}, {6, 6, 6}},
    {{1, 1, 11, 4, 8, 2, kAny}, {6, 6, 6}},
    {{1, 1, 11, 2, 8, 2, kAny}, {6, 6, 6}},
    {{1, 1, 11, 8, 8, 2, kAny}, {6, 6, 6}},
    {{1, 1, 11, 32, 8, 2, kAny}, {6, 6, 6}},
    {{1, 1, 11, 16, 8, 2, kAny}, {6, 6, 6}},
    {{1, 1, 1, 1, kAny, 1, kAny}, {1, 1, 1}},
    {{1, 1, 1, 4, kAny, 1, kAny}, {1, 1, 1}},
    {{1, 1, 1, 2, kAny, 1, kAny}, {1, 1, 1}},
    {{1, 1, 1, 8, kAny, 1, kAny}, {1, 1, 1}},
    {{1, 1, 1, 32, kAny, 1, kAny}, {1, 1, 1}},
    {{1, 1, 1, 16, kAny, 1, kAny}, {1, 1, 1}},
    {{1, 1, 4, 1, 13, kAny, kAny}, {2, 2, 2}},
    {{1, 1, 4, 4, 13, kAny, kAny}, {2, 2, 2}},
    {{1, 1, 4, 2, 13, kAny, kAny}, {2, 2, 2}},
    {{1, 1, 4, 8, 13, kAny, kAny}, {2, 2, 2}},
    {{1, 1, 4, 32, 13, kAny, kAny}, {2, 2, 2}},
    {{1, 1, 4, 16, 12, kAny, kAny}, {2, 2, 2}},
    {{1, 1, 4, 1, 2, kAny, kAny}, {11, 11, 11}},
    {{1, 1, 4, 4, 2, kAny, kAny}, {11, 11, 11}},
    {{1, 1, 4, 2, 2, kAny, kAny}, {11, 11, 11}},
    {{1, 1, 4, 8, 2, kAny, kAny}, {11, 11, 11}},
    {{1, 1, 4, 32, 2, kAny, kAny}, {11, 11, 11}},
    {{1, 1, 4, 16, 3, kAny, kAny}, {11, 11, 11}},
    {{2, 1, 11, kAny, 5, 2, kAny}, {5, 5, 5}},
    {{2, 1, 11, kAny, 2, 2, kAny}, {3, 3, 3}},
    {{2, 1, 11, kAny, 8, 2, kAny}, {6, 6, 6}},
    {{2, 1, 1, kAny, kAny, 1, kAny}, {1, 1, 1}},
    {{2, 1, 4, kAny, 13, kAny, kAny}, {2, 2, 2}},
    {{2, 1, 4, kAny, 2, kAny, kAny}, {11, 11, 11}},
    {{4, 1, 11, kAny, 5, 2, kAny}, {5, 5, 5}},
    {{4, 1, 11, kAny, 2, 2, kAny}, {3, 3, 3}},
    {{4, 1, 11, kAny, 8, 2, kAny}, {6, 6, 6}},
    {{4, 1, 1, kAny, kAny, 1, kAny}, {1, 1, 1}},
    {{4, 1, 4, kAny, 13, kAny, kAny}, {2, 2, 2}},
    {{4, 1, 4, kAny, 2, kAny, kAny}, {11, 11, 11}},
    {{8, 1, 11, kAny, 5, 2, kAny}, {5, 5, 5}},
    {{8, 1, 11, kAny, 2, 2, kAny}, {3, 3, 3}},
    {{8, 1, 11, kAny, 8, 2, kAny}, {6, 6, 6}},
    {{8, 1, 1, kAny, kAny, 1, kAny}, {1, 1, 1}},
    {{8, 1, 4, kAny, 13, kAny, kAny}, {2, 2, 2}},
    {{8, 1, 4, kAny, 2, kAny, kAny}, {11, 11, 11}},
    {{kAny, 4, 11, kAny, 5, 2, kAny}, {5, 5, 5}},
    {{kAny, 4, 11, kAny, 2, 2, kAny}, {3, 3, 3}},
    {{kAny, 4, 11, kAny, 8, 2, kAny}, {6, 6, 6}},
    {{kAny, 4, 1, kAny, kAny, 1, kAny}, {1, 1, 1}},
    {{kAny, 4, 4, kAny, 13, kAny, kAny}, {2, 2, 2}},
    {{kAny, 4, 4, kAny, 2, kAny, kAny}, {11, 11, 11}},
}};

// Positions within ScreenRow::masks, which must follow any change to the column order.
constexpr std::size_t kScreenQuality = 2;
constexpr std::size_t kScreenScreen = 4;
constexpr std::size_t kScreenHalftone = 6;

// Row 9 of the Orrin table: adjust 1, colour 1, quality 11, type 4,
// screen 1, guarantee 2.  The later imagers split its screens.
constexpr std::size_t kPresentationAutoRow = 8;

constexpr std::array<ScreenRow, 71> MakeHvmLaserScreens() {
    std::array<ScreenRow, 71> table = kOrrinScreens;
    // Picks rows by their masks, not by position: those for the qualities in mask 11 get screen 4,
    // except the Gradation rows (screen 8), which keep 6. The rows for quality 1 with the
    // guarantee and for HighResolution stay as they are.
    for (ScreenRow& row : table)
        if (row.masks[kScreenQuality] == 11 && row.masks[kScreenScreen] != 8)
            row.numbers = {4, 4, 4};
    return table;
}

constexpr std::array<ScreenRow, 71> MakeOrrinV2Screens() {
    std::array<ScreenRow, 71> table = kOrrinScreens;
    // Text, graphics and images get different screens here: TSCR 3, GSCR 6 and ISCR 5 in place of
    // 5 for each.
    table[kPresentationAutoRow].numbers = {3, 6, 5};
    return table;
}

constexpr std::array<ScreenRow, 72> MakeZeroScreens() {
    // One row longer than the base table because of the row inserted below; the size has to grow
    // with any further insertion.
    std::array<ScreenRow, 72> table{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < kOrrinScreens.size(); ++i) {
        ScreenRow row = kOrrinScreens[i];
        // The first three rows are the grey ones without the guarantee. Here they apply only with
        // HalftonePrint on.
        if (i < 3) row.masks[kScreenHalftone] = 1;
        // Compared with the index in the base table, not with `out`: after the insertion this row
        // lands at index 9 of the new table.
        if (i == kPresentationAutoRow) row.numbers = {3, 6, 5};
        table[out++] = row;
        // Follows the grey row with the guarantee and takes up grey Standard jobs with guarantee
        // and halftone both off, which the narrowed rows above no longer accept. They get screen
        // 1.
        if (i == 3) table[out++] = ScreenRow{{1, 2, 1, kAny, kAny, 2, 2}, {1, 1, 1}};
    }
    return table;
}

constexpr std::array<ScreenRow, 71> kHvmLaserScreens = MakeHvmLaserScreens();
constexpr std::array<ScreenRow, 71> kOrrinV2Screens = MakeOrrinV2Screens();
constexpr std::array<ScreenRow, 72> kZeroScreens = MakeZeroScreens();

// Has rows for grey with adjustment bit 1 only, so a colour selector finds nothing. The guarantee
// column is kAny, but the guarantee setting must still have been readable.
constexpr std::array<ScreenRow, 4> kMonoScreens = {{
    {{1, 2, 11, kAny, 2, kAny, kAny}, {2, 2, 2}},
    {{1, 2, 11, kAny, 8, kAny, kAny}, {1, 1, 1}},
    {{1, 2, 4, kAny, 13, kAny, kAny}, {2, 2, 2}},
    {{1, 2, 4, kAny, 2, kAny, kAny}, {11, 11, 11}},
}};

// Names are compared exactly. An unknown imager gets an empty table, so the search finds no row
// and the item writes nothing. The spans point at constants that live as long as the program, so
// returning them is sound.
std::span<const ScreenRow> ScreenTableOf(const std::string& imager) {
    if (imager == "Orrin" || imager == "HVMLED") return kOrrinScreens;
    if (imager == "HVMLaser") return kHvmLaserScreens;
    if (imager == "ZERO") return kZeroScreens;
    if (imager == "Mono") return kMonoScreens;
    if (imager == "OrrinV2") return kOrrinV2Screens;
    return {};
}

// ---- Colour-processing tables ----------------------------------------------------

struct CprRow {
    // In order: adjustment, colour, quality, type, guarantee.
    std::array<WORD, 5> masks;
    std::array<DWORD, 6> numbers;  // TCPR, GCPR, ICPR, TUCR, GUCR, IUCR
};

// Only this many rows of a table are ever tried.
constexpr std::size_t kCprRowsTried = 30;

// No row has the grey bit in its colour column, so grey jobs get no colour-processing lines. A
// number of 0 means the code is left out: row 7, {3, 3, 4, 0, 0, 0}, writes TCPR 3, GCPR 3 and
// ICPR 4 and none of the UCR codes.
constexpr std::array<CprRow, kCprRowsTried> kStandardCpr = {{
    {{1, 1, 11, 1, 2}, {24, 24, 25, 24, 24, 25}},
    {{1, 1, 11, 4, 2}, {26, 26, 27, 26, 26, 27}},
    {{1, 1, 11, 2, 2}, {22, 22, 22, 22, 22, 22}},
    {{1, 1, 11, 8, 2}, {23, 23, 23, 23, 23, 23}},
    {{1, 1, 11, 32, 2}, {32, 32, 32, 32, 32, 32}},
    {{1, 1, 11, 16, 2}, {36, 36, 36, 36, 36, 36}},
    {{1, 1, 1, 1, 1}, {3, 3, 4, 0, 0, 0}},
    {{1, 1, 1, 4, 1}, {5, 5, 6, 0, 0, 0}},
    {{1, 1, 1, 2, 1}, {1, 1, 1, 0, 0, 0}},
    {{1, 1, 1, 8, 1}, {2, 2, 2, 0, 0, 0}},
    {{1, 1, 1, 32, 1}, {11, 11, 11, 0, 0, 0}},
    {{1, 1, 1, 16, 1}, {13, 13, 13, 0, 0, 0}},
    {{1, 1, 4, 1, kAny}, {3, 3, 4, 0, 0, 0}},
    {{1, 1, 4, 4, kAny}, {5, 5, 6, 0, 0, 0}},
    {{1, 1, 4, 2, kAny}, {1, 1, 1, 0, 0, 0}},
    {{1, 1, 4, 8, kAny}, {2, 2, 2, 0, 0, 0}},
    {{1, 1, 4, 32, kAny}, {11, 11, 11, 0, 0, 0}},
    {{1, 1, 4, 16, kAny}, {13, 13, 13, 0, 0, 0}},
    {{2, 1, 3, kAny, 2}, {29, 29, 22, 29, 29, 22}},
    {{2, 1, 1, kAny, 1}, {8, 8, 1, 0, 0, 0}},
    {{2, 1, 4, kAny, kAny}, {8, 8, 1, 0, 0, 0}},
    {{4, 1, 3, kAny, 2}, {29, 29, 22, 29, 29, 22}},
    {{4, 1, 1, kAny, 1}, {8, 8, 1, 0, 0, 0}},
    {{4, 1, 4, kAny, kAny}, {8, 8, 1, 0, 0, 0}},
    {{8, 1, 3, kAny, 2}, {28, 28, 28, 28, 28, 28}},
    {{8, 1, 1, kAny, 1}, {7, 7, 7, 0, 0, 0}},
    {{8, 1, 4, kAny, kAny}, {7, 7, 7, 0, 0, 0}},
    {{kAny, 4, 3, kAny, 2}, {28, 28, 28, 28, 28, 28}},
    {{kAny, 4, 1, kAny, 1}, {7, 7, 7, 0, 0, 0}},
    {{kAny, 4, 4, kAny, kAny}, {7, 7, 7, 0, 0, 0}},
}};

constexpr std::array<CprRow, kCprRowsTried> MakeZeroCpr() {
    // The changed rows are those with the guarantee off. They take the CPR numbers of their
    // counterparts with the guarantee on and repeat them as UCR numbers: row 1 becomes {3, 3, 4,
    // 3, 3, 4}, where row 7 has {3, 3, 4, 0, 0, 0}.
    std::array<CprRow, kCprRowsTried> table = kStandardCpr;
    // Row numbers counted from 1.
    const struct {
        std::size_t row;
        std::array<DWORD, 6> numbers;
    } changes[] = {
        {1, {3, 3, 4, 3, 3, 4}},  {2, {5, 5, 6, 5, 5, 6}},       {3, {1, 1, 1, 1, 1, 1}},
        {4, {2, 2, 2, 2, 2, 2}},  {5, {11, 11, 11, 11, 11, 11}}, {6, {13, 13, 13, 13, 13, 13}},
        {19, {8, 8, 1, 8, 8, 1}}, {22, {8, 8, 1, 8, 8, 1}},      {25, {7, 7, 7, 7, 7, 7}},
        {28, {7, 7, 7, 7, 7, 7}},
    };
    // Only the numbers are replaced, so both tables match the same selectors. The row numbers
    // start at 1, hence the subtraction; they are tied to the order of kStandardCpr.
    for (const auto& change : changes) table[change.row - 1].numbers = change.numbers;
    return table;
}

constexpr std::array<CprRow, kCprRowsTried> kZeroCpr = MakeZeroCpr();

// "Mono" has no table here, so that imager gets no colour-processing lines outside barcode mode.
std::span<const CprRow> CprTableOf(const std::string& imager) {
    if (imager == "Orrin" || imager == "HVMLED" || imager == "HVMLaser" || imager == "OrrinV2")
        return kStandardCpr;
    if (imager == "ZERO") return kZeroCpr;
    return {};
}

// ---- Resolution tables -----------------------------------------------------------

struct ResolutionRow {
    std::array<WORD, 4> masks;  // quality, colour, halftone, guarantee
    DWORD resolution;           // dots per inch
    DWORD bits;                 // bits per pixel
    DWORD rendering;            // 1 RASTER, 2 HVMFAST, 4 HVMQUALITY
    DWORD qualityMode;          // 1 STANDARD, 2 HIGHQUALITY, 0 none
};

// For Standard quality the guarantee decides the depth: 8 bits per pixel with it off, 1 with it
// on. HighQuality and HighResolution ignore the other columns. No row accepts HalfSpeed (8); the
// Make functions below rely on these positions.
constexpr std::array<ResolutionRow, 8> kOrrinResolution = {{
    {{1, 5, kAny, 2}, 600, 8, 1, 0},
    {{1, 5, kAny, 1}, 600, 1, 1, 0},
    {{1, 2, 1, 2}, 600, 8, 1, 0},
    {{1, 2, 1, 1}, 600, 1, 1, 0},
    {{1, 2, 2, 2}, 600, 8, 1, 0},
    {{1, 2, 2, 1}, 600, 1, 1, 0},
    {{2, kAny, kAny, kAny}, 600, 8, 1, 0},
    {{4, kAny, kAny, kAny}, 1200, 1, 1, 0},
}};

constexpr std::array<ResolutionRow, 8> MakeHvmResolution() {
    std::array<ResolutionRow, 8> table = kOrrinResolution;
    // Rows 0, 2 and 4 are the Standard rows with the guarantee off: they drop to 300 dpi and
    // HVMFAST and keep 8 bits per pixel. Row 6, HighQuality, also goes to 300 dpi but with
    // HVMQUALITY.
    for (std::size_t i : {0u, 2u, 4u}) {
        table[i].resolution = 300;
        table[i].rendering = 2;
    }
    table[6].resolution = 300;
    table[6].rendering = 4;
    return table;
}

constexpr std::array<ResolutionRow, 9> MakeOrrinV2Resolution() {
    std::array<ResolutionRow, 9> table{};
    for (std::size_t i = 0; i < kOrrinResolution.size(); ++i) {
        table[i] = kOrrinResolution[i];
        // Every copied row reports STANDARD, so a DDQM line goes out for each of them. The added
        // ninth row accepts HalfSpeed and reports HIGHQUALITY.
        table[i].qualityMode = 1;
    }
    table[8] = ResolutionRow{{8, kAny, kAny, kAny}, 600, 8, 1, 2};
    return table;
}

constexpr std::array<ResolutionRow, 9> MakeZeroResolution() {
    std::array<ResolutionRow, 9> table = MakeOrrinV2Resolution();
    // Row 4 is grey Standard with halftone and guarantee both off; it prints with 1 bit per pixel
    // here instead of 8.
    table[4].bits = 1;
    return table;
}

constexpr std::array<ResolutionRow, 8> kHvmResolution = MakeHvmResolution();
constexpr std::array<ResolutionRow, 9> kOrrinV2Resolution = MakeOrrinV2Resolution();
constexpr std::array<ResolutionRow, 9> kZeroResolution = MakeZeroResolution();

// Every row is 1 bit per pixel. There is no row for colour at Standard quality and none for
// HighQuality, so those selectors write nothing.
constexpr std::array<ResolutionRow, 5> kMonoResolution = {{
    {{1, 2, 1, 2}, 600, 1, 1, 0},
    {{1, 2, 1, 1}, 600, 1, 1, 0},
    {{1, 2, 2, 2}, 600, 1, 1, 0},
    {{1, 2, 2, 1}, 600, 1, 1, 0},
    {{4, kAny, kAny, kAny}, 1200, 1, 1, 0},
}};

std::span<const ResolutionRow> ResolutionTableOf(const std::string& imager) {
    if (imager == "Orrin") return kOrrinResolution;
    // HVMLED goes with HVMLaser here, although for screening it shares the Orrin table. An
    // imager's grouping has to be looked up separately for each kind of table.
    if (imager == "HVMLED" || imager == "HVMLaser") return kHvmResolution;
    if (imager == "ZERO") return kZeroResolution;
    if (imager == "OrrinV2") return kOrrinV2Resolution;
    if (imager == "Mono") return kMonoResolution;
    return {};
}

const char* RenderingName(DWORD code) {
    switch (code) {
        case 1:
            return "RASTER";
        case 2:
            return "HVMFAST";
        case 4:
            return "HVMQUALITY";
        default:
            // A null name tells the caller to leave the line out; for quality modes this is how
            // the 0 in the tables works.
            return nullptr;
    }
}

const char* QualityModeName(DWORD code) {
    switch (code) {
        case 1:
            return "STANDARD";
        case 2:
            return "HIGHQUALITY";
        default:
            return nullptr;
    }
}

template <typename Row, std::size_t N>
const Row* FirstMatch(std::span<const Row> table, const std::array<WORD, N>& selector) {
    // Matches indexes the selector by the row's length, so a shorter selector would be read past
    // its end. This stops such a mismatch at compile time.
    static_assert(std::tuple_size_v<decltype(Row::masks)> == N);
    // The first matching row wins, so a narrower row has to stand before a wider one that overlaps
    // it. The pointer returned refers to the table itself and not to a copy.
    for (const Row& row : table)
        if (Matches(row.masks, selector)) return &row;
    return nullptr;
}

void WriteNumbers(CJclItem& item, std::string& output, std::span<const char* const> codes,
                  std::span<const DWORD> numbers) {
    // `numbers` must hold at least as many entries as `codes`, paired by position. A 0 writes no
    // line for that code.
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (numbers[i] != 0) item.WriteJobAttr(output, codes[i], std::to_string(numbers[i]));
}

}  // namespace

// ---- CJclItem_SCREEN -------------------------------------------------------------

JclScreenSelector CJclItem_SCREEN::BuildSelector() {
    JclScreenSelector s;
    s.adjust = AdjustMask(*this);
    s.colour = ColourMaskGrayWhenUnread(*this, ReadWithDefault);
    s.quality = MaskOf(*this, ReadWithDefault, "ImageQuality", kQualityBits);
    s.type = MaskOf(*this, ReadWithDefault, "ImageType", kTypeBits);
    std::string screen;
    if (GetOptionOrDefault("Screen", screen)) {
        s.screen = BitOf(screen, kScreenBits);
        std::string green;
        // Green printing turns the Auto screen into Fineness; a screen chosen explicitly is kept.
        // For a grey Standard job on Orrin with the recommended adjustment and the guarantee off,
        // this changes the screen numbers from 5 to 3.
        if (s.screen == kScreenAuto && GetOptionOrDefault("ThinkGreenPrint", green) &&
            green == "On")
            s.screen = kScreenFineness;
    }
    // The finer qualities are always printed without the guarantee.
    if (s.quality == kQualityHighQuality || s.quality == kQualityHighResolution)
        s.guarantee = 2;
    else
        s.guarantee = MaskOf(*this, ReadWithDefault, "GuaranteePrint", kOnOffBits);
    s.halftone = MaskOf(*this, ReadWithDefault, "HalftonePrint", kOnOffBits);
    return s;
}

bool CJclItem_SCREEN::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    static constexpr const char* kCodes[] = {"TSCR", "GSCR", "ISCR"};
    // Tested before the imager is read, so barcode jobs get their fixed screen even when the
    // imager type is unknown.
    if (OptionEquals("BarcodeMode", "On")) {
        for (const char* code : kCodes) WriteJobAttr(output, code, "12");
        return true;
    }
    const JclScreenSelector s = BuildSelector();
    std::string imager;
    if (!ReadCurrent(*this, "pfsst_ImagerType", imager)) return false;
    // The initialiser order must be the column order of ScreenRow::masks. All seven are WORD
    // values, so a swap would compile and quietly pick wrong rows.
    const ScreenRow* row =
        FirstMatch(ScreenTableOf(imager), std::array<WORD, 7>{s.adjust, s.colour, s.quality, s.type,
                                                              s.screen, s.guarantee, s.halftone});
    if (row == nullptr) return false;
    WriteNumbers(*this, output, kCodes, row->numbers);
    return true;
}

// ---- CJclItem_CPR ----------------------------------------------------------------

JclCprSelector CJclItem_CPR::BuildSelector() {
    JclCprSelector s;
    s.adjust = AdjustMask(*this);
    // An unread colour stays 0 here and is not taken as grey. Either way no row matches, as the
    // tables have no grey rows.
    s.colour = MaskOf(*this, ReadWithDefault, "OutputColor", kColourBits);
    s.quality = MaskOf(*this, ReadWithDefault, "ImageQuality", kQualityBits);
    s.type = MaskOf(*this, ReadWithDefault, "ImageType", kTypeBits);
    // Taken as set, unlike in the screen selector, which forces it off for the finer qualities.
    // The HighResolution rows accept either value.
    s.guarantee = MaskOf(*this, ReadWithDefault, "GuaranteePrint", kOnOffBits);
    return s;
}

bool CJclItem_CPR::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    if (OptionEquals("BarcodeMode", "On")) {
        // Barcodes keep their own curves in colour; a grey job needs none.
        std::string colour;
        // Reads the present option without its default, so an unread colour drops the lines just
        // as grey does.
        if (!ReadCurrent(*this, "OutputColor", colour) || colour == "Gray") return false;
        for (const char* code : {"TCPR", "GCPR", "ICPR"}) WriteJobAttr(output, code, "14");
        return true;
    }
    const JclCprSelector s = BuildSelector();
    std::string imager;
    if (!ReadCurrent(*this, "pfsst_ImagerType", imager)) return false;
    const std::span<const CprRow> table = CprTableOf(imager);
    // first() must not be asked for more rows than the span has; without the min, the empty table
    // of an unknown imager would break that rule.
    const CprRow* row =
        FirstMatch(table.first(std::min(table.size(), kCprRowsTried)),
                   std::array<WORD, 5>{s.adjust, s.colour, s.quality, s.type, s.guarantee});
    if (row == nullptr) return false;
    static constexpr const char* kCodes[] = {"TCPR", "GCPR", "ICPR", "TUCR", "GUCR", "IUCR"};
    WriteNumbers(*this, output, kCodes, row->numbers);
    return true;
}

// ---- CJclItem_RESOLUTION ---------------------------------------------------------

JclResolutionSelector CJclItem_RESOLUTION::BuildSelector() {
    JclResolutionSelector s;
    // Reads present options only, without their defaults. A missing quality, halftone or guarantee
    // gives 0, which fails even against kAny, so no resolution lines are written; a missing colour
    // counts as grey.
    s.quality = MaskOf(*this, ReadCurrent, "ImageQuality", kQualityBits);
    s.colour = ColourMaskGrayWhenUnread(*this, ReadCurrent);
    s.halftone = MaskOf(*this, ReadCurrent, "HalftonePrint", kOnOffBits);
    s.guarantee = MaskOf(*this, ReadCurrent, "GuaranteePrint", kOnOffBits);
    return s;
}

bool CJclItem_RESOLUTION::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    std::string imager;
    // Read before the barcode test because the DDQM line below depends on it. An unreadable imager
    // therefore drops the barcode lines as well, unlike in the screen item.
    if (!ReadCurrent(*this, "pfsst_ImagerType", imager)) return false;
    if (OptionEquals("BarcodeMode", "On")) {
        WritePjlSet(output, "RESOLUTION", "600", false);
        WritePjlSet(output, "BITSPERPIXEL", "1", false);
        WritePjlSet(output, "IMAGEADAPT", "ON", false);
        WriteJobAttr(output, "DRDM", "RASTER");
        // These are the two imagers whose resolution tables carry a quality mode.
        if (imager == "ZERO" || imager == "OrrinV2") WriteJobAttr(output, "DDQM", "STANDARD");
        return true;
    }
    const JclResolutionSelector s = BuildSelector();
    const ResolutionRow* row =
        FirstMatch(ResolutionTableOf(imager),
                   std::array<WORD, 4>{s.quality, s.colour, s.halftone, s.guarantee});
    if (row == nullptr) return false;
    if (row->resolution != 0)
        WritePjlSet(output, "RESOLUTION", std::to_string(row->resolution), false);
    if (row->bits != 0) WritePjlSet(output, "BITSPERPIXEL", std::to_string(row->bits), false);
    // HighQuality turns adaptation on whatever the guarantee says; otherwise the line is the
    // opposite of the guarantee. For example, a Standard job in Auto colour on HVMLaser with the
    // guarantee off gets resolution 300, 8 bits, IMAGEADAPT ON and HVMFAST. A guarantee of 0
    // cannot get this far, because no row would have matched.
    if (s.quality == kQualityHighQuality)
        WritePjlSet(output, "IMAGEADAPT", "ON", false);
    else if (s.guarantee == 1)
        WritePjlSet(output, "IMAGEADAPT", "OFF", false);
    else if (s.guarantee == 2)
        WritePjlSet(output, "IMAGEADAPT", "ON", false);
    if (const char* name = RenderingName(row->rendering)) WriteJobAttr(output, "DRDM", name);
    if (const char* name = QualityModeName(row->qualityMode)) WriteJobAttr(output, "DDQM", name);
    return true;
}

// ---- CJclItem_GREN ---------------------------------------------------------------

bool CJclItem_GREN::Write(std::string& output) {
    // Fax jobs are rasterised by the printer too, so they keep the line.
    if (PdlKindOf() == kPdlPostScript || GetJobTypeCode() == kJobForm) return false;
    std::string imager;
    // An imager that was read must be one of these two; if it cannot be read, the item carries on
    // and may still write its line.
    if (ReadCurrent(*this, "pfsst_ImagerType", imager) && imager != "Orrin" && imager != "OrrinV2")
        return false;
    // Either setting turns the line OFF whatever GradationCorrection says, and even when that
    // option is missing.
    if (OptionEquals("GuaranteePrint", "On") || OptionEquals("ImageQuality", "HighResolution")) {
        WriteJobAttr(output, "GREN", "OFF");
        return true;
    }
    std::string gradation;
    // A missing option gives no line, while a present one other than "On" gives OFF.
    if (!ReadCurrent(*this, "GradationCorrection", gradation)) return false;
    WriteJobAttr(output, "GREN", gradation == "On" ? "ON" : "OFF");
    return true;
}

}  // namespace Zqpf
