// Constraint-guarded changes through the data-manager facade, one scenario
// per action kind over a small rule set and the real constraint handler:
// the box each kind shows (caption and text numbers, type, inserted texts),
// the answer it takes, and the changes that end up in the device model.

#include "framework/constraint/cst_action.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_manager.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/system/printer_data.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_message.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/msgbox.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// StringLayout hands this name out, and the tests compare it with the lists that StubStrings was
// asked for.
const std::u16string kLibrary = u"lc450str.dll";

// Every string is "[number]" followed by one insert per argument it takes,
// so a box's text shows which numbers it used and what they inserted.
class StubStrings : public IResourceHandler {
  public:
    // Angle brackets mark captions and square brackets mark pieces of text. The %1 and %2 places
    // are filled by the code under test, so 4106 turns into "[MediaType=Plain]" for one feature
    // and option.
    std::map<UINT, std::u16string> texts = {
        {4011, u"<4011>"}, {4012, u"[4012 %1=%2]"}, {4013, u"<4013>"}, {4014, u"[4014 %1=%2]"},
        {4015, u"[4015]"}, {4106, u"[%1=%2]"},      {4127, u"<4127>"}, {4128, u"[4128]"},
        {4158, u"<4158>"}, {4159, u"[4159]"},       {4160, u"<4160>"}, {4161, u"[4161]"},
        {4079, u"<4079>"}, {4080, u"[4080 %1]"}};
    std::vector<std::u16string> listsAsked;

    HMODULE FindModule(const std::u16string&, UINT, LPCWSTR) override { return nullptr; }
    void SetFolder(const std::u16string&) override {}
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn*, UINT, std::u16string&) override {
        return false;
    }
    bool LoadString(const std::u16string& list, UINT id, std::u16string& text) override {
        listsAsked.push_back(list);
        const auto it = texts.find(id);
        // An unknown number fails and leaves the caller's text untouched.
        if (it == texts.end()) return false;
        text = it->second;
        return true;
    }
};

// Only the string library's name is asked of the layout.
class StringLayout : public ILayoutHandler {
  public:
    void GetLayoutValue(std::vector<std::string>&) override {}
    bool GetLayoutText(const std::string& name, std::u16string& text) override {
        if (name != "String") return false;
        text = kLibrary;
        return true;
    }
    void EnumTopLevels(std::vector<std::string>&, bool) override {}
    void EnumTabs(const std::string&, std::vector<std::string>&) override {}
    void EnumDescendants(const std::string&, std::vector<std::string>&, bool) override {}
    void EnumLayout(const std::string&, std::vector<std::string>&, bool) override {}
    HRESULT GetResource(const std::string&, const std::string&, LONG,
                        std::vector<std::string>&) override {
        return E_NOTIMPL;
    }
    bool GetFeature(const std::string&, std::string&) override { return false; }
    void GetFeatureList(const std::string&, std::vector<std::string>&) override {}
    LONG GetLayoutTypeID(const std::string&) override { return 0; }
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result, const std::string&,
                                              const std::string&) override {
        return result;
    }
    LONG GetLayoutLevel(const std::string&) override { return 0; }
};

// Display names are the keywords themselves; every write is recorded.
class RecordingManager : public csttest::FakeManager {
  public:
    std::vector<std::string> writes;
    HANDLE printer = nullptr;

    // The write is recorded before the base class decides on it, so a refused attempt shows up in
    // the list too.
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        writes.push_back(feature + "." + option);
        return FakeManager::SetOptionString(feature, option);
    }
    HANDLE GetPrinterHandle() override { return printer; }
    std::string Current(const std::string& feature) {
        std::string option;
        GetOptionString(feature, option);
        return option;
    }
};

// Most groups hold one rule and so fire on the requested option alone. NoBookletOnLabels has a
// second rule without an action, which makes MediaType.Label a condition for refusing Booklet.On.
// FoldNeedsBooklet leads into that group: its solution is the very option that labels refuse.
const char kRules[] = R"(*ConstraintsArray: MonoUsesBlackToner
{
    *Constraint: (Color.Mono,SILENTCHANGE,Toner.Black)
}
*ConstraintsArray: DuplexNeedsPlainMedia
{
    *Constraint: (Duplex.Long,CHANGE,MediaType.Plain,WARNING_16)
}
*ConstraintsArray: StapleNeedsFinisher
{
    *Constraint: (Staple.On,SELECTIONCHANGE,Finisher.Inner)
}
*ConstraintsArray: FoldNeedsBooklet
{
    *Constraint: (Fold.On,SELECTIONCHANGE,Booklet.On)
}
*ConstraintsArray: PunchNeedsFinisher
{
    *Constraint: (Punch.On,SELECTION,Finisher.Inner,WARNING_99)
}
*ConstraintsArray: NoBookletOnLabels
{
    *Constraint: (Booklet.On,NOTALLOW,NONE)
    *Constraint: (MediaType.Label)
}
*ConstraintsArray: TrayThreeHidden
{
    *Constraint: (Tray.T3,HIDE,NONE)
}
*ConstraintsArray: A5FromTrayTwo
{
    *Constraint: (PaperSize.A5,CHANGE,Tray.T2)
}
*ConstraintsArray: NoA4
{
    *Constraint: (PaperSize.A4,NOTALLOW,NONE)
}
)";

// Wires a real CCstHandler and CDataMgr to stub strings, a stub layout and a recording device
// model. A test queues the answers first, calls Change, then compares Boxes and the recorded
// writes.
class ActionTest : public ::testing::Test {
  protected:
    ActionTest() : fixture_(kRules) {
        // Box answers and shown boxes are kept outside the fixture, so they are reset here and
        // again in the destructor to keep one test from feeding the next.
        PfResetMessageBoxes();
        manager_.AddFeature("Color", {"Color", "Mono"}, "Color");
        manager_.AddFeature("Toner", {"Normal", "Black"}, "Normal");
        manager_.AddFeature("Duplex", {"None", "Long"}, "None");
        // The start values leave the solutions still to be made: Label is not the Plain that
        // Duplex.Long needs, and it is also what makes Booklet.On refused.
        manager_.AddFeature("MediaType", {"Plain", "Label"}, "Label");
        manager_.AddFeature("Staple", {"Off", "On"}, "Off");
        manager_.AddFeature("Finisher", {"None", "Inner"}, "None");
        manager_.AddFeature("Fold", {"Off", "On"}, "Off");
        manager_.AddFeature("Punch", {"Off", "On"}, "Off");
        manager_.AddFeature("Booklet", {"Off", "On"}, "Off");
        manager_.AddFeature("Tray", {"T1", "T2", "T3"}, "T1");
        manager_.AddFeature("PaperSize", {"A4", "A5", "Letter"}, "A5");
        manager_.AddFeature("WarningDisplaying", {"Show", "NotShow"}, "Show");
        // This value comes back as the insert in "[4080 20]" in the custom form test.
        manager_.SetGlobal("*MaxCommonForm:", "20");
        handler_ = std::make_unique<CCstHandler>(fixture_.description(), &manager_);
        data_.SetDeviceModelMgr(&manager_);
        data_.SetCstHandler(handler_.get());
        data_.SetLayoutHandler(&layout_);
        data_.SetResourceHandler(&strings_);
    }
    ~ActionTest() override { PfResetMessageBoxes(); }

    bool Change(const std::string& feature, const std::string& option) {
        // Only the writes of this one change are left to compare. Tests that call ChangeOption
        // directly have to clear the list themselves.
        manager_.writes.clear();
        return data_.ChangeOptionWithMessages(feature, option, handler_.get(), nullptr);
    }
    // Caption, text and type of each box shown since the last call.
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (const PfMessageBox& box : PfTakeShownMessageBoxes()) {
            // The type is printed in decimal: 48 is an OK box with the warning icon, 68 (4 + 64)
            // is Yes/No with the information icon, and 65 (1 + 64) is OK/Cancel with that icon. "
            // check" is added only for a box with a tick box, so an expected text without it also
            // asserts that there was none.
            out.push_back(box.caption + box.text + u" type " +
                          Utf8ToWide(std::to_string(box.type)) + (box.withCheck ? u" check" : u""));
        }
        return out;
    }
    using Writes = std::vector<std::string>;

    // Members are destroyed in reverse order, so data_ and handler_ go before the description and
    // the manager whose pointers they were given.
    csttest::DescriptionFixture fixture_;
    RecordingManager manager_;
    std::unique_ptr<CCstHandler> handler_;
    StringLayout layout_;
    StubStrings strings_;
    CDataMgr data_;
};

TEST_F(ActionTest, CreateMakesTheClassOfEachNumber) {
    for (LONG number = 0; number <= 10; ++number) {
        std::unique_ptr<CConstraintAction> action = CConstraintAction::Create(number);
        // Numbers without a class of their own still keep their value: 6 to 10 share the
        // no-solution class but report the number passed in.
        EXPECT_EQ(action->GetAction(), number);
        const bool noSolution =
            dynamic_cast<CConstraintAction_NoSolution*>(action.get()) != nullptr;
        EXPECT_EQ(noSolution, number > 5) << number;
    }
    // The temporary pointer lives to the end of the full expression, so the cast looks at a live
    // object.
    EXPECT_NE(dynamic_cast<CConstraintAction_Selection*>(CConstraintAction::Create(4).get()),
              nullptr);
}

TEST_F(ActionTest, UnconstrainedChangeIsSetDirectly) {
    EXPECT_TRUE(Change("Tray", "T2"));
    EXPECT_EQ(manager_.writes, Writes{"Tray.T2"});
    EXPECT_TRUE(Boxes().empty());
    // A write the model refuses is a change not made.
    EXPECT_FALSE(Change("NoSuchFeature", "X"));
}

TEST_F(ActionTest, SilentChangeAppliesTheSolutionsInKeywordOrder) {
    EXPECT_TRUE(Change("Color", "Mono"));
    // The order follows the feature names, not the request: Color sorts before Toner here, while
    // Staple.On further down is written after its solution Finisher.Inner.
    EXPECT_EQ(manager_.writes, (Writes{"Color.Mono", "Toner.Black"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ActionTest, ChangeShowsTheNoticeAndAppliesWhateverTheAnswer) {
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(Change("Duplex", "Long"));
    // The caption comes first, then the fixed text, then one feature and option pair for the
    // solution. Type 48 offers only OK, so the user is told and not asked.
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"<4127>[4128][MediaType=Plain] type 48"});
    EXPECT_EQ(manager_.writes, (Writes{"Duplex.Long", "MediaType.Plain"}));
    for (const std::u16string& list : strings_.listsAsked) EXPECT_EQ(list, kLibrary);

    // With warnings switched off the same change is silent.
    manager_.SetCurrent("WarningDisplaying", "NotShow");
    // Both features go back to their start values. With MediaType already at Plain, the silent
    // change would have nothing left to prove.
    manager_.SetCurrent("Duplex", "None");
    manager_.SetCurrent("MediaType", "Label");
    EXPECT_TRUE(Change("Duplex", "Long"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(manager_.Current("MediaType"), "Plain");
}

TEST_F(ActionTest, SelectionChangeAsksAndAppliesOnlyOnYes) {
    PfQueueMessageBoxAnswer(IDNO);
    EXPECT_FALSE(Change("Staple", "On"));
    EXPECT_EQ(Boxes(),
              std::vector<std::u16string>{u"<4013>[4014 Staple=On][4015][Finisher=Inner] type 68"});
    // After a No, even the requested option is unwritten, so the second attempt starts from the
    // same state.
    EXPECT_TRUE(manager_.writes.empty());

    PfQueueMessageBoxAnswer(IDYES);
    EXPECT_TRUE(Change("Staple", "On"));
    EXPECT_EQ(Boxes().size(), 1u);
    // The solution and the request are written together only after the Yes, Finisher sorting
    // before Staple.
    EXPECT_EQ(manager_.writes, (Writes{"Finisher.Inner", "Staple.On"}));
}

TEST_F(ActionTest, SelectionChangeWithoutWarningsAppliesUnasked) {
    manager_.SetCurrent("WarningDisplaying", "NotShow");
    // No answer is queued: with warnings off, the missing question counts as consent, and the
    // solution is still applied.
    EXPECT_TRUE(Change("Staple", "On"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(manager_.Current("Finisher"), "Inner");
}

TEST_F(ActionTest, SelectionChangeRefusedBySolveIsNotReportedAsMade) {
    // Folding needs a booklet, which labels refuse: the user is still asked
    // (there is no locked feature to blame), but the fold was never part of
    // what could be applied.
    PfQueueMessageBoxAnswer(IDYES);
    // The result tells whether the fold was made, not what was answered. Fold.On needs Booklet.On,
    // and MediaType is still Label, so Yes returns false here although it returned true for
    // Staple.
    EXPECT_FALSE(Change("Fold", "On"));
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(manager_.Current("Fold"), "Off");
    EXPECT_EQ(manager_.Current("Booklet"), "Off");
}

TEST_F(ActionTest, SelectionAsksOnlyThroughItsCreatorsMessage) {
    // The standard creator's message asks nothing, even with warnings off.
    manager_.SetCurrent("WarningDisplaying", "NotShow");
    EXPECT_TRUE(Change("Punch", "On"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(manager_.writes, (Writes{"Finisher.Inner", "Punch.On"}));

    // The custom form dialog's creator puts the rule's named message there.
    manager_.SetCurrent("Punch", "Off");
    manager_.SetCurrent("Finisher", "None");
    manager_.writes.clear();
    // WarningDisplaying is still NotShow from above, yet this creator's box appears, so that
    // switch does not silence it.
    CCstMessageCreator_AddCustomForm creator(&data_, kLibrary, nullptr);
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_FALSE(data_.ChangeOption("Punch", "On", handler_.get(), &creator));
    // The rule's WARNING_99 leads to this pair of numbers, with the 20 taken from
    // "*MaxCommonForm:". Type 65 offers Cancel, which refuses the whole change.
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"<4079>[4080 20] type 65"});
    EXPECT_TRUE(manager_.writes.empty());
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(data_.ChangeOption("Punch", "On", handler_.get(), &creator));
    EXPECT_EQ(manager_.Current("Punch"), "On");
}

TEST_F(ActionTest, NotAllowShowsTheCausesAndChangesNothing) {
    EXPECT_FALSE(Change("Booklet", "On"));
    // The second pair is the cause, not a solution: MediaType=Label is the current value that
    // makes the group's other rule hold.
    EXPECT_EQ(Boxes(),
              std::vector<std::u16string>{u"<4011>[4012 Booklet=On][MediaType=Label] type 48"});
    EXPECT_TRUE(manager_.writes.empty());
}

TEST_F(ActionTest, DisplayLevelsChangeNothingAndSayNothing) {
    // Tray.T3 is under a HIDE rule. The change is refused like a NOTALLOW one, but without a box,
    // so the false result is the only sign the caller gets.
    EXPECT_FALSE(Change("Tray", "T3"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(manager_.writes.empty());
}

TEST_F(ActionTest, CheckOptionChangeSolvesWithoutMessages) {
    // The order of these three calls matters. Booklet is tried while MediaType is Label; the
    // Duplex call below sets it to Plain, after which the label rule would no longer refuse the
    // booklet.
    EXPECT_FALSE(data_.CheckOptionChange("Booklet", "On", handler_.get()));
    EXPECT_TRUE(data_.CheckOptionChange("Staple", "On", handler_.get()));
    EXPECT_TRUE(data_.CheckOptionChange("Duplex", "Long", handler_.get()));
    EXPECT_TRUE(Boxes().empty());
    // Despite its name, the check leaves the solutions in the model: Finisher and MediaType have
    // both changed, without a box or a question.
    EXPECT_EQ(manager_.Current("Finisher"), "Inner");
    EXPECT_EQ(manager_.Current("MediaType"), "Plain");
    EXPECT_EQ(manager_.Current("Booklet"), "Off");
}

TEST_F(ActionTest, LockedFeatureOfACustomizedDriverRefusesWithAWarning) {
    manager_.SetCustomized(true);
    // The lock sits on the solution's feature, not on the requested one. Duplex.Long needs
    // MediaType.Plain, which may not be set, so the whole change is refused and Duplex stays as it
    // was.
    manager_.SetFeatureAttribute("MediaType", "*CustomizeFlag:", {"NotChange"});
    EXPECT_FALSE(Change("Duplex", "Long"));
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"<4158>[4159] type 48"});
    EXPECT_TRUE(manager_.writes.empty());

    // A locked installable option names itself as such.
    manager_.AddFeature("InstallableOptionList", {"MediaType"}, "MediaType");
    EXPECT_FALSE(Change("Duplex", "Long"));
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"<4160>[4161] type 48"});
    EXPECT_EQ(manager_.Current("Duplex"), "None");
}

TEST_F(ActionTest, LockedFeatureWithAnUnusablePaperSizeSetsTheSubstitute) {
    manager_.SetCustomized(true);
    manager_.SetFeatureAttribute("Tray", "*CustomizeFlag:", {"NotChange"});
    manager_.SetFeatureAttribute("PaperSize", "DefaultOption", {"Letter"});
    // A4 is itself under a NOTALLOW rule, so keeping the current size is no way out. A5 needs
    // Tray.T2, but Tray is locked, which leaves the "DefaultOption" value Letter.
    manager_.SetCurrent("PaperSize", "A4");
    // The result is false although a write took place, because the size that was set is not the
    // one asked for. A caller cannot read false as "nothing changed".
    EXPECT_FALSE(Change("PaperSize", "A5"));
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"<4158>[4159] type 48"});
    EXPECT_EQ(manager_.writes, Writes{"PaperSize.Letter"});
    EXPECT_EQ(manager_.Current("Tray"), "T1");
}

TEST_F(ActionTest, TickedConfirmationIsRememberedForThePrinter) {
    TestMachine machine;  // a printer of its own, so that it has an identity
    const std::u16string name = machine.InstallPrinter(u"Desk");
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    // The other tests leave this handle null, and their confirmation boxes come without a tick
    // box.
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &manager_.printer, &defaults));
    std::u16string printerId;
    ASSERT_TRUE(GetPrinterId(manager_.printer, &printerId));

    PfQueueMessageBoxAnswer(IDYES, /*tick=*/true);
    EXPECT_TRUE(Change("Staple", "On"));
    // The boxes are taken directly because Boxes drops the value name, which is what ties the tick
    // to this printer.
    std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].withCheck);
    EXPECT_EQ(boxes[0].valueName, printerId);

    // Later confirmations for this printer are accepted without a box.
    manager_.SetCurrent("Staple", "Off");
    manager_.SetCurrent("Finisher", "None");
    // No answer is queued, so the earlier tick alone has to carry this change through.
    EXPECT_TRUE(Change("Staple", "On"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(manager_.Current("Finisher"), "Inner");
    ClosePrinter(manager_.printer);
    // The manager outlives the local machine, so it must not keep a handle that is already closed.
    manager_.printer = nullptr;
}

}  // namespace

TEST_F(ActionTest, ChangesWithoutAHandlerChangeNothing) {
    // The fixture gave data_ a handler through SetCstHandler, but a null argument does not fall
    // back to it. Both calls refuse instead of writing the option unchecked.
    EXPECT_FALSE(data_.CheckOptionChange("Staple", "On", nullptr));
    EXPECT_FALSE(data_.ChangeOption("Staple", "On", nullptr, nullptr));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(manager_.writes.empty());
}
