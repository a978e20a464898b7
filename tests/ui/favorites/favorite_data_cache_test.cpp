// The edit dialog's working copy of the favourites: what it loads, the
// operations its controls run (rename, move, delete, import, export), the
// states of its controls, and what the store holds after OK or Cancel.

#include "ui/favorites/favorite_data_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "favorites_support.h"
#include "framework/base/text_helpers.h"

namespace {

using namespace Zqpf;
using favfile::FileFor;
using Names = std::vector<std::u16string>;
using Settings = std::map<std::string, std::u16string>;

const Names kBuiltIn = {u"Standard", u"Previous", u"Two-sided"};

// Seeds a store with two user favourites, then lets each test build its own cache on it. The
// helpers that check the store go through a fresh CUICmd_Favorite and never through the cache, so
// a test can tell an edit held in the working copy from one that has been written.
class FavoriteCacheTest : public ::testing::Test {
  protected:
    // User favourites "A" (Quality Fine) and "B" (Stapling On) after the
    // built-in ones.
    void SetUp() override {
        CUICmd_Favorite command(fixture_.data());
        // The three built-in favourites come first, so "A" ends up at index 3 and "B" at index 4.
        // Tests use these numbers directly; another favourite seeded here would shift the expected
        // indexes and counts.
        for (const auto& [name, feature, value] :
             {std::tuple{u"A", "Quality", u"Fine"}, std::tuple{u"B", "Stapling", u"On"}}) {
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
            // half-filled store.
            ASSERT_TRUE(command.SetOrder(name));
            ASSERT_TRUE(command.SetComment(name, std::u16string(u"about ") + name));
            ASSERT_TRUE(command.WriteFavoriteValue(name, feature, value));
        }
    }
    static Names NamesOf(const CFavoriteDataCache& cache) {
        Names names;
        cache.CollectNames(names);
        return names;
    }
    Names Stored() {
        Names names;
        CUICmd_Favorite(fixture_.data()).GetFavoriteNames(names);
        return names;
    }
    Settings StoredValues(const std::u16string& name) {
        CUICmd_Favorite command(fixture_.data());
        std::vector<std::string> features;
        command.GetFavoriteFeatures(name, features);
        Settings values;
        for (const std::string& feature : features) {
            bool usedDefault = false;
            // values[feature] creates the map entry before the load, so every feature the store
            // lists shows up, even with an empty value. Comparing the whole map therefore checks
            // both which features are stored and what they hold.
            command.LoadFavorite(name, feature, values[feature], usedDefault);
        }
        return values;
    }
    std::u16string Comment(const std::u16string& name) {
        std::u16string comment;
        CUICmd_Favorite(fixture_.data()).GetComment(name, comment);
        return comment;
    }
    // A file named `name` with the given settings lines.
    FavoriteImportResult Import(CFavoriteDataCache& cache, const std::string& name,
                                const std::string& settings = "[Quality]\r\nKeyword=Fine\r\n") {
        // The same file is overwritten on each call, so an import sees only the settings passed to
        // it. Without a third argument the favourite holds Quality=Fine.
        fixture_.WriteFile(
            "in.kfv",
            FileFor("Sel Name=" + name + "\r\n[Sel Comment]\r\nString1=imported\r\n" + settings));
        return cache.ImportFile(favfile::Fixture::Path("in.kfv"));
    }
    void Select(CFavoriteDataCache& cache, const std::u16string& name) {
        cache.SetCurrentIndex(cache.FindIndex(name));
        // FindIndex answers 0 for an unknown name, so without this check a misspelt name would
        // quietly select the first entry. The assertion leaves only this helper; the calling test
        // carries on.
        ASSERT_EQ(cache.GetEntry(static_cast<size_t>(cache.GetCurrentIndex()))->name, name);
    }

    favfile::Fixture fixture_;
};

TEST_F(FavoriteCacheTest, LoadsTheStoreInOrderAndOpensOnTheLastChosen) {
    {
        CFavoriteDataCache cache(fixture_.data());
        EXPECT_EQ(NamesOf(cache), (Names{u"Standard", u"Previous", u"Two-sided", u"A", u"B"}));
        EXPECT_EQ(cache.GetEntry(3)->comment, u"about A");
        EXPECT_EQ(cache.GetEntry(0)->comment, u"Factory settings");
        EXPECT_TRUE(cache.GetEntry(4)->fromStore);
        EXPECT_EQ(cache.GetCurrentIndex(), 0);
        EXPECT_EQ(cache.FindIndex(u"B"), 4);
        // An unknown name gives the same answer as the first entry, so only Contains can tell the
        // two apart.
        EXPECT_EQ(cache.FindIndex(u"none"), 0);
        // Names are matched case-sensitively: "A" is in the list, "a" is not.
        EXPECT_FALSE(cache.Contains(u"a"));
    }
    ASSERT_EQ(fixture_.data()->SetOptionW("FavoriteCurrentSelName", u"B"), S_OK);
    {
        // The sheet changed since: the list opens at the top.
        CFavoriteDataCache cache(fixture_.data());
        EXPECT_EQ(cache.GetCurrentIndex(), 0);
    }
    // The remembered name has been "B" all along; only this flag decides whether a new cache opens
    // on it (index 4) or at the top.
    ASSERT_EQ(fixture_.data()->SetOptionString("IsFavoriteChanged", "False"), S_OK);
    CFavoriteDataCache cache(fixture_.data());
    EXPECT_EQ(cache.GetCurrentIndex(), 4);
}

TEST_F(FavoriteCacheTest, ValuesOfStoredBuiltInAndImportedEntries) {
    CFavoriteDataCache cache(fixture_.data());
    std::u16string value;
    bool isDefault = false;
    Select(cache, u"A");
    ASSERT_TRUE(cache.GetValue("Quality", value, isDefault));
    EXPECT_EQ(value, u"Fine");
    EXPECT_FALSE(isDefault);
    // "A" stores only Quality, so Stapling comes back as its default, with isDefault set.
    // GetEntrySettings below leaves such features out and returns just what the favourite itself
    // holds.
    ASSERT_TRUE(cache.GetValue("Stapling", value, isDefault));
    EXPECT_EQ(value, u"Off");
    EXPECT_TRUE(isDefault);
    Settings settings;
    ASSERT_TRUE(cache.GetEntrySettings(settings));
    EXPECT_EQ(settings, (Settings{{"Quality", u"Fine"}}));

    // A built-in favourite's values are its option's attributes.
    Select(cache, u"Two-sided");
    ASSERT_TRUE(cache.GetValue("Stapling", value, isDefault));
    EXPECT_EQ(value, u"On");
    EXPECT_FALSE(isDefault);

    // An external feature shows the sheet's current option.
    ASSERT_TRUE(cache.GetValue("Outside", value, isDefault));
    EXPECT_EQ(value, u"X");
    EXPECT_TRUE(isDefault);
    EXPECT_TRUE(cache.IsExternalFeature("Outside"));
    EXPECT_FALSE(cache.IsExternalFeature("Quality"));

    // An imported favourite reads its own values, even under a stored name.
    ASSERT_EQ(Import(cache, "A", "[Stapling]\r\nKeyword=On\r\n"), FavoriteImportResult::NameTaken);
    // A NameTaken import becomes the current entry, so these reads reach the duplicate without a
    // Select.
    ASSERT_TRUE(cache.GetValue("Stapling", value, isDefault));
    EXPECT_EQ(value, u"On");
    EXPECT_FALSE(isDefault);
    ASSERT_TRUE(cache.GetValue("Quality", value, isDefault));
    // The stored "A" has Fine here. Getting the default shows that an imported entry does not fall
    // back on the stored favourite of the same name.
    EXPECT_EQ(value, u"Normal");
    EXPECT_TRUE(isDefault);
    // The map still holds Quality from the earlier call; the exact match below shows that its
    // contents are replaced, not merged.
    ASSERT_TRUE(cache.GetEntrySettings(settings));
    EXPECT_EQ(settings, (Settings{{"Stapling", u"On"}}));

    // An index past the end is not clamped to a real entry. The value calls report failure
    // instead.
    cache.SetCurrentIndex(99);
    EXPECT_FALSE(cache.GetValue("Quality", value, isDefault));
    EXPECT_FALSE(cache.GetEntrySettings(settings));
}

TEST_F(FavoriteCacheTest, JoinFeatureNumbersSkipsZerosAndMissingValues) {
    CFavoriteDataCache cache(fixture_.data());
    ASSERT_EQ(
        Import(cache, "Num", "[N1]\r\nKeyword=0x10\r\n[N2]\r\nKeyword=0\r\n[N3]\r\nKeyword=5\r\n"),
        FavoriteImportResult::Added);
    // An import that returns Added leaves the current entry alone, so the new favourite must be
    // selected before its values are read.
    Select(cache, u"Num");
    std::u16string text = u"stale";
    // The numbers follow the order of the list passed in, not that of the file: N3 gives 5, N2 is
    // 0 and is skipped, N1 is hexadecimal 0x10 and is printed as 16, and Absent has no value.
    JoinFeatureNumbers(text, {"N3", "N2", "N1", "Absent"}, cache);
    EXPECT_EQ(text, u"5,16");
    // With nothing left to join, the text is emptied and does not keep the earlier "5,16".
    JoinFeatureNumbers(text, {"N2", "Absent"}, cache);
    EXPECT_EQ(text, u"");
}

TEST_F(FavoriteCacheTest, ImportAddsAtTheEndAndATakenNameBecomesCurrent) {
    CFavoriteDataCache cache(fixture_.data());
    Select(cache, u"A");
    std::vector<std::u16string> resolved;
    fixture_.WriteFile("in.kfv", FileFor("Sel Name=New\r\n[Quality]\r\nKeyword=Fine\r\n"));
    EXPECT_EQ(cache.ImportFile(favfile::Fixture::Path("in.kfv"),
                               [&](FavoriteEntry& entry) { resolved.push_back(entry.name); }),
              FavoriteImportResult::Added);
    // The callback runs once for the accepted import and gets the entry with its name already read
    // from the file.
    EXPECT_EQ(resolved, Names{u"New"});
    ASSERT_EQ(cache.GetCount(), 6u);
    // "A" is still current: the new entry went to index 5, behind everything else, and did not
    // take the selection.
    EXPECT_EQ(cache.GetCurrentIndex(), 3);
    EXPECT_FALSE(cache.GetEntry(5)->fromStore);

    // Refused: another driver, a file that cannot be read whole.
    fixture_.WriteFile("other.kfv", "[Header]\r\nModel Name=Other\r\nSel Name=O\r\n");
    EXPECT_EQ(cache.ImportFile(favfile::Fixture::Path("other.kfv")), FavoriteImportResult::Refused);
    // The Quality section has no Keyword line, which is enough to refuse the whole file; no
    // partial entry is added.
    fixture_.WriteFile("bad.kfv", FileFor("Sel Name=Bad\r\n[Quality]\r\n"));
    EXPECT_EQ(cache.ImportFile(favfile::Fixture::Path("bad.kfv")), FavoriteImportResult::Refused);
    EXPECT_EQ(cache.GetCount(), 6u);

    // The same name again: added unresolved and shown, for a new name.
    EXPECT_EQ(Import(cache, "New"), FavoriteImportResult::NameTaken);
    EXPECT_EQ(cache.GetCurrentIndex(), 6);
    EXPECT_TRUE(cache.IsNameUsedByOther(u"New"));
    EXPECT_EQ(cache.GetEntry(6)->comment, u"imported");

    // Four user favourites: as many as "SelectFavoriteName" has options.
    EXPECT_EQ(cache.GetFeatureState("OpenFavoriteFileRead"), kFavoriteStateDisabled);
    // The limit counts "A", "B" and both entries called "New", so an unresolved duplicate uses up
    // a place too. The list stays at three built-in and four user favourites.
    EXPECT_EQ(Import(cache, "Fifth"), FavoriteImportResult::Refused);
    EXPECT_EQ(cache.GetCount(), 7u);
}

TEST_F(FavoriteCacheTest, ControlStatesFollowTheCurrentEntry) {
    // One user favourite; "SelectFavoriteName" allows four.
    {
        CUICmd_Favorite command(fixture_.data());
        // Deleted in the store before the cache loads, which makes "A" the last entry, so its down
        // button can be tested.
        ASSERT_TRUE(command.DeleteFavorite(u"B"));
    }
    CFavoriteDataCache cache(fixture_.data());
    const char* edits[] = {"FavoriteNameEdit", "FavoriteCommentEdit", "FavoriteDelete",
                           "OpenFavoriteFileSave"};
    struct Case {
        const char16_t* current;
        LONG edit, up, down;
    };
    // Two separate rules meet in this table. The edit controls depend on whether the entry is the
    // user's own, while up and down depend only on its position: "Previous" cannot be edited but
    // can move both ways.
    const Case cases[] = {
        {u"Standard", kFavoriteStateDisabled, kFavoriteStateDisabled, kFavoriteStateEnabled},
        {u"Previous", kFavoriteStateDisabled, kFavoriteStateEnabled, kFavoriteStateEnabled},
        {u"A", kFavoriteStateEnabled, kFavoriteStateEnabled, kFavoriteStateDisabled},
    };
    for (const Case& c : cases) {
        Select(cache, c.current);
        for (const char* feature : edits) {
            EXPECT_EQ(cache.GetFeatureState(feature), c.edit) << feature;
        }
        EXPECT_EQ(cache.GetFeatureState("FavoriteUp"), c.up);
        EXPECT_EQ(cache.GetFeatureState("FavoriteDown"), c.down);
        EXPECT_EQ(cache.GetFeatureState("Quality"), kFavoriteStateEnabled);
    }
    EXPECT_EQ(cache.GetFeatureState("OpenFavoriteFileRead"), kFavoriteStateEnabled);
    // An imported favourite under a built-in name is the user's: it can be
    // renamed and deleted.
    ASSERT_EQ(Import(cache, "Standard"), FavoriteImportResult::NameTaken);
    EXPECT_EQ(cache.GetFeatureState("FavoriteNameEdit"), kFavoriteStateEnabled);
    EXPECT_EQ(cache.GetFeatureState("FavoriteDelete"), kFavoriteStateEnabled);
    // This makes three user favourites ("A", the imported "Standard" and "X"), so one more still
    // fits. "Y" is the fourth and disables the import control.
    ASSERT_EQ(Import(cache, "X"), FavoriteImportResult::Added);
    EXPECT_EQ(cache.GetFeatureState("OpenFavoriteFileRead"), kFavoriteStateEnabled);
    ASSERT_EQ(Import(cache, "Y"), FavoriteImportResult::Added);
    EXPECT_EQ(cache.GetFeatureState("OpenFavoriteFileRead"), kFavoriteStateDisabled);
}

TEST_F(FavoriteCacheTest, RenameAndMoveRules) {
    CFavoriteDataCache cache(fixture_.data());
    Select(cache, u"A");
    EXPECT_FALSE(cache.RenameCurrent(u"B"));
    EXPECT_FALSE(cache.RenameCurrent(u"Standard"));
    EXPECT_TRUE(cache.RenameCurrent(u"C"));
    EXPECT_TRUE(cache.SetCurrentComment(u"new words"));
    // The entry remembers the name the store knows it by, so a later delete or commit can still
    // find the stored favourite after a rename.
    EXPECT_EQ(cache.GetEntry(3)->storedName, u"A");
    EXPECT_TRUE(cache.MoveCurrentDown());
    EXPECT_EQ(cache.GetCurrentIndex(), 4);
    EXPECT_FALSE(cache.MoveCurrentDown());
    // From index 4 the two moves lead to 3 and then 2, past "Two-sided": user favourites may stand
    // between built-in ones.
    EXPECT_TRUE(cache.MoveCurrentUp());
    EXPECT_TRUE(cache.MoveCurrentUp());
    EXPECT_EQ(NamesOf(cache), (Names{u"Standard", u"Previous", u"C", u"Two-sided", u"B"}));

    // Built-in favourites move but keep their names and comments.
    Select(cache, u"Standard");
    EXPECT_FALSE(cache.MoveCurrentUp());
    EXPECT_FALSE(cache.RenameCurrent(u"Mine"));
    EXPECT_FALSE(cache.SetCurrentComment(u"x"));
    EXPECT_TRUE(cache.MoveCurrentDown());

    // A duplicate stays where it is until it has a name of its own.
    ASSERT_EQ(Import(cache, "B"), FavoriteImportResult::NameTaken);
    EXPECT_FALSE(cache.MoveCurrentUp());
    EXPECT_FALSE(cache.RenameCurrent(u"C"));
    EXPECT_TRUE(cache.RenameCurrent(u"D"));
    EXPECT_TRUE(cache.MoveCurrentUp());
    // Nothing of this reached the store.
    EXPECT_EQ(Stored(), (Names{u"Standard", u"Previous", u"Two-sided", u"A", u"B"}));
}

TEST_F(FavoriteCacheTest, DeleteReachesTheStoreAtOnceAndOnlyForItsOwnFavourite) {
    // Set before the cache exists, so that the test can see the sheet's choice change when this
    // favourite is deleted.
    ASSERT_EQ(fixture_.data()->SetOptionW("FavoriteCurrentSelName", u"A"), S_OK);
    {
        CFavoriteDataCache cache(fixture_.data());
        // A built-in favourite is not deleted.
        Select(cache, u"Two-sided");
        // The call returns true although the list keeps its five entries, so the result does not
        // tell whether an entry was removed.
        EXPECT_TRUE(cache.DeleteCurrent());
        EXPECT_EQ(cache.GetCount(), 5u);

        // An imported duplicate goes alone; the stored "B" stays.
        ASSERT_EQ(Import(cache, "B"), FavoriteImportResult::NameTaken);
        EXPECT_TRUE(cache.DeleteCurrent());
        EXPECT_EQ(NamesOf(cache), (Names{u"Standard", u"Previous", u"Two-sided", u"A", u"B"}));
        EXPECT_EQ(StoredValues(u"B"), (Settings{{"Stapling", u"On"}}));

        // A stored favourite, even while renamed, is deleted from the store;
        // the sheet's choice falls back to the default favourite.
        Select(cache, u"A");
        ASSERT_TRUE(cache.RenameCurrent(u"Renamed"));
        EXPECT_TRUE(cache.DeleteCurrent());
        EXPECT_EQ(cache.GetCurrentIndex(), 0);
        EXPECT_EQ(NamesOf(cache), (Names{u"Standard", u"Previous", u"Two-sided", u"B"}));
        std::u16string selected;
        ASSERT_EQ(fixture_.data()->GetOptionW("FavoriteCurrentSelName", selected), S_OK);
        EXPECT_EQ(selected, u"Standard");
        // Cancel: no commit.
    }
    // The cache went away without a commit, yet "A" is gone: unlike renames and moves, a delete is
    // not undone by Cancel.
    EXPECT_EQ(Stored(), (Names{u"Standard", u"Previous", u"Two-sided", u"B"}));
}

TEST_F(FavoriteCacheTest, CancelLeavesTheStoreAsItWas) {
    {
        CFavoriteDataCache cache(fixture_.data());
        Select(cache, u"A");
        ASSERT_TRUE(cache.RenameCurrent(u"Z"));
        ASSERT_TRUE(cache.MoveCurrentUp());
        ASSERT_EQ(Import(cache, "New"), FavoriteImportResult::Added);
    }
    // Leaving the scope without calling Commit is what Cancel amounts to. The rename, the move and
    // the import all vanish with the cache.
    EXPECT_EQ(Stored(), (Names{u"Standard", u"Previous", u"Two-sided", u"A", u"B"}));
    EXPECT_EQ(Comment(u"A"), u"about A");
}

TEST_F(FavoriteCacheTest, CommitWritesNamesCommentsImportsAndOrder) {
    {
        CFavoriteDataCache cache(fixture_.data());
        // "A" and "B" swap names: each keeps its own values.
        Select(cache, u"A");
        // RenameCurrent refuses a name in use, so the swap needs a spare one: "A" becomes "tmp",
        // "B" becomes "A", then "tmp" becomes "B".
        ASSERT_TRUE(cache.RenameCurrent(u"tmp"));
        Select(cache, u"B");
        ASSERT_TRUE(cache.RenameCurrent(u"A"));
        ASSERT_TRUE(cache.SetCurrentComment(u"was B"));
        Select(cache, u"tmp");
        ASSERT_TRUE(cache.RenameCurrent(u"B"));
        // An imported favourite, moved to the top.
        ASSERT_EQ(Import(cache, "New",
                         "[Stapling]\r\nKeyword=On\r\n[Passcode]\r\nKeyword=pw\r\n"
                         "[Unknown]\r\nKeyword=u\r\n"),
                  FavoriteImportResult::Added);
        Select(cache, u"New");
        // The import sits at index 5, so five moves bring it to index 0, above the built-in
        // favourites.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(cache.MoveCurrentUp());
        cache.Commit();
        EXPECT_EQ(NamesOf(cache),
                  (Names{u"New", u"Standard", u"Previous", u"Two-sided", u"B", u"A"}));
    }
    EXPECT_EQ(Stored(), (Names{u"New", u"Standard", u"Previous", u"Two-sided", u"B", u"A"}));
    // Each target name still belongs to the other favourite in the store when the commit starts.
    // Writing one rename straight over the other would lose a set of values; here Quality=Fine
    // follows the entry that was "A".
    EXPECT_EQ(StoredValues(u"B"), (Settings{{"Quality", u"Fine"}}));
    EXPECT_EQ(Comment(u"B"), u"about A");
    EXPECT_EQ(StoredValues(u"A"), (Settings{{"Stapling", u"On"}}));
    EXPECT_EQ(Comment(u"A"), u"was B");
    EXPECT_EQ(Comment(u"New"), u"imported");
    // Only what a favourite of this model may hold is stored.
    std::u16string value;
    // Reads the registry key itself, named by the hex text of the favourite's name, to see what
    // was really written and not just what the command object reports.
    CCurrentUserRegAccess key(CUICmd_Favorite(fixture_.data()).GetKeyPath() + u"\\" +
                              WideToHexText(u"New"));
    EXPECT_TRUE(key.ReadString(u"Stapling", value));
    EXPECT_FALSE(key.ReadString(u"Unknown", value));
    EXPECT_FALSE(key.ReadString(u"Passcode", value));
    EXPECT_FALSE(StoredValues(u"New").count("Passcode"));
}

TEST_F(FavoriteCacheTest, CommitNeverGivesAStoredFavouriteToAnImportedOne) {
    {
        CFavoriteDataCache cache(fixture_.data());
        // An imported "A" moved above the stored "A", which is then renamed.
        ASSERT_EQ(Import(cache, "A", "[Stapling]\r\nKeyword=On\r\n"),
                  FavoriteImportResult::NameTaken);
        ASSERT_TRUE(cache.RenameCurrent(u"Tmp"));
        // From index 5 the entry passes "B", "A" and "Two-sided" and stops at index 2. It had to
        // be renamed first, since a duplicate may not move.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(cache.MoveCurrentUp());
        // Renaming an entry to the name it already has succeeds; its own name does not count as
        // taken.
        ASSERT_TRUE(cache.RenameCurrent(u"Tmp"));
        Select(cache, u"A");
        ASSERT_TRUE(cache.RenameCurrent(u"Old A"));
        Select(cache, u"Tmp");
        ASSERT_TRUE(cache.RenameCurrent(u"A"));
        // The imported "A" now comes before "Old A", whose data the store still keeps under "A".
        // The commit has to go by where each entry came from; matching by name would hand the
        // stored comment and values to the import.
        cache.Commit();
    }
    EXPECT_EQ(Stored(), (Names{u"Standard", u"Previous", u"A", u"Two-sided", u"Old A", u"B"}));
    EXPECT_EQ(StoredValues(u"Old A"), (Settings{{"Quality", u"Fine"}}));
    EXPECT_EQ(Comment(u"Old A"), u"about A");
    EXPECT_EQ(StoredValues(u"A"), (Settings{{"Stapling", u"On"}}));
    EXPECT_EQ(Comment(u"A"), u"imported");
}

TEST_F(FavoriteCacheTest, ExportWritesTheCurrentEntrysOwnValues) {
    CFavoriteDataCache cache(fixture_.data());
    const std::u16string path = favfile::Fixture::Path("out.kfv");
    Select(cache, u"Standard");
    EXPECT_FALSE(cache.ExportCurrent(path, u"Standard"));
    Select(cache, u"A");
    // The second argument is the name written to the file, so the favourite can be shared under
    // another name than the one in the list.
    ASSERT_TRUE(cache.ExportCurrent(path, u"Shared"));
    FavoriteEntry read;
    CFavoriteINIFileInfo file(path, fixture_.data());
    ASSERT_TRUE(file.CheckModel());
    ASSERT_TRUE(file.Read(read));
    EXPECT_EQ(read.name, u"Shared");
    EXPECT_EQ(read.comment, u"about A");
    EXPECT_EQ(read.settings, (Settings{{"Quality", u"Fine"}}));

    // An imported duplicate of "A" exports its own values, not the stored.
    ASSERT_EQ(Import(cache, "A", "[Stapling]\r\nKeyword=On\r\n"), FavoriteImportResult::NameTaken);
    // With an empty name the file gets the entry's own name, "A".
    ASSERT_TRUE(cache.ExportCurrent(path, {}));
    // The same file object reads the rewritten file, and the entry filled earlier ends up with
    // only the new settings; Quality from the first read is gone.
    ASSERT_TRUE(file.Read(read));
    EXPECT_EQ(read.name, u"A");
    EXPECT_EQ(read.settings, (Settings{{"Stapling", u"On"}}));
}

TEST(FavoriteFileName, BlanksAtTheEndsAndReservedCharactersGo) {
    // Reserved characters are dropped, not replaced, so " My:fav*orite " becomes "Myfavorite".
    // Commas and semicolons go too, though Windows allows them in file names. Blanks inside the
    // name and accented letters stay, and a name of blanks alone gives an empty string, which
    // callers must expect.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u" My:fav*orite ", u"Myfavorite"},   {u"a\\b/c:d,e;f*g?h\"i<j>k|l", u"abcdefghijkl"},
        {u"  in side  ", u"in side"},         {u"   ", u""},
        {u"\u00e9t\u00e9", u"\u00e9t\u00e9"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(MakeFavoriteFileName(name), expected);
}

}  // namespace
