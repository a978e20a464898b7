// Applying a favourite from the combo of the basic and paper tabs: its
// values go through the constraint engine, and what the engine changes is
// reported (112 refused, 60 built-in, 59 stored, kept on OK only).

#include "ui/tabs/favorite_combo.h"

#include <gtest/gtest.h>

#include "framework/base/description/resource_handler.h"

#include <map>
#include <string>
#include <vector>

#include "favorite_test_support.h"
#include "framework/constraint/cst_info.h"
#include "platform/msgbox.h"
#include "tab_test_support.h"
#include "ui/tabs/favorite_command.h"

namespace {

using namespace Zqpf;
using favtest::FavoriteFixture;
using Result = CComboBox_SelectFavoriteName::ApplyResult;
using tabtest::ScriptedEngine;
using tabtest::TitleLayout;

// Added to the test model by the fixtures. The 32 of FavoriteCurrentSelName is the limit at which
// the edit field's text is cut, HFFont's empty default stands for "no font chosen", and PDLKind
// decides whether the defaults button clears the selection.
const char kSelectionFeatures[] = R"(*Feature: FavoriteCurrentSelName
{
    *OEMDataType: TEMPORARY
    *InputType: Text
    *DataType: STR(64)
    *MaxLength: 32
    *DefaultOption: ""
}
*Feature: IsFavoriteChanged
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: False
    *Option: False
    *Option: True
}
*Feature: HFFont
{
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(64)
    *MaxLength: 31
    *DefaultOption: ""
}
*Feature: PDLKind
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: PCL
    *Option: PCL
    *Option: PS
    *Option: GWL
}
)";

// Gives each test a model with one stored favourite, "Mine", whose only written value is
// Stapling=On. Quality is deliberately not written, so a test can tell whether applying the
// favourite added it.
class FavoriteComboTest : public ::testing::Test {
  protected:
    FavoriteComboTest() {
        // The savable features are this model's, not a model of an earlier test.
        ResetSavableFeatureList();
        fixture_.data()->SetLayoutHandler(&layout_);
        fixture_.data()->SetCstHandler(&engine_);
        PfResetMessageBoxes();
        // The checks are EXPECT and not ASSERT because a fatal assertion returns from the
        // function, which a constructor does not allow.
        CUICmd_Favorite store(data());
        EXPECT_TRUE(store.SetOrder(u"Mine"));
        EXPECT_TRUE(store.SetComment(u"Mine", u"stapled"));
        EXPECT_TRUE(store.WriteFavoriteValue(u"Mine", "Stapling", u"On"));
    }
    // The data manager holds plain pointers to engine_ and layout_. Members are destroyed in
    // reverse order, so both would go before fixture_; clearing the pointers here keeps it from
    // reaching dead objects.
    ~FavoriteComboTest() override {
        ResetSavableFeatureList();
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
    // Returns "<default>" when the favourite holds no value for the feature, which keeps "not
    // stored" distinct from any stored text. It reads through a command object of its own, not the
    // combo's.
    std::u16string Stored(const std::u16string& name, const char* feature) {
        CUICmd_Favorite store(data());
        std::u16string value;
        bool usedDefault = false;
        return store.LoadFavorite(name, feature, value, usedDefault) ? value : u"<default>";
    }
    // Taking the list also empties it, so each call counts only the boxes shown since the last
    // one.
    size_t Boxes() { return PfTakeShownMessageBoxes().size(); }

    // Declared first and so destroyed last, after the layout and the engine that it was given
    // pointers to.
    FavoriteFixture fixture_{kSelectionFeatures};
    TitleLayout layout_;
    ScriptedEngine engine_;
};

TEST_F(FavoriteComboTest, StoredFavouriteKeepsTheEnginesChangesOnlyOnOk) {
    // Applying a favourite asks the engine under the key "DocProp", and it replies that Quality
    // must be "Fine". The answer stays in place, so both applications below meet the same change.
    engine_.answers["DocProp"] = {{"Quality", "Fine"}};
    CComboBox_SelectFavoriteName combo(nullptr, data(), nullptr, "CMB_T013_SelectFavoriteName");
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(combo.ApplyFavorite(u"Mine"), Result::StoredKept);
    EXPECT_EQ(Boxes(), 1u);
    // The settings keep the solution; the favourite stays as it was.
    EXPECT_EQ(Option("Stapling"), "On");
    EXPECT_EQ(Option("Quality"), "Fine");
    EXPECT_EQ(Stored(u"Mine", "Quality"), u"<default>");

    // The answer is queued before the call because the box is shown, and answered, inside
    // ApplyFavorite.
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(combo.ApplyFavorite(u"Mine"), Result::StoredUpdated);
    EXPECT_EQ(Boxes(), 1u);
    EXPECT_EQ(Stored(u"Mine", "Quality"), u"Fine");
    EXPECT_EQ(Stored(u"Mine", "Stapling"), u"On");
}

// Walks through three outcomes in turn: no change from the engine gives no box, a change to a
// built-in favourite gives one box, and an unknown name gives none.
TEST_F(FavoriteComboTest, BuiltInFavouriteOnlyInformsAndNothingChangedShowsNothing) {
    CComboBox_SelectFavoriteName combo(nullptr, data(), nullptr, "CMB_T003_SelectFavoriteName");
    // No solution: no message.
    EXPECT_EQ(combo.ApplyFavorite(u"Mine"), Result::Unchanged);
    EXPECT_EQ(Boxes(), 0u);

    engine_.answers["DocProp"] = {{"Quality", "Fine"}};
    // The same OK that rewrites a stored favourite is given here, so the check on the store shows
    // that the built-in kind ignores it.
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(combo.ApplyFavorite(u"Two-sided"), Result::DefaultChanged);
    EXPECT_EQ(Boxes(), 1u);
    EXPECT_EQ(Option("Stapling"), "On");
    EXPECT_EQ(Option("Quality"), "Fine");
    // A built-in favourite is never rewritten.
    EXPECT_EQ(Stored(u"Two-sided", "Quality"), u"<default>");

    // A favourite that is gone applies nothing.
    data()->SetOptionString("Stapling", "Off");
    EXPECT_EQ(combo.ApplyFavorite(u"Gone"), Result::Missing);
    EXPECT_EQ(Option("Stapling"), "Off");
    EXPECT_EQ(Boxes(), 0u);
}

TEST_F(FavoriteComboTest, ARefusedValueIsReportedAndTheOthersStillApply) {
    CUICmd_Favorite store(data());
    // The store takes the text without checking it against the feature's options; it is refused
    // only when the favourite is applied.
    ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "Quality", u"NoSuchQuality"));
    engine_.answers["DocProp"] = {{"Booklet", "On"}};
    CComboBox_SelectFavoriteName combo(nullptr, data(), nullptr, "CMB_T013_SelectFavoriteName");
    PfQueueMessageBoxAnswer(IDOK);
    // The engine changed Booklet too, which alone would have led to the question about updating. A
    // refusal takes precedence: there is one box in all, and OK does not write to the favourite.
    EXPECT_EQ(combo.ApplyFavorite(u"Mine"), Result::Refused);
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Option("Stapling"), "On");
    // A refused value leaves the feature at its present setting, here "Normal".
    EXPECT_EQ(Option("Quality"), "Normal");
    EXPECT_EQ(Option("Booklet"), "On");
    // The favourite is not touched.
    EXPECT_EQ(Stored(u"Mine", "Quality"), u"NoSuchQuality");
}

TEST_F(FavoriteComboTest, SelectionAndChangedMark) {
    CComboBox_SelectFavoriteName combo(nullptr, data(), nullptr, "CMB_T013_SelectFavoriteName");
    // Works on the combo's own favourite command, so the list and the combo see the same
    // favourites.
    CDspInfo_SelectFavoriteName info(data(), combo.GetFavoriteCommand());
    ASSERT_TRUE(info.ReloadOptionsIfChanged());
    // The second call finds nothing changed since the first and reports false, so callers can tell
    // whether the list has to be refilled.
    EXPECT_FALSE(info.ReloadOptionsIfChanged());
    // No name yet: the default favourite is chosen and written back.
    EXPECT_FALSE(info.UpdateSelection());
    std::u16string name;
    data()->GetOptionW("FavoriteCurrentSelName", name);
    EXPECT_EQ(name, u"Standard");
    // A name that matches no option selects the first entry.
    data()->SetOptionW("FavoriteCurrentSelName", u"Mine");
    // True means the stored name could stay as it was; false, as above, that it had to be
    // replaced. An unknown name such as "Nobody" also returns true, although the first entry is
    // then selected.
    EXPECT_TRUE(info.UpdateSelection());
    EXPECT_EQ(info.GetOptionDisplayName(info.GetSelection()), u"Mine");
    data()->SetOptionW("FavoriteCurrentSelName", u"Nobody");
    EXPECT_TRUE(info.UpdateSelection());
    EXPECT_EQ(info.GetSelection(), 0u);

    // The mark follows the difference from the selected favourite.
    data()->SetOptionW("FavoriteCurrentSelName", u"Mine");
    // "Mine" holds only Stapling=On, so this matches it and the mark stays off. Quality=Fine then
    // differs from the value a favourite without Quality stands for, and the mark goes on.
    data()->SetOptionString("Stapling", "On");
    EXPECT_FALSE(combo.UpdateChangedMark());
    EXPECT_EQ(Option("IsFavoriteChanged"), "False");
    data()->SetOptionString("Quality", "Fine");
    EXPECT_TRUE(combo.UpdateChangedMark());
    EXPECT_EQ(Option("IsFavoriteChanged"), "True");
}

// The description's text for a header/footer font not yet chosen.
class UnsetFontText : public IResourceHandler {
  public:
    // Apart from the one string id below, the lookups find nothing, so the placeholder text is the
    // only one this handler supplies.
    HMODULE FindModule(const std::u16string&, UINT, LPCWSTR) override { return nullptr; }
    void SetFolder(const std::u16string&) override {}
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn*, UINT id,
                                 std::u16string& text) override {
        if (id != 20540) return false;
        text = u"(default font)";
        return true;
    }
    bool LoadString(const std::u16string&, UINT, std::u16string&) override { return false; }
};

TEST_F(FavoriteComboTest, AnUnsetHeaderFooterFontIsNoChangeFromAFavouriteWithoutOne) {
    UnsetFontText strings;
    // The data manager keeps using this local object until the pointer is cleared at the end of
    // the test, which must happen before `strings` goes out of scope.
    data()->SetResourceHandler(&strings);
    CComboBox_SelectFavoriteName combo(nullptr, data(), nullptr, "CMB_T013_SelectFavoriteName");
    data()->SetOptionW("FavoriteCurrentSelName", u"Mine");
    data()->SetOptionString("Stapling", "On");
    ASSERT_FALSE(combo.UpdateChangedMark());
    // The box shows the description's text for no font: the favourite,
    // which keeps no font, is still what is set.
    ASSERT_EQ(data()->SetOptionW("HFFont", u"(default font)"), S_OK);
    EXPECT_FALSE(combo.UpdateChangedMark());
    EXPECT_EQ(Option("IsFavoriteChanged"), "False");
    // A chosen font is a change.
    ASSERT_EQ(data()->SetOptionW("HFFont", u"Arial"), S_OK);
    EXPECT_TRUE(combo.UpdateChangedMark());
    data()->SetResourceHandler(nullptr);
}

TEST_F(FavoriteComboTest, OnlyTheEditFieldShowsTheChangedMarkCutToTheNameLimit) {
    // Longer than the 32 the model allows, so with the mark set the edit field ends in "every
    // pag".
    const std::u16string longName = u"Stapled and two-sided, every page";  // 34 units
    CUICmd_Favorite store(data());
    ASSERT_TRUE(store.SetOrder(longName));
    CComboBox_SelectFavoriteName combo(nullptr, data(), nullptr, "CMB_T013_SelectFavoriteName");
    combo.Initialize(nullptr);
    CDspInfo* info = combo.GetDspInfo();
    ASSERT_NE(info, nullptr);
    const DWORD row = info->FindOptionByDisplayName(longName);
    // Guards the calls below: a name that is not found would give no valid row.
    ASSERT_LT(row, info->GetOptionCount());
    data()->SetOptionString("IsFavoriteChanged", "True");
    // The second argument tells the edit field (true) from the list (false). The list shows the
    // full name even while the favourite is marked as changed.
    EXPECT_EQ(combo.GetItemDisplayText(row, false), longName);
    // "*MaxLength: 32" bytes; the model has no text for the mark itself.
    EXPECT_EQ(combo.GetItemDisplayText(row, true), longName.substr(0, 32));
    data()->SetOptionString("IsFavoriteChanged", "False");
    // Without the mark the same long name is shown whole, so it is adding the mark that brings the
    // cut.
    EXPECT_EQ(combo.GetItemDisplayText(row, true), longName);
}

TEST_F(FavoriteComboTest, DefaultsButtonEmptiesTheSelectionOutsidePostScript) {
    for (const char* kind : {"PCL", "GWL", "PS"}) {
        data()->SetOptionString("PDLKind", kind);
        // Set anew in each round, because the round before may have emptied it.
        data()->SetOptionW("FavoriteCurrentSelName", u"Mine");
        CButton_DefaultPaperOutput button(nullptr, data(), nullptr, "BTN_T013_Defaults",
                                          "TAB_T013_Basic");
        button.RunDefault();
        std::u16string name;
        data()->GetOptionW("FavoriteCurrentSelName", name);
        EXPECT_EQ(name, std::string(kind) == "PS" ? u"Mine" : u"") << kind;
    }
}

// On a customised driver a favourite cannot move a locked feature, neither
// itself nor through the rules.
const char kLockedFeatures[] = R"(*CustomizedDriver: True
*Feature: Finishing
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *CustomizeFlag: NotChange
    *DefaultOption: None
    *Option: None
    *Option: Saddle
}
)";

// The same set-up on a customised model in which Finishing carries "NotChange". No favourite is
// stored beforehand; the test writes its own after trying single values.
class LockedFavoriteTest : public ::testing::Test {
  protected:
    LockedFavoriteTest() {
        ResetSavableFeatureList();
        fixture_.data()->SetLayoutHandler(&layout_);
        fixture_.data()->SetCstHandler(&engine_);
        PfResetMessageBoxes();
    }
    // Takes the handlers out of the data manager before layout_ and engine_ are destroyed, as
    // fixture_ outlives them both.
    ~LockedFavoriteTest() override {
        ResetSavableFeatureList();
        fixture_.data()->SetCstHandler(nullptr);
        fixture_.data()->SetLayoutHandler(nullptr);
        PfResetMessageBoxes();
    }
    FavoriteFixture fixture_{std::string(kLockedFeatures) + kSelectionFeatures};
    TitleLayout layout_;
    ScriptedEngine engine_;
};

TEST_F(LockedFavoriteTest, LockedFeaturesRefuseWhatWouldMoveThem) {
    IDataMgr* data = fixture_.data();
    // Quality=Fine would make the rules move the locked finishing.
    engine_.answers["Quality"] = {{"Finishing", "Saddle"}};
    // Run in this order on the same settings. A refused value must leave nothing behind: after
    // "Fine" is turned down, "Normal" is still the current Quality and is accepted.
    const struct {
        const char* feature;
        const char* option;
        bool accepted;
    } cases[] = {
        {"Finishing", "None", true},     // the value it is locked to
        {"Finishing", "Saddle", false},  // locked to another
        {"Quality", "Fine", false},      // the rules would move the lock
        {"Quality", "Normal", true},     // the current value
        {"Stapling", "On", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReapplyConstraintsAfterLoad(data, c.feature, c.option), c.accepted)
            << c.feature << c.option;

    CUICmd_Favorite store(data);
    ASSERT_TRUE(store.SetOrder(u"Mine"));
    ASSERT_TRUE(store.SetComment(u"Mine", u"locked"));
    // The store accepts a value for a locked feature; the lock acts only when the favourite is
    // applied.
    ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "Finishing", u"Saddle"));
    ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "Stapling", u"On"));
    CComboBox_SelectFavoriteName combo(nullptr, data, nullptr, "CMB_T013_SelectFavoriteName");
    PfQueueMessageBoxAnswer(IDOK);
    // One locked value makes the whole result Refused, with a single box, yet the favourite's
    // Stapling is still applied and Finishing remains "None".
    EXPECT_EQ(combo.ApplyFavorite(u"Mine"), Result::Refused);
    std::string finishing, stapling;
    data->GetOptionString("Finishing", finishing);
    data->GetOptionString("Stapling", stapling);
    EXPECT_EQ(finishing, "None");
    EXPECT_EQ(stapling, "On");
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

}  // namespace
