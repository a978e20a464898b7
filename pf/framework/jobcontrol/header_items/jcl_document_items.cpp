/*
 * Adds job attributes such as the document name, owner and account texts to the text of a job's
 * header. A Write method first tests whether its item applies, then takes its text from an option
 * or the job-information block, checks or cuts it where a limit is set, and appends it; false
 * means that nothing was added. For ACNA, JOEP and DAID a text from the owner-information helper
 * comes first. JOBNAME and ACNA share ReadDocNameContext, so both look up their limits under the
 * same feature.
 */
#include "framework/jobcontrol/header_items/jcl_document_items.h"

#include <cstring>
#include <vector>

#include "framework/devicemodel/charcode_rules.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/header_items/jcl_account_predicates.h"
#include "framework/jobcontrol/header_items/jcl_identity_items.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

constexpr DWORD kOwnerTextBytes = 130;      // items 28 and 31: 65 wide characters
constexpr DWORD kLongOwnerTextBytes = 522;  // item 33: 261 wide characters
constexpr DWORD kDocumentNameBytes = 261 * sizeof(WCHAR);

constexpr LONG kOwnerInfoJoep = kJobItemOwnerInfoFirst + 1;  // 28
constexpr LONG kOwnerInfoDaid = kJobItemOwnerInfoFirst + 4;  // 31
constexpr LONG kOwnerInfoAcna = kJobItemOwnerInfoFirst + 6;  // 33

// Item 2 widened; empty when the block holds none or it does not convert.
std::u16string DocumentNameW(const CJobInfoBlock* block) {
    if (block == nullptr || !block->IsValid()) return {};
    std::vector<WCHAR> buffer(kDocumentNameBytes / sizeof(WCHAR), WCHAR{0});
    if (!block->GetStringW(kJobItemDocumentName, buffer.data(), kDocumentNameBytes)) return {};
    // Forces an end even when the item fills the whole buffer, since the string below is built up
    // to the first zero.
    buffer.back() = 0;
    return std::u16string(buffer.data());
}

// Bytes of the text in the code page, without terminator; 0 when it
// cannot be measured (an empty text included).
int MeasureBytes(const std::u16string& text, UINT codePage) {
    if (text.empty()) return 0;
    // The length is passed explicitly, so the result leaves out a terminator and compares directly
    // with a limit; WriteLimitedName passes -1 and has to allow for one.
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? bytes : 0;
}

bool ReadWideOption(IDeviceModelMgr* manager, const char* feature, std::u16string& text) {
    text.clear();
    return manager != nullptr && manager->GetOptionW(feature, text) == S_OK;
}

bool ZoSwitchOn(CJclItem& item) {
    return item.GetJobTypeCode() != kJobForm && item.OptionEquals("pfsst_ZO4520", "On");
}

// A name within its limit goes as it stands; a longer one is cut to the
// limit in the ANSI code page without splitting a double-byte character.
void WriteLimitedName(CJclItem& item, std::string& output, const char* code,
                      const std::u16string& text, WORD limit) {
    const int needed =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The measured size includes the terminator: with a limit of 8, a size of 9 still fits and 10
    // is cut.
    if (needed > static_cast<int>(limit) + 1) {
        // One byte more than the conversion fills, so the text stays terminated in any case.
        std::vector<char> narrow(static_cast<size_t>(needed) + 1, '\0');
        if (WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), needed, nullptr,
                                nullptr) <= 0)
            return;
        TruncateDbcsString(limit, narrow.data());
        item.WriteJobAttr(output, code, narrow.data());
        return;
    }
    item.WriteJobAttrW(output, code, text);
}

// JOEP and DAID: the helper's text, else an empty value for billing-ID
// accounting, else the record's field (the prompt one with the prompt on).
bool WriteDeviceAccountText(CJclItem& item, std::string& output, const char* code, LONG ownerItem,
                            bool password) {
    // Without accounting the item is left out; from here on it is written, even when the text is
    // empty.
    if (!IsAccountingOn(item)) return false;
    std::u16string text;
    if (ReadOwnerInfoText(item.JobInfo(), ownerItem, kOwnerTextBytes, text)) {
        item.WriteJobAttrW(output, code, text);
    } else if (item.OptionEquals("AccountIDSelection", "BillingID")) {
        item.WriteJobAttrW(output, code, u"");
    } else {
        AccountRecord record{};
        const CJobInfoBlock* block = item.JobInfo();
        if (block == nullptr || !block->IsValid() || !block->GetAccountRecord(record))
            std::memset(&record, 0, sizeof(record));
        const bool prompt = IsAccountPromptOn(item);
        if (password)
            text = AccountFieldText(
                prompt ? record.promptJobOwnerPassword : record.jobOwnerPassword, 17);
        else
            text = AccountFieldText(prompt ? record.promptAccountId : record.accountId, 33);
        // The chosen field is already copied into the text, so the record can be cleared before
        // the write; the text itself is cleared at the end.
        WipeAccountCopy(&record, sizeof(record));
        item.WriteJobAttrW(output, code, text);
    }
    WipeAccountCopy(text.data(), text.size() * sizeof(char16_t));
    return true;
}

}  // namespace

JclDocNameContext ReadDocNameContext(CJclItem& item) {
    JclDocNameContext context;
    context.printerDevice = item.OptionEquals("pfsst_DeviceType", "Printer");
    // Can hold only for a printer; on other devices the switch is not even read and the context
    // keeps its default feature.
    context.sameAsMf =
        context.printerDevice && item.OptionEquals("pfsst_PJLDocNameSameAsMF_Ponly", "True");
    if (context.sameAsMf) context.feature = "MFPJLInfo_Ponly";
    return context;
}

bool CJclItem_JOBNAME::Write(std::string& output) {
    const LONG jobType = GetJobTypeCode();
    if (jobType != kJobSecurePrint && jobType != kJobSamplePrint && jobType != kJobDelayedPrint &&
        jobType != kJobSaveToMailBox)
        return false;
    std::u16string text;
    if (OptionEquals("RetrieveDocType", "Manual")) {
        // The name the user typed for retrieval; no fallback to the
        // spooler's document name when it fails.
        if (!ReadWideOption(Manager(), "RetrieveDocName", text)) return false;
        CCheckStringCode check(Manager(), "PJLInfo", "JOBNAME");
        if (!check.CheckWideString(text, false)) return false;
    } else {
        const JclDocNameContext context = ReadDocNameContext(*this);
        WORD limit = 0;
        if (!ReadOptionMaxLength(Manager(), context.feature, "JOBNAME", limit)) return false;
        // The rule gets the model's limit before the text is checked against it below.
        SetRuleMaxLength(kRuleJobName, limit);
        text = DocumentNameW(JobInfo());
        const int bytes = MeasureBytes(text, GetFeatureSetCodePage(Manager()));
        if (bytes == 0) {
            text.clear();
        } else if (context.printerDevice && !context.sameAsMf && bytes > limit) {
            // A printer that does not name as the multi-function models do
            // takes the whole name or none.
            text.clear();
        } else if (!CheckWideTextRule(kRuleJobName, text, nullptr)) {
            text.clear();
        }
        // This feature set adds a character check of its own; failing it leaves the item out.
        if (!text.empty() && OptionEquals("pfsst_FeatureSet", "ZQ")) {
            CCheckStringCode check(Manager(), context.feature, "JOBNAME");
            if (!check.CheckWideString(text, false)) return false;
        }
    }
    // An empty name, whether typed so or dropped above, leaves the item out instead of sending an
    // empty value.
    if (text.empty()) return false;
    WritePjlJobName(output, text);
    return true;
}

bool CJclItem_ACNA::Write(std::string& output) {
    if (GetJobTypeCode() == kJobForm) return false;
    std::u16string text;
    // The helper's text goes out as it stands; the limit and character checks below apply to the
    // document name alone.
    if (ReadOwnerInfoText(JobInfo(), kOwnerInfoAcna, kLongOwnerTextBytes, text)) {
        WriteJobAttrW(output, "ACNA", text);
        return true;
    }
    const JclDocNameContext context = ReadDocNameContext(*this);
    WORD limit = 0;
    if (!ReadOptionMaxLength(Manager(), context.feature, "ACNA", limit)) return false;
    SetRuleMaxLength(kRuleDocNameAttr, limit);
    text = DocumentNameW(JobInfo());
    const int bytes = MeasureBytes(text, GetFeatureSetCodePage(Manager()));
    if (bytes == 0) return false;
    if (context.printerDevice && !context.sameAsMf && bytes > limit) return false;
    // A line break would end the job-control line early, so such a name is left out.
    if (text.find_first_of(u"\r\n") != std::u16string::npos) return false;
    if (!CheckWideTextRule(kRuleDocNameAttr, text, nullptr)) return false;
    if (OptionEquals("pfsst_FeatureSet", "ZQ")) {
        CCheckStringCode check(Manager(), context.feature, "ACNA");
        if (!check.CheckWideString(text, false)) return false;
    }
    WriteJobAttrW(output, "ACNA", text);
    return true;
}

bool CJclItem_JOEP::Write(std::string& output) {
    // There is no job-type test here, so a form job can carry JOEP while DAID is left out of it.
    return WriteDeviceAccountText(*this, output, "JOEP", kOwnerInfoJoep, true);
}

bool CJclItem_DAID::Write(std::string& output) {
    if (GetJobTypeCode() == kJobForm) return false;
    return WriteDeviceAccountText(*this, output, "DAID", kOwnerInfoDaid, false);
}

bool CJclItem_SFNA::Write(std::string& output) {
    if (!ZoSwitchOn(*this)) return false;
    std::u16string rangeName;
    std::u16string destinationName;
    // The range name is not written by this item, but without one the destination is left out too.
    if (!ReadWideOption(Manager(), "DARAName", rangeName) || rangeName.empty()) return false;
    if (!ReadWideOption(Manager(), "DADEName", destinationName) || destinationName.empty())
        return false;
    WORD limit = 0;
    if (!ReadFeatureMaxLength(Manager(), "DADEName", limit)) return false;
    WriteLimitedName(*this, output, "SFNA", destinationName, limit);
    return true;
}

bool CJclItem_SSNA::Write(std::string& output) {
    if (!ZoSwitchOn(*this)) return false;
    std::u16string rangeName;
    if (!ReadWideOption(Manager(), "DARAName", rangeName) || rangeName.empty()) return false;
    // Without a known limit nothing is written, as the name could not be cut.
    WORD limit = 0;
    if (!ReadFeatureMaxLength(Manager(), "DARAName", limit)) return false;
    WriteLimitedName(*this, output, "SSNA", rangeName, limit);
    return true;
}

bool CJclItem_MSCF::Write(std::string& output) {
    if (!ZoSwitchOn(*this)) return false;
    std::u16string rangeName;
    // ON depends on a range name being present; its text and its limit play no part.
    if (!ReadWideOption(Manager(), "DARAName", rangeName) || rangeName.empty()) return false;
    WriteJobAttr(output, "MSCF", "ON");
    return true;
}

bool CJclItem_MDOC::Write(std::string& output) {
    const LONG jobType = GetJobTypeCode();
    // The manager is tested here because the option is read from it directly, not through
    // ReadWideOption, which handles null itself.
    if (jobType == kJobFax || jobType == kJobForm || Manager() == nullptr) return false;
    std::string number;
    if (Manager()->GetOptionString("NumberInSequence", number) != S_OK) return false;
    WriteJobAttr(output, "MDOC", number);
    return true;
}

}  // namespace Zqpf
