/*
 * Chooses a picture id for the mixed-size preview in two independent ways. The first adds up
 * shifted option values into a code and finds it in a map that LoadBitmapTable must have filled;
 * the second adds hexadecimal digits and scans a constant pattern list. Both end in a single-size
 * picture chosen by "Orientation" when they find no row. Only the first keeps state between calls:
 * the last readable value of each setting, shared by all its objects under a lock.
 */
#include "ui/featurecontrols/previews/mix_size_pictures.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/dialogs/mixed_size.h"
#include "ui/entry/dsp_base.h"

namespace Zqpf {

namespace {

// Each setting owns its own bits, so the values can simply be added. "ImageRotation" and
// "StapleInMenu" take two bits (6 to 7 and 8 to 9), and the paper class sets either bit 10 or bit
// 11. With 4Hole, Z-fold on, RightBind, mixed pages in landscape, a portrait document, rotation
// Landscape, Staple2 and A3 the sum is 1 + 4 + 8 + 16 + 0 + 128 + 512 + 2048 = 2717.
constexpr std::array<MixCodeBit, kMixCodeBitCount> kCodeBits = {{
    {"PunchHoleInMenu", "None", 0, 0},
    {"PunchHoleInMenu", "2Hole", 1, 0},
    {"PunchHoleInMenu", "3Hole", 1, 0},
    {"PunchHoleInMenu", "4Hole", 1, 0},
    {"ZFoldHalfSheet", "Off", 0, 2},
    {"ZFoldHalfSheet", "On", 1, 2},
    {"ZFoldHalfSheetOrientation", "LeftBind", 0, 3},
    {"ZFoldHalfSheetOrientation", "RightBind", 1, 3},
    {"MixPageOrientation", "Portrait", 0, 4},
    {"MixPageOrientation", "Landscape", 1, 4},
    {"Orientation", "Portrait", 0, 5},
    {"Orientation", "Landscape", 1, 5},
    {"ImageRotation", "Off", 0, 6},
    {"ImageRotation", "Portrait", 1, 6},
    {"ImageRotation", "Landscape", 2, 6},
    {"ImageRotation", "All", 3, 6},
    {"StapleInMenu", "Off", 0, 8},
    {"StapleInMenu", "Staple1", 1, 8},
    {"StapleInMenu", "Staple2", 2, 8},
    {"StapleInMenu", "Staple4", 2, 8},
    {"PaperSize", "A4", 1, 10},
    {"PaperSize", "B5", 1, 10},
    {"PaperSize", "Letter", 1, 10},
    {"PaperSize", "16KAI", 1, 10},
    {"PaperSize", "16KAI_GCO", 1, 10},
    {"PaperSize", "A3", 1, 11},
    {"PaperSize", "B4", 1, 11},
    {"PaperSize", "Tabloid", 1, 11},
    {"PaperSize", "8KAI", 1, 11},
    {"PaperSize", "8KAI_GCO", 1, 11},
}};

// The pictures of the resource library are numbered in this order: the
// Z-fold binding and the two orientations vary fastest, then the Z-fold,
// the rotation, the paper class, the staples and last the punched holes.
std::array<MixPictureRow, kMixPictureCount> BuildPictureRows() {
    std::array<MixPictureRow, kMixPictureCount> rows{};
    size_t index = 0;
    // The nesting fixes the numbering, so swapping two loops would pair codes with the wrong
    // bitmaps. The passes multiply to 2 * 3 * 2 * 4 * 2 * 8 = 768 rows.
    for (LONG holes = 0; holes < 2; ++holes)
        for (LONG staples = 0; staples < 3; ++staples)
            for (LONG paper = 0; paper < 2; ++paper)
                for (LONG rotation = 0; rotation < 4; ++rotation)
                    for (LONG zfold = 0; zfold < 2; ++zfold)
                        for (LONG low = 0; low < 8; ++low) {
                            // The three bits of low are the binding, the mixed pages' orientation
                            // and the document's orientation (bits 3 to 5). For code 2717 low is 3
                            // and the index is 384 + 256 + 64 + 32 + 8 + 3 = 747, so the bitmap is
                            // 56547.
                            const LONG code = holes | (zfold << 2) | (low << 3) | (rotation << 6) |
                                              (staples << 8) | (1L << (10 + paper));
                            rows[index] = {code, static_cast<LONG>(55800 + index)};
                            ++index;
                        }
    // The last two slots. Codes 4096 and 4097 lie above 2813, the largest sum the option table can
    // give, so they never clash with a mixed picture.
    rows[index++] = {4096, kMixPictureSinglePortrait};
    rows[index++] = {4097, kMixPictureSingleLandscape};
    return rows;
}

// The digits from the right are paper class, document orientation, mixed pages' orientation,
// rotation, and then one or two digits for fit and binding. All 4 * 2 * 2 * 2 * 3 = 96
// combinations have a row, and several share a bitmap.
constexpr std::array<MixPatternRow, kMixPatternCount> kPatterns = {{
    {0x21111, 27202},  {0x111111, 27202}, {0x211111, 27235}, {0x21211, 27201},  {0x111211, 27200},
    {0x211211, 27232}, {0x21121, 27247},  {0x111121, 27210}, {0x211121, 27247}, {0x21221, 27244},
    {0x111221, 27208}, {0x211221, 27244}, {0x21112, 27261},  {0x111112, 27224}, {0x211112, 27260},
    {0x21212, 27263},  {0x111212, 27226}, {0x211212, 27263}, {0x21122, 27217},  {0x111122, 27216},
    {0x211122, 27248}, {0x21222, 27219},  {0x111222, 27218}, {0x211222, 27251}, {0x22111, 27207},
    {0x112111, 27207}, {0x212111, 27238}, {0x22211, 27205},  {0x112211, 27204}, {0x212211, 27236},
    {0x22121, 27246},  {0x112121, 27211}, {0x212121, 27246}, {0x22221, 27244},  {0x112221, 27208},
    {0x212221, 27244}, {0x22112, 27256},  {0x112112, 27229}, {0x212112, 27257}, {0x22212, 27259},
    {0x112212, 27230}, {0x212212, 27259}, {0x22122, 27216},  {0x112122, 27217}, {0x212122, 27249},
    {0x22222, 27219},  {0x112222, 27218}, {0x212222, 27251}, {0x24111, 27202},  {0x114111, 27202},
    {0x214111, 27235}, {0x24211, 27200},  {0x114211, 27201}, {0x214211, 27233}, {0x24121, 27243},
    {0x114121, 27214}, {0x214121, 27243}, {0x24221, 27241},  {0x114221, 27213}, {0x214221, 27241},
    {0x24112, 27261},  {0x114112, 27224}, {0x214112, 27260}, {0x24212, 27262},  {0x114212, 27227},
    {0x214212, 27262}, {0x24122, 27221},  {0x114122, 27220}, {0x214122, 27252}, {0x24222, 27222},
    {0x114222, 27223}, {0x214222, 27254}, {0x28111, 27207},  {0x118111, 27207}, {0x218111, 27238},
    {0x28211, 27204},  {0x118211, 27205}, {0x218211, 27237}, {0x28121, 27242},  {0x118121, 27215},
    {0x218121, 27242}, {0x28221, 27241},  {0x118221, 27213}, {0x218221, 27241}, {0x28112, 27256},
    {0x118112, 27229}, {0x218112, 27257}, {0x28212, 27258},  {0x118212, 27231}, {0x218212, 27258},
    {0x28122, 27220},  {0x118122, 27221}, {0x218122, 27253}, {0x28222, 27222},  {0x118222, 27223},
    {0x218222, 27254},
}};

// The settings the bit code last read, shared by every picture control of
// the process.
struct RememberedSettings {
    // Guards values; hold it for reading as well as writing, since other controls may update the
    // same strings.
    std::mutex lock;
    std::array<std::pair<const char*, std::string>, 8> values = {{
        {"PunchHoleInMenu", "None"},
        {"ZFoldHalfSheet", "Off"},
        {"ZFoldHalfSheetOrientation", "LeftBind"},
        {"MixPageOrientation", "Portrait"},
        {"Orientation", "Portrait"},
        {"ImageRotation", "Off"},
        {"StapleInMenu", "Off"},
        {"PaperSize", "A4"},
    }};
};

// Built on the first call and then the same object for every caller.
RememberedSettings& Remembered() {
    static RememberedSettings settings;
    return settings;
}

std::string Read(IDataMgr* data, const char* feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

constexpr LONG kSecondPortrait = 27264;
constexpr LONG kSecondLandscape = 27265;

}  // namespace

const std::array<MixCodeBit, kMixCodeBitCount>& MixCodeBits() { return kCodeBits; }

// The rows are built once, on the first call, and the reference stays valid afterwards.
const std::array<MixPictureRow, kMixPictureCount>& MixPictureRows() {
    static const std::array<MixPictureRow, kMixPictureCount> rows = BuildPictureRows();
    return rows;
}

const std::array<MixPatternRow, kMixPatternCount>& MixPatternRows() { return kPatterns; }

// Has to run before ComputePictureID, which goes straight to the fallback while the map is empty.
void CMixBitmapCodes::LoadBitmapTable() {
    for (const MixPictureRow& row : MixPictureRows()) m_table[row.code] = row.bitmap;
}

// An "Orientation" that cannot be read compares as not portrait and so gives the landscape
// picture.
LONG CMixBitmapCodes::Fallback(IDataMgr* data) {
    return Read(data, "Orientation") != "Portrait" ? kMixPictureSingleLandscape
                                                   : kMixPictureSinglePortrait;
}

LONG CMixBitmapCodes::ComputePictureID(IDataMgr* data) {
    if (m_table.empty()) return Fallback(data);
    // A private copy of the eight values, so that the lock is not needed for the lookup below.
    std::array<std::string, 8> current;
    {
        RememberedSettings& remembered = Remembered();
        std::lock_guard<std::mutex> guard(remembered.lock);
        // A successful read replaces the remembered value; a failed one leaves it, and the
        // remembered value is used either way.
        for (size_t i = 0; i < remembered.values.size(); ++i) {
            std::string value;
            if (data != nullptr && data->GetOptionString(remembered.values[i].first, value) == S_OK)
                remembered.values[i].second = value;
            current[i] = remembered.values[i].second;
        }
    }
    // Must list the settings in the same order as RememberedSettings::values, because current[i]
    // is matched against kOrder[i].
    static constexpr const char* kOrder[8] = {
        "PunchHoleInMenu",    "ZFoldHalfSheet", "ZFoldHalfSheetOrientation",
        "MixPageOrientation", "Orientation",    "ImageRotation",
        "StapleInMenu",       "PaperSize"};
    LONG code = 0;
    for (size_t i = 0; i < 8; ++i) {
        const MixCodeBit* found = nullptr;
        for (const MixCodeBit& row : kCodeBits) {
            if (std::strcmp(row.feature, kOrder[i]) == 0 && current[i] == row.option) {
                found = &row;
                break;
            }
        }
        // A value the pictures do not know has only the single-size one.
        if (found == nullptr) return kMixPictureSinglePortrait;
        // The shift is done before the addition. Exactly one row is added per setting, so no bit
        // is added twice.
        code += found->value << found->shift;
    }
    // Every sum of known options is among the 768 mixed rows, so with a loaded table the search
    // succeeds.
    const auto it = m_table.find(code);
    return it != m_table.end() ? it->second : Fallback(data);
}

LONG CMixBitmapCodes::GetBitmapID(IDataMgr* data, HWND dialog) {
    std::u16string library;
    UINT item = 0;
    // The order of the tests matters: item has a value to check only after GetLayoutResourceId has
    // succeeded. The check box on screen decides here, not the stored option.
    if (data != nullptr &&
        GetLayoutResourceId(data, "CHK_D010_EnableMixSizePrint", "Resource", library, item) &&
        IsDlgButtonChecked(dialog, static_cast<int>(item)) == BST_CHECKED)
        return ComputePictureID(data);
    return Fallback(data);
}

// Unlike ComputePictureID this remembers nothing. All five options must be readable,
// "BindPosition" too, even when fit is "Off" and its value is not used.
LONG MixPatternCode(IDataMgr* data) {
    if (data == nullptr) return 0;
    std::string orientation, mixed, rotation, fit, bind;
    if (data->GetOptionString("Orientation", orientation) != S_OK ||
        data->GetOptionString("MixPageOrientation", mixed) != S_OK ||
        data->GetOptionString("ImageRotation", rotation) != S_OK ||
        data->GetOptionString("FitToOrientation", fit) != S_OK ||
        data->GetOptionString("BindPosition", bind) != S_OK)
        return 0;
    LONG code = 0;
    if (IsPaperSizeInMacro(data, "@CM_PaperSize_Small")) {
        code = 1;
    } else if (IsPaperSizeInMacro(data, "@CM_PaperSize_Big")) {
        code = 2;
    } else {
        return 0;
    }
    // A small paper, portrait document, landscape mixed pages, rotation "All", fit on and
    // "Pattern1" add up to 1 + 0x10 + 0x200 + 0x8000 + 0x110000 = 0x118211, which is bitmap 27205.
    // A real code is never 0, so 0 is free to mean "no pattern".
    code += orientation == "Portrait" ? 0x10 : 0x20;
    code += mixed == "Portrait" ? 0x100 : 0x200;
    if (rotation == "Off") {
        code += 0x1000;
    } else if (rotation == "Portrait") {
        code += 0x2000;
    } else if (rotation == "Landscape") {
        code += 0x4000;
    } else {
        code += 0x8000;
    }
    if (fit == "Off") {
        code += 0x20000;
    } else {
        // Any binding other than "Pattern1" shares one value.
        code += bind == "Pattern1" ? 0x110000 : 0x210000;
    }
    return code;
}

LONG MixSecondBitmapID(IDataMgr* data) {
    // Only the exact value "False" turns the patterns off; an option that cannot be read counts as
    // on.
    if (Read(data, "EnableMixSizePrint") != "False") {
        const LONG code = MixPatternCode(data);
        if (code != 0) {
            for (const MixPatternRow& row : kPatterns)
                if (row.code == code) return row.bitmap;
        }
    }
    return Read(data, "Orientation") != "Portrait" ? kSecondLandscape : kSecondPortrait;
}

}  // namespace Zqpf
