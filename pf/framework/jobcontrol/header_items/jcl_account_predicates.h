// Tests on the job's account settings that the account-related items use
// to decide which account texts go into the header.  They read options
// through the item's device-model manager and the account record of its
// job-information block; an item without either answers false.
#pragma once

#include <cstddef>

namespace Zqpf {

class CJclItem;

// "AccountingSystem" can be read and is not "None".
bool IsAccountingOn(const CJclItem& item);
// False when "AccountingSystem" is "UseTool" (an unreadable one is not);
// otherwise whether "AccountIDSelection" is "BillingID" or "UseAll".
bool UsesBillingId(const CJclItem& item);
// The account prompt bit of the account record's flags.
bool IsAccountPromptOn(const CJclItem& item);

// Zeroes a copy of account data (the record holds the stored passwords) in
// a way the compiler keeps even when the copy is not read again.
void WipeAccountCopy(void* bytes, size_t size);

}  // namespace Zqpf
