// One acceptance table over three processes on the shipped sample: for
// every feature a control of its sheets and dialogs carries, process 1 sets
// it through `kelhost ui --script` and OK, process 2 finds it in `kelhost
// settings` and the next `kelhost ui --show`, process 3 prints a small
// document and finds what the job must show, against the job of a printer
// left at its defaults.  The features are read from the sample's
// description, display by display, as the every-control test reads its
// controls: a feature laid out later without a row here fails by its name.
// Features the description types NODATA keep nothing (buttons that open a
// dialog or act); every other feature has a row in the group of the tab
// that lays it out.  Each group is a test case of its own, so the groups
// run in parallel; one script sets a group's features at once where they
// do not constrain each other.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/settings_table.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

enum class K {
    // Set by the group's script, shown by the settings and asserted in the
    // job (inJob).
    Driven,
    // Set by the group's script and kept (the settings are asserted), but
    // no job can show it, or another group's or test's job shows it: why
    // says which, in one line.  Not driven.
    Kept,
    // A sheet's or dialog's working state: nothing to keep, so nothing to
    // find in a later process.
    WorkingState,
    // Set by the script and kept (the settings are asserted), but the job
    // shows nothing and the row cannot yet say why: open, named in why.
    JobOpen,
    // Not asserted: the row says what stands in the way.
    Pending,
    // Set, but the job lacks what it must show: a fault left open, named in
    // why.  Not asserted as expected behaviour.
    Fault,
};

struct Row {
    const char* feature;
    K kind;
    const char* option;  // as `kelhost settings` shows it after the script
    const char* shown;   // a piece of the next --show; "" when none
    const char* inJob;   // a piece of the job's dump absent from the default job
    const char* why;     // why the job shows nothing, or what stands in the way
};

struct Group {
    const char* name;
    const char* tab;
    std::vector<const char*> displays;
    const char* script;
    std::vector<Row> rows;
    const char* sheet = "document";
    // What `kelhost set` prepares before the sheet: a device option the
    // group's features need.
    std::vector<std::string> before = {};
    // The drawing script printed; one page when empty.
    const char* document = "";
    // A file of samples/documents put in the machine's C:\Users\Public
    // before the sheet (a picture its file dialog picks); none when empty.
    const char* publicFile = "";
    // What is typed in the dialogs the job opens while it starts (`kelhost
    // print --script`), for the group's job and for the default job; none
    // when empty.  The features typed there are found kept in the settings
    // after the print.
    const char* printScript = "";
    const char* defaultPrintScript = "";
};

// Four pages told apart by where their one red rectangle lies: page n's
// left edge is at n hundred.
const char* const kFourPages =
    "page\nbrush solid #C00000\nrectangle 100 100 200 200\n"
    "page\nbrush solid #C00000\nrectangle 200 100 300 200\n"
    "page\nbrush solid #C00000\nrectangle 300 100 400 200\n"
    "page\nbrush solid #C00000\nrectangle 400 100 500 200\n";
// Sixteen such pages, without colour.
const char* const kSixteenPages =
    "page\nrectangle 100 100 200 200\n"
    "page\nrectangle 200 100 300 200\n"
    "page\nrectangle 300 100 400 200\n"
    "page\nrectangle 400 100 500 200\n"
    "page\nrectangle 500 100 600 200\n"
    "page\nrectangle 600 100 700 200\n"
    "page\nrectangle 700 100 800 200\n"
    "page\nrectangle 800 100 900 200\n"
    "page\nrectangle 900 100 1000 200\n"
    "page\nrectangle 1000 100 1100 200\n"
    "page\nrectangle 1100 100 1200 200\n"
    "page\nrectangle 1200 100 1300 200\n"
    "page\nrectangle 1300 100 1400 200\n"
    "page\nrectangle 1400 100 1500 200\n"
    "page\nrectangle 1500 100 1600 200\n"
    "page\nrectangle 1600 100 1700 200\n";

const char* const kWorkingState =
    "only a dialog's working state: what it makes is kept by another feature of the row's group";
const char* const kNoJobEffect =
    "kept; the job is the default job's (but for the owner password item, new every job): no "
    "header line, page attribute or ticket entry carries it, and the row cannot yet say why";
const char* const kNotDriven = "not driven by this table yet";
const char* const kNoCreepMargin =
    "applied only to a centre margin fitted to the creep, and the sample's centre margin is only "
    "on or off: every job places its pages as without it";
const char* const kAdjustedRed = "SetBrushSource RGBColor=[209 7 7]";
const char* const kUnitsWhy =
    "only the unit lengths are shown in (reset to millimetres as each dialog opens); lengths are "
    "kept in tenths of a millimetre whatever it is, so no job shows it";
const char* const kProfileSheet = "driven in the PaperProfiles group";
const char* const kUserDetailsPrompt = "driven in the PaperUserDetails group";
const char* const kUserDetailsBilling = "driven in the PaperUserDetailsBilling group";
const char* const kNoImagerType =
    "it picks the job's screen and resolution lines by the printer's imager type, which the "
    "sample does not declare (pfsst_ImagerType), so no job of the sample has those lines";
const char* const kNoRenderingIntent =
    "no part of the render side's colour path and no item of the PCL XL job-control sequence "
    "takes a rendering intent: no job of this family carries it";
const char* const kNoEdgeErase =
    "no job-control item, numbered setting the render side reads or page placement carries an "
    "edge-erase width: no job of this family shows it";
const char* const kMixedOrientationUnread =
    "answered to applications as numbered setting 328 only: no job-control item, page placement "
    "or render setting reads it, so no job shows it";
const char* const kDialogUnits =
    "the dialogs' length unit: set back to its default whenever a tab is shown or left or a "
    "dialog opens, so no later process finds it; the sizes it shows are kept by their own "
    "features";
const char* const kWebPageAfterPrinting =
    "the page is opened in the user's browser (a request to the shell) once the document is "
    "printed: no item or page of any job carries it";
const char* const kHFFontSubstituted =
    "the test machine has none of the list's faces: the face it gives in their place is the "
    "default face's too, so no job here tells them apart";
const char* const kWatermarkCatalogue =
    "the catalogue of user watermarks (its options say how many can be kept): what is drawn is "
    "the wm settings, which the WatermarkForm groups print";
const char* const kHardDiskOnly =
    "only lets the stored job types be chosen, and a normal print is the same with it or "
    "without: the JobSecurePrint and JobMailbox groups print the jobs it allows";
const char* const kNewEveryJob =
    "reaches the job only inside its item, encrypted anew for every job and there in the "
    "default job too: no fixed text shows it (PrintTimeSecretsTest decodes it)";
const char* const kNoSeparatorSheets =
    "kept, but the print road inserts no separator sheets: no item, page or tray change of any "
    "job carries them";

const Group kGroups[] = {
    {"General",
     "General",
     {"TAB_T013_Basic", "DLG_D058_SaveSetting", "DLG_D048_EditSetting",
      "DLG_D061_PosterBooklet_Creep", "DLG_D061_PosterBookletWithTrimmer_Creep"},
     "set SPN_T013_Copies \"3\"\n"
     "click RBN_T013_Landscape\n"
     "select CMB_T013_Duplex 0\n"
     "select CMB_T013_OutputColor 0\n"
     "select CMB_T013_Resolution 1\n"
     "check CHK_T013_TonerSave\n"
     "select CMB_T013_DualColorHue 1\n"
     "uncheck CHK_T013_Collate\n"
     "uncheck CHK_T013_ApplicationZoom\n"
     "select CMB_T013_PaperSize 2\n"
     "ok\n",
     {
         {"Copies", K::Driven, "3", "[SPN_T013_Copies] {CSpinEditBox_Copies} \"3\"",
          "ZQJOBINFO PAGECOPIES=3", ""},
         // Uncollated, the printer makes each page's copies: one side in
         // the job (collated, the job would carry three).
         {"Collate", K::Driven, "Off", "[CHK_T013_Collate] \"Collate\" unchecked",
          "ZQJOBINFO PAGECOPIES=3 ... ZQJOBINFO PHYSICALPAGES=1", ""},
         {"Orientation", K::Driven, "Landscape", "[RBN_T013_Landscape] \"Landscape\" checked",
          "SetPageRotation PageAngle=90", ""},
         {"Duplex", K::Driven, "None", "[CMB_T013_Duplex] \"1-Sided\"", "@PJL SET DUPLEX=OFF", ""},
         {"OutputColor", K::Driven, "Color", "", "MODE[COLOR]", ""},
         // The page is drawn at the resolution chosen: its units are 1200 an
         // inch.
         {"Resolution", K::Driven, "1200dpi", "[CMB_T013_Resolution] \"1200 dpi",
          "BeginSession UnitsPerMeasure=(1200,1200)", ""},
         {"TonerSave", K::Driven, "On", "[CHK_T013_TonerSave] \"Toner save\" checked",
          "@PJL SET ECONOMODE=ON", ""},
         {"PaperSize", K::Driven, "A3", "[CMB_T013_PaperSize] {CComboBox_PaperSizeGWL} \"A3\"",
          "MediaSize=5", ""},
         {"ImageOrder", K::Pending, "", "", "",
          "driven in the Advanced group: the General tab's list is dimmed while one page is put on "
          "a sheet"},
         {"DualColorHue", K::Kept, "Blue", "", "",
          "the hue of a two-colour mode, which the sample's colour modes (colour, black and "
          "white, auto) do not offer: no job of the sample prints it"},
         {"SelectFavoriteName", K::WorkingState, "", "", "", kWorkingState},
         {"JobType", K::Pending, "", "", "",
          "driven in the secure print group: the same feature, by the Job tab's list"},
         {"PageLayout", K::Pending, "", "", "", "driven in the booklet group"},
         {"PosterMode", K::Pending, "", "", "",
          "asserted by SheetToJob's \"General (poster)\" group"},
         {"Divide", K::Pending, "", "", "", "driven in the booklet group"},
         {"SheetsPerSubsets", K::Pending, "", "", "", "driven in the booklet group"},
         {"CenterMarginWidth", K::Pending, "", "", "", "driven in the booklet group"},
         {"Units", K::WorkingState, "", "", "", kDialogUnits},
         {"CreepPaperType", K::Pending, "", "", "", "driven in the booklet group"},
         {"CreepSize", K::Pending, "", "", "", "driven in the booklet group"},
         {"CreepMarginSize", K::Pending, "", "", "", "driven in the booklet group"},
         {"FavoriteNameSelect", K::WorkingState, "", "", "", kWorkingState},
         {"FavoriteCommentSave", K::WorkingState, "", "", "", kWorkingState},
         {"FavoriteNameEdit", K::WorkingState, "", "", "", kWorkingState},
         {"FavoriteCommentEdit", K::WorkingState, "", "", "", kWorkingState},
         {"TrimWidth", K::Pending, "", "", "",
          "set in the booklet dialog of a printer with the booklet trimmer, which this one lacks: "
          "SampleControls' trimmer test fits it and sets the width"},
     }},
    // The booklet of the General tab's poster and booklet dialog.
    {"GeneralBooklet",
     "General",
     {"DLG_D061_PosterBooklet_Creep"},
     "click BTN_T013_OpenPosterBooklet\n"
     "expect DLG_D061_PosterBooklet_Creep\n"
     "click RBN_D061_PageLayoutBooklet\n"
     "click RBN_D061_CustomSubsets\n"
     "set SPN_D061_SheetsPerSubsets \"5\"\n"
     "set SPN_D061_CenterMarginWidth \"10\"\n"
     "select CMB_D061_CreepPaperType 1\n"
     "set SPN_D061_CreepSize \"0.5\"\n"
     "set SPN_D061_CreepMarginSize \"2\"\n"
     "click 1\n"
     "ok\n",
     {
         // A booklet is bound on its short edge.
         {"PageLayout", K::Driven, "Booklet", "", "@PJL SET BINDING=SHORTEDGE", ""},
         {"Divide", K::Driven, "CustomSubsets", "", "ZQJOBINFO BOOKLETTYPE=TYPE[MANUALDIVIDE]", ""},
         {"SheetsPerSubsets", K::Driven, "5", "", "TYPE[MANUALDIVIDE]:THRESHOLD[5]", ""},
         // Entered in millimetres, kept in tenths (hundredths for the creep).
         // With the centre margin and the creep on (the Layout tab's): the
         // first side's right half starts 10 mm nearer the fold's far side,
         // the pages made smaller to fit, and the inner sheets' pages lie
         // half a millimetre (12 dots) a sheet nearer the fold.
         {"CenterMarginWidth", K::Driven, "100", "",
          "SetPageScale PageScale=(0.65873,0.65873) ... SetPageOrigin PageOrigin=(99,3236)", ""},
         {"CreepPaperType", K::Kept, "Thick", "", "",
          "fills in its paper's creep size, which the size typed after it replaces here: the job "
          "takes the size (the CreepSize row; LayoutBooklet prints a size it filled in)"},
         {"CreepSize", K::Driven, "50", "",
          "SetPageOrigin PageOrigin=(99,6916) ... BeginPage ... BeginPage ... SetPageOrigin "
          "PageOrigin=(99,6904) ... SetPageOrigin PageOrigin=(99,3248)",
          ""},
         {"CreepMarginSize", K::Kept, "20", "", "", kNoCreepMargin},
     },
     "document",
     {"DuplexOption=True", "CenterMargin=On", "Creep=On"},
     kSixteenPages},
    // The application's zoom off on a printer whose output size is A5:
    // the A4 page is fitted to the smaller sheet.
    {"GeneralZoomOff",
     "General",
     {"TAB_T013_Basic"},
     "uncheck CHK_T013_ApplicationZoom\n"
     "ok\n",
     {
         {"ApplicationZoom", K::Driven, "Off",
          "[CHK_T013_ApplicationZoom] {CCheckBox_ApplicationZoom} \"Use the Application's Zoom\" "
          "unchecked",
          "SetPageScale PageScale=(0.69246,0.69246)", ""},
     },
     "document",
     {"OutputPaperSize=A5"}},
    // The zoom typed while the application's zoom applies (with it off the
    // box is read-only and shows the page fitted to the output size).
    {"GeneralZoom",
     "General",
     {"TAB_T013_Basic"},
     "set EDT_T013_SpecifyZoomValue \"80\"\n"
     "tab-away\n"
     "ok\n",
     {
         {"SpecifyZoomValue", K::Driven, "80", "[EDT_T013_SpecifyZoomValue]",
          "SetPageScale PageScale=(0.8,0.8)", ""},
     }},
    // The booklet list stands for a page layout and its booklet finishing.
    {"GeneralBookletList",
     "General",
     {"TAB_T013_Basic"},
     "select CMB_T013_Booklet \"Booklet, folded\"\n"
     "ok\n",
     {
         {"Booklet", K::Driven, "OnFold",
          "[CMB_T013_Booklet] {CComboBox_Booklet} \"Booklet, folded\"",
          "@PJL SET JOBATTR=\"@BKLT=NONEDIVIDE\"", ""},
     },
     "document",
     {"DuplexOption=True", "Finisher=CFinisher"}},
    {"Paper",
     "Paper",
     {"TAB_T003_PaperOutput", "DLG_D034_SpecifyPaperSize", "DLG_D066_AdvancedTraySelection",
      "CTAB_C004_EdgeErase", "DLG_D052_CustomForm", "DLG_D018_SaveSetting", "DLG_D019_LoadSetting",
      "DLG_D071_PrintMargins", "DLG_D010_MixedSizeSettings", "CTAB_C002_ProFileSettings",
      "DLG_D029_About", "DLG_D047_CreateBackgroundForm", "DLG_D054_FontSetup",
      "DLG_D090_ImageOptions", "DLG_D030_EnterUserDetails"},
     "sheet-tab \"Paper\"\n"
     "select CMB_T003_InputSlot 2\n"
     "select CMB_T003_MediaType 2\n"
     "click BTN_T003_EdgeErase\n"
     "set EDT_C004_EdgeEraseWidth \"8\"\n"
     "click 1\n"
     "click BTN_T003_FontSetup\n"
     "expect DLG_D054_FontSetup\n"
     "set CMB_D054_FontSetupNotAppFontSize \"12\"\n"
     "click 1\n"
     "click BTN_T003_ImageOptions\n"
     "expect DLG_D090_ImageOptions\n"
     "select CMB_D090_GraphicsMode 1\n"
     "select CMB_D090_ImageQuality 1\n"
     "select CMB_D090_ImageType 1\n"
     "select LST_T009_RGBColorCorrection 1\n"
     "click 1\n"
     "select CMB_T003_PaperSize 2\n"
     "click BTN_T003_PrintMargins\n"
     "expect DLG_D071_PrintMargins\n"
     "check CHK_D071_SpecifyMargins\n"
     "select CMB_D071_MarginsPaperSize \"A3\"\n"
     "set SPN_D071_MarginsEntry_Left \"60\"\n"
     "set SPN_D071_MarginsEntry_Right \"70\"\n"
     "set SPN_D071_MarginsEntry_Top \"80\"\n"
     "set SPN_D071_MarginsEntry_Bottom \"90\"\n"
     "tab-away\n"
     "select LST_D071_MarginsEntryList 1\n"
     "select CMB_D071_MarginsPaperSize \"A5\"\n"
     "set SPN_D071_MarginsEntry_Left \"21\"\n"
     "set SPN_D071_MarginsEntry_Right \"22\"\n"
     "set SPN_D071_MarginsEntry_Top \"23\"\n"
     "set SPN_D071_MarginsEntry_Bottom \"24\"\n"
     "tab-away\n"
     "select LST_D071_MarginsEntryList 2\n"
     "select CMB_D071_MarginsPaperSize \"Letter\"\n"
     "set SPN_D071_MarginsEntry_Left \"31\"\n"
     "set SPN_D071_MarginsEntry_Right \"32\"\n"
     "set SPN_D071_MarginsEntry_Top \"33\"\n"
     "set SPN_D071_MarginsEntry_Bottom \"34\"\n"
     "tab-away\n"
     "select LST_D071_MarginsEntryList 3\n"
     "select CMB_D071_MarginsPaperSize \"Legal\"\n"
     "set SPN_D071_MarginsEntry_Left \"41\"\n"
     "set SPN_D071_MarginsEntry_Right \"42\"\n"
     "set SPN_D071_MarginsEntry_Top \"43\"\n"
     "set SPN_D071_MarginsEntry_Bottom \"44\"\n"
     "tab-away\n"
     "select LST_D071_MarginsEntryList 4\n"
     "select CMB_D071_MarginsPaperSize \"Executive\"\n"
     "set SPN_D071_MarginsEntry_Left \"51\"\n"
     "set SPN_D071_MarginsEntry_Right \"52\"\n"
     "set SPN_D071_MarginsEntry_Top \"53\"\n"
     "set SPN_D071_MarginsEntry_Bottom \"54\"\n"
     "tab-away\n"
     "select LST_D071_MarginsEntryList 5\n"
     "select CMB_D071_MarginsPaperSize \"A4\"\n"
     "set SPN_D071_MarginsEntry_Left \"61\"\n"
     "set SPN_D071_MarginsEntry_Right \"62\"\n"
     "set SPN_D071_MarginsEntry_Top \"63\"\n"
     "set SPN_D071_MarginsEntry_Bottom \"64\"\n"
     "tab-away\n"
     "select LST_D071_MarginsEntryList \"Other sizes\"\n"
     "set SPN_D071_MarginsEntry_Left \"11\"\n"
     "set SPN_D071_MarginsEntry_Right \"12\"\n"
     "set SPN_D071_MarginsEntry_Top \"13\"\n"
     "set SPN_D071_MarginsEntry_Bottom \"14\"\n"
     "tab-away\n"
     "click 1\n"
     "click BTN_T003_MixedSizeSettings\n"
     "expect DLG_D010_MixedSizeSettings\n"
     "check CHK_D010_EnableMixSizePrint\n"
     "click RBN_D010_MixPageLandscape\n"
     "click 1\n"
     "ok\n",
     {
         {"PaperSize", K::Driven, "A3", "[CMB_T003_PaperSize] \"A3\"",
          "MediaSize=5 ... PAGEINFO=SIZE[297.0X420.0]", ""},
         {"InputSlot", K::Driven, "Tray2", "", "MediaSource=5", ""},
         {"MediaType", K::Driven, "Heavy", "",
          "BeginPage Orientation=0 MediaSource=5 MediaSize=5 "
          "MediaType=\"Heavy\"",
          ""},
         {"StapleInMenu", K::Pending, "", "", "",
          "driven in the Finishing group: the same feature, by the Finishing tab's staple "
          "combo"},
         {"PunchHoleInMenu", K::Pending, "", "", "",
          "driven in the Finishing group: the same feature, by the Finishing tab's list"},
         {"CustomPageWidth", K::Pending, "", "", "", "driven in the custom size group"},
         {"Units", K::WorkingState, "", "", "", kDialogUnits},
         {"CustomPageLength", K::Pending, "", "", "", "driven in the custom size group"},
         {"EnableMixSizePrint", K::Driven, "True", "", "@PJL SET BINDING=LONGEDGEADJ", ""},
         {"MixPageOrientation", K::Kept, "Landscape", "", "", kMixedOrientationUnread},
         {"ImageRotation", K::Pending, "", "", "",
          "driven in the PaperImageRotation group: turned, the page would carry its margins with "
          "it"},
         {"FormName", K::WorkingState, "", "", "", kWorkingState},
         {"FontSetupNotAppFontSize", K::Kept, "12", "", "",
          "the size of text drawn in the printer's default font (setting 385); the drawing "
          "scripts and text documents always name their font, so no job of this host shows it"},
         {"TonerSave", K::Pending, "", "", "",
          "driven in the General group: the same feature, by the General tab's check box"},
         {"GraphicsMode", K::Kept, "Expert", "", "",
          "read for the screen line of the GWL page language only: no PCL XL job of the sample "
          "shows it"},
         {"ImageType", K::Kept, "Photo", "", "", kNoImagerType},
         {"ImageQuality", K::Kept, "HighQuality", "", "", kNoImagerType},
         {"RGBColorCorrection", K::Kept, "Saturation", "", "", kNoRenderingIntent},
         {"ProFileSettings", K::Pending, "", "", "", kProfileSheet},
         {"ProfileMonitor", K::Pending, "", "", "", kProfileSheet},
         {"ProfileInputImage", K::Pending, "", "", "", kProfileSheet},
         {"InputBin", K::Pending, "", "", "",
          "driven in the folding group: the same feature, by the Finishing tab's tray combo"},
         {"EdgeEraseWidth", K::Kept, "8", "", "", kNoEdgeErase},
         {"JobOwnerName_Popup", K::Pending, "", "", "", kUserDetailsPrompt},
         {"JobOwnerNamePassword_Popup", K::Pending, "", "", "", kUserDetailsPrompt},
         {"AccountID_Popup", K::Pending, "", "", "", kUserDetailsPrompt},
         {"BillingID_Popup", K::Pending, "", "", "", kUserDetailsBilling},
         {"BillingIDPassword_Popup", K::Pending, "", "", "", kUserDetailsBilling},
         // Margins of the job's own paper, A3, in tenths of a millimetre:
         // the page's corner lands 60 mm from the sheet's left edge and
         // 80 mm from its top (600 dots an inch), and the page is clipped
         // to the 167 mm by 250 mm left inside them.
         {"SpecifyMargins", K::Driven, "On", "", "SetPageOrigin PageOrigin=(1417,1889)", ""},
         {"MarginsEntry1_PaperSize", K::Driven, "A3", "", "SetPageOrigin PageOrigin=(1417,1889)",
          ""},
         {"MarginsEntry1_Left", K::Driven, "600", "", "SetPageOrigin PageOrigin=(1417,", ""},
         {"MarginsEntry1_Right", K::Driven, "700", "", "BoundingBox=(0,0,3945,", ""},
         {"MarginsEntry1_Top", K::Driven, "800", "", "PageOrigin=(1417,1889)", ""},
         {"MarginsEntry1_Bottom", K::Driven, "900", "", "BoundingBox=(0,0,3945,5906)", ""},
         // The other entries and the margins of other sizes, each picked
         // from the dialog's entry list, place only the jobs of their own
         // papers: the PaperMargins groups print those.
         {"MarginsEntryList", K::WorkingState, "", "", "", kWorkingState},
         {"CustomFormName", K::WorkingState, "", "", "", kWorkingState},
         {"CustomFormWidth", K::WorkingState, "", "", "", kWorkingState},
         {"CustomFormLength", K::WorkingState, "", "", "", kWorkingState},
         {"ShareCustomForm", K::WorkingState, "", "", "", kWorkingState},
         {"SaveCustomForm", K::WorkingState, "", "", "", kWorkingState},
         {"AddCustomForm", K::WorkingState, "", "", "", kWorkingState},
         {"CustomFormListView", K::WorkingState, "", "", "", kWorkingState},
         {"CustomFormSizeInfo", K::WorkingState, "", "", "", kWorkingState},
         {"SettingNameSelect", K::WorkingState, "", "", "", kWorkingState},
         {"SettingNameLoadSelect", K::WorkingState, "", "", "", kWorkingState},
     },
     "document",
     {},
     // A page drawn past every edge of the area the application is given,
     // so the job's clip shows where that area ends.
     "page\nrectangle 100 100 9000 12000\n"},
    {"PaperImageRotation",
     "Paper",
     {"DLG_D010_MixedSizeSettings"},
     "sheet-tab \"Paper\"\n"
     "click BTN_T003_MixedSizeSettings\n"
     "expect DLG_D010_MixedSizeSettings\n"
     "select CMB_D010_ImageRotation 3\n"
     "click 1\n"
     "ok\n",
     {
         // Every page turned upside down: its origin is the sheet's far
         // corner and it is drawn half a turn round.
         {"ImageRotation", K::Driven, "All", "",
          "SetPageOrigin PageOrigin=(4861,6916) ... SetPageRotation PageAngle=180", ""},
     }},
    {"Finishing",
     "Finishing",
     {"TAB_T016_TrayOutput", "DLG_D014_Folding", "DLG_D014_FoldingWithTrimmer",
      "DLG_D059_TrimmerSquareFold", "DLG_D009_TransparencySeparators"},
     "sheet-tab \"Finishing\"\n"
     "select CMB_T016_Staple 1\n"
     "select LST_T016_PunchHole 1\n"
     "ok\n",
     {
         {"OutputTray", K::Pending, "", "", "", "driven in the folding group"},
         // Shown, not chosen: the output-bin rules set it from the output
         // method and the finishing; a stapled job goes to the finisher tray.
         {"OutputBin", K::Driven, "FinisherTray", "", "@PJL SET OUTBIN=OUTBIN104", ""},
         // One staple, in the corner the finishing tree's default keeps.
         {"StapleInMenu", K::Driven, "Staple1", "[CMB_T016_Staple]", "@PJL SET STAPLE=TOPLEFT", ""},
         // Two holes, on the edge the staple and punch edge keeps.
         {"PunchHoleInMenu", K::Driven, "2Hole", "",
          "@PJL SET PUNCH=LEFT ... @PJL SET JOBATTR=\"@PNHN=TWO\"", ""},
         {"SettingName", K::WorkingState, "", "", "", kWorkingState},
         {"InputBin", K::Pending, "", "", "", "driven in the folding group"},
         {"Collate", K::Pending, "", "", "", "driven on the General tab (its row there)"},
         {"ShiftStackingUnit", K::Pending, "", "", "",
          "the finishing tree's shift node names it, but the sample declares no such feature: "
          "there is nothing to set or keep"},
         {"FoldingType", K::Pending, "", "", "", "driven in the folding group"},
     },
     "document",
     {"Finisher=CFinisher"}},
    // The trimmer (a device option) and the transparency separators of the
    // finishing menu.
    {"FinishingTrimmer",
     "Finishing",
     {"TAB_T016_TrayOutput", "DLG_D059_TrimmerSquareFold", "DLG_D014_FoldingWithTrimmer",
      "DLG_D009_TransparencySeparators"},
     "sheet-tab \"Finishing\"\n"
     "click BTN_T016_Trimmer\n"
     "expect DLG_D059_TrimmerSquareFold\n"
     "check CHK_D059_BookletTrim\n"
     "set SPN_D059_TrimWidth \"140\"\n"
     "click 1\n"
     "answer menu \"Transparency separators...\"\n"
     "click BTN_T003_SelectFinishing\n"
     "expect DLG_D009_TransparencySeparators\n"
     "select CMB_D009_OHPPaperTray 1\n"
     "click 1\n"
     "ok\n",
     {
         // Trimmed to a finished width of 140 mm, sent in tenths.
         {"BookletTrim", K::Driven, "On", "", "@PJL SET JOBATTR=\"@TRMR=1400\"", ""},
         // Kept as what is cut off the A4 sheet's half: 148.5 - 140 mm.
         {"TrimWidth", K::Driven, "85", "", "@TRMR=1400", ""},
         {"Units", K::Kept, "Millimeter", "", "", kUnitsWhy},
         {"OHPPaperTray", K::Kept, "Tray1", "", "",
          "the tray of the sheets between transparencies: the sample declares no switch that "
          "turns them on (\"SeparatorOptions\"), so no job writes them or their tray"},
         {"PaperSize", K::Kept, "A4", "", "",
          "the dialog only shows the job's paper: the Paper group chooses and prints it"},
     },
     "document",
     {"Trimmer=Installed"}},
    {"Job",
     "Job",
     {"TAB_T004_Job", "DLG_D002_SecurePrint", "DLG_D005_SaveToMailbox",
      "DLG_D027_EMailJobConfirmation", "DLG_D008_SeparatorsCovers", "DLG_D003_SamplePrint",
      "DLG_D056_HeaderFooter", "DLG_D075_EnterURL"},
     "sheet-tab \"Job\"\n"
     "click BTN_T004_EMailJobConfirmation\n"
     "expect DLG_D027_EMailJobConfirmation\n"
     "type EDT_D027_EMailAddress \"user@example.invalid\"\n"
     "click BTN_D027_OK\n"
     "set EDT_T004_JobDetail \"Alice\"\n"
     "select CMB_T004_LaunchWebBrowser \"On\"\n"
     "expect DLG_D075_EnterURL\n"
     "set EDT_D075_SpecifyURL \"http://printer.example.invalid/\"\n"
     "click BTN_D075_OK\n"
     "ok\n",
     {
         // The job type and secure print, the separators and covers, and
         // the header and footer dialog have groups of their own.
         {"DocumentOwner", K::Kept, "Alice", "[EDT_T004_JobDetail] \"Alice\"", "",
          "a job's owner comes from the accounting settings and the login: no job item takes "
          "the document owner"},
         {"LaunchWebBrowser", K::Kept, "On", "", "", kWebPageAfterPrinting},
         // The printer mails its notice to the address typed.
         {"EMailAddress", K::Driven, "user@example.invalid", "",
          "@PJL SET JOBATTR=\"@JCRQ=user@example.invalid\"", ""},
         {"SpecifyURL", K::Kept, "http://printer.example.invalid/", "", "", kWebPageAfterPrinting},
     }},
    // A job kept in a mailbox of the printer's hard disk, set first.
    {"JobMailbox",
     "Job",
     {"TAB_T004_Job", "DLG_D005_SaveToMailbox"},
     "sheet-tab \"Job\"\n"
     "select CMB_T004_JobType \"Save to mailbox\"\n"
     "click BTN_T004_SaveToMailbox\n"
     "expect DLG_D005_SaveToMailbox\n"
     "set EDT_D005_MailboxNumber \"12\"\n"
     "set EDT_D005_MailboxPassword \"4321\"\n"
     "click 1\n"
     "ok\n",
     {
         {"JobType", K::Driven, "SaveToMailBox", "", "@PJL SET HOLD=BOXSTORE", ""},
         {"MailboxNumber", K::Driven, "12", "", "@PJL SET BOXNUMBER=12", ""},
         // Encrypted anew for every job: the item is there, its text not fixed.
         {"MailboxPassword", K::Driven, "********", "", "@PJL SET BOXENCRYPTKEY=\"", ""},
     },
     "document",
     {"HardDisk=True"}},
    {"JobHeaderFooter",
     "Job",
     {"TAB_T004_Job", "DLG_D056_HeaderFooter"},
     "sheet-tab \"Job\"\n"
     "click BTN_T004_HeaderFooter\n"
     "expect DLG_D056_HeaderFooter\n"
     "double-click LST_D056_HFPrintedItems \"Page number\"\n"
     "select CMB_D056_HFFont 1\n"
     "set CMB_D056_HFFontSize \"20\"\n"
     "check CHK_D056_HFFontBold\n"
     "check CHK_D056_HFFontItalic\n"
     "select CMB_D056_HFFontColor \"Red\"\n"
     "click 1\n"
     "ok\n",
     {
         // The page number prints top left: "Page 1", six characters.
         {"HFPrintedItems", K::Driven, "PageNumber", "", "Text TextData=[0 1 2 3 4 5]", ""},
         {"HFFont", K::Kept, "Arial Bold", "", "", kHFFontSubstituted},
         // 20 points at 600 dots an inch.
         {"HFFontSize", K::Driven, "20", "", "CharSize=167", ""},
         {"HFFontBold", K::Driven, "On", "", "FontName=\"DejaVu Sans Bold", ""},
         {"HFFontItalic", K::Driven, "On", "", "Oblique:OL:B:I\"", ""},
         {"HFFontColor", K::Driven, "Red", "", "SetBrushSource RGBColor=[255 51 0]", ""},
     }},
    {"Layout",
     "Layout",
     {"TAB_T006_LayoutWatermark", "DLG_D023_ColorBalance", "DLG_D049_ImageSettings",
      "DLG_D035_AddCovers", "DLG_D036_AddInserts", "DLG_D037_AddExceptions",
      "DLG_D039_SPAdvancedPaperSelection"},
     "sheet-tab \"Layout\"\n"
     "date DTP_T006_PrintTime 2026-01-01 14:45\n"
     "click BTN_T006_ColorBalance\n"
     "expect DLG_D023_ColorBalance\n"
     "set SPN_D023_LowDensity \"2\"\n"
     "set SPN_D023_MiddleDensity \"1\"\n"
     "set SPN_D023_HighDensity \"-1\"\n"
     "check CHK_D023_AdjustColorBalance\n"
     "click 1\n"
     "click BTN_T006_ImageSettings\n"
     "expect DLG_D049_ImageSettings\n"
     "set SPN_D049_Lightness \"10\"\n"
     "set SPN_D049_Contrast \"-10\"\n"
     "set SPN_D049_Saturation \"5\"\n"
     "click 1\n"
     "click BTN_T010_AddCovers\n"
     "expect DLG_D035_AddCovers\n"
     "select CMB_D035_CoverOptions \"Front cover\"\n"
     "select CMB_D035_CoverPrintingOptions \"Printed on the front\"\n"
     "answer menu \"Yellow\"\n"
     "click BTN_D035_CoverSelectPaper\n"
     "click 1\n"
     "click BTN_T010_AddInserts\n"
     "expect DLG_D036_AddInserts\n"
     "set EDT_D036_InsertPages \"1\"\n"
     "click BTN_D036_OK\n"
     "sheet-tab \"Advanced\"\n"
     "select TreeView \"Pages per Sheet: 1 Page\"\n"
     "select TreeCombo 1\n"
     "ok\n",
     {
         // Set in the Advanced tree; the Layout tab shows it in its preview.
         // Four pages two to a side: two sides.
         {"MultipleUp", K::Driven, "2Up", "", "@NLPP=N2\" ... ZQJOBINFO PHYSICALPAGES=2", ""},
         // A delayed job (the group's job type) is released at the time
         // picked, today or tomorrow.
         {"DelayedPrintTime", K::Driven, "3629", "", "@PRTM= ... :14:45\"", ""},
         // The list's two entries, a front cover (A4, yellow, plain, printed
         // on the front) and one white sheet after page 1, go in the job ticket:
         // the device takes them from the tray that holds their paper, so
         // the PCL XL pages stay the document's.
         {"SpecialPagesSummary", K::Driven, "02000000010e01090002010100009a0b... (8283 bytes)",
          "[LST_T010_SpecialPagesSummary] {CListView_SP_Summary} \"\" (2 items",
          "<cover-front syntax=\"collection\"> ... <cover-type "
          "syntax=\"keyword\">print-front</cover-type> ... <media-color "
          "syntax=\"keyword\">yellow</media-color> ... <media-size syntax=\"collection\"> ... "
          "</cover-front> ... <insert-after-page-number syntax=\"integer\">1< ... <media-color "
          "syntax=\"keyword\">white</media-color>",
          ""},
         {"Watermark", K::Kept, "None", "", "", kWatermarkCatalogue},
         {"TargetColor", K::Kept, "Cyan", "", "",
          "only which toner the colour balance dialog shows: every job carries every toner's "
          "steps"},
         // One step a toner and density, 3 the standard, in the device's
         // order: cyan high, middle, low, then magenta, yellow and black.
         {"AdjustColorBalance", K::Driven, "On", "",
          "@AJCH=2\" ... @AJCM=4\" ... @AJCL=5\" ... @AJMH=3\" ... @AJKL=3\"", ""},
         {"LowDensity_Cyan", K::Driven, "2", "", "@AJCL=5\"", ""},
         {"MiddleDensity_Cyan", K::Driven, "1", "", "@AJCM=4\"", ""},
         {"HighDensity_Cyan", K::Driven, "-1", "", "@AJCH=2\"", ""},
         // The page's red, #C00000, comes out lighter and less saturated.
         {"LightnessAll", K::Driven, "10", "", kAdjustedRed, ""},
         {"ContrastAll", K::Driven, "-10", "", kAdjustedRed, ""},
         {"SaturationAll", K::Driven, "5", "", kAdjustedRed, ""},
         {"CoverOptions", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperSize", K::WorkingState, "", "", "", kWorkingState},
         {"CoverPrintingOptions", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperSize2nd", K::WorkingState, "", "", "", kWorkingState},
         {"BackCoverPrintingOptions", K::WorkingState, "", "", "", kWorkingState},
         {"PaperColor", K::Kept, "White", "", "",
          "only shown in the covers, inserts and exceptions summaries: a special page's colour "
          "reaches the job as the SpecialPagesSummary row shows"},
         {"InsertOptions", K::WorkingState, "", "", "", kWorkingState},
         {"InsertPages", K::WorkingState, "", "", "", kWorkingState},
         {"InsertQuantity", K::WorkingState, "", "", "", kWorkingState},
         {"ExceptionPages", K::WorkingState, "", "", "", kWorkingState},
         {"ExceptionDuplex", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperColor", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperType", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperColor2nd", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperType2nd", K::WorkingState, "", "", "", kWorkingState},
     },
     "document",
     {"HardDisk=True", "JobType=DelayedPrint"},
     kFourPages},
    {"LayoutBooklet",
     "Layout",
     {"TAB_T006_LayoutWatermark", "DLG_D025_BookletFinishing", "DLG_D078_CreepSettings"},
     "sheet-tab \"Layout\"\n"
     "click CLI_T006_PageLayout\n"
     "click BTN_T006_OpenBookletFinishing\n"
     "expect DLG_D025_BookletFinishing\n"
     "click RBN_D025_CustomSubsets\n"
     "set EDT_D025_SheetsPerSubsets \"2\"\n"
     "click RBN_D025_Fold\n"
     "check CHK_D025_CenterMargin\n"
     "set SPN_D025_CenterMarginWidth \"5\"\n"
     "click 1\n"
     "click BTN_T006_CreepSettings\n"
     "expect DLG_D078_CreepSettings\n"
     "check CHK_D078_Creep\n"
     "select CMB_D078_CreepPaperType 1\n"
     "set SPN_D078_CreepMarginSize \"3\"\n"
     "click 1\n"
     "ok\n",
     {
         // Sixteen pages in two booklets of two sheets, imposed two-sided
         // turned on the short edge: the first booklet's outer sheet holds
         // pages 8 and 1, its back 7 and 2; its inner sheet 6 and 3, its
         // back 5 and 4; the second booklet starts with 16 and 9.
         {"PageLayout", K::Driven, "Booklet", "",
          "@PJL SET BINDING=SHORTEDGE ... BeginPage ... BoundingBox=(800,100,899,199) ... "
          "BoundingBox=(100,100,199,199) ... BeginPage ... BoundingBox=(700,100,799,199) ... "
          "BoundingBox=(200,100,299,199) ... BeginPage ... BoundingBox=(600,100,699,199) ... "
          "BoundingBox=(300,100,399,199) ... BeginPage ... BoundingBox=(500,100,599,199) ... "
          "BoundingBox=(400,100,499,199) ... BeginPage ... BoundingBox=(1600,100,1699,199) ... "
          "BoundingBox=(900,100,999,199) ... ZQJOBINFO PHYSICALPAGES=8",
          ""},
         {"Divide", K::Driven, "CustomSubsets", "",
          "@BKLT=MANUALDIVIDE\" ... BoundingBox=(400,100,499,199) ... BeginPage ... "
          "BoundingBox=(1600,100,1699,199) ... BOOKLETTYPE=TYPE[MANUALDIVIDE]",
          ""},
         {"SheetsPerSubsets", K::Driven, "2", "", "@BKDN=2\" ... THRESHOLD[2]", ""},
         {"BookletFinishing", K::Driven, "Fold", "", "@BKLT=MANUALDIVIDE", ""},
         // 5 mm between the halves: the right half's page starts at 3385,
         // some 40 dots nearer the fold than without the margin, and the
         // pages are made smaller to keep the creep inside the sheet.
         {"CenterMargin", K::Driven, "On", "",
          "BoundingBox=(800,100,899,199) ... SetPageOrigin PageOrigin=(99,3385) ... "
          "SetPageScale PageScale=(0.68998,0.68998)",
          ""},
         {"CenterMarginWidth", K::Driven, "50", "",
          "BoundingBox=(800,100,899,199) ... SetPageOrigin PageOrigin=(99,3385)", ""},
         {"Units", K::Kept, "Millimeter", "", "", kUnitsWhy},
         // The inner sheet's pages lie 4 to 5 dots nearer the fold than the
         // outer sheet's (6916 and 3385).
         {"Creep", K::Driven, "On", "",
          "SetPageOrigin PageOrigin=(99,6916) ... BeginPage ... BeginPage ... SetPageOrigin "
          "PageOrigin=(99,6911) ... SetPageOrigin PageOrigin=(99,3389)",
          ""},
         // Thick paper fills in its creep size, 20: the inner sheet's pages
         // 5 dots nearer the fold.
         {"CreepPaperType", K::Driven, "Thick", "",
          "SetPageOrigin PageOrigin=(99,6916) ... BeginPage ... BeginPage ... SetPageOrigin "
          "PageOrigin=(99,6911)",
          ""},
         {"CreepSize", K::Driven, "20", "",
          "SetPageOrigin PageOrigin=(99,6916) ... BeginPage ... BeginPage ... SetPageOrigin "
          "PageOrigin=(99,6911)",
          ""},
         {"CreepMarginSize", K::Kept, "30", "", "", kNoCreepMargin},
     },
     "document",
     {"DuplexOption=True", "Finisher=CFinisher"},
     kSixteenPages},
    {"LayoutPoster",
     "Layout",
     {"TAB_T006_LayoutWatermark"},
     "sheet-tab \"Layout\"\n"
     "click CLI_T006_PageLayout\n"
     "click CLI_T006_PageLayout\n"
     "drag SLD_T006_PosterOverlap 80\n"
     "ok\n",
     {
         // Each page of four is printed on four sheets, enlarged twice.
         {"PageLayout", K::Driven, "Poster", "",
          "@NLPP=P4\" ... SetPageScale PageScale=(2,2) ... ZQJOBINFO PHYSICALPAGES=16", ""},
         {"PosterOverlap", K::Kept, "80", "", "",
          "the tiles of a poster are cut edge to edge at the printable area of the sheet: the "
          "poster's tiling takes no overlap, so the slider's value is kept but places nothing"},
     },
     "document",
     {},
     kFourPages},
    {"WatermarkForm",
     "Watermark/Form",
     {"TAB_T014_WatermarkForm", "DLG_D026_EditWatermark"},
     "sheet-tab \"Watermark/Form\"\n"
     "click BTN_T014_NewWatermark\n"
     "expect DLG_D026_EditWatermark\n"
     "set EDT_D026_wmName \"Mark\"\n"
     "set EDT_D026_wmText \"SECRET DRAFT\"\n"
     "set SPN_D026_wmAngle \"30\"\n"
     "click RBN_D026_wmLeftTop\n"
     "set SPN_D026_wmHorizontal \"100\"\n"
     "set SPN_D026_wmVertical \"50\"\n"
     "click 1\n"
     "ok\n",
     {
         {"Watermark", K::Kept, "None", "", "", kWatermarkCatalogue},
         {"wmName", K::Driven, "Mark", "", "CharSize=599.909", ""},
         // The watermark's own font comes first, so its characters are the
         // font's first: S E C R E T, space, D R A F T; turned 30 degrees,
         // from the top left corner 100 mm across and 50 mm down.
         {"wmText", K::Driven, "SECRET DRAFT", "", "Text TextData=[0 1 2 3 1 4 5 6 3 7 8 4]", ""},
         {"wmType", K::Driven, "Text", "", "Text TextData=[0 1 2 3 1 4 5 6 3 7 8 4]", ""},
         {"wmAngle", K::Driven, "30", "", "SetCharAngle CharAngle=30", ""},
         {"wmPosition", K::Driven, "LeftTop", "", "SetCursor Point=(2691,1443)", ""},
         {"wmHorizontal", K::Driven, "1000", "", "SetCursor Point=(2691,", ""},
         {"wmVertical", K::Driven, "500", "", "SetCursor Point=(2691,1443)", ""},
         {"Units", K::Kept, "Millimeter", "", "", kUnitsWhy},
         {"FormOverlayName", K::Kept, "Letterhead", "", "",
          "a form is laid over the pages only with the overlay stream on (item 339) and the form "
          "file an overlay registration job makes: the sample has neither, so no job has it"},
     },
     "document",
     // The overlay's box is filled by its browse button only; the name is
     // kept through the sheet's OK.
     {"FormOverlayName=Letterhead"}},
    {"WatermarkFormBitmap",
     "Watermark/Form",
     {"TAB_T014_WatermarkForm", "DLG_D026_EditWatermark"},
     "sheet-tab \"Watermark/Form\"\n"
     "click BTN_T014_NewWatermark\n"
     "expect DLG_D026_EditWatermark\n"
     "set EDT_D026_wmName \"Logo\"\n"
     "click RBN_D026_wmTypeBitmap\n"
     "answer file \"C:\\\\Users\\\\Public\\\\checker.bmp\"\n"
     "click BTN_D026_wmOpenSelectBitmap\n"
     "click 1\n"
     "ok\n",
     {
         // The picture's eight by eight pixels, drawn on the page.
         {"wmType", K::Driven, "Bitmap", "",
          "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=8 SourceHeight=8", ""},
         {"wmBitmap", K::Driven, "C:\\Users\\Public\\checker.bmp", "",
          "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=8 SourceHeight=8", ""},
     },
     "document",
     {},
     "",
     "checker.bmp"},
    {"Graphics",
     "Graphics",
     {"TAB_T005_Graphics", "DLG_D024_PrintPosition", "DLG_D046_TabMarginShift"},
     "sheet-tab \"Graphics\"\n"
     "click BTN_T005_PrintPosition\n"
     "expect DLG_D024_PrintPosition\n"
     "select CMB_D024_PrintPosition \"On\"\n"
     "set SPN_D024_LeftRightShift \"10\"\n"
     "set SPN_D024_UpDownShift \"5\"\n"
     "click 1\n"
     "click BTN_T005_TabMarginShift\n"
     "expect DLG_D046_TabMarginShift\n"
     "select CMB_D046_TabMarginShift \"Custom\"\n"
     "set SPN_D046_TabMarginShiftValue \"10\"\n"
     "click 1\n"
     "select CMB_T005_TonerSave 1\n"
     "ok\n",
     {
         // 10 mm right and 5 mm up at 600 dots an inch, from the printable
         // area's corner at (99,99): (99 + 236, 99 - 118).
         // "Adjust" applies the shift; "NotAdjust" (the default) leaves the
         // page at the corner.
         {"PrintPosition", K::Driven, "Adjust", "", "SetPageOrigin PageOrigin=(335,-18)", ""},
         {"LeftRightShift", K::Driven, "100", "", "SetPageOrigin PageOrigin=(335,", ""},
         {"UpDownShift", K::Driven, "50", "", "SetPageOrigin PageOrigin=(335,-18)", ""},
         {"SpecifyZoomValue", K::Kept, "100", "", "",
          "left at its default here: the GeneralZoom group types a zoom and prints it"},
         {"TonerSave", K::Driven, "On", "", "@PJL SET ECONOMODE=ON", ""},
         {"Units", K::Kept, "Millimeter", "", "", kUnitsWhy},
         {"TabMarginShift", K::Driven, "Custom", "", "@SPSE=SMH", ""},
         {"TabMarginShiftValue", K::Driven, "100", "", "@TABS=100", ""},
     }},
    {"Advanced",
     "Advanced",
     {"TAB_T007_Advanced", "TAB_T008_AdvancedConfiguration"},
     "sheet-tab \"Advanced\"\n"
     "select TreeView \"Copies: 1 copy(ies)\"\n"
     "set TreeEdit \"4\"\n"
     "tab-away\n"
     "select TreeView \"2-Sided Printing: 2-Sided (Long Edge)\"\n"
     "select TreeCombo 0\n"
     "select TreeView \"Paper Type: Plain\"\n"
     "select TreeCombo 1\n"
     "select TreeView \"Colour Mode: Auto (Colour/Black and White)\"\n"
     "select TreeCombo 1\n"
     "select TreeView \"Pages per Sheet: 1 Page\"\n"
     "select TreeCombo 2\n"
     "select TreeView \"Page Order on the Sheet: Left to Right, Top to Bottom\"\n"
     "select TreeCombo 1\n"
     "select TreeView \"Offset Stacking: Off\"\n"
     "select TreeCombo 1\n"
     "ok\n",
     {
         // Collated copies of a document on one sheet: each copy a sheet of
         // its own.
         {"Copies", K::Driven, "4", "\"  Copies: 4 copy(ies)\"", "ZQJOBINFO PHYSICALPAGES=4", ""},
         {"Duplex", K::Driven, "None", "\"  2-Sided Printing: 1-Sided\"", "@PJL SET DUPLEX=OFF",
          ""},
         {"MediaType", K::Driven, "Recycled", "\"  Paper Type: Recycled", "MediaType=\"Recycled\"",
          ""},
         {"OutputColor", K::Driven, "Gray", "", "@PJL SET RENDERMODE=GRAYSCALE", ""},
         {"TonerSave", K::Pending, "", "", "",
          "driven in the General group: the same feature, by the General tab's check box"},
         {"MultipleUp", K::Driven, "4Up", "\"  Pages per Sheet: 4 Pages", "@NLPP=N4", ""},
         // Top to bottom first: page 2 goes under page 1, not beside it.
         {"ImageOrder", K::Driven, "Regular_Vert", "",
          "Rectangle BoundingBox=(100,100,199,199) ... SetPageOrigin PageOrigin=(99,3507) ... "
          "Rectangle BoundingBox=(200,100,299,199)",
          ""},
         {"OffsetStacking", K::Driven, "OffsetPerJob", "", "@PJL SET JOBOFFSET=ON", ""},
         {"DuplexOption", K::Pending, "", "", "", "driven in the AdvancedDevice group"},
         {"HardDisk", K::Pending, "", "", "", "driven in the AdvancedDevice group"},
     },
     "document",
     {},
     "page\nrectangle 100 100 200 200\npage\nrectangle 200 100 300 200\n"},
    // The installable options in the device sheet's tree.
    {"AdvancedDevice",
     "Advanced",
     {"TAB_T008_AdvancedConfiguration"},
     "sheet-tab \"Advanced Configuration\"\n"
     "select TreeView \"Duplex Unit: Installed\"\n"
     "select TreeCombo 1\n"
     "select TreeView \"Hard Disk: Not Installed\"\n"
     "select TreeCombo 0\n"
     "ok\n",
     {
         // Without the unit a document kept two-sided prints one-sided.
         {"DuplexOption", K::Driven, "False", "\"  Duplex Unit: Not Installed\"",
          "@PJL SET DUPLEX=OFF", ""},
         {"HardDisk", K::Kept, "True", "\"  Hard Disk: Installed\"", "", kHardDiskOnly},
     },
     "device"},
    {"DeviceOptions",
     "Device Options",
     {"TAB_T001_Configuration", "DLG_D001_Accounting", "DLG_D032_InstallableOptions",
      "DLG_D043_SpecifyPage", "DLG_D044_SpecifyCollate"},
     "sheet-tab \"Device Options\"\n"
     "select CMB_T001_HardDisk 0\n"
     "select CMB_T001_DuplexOption 1\n"
     "click BTN_T001_Accounting\n"
     "expect DLG_D001_Accounting\n"
     "set EDT_D001_JobOwnerName \"alice\"\n"
     "set EDT_D001_JobOwnerNamePassword \"1357\"\n"
     "set EDT_D001_AccountID \"77\"\n"
     "set EDT_D001_BillingID \"88\"\n"
     "set EDT_D001_BillingIDPassword \"2468\"\n"
     "click 1\n"
     "click BTN_T001_InstallableOptions\n"
     "expect DLG_D032_InstallableOptions\n"
     "double-click LST_D032_InstallableOptionList \"Finisher\"\n"
     "double-click LST_D032_InstallableOptionList \"Stacker\"\n"
     "double-click LST_D032_InstallableOptionList \"Offset Catch Tray\"\n"
     "click 1\n"
     "ok\n",
     {
         // Without the unit a document kept two-sided prints one-sided.
         {"DuplexOption", K::Driven, "False", "[CMB_T001_DuplexOption] \"Not Installed\"",
          "@PJL SET DUPLEX=OFF", ""},
         {"HardDisk", K::Kept, "True", "[CMB_T001_HardDisk] \"Installed\"", "", kHardDiskOnly},
         {"GetTrayInfomation", K::Pending, "", "", "",
          "whether the sheet asks the printer for its trays over the network; no printer answers "
          "here, and what it asks changes no job"},
         {"ADCResult", K::WorkingState, "", "", "", kWorkingState},
         {"InstallableOptionList", K::WorkingState, "", "", "", kWorkingState},
         {"TrayComposition", K::Pending, "", "", "",
          "a device option: the trays fitted, which the tray lists offer; a job that names a tray "
          "asks for it the same way whatever the composition (set by kelhost, the job does not "
          "change)"},
         // When printing starts the finisher picks the bin: its top tray
         // for a job it does not finish (OutputBins has the finished ones).
         {"Finisher", K::Driven, "CFinisher", "", "@PJL SET OUTBIN=OUTBIN101", ""},
         {"Stacker", K::Kept, "True", "", "",
          "with the finisher installed the finisher picks the bin, the stacker's top tray only "
          "takes the jobs of a printer without one (OutputBins asserts both)"},
         {"OffsetCatchTray", K::Kept, "True", "", "",
          "this printer's finisher picks the bin of an offset job without it; only other "
          "finishers' rules read it (OutputBins asserts the same bin with and without it)"},
         {"AccountingSystem", K::Pending, "", "", "",
          "its other choice hands accounting to the maker's accounting tool, which is not "
          "installed "
          "here: the list hides it, so nothing can be chosen"},
         {"SpecifyJobOwnerName_Admin", K::Pending, "", "", "",
          "its other choice makes the job's owner the login name, which is also the default job's "
          "user item: the row cannot tell the two jobs apart by a fixed text"},
         {"JobOwnerName_Admin", K::Driven, "alice", "", "@PJL SET JOBATTR=\"@JOAU=alice\"", ""},
         {"JobOwnerNamePassword_Admin", K::Kept, "********", "", "", kNewEveryJob},
         {"AccountID_Admin", K::Driven, "77", "", "@PJL SET JOBATTR=\"@DAID=77\"", ""},
     },
     "device"},
    // The billing ID the printer's account is identified by, set first.
    {"DeviceOptionsBilling",
     "Device Options",
     {"DLG_D001_Accounting"},
     "sheet-tab \"Device Options\"\n"
     "click BTN_T001_Accounting\n"
     "expect DLG_D001_Accounting\n"
     "set EDT_D001_JobOwnerName \"alice\"\n"
     "set EDT_D001_BillingID \"88\"\n"
     "set EDT_D001_BillingIDPassword \"2468\"\n"
     "click 1\n"
     "ok\n",
     {
         {"BillingID_Admin", K::Driven, "88", "", "@PJL SET JOBATTR=\"@ACID=88\"", ""},
         // Encrypted anew for every job; without a password the job has no
         // such item.
         {"BillingIDPassword_Admin", K::Driven, "********", "", "@PJL SET JOBATTR=\"@ACEP=", ""},
     },
     "device",
     {"AccountIDSelection=BillingID"}},
    // Stored jobs need the printer's hard disk, set first.
    {"JobSecurePrint",
     "Job",
     {"TAB_T004_Job", "DLG_D002_SecurePrint", "DLG_D003_SamplePrint"},
     "sheet-tab \"Job\"\n"
     "select CMB_T004_JobType \"Secure Print\"\n"
     "click BTN_T004_SecurePrint\n"
     "expect DLG_D002_SecurePrint\n"
     "set EDT_D002_SecurePrintUserID \"u7\"\n"
     "set EDT_D002_SecurePrintPasscode \"2468\"\n"
     "check CHK_D002_ConfirmAtPrint\n"
     "click 1\n"
     "ok\n",
     {
         // A held job, kept on the printer under the document's name.
         {"JobType", K::Driven, "SecurePrint", "[CMB_T004_JobType] \"Secure Print\"",
          "@PJL SET HOLDTYPE=PRIVATE ... @PJL SET JOBNAME=\"", ""},
         // The kept ID, which the confirmation at print time opens with (the
         // print's script adds to it).
         {"SecurePrintUserID", K::Driven, "u7", "", "@PJL SET USERNAME=\"u7", ""},
         {"SecurePrintPasscode", K::Driven, "********", "", "@PJL SET HOLDENCRYPTKEY=\"", ""},
         // The job opens the secure-print dialog when it starts: what the
         // user confirms there is the job's.
         {"ConfirmAtPrint", K::Driven, "On", "", "@PJL SET USERNAME=\"u78\"", ""},
     },
     "document",
     {"HardDisk=True"},
     "",
     "",
     "expect DLG_D002_SecurePrint\n"
     "focus EDT_D002_SecurePrintUserID\n"
     "key end\n"
     "paste EDT_D002_SecurePrintUserID \"8\"\n"
     "click 1\n"},
    {"FinishingFolding",
     "Finishing",
     {"TAB_T016_TrayOutput", "DLG_D014_Folding"},
     "sheet-tab \"Finishing\"\n"
     "select CMB_T016_OutputTray 1\n"
     "select CMB_T016_InputBin 2\n"
     "click BTN_T016_Folding\n"
     "expect DLG_D014_Folding\n"
     "click RBN_D014_BiFoldSingleInside\n"
     "click 1\n"
     "ok\n",
     {
         {"OutputTray", K::Kept, "FaceUp", "", "",
          "kept, but no job item reads it: the face item reads the output option "
          "(\"OutputOption\"), which this printer does not declare, and no page names an output "
          "destination"},
         // A tray of its own turns the printer's tray change off.
         {"InputBin", K::Driven, "Tray2", "", "@PJL SET JOBATTR=\"@TRCH=OFF\"", ""},
         {"FoldingType", K::Driven, "BiFoldSingleInside", "",
          "@PJL SET JOBATTR=\"@FOLD=BIFOLDINSIDE\"", ""},
     },
     "document",
     {"Finisher=CFinisher"}},
    {"PaperCustomSize",
     "Paper",
     {"TAB_T003_PaperOutput", "DLG_D034_SpecifyPaperSize"},
     "sheet-tab \"Paper\"\n"
     "click BTN_T003_SpecifyPaperSize\n"
     "expect DLG_D034_SpecifyPaperSize\n"
     "set SPN_D034_CustomPageWidth \"150\"\n"
     "set SPN_D034_CustomPageLength \"200\"\n"
     "click 1\n"
     "ok\n",
     {
         // Entered in millimetres, kept in tenths.
         {"CustomPageWidth", K::Driven, "1500", "",
          "CustomMediaSize=(150,200) CustomMediaSizeUnits=1", ""},
         {"CustomPageLength", K::Driven, "2000", "", "SIZE[*150.0X200.0]", ""},
     }},
    // The colour profiles sheet the Paper tab's button opens over the first
    // sheet: a monitor profile file picked in its file dialog, the images
    // left unconverted.  Its OK comes back to the first sheet, whose OK
    // keeps both.
    {"PaperProfiles",
     "Paper",
     {"CTAB_C002_ProFileSettings"},
     "sheet-tab \"Paper\"\n"
     "click BTN_T003_ProFileSettings\n"
     "expect CTAB_C002_ProFileSettings\n"
     "click RBN_C002_ProFileICCFile\n"
     "answer file \"C:\\\\Users\\\\Public\\\\linear.icm\"\n"
     "click BTN_C002_Pro_BrowseMonitor\n"
     "select CMB_C002_PRO_INPUTIMAGE \"sRGB\"\n"
     "ok\n"
     "expect TAB_T003_PaperOutput\n"
     "ok\n",
     {
         // A linear monitor profile: the drawing's colours are taken as
         // linear light and come out lighter (192 becomes 225).
         {"ProFileSettings", K::Driven, "ICCFile", "", "SetBrushSource RGBColor=[225 0 0]", ""},
         {"ProfileMonitor", K::Driven, "FileName", "", "SetBrushSource RGBColor=[225 0 0]", ""},
         {"ProfileInputImage", K::Kept, "None", "", "",
          "images are taken as sRGB, so no profile converts them: the job's images are the "
          "default job's, and this page draws none (UiProfileSheet asserts a profile file of "
          "their own converting a picture's pixels)"},
     },
     "document",
     {},
     "page\nbrush solid #C00000\nrectangle 100 100 200 200\n",
     "linear.icm"},
    // The user details typed in the prompt a job shows when it starts (the
    // accounting prompt on): no sheet opens it, the job does.  The sheet
    // only confirms; the job of process 3 types them, and they are kept
    // for the next prompt.  The default job confirms its prompt empty.
    {"PaperUserDetails",
     "Paper",
     {"DLG_D030_EnterUserDetails"},
     "ok\n",
     {
         {"JobOwnerName_Popup", K::Driven, "carol", "", "@PJL SET JOBATTR=\"@JOAU=carol\"", ""},
         {"JobOwnerNamePassword_Popup", K::Kept, "********", "", "", kNewEveryJob},
         {"AccountID_Popup", K::Driven, "4711", "", "@PJL SET JOBATTR=\"@DAID=4711\"", ""},
     },
     "document",
     {"AccountMode=User", "AccountPopup_User=On"},
     "",
     "",
     "expect DLG_D030_EnterUserDetails\n"
     "type EDT_D030_JobOwnerName_Popup \"carol\"\n"
     "type EDT_D030_JobOwnerNamePassword_Popup \"1357\"\n"
     "type EDT_D030_AccountID_Popup \"4711\"\n"
     "click \"text:OK\"\n",
     "expect DLG_D030_EnterUserDetails\n"
     "click \"text:OK\"\n"},
    // The billing ID the printer's account is identified by: the prompt
    // asks for it (OK waits for it), its password once it is there.
    {"PaperUserDetailsBilling",
     "Paper",
     {"DLG_D030_EnterUserDetails"},
     "ok\n",
     {
         {"BillingID_Popup", K::Driven, "99", "", "@PJL SET JOBATTR=\"@ACID=99\"", ""},
         {"BillingIDPassword_Popup", K::Kept, "********", "", "", kNewEveryJob},
     },
     "document",
     {"AccountMode=User", "AccountPopup_User=On", "AccountIDSelection=BillingID"},
     "",
     "",
     "expect DLG_D030_EnterUserDetails\n"
     "type EDT_D030_BillingID_Popup \"99\"\n"
     "type EDT_D030_BillingIDPassword_Popup \"2468\"\n"
     "click \"text:OK\"\n",
     "expect DLG_D030_EnterUserDetails\n"
     "type EDT_D030_BillingID_Popup \"11\"\n"
     "click \"text:OK\"\n"},
    {"JobSeparators",
     "Job",
     {"TAB_T004_Job", "DLG_D008_SeparatorsCovers"},
     "sheet-tab \"Job\"\n"
     "click BTN_T004_SeparatorsCovers\n"
     "expect DLG_D008_SeparatorsCovers\n"
     "check CHK_D008_InsertSeparators\n"
     "set EDT_D008_SeparatorLocations \"10,3,,7\"\n"
     "select CMB_D008_FrontCoverTray \"Tray 1\"\n"
     "click 1\n"
     "ok\n",
     {
         {"InsertSeparators", K::JobOpen, "On", "", "", kNoSeparatorSheets},
         // Kept ascending in the twenty numbered pages, the list as they stand.
         {"SeparatorLocations", K::JobOpen, "3,7,10", "", "", kNoSeparatorSheets},
         {"FrontCoverTray", K::Kept, "Tray1", "", "",
          "the tray of a front cover: no control of the sample's sheets adds one (AddFrontCover "
          "stays Off) and the print road adds no cover of its own; the covers that print are the "
          "special pages' of the Layout tab"},
     }},
};

// The margins dialog's other entries and its margins of other sizes, each
// printed on a paper of its own: the dialog is filled as the Paper group
// fills it (entry n's margins n1 to n4 mm, other sizes' 11 to 14 mm) and
// the job's paper is the entry's, or one no entry names (B5).  The page's
// corner lands at the left and top margins (600 dots an inch), and the page
// is clipped to what the four leave.
struct MarginsCase {
    const char* group;
    const char* paper;
    int entry;  // 0 for the margins of other sizes
    const char* origin;
    const char* clip;
};
const MarginsCase kMarginsCases[] = {
    {"PaperMarginsEntry2", "A5", 2, "(496,543)", "(0,0,2480,3850)"},
    {"PaperMarginsEntry3", "Letter", 3, "(732,779)", "(0,0,3612,5017)"},
    {"PaperMarginsEntry4", "Legal", 4, "(968,1015)", "(0,0,3139,6345)"},
    {"PaperMarginsEntry5", "Executive", 5, "(1204,1251)", "(0,0,1918,3772)"},
    {"PaperMarginsEntry6", "A4", 6, "(1440,1488)", "(0,0,2055,4016)"},
    {"PaperMarginsOtherSizes", "B5 (JIS)", 0, "(259,307)", "(0,0,3756,5433)"},
};

// Texts the generated groups point to, kept for the whole run.
const char* Held(std::string text) {
    static std::deque<std::string> texts;
    texts.push_back(std::move(text));
    return texts.back().c_str();
}

std::vector<Group> MarginsGroups() {
    const char* const papers[] = {"A3", "A5", "Letter", "Legal", "Executive", "A4"};
    std::vector<Group> groups;
    for (const MarginsCase& c : kMarginsCases) {
        std::string script = std::string("sheet-tab \"Paper\"\nselect CMB_T003_PaperSize \"") +
                             c.paper +
                             "\"\nclick BTN_T003_PrintMargins\n"
                             "expect DLG_D071_PrintMargins\ncheck CHK_D071_SpecifyMargins\n";
        for (int n = 1; n <= 6; ++n) {
            if (n > 1) script += "select LST_D071_MarginsEntryList " + std::to_string(n - 1) + "\n";
            script += std::string("select CMB_D071_MarginsPaperSize \"") + papers[n - 1] + "\"\n";
            const char* const sides[] = {"Left", "Right", "Top", "Bottom"};
            for (int side = 0; side < 4; ++side)
                script += std::string("set SPN_D071_MarginsEntry_") + sides[side] + " \"" +
                          std::to_string(n * 10 + side + 1) + "\"\n";
            script += "tab-away\n";
        }
        script +=
            "select LST_D071_MarginsEntryList \"Other sizes\"\n"
            "set SPN_D071_MarginsEntry_Left \"11\"\nset SPN_D071_MarginsEntry_Right \"12\"\n"
            "set SPN_D071_MarginsEntry_Top \"13\"\nset SPN_D071_MarginsEntry_Bottom \"14\"\n"
            "tab-away\nclick 1\nok\n";
        const std::string prefix =
            c.entry == 0 ? std::string("Margins_") : "MarginsEntry" + std::to_string(c.entry) + "_";
        const int tens = c.entry == 0 ? 1 : c.entry;
        const std::string origin = std::string("SetPageOrigin PageOrigin=") + c.origin;
        const std::string clip = std::string("BoundingBox=") + c.clip;
        const std::string left = origin.substr(0, origin.find(',') + 1);
        const std::string width = clip.substr(0, clip.rfind(',') + 1);
        Group group{Held(c.group), "Paper", {"DLG_D071_PrintMargins"}, Held(script), {}};
        if (c.entry != 0)
            group.rows.push_back({Held(prefix + "PaperSize"), K::Driven, c.paper, "",
                                  Held(origin + " ... " + clip), ""});
        const std::pair<const char*, std::string> sides[] = {
            {"Left", left}, {"Right", width}, {"Top", origin}, {"Bottom", clip}};
        int side = 0;
        for (const auto& [name, piece] : sides)
            group.rows.push_back({Held(prefix + name), K::Driven,
                                  Held(std::to_string((tens * 10 + ++side) * 10)), "", Held(piece),
                                  ""});
        group.document = "page\nrectangle 100 100 9000 12000\n";
        groups.push_back(std::move(group));
    }
    return groups;
}

const std::vector<Group>& AllGroupsWhole() {
    static const std::vector<Group> all = [] {
        std::vector<Group> groups(std::begin(kGroups), std::end(kGroups));
        for (Group& group : MarginsGroups()) groups.push_back(std::move(group));
        return groups;
    }();
    return all;
}

// The features that the controls of each display carry, from the sample's
// description, with the data type each feature declares.
struct LaidOut {
    std::map<std::string, std::vector<std::string>> features;  // display -> features
    std::map<std::string, std::string> dataType;               // feature -> OEMDataType
};
const LaidOut& ReadLaidOut() {
    static const LaidOut laidOut = [] {
        LaidOut result;
        const std::regex display(R"(^\*(Tab|Dialog|PropPage): (\w+)\s*$)");
        const std::regex feature(R"(^\*Feature: (\w+)\s*$)");
        const std::regex dataType(R"(^    \*OEMDataType: (\w+)\s*$)");
        const std::regex carried(R"(^\s+\*Feature: (\w+)\s*$)");
        for (const char* file : {"lc450.dxd", "lc450media.dxdi", "lc450kinds.dxdi", "lc450.dxds",
                                 "lc450.dxdt", "lc450adc.dxdi"}) {
            std::ifstream in(fs::path(BuiltSampleModel()) / file);
            EXPECT_TRUE(in) << file;
            std::string line, current, declared;
            std::smatch m;
            while (std::getline(in, line)) {
                if (std::regex_match(line, m, display)) {
                    current = m[2];
                    declared.clear();
                    result.features[current];
                } else if (std::regex_match(line, m, feature)) {
                    current.clear();
                    declared = m[1];
                } else if (!line.empty() && line[0] == '*' && line.rfind("*%", 0) != 0) {
                    current.clear();
                    declared.clear();
                } else if (!declared.empty() && std::regex_match(line, m, dataType)) {
                    result.dataType.emplace(declared, m[1]);
                } else if (!current.empty() && std::regex_match(line, m, carried)) {
                    auto& list = result.features[current];
                    if (std::find(list.begin(), list.end(), m[1]) == list.end())
                        list.push_back(m[1]);
                }
            }
        }
        return result;
    }();
    return laidOut;
}

TEST(AcceptanceTable, EveryLaidOutFeatureHasARowInItsTabsGroup) {
    const LaidOut& laidOut = ReadLaidOut();
    ASSERT_GT(laidOut.features.size(), 40u);
    auto keeps = [&laidOut](const std::string& feature) {
        const auto type = laidOut.dataType.find(feature);
        return type == laidOut.dataType.end() || type->second != "NODATA";
    };
    // A display may be shared by several groups of its tab (features that
    // constrain each other are set apart); its features have a row in one
    // of them at least.
    std::map<std::string, std::set<std::string>> rowsOfDisplay;
    for (const Group& group : AllGroupsWhole()) {
        std::set<std::string> inGroup, carried;
        for (const Row& row : group.rows) {
            EXPECT_TRUE(inGroup.insert(row.feature).second)
                << group.name << ": two rows for " << row.feature;
            EXPECT_FALSE(*row.why == 0 && *row.inJob == 0)
                << group.name << ": " << row.feature << " says neither its job effect nor why";
            EXPECT_FALSE(row.kind == K::Driven && *row.option == 0)
                << group.name << ": " << row.feature << " is driven but names no option";
            // A driven row asserts the job; a row whose job shows nothing
            // is kept, and says why.
            EXPECT_FALSE(row.kind == K::Driven && *row.inJob == 0)
                << group.name << ": " << row.feature << " is driven but asserts nothing in the job";
            EXPECT_FALSE(row.kind == K::Kept && (*row.inJob != 0 || *row.why == 0))
                << group.name << ": " << row.feature << " is kept: it says why, and no job piece";
        }
        for (const char* display : group.displays) {
            const auto found = laidOut.features.find(display);
            if (found == laidOut.features.end()) {
                ADD_FAILURE() << group.name << " names " << display << ", which the sample lacks";
                continue;
            }
            for (const std::string& feature : found->second)
                if (keeps(feature)) carried.insert(feature);
            rowsOfDisplay[display].insert(inGroup.begin(), inGroup.end());
        }
        for (const std::string& feature : inGroup)
            if (carried.count(feature) == 0)
                ADD_FAILURE() << group.name << " has a row for " << feature
                              << ", which none of its displays lays out (or it keeps nothing)";
    }
    for (const auto& [display, features] : laidOut.features) {
        const auto rows = rowsOfDisplay.find(display);
        if (rows == rowsOfDisplay.end()) {
            ADD_FAILURE() << display << " is laid out but belongs to no group of the table";
            continue;
        }
        for (const std::string& feature : features)
            if (keeps(feature) && rows->second.count(feature) == 0)
                ADD_FAILURE() << display << " lays out " << feature
                              << " but no group of its tab has a row for it";
    }
}

// The dump of the job `kelhost print` makes of the group's document (one
// page unless it names another), its print-time dialogs answered by the
// script `typed` (none when empty).
std::string PrintedJob(const std::string& root, const char* document, const char* typed = "") {
    const fs::path page = fs::path(root) / "page.kds";
    const fs::path out = fs::path(root) / "job.pxl";
    std::ofstream(page) << (*document != 0 ? document : "page\nrectangle 100 100 400 300\n");
    std::vector<std::string> args = {"print", kPrinter, page.string(), "-o", out.string()};
    if (*typed != 0) {
        args.insert(args.begin(), {"--answer", "ok"});
        args.insert(args.end(), {"--script", WriteUiScript(root, "typed.txt", typed).string()});
    }
    ProcessResult r = RunKelhost(root, args);
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    r = RunKelhost(root, {"pxl", "dump", out.string()});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    return r.out;
}

// True when the job holds the pieces of `inJob` that " ... " parts, in
// their order (the order of sides and pages, the tray of one page).
bool InJob(const std::string& job, const std::string& inJob) {
    static const std::string kThen = " ... ";
    size_t at = 0, from = 0;
    while (true) {
        const size_t end = inJob.find(kThen, from);
        const std::string piece = inJob.substr(from, end == std::string::npos ? end : end - from);
        at = job.find(piece, at);
        if (at == std::string::npos) return false;
        at += piece.size();
        if (end == std::string::npos) return true;
        from = end + kThen.size();
    }
}

// The group's name, for the test's name in ctest's list.
void PrintTo(const Group* group, std::ostream* os) { *os << group->name; }

class ByTab : public ::testing::TestWithParam<const Group*> {};

TEST_P(ByTab, WhatItsSheetsSetReachesTheJob) {
    const Group& group = *GetParam();
    int driven = 0;
    for (const Row& row : group.rows) {
        if (row.kind == K::Driven || row.kind == K::Kept || row.kind == K::JobOpen ||
            row.kind == K::Fault)
            ++driven;
        if (row.kind == K::Pending || row.kind == K::Fault || row.kind == K::JobOpen)
            std::cout << "[ row open ] " << group.tab << ": " << row.feature << ": " << row.why
                      << "\n";
    }
    if (driven == 0) return;

    // The default job, for the pieces a setting must add.
    // The printer installed and prepared as the group says.
    auto prepare = [&group](const std::string& root) {
        InstallSamplePrinter(root);
        if (*group.publicFile != 0) {
            const fs::path folder = fs::path(root) / "c" / "Users" / "Public";
            fs::create_directories(folder);
            fs::copy_file(fs::path(KEL_SOURCE_DIR) / "samples" / "documents" / group.publicFile,
                          folder / group.publicFile, fs::copy_options::overwrite_existing);
        }
        if (group.before.empty()) return;
        std::vector<std::string> args = {"set", kPrinter};
        args.insert(args.end(), group.before.begin(), group.before.end());
        const ProcessResult r = RunKelhost(root, args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    };
    TestMachine fresh;
    prepare(fresh.root());
    const std::string defaultJob =
        PrintedJob(fresh.root(), group.document, group.defaultPrintScript);

    TestMachine machine;
    prepare(machine.root());
    if (HasFatalFailure()) return;
    // Process 1: the sheet, driven and confirmed.
    const fs::path script = WriteUiScript(machine.root(), "sheet.txt", group.script);
    ProcessResult r = RunKelhost(machine.root(), {"--answer", "ok", "ui", kPrinter, group.sheet,
                                                  "--script", script.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Process 2: the settings and the next sheet.
    const ProcessResult settings = RunKelhost(machine.root(), {"settings", kPrinter});
    ASSERT_EQ(settings.exitCode, 0) << Said(settings);
    const ProcessResult shown = RunKelhost(machine.root(), {"ui", kPrinter, group.sheet, "--show"});
    ASSERT_EQ(shown.exitCode, 0) << Said(shown);
    // Process 3: the job.
    const std::string job = PrintedJob(machine.root(), group.document, group.printScript);
    ProcessResult kept = settings;
    if (*group.printScript != 0) {
        kept = RunKelhost(machine.root(), {"settings", kPrinter});
        ASSERT_EQ(kept.exitCode, 0) << Said(kept);
    }

    for (const Row& row : group.rows) {
        if (row.kind != K::Driven && row.kind != K::Kept && row.kind != K::JobOpen &&
            row.kind != K::Fault)
            continue;
        SCOPED_TRACE(std::string(group.tab) + ": " + row.feature);
        // What the row's first two processes must show holds for its open
        // rows too; only the job's part is left open.
        // A fault row names no option where the settings show the wrong one.
        if (*row.option != 0) {
            EXPECT_EQ(TableOption(kept.out, row.feature), row.option);
        }
        if (*row.shown != 0) {
            EXPECT_NE(shown.out.find(row.shown), std::string::npos) << shown.out;
        }
        if (row.kind == K::Driven) {
            EXPECT_TRUE(InJob(job, row.inJob)) << row.inJob << "\n" << job.substr(0, 6000);
            EXPECT_FALSE(InJob(defaultJob, row.inJob)) << "the default job shows it too";
        }
    }
}

// How a sheet closes, row by row over three processes as above: an
// untouched OK of every sheet kind keeps what the settings held, and a
// sheet cancelled after Apply keeps what Apply saved and drops what was
// changed after it.  The settings are compared whole: only the row's
// features may differ.
struct Closing {
    const char* name;
    const char* sheet;
    const char* from;    // where a document sheet is opened from; "" for the default
    const char* script;  // ends the sheet
    const char* said;    // a piece of what the run prints
    // The user's settings the run changes, as `kelhost settings` shows them.
    std::vector<std::pair<const char*, const char*>> kept;
    const char* shown;  // a piece of the next --show of the same sheet; "" for unchanged
    const char* inJob;  // a piece of the next job absent from the default job; "" for none
    // Settings an untouched OK still changes, not asserted: what stands in
    // the way is in `why`.
    std::vector<const char*> open = {};
    const char* why = "";
};

const Closing kClosings[] = {
    {"UntouchedOkPreferences",
     "document",
     "preferences",
     "ok\n",
     "settings saved",
     {},
     "",
     "",
     {"SelectedFormName", "PrinterPreference"},
     "an untouched OK of the preferences still saves the form name and the preference mark "
     "it did not show"},
    {"UntouchedOkDefaults", "document", "defaults", "ok\n", "settings saved", {}, "", ""},
    // The application's document gets the driver's own file for the
    // settings that do not travel in its DEVMODE, made at its first OK.
    {"UntouchedOkApplication",
     "document",
     "application",
     "ok\n",
     "settings saved",
     {},
     "",
     "",
     {"DocPropFileName", "SelectedFormName"},
     "the document's own settings file is made at the first OK; the form name is saved unseen"},
    {"UntouchedOkDevice",
     "device",
     "",
     "ok\n",
     "settings saved",
     {},
     "",
     "",
     {"SelectedFormName"},
     "an untouched OK still saves the form name it did not show"},
    {"ApplyThenCancelDocument",
     "document",
     "",
     "uncheck CHK_T013_Collate\n"
     "set SPN_T013_Copies \"3\"\n"
     "tab-away\n"
     "apply\n"
     "set SPN_T013_Copies \"4\"\n"
     "tab-away\n"
     "check CHK_T013_Collate\n"
     "cancel\n",
     "sheet: Cancel after Apply",
     {{"Copies", "3"}, {"Collate", "Off"}},
     "[SPN_T013_Copies] {CSpinEditBox_Copies} \"3\"",
     "ZQJOBINFO PAGECOPIES=3",
     {"SelectedFormName", "PrinterPreference"},
     "what the apply saves unseen, as an untouched OK does"},
    // The printer's defaults are not the user's: the user's settings stay.
    {"ApplyThenCancelDefaults",
     "document",
     "defaults",
     "set SPN_T013_Copies \"5\"\n"
     "tab-away\n"
     "apply\n"
     "set SPN_T013_Copies \"6\"\n"
     "tab-away\n"
     "cancel\n",
     "sheet: Cancel after Apply",
     {},
     "[SPN_T013_Copies] {CSpinEditBox_Copies} \"5\"",
     ""},
    {"ApplyThenCancelDevice",
     "device",
     "",
     "select CMB_T001_HardDisk \"Installed\"\n"
     "apply\n"
     "select CMB_T001_HardDisk \"Not Installed\"\n"
     "cancel\n",
     "sheet: Cancel after Apply",
     {{"HardDisk", "True"}},
     "[CMB_T001_HardDisk] \"Installed\"",
     "",
     {"SelectedFormName"},
     "what the apply saves unseen, as an untouched OK does"},
};

// The rows of a settings table by feature.
std::map<std::string, std::string> TableRows(const std::string& table) {
    std::map<std::string, std::string> rows;
    std::istringstream lines(table);
    std::string line, store, feature;
    while (std::getline(lines, line)) {
        std::istringstream row(line);
        if (row >> store >> feature) rows[feature] = line;
    }
    return rows;
}

void PrintTo(const Closing* row, std::ostream* os) { *os << row->name; }

class SheetClosing : public ::testing::TestWithParam<const Closing*> {};

TEST_P(SheetClosing, KeepsWhatItsCloseSaysAndNothingElse) {
    const Closing& row = *GetParam();
    for (const char* feature : row.open)
        std::cout << "[ row open ] " << row.name << ": " << feature << ": " << row.why << "\n";
    TestMachine machine;
    InstallSamplePrinter(machine.root());
    if (HasFatalFailure()) return;
    std::vector<std::string> sheet = {"ui", kPrinter, row.sheet};
    if (*row.from != 0) sheet.insert(sheet.end(), {"--from", row.from});
    auto show = [&]() {
        std::vector<std::string> args = sheet;
        args.push_back("--show");
        const ProcessResult r = RunKelhost(machine.root(), args);
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r.out;
    };
    auto settings = [&]() {
        const ProcessResult r = RunKelhost(machine.root(), {"settings", kPrinter});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r.out;
    };
    const std::string defaultJob = PrintedJob(machine.root(), "");
    const std::string settingsBefore = settings();
    const std::string shownBefore = show();

    // Process 1: the sheet, driven and closed.
    std::vector<std::string> args = sheet;
    args.insert(args.end(),
                {"--script", WriteUiScript(machine.root(), "sheet.txt", row.script).string()});
    args.insert(args.begin(), {"--answer", "ok"});
    const ProcessResult r = RunKelhost(machine.root(), args);
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find(row.said), std::string::npos) << Said(r);
    EXPECT_EQ(r.err.find("not kept"), std::string::npos) << Said(r);

    // Process 2: the settings and the next sheet.
    const std::map<std::string, std::string> before = TableRows(settingsBefore);
    const std::string settingsAfter = settings();
    const std::map<std::string, std::string> after = TableRows(settingsAfter);
    EXPECT_EQ(before.size(), after.size());
    for (const auto& [feature, line] : after) {
        bool named = false;
        for (const auto& [keptFeature, option] : row.kept) named = named || feature == keptFeature;
        for (const char* open : row.open) named = named || feature == open;
        if (named) continue;
        const auto old = before.find(feature);
        EXPECT_TRUE(old != before.end() && old->second == line)
            << "changed: " << line << " (was: " << (old != before.end() ? old->second : "none")
            << ")";
    }
    for (const auto& [feature, option] : row.kept)
        EXPECT_EQ(TableOption(settingsAfter, feature), option) << feature;
    const std::string shownAfter = show();
    if (*row.shown != 0) {
        EXPECT_NE(shownAfter.find(row.shown), std::string::npos) << shownAfter;
    } else if (row.open.empty()) {
        EXPECT_EQ(shownAfter, shownBefore);
    }

    // Process 3: the job.
    if (*row.inJob != 0) {
        const std::string job = PrintedJob(machine.root(), "");
        EXPECT_TRUE(InJob(job, row.inJob)) << row.inJob << "\n" << job.substr(0, 6000);
        EXPECT_FALSE(InJob(defaultJob, row.inJob)) << "the default job shows it too";
    }
}

std::vector<const Closing*> AllClosings() {
    std::vector<const Closing*> all;
    for (const Closing& row : kClosings) all.push_back(&row);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Sample, SheetClosing, ::testing::ValuesIn(AllClosings()),
                         [](const ::testing::TestParamInfo<const Closing*>& info) {
                             return std::string(info.param->name);
                         });

std::vector<const Group*> AllGroups() {
    std::vector<const Group*> all;
    for (const Group& group : AllGroupsWhole()) all.push_back(&group);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Sample, ByTab, ::testing::ValuesIn(AllGroups()),
                         [](const ::testing::TestParamInfo<const Group*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
