// Every control the sample lays out is reached through `kelhost ui --script`
// as a user reaches it: the test reads the displays and their controls from
// the sample's description, opens each display from its tab, as the table
// below says, and puts the focus on each control by its layout name (a
// control that is missing, hidden or disabled ends the run with the line and
// the control's name).  Controls that the rules turn off until something
// else is chosen get that choice first; a display or control the table does
// not know fails the test by its name, so a control laid out later needs a
// row here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

// The displays of the sample's description with the controls each lays out,
// in layout order (groups of radio buttons, tree nodes and menus are not
// windows of their own: their buttons and items are).
std::map<std::string, std::vector<std::string>> LaidOutControls() {
    static const std::set<std::string> kWindows = {
        "ComboBox",   "EditComboBox", "CheckBox",   "EditBox", "SpinEditBox",
        "PushButton", "RadioButton",  "StaticText", "Bitmap",  "ClickBitmap",
        "ClickIcon",  "ListBox",      "Slider",     "DateTime"};
    const std::regex display(R"(^\*(Tab|Dialog|PropPage): (\w+)\s*$)");
    const std::regex control(R"(^\s+\*(\w+): ([A-Z]{3}_[TDC]\d{3}_\w+)\s*$)");
    std::map<std::string, std::vector<std::string>> displays;
    for (const char* file : {"lc450.dxd", "lc450media.dxdi", "lc450kinds.dxdi", "lc450.dxds",
                             "lc450.dxdt", "lc450adc.dxdi"}) {
        std::ifstream in(fs::path(BuiltSampleModel()) / file);
        EXPECT_TRUE(in) << file;
        std::string line, current;
        std::smatch m;
        while (std::getline(in, line)) {
            if (std::regex_match(line, m, display)) {
                current = m[2];
                displays[current];
            } else if (!line.empty() && line[0] == '*' && line.rfind("*%", 0) != 0) {
                current.clear();
            } else if (!current.empty() && std::regex_match(line, m, control) &&
                       kWindows.count(m[1]) != 0) {
                displays[current].push_back(m[2]);
            }
        }
    }
    return displays;
}

// How a display is opened and closed.  Displays of one group run in one
// sheet, one after the other, on a printer prepared by the group's settings.
struct Opening {
    std::string display, group, open, close;
};
std::string Tab(const char* title) { return std::string("sheet-tab \"") + title + "\"\n"; }

const std::vector<Opening>& Openings() {
    static const std::vector<Opening> kOpenings = [] {
        std::vector<Opening> rows;
        auto add = [&rows](const char* display, const char* group, std::string open,
                           const char* close) {
            rows.push_back({display, group, open, close});
        };
        auto dialog = [&add](const char* display, const char* tab, const char* button,
                             const char* group = "document") {
            add(display, group, Tab(tab) + "click " + button + "\nexpect " + display + "\n",
                "click 2\n");
        };
        // The ordering of the pages on a sheet needs several pages a sheet.
        add("TAB_T013_Basic", "several pages a sheet", Tab("General"), "");
        add("TAB_T003_PaperOutput", "document", Tab("Paper"), "");
        add("TAB_T016_TrayOutput", "document", Tab("Finishing"), "");
        add("TAB_T004_Job", "document", Tab("Job"), "");
        add("TAB_T006_LayoutWatermark", "document", Tab("Layout"), "");
        add("TAB_T014_WatermarkForm", "document", Tab("Watermark/Form"), "");
        add("TAB_T005_Graphics", "document", Tab("Graphics"), "");
        add("TAB_T007_Advanced", "advanced tree", Tab("Advanced"), "");
        add("TAB_T001_Configuration", "device", Tab("Device Options"), "");
        dialog("DLG_D058_SaveSetting", "General", "BTN_T013_SaveSetting");
        add("DLG_D048_EditSetting", "document",
            Tab("General") +
                "click BTN_T013_SaveSetting\nexpect DLG_D058_SaveSetting\n"
                "set CMB_D058_SaveSettingName \"Trip\"\nclick 1\n"
                "click BTN_T013_EditSetting\nexpect DLG_D048_EditSetting\n"
                "select LST_D048_FavoriteList \"Trip\"\n",
            "click 2\n");
        dialog("DLG_D061_PosterBooklet_Creep", "General", "BTN_T013_OpenPosterBooklet");
        dialog("DLG_D061_PosterBookletWithTrimmer_Creep", "General", "BTN_T013_OpenPosterBooklet",
               "trimmer");
        dialog("DLG_D034_SpecifyPaperSize", "Paper", "BTN_T003_SpecifyPaperSize");
        dialog("DLG_D066_AdvancedTraySelection", "Paper", "BTN_T003_AdvancedTraySelection");
        add("CTAB_C004_EdgeErase", "document", Tab("Paper") + "click BTN_T003_EdgeErase\n",
            "click 2\n");
        dialog("DLG_D052_CustomForm", "Paper", "BTN_T003_CustomForm");
        // Deleting a setting needs one to choose.
        const std::string saveMine =
            Tab("Paper") +
            "click BTN_T003_SaveSetting\nexpect DLG_D018_SaveSetting\n"
            "set CMB_D018_SaveSettingName \"Mine\"\nclick BTN_D018_SaveSetting\n";
        add("DLG_D018_SaveSetting", "document",
            saveMine +
                "click BTN_T003_SaveSetting\nexpect DLG_D018_SaveSetting\n"
                "select CMB_D018_SaveSettingName \"Mine\"\n",
            "click 2\n");
        add("DLG_D019_LoadSetting", "document",
            saveMine +
                "click BTN_T003_LoadSetting\nexpect DLG_D019_LoadSetting\n"
                "select CMB_D019_LoadSettingName \"Mine\"\n",
            "click 2\n");
        dialog("DLG_D071_PrintMargins", "Paper", "BTN_T003_PrintMargins");
        dialog("DLG_D010_MixedSizeSettings", "Paper", "BTN_T003_MixedSizeSettings");
        add("CTAB_C002_ProFileSettings", "document",
            Tab("Paper") + "click BTN_T003_ProFileSettings\n", "click 2\n");
        add("DLG_D029_About", "document",
            Tab("Paper") + "click BTN_T003_About\nexpect DLG_D029_About\n", "click 1\n");
        dialog("DLG_D047_CreateBackgroundForm", "Paper", "BTN_T003_CreateBackgroundForm");
        dialog("DLG_D054_FontSetup", "Paper", "BTN_T003_FontSetup");
        dialog("DLG_D090_ImageOptions", "Paper", "BTN_T003_ImageOptions");
        dialog("DLG_D014_Folding", "Finishing", "BTN_T016_Folding");
        dialog("DLG_D014_FoldingWithTrimmer", "Finishing", "BTN_T016_Folding", "trimmer");
        dialog("DLG_D059_TrimmerSquareFold", "Finishing", "BTN_T016_Trimmer");
        add("DLG_D009_TransparencySeparators", "fresh sheet",
            Tab("Finishing") +
                "answer menu \"Transparency separators...\"\nclick BTN_T003_SelectFinishing\n"
                "expect DLG_D009_TransparencySeparators\n",
            "click 2\n");
        dialog("DLG_D002_SecurePrint", "Job", "BTN_T004_SecurePrint");
        dialog("DLG_D005_SaveToMailbox", "Job", "BTN_T004_SaveToMailbox");
        dialog("DLG_D027_EMailJobConfirmation", "Job", "BTN_T004_EMailJobConfirmation");
        dialog("DLG_D008_SeparatorsCovers", "Job", "BTN_T004_SeparatorsCovers");
        dialog("DLG_D003_SamplePrint", "Job", "BTN_T004_SamplePrint");
        dialog("DLG_D056_HeaderFooter", "Job", "BTN_T004_HeaderFooter");
        add("DLG_D075_EnterURL", "document",
            Tab("Job") + "select CMB_T004_LaunchWebBrowser \"On\"\nexpect DLG_D075_EnterURL\n",
            "click 2\n");
        dialog("DLG_D023_ColorBalance", "Layout", "BTN_T006_ColorBalance");
        dialog("DLG_D049_ImageSettings", "Layout", "BTN_T006_ImageSettings");
        // The booklet's units are for booklets only.
        dialog("DLG_D025_BookletFinishing", "Layout", "BTN_T006_OpenBookletFinishing", "booklet");
        dialog("DLG_D078_CreepSettings", "Layout", "BTN_T006_CreepSettings");
        dialog("DLG_D035_AddCovers", "Layout", "BTN_T010_AddCovers");
        dialog("DLG_D036_AddInserts", "Layout", "BTN_T010_AddInserts");
        dialog("DLG_D037_AddExceptions", "Layout", "BTN_T010_AddExceptions");
        add("DLG_D039_SPAdvancedPaperSelection", "fresh sheet",
            Tab("Layout") +
                "click BTN_T010_AddCovers\nexpect DLG_D035_AddCovers\n"
                "answer menu \"Advanced Paper Selection...\"\nclick BTN_D035_CoverSelectPaper\n"
                "expect DLG_D039_SPAdvancedPaperSelection\n",
            "click 2\nclick 2\n");
        dialog("DLG_D026_EditWatermark", "Watermark/Form", "BTN_T014_NewWatermark");
        dialog("DLG_D024_PrintPosition", "Graphics", "BTN_T005_PrintPosition");
        dialog("DLG_D046_TabMarginShift", "Graphics", "BTN_T005_TabMarginShift");
        dialog("DLG_D001_Accounting", "Device Options", "BTN_T001_Accounting", "device");
        dialog("DLG_D032_InstallableOptions", "Device Options", "BTN_T001_InstallableOptions",
               "device");
        return rows;
    }();
    return kOpenings;
}

// The printer's settings before each group's sheet, and the sheet.
struct Group {
    const char* name;
    const char* sheet;
    std::vector<std::string> settings;
};
const Group kGroups[] = {
    // The finisher installed: its folding and stapling controls are dimmed
    // out without it.
    {"document", "document", {"Finisher=CFinisher"}},
    {"device", "device", {}},
    {"several pages a sheet", "document", {"MultipleUp=2Up"}},
    {"trimmer", "document", {"Trimmer=Installed", "Finisher=CFinisher"}},
    {"booklet", "document", {"Finisher=CFinisher", "PageLayout=Booklet"}},
    // The transparency separators in the finishing menu and the special
    // pages' advanced paper selection in the covers' paper menu, offered
    // while nothing else has been chosen on the sheet.
    {"fresh sheet", "document", {}},
    {"advanced tree", "document", {}},
};

// Displays reached elsewhere than on the sheets.
const std::map<std::string, std::string> kElsewhere = {
    {"DLG_D030_EnterUserDetails",
     "opened at print time by the document events (print_user_details_test)"},
    {"DLG_D043_SpecifyPage", "lays out no control"},
    {"DLG_D044_SpecifyCollate", "lays out no control"},
    {"TAB_T008_AdvancedConfiguration", "lays out no control: a tree of settings"},
};

// What a control needs before it can be reached: a choice the rules wait
// for, the menu a summary opens as the focus reaches it to be dismissed.
const std::map<std::string, std::string> kBefore = {
    {"EDT_T003_PaperSummary", "answer menu dismiss"},
    {"EDT_T003_FinishingSummary", "answer menu dismiss"},
    {"EDT_T006_Watermark", "answer menu dismiss"},
    {"EDT_D035_CoverPaperSummary", "answer menu dismiss"},
    {"EDT_D035_BackCoverPaperSummary", "answer menu dismiss"},
    {"EDT_D036_InsertPaperSummary", "answer menu dismiss"},
    {"EDT_D037_ExceptionPaperSummary", "answer menu dismiss"},
    {"LST_T009_RGBColorCorrection", "select CMB_D090_GraphicsMode 1"},
    {"SPN_D071_MarginsEntry_Left", "check CHK_D071_SpecifyMargins"},
    {"TXT_D025_CenterMarginsUnit", "check CHK_D025_CenterMargin"},
    {"RBN_D078_Millimeter", "check CHK_D078_Creep"},
    {"BTN_D075_OK", "type EDT_D075_SpecifyURL \"https://example.invalid/\""},
    {"BTN_D027_OK", "type EDT_D027_EMailAddress \"user@example.invalid\""},
    {"SPN_D046_TabMarginShiftValue", "select CMB_D046_TabMarginShift \"Custom\""},
    {"SPN_D024_LeftRightShift", "select CMB_D024_PrintPosition \"On\""},
    {"EDT_D001_BillingIDPassword", "type EDT_D001_BillingID \"B1\""},
    {"BTN_D036_OK", "type EDT_D036_InsertPages \"2\""},
    {"BTN_D037_OK", "type EDT_D037_ExceptionPages \"2\""},
    // A special page to edit, two inserts at one page to reorder, a move to
    // undo.
    {"BTN_T010_SpecialPagesEdit",
     "click BTN_T010_AddCovers\nexpect DLG_D035_AddCovers\n"
     "select CMB_D035_CoverOptions \"Front cover\"\nclick 1\n"
     "select LST_T010_SpecialPagesSummary 0"},
    {"BTN_T010_IncreasePageOrder",
     "click BTN_T010_AddInserts\nexpect DLG_D036_AddInserts\n"
     "type EDT_D036_InsertPages \"2\"\nclick 1\n"
     "click BTN_T010_AddInserts\nexpect DLG_D036_AddInserts\n"
     "type EDT_D036_InsertPages \"2\"\nclick 1\n"
     "select LST_T010_SpecialPagesSummary 2"},
    {"BTN_T010_DecreasePageOrder", "select LST_T010_SpecialPagesSummary 1"},
    {"BTN_T010_SpecialPagesUndo", "click BTN_T010_DecreasePageOrder"},
    // A second favourite below the first to move down.
    {"BTN_D048_FavoriteDown",
     "click 2\nclick BTN_T013_SaveSetting\nexpect DLG_D058_SaveSetting\n"
     "set CMB_D058_SaveSettingName \"Home\"\nclick 1\n"
     "click BTN_T013_EditSetting\nexpect DLG_D048_EditSetting\n"
     "select LST_D048_FavoriteList \"Trip\""},
};

// Controls found otherwise than by their layout name, and why.
const std::map<std::string, std::string> kSelector = {
    // Made at run time below the advanced tree, not from a template, so
    // found by their item numbers (the tree page's last item is 1007; no
    // other page of their sheet, the General tab, uses these numbers).
    {"BTN_T007_Versions", "1008"},
    {"BTN_T007_Defaults", "1009"},
    {"BTN_T007_Help", "1010"},
};

// Controls shown only while they paint, and why.
std::map<std::string, std::string> Painted() {
    std::map<std::string, std::string> painted;
    for (const char* level : {"Low", "Mid", "High"})
        for (const char* step : {"M3", "M2", "M1", "Standard", "P1", "P2", "P3"})
            painted[std::string("BMP_D023_") + level + "_" + step] =
                "a cell of the density indicator, drawn by the indicator";
    return painted;
}

TEST(EveryControl, EachLaidOutControlIsReachedOnTheSamplesSheets) {
    const auto displays = LaidOutControls();
    ASSERT_GT(displays.size(), 40u);
    const auto painted = Painted();
    std::map<std::string, std::string> scripts;
    std::set<std::string> opened;
    for (const Opening& row : Openings()) {
        opened.insert(row.display);
        const auto found = displays.find(row.display);
        if (found == displays.end()) {
            ADD_FAILURE() << "the table opens " << row.display << ", which the sample lacks";
            continue;
        }
        std::string& script = scripts[row.group];
        script += row.open;
        for (const std::string& control : found->second) {
            if (painted.count(control) != 0) continue;
            const auto before = kBefore.find(control);
            if (before != kBefore.end()) script += before->second + "\n";
            const auto selector = kSelector.find(control);
            script += "focus " + (selector != kSelector.end() ? selector->second : control) + "\n";
        }
        script += row.close;
    }
    for (const auto& [display, controls] : displays)
        if (opened.count(display) == 0 && kElsewhere.count(display) == 0)
            ADD_FAILURE() << display << " is laid out (" << controls.size()
                          << " controls) but the test does not open it";

    for (const Group& group : kGroups) {
        SCOPED_TRACE(group.name);
        ASSERT_EQ(scripts.count(group.name), 1u);
        TestMachine machine;
        InstallSamplePrinter(machine.root());
        if (!group.settings.empty()) {
            std::vector<std::string> args = {"set", kPrinter};
            args.insert(args.end(), group.settings.begin(), group.settings.end());
            const ProcessResult r = RunKelhost(machine.root(), args);
            ASSERT_EQ(r.exitCode, 0) << Said(r);
        }
        const fs::path file =
            WriteUiScript(machine.root(), "reach.txt", scripts[group.name] + "cancel\n");
        const ProcessResult r =
            RunKelhost(machine.root(),
                       {"--answer", "ok", "ui", kPrinter, group.sheet, "--script", file.string()});
        // The first control not reached ends the run, named in the message.
        EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, r.err.find('\n'));
    }
}

}  // namespace
