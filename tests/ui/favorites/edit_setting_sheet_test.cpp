// The favourites editor opened from the sample's basic tab: which controls
// may act for which favourite, renaming with its checks, the order and the
// names written only on OK, a deletion done at once, and the export and
// import of a favourite file with the refusals of a foreign or damaged file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"
#include "ui/favorites/favorite_tree.h"
#include "ui/tabs/favorite_command.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;
using Names = std::vector<std::u16string>;
namespace fs = std::filesystem;

class FavoritesEditor : public SheetFixture {
  protected:
    // The savable features are kept per process: this model's, not those of
    // the other tests' descriptions.
    void SetUp() override {
        ResetSavableFeatureList();
        SheetFixture::SetUp();
    }
    void TearDown() override {
        SheetFixture::TearDown();
        ResetSavableFeatureList();
    }
    // Opens the editor from the basic tab once per entry of `openings`,
    // each run inside it, after `before` on the sheet; `after` runs on the
    // sheet each time the editor closed, with the opening's number.
    void Edit(std::vector<std::function<void(HWND)>> openings, std::function<void()> before = {},
              std::function<void(size_t)> after = {}) {
        pfui::Queue("favourites editor", [=, this] {
            if (before) before();
            for (size_t i = 0; i < openings.size(); ++i) {
                auto inside = openings[i];
                pfui::ExpectModal("DLG_D048_EditSetting", [inside] { inside(pfui::Modal()); });
                pfui::Click(Control("BTN_T013_EditSetting"));
                if (after) after(i);
            }
            pfui::SheetCancel();
        });
        EXPECT_GT(RunSheet().pagesAdded, 0u);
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
    // Puts the text into the box as the user would, leaving it focused.
    static void Enter(HWND box, const std::u16string& text) {
        pfui::Focus(box);
        pfui::SetText(box, text);
    }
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
    Edit({[&](HWND dialog) {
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
         }},
         [this] { StoreTwo(); });
}

TEST_F(FavoritesEditor, AMoveToTheEndDisablesDownAndLeavesNoFocusOnIt) {
    Names order;
    Edit({[&](HWND dialog) {
             HWND list = Item(dialog, "LST_D048_FavoriteList");
             HWND down = Item(dialog, "BTN_D048_FavoriteDown");
             pfui::Select(list, 1);
             pfui::Click(down);
             order = pfui::Items(list);
             EXPECT_EQ(pfui::Selected(list), 2);
             EXPECT_FALSE(pfui::Enabled(down));
             EXPECT_FALSE(pfui::Focused(down));
             pfui::Click(Item(dialog, "2"));
         }},
         [this] { StoreTwo(); });
    EXPECT_EQ(order, (Names{u"Standard", u"Yours", u"Mine"}));
}

TEST_F(FavoritesEditor, ATakenOrBlankNameIsRefusedAndOnlyOkWritesNamesAndOrder) {
    // A name another favourite has, or one of blanks, is refused when the
    // box is left (message 57 or 24) and blocks OK; the favourite keeps its
    // name.  Cancel then drops the renaming, the moves and the comment; OK
    // writes them.
    auto renameAndMove = [&](bool ok) {
        return [&, ok](HWND dialog) {
            HWND list = Item(dialog, "LST_D048_FavoriteList");
            HWND name = Item(dialog, "EDT_D048_FavoriteNameEdit");
            pfui::Select(list, 2);
            PfTakeShownMessageBoxes();
            Enter(name, u"Mine");
            pfui::Focus(list);
            Enter(name, u"   ");
            pfui::Focus(list);
            std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[0].caption, u"Name Already Used");
            EXPECT_NE(boxes[0].text.find(u"Mine"), std::u16string::npos);
            EXPECT_EQ(boxes[1].caption, u"Invalid Entry");
            EXPECT_EQ(pfui::Items(list), (Names{u"Standard", u"Mine", u"Yours"}));
            Enter(name, u"Mine");
            pfui::Click(Item(dialog, "1"));
            EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
            ASSERT_EQ(pfui::Modal(), dialog);
            // A free name typed and confirmed at once is taken.
            Enter(name, u"Theirs");
            pfui::Focus(list);
            EXPECT_EQ(pfui::Items(list), (Names{u"Standard", u"Mine", u"Theirs"}));
            pfui::Click(Item(dialog, "BTN_D048_FavoriteUp"));
            pfui::Click(Item(dialog, "BTN_D048_FavoriteUp"));
            EXPECT_EQ(pfui::Items(list), (Names{u"Theirs", u"Standard", u"Mine"}));
            EXPECT_FALSE(pfui::Enabled(Item(dialog, "BTN_D048_FavoriteUp")));
            Enter(Item(dialog, "EDT_D048_FavoriteCommentEdit"), u"renamed");
            pfui::Click(Item(dialog, ok ? "1" : "2"));
        };
    };
    std::vector<Names> stored;
    std::u16string comment;
    Edit(
        {renameAndMove(false), renameAndMove(true)}, [this] { StoreTwo(); },
        [&](size_t) {
            stored.push_back(Stored());
            CUICmd_Favorite(Data()).GetComment(u"Theirs", comment);
        });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], (Names{u"Standard", u"Mine", u"Yours"}));
    EXPECT_EQ(stored[1], (Names{u"Theirs", u"Standard", u"Mine"}));
    EXPECT_EQ(comment, u"renamed");
}

TEST_F(FavoritesEditor, ADeletionIsDoneAtOnceEvenWhenTheEditorIsCancelled) {
    Names afterCancel;
    Edit(
        {[&](HWND dialog) {
            HWND list = Item(dialog, "LST_D048_FavoriteList");
            pfui::Select(list, 1);
            PfQueueMessageBoxAnswer(IDCANCEL);
            pfui::Click(Item(dialog, "BTN_D048_FavoriteDelete"));
            EXPECT_EQ(pfui::Items(list).size(), 3u);
            PfQueueMessageBoxAnswer(IDOK);
            pfui::Click(Item(dialog, "BTN_D048_FavoriteDelete"));
            EXPECT_EQ(pfui::Items(list), (Names{u"Standard", u"Yours"}));
            EXPECT_EQ(Stored(), (Names{u"Standard", u"Yours"}));
            // The built-in favourite is current after a deletion.
            EXPECT_EQ(pfui::Selected(list), 0);
            pfui::Click(Item(dialog, "2"));
        }},
        [this] { StoreTwo(); }, [&](size_t) { afterCancel = Stored(); });
    EXPECT_EQ(afterCancel, (Names{u"Standard", u"Yours"}));
}

TEST_F(FavoritesEditor, ExportDeleteAndImportBackWithForeignAndDamagedFilesRefused) {
    fs::create_directories(Host("fav"));
    std::string exported;
    std::vector<PfMessageBox> boxes;
    std::string orientation;
    Edit(
        {[&](HWND dialog) {
             HWND list = Item(dialog, "LST_D048_FavoriteList");
             pfui::Select(list, 1);
             PfAnswerFileDialog(u"C:\\fav\\mine.kfv");
             pfui::Click(Item(dialog, "BTN_D048_FavoriteFileSave"));
             exported = ReadHost("fav/mine.kfv");
             ASSERT_NE(exported.find("Sel Name=Mine"), std::string::npos) << exported;
             EXPECT_NE(exported.find("[Orientation]"), std::string::npos) << exported;
             PfQueueMessageBoxAnswer(IDOK);
             pfui::Click(Item(dialog, "BTN_D048_FavoriteDelete"));
             ASSERT_EQ(Stored(), (Names{u"Standard", u"Yours"}));

             // Another model's file, then one of this model whose settings
             // cannot be read: each is refused and the file dialog opens
             // again, until the good file.
             const std::string header = exported.substr(0, exported.find("Sel Name="));
             WriteHost("fav/other.kfv", "[Header]\r\nModel Name=Other Printer\r\nSel Name=O\r\n");
             WriteHost("fav/broken.kfv", header + "Sel Name=B\r\n[Orientation]\r\nLandscape\r\n");
             PfTakeShownMessageBoxes();
             PfAnswerFileDialog(u"C:\\fav\\other.kfv");
             PfAnswerFileDialog(u"C:\\fav\\broken.kfv");
             PfAnswerFileDialog(u"C:\\fav\\mine.kfv");
             pfui::Click(Item(dialog, "BTN_D048_FavoriteFileRead"));
             boxes = PfTakeShownMessageBoxes();
             EXPECT_EQ(pfui::Items(list), (Names{u"Standard", u"Yours", u"Mine"}));
             pfui::Click(Item(dialog, "1"));
         },
         [&](HWND dialog) {
             // Imported again while its name is taken: it joins the end,
             // becomes current and asks for a name of its own.
             HWND list = Item(dialog, "LST_D048_FavoriteList");
             PfTakeShownMessageBoxes();
             PfAnswerFileDialog(u"C:\\fav\\mine.kfv");
             pfui::Click(Item(dialog, "BTN_D048_FavoriteFileRead"));
             std::vector<PfMessageBox> taken = PfTakeShownMessageBoxes();
             ASSERT_EQ(taken.size(), 1u);
             EXPECT_EQ(taken[0].caption, u"Name Already Used");
             EXPECT_EQ(pfui::Selected(list), 3);
             EXPECT_TRUE(pfui::Focused(Item(dialog, "EDT_D048_FavoriteNameEdit")));
             EXPECT_FALSE(pfui::Enabled(Item(dialog, "BTN_D048_FavoriteUp")) &&
                          pfui::Enabled(Item(dialog, "BTN_D048_FavoriteDown")));
             // A click on Cancel takes the focus from the name, which is
             // refused again: the message box takes the mouse, and the click
             // is lost.  Esc closes the dialog.
             PfTakeShownMessageBoxes();
             pfui::Click(Item(dialog, "2"));
             EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
             ASSERT_EQ(pfui::Modal(), dialog);
             pfui::Key(VK_ESCAPE);
         }},
        [this] { StoreTwo(); },
        [&](size_t opening) {
            if (opening != 0) return;
            // The favourite read back applies as it was saved.
            HWND combo = Control("CMB_T013_SelectFavoriteName");
            pfui::Select(combo, u"Mine");
            orientation = Option("Orientation");
        });
    // The good file is read; what it holds (by its defaults: two-sided
    // printing) that this printer, without the duplex unit, cannot use is
    // named in a message with the model's own texts.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, u"File Not Used");
    EXPECT_NE(boxes[0].text.find(u"other.kfv"), std::u16string::npos)
        << std::string(boxes[0].text.begin(), boxes[0].text.end());
    EXPECT_NE(boxes[1].text.find(u"cannot be read"), std::u16string::npos);
    EXPECT_EQ(boxes[2].caption, u"Favorites");
    EXPECT_NE(boxes[2].text.find(u"Favorite \"Mine\" was read, except for these settings:\n"
                                 u"    2-Sided Printing: 1-Sided"),
              std::u16string::npos)
        << std::string(boxes[2].text.begin(), boxes[2].text.end());
    EXPECT_EQ(orientation, "Landscape");
}

TEST_F(FavoritesEditor, TheTreeShowsTheSelectedFavouritesValuesAndMarksTheChanged) {
    std::vector<std::u16string> mine, standard;
    std::string orientation;
    Edit(
        {[&](HWND dialog) {
            HWND list = Item(dialog, "LST_D048_FavoriteList");
            HWND tree = Item(dialog, "TV_D048_FavoriteTreeView");
            pfui::Select(list, 1);
            mine = pfui::Items(tree);
            pfui::Select(list, 0);
            standard = pfui::Items(tree);
            pfui::Click(Item(dialog, "2"));
        }},
        [this] {
            StoreTwo();
            CUICmd_Favorite command(Data());
            ASSERT_TRUE(command.WriteFavoriteValue(u"Mine", "SpecifyMargins", u"On"));
            ASSERT_TRUE(command.WriteFavoriteValue(u"Mine", "MarginsEntry1_Left", u"52"));
        },
        [&](size_t) { orientation = Option("Orientation"); });
    // Items are indented two blanks a level.
    auto has = [](const std::vector<std::u16string>& items, const std::u16string& text) {
        return std::find(items.begin(), items.end(), text) != items.end();
    };
    EXPECT_TRUE(has(mine, u"  *Orientation : Landscape"));
    EXPECT_TRUE(has(mine, u"General"));
    EXPECT_TRUE(has(standard, u"  Orientation : Portrait"));
    // A margin of its own opens the way to it; the margin entries' paper
    // shows only where the favourite names one.
    EXPECT_TRUE(has(mine, u"    *Left margin : 5.2"));
    EXPECT_TRUE(has(mine, u"  Print Margins"));
    for (const auto* items : {&mine, &standard}) {
        for (const std::u16string& text : *items)
            EXPECT_EQ(text.find(u"Paper size for margins"), std::u16string::npos);
    }
    for (const std::u16string& text : standard) EXPECT_EQ(text.find(u"*"), std::u16string::npos);
    // Building the tree leaves the sheet's settings as they were.
    EXPECT_EQ(orientation, "Portrait");
}

TEST_F(FavoritesEditor, TheTreeFormatsNumbersByTheirFeatureAndTheUnits) {
    struct Case {
        const char* units;
        const char* feature;
        LONG number;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"Millimeter", "MarginsEntry1_Left", 52, u"5.2"},
        {"Inches", "MarginsEntry1_Left", 52, u"0.20"},
        {"Millimeter", "Margins_Top", -15, u"-1.5"},
        {"Millimeter", "wmHorizontal", 255, u"26"},
        {"Inches", "CreepSize", 254, u"0.100"},
        {"Millimeter", "ScaleHorizontal", 10000, u"100.00"},
        {"Millimeter", "ScaleVertical", 123, u"1.23"},
        {"Millimeter", "Copies", 7, u"7"},
    };
    pfui::Queue("numbers", [&, this] {
        CNodeItem_Favorite_Number node(nullptr, Data(), nullptr, "Copies", nullptr, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.units) + " " + c.feature);
            ASSERT_EQ(Data()->SetOptionString("Units", c.units), S_OK);
            EXPECT_EQ(node.FormatNumber(c.feature, c.number), c.shown);
        }
        pfui::SheetCancel();
    });
    RunSheet();
}

// ---- The save dialog ----------------------------------------------------------------------

class FavoriteSaveDialog : public FavoritesEditor {
  protected:
    // Opens the save dialog from the basic tab once per entry of `openings`.
    void Save(std::vector<std::function<void(HWND)>> openings, std::function<void()> before = {},
              std::function<void(size_t)> after = {}) {
        pfui::Queue("favourites save dialog", [=, this] {
            if (before) before();
            for (size_t i = 0; i < openings.size(); ++i) {
                auto inside = openings[i];
                pfui::ExpectModal("DLG_D058_SaveSetting", [inside] { inside(pfui::Modal()); });
                pfui::Click(Control("BTN_T013_SaveSetting"));
                if (after) after(i);
            }
            pfui::SheetCancel();
        });
        EXPECT_GT(RunSheet().pagesAdded, 0u);
    }
    static void Name(HWND dialog, const std::u16string& text) {
        HWND combo = Item(dialog, "CMB_D058_SaveSettingName");
        pfui::Focus(combo);
        pfui::SetText(combo, text);
    }
};

TEST_F(FavoriteSaveDialog, OkSavesTheSheetsSettingsCancelSavesNothing) {
    std::vector<Names> stored;
    std::u16string comment, orientation, chosen;
    Save(
        {[&](HWND dialog) {
             Name(dialog, u"Mine");
             pfui::Click(Item(dialog, "2"));
         },
         [&](HWND dialog) {
             // Opened on the built-in favourite: the name starts empty.
             EXPECT_EQ(pfui::Text(Item(dialog, "CMB_D058_SaveSettingName")), u"");
             Name(dialog, u"Mine");
             Enter(Item(dialog, "EDT_D058_FavoriteCommentSave"), u"landscape");
             pfui::Click(Item(dialog, "1"));
         }},
        [this] { ASSERT_EQ(Data()->SetOptionString("Orientation", "Landscape"), S_OK); },
        [&](size_t) {
            stored.push_back(Stored());
            CUICmd_Favorite command(Data());
            command.GetComment(u"Mine", comment);
            bool usedDefault = true;
            command.LoadFavorite(u"Mine", "Orientation", orientation, usedDefault);
            Data()->GetOptionW("FavoriteCurrentSelName", chosen);
        });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], (Names{u"Standard"}));
    EXPECT_EQ(stored[1], (Names{u"Standard", u"Mine"}));
    EXPECT_EQ(comment, u"landscape");
    EXPECT_EQ(orientation, u"Landscape");
    EXPECT_EQ(chosen, u"Mine");
}

TEST_F(FavoriteSaveDialog, BlankBuiltInAndOneTooManyNamesAreRefusedAtOk) {
    // The store is full: a new name gets message 29, a stored one is
    // replaced.
    std::vector<PfMessageBox> boxes;
    Names stored;
    Save(
        {[&](HWND dialog) {
            PfTakeShownMessageBoxes();
            for (const char16_t* refused : {u"   ", u"Standard", u"Eleventh"}) {
                Name(dialog, refused);
                pfui::Click(Item(dialog, "1"));
                ASSERT_EQ(pfui::Modal(), dialog);
            }
            boxes = PfTakeShownMessageBoxes();
            Name(dialog, u"Fav3");
            pfui::Click(Item(dialog, "1"));
        }},
        [this] {
            CUICmd_Favorite command(Data());
            for (int i = 0; i < 10; ++i) {
                const std::u16string name = u"Fav" + std::u16string(1, u'0' + i);
                ASSERT_TRUE(command.SetOrder(name));
                ASSERT_TRUE(command.SetComment(name, u"c"));
            }
        },
        [&](size_t) { stored = Stored(); });
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, u"Invalid Entry");
    EXPECT_EQ(boxes[1].caption, u"Name Already Used");
    EXPECT_NE(boxes[2].text.find(u"10"), std::u16string::npos);
    EXPECT_EQ(stored.size(), 11u);
}

}  // namespace
