#include "ui/dialogs/enter_url.h"

#include "framework/devicemodel/data_mgr.h"
#include "platform/dialog.h"
#include "ui/controls/tool_tip.h"
#include "ui/docevent/fax_library_proxy.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/tab_controls.h"

namespace Zqpf {

namespace {

constexpr LONG kActionDimOut = 8;

bool HasURL(IDataMgr* data) {
    std::u16string address;
    return data != nullptr && data->GetOptionW("SpecifyURL", address) == S_OK && !address.empty();
}

}  // namespace

// ---- The address ------------------------------------------------------------------------

int CEditBox_URL::OnUpdate(CMsgInfo& message) {
    CEditBox::OnUpdate(message);
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(m_data, "BTN_D075_OK", "Resource", library, id)) return 1;
    HWND ok = GetDlgItem(m_dialog, static_cast<int>(id));
    if (ok == nullptr) return 1;
    EnableWindow(ok, GetWindowText().empty() ? FALSE : TRUE);
    return 1;
}

LONG CCstHandler_URLOk::GetFeatureState(const std::string& feature) {
    if (!HasURL(m_data)) return kActionDimOut;
    return CCstHandler_Override::GetFeatureState(feature);
}

CButton_URLOk::~CButton_URLOk() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CButton_URLOk::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    m_handler = std::make_unique<CCstHandler_URLOk>(m_data->GetCstHandler(), m_data);
    return InitializeOverHandler(m_handler.get(), toolTip);
}

void SwitchBrowserOffWithoutURL(IDataMgr* data) {
    if (data == nullptr || HasURL(data)) return;
    ApplyConfirmedChange(data, "LaunchWebBrowser", "Off", false);
}

void CUICmd_OpenDlg_SpecifyURL::AfterCancel() { SwitchBrowserOffWithoutURL(m_data); }

// ---- Creep ---------------------------------------------------------------------------

LONG CCstHandler_CreepSettingUnits::GetFeatureState(const std::string& feature) {
    if (Is("Creep", "Off")) return kActionDimOut;
    return CCstHandler_Override::GetFeatureState(feature);
}

bool CComboBox_CreepPaperType::Initialize(CToolTip* toolTip) {
    m_normalRead =
        m_data != nullptr && m_data->GetOptionInt("NormalPaperCreepSize", &m_normal) == S_OK;
    m_thickRead =
        m_data != nullptr && m_data->GetOptionInt("ThickPaperCreepSize", &m_thick) == S_OK;
    return CComboBox::Initialize(toolTip);
}

void CComboBox_CreepPaperType::ApplyCreepSize() {
    if (m_data == nullptr) return;
    const std::string feature = GetFeatureName();
    std::string type;
    if (feature.empty() || m_data->GetOptionString(feature, type) != S_OK) return;
    if (type == "Normal" && m_normalRead) m_data->SetOptionInt("CreepSize", m_normal);
    if (type == "Thick" && m_thickRead) m_data->SetOptionInt("CreepSize", m_thick);
}

void CComboBox_CreepPaperType::ApplyState() {
    ApplyCreepSize();
    CComboBox::ApplyState();
}

int CComboBox_CreepPaperType::OnSelEndOk(CMsgInfo& message) {
    const int result = CComboBox::OnSelEndOk(message);
    ApplyCreepSize();
    return result;
}

LONG RoundLimitOutward(LONG limit, LONG scale, int places) {
    int digits = 0;
    for (LONG rest = scale; rest >= 10; rest /= 10) ++digits;
    if (places >= digits || limit == 0) return limit;
    LONG step = 1;
    for (int i = 0; i < digits - places - 1; ++i) step *= 10;
    if (limit >= 1) return limit + 5 * step;
    if (limit < 0) return limit - 5 * step;
    return limit;
}

void CSpinEditBox_CreepMarginSize::GetRange(LONG& maximum, LONG& minimum) {
    CSpinEditBox_Decimal::GetRange(maximum, minimum);
    maximum = RoundLimitOutward(maximum, GetDivisor(), GetDecimalDigits());
    minimum = RoundLimitOutward(minimum, GetDivisor(), GetDecimalDigits());
}

// ---- The fax tab's phone-book button -----------------------------------------------------

CButton_FaxExeTool::CButton_FaxExeTool(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                       const std::string& name, const std::string& display)
    : CButton_DOT(info, data, dialog, name, display),
      m_fax(std::make_unique<CDFaxHandlerProxy>(info, data)) {}

CButton_FaxExeTool::~CButton_FaxExeTool() = default;

int CButton_FaxExeTool::OnCommand(CMsgInfo& message) {
    const FaxLibraryTable* table = m_fax ? m_fax->GetTable() : nullptr;
    if (table != nullptr && table->uiPhonebook != nullptr && m_fax->SetHelpFax() != 0) {
        std::u16string folder;
        m_fax->PrepareFaxFolder(folder);
        if (!folder.empty()) {
            const std::u16string copy = folder;
            table->uiPhonebook(m_dialog, copy.c_str());
        }
    }
    return CButton_DOT::OnCommand(message);
}

}  // namespace Zqpf
