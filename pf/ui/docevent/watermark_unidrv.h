// The watermark of the Unidrv path: the render side does not draw it, so the
// user-interface plug-in draws it on the printer's device context while the
// render side is in stamp mode — a text or time stamp as a text stamp, a
// bitmap from a bitmap file stretched to its printed size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/items/handover/watermark_record.h"
#include "ui/docevent/stamp_layout.h"

namespace Zqpf {

struct WatermarkUniContext {
    IDeviceModelMgr* settings = nullptr;  // borrowed
    DEVMODEW* devmode = nullptr;          // borrowed; dmPrintQuality is the resolution
    HDC dc = nullptr;
    // Where the drawing goes; the device context's own when null.
    IStampCanvas* canvas = nullptr;
};

// The packed bitmap: a 40-byte header, its colour table, then its pixel
// rows.  Empty when there is none.
using PackedDib = std::vector<BYTE>;

// Draws the current watermark on the page; false when the watermark or an
// option it needs cannot be read, or a tiled bitmap's paper offset is
// refused.
bool DrawWatermarkUni(const WatermarkUniContext& context, const PageInfoRecord& page);
bool DrawTextWatermarkUni(const WatermarkUniContext& context, const StampContext& stamp,
                          const PageInfoRecord& page, WORD resolution,
                          const WatermarkRecord& record, StampPosition position, bool sheetMode);
bool DrawBitmapWatermarkUni(const WatermarkUniContext& context, const StampContext& stamp,
                            const PageInfoRecord& page, WORD resolution,
                            const WatermarkRecord& record, StampPosition position, bool sheetMode);
bool DrawBitmapStamp(const StampContext& stamp, IStampCanvas& canvas, const PageInfoRecord& page,
                     WORD resolution, StampPosition position, const std::u16string& path,
                     bool transparent, LONG scale, bool sheetMode, bool grey, int density);

// The bitmap file as a packed bitmap, turned grey and lightened by the
// density; empty when the file is missing or not a bitmap this reads.  Its
// rows may lie bottom-up or top-down.  The print takes a file a little
// short of its rows (kMaxDibShortfall); with `whole`, as the watermark
// dialog judges a file the user picks, its rows must all be there.
PackedDib LoadDibFile(const std::u16string& path, bool grey, int density, bool whole = false);

// "wmPosition" as a position code; 0 (tiled) when unreadable or unknown.
StampPosition ReadWatermarkPositionCode(IDeviceModelMgr& settings);
// "wmBorder": "Off" or unreadable none, "Circle" circle, else rectangle.
int ReadWatermarkFrame(IDeviceModelMgr& settings);
// The record's font (points) at the device resolution, turned by "wmAngle".
void BuildWatermarkFont(IDeviceModelMgr& settings, WORD resolution, const LOGFONTW& recordFont,
                        LOGFONTW& font);
// Lightens a colour component toward white by the density (100 keeps it).
BYTE LightenComponent(BYTE c, int density);
void LightenPalette(RGBQUAD* colours, DWORD count, int density);

// Largest pixel data a bitmap file may announce; a larger one is taken for a
// broken file rather than allocated.
constexpr DWORD kMaxDibImageSize = 256u << 20;
// Largest bitmap file read at all: a larger one is refused before any of it
// is read (its pixel data could not pass kMaxDibImageSize anyway).
constexpr DWORD kMaxDibFileSize = kMaxDibImageSize + (1u << 20);
// Most pixel bytes a file may lack behind its header: the rest of its rows
// are then taken as zeros; a file that lacks more is refused.
constexpr DWORD kMaxDibShortfall = 1u << 20;

}  // namespace Zqpf
