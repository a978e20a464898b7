// The image-settings preview and the adjustment bars.  The preview bitmap
// is a 256-colour picture whose colour table is split into ranges for
// images, text and graphics; before the picture is shown each range is
// recoloured by its element's lightness, contrast and saturation (or all
// by the whole-page settings), and turned grey for a monochrome preview.
// The bar pictures are stretched across their controls' width.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gdi_draw.h"
#include "ui/controls/ctrl_bitmap.h"

namespace Zqpf {

struct ImageElementRow {
    const char* lightness;
    const char* contrast;
    const char* saturation;
    int first;  // colour-table entries, inclusive
    int last;
};

// Rows: 0 the whole page, 1 images, 2 text, 3 graphics.
const ImageElementRow& ImageElementTable(int row);

struct ElementAdjustment {
    std::int16_t first = 0;
    std::int16_t last = 0;
    std::int16_t lightness = 0;
    std::int16_t saturation = 0;
    std::int16_t contrast = 0;
};

// Output red, green, blue from input red, green, blue, with one offset per
// output channel; fixed point with 16 fraction bits.
struct ColorMatrix {
    std::int32_t m[3][3]{};
    std::int32_t offset[3]{};
};

ColorMatrix BuildColorMatrix(int lightness, int saturation, int contrast);
void ApplyColorMatrix(const ColorMatrix& matrix, RGBQUAD* table, int first, int last);
// False for a range that runs backwards, lies outside the table, or no table.
bool ApplyElementAdjustments(const ElementAdjustment& adjustment, RGBQUAD* table, int entries,
                             bool monochrome);

// Reads a setting's current option; false when it cannot be read.
using ImageSettingReader = std::function<bool(const std::string& feature, std::string& value)>;
bool IsMonochromePreview(const ImageSettingReader& read);
ElementAdjustment ReadElementAdjustments(const ImageSettingReader& read, int row);
// Recolours a 256-entry colour table by the settings.
void AdjustPreviewPalette(const ImageSettingReader& read, RGBQUAD* table, int entries);

class CBitmapCtrl_ImageSettingsPreview : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    ~CBitmapCtrl_ImageSettingsPreview() override = default;

    bool NeedsRedraw(bool, bool) override { return true; }
    HBITMAP LoadBitmapResource(HMODULE module, LONG id) override;

    // The recoloured bitmap of a packed 256-colour picture (header, colour
    // table, rows), made through a palette on `window`'s context; none for a
    // picture that is not one, or is truncated.
    static HBITMAP CreateAdjustedBitmap(HWND window, const BYTE* data, size_t size,
                                        const ImageSettingReader& read, bool& adjustable);
};

class CBitmapCtrl_Lightness : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    ~CBitmapCtrl_Lightness() override = default;

    // The control's client width, whatever the picture's.
    int ScaleWidth(int width) override;
};

}  // namespace Zqpf
