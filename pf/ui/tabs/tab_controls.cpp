/*
 * Turns a layout identifier into the control object made for it. CreateTabPageControl packs its
 * arguments into an Args and offers them to a row of builder functions until one returns a
 * control. Each builder is a chain of exact name comparisons, and the macros allocate the matching
 * class with nothrow new and put its class name on its window. The remaining code belongs to two
 * buttons that each own a helper object: one asks a CQsbHandler whether it may show, the other
 * opens a phone book through a fax library proxy.
 */
#include "ui/tabs/tab_controls.h"

#include <initializer_list>
#include <new>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/items/qsb_handler.h"
#include "ui/controls/ctrl_icon.h"
#include "ui/docevent/fax_library_proxy.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/featurecontrols/specialpages/sp_summary_list.h"
#include "ui/tabs/favorite_combo.h"
#include "ui/tabs/main_tabs.h"
#include "ui/tabs/status_controls.h"
#include "ui/watermark/watermark_list.h"

namespace Zqpf {

namespace {

// Title-suffix arguments for the constructors of the static texts and of the page-layout radio
// buttons.
constexpr LONG kSuffixNone = 0;
constexpr LONG kSuffixColon = 3;

// Names the object's class on its window for the host's view of a sheet.
template <typename T>
CCtrlBase* Named(T* control, const char16_t* cls) {
    // A failed nothrow allocation arrives here as null and is passed on as null, so callers need
    // no check of their own.
    if (control != nullptr) SetDisplayClassName(control->GetWindow(), cls);
    return control;
}

// The empty u"" literal joins with the stringized class name and makes the whole a char16_t
// string: KEL_NEW(CButton_DOT, ...) passes u"CButton_DOT". Renaming a class therefore also changes
// the name put on its window.
#define KEL_NEW(Class, ...) Named(new (std::nothrow) Class(__VA_ARGS__), u"" #Class)

// The two references point at the strings given to CreateTabPageControl, so an Args must not be
// kept beyond that call.
struct Args {
    CSystemUIInfo* info;
    IDataMgr* data;
    const std::string& name;
    HWND dialog;
    const std::string& display;
};

// These shorthands read the arguments from a variable named `a`, which each builder must therefore
// have as its parameter. They differ in what follows the common four arguments: the display name,
// nothing, the display name with a suffix, or the identifiers of a page and its summary box.
#define KEL_BUTTON(Class) KEL_NEW(Class, a.info, a.data, a.dialog, a.name, a.display)
#define KEL_PLAIN(Class) KEL_NEW(Class, a.info, a.data, a.dialog, a.name)
#define KEL_TEXT(Class, Suffix) KEL_NEW(Class, a.info, a.data, a.dialog, a.name, a.display, Suffix)
#define KEL_SUMMARY(Class, Page, Summary) \
    KEL_NEW(Class, a.info, a.data, a.dialog, a.name, Page, Summary)

CCtrlBase* PaperOutputTab(const Args& a) {
    const std::string& n = a.name;
    if (n == "EDT_T003_FinishingSummary") return KEL_PLAIN(CEditBox_FinishingSummary);
    // The factory does the allocation here instead of KEL_NEW, so the class name has to be written
    // out by hand and must be kept in step with the class.
    if (n == "BTN_T003_InvokeEWS")
        return Named(NewPrinterStatusButton(a.info, a.data, a.dialog, n, a.display),
                     u"CButton_PrinterStatus");
    if (n == "BTN_T003_LoadSetting") return KEL_BUTTON(CButton_OpenLoadSetting);
    // The button is told the tab and the summary box it belongs to by their layout identifiers;
    // both strings must match the layout exactly.
    if (n == "BTN_T003_SelectPaper")
        return KEL_SUMMARY(CButton_SelectPaper, "TAB_T003_PaperOutput", "EDT_T003_PaperSummary");
    if (n == "BMP_T003_BidiLink") return KEL_PLAIN(CActionBitmap_BidiLink);
    if (n == "BMP_T003_Corporation") return KEL_PLAIN(CActionBitmap_Corporation);
    if (n == "CMB_T003_OutputMethod") return KEL_PLAIN(CComboBox_OutputMethod);
    if (n == "CMB_T003_OutputColor") return KEL_PLAIN(CComboBox_OutputColor);
    if (n == "TXT_T003_Favorites") return KEL_TEXT(CStaticText_Favorites, kSuffixColon);
    if (n == "CMB_T003_SelectFavoriteName") return KEL_PLAIN(CComboBox_SelectFavoriteName);
    if (n == "BTN_T003_SaveSetting") return KEL_BUTTON(CButton_OpenSaveSetting);
    if (n == "BTN_T003_EditSetting") return KEL_BUTTON(CButton_OpenEditSetting);
    if (n == "BTN_T003_SelectFinishing")
        return KEL_SUMMARY(CButtonSummary, "TAB_T003_PaperOutput", "EDT_T003_FinishingSummary");
    if (n == "BTN_PaperOutputDefaults") return KEL_BUTTON(CButton_DefaultPaperOutput);
    if (n == "BTN_T003_JobTypeSetup") return KEL_BUTTON(CButton_DOT);
    return nullptr;
}

CCtrlBase* GraphicsTab(const Args& a) {
    const std::string& n = a.name;
    if (n == "EDT_T005_ImageShiftSummary") return KEL_PLAIN(CEditBox_ImageShiftSummary);
    if (n == "SPN_T005_Brightness") return KEL_PLAIN(CSpinEditBox_Density);
    if (n == "EDT_T005_AppZoomValue") return KEL_PLAIN(CEditBox_AppZoomValue);
    if (n == "CHK_T005_TonerSave") return KEL_PLAIN(CCheckBox_TonerSave);
    if (n == "CMB_T005_TonerSave") return KEL_PLAIN(CComboBox_TonerSave);
    return nullptr;
}

CCtrlBase* LayoutWatermarkTab(const Args& a) {
    const std::string& n = a.name;
    if (n == "CMB_T006_ImageOrder") return KEL_PLAIN(CComboBox_ImageOrder);
    if (n == "EDT_T006_Watermark") return KEL_PLAIN(CEditBox_WatermarkSummary);
    if (n == "BTN_T006_Watermark")
        return KEL_SUMMARY(CButtonSummary, "TAB_T006_LayoutWatermark", "EDT_T006_Watermark");
    // KEL_NEW is used directly because this constructor takes a suffix but no display name, a form
    // none of the shorthands has.
    if (n == "RBN_T006_PageLayout")
        return KEL_NEW(CRadioButtons_PageLayout, a.info, a.data, a.dialog, n, kSuffixColon);
    if (n == "BTN_T006_Defaults") return KEL_BUTTON(CButton_DefaultLayoutWatermark);
    if (n == "BTN_T006_OpenBookletFinishing") return KEL_BUTTON(CButton_OpenBookletFinishing);
    return nullptr;
}

CCtrlBase* SpecialPagesTab(const Args& a) {
    // The tab's controls and the special-pages dialog's twins, which carry
    // D045 where the tab's carry T010.
    std::string n = a.name;
    // Only the local copy is rewritten, at the four characters after the prefix:
    // "BTN_D045_AddCovers" is compared as "BTN_T010_AddCovers". The control itself is still made
    // with a.name, so a dialog's twin keeps its D045 identifier. Other prefixes with D045 are not
    // mapped and match no row here.
    if (n.rfind("BTN_D045_", 0) == 0 || n.rfind("LST_D045_", 0) == 0 ||
        n.rfind("BMP_D045_", 0) == 0)
        n.replace(4, 4, "T010");
    if (n == "LST_T010_SpecialPagesSummary") return KEL_PLAIN(CListView_SP_Summary);
    if (n == "BTN_T010_SpecialPagesEdit") return KEL_BUTTON(CButton_SP_Edit);
    if (n == "BTN_T010_SpecialPagesDelete") return KEL_BUTTON(CButton_SP_Delete);
    if (n == "BTN_T010_SpecialPagesDeleteAll") return KEL_BUTTON(CButton_SP_DeleteAll);
    // The same class serves both directions; the last argument tells them apart, 0 for increase
    // and 1 for decrease.
    if (n == "BTN_T010_IncreasePageOrder")
        return KEL_NEW(CButton_SP_Move, a.info, a.data, a.dialog, a.name, a.display, 0);
    if (n == "BTN_T010_DecreasePageOrder")
        return KEL_NEW(CButton_SP_Move, a.info, a.data, a.dialog, a.name, a.display, 1);
    if (n == "BTN_T010_SpecialPagesUndo") return KEL_BUTTON(CButton_SP_Undo);
    if (n == "BTN_T010_AddCovers") return KEL_BUTTON(CButton_SP_AddCovers);
    if (n == "BTN_T010_AddInserts") return KEL_BUTTON(CButton_SP_AddInserts);
    if (n == "BTN_T010_AddExceptions") return KEL_BUTTON(CButton_SP_AddExceptions);
    if (n == "BTN_T010_SpecialPagesHelp") return KEL_BUTTON(CButton_SP_Help);
    if (n == "BMP_T010_AddCovers") return KEL_PLAIN(CActionBitmap_Covers);
    if (n == "BMP_T010_AddInserts") return KEL_PLAIN(CActionBitmap_Inserts);
    if (n == "BMP_T010_AddExceptions") return KEL_PLAIN(CActionBitmap_Exceptions);
    return nullptr;
}

CCtrlBase* ColorTabs(const Args& a) {
    // This builder answers for identifiers of T005, T009 and T011. GraphicsTab also has T005 rows,
    // but none with the same identifier, so the two do not compete.
    if (a.name == "BTN_T011_Defaults") return KEL_BUTTON(CButton_DefaultColor);
    // The zoom slider, the colour-correction lists and the image-type preview.
    if (a.name == "SLD_T005_AppZoomValue") return KEL_PLAIN(CSliderCtrl_AppZoomValue);
    if (IsOneOf(a.name, {"LST_T009_RGBColorCorrection", "LST_T009_CMYKColorCorrection"}))
        return KEL_PLAIN(CListBox_GraphicsMode);
    if (IsOneOf(a.name, {"BMP_T009_ImageTypePreview", "BMP_T011_ImageTypePreview"}))
        return KEL_PLAIN(CBitmapCtrl_ImageTypePreview);
    return nullptr;
}

CCtrlBase* BasicTab(const Args& a) {
    const std::string& n = a.name;
    if (n == "CMB_T013_SelectFavoriteName") return KEL_PLAIN(CComboBox_SelectFavoriteName);
    if (n == "CMB_T013_SelectFavoriteName_Marten")
        return KEL_PLAIN(CComboBox_SelectFavoriteName_Marten);
    if (n == "CMB_T013_ImageOrder") return KEL_PLAIN(CIconicComboBox_ImageOrder);
    if (n == "BTN_T013_InvokeEWS")
        return Named(NewPrinterStatusButton(a.info, a.data, a.dialog, n, a.display),
                     u"CButton_PrinterStatus");
    // This is the class the paper/output tab uses for its own defaults button, so a change to it
    // affects both tabs.
    if (n == "BTN_T013_Defaults") return KEL_BUTTON(CButton_DefaultPaperOutput);
    if (IsOneOf(n, {"CMB_T013_PaperSize", "CMB_T013_OutputPaperSize"}))
        return KEL_PLAIN(CComboBox_PaperSizeGWL);
    if (n == "BTN_T013_JobTypeSetup") return KEL_BUTTON(CButton_JobType);
    if (n == "CMB_T013_JobType") return KEL_PLAIN(CComboBox_JobType);
    if (n == "SPN_T013_Copies_Marten") return KEL_PLAIN(CSpinEditBox_Copies_Marten);
    if (n == "CMB_T013_Booklet") return KEL_PLAIN(CComboBox_Booklet);
    if (n == "CMB_T013_DualColorHue") return KEL_PLAIN(CIconicComboBox_DualColorHue);
    if (n == "CLI_T013_COLORMODE")
        return KEL_NEW(CClickIconCtrl, a.info, a.data, a.dialog, n, 9, 9);
    // Two dialogs, D060 and D061, carry the same text as the tab; each identifier is listed
    // because nothing is mapped here.
    if (IsOneOf(n, {"TXT_T013_PaperSizeZoomInfo", "TXT_D060_PaperSizeZoomInfo",
                    "TXT_D061_PaperSizeZoomInfo"}))
        return KEL_BUTTON(CStaticText_ZoomInfo_AdvancePaperSelection);
    return nullptr;
}

CCtrlBase* WatermarkFormTab(const Args& a) {
    const std::string& n = a.name;
    if (n == "BTN_T014_NewWatermark") return KEL_BUTTON(CButton_NewWM);
    if (n == "BTN_T014_EditWatermark") return KEL_BUTTON(CButton_EditWM);
    if (n == "BTN_T014_DeleteWatermark") return KEL_BUTTON(CButton_DelWM);
    if (n == "BTN_T014_Defaults") return KEL_BUTTON(CButton_DefaultT014);
    if (n == "EDT_T014_FormOverlayName") return KEL_PLAIN(CEditBox_FormOverlayName);
    if (n == "BTN_T014_RegisterForm") return KEL_BUTTON(CButton_OpenRegisterForm);
    if (n == "BTN_T014_OpenSealwiseSettings") return KEL_BUTTON(CButton_OpenSealwiseSettings);
    return nullptr;
}

CCtrlBase* TrayOutputTab(const Args& a) {
    const std::string& n = a.name;
    if (n == "CMB_T016_SelectFavoriteName_Marten")
        return KEL_PLAIN(CComboBox_SelectFavoriteName_Marten);
    if (n == "BTN_T016_InvokeEWS")
        return Named(NewPrinterStatusButton(a.info, a.data, a.dialog, n, a.display),
                     u"CButton_PrinterStatus");
    if (n == "CMB_T016_InputBin")
        return KEL_NEW(CComboBox_InputBinAndPaperInfo, a.info, a.data, a.dialog, n, true);
    if (n == "BTN_T016_OpenStapleOrPunch") return KEL_BUTTON(CButton_DOT);
    if (n == "CLI_T016_COLORMODE")
        return KEL_NEW(CClickIconCtrl, a.info, a.data, a.dialog, n, 9, 9);
    // The same class as the T013, D060 and D061 texts in BasicTab.
    if (n == "TXT_T016_PaperSizeZoomInfo")
        return KEL_BUTTON(CStaticText_ZoomInfo_AdvancePaperSelection);
    return nullptr;
}

CCtrlBase* FaxTab(const Args& a) {
    if (a.name == "BTN_T012_FaxExeTool") return KEL_BUTTON(CButton_FaxExeTool);
    return nullptr;
}

CCtrlBase* ImageTypeTab(const Args& a) {
    // The class is shared with the T005 brightness box in GraphicsTab.
    if (IsOneOf(a.name, {"SPN_T017_Lightness", "SPN_T017_Contrast", "SPN_T017_Saturation"}))
        return KEL_PLAIN(CSpinEditBox_Density);
    return nullptr;
}

CCtrlBase* ConfigurationTab(const Args& a) {
    if (IsOneOf(a.name, {"TXT_T001_BiDiSetupInfo", "TXT_T001_InstallableOptionsInfo",
                         "TXT_T001_AccountingInfo"}))
        return KEL_TEXT(CStaticText_Info, kSuffixNone);
    return nullptr;
}

#undef KEL_SUMMARY
#undef KEL_TEXT
#undef KEL_PLAIN
#undef KEL_BUTTON
#undef KEL_NEW

}  // namespace

CCtrlBase* CreateTabPageControl(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                HWND dialog, const std::string& display) {
    using Builder = CCtrlBase* (*)(const Args&);
    // A new builder function takes effect only once it is listed here. The order does not affect
    // the result, since no identifier has a row in two builders.
    static constexpr Builder kBuilders[] = {
        PaperOutputTab, GraphicsTab,  LayoutWatermarkTab, SpecialPagesTab,
        ColorTabs,      BasicTab,     WatermarkFormTab,   TrayOutputTab,
        FaxTab,         ImageTypeTab, ConfigurationTab,
    };
    const Args args{info, data, name, dialog, display};
    // When a matching builder runs out of memory it returns null, the loop goes on and no later
    // builder matches. The caller then gets null, just as for an unknown identifier.
    for (Builder builder : kBuilders)
        if (CCtrlBase* control = builder(args)) return control;
    return nullptr;
}

// ---- Classes with construction data ------------------------------------------------------

CButton_OpenSealwiseSettings::CButton_OpenSealwiseSettings(CSystemUIInfo* info, IDataMgr* data,
                                                           HWND dialog, const std::string& name,
                                                           const std::string& display)
    : CButton(info, data, dialog, name, display) {
    // Without a data manager there is no device model to hand over and m_qsb stays null, which
    // ShowState and OnCommand both allow for. A missing info only means a null printer handle.
    if (data != nullptr)
        m_qsb = std::make_unique<CQsbHandler>(info != nullptr ? info->GetPrinterHandle() : nullptr,
                                              data->GetDeviceModelMgr());
}

// Defined here, where CQsbHandler is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete it.
CButton_OpenSealwiseSettings::~CButton_OpenSealwiseSettings() = default;

void CButton_OpenSealwiseSettings::SetQsbHandler(std::unique_ptr<CQsbHandler> handler) {
    // The previous bridge is destroyed by this assignment. The button's visibility is not updated
    // until the next ShowState, and a null handler makes that call hide it.
    m_qsb = std::move(handler);
}

void CButton_OpenSealwiseSettings::ShowState(LONG state, HWND window) {
    // Hiding needs no answer from the library; without a bridge the button
    // stays hidden and inert.
    if (state != kShowHidden && (m_qsb == nullptr || !m_qsb->IsEnabled())) state = kShowHidden;
    CButton::ShowState(state, window);
}

int CButton_OpenSealwiseSettings::OnCommand(CMsgInfo& message) {
    // Only a result of 1 asks for a refresh; any other leaves the page as it is. The base class's
    // OnCommand is not called, so the click does nothing beyond the settings window.
    if (m_qsb != nullptr && m_qsb->ShowSettings(m_dialog) == 1) message.PostRefresh();
    return 1;
}

const std::u16string& CButton_OpenSealwiseSettings::GetTitleText() { return OpenerTitleText(); }

// ---- The fax tab's phone-book button -----------------------------------------------------

CButton_FaxExeTool::CButton_FaxExeTool(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                       const std::string& name, const std::string& display)
    : CButton_DOT(info, data, dialog, name, display),
      m_fax(std::make_unique<CDFaxHandlerProxy>(info, data)) {}

// Defaulted here for the same reason as above: the header knows CDFaxHandlerProxy only by a
// forward declaration.
CButton_FaxExeTool::~CButton_FaxExeTool() = default;

int CButton_FaxExeTool::OnCommand(CMsgInfo& message) {
    const FaxLibraryTable* table = m_fax ? m_fax->GetTable() : nullptr;
    // The order matters: the table and its phone-book entry are checked before SetHelpFax is
    // called, so a library without a phone book is never given the help file. A result of 0 from
    // SetHelpFax skips the phone book.
    if (table != nullptr && table->uiPhonebook != nullptr && m_fax->SetHelpFax() != 0) {
        std::u16string folder;
        m_fax->PrepareFaxFolder(folder);
        // An empty path means there is no folder to work on, and the phone book is not opened.
        if (!folder.empty()) {
            const std::u16string copy = folder;
            table->uiPhonebook(m_dialog, copy.c_str());
        }
    }
    // The base action runs in every case, whether the phone book was opened or skipped, and its
    // result is the one returned.
    return CButton_DOT::OnCommand(message);
}

}  // namespace Zqpf
