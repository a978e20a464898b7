#include "framework/jobcontrol/header_items/jcl_identity_items.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/base64_scrambler.h"
#include "framework/devicemodel/charcode_rules.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/header_items/jcl_account_predicates.h"
#include "framework/jobcontrol/job_info_block.h"

namespace Zqpf {

namespace {

// strtoul stops at the first character that is not a digit, so a value without a leading number
// gives 0 and still counts as read. The mask keeps the low 16 bits: 65537 becomes 1. Only an empty
// list fails, and `limit` is then left as it was.
bool FirstValueAsLimit(const std::vector<std::string>& values, WORD& limit) {
    if (values.empty()) return false;
    limit = static_cast<WORD>(std::strtoul(values.front().c_str(), nullptr, 10) & 0xFFFF);
    return true;
}

// The wipe has to come before clear(): clear() only sets the length to 0, which would leave the
// characters in the string's memory and give the wipe a size of 0.
void WipeText(std::u16string& text) {
    WipeAccountCopy(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

constexpr DWORD kOwnerTextBytes = 130;      // items 27 to 31: 65 wide characters
constexpr DWORD kLongOwnerTextBytes = 522;  // items 32 and 33: 261 wide characters
constexpr DWORD kUserNameBytes = 257 * sizeof(WCHAR);

}  // namespace

bool ReadOptionMaxLength(IDeviceModelMgr* manager, const std::string& feature,
                         const std::string& option, WORD& limit) {
    std::vector<std::string> values;
    // The null test comes first, so success also tells the caller that the manager exists. The
    // values are looked at only after S_OK.
    return manager != nullptr &&
           manager->GetOptionDDAttribute(feature, option, "*MaxLength:", values) == S_OK &&
           FirstValueAsLimit(values, limit);
}

bool ReadFeatureMaxLength(IDeviceModelMgr* manager, const std::string& feature, WORD& limit) {
    std::vector<std::string> values;
    return manager != nullptr &&
           manager->GetFeatureDDAttribute(feature, "*MaxLength:", values) == S_OK &&
           FirstValueAsLimit(values, limit);
}

bool ReadOwnerInfoText(const CJobInfoBlock* block, LONG item, DWORD bufferBytes,
                       std::u16string& text) {
    text.clear();
    // A size below one wide character would make an empty buffer, and back() below needs at least
    // one element.
    if (block == nullptr || !block->IsValid() || bufferBytes < sizeof(WCHAR)) return false;
    // Sizes are in bytes. An item that is too long is refused here, not cut, and the caller falls
    // back to its own source.
    if (block->GetItemLength(item) > bufferBytes) return false;
    // The flag-checked read answers yes for a flagged item even when it
    // could not convert the text; a zeroed buffer then reads as empty
    // rather than as whatever the memory held.
    std::vector<WCHAR> buffer(bufferBytes / sizeof(WCHAR), WCHAR{0});
    if (!block->GetOwnerInfoTextW(item, buffer.data(), bufferBytes)) return false;
    // Ends the text even if the read filled the whole buffer, since assign() looks for the
    // terminator. With 130 bytes there are 65 elements, so at most 64 characters come back.
    buffer.back() = 0;
    text.assign(buffer.data());
    // True can come with an empty text, and callers then write that empty text instead of their
    // fallback.
    return true;
}

// ---- Comments ------------------------------------------------------------------

bool CJclItem_DATETIME::ReadClock(std::tm& now) {
    const std::time_t seconds = std::time(nullptr);
    return seconds != static_cast<std::time_t>(-1) && localtime_r(&seconds, &now) != nullptr;
}

bool CJclItem_DATETIME::Write(std::string& output) {
    if (PdlKindOf() != kPdlPclXl) return false;
    // One reading for both lines: two would disagree across midnight.
    std::tm now{};
    if (!ReadClock(now)) return false;
    char date[64];
    char time[64];
    // tm_mon counts from 0 and tm_year from 1900, so tm_mon 11 and tm_year 100 print as month 12
    // and year 2000.
    std::snprintf(date, sizeof(date), "@PJL COMMENT DATE=%02d/%02d/%04d", now.tm_mon + 1,
                  now.tm_mday, now.tm_year + 1900);
    std::snprintf(time, sizeof(time), "@PJL COMMENT TIME=%02d:%02d:%02d", now.tm_hour, now.tm_min,
                  now.tm_sec);
    WriteLine(output, date);
    WriteLine(output, time);
    return true;
}

bool CJclItem_DNAME::Write(std::string& output) {
    CJobInfoBlock* block = JobInfo();
    if (PdlKindOf() != kPdlPclXl || block == nullptr || !block->IsValid()) return false;
    const std::string original = block->GetString(kJobItemDocumentName);
    std::string text = original;
    const bool pass = CheckTextRule(kRuleDocNameNote, text, nullptr);
    // Stored before the result is tested, so a change made by the rule stays in the block even
    // when the name is then refused and no line is written.
    if (text != original) block->SetString(kJobItemDocumentName, text.c_str());
    if (!pass) return false;
    CCheckStringCode check(Manager(), "PJLInfo", "ACNA");
    if (!check.CheckMultiByteString(text.c_str())) return false;
    WriteLine(output, "@PJL COMMENT DNAME=" + text);
    return true;
}

// ---- Identity --------------------------------------------------------------------

bool CJclItem_JOBATTRTEXT::Write(std::string& output) {
    if (JobInfo() == nullptr || !JobInfo()->IsValid()) return false;
    const std::string text = JobInfo()->GetString(kJobItemHostAddressJclText);
    if (text.empty()) return false;
    WriteJobAttrText(output, text);
    return true;
}

bool CJclItem_CNAM::Write(std::string& output) {
    // Without a usable block the name is empty but still goes through the rule below, so that case
    // is decided there and not by an early return.
    const std::string name = JobInfo() != nullptr && JobInfo()->IsValid()
                                 ? JobInfo()->GetString(kJobItemComputerName)
                                 : std::string();
    WORD limit = 0;
    if (!ReadOptionMaxLength(Manager(), "PJLInfo", "CNAM", limit)) return false;
    SetRuleMaxLength(kRuleComputerName, limit);
    std::string text = name;
    if (!CheckTextRule(kRuleComputerName, text, nullptr)) {
        text = "UnknownHost";
    } else {
        CCheckStringCode check(Manager(), "PJLInfo", "CNAM");
        if (!check.CheckMultiByteString(text.c_str())) text = "UnknownHost";
    }
    WriteJobAttr(output, "CNAM", text);
    return true;
}

bool CJclItem_LUNA::Write(std::string& output) {
    if (GetJobTypeCode() == kJobForm) return false;
    CJobInfoBlock* block = JobInfo();
    std::u16string helperText;
    // The helper's text wins and is written without the blank test below. ReadOwnerInfoText copes
    // with a null block, so the block is tested only afterwards, for the fallback.
    if (ReadOwnerInfoText(block, kJobItemOwnerInfoFirst + 5, kLongOwnerTextBytes, helperText)) {
        WriteJobAttrW(output, "LUNA", helperText);
        return true;
    }
    if (block == nullptr || !block->IsValid()) return false;
    const std::string user = block->GetString(kJobItemUserName);
    if (user.empty()) return false;
    // An empty user name has already dropped the line; a name that is there but counts as blank
    // becomes "UnknownUser".
    WriteJobAttr(output, "LUNA", IsBlankJclText(user.c_str(), 0) != 0 ? "UnknownUser" : user);
    return true;
}

bool CJclItem_JOAU::Write(std::string& output) {
    if (!IsAccountingOn(*this)) return false;
    std::u16string text;
    // A text from the helper skips both the length rule and the billing selection in WriteOwner.
    if (ReadOwnerInfoText(JobInfo(), kJobItemOwnerInfoFirst, kOwnerTextBytes, text)) {
        WriteJobAttrW(output, "JOAU", text);
        return true;
    }
    bool fromLogin = false;
    SelectOwnerText(text, fromLogin);
    // WriteOwner may decide to write nothing; Write still returns true in that case.
    WriteOwner(output, text, fromLogin);
    return true;
}

void CJclItem_JOAU::SelectOwnerText(std::u16string& text, bool& fromLogin) {
    CJobInfoBlock* block = JobInfo();
    AccountRecord record{};
    // A record that cannot be read is zeroed, so no flag is set and the choice below falls through
    // to the login user name.
    if (block == nullptr || !block->IsValid() || !block->GetAccountRecord(record))
        std::memset(&record, 0, sizeof(record));
    fromLogin = false;
    // The prompt flag is tested first: when it is set together with one of the other two flags,
    // the name typed at the prompt is used.
    if ((record.flags & kAccountFlagPrompt) != 0) {
        text = AccountFieldText(record.promptJobOwnerName, 33);
    } else if ((record.flags & (kAccountFlagFromTool | kAccountFlagOwnerNameEntered)) != 0) {
        text = AccountFieldText(record.jobOwnerName, 33);
    } else {
        fromLogin = true;
        std::vector<WCHAR> buffer(kUserNameBytes / sizeof(WCHAR), WCHAR{0});
        if (block != nullptr && block->IsValid() &&
            block->GetStringW(kJobItemUserName, buffer.data(), kUserNameBytes)) {
            buffer.back() = 0;
            text.assign(buffer.data());
        } else {
            text.clear();
        }
    }
    // The local record also holds billing passwords, so it is wiped on the one path out, whichever
    // name was chosen.
    WipeAccountCopy(&record, sizeof(record));
}

// Takes the text by value because the rule check may change it. A login name that fails the rule
// gives no line, while a failing name from the account record is replaced by "UnknownUser". When
// accounting goes by billing ID, the real owner name is withheld and "UnknownUser" stands in for
// it.
void CJclItem_JOAU::WriteOwner(std::string& output, std::u16string text, bool fromLogin) {
    WORD limit = 0;
    if (!ReadOptionMaxLength(Manager(), "PJLInfo", "JOAU", limit)) return;
    SetRuleMaxLength(kRuleJobOwner, limit);
    std::string selection;
    // Manager() needs no null test here, because ReadOptionMaxLength fails without one. An
    // unreadable selection counts as not being "BillingID".
    if (Manager()->GetOptionString("AccountIDSelection", selection) != S_OK) selection.clear();
    const bool billingId = selection == "BillingID";
    const bool ok = CheckWideTextRule(kRuleJobOwner, text, nullptr);
    if (fromLogin) {
        if (!ok || text == u"UnknownUser") return;
        WriteJobAttrW(output, "JOAU", billingId ? std::u16string(u"UnknownUser") : text);
        return;
    }
    if (ok && !billingId) {
        CCheckStringCode check(Manager(), "PJLInfo", "JOAU");
        WriteJobAttrW(output, "JOAU",
                      check.CheckWideString(text, false) ? text : std::u16string(u"UnknownUser"));
        return;
    }
    WriteJobAttrW(output, "JOAU", u"UnknownUser");
}

bool CJclItem_ACID::Write(std::string& output) {
    if (!IsAccountingOn(*this) || !UsesBillingId(*this)) return false;
    const LONG jobType = GetJobTypeCode();
    if (jobType == kJobFax || jobType == kJobForm) return false;
    CJobInfoBlock* block = JobInfo();
    AccountRecord record{};
    if (block == nullptr || !block->IsValid() || !block->GetAccountRecord(record))
        std::memset(&record, 0, sizeof(record));
    const bool prompt = (record.flags & kAccountFlagPrompt) != 0;
    // The ID and the password must come from the same half of the record, so both choices hang on
    // the same prompt flag. They are copied out before the record is wiped.
    std::u16string billingId =
        AccountFieldText(prompt ? record.promptBillingId : record.billingId, 33);
    // The password stays in the encoded form the record keeps it in.
    std::u16string password =
        AccountFieldText(prompt ? record.promptBillingPassword : record.billingPassword, 17);
    WipeAccountCopy(&record, sizeof(record));

    std::u16string text;
    if (ReadOwnerInfoText(block, kJobItemOwnerInfoFirst + 2, kOwnerTextBytes, text))
        WriteJobAttrW(output, "ACID", text);
    else if (!billingId.empty())
        WriteJobAttrW(output, "ACID", billingId);
    // The fallback depends on the billing ID, not on the password: an ID with an empty password
    // still gets its ACEP line, and a password without an ID is not written.
    if (ReadOwnerInfoText(block, kJobItemOwnerInfoFirst + 3, kOwnerTextBytes, text))
        WriteJobAttrW(output, "ACEP", text);
    else if (!billingId.empty())
        WriteJobAttrW(output, "ACEP", password);
    WipeText(text);
    WipeText(password);
    return true;
}

bool CJclItem_JCRQ::Write(std::string& output) {
    if (JobInfo() == nullptr || !JobInfo()->IsValid()) return false;
    const std::string address = JobInfo()->GetString(kJobItemMailAddress);
    if (address.empty()) return false;
    WriteJobAttr(output, "JCRQ", address);
    return true;
}

// ---- Password encoding -------------------------------------------------------------

int ScrambleSecretText(const char* text, char* output) {
    if (text == nullptr || output == nullptr) return 0;
    // Looks at no more than 65 bytes, enough to tell a text of 64 from a longer one, which is
    // refused and not cut.
    const size_t length = strnlen(text, kSecretTextMaxBytes + 1);
    if (length == 0 || length > kSecretTextMaxBytes) return 0;
    BYTE work[kSecretTextMaxBytes];
    // The result is built in local buffers and copied out only after both steps succeed, which
    // keeps `output` untouched on failure. At most 64 scrambled bytes become 88 Base64 characters,
    // well within the 127 allowed.
    char encoded[kSecretTextBufferBytes];
    int scrambled = 0;
    int written = 0;
    int result = 0;
    // One byte of the output is kept for the terminator.
    if (ScrambleBytes(reinterpret_cast<const BYTE*>(text), static_cast<int>(length), work,
                      &scrambled, static_cast<int>(sizeof(work))) == 0 &&
        Base64Encode(work, scrambled, encoded, &written,
                     static_cast<int>(kSecretTextBufferBytes - 1)) == 0) {
        std::memcpy(output, encoded, static_cast<size_t>(written));
        output[written] = '\0';
        result = 1;
    }
    // Reached after success and failure alike; an early return from the steps above would skip the
    // wipe.
    WipeAccountCopy(work, sizeof(work));
    WipeAccountCopy(encoded, sizeof(encoded));
    return result;
}

}  // namespace Zqpf
