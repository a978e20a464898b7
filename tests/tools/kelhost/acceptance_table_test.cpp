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
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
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
    // job (inJob) or with the reason the job cannot show it (why).
    Driven,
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
const char* const kAdjustedRed = "SetBrushSource RGBColor=[209 7 7]";
const char* const kUnitsWhy =
    "only the unit the dialogs show lengths in: every dialog's unit buttons start at the "
    "description's default unit (millimetres) when they open, and the lengths are kept in tenths "
    "of a millimetre whatever the unit, so no job shows it";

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
     "type EDT_T013_SpecifyZoomValue \"80\"\n"
     "select CMB_T013_Booklet 1\n"
     "ok\n",
     {
         {"Copies", K::Driven, "3", "[SPN_T013_Copies] {CSpinEditBox_Copies} \"3\"",
          "ZQJOBINFO PAGECOPIES=3", ""},
         {"Collate", K::Driven, "Off", "[CHK_T013_Collate] \"Collate\" unchecked", "",
          "a one-page document: its copies come out the same collated or not"},
         {"Orientation", K::Driven, "Landscape", "[RBN_T013_Landscape] \"Landscape\" checked",
          "SetPageRotation PageAngle=90", ""},
         {"Duplex", K::Driven, "None", "[CMB_T013_Duplex] \"1-Sided\"", "@PJL SET DUPLEX=OFF", ""},
         {"OutputColor", K::Driven, "Color", "", "MODE[COLOR]", ""},
         {"Resolution", K::Fault, "1200dpi", "", "",
          "kept as 1200dpi, but the job still has UnitsPerMeasure=(600,600) and no resolution "
          "item"},
         {"TonerSave", K::Driven, "On", "[CHK_T013_TonerSave] \"Toner save\" checked",
          "@PJL SET ECONOMODE=ON", ""},
         {"ApplicationZoom", K::Driven, "Off",
          "[CHK_T013_ApplicationZoom] {CCheckBox_ApplicationZoom} \"Use the Application's Zoom\" "
          "unchecked",
          "", "hands the page's scale to SpecifyZoomValue, which is lost (its row)"},
         {"SpecifyZoomValue", K::Fault, "", "", "",
          "typed 80 with the application's zoom off and OK: the settings and the next sheet keep "
          "100, the job is not scaled"},
         {"PaperSize", K::Pending, "", "", "", kNotDriven},
         {"ImageOrder", K::Pending, "", "", "", kNotDriven},
         {"Booklet", K::Fault, "On", "", "",
          "kept as On, but the job still says @BKLT=OFF and ZQJOBINFO BOOKLETTYPE=TYPE[NOBOOKLET]"},
         {"DualColorHue", K::Driven, "Blue", "", "",
          "the hue of the two-colour mode only; this job is printed in full colour"},
         {"SelectFavoriteName", K::WorkingState, "", "", "", kWorkingState},
         {"JobType", K::Pending, "", "", "", kNotDriven},
         {"PageLayout", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Layout (booklet)\" and \"General (poster)\" groups"},
         {"PosterMode", K::Pending, "", "", "",
          "asserted by SheetToJob's \"General (poster)\" group"},
         {"Divide", K::Pending, "", "", "", kNotDriven},
         {"SheetsPerSubsets", K::Pending, "", "", "", kNotDriven},
         {"CenterMarginWidth", K::Pending, "", "", "", kNotDriven},
         {"Units", K::Pending, "", "", "", kNotDriven},
         {"CreepPaperType", K::Pending, "", "", "", kNotDriven},
         {"CreepSize", K::Pending, "", "", "", kNotDriven},
         {"CreepMarginSize", K::Pending, "", "", "", kNotDriven},
         {"FavoriteNameSelect", K::WorkingState, "", "", "", kWorkingState},
         {"FavoriteCommentSave", K::WorkingState, "", "", "", kWorkingState},
         {"FavoriteNameEdit", K::WorkingState, "", "", "", kWorkingState},
         {"FavoriteCommentEdit", K::WorkingState, "", "", "", kWorkingState},
         {"TrimWidth", K::Pending, "", "", "", kNotDriven},
     }},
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
     "click 1\n"
     "select CMB_T003_PaperSize 2\n"
     "click BTN_T003_PrintMargins\n"
     "expect DLG_D071_PrintMargins\n"
     "check CHK_D071_SpecifyMargins\n"
     "set SPN_D071_MarginsEntry_Left \"60\"\n"
     "click 1\n"
     "click BTN_T003_MixedSizeSettings\n"
     "expect DLG_D010_MixedSizeSettings\n"
     "check CHK_D010_EnableMixSizePrint\n"
     "click 1\n"
     "ok\n",
     {
         {"PaperSize", K::Fault, "", "[CMB_T003_PaperSize] \"A3\"", "",
          "A3 chosen on the Paper tab shows in the next sheet, but kelhost settings says A4 and "
          "the job keeps MediaSize=2"},
         {"InputSlot", K::Driven, "Tray2", "", "MediaSource=5", ""},
         {"MediaType", K::JobOpen, "Heavy", "", "", kNoJobEffect},
         {"StapleInMenu", K::Pending, "", "", "", kNotDriven},
         {"PunchHoleInMenu", K::Pending, "", "", "", kNotDriven},
         {"CustomPageWidth", K::Pending, "", "", "", "driven in the custom size group"},
         {"Units", K::Pending, "", "", "", kNotDriven},
         {"CustomPageLength", K::Pending, "", "", "", "driven in the custom size group"},
         {"EnableMixSizePrint", K::Driven, "True", "", "@PJL SET BINDING=LONGEDGEADJ", ""},
         {"MixPageOrientation", K::Pending, "", "", "", kNotDriven},
         {"ImageRotation", K::Pending, "", "", "", kNotDriven},
         {"FormName", K::WorkingState, "", "", "", kWorkingState},
         {"FontSetupNotAppFontSize", K::Driven, "12", "", "",
          "the size of text the application does not size; the document draws no text"},
         {"TonerSave", K::Pending, "", "", "", kNotDriven},
         {"GraphicsMode", K::JobOpen, "Expert", "", "", kNoJobEffect},
         {"ImageType", K::Pending, "", "", "", kNotDriven},
         {"ImageQuality", K::JobOpen, "HighQuality", "", "", kNoJobEffect},
         {"RGBColorCorrection", K::Pending, "", "", "", kNotDriven},
         {"ProFileSettings", K::Pending, "", "", "", kNotDriven},
         {"ProfileMonitor", K::Pending, "", "", "", kNotDriven},
         {"ProfileInputImage", K::Pending, "", "", "", kNotDriven},
         {"Collate", K::Pending, "", "", "", kNotDriven},
         {"EdgeEraseWidth", K::JobOpen, "8", "", "", kNoJobEffect},
         {"JobOwnerName_Popup", K::Pending, "", "", "", kNotDriven},
         {"JobOwnerNamePassword_Popup", K::Pending, "", "", "", kNotDriven},
         {"AccountID_Popup", K::Pending, "", "", "", kNotDriven},
         {"BillingID_Popup", K::Pending, "", "", "", kNotDriven},
         {"BillingIDPassword_Popup", K::Pending, "", "", "", kNotDriven},
         {"SpecifyMargins", K::JobOpen, "On", "", "", kNoJobEffect},
         {"MarginsEntry1_PaperSize", K::Pending, "", "", "", kNotDriven},
         {"MarginsEntry1_Left", K::JobOpen, "600", "", "", kNoJobEffect},
         {"MarginsEntry1_Right", K::Pending, "", "", "", kNotDriven},
         {"MarginsEntry1_Top", K::Pending, "", "", "", kNotDriven},
         {"MarginsEntry1_Bottom", K::Pending, "", "", "", kNotDriven},
         {"CustomFormName", K::WorkingState, "", "", "", kWorkingState},
         {"CustomFormWidth", K::WorkingState, "", "", "", kWorkingState},
         {"CustomFormLength", K::WorkingState, "", "", "", kWorkingState},
         {"ShareCustomForm", K::WorkingState, "", "", "", kWorkingState},
         {"SaveCustomForm", K::WorkingState, "", "", "", kWorkingState},
         {"AddCustomForm", K::WorkingState, "", "", "", kWorkingState},
         {"CustomFormListView", K::WorkingState, "", "", "", kWorkingState},
         {"CustomFormSizeInfo", K::WorkingState, "", "", "", kWorkingState},
         {"SettingNameSelect", K::WorkingState, "", "", "", kWorkingState},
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
         {"Staple", K::Fault, "TopLeft", "[CMB_T016_Staple]", "",
          "kept as TopLeft, but the job still says @PJL SET STAPLE=NONE and ZQJOBINFO STAPLE=OFF"},
         {"OutputBin", K::Pending, "", "", "", kNotDriven},
         {"StapleInMenu", K::Pending, "", "", "", kNotDriven},
         {"PunchHoleInMenu", K::Driven, "2Holes", "", "@PJL SET PUNCH=LEFT", ""},
         {"SettingName", K::WorkingState, "", "", "", kWorkingState},
         {"InputBin", K::Pending, "", "", "", "driven in the folding group"},
         {"Collate", K::Pending, "", "", "", kNotDriven},
         {"ShiftStackingUnit", K::Pending, "", "", "", kNotDriven},
         {"FoldingType", K::Pending, "", "", "", "driven in the folding group"},
         {"OHPPaperTray", K::Pending, "", "", "", kNotDriven},
         {"PaperSize", K::Pending, "", "", "", kNotDriven},
         {"BookletTrim", K::Pending, "", "", "", kNotDriven},
         {"TrimWidth", K::Pending, "", "", "", kNotDriven},
         {"Units", K::Pending, "", "", "", kNotDriven},
     }},
    {"Job",
     "Job",
     {"TAB_T004_Job", "DLG_D002_SecurePrint", "DLG_D005_SaveToMailbox",
      "DLG_D027_EMailJobConfirmation", "DLG_D008_SeparatorsCovers", "DLG_D003_SamplePrint",
      "DLG_D056_HeaderFooter", "DLG_D075_EnterURL"},
     "sheet-tab \"Job\"\n"
     "click BTN_T004_SaveToMailbox\n"
     "expect DLG_D005_SaveToMailbox\n"
     "set EDT_D005_MailboxNumber \"12\"\n"
     "set EDT_D005_MailboxPassword \"4321\"\n"
     "click 1\n"
     "click BTN_T004_EMailJobConfirmation\n"
     "expect DLG_D027_EMailJobConfirmation\n"
     "type EDT_D027_EMailAddress \"user@example.invalid\"\n"
     "click BTN_D027_OK\n"
     "ok\n",
     {
         {"JobType", K::Pending, "", "", "", "driven in the secure print group"},
         {"SecurePrintPasscode", K::Pending, "", "", "", "driven in the secure print group"},
         {"DocumentOwner", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Job (header and footer)\" and \"General and Job tabs\" "
          "groups"},
         {"LaunchWebBrowser", K::Pending, "", "", "", kNotDriven},
         {"SecurePrintUserID", K::Pending, "", "", "", "driven in the secure print group"},
         {"ConfirmAtPrint", K::Pending, "", "", "", kNotDriven},
         {"MailboxNumber", K::Driven, "12", "", "",
          "used when the job type is a mailbox job; this job is a normal print"},
         {"MailboxPassword", K::Driven, "********", "", "",
          "used when the job type is a mailbox job; this job is a normal print"},
         {"EMailAddress", K::JobOpen, "user@example.invalid", "", "", kNoJobEffect},
         {"InsertSeparators", K::Pending, "", "", "", "driven in the separators group"},
         {"SeparatorLocations", K::Pending, "", "", "", "driven in the separators group"},
         {"FrontCoverTray", K::Pending, "", "", "", "driven in the separators group"},
         {"SpecifyURL", K::Pending, "", "", "", kNotDriven},
         {"HFPrintedItems", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Job (header and footer)\" and \"General and Job tabs\" "
          "groups"},
         {"HFFont", K::Pending, "", "", "", kNotDriven},
         {"HFFontSize", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Job (header and footer)\" and \"General and Job tabs\" "
          "groups"},
         {"HFFontBold", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Job (header and footer)\" and \"General and Job tabs\" "
          "groups"},
         {"HFFontItalic", K::Pending, "", "", "", kNotDriven},
         {"HFFontColor", K::Pending, "", "", "", kNotDriven},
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
         {"Watermark", K::Driven, "None", "", "",
          "the catalogue of user watermarks (its options say how many can be kept); the "
          "watermark the box picks is the wm settings, drawn as the WatermarkForm group shows"},
         {"TargetColor", K::Driven, "Cyan", "", "",
          "which toner the colour balance dialog shows; the job carries every toner's steps"},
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
         {"PaperColor", K::Driven, "White", "", "",
          "only shown here, in the summaries of the covers, inserts and exceptions dialogs; "
          "chosen on the Paper tab it reaches the job as its medium colour line "
          "(OID_ATT_DEFAULT_MEDIUM_COLOUR)"},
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
         {"Units", K::Driven, "Millimeter", "", "", kUnitsWhy},
         // The inner sheet's pages lie 4 to 5 dots nearer the fold than the
         // outer sheet's (6916 and 3385).
         {"Creep", K::Driven, "On", "",
          "SetPageOrigin PageOrigin=(99,6916) ... BeginPage ... BeginPage ... SetPageOrigin "
          "PageOrigin=(99,6911) ... SetPageOrigin PageOrigin=(99,3389)",
          ""},
         {"CreepPaperType", K::Driven, "Thick", "", "",
          "fills in the creep size of its paper (20 for thick paper); the size is what the job "
          "takes (the CreepSize row)"},
         {"CreepSize", K::Driven, "20", "",
          "SetPageOrigin PageOrigin=(99,6916) ... BeginPage ... BeginPage ... SetPageOrigin "
          "PageOrigin=(99,6911)",
          ""},
         {"CreepMarginSize", K::Driven, "30", "", "",
          "kept; the creep margin is applied only to a centre margin fitted to the creep, and the "
          "sample's centre margin is only on or off: the pages are placed as without it"},
     },
     "document",
     {},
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
         {"PosterOverlap", K::Driven, "80", "", "",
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
     "set EDT_T014_FormOverlayName \"Letterhead\"\n"
     "ok\n",
     {
         {"Watermark", K::Driven, "None", "", "",
          "the catalogue of user watermarks (its options say how many can be kept); the current "
          "watermark is the wm settings below, drawn on every page"},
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
         {"Units", K::Driven, "Millimeter", "", "", kUnitsWhy},
         {"FormOverlayName", K::Driven, "Letterhead", "", "",
          "kept; a job lays a form over its pages only with the overlay stream switched on "
          "(numbered item 339) and the form's file in the driver's form folder, which an "
          "overlay registration job makes: the sample has neither (Register a form sends the "
          "form to the printer instead), so the name reaches no job"},
     }},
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
         {"SpecifyZoomValue", K::Driven, "100", "", "",
          "left at 100: while the application's zoom is on (the default) the page keeps the "
          "application's scale; typed with that zoom off it is the General group's row"},
         {"TonerSave", K::Driven, "On", "", "@PJL SET ECONOMODE=ON", ""},
         {"Units", K::Driven, "Millimeter", "", "", kUnitsWhy},
         {"TabMarginShift", K::Driven, "Custom", "", "@SPSE=SMH", ""},
         {"TabMarginShiftValue", K::Driven, "100", "", "@TABS=100", ""},
     }},
    {"Advanced",
     "Advanced",
     {"TAB_T007_Advanced", "TAB_T008_AdvancedConfiguration"},
     "",
     {
         {"Copies", K::Pending, "", "", "", kNotDriven},
         {"Duplex", K::Pending, "", "", "", kNotDriven},
         {"MediaType", K::Pending, "", "", "", kNotDriven},
         {"OutputColor", K::Pending, "", "", "", kNotDriven},
         {"TonerSave", K::Pending, "", "", "", kNotDriven},
         {"MultipleUp", K::Pending, "", "", "",
          "asserted by SheetToJob's \"General and Job tabs\" group"},
         {"ImageOrder", K::Pending, "", "", "", kNotDriven},
         {"OffsetStacking", K::Pending, "", "", "", kNotDriven},
         {"DuplexOption", K::Pending, "", "", "", kNotDriven},
         {"HardDisk", K::Pending, "", "", "", kNotDriven},
     }},
    {"DeviceOptions",
     "Device Options",
     {"TAB_T001_Configuration", "DLG_D001_Accounting", "DLG_D032_InstallableOptions",
      "DLG_D043_SpecifyPage", "DLG_D044_SpecifyCollate"},
     "sheet-tab \"Device Options\"\n"
     "select CMB_T001_HardDisk 0\n"
     "select CMB_T001_DuplexOption 1\n"
     "ok\n",
     {
         {"DuplexOption", K::Fault, "False", "[CMB_T001_DuplexOption] \"Not Installed\"", "",
          "the duplex unit is set not installed, yet the job still asks @PJL SET DUPLEX=ON"},
         {"HardDisk", K::Driven, "True", "[CMB_T001_HardDisk] \"Installed\"", "",
          "lets the stored job types be chosen (the secure print group); a normal print stores "
          "nothing"},
         {"GetTrayInfomation", K::Pending, "", "", "", kNotDriven},
         {"ADCResult", K::WorkingState, "", "", "", kWorkingState},
         {"InstallableOptionList", K::WorkingState, "", "", "", kWorkingState},
         {"TrayComposition", K::Pending, "", "", "", kNotDriven},
         {"Finisher", K::Pending, "", "", "", kNotDriven},
         {"Stacker", K::Pending, "", "", "", kNotDriven},
         {"OffsetCatchTray", K::Pending, "", "", "", kNotDriven},
         {"AccountingSystem", K::Pending, "", "", "", kNotDriven},
         {"SpecifyJobOwnerName_Admin", K::Pending, "", "", "", kNotDriven},
         {"JobOwnerName_Admin", K::Pending, "", "", "", kNotDriven},
         {"JobOwnerNamePassword_Admin", K::Pending, "", "", "", kNotDriven},
         {"AccountID_Admin", K::Pending, "", "", "", kNotDriven},
         {"BillingID_Admin", K::Pending, "", "", "", kNotDriven},
         {"BillingIDPassword_Admin", K::Pending, "", "", "", kNotDriven},
     },
     "device"},
    // Stored jobs need the printer's hard disk, set first.
    {"JobSecurePrint",
     "Job",
     {"TAB_T004_Job", "DLG_D002_SecurePrint"},
     "sheet-tab \"Job\"\n"
     "select CMB_T004_JobType \"Secure Print\"\n"
     "click BTN_T004_SecurePrint\n"
     "expect DLG_D002_SecurePrint\n"
     "set EDT_D002_SecurePrintUserID \"u7\"\n"
     "set EDT_D002_SecurePrintPasscode \"2468\"\n"
     "click 1\n"
     "ok\n",
     {
         {"JobType", K::Driven, "SecurePrint", "[CMB_T004_JobType] \"Secure Print\"",
          "@PJL SET HOLDTYPE=PRIVATE", ""},
         {"SecurePrintUserID", K::Driven, "u7", "", "@PJL SET USERNAME=\"u7\"", ""},
         {"SecurePrintPasscode", K::Driven, "********", "", "@PJL SET HOLDENCRYPTKEY=\"", ""},
     },
     "document",
     {"HardDisk=True"}},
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
         {"OutputTray", K::JobOpen, "FaceUp", "", "", kNoJobEffect},
         // A tray of its own turns the printer's tray change off.
         {"InputBin", K::Driven, "Tray2", "", "@PJL SET JOBATTR=\"@TRCH=OFF\"", ""},
         {"FoldingType", K::Driven, "BiFoldSingleInside", "",
          "@PJL SET JOBATTR=\"@FOLD=BIFOLDINSIDE\"", ""},
     }},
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
    {"JobSeparators",
     "Job",
     {"TAB_T004_Job", "DLG_D008_SeparatorsCovers"},
     "sheet-tab \"Job\"\n"
     "click BTN_T004_SeparatorsCovers\n"
     "expect DLG_D008_SeparatorsCovers\n"
     "check CHK_D008_InsertSeparators\n"
     "set EDT_D008_SeparatorLocations \"2\"\n"
     "click 1\n"
     "ok\n",
     {
         {"InsertSeparators", K::JobOpen, "On", "", "", kNoJobEffect},
         {"SeparatorLocations", K::Fault, "", "", "",
          "typed 2 with the separators on and OK: the settings keep an empty value"},
         {"FrontCoverTray", K::Pending, "", "", "", kNotDriven},
     }},
};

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
    for (const Group& group : kGroups) {
        std::set<std::string> inGroup, carried;
        for (const Row& row : group.rows) {
            EXPECT_TRUE(inGroup.insert(row.feature).second)
                << group.name << ": two rows for " << row.feature;
            EXPECT_FALSE(*row.why == 0 && *row.inJob == 0)
                << group.name << ": " << row.feature << " says neither its job effect nor why";
            EXPECT_FALSE(row.kind == K::Driven && *row.option == 0)
                << group.name << ": " << row.feature << " is driven but names no option";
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
// page unless it names another).
std::string PrintedJob(const std::string& root, const char* document) {
    const fs::path page = fs::path(root) / "page.kds";
    const fs::path out = fs::path(root) / "job.pxl";
    std::ofstream(page) << (*document != 0 ? document : "page\nrectangle 100 100 400 300\n");
    ProcessResult r = RunKelhost(root, {"print", kPrinter, page.string(), "-o", out.string()});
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
        if (row.kind == K::Driven || row.kind == K::JobOpen || row.kind == K::Fault) ++driven;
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
    const std::string defaultJob = PrintedJob(fresh.root(), group.document);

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
    const std::string job = PrintedJob(machine.root(), group.document);

    for (const Row& row : group.rows) {
        if (row.kind != K::Driven && row.kind != K::JobOpen && row.kind != K::Fault) continue;
        SCOPED_TRACE(std::string(group.tab) + ": " + row.feature);
        // What the row's first two processes must show holds for its open
        // rows too; only the job's part is left open.
        // A fault row names no option where the settings show the wrong one.
        if (*row.option != 0) {
            EXPECT_EQ(TableOption(settings.out, row.feature), row.option);
        }
        if (*row.shown != 0) {
            EXPECT_NE(shown.out.find(row.shown), std::string::npos) << shown.out;
        }
        if (row.kind == K::Driven && *row.inJob != 0) {
            EXPECT_TRUE(InJob(job, row.inJob)) << row.inJob << "\n" << job.substr(0, 6000);
            EXPECT_FALSE(InJob(defaultJob, row.inJob)) << "the default job shows it too";
        }
    }
}

std::vector<const Group*> AllGroups() {
    std::vector<const Group*> all;
    for (const Group& group : kGroups) all.push_back(&group);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Sample, ByTab, ::testing::ValuesIn(AllGroups()),
                         [](const ::testing::TestParamInfo<const Group*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
