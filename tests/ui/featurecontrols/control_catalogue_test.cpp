// The whole catalogue of feature-control classes: every layout identifier
// the catalogue names makes its class through the control factory (or, for
// menus, through the menu builder), over the sample's data.
//
// Left to their own tests: the mixed-size preview, whose class follows the
// description's switches, and the two menu actions the sample's rules hide.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/class_of.h"
#include "ui/controls/ctr_creator.h"
#include "ui/controls/ctrl_menu.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/dialogs/favorites/favorite_ps.h"
#include "ui/favorites/favorite_data_cache.h"
#include "ui/featurecontrols/creator_sheet.h"

namespace {

using namespace Zqpf;

using Row = creatortest::ClassRow;

// Checks which class the creator picks for a layout identifier, by comparing the dynamic class of
// the object it returns with a table of expected names. The tables are split by what the creator
// must be given: nothing extra, the favourites editor's cache, or the favourites information
// together with the right dialog name; menu entries have a table of their own because they go
// through CreateMenu. Each test walks its table inside WithCreator, which supplies the creator and
// the page. The two favourites tests also repeat the call without the needed context and expect a
// different class.
constexpr Row kControls[] = {
    {"BTN_D052_Cancel", "CButton_CustomFormCancel"},
    {"BTN_D052_OK", "CButton_CustomFormOK"},
    {"BTN_D052_DeleteCustomForm", "CButton_DeleteCustomForm"},
    {"BTN_D052_SaveCustomForm", "CButton_SaveCustomForm"},
    {"CHK_D052_AddCustomForm", "CCheckBox_AddCustomForm"},
    {"CHK_D052_ShareCustomForm", "CCheckBox_ShareCustomForm"},
    {"EDT_D052_CustomFormName", "CEditBox_CustomFormName"},
    {"SPN_D052_CustomFormLength", "CSpinEditBox_Decimal_CustomForm"},
    {"SPN_D052_CustomFormWidth", "CSpinEditBox_Decimal_CustomForm"},
    {"TXT_D052_CustomFormInfo", "CStaticText_FormInfo"},
    {"TXT_D052_CustomFormSizeInfo", "CStaticText_FormSizeInfo"},
    {"TXT_D052_UNITCUSTOMFORMLENGTH", "CStaticText_Units"},
    {"TXT_D052_UNITCUSTOMFORMWIDTH", "CStaticText_Units"},
    {"RBN_D052_CustomFormUnits", "CRadioButtons_Units"},
    {"BMP_D052_CustomFormPreview", "CBitmapCtrl_CustomFormPreview"},
    {"LST_D052_CustomFormListView", "CListView_FormList"},
    {"BTN_T003_SelectFinishing", "CButtonSummary"},
    {"BTN_T006_Watermark", "CButtonSummary"},
    {"BTN_D036_OK", "CButton_AddSPPages"},
    {"BTN_D037_OK", "CButton_AddSPPages"},
    {"BTN_D047_Browse", "CButton_BrowseForm"},
    {"BTN_D053_Browse", "CButton_BrowseForm"},
    {"BTN_C002_InputImage", "CButton_BrowseProFile"},
    {"BTN_C002_Pro_BrowseMonitor", "CButton_BrowseProFile"},
    {"BTN_T003_JobTypeSetup", "CButton_DOT"},
    {"BTN_T016_OpenStapleOrPunch", "CButton_DOT"},
    {"BTN_D001_Defaults", "CButton_DefaultAccounting"},
    {"BTN_T011_Defaults", "CButton_DefaultColor"},
    {"BTN_T006_Defaults", "CButton_DefaultLayoutWatermark"},
    {"BTN_D032_OptionsDefault", "CButton_DefaultOptions"},
    {"BTN_PaperOutputDefaults", "CButton_DefaultPaperOutput"},
    {"BTN_T013_Defaults", "CButton_DefaultPaperOutput"},
    {"BTN_C002_Defaults", "CButton_DefaultProFile"},
    {"BTN_D035_Defaults", "CButton_DefaultSPPaper"},
    {"BTN_D036_Defaults", "CButton_DefaultSPPaper"},
    {"BTN_D037_Defaults", "CButton_DefaultSPPaper"},
    {"BTN_D039_Defaults", "CButton_DefaultSPPaper"},
    {"BTN_D039_Defaults2nd", "CButton_DefaultSPPaper"},
    {"BTN_T014_Defaults", "CButton_DefaultT014"},
    {"BTN_D026_Defaults", "CButton_DefaultWatermark"},
    {"BTN_T014_DeleteWatermark", "CButton_DelWM"},
    {"BTN_T014_EditWatermark", "CButton_EditWM"},
    {"BTN_D027_OK", "CButton_EmailAddressOk"},
    {"BTN_D030_OK", "CButton_EnterUserDetailsOk"},
    {"BTN_D029_ExecuteWebSite", "CButton_ExecuteWebSite"},
    {"BTN_T012_FaxExeTool", "CButton_FaxExeTool"},
    {"BTN_D038_GetPrinterInfomation", "CButton_GetprinterInfomation"},
    {"BTN_T013_JobTypeSetup", "CButton_JobType"},
    {"BTN_T014_NewWatermark", "CButton_NewWM"},
    {"BTN_T006_OpenBookletFinishing", "CButton_OpenBookletFinishing"},
    {"BTN_T003_EditSetting", "CButton_OpenEditSetting"},
    {"BTN_T003_LoadSetting", "CButton_OpenLoadSetting"},
    {"BTN_T014_RegisterForm", "CButton_OpenRegisterForm"},
    {"BTN_T003_SaveSetting", "CButton_OpenSaveSetting"},
    {"BTN_T014_OpenSealwiseSettings", "CButton_OpenSealwiseSettings"},
    {"BTN_D026_wmOpenSelectBitmap", "CButton_OpenSelectBitmap"},
    {"BTN_D026_wmOpenStampColor", "CButton_OpenStampColor"},
    {"BTN_D026_wmOpenStampFont", "CButton_OpenStampFont"},
    {"BTN_C006_Defaults", "CButton_PrintPosition_Default"},
    {"BTN_D024_Defaults", "CButton_PrintPosition_Default"},
    {"BTN_T005_Defaults", "CButton_PrintPosition_Default"},
    {"BTN_T003_InvokeEWS", "CButton_PrinterStatus"},
    {"BTN_T013_InvokeEWS", "CButton_PrinterStatus"},
    {"BTN_T016_InvokeEWS", "CButton_PrinterStatus"},
    {"BTN_D035_BackCoverSelectPaper", "CButton_SPSelectPaper"},
    {"BTN_D035_CoverSelectPaper", "CButton_SPSelectPaper"},
    {"BTN_D036_InsertSelectPaper", "CButton_SPSelectPaper"},
    {"BTN_D037_ExceptionSelectPaper", "CButton_SPSelectPaper"},
    {"BTN_D045_AddCovers", "CButton_SP_AddCovers"},
    {"BTN_T010_AddCovers", "CButton_SP_AddCovers"},
    {"BTN_D045_AddExceptions", "CButton_SP_AddExceptions"},
    {"BTN_T010_AddExceptions", "CButton_SP_AddExceptions"},
    {"BTN_D045_AddInserts", "CButton_SP_AddInserts"},
    {"BTN_T010_AddInserts", "CButton_SP_AddInserts"},
    {"BTN_D045_SpecialPagesDelete", "CButton_SP_Delete"},
    {"BTN_T010_SpecialPagesDelete", "CButton_SP_Delete"},
    {"BTN_D045_SpecialPagesDeleteAll", "CButton_SP_DeleteAll"},
    {"BTN_T010_SpecialPagesDeleteAll", "CButton_SP_DeleteAll"},
    {"BTN_D045_SpecialPagesEdit", "CButton_SP_Edit"},
    {"BTN_T010_SpecialPagesEdit", "CButton_SP_Edit"},
    {"BTN_D045_SpecialPagesHelp", "CButton_SP_Help"},
    {"BTN_T010_SpecialPagesHelp", "CButton_SP_Help"},
    {"BTN_D045_DecreasePageOrder", "CButton_SP_Move"},
    {"BTN_D045_IncreasePageOrder", "CButton_SP_Move"},
    {"BTN_T010_DecreasePageOrder", "CButton_SP_Move"},
    {"BTN_T010_IncreasePageOrder", "CButton_SP_Move"},
    {"BTN_D045_SpecialPagesUndo", "CButton_SP_Undo"},
    {"BTN_T010_SpecialPagesUndo", "CButton_SP_Undo"},
    {"BTN_T003_SelectPaper", "CButton_SelectPaper"},
    {"BTN_D075_OK", "CButton_URLOk"},
    {"CHK_T013_ApplicationZoom", "CCheckBox_ApplicationZoom"},
    {"CHK_D056_HFFontBold", "CCheckBox_HFFontBoldItalic"},
    {"CHK_D056_HFFontItalic", "CCheckBox_HFFontBoldItalic"},
    {"CHK_T005_TonerSave", "CCheckBox_TonerSave"},
    {"CHK_D059_BookletTrim", "CCheckBox_TrimWidth"},
    {"SLD_T005_AppZoomValue", "CSliderCtrl_AppZoomValue"},
    {"CMB_D001_AccountingSystem", "CComboBox_AccountingSystem"},
    {"CMB_T013_Booklet", "CComboBox_Booklet"},
    {"CMB_D035_CoverOptions", "CComboBox_CoverOptions"},
    {"CMB_D061_CreepPaperType", "CComboBox_CreepPaperType"},
    {"CMB_D078_CreepPaperType", "CComboBox_CreepPaperType"},
    {"CMB_D056_HFFont", "CComboBox_HFFont"},
    {"CMB_D056_HFFontColor", "CComboBox_HFFontColor"},
    {"CMB_T006_ImageOrder", "CComboBox_ImageOrder"},
    {"CMB_D036_InsertOptions", "CComboBox_InsertOptions"},
    {"CMB_T013_JobType", "CComboBox_JobType"},
    {"CMB_D071_MarginsPaperSize", "CComboBox_MarginsPaperSize"},
    {"CMB_D037_ExceptionDuplex", "CComboBox_NoChange"},
    {"CMB_D039_SPPaperColor", "CComboBox_NoChange"},
    {"CMB_D039_SPPaperColor2nd", "CComboBox_NoChange"},
    {"CMB_D039_SPPaperSize", "CComboBox_NoChange"},
    {"CMB_D039_SPPaperSize2nd", "CComboBox_NoChange"},
    {"CMB_D039_SPPaperType", "CComboBox_NoChange"},
    {"CMB_D039_SPPaperType2nd", "CComboBox_NoChange"},
    {"CMB_T003_OutputColor", "CComboBox_OutputColor"},
    {"CMB_T003_OutputMethod", "CComboBox_OutputMethod"},
    {"CMB_D007_PaperSize", "CComboBox_PaperSize"},
    {"CMB_T013_OutputPaperSize", "CComboBox_PaperSizeGWL"},
    {"CMB_T013_PaperSize", "CComboBox_PaperSizeGWL"},
    {"CMB_C002_PRO_INPUTIMAGE", "CComboBox_ProFile"},
    {"CMB_C002_PRO_MONITOR", "CComboBox_ProFile"},
    {"CMB_D022_CMYKColorCorrection", "CComboBox_RGBColorCorrection"},
    {"CMB_D022_RGBColorCorrection", "CComboBox_RGBColorCorrection"},
    {"CMB_T003_SelectFavoriteName", "CComboBox_SelectFavoriteName"},
    {"CMB_T013_SelectFavoriteName", "CComboBox_SelectFavoriteName"},
    {"CMB_T013_SelectFavoriteName_Marten", "CComboBox_SelectFavoriteName_Marten"},
    {"CMB_T016_SelectFavoriteName_Marten", "CComboBox_SelectFavoriteName_Marten"},
    {"CMB_D032_SettingsToChange", "CComboBox_SettingsToChange"},
    {"CMB_D001_SpecifyJobOwnerName", "CComboBox_SpecifyJobOwnerName"},
    {"CMB_D046_TabMarginShift", "CComboBox_TabMarginShift"},
    {"CMB_T005_TonerSave", "CComboBox_TonerSave"},
    {"CMB_D058_SaveSettingName", "CEditComboBox_Favoriate_PCLGWL"},
    {"CMB_D054_FontSetupNotAppFontSize", "CEditComboBox_FontSize"},
    {"CMB_D056_HFFontSize", "CEditComboBox_HFFontSize"},
    {"CMB_T013_DualColorHue", "CIconicComboBox_DualColorHue"},
    {"CMB_T013_ImageOrder", "CIconicComboBox_ImageOrder"},
    {"CMB_D061_PosterMode", "CIconicComboBox_PosterMode"},
    {"CMB_D008_BackCoverTray", "CComboBox_InputBinAndPaperInfo"},
    {"CMB_D008_FrontCoverTray", "CComboBox_InputBinAndPaperInfo"},
    {"CMB_D008_SeparatorTray", "CComboBox_InputBinAndPaperInfo"},
    {"CMB_D009_OHPPaperTray", "CComboBox_InputBinAndPaperInfo"},
    {"CMB_D060_OHPPaperTray", "CComboBox_InputBinAndPaperInfo"},
    {"CMB_D066_InputBin", "CComboBox_InputBinAndPaperInfo"},
    {"CMB_T016_InputBin", "CComboBox_InputBinAndPaperInfo"},
    {"EDT_D002_RetrieveDocName", "CEditBoxMBCS_DocName"},
    {"EDT_D003_RetrieveDocName", "CEditBoxMBCS_DocName"},
    {"EDT_D004_RetrieveDocName", "CEditBoxMBCS_DocName"},
    {"EDT_D005_RetrieveDocName", "CEditBoxMBCS_DocName"},
    {"EDT_D030_AccountID_Popup", "CEditBox_AccountID_Popup"},
    {"EDT_D001_BillingID", "CEditBox_BillingID"},
    {"EDT_D001_BillingIDPassword", "CEditBox_BillingIDPassword"},
    {"EDT_D030_BillingIDPassword_Popup", "CEditBox_BillingIDPassword"},
    {"EDT_D030_BillingID_Popup", "CEditBox_BillingID_Popup"},
    {"EDT_D058_FavoriteCommentSave", "CEditBox_CommentSave"},
    {"EDT_D027_EMailAddress", "CEditBox_EmailAddress"},
    {"EDT_T003_FinishingSummary", "CEditBox_FinishingSummary"},
    {"EDT_D047_Folder", "CEditBox_FormFolder"},
    {"EDT_D053_Folder", "CEditBox_FormFolder"},
    {"EDT_D047_FormName", "CEditBox_FormName"},
    {"EDT_D053_FormOverlayName", "CEditBox_FormOverlayName"},
    {"EDT_T014_FormOverlayName", "CEditBox_FormOverlayName"},
    {"EDT_T005_ImageShiftSummary", "CEditBox_ImageShiftSummary"},
    {"EDT_D001_JobOwnerNamePassword", "CEditBox_JobOwnerNamePassword"},
    {"EDT_D030_JobOwnerNamePassword_Popup", "CEditBox_JobOwnerNamePassword"},
    {"EDT_D001_JobOwnerName", "CEditBox_JobOwnerName_Init"},
    {"EDT_D030_JobOwnerName_Popup", "CEditBox_JobOwnerName_Popup"},
    {"EDT_D036_InsertPages", "CEditBox_Pages"},
    {"EDT_D037_ExceptionPages", "CEditBox_Pages"},
    {"EDT_D007_PaperSummary", "CEditBox_PaperSummary"},
    {"EDT_D009_PaperSummary", "CEditBox_PaperSummary"},
    {"EDT_T003_PaperSummary", "CEditBox_PaperSummary"},
    {"EDT_D035_BackCoverPaperSummary", "CEditBox_SPPaperSummary"},
    {"EDT_D035_CoverPaperSummary", "CEditBox_SPPaperSummary"},
    {"EDT_D035_JobSettingReferenceSummary", "CEditBox_SPPaperSummary"},
    {"EDT_D036_InsertPaperSummary", "CEditBox_SPPaperSummary"},
    {"EDT_D036_JobSettingReferenceSummary", "CEditBox_SPPaperSummary"},
    {"EDT_D037_ExceptionPaperSummary", "CEditBox_SPPaperSummary"},
    {"EDT_D037_JobSettingReferenceSummary", "CEditBox_SPPaperSummary"},
    {"EDT_D039_SPPaperSummary", "CEditBox_SPPaperSummary"},
    {"EDT_D039_SPPaperSummary2nd", "CEditBox_SPPaperSummary"},
    {"EDT_D002_SecurePrintPasscode", "CEditBox_SecurePrintPasscode"},
    {"EDT_D002_SecurePrintUserID", "CEditBox_SecurePrintUserID"},
    {"EDT_D003_SecurePrintUserID", "CEditBox_SecurePrintUserID"},
    {"EDT_D008_SeparatorLocations", "CEditBox_SeparatorLocations"},
    {"EDT_D075_SpecifyURL", "CEditBox_URL"},
    {"EDT_T006_Watermark", "CEditBox_WatermarkSummary"},
    {"EDT_D026_wmName", "CEditBox_WmName"},
    {"EDT_D026_wmText", "CEditBox_WmName"},
    {"EDT_D038_ADCResult", "CEdit_ADCResult"},
    {"EDT_D001_AccountID", "CEditBoxSBCS"},
    {"EDT_D005_MailboxPassword", "CEditBoxSBCS"},
    {"EDT_T005_AppZoomValue", "CEditBox_AppZoomValue"},
    {"EDT_T013_SpecifyZoomValue", "CEditBox_ApplicationZoom"},
    {"EDT_D005_MailboxNumber", "CEditBox_MailBoxNumber"},
    {"EDT_D016_SheetsPerSubsets", "CEditBox_SheetsPerSubsets"},
    {"EDT_D025_SheetsPerSubsets", "CEditBox_SheetsPerSubsets"},
    {"SPN_D016_CenterMarginWidth", "CSpinEditBox_CenterMarginWidth"},
    {"SPN_D025_CenterMarginWidth", "CSpinEditBox_CenterMarginWidth"},
    {"SPN_T013_Copies", "CSpinEditBox_Copies"},
    {"SPN_T013_Copies_Marten", "CSpinEditBox_Copies_Marten"},
    {"SPN_D061_CreepMarginSize", "CSpinEditBox_CreepMarginSize"},
    {"SPN_D078_CreepMarginSize", "CSpinEditBox_CreepMarginSize"},
    {"SPN_D023_HighDensity", "CSpinEditBox_Density"},
    {"SPN_D023_LowDensity", "CSpinEditBox_Density"},
    {"SPN_D023_MiddleDensity", "CSpinEditBox_Density"},
    {"SPN_D049_Contrast", "CSpinEditBox_Density"},
    {"SPN_D049_Lightness", "CSpinEditBox_Density"},
    {"SPN_D049_Saturation", "CSpinEditBox_Density"},
    {"SPN_T005_Brightness", "CSpinEditBox_Density"},
    {"SPN_T017_Contrast", "CSpinEditBox_Density"},
    {"SPN_T017_Lightness", "CSpinEditBox_Density"},
    {"SPN_T017_Saturation", "CSpinEditBox_Density"},
    {"SPN_D071_MarginsEntry_Bottom", "CSpinEditBox_MarginBottom"},
    {"SPN_D071_MarginsEntry_Left", "CSpinEditBox_MarginLeft"},
    {"SPN_D071_MarginsEntry_Right", "CSpinEditBox_MarginRight"},
    {"SPN_D071_MarginsEntry_Top", "CSpinEditBox_MarginTop"},
    {"SPN_D061_SheetsPerSubsets", "CSpinEditBox_SheetsPerSubsets"},
    {"SPN_D046_TabMarginShiftValue", "CSpinEditBox_TabMarginShiftValue"},
    {"SPN_D014_TrimWidth", "CSpinEditBox_TrimWidth"},
    {"SPN_D059_TrimWidth", "CSpinEditBox_TrimWidth"},
    {"SPN_D061_TrimWidth", "CSpinEditBox_TrimWidth"},
    {"SPN_D024_LeftRightShift", "CSpinEditBox_Decimal"},
    {"SPN_D024_UpDownShift", "CSpinEditBox_Decimal"},
    {"SPN_D026_wmHorizontal", "CSpinEditBox_Decimal"},
    {"SPN_D026_wmVertical", "CSpinEditBox_Decimal"},
    {"SPN_D028_MarginShiftSide1", "CSpinEditBox_Decimal"},
    {"SPN_D028_MarginShiftSide2", "CSpinEditBox_Decimal"},
    {"SPN_D034_CustomPageLength", "CSpinEditBox_Decimal"},
    {"SPN_D034_CustomPageWidth", "CSpinEditBox_Decimal"},
    {"SPN_D040_CustomPageLength", "CSpinEditBox_Decimal"},
    {"SPN_D040_CustomPageLength2nd", "CSpinEditBox_Decimal"},
    {"SPN_D040_CustomPageWidth", "CSpinEditBox_Decimal"},
    {"SPN_D040_CustomPageWidth2nd", "CSpinEditBox_Decimal"},
    {"SPN_D061_CenterMarginWidth", "CSpinEditBox_Decimal"},
    {"SPN_D061_CreepSize", "CSpinEditBox_CreepSize"},
    {"SPN_D074_ScaleHorizontal", "CSpinEditBox_Decimal"},
    {"SPN_D074_ScaleVertical", "CSpinEditBox_Decimal"},
    {"SPN_D078_CreepSize", "CSpinEditBox_CreepSize"},
    {"TXT_D014_BIFOLDMULTIPLETITLE", "CStaticTextTitle_FoldingType"},
    {"TXT_D014_BIFOLDSINGLETITLE", "CStaticTextTitle_FoldingType"},
    {"TXT_D014_CTRIFOLDSINGLETITLE", "CStaticTextTitle_FoldingType"},
    {"TXT_D014_ZTRIFOLDSINGLETITLE", "CStaticTextTitle_FoldingType"},
    {"TXT_D016_CenterMarginsUnit", "CStaticText_BookletCreationUnits"},
    {"TXT_D025_CenterMarginsUnit", "CStaticText_BookletFinishingUnits"},
    {"TXT_D061_CenterMarginInfo", "CStaticText_CenterMarginInfo"},
    {"TXT_D059_DisplayTrimWidth", "CStaticText_DisplayTrimWidth"},
    {"TXT_T003_Favorites", "CStaticText_Favorites"},
    {"TXT_T001_AccountingInfo", "CStaticText_Info"},
    {"TXT_T001_BiDiSetupInfo", "CStaticText_Info"},
    {"TXT_T001_InstallableOptionsInfo", "CStaticText_Info"},
    {"TXT_D010_MixSizeInfo", "CStaticText_MixPageInfo"},
    {"TXT_D010_MixPageSize", "CStaticText_MixPageSize"},
    {"TXT_T016_OutputBin", "CStaticText_OutputBin"},
    {"TXT_D024_LeftRightShift", "CStaticText_PrintPositionUnits"},
    {"TXT_D024_UpDownShift", "CStaticText_PrintPositionUnits"},
    {"ST_D032_ProductName", "CStaticText_ProductName"},
    {"TXT_D046_TabMarginShiftUnit", "CStaticText_TabMarginShiftUnitsText"},
    {"TXT_D014_TrimmingSize", "CStaticText_TrimmingSize"},
    {"TXT_D061_TrimmingSize", "CStaticText_TrimmingSize"},
    {"TXT_D014_UnitTrimWidth", "CStaticText_Units"},
    {"TXT_D028_MarginShiftSide1_Units", "CStaticText_Units"},
    {"TXT_D028_MarginShiftSide2_Units", "CStaticText_Units"},
    {"TXT_D034_UNITCUSTOMPAGELENGTH", "CStaticText_Units"},
    {"TXT_D034_UNITCUSTOMPAGEWIDTH", "CStaticText_Units"},
    {"TXT_D040_CustomPageLength_Unit", "CStaticText_Units"},
    {"TXT_D040_CustomPageLength_Unit2nd", "CStaticText_Units"},
    {"TXT_D040_CustomPageWidth_Unit", "CStaticText_Units"},
    {"TXT_D040_CustomPageWidth_Unit2nd", "CStaticText_Units"},
    {"TXT_D059_UnitTrimWidth", "CStaticText_Units"},
    {"TXT_D061_CenterMarginsUnit", "CStaticText_Units"},
    {"TXT_D061_UnitTrimWidth", "CStaticText_Units"},
    {"TXT_D071_UnitMargins_Bottom", "CStaticText_Units"},
    {"TXT_D071_UnitMargins_Left", "CStaticText_Units"},
    {"TXT_D071_UnitMargins_Right", "CStaticText_Units"},
    {"TXT_D071_UnitMargins_Top", "CStaticText_Units"},
    {"TXT_D007_ZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
    {"TXT_D060_PaperSizeZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
    {"TXT_D061_PaperSizeZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
    {"TXT_T013_PaperSizeZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
    {"TXT_T016_PaperSizeZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
    {"RBN_D038_BiDirectionalCommunication", "CRadioButtons_BiDirectionalCommunication"},
    {"RBN_D016_Units", "CRadioButtons_BookletCreationUnits"},
    {"RBN_D016_BookletFinishing", "CRadioButtons_BookletFinishing"},
    {"RBN_D025_BookletFinishing", "CRadioButtons_BookletFinishing"},
    {"RBN_D025_Units", "CRadioButtons_BookletFinishingUnits"},
    {"RBN_D078_Units", "CRadioButtons_CreepSettingUnits"},
    {"RBN_D016_Divide", "CRadioButtons_Divide"},
    {"RBN_D025_Divide", "CRadioButtons_Divide"},
    {"RBN_D061_Divide", "CRadioButtons_Divide"},
    {"RBN_D014_FoldingType", "CRadioButtons_FoldingType"},
    {"RBN_T006_PageLayout", "CRadioButtons_PageLayout"},
    {"RBN_D061_PageLayout", "CRadioButtons_PageLayoutGWL"},
    {"RBN_D024_Units", "CRadioButtons_PrintPositionUnits"},
    {"RBN_C002_ProFileSettings", "CRadioButtons_ProFileSettings"},
    {"RBN_D046_Units", "CRadioButtons_TabMarginShiftUnits"},
    {"RBN_D014_Units", "CRadioButtons_Units"},
    {"RBN_D026_wmUnits", "CRadioButtons_Units"},
    {"RBN_D028_Units", "CRadioButtons_Units"},
    {"RBN_D034_CustomPageUnits", "CRadioButtons_Units"},
    {"RBN_D040_CustomPageUnits", "CRadioButtons_Units"},
    {"RBN_D040_CustomPageUnits2nd", "CRadioButtons_Units"},
    {"RBN_D059_Units", "CRadioButtons_Units"},
    {"RBN_D061_Units", "CRadioButtons_Units"},
    {"RBN_D071_Units", "CRadioButtons_Units"},
    {"RBN_D026_wmPosition", "CRadioButtons_WmPosition"},
    {"BMP_T003_BidiLink", "CActionBitmap_BidiLink"},
    {"BMP_T003_Corporation", "CActionBitmap_Corporation"},
    {"BMP_D045_AddCovers", "CActionBitmap_Covers"},
    {"BMP_T010_AddCovers", "CActionBitmap_Covers"},
    {"BMP_D045_AddExceptions", "CActionBitmap_Exceptions"},
    {"BMP_T010_AddExceptions", "CActionBitmap_Exceptions"},
    {"BMP_D045_AddInserts", "CActionBitmap_Inserts"},
    {"BMP_T010_AddInserts", "CActionBitmap_Inserts"},
    {"BMP_D029_CORPORATELOGO", "CBitmapCtrl_CorporationLogo"},
    {"BMP_T003_Favorites", "CBitmapCtrl_Favorites"},
    {"BMP_T003_SelectFinishingA", "CBitmapCtrl_FinisherSummaryA"},
    {"BMP_T003_SelectFinishingB", "CBitmapCtrl_FinisherSummaryB"},
    {"BMP_D049_ImageSettingsPreview", "CBitmapCtrl_ImageSettingsPreview"},
    {"BMP_T017_ImageSettingsPreview", "CBitmapCtrl_ImageSettingsPreview"},
    {"BMP_T009_ImageTypePreview", "CBitmapCtrl_ImageTypePreview"},
    {"BMP_T011_ImageTypePreview", "CBitmapCtrl_ImageTypePreview"},
    {"BMP_D023_INDICATOR", "CBitmapCtrl_Indicator"},
    {"BMP_D049_Contrast", "CBitmapCtrl_Lightness"},
    {"BMP_D049_Lightness", "CBitmapCtrl_Lightness"},
    {"BMP_D049_Saturation", "CBitmapCtrl_Lightness"},
    {"BMP_T009_Brightness", "CBitmapCtrl_Lightness"},
    {"BMP_T017_Contrast", "CBitmapCtrl_Lightness"},
    {"BMP_T017_Lightness", "CBitmapCtrl_Lightness"},
    {"BMP_D016_BookletFinishingBitmap", "CBitmapCtrl_NupBooklet"},
    {"BMP_D025_BookletFinishingBitmap", "CBitmapCtrl_NupBooklet"},
    {"BMP_T006_BookletFinishingBitmap", "CBitmapCtrl_NupBooklet"},
    {"BMP_T003_OutputColor", "CBitmapCtrl_OutputColor"},
    {"BMP_D026_wmPreviewBitmap", "CBitmapCtrl_WatermarkPreview"},
    {"BMP_T014_wmPreviewBitmap", "CBitmapCtrl_WatermarkPreview"},
    {"BMP_D060_FinishingBitmap", "CFinishingBitmap"},
    {"BMP_D061_FinishingBitmap", "CFinishingBitmap"},
    {"BMP_T013_FinishingBitmap", "CFinishingBitmap"},
    {"BMP_T016_FinishingBitmap", "CFinishingBitmap"},
    {"BMP_D037_ExceptionDuplex", "CSelectOptionBitmap_NoChange"},
    {"CLI_T013_COLORMODE", "CClickIconCtrl"},
    {"CLI_T016_COLORMODE", "CClickIconCtrl"},
    {"CLI_T013_BOOKLET", "CClickIconCtrl_Booklet"},
    {"CLI_T016_BOOKLET", "CClickIconCtrl_Booklet"},
    {"LST_T017_DualColorHue", "CListBox_DualColorHue"},
    {"LST_T009_CMYKColorCorrection", "CListBox_GraphicsMode"},
    {"LST_T009_RGBColorCorrection", "CListBox_GraphicsMode"},
    {"LST_D056_HFPrintedItems", "CListBox_HFPrintedItems"},
    {"LST_T017_ImageType", "CListBox_ImageType"},
    {"LST_D071_MarginsEntryList", "CListBox_MarginsEntry"},
    {"LST_D032_InstallableOptionList", "CListBox_OptionList"},
    {"LST_T014_Watermark", "CListBox_WaterMark"},
    {"LST_D045_SpecialPagesSummary", "CListView_SP_Summary"},
    {"LST_T010_SpecialPagesSummary", "CListView_SP_Summary"},
};

// The favourites editor's controls are made only with its working copy.
constexpr Row kFavoriteEditor[] = {
    {"BTN_D048_FavoriteDelete", "CButton_FavoriteDelete"},
    {"BTN_D048_FavoriteDown", "CButton_FavoriteDown"},
    {"BTN_D048_FavoriteFileRead", "CButton_FavoriteFileRead"},
    {"BTN_D048_FavoriteUp", "CButton_FavoriteUp"},
    {"BTN_D048_FavoriteFileSave", "CButton_OpenFavoriteFileSave"},
    {"EDT_D048_FavoriteCommentEdit", "CEditBox_CommentEdit"},
    {"EDT_D048_FavoriteNameEdit", "CEditBox_SettingName"},
    {"LST_D048_FavoriteList", "CListBox_FavoriteList"},
    {"TV_D048_FavoriteTreeView", "CTreeView_Favorite"},
};

// The named-settings dialogs' controls are made only on their own dialog,
// with the dialog's favourites information.
constexpr Row kNamedSettings[] = {
    {"CMB_D018_SaveSettingName", "CEditComboBox_Favorite_PS"},
    {"BTN_D018_DeleteSetting", "CButton_DeleteSetting"},
    {"BTN_D018_SaveSetting", "CButton_FavoriteOk_PS"},
    {"CMB_D019_LoadSettingName", "CComboBox_Favorite_PS"},
    {"BTN_D019_DeleteSetting", "CButton_DeleteSetting"},
};

// The prefix matters as well as the name: the menu test builds a row starting with MN_ as a menu
// and any other row as a menu item. A new popup row therefore has to begin with MN_, or it is
// requested with the wrong kind. Several identifiers may share a class, as MI_SPTray8Inserter and
// MI_SPTray8Inserter2nd do.
constexpr Row kMenus[] = {
    {"MI_DeleteWatermark", "CMenuAction_DelWM"},
    {"MI_EditWatermark", "CMenuAction_EditWM"},
    {"MI_NewWatermark", "CMenuAction_NewWM"},
    {"MI_SPNoChange", "CMenuAction_SPNoChange"},
    {"MI_SPTray8Inserter", "CMenuAction_SPTray8Inserter"},
    {"MI_SPTray8Inserter2nd", "CMenuAction_SPTray8Inserter"},
    {"MI_SeparatorsCovers", "CMenuAction_SeparatorsCovers"},
    {"MI_InputBin", "CMenuItems_InputBin"},
    {"MI_PaperInDevice", "CMenuItems_PaperInDevice"},
    {"MI_PaperSize", "CMenuItems_PaperSize"},
    {"MI_BackCoverPaperColor", "CMenuItems_SPPaper"},
    {"MI_BackCoverPaperSize", "CMenuItems_SPPaper"},
    {"MI_BackCoverPaperType", "CMenuItems_SPPaper"},
    {"MI_CoverPaperColor", "CMenuItems_SPPaper"},
    {"MI_CoverPaperSize", "CMenuItems_SPPaper"},
    {"MI_CoverPaperType", "CMenuItems_SPPaper"},
    {"MI_ExceptionPaperColor", "CMenuItems_SPPaper"},
    {"MI_ExceptionPaperSize", "CMenuItems_SPPaper"},
    {"MI_ExceptionPaperType", "CMenuItems_SPPaper"},
    {"MI_InsertPaperColor", "CMenuItems_SPPaper"},
    {"MI_InsertPaperSize", "CMenuItems_SPPaper"},
    {"MI_InsertPaperType", "CMenuItems_SPPaper"},
    {"MI_SPPaperInDevice", "CMenuItems_SPPaperInDevice"},
    {"MI_SPPaperInDevice2nd", "CMenuItems_SPPaperInDevice"},
    {"MI_Watermark", "CMenuItems_Watermark"},
    {"MN_BackCoverSelectPaper", "CMenu_SPSelectPaper"},
    {"MN_CoverSelectPaper", "CMenu_SPSelectPaper"},
    {"MN_ExceptionSelectPaper", "CMenu_SPSelectPaper"},
    {"MN_InsertSelectPaper", "CMenu_SPSelectPaper"},
};

using ControlCatalogue = creatortest::CreatorSheet;

// Walks kControls twice, once per display name, and passes a null context throughout. A control
// that needs the favourites cache or information to get its class does not belong in that table;
// it goes in kFavoriteEditor or kNamedSettings, whose tests supply the context.
TEST_F(ControlCatalogue, EveryIdentifierMakesItsClass) {
    // The table is a constant at namespace scope, so the lambda needs no capture. The creator and
    // the page are used only inside the callback, and the controls made from them are gone before
    // it returns.
    WithCreator([](CCtrCreator& creator, HWND page) {
        // The same class on a dialog and on a tab: no row depends on where it is laid out.
        for (const char* display : {"DLG_X", "TAB_T013_Basic"}) {
            // The part after the page number does not settle the class, so identifiers are listed
            // in full. CMB_T006_ImageOrder expects CComboBox_ImageOrder while CMB_T013_ImageOrder
            // expects CIconicComboBox_ImageOrder, and BTN_T003_JobTypeSetup expects CButton_DOT
            // while BTN_T013_JobTypeSetup expects CButton_JobType. A rule that looked only at the
            // last part would fail on one row of such a pair.
            for (const Row& row : kControls) {
                // Create hands back a pointer that the caller owns. Holding it in a unique_ptr
                // deletes the control at the end of the iteration, so only one control from the
                // table exists at a time and none outlives the page.
                std::unique_ptr<CCtrlBase> control(creator.Create(row.id, page, display, nullptr));
                // The comparison is with the exact class name, so a base class or a close relative
                // does not pass: SPN_D061_CreepSize must be CSpinEditBox_CreepSize, not the
                // CSpinEditBox_Decimal that SPN_D061_CenterMarginWidth gets. EXPECT lets the loop
                // go on after a mismatch, so one run reports every wrong row, and the display name
                // in the message tells the two passes apart.
                EXPECT_EQ(ClassOf(control.get()), row.cls) << row.id << " on " << display;
            }
        }
    });
}

// Makes each row of kFavoriteEditor twice, with the cache and without it. The pair shows that the
// context argument decides the class, since the identifier, the page and the display name are the
// same in both calls.
TEST_F(ControlCatalogue, TheFavoritesEditorsIdentifiersMakeTheirClasses) {
    // The lambda captures this because the cache is built from the fixture's Object(), which the
    // test on kControls does not need.
    WithCreator([this](CCtrCreator& creator, HWND page) {
        // One cache serves the whole table. It is declared before the loop, so it is destroyed
        // after the controls that were given its address; moving it into a narrower scope than the
        // controls would break that order.
        CFavoriteDataCache cache(&Object()->GetDataMgr());
        // The rows share the D048 number, but the display name passed below is DLG_X. The test
        // thereby also shows that the editor's classes depend on the cache and not on the name of
        // the dialog, unlike the rows of kNamedSettings.
        for (const Row& row : kFavoriteEditor) {
            // The address of the cache goes in as the last argument, and the cache itself stays
            // owned by the enclosing lambda. The unique_ptr owns only the control.
            std::unique_ptr<CCtrlBase> control(creator.Create(row.id, page, "DLG_X", &cache));
            // With the cache present the exact class is required, for example
            // CListBox_FavoriteList for LST_D048_FavoriteList. Only the identifier is added to the
            // message, as there is a single display name here.
            EXPECT_EQ(ClassOf(control.get()), row.cls) << row.id;
            // Without the working copy they are the generic controls.
            std::unique_ptr<CCtrlBase> plain(creator.Create(row.id, page, "DLG_X", nullptr));
            // This asserts only that the class differs from the one in the table; it does not pin
            // down which class is made instead. A change in the fallback class would go unnoticed
            // here, while a creator that ignored the missing cache would be caught on every row.
            EXPECT_NE(ClassOf(plain.get()), row.cls) << row.id;
        }
    });
}

// Three calls per row separate the two conditions: the right dialog with the information, a
// different dialog with the information, and the right dialog without it. Only the first may give
// the class in the table, so dropping either condition from the creator makes one of the other two
// checks fail.
TEST_F(ControlCatalogue, TheNamedSettingsDialogsIdentifiersMakeTheirClasses) {
    // Captures this for the same reason as the editor's test: the data manager comes from the
    // fixture's Object().
    WithCreator([this](CCtrCreator& creator, HWND page) {
        // A plain address of the object's own data manager, which is not owned here and must not
        // be deleted. It is kept in a variable because the next statement needs it twice, once as
        // an argument and once for the printer handle.
        IDataMgr* data = &Object()->GetDataMgr();
        // Built once, from the data manager and that manager's own printer handle, so both refer
        // to the same printer. Like the cache in the editor's test, it is declared outside the
        // loop and so outlives every control that receives its address.
        CDspFavoriteInfo favorite(data, 0, data->GetPrinterHandle());
        // Both dialogs have a delete button of class CButton_DeleteSetting, listed under two
        // identifiers. They are separate rows because each has to be tried on its own dialog.
        for (const Row& row : kNamedSettings) {
            // Copied into a std::string so that find can be used on it; the same string is then
            // passed to all three Create calls.
            const std::string id = row.id;
            // The dialog is worked out from the number inside the identifier.
            // BTN_D018_DeleteSetting contains _D018_ and is tried on DLG_D018_SaveSetting;
            // CMB_D019_LoadSettingName does not, so it is tried on DLG_D019_LoadSetting. Anything
            // without _D018_ falls to the second name, so a row for a third dialog would need
            // another branch here.
            const char* dialog = id.find("_D018_") != std::string::npos ? "DLG_D018_SaveSetting"
                                                                        : "DLG_D019_LoadSetting";
            // The last argument carries the favourites information here, where the editor's test
            // passed its cache. What that argument has to point to therefore goes with the
            // controls being made, and the two objects are not interchangeable between the tables.
            std::unique_ptr<CCtrlBase> control(creator.Create(id, page, dialog, &favorite));
            // This is the positive case and gives the other two their meaning: without it, a
            // creator that never made these classes would satisfy both of the inequality checks
            // below.
            EXPECT_EQ(ClassOf(control.get()), row.cls) << row.id;
            // Elsewhere, or without the information, they are not made so.
            std::unique_ptr<CCtrlBase> elsewhere(creator.Create(id, page, "DLG_X", &favorite));
            // Same identifier and same information, with only the dialog name changed to DLG_X. A
            // creator that looked at the information alone would still return the class from the
            // table and fail here.
            EXPECT_NE(ClassOf(elsewhere.get()), row.cls) << row.id;
            // The dialog name is the right one again, so the null information is the only
            // difference from the first call. Changing both at once would not show which of the
            // two conditions had refused the class.
            std::unique_ptr<CCtrlBase> bare(creator.Create(id, page, dialog, nullptr));
            // As with the other inequality checks, any different class is accepted. The three
            // messages carry the same identifier, so the failing expression itself is what tells
            // which of the three calls went wrong.
            EXPECT_NE(ClassOf(bare.get()), row.cls) << row.id;
        }
    });
}

// Covers both kinds of menu entry from one table, then the fallback for a menu with no class of
// its own. Entries come from CreateMenu, which takes the kind as an argument, where Create is
// given a display name and a context.
TEST_F(ControlCatalogue, EveryMenuIdentifierMakesItsClass) {
    // Nothing is captured, since the entries need only the creator, the page and the constant
    // table; no favourites object is involved.
    WithCreator([](CCtrCreator& creator, HWND page) {
        // Item and menu rows can be mixed freely in the table, because the kind is worked out
        // again for every row and nothing is carried over from the row before.
        for (const Row& row : kMenus) {
            // A std::string is needed for the prefix test on the next statement, and the same
            // string is passed on to CreateMenu.
            const std::string id = row.id;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // starts-with test. MN_CoverSelectPaper gives 0 and becomes kKindMenu; MI_InputBin
            // gives npos and becomes kKindMenuItem. A plain find would also accept MN_ further
            // along in a name and scan the whole string to look for it.
            const LONG kind = id.rfind("MN_", 0) == 0 ? kKindMenu : kKindMenuItem;
            // Items and menus both come back as a CMenuEntry owned by the caller, so one
            // unique_ptr type serves for the two kinds and deletes the entry before the next row
            // is made.
            std::unique_ptr<CMenuEntry> entry(creator.CreateMenu(page, kind, id, 1));
            // The pointer has the common base type, so it is the dynamic class that is compared:
            // CMenuItems_InputBin for MI_InputBin, CMenu_SPSelectPaper for MN_InsertSelectPaper. A
            // mismatch is reported with its identifier and the loop carries on.
            EXPECT_EQ(ClassOf(entry.get()), row.cls) << row.id;
        }
        // A menu no builder names is the plain popup.
        std::unique_ptr<CMenuEntry> plain(creator.CreateMenu(page, kKindMenu, "MN_SelectPaper", 1));
        // MN_SelectPaper ends like MN_CoverSelectPaper, which gets CMenu_SPSelectPaper, so this
        // also catches a builder that matches on the end of the name. The exact class CMenu is
        // required here, unlike the fallback checks for controls, which only rule out the special
        // class.
        EXPECT_EQ(ClassOf(plain.get()), "CMenu");
    });
}

}  // namespace
