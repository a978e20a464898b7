/*
 * Builds the lines of the job-control header and checks the texts that go into them. MakeLine
 * stores the PDL kind and line end, then runs the item's virtual Write, which calls the line
 * forms; these end in AppendFormatted, where a line that is too long or holds a control byte is
 * dropped. Texts can first pass a rule from the item's own copy of the table, which may cut or
 * refuse them. The kind must be set before Write, because both the job conditions and the line end
 * depend on it.
 */
#include "framework/jobcontrol/header_items/jcl_item.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

constexpr JclTextRule Rule(WORD key, DWORD flags, WORD minimum, WORD maximum) {
    return JclTextRule{key, 0, flags, {}, minimum, maximum, {}};
}

// The bytes that open a double-byte character in the header's texts.
constexpr bool IsRuleLeadByte(BYTE b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The two character tables: a class word per byte value.
constexpr WORD FirstTableClass(BYTE b) {
    // Digits are tested before the printable range that contains them, so the order of these tests
    // decides the class.
    if (b >= 0x30 && b <= 0x39) return 0x0001;
    if (b >= 0x20 && b <= 0x7E) return 0x0002;
    if (b >= 0xA1 && b <= 0xDF) return 0x0004;
    if (IsRuleLeadByte(b)) return 0x0008;
    return 0x8000;
}
constexpr WORD SecondTableClass(BYTE b) {
    if (b >= 0x30 && b <= 0x39) return 0x0001;
    if (b >= 0x20 && b <= 0x7E) return 0x0002;
    // This table has no lead-byte class, so the blank test judges each byte by itself when it is
    // chosen.
    if (b >= 0xA0) return 0x0010;
    return 0x8000;
}

// The longest line the work buffer holds, without its terminator.
constexpr size_t kWorkBufferLine = 1023;

// A control byte in a line would reach the printer as part of the command:
// a line break starts a command of the value's choosing, an escape byte can
// leave job-control mode altogether.  Multi-byte characters of the code
// pages in use never hold bytes below 0x40 after their first.
bool HoldsControlByte(const std::string& text) {
    for (const char c : text) {
        // Without the cast, a platform with signed char would see bytes from 0x80 up as negative
        // and take them for control bytes.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

// The command language has no escape for a double quote inside a quoted
// value: one there would end the value early and leave the rest of it to be
// read as more of the command.
bool HoldsQuote(const std::string& text) { return text.find('"') != std::string::npos; }

// Text as a C format's "%s" takes it: up to its first zero byte.
std::string AsCText(const std::string& text) { return std::string(text.c_str()); }

}  // namespace

// The flags decide what happens to a long text. 0xE000F holds kRuleCut and kRuleNoBlanks, so a job
// name of 70 bytes is cut to 64; 0xC000F lacks kRuleCut, so an owner of 40 bytes is refused as too
// long. The row with key 0 must stay last, since the lookups stop there.
const JclTextRules kJclTextRules = {
    Rule(kRuleComputerName, 0x8000F, 0, 32), Rule(kRuleJobOwner, 0xC000F, 0, 32),
    Rule(kRuleDocNameAttr, 0xE000F, 0, 64),  Rule(kRuleJobName, 0xE000F, 0, 64),
    Rule(kRuleDocNameNote, 0xE000F, 0, 260), Rule(0, 0, 0, 0),
};

const char* JclLineEnd(LONG pdlKind) { return pdlKind == kPdlPostScript ? "\r\n" : "\n"; }

// An empty text does not count as blank. With the first table the bytes 20 81 40 are read as two
// characters, both blank, and give 0x10000.
DWORD IsBlankJclText(const char* text, DWORD flags) {
    if (text == nullptr || text[0] == '\0') return 0;
    const bool second = (flags & kRuleSecondTable) != 0;
    for (size_t i = 0; text[i] != '\0';) {
        const BYTE b = static_cast<BYTE>(text[i]);
        const WORD cls = second ? SecondTableClass(b) : FirstTableClass(b);
        if ((cls & 0x0008) != 0) {
            const BYTE trail = static_cast<BYTE>(text[i + 1]);
            // A lead byte at the very end has no second byte; leaving here keeps the index from
            // stepping over the terminator.
            if (trail == 0) return 0;
            if (b != 0x81 || trail != 0x40) return 0;
            i += 2;
        } else {
            if (b != 0x20) return 0;
            ++i;
        }
    }
    return 0x10000;
}

// The steps run in a fixed order: cut, maximum, blanks, minimum. An empty text returns false with
// kJclTextOk, so a caller must look at the return value as well as the code.
bool CheckTextByRule(char* text, DWORD flags, WORD minimum, WORD maximum, int* code) {
    int ignored = 0;
    int& result = code != nullptr ? *code : ignored;
    result = kJclTextOk;
    if (text == nullptr || text[0] == '\0') return false;
    size_t length = std::strlen(text);

    // This flag skips the cut, the blank test and the minimum. A maximum of 0 refuses any
    // non-empty text here, whereas further down it means no limit.
    if ((flags & kRuleLengthOnly) != 0) {
        if (length <= maximum) return true;
        result = kJclTextTooLong;
        return false;
    }
    if ((flags & kRuleCut) != 0) {
        if (length > maximum) {
            text[maximum] = '\0';
            length = maximum;
        }
        if ((flags & kRuleKeepDbcsWhole) != 0 && maximum >= 1 && length == maximum) {
            // Walk the characters; a lead byte in the last position would
            // lose its second byte to the cut.
            bool lastOpens = false;
            for (size_t i = 0; i < length;) {
                if (IsRuleLeadByte(static_cast<BYTE>(text[i]))) {
                    // With a maximum of 4, the bytes 41 41 41 81 40 are first cut to 41 41 41 81.
                    // The lead byte at index 3 ends the text, so it is removed too and three bytes
                    // remain.
                    lastOpens = i + 1 == length;
                    i += 2;
                } else {
                    lastOpens = false;
                    ++i;
                }
            }
            if (lastOpens) text[--length] = '\0';
        }
        // The cut can leave nothing, for example a lone lead byte with a maximum of 1. The result
        // is then false with kJclTextOk, as for an empty text.
        if (length == 0) return false;
    }
    if (maximum > 0 && length > maximum) {
        result = kJclTextTooLong;
        return false;
    }
    // Judges the text after the cut: 64 blanks followed by a letter are refused under
    // kRuleJobName, because the letter is already gone.
    if ((flags & kRuleBlankTestBits) != 0 && (flags & kRuleNoBlanks) != 0 &&
        IsBlankJclText(text, flags) != 0) {
        result = kJclTextBlank;
        return false;
    }
    if (minimum > 0 && length < minimum) {
        result = kJclTextTooShort;
        return false;
    }
    return true;
}

CJclItem::CJclItem(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo)
    : m_manager(manager), m_jobInfo(jobInfo), m_rules(kJclTextRules) {}

CJclItem::~CJclItem() = default;

bool CJclItem::Write(std::string&) { return true; }

std::string CJclItem::MakeLine(LONG pdlKind, LONG* extra) {
    m_pdlKind = pdlKind;
    m_lineEnd = JclLineEnd(pdlKind);
    // A null pointer keeps the one from an earlier call. The kind and line end also stay with the
    // item and serve later calls of the short MakeLine.
    if (extra != nullptr) m_extra = extra;
    return MakeLine();
}

std::string CJclItem::MakeLine() {
    std::string text;
    // The answer of Write is dropped, so lines appended before a false are still returned.
    Write(text);
    return text;
}

LONG CJclItem::GetJobTypeCode() const {
    // Without a job-information block the name is empty, matches no row and ends as a normal
    // print, as does any unknown name.
    const std::string type = m_jobInfo != nullptr ? m_jobInfo->GetString(kJobItemJobType) : "";
    static const struct {
        const char* name;
        LONG code;
    } kCodes[] = {{"NormalPrint", kJobNormalPrint},
                  {"SecurePrint", kJobSecurePrint},
                  {"SamplePrint", kJobSamplePrint},
                  {"DelayedPrint", kJobDelayedPrint},
                  {"Fax", kJobFax},
                  {"SaveToMailBox", kJobSaveToMailBox},
                  {"Form", kJobForm}};
    for (const auto& row : kCodes)
        if (type == row.name) return row.code;
    return kJobNormalPrint;
}

bool CJclItem::IsPrintJobCondition() const {
    const LONG code = GetJobTypeCode();
    // The kind starts as PostScript, so this is false until MakeLine has been given another one.
    return m_pdlKind != kPdlPostScript && code != kJobFax && code != kJobForm;
}

void CJclItem::AppendFormatted(std::string& output, const std::string& line) {
    // A cut line would reach the printer with half a value and an open
    // quote; the line is left out instead, as when the buffer is missing.
    if (line.size() > kWorkBufferLine || HoldsControlByte(line)) return;
    // The line end is added after the checks because it consists of control bytes itself. It does
    // not count towards the limit: 1023 bytes of text pass, 1024 do not.
    output += line;
    output += m_lineEnd;
}

void CJclItem::WritePjlSet(std::string& output, const std::string& variable,
                           const std::string& value, bool quoted) {
    const std::string v = AsCText(variable);
    const std::string x = AsCText(value);
    // Only the quoted form refuses a double quote. Unquoted, RET with OFF gives @PJL SET RET=OFF.
    if (quoted && HoldsQuote(x)) return;
    AppendFormatted(output,
                    quoted ? "@PJL SET " + v + "=\"" + x + "\"" : "@PJL SET " + v + "=" + x);
}

void CJclItem::WritePjlJobName(std::string& output, const std::u16string& name) {
    // Converted first, so that the quote test and the length limit see the bytes that will be
    // sent.
    const std::string text = WideToMultiByteString(name, GetACP());
    if (HoldsQuote(text)) return;
    AppendFormatted(output, "@PJL SET JOBNAME=\"" + text + "\"");
}

void CJclItem::WriteJobAttr(std::string& output, const std::string& code,
                            const std::string& value) {
    // The quotes enclose the code as well as the value, so both are tested together: IREC with ON
    // gives @PJL SET JOBATTR="@IREC=ON".
    const std::string text = "@" + AsCText(code) + "=" + AsCText(value);
    if (HoldsQuote(text)) return;
    AppendFormatted(output, "@PJL SET JOBATTR=\"" + text + "\"");
}

void CJclItem::WriteJobAttrW(std::string& output, const std::string& code,
                             const std::u16string& value) {
    WriteJobAttr(output, code, WideToMultiByteString(value, GetACP()));
}

void CJclItem::WriteJobAttrText(std::string& output, const std::string& text) {
    const std::string t = AsCText(text);
    // Tested after the cut at the first zero byte, so a text that starts with one counts as empty.
    if (t.empty() || HoldsQuote(t)) return;
    AppendFormatted(output, "@PJL SET JOBATTR=\"" + t + "\"");
}

void CJclItem::WriteLine(std::string& output, const std::string& line) {
    // Double quotes pass here, since no quotes are put round the line; the length and control-byte
    // checks still apply.
    AppendFormatted(output, AsCText(line));
}

const JclTextRule* CJclItem::FindRule(WORD key) const {
    for (const JclTextRule& rule : m_rules) {
        if (rule.key == 0) break;
        // Points into the item's own table: it is valid as long as the item lives, and a later
        // SetRuleMaxLength shows through it.
        if (rule.key == key) return &rule;
    }
    return nullptr;
}

bool CJclItem::SetRuleMaxLength(WORD key, WORD maximum) {
    for (JclTextRule& rule : m_rules) {
        if (rule.key == 0) break;
        if (rule.key == key) {
            // Changes this item's copy only. The checks size their buffers from this value on each
            // call, so a larger maximum needs no other change.
            rule.maximum = maximum;
            return true;
        }
    }
    return false;
}

bool CJclItem::CheckTextRule(WORD key, std::string& text, int* code) {
    if (code != nullptr) *code = kJclTextOk;
    const JclTextRule* rule = FindRule(key);
    if (rule == nullptr) return false;
    // The buffer must hold the whole text as well as maximum + 1 bytes, and its zero fill supplies
    // the terminator. A text of 100 bytes under a maximum of 64 gets 101.
    std::vector<char> buffer(std::max<size_t>(text.size(), rule->maximum) + 1, '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    const bool pass =
        CheckTextByRule(buffer.data(), rule->flags, rule->minimum, rule->maximum, code);
    // Copied back even when the check fails, so a refused text may return cut; it also ends at its
    // first zero byte.
    text.assign(buffer.data());
    return pass;
}

bool CJclItem::CheckWideTextRule(WORD key, std::u16string& text, int* code) {
    if (code != nullptr) *code = kJclTextOk;
    const JclTextRule* rule = FindRule(key);
    if (rule == nullptr) return false;

    const UINT codePage = GetACP();
    BOOL usedDefault = FALSE;
    // For UTF-8, WideCharToMultiByte fails if given a used-default pointer, so the flag that
    // rejects invalid characters does that work instead. Other code pages report a substituted
    // character through the pointer.
    BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
    const std::u16string source(text.c_str());
    // A length of -1 makes the count include the terminator, so the buffer below needs no extra
    // byte for it.
    const int needed =
        WideCharToMultiByte(CP_ACP, flags, source.c_str(), -1, nullptr, 0, nullptr, usedDefaultOut);
    if (needed <= 0 || usedDefault) {
        if (code != nullptr) *code = kJclTextBlank;
        return false;
    }
    std::vector<char> buffer(std::max<size_t>(static_cast<size_t>(needed), rule->maximum + 1u),
                             '\0');
    usedDefault = FALSE;
    if (WideCharToMultiByte(CP_ACP, flags, source.c_str(), -1, buffer.data(), needed, nullptr,
                            usedDefaultOut) <= 0 ||
        usedDefault) {
        if (code != nullptr) *code = kJclTextBlank;
        return false;
    }
    if (!CheckTextByRule(buffer.data(), rule->flags, rule->minimum, rule->maximum, code))
        return false;
    std::u16string cut = MultiByteToWideString(std::string(buffer.data()), CP_ACP);
    // The cut form replaces the text only if it is no longer than before, in UTF-16 units;
    // otherwise the text stays as it was and the check still passes.
    if (cut.size() <= text.size()) text = cut;
    return true;
}

bool CJclItem::GetOptionOrDefault(const std::string& feature, std::string& option) {
    if (m_manager == nullptr) return false;
    if (m_manager->GetOptionString(feature, option) == S_OK) return true;
    std::vector<std::string> values;
    // Falls back to the first default value the feature lists; without one the answer is false.
    if (m_manager->GetFeatureDDAttribute(feature, "DefaultOption", values) != S_OK ||
        values.empty())
        return false;
    option = values.front();
    return true;
}

bool CJclItem::OptionEquals(const std::string& feature, const char* keyword) {
    // False also stands for an option that could not be read, so it does not prove that another
    // value is set.
    std::string option;
    return m_manager != nullptr && keyword != nullptr &&
           m_manager->GetOptionString(feature, option) == S_OK && option == keyword;
}

}  // namespace Zqpf
