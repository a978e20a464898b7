// The back ends of the small drawing library: the drawing context maps its
// paths into device units and hands them here.  `CXDriverDisp` draws at
// once through GDI on a screen or memory device context; `CXDriverPS` and
// `CXDriverPCL` append PostScript text or PCL XL operators to the spool
// buffer of a `CXSpooler`.  The printer back ends write drawing operators
// only: the job generators put them into their own page framing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/devmode.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "ui/watermark/spool_buffer.h"

namespace Zqpf {

// One point of a path; the type is the GDI point type (PT_MOVETO,
// PT_LINETO, PT_BEZIERTO, with PT_CLOSEFIGURE added to close the figure
// after the point).  Three Bézier points in a row form one curve.
struct PathPoint {
    std::int32_t x;
    std::int32_t y;
    std::uint8_t type;
};
using PathPointList = std::vector<PathPoint>;

struct BrushDesc {
    std::int32_t kind;  // 0 solid, 1 hatched
    COLORREF colour;
    std::int32_t hatchStyle;  // -1 for a solid brush
};

struct PenDesc {
    std::int32_t style;  // always 0, solid
    std::int32_t width;  // device units
};

struct SurfaceInfo {
    IDeviceModelMgr* manager;  // not owned
    const DEVMODEW* devmode;   // not owned; null on the screen
    HDC dc;
};

// A 24-bit bitmap: a 44-byte header block (BITMAPINFOHEADER and 4 zero
// bytes) and the pixel rows, bottom-up, padded to 4 bytes.
struct ImageDesc {
    const BITMAPINFOHEADER* header;
    const std::uint8_t* rows;
};

// The screen's resolution, read once.
class GDIInfo {
  public:
    GDIInfo();
    virtual ~GDIInfo() = default;

    std::int32_t dpiX = 96;
    std::int32_t dpiY = 96;
};

class IXDriver {
  public:
    virtual ~IXDriver() = default;
    // `resolution` receives two values, x then y, in dots per inch.
    virtual bool BeginDrawing(const SurfaceInfo* surface, std::int32_t* resolution) = 0;
    virtual bool EndDrawing() = 0;
    virtual bool StrokePath(const SurfaceInfo* surface, const PathPointList* points,
                            const BrushDesc* stroke, const PenDesc* pen) = 0;
    virtual bool PaintPath(const SurfaceInfo* surface, const PathPointList* points,
                           const BrushDesc* stroke, const PenDesc* pen,
                           const BrushDesc* fill) = 0;
    virtual bool FillPath(const SurfaceInfo* surface, const PathPointList* points,
                          const BrushDesc* fill) = 0;
    virtual bool DrawImage(const SurfaceInfo* surface, const RECT* dest, const ImageDesc* image,
                           DWORD rop) = 0;
    virtual void SetSpooler(CXSpooler* spooler) = 0;
    virtual bool WriteBytes(const void* bytes, std::int32_t length) = 0;
    virtual bool WriteString(const std::string& text) = 0;
};

// Output handling shared by the back ends.  Without a spooler all output is
// ignored.
class CXDriver : public IXDriver {
  public:
    // Empties the spooler's buffer and keeps the spooler (not owned).
    void SetSpooler(CXSpooler* spooler) override;
    // Nothing to write answers true; a negative length or a buffer that
    // cannot grow answers false.
    bool WriteBytes(const void* bytes, std::int32_t length) override;
    bool WriteString(const std::string& text) override;

  protected:
    CXSpooler* spooler_ = nullptr;
};

class CXDriverDisp : public CXDriver {
  public:
    bool BeginDrawing(const SurfaceInfo* surface, std::int32_t* resolution) override;
    bool EndDrawing() override { return true; }
    bool StrokePath(const SurfaceInfo* surface, const PathPointList* points,
                    const BrushDesc* stroke, const PenDesc* pen) override;
    bool PaintPath(const SurfaceInfo* surface, const PathPointList* points,
                   const BrushDesc* stroke, const PenDesc* pen, const BrushDesc* fill) override;
    bool FillPath(const SurfaceInfo* surface, const PathPointList* points,
                  const BrushDesc* fill) override;
    bool DrawImage(const SurfaceInfo* surface, const RECT* dest, const ImageDesc* image,
                   DWORD rop) override;

    // Builds the path on the device context and strokes (mode 0), strokes
    // and fills (1) or fills (2) it.
    static bool DrawGdiPath(const SurfaceInfo* surface, const PathPointList* points,
                            const BrushDesc* stroke, const PenDesc* pen, const BrushDesc* fill,
                            int mode);
};

class CXDriverPS : public CXDriver {
  public:
    bool BeginDrawing(const SurfaceInfo* surface, std::int32_t* resolution) override;
    bool EndDrawing() override { return true; }
    bool StrokePath(const SurfaceInfo* surface, const PathPointList* points,
                    const BrushDesc* stroke, const PenDesc* pen) override;
    // Fills only: the stroke colour and pen play no part.
    bool PaintPath(const SurfaceInfo* surface, const PathPointList* points,
                   const BrushDesc* stroke, const PenDesc* pen, const BrushDesc* fill) override;
    bool FillPath(const SurfaceInfo* surface, const PathPointList* points,
                  const BrushDesc* fill) override;
    // 24-bit images only.
    bool DrawImage(const SurfaceInfo* surface, const RECT* dest, const ImageDesc* image,
                   DWORD rop) override;

    static void WriteColor(const BrushDesc& brush, std::string& out);
    static void WritePatternDef(const BrushDesc& brush, std::string& out);
    static void WritePath(const PathPointList& points, std::string& out);
    // False when the image's sizes do not allow its rows to be addressed.
    static bool WriteImageRows(const ImageDesc& image, std::string& out);
};

class CXDriverPCL : public CXDriver {
  public:
    bool BeginDrawing(const SurfaceInfo* surface, std::int32_t* resolution) override;
    bool EndDrawing() override { return true; }
    bool StrokePath(const SurfaceInfo* surface, const PathPointList* points,
                    const BrushDesc* stroke, const PenDesc* pen) override;
    bool PaintPath(const SurfaceInfo* surface, const PathPointList* points,
                   const BrushDesc* stroke, const PenDesc* pen, const BrushDesc* fill) override;
    bool FillPath(const SurfaceInfo* surface, const PathPointList* points,
                  const BrushDesc* fill) override;
    // Images are not supported here: false, nothing written.
    bool DrawImage(const SurfaceInfo*, const RECT*, const ImageDesc*, DWORD) override {
        return false;
    }

    void WritePenSetup(const BrushDesc* colour, const PenDesc* pen);
    void WritePath(const PathPointList& points);
};

// ASCII85 text of the bytes with the end marker "~>".
std::string Ascii85Encode(const std::uint8_t* bytes, std::size_t length);

}  // namespace Zqpf
