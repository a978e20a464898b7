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
};

const char* const kWorkingState =
    "only a dialog's working state: what it makes is kept by another feature of the row's group";
const char* const kNoJobEffect =
    "kept; the job is the default job's (but for the owner password item, new every job): no "
    "header line, page attribute or ticket entry carries it, and the row cannot yet say why";
const char* const kNotDriven = "not driven by this table yet";
const char* const kWebPageAfterPrinting =
    "the page is opened in the user's browser (a request to the shell) once the document is "
    "printed; no item or page of the job carries it";
const char* const kHFFontSubstituted =
    "the machine has no such face: its text is drawn in the face the machine gives in its "
    "place, as it is for the default face";
const char* const kNoSeparatorSheets =
    "kept, but the print road inserts no separator sheets: no item, page or tray change of any "
    "job carries them (and this one-page job has no page 3 to go before)";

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
          "", "the page is fitted to the output size, which is the paper size here: A4 on A4"},
         {"PaperSize", K::Pending, "", "", "", kNotDriven},
         {"ImageOrder", K::Pending, "", "", "", kNotDriven},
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
    {"GeneralBooklet",
     "General",
     {"TAB_T013_Basic"},
     "select CMB_T013_Booklet \"Booklet, folded\"\n"
     "ok\n",
     {
         {"Booklet", K::Driven, "OnFold",
          "[CMB_T013_Booklet] {CComboBox_Booklet} \"Booklet, folded\"",
          "@PJL SET JOBATTR=\"@BKLT=NONEDIVIDE\"", ""},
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
         {"OutputBin", K::Driven, "CenterTray", "", "",
          "shown, not chosen: the output-bin rules set it at each refresh from the output method "
          "and the finishing, and on this printer it stays the default job's centre tray"},
         // One staple, in the corner the finishing tree's default keeps.
         {"StapleInMenu", K::Driven, "Staple1", "[CMB_T016_Staple]", "@PJL SET STAPLE=TOPLEFT", ""},
         {"PunchHoleInMenu", K::Driven, "2Holes", "", "@PJL SET PUNCH=LEFT", ""},
         {"SettingName", K::WorkingState, "", "", "", kWorkingState},
         {"InputBin", K::Pending, "", "", "", "driven in the folding group"},
         {"Collate", K::Pending, "", "", "", "driven on the General tab (its row there)"},
         {"ShiftStackingUnit", K::Pending, "", "", "",
          "the finishing tree's shift node names it, but the sample declares no such feature: "
          "there is nothing to set or keep"},
         {"FoldingType", K::Pending, "", "", "", "driven in the folding group"},
     }},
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
         {"Units", K::Driven, "Millimeter", "", "",
          "the unit the width is typed and shown in; the job's width is in tenths of a "
          "millimetre whatever it is"},
         {"OHPPaperTray", K::Driven, "Tray1", "", "",
          "the tray of the sheets between transparencies: the sample declares no switch that "
          "turns them on (\"SeparatorOptions\"), so no job writes them or their tray"},
         {"PaperSize", K::Driven, "A4", "", "",
          "only the summary of the paper in the dialog; the paper is chosen on the Paper tab"},
     },
     "document",
     {"Trimmer=Installed"}},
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
     "set EDT_T004_JobDetail \"Alice\"\n"
     "select CMB_T004_LaunchWebBrowser \"On\"\n"
     "expect DLG_D075_EnterURL\n"
     "set EDT_D075_SpecifyURL \"http://printer.example.invalid/\"\n"
     "click BTN_D075_OK\n"
     "ok\n",
     {
         // The job type and secure print, the separators and covers, and
         // the header and footer dialog have groups of their own.
         {"DocumentOwner", K::Driven, "Alice", "[EDT_T004_JobDetail] \"Alice\"", "",
          "the job's owner comes from the accounting settings and the login; no job item "
          "takes the document owner"},
         {"LaunchWebBrowser", K::Driven, "On", "", "", kWebPageAfterPrinting},
         {"MailboxNumber", K::Driven, "12", "", "",
          "used when the job type is a mailbox job; this job is a normal print"},
         {"MailboxPassword", K::Driven, "********", "", "",
          "used when the job type is a mailbox job; this job is a normal print"},
         // The printer mails its notice to the address typed.
         {"EMailAddress", K::Driven, "user@example.invalid", "",
          "@PJL SET JOBATTR=\"@JCRQ=user@example.invalid\"", ""},
         {"SpecifyURL", K::Driven, "http://printer.example.invalid/", "", "",
          kWebPageAfterPrinting},
     }},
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
         {"HFFont", K::Driven, "Arial Bold", "", "", kHFFontSubstituted},
         // 20 points at 600 dots an inch.
         {"HFFontSize", K::Driven, "20", "", "CharSize=167", ""},
         {"HFFontBold", K::Driven, "On", "", "FontName=\"DejaVu Sans Bold", ""},
         {"HFFontItalic", K::Driven, "On", "", "Oblique:OL:B:I\"", ""},
         {"HFFontColor", K::Driven, "Red", "", "SetBrushSource RGBColor=[255 51 0]", ""},
     }},
    {"Layout",
     "Layout",
     {"TAB_T006_LayoutWatermark", "DLG_D023_ColorBalance", "DLG_D049_ImageSettings",
      "DLG_D025_BookletFinishing", "DLG_D078_CreepSettings", "DLG_D035_AddCovers",
      "DLG_D036_AddInserts", "DLG_D037_AddExceptions", "DLG_D039_SPAdvancedPaperSelection"},
     "sheet-tab \"Layout\"\n"
     "click BTN_T006_ColorBalance\n"
     "expect DLG_D023_ColorBalance\n"
     "set SPN_D023_LowDensity \"2\"\n"
     "click 1\n"
     "click BTN_T006_ImageSettings\n"
     "expect DLG_D049_ImageSettings\n"
     "set SPN_D049_Lightness \"10\"\n"
     "set SPN_D049_Contrast \"-10\"\n"
     "set SPN_D049_Saturation \"5\"\n"
     "click 1\n"
     "click BTN_T006_CreepSettings\n"
     "expect DLG_D078_CreepSettings\n"
     "check CHK_D078_Creep\n"
     "click 1\n"
     "ok\n",
     {
         {"MultipleUp", K::Pending, "", "", "",
          "asserted by SheetToJob's \"General and Job tabs\" group (the advanced tree)"},
         {"PageLayout", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Layout (booklet)\" and \"General (poster)\" groups"},
         {"PosterOverlap", K::Pending, "", "", "", kNotDriven},
         {"DelayedPrintTime", K::Pending, "", "", "", kNotDriven},
         {"SpecialPagesSummary", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Layout (special pages)\" group"},
         {"Watermark", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Watermark/Form (watermark)\" group"},
         {"Divide", K::Pending, "", "", "", kNotDriven},
         {"SheetsPerSubsets", K::Pending, "", "", "", kNotDriven},
         {"BookletFinishing", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Layout (booklet)\" group"},
         {"CenterMargin", K::Pending, "", "", "", kNotDriven},
         {"CenterMarginWidth", K::Pending, "", "", "", kNotDriven},
         {"Units", K::Pending, "", "", "", kNotDriven},
         {"Creep", K::Driven, "On", "", "",
          "the creep of a booklet's inner sheets; this job is no booklet"},
         {"CreepPaperType", K::Pending, "", "", "", kNotDriven},
         {"CreepSize", K::Pending, "", "", "", kNotDriven},
         {"CreepMarginSize", K::Pending, "", "", "", kNotDriven},
         {"TargetColor", K::Pending, "", "", "", kNotDriven},
         {"LowDensity_Cyan", K::JobOpen, "2", "", "", kNoJobEffect},
         {"MiddleDensity_Cyan", K::Pending, "", "", "", kNotDriven},
         {"HighDensity_Cyan", K::Pending, "", "", "", kNotDriven},
         {"LightnessAll", K::JobOpen, "10", "", "", kNoJobEffect},
         {"ContrastAll", K::JobOpen, "-10", "", "", kNoJobEffect},
         {"SaturationAll", K::JobOpen, "5", "", "", kNoJobEffect},
         {"CoverOptions", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperSize", K::WorkingState, "", "", "", kWorkingState},
         {"CoverPrintingOptions", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperSize2nd", K::WorkingState, "", "", "", kWorkingState},
         {"BackCoverPrintingOptions", K::WorkingState, "", "", "", kWorkingState},
         {"PaperColor", K::Pending, "", "", "", kNotDriven},
         {"InsertOptions", K::WorkingState, "", "", "", kWorkingState},
         {"InsertPages", K::WorkingState, "", "", "", kWorkingState},
         {"InsertQuantity", K::WorkingState, "", "", "", kWorkingState},
         {"ExceptionPages", K::WorkingState, "", "", "", kWorkingState},
         {"ExceptionDuplex", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperColor", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperType", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperColor2nd", K::WorkingState, "", "", "", kWorkingState},
         {"SPPaperType2nd", K::WorkingState, "", "", "", kWorkingState},
     }},
    {"WatermarkForm",
     "Watermark/Form",
     {"TAB_T014_WatermarkForm", "DLG_D026_EditWatermark"},
     "",
     {
         {"Watermark", K::Pending, "", "", "", kNotDriven},
         {"wmName", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Watermark/Form (watermark)\" group"},
         {"FormOverlayName", K::Pending, "", "", "", kNotDriven},
         {"wmType", K::Pending, "", "", "", kNotDriven},
         {"wmText", K::Pending, "", "", "",
          "asserted by SheetToJob's \"Watermark/Form (watermark)\" group"},
         {"wmBitmap", K::Pending, "", "", "", kNotDriven},
         {"wmAngle", K::Pending, "", "", "", kNotDriven},
         {"wmPosition", K::Pending, "", "", "", kNotDriven},
         {"wmHorizontal", K::Pending, "", "", "", kNotDriven},
         {"wmVertical", K::Pending, "", "", "", kNotDriven},
         {"Units", K::Pending, "", "", "", kNotDriven},
     }},
    {"Graphics",
     "Graphics",
     {"TAB_T005_Graphics", "DLG_D024_PrintPosition", "DLG_D046_TabMarginShift"},
     "sheet-tab \"Graphics\"\n"
     "click BTN_T005_TabMarginShift\n"
     "expect DLG_D046_TabMarginShift\n"
     "select CMB_D046_TabMarginShift \"Custom\"\n"
     "set SPN_D046_TabMarginShiftValue \"10\"\n"
     "click 1\n"
     "ok\n",
     {
         {"PrintPosition", K::Pending, "", "", "", kNotDriven},
         {"SpecifyZoomValue", K::Pending, "", "", "", kNotDriven},
         {"TonerSave", K::Pending, "", "", "", kNotDriven},
         {"LeftRightShift", K::Pending, "", "", "", kNotDriven},
         {"Units", K::Pending, "", "", "", kNotDriven},
         {"UpDownShift", K::Pending, "", "", "", kNotDriven},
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
         {"JobType", K::Driven, "SecurePrint", "[CMB_T004_JobType] \"Secure Print\"",
          "@PJL SET HOLDTYPE=PRIVATE", ""},
         {"SecurePrintUserID", K::Driven, "u7", "", "@PJL SET USERNAME=\"u7\"", ""},
         {"SecurePrintPasscode", K::Driven, "********", "", "@PJL SET HOLDENCRYPTKEY=\"", ""},
         {"ConfirmAtPrint", K::Fault, "", "", "",
          "checked in the secure-print dialog and OK, but the settings still say Off (a setting "
          "of the print-time pop-up, kept for the user); nothing reads it for the job either"},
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
         {"OutputTray", K::Driven, "FaceUp", "", "",
          "kept, but no job item reads it: the face item reads the output option "
          "(\"OutputOption\"), which this printer does not declare, and no page names an output "
          "destination"},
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
     "set EDT_D008_SeparatorLocations \"10,3,,7\"\n"
     "select CMB_D008_FrontCoverTray \"Tray 1\"\n"
     "click 1\n"
     "ok\n",
     {
         {"InsertSeparators", K::Driven, "On", "", "", kNoSeparatorSheets},
         // Kept ascending in the twenty numbered pages, the list as they stand.
         {"SeparatorLocations", K::Driven, "3,7,10", "", "", kNoSeparatorSheets},
         {"FrontCoverTray", K::Driven, "Tray1", "", "",
          "the tray of a front cover: no control of the sample's sheets adds one (AddFrontCover "
          "stays Off) and the print road adds no cover of its own; the covers that print are the "
          "special pages' of the Layout tab"},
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

// The dump of the job `kelhost print` makes of a one-page document.
std::string PrintedJob(const std::string& root) {
    const fs::path page = fs::path(root) / "page.kds";
    const fs::path out = fs::path(root) / "job.pxl";
    std::ofstream(page) << "page\nrectangle 100 100 400 300\n";
    ProcessResult r = RunKelhost(root, {"print", kPrinter, page.string(), "-o", out.string()});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    r = RunKelhost(root, {"pxl", "dump", out.string()});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    return r.out;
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
        if (group.before.empty()) return;
        std::vector<std::string> args = {"set", kPrinter};
        args.insert(args.end(), group.before.begin(), group.before.end());
        const ProcessResult r = RunKelhost(root, args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    };
    TestMachine fresh;
    prepare(fresh.root());
    const std::string defaultJob = PrintedJob(fresh.root());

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
    const std::string job = PrintedJob(machine.root());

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
            EXPECT_NE(job.find(row.inJob), std::string::npos) << job.substr(0, 4000);
            EXPECT_EQ(defaultJob.find(row.inJob), std::string::npos)
                << "the default job shows it too";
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
