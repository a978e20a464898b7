// The output-tray rules (every case of the choice, through the decorator's
// solve), the forwarding of handler decorators, and the output-tray pass of
// the start of printing.

#include "framework/constraint/output_bin_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_manager.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_action.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/printcore.h"
#include "platform/spooler.h"

namespace {

using namespace Zqpf;
using csttest::FakeManager;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps the record's own order and drops everything but feature and option, so comparing the
// result with a literal list also catches an extra, missing or reordered entry.
Pairs EntriesOf(const CFinalSolutionsInfo& record) {
    Pairs out;
    for (const CFeatureOptionEntry& e : record.GetList()) out.emplace_back(e.feature, e.option);
    return out;
}

// A handler that records what reaches it; its macro answer is set by the
// test, and its solve proposes the entries it is given.
class StubHandler : public ICstHandler {
  public:
    // The manager is used only to build the view. Tests that merely record calls leave it null, so
    // such a stub must not be asked to read features through its view.
    explicit StubHandler(IDeviceModelMgr* manager = nullptr) : view(manager) {}

    // Like the other checks and collections below, this ignores its arguments, leaves the output
    // object untouched and reports success. Only the recorded name shows that a call arrived.
    bool CollectConstrainedFeatures(void*, DWORD, CCstFeaturesInfo*) override {
        return Call("CollectConstrainedFeatures");
    }
    bool CollectConstrainedOptions(void*, DWORD, const std::string&, CCstOptionsInfo*) override {
        return Call("CollectConstrainedOptions");
    }
    bool Check(void*, DWORD, const std::string&, const std::string&, CWhyCstInfo*, bool) override {
        return Call("Check");
    }
    bool CheckWithSwitchTrace(void*, DWORD, const std::string&, const std::string&,
                              CWhyCstInfo*) override {
        return Call("CheckWithSwitchTrace");
    }
    // Writes the proposal into the record before logging the call. With an empty proposal the
    // record stays as it came and the answer is still true, which is how a test plays a pass that
    // has nothing to change.
    bool CheckAndSolve(void*, DWORD, const std::string&, const std::string&,
                       CFinalSolutionsInfo* record) override {
        for (const auto& [feature, option] : proposal) record->SetSolution(feature, option);
        return Call("CheckAndSolve");
    }
    bool RefreshFeatureStates() override { return Call("RefreshFeatureStates"); }
    // The fixed 7 is a marker: a test that reads 7 through a decorator knows that the answer came
    // from this stub.
    LONG GetFeatureState(const std::string&) override {
        Call("GetFeatureState");
        return 7;
    }
    // Appends to the caller's list and does not replace it. When the macro is set not to evaluate,
    // the list is left alone, but the macro and feature names are still recorded, so a test can
    // see what was asked even then.
    bool EvaluateMacro(const std::string& macro, const std::string& feature,
                       OptionList& options) override {
        Call("EvaluateMacro");
        lastMacro = macro;
        lastMacroFeature = feature;
        if (macroEvaluates) options.insert(options.end(), macroOptions.begin(), macroOptions.end());
        return macroEvaluates;
    }
    // Not logged as a call, so tests can compare the address of the view without disturbing the
    // expected call list.
    CCstDMM* GetCstDMM() override { return &view; }
    bool IsChangeAllowed(LONG) override { return Call("IsChangeAllowed"); }

    std::vector<std::string> calls;
    bool macroEvaluates = true;
    OptionList macroOptions;
    std::string lastMacro;
    // The starting text separates "never asked" from "asked with an empty feature name". The
    // second does happen: the A finisher case with PDLKind PS expects an empty string here.
    std::string lastMacroFeature = "<not evaluated>";
    Pairs proposal;
    CCstDMM view;

  private:
    // Returns true so that a method can log itself and answer in a single return statement.
    bool Call(const char* name) {
        calls.emplace_back(name);
        return true;
    }
};

// ---- The output-bin choice --------------------------------------------------------

struct BinCase {
    const char* name;
    // Each pair becomes a feature that has this one option, which is also its current setting. A
    // feature that is not listed does not exist in the case's model, and several cases depend on
    // that.
    Pairs options;
    const char* expected;
    // The defaults from here on let most cases stop after the expected bin. Initialization is by
    // position, so a case that sets a later field has to spell out the ones before it, as the A
    // finisher cases do with an empty list and true.
    Pairs globals = {};
    bool macroEvaluates = true;
    OptionList macroOptions = {};
    // The feature the finisher's macro was evaluated for.
    const char* macroFeature = "<not evaluated>";
};

// Staple, punch and fold settings that give known case numbers.
const Pairs kStaple = {{"EnableMixSizePrint", "True"}, {"StapleInMenu", "Staple1"}};           // 9
// Stapling is off in the menu here and comes from the folding type alone. The finishers treat this
// differently: Light and B ignore it, C and D send it to BookletTray, and SB sends it to
// FinisherTray.
const Pairs kBooklet = {{"FoldingType", "BiFoldAndStapleMultiple"}, {"StapleInMenu", "Off"}};  // 11
const Pairs kPunch = {{"EnableMixSizePrint", "True"}, {"PunchHoleInMenu", "2Holes"}};          // 5
// Differs from kPunch only in the kind of hole. On a D finisher with a stacker, 2Holes leads to
// TopTray while CoilPunch stays at HCSTopTray, as if nothing were punched.
const Pairs kCoilPunch = {{"EnableMixSizePrint", "True"}, {"PunchHoleInMenu", "CoilPunch"}};

// Works on a copy, so the shared base lists stay unchanged between cases. It appends without
// looking for a feature that the base already names, so cases needing another value for a base
// feature, such as OffsetStacking On, use a list of their own.
Pairs With(Pairs base, const Pairs& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Builds a new manager, stub and decorator for each case, so no setting or recorded call carries
// over to the next one. The trace names the failing case, since all of them share the same
// assertions.
void RunCases(const std::vector<BinCase>& cases) {
    for (const BinCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeManager m;
        for (const auto& [feature, option] : c.options) m.AddFeature(feature, {option}, option);
        for (const auto& [keyword, text] : c.globals) m.SetGlobal(keyword, text);
        // No case expects "Undecided", so the chosen bin always differs from the current one and
        // must appear in the record. Were the current bin already the right one, the record would
        // stay empty and the comparison below would fail.
        m.AddFeature("OutputBin", {"Undecided"}, "Undecided");
        StubHandler wrapped(&m);
        wrapped.macroEvaluates = c.macroEvaluates;
        wrapped.macroOptions = c.macroOptions;
        CCstHandler_OutputBin decorator(&wrapped, &m);
        CFinalSolutionsInfo record;
        // The feature and option passed in name nothing in the model. The choice has to come from
        // the manager's settings alone, whatever change is being proposed.
        EXPECT_TRUE(decorator.CheckAndSolve(nullptr, 0, "Ignored", "Ignored", &record));
        EXPECT_EQ(EntriesOf(record), (Pairs{{"OutputBin", c.expected}}));
        // Covers both whether the macro was evaluated and for which feature. A case that leaves
        // the field at its default demands that the macro was not evaluated at all.
        EXPECT_EQ(wrapped.lastMacroFeature, c.macroFeature);
        // The decorator may use the wrapped handler to evaluate a macro and for nothing else. A
        // forwarded solve or check would show up here under its own name; an empty call list
        // passes.
        for (const std::string& call : wrapped.calls) EXPECT_EQ(call, "EvaluateMacro");
    }
}

// The cases combine settings to fix which rule wins. MailBin3 gives MainBin3 even with an A
// finisher, but with JobType SaveToMailBox the mailbox bin is passed over and the finisher
// decides. The saved job with an A finisher also has a side tray, yet expects no macro evaluation,
// so the job rule comes before the finisher's size check.
TEST(OutputBinChoice, JobTypeAndOutputMethod) {
    RunCases({
        {"mailbox 3 whatever the finisher",
         {{"OutputMethod", "MailBin3"}, {"Finisher", "AFinisher"}},
         "MainBin3"},
        {"mailbox 10", {{"OutputMethod", "MailBin10"}}, "MainBin10"},
        {"saved to the mailbox: not to the mailbox bin",
         {{"OutputMethod", "MailBin3"}, {"Finisher", "None"}, {"JobType", "SaveToMailBox"}},
         "CenterTray"},
        {"saved with the A finisher: before any other rule",
         {{"JobType", "SaveToMailBox"}, {"Finisher", "AFinisher"}, {"SideOutputTray", "True"}},
         "FinisherTray"},
        {"saved with B",
         {{"JobType", "SaveToMailBox"}, {"Finisher", "BFinisher"}},
         "CenterTrayALT"},
        {"saved with C booklet",
         {{"JobType", "SaveToMailBox"}, {"Finisher", "CFinisherBooklet"}},
         "CenterTrayALT"},
        {"saved with SB",
         {{"JobType", "SaveToMailBox"}, {"Finisher", "SBFinisher"}},
         "CenterTrayALT"},
        {"saved with D", {{"JobType", "SaveToMailBox"}, {"Finisher", "DFinisher"}}, "CenterTray"},
        {"large stack", {{"OutputMethod", "LargeStack"}}, "FinisherTray"},
        {"face up", {{"OutputMethod", "FaceUp"}, {"Finisher", "DFinisher"}}, "SideTray"},
        {"face down, inner tray, no finisher",
         {{"OutputMethod", "FaceDown"}, {"Finisher", "None"}, {"InnerOutputTray", "True"}},
         "CenterTrayUpper"},
        {"face down with a finisher",
         {{"OutputMethod", "FaceDown"}, {"Finisher", "Light"}, {"InnerOutputTray", "True"}},
         "CenterTray"},
        {"top with a finisher", {{"OutputMethod", "Top"}, {"Finisher", "Light"}}, "TopTray"},
        {"top without a finisher", {{"OutputMethod", "Top"}, {"Finisher", "None"}}, "CenterTray"},
        {"high-capacity stack", {{"OutputMethod", "HCStack"}}, "HCSTray"},
        {"unknown method: the finisher decides",
         {{"OutputMethod", "Sideways"}, {"Finisher", "None"}, {"Stacker", "True"}},
         "HCSTopTray"},
        {"no method at all: the finisher decides",
         {{"Finisher", "None"}, {"Stacker", "False"}, {"InnerOutputTray", "True"}},
         "CenterTrayLower"},
        {"unknown finisher", {{"OutputMethod", "None"}, {"Finisher", "ZFinisher"}}, "CenterTray"},
    });
}

// Without a finisher the stacker is considered first, and a missing Stacker feature counts as
// present. The two cases after that one therefore set Stacker to False to reach the inner tray and
// then the plain result.
TEST(OutputBinChoice, NoneLightAndBFinisher) {
    const Pairs none = {{"OutputMethod", "None"}, {"Finisher", "None"}};
    // OffsetStacking is None so that stapling alone decides. The offset cases turn it on: the
    // sheets go to FinisherTray unless OffsetCatchTray is True, which brings back the finisher's
    // plain tray. The B case without an OffsetCatchTray feature shows that a missing one counts as
    // False.
    const Pairs light = {{"Finisher", "Light"}, {"OffsetStacking", "None"}};
    const Pairs b = {{"Finisher", "BFinisher"}, {"OffsetStacking", "None"}};
    RunCases({
        {"none, stacker (a model without the feature has one)", none, "HCSTopTray"},
        {"none, inner tray", With(none, {{"Stacker", "False"}, {"InnerOutputTray", "True"}}),
         "CenterTrayLower"},
        {"none, plain", With(none, {{"Stacker", "False"}}), "CenterTray"},
        {"light, plain", light, "CenterTray"},
        {"light, booklet staple", With(light, kBooklet), "CenterTray"},
        {"light, staple", With(light, kStaple), "FinisherTray"},
        {"light, offset without catch tray",
         {{"Finisher", "Light"}, {"OffsetStacking", "On"}, {"OffsetCatchTray", "False"}},
         "FinisherTray"},
        {"light, offset into the catch tray",
         {{"Finisher", "Light"}, {"OffsetStacking", "On"}, {"OffsetCatchTray", "True"}},
         "CenterTray"},
        {"B, plain", b, "CenterTrayALT"},
        {"B, staple", With(b, kStaple), "FinisherTray"},
        {"B, booklet staple is no staple set", With(b, kBooklet), "CenterTrayALT"},
        {"B, offset without catch tray",
         {{"Finisher", "BFinisher"}, {"OffsetStacking", "On"}},
         "FinisherTray"},
        {"B, offset into the catch tray",
         {{"Finisher", "BFinisher"}, {"OffsetStacking", "On"}, {"OffsetCatchTray", "True"}},
         "CenterTrayALT"},
    });
}

TEST(OutputBinChoice, CFinisher) {
    const Pairs c = {{"Finisher", "CFinisher"}, {"OffsetStacking", "None"}};
    // This global changes only the plain result, from TopTray to CenterTrayALT. The punch case
    // carries it too and still expects TopTray, so punched output does not follow the default.
    const Pairs centre = {{"*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:", "True"}};
    // FoldAndStaple needs the Booklet layout to reach BookletTray; with Poster it changes nothing
    // and the result is the plain TopTray. A bi-fold reaches BookletTray by itself, while a Z-fold
    // does not. Punching alone keeps TopTray, but punching with offset stacking gives
    // FinisherTray.
    RunCases({
        {"plain", c, "TopTray"},
        {"plain, centre default", c, "CenterTrayALT", centre},
        {"punch", With(c, kPunch), "TopTray", centre},
        {"punch with offset", With({{"Finisher", "CFinisher"}, {"OffsetStacking", "On"}}, kPunch),
         "FinisherTray"},
        {"staple", With(c, kStaple), "FinisherTray"},
        {"booklet staple (case 11)", With(c, kBooklet), "BookletTray"},
        {"booklet layout with fold and staple",
         With(c, {{"PageLayout", "Booklet"}, {"BookletFinishing", "FoldAndStaple"}}),
         "BookletTray"},
        {"poster layout with fold and staple",
         With(c, {{"PageLayout", "Poster"}, {"BookletFinishing", "FoldAndStaple"}}), "TopTray"},
        {"bi-fold", With(c, {{"FoldingType", "BiFoldSingleInside"}}), "BookletTray"},
        {"Z-fold", With(c, {{"FoldingType", "ZTriFoldSingleInside"}}), "TopTray"},
        {"booklet finisher, staple",
         With({{"Finisher", "CFinisherBooklet"}, {"OffsetStacking", "None"}}, kStaple),
         "FinisherTray"},
    });
}

TEST(OutputBinChoice, DFinisher) {
    // With a stacker and no finishing the result is HCSTopTray. The cases add one setting at a
    // time to this base, to show which of them move the output away from the stacker.
    const Pairs d = {{"Finisher", "DFinisher"}, {"OffsetStacking", "None"}, {"Stacker", "True"}};
    // A cover or separator matters only when it is switched on and also fed from the interposer:
    // AddFrontCover with Tray1 stays at HCSTopTray. The folds split up as well: Z and C folds go
    // to FoldTray, a bi-fold to BookletTray, and ZFoldHalfSheet only to TopTray.
    RunCases({
        {"without stacker",
         {{"Finisher", "DFinisher"}, {"OffsetStacking", "None"}, {"Stacker", "False"}},
         "TopTray"},
        {"stacker, nothing else", d, "HCSTopTray"},
        {"stacker, offset stacking",
         {{"Finisher", "DFinisher"}, {"OffsetStacking", "On"}, {"Stacker", "True"}},
         "FinisherTray"},
        {"stacker, punch", With(d, kPunch), "TopTray"},
        {"stacker, coil punch", With(d, kCoilPunch), "HCSTopTray"},
        {"stacker, Z-fold of half sheets", With(d, {{"ZFoldHalfSheet", "On"}}), "TopTray"},
        {"stacker, front cover from the interposer",
         With(d, {{"AddFrontCover", "On"}, {"FrontCoverTray", "Interposer"}}), "TopTray"},
        {"stacker, front cover from a tray",
         With(d, {{"AddFrontCover", "On"}, {"FrontCoverTray", "Tray1"}}), "HCSTopTray"},
        {"stacker, back cover from the interposer",
         With(d, {{"AddBackCover", "On"}, {"BackCoverTray", "Interposer"}}), "TopTray"},
        {"stacker, separators from the interposer",
         With(d, {{"InsertSeparators", "On"}, {"SeparatorTray", "Interposer"}}), "TopTray"},
        {"stacker, separators from tray 8", With(d, {{"Separators", "Tray8"}}), "TopTray"},
        {"stacker, special constraint", With(d, {{"SP_CNST_6868", "True"}}), "TopTray"},
        {"staple", With(d, kStaple), "FinisherTray"},
        {"booklet staple", With(d, kBooklet), "BookletTray"},
        {"Z-fold", With(d, {{"FoldingType", "ZTriFoldSingleOutside"}}), "FoldTray"},
        {"C-fold", With(d, {{"FoldingType", "CTriFoldSingleInside"}}), "FoldTray"},
        {"bi-fold", With(d, {{"FoldingType", "BiFoldMutiple"}}), "BookletTray"},
        {"fold finisher without stacker",
         {{"Finisher", "DFinisherFold"}, {"OffsetStacking", "None"}, {"Stacker", "False"}},
         "TopTray"},
    });
}

TEST(OutputBinChoice, SBFinisher) {
    const Pairs sb = {{"Finisher", "SBFinisher"}, {"OffsetStacking", "None"}};
    // With offset stacking on, a catch tray normally gives CenterTrayALT. The last case keeps the
    // same features and adds only the USEFOROFFSET global, which turns the result back to
    // FinisherTray.
    const Pairs offset = {{"Finisher", "SBFinisher"}, {"OffsetStacking", "On"}};
    // Booklet stapling, fold and staple, and bi-folds all end in FinisherTray for this finisher,
    // where C and D use BookletTray. A C-fold leaves the plain result as it is.
    RunCases({
        {"plain", sb, "CenterTrayALT"},
        {"punch", With(sb, kPunch), "FinisherTray"},
        {"any staple code, booklet included", With(sb, kBooklet), "FinisherTray"},
        {"booklet layout with fold and staple",
         With(sb, {{"PageLayout", "Booklet"}, {"BookletFinishing", "FoldAndStaple"}}),
         "FinisherTray"},
        {"bi-fold", With(sb, {{"FoldingType", "BiFoldSingleOutside"}}), "FinisherTray"},
        {"C-fold", With(sb, {{"FoldingType", "CTriFoldSingleOutside"}}), "CenterTrayALT"},
        {"offset without catch tray", offset, "FinisherTray"},
        {"offset into the catch tray", With(offset, {{"OffsetCatchTray", "True"}}),
         "CenterTrayALT"},
        {"offset finisher type",
         With(offset, {{"OffsetCatchTray", "True"}}),
         "FinisherTray",
         {{"*SBFinisherType:", "USEFOROFFSET"}}},
    });
}

// The finisher's macro lists the sizes it accepts, and a size outside the list goes to SideTray.
// For PCL with FitToNewPage On, OutputPaperSize A5 is looked up in {A4, A3}, is not found, and
// gives SideTray. With FitToNewPage Off, PaperSize is looked up instead.
TEST(OutputBinChoice, AFinisher) {
    const Pairs a = {{"Finisher", "AFinisher"}};
    // For GWL, SameAsPaperSize sends the lookup to PaperSize, while B5 is looked up as it stands.
    // Whenever the size cannot be judged, because the macro fails, the language has no size
    // feature or the feature cannot be read, the result is FinisherTray. Only an explicit
    // SideOutputTray of False skips the macro; the cases without that feature still evaluate it.
    RunCases({
        {"no side tray: the macro is not asked", With(a, {{"SideOutputTray", "False"}}),
         "FinisherTray"},
        {"PCL fitted to the output size, a size the finisher takes",
         With(a, {{"PDLKind", "PCL"}, {"FitToNewPage", "On"}, {"OutputPaperSize", "A4"}}),
         "FinisherTray",
         {},
         true,
         {"A4", "A3"},
         "OutputPaperSize"},
        {"PCL fitted to the output size, a size it does not take",
         With(a, {{"PDLKind", "PCL"}, {"FitToNewPage", "On"}, {"OutputPaperSize", "A5"}}),
         "SideTray",
         {},
         true,
         {"A4", "A3"},
         "OutputPaperSize"},
        {"PCL not fitted: the paper size",
         With(a, {{"PDLKind", "PCL"}, {"FitToNewPage", "Off"}, {"PaperSize", "A5"}}),
         "SideTray",
         {},
         true,
         {"A4"},
         "PaperSize"},
        {"GWL same as the paper",
         With(a, {{"PDLKind", "GWL"}, {"OutputPaperSize", "SameAsPaperSize"}, {"PaperSize", "A4"}}),
         "FinisherTray",
         {},
         true,
         {"A4"},
         "PaperSize"},
        {"GWL other output size",
         With(a, {{"PDLKind", "GWL"}, {"OutputPaperSize", "B5"}, {"PaperSize", "A4"}}),
         "SideTray",
         {},
         true,
         {"A4"},
         "OutputPaperSize"},
        {"macro does not evaluate",
         With(a, {{"PDLKind", "PCL"}, {"FitToNewPage", "On"}, {"OutputPaperSize", "A5"}}),
         "FinisherTray",
         {},
         false,
         {},
         "OutputPaperSize"},
        {"other language: no size feature",
         With(a, {{"PDLKind", "PS"}}),
         "FinisherTray",
         {},
         true,
         {"A4"},
         ""},
        {"size feature unreadable",
         With(a, {{"PDLKind", "PCL"}, {"FitToNewPage", "On"}}),
         "FinisherTray",
         {},
         true,
         {"A4"},
         "OutputPaperSize"},
    });
}

TEST(OutputBinChoice, PresentBinThatFitsGivesAnEmptyRecord) {
    FakeManager m;
    // LargeStack selects FinisherTray, which is already the current bin, so there is nothing to
    // propose. Success with an empty record means "leave everything as it is", not a failure.
    m.AddFeature("OutputMethod", {"LargeStack"}, "LargeStack");
    m.AddFeature("OutputBin", {"FinisherTray"}, "FinisherTray");
    StubHandler wrapped(&m);
    CCstHandler_OutputBin decorator(&wrapped, &m);
    CFinalSolutionsInfo record;
    EXPECT_TRUE(decorator.CheckAndSolve(nullptr, 0, "", "", &record));
    EXPECT_TRUE(record.GetList().empty());
    EXPECT_TRUE(wrapped.calls.empty()) << "the wrapped handler is not asked to solve";
}

// The case tables check only the feature the macro is evaluated for, so the exact macro name is
// pinned here. The chosen bin does not matter, and the solve's answer is dropped.
TEST(OutputBinChoice, AFinisherEvaluatesItsMacroByName) {
    FakeManager m;
    m.AddFeature("Finisher", {"AFinisher"}, "AFinisher");
    StubHandler wrapped(&m);
    CCstHandler_OutputBin decorator(&wrapped, &m);
    CFinalSolutionsInfo record;
    decorator.CheckAndSolve(nullptr, 0, "", "", &record);
    EXPECT_EQ(wrapped.lastMacro, "@CM_PaperSize_All_CanOutput_OutputBin_AFinisher");
}

// ---- Decorators -------------------------------------------------------------------

const char kRules[] = R"(*ConstraintsArray: DuplexNeedsPlainMedia
{
    *Constraint: (Duplex.LIST(Long,Short),CHANGE,MediaType.Plain,WARNING_10)
    *Constraint: (MediaType.LIST(Thick,Label))
}
*ConstraintsArray: NoStaplingLabels
{
    *Constraint: (Staple.On,NOTALLOW,NONE,WARNING_20)
    *Constraint: (MediaType.Label)
}
*ConstraintsArray: StapleDimmedOnLabels
{
    *Constraint: (Staple,DIMOUT,NONE)
    *Constraint: (MediaType.Label)
}
)";

// Overrides only the feature state.
class StateOverride : public CCstHandler_Override {
  public:
    using CCstHandler_Override::CCstHandler_Override;
    // 42 is used as a value that the wrapped handler does not give for Staple in the test below,
    // where it answers 8, so the two sources cannot be confused.
    LONG GetFeatureState(const std::string&) override { return 42; }
};

// Runs each operation once through the decorator and once directly on the handler, and expects
// equal results. Replacing one method must not change how the others work.
TEST(HandlerDecorator, OverridingTheStateLeavesChecksSolvesAndActionsAlone) {
    csttest::DescriptionFixture fixture(kRules);
    FakeManager m;
    m.AddFeature("Duplex", {"None", "Long", "Short"}, "None");
    // Thick is the current medium so that Duplex.Long conflicts with the first rule group, while
    // Duplex.None does not. The loop thus compares both a conflicting and a harmless change.
    m.AddFeature("MediaType", {"Plain", "Thick", "Label"}, "Thick");
    m.AddFeature("Staple", {"Off", "On"}, "Off");
    CCstHandler handler(fixture.description(), &m);
    StateOverride decorator(&handler);

    struct Change {
        const char* feature;
        const char* option;
    };
    for (const Change& c : {Change{"Duplex", "Long"}, Change{"Duplex", "None"}}) {
        SCOPED_TRACE(std::string(c.feature) + "." + c.option);
        CWhyCstInfo plainWhy, decoratedWhy;
        EXPECT_EQ(decorator.Check(nullptr, 0, c.feature, c.option, &decoratedWhy, true),
                  handler.Check(nullptr, 0, c.feature, c.option, &plainWhy, true));
        EXPECT_EQ(decoratedWhy.GetLevel(), plainWhy.GetLevel());

        // Each path gets a record of its own; a shared one would mix the entries of both solves
        // and hide a difference.
        CFinalSolutionsInfo plainRecord, decoratedRecord;
        EXPECT_EQ(
            decorator.CheckAndSolve(nullptr, 0, c.feature, c.option, &decoratedRecord),
            CheckAndSolveConstraints(&handler, nullptr, 0, c.feature, c.option, &plainRecord));
        EXPECT_EQ(EntriesOf(decoratedRecord), EntriesOf(plainRecord));

        CWhyCstInfo plainAction, decoratedAction;
        const auto a = decorator.CreateAction(c.feature, c.option, &decoratedAction);
        const auto b = handler.CreateAction(c.feature, c.option, &plainAction);
        // Both actions are dereferenced below, so a null one has to end the test here.
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetAction(), b->GetAction());
    }
    // The solve of a conflict is the wrapped handler's.
    CFinalSolutionsInfo record;
    // Duplex.Long meets the current MediaType Thick, so the group's CHANGE action applies and
    // proposes MediaType Plain. The record holds the requested change first and the resulting one
    // after it.
    EXPECT_TRUE(decorator.CheckAndSolve(nullptr, 0, "Duplex", "Long", &record));
    EXPECT_EQ(EntriesOf(record), (Pairs{{"Duplex", "Long"}, {"MediaType", "Plain"}}));

    // Label makes the condition of the dimming group true. The state is refreshed through the
    // decorator but read from the handler, which shows that the refresh was passed on, while the
    // decorator still answers with its own value.
    m.SetCurrent("MediaType", "Label");
    EXPECT_TRUE(decorator.RefreshFeatureStates());
    EXPECT_EQ(handler.GetFeatureState("Staple"), 8) << "refreshed through the decorator";
    EXPECT_EQ(decorator.GetFeatureState("Staple"), 42);
    EXPECT_EQ(decorator.GetCstDMM(), handler.GetCstDMM());
    // The solves above propose options in the shared view. None may remain pending, or later
    // checks would see settings that nobody made.
    EXPECT_TRUE(decorator.GetCstDMM()->GetPendingOptions().empty());
}

// Redirects every forwarded call to another handler.
class Redirect : public CCstHandler_Override {
  public:
    // The base class gets the stored handler, and only GetWrapped knows the target. Calls that
    // reach the target must therefore have gone through GetWrapped, not through the stored
    // pointer.
    Redirect(ICstHandler* stored, ICstHandler* target)
        : CCstHandler_Override(stored), m_target(target) {}
    ICstHandler* GetWrapped() override { return m_target; }

  private:
    ICstHandler* m_target;
};

TEST(HandlerDecorator, GetWrappedRedirectsAllButTheView) {
    // Two stubs with separate call lists show which handler each call reached. Neither needs a
    // manager, because no feature is read.
    StubHandler stored, target;
    Redirect decorator(&stored, &target);
    CCstFeaturesInfo features;
    CCstOptionsInfo options;
    CWhyCstInfo why;
    CFinalSolutionsInfo record;
    OptionList list;
    decorator.CollectConstrainedFeatures(nullptr, 0, &features);
    decorator.CollectConstrainedOptions(nullptr, 0, "F", &options);
    decorator.Check(nullptr, 0, "F", "O", &why, false);
    decorator.CheckWithSwitchTrace(nullptr, 0, "F", "O", &why);
    // The stub has no method of this name of its own; the call arrives as a second "Check" in the
    // list expected below.
    decorator.CheckAndReset(nullptr, 0, "F", "O", &why);
    decorator.CheckAndSolve(nullptr, 0, "F", "O", &record);
    decorator.RefreshFeatureStates();
    EXPECT_EQ(decorator.GetFeatureState("F"), 7);
    decorator.EvaluateMacro("@CM_X", "F", list);
    decorator.IsChangeAllowed(2);
    EXPECT_TRUE(stored.calls.empty());
    // Compares names and order in full, so a call forwarded twice or not at all fails as well.
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"CollectConstrainedFeatures", "CollectConstrainedOptions",
                                        "Check", "CheckWithSwitchTrace", "Check", "CheckAndSolve",
                                        "RefreshFeatureStates", "GetFeatureState", "EvaluateMacro",
                                        "IsChangeAllowed"}));
    // The view is the exception: it comes from the handler given at construction, even though
    // GetWrapped returns another one.
    EXPECT_EQ(decorator.GetCstDMM(), &stored.view);
}

// ---- The start-of-printing pass ---------------------------------------------------

TEST(OutputBinPass, OneProposalIsSetMoreThanOneRefuseTheStart) {
    FakeManager m;
    m.AddFeature("OutputBin", {"CenterTray", "FinisherTray"}, "CenterTray");
    m.AddFeature("Stacker", {"False", "True"}, "False");
    // The stub plays the pass itself here, so the test decides exactly which entries are proposed.
    StubHandler pass(&m);
    // An empty proposal is a success: printing may start with the settings as they are.
    EXPECT_TRUE(ApplyOutputBinProposal(pass, &m));

    pass.proposal = {{"OutputBin", "FinisherTray"}};
    EXPECT_TRUE(ApplyOutputBinProposal(pass, &m));
    std::string bin;
    m.GetOptionString("OutputBin", bin);
    EXPECT_EQ(bin, "FinisherTray");

    // The first entry differs from the current FinisherTray. If entries were set one by one before
    // the refusal, the bin would read CenterTray below, so the proposal must be judged as a whole
    // before any of it is applied.
    pass.proposal = {{"OutputBin", "CenterTray"}, {"Stacker", "True"}};
    EXPECT_FALSE(ApplyOutputBinProposal(pass, &m));
    std::string stacker;
    m.GetOptionString("OutputBin", bin);
    m.GetOptionString("Stacker", stacker);
    EXPECT_EQ(bin, "FinisherTray") << "nothing of a refused pass is set";
    EXPECT_EQ(stacker, "False");

    // The built-in pass over a handler.
    FakeManager stack;
    stack.AddFeature("OutputMethod", {"HCStack"}, "HCStack");
    stack.AddFeature("OutputBin", {"CenterTray", "HCSTray"}, "CenterTray");
    // This stub proposes nothing, so the change to HCSTray can only come from the output-bin rules
    // reading OutputMethod HCStack.
    StubHandler handler(&stack);
    EXPECT_TRUE(RunOutputBinPass(&handler, &stack));
    stack.GetOptionString("OutputBin", bin);
    EXPECT_EQ(bin, "HCSTray");
    // Without a handler the pass reports failure, which is different from having nothing to
    // change.
    EXPECT_FALSE(RunOutputBinPass(nullptr, &stack));
}

// The defaults are out of step on purpose: LargeStack calls for FinisherTray while the bin starts
// at CenterTray, so the output-tray pass has something to do. Toner changes only through the
// Printing.START rule, which makes it the sign that the start pass ran.
const char kPrintingModel[] = R"(*ConstraintsArray: SaveTonerWhenPrinting
{
    *Constraint: (Printing.START,SILENTCHANGE,Toner.Save)
}
*Feature: OutputMethod
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: LargeStack
    *Option: None
    *Option: LargeStack
}
*Feature: OutputBin
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: CenterTray
    *Option: CenterTray
    *Option: FinisherTray
}
*Feature: Toner
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Normal
    *Option: Normal
    *Option: Save
}
)";

// The manager's start of printing over a printer whose driver carries the
// description: the output-tray pass sets the bin, then the start pass runs.
TEST(OutputBinPass, PrepareForPrintingAppliesTheOutputBinChange) {
    TestMachine machine;
    std::string text;
    // The literal has bare line feeds; the driver file is written with a carriage return before
    // each of them.
    for (char c : std::string(kPrintingModel)) {
        if (c == '\n') text += '\r';
        text += c;
    }
    const std::u16string printerName = machine.InstallPrinter(
        u"Bin Printer", u"Bin Driver", {TestDriverFile(u"outputbin.dxd", text)});
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    // OpenPrinterW takes a pointer to non-const text, so it gets a writable copy of the name.
    std::u16string name = printerName;
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    const std::string gpd =
        "*GPDSpecVersion: \"1.0\"\r\n*GPDFileName: \"bin.gpd\"\r\n*ModelName: \"Bin\"\r\n"
        "*MasterUnits: PAIR(600, 600)\r\n*PrinterType: PAGE\r\n";
    // The file has to exist before the core helper is created, since the helper is given its path.
    ASSERT_TRUE(machine.WriteDriverFile(u"bin.gpd", gpd));
    const std::u16string gpdPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\bin.gpd";
    IUnknown* helper = nullptr;
    ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, gpdPath.c_str(), &helper), S_OK);
    IPrintCoreHelperUni* uni = nullptr;
    ASSERT_EQ(helper->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
              S_OK);
    // Gives back the reference that QueryInterface added. The pointer stays usable because helper
    // still holds the object, so helper must not be released until the manager that uses the
    // pointer is gone.
    uni->Release();
    CDeviceDescription_PlugIn* description = CDXDSingleton::GetInstance().GetDescription(printer);
    ASSERT_NE(description, nullptr);
    DEVMODEW devmode{};
    devmode.dmSize = sizeof(DEVMODEW);
    {
        // The inner scope destroys the manager before the printer handle is closed and the helper
        // is released, as it was given both.
        CDeviceModelMgr manager;
        manager.SetCoreHelperUni(uni);
        manager.SetPublicModelSource(&devmode);
        manager.SetDescription(description);
        manager.SetPrinterHandle(printer);
        ASSERT_EQ(manager.Initialize(1), S_OK);
        ASSERT_EQ(manager.LoadSettings(printer, 4, true, false), S_OK);
        std::string bin, toner;
        manager.GetOptionString("OutputBin", bin);
        // Confirms the starting bin, so the FinisherTray read later must be the work of
        // PrepareForPrinting and not of loading the settings.
        ASSERT_EQ(bin, "CenterTray");
        EXPECT_TRUE(manager.PrepareForPrinting());
        manager.GetOptionString("OutputBin", bin);
        manager.GetOptionString("Toner", toner);
        EXPECT_EQ(bin, "FinisherTray") << "the large stack goes to the finisher tray";
        EXPECT_EQ(toner, "Save") << "the start pass ran after it";
    }
    ClosePrinter(printer);
    helper->Release();
}

}  // namespace
