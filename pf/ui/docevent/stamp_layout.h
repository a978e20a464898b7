// Stamps that the user-interface plug-in draws itself on the printer's
// device context at the end of a page (Unidrv path): the header/footer items
// and the watermark.  A box (text, optionally inside a rectangle or circle
// frame) is turned by an angle and either aligned to one of nine places of
// the page area or repeated over the whole area; the render side is told a
// paper offset where a copy needs one.
#pragma once

#include <cstdint>
#include <string>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/devmode.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/logfont.h"
#include "platform/types.h"
#include "ui/docevent/render_escapes.h"

namespace Zqpf {

// What the callers hand to the stamp drawing.
struct StampContext {
    IDeviceModelMgr* settings = nullptr;  // borrowed
    DEVMODEW* devmode = nullptr;          // borrowed; "PaperSize", "Orientation"
    // Header/footer items never take the watermark's own offsets.
    bool headerFooter = false;
};

// High byte column (1 left, 2 centre, 3 right), low byte row (1 top,
// 2 middle, 3 bottom); 0 repeats the stamp over the whole area.
using StampPosition = uint16_t;
constexpr StampPosition kStampTiled = 0;

enum StampFrame : int { kStampFrameNone = 0, kStampFrameRectangle = 1, kStampFrameCircle = 2 };

// Device pixels.
struct StampLayout {
    // A box point (x, y) goes to (x*m00 + y*m01, x*m10 + y*m11) before the
    // translation.
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    float originX = 0, originY = 0;  // first copy
    float stepX = 0, stepY = 0;      // between tiled copies
    uint16_t columns = 0, rows = 0;  // both 0 for a positioned stamp
};

struct StampSize {
    float cx = 0;
    float cy = 0;
};
struct StampPoint {
    float x = 0;
    float y = 0;
};

// A rectangle frame is a four-point polygon; a circle its ellipse's box.
struct StampFrameShape {
    int kind = kStampFrameNone;
    POINT corners[4]{};
    RECT ellipse{};
};

// The most copies a tiled stamp gets: each costs an escape and an output.
constexpr DWORD kMaxStampCopies = 0x7FFFFFF;

// A float to int32, truncated toward zero; out-of-range and NaN values are
// held at the nearest end (0 for NaN) instead of overflowing.
int32_t TruncateToInt(double value);

// The page area of the render side's page record: the surface in sheet
// mode, else the paper.  Always true.
bool GetStampArea(const PageInfoRecord& page, bool sheetMode, StampSize& area);
// The offset of a positioned watermark ("wmHorizontal", "wmVertical"),
// scaled from the paper's imageable extents to the area; false with a zero
// offset when any value cannot be read or an extent is zero.
bool GetWatermarkOffset(const StampContext& context, const StampSize& area, StampPoint& offset);
// Lays the box out; the number of copies (1 when positioned).
DWORD LayoutStamp(const StampContext& context, const StampSize& area, const StampSize& box,
                  int angle, int frame, StampPosition position, StampLayout& layout);
// 0 with the page point of `point` for copy `index`; -1 and `out` untouched
// when a tiled layout has no such copy.
int GetStampPoint(const StampLayout& layout, const StampPoint& point, DWORD index, StampPoint& out);
// False for a kind other than rectangle and circle (and for a copy the
// layout does not have).
bool GetFrameShape(const StampLayout& layout, int kind, const StampSize& frame, int penWidth,
                   DWORD index, StampFrameShape& shape);

// Tells the render side to move what follows on the page by (dx, dy); its
// answer (1, or 0 or less on failure).
int SendPaperOffset(HDC dc, int32_t dx, int32_t dy);

// The drawing calls the stamps make, so that the page's drawing can be
// watched and made to fail without a device behind it.  PlatformStampCanvas
// sends them to the platform's device context.
class IStampCanvas {
  public:
    virtual ~IStampCanvas() = default;
    virtual HDC Dc() = 0;         // receives the escapes
    virtual int SaveState() = 0;  // 0 on failure
    virtual void RestoreState(int saved) = 0;
    // Mapping mode text, viewport origin (0, 0), no clipping region.
    virtual void ResetMapping() = 0;
    // Left/top text alignment and a transparent background.
    virtual void PrepareText() = 0;
    virtual HFONT CreateFont(const LOGFONTW& font) = 0;
    virtual HPEN CreateSolidPen(int width, COLORREF colour) = 0;
    virtual HBRUSH CreateHollowBrush() = 0;
    virtual HGDIOBJ Select(HGDIOBJ object) = 0;
    virtual void Delete(HGDIOBJ object) = 0;
    // Size of the text with the selected font, one line.
    virtual SIZE MeasureText(const std::u16string& text) = 0;
    virtual POINT WindowOrigin() = 0;
    virtual void SetCopyPen() = 0;
    virtual void SetTextColour(COLORREF colour) = 0;
    virtual void Text(int x, int y, const std::u16string& text) = 0;
    virtual void Polygon(const POINT* points, int count) = 0;
    virtual void Ellipse(const RECT& box) = 0;
    // The whole bitmap stretched to the rectangle.
    virtual void StretchBitmap(int x, int y, int width, int height, const BITMAPINFO* info,
                               const void* bits, DWORD rop) = 0;
};

class PlatformStampCanvas : public IStampCanvas {
  public:
    explicit PlatformStampCanvas(HDC dc) : m_dc(dc) {}
    HDC Dc() override { return m_dc; }
    int SaveState() override;
    void RestoreState(int saved) override;
    void ResetMapping() override;
    void PrepareText() override;
    HFONT CreateFont(const LOGFONTW& font) override;
    HPEN CreateSolidPen(int width, COLORREF colour) override;
    HBRUSH CreateHollowBrush() override;
    HGDIOBJ Select(HGDIOBJ object) override;
    void Delete(HGDIOBJ object) override;
    SIZE MeasureText(const std::u16string& text) override;
    POINT WindowOrigin() override;
    void SetCopyPen() override;
    void SetTextColour(COLORREF colour) override;
    void Text(int x, int y, const std::u16string& text) override;
    void Polygon(const POINT* points, int count) override;
    void Ellipse(const RECT& box) override;
    void StretchBitmap(int x, int y, int width, int height, const BITMAPINFO* info,
                       const void* bits, DWORD rop) override;

  private:
    HDC m_dc;
    // Text is drawn as the outline of its glyphs filled with this colour.
    COLORREF m_textColour = 0;
};

// Draws a text stamp on the page; GDI and escape failures are ignored, so
// the answer is always true.
bool DrawTextStamp(const StampContext& context, IStampCanvas& canvas, const PageInfoRecord& page,
                   StampPosition position, const LOGFONTW& font, const std::u16string& text,
                   COLORREF colour, int frame, bool sheetMode);
bool DrawTextStamp(const StampContext& context, HDC dc, const PageInfoRecord& page,
                   StampPosition position, const LOGFONTW& font, const std::u16string& text,
                   COLORREF colour, int frame, bool sheetMode);

}  // namespace Zqpf
