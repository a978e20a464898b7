// The tab classes and the tabs' feature-specific controls are chosen by the
// layout identifier, whole and exact; anything else gets the generic class.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "support/class_of.h"
#include "ui/controls/ctr_creator.h"
#include "ui/controls/ctrl_icon.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_creator.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/favorite_command.h"
#include "ui/tabs/main_tabs.h"
#include "ui/tabs/tab_controls.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

struct Row {
    const char* id;
    const char* cls;
};

// Every identifier of the tabs that has a class of its own.
constexpr Row kCatalogue[] = {
    {"EDT_T003_PaperSummary", "CEditBox_PaperSummary"},
    {"EDT_T003_FinishingSummary", "CEditBox_FinishingSummary"},
    {"BTN_T003_InvokeEWS", "CButton_PrinterStatus"},
    {"BTN_T003_LoadSetting", "CButton_OpenLoadSetting"},
    {"BTN_T003_SelectPaper", "CButton_SelectPaper"},
    {"BMP_T003_BidiLink", "CActionBitmap_BidiLink"},
    {"CMB_T003_OutputMethod", "CComboBox_OutputMethod"},
    {"CMB_T003_OutputColor", "CComboBox_OutputColor"},
    {"TXT_T003_Favorites", "CStaticText_Favorites"},
    {"CMB_T003_SelectFavoriteName", "CComboBox_SelectFavoriteName"},
    {"BTN_T003_SaveSetting", "CButton_OpenSaveSetting"},
    {"BTN_T003_EditSetting", "CButton_OpenEditSetting"},
    {"BTN_T003_SelectFinishing", "CButtonSummary"},
    {"BTN_PaperOutputDefaults", "CButton_DefaultPaperOutput"},
    {"BTN_T003_JobTypeSetup", "CButton_DOT"},
    {"EDT_T005_ImageShiftSummary", "CEditBox_ImageShiftSummary"},
    {"SPN_T005_Brightness", "CSpinEditBox_Density"},
    {"EDT_T005_AppZoomValue", "CEditBox_AppZoomValue"},
    {"CHK_T005_TonerSave", "CCheckBox_TonerSave"},
    {"CMB_T005_TonerSave", "CComboBox_TonerSave"},
    {"CMB_T006_ImageOrder", "CComboBox_ImageOrder"},
    {"EDT_T006_Watermark", "CEditBox_WatermarkSummary"},
    {"BTN_T006_Watermark", "CButtonSummary"},
    {"RBN_T006_PageLayout", "CRadioButtons_PageLayout"},
    {"BTN_T006_Defaults", "CButton_DefaultLayoutWatermark"},
    {"BTN_T006_OpenBookletFinishing", "CButton_OpenBookletFinishing"},
    {"BTN_T010_SpecialPagesEdit", "CButton_SP_Edit"},
    {"BTN_T010_SpecialPagesDelete", "CButton_SP_Delete"},
    {"BTN_T010_SpecialPagesDeleteAll", "CButton_SP_DeleteAll"},
    {"BTN_T010_IncreasePageOrder", "CButton_SP_Move"},
    {"BTN_T010_DecreasePageOrder", "CButton_SP_Move"},
    {"BTN_T010_SpecialPagesUndo", "CButton_SP_Undo"},
    {"BTN_T010_AddCovers", "CButton_SP_AddCovers"},
    {"BTN_T010_AddInserts", "CButton_SP_AddInserts"},
    {"BTN_T010_AddExceptions", "CButton_SP_AddExceptions"},
    {"BTN_T010_SpecialPagesHelp", "CButton_SP_Help"},
    {"BTN_T011_Defaults", "CButton_DefaultColor"},
    {"CMB_T013_SelectFavoriteName", "CComboBox_SelectFavoriteName"},
    {"CMB_T013_SelectFavoriteName_Marten", "CComboBox_SelectFavoriteName_Marten"},
    {"CMB_T013_ImageOrder", "CIconicComboBox_ImageOrder"},
    {"BTN_T013_InvokeEWS", "CButton_PrinterStatus"},
    {"BTN_T013_Defaults", "CButton_DefaultPaperOutput"},
    {"CHK_T013_ApplicationZoom", "CCheckBox_ApplicationZoom"},
    {"CMB_T013_PaperSize", "CComboBox_PaperSizeGWL"},
    {"CMB_T013_OutputPaperSize", "CComboBox_PaperSizeGWL"},
    {"EDT_T013_SpecifyZoomValue", "CEditBox_ApplicationZoom"},
    {"BTN_T013_JobTypeSetup", "CButton_JobType"},
    {"CMB_T013_JobType", "CComboBox_JobType"},
    {"SPN_T013_Copies", "CSpinEditBox_Copies"},
    {"SPN_T013_Copies_Marten", "CSpinEditBox_Copies_Marten"},
    {"CMB_T013_Booklet", "CComboBox_Booklet"},
    {"CMB_T013_DualColorHue", "CIconicComboBox_DualColorHue"},
    {"BTN_T014_NewWatermark", "CButton_NewWM"},
    {"BTN_T014_EditWatermark", "CButton_EditWM"},
    {"BTN_T014_DeleteWatermark", "CButton_DelWM"},
    {"BTN_T014_Defaults", "CButton_DefaultT014"},
    {"EDT_T014_FormOverlayName", "CEditBox_FormOverlayName"},
    {"BTN_T014_RegisterForm", "CButton_OpenRegisterForm"},
    {"BTN_T014_OpenSealwiseSettings", "CButton_OpenSealwiseSettings"},
    {"CMB_T016_SelectFavoriteName_Marten", "CComboBox_SelectFavoriteName_Marten"},
    {"BTN_T016_InvokeEWS", "CButton_PrinterStatus"},
    {"CMB_T016_InputBin", "CComboBox_InputBinAndPaperInfo"},
    {"TXT_T016_OutputBin", "CStaticText_OutputBin"},
    {"BTN_T016_OpenStapleOrPunch", "CButton_DOT"},
    {"BTN_T012_FaxExeTool", "CButton_FaxExeTool"},
    {"SPN_T017_Lightness", "CSpinEditBox_Density"},
    {"SPN_T017_Contrast", "CSpinEditBox_Density"},
    {"SPN_T017_Saturation", "CSpinEditBox_Density"},
    {"TXT_T001_BiDiSetupInfo", "CStaticText_Info"},
    {"TXT_T001_InstallableOptionsInfo", "CStaticText_Info"},
    {"TXT_T001_AccountingInfo", "CStaticText_Info"},
    {"BMP_T003_Corporation", "CActionBitmap_Corporation"},
    {"BMP_T003_SelectFinishingA", "CBitmapCtrl_FinisherSummaryA"},
    {"BMP_T003_SelectFinishingB", "CBitmapCtrl_FinisherSummaryB"},
    {"BMP_T006_BookletFinishingBitmap", "CBitmapCtrl_NupBooklet"},
    {"TXT_T013_PaperSizeZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
    {"TXT_D060_PaperSizeZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
    {"TXT_D061_PaperSizeZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
    {"TXT_T016_PaperSizeZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
    {"CLI_T013_COLORMODE", "CClickIconCtrl"},
    {"CLI_T016_COLORMODE", "CClickIconCtrl"},
    {"CLI_T013_BOOKLET", "CClickIconCtrl_Booklet"},
    {"CLI_T016_BOOKLET", "CClickIconCtrl_Booklet"},
    {"BMP_T017_ImageSettingsPreview", "CBitmapCtrl_ImageSettingsPreview"},
    {"BMP_T003_OutputColor", "CBitmapCtrl_OutputColor"},
    {"BMP_T003_Favorites", "CBitmapCtrl_Favorites"},
    {"BMP_T013_FinishingBitmap", "CFinishingBitmap"},
    {"BMP_T016_FinishingBitmap", "CFinishingBitmap"},
    {"SLD_T005_AppZoomValue", "CSliderCtrl_AppZoomValue"},
    {"LST_T009_RGBColorCorrection", "CListBox_GraphicsMode"},
    {"LST_T009_CMYKColorCorrection", "CListBox_GraphicsMode"},
    {"BMP_T009_ImageTypePreview", "CBitmapCtrl_ImageTypePreview"},
    {"BMP_T011_ImageTypePreview", "CBitmapCtrl_ImageTypePreview"},
    {"LST_T010_SpecialPagesSummary", "CListView_SP_Summary"},
};

TEST_F(SheetFixture, EveryCatalogueIdentifierMakesItsClass) {
    pfui::Queue("the catalogue", [&] {
        HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        CCtrCreator creator(&info, &Object()->GetDataMgr());
        for (const Row& row : kCatalogue) {
            std::unique_ptr<CCtrlBase> control(
                creator.Create(row.id, page, "TAB_T013_Basic", nullptr));
            EXPECT_EQ(ClassOf(control.get()), row.cls) << row.id;
        }
        // What the rows give beyond the class.
        auto make = [&](const char* id) {
            return std::unique_ptr<CCtrlBase>(creator.Create(id, page, "TAB_T013_Basic", nullptr));
        };
        auto increase = make("BTN_T010_IncreasePageOrder");
        auto decrease = make("BTN_T010_DecreasePageOrder");
        EXPECT_EQ(static_cast<CButton_SP_Move*>(increase.get())->GetDirection(), 0);
        EXPECT_EQ(static_cast<CButton_SP_Move*>(decrease.get())->GetDirection(), 1);
        // Both booklet icons sit at 8, 8; the colour-mode icons at 9, 9.
        for (const char* id : {"CLI_T013_BOOKLET", "CLI_T016_BOOKLET"}) {
            auto icon = make(id);
            ASSERT_NE(icon, nullptr) << id;
            EXPECT_EQ(static_cast<CClickIconCtrl*>(icon.get())->GetIconPosition(),
                      std::make_pair(8, 8))
                << id;
        }
        auto colorMode = make("CLI_T016_COLORMODE");
        EXPECT_EQ(static_cast<CClickIconCtrl*>(colorMode.get())->GetIconPosition(),
                  std::make_pair(9, 9));
        auto tray = make("CMB_T016_InputBin");
        EXPECT_TRUE(static_cast<CComboBox_InputBinAndPaperInfo*>(tray.get())->HasAutoPaper());
        // The reset button of tab T005 is another builder's, not this one's.
        EXPECT_EQ(CreateTabPageControl(&info, &Object()->GetDataMgr(), "BTN_T005_Defaults", page,
                                       "TAB_T005_Graphics"),
                  nullptr);
        // The favourites combos filled the shared savable list from the
        // sample; later tests bring models of their own.
        ResetSavableFeatureList();
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, UnknownIdentifiersFallBackToTheirLayoutKind) {
    pfui::Queue("fallbacks", [&] {
        HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        CCtrCreator creator(&info, &Object()->GetDataMgr());
        auto make = [&](const char* id) {
            return std::unique_ptr<CCtrlBase>(creator.Create(id, page, "TAB_T013_Basic", nullptr));
        };
        // A combo box of the basic tab that no row names: the generic class.
        EXPECT_EQ(ClassOf(make("CMB_T013_Duplex").get()), "CComboBox");
        // Case and whole-string matches only; an identifier the layout does
        // not hold is no control at all.
        EXPECT_EQ(ClassOf(make("btn_t013_defaults").get()), "<none>");
        EXPECT_EQ(ClassOf(make("BTN_T013_Defaults ").get()), "<none>");
        EXPECT_EQ(ClassOf(make("TXT_T099_NoSuchControl").get()), "<none>");

        // Tabs: the three classes by name, the generic tab for any other.
        IDataMgr* data = &Object()->GetDataMgr();
        CDspCreator tabs;
        auto tab = [&](const char* name) {
            return std::unique_ptr<CDspTab>(tabs.CreateTab(&info, data, true, name));
        };
        EXPECT_EQ(ClassOf(tab("TAB_T013_Basic").get()), "CTabBasic");
        EXPECT_EQ(ClassOf(tab("TAB_T013_Basic_Marten").get()), "CTabBasic");
        EXPECT_EQ(ClassOf(tab("TAB_T003_PaperOutput").get()), "CTabPaperOutput");
        EXPECT_EQ(ClassOf(tab("TAB_T001_Configuration").get()), "CTabConfiguration");
        EXPECT_EQ(ClassOf(tab("TAB_T004_Job").get()), "CDspTab");
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, TheBasicTabShowsToolTipsWhateverTheSwitchSays) {
    pfui::Queue("tool tips", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        data->SetOptionString("pfsst_UseToolTip", "Off");
        CTabBasic basic(&info, data, "TAB_T013_Basic", true);
        CTabPaperOutput paper(&info, data, "TAB_T003_PaperOutput", true);
        EXPECT_TRUE(basic.IsToolTipEnabled());
        EXPECT_EQ(paper.IsToolTipEnabled(), paper.CDspTab::IsToolTipEnabled());
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, TheSheetViewNamesTheTabAndControlClasses) {
    ProcessResult r = RunKelhost(machine_.root(), {"ui", "Larkfield LC-450", "document", "--show"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("[TAB_T013_Basic] {CTabBasic}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[TAB_T003_PaperOutput] {CTabPaperOutput}"), std::string::npos);
    EXPECT_NE(r.out.find("[BTN_T013_Defaults] {CButton_DefaultPaperOutput}"), std::string::npos);
    // Controls of the earlier builders of the chain are named alike.
    EXPECT_NE(r.out.find("[SPN_T013_Copies] {CSpinEditBox_Copies}"), std::string::npos);
    EXPECT_NE(r.out.find("[BMP_T003_SelectFinishingA] {CBitmapCtrl_FinisherSummaryA}"),
              std::string::npos);
    // A control of the generic kind names no class.
    EXPECT_NE(r.out.find("[CMB_T003_PaperSize] \""), std::string::npos);
    // The generic tab names no class.
    EXPECT_EQ(r.out.find("[TAB_T004_Job] {"), std::string::npos);
}

}  // namespace
