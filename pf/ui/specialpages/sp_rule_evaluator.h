// The special-pages rules: the special pages of a job (covers, inserted
// sheets, exception pages) turned into the values of the rule flags, the
// "SP_CNST_" settings with the options "True" and "False".  The
// description's own constraints name the flags, so once a flag is "True" the
// constraint engine restricts whichever finishing or output setting the
// description pairs with it; the rules never read a finishing setting.
//
// One evaluator serves one pass: it evaluates the condition macros once when
// it is built, and `EvaluateAll` resets every flag to "False", runs every
// rule over each page of the working list in a fixed order, then the two
// list-wide rules.  A guarded rule examines pages only while its flag reads
// exactly "False" and only ever turns it "True", so a flag ends "True"
// exactly when some page breaks its rule, whatever the order of the rules.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class CSPElement;
class IDataMgr;

// Option keywords that a condition macro yields, per macro name.
class CSPRuleEvaluatorMacroCache {
  public:
    void Set(const std::string& macro, const std::vector<std::string>& options) {
        m_lists[macro] = options;
    }
    // Null when the macro has no entry.
    const std::vector<std::string>* Find(const std::string& macro) const {
        const auto it = m_lists.find(macro);
        return it == m_lists.end() ? nullptr : &it->second;
    }
    size_t Size() const { return m_lists.size(); }

  private:
    std::map<std::string, std::vector<std::string>> m_lists;
};

// The range of custom sizes that a custom-size macro allows, in thousandths
// of a millimetre, and up to one comparison clause per dimension; a limit
// below 1 means no clause was read.
struct SPCustomSizeLimits {
    LONG minWidth = 0;
    LONG minLength = 0;
    LONG maxWidth = 0;
    LONG maxLength = 0;
    LONG widthLimit = 0;
    LONG lengthLimit = 0;
    std::string widthOperator;
    std::string lengthOperator;
};

// Where a page rule looks.
enum class SPPageCondition {
    AnyPage,
    AnyCover,
    CoverNotTray8,
    BlankCoverNotTray8,
    BlankCover,
    PrintedCover,
    Insert,
    InsertNotTray8,
    Exception,
};

class CSPRuleEvaluator {
  public:
    // Keeps the data manager (borrowed) and evaluates the cached macros.
    explicit CSPRuleEvaluator(IDataMgr* data);
    CSPRuleEvaluator(const CSPRuleEvaluator&) = delete;
    CSPRuleEvaluator& operator=(const CSPRuleEvaluator&) = delete;

    // The flags in the order the reset writes them, and the cached macros.
    static const std::vector<const char*>& RuleFlags();
    static const std::vector<const char*>& CachedMacros();

    // One pass over the working list (key 0 of the list map).
    void EvaluateAll();
    // The pass over the given pages, front to back; null pages are skipped.
    void EvaluatePages(const std::vector<const CSPElement*>& pages);
    void ResetRuleFlags();

    const CSPRuleEvaluatorMacroCache& GetMacroCache() const { return m_cache; }

    // ---- Shared element tests ----------------------------------------------
    bool IsNotInMacroList(const std::string& macro, const std::string& value) const;
    bool IsInMacroList(const std::string& macro, const std::string& value) const;
    void SetFlagIfSizeNotInMacro(const CSPElement* page, const char* flag, const char* macro);
    void SetFlagIfTypeNotInMacro(const CSPElement* page, const char* flag, const char* macro);
    void SetFlagIfSizeNotInMacroGuarded(const CSPElement* page, const char* flag,
                                        const char* macro);
    void SetFlagIfTypeNotInMacroGuarded(const CSPElement* page, const char* flag,
                                        const char* macro);
    void SetFlagIfSizeInNeitherMacro(const CSPElement* page, const char* flag, const char* lef,
                                     const char* sef);
    void SetFlagByCustomSizeMacro(const CSPElement* page, const char* flag, const char* macro);
    void SetFlagByStapleSize(const CSPElement* page, const char* flag, const char* macro);
    void SetFlagByStapleSizeEdges(const CSPElement* page, const char* flag, const char* lef,
                                  const char* sef);

    // ---- Custom-size macros ----------------------------------------------
    void ReadCustomSizeMacro(const std::string& macro, SPCustomSizeLimits& limits);
    static void ParseCustomSizeReturn(const std::string& value, SPCustomSizeLimits& limits);
    static void ParseSizeClause(const std::string& clause, SPCustomSizeLimits& limits);
    static LONG ReadClauseNumber(const std::string& clause);
    static bool CompareLimit(const std::string& op, std::int64_t limit, std::int64_t value);

    // ---- Finishing rules ---------------------------------------------------
    void EvalCoverPunchPaperType(const CSPElement* page);
    void EvalBlankCoverPunchNoEdge(const CSPElement* page);
    void EvalInsertStaplePaperType(const CSPElement* page);
    void EvalInsertStapleEdges(const CSPElement* page, const char* flag, const char* lef,
                               const char* sef);
    void EvalInsertStaple(const CSPElement* page, const char* flag, const char* macro);
    void EvalInsertRearStaple(const CSPElement* page, const char* flag, const char* macro);
    void EvalInsertPunchPaperType(const CSPElement* page);
    void EvalInsertPunch(const CSPElement* page);
    void EvalInsertPunchNoEdge(const CSPElement* page);
    void EvalTray8Page(const CSPElement* page);
    void EvalAnyException(const CSPElement* page);
    void EvalAnyCover(const CSPElement* page);
    void EvalCoverNotBoth(const CSPElement* page);
    void EvalCoverDuplex(const CSPElement* page);
    void EvalAnyInsert(const CSPElement* page);
    void EvalInsertSizeExcluded(const CSPElement* page, const char* flag, const char* macro);
    void EvalInsertTypeExcluded(const CSPElement* page, const char* flag, const char* macro);
    void EvalExceptionSizeExcluded(const CSPElement* page, const char* flag, const char* macro);
    void EvalExceptionTypeExcluded(const CSPElement* page, const char* flag, const char* macro);
    void EvalBlankCoverSizeExcluded(const CSPElement* page, const char* flag, const char* macro);
    void EvalCoverTypeExcluded(const CSPElement* page, const char* flag, const char* macro);
    void EvalExceptionStaplePaperType(const CSPElement* page);
    void EvalExceptionPunchPaperType(const CSPElement* page);
    void EvalCoverStaplePaperType(const CSPElement* page);
    void EvalExceptionStaple(const CSPElement* page, const char* flag, const char* macro);
    void EvalExceptionRearStaple(const CSPElement* page, const char* flag, const char* macro);
    // The staple-edges test on exception pages, under the flag's guard.
    void EvalExceptionStapleEdges(const CSPElement* page, const char* flag, const char* lef,
                                  const char* sef);
    void EvalBlankCoverPunch(const CSPElement* page);

    // ---- Output, folding and paper rules ----------------------------------
    // `lef` false: the short-edge member.  `hole` 0 to 3: 2, 3, 4 holes, coil.
    void EvalExceptionPunch(const CSPElement* page, int hole, bool lef);
    void EvalExceptionPunchNoEdge(const CSPElement* page);
    void EvalBlankCoverRearStaple(const CSPElement* page, const char* flag, const char* macro);
    void EvalBlankCoverStaple(const CSPElement* page, const char* flag, const char* macro);
    void EvalCoverStapleEdges(const CSPElement* page, const char* flag, const char* lef,
                              const char* sef);
    // `family` the flag number ("6652"), `where` the pages it examines.
    void EvalOutputMethodSize(const CSPElement* page, const char* family, SPPageCondition where);
    void EvalOutputMethodType(const CSPElement* page, const char* family, SPPageCondition where);
    void EvalSizeClass(const CSPElement* page);
    void EvalPageRule(const CSPElement* page, const char* flag, SPPageCondition where, bool bySize,
                      const char* macro);
    void EvalOutputZFold(const CSPElement* page, const char* family, SPPageCondition where);
    void EvalPrintedCoverPaperType(const CSPElement* page, const char* flag, const char* macro);
    void EvalOneSidedCover(const CSPElement* page);
    void EvalPrintedBackCover(const CSPElement* page);
    void EvalPaperTypeEquals(const CSPElement* page, const char* flag, const char* option);
    void EvalPaperSizeListed(const CSPElement* page, const char* flag, const char* macro);
    void EvalPaperTypeListed(const CSPElement* page, const char* flag, const char* macro);
    void EvalTwoSidedPaperType(const CSPElement* page, const char* flag, const char* macro);
    // Once after the last page of the working list.
    void EvalTray8Use();

  private:
    // The rules of one page, in the pass's order.
    void EvaluatePage(const CSPElement* page);
    void EvalTray8UseOver(const std::vector<const CSPElement*>& pages);

    // Exactly "False"; an empty or any other value counts as fired.
    bool IsFlagFalse(const char* flag);
    void SetFlag(const char* flag);
    // "True" through the constraint engine, without messages.
    void ChangeFlagQuietly(const char* flag);
    void CopyFlag(const char* source, const char* mirror);

    IDataMgr* m_data = nullptr;
    CSPRuleEvaluatorMacroCache m_cache;
};

// True when the page satisfies the condition; false for no page.
bool SPPageMatches(const CSPElement* page, SPPageCondition where);

}  // namespace Zqpf
