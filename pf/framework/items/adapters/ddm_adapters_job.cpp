/*
 * Translates item reads and writes into the text options that the DEVMODE holds for job type,
 * accounting, passwords, mailbox number, network address and delayed-print time. Several items are
 * views of one shared option, so writing one of them can change what its partner reads back. Reads
 * fetch the option with ReadDevmodeOption and convert its text; writes convert the other way and
 * end in WriteDevmodeOption, and where the new text depends on the old, the option is read first.
 * The two password adapters share a table that ties their item numbers to a feature, and both
 * derive their sizes from that feature's length limit.
 */
#include "framework/items/adapters/ddm_adapters_job.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/items/adapters/ddm_adapter_access.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

using namespace ddm;

// Lets a caller pass null for the answer and still learn from the result code whether the item
// could be read.
void Put(LONG* out, LONG value) {
    if (out != nullptr) *out = value;
}

// The first six numbers form three pairs over one option each: 334 and 336 over "JobType", 5203
// and 5186 over "AccountingSystem", 451 and 452 over "DelayedPrintTime".
constexpr WORD kItemJobType = 334;
constexpr WORD kItemFormOverlay = 336;
constexpr WORD kItemAccounting = 5203;
constexpr WORD kItemAccountingTool = 5186;
constexpr WORD kItemHour = 451;
constexpr WORD kItemMinute = 452;

// Options of "JobType" by the value of item 334.
constexpr const char* kJobTypes[] = {"NormalPrint",   "SecurePrint",  "SamplePrint",
                                     "SaveToMailBox", "DelayedPrint", "Fax"};

// Two items for one stored password. They differ only in the form in which the text crosses the
// item interface, so a write through either replaces the same option.
struct PasswordItem {
    WORD scrambled;  // served by CDdmAdpt_Password
    WORD plain;      // served by CDdmAdpt_PasswordWithEncrypting
    const char* feature;
};
// Both password adapters list their items from this table and look features up in it, so a new row
// extends both at once. An item number must not occur twice, because the lookup stops at the first
// match.
constexpr PasswordItem kPasswordItems[] = {
    {1858, 29185, "MailboxPassword"},
    {5159, 29186, "SecurePrintPasscode"},
    {5160, 29187, "JobOwnerNamePassword_Admin"},
    {5161, 29188, "JobOwnerNamePassword_User"},
    {5175, 29189, "JobOwnerNamePassword_Popup"},
    {5181, 29190, "BillingIDPassword_Admin"},
    {5182, 29191, "BillingIDPassword_User"},
    {5185, 29192, "BillingIDPassword_Popup"},
};

// The "*MaxLength:" number of the item's password feature; false when it
// cannot be read.
bool MaxLength(CDeviceModelMgrDdm* owner, WORD itemId, DWORD* length) {
    // The lookup answers an unknown item with an empty text and never with null, which is why the
    // first character can be tested without a null check.
    const char* feature = PasswordFeatureOfItem(itemId);
    if (owner == nullptr || *feature == '\0') return false;
    std::vector<std::string> values;
    if (owner->GetFeatureDDAttribute(feature, "*MaxLength:", values) != S_OK || values.empty())
        return false;
    // Only the first value of the attribute counts. The caller may use the length only when this
    // returns true.
    return ParseUnsignedDecimal(values.front().c_str(), length);
}

// A byte size that does not fit the answer counts as unreadable rather than
// wrapping to a small one.
DWORD ByteSizeOrZero(std::uint64_t bytes) {
    // For example, a plain password length of 4294967295 needs 2 * 4294967296 = 8589934592 bytes,
    // which is above the 32-bit limit and so gives 0.
    return bytes > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(bytes);
}

}  // namespace

const char* PasswordFeatureOfItem(WORD itemId) {
    for (const PasswordItem& item : kPasswordItems) {
        if (item.scrambled == itemId || item.plain == itemId) return item.feature;
    }
    return "";
}

// ---- Job type ------------------------------------------------------------------------

CDdmAdpt_PrintType::CDdmAdpt_PrintType(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_PrintType::GetItemIds(std::vector<WORD>& ids) {
    ids.push_back(kItemJobType);
    ids.push_back(kItemFormOverlay);
}

// Both items are worked out from the same option text. "SamplePrint" reads as 2 for item 334 and 0
// for item 336, while "Form" reads as 0 and 1. An empty or unknown job type fails for both.
HRESULT CDdmAdpt_PrintType::GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) {
    std::string job;
    if (ReadDevmodeOption(m_owner, dm, size, "JobType", job) != S_OK || job.empty()) return E_FAIL;
    // Stays -1 when no entry matches. The index in kJobTypes is itself the item's value, so
    // reordering that array would change the meaning of values callers already use.
    LONG type = -1;
    for (LONG i = 0; i < static_cast<LONG>(std::size(kJobTypes)); ++i) {
        if (job == kJobTypes[i]) type = i;
    }
    if (itemId == kItemJobType) {
        // "Form" is not in kJobTypes because it has no value of its own here; it counts as a
        // normal print whose overlay is reported by item 336.
        if (job == "Form") type = 0;
        if (type < 0) return E_FAIL;
        Put(value, type);
        return S_OK;
    }
    if (itemId == kItemFormOverlay) {
        if (job == "Form") {
            Put(value, 1);
            return S_OK;
        }
        if (type < 0) return E_FAIL;
        Put(value, 0);
        return S_OK;
    }
    return E_FAIL;
}

// The two items overwrite each other's choice, so the order of writes matters. Setting 336 to 1
// replaces "SecurePrint" with "Form", after which 334 reads 0; setting 334 to 1 afterwards brings
// "SecurePrint" back and 336 reads 0.
HRESULT CDdmAdpt_PrintType::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    const char* job = nullptr;
    if (itemId == kItemJobType) {
        if (value < 0 || value >= static_cast<LONG>(std::size(kJobTypes))) return E_FAIL;
        job = kJobTypes[value];
    } else if (itemId == kItemFormOverlay) {
        if (value == 0) {
            // A form overlay is switched off by choosing another job type, so
            // 0 is only true when the job is not a form overlay already.
            std::string current;
            if (ReadDevmodeOption(m_owner, dm, size, "JobType", current) != S_OK) return E_FAIL;
            // Success here writes nothing. The caller has to set item 334 first to leave the
            // overlay, and then a 0 for this item is accepted.
            return current == "Form" ? E_FAIL : S_OK;
        }
        if (value != 1) return E_FAIL;
        job = "Form";
    } else {
        return E_FAIL;
    }
    return WriteDevmodeOption(m_owner, dm, size, "JobType", job);
}

bool CDdmAdpt_PrintType::GetValueList(WORD itemId, std::vector<LONG>& values) {
    if (itemId == kItemJobType) {
        values.insert(values.end(), {0, 1, 2, 3, 4});
        // Fax is the one job type whose availability is asked for before it is offered; the values
        // 0 to 4 are listed unconditionally.
        if (IsOptionAvailable("JobType", "Fax")) values.push_back(5);
    } else if (itemId == kItemFormOverlay) {
        values.insert(values.end(), {0, 1});
    }
    return true;
}

// ---- Accounting ----------------------------------------------------------------------

CDdmAdpt_EnableJBA::CDdmAdpt_EnableJBA(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_MultiIDs(owner, kEnableJBATable) {}

// Two on/off items share the three states "None", "Standard" and "UseTool", so the new option
// depends on the current one. From "UseTool", setting 5203 to 1 changes nothing, setting 5186 to 0
// gives "Standard", and setting 5203 to 0 gives "None". Setting 5186 to 1 gives "UseTool" even
// from "None", which switches accounting on as well.
HRESULT CDdmAdpt_EnableJBA::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    std::string current;
    if (ReadDevmodeOption(m_owner, dm, size, "AccountingSystem", current) != S_OK) return E_FAIL;
    const char* option = nullptr;
    if (itemId == kItemAccounting) {
        if (value == 0)
            option = "None";
        else if (value == 1)
            option = current == "None" ? "Standard" : nullptr;  // already on: kept
        else
            return E_FAIL;
    } else if (itemId == kItemAccountingTool) {
        if (value == 1)
            option = "UseTool";
        else if (value == 0)
            option = current == "UseTool" ? "Standard" : nullptr;  // already off: kept
        else
            return E_FAIL;
    } else {
        return E_FAIL;
    }
    // Null means that the current option already satisfies the request. Writing "Standard" instead
    // would drop "UseTool" when accounting is merely confirmed as on, or turn accounting on when
    // the tool is merely confirmed as off.
    if (option == nullptr) return S_OK;
    return WriteDevmodeOption(m_owner, dm, size, "AccountingSystem", option);
}

// ---- Passwords ---------------------------------------------------------------------

CDdmAdpt_Password::CDdmAdpt_Password(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmPerItem, 0) {}

void CDdmAdpt_Password::GetItemIds(std::vector<WORD>& ids) {
    for (const PasswordItem& item : kPasswordItems) ids.push_back(item.scrambled);
}

// The size covers the scrambled text, with four characters for each started group of three, plus a
// terminator, at two bytes each. A limit of 10 gives (10 + 2) / 3 = 4 groups, 16 characters, 17
// with the terminator and so 34 bytes. The length is widened before the addition so that a huge
// limit cannot wrap. An unreadable limit still succeeds, with size 0.
HRESULT CDdmAdpt_Password::GetItemInfo(WORD itemId, std::string& feature, LONG* dataType,
                                       DWORD* byteSize) {
    feature.clear();
    if (dataType != nullptr) *dataType = kDdmText;
    DWORD length = 0;
    DWORD bytes = 0;
    if (MaxLength(m_owner, itemId, &length))
        bytes = ByteSizeOrZero(2 * ((static_cast<std::uint64_t>(length) + 2) / 3 * 4 + 1));
    if (byteSize != nullptr) *byteSize = bytes;
    return S_OK;
}

// Counts characters including the terminator where GetItemInfo counts bytes, so a limit of 10
// gives 17 here. A size of 0 means the limit could not be used.
DWORD CDdmAdpt_Password::GetValueSize(WORD itemId, LONG* kind) {
    if (kind != nullptr) *kind = kDdmKindText;
    std::string feature;
    DWORD bytes = 0;
    GetItemInfo(itemId, feature, nullptr, &bytes);
    return bytes / 2;
}

// The option holds the password unscrambled; scrambling happens only as the text is handed out and
// is undone in SetTextW. On failure the caller's text is left as it was.
HRESULT CDdmAdpt_Password::GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) {
    std::string password;
    const HRESULT hr =
        ReadDevmodeOption(m_owner, dm, size, PasswordFeatureOfItem(itemId), password);
    if (hr != S_OK) return hr;
    const std::string stored = EncodeSecuredValue(password);
    // A password that could not be scrambled must not read as no password:
    // written back, that text would erase it.
    if (stored.empty() && !password.empty()) return E_FAIL;
    text = Utf8ToWide(stored);
    return S_OK;
}

HRESULT CDdmAdpt_Password::SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) {
    if (text == nullptr) return E_FAIL;
    // An empty text passes the check below and goes on to the write, unlike in
    // CDdmAdpt_PasswordWithEncrypting, where it leaves the option alone.
    const std::string stored = WideToUtf8(text);
    const std::string password = DecodeSecuredValue(stored);
    // Text that is not a scrambled value is refused instead of being stored
    // as an empty password.
    if (password.empty() && !stored.empty()) return E_FAIL;
    return WriteDevmodeOption(m_owner, dm, size, PasswordFeatureOfItem(itemId), password.c_str());
}

CDdmAdpt_PasswordWithEncrypting::CDdmAdpt_PasswordWithEncrypting(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmPerItem, 0) {}

void CDdmAdpt_PasswordWithEncrypting::GetItemIds(std::vector<WORD>& ids) {
    for (const PasswordItem& item : kPasswordItems) ids.push_back(item.plain);
}

// Sized for the plain text and its terminator: a limit of 10 gives 2 * 11 = 22 bytes, and
// GetValueSize then reports 11 characters.
HRESULT CDdmAdpt_PasswordWithEncrypting::GetItemInfo(WORD itemId, std::string& feature,
                                                     LONG* dataType, DWORD* byteSize) {
    feature.clear();
    if (dataType != nullptr) *dataType = kDdmText;
    DWORD length = 0;
    DWORD bytes = 0;
    if (MaxLength(m_owner, itemId, &length))
        bytes = ByteSizeOrZero(2 * (static_cast<std::uint64_t>(length) + 1));
    if (byteSize != nullptr) *byteSize = bytes;
    return S_OK;
}

DWORD CDdmAdpt_PasswordWithEncrypting::GetValueSize(WORD itemId, LONG* kind) {
    if (kind != nullptr) *kind = kDdmKindText;
    std::string feature;
    DWORD bytes = 0;
    GetItemInfo(itemId, feature, nullptr, &bytes);
    return bytes / 2;
}

HRESULT CDdmAdpt_PasswordWithEncrypting::GetTextW(DEVMODEW*, DWORD, WORD, std::u16string& text) {
    text.clear();  // the stored password is never given out
    return S_OK;
}

HRESULT CDdmAdpt_PasswordWithEncrypting::SetTextW(DEVMODEW* dm, DWORD size, WORD itemId,
                                                  const WCHAR* text) {
    if (text == nullptr) return E_FAIL;
    // GetTextW always answers with an empty text, so a caller that reads all items and writes them
    // back would otherwise erase the password. It follows that this item cannot be used to clear
    // one.
    if (*text == u'\0') return S_OK;  // the empty text keeps the stored password
    return WriteDevmodeOption(m_owner, dm, size, PasswordFeatureOfItem(itemId),
                              WideToUtf8(text).c_str());
}

// ---- Mailbox number and network address ---------------------------------------------

CDdmAdpt_KnowledgeBoxNo::CDdmAdpt_KnowledgeBoxNo(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmText, 10) {}

void CDdmAdpt_KnowledgeBoxNo::GetItemIds(std::vector<WORD>& ids) { ids.push_back(435); }

HRESULT CDdmAdpt_KnowledgeBoxNo::GetTextW(DEVMODEW* dm, DWORD size, WORD, std::u16string& text) {
    std::string number;
    if (ReadDevmodeOption(m_owner, dm, size, "MailboxNumber", number) != S_OK) return E_FAIL;
    text = Utf8ToWide(number);
    return S_OK;
}

HRESULT CDdmAdpt_KnowledgeBoxNo::SetTextW(DEVMODEW* dm, DWORD size, WORD, const WCHAR* text) {
    if (text == nullptr) return E_FAIL;
    return WriteDevmodeOption(m_owner, dm, size, "MailboxNumber", WideToUtf8(text).c_str());
}

CDdmAdpt_NetworkAddress::CDdmAdpt_NetworkAddress(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmText, 84) {}

void CDdmAdpt_NetworkAddress::GetItemIds(std::vector<WORD>& ids) {
    ids.push_back(8209);
    ids.push_back(8213);
}

// One stored address is shown through two items, chosen by its form: text with a colon appears
// under 8213, text without one under 8209. The other item succeeds with an empty text, so empty
// here does not mean that no address is stored.
HRESULT CDdmAdpt_NetworkAddress::GetTextW(DEVMODEW* dm, DWORD size, WORD itemId,
                                          std::u16string& text) {
    std::string address;
    const HRESULT hr = ReadDevmodeOption(m_owner, dm, size, "NetworkAddress", address);
    if (hr != S_OK) return hr;
    const bool colon = address.find(':') != std::string::npos;
    const bool wanted = itemId == 8213 ? colon : itemId == 8209 ? !colon : false;
    text = wanted ? Utf8ToWide(address) : std::u16string();
    return S_OK;
}

HRESULT CDdmAdpt_NetworkAddress::SetTextW(DEVMODEW* dm, DWORD size, WORD, const WCHAR* text) {
    if (text == nullptr) return E_FAIL;
    // One of the two items reads as empty even when an address is stored, so writing both back
    // must not let the empty one erase it. The item number plays no part in a write: the last
    // non-empty text wins, and its form decides which item shows it.
    if (*text == u'\0') return S_OK;
    return WriteDevmodeOption(m_owner, dm, size, "NetworkAddress", WideToUtf8(text).c_str());
}

// ---- Delayed-print time --------------------------------------------------------------

CDdmAdpt_DelayedPrintTime::CDdmAdpt_DelayedPrintTime(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_DelayedPrintTime::GetItemIds(std::vector<WORD>& ids) {
    ids.push_back(kItemHour);
    ids.push_back(kItemMinute);
}

// The option is a decimal number with the hour in bits 8 to 15 and the minute in bits 0 to 7. The
// text "3358" is 13 * 256 + 30, so item 451 reads 13 and item 452 reads 30.
HRESULT CDdmAdpt_DelayedPrintTime::GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) {
    std::string text;
    const HRESULT hr = ReadDevmodeOption(m_owner, dm, size, "DelayedPrintTime", text);
    if (hr != S_OK) return hr;
    const DWORD number = StringToUInt(text);
    if (itemId == kItemHour) Put(value, static_cast<LONG>((number >> 8) & 0xFF));
    if (itemId == kItemMinute) Put(value, static_cast<LONG>(number & 0xFF));
    return S_OK;
}

HRESULT CDdmAdpt_DelayedPrintTime::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    std::string text;
    // The old number is needed because each item replaces just one byte of it; without it, setting
    // the hour would lose the minute.
    if (ReadDevmodeOption(m_owner, dm, size, "DelayedPrintTime", text) != S_OK) return E_FAIL;
    DWORD number = StringToUInt(text);
    // Cut to eight bits so that a value cannot spill into the other half. With 3358 stored,
    // setting the minute to 45 keeps 3328 and gives 3373, which is still hour 13.
    const auto byte = static_cast<DWORD>(value) & 0xFF;
    if (itemId == kItemHour)
        number = (byte << 8) | (number & 0xFF);
    else if (itemId == kItemMinute)
        number = (number & 0xFF00) | byte;
    // Written as an unsigned number: a kept value beyond 31 bits must not
    // come back negative.
    return WriteDevmodeOption(m_owner, dm, size, "DelayedPrintTime",
                              std::to_string(static_cast<unsigned long>(number)).c_str());
}

}  // namespace Zqpf
