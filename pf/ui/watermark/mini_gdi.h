// The small drawing library: a caller builds a surface (`CPrintDC` for
// printer output, `CPaintDC` for a window or bitmap), opens a `CGraphics`
// on it, builds paths, pens, brushes, fonts and bitmaps and asks the context
// to stroke or fill paths and to draw bitmaps.  Shapes and text are drawn
// into the device context's path bracket and read back as points; the
// context maps them through its own world transform and hands them to the
// surface's back end, so the screen, PostScript and PCL XL look alike.
//
// One drawing context may be open in the process at a time, used from one
// thread; drawing objects can only be made while it is open.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gdi_draw.h"
#include "platform/logfont.h"
#include "ui/watermark/mini_gdi_backends.h"

namespace Zqpf {

class CDC;

// Whether a drawing context is open, and on which surface.  Each thread has
// its own: the preview draws on the user-interface thread while a job's
// watermark or cover sheet is drawn on a printing thread, and neither may
// see, or close, the other's context.  A context opened inside another one
// on the same thread hands the outer one back when it closes.
class CGSToken {
  public:
    static CGSToken& GetInstance();
    virtual ~CGSToken() = default;

    std::int32_t state = 1;  // 1 stopped, 0 started
    CDC* surface = nullptr;  // not owned

  private:
    CGSToken() = default;
};

// A surface: a device context (not owned) and where its drawing goes.
class CDC {
  public:
    CDC(HDC dc, IDeviceModelMgr* manager, const DEVMODEW* devmode)
        : dc(dc), manager(manager), devmode(devmode) {}
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC() = default;
    // A new back end owned by the caller, or null.
    virtual IXDriver* CreateDriver() { return nullptr; }

    HDC dc;
    IDeviceModelMgr* manager;
    const DEVMODEW* devmode;
    CXSpooler* spooler = nullptr;  // printer surfaces; set before drawing
};

// Printer output: the device context is a memory context compatible with
// the printer's; "PDLKind" chooses PostScript ("PS") or PCL XL ("PCL").
class CPrintDC : public CDC {
  public:
    CPrintDC(HDC dc, IDeviceModelMgr* manager, const DEVMODEW* devmode)
        : CDC(dc, manager, devmode) {}
    IXDriver* CreateDriver() override;
};

// A window's or memory bitmap's device context, drawn on at once.
class CPaintDC : public CDC {
  public:
    CPaintDC(HDC dc, IDeviceModelMgr* manager) : CDC(dc, manager, nullptr) {}
    IXDriver* CreateDriver() override;
};

constexpr char kMiniGdiNotStarted[] = "Mini-GDI module is not started!";

// Base of all drawing objects: refuses to exist outside a drawing context.
class CGDIObject {
  public:
    CGDIObject();
    virtual ~CGDIObject() = default;
};

class CFont : public CGDIObject {
  public:
    explicit CFont(const LOGFONTW& font);
    const LOGFONTW& LogFont() const { return font_; }

  private:
    LOGFONTW font_{};
};

class CPath : public CGDIObject {
  public:
    CPath();

    bool AddText(const std::u16string& text, const CFont& font, POINT origin);
    bool AddEllipse(const RECT& rect);
    bool AddRectangle(const RECT& rect);
    // Appends the device context's current path; false when it is empty.
    bool CollectDCPath();
    bool CopyPointsTo(PathPointList& list) const;
    // Reverses the direction: the first point becomes a move, the last one
    // takes the type of the point before it.
    void Reverse();

    const PathPointList& Points() const { return points_; }
    PathPointList& Points() { return points_; }

  private:
    PathPointList points_;
    HDC dc_ = nullptr;
};

class CPen : public CGDIObject {
  public:
    std::int32_t kind = 0;  // 0 solid, 1 hatched
    std::int32_t width = 0;
    COLORREF colour = 0;
    std::int32_t hatchStyle = -1;
};

class CBrush : public CGDIObject {
  public:
    virtual std::int32_t GetStyle() const { return -1; }
    virtual bool GetDesc(BrushDesc& out) const = 0;
};

class CSolidBrush : public CBrush {
  public:
    explicit CSolidBrush(COLORREF colour) : colour_(colour) {}
    std::int32_t GetStyle() const override { return 0; }
    bool GetDesc(BrushDesc& out) const override;

  private:
    COLORREF colour_;
};

class CHatchBrush : public CBrush {
  public:
    CHatchBrush(std::int32_t hatchStyle, COLORREF colour)
        : colour_(colour), hatchStyle_(hatchStyle) {}
    std::int32_t GetStyle() const override { return 1; }
    bool GetDesc(BrushDesc& out) const override;

  private:
    COLORREF colour_;
    std::int32_t hatchStyle_;
};

// A bitmap file held as a 24-bit device-independent bitmap: 44 header bytes
// (BITMAPINFOHEADER and 4 zero bytes) followed by the rows, bottom-up.
class CBitmap : public CGDIObject {
  public:
    explicit CBitmap(std::u16string fileName);
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // True once the header is valid and the file loaded, even when the
    // 24-bit copy could not be made (the bitmap then stays not loaded).
    bool LoadFile();
    bool ReadHeader();
    bool CreateDIB(HDC dc);
    // Lightens towards white: 100 keeps the picture, 0 makes it white.
    bool ApplyDensity(std::uint16_t density);
    bool ToGray();
    // Nearest-neighbour reduction; factors above 1 or not above 0 count as 1.
    bool Scale(double factor);

    bool IsLoaded() const { return loaded_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::uint16_t ColorCount() const { return colorCount_; }
    const std::vector<RGBQUAD>& ColorTable() const { return colorTable_; }
    std::int32_t XPelsPerMeter() const { return xPelsPerMeter_; }
    std::int32_t YPelsPerMeter() const { return yPelsPerMeter_; }
    ImageDesc GetImageDesc() const { return {header_, rows_}; }

  private:
    std::size_t Stride() const;

    bool loaded_ = false;
    HBITMAP bitmap_ = nullptr;
    std::u16string fileName_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint16_t colorCount_ = 0;
    std::vector<RGBQUAD> colorTable_;
    const BITMAPINFOHEADER* header_ = nullptr;
    const std::uint8_t* rows_ = nullptr;
    std::vector<std::uint8_t> dib_;
    std::int32_t xPelsPerMeter_ = 0;
    std::int32_t yPelsPerMeter_ = 0;
};

// The drawing context.  Opening it starts the module on its surface and
// makes the surface's back end; closing it ends the back end and stops the
// module.
class CGraphics {
  public:
    explicit CGraphics(CDC* surface);
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;
    virtual ~CGraphics();

    bool DrawPath(const CPen& pen, const CPath& path);
    bool FillPath(const CBrush& brush, const CPath& path);
    bool DrawImage(const CBitmap& bitmap, const RECT& rect);
    // The transform becomes the current one followed by the scale; a zero
    // factor is refused and keeps the transform.
    bool ScaleTransform(float sx, float sy);
    bool TranslateTransform(float dx, float dy);
    bool TransformPoints(PathPointList& points);

    bool HasDriver() const { return driver_ != nullptr; }

    // Set by every user before its first drawing call.
    XFORM worldTransform{};
    // Dots per inch, x then y, from the back end (96 without one).
    std::int32_t resolution[2] = {96, 96};

  private:
    CDC* surface_;
    // The thread's module state before this context opened.
    std::int32_t outerState_ = 1;
    CDC* outerSurface_ = nullptr;
    IXDriver* driver_ = nullptr;
    SurfaceInfo info_{};
    BrushDesc stroke_{};
    PenDesc pen_{};
    PathPointList work_;
    BrushDesc fill_{};
};

}  // namespace Zqpf
