/*
 * Turns layout element names into newly allocated display objects, and implements the small tab
 * and dialog classes whose behaviour is a hook around the base class. The factories compare the
 * name with fixed names first and ask the data manager for the layout type only when none matched.
 * The tabs and the flagged dialog act on the data manager's options or the special-pages rules as
 * they open or close. The two favourites dialogs split their work in time: OnOK validates and
 * raises a flag, and OnDestroy acts on that flag and lowers it.
 */
#include "ui/entry/dsp_creator.h"

#include <new>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/persistence/custom_form.h"
#include "ui/controls/ctrl_base.h"
#include "ui/dialogs/about_box.h"
#include "ui/dialogs/accounting_dialogs.h"
#include "ui/dialogs/favorites/favorite_ps.h"
#include "ui/dialogs/favorites/favorite_save.h"
#include "ui/dialogs/mixed_size.h"
#include "ui/dialogs/option_dialogs.h"
#include "ui/dialogs/profile_settings.h"
#include "ui/dialogs/sp_add_dialogs.h"
#include "ui/dialogs/watermark_edit.h"
#include "ui/favorites/favorite_data_cache.h"
#include "ui/favorites/favorite_import_resolve.h"
#include "ui/specialpages/sp_constraint_mgr.h"
#include "ui/specialpages/sp_rule_evaluator.h"
#include "ui/watermark/watermark_list.h"
#include "ui/watermark/watermark_tab.h"

namespace Zqpf {

namespace {

// Allocation failure gives null instead of an exception, so callers see the same result as for a
// name with no display. Exceptions thrown inside T's constructor still pass through. T needs a
// constructor taking these four arguments in this order.
template <typename T>
T* Make(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission) {
    return new (std::nothrow) T(info, data, name, permission);
}

}  // namespace

CDspTab* CDspCreator::CreateTab(CSystemUIInfo* info, IDataMgr* data, bool permission,
                                const std::string& name) {
    if (name == "TAB_T012_Fax") return Make<CTabFax>(info, data, name, permission);
    if (name == "TAB_T010_SpecialPages") return Make<CTabSepcialPage>(info, data, name, permission);
    if (name == "TAB_T006_LayoutWatermark")
        return Make<CTabLayoutWatermark>(info, data, name, permission);
    if (name == "TAB_T001_Configuration")
        return Make<CTabConfiguration>(info, data, name, permission);
    if (name == "TAB_T003_PaperOutput") return Make<CTabPaperOutput>(info, data, name, permission);
    // Two layout names share one class here; the name handed to the constructor is what still
    // tells the two displays apart.
    if (IsOneOf(name, {"TAB_T013_Basic", "TAB_T013_Basic_Marten"}))
        return Make<CTabBasic>(info, data, name, permission);
    // The null test must come first, because the layout type can only be asked of a data manager.
    // An element of another type, such as 2 for a dialog, falls through to null.
    if (data != nullptr && data->GetLayoutTypeID(name) == kLayoutTab)
        return Make<CDspTab>(info, data, name, permission);
    return nullptr;
}

CDspDlg* CDspCreator::CreateDialog(CSystemUIInfo* info, IDataMgr* data, bool permission,
                                   const std::string& name) {
    if (name == "DLG_D066_AdvancedTraySelection")
        return Make<CDlgAdvancedTraySelection>(info, data, name, permission);
    if (name == "DLG_D008_SeparatorsCovers")
        return Make<CDlgSeparatorsCovers>(info, data, name, permission);
    if (IsOneOf(name, {"DLG_D009_TransparencySeparators", "DLG_D060_TransparencySeparators"}))
        return Make<CDlgTransparencySeparators>(info, data, name, permission);
    if (name == "DLG_D026_EditWatermark")
        return Make<CDlgEditWatermark>(info, data, name, permission);
    if (IsOneOf(name, {"DLG_D016_BookletCreation", "DLG_D025_BookletFinishing"}))
        return Make<CDlgBookletCreation>(info, data, name, permission);
    if (name == "DLG_D059_TrimmerSquareFold")
        return Make<CDlgTrimmerSquareFold>(info, data, name, permission);
    if (IsOneOf(name, {"DLG_D014_Folding", "DLG_D014_FoldingWithTrimmer"}))
        return Make<CDlgFolding>(info, data, name, permission);
    if (IsOneOf(name, {"DLG_D061_PosterBooklet", "DLG_D061_PosterBookletWithTrimmer",
                       "DLG_D061_PosterBooklet_Creep", "DLG_D061_PosterBookletWithTrimmer_Creep"}))
        return Make<CDlgPosterBooklet>(info, data, name, permission);
    if (name == "DLG_D052_CustomForm") return Make<CDlgCustomForm>(info, data, name, permission);
    if (name == "DLG_D048_EditSetting") return Make<CDlgEditSetting>(info, data, name, permission);
    if (name == "DLG_D058_SaveSetting")
        return Make<CDlgFavoriteSaveSetting>(info, data, name, permission);
    if (name == "DLG_D018_SaveSetting") return Make<CDlgSaveSetting>(info, data, name, permission);
    if (name == "DLG_D019_LoadSetting") return Make<CDlgLoadSetting>(info, data, name, permission);
    if (name == "DLG_D002_SecurePrint") return Make<CDlgSecurePrint>(info, data, name, permission);
    if (name == "DLG_D003_SamplePrint") return Make<CDlgSamplePrint>(info, data, name, permission);
    if (name == "DLG_D001_Accounting") return Make<CDlgAccounting>(info, data, name, permission);
    if (name == "DLG_D030_EnterUserDetails")
        return Make<CDlgEnterUserDetails>(info, data, name, permission);
    if (IsOneOf(name, {"DLG_D010_MixedSizeSettings", "DLG_D010_MixedSizeSettings_Second"}))
        return Make<CDlgMixedSizeSettings>(info, data, name, permission);
    if (name == "DLG_D029_About") return Make<CDlgAbout>(info, data, name, permission);
    // The special-pages dialogs.
    if (name == "DLG_D035_AddCovers") return Make<CDlgAddCovers>(info, data, name, permission);
    if (name == "DLG_D036_AddInserts") return Make<CDlgAddInserts>(info, data, name, permission);
    if (name == "DLG_D037_AddExceptions")
        return Make<CDlgAddExceptions>(info, data, name, permission);
    if (name == "DLG_D045_SpecialPages") return Make<CDlgSepcialPage>(info, data, name, permission);
    if (name == "DLG_D034_SpecifyPaperSize")
        return Make<CDlgSpecifyPaperSize>(info, data, name, permission);
    if (name == "DLG_D040_SPSpecifyPaperSize")
        return Make<CDlgSPSpecifyPaperSize>(info, data, name, permission);
    if (name == "DLG_D040_SPSpecifyPaperSize2nd")
        return Make<CDlgSPSpecifyPaperSize2nd>(info, data, name, permission);
    // The listed names above are built even without a data manager, so their constructors must
    // accept a null one. From here on the layout type decides, which needs the manager.
    if (data == nullptr) return nullptr;
    const LONG type = data->GetLayoutTypeID(name);
    // The sheet's pages are created once its constructor has finished and before the caller
    // receives it. Make can return null, hence the test before the call.
    if (type == kLayoutPropSheet) {
        CDspPropSheet* sheet = Make<CDspPropSheet>(info, data, name, permission);
        if (sheet != nullptr) sheet->CreatePages();
        return sheet;
    }
    if (type == kLayoutDialog) return Make<CDspDlg>(info, data, name, permission);
    return nullptr;
}

CDspPropPage* CDspCreator::CreatePropPage(CSystemUIInfo* info, IDataMgr* data, bool permission,
                                          const std::string& name) {
    if (name == "CTAB_C004_EdgeErase")
        return Make<CPropPageEdgeErase>(info, data, name, permission);
    // Despite its Dlg prefix this class is a page: it is returned as a CDspPropPage pointer.
    if (name == "CTAB_C002_ProFileSettings")
        return Make<CDlgProFileSettings>(info, data, name, permission);
    if (data == nullptr) return nullptr;
    if (data->GetLayoutTypeID(name) == kLayoutPropPage)
        return Make<CDspPropPage>(info, data, name, permission);
    return nullptr;
}

// ---- The classes of the factories' own rows --------------------------------------------

INT_PTR CTabFax::OnSetActive(CMsgInfo& message) {
    // Written before the base class handles the activation, so code run from there already reads
    // "True".
    if (m_data != nullptr) m_data->SetOptionString("IsOpenFaxTab", "True");
    return CDspTab::OnSetActive(message);
}

INT_PTR CTabFax::OnKillActive(CMsgInfo& message) {
    // The base class decides first whether the page may be left. A nonzero answer is a refusal:
    // the tab stays active and the option must remain "True", so only an answer of 0 reaches the
    // reset.
    const INT_PTR refused = CDspTab::OnKillActive(message);
    if (refused != 0) return refused;
    if (m_data != nullptr) m_data->SetOptionString("IsOpenFaxTab", "False");
    return 0;
}

INT_PTR CTabSepcialPage::OnSetActive(CMsgInfo& message) {
    // The update precedes the base activation, so whatever that does already meets the refreshed
    // rules.
    if (m_data != nullptr) CSPConstraintMgr::GetInstance()->Update(m_data);
    return CDspTab::OnSetActive(message);
}

INT_PTR CTabSepcialPage::OnKillActive(CMsgInfo& message) {
    // The rules are evaluated before the base class gives its answer, so this happens even when
    // that answer then refuses to leave the tab.
    if (m_data != nullptr) {
        CSPRuleEvaluator evaluator(m_data);
        evaluator.EvaluateAll();
    }
    return CDspTab::OnKillActive(message);
}

// Runs whenever the object is deleted, even if its window never opened. The data manager is not
// owned and must outlive the dialog, as must the text m_flag points to, since only the pointer is
// kept.
CDspFlaggedDlg::~CDspFlaggedDlg() {
    if (m_data != nullptr) m_data->SetOptionString(m_flag, "False");
}

// Without a data manager there is no device model to ask, so m_forms stays null and GetFormManager
// returns null. The manager is shared and is not deleted here.
CDlgCustomForm::CDlgCustomForm(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                               bool permission)
    : CDspDlg(info, data, name, permission),
      m_forms(data != nullptr ? CForm::GetInstance(data->GetDeviceModelMgr()) : nullptr) {}

// The cache is built in the initialiser list, so it exists when the body publishes it as display
// context. The context is a plain pointer; m_cache keeps the ownership.
CDlgEditSetting::CDlgEditSetting(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                 bool permission)
    : CDspDlg(info, data, name, permission), m_cache(std::make_unique<CFavoriteDataCache>(data)) {
    SetDisplayContext(m_cache.get());
}

// m_controls belongs to a base class, and base members are destroyed after those of this class.
// Without the explicit clear, the controls would outlive m_cache and hold a dangling context.
CDlgEditSetting::~CDlgEditSetting() {
    // The controls hold the context; they go first.
    m_controls.clear();
    // The base destructors still run after m_cache is gone, so they must not find its address
    // here.
    SetDisplayContext(nullptr);
}

// A failed validation returns 0 with the flag untouched and the dialog open. The flag is raised
// before EndDialog so that OnDestroy finds it set.
INT_PTR CDlgEditSetting::OnOK(CMsgInfo& message) {
    if (!Validate(message)) return 0;
    m_flag = true;
    EndDialog(m_window, IDOK);
    return IDOK;
}

int CDlgEditSetting::ImportFavoriteFile(const std::u16string& path) {
    if (m_cache == nullptr) return 0;
    // The entry is passed by reference, so the resolver can change it in place; m_window is handed
    // along for what it has to show.
    const FavoriteImportResult result = m_cache->ImportFile(path, [this](FavoriteEntry& entry) {
        ResolveImportedFavorite(m_data, m_cache->GetCommand(), entry, m_window);
    });
    switch (result) {
        case FavoriteImportResult::Added:
            return 1;
        case FavoriteImportResult::NameTaken:
            return 2;
        case FavoriteImportResult::Refused:
        case FavoriteImportResult::SettingsRefused:
            // Both kinds of refusal leave the switch and share the final 0 with the case of no
            // cache.
            break;
    }
    return 0;
}

INT_PTR CDlgEditSetting::OnDestroy(CMsgInfo& message) {
    // After OK the flag is true, so Commit runs once, before the base class handles the
    // destruction; lowering the flag keeps a repeated call from writing again. After Cancel it is
    // still false and Commit is skipped.
    if (m_flag && m_cache != nullptr) m_cache->Commit();
    m_flag = false;
    return CDspDlg::OnDestroy(message);
}

// Follows the same protocol as the editor's OnOK, but with this class's own flag.
INT_PTR CDlgFavoriteSaveSetting::OnOK(CMsgInfo& message) {
    if (!Validate(message)) return 0;
    m_flag = true;
    EndDialog(m_window, IDOK);
    return IDOK;
}

INT_PTR CDlgFavoriteSaveSetting::OnDestroy(CMsgInfo& message) {
    // There is no working copy here: the settings are taken from the data manager at this moment,
    // so they must not change between OK and the window's destruction.
    if (m_flag) SaveCurrentSettingsAsFavorite(m_data);
    m_flag = false;
    return CDspDlg::OnDestroy(message);
}

}  // namespace Zqpf
