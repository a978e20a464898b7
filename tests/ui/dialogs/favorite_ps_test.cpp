// The named settings of the sample's paper tab: the save dialog with its
// refusals (blank name, list full, name taken), the name box while typing,
// deleting by button and by Alt+D, and the load dialog that applies a
// stored set.  Then the load's own steps over a small model: the locked
// document setting put back, and the set the rules had to adjust.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/constraint/message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/automation.h"
#include "platform/msgbox.h"
#include "ui/dialogs/favorites/favorite_ps.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/favorite_command.h"
#include "ui/tabs/favorite_test_support.h"
#include "ui/tabs/tab_test_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;
using Names = std::vector<std::u16string>;

constexpr char kSave[] = "DLG_D018_SaveSetting";
constexpr char kLoad[] = "DLG_D019_LoadSetting";
constexpr char16_t kExtra[] = u"(New setting)";
// The load dialog names its first entry as the choice still to make.
constexpr char16_t kLoadExtra[] = u"(Choose a stored setting)";

// Runs named-setting dialogs on a real sheet. Open queues a script, RunSheet then runs the sheet,
// and the script clicks the tab's button, hands the dialog to the matching lambda and cancels the
// sheet at the end. The lambdas may capture a test's locals by reference because Open returns only
// after RunSheet has. What must hold after closing is copied out by `after` and checked by the
// test body.
class NamedSettings : public SheetFixture {
  protected:
    // Opens the dialog from the paper tab once per entry of `openings`;
    // `after` runs on the sheet each time it closed.
    void Open(const char* dialog, std::vector<std::function<void(HWND)>> openings,
              std::function<void()> before = {}, std::function<void(size_t)> after = {}) {
        // Held as a std::string so that the comparison with kSave below compares text, not
        // addresses, and so that the queued lambda owns its copy.
        const std::string name = dialog;
        pfui::Queue("named settings", [=, this] {
            pfui::SheetTab(pfui::CurrentSheet(), 1);
            // The basic tab's favourites share the store and put their
            // built-in one there: these tests start from an empty store.
            ClearStore();
            // Runs after the store is emptied and before the first dialog opens, so sets stored
            // here are in the list the dialog builds.
            if (before) before();
            for (size_t i = 0; i < openings.size(); ++i) {
                auto inside = openings[i];
                // The handler has to be registered before the click: the dialog is modal, so the
                // click returns only once the handler has closed it. That is also why `after` can
                // rely on the dialog being gone.
                pfui::ExpectModal(name, [inside] { inside(pfui::Modal()); });
                pfui::Click(
                    Control(name == kSave ? "BTN_T003_SaveSetting" : "BTN_T003_LoadSetting"));
                if (after) after(i);
            }
            // Ends the sheet, which lets the RunSheet call below return.
            pfui::SheetCancel();
        });
        // Guards against a sheet that came up without pages.
        EXPECT_GT(RunSheet().pagesAdded, 0u);
    }
    IDataMgr* Data() { return &Object()->GetDataMgr(); }
    HANDLE Printer() { return Data()->GetPrinterHandle(); }
    // Enumerates the registry anew on each call, so it shows what is stored at that moment, even
    // while a dialog is still open.
    Names Stored() {
        CFavoriteRegInfo names(GetFavoritesKeyPath(Printer()));
        EnumFavoriteKeys(names, names.GetNames());
        return names.GetNames();
    }
    void ClearStore() {
        CFavoriteRegInfo names(GetFavoritesKeyPath(Printer()));
        EnumFavoriteKeys(names, names.GetNames());
        // Loops over a copy of the names, so deleting an entry cannot disturb the list being
        // walked.
        for (const std::u16string& name : Names(names.GetNames())) names.DeleteFavorite(name);
    }
    // A stored set as an earlier save left it.
    void Store(const std::u16string& name, const char16_t* cover = u"None") {
        // A single value under the set's key is enough for the set to be listed. The assertion
        // leaves only this helper, not the calling test.
        ASSERT_TRUE(
            WritePrinterUserString(Printer(), MakeFavoriteKeyName(name), u"CoverPage", cover));
    }
    std::u16string SettingName() {
        std::u16string name;
        Data()->GetOptionW("SettingName", name);
        return name;
    }
    static HWND Item(HWND dialog, const char* name) { return pfui::Find(dialog, name); }
    // The text of the combo box lives in a child window of its own, and focus and typing must go
    // there. GetComboBoxInfo fails unless cbSize is filled in first; on failure the result is
    // null.
    static HWND Edit(HWND combo) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        return GetComboBoxInfo(combo, &info) ? info.hwndItem : nullptr;
    }
    // Taking the boxes also empties the record, so each call reports only those shown since the
    // last one. Tests call PfTakeShownMessageBoxes before a step to drop earlier boxes.
    static std::vector<std::u16string> Captions() {
        std::vector<std::u16string> captions;
        for (const PfMessageBox& box : PfTakeShownMessageBoxes()) captions.push_back(box.caption);
        return captions;
    }
};

// Two openings: the first stores "Office", the second meets that name again. The list is noted
// after each closing, so a replaced set must still show as one entry, not two.
TEST_F(NamedSettings, SaveRefusesABlankNameStoresANewOneAndAsksBeforeReplacing) {
    std::vector<Names> stored;
    Open(kSave,
         {[&](HWND dialog) {
              HWND combo = Item(dialog, "CMB_D018_SaveSettingName");
              // Buttons are found by their number as text: "1" is IDOK, "2" is IDCANCEL.
              HWND save = Item(dialog, "1");
              // The box opens empty, at the extra entry: no name, nothing
              // to save.
              EXPECT_EQ(pfui::Items(combo), Names{kExtra});
              EXPECT_EQ(pfui::Text(Edit(combo)), u"");
              EXPECT_EQ(SettingName(), u"");
              EXPECT_FALSE(pfui::Enabled(save));
              EXPECT_FALSE(pfui::Enabled(Item(dialog, "BTN_D018_DeleteSetting")));
              // Blanks are no name: message 24 when the box is left, the box
              // empty again, nothing to save and nothing stored.
              PfTakeShownMessageBoxes();
              // The focus must be in the box first, since moving it on to the button is what
              // triggers the check of the name.
              pfui::Focus(Edit(combo));
              pfui::SetText(Edit(combo), u"   ");
              // Blanks alone do enable the button while typing; they are refused only when the box
              // is left.
              ASSERT_TRUE(pfui::Enabled(save));
              pfui::Focus(save);
              EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Invalid Entry"});
              EXPECT_EQ(pfui::Text(Edit(combo)), u"");
              EXPECT_FALSE(pfui::Enabled(save));
              EXPECT_EQ(Stored(), Names{});
              pfui::SetText(Edit(combo), u"Office");
              pfui::Click(save);
          },
          [&](HWND dialog) {
              HWND combo = Item(dialog, "CMB_D018_SaveSettingName");
              EXPECT_EQ(pfui::Items(combo), (Names{u"Office", kExtra}));
              // Stored names come before the extra entry, so index 0 is "Office". Choosing from
              // the list sets SettingName at once, without leaving the box.
              pfui::Select(combo, 0);
              EXPECT_EQ(SettingName(), u"Office");
              EXPECT_TRUE(pfui::Enabled(Item(dialog, "BTN_D018_DeleteSetting")));
              // Cancel in message 30 keeps the dialog, the focus on the box.
              PfTakeShownMessageBoxes();
              // The answer is queued before the click because the question appears and is answered
              // while the click is still running.
              PfQueueMessageBoxAnswer(IDCANCEL);
              pfui::Click(Item(dialog, "1"));
              EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Name Already Used"});
              EXPECT_EQ(pfui::Modal(), dialog);
              EXPECT_TRUE(pfui::Focused(Edit(combo)));
              PfQueueMessageBoxAnswer(IDOK);
              pfui::Click(Item(dialog, "1"));
              EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Name Already Used"});
          }},
         {}, [&](size_t) { stored.push_back(Stored()); });
    // Both dialogs must have closed, or the indexing below would run past the end.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], Names{u"Office"});
    EXPECT_EQ(stored[1], Names{u"Office"});
}

TEST_F(NamedSettings, AFullListRefusesANewNameButReplacesAStoredOne) {
    const Names five = {u"A", u"B", u"C", u"D", u"E"};
    Names after;
    Open(
        kSave, {[&](HWND dialog) {
            HWND combo = Item(dialog, "CMB_D018_SaveSettingName");
            // Five stored names plus the extra entry.
            EXPECT_EQ(pfui::Items(combo).size(), 6u);
            PfTakeShownMessageBoxes();
            pfui::SetText(Edit(combo), u"Sixth");
            pfui::Click(Item(dialog, "1"));
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Limit Reached"});
            EXPECT_EQ(pfui::Modal(), dialog);
            // Index 2 lies among the five stored names, as the extra entry stands last. A name
            // already in the list needs no free place, so the question to replace comes instead of
            // the limit message.
            pfui::Select(combo, 2);
            PfQueueMessageBoxAnswer(IDOK);
            pfui::Click(Item(dialog, "1"));
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Name Already Used"});
        }},
        [&] {
            for (const std::u16string& name : five) Store(name);
        },
        [&](size_t) { after = Stored(); });
    // Five names, each of them found: replacing neither added an entry nor lost one. The search
    // leaves the order open.
    EXPECT_EQ(after.size(), 5u);
    for (const std::u16string& name : five)
        EXPECT_NE(std::find(after.begin(), after.end(), name), after.end());
}

TEST_F(NamedSettings, TheNameBoxWhileTyping) {
    Open(kSave, {[&](HWND dialog) {
             HWND combo = Item(dialog, "CMB_D018_SaveSettingName");
             HWND edit = Edit(combo);
             HWND save = Item(dialog, "1");
             // The extra entry's text counts as no name.
             pfui::Type(edit, u"x");
             EXPECT_TRUE(pfui::Enabled(save));
             pfui::SetText(edit, kExtra);
             EXPECT_FALSE(pfui::Enabled(save));
             // The focus goes to Cancel because the save button is disabled here and could not
             // take it.
             pfui::Focus(Item(dialog, "2"));
             EXPECT_EQ(SettingName(), u"");
             EXPECT_FALSE(pfui::Enabled(save));
             // Longer than 20 bytes: cut while typing.
             pfui::Focus(edit);
             // Emptied first so the limit counts from zero: of the 26 letters, one byte each, the
             // first 20 stay, "a" to "t".
             pfui::SetText(edit, u"");
             pfui::Type(edit, u"abcdefghijklmnopqrstuvwxyz");
             EXPECT_EQ(pfui::Text(edit), u"abcdefghijklmnopqrst");
             // Leaving the box takes the name; blanks are refused then with
             // message 24 and the last name put back.
             pfui::Focus(save);
             EXPECT_EQ(SettingName(), u"abcdefghijklmnopqrst");
             PfTakeShownMessageBoxes();
             pfui::Focus(edit);
             pfui::SetText(edit, u"   ");
             pfui::Focus(save);
             EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Invalid Entry"});
             EXPECT_EQ(pfui::Text(edit), u"abcdefghijklmnopqrst");
             EXPECT_EQ(SettingName(), u"abcdefghijklmnopqrst");
             pfui::Click(Item(dialog, "2"));
         }});
    // SettingName had taken the typed name, yet Cancel leaves the store empty: only the save
    // button writes.
    EXPECT_EQ(Stored(), Names{});
}

TEST_F(NamedSettings, AltDWithABadNameDeletesNothingAndWithAGoodOneAsksAndReloads) {
    Names afterBad, afterGood;
    Open(kSave, {[&](HWND dialog) {
             HWND combo = Item(dialog, "CMB_D018_SaveSettingName");
             HWND edit = Edit(combo);
             pfui::Select(combo, u"Office");
             ASSERT_EQ(SettingName(), u"Office");
             pfui::Focus(edit);
             pfui::SetText(edit, u"   ");
             PfTakeShownMessageBoxes();
             // The shortcut works while the focus is still in the box, so it has to check the name
             // itself. A bad one ends with the refusal alone, with no question about deleting.
             pfui::Alt(u'd');
             EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Invalid Entry"});
             EXPECT_TRUE(pfui::Focused(edit));
             afterBad = Stored();
             // A good name: message 36, then the list without it.
             PfQueueMessageBoxAnswer(IDOK);
             pfui::SetText(edit, u"Office");
             pfui::Alt(u'd');
             EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Delete"});
             // Read with the dialog still open: the deletion reaches the store at once, and the
             // Cancel below does not bring the set back.
             afterGood = Stored();
             EXPECT_EQ(pfui::Items(combo), (Names{u"Home", kExtra}));
             EXPECT_EQ(SettingName(), u"");
             EXPECT_FALSE(pfui::Enabled(Item(dialog, "BTN_D018_DeleteSetting")));
             pfui::Click(Item(dialog, "2"));
         }},
         [&] {
             Store(u"Office");
             Store(u"Home");
         });
    EXPECT_EQ(afterBad.size(), 2u);
    EXPECT_EQ(afterGood, Names{u"Home"});
}

TEST_F(NamedSettings, LoadDeletesByButtonAndAppliesTheChosenSet) {
    Names afterCancel, afterDelete;
    std::string before, loaded;
    Open(
        kLoad, {[&](HWND dialog) {
            HWND combo = Item(dialog, "CMB_D019_LoadSettingName");
            HWND remove = Item(dialog, "BTN_D019_DeleteSetting");
            // The extra entry is last and preselected, index 2 of three, so no set is chosen at
            // the start and there is nothing to delete.
            EXPECT_EQ(pfui::Items(combo), (Names{u"Front", u"Spare", kLoadExtra}));
            EXPECT_EQ(pfui::Selected(combo), 2);
            EXPECT_FALSE(pfui::Enabled(remove));
            pfui::Select(combo, 1);
            EXPECT_TRUE(pfui::Enabled(remove));
            PfQueueMessageBoxAnswer(IDCANCEL);
            pfui::Click(remove);
            afterCancel = Stored();
            PfQueueMessageBoxAnswer(IDOK);
            pfui::Click(remove);
            afterDelete = Stored();
            EXPECT_EQ(pfui::Items(combo), (Names{u"Front", kLoadExtra}));
            // No stored set chosen: OK refuses, saying what to choose.
            PfTakeShownMessageBoxes();
            pfui::Click(Item(dialog, "1"));
            EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Load Settings"});
            ASSERT_EQ(pfui::Modal(), dialog);
            pfui::Select(combo, 0);
            // Read after the set is selected but before OK: "None" here shows that selecting alone
            // applies nothing.
            before = Option("CoverPage");
            pfui::Click(Item(dialog, "1"));
        }},
        [&] {
            // The two sets differ in their cover, "Front" against "None", so the value read at the
            // end can only come from the chosen one.
            Store(u"Front", u"Front");
            Store(u"Spare");
        },
        [&](size_t) { loaded = Option("CoverPage"); });
    EXPECT_EQ(afterCancel.size(), 2u);
    EXPECT_EQ(afterDelete, Names{u"Front"});
    EXPECT_EQ(before, "None");
    EXPECT_EQ(loaded, "Front");
}

TEST_F(NamedSettings, ASavedSetLoadsBack) {
    std::string loaded;
    Open(
        kSave, {[&](HWND dialog) {
            pfui::SetText(Edit(Item(dialog, "CMB_D018_SaveSettingName")), u"Turned");
            pfui::Click(Item(dialog, "1"));
        }},
        [&] { Data()->SetOptionString("CoverPage", "FrontBack"); },
        [&](size_t) {
            // Reset after the save, so "FrontBack" can come back only from the stored set. The
            // load dialog opens from within `after`, while the sheet is still up.
            Data()->SetOptionString("CoverPage", "None");
            pfui::ExpectModal(kLoad, [] {
                HWND dialog = pfui::Modal();
                // The store was emptied at the start, so index 0 is the one set just saved.
                pfui::Select(Item(dialog, "CMB_D019_LoadSettingName"), 0);
                pfui::Click(Item(dialog, "1"));
            });
            pfui::Click(Control("BTN_T003_LoadSetting"));
            loaded = Option("CoverPage");
        });
    EXPECT_EQ(loaded, "FrontBack");
}

// ---- The load's steps over a small model --------------------------------------------

const char kLoadModel[] = R"(*CustomizedDriver: True
*Feature: SettingName
{
    *Name: "Setting name"
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *MaxLength: 20
    *MinLength: 1
    *DefaultOption: none
}
*Feature: SettingNameSelect
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: None
    *Option: None
    *Option: S1
    *Option: S2
}
*Feature: Favorites
{
    *Name: "Favorite"
    *OEMDataType: NODATA
}
*Feature: Tone
{
    *Name: "Tone"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Light
    *Option: Light
    *Option: Dark
}
*Feature: Finish
{
    *Name: "Finish"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *CustomizeFlag: NotChange
    *DefaultOption: Matt
    *Option: Matt
    *Option: Gloss
}
)";

// Calls the load dialog's OK handler directly, without a sheet or a visible dialog. The scripted
// engine stands in for the rules: its answers decide which values a load finds adjusted.
class LoadSteps : public ::testing::Test {
  protected:
    LoadSteps() {
        // The feature list and the message boxes are reached through free functions and outlive
        // the fixture, so both are reset before and after each test.
        ResetSavableFeatureList();
        fixture_.data()->SetLayoutHandler(&layout_);
        fixture_.data()->SetCstHandler(&engine_);
        PfResetMessageBoxes();
    }
    ~LoadSteps() override {
        ResetSavableFeatureList();
        // Members are destroyed in reverse order, engine and layout before the fixture. Without
        // detaching them here, the data manager would hold dangling pointers while it is torn
        // down.
        fixture_.data()->SetCstHandler(nullptr);
        fixture_.data()->SetLayoutHandler(nullptr);
        PfResetMessageBoxes();
    }
    IDataMgr* data() { return fixture_.data(); }
    std::string Option(const char* feature) {
        std::string value;
        data()->GetOptionString(feature, value);
        return value;
    }
    // "Mine" stored with the tone `tone`.
    void StoreMine(const char* tone) {
        // The values and the name go in first, because SaveSettings stores the current options
        // under the current SettingName.
        ASSERT_EQ(data()->SetOptionString("Tone", tone), S_OK);
        ASSERT_EQ(data()->SetOptionW("SettingName", u"Mine"), S_OK);
        ASSERT_EQ(data()->SaveSettings(fixture_.printer(), 5), S_OK);
    }
    // The load dialog's OK with "Mine" chosen; the boxes shown, "ask" for
    // a question (59), "notice" for a plain notice (112).
    std::vector<std::string> LoadMine() {
        // Setting the option takes the place of choosing from the list; OnOK reads the name from
        // there.
        data()->SetOptionW("SettingName", u"Mine");
        CDlgLoadSetting dialog(nullptr, data(), "DLG_D019_LoadSetting", true);
        CMsgInfo ok(WM_COMMAND, IDOK, 0, nullptr);
        EXPECT_EQ(dialog.OnOK(ok), IDOK);
        std::vector<std::string> kinds;
        // The low four bits of a box type hold its buttons, the higher ones icon and flags.
        // MB_OKCANCEL with a question icon is 0x21, masked to 1, so "ask"; MB_OK with an
        // information icon is 0x40, masked to 0, so "notice".
        for (const PfMessageBox& box : PfTakeShownMessageBoxes())
            kinds.push_back((box.type & 0xF) == MB_OKCANCEL ? "ask" : "notice");
        return kinds;
    }
    using Kinds = std::vector<std::string>;

    favtest::FavoriteFixture fixture_{kLoadModel, ""};
    tabtest::TitleLayout layout_;
    tabtest::ScriptedEngine engine_;
};

TEST_F(LoadSteps, AnAdjustedSetIsStoredBackOnOkOnly) {
    StoreMine("Light");
    // The set holds "Light", but the engine turns it into "Dark" during the load, which is what
    // brings up the question.
    engine_.answers["DocProp"] = {{"Tone", "Dark"}};
    // Cancel: the job keeps the adjusted value, the stored set its own.
    // (The locked finish's notice comes first.)
    PfQueueMessageBoxAnswer(IDOK);
    // Answers are used in the order queued: the first goes to the notice, this one to the
    // question.
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(LoadMine(), (Kinds{"notice", "ask"}));
    EXPECT_EQ(Option("Tone"), "Dark");
    EXPECT_EQ(Option("SettingName"), "Mine");
    // With the engine silent, the next load shows the stored value as it is: "Light" proves that
    // Cancel wrote nothing back.
    engine_.answers.clear();
    EXPECT_EQ(LoadMine(), Kinds{"notice"});
    EXPECT_EQ(Option("Tone"), "Light");
    // OK: the adjusted value is what the set holds from now on.
    engine_.answers["DocProp"] = {{"Tone", "Dark"}};
    PfQueueMessageBoxAnswer(IDOK);
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(LoadMine(), (Kinds{"notice", "ask"}));
    engine_.answers.clear();
    // Moves the job away from "Dark", so the last check can only be met by the value in the stored
    // set.
    data()->SetOptionString("Tone", "Light");
    LoadMine();
    EXPECT_EQ(Option("Tone"), "Dark");
}

TEST_F(LoadSteps, ALockedDocumentSettingIsPutBackWithOneNotice) {
    StoreMine("Dark");
    // Below the lock the stored set carries another finish.
    ASSERT_TRUE(WritePrinterUserString(fixture_.printer(), MakeFavoriteKeyName(u"Mine"), u"Finish",
                                       u"Gloss"));
    // One notice and no question: putting the locked value back does not count as an adjustment by
    // the rules.
    EXPECT_EQ(LoadMine(), Kinds{"notice"});
    EXPECT_EQ(Option("Finish"), "Matt");
    // The default is "Light", so "Dark" shows that the rest of the set was still applied.
    EXPECT_EQ(Option("Tone"), "Dark");
}

}  // namespace
