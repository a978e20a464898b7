// The account prompts of a document that the document events run besides
// the driver's own user-details dialog: the accounting tool at the start of
// the document, the account service's web page and the name checks after
// it.
#include "ui/docevent/doc_event_account.h"

#include <string>

#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/devicemodel/charcode_rules.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "framework/items/handover/render_data_block.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/com.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "ui/docevent/accounting_client.h"
#include "ui/docevent/doc_event.h"

namespace Zqpf {

namespace {

constexpr DWORD kAccountFlagTextAt270 = 0x2;
constexpr DWORD kAccountFlagOwnerName = 0x1;
constexpr DWORD kAccountFlagTool = 0x80000000;

bool StartsWithNoCase(const std::u16string& text, const char16_t* prefix) {
    size_t i = 0;
    for (; prefix[i] != 0; ++i) {
        if (i >= text.size()) return false;
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool IsAccountWebAddressAcceptable(const std::u16string& address) {
    if (address.empty() || address.size() > kMaxAccountWebAddressChars) return false;
    size_t host = 0;
    if (StartsWithNoCase(address, u"https://")) {
        host = 8;
    } else if (StartsWithNoCase(address, u"http://")) {
        host = 7;
    } else {
        return false;
    }
    // A host, and no blank, control character or backslash anywhere.
    if (host >= address.size() || address[host] == u'/' || address[host] == u'?' ||
        address[host] == u'#')
        return false;
    for (char16_t c : address) {
        if (c <= 0x20 || c == 0x7F || c == u'\\') return false;
    }
    return true;
}

bool BuildAccountWebAddress(IDeviceModelMgr* view, const CJobInfoBlock& jobInfo,
                            std::u16string& address) {
    address.clear();
    if (view == nullptr) return false;
    std::string system;
    std::string selection;
    std::u16string base;
    if (FAILED(view->GetOptionString("AccountingSystem", system)) || system == "None" ||
        FAILED(view->GetOptionString("AccountIDSelection", selection)) ||
        selection == "BillingID" || FAILED(view->GetOptionW("SpecifyURL", base)))
        return false;
    std::u16string user;
    AccountRecord record{};
    if (jobInfo.GetAccountRecord(record)) {
        if ((record.flags & kAccountFlagTextAt270) != 0) {
            user = AccountFieldText(record.promptJobOwnerName, 33);
        } else if ((record.flags & (kAccountFlagTool | kAccountFlagOwnerName)) != 0) {
            user = AccountFieldText(record.jobOwnerName, 33);
        } else {
            user = Utf8ToWide(jobInfo.GetString(kJobItemUserName));
        }
    } else {
        user = Utf8ToWide(jobInfo.GetString(kJobItemUserName));
    }
    // The record holds passwords as well.
    ZeroSecretBytes(&record, sizeof record);
    if (user.empty() || user == u"UnknownUser") return false;
    address = base + u"?zqid=" + Utf8ToWide(UrlEncode(WideToUtf8(user)));
    return true;
}

int CDocEvent::RunAccountingTool(HWND owner) {
    // Nothing is asked of a tool that is not installed.
    if (!IsAccountingToolInstalled()) return DOCUMENTEVENT_SUCCESS;
    bool answer = false;
    bool cancelled = false;
    // The client's closing CoUninitialize balances this one.
    if (SUCCEEDED(CoInitialize(nullptr))) {
        CAccountingToolClient client;
        client.scramblePassword = true;
        client.account = &m_toolAccount;
        answer = client.AcquireAccountInfo(owner, &cancelled);
    }
    m_accountToolAnswer = answer;
    if (answer) return DOCUMENTEVENT_SUCCESS;
    if (cancelled) SetLastError(ERROR_PRINT_CANCELLED);
    return DOCUMENTEVENT_FAILURE;
}

void CDocEvent::LaunchWebPage() {
    if (m_documentStarted) return;
    std::u16string address;
    if (!BuildAccountWebAddress(m_view.get(), m_jobInfo, address)) return;
    // Only a web address reaches the shell: the setting could name a
    // program or a file as well.
    if (!IsAccountWebAddressAcceptable(address)) return;
    ShellExecuteW(nullptr, u"open", address.c_str(), u"", u"", SW_SHOW);
}

bool CDocEvent::CheckNameSetting(const std::string& feature) {
    std::u16string text;
    if (m_view == nullptr || FAILED(m_view->GetOptionW(feature, text))) return false;
    CCheckStringCode check(m_view.get(), feature);
    return check.CheckWideString(text, false);
}

}  // namespace Zqpf
