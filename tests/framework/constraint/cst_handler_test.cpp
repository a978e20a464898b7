// The constraint handler end to end over a scenario description: each kind
// of outcome of a check and solve, the forced pass, the depth limit, the
// locked-feature check of a customised driver, and the manager's use of the
// handler.

#include "framework/constraint/cst_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_manager.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/output_bin_rules.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/printcore.h"
#include "platform/spooler.h"

namespace {

using namespace Zqpf;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Flattens a record into plain pairs in stored order, so that one EXPECT_EQ checks the entries,
// their number and their order at once.
Entries EntriesOf(const CFinalSolutionsInfo& record) {
    Entries out;
    for (const CFeatureOptionEntry& e : record.GetList()) out.emplace_back(e.feature, e.option);
    return out;
}

// In a group the first line names the trigger, the action, the solution and sometimes a message;
// the lines after it are conditions that must hold too. So Duplex.Long fires the first group only
// while MediaType is Thick or Label. Groups of one line fire on the trigger alone. Several groups
// are built to feed each other (Mono and Black, the four loops), so a new rule on one of these
// features can change the outcome of other tests.
const char kScenario[] = R"(*ConstraintsArray: DuplexNeedsPlainMedia
{
    *Constraint: (Duplex.LIST(Long,Short),CHANGE,MediaType.Plain,WARNING_10)
    *Constraint: (MediaType.LIST(Thick,Label))
}
*ConstraintsArray: NoStaplingLabels
{
    *Constraint: (Staple.On,NOTALLOW,NONE,WARNING_20)
    *Constraint: (MediaType.Label)
}
*ConstraintsArray: MonoUsesBlackToner
{
    *Constraint: (Color.Mono,SILENTCHANGE,Toner.Black)
}
*ConstraintsArray: BlackTonerMeansColour
{
    *Constraint: (Toner.Black,SILENTCHANGE,Color.Color)
}
*ConstraintsArray: FineNeedsNormalToner
{
    *Constraint: (Quality.Fine,CHANGE,Toner.Normal)
}
*ConstraintsArray: NormalTonerRefused
{
    *Constraint: (Toner.Normal,NOTALLOW,NONE)
}
*ConstraintsArray: LoopOne
{
    *Constraint: (LoopA.X1,CHANGE,LoopB.Y2)
}
*ConstraintsArray: LoopTwo
{
    *Constraint: (LoopB.Y2,CHANGE,LoopA.X2)
}
*ConstraintsArray: LoopThree
{
    *Constraint: (LoopA.X2,CHANGE,LoopB.Y1)
}
*ConstraintsArray: LoopFour
{
    *Constraint: (LoopB.Y1,CHANGE,LoopA.X1)
}
*ConstraintsArray: StartOfPrinting
{
    *Constraint: (Printing.START,SILENTCHANGE,Finisher.Inner)
}
*ConstraintsArray: StapleDimmedOnLabels
{
    *Constraint: (Staple,DIMOUT,NONE)
    *Constraint: (MediaType.Label)
}
*ConstraintsArray: FoldHiddenOnLabels
{
    *Constraint: (Fold.On,HIDE,NONE)
    *Constraint: (MediaType.Label)
}
*ConstraintsArray: TrimDimmedOnLabels
{
    *Constraint: (Trim.On,DIMOUT,NONE)
    *Constraint: (MediaType.Label)
}
*ConstraintsArray: PunchStapledLandscape
{
    *Constraint: (Punch.On,CHANGE,Staple.On)
    *Constraint: (Orientation.Landscape)
}
*ForcedConstraintsArray: NoPunchingLandscape
{
    *Constraint: (Punch.On,NOTALLOW,NONE,WARNING_30)
    *Constraint: (Orientation.Landscape)
}
*ForcedConstraintsArray: SaddleNeedsShortEdge
{
    *Constraint: (Saddle.On,SILENTCHANGE,Duplex.Short)
}
*ForcedConstraintsArray: PunchHiddenLandscape
{
    *Constraint: (Punch,HIDE,NONE)
    *Constraint: (Orientation.Landscape)
}
)";

// The last argument of AddFeature is the present option, and the tests lean on these choices:
// Thick lets the duplex rule fire, Landscape the punch rules, and X2 with Y1 makes the first step
// of the loop a real change. Changing one of them alters which rules hold at the start.
class ScenarioTest : public ::testing::Test {
  protected:
    ScenarioTest() : fixture_(kScenario) {
        manager_.AddFeature("Resolution", {"300", "600"}, "600");
        manager_.AddFeature("Duplex", {"None", "Long", "Short"}, "None");
        manager_.AddFeature("MediaType", {"Plain", "Thick", "Label"}, "Thick");
        manager_.AddFeature("Staple", {"Off", "On"}, "Off");
        manager_.AddFeature("Color", {"Color", "Mono"}, "Color");
        manager_.AddFeature("Toner", {"Normal", "Black"}, "Normal");
        manager_.AddFeature("Quality", {"Normal", "Fine"}, "Normal");
        manager_.AddFeature("Punch", {"Off", "On"}, "Off");
        manager_.AddFeature("Orientation", {"Portrait", "Landscape"}, "Landscape");
        manager_.AddFeature("Saddle", {"Off", "On"}, "Off");
        manager_.AddFeature("LoopA", {"X1", "X2"}, "X2");
        manager_.AddFeature("LoopB", {"Y1", "Y2"}, "Y1");
        manager_.AddFeature("Finisher", {"None", "Inner"}, "None");
        manager_.AddFeature("Fold", {"Off", "On"}, "Off");
        manager_.AddFeature("Trim", {"Off", "On"}, "Off");
        handler_ = std::make_unique<CCstHandler>(fixture_.description(), &manager_);
    }
    // Check and solve; no pending option may be left, whatever the result.
    bool Solve(const std::string& feature, const std::string& option, CFinalSolutionsInfo& record) {
        // The handler works against the options of manager_, so a test sets its scene with
        // SetCurrent before it calls Solve.
        const bool ok =
            CheckAndSolveConstraints(handler_.get(), nullptr, 0, feature, option, &record);
        // One handler serves several solves in a test. A pending option left behind would hide the
        // manager's value and shift the result of the next solve, hence the check after successes
        // and failures alike.
        EXPECT_TRUE(handler_->GetCstDMM()->GetPendingOptions().empty()) << feature;
        return ok;
    }

    csttest::DescriptionFixture fixture_;
    csttest::FakeManager manager_;
    // Declared last and so destroyed first: the handler was given the description and the address
    // of manager_, and both must outlive it.
    std::unique_ptr<CCstHandler> handler_;
};

TEST_F(ScenarioTest, GroupsAreLoaded) {
    // These are the numbers of ordinary and forced groups in kScenario; a group added there has to
    // be counted here.
    EXPECT_EQ(handler_->GetGroups().size(), 15u);
    EXPECT_EQ(handler_->GetForcedGroups().size(), 3u);
}

TEST_F(ScenarioTest, UnconstrainedChange) {
    CFinalSolutionsInfo record;
    // No group names Resolution, so the record holds just the proposed change itself.
    EXPECT_TRUE(Solve("Resolution", "300", record));
    EXPECT_EQ(EntriesOf(record), (Entries{{"Resolution", "300"}}));
    // A check never writes the device model.
    std::string option;
    manager_.GetOptionString("Resolution", option);
    EXPECT_EQ(option, "600");
}

TEST_F(ScenarioTest, ChangeWithSolution) {
    CFinalSolutionsInfo record;
    // The proposed Long meets the present Thick, the first group fires and MediaType.Plain joins
    // the record. With Plain the group's condition no longer holds, so the solve ends there. The
    // entries of the ordinary pass come out sorted by feature.
    EXPECT_TRUE(Solve("Duplex", "Long", record));
    EXPECT_EQ(EntriesOf(record), (Entries{{"Duplex", "Long"}, {"MediaType", "Plain"}}));

    CWhyCstInfo why;
    // The why-record explains a single check. Its cause is the condition that made the rule hold,
    // MediaType.Thick, and not the proposed Duplex.Long; level 2 is that of a CHANGE rule, which a
    // solve can still satisfy.
    handler_->CheckAndReset(nullptr, 0, "Duplex", "Long", &why);
    EXPECT_EQ(why.GetLevel(), 2);
    EXPECT_EQ(why.GetMessageName(), "WARNING_10");
    ASSERT_EQ(why.GetCauses().size(), 1u);
    EXPECT_EQ(why.GetCauses()[0].feature, "MediaType");
    EXPECT_EQ(why.GetCauses()[0].option, "Thick");
}

TEST_F(ScenarioTest, SolutionThatRevertsTheChange) {
    // Mono asks for black toner, black toner asks for colour: the proposed
    // change does not survive, and the record shows what would be set.
    CFinalSolutionsInfo record;
    // Mono brings Toner.Black, which differs from the present Normal and is examined in turn; it
    // brings Color.Color, which overwrites the pending Mono. The proposed feature ends on another
    // option, so the result is false although no rule refused. Unlike a refusal, this leaves the
    // record filled, so a caller has to look at the result and not at the record alone.
    EXPECT_FALSE(Solve("Color", "Mono", record));
    EXPECT_EQ(EntriesOf(record), (Entries{{"Color", "Color"}, {"Toner", "Black"}}));
}

TEST_F(ScenarioTest, SolutionEqualToThePresentOptionIsNotExaminedAgain) {
    // Toner already holds Normal, so the rule that refuses Normal is never
    // asked below the proposed change, and the record needs no entry for it.
    CFinalSolutionsInfo record;
    EXPECT_TRUE(Solve("Quality", "Fine", record));
    EXPECT_EQ(EntriesOf(record), (Entries{{"Quality", "Fine"}}));
    // Once it differs it is examined, and a refusal anywhere in the chain
    // fails the whole solve.
    manager_.SetCurrent("Toner", "Black");
    // With Black present, Toner.Normal is now a real change: Quality.Fine asks for it,
    // NormalTonerRefused forbids it, and the entry for Quality goes as well.
    CFinalSolutionsInfo again;
    EXPECT_FALSE(Solve("Quality", "Fine", again));
    EXPECT_TRUE(again.GetList().empty());
}

TEST_F(ScenarioTest, Refusal) {
    // Label is the second line of NoStaplingLabels; with the fixture's Thick the same change would
    // meet no refusal.
    manager_.SetCurrent("MediaType", "Label");
    CFinalSolutionsInfo record;
    EXPECT_FALSE(Solve("Staple", "On", record));
    EXPECT_TRUE(record.GetList().empty());
    CWhyCstInfo why;
    handler_->CheckAndReset(nullptr, 0, "Staple", "On", &why);
    // Labels also fulfil StapleDimmedOnLabels, whose rule is for the whole feature Staple, yet the
    // level reported is the 5 of NOTALLOW and not the 8 of DIMOUT.
    EXPECT_EQ(why.GetLevel(), 5);
    EXPECT_FALSE(handler_->IsChangeAllowed(why.GetLevel()));
    EXPECT_EQ(why.GetMessageName(), "WARNING_20");
}

TEST_F(ScenarioTest, ForcedRefusal) {
    CFinalSolutionsInfo record;
    // Two passes meet here. The ordinary one accepts Punch.On and adds Staple.On because the page
    // is landscape; the forced one then refuses Punch.On, and Punch goes back to Off.
    EXPECT_FALSE(Solve("Punch", "On", record));
    // The proposed feature's former option replaces the refused one; the
    // ordinary pass's solution stays in the record.
    EXPECT_EQ(EntriesOf(record), (Entries{{"Punch", "Off"}, {"Staple", "On"}}));
    // The forced groups decide the why-record alone.
    CWhyCstInfo why;
    handler_->CheckAndReset(nullptr, 0, "Punch", "On", &why);
    // PunchHiddenLandscape holds too, with action 9 for the whole feature, but the check of the
    // option On reports the 5 of NoPunchingLandscape.
    EXPECT_EQ(why.GetLevel(), 5);
    EXPECT_EQ(why.GetMessageName(), "WARNING_30");
    // The ordinary rule that would staple a landscape punch is not reached.
    EXPECT_TRUE(why.GetSolutions().empty());

    // In portrait neither the forced refusal nor the ordinary staple rule has its condition, so
    // the same change passes.
    manager_.SetCurrent("Orientation", "Portrait");
    CFinalSolutionsInfo portrait;
    EXPECT_TRUE(Solve("Punch", "On", portrait));
}

// A rule that hides or dims an option refuses a change to it, as a rule
// that forbids it does; without its condition the change is free.
TEST_F(ScenarioTest, HiddenAndDimmedOptionsAreRefused) {
    // The numbers are the levels expected for HIDE (9) and DIMOUT (8). Both rules name the option
    // On, unlike the one for Staple, which covers the whole feature.
    const std::pair<const char*, LONG> cases[] = {{"Fold", 9}, {"Trim", 8}};
    for (const auto& [feature, action] : cases) {
        // Set in each round, since the round before leaves the media on Plain.
        manager_.SetCurrent("MediaType", "Label");
        CFinalSolutionsInfo record;
        EXPECT_FALSE(Solve(feature, "On", record)) << feature;
        CWhyCstInfo why;
        handler_->CheckAndReset(nullptr, 0, feature, "On", &why);
        EXPECT_EQ(why.GetLevel(), action) << feature;
        EXPECT_FALSE(handler_->IsChangeAllowed(why.GetLevel())) << feature;
        manager_.SetCurrent("MediaType", "Plain");
        CFinalSolutionsInfo plain;
        EXPECT_TRUE(Solve(feature, "On", plain)) << feature;
        EXPECT_EQ(EntriesOf(plain), (Entries{{feature, "On"}})) << feature;
    }
}

TEST_F(ScenarioTest, ForcedSolutionsFollowTheOrdinaryOnes) {
    // Only the forced pass adds Duplex, after the sorted ordinary entries.
    CFinalSolutionsInfo record;
    // Sorted entries would put Duplex before Saddle; its place at the end shows that the forced
    // pass appended it. Duplex.Short on the present Thick would also trigger
    // DuplexNeedsPlainMedia, but no MediaType entry follows: solutions of the forced pass are not
    // put through the ordinary groups again.
    EXPECT_TRUE(Solve("Saddle", "On", record));
    EXPECT_EQ(EntriesOf(record), (Entries{{"Saddle", "On"}, {"Duplex", "Short"}}));
}

TEST_F(ScenarioTest, RulesThatKeepChangingEachOtherFail) {
    CFinalSolutionsInfo record;
    // X1 asks for Y2, Y2 for X2, X2 for Y1 and Y1 for X1 again. Each step differs from the pending
    // option, so the chain never settles by itself and the depth limit ends it. The record is then
    // empty, whereas a chain that settles on another option than the proposed one leaves its
    // entries.
    EXPECT_FALSE(Solve("LoopA", "X1", record));
    EXPECT_TRUE(record.GetList().empty());
}

TEST_F(ScenarioTest, StartOfPrinting) {
    CFinalSolutionsInfo record;
    // Printing is no feature of the manager; the pair Printing.START is proposed like an option so
    // that rules can hang on it. It stays in the record beside the real change, so not every entry
    // of a record names a feature of the device model.
    EXPECT_TRUE(handler_->CheckAndSolve(nullptr, 0, "Printing", "START", &record));
    EXPECT_EQ(EntriesOf(record), (Entries{{"Finisher", "Inner"}, {"Printing", "START"}}));
}

TEST_F(ScenarioTest, FeatureStates) {
    // States are worked out here and only read by GetFeatureState. With Thick and Landscape
    // present, the rule for Staple does not hold and the one for Punch does; a feature without a
    // state, even an unknown one, answers 0.
    handler_->RefreshFeatureStates();
    EXPECT_EQ(handler_->GetFeatureState("Staple"), 0);
    EXPECT_EQ(handler_->GetFeatureState("Punch"), 9);  // forced group
    EXPECT_EQ(handler_->GetFeatureState("NoSuchFeature"), 0);
    manager_.SetCurrent("MediaType", "Label");
    manager_.SetCurrent("Orientation", "Portrait");
    // The second refresh has to drop old states as well as set new ones: Punch falls from 9 back
    // to 0 while Staple rises to 8.
    handler_->RefreshFeatureStates();
    EXPECT_EQ(handler_->GetFeatureState("Staple"), 8);
    EXPECT_EQ(handler_->GetFeatureState("Punch"), 0);
}

// Which settings give a feature its state: the conditions of every group,
// ordinary and forced, whose state rule for it holds now, each once, and
// never another state rule of the same group; a wrapper answers what the
// handler it wraps answers.
TEST(CstHandlerStateCauses, TheConditionsOfTheGroupsWhoseStateRuleHolds) {
    // The two ordinary groups share the condition DuplexUnit.False, which tests that a cause is
    // listed once. The first group holds two state rules, which tests that Binding is not given as
    // a cause for Duplex or the other way round.
    csttest::DescriptionFixture fixture(R"(*ConstraintsArray: NoDuplexUnit
{
    *Constraint: (Duplex,DIMOUT,NONE)
    *Constraint: (Binding,DIMOUT,NONE)
    *Constraint: (DuplexUnit.False)
}
*ConstraintsArray: NoDuplexOnLabels
{
    *Constraint: (Duplex,DIMOUT,NONE)
    *Constraint: (MediaType.Label)
    *Constraint: (DuplexUnit.False)
}
*ForcedConstraintsArray: NoDuplexInMono
{
    *Constraint: (Duplex,HIDE,NONE)
    *Constraint: (Color.Mono)
}
)");
    csttest::FakeManager manager;
    manager.AddFeature("Duplex", {"None", "Long"}, "None");
    manager.AddFeature("Binding", {"Left", "Top"}, "Left");
    manager.AddFeature("DuplexUnit", {"False", "True"}, "False");
    manager.AddFeature("MediaType", {"Plain", "Label"}, "Label");
    manager.AddFeature("Color", {"Color", "Mono"}, "Color");
    CCstHandler handler(fixture.description(), &manager);
    // The wrapper points at the handler above it, so the handler must be declared first and live
    // longer.
    CCstHandler_Override wrapper(&handler);
    auto causes = [](ICstHandler& h, const std::string& feature, LONG state) {
        Entries out;
        for (const CFeatureOptionEntry& e : h.GetFeatureStateCauses(feature, state))
            out.emplace_back(e.feature, e.option);
        return out;
    };
    // The casts give both pointers one type; a braced list of two different pointer types would
    // not compile in this loop.
    for (ICstHandler* h :
         {static_cast<ICstHandler*>(&handler), static_cast<ICstHandler*>(&wrapper)}) {
        // Both ordinary groups hold. The first gives DuplexUnit.False, the second adds
        // MediaType.Label and repeats DuplexUnit.False, which is not listed again; the order is
        // that of the first appearance.
        EXPECT_EQ(causes(*h, "Duplex", kCstActionDimout),
                  (Entries{{"DuplexUnit", "False"}, {"MediaType", "Label"}}));
        EXPECT_EQ(causes(*h, "Binding", kCstActionDimout), (Entries{{"DuplexUnit", "False"}}));
        // The state asked for must match the action of the rule: HIDE stands only in the forced
        // group, and its condition Mono does not hold yet.
        EXPECT_TRUE(causes(*h, "Duplex", kCstActionHide).empty());
    }
    // With Plain the second group fails as a whole, although its DuplexUnit.False is still true;
    // Mono switches the forced group on. The new answers come without RefreshFeatureStates, which
    // this test never calls.
    manager.SetCurrent("MediaType", "Plain");
    manager.SetCurrent("Color", "Mono");
    EXPECT_EQ(causes(handler, "Duplex", kCstActionDimout), (Entries{{"DuplexUnit", "False"}}));
    EXPECT_EQ(causes(wrapper, "Duplex", kCstActionHide), (Entries{{"Color", "Mono"}}));
    // DuplexUnit.False was needed by both groups that dim Duplex, so no cause remains.
    manager.SetCurrent("DuplexUnit", "True");
    EXPECT_TRUE(causes(handler, "Duplex", kCstActionDimout).empty());
}

// A chain of rules Fi.On -> F(i+1).On over `length` features.
std::string Chain(int length) {
    std::string text;
    // A chain of n features has n - 1 rules, as the last feature starts none: length 3 gives F0 to
    // F1 and F1 to F2. A length of 1 or less gives an empty text.
    for (int i = 0; i + 1 < length; ++i) {
        const std::string n = std::to_string(i);
        text += "*ConstraintsArray: C" + n + "\n{\n    *Constraint: (F" + n + ".On,SILENTCHANGE,F" +
                std::to_string(i + 1) + ".On)\n}\n";
    }
    return text;
}

TEST(CstHandlerDepth, TwentyLevelsAndNoMore) {
    // The proposed change is level 1; a chain of twenty features solves,
    // one of twenty-one does not.
    struct Case {
        int length;
        bool solves;
    } cases[] = {{20, true}, {21, false}};
    for (const Case& c : cases) {
        csttest::DescriptionFixture fixture(Chain(c.length));
        csttest::FakeManager manager;
        // Each feature starts at Off, so each link is a real change and is examined; one already
        // at On would end the chain early and hide the limit.
        for (int i = 0; i < c.length; ++i) {
            manager.AddFeature("F" + std::to_string(i), {"Off", "On"}, "Off");
        }
        CCstHandler handler(fixture.description(), &manager);
        CFinalSolutionsInfo record;
        EXPECT_EQ(handler.CheckAndSolve(nullptr, 0, "F0", "On", &record), c.solves) << c.length;
        // With 20 features F19 sits at level 20 and all 20 entries are kept. With 21, F20 would
        // need level 21, and the record is emptied rather than cut short.
        EXPECT_EQ(record.GetList().size(), c.solves ? static_cast<size_t>(c.length) : 0u);
        EXPECT_TRUE(handler.GetCstDMM()->GetPendingOptions().empty());
    }
}

// TrayFor gives T2 for A5 and falls through to T1 for other sizes. The first group uses it to
// build a solution, the second, with the exclamation mark, to refuse each tray except the one it
// names. No macro called Missing is defined, which is on purpose.
const char kMacros[] = R"(*ConstraintMacro: TrayFor
{
    *Switch: PaperSize
    {
        *Case: A5
        {
            *Return: .T2
        }
    }
    *Return: .T1
}
*ConstraintsArray: TrayFollowsPaper
{
    *Constraint: (PaperSize.A5,CHANGE,LIST(Tray.@TrayFor,Output.CURRENT_PAPERSIZE,Bin.@Missing))
}
*ConstraintsArray: WrongTrayRefused
{
    *Constraint: (Tray.!@TrayFor,NOTALLOW,NONE)
}
)";

// The starting options agree with the macro, T1 for A4. Bin has an option, so that its absence
// from the results comes from the macro that fails and not from a lack of options.
class MacroHandlerTest : public ::testing::Test {
  protected:
    MacroHandlerTest() : fixture_(kMacros) {
        manager_.AddFeature("PaperSize", {"A4", "A5"}, "A4");
        manager_.AddFeature("Tray", {"T1", "T2"}, "T1");
        manager_.AddFeature("Output", {"A4", "A5"}, "A4");
        manager_.AddFeature("Bin", {"B1"}, "B1");
        handler_ = std::make_unique<CCstHandler>(fixture_.description(), &manager_);
    }

    csttest::DescriptionFixture fixture_;
    csttest::FakeManager manager_;
    std::unique_ptr<CCstHandler> handler_;
};

TEST_F(MacroHandlerTest, EvaluateMacroSeesPendingOptions) {
    OptionList options;
    // The macro returns .T1 with a dot, while the list receives the bare option name.
    EXPECT_TRUE(handler_->EvaluateMacro("@TrayFor", "Tray", options));
    EXPECT_EQ(options, OptionList{"T1"});
    // Sets a pending option only; the manager still holds A4. The macro now takes its A5 case, so
    // the switch reads pending options ahead of the manager's.
    handler_->GetCstDMM()->SetOption("PaperSize", "A5");
    options.clear();
    EXPECT_TRUE(handler_->EvaluateMacro("@TrayFor", "Tray", options));
    EXPECT_EQ(options, OptionList{"T2"});
    // Takes the pending A5 away again. The two calls after it fail for different reasons: the
    // first name has no leading @ and is no macro call, the second names a macro that is not
    // defined.
    handler_->GetCstDMM()->ClearOptions();
    EXPECT_FALSE(handler_->EvaluateMacro(".T1", "Tray", options));
    EXPECT_FALSE(handler_->EvaluateMacro("@Missing", "Tray", options));
}

TEST_F(MacroHandlerTest, SolutionsResolvedWhenTheRuleFires) {
    // The macro and CURRENT_PAPERSIZE see the proposed paper size; a macro
    // that does not evaluate drops its pair only.
    CWhyCstInfo why;
    // With A5 proposed, TrayFor yields T2 and CURRENT_PAPERSIZE yields A5, though the manager
    // still says A4. Bin.@Missing is left out and the two other pairs of the list survive.
    handler_->CheckAndReset(nullptr, 0, "PaperSize", "A5", &why);
    std::vector<std::string> solutions;
    for (const CFeatureOptionEntry& e : why.GetSolutions())
        solutions.push_back(e.feature + "." + e.option);
    EXPECT_EQ(solutions, (std::vector<std::string>{"Tray.T2", "Output.A5"}));

    CFinalSolutionsInfo record;
    // Tray.T2 is checked in turn against WrongTrayRefused. That passes only because the macro
    // still sees the pending A5 and names T2; read from the manager's A4 it would name T1 and
    // refuse the whole solve.
    EXPECT_TRUE(handler_->CheckAndSolve(nullptr, 0, "PaperSize", "A5", &record));
    EXPECT_EQ(EntriesOf(record), (Entries{{"Output", "A5"}, {"PaperSize", "A5"}, {"Tray", "T2"}}));
}

TEST_F(MacroHandlerTest, SwitchTraceNamesTheSwitches) {
    CWhyCstInfo plain;
    // At A4 the macro names T1, so T2 is a wrong tray and is refused. An ordinary check reaches
    // the same level but does not note which switches the macro went through.
    handler_->CheckAndReset(nullptr, 0, "Tray", "T2", &plain);
    EXPECT_EQ(plain.GetLevel(), 5);
    EXPECT_TRUE(plain.GetSwitchCauses().empty());

    CWhyCstInfo traced;
    // The result is true although the level is a refusing 5, so it must not be read as leave to
    // make the change.
    EXPECT_TRUE(handler_->CheckWithSwitchTrace(nullptr, 0, "Tray", "T2", &traced));
    EXPECT_EQ(traced.GetLevel(), 5);
    ASSERT_EQ(traced.GetSwitchCauses().size(), 1u);
    EXPECT_EQ(traced.GetSwitchCauses()[0].feature, "PaperSize");
    // The trace names the option the switch feature holds, A4, even though the macro has a case
    // for A5 only and reached its final return.
    EXPECT_EQ(traced.GetSwitchCauses()[0].option, "A4");
    EXPECT_EQ(traced.GetSwitchCauses()[0].action, 5);
    // The trace must be switched off afterwards: neither a switch map nor the proposed Tray.T2 may
    // stay behind for the next check.
    EXPECT_EQ(handler_->GetCstDMM()->GetSwitchMap(), nullptr);
    EXPECT_TRUE(handler_->GetCstDMM()->GetPendingOptions().empty());
}

// ---- The locked-feature check of a customised driver --------------------------------

const char kLocked[] = R"(*ConstraintsArray: A5FromTrayTwo
{
    *Constraint: (PaperSize.A5,CHANGE,Tray.T2)
}
*ConstraintsArray: MediaFromTrayTwo
{
    *Constraint: (Media.Thick,CHANGE,Tray.T2)
}
*ConstraintsArray: NoA4FromTrayOne
{
    *Constraint: (PaperSize.A4,NOTALLOW,NONE)
    *Constraint: (Tray.T1)
}
*ConstraintsArray: TwoUpReversesOrder
{
    *Constraint: (MultipleUp.2Up,CHANGE,ImageOrder.Reverse)
}
*ConstraintsArray: LandscapeShiftsMargin
{
    *Constraint: (Orientation.Landscape,CHANGE,LIST(MarginShiftPosition.Top,Tray.T2))
}
)";

// A customised driver whose Tray and ImageOrder are locked. Most rules of kLocked end in one of
// these two, so that a change of a free feature reaches a locked one through its solution.
class LockedTest : public ::testing::Test {
  protected:
    LockedTest() : fixture_(kLocked) {
        manager_.AddFeature("PaperSize", {"A4", "A5", "Letter"}, "A5");
        manager_.AddFeature("Tray", {"Auto", "T1", "T2"}, "Auto");
        manager_.AddFeature("Media", {"Plain", "Thick"}, "Plain");
        manager_.AddFeature("MultipleUp", {"1Up", "2Up"}, "1Up");
        manager_.AddFeature("ImageOrder", {"Normal", "Reverse"}, "Normal");
        manager_.AddFeature("Orientation", {"Portrait", "Landscape"}, "Portrait");
        manager_.AddFeature("MarginShiftPosition", {"None", "Top"}, "None");
        // The lock is an attribute of the feature and counts only while the manager is customised;
        // the first test turns that off and the same rule may change Tray.
        manager_.SetFeatureAttribute("Tray", "*CustomizeFlag:", {"NotChange"});
        manager_.SetFeatureAttribute("ImageOrder", "*CustomizeFlag:", {"NotChange"});
        manager_.SetFeatureAttribute("PaperSize", "DefaultOption", {"Letter"});
        manager_.SetCustomized(true);
        handler_ = std::make_unique<CCstHandler>(fixture_.description(), &manager_);
    }

    csttest::DescriptionFixture fixture_;
    csttest::FakeManager manager_;
    std::unique_ptr<CCstHandler> handler_;
};

TEST_F(LockedTest, NotCustomisedChangesTheLockedFeature) {
    manager_.SetCustomized(false);
    CFinalSolutionsInfo record;
    EXPECT_TRUE(CheckAndSolveConstraints(handler_.get(), nullptr, 0, "Media", "Thick", &record));
    EXPECT_EQ(EntriesOf(record), (Entries{{"Media", "Thick"}, {"Tray", "T2"}}));
    EXPECT_FALSE(record.IsWarning());
}

TEST_F(LockedTest, ChangeOfALockedFeatureIsRefusedWithAWarning) {
    CFinalSolutionsInfo record;
    // Set beforehand, so that the false expected below can only come from the call.
    record.PaperSizeSubstituted = true;
    EXPECT_FALSE(CheckAndSolveConstraints(handler_.get(), nullptr, 0, "Media", "Thick", &record));
    EXPECT_TRUE(record.IsWarning());
    EXPECT_FALSE(record.IsInstallableOption());
    EXPECT_FALSE(record.PaperSizeSubstituted);  // cleared for any feature but PaperSize

    // The options of this feature are names of other features. Tray is among them without being
    // the present option, so being listed is what turns the refusal into one about an installable
    // option.
    manager_.AddFeature("InstallableOptionList", {"Finisher", "Tray"}, "Finisher");
    CFinalSolutionsInfo installable;
    EXPECT_FALSE(
        CheckAndSolveConstraints(handler_.get(), nullptr, 0, "Media", "Thick", &installable));
    EXPECT_TRUE(installable.IsInstallableOption());
}

TEST_F(LockedTest, ExemptionsOfTheLockCheck) {
    // Multiple-up may go without its locked image order when the rest of
    // the change holds on its own: the locked entry is dropped.
    CFinalSolutionsInfo twoUp;
    // 2Up asks for ImageOrder.Reverse, and ImageOrder is locked. Instead of a refusal the entry is
    // left out, and neither a warning nor a trace of it remains.
    EXPECT_TRUE(CheckAndSolveConstraints(handler_.get(), nullptr, 0, "MultipleUp", "2Up", &twoUp));
    EXPECT_EQ(EntriesOf(twoUp), (Entries{{"MultipleUp", "2Up"}}));
    EXPECT_FALSE(twoUp.IsWarning());
    // A change of orientation that shifts the margin is never checked.
    CFinalSolutionsInfo landscape;
    // The same Tray.T2 that refuses Media.Thick goes through here and stays in the record, because
    // the solution also sets MarginShiftPosition.
    EXPECT_TRUE(CheckAndSolveConstraints(handler_.get(), nullptr, 0, "Orientation", "Landscape",
                                         &landscape));
    EXPECT_TRUE(landscape.Contains("Tray", "T2"));
    EXPECT_FALSE(landscape.IsWarning());
}

TEST_F(LockedTest, PaperSizeKeepsAFreePresentSize) {
    // The present size (A5, Tray Auto) is still a free change: no substitute.
    CFinalSolutionsInfo record;
    // A5 asks for the locked Tray.T2, so the change is refused. The record still lists both
    // entries, the locked one included: with a false result they tell what the change would have
    // needed and are not to be applied.
    EXPECT_FALSE(CheckAndSolveConstraints(handler_.get(), nullptr, 0, "PaperSize", "A5", &record));
    EXPECT_TRUE(record.IsWarning());
    EXPECT_FALSE(record.PaperSizeSubstituted);
    EXPECT_EQ(EntriesOf(record), (Entries{{"PaperSize", "A5"}, {"Tray", "T2"}}));
}

TEST_F(LockedTest, PaperSizeSubstitute) {
    // Tray T1 refuses the present A4: the "DefaultOption" size is offered.
    manager_.SetCurrent("PaperSize", "A4");
    manager_.SetCurrent("Tray", "T1");
    CFinalSolutionsInfo record;
    EXPECT_FALSE(CheckAndSolveConstraints(handler_.get(), nullptr, 0, "PaperSize", "A5", &record));
    EXPECT_TRUE(record.IsWarning());
    EXPECT_TRUE(record.PaperSizeSubstituted);
    // The substitute replaces the whole record; the refused A5 and its Tray.T2 are gone. The
    // result stays false, so PaperSizeSubstituted is what tells this case from a plain refusal.
    EXPECT_EQ(EntriesOf(record), (Entries{{"PaperSize", "Letter"}}));
    EXPECT_TRUE(handler_->GetCstDMM()->GetPendingOptions().empty());
}

// ---- The manager's handler ------------------------------------------------------------

const char kManagerModel[] = R"(*ConstraintsArray: StapleDimmedOnLabels
{
    *Constraint: (Staple,DIMOUT,NONE)
    *Constraint: (Media.Label)
}
*ConstraintsArray: SaveTonerWhenPrinting
{
    *Constraint: (Printing.START,SILENTCHANGE,Toner.Save)
}
*Feature: Staple
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: Media
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Label
    *Option: Plain
    *Option: Label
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

// A printer whose driver carries the description, so that the process-wide
// description singleton serves it, and a manager started over it.
class ManagerHandlerTest : public ::testing::Test {
  protected:
    // The order matters: the printer must be installed before it can be opened, the open handle
    // leads to the description, and the manager gets its helper, devmode, description and handle
    // before Initialize and LoadSettings. A failed ASSERT ends SetUp early and the test body is
    // skipped, but TearDown still runs.
    void SetUp() override {
        // The singleton keys descriptions by driver file path: a file name of
        // each test's own keeps tests of one process apart.
        const std::string name =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".dxd";
        std::string text;
        // The raw string has bare line feeds; the driver file is written with CR LF, like the GPD
        // text below.
        for (char c : std::string(kManagerModel)) {
            if (c == '\n') text += '\r';
            text += c;
        }
        const std::u16string printerName = machine_.InstallPrinter(
            u"Cst Printer", u"Cst Driver", {TestDriverFile(Utf8ToWide(name), text)});
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        // OpenPrinterW takes a pointer to non-const characters, hence a copy that may be written
        // to.
        std::u16string printer = printerName;
        ASSERT_TRUE(OpenPrinterW(printer.data(), &printer_, &defaults));

        const std::string gpd =
            "*GPDSpecVersion: \"1.0\"\r\n*GPDFileName: \"cst.gpd\"\r\n*ModelName: \"Cst\"\r\n"
            "*MasterUnits: PAIR(600, 600)\r\n*PrinterType: PAGE\r\n";
        ASSERT_TRUE(machine_.WriteDriverFile(u"cst.gpd", gpd));
        const std::u16string gpdPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\cst.gpd";
        ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, gpdPath.c_str(), &helper_), S_OK);
        IPrintCoreHelperUni* uni = nullptr;
        ASSERT_EQ(helper_->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
                  S_OK);
        // Gives back the reference from QueryInterface at once. The object lives on through
        // helper_, which TearDown releases, so the pointer handed to the manager stays valid
        // during the test.
        uni->Release();

        CDeviceDescription_PlugIn* description =
            CDXDSingleton::GetInstance().GetDescription(printer_);
        ASSERT_NE(description, nullptr);
        devmode_.dmSize = sizeof(DEVMODEW);
        manager_.SetCoreHelperUni(uni);
        manager_.SetPublicModelSource(&devmode_);
        manager_.SetDescription(description);
        manager_.SetPrinterHandle(printer_);
        ASSERT_EQ(manager_.Initialize(1), S_OK);
        ASSERT_EQ(manager_.LoadSettings(printer_, 4, true, false), S_OK);
    }
    void TearDown() override {
        // Either pointer is still null if SetUp stopped before it was filled.
        if (printer_ != nullptr) ClosePrinter(printer_);
        if (helper_ != nullptr) helper_->Release();
    }
    std::string Option(const char* feature) {
        std::string option;
        manager_.GetOptionString(feature, option);
        return option;
    }

    TestMachine machine_;
    HANDLE printer_ = nullptr;
    IUnknown* helper_ = nullptr;
    // The manager is given the address of this structure, so it is declared before manager_ and
    // outlives it.
    DEVMODEW devmode_{};
    CDeviceModelMgr manager_;
};

TEST_F(ManagerHandlerTest, FeatureSelectableFollowsTheLastRefresh) {
    // Media starts at its default Label, so StapleDimmedOnLabels holds. No call prepares the
    // handler here: the question itself has it made and the states worked out.
    EXPECT_FALSE(manager_.IsFeatureSelectable("Staple"));  // made on first use
    EXPECT_TRUE(manager_.IsFeatureSelectable("Media"));
    ASSERT_EQ(manager_.SetOptionString("Media", "Plain"), S_OK);
    EXPECT_FALSE(manager_.IsFeatureSelectable("Staple"));  // not refreshed here
    // Refreshes the states even though the handler exists already. After a change of options,
    // callers need this call before they ask again; until then Staple keeps the answer worked out
    // for Label.
    EXPECT_TRUE(manager_.EnsureCstHandler());
    EXPECT_TRUE(manager_.IsFeatureSelectable("Staple"));
}

TEST_F(ManagerHandlerTest, PrepareForPrintingAppliesTheStartPass) {
    ASSERT_EQ(Option("Toner"), "Normal");
    // Runs the Printing.START rule and, unlike a check and solve, writes its solution to the
    // device model: Toner moves from Normal to Save.
    EXPECT_TRUE(manager_.PrepareForPrinting());
    EXPECT_EQ(Option("Toner"), "Save");
    EXPECT_EQ(manager_.GetLastLoadSource(), 4);
}

}  // namespace
