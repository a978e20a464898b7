// The job information once the spooler has the job: the job id, a readable
// text of where the output goes, the items of the spooler job and of the
// settings, and the account data that the accounting tool supplied at the
// start of the document; then the job's registration with the document
// monitor of the device-management software.  Every step is best effort: a
// value that cannot be read leaves its item as it was and the document goes
// on.
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/jobcontrol/doc_mon_client.h"
#include "framework/jobcontrol/doc_mon_job_record.h"
#include "platform/spooler.h"
#include "ui/docevent/doc_event.h"

namespace Zqpf {

namespace {

// The separator between the mailbox's name and its number.
constexpr UINT kMailboxSeparatorString = 26100;

bool IsItemOfType(LONG item, LONG type) {
    const CJobInfoBlock::SlotDescriptor* row = CJobInfoBlock::TableRow(item);
    return row != nullptr && row->type == type;
}

// Copies a zero-terminated field of the tool's record into a field of the
// account record; a text that does not fit leaves the field empty.
void CopyToolField(WCHAR* field, size_t capacity, const WCHAR* source, size_t sourceCapacity) {
    SetAccountField(field, capacity, AccountFieldText(source, sourceCapacity));
}

}  // namespace

void CDocEvent::CompleteJobInfo(DWORD jobId) {
    if (!m_jobInfo.IsValid()) return;
    const bool fromTool =
        m_accountToolAnswer && IsItemOfType(kJobItemAccountRecord, kJobItemRecord);
    AccountRecord record{};
    if (fromTool && m_jobInfo.GetAccountRecord(record)) {
        record.flags |= kAccountFlagFromTool;
        m_jobInfo.SetItem(kJobItemAccountRecord, &record, kAccountRecordSize);
    }
    SetOutputDestinationText();
    if (IsItemOfType(kJobItemJobId, kJobItemInt32)) m_jobInfo.SetInt32(kJobItemJobId, jobId);
    m_jobInfo.FillFromSettings(m_printer);
    if (fromTool && m_jobInfo.GetAccountRecord(record)) {
        CopyToolField(record.jobOwnerName, 33, m_toolAccount.userId, kToolUserIdChars);
        CopyToolField(record.accountId, 33, m_toolAccount.accountId, kToolAccountIdChars);
        CopyToolField(record.jobOwnerPassword, 17, m_toolAccount.password, kToolPasswordChars);
        std::memset(record.billingId, 0, sizeof(record.billingId));
        std::memset(record.billingPassword, 0, sizeof(record.billingPassword));
        m_jobInfo.SetItem(kJobItemAccountRecord, &record, kAccountRecordSize);
    }
    // The record carries the job's passwords.
    ZeroSecretBytes(&record, sizeof(record));
}

bool CDocEvent::SetOutputDestinationText() {
    IDeviceModelMgr* view = m_view.get();
    const std::string jobType = m_jobInfo.GetString(kJobItemJobType);
    std::u16string text;
    if (jobType == "SaveToMailBox") {
        std::u16string name;
        if (view->GetFeatureDisplayNameStr("MailboxNumber", name)) text = RemoveMnemonicMarks(name);
        if (m_description != nullptr) {
            CResourceHandler resources(m_description->GetBaseFolder());
            std::u16string separator;
            if (resources.LoadStringFromStringDll(m_description, kMailboxSeparatorString,
                                                  separator))
                text += separator;
        }
        std::u16string number;
        if (SUCCEEDED(view->GetOptionW("MailboxNumber", number))) text += number;
    } else if (jobType == "Form") {
        if (FAILED(view->GetOptionW("FormName", text))) text.clear();
    } else {
        const char* feature = "OutputMethod";
        if (m_driverKind != kDriverKindPS) {
            if (OptionIs("MailboxTray", "True")) SetSystemMailboxItem();
            feature = "OutputBin";
        }
        std::string option;
        if (SUCCEEDED(view->GetOptionString(feature, option)) &&
            !view->GetOptionDisplayNameStr(feature, option, text))
            text.clear();
    }
    m_jobInfo.SetStringW(kJobItemDestination, text);
    return true;
}

bool CDocEvent::SetSystemMailboxItem() {
    PrinterInfoBuffer info(m_printer, 9);
    if (!info.Load()) return true;
    const PRINTER_INFO_9W* record = info.As<PRINTER_INFO_9W>();
    if (record == nullptr || record->pDevMode == nullptr) return true;
    const DEVMODEW* source = record->pDevMode;
    const DWORD size = DWORD{source->dmSize} + source->dmDriverExtra;
    // The DEVMODE lies inside the spooler's answer; one that claims more
    // bytes than the answer holds is not read.
    const BYTE* start = reinterpret_cast<const BYTE*>(source);
    if (start < info.Data() || start + size > info.Data() + info.Size() ||
        size < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD))
        return true;
    std::vector<BYTE> copy(std::max<size_t>(size, sizeof(DEVMODEW)), 0);
    std::memcpy(copy.data(), source, size);
    const char* option = nullptr;
    if (SUCCEEDED(m_view->GetOptionFromDevmode(reinterpret_cast<DEVMODEW*>(copy.data()), size,
                                               "OutputMethod", &option)) &&
        option != nullptr) {
        m_jobInfo.SetString(kJobItemMailboxOutputMethod, option);
        SelectSystemMailboxBin(m_view.get(), option);
    }
    return true;
}

void CDocEvent::SubmitDocMonRecord() {
    if (!IsDescriptionKeywordTrue(m_view.get(), "CapSupport_DOCMON")) return;
    // Only a monitor that answers is asked to register the job.
    const ULONG_PTR probe = DocMonInitialize(0);
    if (probe == 0) return;
    DocMonUninitialize(probe);
    if (!IsDocMonApplicable() || !OptionIs("UseDocumentMonitor", "On")) return;
    CDocMonJobRecord record;
    if (!record.Open(m_jobInfo, m_view.get())) return;
    if (record.GetHandle() != 0) {
        record.Submit();
        if (record.IsHandedOver()) DocMonExec(record.GetHandle());
    }
    record.Reset();
}

bool CDocEvent::IsDocMonApplicable() {
    std::string pdl;
    if (FAILED(m_view->GetOptionString("PDLKind", pdl))) return true;
    return !(pdl == "PCL" && m_jobInfo.GetString(kJobItemJobType) == "Form");
}

}  // namespace Zqpf
