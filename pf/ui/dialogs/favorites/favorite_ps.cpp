/*
 * Runs the dialogs that save the current settings under a name and load them back, together with
 * their name boxes, delete button and OK button. Each dialog owns one context with the list of
 * stored names and the state its controls share; the controls keep bare pointers into it. The
 * boxes write the chosen or typed name to "SettingName", and the delete button and both dialogs'
 * OnOK read it from there and look it up in the list. A deletion marks the list stale, and the box
 * reads the store again at its next GetChangeFlags.
 */
#include "ui/dialogs/favorites/favorite_ps.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/input_message.h"
#include "framework/constraint/message.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/favorite_command.h"

namespace Zqpf {

namespace {

constexpr char kSettingName[] = "SettingName";
// The number of options of this setting fixes how many names may be stored (see CFavoriteUIInfo).
constexpr char kSettingNameSelect[] = "SettingNameSelect";
constexpr char kSubject[] = "Favorites";
constexpr char kSaveCombo[] = "CMB_D018_SaveSettingName";
constexpr char kLoadCombo[] = "CMB_D019_LoadSettingName";
constexpr char kSaveButton[] = "BTN_D018_SaveSetting";
constexpr char kSaveDialog[] = "DLG_D018_SaveSetting";
constexpr char kLoadDialog[] = "DLG_D019_LoadSetting";
constexpr UINT kTextVCenter = 0x0004;
constexpr WPARAM kKeyD = 68;
// The longest text read from the name box.
constexpr size_t kMaxBoxText = 255;
// Limits used when the description leaves "*MaxLength:" or "*MinLength:"
// out: the box's own limit, and a name of one character at least.
constexpr LONG kFallbackMaxLength = static_cast<LONG>(kMaxBoxText);
constexpr LONG kFallbackMinLength = 1;

// Reads the attribute's first value as a decimal number. A null manager, a failed or throwing
// query and an empty value list all give the fallback, so callers have no error to handle.
LONG AttributeNumber(IDataMgr* data, const std::string& feature, const char* keyword,
                     LONG fallback) {
    if (data == nullptr) return fallback;
    std::vector<std::string> values;
    try {
        if (data->GetFeatureDDAttribute(feature, keyword, values) != S_OK || values.empty())
            return fallback;
    } catch (const std::invalid_argument&) {
        return fallback;
    }
    const char* text = values.front().c_str();
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // No digit read (end == text), text after the number or a negative number also gives the
    // fallback: "40" is taken as 40, while "40 x" and "-1" are not used.
    if (end == text || *end != '\0' || number < 0 || number > 0x7fffffffL) return fallback;
    return static_cast<LONG>(number);
}

// An empty result stands for "no name" and also for every failure, so callers test only for empty.
// The text is cleared after a failed call in case it was partly filled.
std::u16string ReadSettingName(IDataMgr* data) {
    std::u16string name;
    if (data == nullptr) return name;
    try {
        if (data->GetOptionW(kSettingName, name) != S_OK) name.clear();
    } catch (const std::invalid_argument&) {
        name.clear();
    }
    return name;
}

// Failures are not reported. A caller that depends on the outcome reads the setting again, as
// OnKillFocus does. An empty name is how a choice is withdrawn.
void WriteSettingName(IDataMgr* data, const std::u16string& name) {
    if (data == nullptr) return;
    try {
        data->SetOptionW(kSettingName, name);
    } catch (const std::invalid_argument&) {
    }
}

// Gives 0 when the layout has no resource for the element; UpdateSaveButton, DialogItemText and
// FocusItem take 0 as "no such control" and do nothing.
int ItemId(IDataMgr* data, const char* element) {
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(data, element, "Resource", library, id)) return 0;
    return static_cast<int>(id);
}

// An empty name counts as not stored and is never looked up. The dialogs call RefreshNames first,
// so that their answer reflects the store at the time of OK.
bool IsStored(CFavoriteRegInfo* regInfo, const std::u16string& name) {
    size_t position = 0;
    return regInfo != nullptr && !name.empty() && regInfo->FindFavorite(name, position);
}

// The display text of the first option of the box's setting: the entry that
// stands for "no stored favourite".
std::u16string ExtraEntryText(IDataMgr* data, const std::string& element) {
    if (data == nullptr) return {};
    std::string feature;
    try {
        if (!data->GetLayoutFeature(element, feature)) return {};
    } catch (const std::invalid_argument&) {
        return {};
    }
    // A short-lived list is built just for this text, because the OK button has no access to the
    // copy the name box keeps in its own display information.
    CDspInfo_Select options(data);
    options.SetFeature(feature);
    return options.GetOptionCount() > 0 ? options.GetOptionDisplayName(0) : std::u16string();
}

// The save dialog's OK is usable only for a name: not empty and not the
// extra entry's text.
void UpdateSaveButton(IDataMgr* data, HWND dialog, const std::u16string& text,
                      const std::u16string& extra) {
    // Called while the user types, picks or leaves the box, and from the button's own Update. In a
    // dialog without this button it does nothing.
    const int id = ItemId(data, kSaveButton);
    if (id == 0 || dialog == nullptr) return;
    HWND button = GetDlgItem(dialog, id);
    if (button == nullptr) return;
    EnableWindow(button, (!text.empty() && text != extra) ? TRUE : FALSE);
}

std::u16string DialogItemText(HWND dialog, int id) {
    std::u16string text;
    if (dialog == nullptr || id == 0) return text;
    // Room for 255 characters and the terminator. GetDlgItemTextW returns the count without the
    // terminator, so a longer text arrives cut to 255 characters.
    char16_t buffer[kMaxBoxText + 1] = {};
    const UINT copied = GetDlgItemTextW(dialog, id, buffer, static_cast<int>(kMaxBoxText + 1));
    text.assign(buffer, copied <= kMaxBoxText ? copied : kMaxBoxText);
    return text;
}

void FocusItem(HWND dialog, LONG id) {
    if (dialog == nullptr || id <= 0) return;
    if (HWND item = GetDlgItem(dialog, static_cast<int>(id))) SetFocus(item);
}

// The list of the name boxes: the stored names up to the maximum count, then
// the extra entry.  The text is the box's own; the box writes "SettingName".
class CDspInfo_FavoritePS : public CDspInfo_SelectText {
  public:
    // Neither pointer is owned here; both belong to the dialog's context, which has to outlive
    // this object.
    CDspInfo_FavoritePS(IDataMgr* data, CFavoriteRegInfo* regInfo, CFavoriteUIInfo* uiInfo)
        : CDspInfo_SelectText(data), m_regInfo(regInfo), m_uiInfo(uiInfo) {}

    // The setting's own options are loaded just to learn the first one's display text, then
    // replaced. With a maximum of 2 and the stored names A, B and C, the options become A, B and
    // the extra entry. Option numbers thus equal positions in the name list, which
    // SetSettingNameFromEntry and DrawItemText rely on.
    bool LoadOptions(OptionList& options) override {
        OptionList own;
        CDspInfo_Select::LoadOptions(own);
        m_extra = own.empty() ? std::u16string() : own.front().displayName;
        options.clear();
        m_listed = 0;
        const LONG maximum = m_uiInfo != nullptr ? m_uiInfo->GetMaxFavoriteCount() : 0;
        if (m_regInfo != nullptr) {
            for (const std::u16string& name : m_regInfo->GetNames()) {
                // Names beyond the maximum stay in the name list and can still be found there, but
                // they get no row.
                if (static_cast<LONG>(m_listed) >= maximum) break;
                options.push_back({std::string(), name, kOptStateNormal});
                ++m_listed;
            }
        }
        // Added even when its text is empty, so the list has at least one option and m_listed is a
        // valid option number.
        options.push_back({std::string(), m_extra, kOptStateNormal});
        return true;
    }
    // The value is the box's: nothing to read from or write to the setting.
    bool UpdateValue() override { return false; }
    bool CommitValue() override { return false; }
    // The position counts shown rows and is converted to an option number first. The result tells
    // whether anything changed, so the comparison comes before the two setters. The text counts
    // too: picking the selected entry again after typing over it is a change.
    bool OnUserSelect(CCstMessageCreator*, DWORD position) override {
        const DWORD option = ShownToOptionIndex(position);
        if (option >= GetOptionCount()) return false;
        const std::u16string& text = GetOptionDisplayName(option);
        const bool changed = option != GetSelection() || GetText() != text;
        SetSelection(option);
        SetText(text);
        return changed;
    }

    DWORD GetListed() const { return m_listed; }
    const std::u16string& GetExtra() const { return m_extra; }

  private:
    CFavoriteRegInfo* m_regInfo;
    CFavoriteUIInfo* m_uiInfo;
    // The number of names in the options, and therefore also the option number of the extra entry
    // that follows them.
    DWORD m_listed = 0;
    std::u16string m_extra;
};

// Gives null both for a null pointer and for display information of another type, so callers need
// a single check.
CDspInfo_FavoritePS* FavoriteInfoOf(CDspInfo* info) {
    return dynamic_cast<CDspInfo_FavoritePS*>(info);
}

}  // namespace

// ---- The context ---------------------------------------------------------------------

CFavoriteUIInfo::CFavoriteUIInfo(IDataMgr* data, LONG comboId)
    : m_comboId(comboId),
      m_maxLength(AttributeNumber(data, kSettingName, "*MaxLength:", kFallbackMaxLength)),
      m_minLength(AttributeNumber(data, kSettingName, "*MinLength:", kFallbackMinLength)),
      m_maxCount(0) {
    // One option of the setting is the extra entry, so the maximum is one less than the number of
    // options: 21 options allow 20 names. A failed or throwing query empties the list and ends at
    // a maximum of 0.
    std::vector<std::string> options;
    try {
        if (data != nullptr && data->GetOptionNameList(kSettingNameSelect, options, 0) != S_OK)
            options.clear();
    } catch (const std::invalid_argument&) {
        options.clear();
    }
    // Without the setting nothing can be stored.
    m_maxCount = options.empty() ? 0 : static_cast<LONG>(options.size()) - 1;
}

CDspFavoriteInfo::CDspFavoriteInfo(IDataMgr* data, LONG comboId, HANDLE printer)
    : m_uiInfo(std::make_unique<CFavoriteUIInfo>(data, comboId)),
      m_regInfo(std::make_unique<CFavoriteRegInfo>(GetFavoritesKeyPath(printer))) {
    // Without a printer nothing is enumerated and no name is listed.
    if (printer != nullptr) EnumFavoriteKeys(*m_regInfo, m_regInfo->GetNames());
}

// ---- The dialogs ---------------------------------------------------------------------

namespace {

// A null data manager still yields a context, with no printer and a maximum count of 0, so the
// dialogs can be constructed without one.
std::unique_ptr<CDspFavoriteInfo> MakeFavoriteInfo(IDataMgr* data, const char* combo) {
    HANDLE printer = data != nullptr ? data->GetPrinterHandle() : nullptr;
    return std::make_unique<CDspFavoriteInfo>(data, ItemId(data, combo), printer);
}

// Reads the names from the store again. If that fails the list is emptied, so that later lookups
// do not match names left from an earlier reading.
void RefreshNames(CDspFavoriteInfo* favorite) {
    if (favorite == nullptr) return;
    CFavoriteRegInfo* regInfo = favorite->GetRegInfo();
    if (!EnumFavoriteKeys(*regInfo, regInfo->GetNames())) regInfo->GetNames().clear();
}

}  // namespace

CDlgSaveSetting::CDlgSaveSetting(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                 bool permission)
    : CDspDlg(info, data, name, permission), m_favorite(MakeFavoriteInfo(data, kSaveCombo)) {
    // CreateFavoritePSControls casts its untyped context back to CDspFavoriteInfo, so the pointer
    // registered here has to be of exactly that type.
    SetDisplayContext(m_favorite.get());
}

CDlgSaveSetting::~CDlgSaveSetting() { ReleaseFavoriteInfo(); }

void CDlgSaveSetting::ReleaseFavoriteInfo() {
    // The controls keep pointers into the context: they go first.
    m_controls.clear();
    // The base class is given null before the object is destroyed, so it does not keep a dangling
    // pointer. A second call finds everything already empty.
    SetDisplayContext(nullptr);
    m_favorite.reset();
}

// Returns 0 whenever the dialog is to stay open and IDOK once it has been ended. Validate has to
// run before the name is read, because the box's own Validate is what writes the final text to
// "SettingName".
INT_PTR CDlgSaveSetting::OnOK(CMsgInfo& message) {
    if (!Validate(message) || !m_favorite) return 0;
    CFavoriteUIInfo* uiInfo = m_favorite->GetUIInfo();
    CFavoriteRegInfo* regInfo = m_favorite->GetRegInfo();
    const std::u16string name = ReadSettingName(m_data);
    const std::u16string context = MessageContextOf(m_data);
    if (name.empty()) {
        CCstMessage_24(m_data, context, m_window, kSettingName).Show();
        FocusItem(m_window, uiInfo->GetComboID());
        return 0;
    }
    // Another window may have changed the store since the list was read.
    RefreshNames(m_favorite.get());
    // Replacing a stored name needs the user's consent but no free place, so the count is checked
    // for new names only. With a maximum of 20 and 20 names stored, an existing name can still be
    // saved again, while a new one is refused.
    if (IsStored(regInfo, name)) {
        if (CCstMessage_30(m_data, context, m_window, kSubject, name).Show() != kAnswerOk) {
            FocusItem(m_window, uiInfo->GetComboID());
            return 0;
        }
    } else if (static_cast<LONG>(regInfo->GetNames().size()) >= uiInfo->GetMaxFavoriteCount()) {
        CCstMessage_29(m_data, context, m_window, kSubject, uiInfo->GetMaxFavoriteCount()).Show();
        FocusItem(m_window, uiInfo->GetComboID());
        return 0;
    }
    HANDLE printer = m_data != nullptr ? m_data->GetPrinterHandle() : nullptr;
    // A store that could not be written is not reported as saved: the
    // dialog stays open.
    if (printer == nullptr || m_data->SaveSettings(printer, kLoadNamedSet) != S_OK) {
        FocusItem(m_window, uiInfo->GetComboID());
        return 0;
    }
    EndDialog(m_window, IDOK);
    return IDOK;
}

CDlgLoadSetting::CDlgLoadSetting(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                 bool permission)
    : CDspDlg(info, data, name, permission), m_favorite(MakeFavoriteInfo(data, kLoadCombo)) {
    SetDisplayContext(m_favorite.get());
}

CDlgLoadSetting::~CDlgLoadSetting() { ReleaseFavoriteInfo(); }

void CDlgLoadSetting::ReleaseFavoriteInfo() {
    // The same order as in the save dialog: the controls that point into the context, then the
    // base class's pointer, then the context.
    m_controls.clear();
    SetDisplayContext(nullptr);
    m_favorite.reset();
}

// Writes the default option back to each document feature that the customisation marks as not
// changeable. OnOK calls it after loading, since a stored set may hold other values for such
// features.
void CDlgLoadSetting::ResetLockedDocumentFeatures() {
    if (m_data == nullptr) return;
    std::vector<std::string> features;
    if (m_data->GetFeatureNameList(features) != S_OK) return;
    CCustomizeInfo customize(m_data->GetDeviceModelMgr());
    bool reset = false;
    for (const std::string& feature : features) {
        std::vector<std::string> type;
        // A feature is skipped only when its type is known and is not a document property; one
        // whose type cannot be read, or has no value, is treated as a document feature.
        if (m_data->GetFeatureDDAttribute(feature, "*Featuretype:", type) == S_OK &&
            !type.empty() && type.front() != "DOC_PROPERTY")
            continue;
        if (!customize.IsNotChange(feature)) continue;
        std::string option;
        // Without a default there is nothing to write back, and the feature keeps its value.
        if (!customize.GetDefaultOption(feature, option) || option.empty()) continue;
        // A locked feature reads as its default whatever a loaded set
        // wrote below it: the write puts the stored value back in step.
        if (m_data->SetOptionString(feature, option) == S_OK) reset = true;
    }
    // One message covers all the features, and it is shown as soon as one write has succeeded.
    if (reset) CCstMessage_112(m_data, MessageContextOf(m_data), m_window).Show();
}

// The order matters: load the set, put locked features back to their defaults, settle conflicts
// between the remaining values, restore the name, and only then offer to store the corrected set.
INT_PTR CDlgLoadSetting::OnOK(CMsgInfo& message) {
    if (!Validate(message) || !m_favorite || m_data == nullptr) return 0;
    CFavoriteUIInfo* uiInfo = m_favorite->GetUIInfo();
    // Kept in a local, because the steps below write many settings; WriteSettingName puts this
    // name back after the load.
    const std::u16string name = ReadSettingName(m_data);
    const std::u16string context = MessageContextOf(m_data);
    HANDLE printer = m_data->GetPrinterHandle();
    // A favourite deleted elsewhere since the dialog opened is thereby missing from the list and
    // refused below.
    RefreshNames(m_favorite.get());
    // Loading without a stored favourite would replace the job's settings
    // by whatever the empty set answers: refused, saying what to choose (a
    // name-length message would blame a name no one typed).
    if (printer == nullptr || !IsStored(m_favorite->GetRegInfo(), name)) {
        // An empty list gets a message of its own, since the user then has nothing to choose from.
        CFavoriteRegInfo* regInfo = m_favorite->GetRegInfo();
        if (regInfo != nullptr && regInfo->GetNames().empty())
            CCstMessage_LoadNoneStored(m_data, context, m_window).Show();
        else
            CCstMessage_LoadNoneChosen(m_data, context, m_window).Show();
        FocusItem(m_window, uiInfo->GetComboID());
        return 0;
    }
    // The second pass settles the values that depend on others read in the
    // first.
    m_data->LoadSettings(printer, kLoadNamedSet, true, false);
    m_data->LoadSettings(printer, kLoadNamedSet, true, false);
    // Placed before the constraint check, so that the check works on the locked features' defaults
    // and not on the values of the loaded set.
    ResetLockedDocumentFeatures();

    CFinalSolutionsInfo solutions;
    m_data->CstCheckAndConfirm(nullptr, 0, "DocProp", "OPEN", &solutions);
    // Tells whether the user should be asked about the corrections. Each one is applied, but only
    // a feature that belongs in a favourite and has a display name other than "unknown" sets this;
    // changes to other features alone pass without a question.
    bool changed = false;
    for (const CFeatureOptionEntry& entry : solutions.GetList()) {
        m_data->SetOptionString(entry.feature, entry.option);
        if (!IsSavableFavoriteFeature(entry.feature)) continue;
        std::u16string shown;
        if (!m_data->GetFeatureDisplayNameStr(entry.feature, shown)) shown.clear();
        if (!shown.empty() && shown != u"unknown") changed = true;
    }
    // Has to come before SaveSettings, which takes no name. The load dialog also reads this
    // setting when it is next activated, to preselect the favourite.
    WriteSettingName(m_data, name);
    // Agreeing writes the corrected values back to the loaded favourite. Declining leaves the
    // favourite as stored, while the corrections stay in the current settings.
    if (changed &&
        CCstMessage_59(m_data, context, m_window, kSubject, name).ShowList(solutions.GetList()))
        m_data->SaveSettings(printer, kLoadNamedSet);
    EndDialog(m_window, IDOK);
    return IDOK;
}

// ---- The name boxes ------------------------------------------------------------------

CEditComboBox_Favorite_PS::CEditComboBox_Favorite_PS(CSystemUIInfo* info, IDataMgr* data,
                                                     HWND dialog, const std::string& name,
                                                     CFavoriteRegInfo* regInfo,
                                                     CFavoriteUIInfo* uiInfo)
    : CEditComboBox_Favorite(info, data, dialog, name), m_regInfo(regInfo), m_uiInfo(uiInfo) {
    m_checkFlags = 0;
    m_justSelected = false;
}

CEditComboBox_Favorite_PS::~CEditComboBox_Favorite_PS() = default;

// A repeated call keeps the display information already made. A box whose feature is not available
// is hidden and answers false.
bool CEditComboBox_Favorite_PS::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    SetDspInfo(std::make_unique<CDspInfo_FavoritePS>(m_data, m_regInfo, m_uiInfo));
    SetToolTip(toolTip);
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

// The cast to an unsigned type keeps the value, as AttributeNumber returns no negative number and
// the fallback limits are positive.
DWORD CEditComboBox_Favorite_PS::GetMaxLength() {
    return m_uiInfo != nullptr ? static_cast<DWORD>(m_uiInfo->GetMaxNameLength()) : 0;
}

DWORD CEditComboBox_Favorite_PS::GetMinLength() {
    return m_uiInfo != nullptr ? static_cast<DWORD>(m_uiInfo->GetMinNameLength()) : 0;
}

std::u16string CEditComboBox_Favorite_PS::SettingName() { return ReadSettingName(m_data); }

std::u16string CEditComboBox_Favorite_PS::Context() { return MessageContextOf(m_data); }

// Returns a reference, so a static empty string stands in when there is no display information.
const std::u16string& CEditComboBox_Favorite_PS::ExtraText() {
    static const std::u16string kNone;
    CDspInfo_FavoritePS* info = FavoriteInfoOf(m_dspInfo.get());
    return info != nullptr ? info->GetExtra() : kNone;
}

// The extra entry, and any number above it, clears the name. With the names A and B listed, entry
// 1 writes B and entry 2 writes an empty name.
void CEditComboBox_Favorite_PS::SetSettingNameFromEntry(DWORD entry) {
    WriteSettingName(m_data, entry < m_listed && m_regInfo != nullptr ? m_regInfo->GetName(entry)
                                                                      : std::u16string());
}

// The reverse of SetSettingNameFromEntry: the row of a name, or the extra entry's. A name that is
// stored but lies beyond the listed ones also gives the extra entry: with 2 names listed, one
// found at position 3 gives 2.
DWORD CEditComboBox_Favorite_PS::EntryOfName(const std::u16string& name) const {
    size_t position = 0;
    if (m_regInfo != nullptr && !name.empty() && m_regInfo->FindFavorite(name, position) &&
        position < m_listed)
        return static_cast<DWORD>(position);
    return m_listed;
}

bool CEditComboBox_Favorite_PS::IsEditable() const {
    // The two low style bits hold the combo box type. CBS_DROPDOWNLIST (3) contains the bit of
    // CBS_DROPDOWN (2), so the masked value is compared as a whole instead of testing one bit.
    return m_window != nullptr && (GetWindowLongPtrW(m_window, GWL_STYLE) & 0x3) == CBS_DROPDOWN;
}

// Changes the display information only; the window follows in Update. A number outside the options
// is ignored.
void CEditComboBox_Favorite_PS::SelectEntry(DWORD entry) {
    if (!m_dspInfo || entry >= m_dspInfo->GetOptionCount()) return;
    m_dspInfo->SetSelection(entry);
    // A field for typing starts empty rather than with the extra entry's
    // text, which the user would have to delete first.
    const bool typed = entry == m_listed && IsEditable();
    m_dspInfo->SetText(typed ? std::u16string() : m_dspInfo->GetOptionDisplayName(entry));
}

// A message box takes the focus away from the name box, whose leave check could then run while the
// message is still open. The flag marks that time, and show() runs entirely under it.
template <typename Show>
void CEditComboBox_Favorite_PS::WithMessageOpen(Show show) {
    m_checkFlags |= kEditComboCheckOpen;
    show();
    m_checkFlags &= static_cast<BYTE>(~kEditComboCheckOpen);
}

// Adds the reaction to a deletion to the base class's flags. It also brings m_listed up to date,
// so it has to run before any code that uses entry numbers.
BYTE CEditComboBox_Favorite_PS::GetChangeFlags() {
    BYTE flags = CEditComboBox_Favorite::GetChangeFlags();
    CDspInfo_FavoritePS* info = FavoriteInfoOf(m_dspInfo.get());
    if (info != nullptr && m_uiInfo != nullptr && m_uiInfo->IsListStale()) {
        if (m_regInfo != nullptr && !EnumFavoriteKeys(*m_regInfo, m_regInfo->GetNames()))
            m_regInfo->GetNames().clear();
        info->ClearOptions();
        info->ReloadOptions();
        // The reload has just counted the names anew, and SelectEntry needs the new number to find
        // the extra entry.
        m_listed = info->GetListed();
        // A reloaded list (after a delete) starts at the extra entry.
        SelectEntry(m_listed);
        // Cleared here so that one deletion causes one rereading.
        m_uiInfo->SetListStale(false);
        // This bit makes Update refill the list in the window.
        flags |= 4;
    } else if (info != nullptr) {
        m_listed = info->GetListed();
    }
    return flags;
}

// Applies just the length limits; the text itself is set by Update.
void CEditComboBox_Favorite_PS::UpdateText(BYTE, bool) { ApplyNameLimits(kSettingName); }

void CEditComboBox_Favorite_PS::Update(BYTE flags, bool valueChanged) {
    if (!m_dspInfo) return;
    // Either bit means that the options differ from the rows in the window, which are then all
    // replaced. Otherwise rows and selection are left alone.
    if ((flags & (1 | 4)) != 0) {
        SendDlgItemMessageW(m_dialog, m_controlId, CB_RESETCONTENT, 0, 0);
        const DWORD count = m_dspInfo->GetOptionCount();
        // Rows are added in option order, and OnSelEndOk uses the row number as the option's
        // position. The control must therefore not sort its entries.
        for (DWORD i = 0; i < count; ++i) {
            const std::u16string& text = m_dspInfo->GetOptionDisplayName(i);
            SendDlgItemMessageW(m_dialog, m_controlId, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(text.c_str()));
        }
        const DWORD selection = m_dspInfo->GetSelection();
        // A selection of -1 shows no row. An editable box uses it for the extra entry, so that its
        // field stays empty for typing.
        const bool shown = selection < count && !(selection == m_listed && IsEditable());
        SendDlgItemMessageW(m_dialog, m_controlId, CB_SETCURSEL,
                            shown ? selection : static_cast<WPARAM>(-1), 0);
        ApplyState();
        // Refilling may have moved the selection, for instance after a deletion, so the setting is
        // made to match it.
        SetSettingNameFromEntry(selection);
    }
    UpdateText(flags, valueChanged);
    // Only a box with an edit field shows a typed text.
    if (IsEditable()) SetTextAndSelect(m_dspInfo->GetText());
    ApplyState();
    UpdateToolTipText();
}

int CEditComboBox_Favorite_PS::OnActivate(CMsgInfo&) {
    m_checkFlags = 0;
    SetItemHeights();
    // Comes before SelectEntry, because it sets m_listed, the number of the extra entry.
    const BYTE flags = GetChangeFlags();
    if (flags != 0) {
        // The save dialog starts without a name.
        SelectEntry(m_listed);
        SetSettingNameFromEntry(m_listed);
        ApplyState();
    }
    Update(flags, false);
    // From here on the edit field's messages pass through OnEditMessage, which handles the delete
    // key combination.
    SubclassEdit();
    return 0;
}

int CComboBox_Favorite_PS::OnActivate(CMsgInfo&) {
    m_checkFlags = 0;
    SetItemHeights();
    const BYTE flags = GetChangeFlags();
    if (flags != 0 && m_dspInfo) {
        // The load dialog opens at the favourite last chosen, if stored.
        const DWORD entry = EntryOfName(SettingName());
        CCstMessageCreator creator(m_data, Context(), m_dialog);
        // OnUserSelect expects a position among the shown rows, while EntryOfName gives an option
        // number; CountShownBefore converts one to the other.
        m_dspInfo->OnUserSelect(&creator, m_dspInfo->CountShownBefore(entry));
        SelectEntry(entry);
        SendDlgItemMessageW(m_dialog, m_controlId, CB_SETCURSEL, entry, 0);
        ApplyState();
    }
    Update(flags, false);
    SubclassEdit();
    return 0;
}

int CEditComboBox_Favorite_PS::OnSelEndOk(CMsgInfo& message) {
    if (!m_dspInfo) return 1;
    const LRESULT row = SendDlgItemMessageW(m_dialog, m_controlId, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers with a negative value when no row is selected; nothing is changed then.
    if (row < 0 || row >= static_cast<LRESULT>(m_dspInfo->GetOptionCount())) return 1;
    CCstMessageCreator creator(m_data, Context(), m_dialog);
    m_dspInfo->OnUserSelect(&creator, static_cast<DWORD>(row));
    const DWORD selection = m_dspInfo->GetSelection();
    // Written before the refresh is posted, because the delete button's handler reads this setting
    // to decide whether the button is usable.
    SetSettingNameFromEntry(selection);
    UpdateSaveButton(m_data, m_dialog, m_dspInfo->GetText(), ExtraText());
    message.PostRefresh();
    return 1;
}

void CEditComboBox_Favorite_PS::DrawItemText(DRAWITEMSTRUCT* item) {
    if (item == nullptr || !m_dspInfo) return;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (option >= m_dspInfo->GetOptionCount()) return;
    // Options below m_listed are stored names, drawn from the name list; the one after them is the
    // extra entry.
    const std::u16string text =
        option < m_listed && m_regInfo != nullptr ? m_regInfo->GetName(option) : ExtraText();
    // Keeps the background already painted for the row, instead of filling a box behind the
    // letters.
    SetBkMode(item->hDC, TRANSPARENT);
    RECT rect = item->rcItem;
    rect.left += 2;
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | kTextVCenter);
}

// Runs as the user types. The display information and the save button follow at once, but
// "SettingName" does not: it is written when the box is left or validated.
int CEditComboBox_Favorite_PS::OnEditUpdate(CMsgInfo&) {
    if (!m_dspInfo) return 1;
    std::u16string text;
    GetEditText(text);
    std::u16string cut = text;
    // A name longer in bytes than the limit loses characters from its end.
    if (TruncateToLimit(cut) && cut != text) {
        SetTextAndSelect(cut);
        text = cut;
    }
    m_dspInfo->SetText(text);
    UpdateSaveButton(m_data, m_dialog, text, ExtraText());
    return 1;
}

int CEditComboBox_Favorite_PS::OnKillFocus(CMsgInfo& message) {
    if (!m_dspInfo || !ShouldCheckOnKillFocus(&message)) return 1;
    std::u16string text;
    GetEditText(text);
    // An empty field raises no message when the box is left, and the setting keeps its value;
    // Validate settles the matter at OK.
    if (text.empty()) return 1;
    const bool extra = text == ExtraText();
    if (extra || IsNameValid(text, true)) {
        // The extra entry's text means "no favourite", so an empty name is stored in its place.
        WriteSettingName(m_data, extra ? std::u16string() : text);
    } else {
        WithMessageOpen([&] { CCstMessage_24(m_data, Context(), m_dialog, kSettingName).Show(); });
        // Goes back to the last name the setting accepted.
        text = SettingName();
        SetTextAndSelect(text);
    }
    // The setting is read again and not taken from the text, so the selection follows what was
    // really stored.
    const DWORD entry = EntryOfName(SettingName());
    CCstMessageCreator creator(m_data, Context(), m_dialog);
    // Selecting a row also replaces the text. A new name such as "Draft" has no row, so the extra
    // entry is selected and its text would take the place of "Draft"; the SetText below prevents
    // that.
    m_dspInfo->OnUserSelect(&creator, m_dspInfo->CountShownBefore(entry));
    // The box keeps what it shows: the accepted text or the name put back.
    m_dspInfo->SetText(extra ? ExtraText() : text);
    UpdateSaveButton(m_data, m_dialog, m_dspInfo->GetText(), ExtraText());
    message.PostRefresh();
    return 1;
}

// Settles the name for the dialog's OK: on success the setting holds the box's name, or is empty.
// On failure the user sees a message, the former name returns to the box and the focus goes to the
// field.
bool CEditComboBox_Favorite_PS::Validate() {
    // A box that is not in its normal state cannot be corrected by the user, so it passes with an
    // empty name.
    if (!m_dspInfo || m_dspInfo->GetState() != kDspStateNormal) {
        WriteSettingName(m_data, std::u16string());
        return true;
    }
    std::u16string text;
    GetEditText(text);
    if (text.size() > kMaxBoxText) text.resize(kMaxBoxText);
    // The extra entry's text is no name: the dialog's OK then finds none.
    if (text == ExtraText()) {
        WriteSettingName(m_data, std::u16string());
        return true;
    }
    if (IsNameValid(text, true)) {
        WriteSettingName(m_data, text);
        return true;
    }
    WithMessageOpen([&] {
        CCstMessage_24(m_data, Context(), m_dialog, kSettingName).Show();
        const std::u16string kept = SettingName();
        m_dspInfo->SetText(kept);
        SetTextAndSelect(kept);
        SetFocus(m_editWindow != nullptr ? m_editWindow : m_window);
    });
    return false;
}

// An empty field passes without reaching Validate. The outcome is also kept in m_lastCheckFailed,
// which OnEditMessage examines after the key has been handled.
bool CEditComboBox_Favorite_PS::CheckInput() {
    std::u16string text;
    GetEditText(text);
    const bool passed = text.empty() || Validate();
    m_lastCheckFailed = !passed;
    return passed;
}

LRESULT CEditComboBox_Favorite_PS::OnEditMessage(CMsgInfo& message) {
    const bool deleteKey = message.GetMessage() == WM_SYSKEYDOWN && message.GetWParam() == kKeyD;
    // The refusal lasts for one key press: releasing the key ends it, so that a later press or
    // click on the delete button works again.
    if (message.GetMessage() == WM_SYSKEYUP && m_uiInfo != nullptr)
        m_uiInfo->SetDeleteRefused(false);
    // Reset before the key is handled, so that a failure seen afterwards comes from this very
    // message.
    m_lastCheckFailed = false;
    CHotKeyEvent_DeleteAction event(message, m_data, this, m_editWindow, m_dialog);
    const int handled = event.OnKey();
    // The same key press reaches the delete button through its access key;
    // a name the box refused must not delete anything.
    if (deleteKey && m_lastCheckFailed && m_uiInfo != nullptr) m_uiInfo->SetDeleteRefused(true);
    if (handled != 0) return handled;
    if (m_previousEditProc == nullptr) return 0;
    // Keys that the hot key did not use go on to the edit control's former procedure; without this
    // the field would not take any typing.
    return CallWindowProcW(m_previousEditProc, m_editWindow, message.GetMessage(),
                           message.GetWParam(), message.GetLParam());
}

// ---- Delete --------------------------------------------------------------------------

LONG CCstHandler_DeleteSetting::GetFeatureState(const std::string& feature) {
    // The wrapped handler's answer holds only while the current name is a stored favourite. For
    // any other name, the empty one included, the delete button is dimmed.
    const LONG state = GetWrapped() != nullptr ? CCstHandler_Override::GetFeatureState(feature) : 0;
    if (!IsStored(m_regInfo, ReadSettingName(m_data))) return kCstActionDimout;
    return state;
}

CButton_DeleteSetting::~CButton_DeleteSetting() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CButton_DeleteSetting::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    // The button owns this handler, and the display information created over it refers to it. The
    // wrapped handler may be null; GetFeatureState then starts from 0.
    m_handler = std::make_unique<CCstHandler_DeleteSetting>(
        m_regInfo, m_data, m_data != nullptr ? m_data->GetCstHandler() : nullptr);
    return InitializeOverHandler(m_handler.get(), toolTip);
}

int CButton_DeleteSetting::OnCommand(CMsgInfo& message) {
    // The high word of wParam holds the notification code of WM_COMMAND; anything but a click is
    // left unhandled.
    if (message.GetMessage() == WM_COMMAND && HIWORD(message.GetWParam()) != BN_CLICKED) return 0;
    // Set by OnEditMessage when the key press that led here also failed the name check. The flag
    // is used up, so the next click is handled normally.
    if (m_uiInfo != nullptr && m_uiInfo->IsDeleteRefused()) {
        // The name box refused its name: the focus goes back to it.
        m_uiInfo->SetDeleteRefused(false);
        FocusItem(m_dialog, m_uiInfo->GetComboID());
        return 1;
    }
    const std::u16string name = ReadSettingName(m_data);
    // Checked again at the click itself, since the name may have changed after the button's state
    // was last worked out.
    if (!IsStored(m_regInfo, name) || m_uiInfo == nullptr) return 1;
    const std::u16string context = MessageContextOf(m_data);
    if (CCstMessage_36(m_data, context, m_dialog, kSettingName).Show() != kAnswerOk) return 1;
    // A failed deletion is not reported; the list is read again all the same.
    m_regInfo->DeleteFavorite(name);
    // Has to be set before the refresh reaches the name box, whose GetChangeFlags then reads the
    // store again and selects the extra entry. Being posted, the message is handled after this
    // method has returned.
    m_uiInfo->SetListStale(true);
    PostMessageW(m_dialog, kMsgRefresh, static_cast<WPARAM>(m_uiInfo->GetComboID()), 0);
    FocusItem(m_dialog, m_uiInfo->GetComboID());
    message.PostRefresh();
    return 1;
}

// ---- The save dialog's OK ------------------------------------------------------------

int CButton_FavoriteOk_PS::OnActivate(CMsgInfo& message) {
    const int result = CButton::OnActivate(message);
    // The save dialog opens without a name, so the button starts disabled. The Update that follows
    // enables it again if the box already shows a usable text.
    if (m_window != nullptr) EnableWindow(m_window, FALSE);
    Update(0, false);
    return result;
}

void CButton_FavoriteOk_PS::Update(BYTE flags, bool valueChanged) {
    CButton::Update(flags, valueChanged);
    // A button the rules grey or hide stays so.
    if (m_uiInfo == nullptr || m_window == nullptr || GetDisplayState() != kShowNormal) return;
    // The text comes from the window and not from "SettingName", because typing does not reach the
    // setting until the box is left or validated.
    const std::u16string text = DialogItemText(m_dialog, static_cast<int>(m_uiInfo->GetComboID()));
    UpdateSaveButton(m_data, m_dialog, text, ExtraEntryText(m_data, kSaveCombo));
}

// ---- The builder ---------------------------------------------------------------------

CCtrlBase* CreateFavoritePSControls(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                    HWND dialog, const std::string& display, void* context) {
    // Checked before the cast below: other dialogs have contexts of other types, and only these
    // two provide a CDspFavoriteInfo.
    if (display != kSaveDialog && display != kLoadDialog) return nullptr;
    auto* favorite = static_cast<CDspFavoriteInfo*>(context);
    if (favorite == nullptr) return nullptr;
    CFavoriteRegInfo* regInfo = favorite->GetRegInfo();
    CFavoriteUIInfo* uiInfo = favorite->GetUIInfo();
    if (name == kSaveCombo)
        return new (std::nothrow)
            CEditComboBox_Favorite_PS(info, data, dialog, name, regInfo, uiInfo);
    if (name == kLoadCombo)
        return new (std::nothrow) CComboBox_Favorite_PS(info, data, dialog, name, regInfo, uiInfo);
    if (name == "BTN_D018_DeleteSetting" || name == "BTN_D019_DeleteSetting")
        return new (std::nothrow)
            CButton_DeleteSetting(info, data, dialog, name, display, regInfo, uiInfo);
    if (name == kSaveButton)
        return new (std::nothrow) CButton_FavoriteOk_PS(info, data, dialog, name, display, uiInfo);
    // Null means that the name is not one of these controls; a failed allocation above gives null
    // as well.
    return nullptr;
}

}  // namespace Zqpf
