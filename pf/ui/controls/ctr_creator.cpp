/*
 * Turns the identifier of a dialog or menu element into the object that drives it. Create first
 * offers the identifier to an ordered series of builders that compare it with literal names, and
 * then to CreateByKind, which looks up the element's kind in the device data and makes the generic
 * class for it. CreateMenu goes the same way for menu entries and calls Build on the finished one
 * before handing it back. The methods share m_info and m_data, which go into the objects they
 * construct, and they store no pointer to what they return. A null result means that nothing was
 * made.
 */
#include "ui/controls/ctr_creator.h"

#include <new>
#include <stdexcept>

#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_edit_combo.h"
#include "ui/controls/ctrl_icon.h"
#include "ui/controls/ctrl_list.h"
#include "ui/controls/ctrl_menu.h"
#include "ui/controls/ctrl_radio.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/controls/paper_in_device_menu.h"
#include "ui/controls/tray_combo.h"
#include "ui/dialogs/about_box.h"
#include "ui/dialogs/accounting_dialogs.h"
#include "ui/dialogs/copies_and_job_type.h"
#include "ui/dialogs/favorites/favorite_edit.h"
#include "ui/dialogs/favorites/favorite_ps.h"
#include "ui/dialogs/forms/custom_form.h"
#include "ui/dialogs/forms/print_margins.h"
#include "ui/dialogs/mixed_size.h"
#include "ui/dialogs/profile_settings.h"
#include "ui/dialogs/secure_print.h"
#include "ui/dialogs/watermark_edit.h"
#include "ui/dialogs/zoom_controls.h"
#include "ui/featurecontrols/color_pages.h"
#include "ui/featurecontrols/finishing_summary.h"
#include "ui/featurecontrols/form_browse.h"
#include "ui/featurecontrols/form_folder_box.h"
#include "ui/featurecontrols/graphics_controls.h"
#include "ui/featurecontrols/header_footer_controls.h"
#include "ui/featurecontrols/job_entries.h"
#include "ui/featurecontrols/no_finisher_shift.h"
#include "ui/featurecontrols/paper_menus.h"
#include "ui/featurecontrols/paper_size_combo.h"
#include "ui/featurecontrols/previews/finisher_summary.h"
#include "ui/featurecontrols/previews/finishing_preview.h"
#include "ui/featurecontrols/previews/image_settings_preview.h"
#include "ui/featurecontrols/previews/mix_size_preview.h"
#include "ui/featurecontrols/previews/nup_booklet_preview.h"
#include "ui/featurecontrols/separator_locations.h"
#include "ui/featurecontrols/specialpages/sp_dialog_controls.h"
#include "ui/featurecontrols/specialpages/sp_no_change_bitmap.h"
#include "ui/featurecontrols/specialpages/sp_paper_menus.h"
#include "ui/tabs/paper_summary.h"
// The device-communication group.
#include "ui/dialogs/booklet/booklet_controls.h"
#include "ui/dialogs/booklet/booklet_options.h"
#include "ui/dialogs/booklet/creep_controls.h"
#include "ui/dialogs/booklet/poster_booklet.h"
#include "ui/dialogs/booklet/trim_width.h"
#include "ui/dialogs/enter_url.h"
#include "ui/dialogs/icon_lists.h"
#include "ui/dialogs/zoom_controls.h"
#include "ui/tabs/device_comm_controls.h"
#include "ui/tabs/installable_options.h"
#include "ui/tabs/main_tabs.h"
#include "ui/tabs/tab_controls.h"
#include "ui/watermark/watermark_preview.h"
#include "ui/watermark/watermark_selection.h"

namespace Zqpf {

// An identifier for which a builder makes an object never reaches the kind lookup, so a control
// with its own class does not depend on the kind the layout gives it. Null comes back when neither
// step makes an object. The objects are allocated with std::nothrow, so a failed allocation of one
// also shows as null and not as std::bad_alloc. Only the named builders see context.
CCtrlBase* CCtrCreator::Create(const std::string& name, HWND dialog, const std::string& display,
                               void* context) {
    // The pointer alone tells whether a builder answered. Null stands both for a name that nobody
    // claimed and for a failed allocation, and in either case the search goes on by kind.
    if (CCtrlBase* named = CreateNamedControl(name, dialog, display, context)) return named;
    return CreateByKind(name, dialog, display);
}

// The builders of the feature-specific classes join this chain with their
// classes, in the chain's fixed order; an identifier no builder claims goes
// to the generic class of its kind.
CCtrlBase* CCtrCreator::CreateNamedControl(const std::string& name, HWND dialog,
                                           const std::string& display, void* context) {
    // The favourites editor's controls work on the dialog's working copy.
    if (CCtrlBase* control =
            CreateFavoriteEditControl(m_info, m_data, name, dialog, display, context))
        return control;
    // The small save and load dialogs' controls share the dialog's context.
    if (CCtrlBase* control =
            CreateFavoritePSControls(m_info, m_data, name, dialog, display, context))
        return control;
    using Builder = CCtrlBase* (CCtrCreator::*)(const std::string&, HWND, const std::string&);
    // The order decides which class wins when two builders know the same name, since the first
    // object made ends the search. SPN_D026_wmHorizontal, for instance, is answered by
    // CreateWatermarkEditControls before the table in CreateDecimalAndUnitControls is asked. Check
    // for shared names before moving an entry or adding one. Members must have the exact signature
    // of Builder, which is why some of them take a display text they do not use.
    static const Builder kChain[] = {
        &CCtrCreator::CreateAccountingControls,  // step 1
        &CCtrCreator::CreateStoredJobControls,   // step 2
        &CCtrCreator::CreatePaperSummaryControls,
        &CCtrCreator::CreateSeparatorControls,           // step 4
        &CCtrCreator::CreateMixedSizeControls,           // step 5
        &CCtrCreator::CreateEMailControls,               // step 9
        &CCtrCreator::CreateAboutControls,               // step 11
        &CCtrCreator::CreateInstallableOptionsControls,  // step 12
        &CCtrCreator::CreateCustomPaperSizeControls,     // step 26
        // The device-communication group.
        &CCtrCreator::CreateDeviceCommControls,
        &CCtrCreator::CreateMarginsControls,  // step 51
        // The preview pictures (page layout, booklet dialogs, image settings).
        &CCtrCreator::CreatePreviewPictureControls,
        &CCtrCreator::CreateListAndPaperControls,
        &CCtrCreator::CreateFormBrowseControls,  // step 34
        &CCtrCreator::CreateProfileControls,     // step 37
        &CCtrCreator::CreateWatermarkEditControls,
        // Decimal boxes, units and paper buttons of the remaining dialogs.
        &CCtrCreator::CreateDecimalAndUnitControls,
        &CCtrCreator::CreateBookletOptionControls,
    };
    // Stays null when the whole chain declines the name; the two checks after the loop rely on
    // that to go on searching.
    CCtrlBase* control = nullptr;
    // The table holds member pointers, so the call needs this object and goes through ->*. The
    // assignment inside the condition keeps the object that ended the loop.
    for (Builder builder : kChain) {
        if ((control = (this->*builder)(name, dialog, display)) != nullptr) break;
    }
    // The special-pages add dialogs and their paper dialogs.
    if (control == nullptr)
        control = CreateSpecialPagesDialogControl(m_info, m_data, name, dialog, display);
    // The feature-specific controls of the property-sheet tabs.
    if (control == nullptr) control = CreateTabPageControl(m_info, m_data, name, dialog, display);
    // The host's view of a sheet names the class of each named control.
    SetDisplayClassNameOf(control);
    // Null here sends Create on to CreateByKind. The controls of the two context-taking builders
    // at the top have already been returned by this point and do not pass through the call above,
    // and neither do the generic ones that CreateByKind makes afterwards.
    return control;
}

// The accounting set-up and the print-time user-details dialog.
CCtrlBase* CCtrCreator::CreateAccountingControls(const std::string& name, HWND dialog,
                                                 const std::string& display) {
    // Identifiers are compared whole and with case, so a literal has to match what the caller
    // passes letter for letter. The display text is handed on only to the two buttons; the edit
    // and combo boxes are constructed without it.
    if (name == "CMB_D001_AccountingSystem")
        return new (std::nothrow) CComboBox_AccountingSystem(m_info, m_data, dialog, name);
    if (name == "CMB_D001_SpecifyJobOwnerName")
        return new (std::nothrow) CComboBox_SpecifyJobOwnerName(m_info, m_data, dialog, name);
    if (name == "EDT_D001_JobOwnerName")
        return new (std::nothrow) CEditBox_JobOwnerName_Init(m_info, m_data, dialog, name);
    if (name == "BTN_D001_Defaults")
        return new (std::nothrow) CButton_DefaultAccounting(m_info, m_data, dialog, name, display);
    if (name == "EDT_D030_JobOwnerName_Popup")
        return new (std::nothrow) CEditBox_JobOwnerName_Popup(m_info, m_data, dialog, name);
    // The password boxes of both dialogs share one class, so a change to it shows in both. The
    // owner name, account and billing boxes next to them use a different class in each dialog,
    // which is why those names are tested one by one.
    if (name == "EDT_D001_JobOwnerNamePassword" || name == "EDT_D030_JobOwnerNamePassword_Popup")
        return new (std::nothrow) CEditBox_JobOwnerNamePassword(m_info, m_data, dialog, name);
    if (name == "EDT_D030_AccountID_Popup")
        return new (std::nothrow) CEditBox_AccountID_Popup(m_info, m_data, dialog, name);
    // The set-up dialog's account box is the general CEditBoxSBCS, which the mailbox password box
    // in CreateStoredJobControls uses too. Only the counterpart whose name ends in _Popup has a
    // class of its own.
    if (name == "EDT_D001_AccountID")
        return new (std::nothrow) CEditBoxSBCS(m_info, m_data, dialog, name);
    if (name == "EDT_D030_BillingID_Popup")
        return new (std::nothrow) CEditBox_BillingID_Popup(m_info, m_data, dialog, name);
    if (name == "EDT_D001_BillingID")
        return new (std::nothrow) CEditBox_BillingID(m_info, m_data, dialog, name);
    if (name == "EDT_D001_BillingIDPassword" || name == "EDT_D030_BillingIDPassword_Popup")
        return new (std::nothrow) CEditBox_BillingIDPassword(m_info, m_data, dialog, name);
    if (name == "BTN_D030_OK")
        return new (std::nothrow) CButton_EnterUserDetailsOk(m_info, m_data, dialog, name, display);
    // Null is how a builder says that the name is not one of its own, and CreateNamedControl then
    // asks the next one. A builder must not return a fallback object for a foreign name, because
    // that would hide the builders behind it and the generic classes.
    return nullptr;
}

// The display parameter has no name because none of these classes takes it. It stays in the
// signature so that the method fits the Builder pointer type.
CCtrlBase* CCtrCreator::CreateStoredJobControls(const std::string& name, HWND dialog,
                                                const std::string&) {
    if (name == "EDT_D005_MailboxNumber")
        return new (std::nothrow) CEditBox_MailBoxNumber(m_info, m_data, dialog, name);
    if (name == "EDT_D005_MailboxPassword")
        return new (std::nothrow) CEditBoxSBCS(m_info, m_data, dialog, name);
    if (name == "SPN_T013_Copies")
        return new (std::nothrow) CSpinEditBox_Copies(m_info, m_data, dialog, name);
    if (name == "EDT_T013_SpecifyZoomValue")
        return new (std::nothrow) CEditBox_ApplicationZoom(m_info, m_data, dialog, name);
    if (name == "CHK_T013_ApplicationZoom")
        return new (std::nothrow) CCheckBox_ApplicationZoom(m_info, m_data, dialog, name);
    // The user ID box is matched in two dialogs, but the passcode box below only in D002. A name
    // such as EDT_D003_SecurePrintPasscode would be declined here and travel on along the chain.
    if (name == "EDT_D002_SecurePrintUserID" || name == "EDT_D003_SecurePrintUserID")
        return new (std::nothrow) CEditBox_SecurePrintUserID(m_info, m_data, dialog, name);
    if (name == "EDT_D002_SecurePrintPasscode")
        return new (std::nothrow) CEditBox_SecurePrintPasscode(m_info, m_data, dialog, name);
    // Four dialogs share this box. The names are spelled out because no pattern is matched, so the
    // same box in a further dialog needs its full identifier here; without it, and if no later
    // builder claims it, the class depends on the kind and input type in the device data.
    if (name == "EDT_D002_RetrieveDocName" || name == "EDT_D003_RetrieveDocName" ||
        name == "EDT_D004_RetrieveDocName" || name == "EDT_D005_RetrieveDocName")
        return new (std::nothrow) CEditBoxMBCS_DocName(m_info, m_data, dialog, name);
    return nullptr;
}

// EDT_T003_PaperSummary is also passed as text to the CButton_SelectPaper button in
// CreateListAndPaperControls. Rename the two literals together, or the button refers to a name
// that is no longer made here.
CCtrlBase* CCtrCreator::CreatePaperSummaryControls(const std::string& name, HWND dialog,
                                                   const std::string& display) {
    if (name == "EDT_T003_PaperSummary" || name == "EDT_D007_PaperSummary" ||
        name == "EDT_D009_PaperSummary")
        return new (std::nothrow) CEditBox_PaperSummary(m_info, m_data, dialog, name);
    if (name == "CMB_D007_PaperSize")
        return new (std::nothrow) CComboBox_PaperSize(m_info, m_data, dialog, name);
    if (name == "TXT_D007_ZoomInfo")
        return new (std::nothrow)
            CStaticText_ZoomInfo_AdvancePaperSelection(m_info, m_data, dialog, name, display);
    return nullptr;
}

// Only the locations box of D008 is made here. The three tray combos of that dialog, for the front
// cover, back cover and separators, come from CreateListAndPaperControls later in the chain.
CCtrlBase* CCtrCreator::CreateSeparatorControls(const std::string& name, HWND dialog,
                                                const std::string&) {
    if (name == "EDT_D008_SeparatorLocations")
        return new (std::nothrow) CEditBox_SeparatorLocations(m_info, m_data, dialog, name);
    return nullptr;
}

// Handles the two texts of D010. The picture of the same dialog, BMP_D010_MixBitmap, is made by
// CreatePreviewPictureControls, so work on that dialog touches both methods.
CCtrlBase* CCtrCreator::CreateMixedSizeControls(const std::string& name, HWND dialog,
                                                const std::string& display) {
    if (name == "TXT_D010_MixPageSize")
        return new (std::nothrow) CStaticText_MixPageSize(m_info, m_data, dialog, name, display);
    if (name == "TXT_D010_MixSizeInfo")
        return new (std::nothrow) CStaticText_MixPageInfo(m_info, m_data, dialog, name, display);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateEMailControls(const std::string& name, HWND dialog,
                                            const std::string& display) {
    if (name == "EDT_D027_EMailAddress")
        return new (std::nothrow) CEditBox_EmailAddress(m_info, m_data, dialog, name);
    if (name == "BTN_D027_OK")
        return new (std::nothrow) CButton_EmailAddressOk(m_info, m_data, dialog, name, display);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateAboutControls(const std::string& name, HWND dialog,
                                            const std::string& display) {
    // Four texts share one class. Within one dialog their constructor calls differ only in name
    // and display, so these two arguments are what the class has to tell them apart by.
    if (name == "TXT_D029_AboutModelName" || name == "TXT_D029_VersionInfo" ||
        name == "TXT_D029_CommentInfo" || name == "TXT_D029_CopyRightInfo")
        return new (std::nothrow) CStaticText_VersionInfo(m_info, m_data, dialog, name, display);
    if (name == "BTN_D029_ExecuteWebSite")
        return new (std::nothrow) CButton_ExecuteWebSite(m_info, m_data, dialog, name, display);
    if (name == "BMP_D029_CORPORATELOGO")
        return new (std::nothrow) CBitmapCtrl_CorporationLogo(m_info, m_data, dialog, name);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateCustomPaperSizeControls(const std::string& name, HWND dialog,
                                                      const std::string& display) {
    // The last three arguments are the ones that DecimalRow calls places, scale and units further
    // down. The values 1, 10 and true are the same as in the SPN_D040 rows of that table.
    if (name == "SPN_D034_CustomPageWidth" || name == "SPN_D034_CustomPageLength")
        return new (std::nothrow) CSpinEditBox_Decimal(m_info, m_data, dialog, name, 1, 10, true);
    if (name == "TXT_D034_UNITCUSTOMPAGEWIDTH" || name == "TXT_D034_UNITCUSTOMPAGELENGTH")
        return new (std::nothrow) CStaticText_Units(m_info, m_data, dialog, name, display, 0);
    if (name == "RBN_D034_CustomPageUnits")
        return new (std::nothrow)
            CRadioButtons_Units(m_info, m_data, dialog, name, kTitleSuffixColon);
    return nullptr;
}

// The installable-options dialog of the printer's properties.
CCtrlBase* CCtrCreator::CreateInstallableOptionsControls(const std::string& name, HWND dialog,
                                                         const std::string& display) {
    if (name == "LST_D032_InstallableOptionList")
        return new (std::nothrow) CListBox_OptionList(m_info, m_data, dialog, name);
    // The prefix has two letters here and not three, which puts _D032_ at index 2. A test at a
    // fixed position, like the one for _D052_ in CreateFormBrowseControls, would miss this name.
    if (name == "ST_D032_ProductName")
        return new (std::nothrow) CStaticText_ProductName(m_info, m_data, dialog, name, display, 0);
    if (name == "CMB_D032_SettingsToChange")
        return new (std::nothrow) CComboBox_SettingsToChange(m_info, m_data, dialog, name);
    if (name == "BTN_D032_OptionsDefault")
        return new (std::nothrow) CButton_DefaultOptions(m_info, m_data, dialog, name, display);
    return nullptr;
}

// The device-communication group of the printer's properties.
CCtrlBase* CCtrCreator::CreateDeviceCommControls(const std::string& name, HWND dialog,
                                                 const std::string& display) {
    // The literal is compared as it is spelled here. Change the spelling only together with the
    // identifier that the caller passes, otherwise the button is no longer recognised.
    if (name == "BTN_D038_GetPrinterInfomation")
        return new (std::nothrow)
            CButton_GetprinterInfomation(m_info, m_data, dialog, name, display);
    if (name == "RBN_D038_BiDirectionalCommunication")
        return new (std::nothrow) CRadioButtons_BiDirectionalCommunication(m_info, m_data, dialog,
                                                                           name, kTitleSuffixColon);
    if (name == "EDT_D038_ADCResult")
        return new (std::nothrow) CEdit_ADCResult(m_info, m_data, dialog, name);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateMarginsControls(const std::string& name, HWND dialog,
                                              const std::string& display) {
    // The four sides have a spin box class each, so a rule that concerns one side belongs in that
    // side's class. The unit texts below are the opposite case: four names, one shared
    // CStaticText_Units.
    if (name == "SPN_D071_MarginsEntry_Left")
        return new (std::nothrow) CSpinEditBox_MarginLeft(m_info, m_data, dialog, name);
    if (name == "SPN_D071_MarginsEntry_Right")
        return new (std::nothrow) CSpinEditBox_MarginRight(m_info, m_data, dialog, name);
    if (name == "SPN_D071_MarginsEntry_Top")
        return new (std::nothrow) CSpinEditBox_MarginTop(m_info, m_data, dialog, name);
    if (name == "SPN_D071_MarginsEntry_Bottom")
        return new (std::nothrow) CSpinEditBox_MarginBottom(m_info, m_data, dialog, name);
    if (name == "TXT_D071_UnitMargins_Left" || name == "TXT_D071_UnitMargins_Right" ||
        name == "TXT_D071_UnitMargins_Top" || name == "TXT_D071_UnitMargins_Bottom")
        return new (std::nothrow) CStaticText_Units(m_info, m_data, dialog, name, display, 0);
    if (name == "RBN_D071_Units")
        return new (std::nothrow)
            CRadioButtons_Units(m_info, m_data, dialog, name, kTitleSuffixColon);
    if (name == "CMB_D071_MarginsPaperSize")
        return new (std::nothrow) CComboBox_MarginsPaperSize(m_info, m_data, dialog, name);
    if (name == "LST_D071_MarginsEntryList")
        return new (std::nothrow) CListBox_MarginsEntry(m_info, m_data, dialog, name);
    // Margin names that are not listed leave with null, as in the other builders, and can still
    // get a generic class through their kind.
    return nullptr;
}

CCtrlBase* CCtrCreator::CreatePreviewPictureControls(const std::string& name, HWND dialog,
                                                     const std::string& display) {
    if (name == "BMP_T006_BookletFinishingBitmap" || name == "BMP_D016_BookletFinishingBitmap" ||
        name == "BMP_D025_BookletFinishingBitmap")
        return new (std::nothrow) CBitmapCtrl_NupBooklet(m_info, m_data, dialog, name);
    if (name == "BMP_D049_ImageSettingsPreview" || name == "BMP_T017_ImageSettingsPreview")
        return new (std::nothrow) CBitmapCtrl_ImageSettingsPreview(m_info, m_data, dialog, name);
    // One class draws for lightness, contrast, saturation and brightness alike. The name handed to
    // the constructor is what says which of the settings a picture belongs to.
    if (name == "BMP_D049_Lightness" || name == "BMP_D049_Contrast" ||
        name == "BMP_D049_Saturation" || name == "BMP_T009_Brightness" ||
        name == "BMP_T017_Lightness" || name == "BMP_T017_Contrast")
        return new (std::nothrow) CBitmapCtrl_Lightness(m_info, m_data, dialog, name);
    if (name == "BMP_D023_INDICATOR")
        return new (std::nothrow) CBitmapCtrl_Indicator(m_info, m_data, dialog, name);
    // The CMYK combo uses the class named after RGB, so a change made to that class for one of the
    // two affects the other as well.
    if (name == "CMB_D022_RGBColorCorrection" || name == "CMB_D022_CMYKColorCorrection")
        return new (std::nothrow) CComboBox_RGBColorCorrection(m_info, m_data, dialog, name);
    // The class is named after density but also serves the brightness, lightness, contrast and
    // saturation boxes. A spin box of that sort that is left out of this list, and out of the
    // later builders, would get the plain CSpinEditBox if the layout calls it a spin box.
    if (name == "SPN_D023_LowDensity" || name == "SPN_D023_MiddleDensity" ||
        name == "SPN_D023_HighDensity" || name == "SPN_T005_Brightness" ||
        name == "SPN_D049_Lightness" || name == "SPN_D049_Contrast" ||
        name == "SPN_D049_Saturation" || name == "SPN_T017_Lightness" ||
        name == "SPN_T017_Contrast" || name == "SPN_T017_Saturation")
        return new (std::nothrow) CSpinEditBox_Density(m_info, m_data, dialog, name);
    if (name == "TXT_T016_OutputBin")
        return new (std::nothrow) CStaticText_OutputBin(m_info, m_data, dialog, name, display);
    if (name == "BMP_T003_SelectFinishingA")
        return new (std::nothrow) CBitmapCtrl_FinisherSummaryA(m_info, m_data, dialog, name);
    if (name == "BMP_T003_SelectFinishingB")
        return new (std::nothrow) CBitmapCtrl_FinisherSummaryB(m_info, m_data, dialog, name);
    // The finishing preview and the mixed-size preview.
    if (name == "BMP_T013_FinishingBitmap" || name == "BMP_T016_FinishingBitmap" ||
        name == "BMP_D060_FinishingBitmap" || name == "BMP_D061_FinishingBitmap")
        return new (std::nothrow) CFinishingBitmap(m_info, m_data, dialog, name);
    // This picture comes from a function instead of a new expression, so its class is not named
    // here. The result is passed on as it stands; a null is treated by the caller like an
    // unclaimed name.
    if (name == "BMP_D010_MixBitmap") return NewMixBitmapControl(m_info, m_data, dialog, name);
    if (name == "BMP_T003_OutputColor")
        return new (std::nothrow) CBitmapCtrl_OutputColor(m_info, m_data, dialog, name);
    if (name == "BMP_T003_Favorites")
        return new (std::nothrow) CBitmapCtrl_Favorites(m_info, m_data, dialog, name);
    return nullptr;
}

// Chooses the picture class from the device data and not from the name. A feature whose *Action:
// attribute has two values gives CActionBitmap, a feature with at least one option gives
// CSelectOptionBitmap, and whatever is left gives CClickBitmap. The method reads m_data without
// testing it, so it must not be null; CreateByKind, which calls it, has already returned in that
// case.
CCtrlBase* CCtrCreator::CreateClickBitmap(const std::string& name, HWND dialog) {
    std::string feature;
    std::vector<std::string> action;
    std::vector<std::string> options;
    try {
        // Both conditions are needed: the lookup has to succeed and the feature name must not be
        // empty. Otherwise neither attribute nor options are queried, and the element ends as a
        // plain picture.
        if (m_data->GetLayoutFeature(name, feature) && !feature.empty()) {
            // The count must be exactly two. With one or three values the action is ignored and
            // the option list decides, so a feature with a single action value and four options
            // becomes a CSelectOptionBitmap. The action test comes first because a feature may
            // have options as well, and the action then takes precedence.
            if (m_data->GetFeatureDDAttribute(feature, "*Action:", action) == S_OK &&
                action.size() == 2)
                return new (std::nothrow) CActionBitmap(m_info, m_data, dialog, name);
            // An empty list counts as no list, so a feature without options falls through to the
            // plain picture instead of getting a selector with nothing to select.
            if (m_data->GetOptionNameList(feature, options, 0) == S_OK && !options.empty())
                return new (std::nothrow) CSelectOptionBitmap(m_info, m_data, dialog, name);
        }
    } catch (const std::invalid_argument&) {
        // An element the layout does not know gets the plain picture.
    }
    // Reached in three ways: no feature, a feature with neither a two-value action nor options, or
    // an std::invalid_argument from the block above. The identifier therefore still gets a
    // picture, unless the allocation fails.
    return new (std::nothrow) CClickBitmap(m_info, m_data, dialog, name);
}

// ---- Lists, tray combos, paper menus and summaries ----------------------------------
CCtrlBase* CCtrCreator::CreateListAndPaperControls(const std::string& name, HWND dialog,
                                                   const std::string&) {
    // The exceptions dialog's duplex picture, with its no-change entry.
    if (name == "BMP_D037_ExceptionDuplex")
        return new (std::nothrow) CSelectOptionBitmap_NoChange(m_info, m_data, dialog, name);
    // The closing flag is the only difference between this call and the next one: true for the
    // input bins and the cover and separator trays, false for the two OHP trays. A new tray combo
    // has to go into the group whose flag it needs.
    if (name == "CMB_T016_InputBin" || name == "CMB_D066_InputBin" ||
        name == "CMB_D008_FrontCoverTray" || name == "CMB_D008_BackCoverTray" ||
        name == "CMB_D008_SeparatorTray")
        return new (std::nothrow)
            CComboBox_InputBinAndPaperInfo(m_info, m_data, dialog, name, true);
    if (name == "CMB_D009_OHPPaperTray" || name == "CMB_D060_OHPPaperTray")
        return new (std::nothrow)
            CComboBox_InputBinAndPaperInfo(m_info, m_data, dialog, name, false);
    if (name == "LST_D056_HFPrintedItems")
        return new (std::nothrow) CListBox_HFPrintedItems(m_info, m_data, dialog, name);
    if (name == "CMB_D056_HFFont")
        return new (std::nothrow) CComboBox_HFFont(m_info, m_data, dialog, name);
    if (name == "CMB_D056_HFFontSize")
        return new (std::nothrow) CEditComboBox_HFFontSize(m_info, m_data, dialog, name);
    // Bold and italic are two check boxes of one class, and the name is the only constructor
    // argument that separates them within a dialog.
    if (name == "CHK_D056_HFFontBold" || name == "CHK_D056_HFFontItalic")
        return new (std::nothrow) CCheckBox_HFFontBoldItalic(m_info, m_data, dialog, name);
    if (name == "CMB_D056_HFFontColor")
        return new (std::nothrow) CComboBox_HFFontColor(m_info, m_data, dialog, name);
    if (name == "EDT_T003_FinishingSummary")
        return new (std::nothrow) CEditBox_FinishingSummary(m_info, m_data, dialog, name);
    // Besides its own name the button receives two identifiers, one of a tab element and one of an
    // edit box. EDT_T003_PaperSummary is the box that CreatePaperSummaryControls makes. The
    // compiler cannot check such strings, so a renamed element has to be followed up here by hand.
    if (name == "BTN_T003_SelectPaper")
        return new (std::nothrow) CButton_SelectPaper(
            m_info, m_data, dialog, name, "TAB_T003_PaperOutput", "EDT_T003_PaperSummary");
    // This button and the watermark one below use the general CButtonSummary and differ only in
    // the three identifiers, while the paper button above has a class of its own. The edit box
    // named here is the one made a few tests earlier in this method.
    if (name == "BTN_T003_SelectFinishing")
        return new (std::nothrow) CButtonSummary(
            m_info, m_data, dialog, name, "TAB_T003_PaperOutput", "EDT_T003_FinishingSummary");
    if (name == "BTN_T006_Watermark")
        return new (std::nothrow) CButtonSummary(m_info, m_data, dialog, name,
                                                 "TAB_T006_LayoutWatermark", "EDT_T006_Watermark");
    return nullptr;
}

// The menu counterpart of CreateNamedControl. The special pages are asked first, so a name they
// claim never gets to the tests below. firstId is handed through unchanged to whichever class is
// chosen. The entry is returned without a test for hidden items and without a call to Build, since
// CreateMenu does both.
CMenuEntry* CCtrCreator::CreateNamedMenuItem(HWND dialog, const std::string& name, WORD firstId) {
    // The paper menus of the special-pages dialogs.
    if (CMenuEntry* entry = CreateSpecialPagesMenuItem(m_info, m_data, dialog, name, firstId))
        return entry;
    if (name == "MI_PaperSize")
        return new (std::nothrow) CMenuItems_PaperSize(m_info, m_data, dialog, name, firstId);
    if (name == "MI_PaperInDevice")
        return new (std::nothrow) CMenuItems_PaperInDevice(m_info, m_data, dialog, name, firstId);
    if (name == "MI_InputBin")
        return new (std::nothrow) CMenuItems_InputBin(m_info, m_data, dialog, name, firstId);
    if (name == "MI_TransparencySeparators")
        return new (std::nothrow)
            CMenuAction_TransparencySeparators(m_info, m_data, dialog, name, firstId);
    if (name == "MI_MixedSizeSettings")
        return new (std::nothrow)
            CMenuAction_MixedSizeSettings(m_info, m_data, dialog, name, firstId);
    if (name == "MI_SeparatorsCovers")
        return new (std::nothrow)
            CMenuAction_SeparatorsCovers(m_info, m_data, dialog, name, firstId);
    if (name == "MI_Watermark")
        return new (std::nothrow) CMenuItems_Watermark(m_info, m_data, dialog, name, firstId);
    if (name == "MI_NewWatermark")
        return new (std::nothrow) CMenuAction_NewWM(m_info, m_data, dialog, name, firstId);
    if (name == "MI_EditWatermark")
        return new (std::nothrow) CMenuAction_EditWM(m_info, m_data, dialog, name, firstId);
    if (name == "MI_DeleteWatermark")
        return new (std::nothrow) CMenuAction_DelWM(m_info, m_data, dialog, name, firstId);
    // Null is not yet a refusal: CreateMenu then reads the item's feature and chooses between the
    // generic CMenuAction and CMenuItems.
    return nullptr;
}
// ---- end of lists, tray combos, paper menus and summaries ---------------------------

CCtrlBase* CCtrCreator::CreateFormBrowseControls(const std::string& name, HWND dialog,
                                                 const std::string& display) {
    // The custom-form dialog's name box and its store buttons.
    if (name == "EDT_D052_CustomFormName")
        return new (std::nothrow) CEditBox_CustomFormName(m_info, m_data, dialog, name);
    // The two store buttons are handled ahead of the general D052 block and get the same CForm
    // pointer as the controls there.
    if (name == "BTN_D052_SaveCustomForm" || name == "BTN_D052_DeleteCustomForm") {
        // Without device data there is no device model to ask for, so the pointer is null and goes
        // into the constructor like that. The test keeps m_data from being dereferenced in that
        // case.
        CForm* forms =
            m_data != nullptr ? CForm::GetInstance(m_data->GetDeviceModelMgr()) : nullptr;
        if (name == "BTN_D052_SaveCustomForm")
            return new (std::nothrow)
                CButton_SaveCustomForm(m_info, m_data, dialog, name, display, forms);
        // The outer condition admits just two names and the save button has returned above, so
        // only the delete button is left here. A third name added to the outer condition needs its
        // own test before this line.
        return new (std::nothrow)
            CButton_DeleteCustomForm(m_info, m_data, dialog, name, display, forms);
    }
    // The rest of the custom-form dialog.
    if (name.rfind("_D052_", 3) == 3) {
        // Only names with _D052_ at index 3 get here. The rfind call starts at index 3 and
        // searches backwards, so comparing its result with 3 tests exactly that place:
        // SPN_D052_CustomFormWidth passes because SPN fills indexes 0 to 2. Doing the lookup
        // inside the block spares the other identifiers a CForm lookup.
        CForm* forms =
            m_data != nullptr ? CForm::GetInstance(m_data->GetDeviceModelMgr()) : nullptr;
        if (name == "SPN_D052_CustomFormWidth" || name == "SPN_D052_CustomFormLength")
            return new (std::nothrow)
                CSpinEditBox_Decimal_CustomForm(m_info, m_data, dialog, name, forms);
        if (name == "TXT_D052_CustomFormSizeInfo")
            return new (std::nothrow)
                CStaticText_FormSizeInfo(m_info, m_data, dialog, name, display, forms);
        if (name == "LST_D052_CustomFormListView")
            return new (std::nothrow) CListView_FormList(m_info, m_data, dialog, name, forms);
        if (name == "TXT_D052_CustomFormInfo")
            return new (std::nothrow)
                CStaticText_FormInfo(m_info, m_data, dialog, name, display, 0);
        if (name == "BTN_D052_OK")
            return new (std::nothrow) CButton_CustomFormOK(m_info, m_data, dialog, name, display);
        if (name == "BTN_D052_Cancel")
            return new (std::nothrow)
                CButton_CustomFormCancel(m_info, m_data, dialog, name, display);
        if (name == "CHK_D052_AddCustomForm")
            return new (std::nothrow) CCheckBox_AddCustomForm(m_info, m_data, dialog, name, forms);
        if (name == "CHK_D052_ShareCustomForm")
            return new (std::nothrow)
                CCheckBox_ShareCustomForm(m_info, m_data, dialog, name, forms);
        if (name == "BMP_D052_CustomFormPreview")
            return new (std::nothrow) CBitmapCtrl_CustomFormPreview(m_info, m_data, dialog, name);
    }
    // The browse buttons of D047 and D053 share a class, as do the folder boxes below, but the two
    // name boxes have one class each.
    if (name == "BTN_D047_Browse" || name == "BTN_D053_Browse")
        return new (std::nothrow) CButton_BrowseForm(m_info, m_data, dialog, name, display);
    if (name == "EDT_D047_FormName")
        return new (std::nothrow) CEditBox_FormName(m_info, m_data, dialog, name);
    if (name == "EDT_D053_FormOverlayName")
        return new (std::nothrow) CEditBox_FormOverlayName(m_info, m_data, dialog, name);
    if (name == "EDT_D047_Folder" || name == "EDT_D053_Folder")
        return new (std::nothrow) CEditBox_FormFolder(m_info, m_data, dialog, name);
    if (name == "CMB_D054_FontSetupNotAppFontSize")
        return new (std::nothrow) CEditComboBox_FontSize(m_info, m_data, dialog, name);
    // A D052 name that the block above does not know also ends here. TXT_D052_UNITCUSTOMFORMWIDTH
    // and RBN_D052_CustomFormUnits take that way and are picked up later in the chain by
    // CreateDecimalAndUnitControls.
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateProfileControls(const std::string& name, HWND dialog,
                                              const std::string& display) {
    // The monitor and input image rows share the browse class here and the combo class below. Note
    // that the names mix upper and lower case, and the comparison takes case into account.
    if (name == "BTN_C002_Pro_BrowseMonitor" || name == "BTN_C002_InputImage")
        return new (std::nothrow) CButton_BrowseProFile(m_info, m_data, dialog, name, display);
    if (name == "CMB_C002_PRO_MONITOR" || name == "CMB_C002_PRO_INPUTIMAGE")
        return new (std::nothrow) CComboBox_ProFile(m_info, m_data, dialog, name);
    if (name == "RBN_C002_ProFileSettings")
        return new (std::nothrow)
            CRadioButtons_ProFileSettings(m_info, m_data, dialog, name, kTitleSuffixColon);
    if (name == "BTN_C002_Defaults")
        return new (std::nothrow) CButton_DefaultProFile(m_info, m_data, dialog, name, display);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateWatermarkEditControls(const std::string& name, HWND dialog,
                                                    const std::string& display) {
    if (name == "BTN_D026_wmOpenStampColor")
        return new (std::nothrow) CButton_OpenStampColor(m_info, m_data, dialog, name, display);
    if (name == "BTN_D026_wmOpenStampFont")
        return new (std::nothrow) CButton_OpenStampFont(m_info, m_data, dialog, name, display);
    if (name == "BTN_D026_wmOpenSelectBitmap")
        return new (std::nothrow) CButton_OpenSelectBitmap(m_info, m_data, dialog, name, display);
    if (name == "BTN_D026_Defaults")
        return new (std::nothrow) CButton_DefaultWatermark(m_info, m_data, dialog, name, display);
    // The name box and the text box are the same class, so a restriction built into
    // CEditBox_WmName applies to both entries.
    if (name == "EDT_D026_wmName" || name == "EDT_D026_wmText")
        return new (std::nothrow) CEditBox_WmName(m_info, m_data, dialog, name);
    if (name == "BTN_T014_NewWatermark")
        return new (std::nothrow) CButton_NewWM(m_info, m_data, dialog, name, display);
    if (name == "BTN_T014_EditWatermark")
        return new (std::nothrow) CButton_EditWM(m_info, m_data, dialog, name, display);
    if (name == "BTN_T014_DeleteWatermark")
        return new (std::nothrow) CButton_DelWM(m_info, m_data, dialog, name, display);
    if (name == "BTN_T014_Defaults")
        return new (std::nothrow) CButton_DefaultT014(m_info, m_data, dialog, name, display);
    if (name == "RBN_D026_wmPosition")
        return new (std::nothrow)
            CRadioButtons_WmPosition(m_info, m_data, dialog, name, kTitleSuffixColon);
    if (name == "LST_T014_Watermark")
        return new (std::nothrow) CListBox_WaterMark(m_info, m_data, dialog, name);
    if (name == "BMP_D026_wmPreviewBitmap" || name == "BMP_T014_wmPreviewBitmap")
        return new (std::nothrow) CBitmapCtrl_WatermarkPreview(m_info, m_data, dialog, name);
    // This builder stands before CreateDecimalAndUnitControls in the chain, so the two position
    // boxes are constructed with the values given here: one place, a scale of 10 and units on.
    if (name == "SPN_D026_wmHorizontal" || name == "SPN_D026_wmVertical")
        return new (std::nothrow) CSpinEditBox_Decimal(m_info, m_data, dialog, name, 1, 10, true);
    if (name == "RBN_D026_wmUnits")
        return new (std::nothrow)
            CRadioButtons_Units(m_info, m_data, dialog, name, kTitleSuffixColon);
    return nullptr;
}

// ---- Decimal boxes, units and paper buttons of the remaining dialogs --------------------
// The print-position, margin-shift, trimming, folding, poster, scale and
// creep dialogs, the watermark editor's position, the special pages' custom
// sizes and paper buttons, and the custom-form units: classes of the
// control framework with the construction data of each row.
CCtrlBase* CCtrCreator::CreateDecimalAndUnitControls(const std::string& name, HWND dialog,
                                                     const std::string& display) {
    // One row holds what the constructor of CSpinEditBox_Decimal needs beyond the common
    // arguments, so a further box of this class takes a new row and no new code.
    struct DecimalRow {
        const char* name;
        // The values used below run from 0 to 2.
        int places;
        // Stated separately because it does not follow from places: the rows with 0 places still
        // have a scale of 10, and those with 2 places have 100.
        LONG scale;
        // False only for the two D074 scale boxes; the other rows set it.
        bool units;
    };
    // The table is static and constant, so it is set up once and shared by later calls. Its text
    // pointers refer to string literals, which live as long as the program.
    static const DecimalRow kDecimals[] = {
        {"SPN_D024_LeftRightShift", 1, 10, true},      {"SPN_D024_UpDownShift", 1, 10, true},
        {"SPN_D028_MarginShiftSide1", 0, 10, true},    {"SPN_D028_MarginShiftSide2", 0, 10, true},
        {"SPN_D061_CenterMarginWidth", 0, 10, true},   {"SPN_D074_ScaleVertical", 2, 100, false},
        {"SPN_D074_ScaleHorizontal", 2, 100, false},   {"SPN_D026_wmHorizontal", 0, 10, true},
        {"SPN_D026_wmVertical", 0, 10, true},          {"SPN_D040_CustomPageWidth", 1, 10, true},
        {"SPN_D040_CustomPageWidth2nd", 1, 10, true},  {"SPN_D040_CustomPageLength", 1, 10, true},
        {"SPN_D040_CustomPageLength2nd", 1, 10, true},
    };
    // A linear search in which the first equal name wins. SPN_D074_ScaleVertical, for example,
    // runs past the five rows before it and is made with 2, 100 and false. A name that equals no
    // row leaves the loop and goes on to the unit texts.
    for (const DecimalRow& row : kDecimals)
        if (name == row.name)
            return new (std::nothrow) CSpinEditBox_Decimal(m_info, m_data, dialog, name, row.places,
                                                           row.scale, row.units);
    // These texts need no data of their own, so a list of names is enough. The endings vary
    // between _Units, _Unit, Unit and _Unit2nd, which rules out a match by ending.
    static const char* const kUnitTexts[] = {
        "TXT_D028_MarginShiftSide1_Units", "TXT_D028_MarginShiftSide2_Units",
        "TXT_D059_UnitTrimWidth",          "TXT_D014_UnitTrimWidth",
        "TXT_D061_UnitTrimWidth",          "TXT_D061_CenterMarginsUnit",
        "TXT_D040_CustomPageWidth_Unit",   "TXT_D040_CustomPageWidth_Unit2nd",
        "TXT_D040_CustomPageLength_Unit",  "TXT_D040_CustomPageLength_Unit2nd",
        "TXT_D052_UNITCUSTOMFORMWIDTH",    "TXT_D052_UNITCUSTOMFORMLENGTH",
    };
    for (const char* text : kUnitTexts)
        if (name == text)
            return new (std::nothrow) CStaticText_Units(m_info, m_data, dialog, name, display, 0);
    // The radio groups for choosing the unit, most of them in dialogs whose unit texts stand in
    // the list above. They get the same class and title suffix as the groups of the custom paper
    // size and margin dialogs.
    static const char* const kUnitButtons[] = {
        "RBN_D028_Units",
        "RBN_D059_Units",
        "RBN_D014_Units",
        "RBN_D061_Units",
        "RBN_D026_wmUnits",
        "RBN_D040_CustomPageUnits",
        "RBN_D040_CustomPageUnits2nd",
        "RBN_D052_CustomFormUnits",
    };
    for (const char* units : kUnitButtons)
        if (name == units)
            return new (std::nothrow)
                CRadioButtons_Units(m_info, m_data, dialog, name, kTitleSuffixColon);
    return nullptr;
}

// Makes the entry for one menu element, or returns null. Items go through the named classes first
// and then through a choice based on their feature; menus and separators depend on kind alone.
// Only items are tested for being hidden. The caller receives an entry that has already been
// built, so it should not call Build again for set-up.
CMenuEntry* CCtrCreator::CreateMenu(HWND dialog, LONG kind, const std::string& name, WORD firstId) {
    CMenuEntry* entry = nullptr;
    // Named classes exist for items only. For the other kinds entry stays null, and the kind
    // branches below take over.
    if (kind == kKindMenuItem) entry = CreateNamedMenuItem(dialog, name, firstId);
    if (entry != nullptr) {
        // An item whose whole feature the rules hide is left out.
        if (entry->GetDisplayState() == kShowHidden) {
            // The entry was allocated a moment ago and nobody else has been given it, so it is
            // released here before null is returned. The same is done for generic items further
            // down.
            delete entry;
            return nullptr;
        }
    } else if (kind == kKindMenu) {
        // The special pages may supply their own menu for this name; only when they decline is the
        // general CMenu used.
        entry = CreateSpecialPagesMenu(m_info, m_data, dialog, name, firstId);
        if (entry == nullptr)
            entry = new (std::nothrow) CMenu(m_info, m_data, dialog, name, firstId);
    } else if (kind == kKindMenuSeparator) {
        entry = new (std::nothrow) CMenuSeparator(m_info, m_data, dialog, name, firstId);
    } else if (kind == kKindMenuItem) {
        std::string feature;
        try {
            // The return value is not needed, because an empty feature name already says that
            // there is nothing to query. A null m_data leaves it empty too.
            if (m_data != nullptr) m_data->GetLayoutFeature(name, feature);
        } catch (const std::invalid_argument&) {
            // Clears whatever the lookup may have written before it threw, so an unknown item is
            // treated like one without a feature.
            feature.clear();
        }
        std::vector<std::string> action;
        // The order of the three terms matters: the attribute is queried only when there is device
        // data and a feature name. Unlike CreateClickBitmap, which wants exactly two values, this
        // test asks only whether the query succeeds, so the number of values plays no part.
        const bool hasAction = m_data != nullptr && !feature.empty() &&
                               m_data->GetFeatureDDAttribute(feature, "*Action:", action) == S_OK;
        if (hasAction) {
            entry = new (std::nothrow) CMenuAction(m_info, m_data, dialog, name, firstId);
        } else {
            // Also the class for an item without device data or without a known feature, since
            // hasAction is false for both.
            entry = new (std::nothrow) CMenuItems(m_info, m_data, dialog, name, firstId);
        }
        // An item whose whole feature the rules hide is left out.
        if (entry != nullptr && entry->GetDisplayState() == kShowHidden) {
            delete entry;
            return nullptr;
        }
    }
    // Build comes last so that hidden items, which have returned by now, are never built. An
    // unknown kind or a failed allocation arrives here with a null entry, which is returned
    // unchanged.
    if (entry != nullptr) entry->Build();
    return entry;
}

// Edit boxes have one kind in the layout, so the *InputType: attribute of their feature decides
// between the text box and the value box. Where the feature or the attribute is absent, no control
// is made; there is no default edit box.
CCtrlBase* CCtrCreator::CreateEditBoxByInputType(const std::string& name, HWND dialog) {
    if (m_data == nullptr) return nullptr;
    std::string feature;
    try {
        if (!m_data->GetLayoutFeature(name, feature)) return nullptr;
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
    std::vector<std::string> type;
    // The emptiness test protects the front calls below, since calling front on an empty vector is
    // undefined. Values after the first have no influence.
    if (m_data->GetFeatureDDAttribute(feature, "*InputType:", type) != S_OK || type.empty())
        return nullptr;
    // The comparison is exact: Text gives CEditBox, Integer gives CEditBox_Value, and a value such
    // as text in small letters gives null.
    if (type.front() == "Text") return new (std::nothrow) CEditBox(m_info, m_data, dialog, name);
    if (type.front() == "Integer")
        return new (std::nothrow) CEditBox_Value(m_info, m_data, dialog, name);
    return nullptr;
}

// The last resort for identifiers without a class of their own. The layout in the device data
// supplies the kind, and the switch maps it to a generic class. Two kinds need a second look at
// the data and are passed on to CreateEditBoxByInputType and CreateClickBitmap.
CCtrlBase* CCtrCreator::CreateByKind(const std::string& name, HWND dialog,
                                     const std::string& display) {
    // The kind comes from the device data, so without it there is nothing to choose by. The return
    // also ensures that the two helper methods are called from here with m_data set.
    if (m_data == nullptr) return nullptr;
    LONG kind = 0;
    try {
        // An identifier that the layout does not know is reported by std::invalid_argument. It is
        // turned into null here, so an element without a layout entry simply has no control
        // instead of ending the set-up with an exception.
        kind = m_data->GetLayoutTypeID(name);
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
    // A new kind needs a case here; without one it takes the default branch and yields null.
    switch (kind) {
        case kKindStaticText:
            return new (std::nothrow) CStaticText(m_info, m_data, dialog, name, display, 0);
        case kKindStaticTextWithGroup:
            return new (std::nothrow)
                CStaticTextWithGroup(m_info, m_data, dialog, name, display, 0);
        case kKindStaticTextTitle:
            // Among the static texts only the title kind passes kTitleSuffixColon; the others pass
            // 0 in that position.
            return new (std::nothrow)
                CStaticTextTitle(m_info, m_data, dialog, name, display, kTitleSuffixColon);
        case kKindStaticTextDescription:
            return new (std::nothrow)
                CStaticTextDescription(m_info, m_data, dialog, name, display, 0);
        case kKindComboBox:
            return new (std::nothrow) CComboBox(m_info, m_data, dialog, name);
        case kKindIconicComboBox:
            return new (std::nothrow) CIconicComboBox(m_info, m_data, dialog, name);
        case kKindListBox:
            return new (std::nothrow) CListBox(m_info, m_data, dialog, name);
        case kKindEditComboBox:
            return new (std::nothrow) CEditComboBox(m_info, m_data, dialog, name);
        case kKindTree:
            return new (std::nothrow) CTreeView(m_info, m_data, dialog, name);
        case kKindEditBox:
            // May still return null for a valid edit box kind, namely when the input type is
            // neither Text nor Integer.
            return CreateEditBoxByInputType(name, dialog);
        case kKindRadioButtons:
            return new (std::nothrow)
                CRadioButtons(m_info, m_data, dialog, name, kTitleSuffixColon);
        case kKindRadioButtonsWithGroup:
            // This radio class is constructed without a title suffix, in contrast to CRadioButtons
            // just above.
            return new (std::nothrow) CRadioButtons_withGroupBox(m_info, m_data, dialog, name);
        case kKindSpinEditBox:
            return new (std::nothrow) CSpinEditBox(m_info, m_data, dialog, name);
        case kKindPushButton:
            return new (std::nothrow) CButton(m_info, m_data, dialog, name, display);
        case kKindCheckBox:
            return new (std::nothrow) CCheckBox(m_info, m_data, dialog, name);
        case kKindStaticControl:
            return new (std::nothrow) CStaticControl(m_info, m_data, dialog, name);
        case kKindBitmap:
            return new (std::nothrow) CBitmapCtrl(m_info, m_data, dialog, name);
        case kKindClickBitmap:
            // Unlike the edit box helper, this one ends in a plain class and so gives null only
            // when the allocation fails.
            return CreateClickBitmap(name, dialog);
        case kKindIcon:
            return new (std::nothrow) CIconCtrl(m_info, m_data, dialog, name);
        case kKindClickIcon:
            return new (std::nothrow) CClickIconCtrl(m_info, m_data, dialog, name, 8, 8);
        case kKindDateTime:
            return new (std::nothrow) CTimeCtrl(m_info, m_data, dialog, name);
        case kKindSlider:
            return new (std::nothrow) CSliderCtrl(m_info, m_data, dialog, name);
        default:
            // Lists and trees get
            // their generic classes with those classes; until then, and for the
            // kinds that never make a control (menus, single radio buttons,
            // nodes, containers), none.
            return nullptr;
    }
}

// The booklet, folding, print-position and tab-margin option dialogs.
CCtrlBase* CCtrCreator::CreateBookletOptionControls(const std::string& name, HWND dialog,
                                                    const std::string& display) {
    // Reports whether the identifier equals one of the names given. Each comparison is between a
    // std::string and a C string, so it goes by content and not by address. The lambda holds name
    // by reference and is used only within this call.
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* candidate : names)
            if (name == candidate) return true;
        return false;
    };
    // Several dialogs in this method have their own unit radio class together with a matching text
    // class: D024, D025, D046 and D016. Change such a pair together, as the general
    // CRadioButtons_Units and CStaticText_Units are not involved for these names.
    if (name == "RBN_D024_Units")
        return new (std::nothrow)
            CRadioButtons_PrintPositionUnits(m_info, m_data, dialog, name, kTitleSuffixColon);
    if (is({"TXT_D024_LeftRightShift", "TXT_D024_UpDownShift"}))
        return new (std::nothrow)
            CStaticText_PrintPositionUnits(m_info, m_data, dialog, name, display, 0);
    // The Defaults buttons of three dialogs run the same class, so what it resets has to suit C006
    // and T005 as well as D024.
    if (is({"BTN_C006_Defaults", "BTN_D024_Defaults", "BTN_T005_Defaults"}))
        return new (std::nothrow)
            CButton_PrintPosition_Default(m_info, m_data, dialog, name, display);
    if (name == "RBN_D025_Units")
        return new (std::nothrow)
            CRadioButtons_BookletFinishingUnits(m_info, m_data, dialog, name, kTitleSuffixColon);
    if (name == "TXT_D025_CenterMarginsUnit")
        return new (std::nothrow)
            CStaticText_BookletFinishingUnits(m_info, m_data, dialog, name, display, 0);
    if (name == "RBN_D046_Units")
        return new (std::nothrow)
            CRadioButtons_TabMarginShiftUnits(m_info, m_data, dialog, name, kTitleSuffixColon);
    // Takes the same 1, 10 and true as the general decimal boxes, but has its own class and
    // therefore stands here and not as a row in kDecimals.
    if (name == "SPN_D046_TabMarginShiftValue")
        return new (std::nothrow)
            CSpinEditBox_TabMarginShiftValue(m_info, m_data, dialog, name, 1, 10, true);
    if (name == "TXT_D046_TabMarginShiftUnit")
        return new (std::nothrow)
            CStaticText_TabMarginShiftUnitsText(m_info, m_data, dialog, name, display, 0);
    if (name == "CMB_D046_TabMarginShift")
        return new (std::nothrow) CComboBox_TabMarginShift(m_info, m_data, dialog, name);
    if (name == "RBN_D016_Units")
        return new (std::nothrow)
            CRadioButtons_BookletCreationUnits(m_info, m_data, dialog, name, kTitleSuffixColon);
    if (name == "TXT_D016_CenterMarginsUnit")
        return new (std::nothrow)
            CStaticText_BookletCreationUnits(m_info, m_data, dialog, name, display, 0);
    if (is({"RBN_D016_Divide", "RBN_D025_Divide", "RBN_D061_Divide"}))
        return new (std::nothrow)
            CRadioButtons_Divide(m_info, m_data, dialog, name, kTitleSuffixColon);
    if (is({"RBN_D016_BookletFinishing", "RBN_D025_BookletFinishing"}))
        return new (std::nothrow)
            CRadioButtons_BookletFinishing(m_info, m_data, dialog, name, kTitleSuffixColon);
    // In D016 and D025 the sheets per subset are typed into an edit box, whereas D061 uses a spin
    // box with another class further down. A change to the permitted input concerns both classes.
    if (is({"EDT_D016_SheetsPerSubsets", "EDT_D025_SheetsPerSubsets"}))
        return new (std::nothrow) CEditBox_SheetsPerSubsets(m_info, m_data, dialog, name);
    if (is({"SPN_D016_CenterMarginWidth", "SPN_D025_CenterMarginWidth"}))
        return new (std::nothrow) CSpinEditBox_CenterMarginWidth(m_info, m_data, dialog, name);
    if (name == "RBN_D014_FoldingType")
        return new (std::nothrow)
            CRadioButtons_FoldingType(m_info, m_data, dialog, name, kTitleSuffixColon);
    // These are titles, yet they get 0 as the suffix where CreateByKind gives its titles
    // kTitleSuffixColon. Leaving a name out of the list would therefore change the suffix too if
    // the layout has it as a title.
    if (is({"TXT_D014_BIFOLDSINGLETITLE", "TXT_D014_BIFOLDMULTIPLETITLE",
            "TXT_D014_CTRIFOLDSINGLETITLE", "TXT_D014_ZTRIFOLDSINGLETITLE"}))
        return new (std::nothrow)
            CStaticTextTitle_FoldingType(m_info, m_data, dialog, name, display, 0);
    if (name == "TXT_D061_CenterMarginInfo")
        return new (std::nothrow)
            CStaticText_CenterMarginInfo(m_info, m_data, dialog, name, display, 0);
    if (name == "RBN_D061_PageLayout")
        return new (std::nothrow)
            CRadioButtons_PageLayoutGWL(m_info, m_data, dialog, name, kTitleSuffixColon);
    if (name == "SPN_D061_SheetsPerSubsets")
        return new (std::nothrow) CSpinEditBox_SheetsPerSubsets(m_info, m_data, dialog, name);
    if (name == "SPN_D061_CenterMarginWidth")
        return new (std::nothrow) CSpinEditBox_Decimal(m_info, m_data, dialog, name, 0, 10, true);
    if (name == "CHK_D059_BookletTrim")
        return new (std::nothrow) CCheckBox_TrimWidth(m_info, m_data, dialog, name);
    // One class for the trim width in three dialogs; the check box above belongs to D059 only.
    if (is({"SPN_D059_TrimWidth", "SPN_D014_TrimWidth", "SPN_D061_TrimWidth"}))
        return new (std::nothrow) CSpinEditBox_TrimWidth(m_info, m_data, dialog, name);
    if (name == "TXT_D059_DisplayTrimWidth")
        return new (std::nothrow)
            CStaticText_DisplayTrimWidth(m_info, m_data, dialog, name, display, 0);
    if (is({"TXT_D014_TrimmingSize", "TXT_D061_TrimmingSize"}))
        return new (std::nothrow)
            CStaticText_TrimmingSize(m_info, m_data, dialog, name, display, 0);
    if (is({"TXT_D059_UnitTrimWidth", "TXT_D014_UnitTrimWidth"}))
        return new (std::nothrow) CStaticText_Units(m_info, m_data, dialog, name, display, 0);
    if (is({"RBN_D059_Units", "RBN_D014_Units"}))
        return new (std::nothrow)
            CRadioButtons_Units(m_info, m_data, dialog, name, kTitleSuffixColon);
    if (name == "CMB_D061_PosterMode")
        return new (std::nothrow) CIconicComboBox_PosterMode(m_info, m_data, dialog, name);
    // The same two 8s go to the generic CClickIconCtrl in CreateByKind, so the booklet icons keep
    // to the values of the other click icons.
    if (name == "CLI_T013_BOOKLET" || name == "CLI_T016_BOOKLET")
        return new (std::nothrow) CClickIconCtrl_Booklet(m_info, m_data, dialog, name, 8, 8);
    // The creep settings.
    if (name == "RBN_D078_Units")
        return new (std::nothrow)
            CRadioButtons_CreepSettingUnits(m_info, m_data, dialog, name, kTitleSuffixColon);
    // The creep paper type, margin and size boxes occur in D078 and D061 and share a class for
    // both dialogs. The unit radio group above is made for D078 alone.
    if (is({"CMB_D078_CreepPaperType", "CMB_D061_CreepPaperType"}))
        return new (std::nothrow) CComboBox_CreepPaperType(m_info, m_data, dialog, name);
    if (is({"SPN_D078_CreepMarginSize", "SPN_D061_CreepMarginSize"}))
        return new (std::nothrow) CSpinEditBox_CreepMarginSize(m_info, m_data, dialog, name);
    if (is({"SPN_D078_CreepSize", "SPN_D061_CreepSize"}))
        return new (std::nothrow) CSpinEditBox_CreepSize(m_info, m_data, dialog, name);
    // The web address opened after printing.
    if (name == "EDT_D075_SpecifyURL")
        return new (std::nothrow) CEditBox_URL(m_info, m_data, dialog, name);
    if (name == "BTN_D075_OK")
        return new (std::nothrow) CButton_URLOk(m_info, m_data, dialog, name, display);
    // The icon lists.
    if (name == "LST_T017_DualColorHue")
        return new (std::nothrow) CListBox_DualColorHue(m_info, m_data, dialog, name);
    if (name == "LST_T017_ImageType")
        return new (std::nothrow) CListBox_ImageType(m_info, m_data, dialog, name);
    // The end of the chain. CreateNamedControl still tries the special pages and the tab pages
    // after this, and only then does the identifier fall to CreateByKind.
    return nullptr;
}

}  // namespace Zqpf
