/*
 * Recolours an 8-bit bitmap resource to show the image settings by changing its colour table and
 * not its pixels. LoadBitmapResource finds the resource and CreateAdjustedBitmap copies its header
 * and table; AdjustPreviewPalette then runs the adjustments over ranges of table entries, and the
 * pixels are converted through the new table. Settings arrive through an ImageSettingReader, so
 * the colour code does not touch the data manager. A resource of another form goes to the base
 * class loader.
 */
#include "ui/featurecontrols/previews/image_settings_preview.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/library.h"
#include "platform/raster.h"

namespace Zqpf {

namespace {

// The last two numbers are the first and last table entry, both included. Rows 1 to 3 divide the
// range of row 0 without gap or overlap; entries 0, 1 and 128 upward are not adjusted.
constexpr ImageElementRow kElements[] = {
    {"LightnessAll", "ContrastAll", "SaturationAll", 2, 127},
    {"LightnessImage", "ContrastImage", "SaturationImage", 2, 97},
    {"LightnessText", "ContrastText", "SaturationText", 98, 113},
    {"LightnessGraph", "ContrastGraph", "SaturationGraph", 114, 127},
};

constexpr int kTableEntries = 256;
constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr size_t kTableBytes = kTableEntries * sizeof(RGBQUAD);

bool Is(const ImageSettingReader& read, const char* feature, const char* option) {
    std::string value;
    return read && read(feature, value) && value == option;
}

// Gives 0 for an unreadable or non-numeric setting. Only the low 16 bits count, read as signed:
// "-30" stays -30, while "65535" becomes -1.
std::int16_t ReadNumber(const ImageSettingReader& read, const char* feature) {
    std::string value;
    if (!read || !read(feature, value)) return 0;
    return static_cast<std::int16_t>(std::strtol(value.c_str(), nullptr, 10) & 0xFFFF);
}

// 16.16 fixed point, cut toward zero: 1.5 becomes 98304.
std::int32_t Fixed(double value) { return static_cast<std::int32_t>(value * 65536.0); }

BYTE Clamp(long long value) { return static_cast<BYTE>(std::clamp<long long>(value, 0, 255)); }

}  // namespace

const ImageElementRow& ImageElementTable(int row) { return kElements[std::clamp(row, 0, 3)]; }

// k is the contrast gain, 0.7 to 1.3, and s the saturation gain, 0.5 to 2. The coefficients of
// each row add up to k, so saturation leaves greys alone. The (1 - k) * 255 in the offset holds
// white in place: contrast 100 gives k = 1.3 and -76.5, and 255 * 1.3 - 76.5 is 255 again.
ColorMatrix BuildColorMatrix(int lightness, int saturation, int contrast) {
    lightness = std::clamp(lightness, -100, 100);
    saturation = std::clamp(saturation, -100, 100);
    contrast = std::clamp(contrast, -100, 100);
    const double k = 1 + contrast * 0.003;
    const double s = saturation < 0 ? 1 + saturation * 0.005 : 1 + saturation * 0.01;
    const double rows[3][3] = {
        {0.3 * k + 0.7 * s, 0.59 * k - 0.59 * s, 0.11 * k - 0.11 * s},
        {0.3 * k - 0.3 * s, 0.59 * k + 0.41 * s, 0.11 * k - 0.11 * s},
        {0.3 * k - 0.3 * s, 0.59 * k - 0.59 * s, 0.11 * k + 0.89 * s},
    };
    ColorMatrix matrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) matrix.m[r][c] = Fixed(rows[r][c]);
    const double offset = lightness * 0.5 + (1 - k) * 255;
    for (std::int32_t& o : matrix.offset) o = Fixed(offset);
    return matrix;
}

// Times 257 widens a channel to 16 bits (255 becomes 65535), and >> 2 leaves 14 fraction bits in
// the coefficient, so >> 22 brings the sum back to 8 bits: a coefficient of 1.0 gives 16384 *
// 65535 >> 22 = 255. The loop is bounded by 256 entries; a shorter table relies on the range check
// in ApplyElementAdjustments.
void ApplyColorMatrix(const ColorMatrix& matrix, RGBQUAD* table, int first, int last) {
    if (table == nullptr) return;
    for (int i = std::max(first, 0); i <= last && i < kTableEntries; ++i) {
        RGBQUAD& entry = table[i];
        const long long input[3] = {entry.rgbRed * 257LL, entry.rgbGreen * 257LL,
                                    entry.rgbBlue * 257LL};
        BYTE output[3];
        for (int r = 0; r < 3; ++r) {
            long long sum = 0;
            for (int c = 0; c < 3; ++c)
                sum += static_cast<long long>(matrix.m[r][c] >> 2) * input[c];
            output[r] = Clamp((sum >> 22) + (matrix.offset[r] >> 16));
        }
        entry.rgbRed = output[0];
        entry.rgbGreen = output[1];
        entry.rgbBlue = output[2];
    }
}

bool ApplyElementAdjustments(const ElementAdjustment& a, RGBQUAD* table, int entries,
                             bool monochrome) {
    if (a.last < a.first || table == nullptr || a.first < 0 || a.last >= entries) return false;
    // With three zeros the matrix is skipped and the entries keep their exact values.
    if (a.lightness != 0 || a.saturation != 0 || a.contrast != 0)
        ApplyColorMatrix(BuildColorMatrix(a.lightness, a.saturation, a.contrast), table, a.first,
                         a.last);
    if (monochrome) {
        for (int i = a.first; i <= a.last; ++i) {
            RGBQUAD& e = table[i];
            if (e.rgbBlue == e.rgbGreen && e.rgbGreen == e.rgbRed) continue;
            // The weights 85, 86 and 85 add up to 256, so the shift divides exactly by their sum:
            // red 200, green 100, blue 50 gives 29850 >> 8 = 116.
            const auto grey =
                static_cast<BYTE>(((e.rgbBlue + e.rgbRed) * 85 + e.rgbGreen * 86) >> 8);
            e.rgbBlue = e.rgbGreen = e.rgbRed = grey;
        }
    }
    return true;
}

bool IsMonochromePreview(const ImageSettingReader& read) {
    return Is(read, "ColorSwitch", "Mono") || Is(read, "OutputColor", "Gray");
}

ElementAdjustment ReadElementAdjustments(const ImageSettingReader& read, int row) {
    const ImageElementRow& element = ImageElementTable(row);
    ElementAdjustment a;
    a.first = static_cast<std::int16_t>(element.first);
    a.last = static_cast<std::int16_t>(element.last);
    a.lightness = ReadNumber(read, element.lightness);
    a.contrast = ReadNumber(read, element.contrast);
    // Saturation is dropped for monochrome because it would shift the grey: the matrix weighs the
    // channels 0.3, 0.59 and 0.11, the grey step almost equally.
    a.saturation = IsMonochromePreview(read) ? 0 : ReadNumber(read, element.saturation);
    return a;
}

void AdjustPreviewPalette(const ImageSettingReader& read, RGBQUAD* table, int entries) {
    const bool mono = IsMonochromePreview(read);
    if (Is(read, "ElementSettingsMode", "All")) {
        ApplyElementAdjustments(ReadElementAdjustments(read, 0), table, entries, mono);
        return;
    }
    for (int row = 1; row <= 3; ++row)
        ApplyElementAdjustments(ReadElementAdjustments(read, row), table, entries, mono);
}

// adjustable tells two null results apart: false means the picture is not of the kind handled
// here, true that it is but could not be made. The resource data is only read; the table is
// changed in a copy.
HBITMAP CBitmapCtrl_ImageSettingsPreview::CreateAdjustedBitmap(HWND window, const BYTE* data,
                                                               size_t size,
                                                               const ImageSettingReader& read,
                                                               bool& adjustable) {
    adjustable = false;
    if (data == nullptr || size < kHeaderBytes) return nullptr;
    BITMAPINFOHEADER header{};
    std::memcpy(&header, data, sizeof header);
    const bool palette256 =
        header.biClrUsed == 256 || (header.biClrUsed == 0 && header.biBitCount == 8);
    // Only an uncompressed 8-bit picture with the plain header carries the
    // table this recolours; anything else is shown as it is.
    if (!palette256 || header.biSize != kHeaderBytes || header.biBitCount != 8 ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || header.biWidth > 16384 ||
        header.biHeight == 0 || header.biHeight > 16384 || header.biHeight < -16384)
        return nullptr;
    adjustable = true;
    const size_t rows =
        static_cast<size_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
    // Rows are padded to 4 bytes: a width of 203 gives 1655 / 32 = 51 and a stride of 204.
    const size_t stride = ((static_cast<size_t>(header.biWidth) * 8 + 31) / 32) * 4;
    // The size is tested against header and table first, so the subtraction cannot wrap; dividing
    // by the stride avoids multiplying it by the rows.
    if (size < kHeaderBytes + kTableBytes || (size - kHeaderBytes - kTableBytes) / stride < rows)
        return nullptr;
    std::vector<BYTE> work(kHeaderBytes + kTableBytes);
    std::memcpy(work.data(), data, work.size());
    auto* table = reinterpret_cast<RGBQUAD*>(work.data() + kHeaderBytes);
    AdjustPreviewPalette(read, table, kTableEntries);

    // The logical palette of the adjusted table serves the conversion only.
    std::vector<BYTE> logical(sizeof(LOGPALETTE) + kTableEntries * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(logical.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = kTableEntries;
    // LOGPALETTE declares a single entry, so the full array is reached from that member's offset.
    auto* entries =
        reinterpret_cast<PALETTEENTRY*>(logical.data() + offsetof(LOGPALETTE, palPalEntry));
    for (int i = 0; i < kTableEntries; ++i) {
        entries[i].peRed = table[i].rgbRed;
        entries[i].peGreen = table[i].rgbGreen;
        entries[i].peBlue = table[i].rgbBlue;
        entries[i].peFlags = 0;
    }
    HPALETTE palette = CreatePalette(lp);
    HDC windowDc = GetDC(window);
    HDC memory = windowDc != nullptr ? CreateCompatibleDC(windowDc) : nullptr;
    HBITMAP bitmap = nullptr;
    if (memory != nullptr) {
        HPALETTE oldPalette = palette != nullptr ? SelectPalette(memory, palette, FALSE) : nullptr;
        if (palette != nullptr) RealizePalette(memory);
        bitmap = CreateCompatibleBitmap(windowDc, header.biWidth, static_cast<int>(rows));
        // Header and adjusted table come from the copy, the pixels from the resource. The copied
        // height keeps its sign, so a top-down picture stays upright.
        if (bitmap != nullptr &&
            SetDIBits(memory, bitmap, 0, static_cast<UINT>(rows), data + kHeaderBytes + kTableBytes,
                      reinterpret_cast<const BITMAPINFO*>(work.data()), DIB_RGB_COLORS) == 0) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
        if (oldPalette != nullptr) SelectPalette(memory, oldPalette, FALSE);
        DeleteDC(memory);
    }
    if (windowDc != nullptr) ReleaseDC(window, windowDc);
    if (palette != nullptr) DeleteObject(palette);
    return bitmap;
}

HBITMAP CBitmapCtrl_ImageSettingsPreview::LoadBitmapResource(HMODULE module, LONG id) {
    if (module == nullptr || id <= 0 || id > 0xFFFF) return nullptr;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
    if (found == nullptr) return nullptr;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    if (data == nullptr) return nullptr;
    IDataMgr* manager = m_data;
    bool adjustable = false;
    HBITMAP bitmap = CreateAdjustedBitmap(
        m_window, data, size,
        [manager](const std::string& feature, std::string& value) {
            return manager != nullptr && manager->GetOptionString(feature, value) == S_OK;
        },
        adjustable);
    // A null bitmap is returned here too, without trying the base class loader.
    if (adjustable) return bitmap;
    return CBitmapCtrl::LoadBitmapResource(module, id);
}

// Ignores the width it is given and uses the client width, or 0 without a window.
int CBitmapCtrl_Lightness::ScaleWidth(int) {
    RECT client{};
    if (m_window != nullptr) GetClientRect(m_window, &client);
    return client.right - client.left;
}

}  // namespace Zqpf
