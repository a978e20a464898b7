// The print-time checks of a job: the effective job type, the prompts at
// the start of the document, the checks that follow them and the
// form-registration check once the spooler has the job.  A job that cannot
// be carried out as set is turned into a normal print job where the device
// lacks the option it needs, or cancelled with a message.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "framework/base/description/device_description.h"
#include "framework/base/description/pre_config_info.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/locale_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/layout/layout_handler.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/spooler.h"
#include "ui/dialogs/accounting_dialogs.h"
#include "ui/dialogs/secure_print.h"
#include "ui/docevent/doc_event.h"
#include "ui/docevent/fax_library_proxy.h"
#include "ui/docevent/render_escapes.h"
#include "ui/docevent/system_ui_info.h"

namespace Zqpf {

namespace {

// The largest one-time fax destination file taken.
constexpr DWORD kMaxOneTimeFaxFileSize = 25711;

// Only the ASCII letters fold, so u'T' (0x54) becomes u't' (0x74) while an accented letter has to
// match exactly.
char16_t FoldCase(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// The one-time fax file is read and then deleted, and its name comes from a
// setting anyone who can change the job's settings may write: only a plain
// file directly in the driver's temporary folder is taken, never a path that
// leads elsewhere (another folder, a parent step, a device or stream name).
bool IsOneTimeFaxFilePath(const std::u16string& path) {
    std::u16string folder;
    // Without a known temporary folder no path at all is accepted.
    if (!GetTempFolderFromEnvironment(folder) || folder.empty()) return false;
    // The closing backslash makes the prefix end at a folder boundary. Compared with "C:\Temp"
    // alone, "C:\Tempfax.txt" would pass and leave "fax.txt" as its name.
    if (folder.back() != u'\\') folder += u'\\';
    // A strictly longer path leaves at least one character for the name and keeps path[i] in range
    // in the loop below.
    if (path.size() <= folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (FoldCase(path[i]) != FoldCase(folder[i])) return false;
    const std::u16string name = path.substr(folder.size());
    if (name == u"." || name == u"..") return false;
    // What follows the folder must be a single name, so "sub\a.txt" and "a.txt:s" are both refused
    // here, before the file system is asked about them.
    if (name.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The data manager of one prompt or check call and what it is built from:
// the resource handler finds the description's resource libraries, the
// layout handler names the library that holds the messages' texts.
class PromptDataMgr : public CDataMgr {
  public:
    // Without a description the resource handler gets an empty folder and no layout handler is
    // set.
    PromptDataMgr(IDeviceModelMgr* view, CDeviceDescription_PlugIn* description)
        : m_resources(description != nullptr ? description->GetBaseFolder() : std::u16string()) {
        SetDeviceModelMgr(view);
        SetResourceHandler(&m_resources);
        if (description != nullptr) {
            m_layout.Initialize(description, view);
            SetLayoutHandler(&m_layout);
        }
    }

  private:
    // The base class is given the addresses of both handlers, so the object must stay where it was
    // constructed: a copy would still point at the first object's handlers.
    CResourceHandler m_resources;
    CLayoutHandler m_layout;
};

// A setting that cannot be read counts as not true, and the comparison is case-sensitive.
bool ReadsTrue(IDeviceModelMgr* view, const char* feature) {
    std::string value;
    return SUCCEEDED(view->GetOptionString(feature, value)) && value == "True";
}

// An unreadable setting gives false just like a different option, so a caller that negates the
// result treats both alike.
bool DataOptionIs(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data->GetOptionString(feature, value)) && value == option;
}

// A wide setting; empty when it cannot be read.
std::u16string WideSetting(IDataMgr* data, const char* feature) {
    std::u16string value;
    if (FAILED(data->GetOptionW(feature, value))) value.clear();
    return value;
}

// "MinDigitPasscode": "1" to "9" their value, anything else 0.
int MinDigitPasscode(IDataMgr* data) {
    std::string value;
    if (FAILED(data->GetOptionString("MinDigitPasscode", value))) return 0;
    // Exactly one digit is taken: "4" gives 4, while "0", "12" and an empty text give 0. With 0 no
    // passcode is too short.
    return value.size() == 1 && value[0] >= '1' && value[0] <= '9' ? value[0] - '0' : 0;
}

}  // namespace

// ---- Effective job type ------------------------------------------------------------

bool CDocEvent::SetEffectiveJobType() {
    // The type ends up in the job information, where the prompts and checks read it, and
    // m_jobTypeFixed is set on the way. Both have to be settled before RunJobPrompts or
    // CheckJobSettings runs.
    std::string jobType;
    if (!ResolveJobType(jobType)) jobType = "NormalPrint";
    m_jobInfo.SetString(kJobItemJobType, jobType.c_str());
    return true;
}

// An enforced type wins over the setting, and a setting that may not be changed wins over the
// device's options. Only a free choice is reduced to what the device has: "SecurePrint" without
// hard disk and RAM disk becomes "NormalPrint", but the same type stays when it is enforced.
bool CDocEvent::ResolveJobType(std::string& jobType) {
    // Cleared first, because the failed read below returns without touching it and an earlier
    // call's value would otherwise remain.
    m_jobTypeFixed = false;
    std::string enforced;
    if (GetEnforcedJobType(enforced)) {
        jobType = enforced;
        m_jobTypeFixed = true;
        return true;
    }
    std::string read;
    // The caller then falls back to "NormalPrint", with the type not fixed.
    if (FAILED(m_view->GetOptionString("JobType", read))) return false;
    jobType = read;
    if (IsJobTypeNotChangeable()) {
        m_jobTypeFixed = true;
        return true;
    }
    if (jobType == "SaveToMailBox")
        RequireHardDisk(jobType);
    else if (jobType == "DelayedPrint" || jobType == "SamplePrint" || jobType == "SecurePrint")
        RequireJobStorage(jobType);
    else if (jobType == "Fax")
        RequireFaxOption(jobType);
    return true;
}

// The type is replaced in place. The result is true in both cases, so the change shows only in
// jobType.
bool CDocEvent::RequireHardDisk(std::string& jobType) {
    if (!ReadsTrue(m_view.get(), "HardDisk")) jobType = "NormalPrint";
    return true;
}

bool CDocEvent::RequireJobStorage(std::string& jobType) {
    // Either kind of storage is enough; the job becomes a normal print only when neither reads
    // "True".
    if (!ReadsTrue(m_view.get(), "HardDisk") && !ReadsTrue(m_view.get(), "RamDisk"))
        jobType = "NormalPrint";
    return true;
}

bool CDocEvent::RequireFaxOption(std::string& jobType) {
    if (!ReadsTrue(m_view.get(), "FaxModule") && !ReadsTrue(m_view.get(), "FaxKit2"))
        jobType = "NormalPrint";
    return true;
}

// The question goes to the printer's handle and not to the settings view, so the document's own
// "JobType" is not consulted.
bool CDocEvent::GetEnforcedJobType(std::string& jobType) {
    CPreConfigInfo preConfig(m_printer);
    return preConfig.GetEnforcedValue("JobType", jobType);
}

bool CDocEvent::IsJobTypeNotChangeable() {
    CCustomizeInfo customize(m_view.get());
    return customize.IsNotChange("JobType");
}

// ---- Prompts at the start of the document -------------------------------------------

int CDocEvent::RunJobPrompts() {
    // One data manager serves all the prompts of this call. They run in the order fax, secure
    // confirmation, secure and sample check, account, and the account prompt is left out once
    // something has failed.
    std::unique_ptr<IDataMgr> data = CreatePromptDataMgr();
    const HWND owner = GetActiveWindow();
    int answer = DOCUMENTEVENT_SUCCESS;
    bool cancelled = false;
    // A one-time fax file that was read supplies the fax text, so the dialog appears only when
    // there is no usable file.
    if (m_jobInfo.GetString(kJobItemJobType) == "Fax" && !ReadOneTimeFaxFile(m_jobInfo)) {
        if (!RunFaxPrompt(data.get(), owner, m_jobInfo, cancelled)) answer = DOCUMENTEVENT_FAILURE;
    }
    // The user confirms the secure job's settings before they are checked.
    if (answer == DOCUMENTEVENT_SUCCESS && !ConfirmSecurePrint(data.get(), owner)) {
        answer = DOCUMENTEVENT_FAILURE;
        cancelled = true;
    }
    // This runs whatever the answer is so far and can turn it into a failure, never back into a
    // success. It may also rewrite the job type to "NormalPrint".
    if (!CheckSecureSamplePrint(data.get(), owner)) answer = DOCUMENTEVENT_FAILURE;
    // The account prompt comes after the passcode check because it reads the job type again and
    // must see a type changed there.
    if (answer == DOCUMENTEVENT_SUCCESS) answer = RunAccountPrompt(data.get(), owner);
    // The application sees a cancelled job only where the user cancelled.
    if (answer == DOCUMENTEVENT_FAILURE && cancelled) SetLastError(ERROR_PRINT_CANCELLED);
    return answer;
}

// "UseTool" hands over to the accounting tool and "Standard" shows the driver's own dialog if the
// job needs it. Any other value, or one that cannot be read, lets the document go on without a
// prompt.
int CDocEvent::RunAccountPrompt(IDataMgr* data, HWND owner) {
    std::string system;
    if (data == nullptr || FAILED(m_view->GetOptionString("AccountingSystem", system)))
        return DOCUMENTEVENT_SUCCESS;
    if (system == "UseTool") return RunAccountingTool(owner);
    if (system != "Standard") return DOCUMENTEVENT_SUCCESS;
    if (!IsEnterUserDetailsNeeded(m_view.get(), m_jobInfo.GetString(kJobItemJobType)))
        return DOCUMENTEVENT_SUCCESS;
    // Only IDCANCEL stops the job, so the IDOK returned when no dialog could be shown lets it
    // continue.
    if (ShowPromptUnderRules(data, owner, ShowEnterUserDetailsDialog) == IDCANCEL) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return DOCUMENTEVENT_FAILURE;
    }
    return DOCUMENTEVENT_SUCCESS;
}

int CDocEvent::ShowPromptUnderRules(IDataMgr* data, HWND owner,
                                    int (*show)(IDataMgr* data, HWND owner)) {
    // The dialog's controls ask the printer's rules; they live as long as
    // the dialog.  Without a description there are no rules and no dialog.
    if (data == nullptr || m_description == nullptr) return IDOK;
    CCstHandler handler(m_description, m_view.get());
    data->SetCstHandler(&handler);
    const int answer = show(data, owner);
    // The data manager outlives this call but the handler does not, so the pointer is taken back
    // before the handler goes out of scope.
    data->SetCstHandler(nullptr);
    return answer;
}

bool CDocEvent::ConfirmSecurePrint(IDataMgr* data, HWND owner) {
    if (!IsSecurePrintConfirmationDue(m_view.get(), m_jobInfo.GetString(kJobItemJobType)))
        return true;
    // Anything but IDOK counts as a refusal, unlike the account prompt, where only IDCANCEL does.
    return ShowPromptUnderRules(data, owner, ShowSecurePrintConfirmation) == IDOK;
}

// True means that the fax text is stored and the dialog can be skipped. On every false return the
// file stays where it is and the job information has not received its text.
bool CDocEvent::ReadOneTimeFaxFile(CJobInfoBlock& jobInfo) {
    std::u16string path;
    if (FAILED(m_view->GetOptionW("FileNameOneTime", path)) || path.empty()) return false;
    if (!IsOneTimeFaxFilePath(path)) return false;
    // Sharing for reading only makes the open fail while another process is still writing the
    // file, and keeps new writers out until the handle is closed, so the size taken below stays
    // valid.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // From 1 to 25711 bytes are accepted. The high half has to be tested as well: a file of 4 GB
    // plus 100 bytes would otherwise look like one of 100.
    if (size == INVALID_FILE_SIZE || high != 0 || size == 0 || size > kMaxOneTimeFaxFileSize) {
        CloseHandle(file);
        return false;
    }
    std::string text(size, '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, text.data(), size, &read, nullptr);
    // The handle was opened without delete sharing, so it must be closed before DeleteFileW can
    // succeed.
    CloseHandle(file);
    // A short read is refused, because the rest of the text would be zero bytes.
    if (!ok || read != size) return false;
    // The text ends at its first zero byte, as the job information keeps it.
    if (!jobInfo.SetString(kJobItemFaxJclText, text.c_str())) return false;
    // The file is deleted only once its text is stored. A failed deletion does not matter to the
    // result.
    DeleteFileW(path.c_str());
    return true;
}

// The proxy fills in the text, and cancelled travels back to RunJobPrompts, which turns it into
// the error code. With cover sheet support the call also passes m_faxAddress.
bool CDocEvent::RunFaxPrompt(IDataMgr* data, HWND owner, CJobInfoBlock& jobInfo, bool& cancelled) {
    CSystemUIInfo uiInfo(m_printer);
    CDFaxHandlerProxy proxy(&uiInfo, data);
    std::string text;
    std::int32_t answer = 0;
    if (IsDescriptionKeywordTrue(m_view.get(), "CapSupport_ENABLE_FAX_COVER_SHEET"))
        answer = proxy.StartDocFaxEx(owner, text, m_faxAddress, cancelled);
    else
        answer = proxy.StartDocFax(owner, text, cancelled);
    // Only 1 is an accepted answer; with any other the job information is left unchanged.
    if (answer != 1) return false;
    StoreFaxAnswer(text, IsDescriptionKeywordTrue(m_view.get(), "CapSupport_DOCMON"), jobInfo);
    return true;
}

// With docMon the first two lines go to items of their own: "A\nB\nREST" is stored as "A", "B" and
// "REST". Without it the whole text goes into the last item.
void CDocEvent::StoreFaxAnswer(const std::string& text, bool docMon, CJobInfoBlock& jobInfo) {
    std::string rest = text;
    if (docMon) {
        for (LONG item : {kJobItemFaxLine1, kJobItemFaxLine2}) {
            // Without a line break the whole rest is the line and nothing remains, so "A" alone
            // gives "A" and then two empty items.
            const size_t end = rest.find('\n');
            jobInfo.SetString(item, rest.substr(0, end).c_str());
            rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        }
    }
    jobInfo.SetString(kJobItemFaxJclText, rest.c_str());
}

// Both job types need a user ID, but only a secure print needs a passcode. A setting that cannot
// be read stops the job without a message.
bool CDocEvent::CheckSecureSamplePrint(IDataMgr* data, HWND owner) {
    const std::string jobType = m_jobInfo.GetString(kJobItemJobType);
    if (jobType == "SecurePrint" || jobType == "SamplePrint") {
        std::string userId;
        if (FAILED(data->GetOptionString("SecurePrintUserID", userId))) return false;
        if (userId.empty()) {
            CCstMessage_107 message(data, MessageContextOf(data), owner);
            message.Show();
            return false;
        }
    }
    if (jobType == "SecurePrint") {
        std::string passcode;
        if (FAILED(data->GetOptionString("SecurePrintPasscode", passcode))) return false;
        // Only the length is compared, so the characters are overwritten before a message can wait
        // for the user.
        const size_t length = passcode.size();
        std::fill(passcode.begin(), passcode.end(), '\0');
        // With a minimum of 4, "123" is too short and "1234" passes.
        if (length < static_cast<size_t>(MinDigitPasscode(data))) {
            // The job stops on the driver's own message: the application is
            // told the print was cancelled, not the error some call inside
            // the checks left behind.
            if (m_jobTypeFixed) {
                // A fixed job type cannot be exchanged for a normal print, so this message offers
                // no way to go on.
                CCstMessage_79 message(data, MessageContextOf(data), owner);
                message.Show();
                SetLastError(ERROR_PRINT_CANCELLED);
                return false;
            }
            CCstMessage_78 message(data, MessageContextOf(data), owner);
            if (message.Show() != IDOK) {
                SetLastError(ERROR_PRINT_CANCELLED);
                return false;
            }
            // The user agreed to print without the secure job; the steps that follow read the
            // changed type from here.
            m_jobInfo.SetString(kJobItemJobType, "NormalPrint");
        }
    }
    return true;
}

// ---- Checks after the prompts ---------------------------------------------------------

int CDocEvent::CheckJobSettings() {
    // The checks stop at the first one that fails, in the order mailbox, form, job owner, billing
    // password. Each failure shows its own message.
    std::unique_ptr<IDataMgr> data = CreatePromptDataMgr();
    IDataMgr* dm = data.get();
    const HWND owner = GetActiveWindow();
    const std::u16string context = MessageContextOf(dm);
    const std::string jobType = m_jobInfo.GetString(kJobItemJobType);
    if (jobType == "SaveToMailBox") {
        std::u16string mailbox;
        // Only a number that was read as "0" is refused; an unreadable one passes.
        if (SUCCEEDED(dm->GetOptionW("MailboxNumber", mailbox)) && mailbox == u"0") {
            CCstMessage_108 message(dm, context, owner);
            message.Show();
            return DOCUMENTEVENT_FAILURE;
        }
        if (DataOptionIs(dm, "RetrieveDocType", "Manual") &&
            WideSetting(dm, "RetrieveDocName").empty()) {
            CCstMessage_109 message(dm, context, owner);
            message.Show();
            return DOCUMENTEVENT_FAILURE;
        }
    }
    // A missing form name is reported here only when the type is fixed.
    if (jobType == "Form" && m_jobTypeFixed && WideSetting(dm, "FormName").empty()) {
        CCstMessage_110 message(dm, context, owner);
        message.Show();
        return DOCUMENTEVENT_FAILURE;
    }
    // A mode that cannot be read counts as the user's, so the "_User" settings are consulted.
    const bool admin = DataOptionIs(dm, "AccountMode", "Administrator");
    std::string popup;
    // The remaining checks apply only when the popup setting reads exactly "Off". Any other value,
    // or a failed read, ends with success here.
    if (FAILED(dm->GetOptionString(admin ? "AccountPopup_Admin" : "AccountPopup_User", popup)) ||
        popup != "Off")
        return DOCUMENTEVENT_SUCCESS;
    // The login name is the default; the entered name replaces it only where the matching setting
    // says "EnterName".
    const char* ownerFeature = "JobOwnerName_LoginName";
    if (admin && DataOptionIs(dm, "SpecifyJobOwnerName_Admin", "EnterName"))
        ownerFeature = "JobOwnerName_Admin";
    else if (!admin && DataOptionIs(dm, "SpecifyJobOwnerName_User", "EnterName"))
        ownerFeature = "JobOwnerName_User";
    // All four conditions must hold for the message. An empty owner name is accepted for
    // "BillingID", and also when the accounting ID selection is "AccountID" or "None".
    if (WideSetting(dm, ownerFeature).empty() &&
        !DataOptionIs(dm, "AccountIDSelection", "BillingID") &&
        !DataOptionIs(dm, "SelectAccountingID", "AccountID") &&
        !DataOptionIs(dm, "SelectAccountingID", "None")) {
        CCstMessage_75 message(dm, context, owner);
        message.Show();
        return DOCUMENTEVENT_FAILURE;
    }
    // A billing ID that is empty or unreadable skips the password check.
    const std::u16string billingId = WideSetting(dm, admin ? "BillingID_Admin" : "BillingID_User");
    if (!DataOptionIs(dm, "AccountIDSelection", "UserID_AccountID") && !billingId.empty() &&
        IsBillingPasswordTooShort()) {
        CCstMessage_55 message(dm, context, owner);
        // The message receives the same feature and minimum that IsBillingPasswordTooShort has
        // just compared.
        message.ShowEx(admin ? "BillingIDPassword_Admin" : "BillingIDPassword_User",
                       GetMinPasscodeDigits());
        return DOCUMENTEVENT_FAILURE;
    }
    return DOCUMENTEVENT_SUCCESS;
}

bool CDocEvent::IsBillingPasswordTooShort() {
    std::string mode;
    const bool admin =
        SUCCEEDED(m_view->GetOptionString("AccountMode", mode)) && mode == "Administrator";
    std::u16string password;
    // An unreadable password counts as empty, so it is too short for any minimum above 0.
    if (FAILED(m_view->GetOptionW(admin ? "BillingIDPassword_Admin" : "BillingIDPassword_User",
                                  password)))
        password.clear();
    const size_t length = password.size();
    std::fill(password.begin(), password.end(), u'\0');
    return length < static_cast<size_t>(GetMinPasscodeDigits());
}

// The leading digits count: "12x" gives 12, "x" and an empty text give 0. MinDigitPasscode, which
// reads the same setting, takes a single digit only.
int CDocEvent::GetMinPasscodeDigits() {
    std::string value;
    if (FAILED(m_view->GetOptionString("MinDigitPasscode", value))) return 0;
    int digits = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        // A passcode is never longer than a few digits: stop before overflow.
        if (digits > 100000) break;
        // At most 100000 enters this step, so the result is at most 1000009 and fits an int.
        digits = digits * 10 + (c - '0');
    }
    return digits;
}

// ---- Form registration ------------------------------------------------------------------

bool CDocEvent::CheckFormRegistration() {
    // Any other job passes without a message. False stops the job.
    if (!IsFormJobOnSharedConnection()) return true;
    std::unique_ptr<IDataMgr> data = CreatePromptDataMgr();
    const HWND owner = GetActiveWindow();
    std::string pdl;
    if (FAILED(data->GetOptionString("PDLKind", pdl))) return false;
    // A job that is not PCL can go on without its form file if the user does not cancel and the
    // render side accepts the switch. A PCL job gets a message and ends.
    if (pdl != "PCL") {
        CCstMessage_44 message(data.get(), MessageContextOf(data.get()), owner);
        if (message.Show() == IDCANCEL) return false;
        return DisableFormFile(m_dc, 1) > 0;
    }
    CCstMessage_104 message(data.get(), MessageContextOf(data.get()), owner);
    message.Show();
    return false;
}

bool CDocEvent::IsFormJobOnSharedConnection() {
    if (m_jobInfo.GetString(kJobItemJobType) != "Form") return false;
    if (m_handOverMode != kHandOverElsewhere) return false;
    constexpr DWORD kSharedNetwork = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    DWORD attributes = 0;
    // Both bits are required: with 0x8 for shared and 0x10 for network, an attribute value of 0x10
    // alone does not match 0x18.
    return ReadPrinterAttributes(attributes) && (attributes & kSharedNetwork) == kSharedNetwork;
}

// The result owns its two handlers but is built on plain pointers to the view and the description,
// so it must not outlive them.
std::unique_ptr<IDataMgr> CDocEvent::CreatePromptDataMgr() {
    return std::make_unique<PromptDataMgr>(m_view.get(), m_description);
}

}  // namespace Zqpf
