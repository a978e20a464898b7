// Fitting an imported favourite to this printer: what the check tries on the
// live settings, what it leaves behind, and how accepted changes are written
// into the favourite.
#include "ui/favorites/favorite_import_resolve.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "favorites_support.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace {

using namespace Zqpf;
using Settings = std::map<std::string, std::u16string>;

// A constraint engine that, at the sheet's opening check, notes what it saw,
// moves a live setting itself and proposes changes.
class Engine : public CDataMgr {
  public:
    std::vector<std::pair<std::string, std::string>> proposals;
    std::map<std::string, std::string> seen;
    int checks = 0;

    bool CstCheckAndConfirm(void*, DWORD, const std::string& feature, const std::string& option,
                            CFinalSolutionsInfo* final) override {
        if (feature != "DocProp" || option != "OPEN") return true;
        ++checks;
        for (const char* name : {"Quality", "Stapling"}) GetOptionString(name, seen[name]);
        SetOptionString("Stapling", "On");
        for (const auto& [f, o] : proposals) final->SetSolution(f, o);
        return proposals.empty();
    }
};

class ImportResolveTest : public ::testing::Test {
  protected:
    void SetUp() override { engine_.SetDeviceModelMgr(&fixture_.manager()); }
    std::string Live(const char* feature) {
        std::string option;
        EXPECT_EQ(engine_.GetOptionString(feature, option), S_OK);
        return option;
    }

    favfile::Fixture fixture_;
    Engine engine_;
};

TEST_F(ImportResolveTest, ChecksTheFavouriteAndLeavesTheSheetAsItWas) {
    CUICmd_Favorite command(&engine_);
    ASSERT_EQ(Live("Quality"), "Normal");
    ASSERT_EQ(Live("Stapling"), "Off");
    // "PJLOutputBin" is not a setting a favourite keeps; "Quality" is.
    engine_.proposals = {{"Quality", "Normal"}, {"PJLOutputBin", "1"}};
    FavoriteEntry entry;
    entry.name = u"In";
    entry.settings = {{"Quality", u"Fine"}};

    const FavoriteImportCheck check = CheckImportedFavorite(&engine_, command, entry);
    EXPECT_EQ(engine_.checks, 1);
    // The engine judged the favourite's values, defaults for the rest.
    EXPECT_EQ(engine_.seen["Quality"], "Fine");
    EXPECT_EQ(engine_.seen["Stapling"], "Off");
    EXPECT_FALSE(check.refused);
    ASSERT_EQ(check.changes.size(), 1u);
    EXPECT_EQ(check.changes[0].feature, "Quality");
    EXPECT_EQ(check.changes[0].option, "Normal");
    // What the check set and what the engine moved on its own are both back.
    EXPECT_EQ(Live("Quality"), "Normal");
    EXPECT_EQ(Live("Stapling"), "Off");
    // The favourite itself is untouched until changes are accepted.
    EXPECT_EQ(entry.settings, (Settings{{"Quality", u"Fine"}}));
}

TEST_F(ImportResolveTest, NoProposalsMeanNoChanges) {
    CUICmd_Favorite command(&engine_);
    FavoriteEntry entry;
    entry.settings = {{"Stapling", u"On"}};
    const FavoriteImportCheck check = CheckImportedFavorite(&engine_, command, entry);
    EXPECT_FALSE(check.refused);
    EXPECT_TRUE(check.changes.empty());
    EXPECT_EQ(engine_.seen["Stapling"], "On");
    EXPECT_EQ(Live("Stapling"), "Off");
}

TEST_F(ImportResolveTest, AcceptedChangesAreWrittenIntoTheFavourite) {
    CUICmd_Favorite command(fixture_.data());
    FavoriteEntry entry;
    entry.settings = {{"Quality", u"Fine"}, {"Stapling", u"On"}, {"HFFont", u"Arial"}};
    FavoriteImportCheck check;
    check.dropped = {"HFFont"};
    check.changes = {
        {"Quality", "Normal"},  // held, now the default: no longer stored
        {"Stapling", "On"},     // held, not the default: stored again
        {"Booklet", "On"},      // not held: stored
        {"DocProp", "OPEN"},    // never stored
    };
    ApplyImportChanges(command, entry, check);
    EXPECT_EQ(entry.settings, (Settings{{"Stapling", u"On"}, {"Booklet", u"On"}}));
}

TEST(FavoriteFromFile, ReadsAndRemovesTheEntrysValues) {
    FavoriteEntry entry;
    entry.settings = {{"Quality", u"Fine"}};
    CFavoriteFromFile source(&entry);
    std::u16string value = u"stale";
    EXPECT_FALSE(source.ReadValue("Stapling", value));
    EXPECT_TRUE(value.empty());
    EXPECT_TRUE(source.ReadValue("Quality", value));
    EXPECT_EQ(value, u"Fine");
    EXPECT_TRUE(source.DeleteValue("Quality"));
    EXPECT_FALSE(source.DeleteValue("Quality"));
    EXPECT_TRUE(entry.settings.empty());
}

}  // namespace
