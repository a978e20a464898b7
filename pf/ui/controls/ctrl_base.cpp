/*
 * Gives a dialog control its shared behaviour: it finds its windows through the layout, binds to a
 * feature, and keeps title, visibility, tool tip, help and opened dialogs in step with that
 * feature. After construction, `Initialize` or `InitializeOverHandler` must create `m_dspInfo`,
 * since names, states and texts are read from it. `Refresh` then collects what changed and passes
 * it to `Update`, which rewrites the title and reapplies the display state. All controls share one
 * bold title font, which lives as long as any control does. A separate base class routes a
 * window's messages to an object by means of window properties.
 */
#include "ui/controls/ctrl_base.h"

#include <algorithm>
#include <list>
#include <stdexcept>
#include <vector>

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/htmlhelp.h"
#include "platform/logfont.h"
#include "ui/controls/ctrl_menu.h"
#include "ui/controls/tool_tip.h"
#include "ui/dialogs/enter_url.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_creator.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/ui_command.h"

namespace Zqpf {

namespace {

// Counts constructed controls. The destructor that brings it back to zero frees the shared bold
// font.
std::atomic<LONG> g_liveControls{0};
// Read and written on the user-interface thread only.
HFONT g_boldTitleFont = nullptr;

// Layout kinds the tool-tip texts depend on.
constexpr LONG kKindStaticText = 5;
constexpr LONG kKindPushButton = 14;
constexpr LONG kKindMenuItem = 27;

}  // namespace

LONG CCtrlBase::GetInstanceCount() { return g_liveControls.load(); }
HFONT CCtrlBase::GetBoldTitleFont() { return g_boldTitleFont; }

// Resolves the element's own window and its title window separately, so a control may have either
// one without the other. Only the numeric id is used to find the dialog item; the library name
// that comes with it is ignored here.
CCtrlBase::CCtrlBase(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                     LONG titleSuffixId)
    : m_info(info), m_data(data), m_dialog(dialog), m_name(name), m_titleSuffixId(titleSuffixId) {
    std::u16string library;
    UINT id = 0;
    if (GetLayoutResourceId(data, name, "Resource", library, id)) {
        m_controlId = static_cast<int>(id);
        m_window = GetDlgItem(dialog, m_controlId);
    }
    if (GetLayoutResourceId(data, name, "Title", library, id)) {
        m_titleId = static_cast<int>(id);
        m_titleWindow = GetDlgItem(dialog, m_titleId);
    }
    // Counted last: if a layout lookup above throws, the destructor does not run, and the count
    // must not include this object.
    ++g_liveControls;
}

CCtrlBase::~CCtrlBase() {
    m_dspInfo.reset();
    // WM_SETFONT does not hand the font over to the window, so it has to be deleted here. Clearing
    // the handle lets a later control create a new one.
    if (--g_liveControls == 0 && g_boldTitleFont != nullptr) {
        DeleteObject(g_boldTitleFont);
        g_boldTitleFont = nullptr;
    }
}

// An element the layout does not know, whether reported by a false result or by an exception,
// gives an empty name. `IsFeatureAvailable` treats that as unavailable, so such a control ends up
// hidden.
std::string CCtrlBase::LayoutFeature() {
    std::string feature;
    if (m_data == nullptr) return feature;
    try {
        if (!m_data->GetLayoutFeature(m_name, feature)) feature.clear();
    } catch (const std::invalid_argument&) {
        feature.clear();
    }
    return feature;
}

// Asks for the feature held in `m_dspInfo`, so the name is empty before initialization. An
// attribute that exists without values gives true and an empty string; on false, `value` is left
// untouched.
bool CCtrlBase::FeatureAttribute(const std::string& keyword, std::string& value) {
    if (m_data == nullptr) return false;
    std::vector<std::string> values;
    if (m_data->GetFeatureDDAttribute(GetFeatureName(), keyword, values) != S_OK) return false;
    value = values.empty() ? std::string() : values.front();
    return true;
}

bool CCtrlBase::Initialize(CToolTip* toolTip) {
    // Once the feature info exists, further calls return true without adding the tool again or
    // checking availability again.
    if (m_dspInfo) return true;
    m_dspInfo = CDspInfo::Create(m_data, LayoutFeature());
    if (toolTip != nullptr && m_window != nullptr) toolTip->AddTool(m_window);
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, m_window);
        ShowState(kShowHidden, m_titleWindow);
        return false;
    }
    return true;
}

// Unlike `Initialize`, this has no early return: each call replaces the feature info with one
// built over the given handler. False means that the feature is unavailable and both windows have
// been hidden.
bool CCtrlBase::InitializeOverHandler(ICstHandler* handler, CToolTip* toolTip) {
    SetDspInfo(CDspInfo::Create(m_data, LayoutFeature(), handler));
    if (toolTip != nullptr && m_window != nullptr) toolTip->AddTool(m_window);
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

// With a window given, only that one changes; with null, both the control and its title do. A
// disabled control stays visible but takes no input, while a hidden one is also disabled.
void CCtrlBase::ShowState(LONG state, HWND window) {
    const bool enable = state != kShowDisabled && state != kShowHidden;
    const int show = state == kShowHidden ? SW_HIDE : SW_SHOW;
    auto apply = [&](HWND target) {
        if (target == nullptr) return;
        ShowWindow(target, show);
        EnableWindow(target, enable ? TRUE : FALSE);
    };
    if (window != nullptr) {
        apply(window);
        return;
    }
    apply(m_window);
    apply(m_titleWindow);
}

void CCtrlBase::ApplyState() { ApplyStateTo(nullptr); }

void CCtrlBase::ApplyStateTo(HWND window) { ShowState(GetDisplayState(), window); }

// Id 0 stands for no control, so a query for 0 does not match a control whose resource was not
// found.
bool CCtrlBase::IsControlID(int id) const { return id != 0 && id == m_controlId; }

bool CCtrlBase::IsControlWindow(HWND window) const {
    return window != nullptr && window == m_window;
}

bool CCtrlBase::IsTitleWindow(HWND window) const {
    return window != nullptr && window == m_titleWindow;
}

// The flags are gathered before the value is updated, because gathering them may switch
// `m_dspInfo` to another feature, and the value must then come from that one.
int CCtrlBase::Refresh(CMsgInfo&) {
    const BYTE flags = GetChangeFlags();
    const bool valueChanged = m_dspInfo && m_dspInfo->UpdateValue();
    Update(flags, valueChanged);
    return 0;
}

// Bit 1 means the displayed feature changed, bit 2 its state, bit 4 the states of its options. For
// example, a changed state together with changed option states gives 6. The feature is checked
// first so that both state queries run against the current one.
BYTE CCtrlBase::GetChangeFlags() {
    BYTE flags = 0;
    if (IsDisplayChanged()) flags |= 1;
    if (m_dspInfo && m_dspInfo->UpdateState()) flags |= 2;
    if (m_dspInfo && m_dspInfo->UpdateOptionStates()) flags |= 4;
    return flags;
}

// Looks the feature up in the layout again on each refresh and hands it to the info, whose answer
// tells whether the display has to be rewritten.
bool CCtrlBase::IsDisplayChanged() {
    if (!m_dspInfo) return false;
    return m_dspInfo->SetFeature(LayoutFeature());
}

// Text is rewritten only for bit 1, but any flag or a new value reaches `UpdateValue`. With flags
// 2, for instance, the title stays as it is and only the state is reapplied.
void CCtrlBase::Update(BYTE flags, bool valueChanged) {
    if ((flags & 1) != 0) UpdateText(flags, valueChanged);
    if (flags != 0 || valueChanged) UpdateValue();
}

void CCtrlBase::UpdateText(BYTE, bool) { UpdateTitle(); }

void CCtrlBase::UpdateValue() { ApplyState(); }

void CCtrlBase::UpdateTitle() {
    SetDlgItemTextW(m_dialog, GetTitleID(), GetTitleText().c_str());
    SetTitleFont();
}

// Builds the title as translated feature text plus the optional suffix. If the suffix cannot be
// loaded, the feature text is returned untranslated and without a suffix. The reference points to
// `m_text`, which the next title or tool-tip request overwrites, so copy it if it must last
// longer.
const std::u16string& CCtrlBase::GetTitleText() {
    const std::u16string name = GetFeatureText();
    std::u16string suffix;
    if (m_titleSuffixId != 0) {
        if (m_data == nullptr ||
            !m_data->LoadDescriptionString(static_cast<UINT>(m_titleSuffixId), suffix)) {
            m_text = name;
            return m_text;
        }
    }
    m_text = TranslateText(name) + suffix;
    return m_text;
}

std::u16string CCtrlBase::TranslateText(const std::u16string& text) {
    return SelectMessageVariant(m_name, text);
}

// The first bold title supplies the font that is copied at weight 700, and later titles of all
// controls reuse that copy. A title without a font of its own, or a failed creation, leaves the
// title as it is, and the next call tries again.
void CCtrlBase::SetTitleFont() {
    if (!IsTitleBold() || m_titleWindow == nullptr) return;
    if (g_boldTitleFont == nullptr) {
        auto font = reinterpret_cast<HFONT>(SendMessageW(m_titleWindow, WM_GETFONT, 0, 0));
        LOGFONTW logFont{};
        if (font == nullptr || GetObjectW(font, sizeof logFont, &logFont) != sizeof logFont) return;
        logFont.lfWeight = 700;
        g_boldTitleFont = CreateFontIndirectW(&logFont);
        if (g_boldTitleFont == nullptr) return;
    }
    SendMessageW(m_titleWindow, WM_SETFONT, reinterpret_cast<WPARAM>(g_boldTitleFont), 0);
}

// Bold is the default: only the exact value "True" turns it off, and a missing attribute or
// missing data manager keeps it on.
bool CCtrlBase::IsTitleBold() {
    std::string value;
    if (m_data == nullptr ||
        m_data->GetGlobalAttributeString("*SetTitleFont_NonBold:", value) != S_OK)
        return true;
    return value != "True";
}

// Availability is tested last and overrides everything else: a feature missing from the data
// manager's list is hidden whatever its own state or the user's permission.
LONG CCtrlBase::GetDisplayState() {
    LONG state = m_dspInfo ? m_dspInfo->GetState() : kShowNormal;
    if (m_info != nullptr && !m_info->HasPermission()) state = LimitStateByAccess(state);
    if (!IsFeatureAvailable()) return kShowHidden;
    return state;
}

// Applied when the user lacks permission. States from `kShowDisabled` upward pass unchanged, so
// this never makes a control more usable. Lower ones become disabled, except on a sheet of kind 2
// when the feature's data type is "EXTERNAL", or is "EXTERNAL_PRINTERDATA" with the property
// "DEVICE_COMMUNICATION".
LONG CCtrlBase::LimitStateByAccess(LONG state) {
    if (state >= kShowDisabled) return state;
    if (m_info == nullptr || m_info->GetSheetKind() != 2) return kShowDisabled;
    std::string storage;
    if (FeatureAttribute("*OEMDataType:", storage)) {
        if (storage == "EXTERNAL") return state;
        std::string property;
        if (storage == "EXTERNAL_PRINTERDATA" && FeatureAttribute("*FeatureProperty:", property) &&
            property == "DEVICE_COMMUNICATION")
            return state;
    }
    return kShowDisabled;
}

// The name must match an entry of the feature list exactly. The list is fetched anew on each call,
// so a feature that comes or goes is noticed the next time the display state is computed.
bool CCtrlBase::IsFeatureAvailable() {
    const std::string feature = LayoutFeature();
    if (feature.empty() || m_data == nullptr) return false;
    std::list<std::string> features;
    if (m_data->GetFeatureNameVector(features) != S_OK) return false;
    return std::find(features.begin(), features.end(), feature) != features.end();
}

void CCtrlBase::SetDspInfo(std::unique_ptr<CDspInfo> info) { m_dspInfo = std::move(info); }

std::string CCtrlBase::GetFeatureName() const {
    return m_dspInfo ? m_dspInfo->GetFeatureName() : std::string();
}

LONG CCtrlBase::GetFeatureState() const { return m_dspInfo ? m_dspInfo->GetState() : 0; }

std::u16string CCtrlBase::GetFeatureText() const {
    return m_dspInfo ? m_dspInfo->GetDisplayName() : std::u16string();
}

// Chooses between the plain feature text and the full title, which may carry a suffix, by layout
// kind and feature. A combo box (kind 9) for "Units" shows the feature text, while one for another
// feature shows the title. Static text outside the listed features gets an empty tip.
int CCtrlBase::OnToolTipText(CMsgInfo& message) {
    const std::string feature = GetFeatureName();
    LONG kind = 0;
    try {
        kind = m_data != nullptr ? m_data->GetLayoutTypeID(m_name) : 0;
    } catch (const std::invalid_argument&) {
        kind = 0;
    }
    std::u16string chosen;
    if (kind == kKindStaticText) {
        if (IsOneOf(feature,
                    {"BiFoldSingleTitle", "BiFoldMultipleTitle", "CTriFoldSingleTitle",
                     "ZTriFoldSingleTitle", "2StapleTitle", "4StapleTitle", "PrintPositionTitle"}))
            chosen = GetTitleText();
    } else if ((kind >= 9 && kind <= 13) || kind == 15 || kind == 18 || kind == 19 || kind == 24 ||
               kind == 25) {
        chosen =
            IsOneOf(feature, {"BookletFinishing", "BookletLayout", "BindEdge", "Divide", "Units"})
                ? GetFeatureText()
                : GetTitleText();
    } else if (kind == kKindPushButton || kind == kKindMenuItem) {
        chosen = IsOneOf(feature, {"OK", "Cancel", "Defaults", "DefaultAll", "Help"})
                     ? GetFeatureText()
                     : GetTitleText();
    } else {
        chosen = GetFeatureText();
    }
    // The text is kept in a member because the notification receives only a pointer, which is read
    // after this method has returned. A local string would be gone by then.
    m_text = RemoveMnemonicMarks(TranslateText(chosen));
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(message.GetLParam());
    if (info != nullptr && message.GetMessage() == WM_NOTIFY)
        info->lpszText = const_cast<LPWSTR>(m_text.c_str());
    return 0;
}

bool CCtrlBase::IsToolTipEnabled() {
    std::string value;
    if (m_data == nullptr || m_data->GetOptionString("pfsst_UseToolTip", value) != S_OK)
        return true;
    return value != "Off";
}

// A mark in the title decides alone: "&Copies" gives "C", and a trailing mark gives nothing.
// Without one, the usable options supply the keys, up to the first that has no mark: "&Left",
// "&Right", "None", "&Top" gives "LR". Disabled and hidden options are skipped and do not end the
// search.
std::string CCtrlBase::GetAccessKeys() {
    if (!m_dspInfo) return {};
    const LONG state = m_dspInfo->GetState();
    if (state == kShowDisabled || state == kShowHidden) return {};
    const std::u16string title = TranslateText(m_dspInfo->GetDisplayName());
    const size_t amp = title.find(u'&');
    if (amp != std::u16string::npos) {
        return amp + 1 < title.size() ? WideToUtf8(title.substr(amp + 1, 1)) : std::string();
    }
    std::string keys;
    const DWORD count = m_dspInfo->GetOptionCount();
    for (DWORD i = 0; i < count; ++i) {
        const LONG optionState = m_dspInfo->GetOptionState(i);
        if (optionState == kShowDisabled || optionState == kShowHidden) continue;
        const std::u16string text = TranslateText(m_dspInfo->GetOptionDisplayName(i));
        const size_t mark = text.find(u'&');
        if (mark == std::u16string::npos || mark + 1 >= text.size()) break;
        keys += WideToUtf8(text.substr(mark + 1, 1));
    }
    return keys;
}

std::string CCtrlBase::GetHelpTopic(CMsgInfo&) {
    if (m_data == nullptr) return {};
    std::vector<std::string> topic;
    try {
        m_data->GetLayoutAttrID(topic, "*HelpTopic:", m_name);
    } catch (const std::invalid_argument&) {
        return {};
    }
    return topic.empty() ? std::string() : topic.front();
}

// Joins help file and topic in the form HTML Help expects, so "a.chm" and "/b.htm" become
// "a.chm::/b.htm". An empty topic opens nothing.
void CCtrlBase::ShowHelpTopic(const std::string& topic) {
    if (topic.empty() || m_info == nullptr) return;
    std::u16string path;
    if (!m_info->GetHelpFile(path)) path.clear();
    path += u"::";
    path += Utf8ToWide(topic);
    HtmlHelpW(HelpCaller(), path.c_str(), HH_DISPLAY_TOPIC, 0);
}

// A set hot-key flag is used up by one call: it is reset, the focus goes to this control and no
// help opens. The next call shows the topic unless the flag has been set again.
int CCtrlBase::OnHelp(CMsgInfo& message) {
    std::string down;
    if (m_data != nullptr && m_data->GetOptionString("IsHelpHotKeyDown", down) == S_OK &&
        down == "True") {
        m_data->SetOptionString("IsHelpHotKeyDown", "False");
        SetFocus(m_window);
        return 0;
    }
    ShowHelpTopic(GetHelpTopic(message));
    return 0;
}

// The context menu of help topics belongs to the menu classes; until they
// are there a right click shows nothing.
int CCtrlBase::OnContextMenu(CMsgInfo& message) {
    // The topic is needed first, because the menu is built around it; a control without one
    // returns 0 and no menu is created.
    const std::string topic = GetHelpTopic(message);
    if (topic.empty()) return 0;
    CContextMenu menu(m_info, m_data, m_dialog, "MN_ContextMenu", topic);
    menu.CreateEntries();
    // The coordinates are signed: on a monitor left of or above the primary one they are negative,
    // and plain word extraction would turn them into large positive values.
    const POINT point{GET_X_LPARAM(message.GetLParam()), GET_Y_LPARAM(message.GetLParam())};
    return menu.TrackAndDispatch(point) ? 1 : 0;
}

bool CCtrlBase::GetAction(std::string& action) {
    if (m_data == nullptr) return true;
    std::vector<std::string> values;
    if (m_data->GetFeatureDDAttribute(GetFeatureName(), "*Action:", values) != S_OK) return true;
    if (values.empty()) return false;
    action = values.front();
    return true;
}

// The text must be compared as well, because `GetAction` also returns true when it could not read
// the attribute and left `action` empty.
bool CCtrlBase::HasOpenAction() {
    std::string action;
    return GetAction(action) && (action == "OpenDialog" || action == "OpenMenu");
}

// Acts only on an option whose action has at least two values, the first being "OpenDialog" and
// the second the dialog's name. Anything else returns 0; otherwise the result of the dialog
// command is returned.
int CCtrlBase::OnOptionSelected(DWORD index) {
    if (m_data == nullptr || !m_dspInfo) return 0;
    std::vector<std::string> values;
    if (m_data->GetOptionDDAttribute(GetFeatureName(), m_dspInfo->GetOptionKeyword(index),
                                     "*Action:", values) != S_OK)
        return 0;
    if (values.size() < 2 || values[0] != "OpenDialog") return 0;
    return static_cast<int>(OpenDialog(values[1]));
}

// The command is chosen by the dialog's exact name, with a general one for the rest. Each command
// gets a bare pointer while `dialog` keeps ownership, so the command has to finish inside this
// method. Without a `m_info` the dialog is created as if permission were given.
LONG CCtrlBase::OpenDialog(const std::string& name) {
    CDspCreator creator;
    std::unique_ptr<CDspDlg> dialog;
    try {
        dialog.reset(creator.CreateDialog(
            m_info, m_data, m_info != nullptr ? m_info->HasPermission() : true, name));
    } catch (const std::invalid_argument&) {
        // A dialog the layout does not hold opens nothing.
        return 0;
    }
    if (!dialog) return 0;
    dialog->SetParentWindow(m_dialog);
    if (name == "DLG_D002_SecurePrint" || name == "DLG_D003_SamplePrint" ||
        name == "DLG_D047_CreateBackgroundForm") {
        CUICmd_OpenDlg_JobType command(dialog.get(), m_data, name);
        return command.Execute();
    }
    if (name == "DLG_D052_CustomForm" || name == "DLG_D007_AdvancedPaperSelection") {
        CUICmd_OpenDlg_CustomPaperSize command(dialog.get(), m_data, m_window);
        return command.Execute();
    }
    if (name == "DLG_D075_EnterURL") {
        CUICmd_OpenDlg_SpecifyURL command(dialog.get(), m_data);
        return command.Execute();
    }
    CUICmd_OpenDlg command(dialog.get(), m_data);
    return command.Execute();
}

// Positive `dx` and `dy` move the window left and up, because they are subtracted. The units are
// whole pixels, cut off before multiplying: at 96 dpi an average character width of 7 gives 7 / 4
// = 1, so a `dx` of 10 moves it 10 pixels.
void CCtrlBase::OffsetWindow(int dx, int dy, HWND window) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return;
    // `GetWindowRect` gives screen coordinates, but `MoveWindow` places a child relative to its
    // parent's client area. Without this mapping the window would jump by the dialog's own
    // position.
    MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&rect), 2);
    HDC dc = GetDC(m_dialog);
    TEXTMETRICW metrics{};
    const BOOL measured = GetTextMetricsW(dc, &metrics);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(m_dialog, dc);
    if (!measured) return;
    const int unitX = MulDiv(metrics.tmAveCharWidth, dpi, 96) / 4;
    const int unitY = MulDiv(metrics.tmHeight, dpi, 96) / 8;
    MoveWindow(window, rect.left - dx * unitX, rect.top - dy * unitY, rect.right - rect.left,
               rect.bottom - rect.top, TRUE);
}

// Compares widths only, and strictly: text exactly as wide as the client area counts as not
// fitting. At most 255 characters are measured, since the buffer also holds the terminator.
bool CCtrlBase::IsTextFitting(HWND window) {
    WCHAR text[256] = {};
    const int length = GetWindowTextW(window, text, 256);
    HDC dc = GetDC(window);
    RECT measured{};
    DrawTextW(dc, text, length, &measured, DT_CALCRECT);
    ReleaseDC(window, dc);
    RECT client{};
    GetClientRect(window, &client);
    return measured.right - measured.left < client.right - client.left;
}

// ---- Subclassing ------------------------------------------------------------------------

CSubClassBase::~CSubClassBase() { Detach(); }

bool CSubClassBase::Attach(HWND window) {
    if (window == nullptr) return false;
    m_window = window;
    // Set before the procedure is replaced, so that the first message to arrive there already
    // finds its object.
    SetPropW(window, kSubClassProperty, reinterpret_cast<HANDLE>(this));
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    // If the shared procedure is already in place it must not be installed again: it would be
    // recorded as its own predecessor, and forwarding a message would never end.
    if (current != &CSubClassBase::SubClassWindowProc) {
        m_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubClassBase::SubClassWindowProc)));
        SetPropW(window, kSubClassPreviousProperty, reinterpret_cast<HANDLE>(m_previous));
    }
    return true;
}

// Does nothing to a window that no longer exists or that now belongs to another object. If another
// procedure has been installed above the shared one, the chain is left alone and only the object
// property goes; the stored predecessor stays, so that messages can still be passed on.
void CSubClassBase::Detach() {
    HWND window = m_window;
    m_window = nullptr;
    if (window == nullptr || !IsWindow(window)) return;
    if (GetPropW(window, kSubClassProperty) != reinterpret_cast<HANDLE>(this)) return;
    RemovePropW(window, kSubClassProperty);
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (current == &CSubClassBase::SubClassWindowProc && m_previous != nullptr) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
        RemovePropW(window, kSubClassPreviousProperty);
    }
}

LRESULT CSubClassBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_previous != nullptr) return CallWindowProcW(m_previous, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Finds the object through the window property, since a window procedure has no `this`.
LRESULT CSubClassBase::SubClassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* object = reinterpret_cast<CSubClassBase*>(GetPropW(window, kSubClassProperty));
    if (object == nullptr) {
        // Its object is gone while another procedure sits above this one:
        // the messages go on to the procedure it replaced.
        auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kSubClassPreviousProperty));
        // WM_NCDESTROY is the last message a window receives, so the property is removed here; the
        // predecessor was read beforehand and still gets the message.
        if (message == WM_NCDESTROY) RemovePropW(window, kSubClassPreviousProperty);
        if (previous != nullptr) return CallWindowProcW(previous, window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const LRESULT result = object->WindowProc(window, message, wParam, lParam);
    // The object has handled WM_DESTROY by now and is unhooked here, so its later destructor finds
    // no window to detach. It is read again after `WindowProc`, so it must not delete itself while
    // handling this message.
    if (message == WM_DESTROY && object->m_window != nullptr) {
        if (object->m_previous != nullptr)
            SetWindowLongPtrW(object->m_window, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(object->m_previous));
        RemovePropW(object->m_window, kSubClassProperty);
        RemovePropW(object->m_window, kSubClassPreviousProperty);
        object->m_window = nullptr;
    }
    return result;
}

// The desktop is used as the caller so that the help window is not tied to the dialog, above which
// HTML Help would otherwise keep it.
HWND HelpCaller() { return GetDesktopWindow(); }

// The custom name is stored under the option's name plus a suffix, so "Tray1" is looked up as
// "Tray1_CustomName". An empty entry counts as none, and `name` changes only on success, so a
// caller can fill in a default first.
bool GetCustomOptionName(IDataMgr* data, const std::string& option, std::u16string& name) {
    if (data == nullptr) return false;
    std::u16string text;
    if (data->GetOptionW(option + "_CustomName", text) != S_OK || text.empty()) return false;
    name = text;
    return true;
}

}  // namespace Zqpf
