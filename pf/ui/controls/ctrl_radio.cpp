/*
 * Shows one pick-one feature as a set of radio buttons and turns a click back into an option
 * choice. UpdateText builds m_buttons from the layout's child elements, and position i in that
 * list stands for option i in the labels, the checked state, the per-option state, the tips and
 * the clicks. UpdateValue and OnCommand therefore need UpdateText to have run, since Initialize
 * leaves the list empty. A click goes from OnCommand to the feature info and comes back as a
 * refresh, which sets the buttons from the feature's selection.
 */
#include "ui/controls/ctrl_radio.h"

#include <stdexcept>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/controls/tool_tip.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

// Size of szText in NMTTDISPINFOW, counted with the terminating null, so at most 79 characters of
// text fit.
constexpr size_t kToolTipBuffer = 80;

}  // namespace

CRadioButtons::~CRadioButtons() = default;

std::vector<std::string> CRadioButtons::Children() {
    std::vector<std::string> children;
    if (m_data == nullptr) return children;
    try {
        m_data->EnumLayout(m_name, children, false);
    } catch (const std::invalid_argument&) {
        // Drops any names gathered before the throw, so callers get either the complete group or
        // an empty one.
        children.clear();
    }
    return children;
}

int CRadioButtons::ChildItemId(const std::string& child) {
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(m_data, child, "Resource", library, id)) return 0;
    return static_cast<int>(id);
}

void CRadioButtons::HideButtons(const std::vector<std::string>& children) {
    for (const std::string& child : children) {
        const int id = ChildItemId(child);
        HWND button = id != 0 ? GetDlgItem(m_dialog, id) : nullptr;
        if (button != nullptr) {
            ShowState(kShowHidden, button);
        } else {
            // ShowState with no window acts on the group and its title.
            ShowState(kShowHidden, nullptr);
        }
    }
}

bool CRadioButtons::Initialize(CToolTip* toolTip) {
    CCtrlBase::Initialize(toolTip);
    const std::vector<std::string> children = Children();
    // Old windows and ids are dropped even when the feature turns out to be unavailable.
    m_buttons.clear();
    const bool available = IsFeatureAvailable();
    if (!available) {
        HideButtons(children);
        return false;
    }
    // The windows are looked up through the layout here because m_buttons has just been emptied.
    if (toolTip != nullptr) {
        for (const std::string& child : children) {
            const int id = ChildItemId(child);
            if (HWND button = id != 0 ? GetDlgItem(m_dialog, id) : nullptr)
                toolTip->AddTool(button);
        }
    }
    return true;
}

void CRadioButtons::UpdateText(BYTE, bool) {
    UpdateTitle();
    CMsgInfo none(0, 0, 0, nullptr);
    // A blank message makes the base class answer for the group itself; that topic serves each
    // child that names none.
    const std::string groupTopic = CCtrlBase::GetHelpTopic(none);
    m_buttons.clear();
    for (const std::string& child : Children()) {
        Button button;
        button.id = ChildItemId(child);
        button.window = button.id != 0 ? GetDlgItem(m_dialog, button.id) : nullptr;
        std::vector<std::string> topic;
        try {
            if (m_data != nullptr) m_data->GetLayoutAttrID(topic, "*HelpTopic:", child);
        } catch (const std::invalid_argument&) {
            topic.clear();
        }
        button.helpTopic = topic.empty() ? groupTopic : topic.front();
        // A child without a dialog item is still added, with id 0 and no window. Leaving it out
        // would shift the later buttons onto the wrong options.
        m_buttons.push_back(std::move(button));
    }
    if (!m_dspInfo) return;
    // Stops at the shorter of the two lists: with four buttons and three options, the fourth
    // button keeps the label it has.
    for (size_t i = 0; i < m_buttons.size() && i < m_dspInfo->GetOptionCount(); ++i) {
        const std::u16string text =
            TranslateText(m_dspInfo->GetOptionDisplayName(static_cast<DWORD>(i)));
        SetDlgItemTextW(m_dialog, m_buttons[i].id, text.c_str());
    }
}

void CRadioButtons::UpdateValue() {
    if (m_dspInfo && !m_buttons.empty()) {
        const DWORD selection = m_dspInfo->GetSelection();
        if (selection < m_buttons.size()) {
            // CheckRadioButton works on the id range from the first button to the last. A button
            // whose id lies outside that range would keep its old check mark.
            CheckRadioButton(m_dialog, m_buttons.front().id, m_buttons.back().id,
                             m_buttons[selection].id);
        } else {
            // No option of the list is current: no button is checked.
            for (const Button& button : m_buttons)
                if (button.id != 0) CheckDlgButton(m_dialog, button.id, BST_UNCHECKED);
        }
    }
    ApplyState();
}

void CRadioButtons::ApplyState() {
    ApplyStateTo(nullptr);
    const LONG feature = m_dspInfo ? m_dspInfo->GetState() : kDspStateNormal;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].window == nullptr) continue;
        const LONG option = m_dspInfo ? m_dspInfo->GetOptionState(static_cast<DWORD>(i)) : 0;
        LONG state = kShowNormal;
        // Hidden wins over disabled, whichever side it comes from: a disabled feature with a
        // hidden option hides that button.
        if (feature == kShowHidden || option == kShowHidden) {
            state = kShowHidden;
        } else if (feature == kShowDisabled || option == kShowDisabled) {
            state = kShowDisabled;
        }
        if (m_info != nullptr && !m_info->HasPermission()) state = LimitStateByAccess(state);
        ShowState(state, m_buttons[i].window);
    }
    // Has to come last, because the loop above may have shown buttons that an unavailable feature
    // must keep hidden.
    if (!IsFeatureAvailable()) HideButtons(Children());
}

bool CRadioButtons::IsControlID(int id) const {
    // Buttons without a dialog item carry id 0, so 0 would otherwise match them.
    if (id == 0) return false;
    if (id == m_controlId) return true;
    for (const Button& button : m_buttons)
        if (button.id == id) return true;
    return false;
}

bool CRadioButtons::IsControlWindow(HWND window) const {
    if (window == nullptr) return false;
    if (window == m_window) return true;
    for (const Button& button : m_buttons)
        if (button.window == window) return true;
    return false;
}

int CRadioButtons::OnCommand(CMsgInfo& message) {
    // Starts one past the end, which means "none checked" and fails the range test below.
    DWORD index = static_cast<DWORD>(m_buttons.size());
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (IsDlgButtonChecked(m_dialog, m_buttons[i].id) == BST_CHECKED) {
            index = static_cast<DWORD>(i);
            break;
        }
    }
    // With no button checked nothing is chosen; the refresh shows the
    // feature's option again.
    if (m_dspInfo && index < m_buttons.size()) {
        CCstMessageCreator creator(m_data, MessageContextOf(m_data), m_dialog);
        m_dspInfo->OnUserSelect(&creator, m_dspInfo->CountShownBefore(index));
    }
    message.PostRefresh();
    return 1;
}

int CRadioButtons::OnToolTipText(CMsgInfo& message) {
    HWND target = message.GetTargetWindow();
    if (target == nullptr || !m_dspInfo) return 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].window != target) continue;
        std::u16string text = RemoveMnemonicMarks(
            TranslateText(m_dspInfo->GetOptionDisplayName(static_cast<DWORD>(i))));
        // Leading blanks and tabs are cut. For a text made only of them the search gives npos, and
        // the text becomes empty.
        const size_t first = text.find_first_not_of(u" \t");
        text.erase(0, first == std::u16string::npos ? text.size() : first);
        auto* request = reinterpret_cast<NMTTDISPINFOW*>(message.GetLParam());
        if (request == nullptr) return 0;
        // A longer text is cut, never inside a surrogate pair.
        size_t length = std::min(text.size(), kToolTipBuffer - 1);
        if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 &&
            text[length - 1] <= 0xDBFF)
            --length;
        text.copy(request->szText, length);
        request->szText[length] = u'\0';
        // The text must outlive this call. The buffer inside the request does, the local string
        // does not.
        request->lpszText = request->szText;
        return 0;
    }
    return 0;
}

std::string CRadioButtons::GetHelpTopic(CMsgInfo& message) {
    HWND target = message.GetTargetWindow();
    for (const Button& button : m_buttons)
        if (target != nullptr && button.window == target) return button.helpTopic;
    return CCtrlBase::GetHelpTopic(message);
}

// ---- CRadioButtons_Units -------------------------------------------------------------

bool CRadioButtons_Units::Initialize(CToolTip* toolTip) {
    // A group that already has its feature info is left alone, so a repeated call does not put the
    // default unit back over the current one.
    if (HasDspInfo()) return true;
    if (!CRadioButtons::Initialize(toolTip)) return false;
    std::vector<std::string> defaults;
    std::string current;
    if (m_data != nullptr &&
        m_data->GetFeatureDDAttribute("Units", "DefaultOption", defaults) == S_OK &&
        m_data->GetOptionString("Units", current) == S_OK && !defaults.empty() &&
        !defaults.front().empty() && current != defaults.front()) {
        m_data->SetOptionString("Units", defaults.front());
    }
    return true;
}

void CRadioButtons_Units::Update(BYTE flags, bool valueChanged) {
    // Bit 0 of the flags asks for the button list and labels to be rebuilt; the value is refreshed
    // on each call.
    if ((flags & 1) != 0) UpdateText(flags, valueChanged);
    UpdateValue();
}

}  // namespace Zqpf
