// kelhost ui on the installed sample: the labels the user reads.  A button
// that opens a further window (a dialog or a menu) ends in "..." exactly
// once, whether its feature's name is its whole text or the model's string
// library adds the mark; a button that acts at once has none.  A caption
// names what the control beside it holds.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

class UiLabels : public ::testing::Test {
  protected:
    void SetUp() override { InstallSamplePrinter(machine_.root()); }

    // The document sheet driven by the script `text`, in a process of its
    // own.
    ProcessResult RunScript(const std::string& text) {
        const auto script = WriteUiScript(machine_.root(), "labels.txt", text);
        return RunKelhost(machine_.root(),
                          {"ui", kPrinter, "document", "--script", script.string()});
    }

    TestMachine machine_;
};

TEST_F(UiLabels, ButtonsThatOpenAWindowEndInOneEllipsis) {
    ProcessResult r = RunKelhost(machine_.root(), {"ui", kPrinter, "document", "--show"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    for (const char* line : {
             "[BTN_T003_SpecifyPaperSize] \"Custom size...\"",
             "[BTN_T003_PrintMargins] \"Print margins...\"",
             "[BTN_T003_SelectPaper] {CButton_SelectPaper} \"Paper menu...\"",
             "[BTN_T003_SaveSetting] {CButton_OpenSaveSetting} \"Sa&ve Settings...\"",
             "[BTN_T003_LoadSetting] {CButton_OpenLoadSetting} \"Load Sett&ings...\"",
             "[BTN_T013_SaveSetting] \"Sa&ve Favorite...\"",
             "[BTN_T013_EditSetting] \"&Edit Favorites...\"",
             "[BTN_T004_SecurePrint] \"Secure print settings...\"",
             "[BTN_T004_HeaderFooter] \"Header/Footer...\"",
             "[BTN_T005_PrintPosition] \"Print position...\"",
             "[BTN_T005_TabMarginShift] \"Tab margin shift...\"",
             "[BTN_T006_Watermark] {CButtonSummary} \"Select Watermark...\"",
             "[BTN_T010_AddCovers] {CButton_SP_AddCovers} \"Co&vers...\"",
             "[BTN_T010_AddExceptions] {CButton_SP_AddExceptions} \"E&xceptions...\"",
             "[BTN_T010_SpecialPagesEdit] {CButton_SP_Edit} \"&Edit...\"",
             "[BTN_T014_NewWatermark] {CButton_NewWM} \"&New Watermark...\"",
             "[BTN_T014_RegisterForm] {CButton_OpenRegisterForm} \"&Register Form...\"",
             // The watermark picture is a preview, whatever watermark it shows.
             "Static 44752 \"Preview:\"",
             // These act at once.
             "[BTN_T013_Defaults] {CButton_DefaultPaperOutput} \"Defaults\"",
             "[BTN_T014_DeleteWatermark] {CButton_DelWM} \"&Delete Watermark\"",
             "[BTN_T010_SpecialPagesDelete] {CButton_SP_Delete} \"&Delete\"",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find("...."), std::string::npos) << r.out;
    // Titles end in the model's title suffix, once.
    for (const char* line : {"Static 1201 \"Copies:\"", "Static 1215 \"Paper Size:\"",
                             "Static 63013 \"Punching:\"", "Static 44757 \"Form overlay:\""})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find("::\""), std::string::npos) << r.out;
    // The advanced tree lists no setting the description leaves nameless
    // (an internal flag, a feature only the core driver knows).
    EXPECT_EQ(r.out.find("- \"  unknown"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ColorMode"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("- \"  Raster Compression: Standard\""), std::string::npos) << r.out;
    // Nor a choice the description leaves nameless.
    for (const char* line :
         {"- \"  User name position: Top left\"", "- \"  Account mode: Administrator\"",
          "- \"  Watermark border: None\"", "- \"  Paper the trimmer measures: Paper size\""})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// The dialogs' own opening buttons: the paper menus of the special pages'
// dialogs and the favourites editor's import.  The summaries beside them
// keep the captions that say what they sum up (the paper of the cover, of
// the inserted sheet, of the job), and the watermark pictures are captioned
// as previews.
TEST_F(UiLabels, DialogButtonsAndCaptionsSayWhatTheyAre) {
    const auto script = WriteUiScript(machine_.root(), "labels.txt",
                                      "sheet-tab \"Layout\"\n"
                                      "click BTN_T010_AddCovers\n"
                                      "focus \"text:Front cover paper:\"\n"
                                      "focus \"text:Back cover paper:\"\n"
                                      "focus \"text:Job paper:\"\n"
                                      "cancel\n"
                                      "click BTN_T010_AddInserts\n"
                                      "focus \"text:Paper...\"\n"
                                      "focus \"text:Paper:\"\n"
                                      "focus \"text:Job paper:\"\n"
                                      "cancel\n"
                                      "click BTN_T010_AddExceptions\n"
                                      "focus \"text:Paper...\"\n"
                                      "focus \"text:Job paper:\"\n"
                                      "cancel\n"
                                      "sheet-tab \"Watermark/Form\"\n"
                                      "click BTN_T014_NewWatermark\n"
                                      "focus \"text:Preview:\"\n"
                                      "cancel\n"
                                      "sheet-tab \"General\"\n"
                                      "click BTN_T013_EditSetting\n"
                                      "focus \"text:Import...\"\n"
                                      "cancel\n"
                                      "cancel\n");
    ProcessResult r =
        RunKelhost(machine_.root(), {"ui", kPrinter, "document", "--script", script.string()});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
}

// The buttons of the dialogs that open a file, colour or font dialog, or a
// dialog of their own, end in one "..." too, made by the button itself; the
// OK button of a dialog whose OK waits for an entry reads "OK", not the
// name of the entry it waits for.  A script's `show` lists the dialogs
// open at that moment.
TEST_F(UiLabels, DialogsOpeningButtonsAndOkButtonsReadWhatTheyDo) {
    const auto script = WriteUiScript(machine_.root(), "dialogs.txt",
                                      "sheet-tab \"Watermark/Form\"\n"
                                      "click BTN_T014_NewWatermark\n"
                                      "show\n"
                                      "cancel\n"
                                      "sheet-tab \"Paper\"\n"
                                      "click BTN_T003_ProFileSettings\n"
                                      "show\n"
                                      "cancel\n"
                                      "click BTN_T003_CreateBackgroundForm\n"
                                      "show\n"
                                      "cancel\n"
                                      "sheet-tab \"General\"\n"
                                      "click BTN_T013_EditSetting\n"
                                      "show\n"
                                      "cancel\n"
                                      "sheet-tab \"Job\"\n"
                                      "click BTN_T004_EMailJobConfirmation\n"
                                      "show\n"
                                      "cancel\n"
                                      "select CMB_T004_LaunchWebBrowser \"On\"\n"
                                      "show\n"
                                      "cancel\n"
                                      "cancel\n");
    ProcessResult r =
        RunKelhost(machine_.root(), {"ui", kPrinter, "document", "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    for (const char* line : {
             "dialog [DLG_D026_EditWatermark]",
             "[BTN_D026_wmOpenStampFont] {CButton_OpenStampFont} \"&Font...\"",
             "[BTN_D026_wmOpenStampColor] {CButton_OpenStampColor} \"&Colour...\"",
             "[BTN_D026_wmOpenSelectBitmap] {CButton_OpenSelectBitmap} \"B&rowse...\"",
             "[BTN_C002_Pro_BrowseMonitor] {CButton_BrowseProFile} \"&Browse...\"",
             "[BTN_C002_InputImage] {CButton_BrowseProFile} \"B&rowse...\"",
             "[BTN_D047_Browse] {CButton_BrowseForm} \"&Browse...\"",
             "[BTN_D048_FavoriteFileRead] \"&Import...\"",
             "[BTN_D048_FavoriteFileSave] \"E&xport...\" disabled",
             "sheet \"Colour Profiles\"",
             "dialog [DLG_D027_EMailJobConfirmation]",
             "[BTN_D027_OK] {CButton_EmailAddressOk} \"OK\" disabled",
             "dialog [DLG_D075_EnterURL]",
             "[BTN_D075_OK] {CButton_URLOk} \"OK\" disabled",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find("...."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"E-mail address\""), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The margins dialog titles each box with the edge it edits, as its own
// template does, not with the setting's name: "Left margin:", never
// "Margins 1: left margin:"; the switch says what ticking it does.
TEST_F(UiLabels, TheMarginsDialogTitlesEachBoxWithItsEdge) {
    ProcessResult r =
        RunScript("sheet-tab \"Paper\"\nclick BTN_T003_PrintMargins\nshow\nclick 2\ncancel\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string dialog = r.out.substr(r.out.find("[DLG_D071_PrintMargins]"));
    for (const char* line : {"[CHK_D071_SpecifyMargins] \"&Use my margins\"",
                             "Static 3356 \"Paper &size for margins:\"",
                             "Static 3351 \"&Left margin:\"", "Static 3352 \"&Right margin:\"",
                             "Static 3353 \"&Top margin:\"", "Static 3354 \"&Bottom margin:\""})
        EXPECT_NE(dialog.find(line), std::string::npos) << line << "\n" << dialog;
    EXPECT_EQ(dialog.find("Margins 1"), std::string::npos) << dialog;
}

// The favourites editor's settings tree names every branch (the paper and
// finishing menus, the finishing tab's tree) and every value; the advanced
// tray selection chooses the tray it is named for.
TEST_F(UiLabels, EveryBranchAndValueOfTheFavouritesTreeHasAName) {
    ProcessResult r = RunScript(
        "sheet-tab \"General\"\nclick BTN_T013_EditSetting\nshow\nclick 2\n"
        "sheet-tab \"Paper\"\nclick BTN_T003_AdvancedTraySelection\nshow\nclick 2\ncancel\n");
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::istringstream lines(r.out.substr(r.out.find("[TV_D048_FavoriteTreeView]")));
    std::string line;
    std::getline(lines, line);  // the tree's own line
    int rows = 0;
    while (std::getline(lines, line) && line.rfind("    - \"", 0) == 0) {
        ++rows;
        EXPECT_NE(line.find_first_not_of(' ', 7), line.size() - 1) << "a nameless branch";
        EXPECT_EQ(line.find("unknown"), std::string::npos) << line;
    }
    EXPECT_GT(rows, 50) << r.out;
    for (const char* row : {"- \"  Paper menu\"", "- \"  Finishing menu\"",
                            "- \"  Finishing settings\"", "- \"    Insert separators : Off\""})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
    EXPECT_NE(r.out.find("[CMB_D066_InputBin] {CComboBox_InputBinAndPaperInfo} \"Auto Select\""),
              std::string::npos)
        << r.out;
}

// Alt and a letter reaches one control of a page: on every page of both
// sheets no two controls that are shown carry the same access key.
TEST_F(UiLabels, NoPageGivesAnAccessKeyTwice) {
    for (const char* sheet : {"document", "device"}) {
        ProcessResult r = RunKelhost(machine_.root(), {"ui", kPrinter, sheet, "--show"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        std::istringstream lines(r.out);
        std::string line, page;
        std::map<char, std::string> keys;
        size_t pages = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("  page ", 0) == 0) {
                page = line;
                keys.clear();
                ++pages;
                continue;
            }
            if (page.empty() || line.find(" hidden") != std::string::npos) continue;
            const size_t open = line.find(" \"");
            if (open == std::string::npos) continue;
            const std::string text = line.substr(open + 2, line.find('"', open + 2) - open - 2);
            for (size_t at = text.find('&'); at != std::string::npos && at + 1 < text.size();
                 at = text.find('&', at + 2)) {
                if (text[at + 1] == '&') continue;
                const char key =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
                const auto [place, fresh] = keys.emplace(key, text);
                EXPECT_TRUE(fresh) << sheet << ", " << page << ": \"" << place->second
                                   << "\" and \"" << text << "\" share Alt+" << key;
                break;
            }
        }
        EXPECT_GE(pages, 2u) << sheet;
    }
}

}  // namespace
