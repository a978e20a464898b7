// The favourites edit dialog writes its working copy to the store only
// after OK, when its window goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "favorites_support.h"
#include "framework/devicemodel/layout/ilayout_handler.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/entry/dsp_creator.h"
#include "ui/favorites/favorite_data_cache.h"

namespace {

using namespace Zqpf;
using Names = std::vector<std::u16string>;

// A layout without elements: the dialog is driven here without its window.
class NoLayout : public ILayoutHandler {
  public:
    void GetLayoutValue(std::vector<std::string>&) override {}
    bool GetLayoutText(const std::string&, std::u16string&) override { return false; }
    void EnumTopLevels(std::vector<std::string>&, bool) override {}
    void EnumTabs(const std::string&, std::vector<std::string>&) override {}
    void EnumDescendants(const std::string&, std::vector<std::string>&, bool) override {}
    void EnumLayout(const std::string&, std::vector<std::string>&, bool) override {}
    HRESULT GetResource(const std::string&, const std::string&, LONG,
                        std::vector<std::string>&) override {
        return E_FAIL;
    }
    bool GetFeature(const std::string&, std::string&) override { return false; }
    void GetFeatureList(const std::string&, std::vector<std::string>&) override {}
    LONG GetLayoutTypeID(const std::string&) override { return 0; }
    // The returned reference is the caller's own vector, handed back untouched, so it lives as
    // long as the caller keeps it.
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result, const std::string&,
                                              const std::string&) override {
        return result;
    }
    LONG GetLayoutLevel(const std::string&) override { return 0; }
};

// Seeds the store with one user favourite, "A", and reads it back past the dialog, so a test can
// tell the dialog's working copy from what is stored.
class EditSettingDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture_.data()->SetLayoutHandler(&layout_);
        CUICmd_Favorite command(fixture_.data());
        ASSERT_TRUE(command.SetOrder(u"A"));
        ASSERT_TRUE(command.SetComment(u"A", u"about A"));
    }
    // Asks the store through a new command object rather than the dialog's cache, so edits still
    // pending in a dialog don't show up here.
    Names Stored() {
        Names names;
        CUICmd_Favorite(fixture_.data()).GetFavoriteNames(names);
        return names;
    }
    // Renames "A" and moves it to the top, then closes with OK or not.
    void EditAndClose(bool ok) {
        // No window is created; the handlers are called directly with hand-made messages.
        CDlgEditSetting dialog(nullptr, fixture_.data(), "DLG_D048_EditSetting", true);
        CFavoriteDataCache& cache = *dialog.GetCache();
        // The index must be looked up before the renaming, since "A" is no longer in the cache
        // afterwards. Renaming and moving both act on the current entry.
        cache.SetCurrentIndex(cache.FindIndex(u"A"));
        ASSERT_TRUE(cache.RenameCurrent(u"Mine"));
        // Moves until the cache refuses: from index 3, three moves succeed and the fourth call
        // returns false at the top.
        while (cache.MoveCurrentUp()) {
        }
        CMsgInfo message(WM_COMMAND, ok ? IDOK : IDCANCEL, 0, nullptr);
        // Cancel is played by leaving OnOK out, so the destruction that follows has no
        // confirmation to act on.
        if (ok) {
            EXPECT_EQ(dialog.OnOK(message), IDOK);
        }
        CMsgInfo destroy(WM_DESTROY, 0, 0, nullptr);
        dialog.OnDestroy(destroy);
        // A second destruction message writes nothing again.
        dialog.OnDestroy(destroy);
    }

    // Declared before fixture_ and so destroyed after it, because SetUp hands this object's
    // address to the fixture's data manager.
    NoLayout layout_;
    favfile::Fixture fixture_;
};

TEST_F(EditSettingDialogTest, OkWritesNamesAndOrderCancelKeepsTheStore) {
    const Names before = {u"Standard", u"Previous", u"Two-sided", u"A"};
    ASSERT_EQ(Stored(), before);
    // The cancelled run comes first: both runs look up "A", which the confirmed run renames to
    // "Mine".
    EditAndClose(false);
    EXPECT_EQ(Stored(), before);
    EditAndClose(true);
    EXPECT_EQ(Stored(), (Names{u"Mine", u"Standard", u"Previous", u"Two-sided"}));
}

TEST_F(EditSettingDialogTest, ImportAddsTheFavouriteAndLeavesTheSheetAlone) {
    fixture_.WriteFile("in.kfv", favfile::FileFor("Sel Name=In\r\n[Quality]\r\nKeyword=Fine\r\n"));
    fixture_.WriteFile("other.kfv", "[Header]\r\nModel Name=Other\r\nSel Name=O\r\n");
    CDlgEditSetting dialog(nullptr, fixture_.data(), "DLG_D048_EditSetting", true);
    EXPECT_EQ(dialog.ImportFavoriteFile(favfile::Fixture::Path("other.kfv")), 0);
    // The same file is taken twice, with result 1 and then 2, and both copies are kept: four
    // favourites plus two make the six counted below. The other model's file gave 0 and added
    // nothing.
    EXPECT_EQ(dialog.ImportFavoriteFile(favfile::Fixture::Path("in.kfv")), 1);
    EXPECT_EQ(dialog.ImportFavoriteFile(favfile::Fixture::Path("in.kfv")), 2);
    CFavoriteDataCache& cache = *dialog.GetCache();
    ASSERT_EQ(cache.GetCount(), 6u);
    // Index 4 is the first import, right behind the four stored favourites at 0 to 3.
    EXPECT_EQ(cache.GetEntry(4)->settings.at("Quality"), u"Fine");
    std::string quality;
    ASSERT_EQ(fixture_.data()->GetOptionString("Quality", quality), S_OK);
    EXPECT_EQ(quality, "Normal");
    // Nothing reaches the store before OK.
    EXPECT_EQ(Stored(), (Names{u"Standard", u"Previous", u"Two-sided", u"A"}));
}

}  // namespace
