/*
 * Adds rules of their own to the zoom, paper-size, poster-mode and dual-colour hue controls and
 * leaves the rest to the base classes. The zoom box and its check box work on the same zoom
 * settings: switching the zoom on resets the value and moves to the box, and leaving the box
 * checks the value against the poster rules. The paper-size and poster-mode lists each tie their
 * display information to a poster handler of their own, which has to outlive it.
 */
#include "ui/dialogs/zoom_controls.h"

#include <algorithm>

#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "ui/dialogs/booklet/poster_check.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

// False also when the control has no data manager or the feature cannot be read, so a rule that
// needs the option then does not apply.
bool IsFeatureOption(CCtrlBase& control, const std::string& feature, const std::string& option) {
    IDataMgr* data = control.GetDataMgr();
    std::string current;
    if (data == nullptr || data->GetOptionString(feature, current) != S_OK) return false;
    return current == option;
}

void CEditBox_ApplicationZoom::Update(BYTE flags, bool valueChanged) {
    // Read-only needs the zoom to be "Off" and either no layout at all or a poster. With the zoom
    // "Off" and some other "MultipleUp" layout the box is not read-only.
    const bool readOnly = IsFeatureOption(*this, "ApplicationZoom", "Off") &&
                          ((IsFeatureOption(*this, "MultipleUp", "None") &&
                            IsFeatureOption(*this, "PageLayout", "None")) ||
                           IsFeatureOption(*this, "PageLayout", "Poster"));
    SendMessageW(m_window, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
    CEditBox_Value::Update(flags, valueChanged);
}

bool CEditBox_ApplicationZoom::FilterNumericText(std::u16string& text) {
    // While the zoom is "Off" the text is left untouched and the base filter does not run.
    if (IsFeatureOption(*this, "ApplicationZoom", "Off")) return false;
    return CEditBox_Value::FilterNumericText(text);
}

int CEditBox_ApplicationZoom::OnKillFocus(CMsgInfo& message) {
    const int result = CEditBox_Value::OnKillFocus(message);
    // The poster check follows only when the base class returned non-zero and validation is due.
    if (result == 0 || m_data == nullptr) return result;
    if (!ShouldValidate(&message)) return result;
    std::string zoom;
    // The stored value is judged, not the text in the box.
    if (m_data->GetOptionString("SpecifyZoomValue", zoom) != S_OK) return result;
    CCstPosterChecker checker(m_data, m_window);
    if (!checker.Init("SpecifyZoomValue", zoom)) return result;
    // The warning takes the focus: no second check while it is up.
    m_closing = true;
    checker.Check("SpecifyZoomValue", zoom);
    // Cleared again, or later focus losses would go unchecked too.
    m_closing = false;
    return result;
}

int CCheckBox_ApplicationZoom::OnCommand(CMsgInfo& message) {
    const int result = CCheckBox::OnCommand(message);
    if (IsDlgButtonChecked(m_dialog, GetControlID()) != BST_CHECKED) return result;
    std::u16string library;
    UINT id = 0;
    // The box's item number comes from the layout. If it is not found only the focus move is lost;
    // the value is still set.
    if (m_data != nullptr &&
        GetLayoutResourceId(m_data, "EDT_T013_SpecifyZoomValue", "Resource", library, id)) {
        HWND zoom = GetDlgItem(m_dialog, static_cast<int>(id));
        if (zoom != nullptr) SetFocus(zoom);
    }
    if (m_data != nullptr) m_data->SetOptionString("SpecifyZoomValue", "100");
    return result;
}

// ---- Paper size and poster mode -------------------------------------------------------

namespace {

// The highest level at which OnSelEndOk applies the choice itself; above it the base class handles
// the selection.
constexpr LONG kLastQuietAction = 3;

// The control's layout feature judged by a new poster handler.
template <class Control>
void BindPosterHandler(Control& control, IDataMgr* data, HWND window,
                       std::unique_ptr<CCstHandler_Poster>& handler, const std::string& feature) {
    // The display information refers to the handler it is made with.
    control.SetDspInfo(nullptr);
    // The assignment destroys any former handler, so the display information had to go first.
    handler = std::make_unique<CCstHandler_Poster>(data->GetCstHandler(), data, window);
    control.SetDspInfo(CDspInfo::Create(data, feature, handler.get()));
}

}  // namespace

// Drops the display information while the handler it refers to still exists.
CComboBox_PaperSizeGWL::~CComboBox_PaperSizeGWL() { SetDspInfo(nullptr); }

bool CComboBox_PaperSizeGWL::Initialize(CToolTip* toolTip) {
    // A repeated call keeps the existing binding.
    if (HasDspInfo()) return true;
    if (!CComboBox::Initialize(toolTip) || m_data == nullptr) return false;
    BindPosterHandler(*this, m_data, m_window, m_handler, LayoutFeature());
    return true;
}

int CComboBox_PaperSizeGWL::OnSelEndOk(CMsgInfo& message) {
    const LRESULT row = SendDlgItemMessageW(m_dialog, m_controlId, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when no row is selected; that case goes to the base class.
    if (m_dspInfo && m_data != nullptr && row >= 0 && row <= 0x7fffffff) {
        const DWORD option = RowOption(static_cast<int>(row));
        // The row is mapped to its option first, and an index beyond the options is not looked up.
        if (option < m_dspInfo->GetOptionCount() &&
            m_dspInfo->GetOptionKeyword(option) == "SpecifySize") {
            CWhyCstInfo why;
            // Asks quietly what "SpecifySize" would entail; a result within the limit is selected
            // here without the base class's handling.
            if (m_data->CstResolveQuiet(nullptr, 0, "PaperSize", "SpecifySize", &why) &&
                why.GetLevel() <= kLastQuietAction) {
                m_dspInfo->SetSelection(option);
                OnOptionSelected(option);
                message.PostRefresh();
                return 1;
            }
        }
    }
    return CComboBox::OnSelEndOk(message);
}

CIconicComboBox_PosterMode::~CIconicComboBox_PosterMode() { SetDspInfo(nullptr); }

bool CIconicComboBox_PosterMode::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CIconicComboBox::Initialize(toolTip) || m_data == nullptr) return false;
    BindPosterHandler(*this, m_data, m_window, m_handler, LayoutFeature());
    return true;
}

// ---- Dual-colour hue -------------------------------------------------------------------

void OffsetDualColorHueIcon(RECT& rect, int dpiX, int dpiY) {
    // Integer division drops the fraction: 13 right and 3 up at 96 dpi become 19 and 4 at 144 dpi.
    rect.left += 13 * dpiX / 96;
    rect.top += -3 * dpiY / 96;
}

void CIconicComboBox_DualColorHue::DrawItemIcon(DRAWITEMSTRUCT* item) {
    if (item == nullptr) return;
    DRAWITEMSTRUCT copy = *item;
    // Any shift the base makes while drawing lands in the copy, so it does not add to the one
    // below.
    CIconicComboBox::DrawItemIcon(&copy);
    // The row goes on where any iconic list's would.
    CIconicComboBox::OffsetItemIcon(item->rcItem);
}

void CIconicComboBox_DualColorHue::OffsetItemIcon(RECT& rect) {
    HDC dc = GetDC(m_window);
    // Without a device context 96 dpi leaves the offsets unscaled.
    const int dpiX = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    const int dpiY = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc != nullptr) ReleaseDC(m_window, dc);
    OffsetDualColorHueIcon(rect, dpiX, dpiY);
}

}  // namespace Zqpf
