// The rules for punching exception pages, stapling covers, the output
// methods, folding and booklets, coil punching, the tray-8 inserter, one- or
// two-sided covers and the paper properties (thin, tab, coated, pre-printed,
// cannot be inverted, small or big); and the order of one pass.

#include <string>

#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/specialpages/sp_element.h"
#include "ui/specialpages/sp_list_view_display_info.h"
#include "ui/specialpages/sp_rule_evaluator.h"
#include "ui/specialpages/sp_rule_macros.h"

namespace Zqpf {

using namespace sprules;

namespace {

// Joins the fixed prefix, a family number and a suffix from a table row, so family "6683" gives
// "SP_CNST_6683" plus the suffix. The result is a temporary string: callers either keep it in a
// local before taking c_str(), or use it inside a single call expression, where it lives until the
// call returns.
std::string Member(const char* family, const char* suffix) {
    return std::string("SP_CNST_") + family + suffix;
}

// Reads the page without a null check, so the caller has to rule out null first, as
// EvalTwoSidedPaperType does.
bool IsCover(const CSPElement* page) {
    return page->GetKind() == kSPFrontCover || page->GetKind() == kSPBackCover;
}

using W = SPPageCondition;

}  // namespace

// Tests one hole kind on one edge for an exception page. The edge picks both the flag family (6683
// with its mirror 7112, or 6685 with 7113) and the size list of the hole kind.
void CSPRuleEvaluator::EvalExceptionPunch(const CSPElement* page, int hole, bool lef) {
    // The range check has to come before kHoleKinds is indexed; the valid kinds are 0 to 3.
    if (page == nullptr || hole < 0 || hole > 3) return;
    const HoleKind& kind = kHoleKinds[hole];
    const std::string flag = Member(lef ? "6683" : "6685", kind.suffix);
    const std::string mirror = Member(lef ? "7112" : "7113", kind.suffix);
    // A flag that is no longer false was settled by an earlier page, so neither it nor its mirror
    // is touched again here.
    if (page->GetKind() != kSPException || !IsFlagFalse(flag.c_str())) return;
    SetFlagIfSizeNotInMacro(page, flag.c_str(), lef ? kind.lef : kind.sef);
    // The copy comes after the size test so that the mirror can take up the result for this page;
    // swapped round, it would lag one page behind.
    CopyFlag(flag.c_str(), mirror.c_str());
}

// Used when no punch edge is given: both edge lists of a hole kind go into one test with one flag
// per kind, where EvalExceptionPunch keeps a separate flag for each edge.
void CSPRuleEvaluator::EvalExceptionPunchNoEdge(const CSPElement* page) {
    if (page == nullptr || page->GetKind() != kSPException) return;
    for (const HoleKind& hole : kHoleKinds) {
        const std::string flag = Member("6688", hole.suffix);
        if (IsFlagFalse(flag.c_str()))
            SetFlagIfSizeInNeitherMacro(page, flag.c_str(), hole.lef, hole.sef);
    }
}

void CSPRuleEvaluator::EvalBlankCoverRearStaple(const CSPElement* page, const char* flag,
                                                const char* macro) {
    if (!SPPageMatches(page, W::BlankCoverNotTray8) || !IsFlagFalse(flag)) return;
    // A custom size is looked up as the keyword "SpecifySize".
    SetFlagIfSizeNotInMacroGuarded(page, flag, macro);
}

void CSPRuleEvaluator::EvalBlankCoverStaple(const CSPElement* page, const char* flag,
                                            const char* macro) {
    if (!SPPageMatches(page, W::BlankCoverNotTray8) || !IsFlagFalse(flag)) return;
    SetFlagByStapleSize(page, flag, macro);
}

void CSPRuleEvaluator::EvalCoverStapleEdges(const CSPElement* page, const char* flag,
                                            const char* lef, const char* sef) {
    // Unlike the two blank cover rules above, this one takes any cover, and it hands over a list
    // for each edge because the flag is not tied to one of them.
    if (!SPPageMatches(page, W::AnyCover) || !IsFlagFalse(flag)) return;
    SetFlagByStapleSizeEdges(page, flag, lef, sef);
}

// Checks the paper size against every output method, with one flag per method. The caller's family
// and page condition go together, such as "6652" for inserts and "6689" for exceptions.
void CSPRuleEvaluator::EvalOutputMethodSize(const CSPElement* page, const char* family,
                                            SPPageCondition where) {
    if (!SPPageMatches(page, where)) return;
    for (const OutputMethod& method : kOutputMethods) {
        const std::string flag = Member(family, method.suffix);
        // The flag is tested inside the loop because each method has its own: one that is already
        // raised must not stop the remaining methods from being checked.
        if (IsFlagFalse(flag.c_str())) SetFlagIfSizeNotInMacro(page, flag.c_str(), method.size);
    }
}

// The paper type counterpart of EvalOutputMethodSize, walking the same method table but using each
// row's type list. Keeping the two apart lets them run under different page conditions.
void CSPRuleEvaluator::EvalOutputMethodType(const CSPElement* page, const char* family,
                                            SPPageCondition where) {
    if (!SPPageMatches(page, where)) return;
    for (const OutputMethod& method : kOutputMethods) {
        const std::string flag = Member(family, method.suffix);
        if (IsFlagFalse(flag.c_str())) SetFlagIfTypeNotInMacro(page, flag.c_str(), method.type);
    }
}

// Applies to every kind of page. A size found in neither the small nor the big list raises both
// flags together, which is why testing SP_CNST_6851 alone is enough as the guard.
void CSPRuleEvaluator::EvalSizeClass(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6851")) return;
    // Both lists must be present before a size is judged, so a missing list leads to no verdict
    // instead of a clash.
    if (m_cache.Find(kSizeSmall) == nullptr || m_cache.Find(kSizeBig) == nullptr) return;
    const std::string size = page->GetPaperSize();
    if (IsInMacroList(kSizeSmall, size) || IsInMacroList(kSizeBig, size)) return;
    SetFlag("SP_CNST_6851");
    SetFlag("SP_CNST_6852");
}

// The general form for rules that need one page condition and one list. With bySize true the paper
// size is looked up, otherwise the paper type, so the macro passed has to be a list of that same
// sort.
void CSPRuleEvaluator::EvalPageRule(const CSPElement* page, const char* flag, SPPageCondition where,
                                    bool bySize, const char* macro) {
    if (!SPPageMatches(page, where) || !IsFlagFalse(flag)) return;
    if (IsNotInMacroList(macro, bySize ? page->GetPaperSize() : page->GetPaperType()))
        SetFlag(flag);
}

void CSPRuleEvaluator::EvalOutputZFold(const CSPElement* page, const char* family,
                                       SPPageCondition where) {
    if (!SPPageMatches(page, where)) return;
    const std::string type = page->GetPaperType();
    for (const ZFoldMember& member : kZFoldMembers) {
        const std::string flag = Member(family, member.suffix);
        if (!IsFlagFalse(flag.c_str())) continue;
        // A type has to be in the common half-sheet list and in the member's own list to pass;
        // missing from either one is enough to raise the flag.
        if (IsNotInMacroList(kTypeZFoldHalfSheet, type) || IsNotInMacroList(member.type, type))
            SetFlag(flag.c_str());
    }
}

void CSPRuleEvaluator::EvalPrintedCoverPaperType(const CSPElement* page, const char* flag,
                                                 const char* macro) {
    if (!SPPageMatches(page, W::PrintedCover) || !IsFlagFalse(flag)) return;
    // Here a listed type is the clash.
    if (IsInMacroList(macro, page->GetPaperType())) SetFlag(flag);
}

void CSPRuleEvaluator::EvalOneSidedCover(const CSPElement* page) {
    if (!SPPageMatches(page, W::AnyCover) || !IsFlagFalse("SP_CNST_7915")) return;
    const std::string printing = page->GetCoverPrintingOption();
    // "Front" and "Back" each mean one printed side. "Both" and "Blank" do not raise the flag.
    if (printing == "Front" || printing == "Back") SetFlag("SP_CNST_7915");
}

void CSPRuleEvaluator::EvalPrintedBackCover(const CSPElement* page) {
    if (page == nullptr || page->GetKind() != kSPBackCover || !IsFlagFalse("SP_CNST_SC16251"))
        return;
    // Any value other than "Blank" counts as printed, so "Front", "Back" and "Both" all raise the
    // flag.
    if (page->GetCoverPrintingOption() != "Blank") SetFlag("SP_CNST_SC16251");
}

void CSPRuleEvaluator::EvalPaperTypeEquals(const CSPElement* page, const char* flag,
                                           const char* option) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetPaperType() == option) SetFlag(flag);
}

// Raises the flag for a listed size on any kind of page. A custom size has no entry of its own to
// look up, so it takes a separate path.
void CSPRuleEvaluator::EvalPaperSizeListed(const CSPElement* page, const char* flag,
                                           const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetPaperSize() == "SpecifySize") {
        // This macro is fixed and does not follow the macro argument, so a further caller with
        // another list would still have its custom sizes judged by this one.
        SetFlagByCustomSizeMacro(page, flag, "@CM_PaperSize_Custom_CanInvert");
    } else if (IsInMacroList(macro, page->GetPaperSize())) {
        ChangeFlagQuietly(flag);
    }
}

void CSPRuleEvaluator::EvalPaperTypeListed(const CSPElement* page, const char* flag,
                                           const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (IsInMacroList(macro, page->GetPaperType())) ChangeFlagQuietly(flag);
}

void CSPRuleEvaluator::EvalTwoSidedPaperType(const CSPElement* page, const char* flag,
                                             const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    // A cover is two-sided when printed on "Both"; an exception page is two-sided for any duplex
    // value except "None". Other kinds, inserts among them, leave this false and cannot raise the
    // flag.
    const bool twoSided = (IsCover(page) && page->GetCoverPrintingOption() == "Both") ||
                          (page->GetKind() == kSPException && page->GetExceptionDuplex() != "None");
    if (twoSided && IsInMacroList(macro, page->GetPaperType())) ChangeFlagQuietly(flag);
}

// Collects the pages of the list and hands them on. The pointers are borrowed from the list's
// elements and dropped on return. Without a list the vector stays empty, and EvalTray8UseOver
// still runs so that the flag is reset.
void CSPRuleEvaluator::EvalTray8Use() {
    std::vector<const CSPElement*> pages;
    CSP_ListViewDisplayInfo* list = GetSPListViewDisplayInfo(GetSPListViewInfoMap(), 0);
    if (list != nullptr) {
        for (const auto& element : list->GetElements()) pages.push_back(element.get());
    }
    EvalTray8UseOver(pages);
}

// Looks at the whole set of pages at once, and so is not part of EvaluatePage. The answer is
// worked out afresh on each call, unlike the page rules, which leave a raised flag alone.
void CSPRuleEvaluator::EvalTray8UseOver(const std::vector<const CSPElement*>& pages) {
    if (m_data == nullptr) return;
    // Resetting first means that switching the inserter off on the last page that used it brings
    // the flag back to "False".
    m_data->SetOptionString("SP_CNST_7645", "False");
    for (const CSPElement* page : pages) {
        // Exception pages do not count towards tray 8 use, whatever their inserter setting says.
        if (page == nullptr || page->GetKind() == kSPException) continue;
        if (page->GetTray8Inserter() == "On") {
            SetFlag("SP_CNST_7645");
            return;
        }
    }
}

// Runs the full set of rules on one page; each rule picks out the page kinds it applies to. The
// rules defined here skip a flag that is no longer false, so calling this for page after page
// gathers clashes, and a later page without a clash does not undo an earlier one.
void CSPRuleEvaluator::EvaluatePage(const CSPElement* page) {
    EvalCoverPunchPaperType(page);
    EvalBlankCoverPunchNoEdge(page);
    EvalInsertStaplePaperType(page);

    // Several flags share the same lists, as SP_CNST_6621 and SP_CNST_6634 do here. They remain
    // separate calls because each call settles a single flag.
    EvalInsertStapleEdges(page, "SP_CNST_6621", kLefStaple2, kSefStaple2);
    EvalInsertStapleEdges(page, "SP_CNST_6629", kLefStaple1, kSefStaple1);
    EvalInsertStapleEdges(page, "SP_CNST_6634", kLefStaple2, kSefStaple2);
    EvalInsertStaple(page, "SP_CNST_6627", kLefStaple2);
    EvalInsertStaple(page, "SP_CNST_6628", kSefStaple2);
    EvalInsertRearStaple(page, "SP_CNST_6630", kLefRearStaple);
    EvalInsertRearStaple(page, "SP_CNST_6631", kSefRearStaple);
    EvalInsertStaple(page, "SP_CNST_6632", kLefStaple2);
    EvalInsertStaple(page, "SP_CNST_6633", kSefStaple2);

    EvalInsertPunchPaperType(page);
    EvalInsertPunch(page);
    EvalInsertPunchNoEdge(page);
    EvalTray8Page(page);

    EvalAnyException(page);
    EvalAnyCover(page);
    EvalCoverNotBoth(page);
    EvalCoverDuplex(page);
    EvalAnyInsert(page);

    // The temporary string from Member lives until the end of the call statement, so c_str() stays
    // valid inside the rule. A rule must not keep the pointer beyond its return.
    for (const FoldMember& m : kFoldMembers)
        EvalInsertSizeExcluded(page, Member("6657", m.suffix).c_str(), m.size);
    for (const FoldMember& m : kFoldMembers)
        EvalInsertTypeExcluded(page, Member("6659", m.suffix).c_str(), m.type);
    for (const FoldMember& m : kFoldMembers)
        EvalExceptionSizeExcluded(page, Member("6693", m.suffix).c_str(), m.size);
    for (const FoldMember& m : kFoldMembers)
        EvalExceptionTypeExcluded(page, Member("6695", m.suffix).c_str(), m.type);
    for (const FoldMember& m : kFoldMembers)
        EvalBlankCoverSizeExcluded(page, Member("6729", m.suffix).c_str(), m.size);
    for (const FoldMember& m : kFoldMembers)
        EvalCoverTypeExcluded(page, Member("6731", m.suffix).c_str(), m.type);

    EvalExceptionStaplePaperType(page);
    EvalExceptionPunchPaperType(page);
    EvalCoverStaplePaperType(page);

    EvalExceptionRearStaple(page, "SP_CNST_6661", kSefRearStaple);
    EvalExceptionStaple(page, "SP_CNST_6662", kSefStaple2);
    EvalExceptionStapleEdges(page, "SP_CNST_6663", kLefStaple1, kSefStaple1);
    EvalExceptionRearStaple(page, "SP_CNST_6665", kLefRearStaple);
    EvalExceptionStapleEdges(page, "SP_CNST_6666", kLefStaple2, kSefStaple2);
    EvalExceptionStaple(page, "SP_CNST_6667", kLefStaple2);
    EvalExceptionStapleEdges(page, "SP_CNST_6668", kLefStaple2, kSefStaple2);
    EvalExceptionStaple(page, "SP_CNST_6669", kLefStaple2);
    EvalExceptionStaple(page, "SP_CNST_6670", kSefStaple2);

    // The bound of 4 matches the range that EvalExceptionPunch accepts. All kinds are done for the
    // 6683 family before the 6685 family, and the rule without an edge follows.
    for (int hole = 0; hole < 4; ++hole) EvalExceptionPunch(page, hole, true);
    for (int hole = 0; hole < 4; ++hole) EvalExceptionPunch(page, hole, false);
    EvalExceptionPunchNoEdge(page);

    // SP_CNST_6701 and SP_CNST_6705 use the lists limited to one edge, while SP_CNST_7092 and
    // SP_CNST_7093 further down run the same rule with the plain rear staple lists. The two sets
    // are not interchangeable.
    EvalBlankCoverRearStaple(page, "SP_CNST_6701", kSefRearStapleOnlyLef);
    EvalBlankCoverStaple(page, "SP_CNST_6702", kSefStaple2);
    EvalCoverStapleEdges(page, "SP_CNST_6703", kLefStaple1, kSefStaple1);
    EvalBlankCoverRearStaple(page, "SP_CNST_6705", kLefRearStapleOnlySef);
    EvalCoverStapleEdges(page, "SP_CNST_6706", kLefStaple2, kSefStaple2);
    EvalBlankCoverStaple(page, "SP_CNST_6707", kLefStaple2);
    EvalCoverStapleEdges(page, "SP_CNST_6708", kLefStaple2, kSefStaple2);
    EvalBlankCoverStaple(page, "SP_CNST_6709", kLefStaple2);
    EvalBlankCoverStaple(page, "SP_CNST_6710", kSefStaple2);

    EvalPageRule(page, "SP_CNST_6721", W::BlankCoverNotTray8, true, kSizeBiFold);
    EvalOutputMethodSize(page, "6652", W::Insert);
    EvalOutputMethodType(page, "6654", W::Insert);
    EvalOutputMethodSize(page, "6689", W::Exception);
    EvalOutputMethodType(page, "6691", W::Exception);
    // For covers the two calls differ in reach: size is checked on blank covers outside tray 8,
    // but type on any cover.
    EvalOutputMethodSize(page, "6724", W::BlankCoverNotTray8);
    EvalOutputMethodType(page, "6726", W::AnyCover);
    EvalSizeClass(page);

    EvalBlankCoverPunch(page);

    // In these calls the boolean has to agree with the list: false goes with the kType lists and
    // true with the kSize lists.
    EvalPageRule(page, "SP_CNST_7085", W::Exception, false, kTypeFoldAndStaple);
    EvalPageRule(page, "SP_CNST_7087", W::Exception, true, kSizeBooklet);
    EvalExceptionStaple(page, "SP_CNST_7102", kLefStaple2);
    EvalExceptionStaple(page, "SP_CNST_7103", kSefStaple2);
    EvalExceptionRearStaple(page, "SP_CNST_7104", kLefRearStaple);
    EvalExceptionRearStaple(page, "SP_CNST_7105", kSefRearStaple);
    EvalExceptionStaple(page, "SP_CNST_7106", kLefStaple2);
    EvalExceptionStaple(page, "SP_CNST_7107", kSefStaple2);
    EvalPageRule(page, "SP_CNST_7079", W::AnyCover, false, kTypeFoldAndStaple);
    EvalBlankCoverStaple(page, "SP_CNST_7090", kLefStaple2);
    EvalBlankCoverStaple(page, "SP_CNST_7091", kSefStaple2);
    EvalBlankCoverRearStaple(page, "SP_CNST_7092", kLefRearStaple);
    EvalBlankCoverRearStaple(page, "SP_CNST_7093", kSefRearStaple);
    EvalBlankCoverStaple(page, "SP_CNST_7094", kLefStaple2);
    EvalBlankCoverStaple(page, "SP_CNST_7095", kSefStaple2);
    EvalPageRule(page, "SP_CNST_7070", W::Insert, false, kTypeFoldAndStaple);
    EvalPageRule(page, "SP_CNST_7074", W::Insert, true, kSizeBooklet);
    EvalInsertStaple(page, "SP_CNST_7096", kLefStaple2);
    EvalInsertStaple(page, "SP_CNST_7097", kSefStaple2);
    EvalInsertRearStaple(page, "SP_CNST_7098", kLefRearStaple);
    EvalInsertRearStaple(page, "SP_CNST_7099", kSefRearStaple);
    EvalInsertStaple(page, "SP_CNST_7100", kLefStaple2);
    EvalInsertStaple(page, "SP_CNST_7101", kSefStaple2);
    EvalPageRule(page, "SP_CNST_7081", W::Exception, true, kSizeBiFold);
    EvalPageRule(page, "SP_CNST_7083", W::Exception, false, kTypeBiFold);
    EvalPageRule(page, "SP_CNST_7076", W::BlankCoverNotTray8, true, kSizeBiFold);
    EvalPageRule(page, "SP_CNST_7078", W::AnyCover, false, kTypeBiFold);
    EvalPageRule(page, "SP_CNST_7068", W::Insert, true, kSizeBiFold);
    EvalPageRule(page, "SP_CNST_7072", W::Insert, false, kTypeBiFold);

    // One family for each page kind: 7181 for covers, 7183 for exceptions and 7185 for inserts.
    // The members within a family come from kZFoldMembers.
    EvalOutputZFold(page, "7181", W::AnyCover);
    EvalOutputZFold(page, "7183", W::Exception);
    EvalOutputZFold(page, "7185", W::Insert);

    EvalPrintedCoverPaperType(page, "SP_CNST_7965_7966_7967_7968_INDEX1_2",
                              "@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab");
    EvalPrintedCoverPaperType(page, "SP_CNST_7965_7966_7967_7968_OHPSHEET",
                              "@CM_SPPaperSize_CanSelectBy_SPPaperType_OHP");
    EvalPrintedCoverPaperType(page, "SP_CNST_7965_7966_7967_7968_EXCEPTTHICKTYPE",
                              "@CM_SPPaperSize_CanSelectBy_SPPaperType_ExceptThickType");
    EvalOneSidedCover(page);
    EvalPrintedBackCover(page);
    // From here to the Coated rule the paper itself is judged, whatever the kind of page. The
    // pre-printed rule is the exception, as it needs a two-sided cover or exception page.
    EvalPaperTypeEquals(page, "SP_CNST_6624_6644_6681_THIN_PAPER", "Thin");
    EvalPaperSizeListed(page, "SP_CNST_PaperSize_CannotInvert", "@CM_PaperSize_Cannot_Invert");
    EvalPaperTypeListed(page, "SP_CNST_PaperType_CannotInvert", "@CM_PaperType_Cannot_Invert");
    EvalPaperTypeListed(page, "SP_CNST_PaperType_Tab", "@CM_PaperType_Tab");
    EvalTwoSidedPaperType(page, "SP_CNST_PaperType_PrePrinted", "@CM_PaperType_PrePrinted");
    EvalPaperTypeListed(page, "SP_CNST_PaperType_Coated", "@CM_PaperType_Coated");
    // The cover and insert conditions leave out tray 8 pages; the exception condition has no such
    // limit.
    EvalPageRule(page, "SP_CNST_8904", W::CoverNotTray8, false, kTypeCoilPunch);
    EvalPageRule(page, "SP_CNST_8905", W::InsertNotTray8, false, kTypeCoilPunch);
    EvalPageRule(page, "SP_CNST_8906", W::Exception, false, kTypeCoilPunch);
}

}  // namespace Zqpf
