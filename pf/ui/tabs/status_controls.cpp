#include "ui/tabs/status_controls.h"

#include <new>
#include <stdexcept>

#include "framework/constraint/constraint_rule.h"
#include "framework/devicemodel/data_mgr.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/paint.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/favorite_command.h"
#include "ui/tabs/main_tabs.h"

namespace Zqpf {

namespace {

void LaunchStatusProgram(IDataMgr* data) {
    CBidiExe bidi;
    if (bidi.Initialize(data)) (void)bidi.Launch(true);
}

// Moves the window (and the title when asked) by the no-finisher offset.
void ApplyNoFinisherOffset(CCtrlBase& control, IDataMgr* data, bool withTitle) {
    NoFinisherOffset offset;
    if (!GetNoFinisherOffset(data, offset)) return;
    control.OffsetWindow(offset.horizontal, offset.vertical, control.GetWindow());
    if (withTitle && control.GetTitleWindow() != nullptr)
        control.OffsetWindow(offset.horizontal, offset.vertical, control.GetTitleWindow());
}

}  // namespace

// ---- The printer-status button ----------------------------------------------------------

CButton_PrinterStatus* NewPrinterStatusButton(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                              const std::string& name, const std::string& display) {
    return new (std::nothrow) CButton_PrinterStatus(info, data, dialog, name, display);
}

int CButton_PrinterStatus::OnCommand(CMsgInfo& message) {
    if (GetFeatureName() == "InvokeBidi") {
        LaunchStatusProgram(m_data);
    }
    // The device's own web page needs its network address read back from
    // the device; without that read nothing opens and nothing is shown.
    if (GetWindow() != nullptr) SetFocus(GetWindow());
    return CButton::OnCommand(message);
}

// ---- The link picture --------------------------------------------------------------------

CActionBitmap_BidiLink::~CActionBitmap_BidiLink() {
    if (GetWindow() != nullptr) KillTimer(GetWindow(), kTimerId);
    m_subclass.Detach();
}

bool CActionBitmap_BidiLink::Initialize(CToolTip* toolTip) {
    std::string value;
    if (m_watcher == nullptr && m_data != nullptr &&
        m_data->GetOptionString("BiDirectionalCommunication", value) == S_OK && value == "On") {
        m_watcher = std::make_unique<BidiKeyReference>();
        m_watcher->printer = m_data->GetPrinterHandle();
        if (GetWindow() != nullptr) {
            m_subclass.Attach(GetWindow());
            SetTimer(GetWindow(), kTimerId, kPollMilliseconds, nullptr);
        }
    }
    return CStaticControl::Initialize(toolTip);
}

void CActionBitmap_BidiLink::OnWindowMessage(UINT message, WPARAM, LPARAM) {
    if (message != WM_TIMER || m_watcher == nullptr) return;
    DWORD state = 0;
    if (!ReadPrinterUserDword(m_watcher->printer, m_watcher->subKey, u"BidiLink", state)) state = 0;
    m_linkState = state;
    if (GetDlgWindow() != nullptr)
        PostMessageW(GetDlgWindow(), kRefreshMessage, static_cast<WPARAM>(GetControlID()), 0);
}

int CActionBitmap_BidiLink::Refresh(CMsgInfo& message) {
    const int result = CStaticControl::Refresh(message);
    ShowState(m_linkState == 1 ? kShowNormal : kShowHidden, GetWindow());
    return result;
}

int CActionBitmap_BidiLink::OnClick(CMsgInfo&) {
    LaunchStatusProgram(m_data);
    return 1;
}

LRESULT CActionBitmap_BidiLink::Subclass::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam) {
    m_owner.OnWindowMessage(message, wParam, lParam);
    return CSubClassBase::WindowProc(window, message, wParam, lParam);
}

// ---- The output combo boxes --------------------------------------------------------------

bool CComboBox_OutputColor::Initialize(CToolTip* toolTip) {
    if (!HasDspInfo()) ApplyNoFinisherOffset(*this, m_data, true);
    return CComboBox::Initialize(toolTip);
}

// ---- The load-settings button ------------------------------------------------------------

LONG CCstHandler_OpenLoadSetting::GetFeatureState(const std::string& feature) {
    const LONG state = CCstHandler_Override::GetFeatureState(feature);
    HANDLE printer = m_data != nullptr ? m_data->GetPrinterHandle() : nullptr;
    if (printer != nullptr && LoadFavoriteRegInfo(printer).GetNames().empty())
        return kCstActionDimout;
    return state;
}

CButton_OpenLoadSetting::~CButton_OpenLoadSetting() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CButton_OpenLoadSetting::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data != nullptr) {
        m_handler = std::make_unique<CCstHandler_OpenLoadSetting>(m_data, m_data->GetCstHandler());
        std::string feature;
        try {
            if (!m_data->GetLayoutFeature(GetName(), feature)) feature.clear();
        } catch (const std::invalid_argument&) {
            feature.clear();
        }
        SetDspInfo(CDspInfo::Create(m_data, feature, m_handler.get()));
    }
    if (toolTip != nullptr && GetWindow() != nullptr) toolTip->AddTool(GetWindow());
    ApplyNoFinisherOffset(*this, m_data, false);
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, GetWindow());
        return false;
    }
    return true;
}

}  // namespace Zqpf
