/*
 * Lets users say who prints and on which account, in the accounting dialog and in a prompt shown
 * at print time. The options in the data manager are the shared state: boxes, handlers and dialogs
 * read the account mode and the selections there, and several switches exist once per mode under a
 * name ending in "_Admin" or "_User". Typed text goes from the window to the display text in
 * OnUpdate, and OnOK validates the controls and then measures the password window itself before it
 * closes the dialog. Controls with their own constraint handler build the handler before the
 * display information that points to it, and drop them in the opposite order.
 */
#include "ui/dialogs/accounting_dialogs.h"

#include <algorithm>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/value_limits.h"
#include "framework/persistence/field_layout.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/nls.h"
#include "ui/controls/tool_tip.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_creator.h"
#include "ui/entry/dsp_info.h"
#include "ui/entry/prop_sheet.h"
#include "ui/tabs/job_type_check.h"
#include "ui/tabs/ui_command.h"

namespace Zqpf {

namespace {

// The state that CCstHandler_EnterUserDetailsOk reports in place of the wrapped one while a needed
// entry is empty.
constexpr LONG kActionDimOut = 8;
// Both OnOK methods read at most this many characters, so the length they compare with the minimum
// never exceeds 256.
constexpr int kPasswordReadLimit = 256;

// A null manager counts as a failed read, so callers need one test for both cases.
bool ReadOption(IDataMgr* data, const char* feature, std::string& option) {
    return data != nullptr && data->GetOptionString(feature, option) == S_OK;
}

bool ReadOption(IDeviceModelMgr* view, const char* feature, std::string& option) {
    return view != nullptr && view->GetOptionString(feature, option) == S_OK;
}

// The feature of the current account mode: `base` + "_Admin" or "_User";
// false when the mode cannot be read.
template <typename Settings>
bool ModeFeature(Settings* settings, const char* base, std::string& feature) {
    // Any mode other than "Administrator" takes the user's set: "AccountPopup" in mode "User"
    // becomes "AccountPopup_User". On failure `feature` keeps its old value, and some callers rely
    // on that by presetting a fallback name.
    std::string mode;
    if (!ReadOption(settings, "AccountMode", mode)) return false;
    feature = std::string(base) + (mode == "Administrator" ? "_Admin" : "_User");
    return true;
}

// The dialog item of a layout control, or none.
HWND LayoutItem(IDataMgr* data, HWND dialog, const std::string& control, const char* attribute) {
    std::u16string library;
    UINT id = 0;
    // Callers pass "Resource" for the control itself and "Title" for its label. They must expect
    // null, which stands for a missing dialog, a missing layout entry and an item the dialog does
    // not have.
    if (data == nullptr || dialog == nullptr ||
        !GetLayoutResourceId(data, control, attribute, library, id))
        return nullptr;
    return GetDlgItem(dialog, static_cast<int>(id));
}

// Shows the box's text as "*" when the site's switch of the current mode
// says "True"; an unreadable mode or switch leaves the box as it is.
void MaskWhenHidden(IDataMgr* data, HWND box, const char* switchBase) {
    std::string feature, value;
    if (box == nullptr || !ModeFeature(data, switchBase, feature)) return;
    if (!ReadOption(data, feature.c_str(), value) || value != "True") return;
    SendMessageW(box, EM_SETPASSWORDCHAR, u'*', 0);
}

// The window text of an item, at most `limit` characters.
std::u16string ItemText(HWND item, int limit) {
    // One character more than the limit leaves room for the terminating zero that GetWindowTextW
    // writes.
    std::vector<char16_t> buffer(static_cast<size_t>(limit) + 1, u'\0');
    const int length = GetWindowTextW(item, buffer.data(), limit + 1);
    std::u16string text(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
    // The text may be a password, so the working buffer is overwritten before it is released. The
    // returned copy is the caller's to clear, as both OnOK methods do once they have the
    // password's length.
    std::fill(buffer.begin(), buffer.end(), u'\0');
    return text;
}

// The minimum passcode length as OK reads it: the option as a number.
LONG MinimumAsNumber(IDataMgr* data) {
    LONG minimum = 0;
    // An unreadable minimum becomes 0, which every length satisfies. A negative one must become 0
    // too: the callers cast it to size_t, where -1 would turn into a huge number and refuse every
    // password.
    if (data == nullptr || data->GetOptionInt("MinDigitPasscode", &minimum) != S_OK) return 0;
    return minimum < 0 ? 0 : minimum;
}

// Cuts the typed text to the byte limit and puts a cut text back selected.
void StoreAndCut(CEditBoxMBCS& box, HWND window, CDspInfo* info, std::u16string text) {
    if (info == nullptr) return;
    // A feature without a maximum length has no byte limit to cut at.
    const bool cut = info->GetMaxLength() != 0 && box.TruncateToByteLimit(text);
    // The text is stored before the window is rewritten, so an update caused by the rewrite would
    // find the box and the display text already equal.
    if (text != info->GetText()) info->SetText(text);
    if (!cut) return;
    // Reached only after a cut: rewriting the window on every keystroke would disturb the caret
    // while the user types.
    SetWindowTextW(window, text.c_str());
    SendMessageW(window, EM_SETSEL, 0, -1);
}

// Whether the job's account lines can carry the text as the feature's
// box holds it: the one check `kelhost set` makes of a typed text (control
// characters, the feature's character rules), so the dialog refuses what a
// job line would leave out, not only what the store refuses.
bool IsCarriedText(IDataMgr* data, const std::string& feature, const std::u16string& text) {
    IDeviceModelMgr* manager = data != nullptr ? data->GetDeviceModelMgr() : nullptr;
    CValueLimits limits;
    // Without a model manager or limits for the feature there is no rule to apply, and the text
    // passes. Otherwise an empty answer from the character check means that nothing was objected
    // to.
    if (manager == nullptr || !ReadValueLimits(manager, feature, limits)) return true;
    return CheckTextCharacters(manager, limits, feature, WideToUtf8(text), false).empty();
}

}  // namespace

// ---- The job-owner and billing-ID boxes -----------------------------------------------

int CEditBox_JobOwnerName::OnUpdate(CMsgInfo&) {
    if (!m_dspInfo) return 1;
    StoreAndCut(*this, m_window, m_dspInfo.get(), GetWindowText());
    return 1;
}

// An empty name skips the blank test and can still be valid, whereas a name of three spaces is
// refused. Whether a name is required at all is decided by the dialogs and the OK button's
// handler, not here.
bool CEditBox_JobOwnerName::IsInRange(const std::u16string& text) {
    if (!text.empty() && IsBlankText(text)) return false;
    return IsTextAllowed(text) && IsCarriedText(m_data, GetFeatureName(), text);
}

bool CEditBox_JobOwnerNamePassword::IsInRange(const std::u16string& text) {
    if (!IsTextAllowed(text)) return false;
    // Without display information only the character check counts. With it, a maximum of 0 means
    // no upper limit, and empty text passes whatever the minimum: for limits 4 to 8, "" and "1234"
    // are valid, "123" and a text of nine characters are not.
    if (!m_dspInfo) return true;
    const DWORD maximum = m_dspInfo->GetMaxLength();
    if (maximum != 0 && text.size() > maximum) return false;
    return text.empty() || text.size() >= m_dspInfo->GetMinLength();
}

void CEditBox_BillingID::EnablePassword(const char* control, bool enable) {
    HWND password = LayoutItem(m_data, m_dialog, control, "Resource");
    HWND title = LayoutItem(m_data, m_dialog, control, "Title");
    // Both items must exist or neither is touched, so the box and its title cannot end up in
    // different states.
    if (password == nullptr || title == nullptr) return;
    EnableWindow(password, enable ? TRUE : FALSE);
    EnableWindow(title, enable ? TRUE : FALSE);
}

// Empty text takes its own path because StoreAndCut is meant for typed text. The password box then
// follows the text read at the start. The pop-up subclass runs this method first and afterwards
// switches its own password box.
int CEditBox_BillingID::OnUpdate(CMsgInfo&) {
    const std::u16string text = GetWindowText();
    if (!text.empty() && m_dspInfo) StoreAndCut(*this, m_window, m_dspInfo.get(), text);
    // An emptied box empties the display text too.
    if (text.empty() && m_dspInfo && !m_dspInfo->GetText().empty()) m_dspInfo->SetText(text);
    EnablePassword("EDT_D001_BillingIDPassword", !text.empty());
    return 1;
}

bool CEditBox_BillingID::IsInRange(const std::u16string& text) {
    if (!text.empty() && IsBlankText(text)) return false;
    return IsTextAllowed(text) && IsCarriedText(m_data, GetFeatureName(), text);
}

bool CEditBox_BillingIDPassword::Validate() {
    // A password that cannot be entered is not checked: neither when the feature's state is not
    // normal, nor when the box is disabled, as it is while the billing ID is empty.
    if (m_dspInfo && m_dspInfo->GetState() != kDspStateNormal) return true;
    if (m_window != nullptr && !IsWindowEnabled(m_window)) return true;
    const std::u16string text = GetWindowText();
    if (text.size() >= static_cast<size_t>(GetMinDigitPasscode(m_data))) return true;
    // The flag covers the message as well as the focus and text changes after it, and must be
    // cleared again before returning. The refused text is replaced by the last accepted one and
    // selected, ready to be typed over.
    m_closing = true;
    ShowInputError();
    SetFocus(m_window);
    SetTextAndSelect(m_lastAccepted);
    SendMessageW(m_window, EM_SETSEL, 0, -1);
    m_closing = false;
    return false;
}

int CEditBox_BillingIDPassword::Refresh(CMsgInfo& message) {
    const int result = CEditBoxSBCS::Refresh(message);
    // The password belongs to a billing ID: without one it is neither asked
    // for nor checked, also after a refresh has applied the feature's
    // state, so an account by job owner is not held up by an empty billing
    // password.
    const char* billing = m_name == "EDT_D030_BillingIDPassword_Popup" ? "EDT_D030_BillingID_Popup"
                                                                       : "EDT_D001_BillingID";
    // This step only ever disables. With a billing ID present, the state set by the base refresh
    // stands; enabling on typing is the work of EnablePassword.
    HWND id = LayoutItem(m_data, m_dialog, billing, "Resource");
    if (id != nullptr && GetWindowTextLengthW(id) == 0) {
        EnableWindow(m_window, FALSE);
        if (HWND title = LayoutItem(m_data, m_dialog, m_name, "Title")) EnableWindow(title, FALSE);
    }
    return result;
}

void CEditBox_BillingIDPassword::ShowInputError() {
    CCstMessage_55 message(m_data, MessageContext(), m_dialog);
    message.ShowEx(GetFeatureName(), GetMinDigitPasscode(m_data));
}

// ---- The print-time dialog -------------------------------------------------------------

INT_PTR CDlgEnterUserDetails::OnInitDialog(CMsgInfo& message) {
    // All option changes come before the base class's initialisation, so whatever that reads is
    // already settled.
    if (m_data != nullptr) {
        std::string feature, previous;
        if (ModeFeature(m_data, "DisplayPreviousAccountSettings", feature) &&
            ReadOption(m_data, feature.c_str(), previous) && previous == "False") {
            // Walks from the dialog's layout children to the features bound to them and puts each
            // back to its default. A feature that lists no default, or several, keeps its current
            // value, since there is no single one to choose.
            std::vector<std::string> children;
            m_data->EnumLayout(m_name, children, false);
            for (const std::string& child : children) {
                std::vector<std::string> features;
                m_data->GetLayoutFeatureList(child, features);
                for (const std::string& bound : features) {
                    std::vector<std::string> defaults;
                    if (m_data->GetFeatureDDAttribute(bound, "DefaultOption", defaults) == S_OK &&
                        defaults.size() == 1)
                        m_data->SetOptionString(bound, defaults.front());
                }
            }
        }
        // Must follow the reset above, or a default written to "AccountSpecify" there would
        // override this choice. Selections other than these two leave "AccountSpecify" alone here.
        std::string selection;
        if (ReadOption(m_data, "AccountIDSelection", selection)) {
            if (selection == "UserID_AccountID")
                m_data->SetOptionString("AccountSpecify", "JobOwner");
            else if (selection == "BillingID")
                m_data->SetOptionString("AccountSpecify", "BillingID");
        }
        // With "UseAll" the accounting option decides: "None" means the account is given by
        // billing ID, while any other value keeps the current "AccountSpecify".
        std::string accounting;
        if (ReadOption(m_data, "AccountIDSelection", selection) &&
            ReadOption(m_data, "SelectAccountingID", accounting) && selection == "UseAll" &&
            accounting == "None")
            m_data->SetOptionString("AccountSpecify", "BillingID");
    }
    return CDspDlg::OnInitDialog(message);
}

INT_PTR CDlgEnterUserDetails::OnOK(CMsgInfo& message) {
    if (!Validate(message)) return 0;
    HWND password = LayoutItem(m_data, m_window, "EDT_D030_BillingIDPassword_Popup", "Resource");
    // A disabled box means that no password is asked for, so its length must not hold up OK.
    if (password != nullptr && IsWindowEnabled(password)) {
        std::u16string text = ItemText(password, kPasswordReadLimit);
        const size_t length = text.size();
        // Only the length is needed from here on, so the copy of the password is overwritten at
        // once.
        std::fill(text.begin(), text.end(), u'\0');
        const LONG minimum = MinimumAsNumber(m_data);
        // With a minimum of 4, "123" is refused: the message names the minimum, the focus returns
        // to the box and the result 0 leaves the dialog open. With a minimum of 0 nothing is
        // refused.
        if (length < static_cast<size_t>(minimum)) {
            CCstMessage_55 refusal(m_data, MessageContextOf(m_data), m_window);
            refusal.ShowEx("BillingIDPassword_Popup", minimum);
            SetFocus(password);
            return 0;
        }
    }
    EndDialog(m_window, IDOK);
    return IDOK;
}

int CEditBox_JobOwnerName_Popup::OnActivate(CMsgInfo& message) {
    MaskWhenHidden(m_data, m_window, "HideJobOwnerName");
    return CEditBox_JobOwnerName::OnActivate(message);
}

int CEditBox_JobOwnerName_Popup::OnUpdate(CMsgInfo& message) {
    CEditBox_JobOwnerName::OnUpdate(message);
    // When the account is not given by job owner, this box has no say over OK and leaves the
    // button as it is.
    if (!IsFeatureOptionEqual(m_data, "AccountSpecify", "JobOwner")) return 1;
    HWND ok = LayoutItem(m_data, m_dialog, "BTN_D030_OK", "Resource");
    if (ok == nullptr) return 1;
    std::string accounting;
    ReadOption(m_data, "SelectAccountingID", accounting);
    // An empty name is acceptable only where accounting is by "AccountID" or "None".
    // CCstHandler_EnterUserDetailsOk applies the same rule to the stored options, so the two must
    // be changed together, or typing and refreshing would disagree about the button.
    const bool enable =
        accounting == "AccountID" || accounting == "None" || GetWindowTextLengthW(m_window) != 0;
    EnableWindow(ok, enable ? TRUE : FALSE);
    return 1;
}

int CEditBox_BillingID_Popup::OnActivate(CMsgInfo& message) {
    MaskWhenHidden(m_data, m_window, "HideJobOwnerName");
    return CEditBox_BillingID::OnActivate(message);
}

int CEditBox_BillingID_Popup::OnUpdate(CMsgInfo& message) {
    CEditBox_BillingID::OnUpdate(message);
    // Read after the base update, which may have cut the text and put it back. The password box
    // follows this result even when OK does not depend on the billing ID.
    const bool filled = GetWindowTextLengthW(m_window) != 0;
    if (IsFeatureOptionEqual(m_data, "AccountSpecify", "BillingID")) {
        if (HWND ok = LayoutItem(m_data, m_dialog, "BTN_D030_OK", "Resource"))
            EnableWindow(ok, filled ? TRUE : FALSE);
    }
    EnablePassword("EDT_D030_BillingIDPassword_Popup", filled);
    return 1;
}

int CEditBox_AccountID_Popup::OnActivate(CMsgInfo& message) {
    MaskWhenHidden(m_data, m_window, "HideAccountID");
    return CEditBoxSBCS::OnActivate(message);
}

// Works from the stored options where the boxes' OnUpdate works from the window text. It ignores
// which feature is asked about, so the handler suits only the OK button. An option that cannot be
// read never dims: the wrapped handler's answer is then returned.
LONG CCstHandler_EnterUserDetailsOk::GetFeatureState(const std::string& feature) {
    const LONG wrapped = CCstHandler_Override::GetFeatureState(feature);
    std::string specify;
    if (!ReadOption(m_data, "AccountSpecify", specify)) return wrapped;
    std::u16string text;
    if (specify == "JobOwner") {
        std::string accounting;
        if (ReadOption(m_data, "SelectAccountingID", accounting) && accounting != "AccountID" &&
            accounting != "None" && m_data->GetOptionW("JobOwnerName_Popup", text) == S_OK &&
            text.empty())
            return kActionDimOut;
    } else if (specify == "BillingID") {
        if (m_data->GetOptionW("BillingID_Popup", text) == S_OK && text.empty())
            return kActionDimOut;
    }
    return wrapped;
}

CButton_EnterUserDetailsOk::~CButton_EnterUserDetailsOk() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CButton_EnterUserDetailsOk::Initialize(CToolTip* toolTip) {
    // A repeated call must not rebuild the handler, because the existing display information still
    // points to the first one.
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    m_handler = std::make_unique<CCstHandler_EnterUserDetailsOk>(m_data->GetCstHandler(), m_data);
    return InitializeOverHandler(m_handler.get(), toolTip);
}

// ---- The prompt of the document events -------------------------------------------------

bool IsEnterUserDetailsNeeded(IDeviceModelMgr* view, const std::string& jobType) {
    // Both the account mode and its pop-up switch must be readable and the switch "On"; otherwise
    // no prompt is due.
    std::string popupFeature, popup;
    if (!ModeFeature(view, "AccountPopup", popupFeature)) return false;
    if (!ReadOption(view, popupFeature.c_str(), popup) || popup != "On") return false;
    std::string selection, accounting;
    // An unreadable option is made empty so that it matches none of the names below. With both
    // empty the prompt is still due, for a fax as for other jobs.
    if (!ReadOption(view, "AccountIDSelection", selection)) selection.clear();
    if (!ReadOption(view, "SelectAccountingID", accounting)) accounting.clear();
    // The order of tests gives, for selection "UseAll" and accounting "None", no prompt for a fax
    // but a prompt for other jobs. With "BillingID" selected a fax never prompts, while other jobs
    // do.
    if (selection == "UserID_AccountID" && accounting == "None") return false;
    if (jobType == "Fax" && selection == "BillingID") return false;
    if (jobType == "Fax") return accounting != "None";
    return true;
}

LONG RunPrintTimeDialog(IDataMgr* data, HWND owner, const char* name) {
    if (data == nullptr) return IDCANCEL;
    // Declared before the dialog, which is given its address, so that it is destroyed after the
    // dialog. The command comes last and goes first for the same reason.
    CPrintingUIInfo info(data->GetPrinterHandle());
    CDspCreator creator;
    std::unique_ptr<CDspDlg> dialog(creator.CreateDialog(&info, data, info.HasPermission(), name));
    if (!dialog) return IDCANCEL;
    dialog->SetParentWindow(owner);
    CUICmd_OpenDlg command(dialog.get(), data);
    return command.Execute();
}

int ShowEnterUserDetailsDialog(IDataMgr* data, HWND owner) {
    if (data == nullptr) return IDCANCEL;
    const LONG result = RunPrintTimeDialog(data, owner, "DLG_D030_EnterUserDetails");
    // In a protected-mode process of Internet Explorer the settings are not saved, yet the user's
    // confirmation still counts and IDOK is returned.
    if (result == IDOK && !IsIEProtectedModeProcess())
        data->SaveSettings(data->GetPrinterHandle(), kSourcePrintTime);
    // Every answer but IDOK, including a dialog that could not be made, brings the message and is
    // reported as IDCANCEL. Null data has already returned above without a message.
    if (result != IDOK) {
        CCstMessage_76 message(data, MessageContextOf(data), owner);
        message.Show();
        return IDCANCEL;
    }
    return IDOK;
}

// ---- The accounting dialog ---------------------------------------------------------------

INT_PTR CDlgAccounting::OnOK(CMsgInfo& message) {
    HWND name = LayoutItem(m_data, m_window, "EDT_D001_JobOwnerName", "Resource");
    // Tested before the general validation, so a missing name gets its own message and the focus.
    // A disabled name box is passed over.
    if (name != nullptr && IsWindowEnabled(name) && ItemText(name, kPasswordReadLimit).empty()) {
        CCstMessage_75 refusal(m_data, MessageContextOf(m_data), m_window);
        refusal.Show();
        SetFocus(name);
        return 0;
    }
    if (!Validate(message)) return 0;
    HWND password = LayoutItem(m_data, m_window, "EDT_D001_BillingIDPassword", "Resource");
    if (password != nullptr && IsWindowEnabled(password)) {
        std::u16string text = ItemText(password, kPasswordReadLimit);
        const size_t length = text.size();
        std::fill(text.begin(), text.end(), u'\0');
        const LONG minimum = MinimumAsNumber(m_data);
        if (length < static_cast<size_t>(minimum)) {
            // The preset name stands when the account mode cannot be read; otherwise ModeFeature
            // replaces it with the one for the current mode. It serves only the message, not the
            // check.
            std::string feature = "BillingIDPassword_User";
            ModeFeature(m_data, "BillingIDPassword", feature);
            CCstMessage_55 refusal(m_data, MessageContextOf(m_data), m_window);
            refusal.ShowEx(feature, minimum);
            SetFocus(password);
            return 0;
        }
    }
    EndDialog(m_window, IDOK);
    return IDOK;
}

bool CCstHandler_AccountingSystem::CollectConstrainedOptions(void* reserved, DWORD reservedValue,
                                                             const std::string& feature,
                                                             CCstOptionsInfo* options) {
    if (!CCstHandler_Override::CollectConstrainedOptions(reserved, reservedValue, feature, options))
        return false;
    // Listing "UseTool" among the constrained options is what keeps it from being offered. It is
    // added to the wrapped handler's own list, whatever feature was asked about, so this handler
    // belongs to the accounting-system box alone.
    if (!m_toolAvailable && options != nullptr) options->Add("UseTool", 9, std::string());
    return true;
}

CComboBox_AccountingSystem::~CComboBox_AccountingSystem() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CComboBox_AccountingSystem::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    std::string featureSet;
    // The tool counts as available only if the feature set reads "ZQ" and the tool is installed;
    // an unreadable feature set means unavailable.
    const bool available = ReadOption(m_data, "pfsst_FeatureSet", featureSet) &&
                           featureSet == "ZQ" && IsAccountingToolInstalled();
    std::string system;
    // The stored choice is corrected before the display information is created, so the box does
    // not start on an option its own handler excludes.
    if (!available && ReadOption(m_data, "AccountingSystem", system) && system == "UseTool")
        m_data->SetOptionString("AccountingSystem", "None");
    m_handler = std::make_unique<CCstHandler_AccountingSystem>(m_data->GetCstHandler(), available);
    SetDspInfo(CDspInfo::Create(m_data, LayoutFeature(), m_handler.get()));
    SetToolTip(toolTip);
    // An unavailable feature hides the box and reports false, although the handler and the display
    // information remain in place until the destructor.
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

bool CCstHandler_SpecifyJobOwnerName_ComboBox::Check(void* reserved, DWORD reservedValue,
                                                     const std::string& feature,
                                                     const std::string& option, CWhyCstInfo* why,
                                                     bool resetPending) {
    const bool checked =
        CCstHandler_Override::Check(reserved, reservedValue, feature, option, why, resetPending);
    // The choice never asks: it changes silently.
    if (checked && why != nullptr) why->SetLevel(1);
    return checked;
}

bool CCstHandler_SpecifyJobOwnerName_ComboBox::CheckAndSolve(void* reserved, DWORD reservedValue,
                                                             const std::string& feature,
                                                             const std::string& option,
                                                             CFinalSolutionsInfo* finalSolutions) {
    // The check goes through the data manager, not the wrapped handler. If it is refused, no
    // password change is added.
    if (m_data == nullptr ||
        !m_data->CstCheckAndConfirm(reserved, reservedValue, feature, option, finalSolutions))
        return false;
    std::string password = "JobOwnerNamePassword_User";
    ModeFeature(m_data, "JobOwnerNamePassword", password);
    // The emptied password joins the solutions instead of being written here, so it stays part of
    // the same change as the choice itself.
    if (finalSolutions != nullptr) finalSolutions->SetSolution(password, std::string());
    return true;
}

// Members are destroyed after this body but before the base class, so display information left to
// the base would outlive the handler it points to.
CComboBox_SpecifyJobOwnerName::~CComboBox_SpecifyJobOwnerName() { SetDspInfo(nullptr); }

// The base initialisation must succeed before the handler is built. The display information set
// afterwards is the one that consults the handler.
bool CComboBox_SpecifyJobOwnerName::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CComboBox::Initialize(toolTip)) return false;
    m_handler =
        std::make_unique<CCstHandler_SpecifyJobOwnerName_ComboBox>(m_data->GetCstHandler(), m_data);
    SetDspInfo(CDspInfo::Create(m_data, LayoutFeature(), m_handler.get()));
    return true;
}

std::u16string CutLoginName(const std::u16string& name, DWORD maximum) {
    const std::string ansi = WideToAnsi(name);
    // A maximum of 0 means no limit, but the name still passes through the ANSI code page, so both
    // paths return only what that code page can hold.
    if (maximum == 0) return AnsiToWide(ansi);
    size_t used = 0;
    size_t at = 0;
    while (at < ansi.size()) {
        // A lead byte counts as half of a pair only if another byte follows, which keeps the step
        // inside the string. With a maximum of 5, "ab" and two double-byte characters have widths
        // 1, 1, 2, 2: the loop stops at 4 bytes, because 4 + 2 exceeds 5.
        const bool lead = IsDBCSLeadByte(static_cast<BYTE>(ansi[at])) && at + 1 < ansi.size();
        const size_t width = lead ? 2 : 1;
        // A double-byte character that does not fit whole is dropped.
        if (used + width > maximum) break;
        used += width;
        at += width;
    }
    return AnsiToWide(ansi.substr(0, at));
}

bool CEditBox_JobOwnerName_Init::BoundToLoginName() const {
    return GetFeatureName() == "JobOwnerName_LoginName";
}

void CEditBox_JobOwnerName_Init::UpdateText(BYTE flags, bool valueChanged) {
    CEditBox_JobOwnerName::UpdateText(flags, valueChanged);
    std::u16string user;
    // When the user's name cannot be had, description string 13076 stands in for it, uncut; if
    // that fails to load there is no text to show. Refresh shows what is stored here, so this
    // method has to run before it.
    if (!GetCurrentUserName(user)) {
        m_loginName.clear();
        if (m_data != nullptr) m_data->LoadDescriptionString(13076, m_loginName);
    } else {
        m_loginName = CutLoginName(user, m_dspInfo ? m_dspInfo->GetMaxLength() : 0);
    }
    // The stored option becomes the last accepted text, so a later refusal has a current value to
    // go back to.
    std::u16string current;
    if (m_data != nullptr && m_data->GetOptionW(GetFeatureName(), current) == S_OK)
        m_lastAccepted = current;
}

int CEditBox_JobOwnerName_Init::Refresh(CMsgInfo& message) {
    const int result = CEditBox_JobOwnerName::Refresh(message);
    const bool login = BoundToLoginName();
    // The login name goes to the display text and to the window, so the two agree.
    if (login) {
        if (m_dspInfo) m_dspInfo->SetText(m_loginName);
        SetWindowTextW(m_window, m_loginName.c_str());
    }
    // Set in both directions, because the box must become editable again when it is no longer
    // bound to the login name.
    SendMessageW(m_window, EM_SETREADONLY, login ? TRUE : FALSE, 0);
    return result;
}

// The login name is not typed by the user, so there is nothing to refuse. Otherwise the call names
// CEditBoxSBCS directly, and a Validate added to a class in between would be bypassed.
bool CEditBox_JobOwnerName_Init::Validate() {
    if (BoundToLoginName()) return true;
    return CEditBoxSBCS::Validate();
}

LONG CButton_DefaultAccounting::LimitStateByAccess(LONG state) {
    std::string mode;
    const bool permission = m_info != nullptr && m_info->HasPermission();
    // The usual limit is lifted only for a user without permission in "User" mode. A missing info
    // object counts as no permission, and an unreadable mode keeps the limit. RunDefault tests the
    // same condition; if the two drift apart, the button could be enabled for one kind of reset
    // and perform the other.
    if (permission || !ReadOption(m_data, "AccountMode", mode) || mode != "User")
        return CButton::LimitStateByAccess(state);
    return state;
}

int CButton_DefaultAccounting::RunDefault() {
    std::string mode;
    const bool permission = m_info != nullptr && m_info->HasPermission();
    // Getting past this line means that the mode was read, which also proves m_data is not null
    // for the loops below.
    if (permission || !ReadOption(m_data, "AccountMode", mode) || mode != "User")
        return CButton::RunDefault();
    for (const char* feature :
         {"AccountPopup_User", "DisplayPreviousAccountSettings_User", "HideJobOwnerName_User",
          "HideAccountID_User", "SpecifyJobOwnerName_User"}) {
        std::vector<std::string> defaults;
        std::string current;
        if (m_data->GetFeatureDDAttribute(feature, "DefaultOption", defaults) != S_OK ||
            defaults.empty())
            continue;
        // Only a value that differs from the first listed default, or cannot be read, is written.
        // A feature without a default was skipped above and keeps its value.
        if (!ReadOption(m_data, feature, current) || current != defaults.front())
            m_data->SetOptionString(feature, defaults.front());
    }
    // These are free texts, so they are emptied outright and not looked up for defaults. The
    // administrator's set is left untouched.
    for (const char* feature : {"JobOwnerName_User", "JobOwnerNamePassword_User", "AccountID_User",
                                "BillingID_User", "BillingIDPassword_User"})
        m_data->SetOptionW(feature, std::u16string());
    return 1;
}

}  // namespace Zqpf
