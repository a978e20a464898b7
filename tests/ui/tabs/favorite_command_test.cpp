// The favourites store: its creation and upgrade, names and order, values and
// comments of user and built-in favourites, damaged stores, and the readers
// the tabs and messages use.

#include "ui/tabs/favorite_command.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "favorite_test_support.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"

namespace {

using namespace Zqpf;
using favtest::FavoriteFixture;
using favtest::SubKey;
using Names = std::vector<std::u16string>;

// Runs each test against a fresh fixture, so stores don't leak from one test to another. Building
// a CUICmd_Favorite on the fixture's data manager is itself a step under test: its constructor
// creates a missing store, or upgrades one with an older version stamp. The tests then look from
// two sides: Stored asks the command for its list, while Order reads the raw registry text. That
// way a list that looks right over wrong stored orders is noticed.
class FavoriteStoreTest : public ::testing::Test {
  protected:
    // Reading is not free of side effects: GetFavoriteNames also repairs damaged orders in the
    // registry. A test that wants the raw orders as they were written must call Order before it
    // calls Stored.
    Names Stored(CUICmd_Favorite& command) {
        Names names;
        command.GetFavoriteNames(names);
        return names;
    }
    std::u16string Order(const std::u16string& keyPath, const std::u16string& name) {
        std::u16string text;
        if (!SubKey(keyPath, WideToHexText(name)).ReadString(u"Order", text)) return u"<none>";
        return text;
    }
    // A user favourite as the save dialog makes one.
    void Save(CUICmd_Favorite& command, const std::u16string& name) {
        // SetOrder creates the entry and has to come first, because SetComment refuses a name that
        // is not stored yet.
        ASSERT_TRUE(command.SetOrder(name));
        // The comment matters beyond its text: an upgrade drops user favourites that have none.
        ASSERT_TRUE(command.SetComment(name, u"mine"));
    }

    FavoriteFixture fixture_;
};

TEST_F(FavoriteStoreTest, FirstUseCreatesTheStoreWithTheBuiltInFavourites) {
    CUICmd_Favorite command(fixture_.data());
    const std::u16string& path = command.GetKeyPath();
    ASSERT_FALSE(path.empty());
    // 9 is the length of the expected tail, one backslash and eight letters.
    EXPECT_EQ(path.substr(path.size() - 9), u"\\Favorite");
    std::u16string version;
    ASSERT_TRUE(CCurrentUserRegAccess(path).ReadString(u"DriverVersion", version));
    // The constructor stamps the store with this version, and a later command compares against it
    // to decide whether to upgrade.
    EXPECT_EQ(version, u"6.6.7.1");
    EXPECT_EQ(Stored(command), (Names{u"Standard", u"Previous", u"Two-sided"}));
    // Orders count from zero in the sequence of the model's options: Standard 0, Previous 1,
    // Two-sided 2.
    EXPECT_EQ(Order(path, u"Two-sided"), u"2");
    // Sub-keys are the names in hexadecimal, four digits per unit.
    std::vector<std::u16string> subKeys;
    ASSERT_TRUE(CCurrentUserRegAccess(path).EnumSubKeys(subKeys));
    // The key is searched for anywhere in the result, because the order of the sub-keys is not the
    // order of the favourites; that comes from their Order values.
    EXPECT_NE(std::find(subKeys.begin(), subKeys.end(), WideToHexText(u"Standard")), subKeys.end());

    // A second command at the current version changes nothing.
    Save(command, u"Mine");
    // This constructor finds the version it would write itself, so the user favourite "Mine" keeps
    // its place behind the three built-in ones.
    CUICmd_Favorite again(fixture_.data());
    EXPECT_EQ(Stored(again), (Names{u"Standard", u"Previous", u"Two-sided", u"Mine"}));
}

TEST_F(FavoriteStoreTest, OldStoreIsUpgraded) {
    std::u16string path;
    {
        CUICmd_Favorite command(fixture_.data());
        // GetKeyPath returns a reference, and the command ends with this block, so the path is
        // copied for use after it.
        path = command.GetKeyPath();
        Save(command, u"Kept");
        // SetOrder without SetComment leaves an entry that has a place but no comment, which is
        // what the upgrade removes.
        ASSERT_TRUE(command.SetOrder(u"NoComment"));
        // A built-in favourite lost by an older version.
        ASSERT_TRUE(CCurrentUserRegAccess(path).DeleteKey(WideToHexText(u"Previous")));
        // Its orders as that version left them: consistent without it.
        const Names left = {u"Standard", u"Two-sided", u"Kept", u"NoComment"};
        // The four names get 0 to 3 in turn, closing the gap at 1 that deleting "Previous" left.
        // Otherwise the test would mix the upgrade with the repair of damaged orders.
        for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_TRUE(SubKey(path, WideToHexText(left[i]))
                            .WriteString(u"Order", Utf8ToWide(std::to_string(i))));
        }
        // The older stamp is what makes the next constructor upgrade; with the current one left in
        // place it would not.
        ASSERT_TRUE(CCurrentUserRegAccess(path).WriteString(u"DriverVersion", u"6.0"));
    }
    // Traced through: 0 Standard, 1 Two-sided, 2 Kept, 3 NoComment. NoComment goes, the first
    // three stay at 0 to 2, and Previous comes back at 3, although the model lists it second.
    CUICmd_Favorite command(fixture_.data());
    // Uncommented user keys go, the rest renumbered, missing built-ins appended.
    EXPECT_EQ(Stored(command), (Names{u"Standard", u"Two-sided", u"Kept", u"Previous"}));
    EXPECT_EQ(Order(path, u"Kept"), u"2");
    EXPECT_EQ(Order(path, u"NoComment"), u"<none>");
    std::u16string version;
    CCurrentUserRegAccess(path).ReadString(u"DriverVersion", version);
    EXPECT_EQ(version, u"6.6.7.1");
}

TEST_F(FavoriteStoreTest, ANewFavouriteTakesAPlaceAfterEveryOrderInUse) {
    CUICmd_Favorite command(fixture_.data());
    const std::u16string& path = command.GetKeyPath();
    // A store whose orders have a gap (0, 1, 2, then 5): counting the
    // favourites alone would give the new one the place of another.
    Save(command, u"A");
    // A was saved at 3 and moves to 4, so 0, 1, 2 and 4 are in use. Counting the four favourites
    // would give B order 4, which is A's; the highest order plus one gives 5.
    ASSERT_TRUE(SubKey(path, WideToHexText(u"A")).WriteString(u"Order", u"4"));
    Save(command, u"B");
    Save(command, u"C");
    // The raw orders are checked before Stored is called, since reading the list may renumber
    // them.
    EXPECT_EQ(Order(path, u"B"), u"5");
    EXPECT_EQ(Order(path, u"C"), u"6");
    EXPECT_EQ(Stored(command), (Names{u"Standard", u"Previous", u"Two-sided", u"A", u"B", u"C"}));
}

TEST_F(FavoriteStoreTest, NamesOrderDeleteAndRename) {
    CUICmd_Favorite command(fixture_.data());
    const std::u16string& path = command.GetKeyPath();
    EXPECT_FALSE(command.SetOrder(u"Standard"));  // exists already
    Save(command, u"A");
    Save(command, u"B");
    // Three built-in favourites plus A and B.
    EXPECT_EQ(command.GetFavoriteCount(), 5u);
    Names valid;
    command.GetValidFavoriteNames(valid);
    // "Valid" names are the user's own; the built-in ones are left out.
    EXPECT_EQ(valid, (Names{u"A", u"B"}));

    // Deleting the second of four (and more) closes the gap.
    EXPECT_TRUE(command.DeleteFavorite(u"A"));
    // A held 3 and B held 4, so B moves down to 3.
    EXPECT_EQ(Stored(command), (Names{u"Standard", u"Previous", u"Two-sided", u"B"}));
    EXPECT_EQ(Order(path, u"B"), u"3");
    // The name is gone by now, so a second delete reports failure, as does deleting a built-in
    // favourite.
    EXPECT_FALSE(command.DeleteFavorite(u"A"));
    EXPECT_FALSE(command.DeleteFavorite(u"Standard"));

    // A value is stored before the rename so that the checks below can show it moves along with
    // the comment and the order.
    ASSERT_TRUE(command.WriteFavoriteValue(u"B", "Stapling", u"On"));
    EXPECT_TRUE(command.RenameFavorite(u"B", u"C"));
    EXPECT_FALSE(command.FavoriteExists(u"B"));
    std::u16string value, comment;
    bool usedDefault = true;
    // "On" differs from Stapling's default "Off", so this result can't come from a fallback to the
    // default.
    EXPECT_TRUE(command.LoadFavorite(u"C", "Stapling", value, usedDefault));
    EXPECT_EQ(value, u"On");
    EXPECT_TRUE(command.GetComment(u"C", comment));
    EXPECT_EQ(comment, u"mine");
    EXPECT_EQ(Order(path, u"C"), u"3");
    // Refused: built-in source, existing target, missing source.
    EXPECT_FALSE(command.RenameFavorite(u"Previous", u"D"));
    EXPECT_FALSE(command.RenameFavorite(u"C", u"Standard"));
    EXPECT_FALSE(command.RenameFavorite(u"Z", u"D"));

    // The list must name each stored favourite exactly once, but built-in ones may move too: here
    // "Standard" goes from first to last.
    EXPECT_TRUE(command.ReorderFavorites({u"C", u"Two-sided", u"Previous", u"Standard"}));
    EXPECT_EQ(Stored(command), (Names{u"C", u"Two-sided", u"Previous", u"Standard"}));
    // Three names for four favourites: "Standard" is missing, so the call is refused.
    EXPECT_FALSE(command.ReorderFavorites({u"C", u"Two-sided", u"Previous"}));
    // A name twice would lose another favourite from the list.
    EXPECT_FALSE(command.ReorderFavorites({u"C", u"C", u"Previous", u"Standard"}));
    // Neither refused call has changed the earlier order.
    EXPECT_EQ(Stored(command), (Names{u"C", u"Two-sided", u"Previous", u"Standard"}));
}

TEST_F(FavoriteStoreTest, ValuesOfUserFavourites) {
    CUICmd_Favorite command(fixture_.data());
    Save(command, u"Mine");
    std::u16string value = u"untouched";
    bool usedDefault = false;
    // Nothing stored yet: the default, flagged.
    EXPECT_FALSE(command.LoadFavorite(u"Mine", "Quality", value, usedDefault));
    EXPECT_EQ(value, u"Normal");
    EXPECT_TRUE(usedDefault);

    ASSERT_TRUE(command.WriteFavoriteValue(u"Mine", "Quality", u"Fine"));
    ASSERT_TRUE(command.WriteFavoriteValue(u"Mine", "Stapling", u"On"));
    EXPECT_TRUE(command.LoadFavorite(u"Mine", "Quality", value, usedDefault));
    EXPECT_EQ(value, u"Fine");
    EXPECT_FALSE(usedDefault);
    std::vector<std::string> features;
    // Lists the stored features alone; the entry's order and comment don't appear among them.
    ASSERT_TRUE(command.GetFavoriteFeatures(u"Mine", features));
    // Sorted first because the sequence in which features are listed is not part of what is
    // tested.
    std::sort(features.begin(), features.end());
    EXPECT_EQ(features, (std::vector<std::string>{"Quality", "Stapling"}));

    // Writing the default removes the value.
    EXPECT_TRUE(command.WriteFavoriteValue(u"Mine", "Quality", u"Normal"));
    EXPECT_FALSE(command.LoadFavorite(u"Mine", "Quality", value, usedDefault));
    EXPECT_TRUE(usedDefault);

    EXPECT_TRUE(command.DeleteFavoriteValues(u"Mine"));
    ASSERT_TRUE(command.GetFavoriteFeatures(u"Mine", features));
    EXPECT_TRUE(features.empty());
    EXPECT_TRUE(command.HasComment(u"Mine"));  // comment and order stay

    // A name that is not stored: false, nothing written, outputs untouched.
    value = u"untouched";
    // The flag is true from the load above, so it is reset to show that the next call leaves it
    // alone.
    usedDefault = false;
    // Differs from a stored favourite without the value: both return false, but an unknown name
    // gets no default either.
    EXPECT_FALSE(command.LoadFavorite(u"Nobody", "Quality", value, usedDefault));
    EXPECT_EQ(value, u"untouched");
    EXPECT_FALSE(usedDefault);
    EXPECT_FALSE(command.WriteFavoriteValue(u"Nobody", "Quality", u"Fine"));
    EXPECT_FALSE(command.SetComment(u"Nobody", u"x"));
    EXPECT_FALSE(command.FavoriteExists(u"Nobody"));
}

TEST_F(FavoriteStoreTest, BuiltInFavouritesReadTheDescription) {
    CUICmd_Favorite command(fixture_.data());
    EXPECT_TRUE(command.IsDefaultFavorite(u"Two-sided"));
    EXPECT_EQ(command.GetPreviousName(), u"Previous");
    std::string option;
    EXPECT_TRUE(command.GetDefaultFavoriteOption(u"Two-sided", option));
    // The display name "Two-sided" leads to the option keyword "TwoSidedSet"; the registry uses
    // the former and the model the latter.
    EXPECT_EQ(option, "TwoSidedSet");

    std::u16string value, comment;
    // Starts as true, so that the false below must have been written by the call.
    bool usedDefault = true;
    // The value comes from the "*Stapling: On" line inside the option's block in the model, not
    // from the registry, and still counts as a found value.
    EXPECT_TRUE(command.LoadFavorite(u"Two-sided", "Stapling", value, usedDefault));
    EXPECT_EQ(value, u"On");
    EXPECT_FALSE(usedDefault);
    std::vector<std::string> features;
    ASSERT_TRUE(command.GetFavoriteFeatures(u"Two-sided", features));
    // The *Name and *Comment lines of the option are not reported as features.
    EXPECT_EQ(features, std::vector<std::string>{"Stapling"});
    EXPECT_TRUE(command.GetComment(u"Two-sided", comment));
    EXPECT_EQ(comment, u"Saves paper");
    // HasComment looks for a stored comment, while GetComment also returns the description's text.
    // For a built-in favourite the two therefore disagree.
    EXPECT_FALSE(command.HasComment(u"Two-sided"));

    // Built-in favourites take no values or comment, except "Previous"'s values.
    EXPECT_FALSE(command.WriteFavoriteValue(u"Two-sided", "Quality", u"Fine"));
    EXPECT_FALSE(command.SetComment(u"Two-sided", u"x"));
    EXPECT_FALSE(command.SetComment(u"Previous", u"x"));
    // "Previous" takes values like a user favourite, yet its comment still comes from the
    // description.
    EXPECT_TRUE(command.WriteFavoriteValue(u"Previous", "Quality", u"Fine"));
    EXPECT_TRUE(command.LoadFavorite(u"Previous", "Quality", value, usedDefault));
    EXPECT_EQ(value, u"Fine");
    EXPECT_TRUE(command.GetComment(u"Previous", comment));
    EXPECT_EQ(comment, u"Last used");
    EXPECT_TRUE(command.WritePaperSizeValue(u"Previous", "PaperSize", u"A4"));
    std::u16string form;
    // WritePaperSizeValue also leaves the form's name in SelectedFormName, in the same sub-key, so
    // one call changes more than the named feature.
    SubKey(command.GetKeyPath(), WideToHexText(u"Previous")).ReadString(u"SelectedFormName", form);
    EXPECT_EQ(form, u"A4");
}

TEST(FavoriteCustomized, OnlyStandardAndPreviousAreBuiltIn) {
    // The prefix goes ahead of the usual model. The option "TwoSidedSet" is still described, but
    // with this line "Two-sided" no longer counts as a built-in favourite.
    FavoriteFixture fixture("*CustomizedDriver: True\n");
    CUICmd_Favorite command(fixture.data());
    Names names;
    command.GetFavoriteNames(names);
    EXPECT_EQ(names, (Names{u"Standard", u"Previous"}));
    EXPECT_FALSE(command.IsDefaultFavorite(u"Two-sided"));
}

TEST_F(FavoriteStoreTest, DamagedStoresAreReadSafely) {
    std::u16string path;
    {
        CUICmd_Favorite command(fixture_.data());
        path = command.GetKeyPath();
        Save(command, u"Mine");
        // A key that is no favourite's name: not shown, not a crash.
        ASSERT_TRUE(SubKey(path, u"zz!").WriteString(u"Order", u"1"));
        Names names;
        command.GetFavoriteNames(names);
        // The stray key claims order 1, the place of "Previous", and still costs no real favourite
        // its entry.
        EXPECT_EQ(std::count(names.begin(), names.end(), u"Mine"), 1);
        // A sub-key that can't be turned back into a name must not appear as an empty one.
        EXPECT_EQ(std::count(names.begin(), names.end(), u""), 0);
    }
    // An order beyond the list, or one another favourite holds, loses
    // nothing: the bad entries go to the end and every order is repaired.
    ASSERT_TRUE(SubKey(path, WideToHexText(u"Mine")).WriteString(u"Order", u"0x40"));
    {
        CUICmd_Favorite command(fixture_.data());
        Save(command, u"Other");
        // Order 1 belongs to "Previous", so two favourites now claim the same place.
        ASSERT_TRUE(SubKey(path, WideToHexText(u"Other")).WriteString(u"Order", u"1"));
    }
    CUICmd_Favorite command(fixture_.data());
    Names names;
    command.GetFavoriteNames(names);
    // Three built-in favourites, "Mine" and "Other"; the "zz!" key is not counted.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], u"Standard");
    // Index 1 is not checked by name, because "Previous" and "Other" both claim it. Standard and
    // Two-sided have undisputed orders and keep 0 and 2.
    EXPECT_EQ(names[2], u"Two-sided");
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Mine"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Other"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Previous"), 1);
    // After the reading above, the stored orders must be 0 to 4 in the sequence of the returned
    // list, which shows that the repair was written back and not just applied in memory.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Order(path, names[i]), Utf8ToWide(std::to_string(i)));
    EXPECT_TRUE(command.FavoriteExists(u"Mine"));
    EXPECT_TRUE(command.HasComment(u"Mine"));
    // A second reading finds the store repaired and gives the same list.
    Names again;
    command.GetFavoriteNames(again);
    EXPECT_EQ(again, names);
}

TEST_F(FavoriteStoreTest, ADeleteOrRenameThatFailsIsReportedAndChangesNothing) {
    CUICmd_Favorite command(fixture_.data());
    const std::u16string& path = command.GetKeyPath();
    Save(command, u"A");
    Save(command, u"B");
    // A key with a key under it cannot be deleted.
    ASSERT_TRUE(CCurrentUserRegAccess(path + u"\\" + WideToHexText(u"A") + u"\\Extra")
                    .WriteString(u"x", u"y"));
    EXPECT_FALSE(command.DeleteFavorite(u"A"));
    EXPECT_TRUE(command.FavoriteExists(u"A"));
    // A failed delete must not renumber: B would move to 3 while A still holds it.
    EXPECT_EQ(Order(path, u"A"), u"3");
    EXPECT_EQ(Order(path, u"B"), u"4");
    // A rename whose old key cannot go leaves no second copy behind.
    EXPECT_FALSE(command.RenameFavorite(u"A", u"A2"));
    EXPECT_TRUE(command.FavoriteExists(u"A"));
    EXPECT_FALSE(command.FavoriteExists(u"A2"));
}

TEST_F(FavoriteStoreTest, NamesBeyondTheBasicPlaneUseTheirUnits) {
    CUICmd_Favorite command(fixture_.data());
    // One character but two UTF-16 units: 0x1D11E less 0x10000 is 0xD11E, which splits into d834
    // and dd1e. The key name therefore has eight digits.
    const std::u16string clef = u"\U0001D11E";
    ASSERT_TRUE(command.SetOrder(u"x"));
    ASSERT_TRUE(command.SetOrder(clef));
    // "x" is 0x78, padded to four digits; without padding the units of a longer name could not be
    // told apart.
    EXPECT_TRUE(CCurrentUserRegAccess(command.GetKeyPath() + u"\\0078").KeyExists());
    EXPECT_TRUE(CCurrentUserRegAccess(command.GetKeyPath() + u"\\d834dd1e").KeyExists());
    EXPECT_TRUE(command.FavoriteExists(clef));
}

TEST_F(FavoriteStoreTest, SavableFeatures) {
    CUICmd_Favorite command(fixture_.data());
    const std::vector<std::string>& savable = command.GetSavableFeatures();
    auto has = [&](const char* f) {
        return std::find(savable.begin(), savable.end(), f) != savable.end();
    };
    EXPECT_TRUE(has("Stapling"));
    EXPECT_TRUE(has("Quality"));
    EXPECT_TRUE(has("Booklet"));     // temporary, but kept
    EXPECT_FALSE(has("Scratch"));    // temporary
    EXPECT_FALSE(has("Installed"));  // printer property
    EXPECT_FALSE(has("Outside"));    // kept by another program
    // Sealwise is declared PRINTERDATA just as Stapling is, so the data type alone does not make a
    // feature savable.
    EXPECT_FALSE(has("Sealwise"));

    // These names are not in the test's model: the free function judges by name, without a data
    // manager.
    for (const char* feature : {"DocProp", "PrintPositionBitmap", "PJLOutputBin",
                                "OpenAdvancedPaperSelection", "PageLayout_Poster"}) {
        EXPECT_FALSE(IsSavableFavoriteFeature(feature)) << feature;
    }
    EXPECT_TRUE(IsSavableFavoriteFeature("Stapling"));
}

TEST_F(FavoriteStoreTest, ReadersForTabsAndMessages) {
    {
        CUICmd_Favorite command(fixture_.data());
        Save(command, u"Mine");
        ASSERT_TRUE(command.WriteFavoriteValue(u"Mine", "Quality", u"Fine"));
    }
    // This reader needs just the printer handle, no data manager or command, and finds the same
    // store.
    CFavoriteRegInfo info = LoadFavoriteRegInfo(fixture_.printer());
    ASSERT_EQ(info.GetNames().size(), 4u);
    // Index 3 is "Mine", the last of four. Index 4 is the first one past the end and gives an
    // empty name instead of failing.
    EXPECT_FALSE(info.GetName(3).empty());
    EXPECT_EQ(info.GetName(4), u"");
    EXPECT_EQ(info.GetName(1000), u"");

    CFavoriteFromReg reader(u"Mine", fixture_.data());
    std::u16string value = u"x";
    // Unlike LoadFavorite, this reader does not fall back to the model's default: a value that is
    // not stored gives false and empties the output.
    EXPECT_FALSE(reader.ReadValue("Stapling", value));
    EXPECT_EQ(value, u"");
    EXPECT_TRUE(reader.ReadValue("Quality", value));
    EXPECT_EQ(value, u"Fine");
    EXPECT_TRUE(reader.DeleteValue("Quality"));
    EXPECT_FALSE(reader.ReadValue("Quality", value));
}

// A source that holds the header and footer values of a test.
class MapSource : public IFavoriteInterfaceForCstMsg {
  public:
    std::map<std::string, std::u16string> values;
    // A missing feature leaves `value` as it was, whereas CFavoriteFromReg empties it.
    bool ReadValue(const std::string& feature, std::u16string& value) override {
        auto it = values.find(feature);
        if (it == values.end()) return false;
        value = it->second;
        return true;
    }
    bool DeleteValue(const std::string& feature) override { return values.erase(feature) > 0; }
};

TEST_F(FavoriteStoreTest, HeaderFooterOnlyWhileEnabled) {
    CUICmd_Favorite command(fixture_.data());
    MapSource source;
    // The source does hold values, so the untouched results below come from the model and not from
    // an empty source.
    source.values["HFUserNameToPrint"] = u"On";
    source.values["HFFont"] = u"Serif";
    CFinalSolutionsInfo solutions;
    std::vector<std::string> touched;
    bool changed = false;
    // The model has no "IsEnableChangeHF": nothing happens.
    command.MergeHeaderFooter(source, solutions, touched, changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(touched.empty());
    EXPECT_TRUE(solutions.GetList().empty());
    std::vector<std::string> features = {"HFFont", "Quality"};
    // Without the enabling feature in the model there is nothing to exclude, so the call succeeds
    // and both entries stay, "HFFont" included.
    EXPECT_TRUE(command.ExcludeHeaderFooterFeatures(features));
    EXPECT_EQ(features.size(), 2u);
}

}  // namespace

namespace {

constexpr char kSecretFeature[] = R"(*Feature: Passcode
{
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(9)
    *Security: Encrypt
    *DefaultOption: ""
}
)";

// The registry holds favourites in the clear: a secret is never saved into
// one, and one an older driver saved there is taken out.
TEST(FavoriteSecretsTest, ASecretIsNeverSavedAndOneAnOlderDriverSavedIsTakenOut) {
    // The savable list outlives a command and its fixture. It must be dropped before a model with
    // another feature is loaded, and again at the end so that later tests don't inherit this
    // one's.
    ResetSavableFeatureList();
    FavoriteFixture fixture(kSecretFeature);
    std::u16string path;
    {
        CUICmd_Favorite command(fixture.data());
        path = command.GetKeyPath();
        const std::vector<std::string>& savable = command.GetSavableFeatures();
        EXPECT_EQ(std::find(savable.begin(), savable.end(), "Passcode"), savable.end());
        EXPECT_NE(std::find(savable.begin(), savable.end(), "Quality"), savable.end());
        ASSERT_TRUE(command.SetOrder(u"Mine"));
        // Returns true although nothing is stored, so a caller saving a whole set of features does
        // not see an error. The registry read below is what shows that the value was left out.
        EXPECT_TRUE(command.WriteFavoriteValue(u"Mine", "Passcode", u"48151623"));
        ASSERT_TRUE(command.WriteFavoriteValue(u"Mine", "Quality", u"Fine"));
    }
    std::u16string text;
    EXPECT_FALSE(SubKey(path, WideToHexText(u"Mine")).ReadString(u"Passcode", text));
    // Written straight to the registry, past the command, to stand for what an older driver left.
    ASSERT_TRUE(SubKey(path, WideToHexText(u"Mine")).WriteString(u"Passcode", u"48151623"));

    // The version stamp is already current here, so taking the value out does not depend on an
    // upgrade. The other value, "Quality", must survive.
    CUICmd_Favorite next(fixture.data());
    EXPECT_FALSE(SubKey(path, WideToHexText(u"Mine")).ReadString(u"Passcode", text));
    EXPECT_TRUE(SubKey(path, WideToHexText(u"Mine")).ReadString(u"Quality", text));
    EXPECT_EQ(text, u"Fine");
    ResetSavableFeatureList();
}

}  // namespace
