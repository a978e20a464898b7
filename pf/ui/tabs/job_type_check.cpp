/*
 * Decides whether the stored job type has the data it needs, and sends the user to the right
 * dialog field when it does not. The check reads the job type, follows the branch for it and stops
 * at the first missing entry, where it shows a message, runs the dialog and answers false. What
 * the user enters there is not examined in the same call; the next attempt to leave or apply runs
 * the whole check again. All values come from the data manager, so entries must be stored there
 * before the check is called.
 */
#include "ui/tabs/job_type_check.h"

#include <memory>

#include "framework/base/description/pre_config_info.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/pre_config_checks.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_creator.h"
#include "ui/tabs/ui_command.h"

namespace Zqpf {

namespace {

// A value that cannot be read counts as empty, so a failed read stops the page just as a missing
// entry does. The manager must not be null.
bool IsEmptyText(IDataMgr* data, const std::string& feature) {
    std::u16string text;
    return data->GetOptionW(feature, text) != S_OK || text.empty();
}

// The held-job dialogs run with the job-type command when "JobType" is fixed
// at one of the held kinds on a GWL model.
bool IsJobTypeFixed(IDataMgr* data) {
    // Other printer languages, or an unreadable one, end here before any configuration is looked
    // up.
    std::string pdl;
    if (data->GetOptionString("PDLKind", pdl) != S_OK || pdl != "GWL") return false;
    CCustomizeInfo customize(data->GetDeviceModelMgr());
    // The customised model settings are asked first; the printer's pre-configuration is consulted
    // only when they fix neither held kind.
    if (customize.IsCurrentAndDefault("JobType", "SamplePrint") ||
        customize.IsCurrentAndDefault("JobType", "SecurePrint")) {
        return true;
    }
    CPreConfigInfo preConfig(data->GetPrinterHandle());
    return IsPreConfigDefaultAndCurrent(preConfig, "JobType", "SamplePrint", data) ||
           IsPreConfigDefaultAndCurrent(preConfig, "JobType", "SecurePrint", data);
}

}  // namespace

// The option is compared as text with "1" to "12", so "8" gives 8 while "08" and "13" give 0,
// which means no minimum length.
int GetMinDigitPasscode(IDataMgr* data) {
    std::string option;
    if (data == nullptr || data->GetOptionString("MinDigitPasscode", option) != S_OK) return 0;
    for (int digits = 1; digits <= 12; ++digits) {
        if (option == std::to_string(digits)) return digits;
    }
    return 0;
}

// The parent and the focus field are set before the command runs, since it works on the prepared
// dialog. The dialog object belongs to this function and is destroyed on return; if it cannot be
// created, nothing is shown.
void OpenJobTypeDialog(IDataMgr* data, CSystemUIInfo* info, HWND owner, const std::string& dialog,
                       const std::string& focus) {
    if (data == nullptr) return;
    CDspCreator creator;
    std::unique_ptr<CDspDlg> display(
        creator.CreateDialog(info, data, info != nullptr && info->HasPermission(), dialog));
    if (!display) return;
    display->SetParentWindow(owner);
    display->SetFocusControl(focus);
    // The job-type command needs both conditions: one of the two held-job dialogs and a fixed job
    // type. The mailbox and form dialogs take the plain command.
    const bool held = dialog == "DLG_D002_SecurePrint" || dialog == "DLG_D003_SamplePrint";
    if (held && IsJobTypeFixed(data)) {
        CUICmd_OpenDlg_JobType command(display.get(), data, dialog);
        command.Execute();
    } else {
        CUICmd_OpenDlg command(display.get(), data);
        command.Execute();
    }
}

// Without a manager or a readable job type there is nothing to check, and the page may be left.
// Job types not named below pass as well.
bool CheckJobTypeInput(IDataMgr* data, CSystemUIInfo* info, HWND owner) {
    if (data == nullptr) return true;
    std::string jobType;
    if (data->GetOptionString("JobType", jobType) != S_OK) return true;
    if (jobType == "SaveToMailBox") {
        // A number that cannot be read is no number: the user is told and
        // can enter one, rather than the page staying shut without a word.
        LONG mailbox = 0;
        if (data->GetOptionInt("MailboxNumber", &mailbox) != S_OK) mailbox = 0;
        if (mailbox == 0) {
            CCstMessage_42_forNullMailboxNumber message(data, MessageContextOf(data), owner);
            message.ShowEx("JobType", jobType);
            OpenJobTypeDialog(data, info, owner, "DLG_D005_SaveToMailbox",
                              "EDT_D005_MailboxNumber");
            return false;
        }
        // A document name is required only for manual retrieval; with any other or an unreadable
        // setting the mailbox number is enough.
        std::string retrieve;
        if (data->GetOptionString("RetrieveDocType", retrieve) == S_OK && retrieve == "Manual" &&
            IsEmptyText(data, "RetrieveDocName")) {
            CCstMessage_42_forNullDocName message(data, MessageContextOf(data), owner);
            message.ShowEx(12300, "RetrieveDocType");
            OpenJobTypeDialog(data, info, owner, "DLG_D005_SaveToMailbox",
                              "EDT_D005_RetrieveDocName");
            return false;
        }
        return true;
    }
    // The two held kinds share the user ID test but have separate dialogs and field names. The ID
    // comes first, so when ID and passcode are both missing the user is told about the ID.
    if (jobType == "SamplePrint" || jobType == "SecurePrint") {
        const bool secure = jobType == "SecurePrint";
        const std::string dialog = secure ? "DLG_D002_SecurePrint" : "DLG_D003_SamplePrint";
        if (IsEmptyText(data, "SecurePrintUserID")) {
            CCstMessage_07_forNullUserID message(data, MessageContextOf(data), owner);
            message.ShowEx("JobType", jobType);
            OpenJobTypeDialog(data, info, owner, dialog,
                              secure ? "EDT_D002_SecurePrintUserID" : "EDT_D003_SecurePrintUserID");
            return false;
        }
        if (!secure) return true;
        // Only the passcode's length is looked at; its text goes nowhere.
        std::string passcode;
        if (data->GetOptionString("SecurePrintPasscode", passcode) != S_OK) passcode.clear();
        const int minimum = GetMinDigitPasscode(data);
        // With a minimum of 4, "123" is refused and "1234" passes. A minimum of 0 lets even an
        // empty or unreadable passcode through.
        if (passcode.size() < static_cast<size_t>(minimum)) {
            CCstMessage_55 message(data, MessageContextOf(data), owner);
            message.ShowEx("SecurePrintPasscode", minimum);
            OpenJobTypeDialog(data, info, owner, dialog, "EDT_D002_SecurePrintPasscode");
            return false;
        }
        return true;
    }
    // A form job that has its name falls through to the final true.
    if (jobType == "Form" && IsEmptyText(data, "FormName")) {
        CCstMessage_41 message(data, MessageContextOf(data), owner, "FormName");
        message.Show();
        OpenJobTypeDialog(data, info, owner, "DLG_D047_CreateBackgroundForm", "EDT_D047_FormName");
        return false;
    }
    return true;
}

}  // namespace Zqpf
