// The fax cover sheet: one page laid out from the fax address block (the
// sender, the destinations and the comment), drawn with the drawing
// library's printer back end and framed as a complete page of the job's
// page-description language, PostScript or PCL XL.
#pragma once

#include <memory>
#include <string>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/devmode.h"
#include "platform/gdi.h"
#include "platform/types.h"
#include "ui/docevent/fax_library_proxy.h"
#include "ui/watermark/mini_gdi_backends.h"
#include "ui/watermark/spool_buffer.h"

namespace Zqpf {

class CDeviceModelMgr;
class IDeviceModelMgr;

// Resource strings of the sheet's headings and labels.
constexpr UINT kCoverSheetSenderHeading = 22547;
constexpr UINT kCoverSheetDestinationHeading = 22548;
constexpr UINT kCoverSheetCommentHeading = 22549;
constexpr UINT kCoverSheetSenderLabelA = 22550;
constexpr UINT kCoverSheetSenderLabelB = 22551;

struct CoverSheetPaperSize {
    std::int32_t width = 0;  // micrometres
    std::int32_t height = 0;
};
struct CoverSheetResolution {
    std::int32_t x = 0;  // dots per inch
    std::int32_t y = 0;
};

// The page's framing in one page-description language.
class IDFaxCoverSheetInjection {
  public:
    virtual ~IDFaxCoverSheetInjection() = default;
    virtual void Begin(const std::string& paperName, const CoverSheetPaperSize& size,
                       const CoverSheetResolution& resolution, SpoolBuffer** out) = 0;
    virtual void End(SpoolBuffer** out) = 0;
};
class CDFaxCoverSheetInjection_PS : public IDFaxCoverSheetInjection {
  public:
    void Begin(const std::string& paperName, const CoverSheetPaperSize& size,
               const CoverSheetResolution& resolution, SpoolBuffer** out) override;
    void End(SpoolBuffer** out) override;
};
class CDFaxCoverSheetInjection_PCL : public IDFaxCoverSheetInjection {
  public:
    void Begin(const std::string& paperName, const CoverSheetPaperSize& size,
               const CoverSheetResolution& resolution, SpoolBuffer** out) override;
    void End(SpoolBuffer** out) override;
};

template <class TSettings>
class CFaxCoverSheetJobGenerator {
  public:
    CFaxCoverSheetJobGenerator() : screenInfo(std::make_unique<GDIInfo>()) {}
    explicit CFaxCoverSheetJobGenerator(std::unique_ptr<GDIInfo> screen)
        : screenInfo(screen ? std::move(screen) : std::make_unique<GDIInfo>()) {}
    virtual ~CFaxCoverSheetJobGenerator() = default;
    CFaxCoverSheetJobGenerator(const CFaxCoverSheetJobGenerator&) = delete;
    CFaxCoverSheetJobGenerator& operator=(const CFaxCoverSheetJobGenerator&) = delete;

    // `*out` always receives a new buffer (the caller frees it): the framed
    // page, or nothing when the settings view is not of the generator's
    // class or the printer or the DEVMODE is missing.
    void Generate(SpoolBuffer** out, IDataMgr* data, HANDLE printer, const FaxAddressBlock* block,
                  const DEVMODEW* devmode);

    std::unique_ptr<GDIInfo> screenInfo;
};

extern template class CFaxCoverSheetJobGenerator<CDeviceModelMgr>;

// "A4" for paper code 0, "Letter" for 1, empty otherwise.
std::string GetCoverSheetPaperName(const FaxAddressBlock& block);
// The "PaperDimension" of the paper's option of "PaperSize"; false when it
// is missing or has fewer than two numbers.
bool GetCoverSheetPaperGeometry(IDeviceModelMgr* view, const FaxAddressBlock& block,
                                CoverSheetPaperSize& size);
// The framed page for the given settings: the drawing `drawing` between the
// framing of `pdl` ("PS" or "PCL"); empty for another language.
std::string FrameCoverSheet(const std::string& pdl, const std::string& paperName,
                            const CoverSheetPaperSize& size, const CoverSheetResolution& resolution,
                            const std::string& drawing);

}  // namespace Zqpf
