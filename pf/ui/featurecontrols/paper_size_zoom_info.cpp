/*
 * Composes the custom-size row of the paper-size list and the text that tells how a document will
 * be scaled. The message-driven Refresh calls the Refresh without arguments, which picks a builder
 * by "PDLKind" and fills m_zoomText, and then copies that text to the window. Both tool-tip
 * handlers hand out pointers into the same m_zoomText, so a tip shows what the last refresh built.
 * The builders read the settings anew on each run and append to a cleared text, so an early return
 * leaves the parts composed so far.
 */
#include "ui/featurecontrols/paper_size_zoom_info.h"

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/paper_info.h"
#include "platform/controls.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/text_placeholders.h"

namespace Zqpf {

namespace {

// Tenths of a millimetre as whole millimetres; a size that cannot be read
// counts 0.
std::u16string WholeMillimetres(IDataMgr* data, const char* feature) {
    LONG tenths = 0;
    if (data == nullptr || data->GetOptionInt(feature, &tenths) != S_OK) tenths = 0;
    // The integer division drops the remainder: 2159 tenths give "215".
    return Utf8ToWide(std::to_string(tenths / 10));
}

// The zoom of the current paper onto `target`; 0 when either size cannot
// be determined.
LONG ScalePercent(IDataMgr* data, const std::string& paper, const std::string& target) {
    // `data` is used without a check here, so callers test m_data first, as both builders do.
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    if (manager == nullptr) return 0;
    const DWORD percent = CPaperInfo::GetScalePercent(manager, paper, target);
    // A percentage above 0x7FFFFFFF would turn negative in a LONG, so it is capped there.
    return percent > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(percent);
}

}  // namespace

std::u16string StripPaperSizeDetails(const std::u16string& name) {
    const size_t open = name.find(u'(');
    if (open == std::u16string::npos) return name;
    std::u16string kept = name.substr(0, open);
    // For "A4 (210 x 297 mm)" the cut leaves "A4 ", the last non-blank is at 1 and the result is
    // "A4". When only blanks precede the "(", nothing is found and they are kept.
    const size_t last = kept.find_last_not_of(u' ');
    if (last != std::u16string::npos) kept.resize(last + 1);
    return kept;
}

// ---- CDspInfo_PaperSize ------------------------------------------------------------

CDspInfo_PaperSize::CDspInfo_PaperSize(IDataMgr* data, ICstHandler* handler)
    : CDspInfo_Select(data, handler) {}

// Defined here rather than in the header, like the constructor.
CDspInfo_PaperSize::~CDspInfo_PaperSize() = default;

const std::u16string& CDspInfo_PaperSize::GetOptionDisplayName(DWORD index) {
    const std::u16string& name = CDspInfo_Select::GetOptionDisplayName(index);
    if (GetOptionKeyword(index) != "SpecifySize") return name;
    // The method returns a reference, so the composed text has to live in a member; a local string
    // would be gone when the caller reads it. Each call for the custom size overwrites the one
    // before.
    m_customText = FillTextPlaceholders(
        name,
        std::vector<std::u16string>{WholeMillimetres(m_data, "CustomPageWidth"),
                                    WholeMillimetres(m_data, "CustomPageLength")},
        kCustomSizeTextCapacity);
    return m_customText;
}

// ---- CStaticText_ZoomInfo_AdvancePaperSelection ------------------------------------

CStaticText_ZoomInfo_AdvancePaperSelection::CStaticText_ZoomInfo_AdvancePaperSelection(
    CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
    const std::string& display)
    : CStaticText(info, data, dialog, name, display, 0) {}

// Passes a null dialog and an empty display name, for callers that only read GetZoomText.
CStaticText_ZoomInfo_AdvancePaperSelection::CStaticText_ZoomInfo_AdvancePaperSelection(
    IDataMgr* data, const std::string& controlId)
    : CStaticText_ZoomInfo_AdvancePaperSelection(nullptr, data, nullptr, controlId, std::string()) {
}

int CStaticText_ZoomInfo_AdvancePaperSelection::Refresh(CMsgInfo&) {
    GetChangeFlags();
    // This is the overload without arguments. It has to run before SetWindowTextW, or the window
    // would show the text of the previous refresh.
    Refresh();
    if (m_window != nullptr) SetWindowTextW(m_window, m_zoomText.c_str());
    ApplyState();
    return 1;
}

int CStaticText_ZoomInfo_AdvancePaperSelection::OnToolTipText(CMsgInfo& message) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(message.GetLParam());
    // The tip receives a pointer into m_zoomText, not a copy, so it holds only until the text is
    // next rebuilt. The cast is needed because lpszText is not const.
    if (info != nullptr && message.GetMessage() == WM_NOTIFY)
        info->lpszText = const_cast<LPWSTR>(m_zoomText.c_str());
    return 0;
}

CStaticText_ZoomInfo_AdvancePaperSelection::~CStaticText_ZoomInfo_AdvancePaperSelection() = default;

LONG CStaticText_ZoomInfo_AdvancePaperSelection::Refresh() {
    if (m_data == nullptr) {
        // Without a data manager the old text is dropped instead of staying on show.
        m_zoomText.clear();
        return 1;
    }
    if (IsFeatureOptionEqual(m_data, "PDLKind", "GWL"))
        BuildZoomTextGWL(m_zoomText);
    else
        BuildZoomText(m_zoomText);
    return 1;
}

LONG CStaticText_ZoomInfo_AdvancePaperSelection::OnToolTipText(LPCWSTR* text) {
    if (text != nullptr) *text = m_zoomText.c_str();
    return 0;
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::IsToolTipEnabled() {
    if (m_data == nullptr) return true;
    if (IsFeatureOptionEqual(m_data, "PDLKind", "GWL")) {
        // "TXT_D007_ZoomInfo" is not in this list, so even under GWL it follows the general rule
        // below.
        for (const char* id : {"TXT_T013_PaperSizeZoomInfo", "TXT_T016_PaperSizeZoomInfo",
                               "TXT_D061_PaperSizeZoomInfo", "TXT_D060_PaperSizeZoomInfo"})
            if (m_name == id) return true;
    }
    // The rule of every control: tips unless the model switches them off.
    std::string setting;
    // A setting that cannot be read counts as on; only a readable "Off" disables the tip.
    return m_data->GetOptionString("pfsst_UseToolTip", setting) != S_OK || setting != "Off";
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::ArePagesCombined() {
    std::string multipleUp;
    // A "MultipleUp" that cannot be read counts as combined, so the fixed text is shown instead of
    // a percentage. With "None" the sheet can still be a booklet, hence the second test.
    if (m_data->GetOptionString("MultipleUp", multipleUp) != S_OK || multipleUp != "None")
        return true;
    return IsFeatureOptionEqual(m_data, "PageLayout", "Booklet");
}

std::u16string CStaticText_ZoomInfo_AdvancePaperSelection::DescriptionString(UINT id) {
    std::u16string text;
    if (!m_data->LoadDescriptionString(id, text)) text.clear();
    return text;
}

std::u16string CStaticText_ZoomInfo_AdvancePaperSelection::StrippedPaperName(
    const std::string& feature, const std::string& option) {
    std::u16string name;
    if (!m_data->GetOptionDisplayNameStr(feature, option, name)) name.clear();
    return StripPaperSizeDetails(name);
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::BuildZoomText(std::u16string& text) {
    text.clear();
    if (m_data == nullptr) return false;
    if (ArePagesCombined()) {
        text += DescriptionString(kZoomCombinedPagesTextId);
        return true;
    }
    std::string paper;
    if (m_data->GetOptionString("PaperSize", paper) != S_OK) return false;
    // Without "FitToNewPage" the target is the paper itself, so both sizes passed to ScalePercent
    // are the same.
    const char* targetFeature =
        IsFeatureOptionEqual(m_data, "FitToNewPage", "On") ? "OutputPaperSize" : "PaperSize";
    std::string target;
    if (m_data->GetOptionString(targetFeature, target) != S_OK) return false;
    text += FillNumberPlaceholder(u"%d%%", ScalePercent(m_data, paper, target),
                                  kZoomPercentTextCapacity);
    return true;
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::BuildZoomTextGWL(std::u16string& text) {
    text.clear();
    if (m_data == nullptr) return false;
    std::string paper, output;
    if (m_data->GetOptionString("PaperSize", paper) != S_OK ||
        m_data->GetOptionString("OutputPaperSize", output) != S_OK)
        return false;
    // From here on the text is partly filled: if "SpecifyZoomValue" cannot be read below, the
    // paper names stay without a percentage.
    text = StrippedPaperName("PaperSize", paper);
    if (output != "SameAsPaperSize") {
        text += DescriptionString(kZoomOutputPaperTextId);
        text += StrippedPaperName("OutputPaperSize", output);
    }
    if (ArePagesCombined()) {
        text += DescriptionString(kZoomCombinedPagesTextId);
        return true;
    }
    LONG percent = 0;
    if (IsFeatureOptionEqual(m_data, "ApplicationZoom", "On")) {
        if (m_data->GetOptionInt("SpecifyZoomValue", &percent) != S_OK) return false;
    } else {
        // `output` may still be the literal "SameAsPaperSize" here; it is passed on unchanged.
        percent = ScalePercent(m_data, paper, output);
    }
    text += FillNumberPlaceholder(DescriptionString(kZoomPercentFormatId), percent,
                                  kZoomPercentTextCapacity);
    return true;
}

}  // namespace Zqpf
