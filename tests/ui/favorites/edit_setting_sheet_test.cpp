// The favourites editor opened from the sample's basic tab: which controls
// may act for which favourite, renaming with its checks, the order and the
// names written only on OK, a deletion done at once, and the export and
// import of a favourite file with the refusals of a foreign or damaged file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "framework/devicemodel/data_mgr.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/favorite_command.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;
using Names = std::vector<std::u16string>;
namespace fs = std::filesystem;

class FavoritesEditor : public SheetFixture {
  protected:
    // Runs `inside` in the editor opened from the basic tab, after `before`
    // on the sheet; `after` runs on the sheet once the editor closed.
    void Edit(std::function<void(HWND)> inside, std::function<void()> before = {},
              std::function<void()> after = {}) {
        pfui::Queue("favourites editor", [=, this] {
            if (before) before();
            pfui::ExpectModal("DLG_D048_EditSetting", [inside] { inside(pfui::Modal()); });
            pfui::Click(Control("BTN_T013_EditSetting"));
            if (after) after();
            pfui::SheetCancel();
        });
        RunSheet();
    }
    IDataMgr* Data() { return &Object()->GetDataMgr(); }
    // Two favourites of the user's besides the built-in one; "Mine" prints
    // landscape.
    void StoreTwo() {
        CUICmd_Favorite command(Data());
        ASSERT_TRUE(command.SetOrder(u"Mine"));
        ASSERT_TRUE(command.SetComment(u"Mine", u"my own"));
        ASSERT_TRUE(command.WriteFavoriteValue(u"Mine", "Orientation", u"Landscape"));
        ASSERT_TRUE(command.SetOrder(u"Yours"));
        ASSERT_TRUE(command.SetComment(u"Yours", u"yours"));
    }
    Names Stored() {
        Names names;
        CUICmd_Favorite(Data()).GetFavoriteNames(names);
        return names;
    }
    static HWND Item(HWND dialog, const char* name) { return pfui::Find(dialog, name); }
    fs::path Host(const std::string& name) const { return fs::path(machine_.root()) / "c" / name; }
    std::string ReadHost(const std::string& name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteHost(const std::string& name, const std::string& bytes) const {
        fs::create_directories(Host(name).parent_path());
        std::ofstream(Host(name), std::ios::binary) << bytes;
    }
};

TEST_F(FavoritesEditor, TheButtonsFollowTheCurrentFavourite) {
    struct Row {
        int row;
        bool editable;  // name, comment, delete and export
        bool up, down;
    };
    // The built-in favourite moves but is neither renamed, deleted nor
    // exported; the ends of the list stop the moves.
    const Row rows[] = {{0, false, false, true}, {1, true, true, true}, {2, true, true, false}};
    Edit(
        [&](HWND dialog) {
            HWND list = Item(dialog, "LST_D048_FavoriteList");
            EXPECT_EQ(pfui::Items(list), (Names{u"Standard", u"Mine", u"Yours"}));
            for (const Row& r : rows) {
                SCOPED_TRACE(r.row);
                pfui::Select(list, r.row);
                EXPECT_EQ(pfui::Selected(list), r.row);
                for (const char* name :
                     {"EDT_D048_FavoriteNameEdit", "EDT_D048_FavoriteCommentEdit",
                      "BTN_D048_FavoriteDelete", "BTN_D048_FavoriteFileSave"})
                    EXPECT_EQ(pfui::Enabled(Item(dialog, name)), r.editable) << name;
                EXPECT_EQ(pfui::Enabled(Item(dialog, "BTN_D048_FavoriteUp")), r.up);
                EXPECT_EQ(pfui::Enabled(Item(dialog, "BTN_D048_FavoriteDown")), r.down);
                EXPECT_TRUE(pfui::Enabled(Item(dialog, "BTN_D048_FavoriteFileRead")));
            }
            EXPECT_EQ(pfui::Text(Item(dialog, "EDT_D048_FavoriteNameEdit")), u"Yours");
            EXPECT_EQ(pfui::Text(Item(dialog, "EDT_D048_FavoriteCommentEdit")), u"yours");
            pfui::Click(Item(dialog, "2"));
        },
        [this] { StoreTwo(); });
}

}  // namespace
