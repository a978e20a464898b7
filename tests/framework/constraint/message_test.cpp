// Message boxes and the conflict messages: how a box is composed from
// numbered strings and argument texts, how a setting becomes a message line,
// which lines each conflict message shows, the do-not-show-again choice per
// printer, and what the message creator makes.

#include "framework/constraint/message.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "fake_manager.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/system/system_info.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// A string library whose texts the test sets; remembers the library lists it
// was asked with.
class StubStrings : public IResourceHandler {
  public:
    // Lookups go by number alone. The list name passed to LoadString does not influence which text
    // comes back, so tests check the list separately through listsAsked.
    std::map<UINT, std::u16string> texts;
    // Filled before the lookup, so a request for a missing number is recorded as well.
    std::vector<std::u16string> listsAsked;

    HMODULE FindModule(const std::u16string&, UINT, LPCWSTR) override { return nullptr; }
    void SetFolder(const std::u16string&) override {}
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn*, UINT, std::u16string&) override {
        return false;
    }
    // A missing number returns false and leaves the caller's text untouched. The caption and
    // empty-part tests depend on that failure path.
    bool LoadString(const std::u16string& list, UINT id, std::u16string& text) override {
        listsAsked.push_back(list);
        const auto it = texts.find(id);
        if (it == texts.end()) return false;
        text = it->second;
        return true;
    }
};

// The fake manager with display names of the test's choosing: a feature
// without one has no display name; an option without one shows as itself.
class NamedManager : public csttest::FakeManager {
  public:
    // Features left out on purpose, such as Finisher, stand for settings that must not appear in a
    // message.
    std::map<std::string, std::u16string> featureNames;
    std::map<std::string, std::u16string> optionNames;  // "feature.option"
    // Null unless a test sets it. The per-printer tests switch this handle to change which printer
    // the confirmation belongs to.
    HANDLE printer = nullptr;

    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        const auto it = featureNames.find(feature);
        if (it == featureNames.end()) return false;
        name = it->second;
        return true;
    }
    // Always succeeds: with no entry for "Staple.On" the name becomes "On", converted from UTF-8.
    // Only a missing feature name can therefore suppress a line through this manager.
    bool GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                 std::u16string& name) override {
        const auto it = optionNames.find(feature + "." + option);
        name = it != optionNames.end() ? it->second : Utf8ToWide(option);
        return true;
    }
    HANDLE GetPrinterHandle() override { return printer; }
};

const std::u16string kLibrary = u"lc450str.dll";

// The strings of the conflict messages, each with the inserts it takes.
std::map<UINT, std::u16string> ConflictStrings() {
    // Captions are in angle brackets and text parts in square ones, so an expected box text shows
    // which strings were used and in what order. 4106 carries no number in its text because it
    // forms the further setting lines, as in "[Staple=On]".
    return {{4011, u"<4011>"}, {4012, u"[4012 %1=%2]"}, {4013, u"<4013>"}, {4014, u"[4014 %1=%2]"},
            {4015, u"[4015]"}, {4106, u"[%1=%2]"},      {4127, u"<4127>"}, {4128, u"[4128]"},
            {4158, u"<4158>"}, {4159, u"[4159]"},       {4160, u"<4160>"}, {4161, u"[4161]"}};
}

class MessageTest : public ::testing::Test {
  protected:
    MessageTest() {
        // Shown boxes and queued answers are kept outside the fixture, so they are cleared both
        // before and after each test.
        PfResetMessageBoxes();
        strings_.texts = ConflictStrings();
        // The data manager is handed addresses of fixture members. These are declared before data_
        // and so are destroyed after it; keep that order.
        data_.SetDeviceModelMgr(&manager_);
        data_.SetResourceHandler(&strings_);
        // The ampersand in "2-&Sided" marks an access key and must be gone from the finished text.
        manager_.featureNames = {{"Duplex", u"2-&Sided"},  {"Staple", u"Staple"},
                                 {"MediaType", u"Media"},  {"Watermark", u"Watermark"},
                                 {"wmName", u"Mark name"}, {"HFDatePosition", u"Date"},
                                 {"HFFont", u"Font"},      {"Tray", u"Tray"}};
        manager_.optionNames = {{"Duplex.Long", u"Long &Edge"},
                                {"Watermark.None", u"(none)"},
                                {"HFUserIDToPrint.Off", u"Off"},
                                {"HFDatePosition.Top", u"Top"}};
        // "Confidential" is what the tests expect as the watermark name's value, whatever option
        // the caller passes for wmName.
        manager_.AddFeature("wmName", {}, "Confidential");
        manager_.AddFeature("WarningDisplaying", {"Show", "NotShow"}, "Show");
    }
    ~MessageTest() override { PfResetMessageBoxes(); }

    // The one box shown since the last call.
    PfMessageBox OnlyBox() {
        std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
        EXPECT_EQ(boxes.size(), 1u);
        return boxes.empty() ? PfMessageBox{} : boxes.front();
    }

    TestMachine machine_;
    NamedManager manager_;
    StubStrings strings_;
    CDataMgr data_;
};

// ---- CMessage ------------------------------------------------------------------

TEST_F(MessageTest, ComposesPartsFromNumberedStrings) {
    strings_.texts[1] = u"Value %1";
    strings_.texts[2] = u" and %2/%1";
    strings_.texts[9] = u"Caption";
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, MessageArguments>> parts;
        std::u16string text;
    };
    // Inserts are numbered, not positional: " and %2/%1" with x and y gives " and y/x". The same
    // string with only x has nothing for %2, so the whole part is dropped while the next part
    // still appears.
    const Case cases[] = {
        {"no parts", {}, u""},
        {"no arguments: inserts stay", {{1, {}}}, u"Value %1"},
        {"an argument fills its insert", {{1, {u"A"}}}, u"Value A"},
        {"parts join without separator", {{1, {u"A"}}, {2, {u"x", u"y"}}}, u"Value A and y/x"},
        {"a missing number gives an empty part", {{77, {}}, {1, {u"B"}}}, u"Value B"},
        {"a part that cannot be formatted is left out", {{2, {u"x"}}, {1, {u"C"}}}, u"Value C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMessage message(&data_, kLibrary, nullptr, kMessageInfoOkCancel);
        message.LoadCaption(9);
        for (const auto& [number, arguments] : c.parts) message.AddMessage(number, arguments);
        // The answer has to be queued before Show, which takes it as the user's choice.
        PfQueueMessageBoxAnswer(kAnswerCancel);
        EXPECT_EQ(message.Show(), kAnswerCancel);
        const PfMessageBox box = OnlyBox();
        EXPECT_EQ(box.caption, u"Caption");
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.type, kMessageInfoOkCancel);
    }
    // Checked after all cases, so it covers caption, text and failed lookups alike.
    for (const std::u16string& list : strings_.listsAsked) EXPECT_EQ(list, kLibrary);
}

TEST_F(MessageTest, CaptionStaysWhenTheNumberIsMissing) {
    CMessage message(&data_, kLibrary, nullptr, kMessageWarningOk);
    message.SetCaption(u"Kept");
    // The failed lookup must not clear the caption set just before.
    message.LoadCaption(12345);
    // Without arguments no formatting takes place, so the text keeps its literal %1.
    message.AddText(u"100%1", {});
    message.Show();
    const PfMessageBox box = OnlyBox();
    EXPECT_EQ(box.caption, u"Kept");
    EXPECT_EQ(box.text, u"100%1");
}

TEST_F(MessageTest, ShowWithCheckRemembersTheTickPerValueName) {
    CMessage message(&data_, kLibrary, nullptr, kMessageInfoYesNo);
    message.AddText(u"Go on?", {});
    // The tick does not alter the current answer: No is still returned for this call.
    PfQueueMessageBoxAnswer(kAnswerNo, /*tick=*/true);
    EXPECT_EQ(message.ShowWithCheck(kAnswerOk, u"printer-1"), kAnswerNo);
    const PfMessageBox box = OnlyBox();
    EXPECT_TRUE(box.withCheck);
    // The line feed at the end is added by the variant with the check box; the text itself was
    // given without one.
    EXPECT_EQ(box.text, u"Go on?\n");
    EXPECT_EQ(box.valueName, u"printer-1");

    // Ticked once: no box any more for that name, the default comes back.
    EXPECT_EQ(message.ShowWithCheck(kAnswerOk, u"printer-1"), kAnswerOk);
    // The earlier No is not what gets remembered. The suppressed call returned the default passed
    // in, kAnswerOk.
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
    // The tick is kept under the value name, so another name makes the same message object ask
    // again.
    PfQueueMessageBoxAnswer(kAnswerYes);
    EXPECT_EQ(message.ShowWithCheck(kAnswerOk, u"printer-2"), kAnswerYes);
    EXPECT_EQ(OnlyBox().valueName, u"printer-2");
}

// ---- Setting lines ----------------------------------------------------------------

TEST_F(MessageTest, SettingArguments) {
    struct Case {
        const char* feature;
        const char* option;
        bool shown;
        std::u16string name;
        std::u16string value;
    };
    // For wmName any non-empty option shows the manager's value "Confidential", while an empty one
    // shows "(none)", the display name of Watermark.None. An empty HFDatePosition reads "Off". The
    // font name arrives as UTF-8 bytes and must come out as wide text.
    const Case cases[] = {
        {"Duplex", "Long", true, u"2-Sided", u"Long Edge"},  // access keys removed
        {"Finisher", "On", false, u"", u""},                 // no display name
        {"wmName", "Any", true, u"Mark name", u"Confidential"},
        {"wmName", "", true, u"Mark name", u"(none)"},
        {"HFDatePosition", "Top", true, u"Date", u"Top"},
        {"HFDatePosition", "", true, u"Date", u"Off"},
        {"HFFont", "Caf\xc3\xa9 Sans", true, u"Font", u"Caf\u00e9 Sans"},
    };
    CCstMessage message(&data_, kLibrary, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + "." + c.option);
        // The entry already present shows that name and value are appended, and that a refused
        // setting leaves the list exactly as it was.
        MessageArguments arguments{u"before"};
        EXPECT_EQ(message.AddSettingArguments(c.feature, c.option, arguments), c.shown);
        if (c.shown) {
            EXPECT_EQ(arguments, (MessageArguments{u"before", c.name, c.value}));
        } else {
            EXPECT_EQ(arguments, MessageArguments{u"before"});
        }
    }
}

TEST(MessageMacro, FeaturesTheModelHidesAreNeverShown) {
    PfResetMessageBoxes();
    // The model's macro returns the list of hidden features. This test builds its own data manager
    // because the shared fixture sets no constraint handler to evaluate such a macro.
    csttest::DescriptionFixture fixture(R"(*ConstraintMacro: CM_NoConstraintMessageFeatures
{
    *Return: .LIST(Tray)
}
)");
    NamedManager manager;
    // Tray has a display name here, so only the macro can be the reason it is refused below.
    manager.featureNames = {{"Tray", u"Tray"}, {"Duplex", u"2-Sided"}};
    manager.AddFeature("Tray", {"T1", "T2"}, "T1");
    StubStrings strings;
    strings.texts = ConflictStrings();
    CCstHandler handler(fixture.description(), &manager);
    CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    data.SetResourceHandler(&strings);
    data.SetCstHandler(&handler);

    CCstMessage_07 refusal(&data, kLibrary, nullptr);
    MessageArguments arguments;
    EXPECT_FALSE(refusal.AddSettingArguments("Tray", "T2", arguments));
    EXPECT_TRUE(refusal.AddSettingArguments("Duplex", "Long", arguments));
    // Neither as the changed setting nor as a line.
    EXPECT_FALSE(refusal.ShowConflict("Tray", "T2", {}));
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
    // A hidden cause drops only its own line; the box still appears for the changed setting. The
    // value reads "Long" because this manager has no option names.
    EXPECT_TRUE(refusal.ShowConflict("Duplex", "Long", {{"Tray", "T1", 5}}));
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    // Stops the test before boxes[0] is read from a list that might be empty.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"[4012 2-Sided=Long]");
}

// ---- Conflict messages -----------------------------------------------------------

TEST_F(MessageTest, RefusalShowsOneLinePerConflictingFeature) {
    CCstMessage_07 refusal(&data_, kLibrary, nullptr);
    // The first entry of a feature wins: Staple=On gives a line and the later Staple=Off does not.
    // Finisher is skipped both times for want of a name.
    const FeatureOptionEntries causes = {{"Staple", "On", 5},
                                         {"Finisher", "Off", 5},  // no name: no line
                                         {"Staple", "Off", 5},
                                         {"Finisher", "On", 5},
                                         {"MediaType", "Label", 5}};
    EXPECT_TRUE(refusal.ShowConflict("Duplex", "Long", causes));
    const PfMessageBox box = OnlyBox();
    EXPECT_EQ(box.caption, u"<4011>");
    // The changed setting uses string 4012 and each further line uses 4106, joined without a
    // separator.
    EXPECT_EQ(box.text, u"[4012 2-Sided=Long Edge][Staple=On][Media=Label]");
    EXPECT_EQ(box.type, kMessageWarningOk);

    // Nothing to say about the changed setting: no box, false.
    EXPECT_FALSE(refusal.ShowConflict("Finisher", "On", causes));
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

TEST_F(MessageTest, ConfirmationListsOtherFeaturesWithDuplicates) {
    CCstMessage_08 confirmation(&data_, kLibrary, nullptr);
    // Entries of the changed feature are left out whatever their option, so Duplex=Short
    // disappears too. Unlike in the refusal, a repeated Staple=On is listed twice.
    const FeatureOptionEntries causes = {
        {"Duplex", "Short", 3}, {"Staple", "On", 3}, {"Staple", "On", 3}};
    // The solutions follow string 4015 and are filtered the same way, leaving only Media=Plain.
    const FeatureOptionEntries solutions = {{"Duplex", "Long", 0}, {"MediaType", "Plain", 0}};
    PfQueueMessageBoxAnswer(kAnswerYes);
    EXPECT_TRUE(confirmation.ShowEx("Duplex", "Long", causes, solutions));
    const PfMessageBox box = OnlyBox();
    EXPECT_EQ(box.caption, u"<4013>");
    // The machine reports a version of 6.0 or later: no trailing blank lines.
    EXPECT_EQ(box.text, u"[4014 2-Sided=Long Edge][Staple=On][Staple=On][4015][Media=Plain]");
    EXPECT_EQ(box.type, kMessageInfoYesNo);
    EXPECT_FALSE(box.withCheck);

    // Yes gives true and No gives false, so the caller learns whether to go on with the change.
    PfQueueMessageBoxAnswer(kAnswerNo);
    EXPECT_FALSE(confirmation.ShowEx("Duplex", "Long", causes, solutions));
    // The base operation of the same object asks nothing.
    EXPECT_TRUE(confirmation.ShowConflict("Duplex", "Long", solutions));
    // The single box is from the ShowEx call answered No; ShowConflict returned true without
    // adding one.
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

TEST_F(MessageTest, ConfirmationOnAnOlderSystemEndsWithTwoLineFeeds) {
    // Must come before the first version query, since a cached version would ignore the setting.
    ASSERT_TRUE(PfSetMachineSetting(u"OSVersion", u"5.1.2600"));
    // The system's version is read once per process.
    if (IsOSVersion6OrLater()) GTEST_SKIP() << "this process read the version earlier";
    CCstMessage_08 confirmation(&data_, kLibrary, nullptr);
    PfQueueMessageBoxAnswer(kAnswerYes);
    EXPECT_TRUE(confirmation.ShowEx("Duplex", "Long", {{"Staple", "On", 3}},
                                    {{"MediaType", "Plain", 0}}));
    EXPECT_EQ(OnlyBox().text, u"[4014 2-Sided=Long Edge][Staple=On][4015][Media=Plain]\n\n");
}

TEST_F(MessageTest, NoticeOfChangesLeavesOutTheChangeItself) {
    CCstMessage_16 notice(&data_, kLibrary, nullptr);
    // The notice compares feature and option together. Duplex=Long is the change itself and is
    // left out, but Duplex=Short stays, where the confirmation would drop both.
    const FeatureOptionEntries solutions = {
        {"Duplex", "Long", 0}, {"Duplex", "Short", 0}, {"MediaType", "Plain", 0}};
    EXPECT_TRUE(notice.ShowConflict("Duplex", "Long", solutions));
    const PfMessageBox box = OnlyBox();
    EXPECT_EQ(box.caption, u"<4127>");
    EXPECT_EQ(box.text, u"[4128][2-Sided=Short][Media=Plain]");
    EXPECT_EQ(box.type, kMessageWarningOk);

    // Its own list, and the watermark name shown under the watermark's name.
    CCstMessage_16 listed(&data_, kLibrary, nullptr,
                          {{"wmName", "x"}, {"Finisher", "On"}, {"Tray", "T2"}});
    // Show uses the list given at construction. The entry wmName=x becomes
    // "Watermark=Confidential": the heading is the watermark's and the value is the manager's, not
    // x. Finisher has no name and gives no line.
    EXPECT_EQ(listed.Show(), kAnswerOk);
    EXPECT_EQ(OnlyBox().text, u"[4128][Watermark=Confidential][Tray=T2]");
}

TEST_F(MessageTest, LockedFeatureWarnings) {
    CCstMessage_113 locked(&data_, kLibrary, nullptr);
    EXPECT_EQ(locked.Show(), kAnswerOk);
    PfMessageBox box = OnlyBox();
    // Caption and text are joined so that one comparison checks both strings.
    EXPECT_EQ(box.caption + box.text, u"<4158>[4159]");
    EXPECT_EQ(box.type, kMessageWarningOk);
    CCstMessage_115 installable(&data_, kLibrary, nullptr);
    installable.Show();
    box = OnlyBox();
    EXPECT_EQ(box.caption + box.text, u"<4160>[4161]");
}

TEST_F(MessageTest, CreatorMakesTheMessageOfEachKindAndName) {
    CCstMessageCreator creator(&data_, kLibrary, nullptr);
    EXPECT_NE(dynamic_cast<CCstMessage_113*>(creator.CreateMessageByName("WARNING_113").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CCstMessage_115*>(creator.CreateMessageByName("WARNING_115").get()),
              nullptr);
    // The kind decides here: kind 5 gives the refusal even though a warning's name is passed
    // along.
    EXPECT_NE(dynamic_cast<CCstMessage_07*>(creator.CreateMessage(5, "WARNING_113").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CCstMessage_08_WithCheck*>(creator.CreateMessage(3, "").get()), nullptr);
    EXPECT_NE(dynamic_cast<CCstMessage_16*>(creator.CreateMessage(2, "").get()), nullptr);
    // Kind 4 gives the confirmation without the check box. The second cast is needed to tell it
    // apart from the variant made for kind 3.
    std::unique_ptr<CCstMessage> selection = creator.CreateMessage(4, "");
    EXPECT_NE(dynamic_cast<CCstMessage_08*>(selection.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CCstMessage_08_WithCheck*>(selection.get()), nullptr);
    EXPECT_TRUE(selection->ShowConflict("Duplex", "Long", {}));

    // Plain messages for everything else: they show nothing.
    for (LONG kind : {0, 1, 6, 9}) {
        // The name of a known warning does not help for these kinds. typeid demands the exact
        // class, whereas a dynamic_cast to the base would also accept each derived message.
        std::unique_ptr<CCstMessage> plain = creator.CreateMessage(kind, "WARNING_113");
        EXPECT_EQ(typeid(*plain), typeid(CCstMessage));
    }
    std::unique_ptr<CCstMessage> plain = creator.CreateMessageByName("WARNING_07");
    EXPECT_EQ(typeid(*plain), typeid(CCstMessage));
    EXPECT_EQ(plain->Show(), 0);
    // Also covers the ShowConflict call on the confirmation above, which must not have shown a
    // box.
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
    EXPECT_EQ(plain->GetContextName(), kLibrary);
}

// ---- The do-not-show-again choice, per printer -------------------------------------

class PrinterMessageTest : public MessageTest {
  protected:
    HANDLE Open(const std::u16string& name) {
        // A named, writable copy is needed because OpenPrinterW takes a non-const string pointer.
        std::u16string printerName = machine_.InstallPrinter(name, u"Driver " + name);
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        HANDLE printer = nullptr;
        EXPECT_TRUE(OpenPrinterW(printerName.data(), &printer, &defaults));
        opened_.push_back(printer);
        return printer;
    }
    // Runs before the base fixture's members are destroyed, so the handles are closed while the
    // test machine still exists.
    ~PrinterMessageTest() override {
        for (HANDLE printer : opened_) ClosePrinter(printer);
    }
    bool Confirm() {
        // Each call builds a new message, so a remembered tick cannot come from the object and
        // must be stored outside it.
        CCstMessage_08_WithCheck confirmation(&data_, kLibrary, nullptr);
        return confirmation.ShowEx("Duplex", "Long", {}, {{"MediaType", "Plain", 0}});
    }
    std::vector<HANDLE> opened_;
};

TEST_F(PrinterMessageTest, TickedConfirmationIsAnsweredForThatPrinterOnly) {
    HANDLE first = Open(u"First");
    HANDLE second = Open(u"Second");
    std::u16string firstId;
    // The printer's identity is the value name under which the tick is kept, as the box's
    // valueName confirms below.
    ASSERT_TRUE(GetPrinterId(first, &firstId));

    manager_.printer = first;
    // Answering No with the tick refuses this one change, yet later confirmations for the printer
    // return true without a box.
    PfQueueMessageBoxAnswer(kAnswerNo, /*tick=*/true);
    EXPECT_FALSE(Confirm());
    PfMessageBox box = OnlyBox();
    EXPECT_TRUE(box.withCheck);
    EXPECT_EQ(box.valueName, firstId);
    // There are no causes, so string 4015 follows the changed setting directly. The final line
    // feed is from the check-box variant.
    EXPECT_EQ(box.text, u"[4014 2-Sided=Long Edge][4015][Media=Plain]\n");

    // From now on the first printer's confirmations go through unasked.
    EXPECT_TRUE(Confirm());
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());

    // The same data manager now reports another printer, whose identity has no tick stored, so the
    // question returns.
    manager_.printer = second;
    PfQueueMessageBoxAnswer(kAnswerNo);
    EXPECT_FALSE(Confirm());
    EXPECT_TRUE(OnlyBox().withCheck);
}

TEST_F(PrinterMessageTest, WarningsFixedOnOfferNoCheckBox) {
    manager_.printer = Open(u"First");
    // NotChange together with the default Show fixes the warnings on, and the confirmation falls
    // back to the plain box.
    manager_.SetFeatureAttribute("WarningDisplaying", "*CustomizeFlag:", {"NotChange"});
    manager_.SetFeatureAttribute("WarningDisplaying", "DefaultOption", {"Show"});
    // The queued tick has no effect on a box without a check box: the second Confirm asks again
    // and its No is honoured.
    PfQueueMessageBoxAnswer(kAnswerYes, /*tick=*/true);
    EXPECT_TRUE(Confirm());
    EXPECT_FALSE(OnlyBox().withCheck);
    PfQueueMessageBoxAnswer(kAnswerNo);
    EXPECT_FALSE(Confirm());
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

TEST_F(PrinterMessageTest, WithoutAPrinterIdentityThePlainBoxIsShown) {
    // With no handle there is no identity to store a choice under, so the question is asked
    // without the check box.
    manager_.printer = nullptr;
    PfQueueMessageBoxAnswer(kAnswerYes);
    EXPECT_TRUE(Confirm());
    EXPECT_FALSE(OnlyBox().withCheck);
}

}  // namespace
