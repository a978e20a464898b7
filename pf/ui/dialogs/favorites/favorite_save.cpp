/*
 * Lets the user name and comment a favourite, then stores the current settings under that name.
 * Typed text reaches the name box's display information through OnEditUpdate, and OnKillFocus,
 * OnSelEndOk or Validate commits it. The box keeps the last good name in m_lastAccepted, so that
 * Validate can put it back after refusing an empty or malformed one. SaveCurrentSettingsAsFavorite
 * takes the name and comment from options of the data manager, not from the controls, so both
 * boxes must have committed their text before it runs.
 */
#include "ui/dialogs/favorites/favorite_save.h"

#include <vector>

#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/controls/tool_tip.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/tabs/favorite_command.h"

namespace Zqpf {

namespace {

constexpr char kNameFeature[] = "FavoriteNameSelect";
constexpr char kCommentFeature[] = "FavoriteCommentSave";
// Ties one save to the next: both boxes read it in OnActivate to find their starting text, and
// SaveCurrentSettingsAsFavorite sets it to the name it has just stored.
constexpr char kCurrentSelName[] = "FavoriteCurrentSelName";

// A null manager and a failed read both give an empty string, so callers test for emptiness and
// need no error path of their own.
std::u16string OptionW(IDataMgr* data, const char* feature) {
    std::u16string value;
    if (data == nullptr || data->GetOptionW(feature, value) != S_OK) value.clear();
    return value;
}

}  // namespace

// ---- Display information ---------------------------------------------------------------

bool CDspInfo_SaveSettings_EditComboBox::LoadOptions(OptionList& options) {
    // Cleared before the command is checked, so a failed load leaves no old names in the list.
    options.clear();
    if (m_command == nullptr) return false;
    std::vector<std::u16string> names;
    m_command->GetValidFavoriteNames(names);
    for (const std::u16string& name : names) options.push_back({std::string(), name, 0});
    // An empty list replaces the old one too.
    return true;
}

// The position is a row as shown, which ShownToOptionIndex turns into an option index, so both
// numbers are checked against the option count. False also means that nothing changed: picking the
// selected row again while its name is still the text gives false, and OnSelEndOk has to allow for
// that.
bool CDspInfo_SaveSettings_EditComboBox::OnUserSelect(CCstMessageCreator*, DWORD position) {
    if (position >= GetOptionCount()) return false;
    const DWORD option = ShownToOptionIndex(position);
    if (option >= GetOptionCount()) return false;
    if (option == GetSelection() && GetText() == GetOptionDisplayName(option)) return false;
    SetSelection(option);
    SetText(GetOptionDisplayName(option));
    return true;
}

// ---- The name box ------------------------------------------------------------------------

CEditComboBox_Favoriate_PCLGWL::CEditComboBox_Favoriate_PCLGWL(CSystemUIInfo* info, IDataMgr* data,
                                                               HWND dialog, const std::string& name)
    : CEditComboBox_Favorite(info, data, dialog, name),
      m_command(data != nullptr ? std::make_unique<CUICmd_Favorite>(data) : nullptr) {}

// The command is a member of this class and would be destroyed before the inherited display
// information, which holds a plain pointer to it.
CEditComboBox_Favoriate_PCLGWL::~CEditComboBox_Favoriate_PCLGWL() {
    // The display information refers to the command: it goes first.
    SetDspInfo(nullptr);
}

// A second call does nothing once display information is set. The command's pointer is handed over
// here, so the command has to exist since construction. If the feature is not available the box is
// hidden and the result is false.
bool CEditComboBox_Favoriate_PCLGWL::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data != nullptr) m_data->GetLayoutText("String", m_context);
    SetDspInfo(std::make_unique<CDspInfo_SaveSettings_EditComboBox>(m_data, m_command.get()));
    SetToolTip(toolTip);
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

DWORD CEditComboBox_Favoriate_PCLGWL::GetMaxLength() {
    return m_dspInfo ? m_dspInfo->GetMaxLength() : 0;
}

DWORD CEditComboBox_Favoriate_PCLGWL::GetMinLength() {
    return m_dspInfo ? m_dspInfo->GetMinLength() : 0;
}

void CEditComboBox_Favoriate_PCLGWL::UpdateText(BYTE, bool) { ApplyNameLimits(GetFeatureName()); }

// Opening a message takes the focus from the box, which would run OnKillFocus and its name check
// while the first message is still up. The flag holds that check off. It is cleared as soon as
// show returns, so show must not return before the message is closed.
template <typename Show>
void CEditComboBox_Favoriate_PCLGWL::WithMessageOpen(Show show) {
    m_checkFlags |= kEditComboCheckOpen;
    show();
    m_checkFlags &= static_cast<BYTE>(~kEditComboCheckOpen);
}

// The focus belongs in the inner edit window, where the user types; the combo box window is the
// fallback while that one is unknown.
void CEditComboBox_Favoriate_PCLGWL::FocusEdit() {
    SetFocus(m_editWindow != nullptr ? m_editWindow : m_window);
}

// Clears the check flags left from an earlier activation, then sets the name option, the display
// information, m_lastAccepted and the visible text to the same string. If one of them differed, a
// later refused name would go back to a text the user had not seen.
int CEditComboBox_Favoriate_PCLGWL::OnActivate(CMsgInfo& message) {
    m_checkFlags = 0;
    const int result = CEditComboBox::OnActivate(message);
    // A built-in favourite is never saved over: the box starts empty then.
    std::u16string text = OptionW(m_data, kCurrentSelName);
    if (m_command != nullptr && m_command->IsDefaultFavorite(text)) text.clear();
    if (m_data != nullptr) m_data->SetOptionW(kNameFeature, text);
    if (m_dspInfo) m_dspInfo->SetText(text);
    m_lastAccepted = text;
    SetTextAndSelect(text);
    return result;
}

// Follows the typing without committing it. The box is rewritten only if the cut changed
// something, so a name within the limit does not get its text set and selected again at each
// keystroke.
int CEditComboBox_Favoriate_PCLGWL::OnEditUpdate(CMsgInfo&) {
    if (!m_dspInfo) return 1;
    std::u16string text;
    GetEditText(text);
    m_dspInfo->SetText(text);
    std::u16string cut = text;
    if (TruncateToLimit(cut) && cut != text) {
        m_dspInfo->SetText(cut);
        SetTextAndSelect(cut);
    }
    return 1;
}

// An empty name passes here, so the user can leave the box and fill it later; Validate is where it
// is refused.
int CEditComboBox_Favoriate_PCLGWL::OnKillFocus(CMsgInfo& message) {
    if (!m_dspInfo || !ShouldCheckOnKillFocus(&message)) return 1;
    const std::u16string text = m_dspInfo->GetText();
    if (!text.empty() && !IsNameValid(text, false)) {
        WithMessageOpen([&] {
            CCstMessage_24 refused(m_data, m_context, m_dialog, GetFeatureName());
            refused.Show();
        });
        // Takes back the last edit in the window and then returns the focus there, so the user can
        // go on from the earlier text.
        if (m_editWindow != nullptr) SendMessageW(m_editWindow, EM_UNDO, 0, 0);
        FocusEdit();
    } else {
        if (m_dspInfo->CommitValue()) message.PostRefresh();
        m_lastAccepted = text;
    }
    // Runs after either outcome: a later EM_UNDO cannot reach back past this point to text that
    // was already judged.
    if (m_editWindow != nullptr) SendMessageW(m_editWindow, EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

int CEditComboBox_Favoriate_PCLGWL::OnSelEndOk(CMsgInfo& message) {
    if (!m_dspInfo) return 1;
    // CB_GETCURSEL gives -1 when no row is selected, which the range check below drops; the
    // refresh is still posted.
    const LRESULT row = SendDlgItemMessageW(m_dialog, m_controlId, CB_GETCURSEL, 0, 0);
    if (row >= 0 && row < static_cast<LRESULT>(m_dspInfo->GetOptionCount())) {
        const DWORD option = m_dspInfo->ShownToOptionIndex(static_cast<DWORD>(row));
        CCstMessageCreator creator(m_data, m_context, m_dialog);
        // Has to be read before OnUserSelect, which moves the selection to the picked option. A
        // user may type over the name and then pick the row that was already selected, and that
        // pick must be taken too, even if OnUserSelect reports no change.
        const bool current = option == m_dspInfo->GetSelection();
        if (m_dspInfo->OnUserSelect(&creator, static_cast<DWORD>(row)) || current) {
            OnOptionSelected(option);
            m_dspInfo->SetText(m_dspInfo->GetOptionDisplayName(option));
            m_dspInfo->CommitValue();
            m_lastAccepted = m_dspInfo->GetText();
        }
    }
    message.PostRefresh();
    return 1;
}

// True lets the dialog go on. A user without permission, or a box that is not in its normal state,
// passes unchecked because there is no entry to judge. Otherwise the order is empty or malformed
// name, built-in name, then room for one more.
bool CEditComboBox_Favoriate_PCLGWL::Validate() {
    if (m_info != nullptr && !m_info->HasPermission()) return true;
    if (!m_dspInfo || m_dspInfo->GetState() != kDspStateNormal || m_command == nullptr) return true;
    std::u16string text;
    GetEditText(text);
    std::vector<std::u16string> valid;
    m_command->GetValidFavoriteNames(valid);
    std::vector<std::string> slots;
    // The number of slots is the number of options of "SelectFavoriteName". If they cannot be read
    // it counts as 0, so no new name fits and only replacing a stored favourite passes.
    if (m_data == nullptr || m_data->GetOptionNameList("SelectFavoriteName", slots, 0) != S_OK)
        slots.clear();
    if (text.empty() || !IsNameValid(text, true)) {
        WithMessageOpen([&] {
            CCstMessage_24 refused(m_data, m_context, m_dialog, GetFeatureName());
            refused.Show();
        });
        FocusEdit();
        SetTextAndSelect(m_lastAccepted);
        return false;
    }
    // Unlike the refusal above, this one leaves the typed text in the box, so the user can alter
    // it instead of starting again.
    if (m_command->IsDefaultFavorite(text)) {
        WithMessageOpen([&] {
            CCstMessage_57 taken(m_data, m_context, m_dialog, "Favorites", text);
            taken.Show();
        });
        FocusEdit();
        return false;
    }
    // A new name while there is room, or a stored favourite replaced.
    if (valid.size() < slots.size() || m_command->FavoriteExists(text)) {
        // The name confirmed with OK at once is the one saved.
        m_dspInfo->SetText(text);
        m_dspInfo->CommitValue();
        m_lastAccepted = text;
        return true;
    }
    WithMessageOpen([&] {
        CCstMessage_29 full(m_data, m_context, m_dialog, GetFeatureName(),
                            static_cast<LONG>(slots.size()));
        full.Show();
    });
    FocusEdit();
    return false;
}

// ---- The comment box ---------------------------------------------------------------------

int CEditBox_CommentSave::OnActivate(CMsgInfo& message) {
    const std::u16string current = OptionW(m_data, kCurrentSelName);
    // Without a chosen favourite the comment option is left as it stands.
    if (!current.empty() && m_data != nullptr) {
        // A built-in favourite's comment describes it, not the new one the
        // user saves (the name box starts empty for it too): the box starts
        // empty, and an empty comment stays empty.
        CUICmd_Favorite command(m_data);
        std::u16string comment;
        if (command.IsDefaultFavorite(current) || !command.GetComment(current, comment))
            comment.clear();
        m_data->SetOptionW(kCommentFeature, comment);
    }
    return CEditBoxMBCS::OnActivate(message);
}

bool CEditBox_CommentSave::Validate() {
    if (!CEditBoxMBCS::Validate()) return false;
    if (m_dspInfo && m_dspInfo->GetState() == kDspStateNormal) {
        // Takes the text straight from the window, so the comment does not depend on the box
        // having lost the focus before OK.
        m_dspInfo->SetText(GetWindowText());
        m_dspInfo->CommitValue();
    }
    return true;
}

// ---- The commit ----------------------------------------------------------------------------

void SaveCurrentSettingsAsFavorite(IDataMgr* data) {
    // Without a manager or a name there is nothing to store under, and the function leaves before
    // touching any favourite.
    if (data == nullptr) return;
    CUICmd_Favorite command(data);
    const std::u16string name = OptionW(data, kNameFeature);
    if (name.empty()) return;
    // The old values must go before the new ones are written: the loop below skips a feature whose
    // option cannot be read, and such a feature would otherwise keep its value from the earlier
    // save. A new name has no values to remove and is given its place in the order instead.
    if (command.FavoriteExists(name)) {
        command.DeleteFavoriteValues(name);
    } else {
        command.SetOrder(name);
    }
    command.SetComment(name, OptionW(data, kCommentFeature));
    for (const std::string& feature : command.GetSavableFeatures()) {
        std::u16string value;
        if (data->GetOptionW(feature, value) != S_OK) continue;
        command.WriteFavoriteValue(name, feature, value);
    }
    // Set last, after the comment and the values are written, so the name becomes the chosen one
    // when its content is in place.
    data->SetOptionW(kCurrentSelName, name);
}

}  // namespace Zqpf
