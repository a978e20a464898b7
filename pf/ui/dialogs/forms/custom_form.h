// The custom-form dialog: the user defines a paper size, stores it as a
// named form in the shared or the per-user store of the process's form
// manager, picks a stored form as the job's paper or deletes stored forms.
// The dialog's own settings ("CustomFormName", "CustomFormWidth", ...) carry
// the state between its controls; CCustomFormEditor holds the steps they
// share, so that they run (and are tested) without the dialog's window.
#pragma once

#include <memory>
#include <string>

#include "framework/persistence/custom_form.h"
#include "platform/window.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/dialogs/forms/custom_form_controls.h"

namespace Zqpf {

class IDataMgr;

// Dialog items the steps address by number.
constexpr int kCustomFormWidthItem = 20464;
constexpr int kCustomFormLengthItem = 20466;
constexpr int kCustomFormListItem = 20484;
constexpr int kCustomFormNameItem = 20491;
constexpr int kCustomFormShareItem = 44606;

// Sheet kinds of CSystemUIInfo.
constexpr LONG kCustomFormDocumentSheet = 1;
constexpr LONG kCustomFormPrinterSheet = 2;

// The questions and warnings the steps put to the user.
enum class CustomFormPrompt {
    WidthAboveLength,  // 87: the sizes are swapped
    NoFormSelected,    // 102: OK goes on with the custom size
    ConfirmOverwrite,  // 97 (4075, 4076): Yes overwrites
    ConfirmDelete,     // 97 (4083, 4084): Yes deletes
    NotOverwritable,   // 98: the stored form may not be replaced
    WithinMargins,     // 51: the form is not larger than the margins
    NameRefused,       // 96
};

// The longest form name: the job's form name holds 31 characters.
constexpr size_t kCustomFormNameLimit = 31;

// A name the user typed may become a form name: not empty, within
// [minLength, maxLength] (0: no maximum; never above kCustomFormNameLimit),
// no leading space or backslash, and no control character or half of a
// surrogate pair anywhere.
bool IsCustomFormNameAcceptable(const std::u16string& name, size_t minLength, size_t maxLength);

// What the constraint check of ticking "AddCustomForm" decides from the
// stores' counts: the conflict kind (0 none), whether "ShareCustomForm" is
// forced to "Off" and the message name ("WARNING_99", "WARNING_100" or
// empty).
struct AddCustomFormVerdict {
    LONG kind = 0;
    bool forceShareOff = false;
    std::string message;
};
AddCustomFormVerdict JudgeAddCustomForm(DWORD localCount, DWORD localMax, DWORD commonCount,
                                        DWORD commonMax, bool shareOn, LONG commonAccess);

// The display text's size part: after the last "(", without it and the final
// character; empty when there is no "(".
std::u16string FormSizeText(const std::u16string& displayText);

class CCustomFormEditor {
  public:
    // `forms` may be null (no store: every store step fails).
    CCustomFormEditor(IDataMgr* data, CForm* forms, LONG sheetKind, HWND dialog);
    virtual ~CCustomFormEditor() = default;

    // The button the user answered with (IDOK, IDCANCEL, IDYES, IDNO).
    virtual int Ask(CustomFormPrompt prompt, const std::u16string& formName);
    // Puts the keyboard focus on a dialog item.
    virtual void Focus(int item);

    // Opening: the stored form that "PaperSize" names, or a new form.
    void OpenSettings();
    void LoadFormSettings(const FormRecord& record);
    void InitNewFormSettings();
    void ResetNewFormSettings();
    // False when the size cannot be read.
    bool BuildFormRecord(FormRecord& record);
    bool CheckWidthNotAboveLength();
    // True when the form is not larger than the printer's margins (and the
    // message was shown).
    bool CheckFormAgainstMargins(const FormRecord& record);
    bool ConfirmOverwrite(FormRecord& record);
    // Save: true when the store took the form.
    bool Save();
    // Delete of the selected form: true when the user confirmed.
    bool DeleteSelected();
    // OK: true when the dialog may close.
    bool Apply();

    std::u16string DefaultFormName();

  private:
    std::string Option(const char* feature);
    std::u16string Context();

    IDataMgr* m_data;
    CForm* m_forms;
    LONG m_sheetKind;
    HWND m_dialog;
};

// ---- Controls ---------------------------------------------------------------------------

class CEditBox_CustomFormName : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    int OnCommand(CMsgInfo& message) override;
    int OnUpdate(CMsgInfo& message) override;
    int OnKillFocus(CMsgInfo& message) override;
    bool IsInRange(const std::u16string& text) override;

  private:
    std::u16string m_lastGood;
    std::u16string m_typed;  // the text this box committed last
};

class CButton_SaveCustomForm : public CButton {
  public:
    CButton_SaveCustomForm(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                           const std::string& name, const std::string& display, CForm* forms)
        : CButton(info, data, dialog, name, display), m_forms(forms) {}
    int OnCommand(CMsgInfo& message) override;

  private:
    CForm* m_forms;
};

class CButton_DeleteCustomForm : public CButton {
  public:
    CButton_DeleteCustomForm(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                             const std::string& name, const std::string& display, CForm* forms)
        : CButton(info, data, dialog, name, display), m_forms(forms) {}
    ~CButton_DeleteCustomForm() override;
    bool Initialize(CToolTip* toolTip) override;
    int OnCommand(CMsgInfo& message) override;

  private:
    CForm* m_forms;
    std::unique_ptr<CCstHandler_DeleteCustomForm> m_handler;
};

}  // namespace Zqpf
