// What the paper pages show of the paper size and of how the document will
// be scaled: the paper-size list whose custom-size entry shows the current
// custom width and length, and the zoom text (the paper names, for the GWL
// driver also the output paper, then the zoom percentage or a fixed text
// when pages are combined on a sheet), rebuilt from the current settings at
// every refresh of the page.  The texts here are what the controls show;
// the windows that show them come with the control framework.
#pragma once

#include <string>

#include "platform/types.h"
#include "ui/controls/ctrl_button.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

class IDataMgr;

// Description strings of the zoom text: the separator before the output
// paper, the combined-pages text and the percentage format (one number).
constexpr UINT kZoomOutputPaperTextId = 13500;
constexpr UINT kZoomCombinedPagesTextId = 13501;
constexpr UINT kZoomPercentFormatId = 13502;
// Capacities of the composed parts, terminator included; longer texts are
// cut to fit.
constexpr size_t kCustomSizeTextCapacity = 256;
constexpr size_t kZoomPercentTextCapacity = 10;

// A paper's display name without its details: cut before the first "(",
// and then, unless only blanks are left, without trailing blanks.  A name
// without "(" stays as it is.
std::u16string StripPaperSizeDetails(const std::u16string& name);

// The display information of the paper-size list.
class CDspInfo_PaperSize : public CDspInfo_Select {
  public:
    explicit CDspInfo_PaperSize(IDataMgr* data, ICstHandler* handler = nullptr);
    ~CDspInfo_PaperSize() override;

    // The option's display text; for "SpecifySize" that text used as a
    // format whose two text placeholders take "CustomPageWidth" and
    // "CustomPageLength" in whole millimetres.  The composed text stays
    // valid until the next call.
    const std::u16string& GetOptionDisplayName(DWORD index) override;

  private:
    std::u16string m_customText;
};

// The zoom text of the paper pages, under one of the layout identifiers
// "TXT_D007_ZoomInfo", "TXT_T013_PaperSizeZoomInfo",
// "TXT_T016_PaperSizeZoomInfo", "TXT_D060_PaperSizeZoomInfo" and
// "TXT_D061_PaperSizeZoomInfo".  The text is also the control's tool tip.
class CStaticText_ZoomInfo_AdvancePaperSelection : public CStaticText {
  public:
    CStaticText_ZoomInfo_AdvancePaperSelection(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                               const std::string& name, const std::string& display);
    // The text alone, with no dialog item.
    CStaticText_ZoomInfo_AdvancePaperSelection(IDataMgr* data, const std::string& controlId);
    CStaticText_ZoomInfo_AdvancePaperSelection(const CStaticText_ZoomInfo_AdvancePaperSelection&) =
        delete;
    CStaticText_ZoomInfo_AdvancePaperSelection& operator=(
        const CStaticText_ZoomInfo_AdvancePaperSelection&) = delete;
    ~CStaticText_ZoomInfo_AdvancePaperSelection() override;

    // The page's refresh: the text rebuilt and put in the dialog item, then
    // the display state.  Answers 1.
    int Refresh(CMsgInfo& message) override;
    // Rebuilds the zoom text with the builder of the driver ("PDLKind"
    // "GWL" or another).  A builder that fails leaves the text as far as it
    // got.  Answers 1.
    virtual LONG Refresh();
    // The tool tip's text is the zoom text; answers 0.
    int OnToolTipText(CMsgInfo& message) override;
    // Points the tool tip's text at the zoom text; answers 0.
    virtual LONG OnToolTipText(LPCWSTR* text);
    // Always on the four paper-size zoom texts of the GWL driver; otherwise
    // on unless "pfsst_UseToolTip" reads "Off".
    bool IsToolTipEnabled() override;

    // The PostScript and PCL text: the combined-pages text, or the zoom of
    // the paper onto the output paper (onto itself unless "FitToNewPage" is
    // "On") as "N%".  False when a paper cannot be read.
    virtual bool BuildZoomText(std::u16string& text);
    // The GWL text: the paper's name, the output paper's name when it has
    // one of its own, then the combined-pages text or the percentage (the
    // application's zoom when "ApplicationZoom" is "On").  False when a
    // setting cannot be read.
    virtual bool BuildZoomTextGWL(std::u16string& text);

    const std::u16string& GetZoomText() const { return m_zoomText; }

  private:
    bool ArePagesCombined();
    std::u16string DescriptionString(UINT id);
    std::u16string StrippedPaperName(const std::string& feature, const std::string& option);

    std::u16string m_zoomText;
};

}  // namespace Zqpf
