// Job-control items: each writes the lines of one keyword or keyword group
// into the job-control header.  The maker makes an item, runs it once and
// lets it go.  This file holds the base every item shares: what it reads
// (the device-model manager and the job-information block), the line forms
// of PJL SET variables and of the device's job attributes, the job-type
// code, and the text rules that texts pass before they go into the header.
//
// Items never report errors: a setting that cannot be read leaves its line
// out.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;
class CJobInfoBlock;

// Page-description languages of a job ("PDLKind").
enum PdlKind : LONG {
    kPdlPostScript = 0,  // "PS"
    kPdlPclXl = 1,       // "PCL"
    kPdlGwl = 2,         // "GWL"
};

// Job-type codes, from the job type text of job-information item 17.
enum JobTypeCode : LONG {
    kJobNormalPrint = 0,
    kJobSecurePrint = 1,
    kJobSamplePrint = 2,
    kJobDelayedPrint = 3,
    kJobFax = 4,
    kJobSaveToMailBox = 5,
    kJobForm = 6,
};

// ---- Text rules ----------------------------------------------------------------

// One text rule, 24 bytes.
struct JclTextRule {
    WORD key;  // 0 ends the table
    WORD reserved0;
    DWORD flags;
    BYTE reserved1[8];
    WORD minimum;  // bytes, 0 = none
    WORD maximum;  // bytes
    BYTE reserved2[4];
};
static_assert(sizeof(JclTextRule) == 24);
static_assert(offsetof(JclTextRule, flags) == 4);
static_assert(offsetof(JclTextRule, minimum) == 16);
static_assert(offsetof(JclTextRule, maximum) == 18);

constexpr int kJclTextRuleCount = 6;
using JclTextRules = std::array<JclTextRule, kJclTextRuleCount>;
static_assert(sizeof(JclTextRules) == 144);

// Rule keys.
constexpr WORD kRuleComputerName = 1;  // "CNAM"
constexpr WORD kRuleJobOwner = 2;      // "JOAU"
constexpr WORD kRuleDocNameAttr = 7;   // "ACNA"
constexpr WORD kRuleJobName = 8;       // "JOBNAME"
constexpr WORD kRuleDocNameNote = 9;   // "DNAME" comment

// Rule flags that the check interprets.
constexpr DWORD kRuleKeepDbcsWhole = 0x8;     // with kRuleCut: never half a character
constexpr DWORD kRuleSecondTable = 0x10;      // blank test with the second table
constexpr DWORD kRuleBlankTestBits = 0xFFFF;  // any of these, with kRuleNoBlanks
constexpr DWORD kRuleLengthOnly = 0x10000;    // only the maximum is tested
constexpr DWORD kRuleCut = 0x20000;           // cut to the maximum before judging
constexpr DWORD kRuleNoBlanks = 0x40000;      // a text of blanks only is refused

// Results of a check.
constexpr int kJclTextOk = 0;     // also an empty text
constexpr int kJclTextBlank = 1;  // also: no form in the ANSI code page
constexpr int kJclTextTooShort = 2;
constexpr int kJclTextTooLong = 3;

// The program's table; every item works on a copy.
extern const JclTextRules kJclTextRules;

// Checks zero-terminated text in a writable buffer of at least
// maximum + 1 bytes; may cut it in place.  True on pass; `code` says why not.
bool CheckTextByRule(char* text, DWORD flags, WORD minimum, WORD maximum, int* code);
// 0x10000 when every character is a blank (0x20, or 0x81 0x40), else 0.
DWORD IsBlankJclText(const char* text, DWORD flags);

// ---- Items ---------------------------------------------------------------------

class CJclItem {
  public:
    // Neither is owned; either may be null (the item then reads nothing).
    CJclItem(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo);
    virtual ~CJclItem();
    CJclItem(const CJclItem&) = delete;
    CJclItem& operator=(const CJclItem&) = delete;

    // Appends the item's lines; the base appends nothing.  The answer is the
    // item's own (the maker does not use it).
    virtual bool Write(std::string& output);

    // Takes the PDL kind and its line end (and `extra` when given), runs
    // Write into a new text and returns it.
    std::string MakeLine(LONG pdlKind, LONG* extra = nullptr);
    // Runs Write with the kind and line end the item has (PostScript unless
    // told otherwise).
    std::string MakeLine();

    LONG GetJobTypeCode() const;
    // Not PostScript, and neither a fax nor a form job.
    bool IsPrintJobCondition() const;

    // ---- Line forms ---------------------------------------------------------
    // A line whose text holds a line break is left out: a break would let a
    // setting start a job-control command of its own.
    void WritePjlSet(std::string& output, const std::string& variable, const std::string& value,
                     bool quoted);
    void WritePjlJobName(std::string& output, const std::u16string& name);
    void WriteJobAttr(std::string& output, const std::string& code, const std::string& value);
    void WriteJobAttrW(std::string& output, const std::string& code, const std::u16string& value);
    // The text holds the at sign, code, equals sign and value; empty writes
    // nothing.
    void WriteJobAttrText(std::string& output, const std::string& text);
    // A comment or other line appended as it stands, with the line end.
    void WriteLine(std::string& output, const std::string& line);

    // ---- Text rules and option tests ------------------------------------------
    bool CheckTextRule(WORD key, std::string& text, int* code);
    // On pass the text is replaced by its cut form.
    bool CheckWideTextRule(WORD key, std::u16string& text, int* code);
    bool SetRuleMaxLength(WORD key, WORD maximum);
    const JclTextRule* FindRule(WORD key) const;
    bool GetOptionOrDefault(const std::string& feature, std::string& option);
    bool OptionEquals(const std::string& feature, const char* keyword);

    IDeviceModelMgr* Manager() const { return m_manager; }
    CJobInfoBlock* JobInfo() const { return m_jobInfo; }
    LONG PdlKindOf() const { return m_pdlKind; }
    const std::string& LineEnd() const { return m_lineEnd; }
    LONG* ExtraData() const { return m_extra; }

  private:
    // Appends one line built in the 1024-byte work buffer.
    void AppendFormatted(std::string& output, const std::string& line);

    IDeviceModelMgr* m_manager;
    CJobInfoBlock* m_jobInfo;
    LONG m_pdlKind = kPdlPostScript;
    LONG* m_extra = nullptr;
    std::string m_lineEnd = "\r\n";
    JclTextRules m_rules;
};

// The line end of a PDL kind.
const char* JclLineEnd(LONG pdlKind);

}  // namespace Zqpf
