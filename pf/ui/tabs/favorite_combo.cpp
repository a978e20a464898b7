/*
 * Fills, draws and applies a combo box of favourites, which are named sets of feature options. The
 * chosen name is kept in the option "FavoriteCurrentSelName" and the mark for later edits in
 * "IsFavoriteChanged", both held by the data manager that the classes share. A selection runs from
 * OnSelEndOk to ApplyFavorite, which puts the favourite's values into the settings and resolves
 * constraints; a refresh is then posted. Refresh recomputes the mark before it publishes the field
 * text, because that text depends on it.
 */
#include "ui/tabs/favorite_combo.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/controls.h"
#include "platform/gdi_draw.h"
#include "platform/nls.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/tabs/favorite_command.h"
#include "ui/tabs/main_tabs.h"

namespace Zqpf {

namespace {

constexpr UINT kUnsetHeaderFooterFont = 20540;
constexpr UINT kChangedMark = 20627;
constexpr UINT kFavoriteIconLibraryMark = 20503;
constexpr UINT kTextVCenter = 0x0004;  // vertically centred

// The longest prefix of `text` that takes at most `limit` bytes in the
// system code page; a character (or surrogate pair) is never split.
std::u16string CutToBytes(const std::u16string& text, size_t limit) {
    // With a limit of 5 and three characters of two bytes each, two characters take 4 bytes and
    // the third would make 6, so the loop stops after two. A character that cannot be measured
    // counts as one byte.
    size_t used = 0;
    size_t end = 0;
    while (end < text.size()) {
        size_t units = 1;
        if (text[end] >= 0xD800 && text[end] <= 0xDBFF && end + 1 < text.size()) units = 2;
        const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data() + end, static_cast<int>(units),
                                              nullptr, 0, nullptr, nullptr);
        const size_t size = bytes > 0 ? static_cast<size_t>(bytes) : 1;
        if (used + size > limit) break;
        used += size;
        end += units;
    }
    return text.substr(0, end);
}

// Features whose difference never marks the selection as changed: they
// follow the device, the form in use or other settings.
bool IsIgnoredForChangedMark(const std::string& feature) {
    static const char* const kIgnored[] = {
        "FavoriteCurrentSelName",
        "OutputBin",
        "PJLOutputBin",
        "DocPropFileName",
        "SelectedOutputFormCRC",
        "SelectedFormName",
        "SelectedFormType",
        "ICMMethod",
        "PrinterPreference",
        "MixPageSize_RM",
        "ResConversionThreshold",
        "FontThreshold",
        "DefaultSource",
        "SelectedLocalFormWidth",
        "SelectedLocalFormLength",
        "Resolution",
        "TTOption",
        "ColorMode",
    };
    return std::any_of(std::begin(kIgnored), std::end(kIgnored),
                       [&](const char* name) { return feature == name; });
}

std::string ReadOption(IDataMgr* data, const char* feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

std::u16string ReadOptionW(IDataMgr* data, const std::string& feature) {
    std::u16string value;
    if (data == nullptr || data->GetOptionW(feature, value) != S_OK) value.clear();
    return value;
}

// The favourite's value for the feature: stored, else the default.
bool FavoriteValue(CUICmd_Favorite& command, const std::u16string& name, const std::string& feature,
                   std::u16string& value) {
    bool usedDefault = false;
    std::u16string loaded;
    // A default counts as a value even if LoadFavorite returns false. When neither holds, value is
    // left untouched and the caller decides.
    if (command.LoadFavorite(name, feature, loaded, usedDefault) || usedDefault) {
        value = loaded;
        return true;
    }
    return false;
}

}  // namespace

// Tells whether a loaded option can be set without moving a feature that the customised driver
// keeps from changing. A driver that is not customised, or an option that already holds, passes at
// once. Otherwise the feature itself is tested first, then each change the constraint check would
// bring along; a protected feature passes just when it is fixed to the very option asked for. The
// solutions are only examined here, not set.
bool ReapplyConstraintsAfterLoad(IDataMgr* data, const std::string& feature,
                                 const std::string& option) {
    if (data == nullptr) return true;
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    if (manager == nullptr || !manager->IsCustomizedDriver()) return true;
    std::string current;
    if (data->GetOptionString(feature, current) == S_OK && current == option) return true;
    CCustomizeInfo customize(manager);
    if (customize.IsNotChange(feature) && !customize.IsFixedTo(feature, option)) return false;
    CFinalSolutionsInfo solutions;
    data->CstCheckAndConfirm(nullptr, 0, feature, option, &solutions);
    for (const CFeatureOptionEntry& entry : solutions.GetList())
        if (customize.IsNotChange(entry.feature) &&
            !customize.IsFixedTo(entry.feature, entry.option))
            return false;
    return true;
}

// ---- The display information -------------------------------------------------------------

CDspInfo_SelectFavoriteName::CDspInfo_SelectFavoriteName(IDataMgr* data, CUICmd_Favorite* command)
    : CDspInfo_Select(data), m_command(command) {}

bool CDspInfo_SelectFavoriteName::SetFeature(const std::string& feature) {
    const bool bound = CDspInfo::SetFeature(feature);
    ReloadOptionsIfChanged();
    // A binding made before the control has a window (its initialisation)
    // reports nothing to fill a list with: the reload stays unreported, so
    // the first refresh fills the combo.
    if (bound) return true;
    return TakeUnreportedReload();
}

bool CDspInfo_SelectFavoriteName::UpdateOptionStates() {
    ReloadOptionsIfChanged();
    return TakeUnreportedReload();
}

bool CDspInfo_SelectFavoriteName::TakeUnreportedReload() {
    // The flag is cleared as it is read, so one reload is reported once and does not make the
    // combo refill on every update.
    const bool reloaded = m_unreported;
    m_unreported = false;
    return reloaded;
}

void CDspInfo_SelectFavoriteName::LoadOptions(const std::vector<std::u16string>& names) {
    for (const std::u16string& name : names) AddOption(std::string(), name, 0);
}

bool CDspInfo_SelectFavoriteName::ReloadOptionsIfChanged() {
    if (m_command == nullptr) return false;
    std::vector<std::u16string> names;
    m_command->GetFavoriteNames(names);
    // The counts are compared first, which keeps the index valid in the loop. Order matters as
    // well as content, because the selection is an index into this list.
    bool same = names.size() == GetOptionCount();
    for (DWORD i = 0; same && i < names.size(); ++i) same = GetOptionDisplayName(i) == names[i];
    if (same) return false;
    ClearOptions();
    LoadOptions(names);
    m_unreported = true;
    return true;
}

bool CDspInfo_SelectFavoriteName::UpdateSelection() {
    if (m_data == nullptr) return false;
    std::u16string name = ReadOptionW(m_data, "FavoriteCurrentSelName");
    // With no name stored, the default option of FavoriteDefaultList is taken and its display name
    // written back, so the mark and the tooltip, which read the same option, refer to the same
    // favourite.
    if (name.empty()) {
        std::vector<std::string> defaults;
        std::u16string display;
        if (m_data->GetFeatureDDAttribute("FavoriteDefaultList", "DefaultOption", defaults) ==
                S_OK &&
            !defaults.empty() &&
            m_data->GetOptionDisplayNameStr("FavoriteDefaultList", defaults.front(), display)) {
            name = display;
            m_data->SetOptionW("FavoriteCurrentSelName", name);
        }
    }
    // A name that is not in the list selects row 0; the stored name itself is not corrected.
    DWORD index = 0;
    for (DWORD i = 0; i < GetOptionCount(); ++i) {
        if (GetOptionDisplayName(i) == name) {
            index = i;
            break;
        }
    }
    if (index == GetSelection()) return false;
    SetSelection(index);
    return true;
}

// ---- The combo box -----------------------------------------------------------------------

CComboBox_SelectFavoriteName::CComboBox_SelectFavoriteName(CSystemUIInfo* info, IDataMgr* data,
                                                           HWND dialog, const std::string& name)
    : CComboBox(info, data, dialog, name),
      m_command(data != nullptr ? std::make_unique<CUICmd_Favorite>(data) : nullptr) {}

CComboBox_SelectFavoriteName::~CComboBox_SelectFavoriteName() {
    // The window property holds a raw pointer into m_fieldText, which dies with this object, so it
    // is removed while the window still exists.
    if (GetWindow() != nullptr && IsWindow(GetWindow()))
        RemovePropW(GetWindow(), kFieldTextProperty);
    // The display information refers to the command: it goes first.
    SetDspInfo(nullptr);
}

bool CComboBox_SelectFavoriteName::Initialize(CToolTip* toolTip) {
    // The body must not run twice: OffsetWindow moves from the current place, so a second run
    // would shift the control again.
    if (HasDspInfo()) return true;
    auto info = std::make_unique<CDspInfo_SelectFavoriteName>(m_data, m_command.get());
    std::string feature;
    if (m_data != nullptr) {
        try {
            if (!m_data->GetLayoutFeature(GetName(), feature)) feature.clear();
        } catch (const std::invalid_argument&) {
            feature.clear();
        }
    }
    if (!feature.empty()) info->SetFeature(feature);
    info->ReloadOptionsIfChanged();
    SetDspInfo(std::move(info));
    SetToolTip(toolTip);
    NoFinisherOffset offset;
    if (GetNoFinisherOffset(m_data, offset)) {
        OffsetWindow(offset.horizontal, offset.vertical, GetWindow());
        if (GetTitleWindow() != nullptr)
            OffsetWindow(offset.horizontal, offset.vertical, GetTitleWindow());
    }
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

int CComboBox_SelectFavoriteName::Refresh(CMsgInfo& message) {
    const int result = CComboBox::Refresh(message);
    UpdateChangedMark();
    PublishFieldText();
    if (GetWindow() != nullptr) InvalidateRect(GetWindow(), nullptr, TRUE);
    UpdateToolTipText();
    return result;
}

void CComboBox_SelectFavoriteName::PublishFieldText() {
    CDspInfo* info = GetDspInfo();
    // Assigning the string can move its buffer, so the property is set again each time. Without a
    // valid selection it points to an empty string, not to null.
    m_fieldText = info != nullptr && info->GetSelection() < info->GetOptionCount()
                      ? GetItemDisplayText(info->GetSelection(), true)
                      : std::u16string();
    if (GetWindow() != nullptr)
        SetPropW(GetWindow(), kFieldTextProperty,
                 reinterpret_cast<HANDLE>(const_cast<char16_t*>(m_fieldText.c_str())));
}

void CComboBox_SelectFavoriteName::UpdateToolTipText() {
    m_comment.clear();
    if (m_command != nullptr) {
        const std::u16string current = ReadOptionW(m_data, "FavoriteCurrentSelName");
        if (!m_command->GetComment(current, m_comment)) m_comment.clear();
    }
    if (m_toolTip != nullptr && GetWindow() != nullptr)
        m_toolTip->UpdateToolText(GetWindow(), m_comment.c_str());
}

std::u16string CComboBox_SelectFavoriteName::GetItemDisplayText(DWORD option, bool editField) {
    CDspInfo* info = GetDspInfo();
    if (info == nullptr || option >= info->GetOptionCount()) return {};
    std::u16string text = TranslateText(info->GetOptionDisplayName(option));
    // The mark belongs to the edit field alone; the list's rows show the plain translated name.
    // "True" can only have been read through a non-null m_data, which is why the code below uses
    // it without a test.
    if (!editField || ReadOption(m_data, "IsFavoriteChanged") != "True") return text;
    std::u16string mark;
    if (!m_data->LoadDescriptionString(kChangedMark, mark)) mark.clear();
    text = mark + text;
    std::vector<std::string> limit;
    if (m_data->GetFeatureDDAttribute("FavoriteCurrentSelName", "*MaxLength:", limit) == S_OK &&
        !limit.empty()) {
        // The cut follows the mark's insertion, so the end of the name is lost first: with a limit
        // of 10, a mark of 2 bytes leaves 8 for the name. A negative limit is ignored.
        const long bytes = std::strtol(limit.front().c_str(), nullptr, 10);
        if (bytes >= 0) text = CutToBytes(text, static_cast<size_t>(bytes));
    }
    return text;
}

void CComboBox_SelectFavoriteName::DrawItemText(DRAWITEMSTRUCT* item) {
    if (item == nullptr) return;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    CDspInfo* info = GetDspInfo();
    if (info == nullptr || option >= info->GetOptionCount()) return;
    const std::u16string text =
        GetItemDisplayText(option, (item->itemState & ODS_COMBOBOXEDIT) != 0);
    SetBkMode(item->hDC, TRANSPARENT);
    RECT rect = item->rcItem;
    SetTextLeft(rect);
    // DT_NOPREFIX draws an ampersand in a name as it is, instead of underlining the next
    // character.
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | kTextVCenter | DT_NOPREFIX);
}

void CComboBox_SelectFavoriteName::DrawIcons(DRAWITEMSTRUCT* item) {
    if (item == nullptr) return;
    // DrawStateIcon gets a copy, so changes it may make to the structure do not reach
    // DrawItemIcon.
    DRAWITEMSTRUCT copy = *item;
    DrawStateIcon(&copy);
    DrawItemIcon(item);
}

// Takes the icon's number from the second value of the bitmap attribute. The option that belongs
// to this favourite is asked first, then the FavoriteDefaultList feature as a whole, which also
// serves favourites that are not among the defaults. Zero means no icon.
UINT CComboBox_SelectFavoriteName::GetFavoriteIconID(const std::u16string& name) {
    if (m_data == nullptr || m_command == nullptr) return 0;
    std::vector<std::string> values;
    std::string option;
    bool found = false;
    try {
        if (m_command->GetDefaultFavoriteOption(name, option) && !option.empty())
            found = m_data->GetOptionDDAttribute("FavoriteDefaultList", option, m_bitmapAttribute,
                                                 values) == S_OK &&
                    values.size() >= 2;
        if (!found) {
            values.clear();
            found = m_data->GetFeatureDDAttribute("FavoriteDefaultList", m_bitmapAttribute,
                                                  values) == S_OK &&
                    values.size() >= 2;
        }
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (!found) return 0;
    const std::string& digits = values[1];
    // Five digits at most keep the sum well within a UINT; the final test then drops what does not
    // fit a 16-bit resource id. "20503" passes, while "70000" gives 0.
    if (digits.empty() || digits.size() > 5) return 0;
    UINT id = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        id = id * 10 + static_cast<UINT>(c - '0');
    }
    return id <= 0xFFFF ? id : 0;
}

HICON CComboBox_SelectFavoriteName::LoadFavoriteIcon(UINT id) {
    if (m_data == nullptr || id == 0) return nullptr;
    std::u16string library;
    if (!m_data->GetLayoutText("Layout", library)) return nullptr;
    // The favourites' pictures share the library of icon group 20503.
    HMODULE module = m_data->FindResourceModule(library, kFavoriteIconLibraryMark, RT_GROUP_ICON);
    if (module == nullptr) module = m_data->FindResourceModule(library, id, RT_GROUP_ICON);
    if (module == nullptr) return nullptr;
    // Loaded without LR_SHARED, so the icon has to be destroyed by whoever receives it. Sizes of 0
    // keep the resource's own size.
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
}

void CComboBox_SelectFavoriteName::DrawItemIcon(DRAWITEMSTRUCT* item) {
    CDspInfo* info = GetDspInfo();
    if (item == nullptr || info == nullptr) return;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (option >= info->GetOptionCount()) return;
    HICON icon = LoadFavoriteIcon(GetFavoriteIconID(info->GetOptionDisplayName(option)));
    // A missing attribute or resource draws no icon.
    if (icon != nullptr) DrawFavoriteIcon(item, icon);
}

// Takes over the icon and destroys it after drawing. An override must do the same, or each painted
// row leaks an icon handle.
void CComboBox_SelectFavoriteName::DrawFavoriteIcon(DRAWITEMSTRUCT* item, HICON icon) {
    DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top - 1, icon,
               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
}

// ---- The larger rows -----------------------------------------------------------------------

namespace {

// Scales a length given for 96 dpi and rounds down: 31 at 120 dpi is 3720 / 96, so 38. A missing
// device context or a reading of 0 counts as 96 dpi.
int ScreenScaled(HWND window, int value, int axis) {
    HDC dc = GetDC(window);
    const int dpi = dc != nullptr ? GetDeviceCaps(dc, axis) : 96;
    if (dc != nullptr) ReleaseDC(window, dc);
    return value * (dpi > 0 ? dpi : 96) / 96;
}

}  // namespace

void CComboBox_SelectFavoriteName_Marten::GetIconPosition(RECT& rect) {
    rect.left = ScreenScaled(GetWindow(), 4, LOGPIXELSY);
    rect.top += ScreenScaled(GetWindow(), 1, LOGPIXELSY);
}

void CComboBox_SelectFavoriteName_Marten::DrawFavoriteIcon(DRAWITEMSTRUCT* item, HICON icon) {
    RECT rect = item->rcItem;
    GetIconPosition(rect);
    // A width and height of 0 without DI_DEFAULTSIZE draw the icon at its own size, where the base
    // class stretches it to the small-icon size.
    DrawIconEx(item->hDC, rect.left, rect.top, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
}

void CComboBox_SelectFavoriteName_Marten::SetTextLeft(RECT& rect) {
    rect.left = ScreenScaled(GetWindow(), 31, LOGPIXELSX);
}

int CComboBox_SelectFavoriteName_Marten::GetItemHeight(HDC dc) {
    const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    // At 144 dpi the row is 26 * 144 / 96 = 39 pixels high.
    return 26 * (dpi > 0 ? dpi : 96) / 96;
}

bool CComboBox_SelectFavoriteName::UpdateChangedMark() {
    if (m_data == nullptr || m_command == nullptr) return false;
    // Cleared first, so that finding no difference leaves "False" behind; the first difference
    // sets "True" and ends the search.
    m_data->SetOptionString("IsFavoriteChanged", "False");
    const std::u16string current = ReadOptionW(m_data, "FavoriteCurrentSelName");
    const bool pcl = ReadOption(m_data, "PDLKind") == "PCL";
    const std::vector<std::string> features = m_command->GetSavableFeatures();
    for (const std::string& feature : features) {
        if (IsIgnoredForChangedMark(feature)) continue;
        if (pcl && feature == "WarningDisplaying") continue;
        std::u16string stored;
        // A feature for which the favourite has no value compares as empty, so a setting that
        // holds text then counts as a change.
        if (!FavoriteValue(*m_command, current, feature, stored)) stored.clear();
        const std::u16string value = ReadOptionW(m_data, feature);
        if (value == stored) continue;
        // For the header and footer font, the description's text for an unset font is equal to
        // having nothing stored, so it does not raise the mark.
        if (feature == "HFFont" && stored.empty()) {
            std::u16string unset;
            if (!m_data->LoadDescriptionString(kUnsetHeaderFooterFont, unset)) unset.clear();
            if (value == unset) continue;
        }
        m_data->SetOptionString("IsFavoriteChanged", "True");
        return true;
    }
    return false;
}

// The order of the steps matters: first the favourite's own values, then what the driver
// resolution entails, then what opening the document properties entails, so that each check
// follows the settings made before it. Only afterwards is a message shown. The settings may
// therefore have changed with any result but Missing; the other results tell how the load ended
// and what became of the stored favourite.
CComboBox_SelectFavoriteName::ApplyResult CComboBox_SelectFavoriteName::ApplyFavorite(
    const std::u16string& name) {
    if (m_data == nullptr || m_command == nullptr || !m_command->FavoriteExists(name))
        return ApplyResult::Missing;
    std::vector<std::string> features = m_command->GetSavableFeatures();
    if (ReadOption(m_data, "IsEnableChangeHF") == "True")
        m_command->ExcludeHeaderFooterFeatures(features);

    // Every value the settings take; one they refuse is remembered, and
    // the others are still applied.
    bool refused = false;
    for (const std::string& feature : features) {
        std::u16string value;
        if (!FavoriteValue(*m_command, name, feature, value)) continue;
        if (!ReapplyConstraintsAfterLoad(m_data, feature, WideToUtf8(value)) ||
            m_data->SetOptionW(feature, value) != S_OK)
            refused = true;
    }

    CFinalSolutionsInfo resolution;
    m_data->CstCheckAndConfirm(nullptr, 0, "DriverResolution",
                               ReadOption(m_data, "DriverResolution"), &resolution);
    for (const CFeatureOptionEntry& entry : resolution.GetList())
        m_data->SetOptionString(entry.feature, entry.option);

    CFinalSolutionsInfo solutions;
    m_data->CstCheckAndConfirm(nullptr, 0, "DocProp", "OPEN", &solutions);
    // Copied before MergeHeaderFooter receives the list and may alter it. This copy, with the
    // constraint check's own entries, is what gets written to the favourite at the end.
    const std::vector<CFeatureOptionEntry> kept = solutions.GetList();

    CFavoriteFromReg favorite(name, m_data);
    std::vector<std::string> removed;
    bool changed = false;
    m_command->MergeHeaderFooter(favorite, solutions, removed, changed);
    for (const CFeatureOptionEntry& entry : solutions.GetList()) {
        m_data->SetOptionString(entry.feature, entry.option);
        // Entries that a favourite cannot store are set as well, but they do not lead to a
        // question about updating it.
        if (IsSavableFavoriteFeature(entry.feature)) changed = true;
    }

    std::u16string context;
    m_data->GetLayoutText("String", context);
    HWND owner = GetDlgWindow();
    // A refusal is reported before the question below is reached, so a partly applied favourite is
    // never written back.
    if (refused) {
        CCstMessage_112(m_data, context, owner).Show();
        return ApplyResult::Refused;
    }
    if (!changed) return ApplyResult::Unchanged;
    if (m_command->IsDefaultFavorite(name)) {
        CCstMessage_60(m_data, context, owner, "FavoriteCurrentSelName", name)
            .ShowList(solutions.GetList());
        return ApplyResult::DefaultChanged;
    }
    // Declining keeps the stored values, though the settings already hold the resolved ones; the
    // next refresh can then show the changed mark.
    if (!CCstMessage_59(m_data, context, owner, "FavoriteCurrentSelName", name)
             .ShowList(solutions.GetList()))
        return ApplyResult::StoredKept;
    for (const std::string& feature : removed) favorite.DeleteValue(feature);
    for (const CFeatureOptionEntry& entry : kept) {
        // "DocProp" only triggered the check above and is no setting of the favourite. "PaperSize"
        // has a writer of its own.
        if (entry.feature == "DocProp") continue;
        const std::u16string value = Utf8ToWide(entry.option);
        if (entry.feature == "PaperSize")
            m_command->WritePaperSizeValue(name, entry.feature, value);
        else
            m_command->WriteFavoriteValue(name, entry.feature, value);
    }
    return ApplyResult::StoredUpdated;
}

int CComboBox_SelectFavoriteName::OnSelEndOk(CMsgInfo& message) {
    CDspInfo* info = GetDspInfo();
    // With no row selected the control answers CB_ERR, which is negative and fails the range test;
    // just the refresh is posted then.
    const LRESULT row = SendDlgItemMessageW(m_dialog, m_controlId, CB_GETCURSEL, 0, 0);
    if (info != nullptr && row >= 0 && row <= 0x7fffffff) {
        const DWORD option = RowOption(static_cast<int>(row));
        if (option < info->GetOptionCount()) {
            const std::u16string name = info->GetOptionDisplayName(option);
            ApplyFavorite(name);
            // The name is stored whatever ApplyFavorite returned, so a refused favourite also
            // becomes the current one and the mark is worked out against it.
            if (m_data != nullptr) m_data->SetOptionW("FavoriteCurrentSelName", name);
        }
    }
    message.PostRefresh();
    return 1;
}

// ---- The defaults button -----------------------------------------------------------------

int CButton_DefaultPaperOutput::RunDefault() {
    // An emptied name makes the next UpdateSelection look up the default favourite again. The two
    // tests overlap only for "PCL": "GWL" clears the name but takes the base class's way, while
    // "PS" leaves the name alone here. Without a data manager the kind is empty and the base class
    // decides.
    const std::string kind = ReadOption(m_data, "PDLKind");
    if ((kind == "PCL" || kind == "GWL") && m_data != nullptr)
        m_data->SetOptionW("FavoriteCurrentSelName", u"");
    if (kind == "PS" || kind == "PCL") return RunDefaultFuncID1646();
    return CButton::RunDefault();
}

}  // namespace Zqpf
