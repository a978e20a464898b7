#include "ui/docevent/watermark_job_generator.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>

#include "framework/base/system/driver_info.h"
#include "framework/items/handover/watermark_record.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/spooler.h"
#include "ui/docevent/owned_device_context.h"
#include "ui/watermark/mini_gdi.h"
#include "ui/watermark/spool_buffer.h"
#include "ui/watermark/watermark_info.h"
#include "ui/watermark/watermark_painter.h"

namespace Zqpf {

template class CWMJobGenerator<CDeviceModelMgr>;

namespace {

// The job resolution is read from here by the printer back ends.
constexpr std::size_t kPrintQualityEnd = offsetof(DEVMODEW, dmPrintQuality) + sizeof(short);

bool IsTransparent(IDeviceModelMgr* settings) {
    std::string option;
    return SUCCEEDED(settings->GetOptionString("WatermarkOptions", option)) &&
           option == "Transparency";
}

// What the back end wrote: the counted bytes, never past the block.
std::string CopyOut(const SpoolBuffer* buffer) {
    if (buffer == nullptr) return {};
    const std::uint32_t length = buffer->used <= buffer->capacity ? buffer->used : buffer->capacity;
    return std::string(buffer->Data(), length);
}

std::string Draw(const GDIInfo& screen, IDeviceModelMgr* settings, const SIZE& paperSize,
                 const RECT& area, HANDLE printer, DEVMODEW* devmode) {
    // The page and its printable area reach the painter in screen pixels;
    // the painter scales its layout to the job's resolution at the end.
    const SIZE pagePixels{MicrometresToScreenPixels(paperSize.cx, screen.dpiX),
                          MicrometresToScreenPixels(paperSize.cy, screen.dpiY)};
    const RECT areaPixels{MicrometresToScreenPixels(area.left, screen.dpiX),
                          MicrometresToScreenPixels(area.top, screen.dpiY),
                          MicrometresToScreenPixels(area.right, screen.dpiX),
                          MicrometresToScreenPixels(area.bottom, screen.dpiY)};

    // The printer's own context is made with its default DEVMODE; the job's
    // DEVMODE goes to the surface, whose back end takes the resolution.
    PrinterInfoBuffer printerInfo;
    if (!printerInfo.Load(printer, 2)) return {};
    const PRINTER_INFO_2W* info = printerInfo.As<PRINTER_INFO_2W>();
    if (info == nullptr || info->pPrinterName == nullptr) return {};
    OwnedDeviceContext printerDC(
        CreateDCW(u"WINSPOOL", info->pPrinterName, nullptr, info->pDevMode));
    if (printerDC.get() == nullptr) return {};
    OwnedDeviceContext memoryDC(CreateCompatibleDC(printerDC.get()));
    if (memoryDC.get() == nullptr) return {};

    CPrintDC surface(memoryDC.get(), settings, devmode);
    CXSpooler spooler;
    if (!SpoolBufferCreate(&spooler.buffer)) return {};
    surface.spooler = &spooler;

    CGraphics graphics(&surface);
    // Without a back end nothing can be written; at a resolution that is not
    // positive the layout would vanish or be mirrored.
    if (!graphics.HasDriver() || graphics.resolution[0] <= 0 || graphics.resolution[1] <= 0)
        return {};

    CWatermarkPainter painter(&graphics, memoryDC.get(), pagePixels, areaPixels, RECT{0, 0, 0, 0});
    // The painter scales from the resolution the page was converted in, so
    // the two must be the same.
    painter.screenInfo->dpiX = screen.dpiX;
    painter.screenInfo->dpiY = screen.dpiY;
    painter.transparent = IsTransparent(settings);
    CWatermarkInfo watermark(settings);
    if (watermark.GetRecord(painter.record)) {
        // Whether the painter drew is not asked: the answer is whatever the
        // back end wrote, possibly nothing (a bitmap that cannot be loaded).
        if (painter.record.type == kWatermarkText || painter.record.type == kWatermarkTimeStamp)
            painter.DrawText();
        else
            painter.DrawBitmap();
    }
    // Taken before the drawing context closes: what the back end writes
    // while ending is not part of the drawing.
    return CopyOut(spooler.buffer);
}

}  // namespace

LONG MicrometresToScreenPixels(LONG micrometres, std::int32_t dpi) {
    const std::int64_t product = static_cast<std::int64_t>(micrometres) * dpi;
    const float p = static_cast<float>(product) / 1000.0F / 25.4F;
    const double pixels = std::trunc(static_cast<double>(p) + 0.5);
    if (pixels >= static_cast<double>(std::numeric_limits<LONG>::max()))
        return std::numeric_limits<LONG>::max();
    if (pixels <= static_cast<double>(std::numeric_limits<LONG>::min()))
        return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(pixels);
}

std::string GenerateWatermarkDrawing(const GDIInfo& screen, IDeviceModelMgr* settings,
                                     const SIZE& paperSize, const RECT& imageableArea,
                                     HANDLE printer, DEVMODEW* devmode) {
    if (settings == nullptr || printer == nullptr) return {};
    if (devmode == nullptr || devmode->dmSize < kPrintQualityEnd) return {};
    // The painter divides by the screen resolution.
    if (screen.dpiX <= 0 || screen.dpiY <= 0) return {};
    // Another drawing context open in the process (the preview, say) would
    // lose its module state to this one.
    if (CGSToken::GetInstance().state == 0) return {};
    try {
        return Draw(screen, settings, paperSize, imageableArea, printer, devmode);
    } catch (const std::exception&) {
        // Memory ran out or a drawing object refused to exist: no drawing;
        // the block around it is still written.
        return {};
    }
}

}  // namespace Zqpf
