/*
 * Answers yes-or-no questions on a job's accounting options and on the flags of its account
 * record, and gives account code a way to clear its copies.
 */
#include "framework/jobcontrol/header_items/jcl_account_predicates.h"

#include <cstring>
#include <string>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/header_items/jcl_item.h"
#include "framework/jobcontrol/job_info_block.h"

namespace Zqpf {

namespace {

// An unreadable option reads as the empty text.
std::string ReadOption(const CJclItem& item, const char* feature) {
    std::string option;
    if (item.Manager() == nullptr || item.Manager()->GetOptionString(feature, option) != S_OK)
        option.clear();
    return option;
}

}  // namespace

bool IsAccountingOn(const CJclItem& item) {
    std::string option;
    return item.Manager() != nullptr &&
           item.Manager()->GetOptionString("AccountingSystem", option) == S_OK && option != "None";
}

bool UsesBillingId(const CJclItem& item) {
    // Tested first, because the tool rules out a billing ID whatever "AccountIDSelection" says.
    if (ReadOption(item, "AccountingSystem") == "UseTool") return false;
    const std::string selection = ReadOption(item, "AccountIDSelection");
    return selection == "BillingID" || selection == "UseAll";
}

bool IsAccountPromptOn(const CJclItem& item) {
    const CJobInfoBlock* block = item.JobInfo();
    if (block == nullptr || !block->IsValid()) return false;
    const CJobInfoBlock::SlotDescriptor* row = CJobInfoBlock::TableRow(kJobItemAccountRecord);
    if (row == nullptr || row->type != kJobItemRecord) return false;
    BYTE record[kAccountRecordSize] = {};
    if (!block->GetAccountRecord(record)) return false;
    DWORD flags = 0;
    // The flags are the first bytes of the record; they are copied out so that the record,
    // passwords included, can be cleared before the test.
    std::memcpy(&flags, record, sizeof(flags));
    WipeAccountCopy(record, sizeof(record));
    return (flags & kAccountFlagPrompt) != 0;
}

void WipeAccountCopy(void* bytes, size_t size) {
    // Writes through a volatile pointer may not be dropped as dead stores; a size of 0 touches
    // nothing.
    volatile BYTE* at = static_cast<volatile BYTE*>(bytes);
    for (size_t i = 0; i < size; ++i) at[i] = 0;
}

}  // namespace Zqpf
