// The rules for punching, stapling, folding, duplex covers, the tray-8
// inserter and the presence of covers, inserts and exception pages.

#include <string>

#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/specialpages/sp_element.h"
#include "ui/specialpages/sp_rule_evaluator.h"
#include "ui/specialpages/sp_rule_macros.h"

namespace Zqpf {

using namespace sprules;

namespace {

// Member("6700", "_COIL") gives "SP_CNST_6700_COIL". The result is a temporary, so callers keep it
// in a named string while they pass its c_str() on.
std::string Member(const char* family, const char* suffix) {
    return std::string("SP_CNST_") + family + suffix;
}

// Reads the page without a null test, so each caller has to rule out null first.
bool IsCover(const CSPElement* page) {
    return page->GetKind() == kSPFrontCover || page->GetKind() == kSPBackCover;
}

// When the data manager reports this value for "SPTray8Inserter", EvalTray8Page leaves its flag
// alone, whatever the page asks for.
constexpr LONG kCstHide = 9;

}  // namespace

// Shows the pattern of most rules here: leave on a null page or a fired flag, select the kind of
// page, then test the paper. The first failing page turns the flag "True", and later pages return
// at the guard without a lookup.
void CSPRuleEvaluator::EvalCoverPunchPaperType(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6624")) return;
    if (SPPageMatches(page, SPPageCondition::CoverNotTray8) &&
        IsNotInMacroList(kTypePunch, page->GetPaperType()))
        SetFlag("SP_CNST_6624");
}

void CSPRuleEvaluator::EvalBlankCoverPunchNoEdge(const CSPElement* page) {
    // SPPageMatches is false for a null page, so this one test also covers null.
    if (!SPPageMatches(page, SPPageCondition::BlankCoverNotTray8)) return;
    for (const HoleKind& hole : kHoleKinds) {
        const std::string flag = Member("6700", hole.suffix);
        // Each hole kind has its own guard. With "SP_CNST_6700_2HOLES" already "True", the loop
        // skips that flag only and still tests the other three.
        if (IsFlagFalse(flag.c_str()))
            SetFlagIfSizeInNeitherMacro(page, flag.c_str(), hole.lef, hole.sef);
    }
}

void CSPRuleEvaluator::EvalInsertStaplePaperType(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6623")) return;
    if (page->GetKind() == kSPInsert && IsNotInMacroList(kTypeStaple, page->GetPaperType()))
        SetFlag("SP_CNST_6623");
}

// The flag is a parameter, so one body serves several flags. The guard reads the same flag that
// the helper is given to set, and the two must stay the same.
void CSPRuleEvaluator::EvalInsertStapleEdges(const CSPElement* page, const char* flag,
                                             const char* lef, const char* sef) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPInsert) SetFlagByStapleSizeEdges(page, flag, lef, sef);
}

void CSPRuleEvaluator::EvalInsertStaple(const CSPElement* page, const char* flag,
                                        const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPInsert) SetFlagByStapleSize(page, flag, macro);
}

void CSPRuleEvaluator::EvalInsertRearStaple(const CSPElement* page, const char* flag,
                                            const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPInsert) SetFlagIfSizeNotInMacroGuarded(page, flag, macro);
}

void CSPRuleEvaluator::EvalInsertPunchPaperType(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6644")) return;
    // The page test stands first, so the paper type is looked up only for an insert that meets the
    // condition.
    if (SPPageMatches(page, SPPageCondition::InsertNotTray8) &&
        IsNotInMacroList(kTypePunch, page->GetPaperType()))
        SetFlag("SP_CNST_6644");
}

void CSPRuleEvaluator::EvalInsertPunch(const CSPElement* page) {
    if (!SPPageMatches(page, SPPageCondition::InsertNotTray8)) return;
    // Long-edge members, then short-edge; each mirror copies its source
    // right after the source was tested on an insert.
    for (int edge = 0; edge < 2; ++edge) {
        for (const HoleKind& hole : kHoleKinds) {
            // Edge 0 with the first row pairs "SP_CNST_6646_2HOLES" with "SP_CNST_7110_2HOLES";
            // edge 1 with the last row pairs "SP_CNST_6648_COIL" with "SP_CNST_7111_COIL".
            const std::string flag = Member(edge == 0 ? "6646" : "6648", hole.suffix);
            const std::string mirror = Member(edge == 0 ? "7110" : "7111", hole.suffix);
            // Skipping the copy as well loses nothing within a pass: the insert that turned the
            // source "True" had its mirror copied in that same step.
            if (!IsFlagFalse(flag.c_str())) continue;
            SetFlagIfSizeNotInMacro(page, flag.c_str(), edge == 0 ? hole.lef : hole.sef);
            CopyFlag(flag.c_str(), mirror.c_str());
        }
    }
}

void CSPRuleEvaluator::EvalInsertPunchNoEdge(const CSPElement* page) {
    if (!SPPageMatches(page, SPPageCondition::Insert)) return;
    for (const HoleKind& hole : kHoleKinds) {
        const std::string flag = Member("6651", hole.suffix);
        if (IsFlagFalse(flag.c_str()))
            SetFlagIfSizeInNeitherMacro(page, flag.c_str(), hole.lef, hole.sef);
    }
}

void CSPRuleEvaluator::EvalTray8Page(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6868")) return;
    // The constraint lookup comes last, so the data manager is asked only about covers and inserts
    // whose inserter setting is exactly "On".
    if ((IsCover(page) || page->GetKind() == kSPInsert) && page->GetTray8Inserter() == "On" &&
        m_data->CstGetValueByName("SPTray8Inserter") != kCstHide)
        SetFlag("SP_CNST_6868");
}

void CSPRuleEvaluator::EvalAnyException(const CSPElement* page) {
    // The first flag of the list below guards all seven. They are written together, so a flag
    // added to the list needs no guard of its own, but it does need the reset to "False".
    if (page == nullptr || !IsFlagFalse("SP_CNST_6589")) return;
    if (page->GetKind() != kSPException) return;
    for (const char* flag : {"SP_CNST_6589", "SP_CNST_6586", "SP_CNST_6595", "SP_CNST_6598",
                             "SP_CNST_6601", "SP_CNST_6604", "SP_CNST_7019"})
        SetFlag(flag);
}

void CSPRuleEvaluator::EvalAnyCover(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6551")) return;
    if (!IsCover(page)) return;
    // One cover of either side is enough for all four flags; the guard on 6551 then turns away the
    // remaining covers.
    for (const char* flag : {"SP_CNST_6551", "SP_CNST_6548", "SP_CNST_6553", "SP_CNST_7017"})
        SetFlag(flag);
}

void CSPRuleEvaluator::EvalCoverNotBoth(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6614")) return;
    // The comparison is on the exact text, so any option other than "Both" sets the three flags,
    // "None" and an empty text included.
    if (!IsCover(page) || page->GetCoverOption() == "Both") return;
    for (const char* flag : {"SP_CNST_6614", "SP_CNST_6615", "SP_CNST_6616"}) SetFlag(flag);
}

// Three flags with separate guards, so one cover can set none, some or all of them. A cover with
// "Printed", option "Both" and a paper type that kTypeDuplex lists sets OPTION and COVER and
// leaves PAPERTYPE "False".
void CSPRuleEvaluator::EvalCoverDuplex(const CSPElement* page) {
    if (page == nullptr) return;
    // All three guards are read before anything is written, so setting one flag cannot change what
    // this page decides for the other two.
    const bool option = IsFlagFalse("SP_CNST_6618_OPTION");
    const bool cover = IsFlagFalse("SP_CNST_6618_COVER");
    const bool type = IsFlagFalse("SP_CNST_6618_PAPERTYPE");
    if (!IsCover(page)) return;
    if (option && page->GetCoverPrintingOption() == "Printed") SetFlag("SP_CNST_6618_OPTION");
    if (cover && page->GetCoverOption() != "None") SetFlag("SP_CNST_6618_COVER");
    if (type && IsNotInMacroList(kTypeDuplex, page->GetPaperType()))
        SetFlag("SP_CNST_6618_PAPERTYPE");
}

void CSPRuleEvaluator::EvalAnyInsert(const CSPElement* page) {
    // 6558 stands for the whole group of seven, as 6589 does for exception pages; it has to stay
    // in the list, or the group would be set again for each insert.
    if (page == nullptr || !IsFlagFalse("SP_CNST_6558")) return;
    if (page->GetKind() != kSPInsert) return;
    for (const char* flag : {"SP_CNST_6558", "SP_CNST_6566", "SP_CNST_6569", "SP_CNST_6574",
                             "SP_CNST_6577", "SP_CNST_6580", "SP_CNST_6972"})
        SetFlag(flag);
}

// The guard sits here because the helper it calls is the plain variant, not the one named Guarded.
// The caller chooses flag and macro, and the macro must be a size list, since the page's size is
// looked up in it.
void CSPRuleEvaluator::EvalInsertSizeExcluded(const CSPElement* page, const char* flag,
                                              const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPInsert) SetFlagIfSizeNotInMacro(page, flag, macro);
}

void CSPRuleEvaluator::EvalInsertTypeExcluded(const CSPElement* page, const char* flag,
                                              const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPInsert) SetFlagIfTypeNotInMacro(page, flag, macro);
}

void CSPRuleEvaluator::EvalExceptionSizeExcluded(const CSPElement* page, const char* flag,
                                                 const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPException) SetFlagIfSizeNotInMacro(page, flag, macro);
}

void CSPRuleEvaluator::EvalExceptionTypeExcluded(const CSPElement* page, const char* flag,
                                                 const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPException) SetFlagIfTypeNotInMacro(page, flag, macro);
}

void CSPRuleEvaluator::EvalBlankCoverSizeExcluded(const CSPElement* page, const char* flag,
                                                  const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (SPPageMatches(page, SPPageCondition::BlankCover))
        SetFlagIfSizeNotInMacro(page, flag, macro);
}

void CSPRuleEvaluator::EvalCoverTypeExcluded(const CSPElement* page, const char* flag,
                                             const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    // Selects by kind alone, so blank and printed covers are both tested, unlike the size rule
    // above, which takes blank covers only.
    if (IsCover(page)) SetFlagIfTypeNotInMacro(page, flag, macro);
}

void CSPRuleEvaluator::EvalExceptionStaplePaperType(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6664")) return;
    if (page->GetKind() == kSPException && IsNotInMacroList(kTypeStaple, page->GetPaperType()))
        SetFlag("SP_CNST_6664");
}

void CSPRuleEvaluator::EvalExceptionPunchPaperType(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6681")) return;
    // Only the kind is tested: unlike the punch rules for covers and inserts, no tray-8 condition
    // narrows the pages.
    if (page->GetKind() == kSPException && IsNotInMacroList(kTypePunch, page->GetPaperType()))
        SetFlag("SP_CNST_6681");
}

void CSPRuleEvaluator::EvalCoverStaplePaperType(const CSPElement* page) {
    if (page == nullptr || !IsFlagFalse("SP_CNST_6704")) return;
    if (IsCover(page) && IsNotInMacroList(kTypeStaple, page->GetPaperType()))
        SetFlag("SP_CNST_6704");
}

void CSPRuleEvaluator::EvalExceptionStaple(const CSPElement* page, const char* flag,
                                           const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPException) SetFlagByStapleSize(page, flag, macro);
}

void CSPRuleEvaluator::EvalExceptionRearStaple(const CSPElement* page, const char* flag,
                                               const char* macro) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPException) SetFlagIfSizeNotInMacroGuarded(page, flag, macro);
}

void CSPRuleEvaluator::EvalExceptionStapleEdges(const CSPElement* page, const char* flag,
                                                const char* lef, const char* sef) {
    if (page == nullptr || !IsFlagFalse(flag)) return;
    if (page->GetKind() == kSPException) SetFlagByStapleSizeEdges(page, flag, lef, sef);
}

// Tests up to eight flags on a matching cover, but refreshes all eight mirrors for any page that
// is not null. After each such page every mirror has been copied from its source, even when the
// source fired on an earlier page.
void CSPRuleEvaluator::EvalBlankCoverPunch(const CSPElement* page) {
    if (page == nullptr) return;
    // Worked out once, since the page stays the same through both loops. It limits only the size
    // test and must not become an early return, which would skip the copies.
    const bool examined = SPPageMatches(page, SPPageCondition::BlankCoverNotTray8);
    for (int edge = 0; edge < 2; ++edge) {
        for (const HoleKind& hole : kHoleKinds) {
            const std::string flag = Member(edge == 0 ? "6626" : "6697", hole.suffix);
            const std::string mirror = Member(edge == 0 ? "7108" : "7109", hole.suffix);
            // If a blank cover turned "SP_CNST_6626_2HOLES" to "True" and an insert follows,
            // `examined` is false, the test is skipped and the "True" is copied to
            // "SP_CNST_7108_2HOLES" again.
            if (examined && IsFlagFalse(flag.c_str()))
                SetFlagIfSizeNotInMacro(page, flag.c_str(), edge == 0 ? hole.lef : hole.sef);
            // Copied for every page, examined or not.
            CopyFlag(flag.c_str(), mirror.c_str());
        }
    }
}

}  // namespace Zqpf
