// Draws one watermark through a drawing context of the small drawing
// library.  The preview on the screen and the PostScript watermark of a job
// use the same painter, so that both show the same layout: a text or time
// stamp as filled glyph outlines with an optional circle or square ring,
// rotated by the watermark's angle, or a bitmap scaled and lightened; at
// one of nine anchors plus an offset, or repeated over the whole page.
//
// Layout units are pixels at the screen resolution, origin at the page's
// top-left corner, y downwards.  Only the last step of every placement
// scales them to the drawing context's device resolution, so the watermark
// covers the same share of the page on the screen and on paper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/items/handover/watermark_record.h"
#include "ui/watermark/mini_gdi.h"

namespace Zqpf {

class CWatermarkPainter {
  public:
    // `graphics` and `measureDC` are borrowed; the rectangles are copied.
    // The record stays all zero: the caller copies the watermark in.
    CWatermarkPainter(CGraphics* graphics, HDC measureDC, SIZE pageSize, const RECT& paperRect,
                      const RECT& margins);
    CWatermarkPainter(const CWatermarkPainter&) = delete;
    CWatermarkPainter& operator=(const CWatermarkPainter&) = delete;
    virtual ~CWatermarkPainter() = default;

    // Text and time stamps (whose text is already formatted).  True.
    bool DrawText();
    // False when the file cannot be loaded or the scale is 0.
    bool DrawBitmap();
    // {0, 0, width, height} in layout units.
    bool GetSize(RECT* out);
    // What a moved watermark covers, in layout units; false when it is not
    // moved or is repeated.
    bool GetBounds(RECT* out);
    // The preview's reduced sample at the page centre: a grey shadow and a
    // blue text with a stroked frame.  False at full scale.
    bool DrawSample();

    // ---- Layout steps, public so that each can be checked on its own ----
    LOGFONTW GetScaledLogFont() const;
    void MeasureText(const std::u16string& text, std::int32_t& width, std::int32_t& height);
    // The size with the border ring around the text.
    void MeasureWithBorder(std::int32_t& width, std::int32_t& height);
    // 6 % of the character height (7 % for bold) times the draw scale; 0
    // for a bitmap watermark.
    float GetBorderThickness() const;
    COLORREF GetTextColor() const;
    // The bounding box of the box rotated by the watermark's angle.
    void GetRotatedExtent(std::int32_t w, std::int32_t h, std::int32_t& outW,
                          std::int32_t& outH) const;
    // The watermark's centre relative to the page centre, x to the right and
    // y upwards.
    void PlaceOnPage(std::int32_t w, std::int32_t h, float& x, float& y) const;
    bool SetPlacementTransform(float ox, float oy, float x, float y, float angle);
    // Box positions over the page, column by column.
    std::vector<std::pair<std::int32_t, std::int32_t>> GetTilePositions(std::int32_t sw,
                                                                        std::int32_t sh) const;
    void GetBitmapSize(const CBitmap& bitmap, std::int32_t scale, std::int32_t& width,
                       std::int32_t& height) const;

    CGraphics* graphics;
    WatermarkRecord record{};
    HDC measureDC;
    SIZE pageSize;
    RECT paperRect;
    RECT margins;
    bool inColor = true;
    bool transparent = false;
    float drawScale = 1.0F;
    float fontScale = 1.0F;
    std::unique_ptr<GDIInfo> screenInfo;

  private:
    bool IsTextType() const;
    bool IsCircle() const;
    bool IsSquare() const;
    // The record's text up to its terminator, never past the field.
    std::u16string Text() const;
    std::u16string BitmapPath() const;
    std::unique_ptr<CBrush> MakeBrush() const;
    // The box's extent on the page: unrotated for a circle ring.
    void PlacedExtent(std::int32_t w, std::int32_t h, std::int32_t& outW, std::int32_t& outH) const;
    void DrawTextInRect(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom);
    void DrawTextTiled(std::int32_t w, std::int32_t h);
    void DrawTextFramed(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom);
    void DrawBitmapTiled(CBitmap& bitmap, std::int32_t bw, std::int32_t bh);
    // Loads the bitmap and applies density and grey.
    bool LoadBitmap(CBitmap& bitmap) const;
    std::int32_t HalfPaperWidth() const;
    std::int32_t HalfPaperHeight() const;
};

}  // namespace Zqpf
