// The drawing of the current watermark for a print job.  The watermark is
// never written by hand: the generator draws it once with the watermark
// painter, the same painter as the on-screen preview, on a printer surface
// of the small drawing library whose back end writes into a memory buffer,
// and answers what the back end wrote.  "PDLKind" chooses the back end:
// PostScript text for "PS", PCL XL operators for "PCL", nothing otherwise.
//
// Every call builds and tears down its own printer and memory device
// contexts, surface, drawing context and painter; the generator keeps only
// the screen resolution, in which the painter lays the watermark out.
// Calls come from the page-start event of one printer device context; the
// drawing library allows one open drawing context per process, and a call
// opens exactly one and closes it before it returns.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/devmode.h"
#include "platform/types.h"
#include "ui/docevent/watermark_placement.h"
#include "ui/watermark/mini_gdi_backends.h"

namespace Zqpf {

// Micrometres to pixels at `dpi`: trunc(v x dpi / 1000 / 25.4 + 0.5), the
// divisions in single precision and the half added in double precision.
// The product is taken in 64 bits, so that an outside value cannot wrap,
// and the answer is held to the 32-bit range.
LONG MicrometresToScreenPixels(LONG micrometres, std::int32_t dpi);

// The drawing itself, for any settings view; `screen` gives the layout
// resolution.  `paperSize` is (width, height) and `imageableArea` (left,
// top, right, bottom), micrometres from the paper's top-left corner.  The
// answer holds the back end's bytes exactly (PCL XL bytes may include NUL
// bytes); it is empty when nothing could be drawn: no printer handle, the
// printer's information or a device context not to be had, no back end for
// "PDLKind", no job DEVMODE or no positive job or screen resolution, or a
// drawing context already open in the process.  The painter lays out in
// `screen`'s resolution, the same in which the page was converted.
std::string GenerateWatermarkDrawing(const GDIInfo& screen, IDeviceModelMgr* settings,
                                     const SIZE& paperSize, const RECT& imageableArea,
                                     HANDLE printer, DEVMODEW* devmode);

// One generator per page.  `TSettings` is the settings class the callers'
// settings view must be (checked at run time); the driver uses
// `CWMJobGenerator<CDeviceModelMgr>`.
template <class TSettings>
class CWMJobGenerator : public IWMJobGenerator {
  public:
    // A generator with the screen resolution read now.
    CWMJobGenerator() : screenResolution(std::make_unique<GDIInfo>()) {}
    // Takes the given resolution; none reads the screen's.
    explicit CWMJobGenerator(std::unique_ptr<GDIInfo> screen)
        : screenResolution(screen ? std::move(screen) : std::make_unique<GDIInfo>()) {}
    CWMJobGenerator(const CWMJobGenerator&) = delete;
    CWMJobGenerator& operator=(const CWMJobGenerator&) = delete;
    ~CWMJobGenerator() override = default;

    // Empty for a settings view of another class or no printer handle;
    // otherwise GenerateWatermarkDrawing.
    std::string GenerateDrawing(IDeviceModelMgr* settings, const SIZE& paperSize,
                                const RECT& imageableArea, HANDLE printer,
                                DEVMODEW* devmode) override {
        if (dynamic_cast<TSettings*>(settings) == nullptr || printer == nullptr) return {};
        return GenerateWatermarkDrawing(*screenResolution, settings, paperSize, imageableArea,
                                        printer, devmode);
    }

    // Never null.
    std::unique_ptr<GDIInfo> screenResolution;
};

extern template class CWMJobGenerator<CDeviceModelMgr>;

}  // namespace Zqpf
