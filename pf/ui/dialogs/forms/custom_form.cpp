/*
 * Edits, stores, deletes and applies paper sizes defined by the user. CCustomFormEditor does the
 * work and keeps the edited name, size, share, list, save and add states in options of the data
 * manager, so the short-lived editors made for separate events see the same state. OnInitDialog
 * fills these options through OpenSettings before the controls are initialised; the buttons then
 * run Save and DeleteSelected, and OnOK runs Apply after validation. Sizes are tenths of a
 * millimetre in the options and thousandths in a FormRecord, so a factor of 100 lies between the
 * two.
 */
#include "ui/dialogs/forms/custom_form.h"

#include <algorithm>

#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "ui/dialogs/forms/custom_form_names.h"
#include "ui/dialogs/forms/print_margins.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_creator.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

using namespace customform;

namespace {

constexpr char kName[] = "CustomFormName";
constexpr char kReady[] = "IsCustomDlgReadyToClose";
// In tenths of a millimetre, as the width and length options hold them: 2100 by 2970 is 210 by 297
// mm, and becomes 210000 by 297000 in a FormRecord.
constexpr LONG kA4Width = 2100;
constexpr LONG kA4Length = 2970;
constexpr UINT kNewFormNameId = 20504;
// The option filter of the paper sizes that lists every stored form.
constexpr DWORD kPaperSizeFilterAll = 28;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Shared by the name box and Save, so a name accepted while typing is judged by the same character
// rules when it is stored. Lengths count UTF-16 units, which means a character outside the basic
// plane uses two of them.
bool IsCustomFormNameAcceptable(const std::u16string& name, size_t minLength, size_t maxLength) {
    // A maximum of 0 means that the caller has no limit of its own; a larger one is still capped
    // at kCustomFormNameLimit.
    const size_t limit =
        maxLength == 0 ? kCustomFormNameLimit : std::min(maxLength, kCustomFormNameLimit);
    if (name.empty() || name.size() < minLength || name.size() > limit) return false;
    // Applies to the first character only: "A 4" and "A\4" pass this test, " A4" and "\A4" do not.
    if (name.front() == u' ' || name.front() == u'\\') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        // Control characters and DEL are refused anywhere in the name.
        if (c < 0x20 || c == 0x7F) return false;
        // A high surrogate must be followed at once by a low one. The pair D83D DE00 passes and
        // the extra step skips its second half; without that step the low half would be met alone
        // and refused below.
        if (IsHighSurrogate(c)) {
            if (i + 1 >= name.size() || !IsLowSurrogate(name[i + 1])) return false;
            ++i;
        } else if (IsLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Decides from the fill of the two stores and the share choice, without showing anything itself. A
// full store matters when it is the one the form would go to. The access value is looked at last,
// so a full store's warning takes precedence over it.
AddCustomFormVerdict JudgeAddCustomForm(DWORD localCount, DWORD localMax, DWORD commonCount,
                                        DWORD commonMax, bool shareOn, LONG commonAccess) {
    AddCustomFormVerdict verdict;
    const bool commonFull = commonCount >= commonMax;
    const bool localFull = localCount >= localMax;
    // The shared store is full but the local one has room, so the form can go there with sharing
    // turned off. For example, 5 of 5 common and 3 of 10 local forms with sharing on give kind 4.
    if (commonFull && shareOn && !localFull) {
        verdict.kind = 4;
        verdict.forceShareOff = true;
        verdict.message = "WARNING_99";
    } else if ((commonFull && shareOn) || (localFull && !shareOn)) {
        // No room where the form would go: either both stores are full with sharing on, or the
        // local one is full with sharing off. With 10 of 10 local forms and sharing off the result
        // is kind 5, even if the common store has room.
        verdict.kind = 5;
        verdict.message = "WARNING_100";
    } else if (commonAccess == 1) {
        verdict.kind = 1;
        verdict.forceShareOff = true;
    }
    return verdict;
}

// Returns what stands between the last opening bracket and the final character, which is taken to
// be the closing bracket. For "A4 (210x297)" the bracket is at 3 and the size is 12, so 12 - 3 - 2
// = 7 characters from index 4 give "210x297". Using the last bracket lets the form's own name
// contain brackets. Without a bracket, or with nothing after it, the result is empty.
std::u16string FormSizeText(const std::u16string& displayText) {
    const size_t open = displayText.rfind(u'(');
    if (open == std::u16string::npos || open + 1 >= displayText.size()) return std::u16string();
    return displayText.substr(open + 1, displayText.size() - open - 2);
}

// ---- CCustomFormEditor ---------------------------------------------------------------------

CCustomFormEditor::CCustomFormEditor(IDataMgr* data, CForm* forms, LONG sheetKind, HWND dialog)
    : m_data(data), m_forms(forms), m_sheetKind(sheetKind), m_dialog(dialog) {}

// A missing manager or a failed read looks the same as an empty value, so comparisons such as ==
// "On" simply fail then.
std::string CCustomFormEditor::Option(const char* feature) {
    std::string value;
    if (m_data == nullptr || m_data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

std::u16string CCustomFormEditor::Context() {
    std::u16string context;
    if (m_data != nullptr) m_data->GetLayoutText("String", context);
    return context;
}

std::u16string CCustomFormEditor::DefaultFormName() {
    std::u16string name;
    // The fixed name stands in when the text resource is missing or empty, so a new form does not
    // start with an empty name, which the name check would refuse.
    if (m_data == nullptr || !m_data->LoadResourceString(Context(), kNewFormNameId, name) ||
        name.empty())
        name = u"Custom form";
    return name;
}

// Returns the identifier of the button that closed the message. Callers go on only for the one
// answer they compare with, IDYES or IDOK, so the IDCANCEL at the end counts as a refusal.
// formName is used by the overwrite, delete and not-overwritable prompts and ignored by the
// others.
int CCustomFormEditor::Ask(CustomFormPrompt prompt, const std::u16string& formName) {
    const std::u16string context = Context();
    switch (prompt) {
        case CustomFormPrompt::WidthAboveLength:
            return CCstMessage_87(m_data, context, m_dialog).Show();
        case CustomFormPrompt::NoFormSelected:
            return CCstMessage_102(m_data, context, m_dialog).ShowEx(4085, 4086);
        case CustomFormPrompt::ConfirmOverwrite:
            return CCstMessage_97(m_data, context, m_dialog).ShowEx(4075, 4076, formName);
        case CustomFormPrompt::ConfirmDelete:
            return CCstMessage_97(m_data, context, m_dialog).ShowEx(4083, 4084, formName);
        case CustomFormPrompt::NotOverwritable:
            return CCstMessage_98(m_data, context, m_dialog).ShowEx(formName);
        case CustomFormPrompt::WithinMargins:
            return CCstMessage_51(m_data, context, m_dialog).Show();
        case CustomFormPrompt::NameRefused:
            // Gets the name of the option, not the refused text.
            return CCstMessage_96(m_data, context, m_dialog).ShowEx(kName);
    }
    return IDCANCEL;
}

void CCustomFormEditor::Focus(int item) {
    HWND window = m_dialog != nullptr ? GetDlgItem(m_dialog, item) : nullptr;
    if (window != nullptr) SetFocus(window);
}

// Starts from the stored form that is the current paper, if there is one; a standard paper, an
// unknown key or a missing form store leads to the settings of a new form.
void CCustomFormEditor::OpenSettings() {
    FormRecord record;
    const std::string paper = Option("PaperSize");
    if (m_forms != nullptr && !paper.empty() && m_forms->FindByInternalName(paper, record)) {
        LoadFormSettings(record);
    } else {
        InitNewFormSettings();
    }
}

void CCustomFormEditor::LoadFormSettings(const FormRecord& record) {
    if (m_data == nullptr) return;
    m_data->SetOptionW(kName, record.formName);
    // Back from thousandths to tenths of a millimetre: 210000 is shown as 2100.
    m_data->SetOptionInt(kWidth, record.width / 100);
    m_data->SetOptionInt(kLength, record.length / 100);
    m_data->SetOptionString(kShare, record.kind == kFormKindCommon ? "On" : "Off");
    m_data->SetOptionString(kList, record.internalName);
    m_data->SetOptionW(kSizeInfo, record.displayText);
    // The options now equal the stored form, so there is nothing to save until the user edits; the
    // name box turns this back to "Enable" on typing. Add goes off because a save from here is
    // meant to replace this form.
    m_data->SetOptionString(kSave, "Disable");
    m_data->SetOptionString(kAdd, "Off");
}

void CCustomFormEditor::InitNewFormSettings() {
    if (m_data == nullptr) return;
    m_data->SetOptionW(kName, DefaultFormName());
    LONG width = kA4Width;
    LONG length = kA4Length;
    // With a size typed by hand as the current paper, the new form starts from that size. Each
    // dimension is read separately and stays at its A4 value if its read fails.
    if (Option("PaperSize") == "SpecifySize") {
        LONG value = 0;
        if (m_data->GetOptionInt("CustomPageWidth", &value) == S_OK) width = value;
        if (m_data->GetOptionInt("CustomPageLength", &value) == S_OK) length = value;
    }
    m_data->SetOptionInt(kWidth, width);
    m_data->SetOptionInt(kLength, length);
    m_data->SetOptionString(kShare, "On");
    m_data->SetOptionString(kList, kNone);
    m_data->SetOptionW(kSizeInfo, std::u16string());
    bool add = false;
    // Adding is preset only on the document sheet and only while the common store has room: 3 of
    // 10 forms give "On", 10 of 10 give "Off". An access value of 1 also takes back the share
    // choice set above.
    if (m_sheetKind == kCustomFormDocumentSheet && m_forms != nullptr) {
        IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
        add = m_forms->CountCommonForms() < m_forms->GetMaxCommonForms(manager);
        if (m_forms->GetCommonFormsAccess() == 1) m_data->SetOptionString(kShare, "Off");
    }
    m_data->SetOptionString(kAdd, add ? "On" : "Off");
}

// Used after a deletion. Unlike InitNewFormSettings it takes A4 whatever the current paper is, and
// it leaves the add option alone as well as the share option.
void CCustomFormEditor::ResetNewFormSettings() {
    if (m_data == nullptr) return;
    m_data->SetOptionW(kName, DefaultFormName());
    m_data->SetOptionInt(kWidth, kA4Width);
    m_data->SetOptionInt(kLength, kA4Length);
    // The share box keeps what the user chose: a deleted or deselected form
    // must not tick it behind the user's back.
    m_data->SetOptionString(kList, kNone);
    m_data->SetOptionW(kSizeInfo, std::u16string());
    m_data->SetOptionString(kSave, "Disable");
}

// Turns the edited options into a record for the store. It leaves internalName and displayText
// unset, so Save has to supply them from the store. After a false result the record may be partly
// filled and must not be used.
bool CCustomFormEditor::BuildFormRecord(FormRecord& record) {
    if (m_data == nullptr) return false;
    LONG width = 0;
    LONG length = 0;
    if (m_data->GetOptionInt(kWidth, &width) != S_OK ||
        m_data->GetOptionInt(kLength, &length) != S_OK || width <= 0 || length <= 0)
        return false;
    // The store keeps thousandths of a millimetre in a LONG.
    if (width > 0x7FFFFFFF / 100 || length > 0x7FFFFFFF / 100) return false;
    record = FormRecord();
    // The check above keeps this product in a LONG: the largest size let through, 21474836, gives
    // 2147483600, below the limit of 2147483647.
    record.width = width * 100;
    record.length = length * 100;
    // The imageable area is the whole sheet, so 2100 by 2970 gives 0, 0, 210000, 297000. Device
    // margins are not worked in here; CheckFormAgainstMargins compares them separately.
    record.imageableLeft = 0;
    record.imageableBottom = record.length;
    record.imageableRight = record.width;
    record.imageableTop = 0;
    // The store is the one the share box shows.
    HWND shareBox = m_dialog != nullptr ? GetDlgItem(m_dialog, kCustomFormShareItem) : nullptr;
    // The tick on screen wins over the option if the two differ, and the option is brought into
    // line before the kind is taken from it. Without a dialog or a share box the option decides.
    if (shareBox != nullptr) {
        const bool ticked = IsDlgButtonChecked(m_dialog, kCustomFormShareItem) == BST_CHECKED;
        if ((Option(kShare) == "On") != ticked)
            m_data->SetOptionString(kShare, ticked ? "On" : "Off");
    }
    record.kind = Option(kShare) == "On" ? kFormKindCommon : kFormKindLocal;
    std::u16string name;
    if (m_data->GetOptionW(kName, name) != S_OK) return false;
    record.formName = name;
    return true;
}

// True means that the caller may go on. A width above the length is reported and the two are
// swapped, 2970 by 2100 becoming 2100 by 2970, yet the result is still false: the user sees the
// corrected size first and confirms it with another click. Equal values pass.
bool CCustomFormEditor::CheckWidthNotAboveLength() {
    if (m_data == nullptr) return false;
    LONG width = 0;
    LONG length = 0;
    if (m_data->GetOptionInt(kWidth, &width) != S_OK ||
        m_data->GetOptionInt(kLength, &length) != S_OK)
        return false;
    if (width <= length) return true;
    Ask(CustomFormPrompt::WidthAboveLength, std::u16string());
    m_data->SetOptionInt(kWidth, length);
    m_data->SetOptionInt(kLength, width);
    return false;
}

// The result has the opposite sense to CheckWidthNotAboveLength: true means that the form was
// refused, with the message shown and the focus moved. False covers a form that fits as well as
// the cases in which no check is made, such as PostScript, the printer sheet or margins that
// cannot be read.
bool CCustomFormEditor::CheckFormAgainstMargins(const FormRecord& record) {
    if (m_data == nullptr) return false;
    if (Option("PDLKind") == "PS" || m_sheetKind == kCustomFormPrinterSheet) return false;
    CMargins margins(m_data);
    // Entry 7 is used when none of the entries 1 to 6 names a paper with the form's name.
    int matched = 7;
    for (int entry = 1; entry <= 6; ++entry) {
        std::string paper;
        if (!margins.FindEntry(entry, &paper) || paper.empty() || paper == "NotDefined") continue;
        std::u16string shown;
        if (!m_data->GetOptionDisplayNameStr("PaperSize", paper, shown)) continue;
        // The name without " (size)".
        const size_t open = shown.rfind(u'(');
        // For "A4 (210x297)" the bracket is at 3, so erasing from 2 also removes the space and
        // leaves "A4". A bracket at the very start leaves nothing, and then no nonempty form name
        // matches.
        if (open != std::u16string::npos) shown.erase(open > 0 ? open - 1 : 0);
        if (shown == record.formName) {
            matched = entry;
            break;
        }
    }
    LONG left = 0, top = 0, right = 0, bottom = 0;
    if (!margins.GetEntry(matched, &left, &top, &right, &bottom)) return false;
    int item = 0;
    // Sizes go back to tenths of a millimetre to be compared with the margins. With left and right
    // margins of 150 each, a width of 300 is refused because no printable strip would be left, and
    // 301 passes. Width is tested first, so if both are too small the focus goes to the width box.
    if (record.width / 100 <= left + right) {
        item = kCustomFormWidthItem;
    } else if (record.length / 100 <= top + bottom) {
        item = kCustomFormLengthItem;
    } else {
        return false;
    }
    Ask(CustomFormPrompt::WithinMargins, std::u16string());
    Focus(item);
    return true;
}

// Writes the record over a stored form once three hurdles are passed: the form is editable, the
// user says yes, and the size is larger than the margins. They run in that order, so the user is
// not asked about a form that could not be replaced anyway.
bool CCustomFormEditor::ConfirmOverwrite(FormRecord& record) {
    if (m_forms == nullptr) return false;
    if (!m_forms->IsEditable(record, m_forms->GetCommonFormsAccess())) {
        Ask(CustomFormPrompt::NotOverwritable, record.formName);
        Focus(kCustomFormNameItem);
        return false;
    }
    if (Ask(CustomFormPrompt::ConfirmOverwrite, record.formName) != IDYES) return false;
    if (CheckFormAgainstMargins(record)) return false;
    return m_forms->SetForm(record);
}

// Stores the edited settings as a new form or over the one of the same name and kind. The size is
// checked before the record is built, because that check may swap width and length in the options.
// True is returned only after the store has accepted the form.
bool CCustomFormEditor::Save() {
    if (m_forms == nullptr || m_data == nullptr) return false;
    if (!CheckWidthNotAboveLength()) return false;
    FormRecord record;
    if (!BuildFormRecord(record)) return false;
    // A stored name must pass the same check as the name box.
    if (!IsCustomFormNameAcceptable(record.formName, 1, kCustomFormNameLimit)) {
        Ask(CustomFormPrompt::NameRefused, record.formName);
        Focus(kCustomFormNameItem);
        return false;
    }
    const bool adding = Option(kAdd) == "On";
    DWORD flags = 0;
    bool stored = false;
    if (m_forms->IsNameUsed(record.formName, record.kind, flags)) {
        // "Add as a new form" never replaces a stored form: the name must
        // be changed first.
        if (adding) {
            Ask(CustomFormPrompt::NotOverwritable, record.formName);
            Focus(kCustomFormNameItem);
            return false;
        }
        // The new record carries over the flags that IsNameUsed reported for the stored form.
        record.formFlags = flags;
        FormRecord existing;
        // The stored form keeps its key and position.
        if (m_forms->FindByName(record.formName, record.kind, existing)) {
            record.internalName = existing.internalName;
            record.paperNumber = existing.paperNumber;
        }
        stored = ConfirmOverwrite(record);
    } else {
        stored = m_forms->AddForm(record);
    }
    // A refused or cancelled save leaves the list, size text and save options as they were, so the
    // user can correct the entry and try again.
    if (!stored) return false;
    FormRecord saved;
    // The store's copy replaces the built record because it holds the internal name and display
    // text. A newly added form has neither before this, and both are written to the options below.
    if (m_forms->FindByName(record.formName, record.kind, saved)) record = saved;
    std::vector<std::string> papers;
    m_data->GetOptionNameList("PaperSize", papers, 0);
    // The name is in use from now on. If the add option stayed on, the next save under this name
    // would be refused as a duplicate instead of replacing the form.
    if (adding) m_data->SetOptionString(kAdd, "Off");
    m_data->SetOptionString(kList, record.internalName);
    m_data->SetOptionW(kSizeInfo, record.displayText);
    m_data->SetOptionString(kSave, "Disable");
    return true;
}

bool CCustomFormEditor::DeleteSelected() {
    if (m_forms == nullptr || m_data == nullptr) return false;
    const std::string key = Option(kList);
    // Both an empty value and kNone mean that no form is selected, so there is nothing to ask
    // about.
    if (key.empty() || key == kNone) return false;
    // The record is needed before the question, which shows the form's name, and again for the
    // deletion, so a key the store does not know ends here without a prompt.
    FormRecord record;
    if (!m_forms->FindByInternalName(key, record)) return false;
    if (Ask(CustomFormPrompt::ConfirmDelete, record.formName) != IDYES) return false;
    m_forms->DeleteForm(record);
    ResetNewFormSettings();
    // Counts what is left in both stores. After the last form has gone, the focus moves to the
    // control that follows the list in tab order.
    FormList left;
    m_forms->GetForms(left, kFormSelectCommon | kFormSelectLocal, false);
    if (left.empty() && m_dialog != nullptr) {
        HWND list = GetDlgItem(m_dialog, kCustomFormListItem);
        HWND next = list != nullptr ? GetNextDlgTabItem(m_dialog, list, FALSE) : nullptr;
        if (next != nullptr) SetFocus(next);
    }
    return true;
}

// Makes the edited or selected form the current paper. A selected form is applied by its key;
// without a selection the user is asked whether to use the width and length as a size of their
// own. False keeps the dialog open in OnOK.
bool CCustomFormEditor::Apply() {
    if (m_data == nullptr) return false;
    if (!CheckWidthNotAboveLength()) return false;
    std::string key;
    if (m_data->GetOptionString(kList, key) != S_OK) return false;
    ICstHandler* rules = m_data->GetCstHandler();
    if (!key.empty() && key != kNone) {
        // The key is applied only if it is among the options of "PaperSize"; a form that is not
        // listed there leaves the paper alone, and the comparison at the end then returns false.
        std::vector<std::string> papers;
        if (m_data->GetOptionNameList("PaperSize", papers, kPaperSizeFilterAll) == S_OK) {
            for (const std::string& paper : papers)
                if (paper == key)
                    m_data->ChangeOptionWithMessages("PaperSize", paper, rules, m_dialog);
        }
        // Raised through the rules so that they can react to the change, then put back directly,
        // so the next Apply starts from "False" again.
        m_data->ChangeOptionWithMessages(kReady, "True", rules, m_dialog);
        m_data->SetOptionString(kReady, "False");
        std::string output;
        // Sets the output size to the value it already has: the point is to run the rules for it
        // again now that the paper has changed.
        if (m_data->GetOptionString("OutputPaperSize", output) == S_OK)
            m_data->ChangeOptionWithMessages("OutputPaperSize", output, rules, m_dialog);
        // The stored form must have become the paper: otherwise the dialog
        // stays open rather than closing as if it had.
        return Option("PaperSize") == key;
    }
    // Any answer but IDOK leaves the paper as it was. After it, width and length are set before
    // "PaperSize" turns to "SpecifySize", and the first refusal stops the chain, so the paper does
    // not switch to a size that was not accepted.
    if (Ask(CustomFormPrompt::NoFormSelected, std::u16string()) != IDOK) return false;
    LONG width = 0;
    LONG length = 0;
    if (m_data->GetOptionInt(kWidth, &width) != S_OK ||
        m_data->GetOptionInt(kLength, &length) != S_OK)
        return false;
    // A refused change keeps the dialog open instead of closing over it.
    return m_data->ChangeOptionIntWithMessages("CustomPageWidth", width, rules, m_dialog) &&
           m_data->ChangeOptionIntWithMessages("CustomPageLength", length, rules, m_dialog) &&
           m_data->ChangeOptionWithMessages("PaperSize", "SpecifySize", rules, m_dialog);
}

// ---- The dialog ----------------------------------------------------------------------------

namespace {

// Without sheet information the dialog is treated as belonging to a document, so OnOK does not
// block it as it does the printer sheet.
LONG SheetKindOf(CSystemUIInfo* info) {
    return info != nullptr ? info->GetSheetKind() : kCustomFormDocumentSheet;
}

}  // namespace

INT_PTR CDlgCustomForm::OnInitDialog(CMsgInfo& message) {
    // Has to come before the base class's initialisation, so that the options already hold the
    // form's values when the controls are set up.
    CCustomFormEditor(m_data, m_forms, SheetKindOf(m_info), m_window).OpenSettings();
    return CDspDlg::OnInitDialog(message);
}

INT_PTR CDlgCustomForm::OnOK(CMsgInfo& message) {
    // The printer sheet has no job whose paper OK could set (its OK button
    // is hidden): Enter must not apply a form there either.
    if (SheetKindOf(m_info) == kCustomFormPrinterSheet) return 0;
    if (!Validate(message)) return 0;
    // Apply may have swapped width and length before refusing, so the controls are refreshed to
    // show the values now in the options. The dialog ends only after a successful Apply.
    if (!CCustomFormEditor(m_data, m_forms, SheetKindOf(m_info), m_window).Apply()) {
        message.PostRefresh();
        return 0;
    }
    EndDialog(m_window, IDOK);
    return IDOK;
}

// ---- Controls ------------------------------------------------------------------------------

bool CEditBox_CustomFormName::IsInRange(const std::u16string& text) {
    // The base class's own range check comes first; the form name rules are added to it and do not
    // replace it.
    if (!CEditBoxMBCS::IsInRange(text)) return false;
    // Without display information the minimum is 1 and the maximum 0, which
    // IsCustomFormNameAcceptable takes as its fixed limit.
    const size_t minimum = m_dspInfo ? m_dspInfo->GetMinLength() : 1;
    const size_t maximum = m_dspInfo ? m_dspInfo->GetMaxLength() : 0;
    return IsCustomFormNameAcceptable(text, minimum, maximum);
}

int CEditBox_CustomFormName::OnCommand(CMsgInfo& message) {
    if (HIWORD(message.GetWParam()) == EN_CHANGE) {
        std::string save;
        // The focus test tells typing from text put in by the program, for instance when another
        // form is picked, which must not make Save available. Going only from "Disable" to
        // "Enable" also means that a run of keystrokes posts one refresh, not one for each
        // character.
        if (m_window != nullptr && GetFocus() == m_window && m_data != nullptr &&
            m_data->GetOptionString(kSave, save) == S_OK && save == "Disable") {
            m_data->SetOptionString(kSave, "Enable");
            message.PostRefresh();
        }
        return 1;
    }
    return CEditBoxMBCS::OnCommand(message);
}

// Every change of the text is the form's name at once: a refresh the
// change starts (Save becoming available) then shows what was typed, not
// the name before it.
int CEditBox_CustomFormName::OnUpdate(CMsgInfo&) {
    if (!m_dspInfo) return 1;
    const std::u16string text = GetWindowText();
    // Text that matches the display information is not an edit. Leaving here keeps m_typed and
    // m_lastGood from being changed when a refresh writes the same name again.
    if (text == m_dspInfo->GetText()) return 1;
    // A name that did not come from this box (a form picked in the list)
    // is the one a refused entry goes back to.
    std::u16string before;
    // Example: "Card" was picked and the user types "Cards", then "Cards!". At the first change
    // the option holds "Card", which was not typed here, so it becomes m_lastGood. At the second
    // it holds "Cards", equal to m_typed, and m_lastGood stays "Card".
    if (m_data != nullptr && m_data->GetOptionW(kName, before) == S_OK && before != m_typed)
        m_lastGood = before;
    m_dspInfo->SetText(text);
    m_dspInfo->CommitValue();
    m_typed = text;
    return 1;
}

int CEditBox_CustomFormName::OnKillFocus(CMsgInfo& message) {
    if (!m_dspInfo || !ShouldValidate(&message)) return 1;
    // If no earlier name was noted, the option's present value serves as the one to return to.
    if (m_lastGood.empty() && m_data != nullptr) m_data->GetOptionW(kName, m_lastGood);
    const std::u16string text = GetWindowText();
    if (IsInRange(text)) {
        // From here on this name is what a later refused entry goes back to.
        m_lastGood = text;
        m_dspInfo->SetText(text);
        if (m_dspInfo->CommitValue()) message.PostRefresh();
        return 1;
    }
    // Made just to show the message: Ask uses the data manager and the dialog, so the form store
    // can be null here.
    CCustomFormEditor editor(m_data, nullptr, kCustomFormDocumentSheet, m_dialog);
    editor.Ask(CustomFormPrompt::NameRefused, text);
    // The focus goes back before the last good name is put in and selected, so the user can type
    // over it directly.
    if (m_window != nullptr) SetFocus(m_window);
    SetTextAndSelect(m_lastGood);
    return 1;
}

int CButton_SaveCustomForm::OnCommand(CMsgInfo& message) {
    if (HIWORD(message.GetWParam()) != BN_CLICKED) return CButton::OnCommand(message);
    CCustomFormEditor(m_data, m_forms, SheetKindOf(m_info), m_dialog).Save();
    // Posted whether or not the form was stored, since a refused save may still have swapped width
    // and length or changed the share option.
    message.PostRefresh();
    return 1;
}

CButton_DeleteCustomForm::~CButton_DeleteCustomForm() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

// The button works over a constraint handler of its own, built around the data manager's handler.
// It must exist before InitializeOverHandler receives its plain pointer. Later calls return at
// once, so the handler in use is not replaced.
bool CButton_DeleteCustomForm::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    m_handler =
        std::make_unique<CCstHandler_DeleteCustomForm>(m_data->GetCstHandler(), m_data, m_forms);
    return InitializeOverHandler(m_handler.get(), toolTip);
}

int CButton_DeleteCustomForm::OnCommand(CMsgInfo& message) {
    if (HIWORD(message.GetWParam()) != BN_CLICKED) return CButton::OnCommand(message);
    // Without a selected form, or after a "no" to the question, this changes nothing and the
    // refresh shows the same settings again.
    CCustomFormEditor(m_data, m_forms, SheetKindOf(m_info), m_dialog).DeleteSelected();
    message.PostRefresh();
    return 1;
}

}  // namespace Zqpf
