/*
 * Runs the tab controls that start something outside the driver, or whose look depends on it.
 * Clicks lead to the status program, to a web page built from the address the device reports, or
 * to the site behind the logo. The link picture is driven by a window timer: each tick reads a
 * registry value into m_linkState and posts a refresh to the dialog, and both Refresh and
 * GetDisplayState take the picture's visibility from that stored state. The combo boxes and the
 * load-settings button apply their offset in Initialize, before a missing feature hides them.
 */
#include "ui/tabs/status_controls.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "framework/base/text_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/paint.h"
#include "platform/shell.h"
#include "ui/dialogs/about_box.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/adc_info_control.h"
#include "ui/tabs/favorite_command.h"
#include "ui/tabs/main_tabs.h"

namespace Zqpf {

namespace {

void LaunchStatusProgram(IDataMgr* data) {
    CBidiExe bidi;
    // Launch runs only after Initialize has succeeded; its result is dropped, so a failed start is
    // silent.
    if (bidi.Initialize(data)) (void)bidi.Launch(true);
}

// Moves the window (and the title when asked) by the no-finisher offset.
void ApplyNoFinisherOffset(CCtrlBase& control, IDataMgr* data, bool withTitle) {
    NoFinisherOffset offset;
    // Without an offset for this model the control stays where the layout put it.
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
    } else {
        // The device's own web page; an address that cannot be read opens
        // nothing and shows nothing.
        std::string address;
        if (ReadDeviceAddress(address)) {
            const std::u16string page = DeviceWebPageAddress(address);
            if (!page.empty())
                ShellExecuteW(m_dialog, u"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        }
    }
    // The focus returns to the button whichever branch ran, and the base action follows even when
    // nothing could be opened.
    if (GetWindow() != nullptr) SetFocus(GetWindow());
    return CButton::OnCommand(message);
}

bool CButton_PrinterStatus::ReadDeviceAddress(std::string& address) {
    if (m_data == nullptr) return false;
    CADCInfomationControl readBack(m_dialog, m_data);
    std::string read;
    // The caller's string is written only on success; a failed run or an empty answer leaves it as
    // it was.
    if (readBack.Run(kAdcModeAddress, read) != kAdcRunSuccess || read.empty()) return false;
    address = read;
    return true;
}

std::u16string DeviceWebPageAddress(const std::string& address) {
    if (address.empty() || !IsPlausibleDeviceAddress(address)) return {};
    std::string host = address;
    const size_t colons = static_cast<size_t>(std::count(host.begin(), host.end(), ':'));
    const bool bracketed = host.front() == '[';
    // An opening bracket without its closing one, or the reverse, names no host.
    if (bracketed != (host.back() == ']')) return {};
    if (bracketed) {
        if (colons == 0) return {};
    } else if (colons > 1) {
        // An IPv6 address: its colons would read as a port.
        host = "[" + host + "]";
    }
    // A zone index is written "%25" inside a web address.
    std::string escaped;
    // The zone's percent sign is escaped after the brackets are set, so a host ending in "%4"
    // becomes "%254" inside them. A host with a single colon and no brackets passes unchanged, its
    // colon read as the start of a port.
    for (char c : host) {
        if (c == '%')
            escaped += "%25";
        else
            escaped += c;
    }
    return u"http://" + Utf8ToWide(escaped) + u"/";
}

// ---- The link picture --------------------------------------------------------------------

CActionBitmap_BidiLink::~CActionBitmap_BidiLink() {
    // The timer runs only while the watcher exists.
    if (m_watcher != nullptr) {
        m_watcher.reset();
        if (GetWindow() != nullptr) KillTimer(GetWindow(), kTimerId);
    }
}

bool CActionBitmap_BidiLink::Initialize(CToolTip* toolTip) {
    std::string value;
    // An existing watcher skips the whole block, so a second call neither replaces it nor sets the
    // timer again.
    if (m_watcher == nullptr && m_data != nullptr &&
        m_data->GetOptionString("BiDirectionalCommunication", value) == S_OK && value == "On") {
        m_watcher = std::make_unique<BidiKeyReference>();
        m_watcher->printer = m_data->GetPrinterHandle();
        if (GetWindow() != nullptr) {
            // The timer's messages reach the picture through its window
            // procedure.
            SubclassWindow();
            SetTimer(GetWindow(), kTimerId, kPollMilliseconds, nullptr);
        }
    }
    return CActionBitmap::Initialize(toolTip);
}

LRESULT CActionBitmap_BidiLink::OnWindowMessage(CMsgInfo& message) {
    if (message.GetMessage() == WM_TIMER && m_watcher != nullptr) {
        DWORD state = 0;
        // A value that cannot be read counts as 0, which hides the picture instead of keeping an
        // old "live" state.
        if (!ReadPrinterUserDword(m_watcher->printer, m_watcher->subKey, u"BidiLink", state))
            state = 0;
        m_linkState = state;
        // Every tick posts this, changed state or not. The dialog gets the control's identifier
        // and the refresh happens later, outside the timer message.
        if (GetDlgWindow() != nullptr)
            PostMessageW(GetDlgWindow(), kRefreshMessage, static_cast<WPARAM>(GetControlID()), 0);
    }
    return CActionBitmap::OnWindowMessage(message);
}

int CActionBitmap_BidiLink::Refresh(CMsgInfo& message) {
    const int result = CActionBitmap::Refresh(message);
    // This comes after the base refresh so that the link state has the last word on visibility.
    ShowState(m_linkState == 1 ? kShowNormal : kShowHidden, GetWindow());
    return result;
}

LONG CActionBitmap_BidiLink::GetDisplayState() {
    if (m_linkState != 1) return kShowHidden;
    return CActionBitmap::GetDisplayState();
}

int CActionBitmap_BidiLink::OnBitmapClick(CMsgInfo&) {
    LaunchStatusProgram(m_data);
    return 1;
}

// ---- The maker's logo --------------------------------------------------------------------

LONG CActionBitmap_Corporation::GetBitmapID() {
    std::vector<std::string> values;
    if (!FeatureValues("*Bitmap:", values) || values.empty()) return 0;
    // A bare decimal number, or the number of a "<libraries>=<number>"
    // reference.
    const std::string& digits = values.size() >= 2 && !values[1].empty() ? values[1] : values[0];
    // Five digits at most keep the sum below 100000, so it cannot overflow; the last check then
    // turns 65536 and above into 0, while 65535 still passes.
    if (digits.empty() || digits.size() > 5) return 0;
    LONG id = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        id = id * 10 + (c - '0');
    }
    return id <= 0xFFFF ? id : 0;
}

int CActionBitmap_Corporation::OnActivate(CMsgInfo& message) {
    const int result = CActionBitmap::OnActivate(message);
    const LONG id = GetBitmapID();
    if (id == 0 || GetWindow() == nullptr) return result;
    // The bitmap is loaded only to measure it and is deleted below once the window has its size.
    HBITMAP bitmap = LoadBitmapResource(FindBitmapModule(id), id);
    if (bitmap == nullptr) return result;
    BITMAP info{};
    // The position zeros are ignored because of SWP_NOMOVE; only width and height change.
    if (GetObjectW(bitmap, sizeof info, &info) == sizeof info && info.bmWidth > 0 &&
        info.bmHeight > 0)
        SetWindowPos(GetWindow(), nullptr, 0, 0, info.bmWidth, info.bmHeight,
                     SWP_NOMOVE | SWP_NOZORDER);
    DeleteObject(bitmap);
    return result;
}

int CActionBitmap_Corporation::OnBitmapClick(CMsgInfo&) {
    return OpenCorporationWebSite(m_data, m_dialog);
}

// ---- The output combo boxes --------------------------------------------------------------

bool CComboBox_OutputColor::Initialize(CToolTip* toolTip) {
    // A box that already has its display information skips the offset, which would otherwise move
    // it a second time.
    if (HasDspInfo()) return CComboBox::Initialize(toolTip);
    ApplyNoFinisherOffset(*this, m_data, true);
    if (IsFeatureAvailable()) return CComboBox::Initialize(toolTip);
    // A model without the feature shows neither the box nor its title.
    ShowState(kShowHidden, nullptr);
    return false;
}

// ---- The load-settings button ------------------------------------------------------------

LONG CCstHandler_OpenLoadSetting::GetFeatureState(const std::string& feature) {
    const LONG state = CCstHandler_Override::GetFeatureState(feature);
    HANDLE printer = m_data != nullptr ? m_data->GetPrinterHandle() : nullptr;
    // The stored favourites are read again on each call, so the state follows a favourite saved or
    // deleted meanwhile. With at least one name, or without a printer handle, the wrapped
    // handler's state stands.
    if (printer != nullptr && LoadFavoriteRegInfo(printer).GetNames().empty())
        return kCstActionDimout;
    return state;
}

CButton_OpenLoadSetting::~CButton_OpenLoadSetting() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CButton_OpenLoadSetting::Initialize(CToolTip* toolTip) {
    // A repeated call stops here, before the offset could be added twice.
    if (HasDspInfo()) return true;
    if (m_data != nullptr) {
        m_handler = std::make_unique<CCstHandler_OpenLoadSetting>(m_data, m_data->GetCstHandler());
        std::string feature;
        try {
            if (!m_data->GetLayoutFeature(GetName(), feature)) feature.clear();
        } catch (const std::invalid_argument&) {
            // An identifier the layout refuses by throwing is treated like one without a feature:
            // the name is empty.
            feature.clear();
        }
        // The display information gets a bare pointer to the handler, so m_handler must exist
        // before this call and outlive the result.
        SetDspInfo(CDspInfo::Create(m_data, feature, m_handler.get()));
    }
    if (toolTip != nullptr && GetWindow() != nullptr) toolTip->AddTool(GetWindow());
    ApplyNoFinisherOffset(*this, m_data, false);
    // Checked after SetDspInfo, since availability depends on the feature found above.
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, GetWindow());
        return false;
    }
    return true;
}

}  // namespace Zqpf
