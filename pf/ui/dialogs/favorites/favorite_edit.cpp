/*
 * Runs the controls that edit a list of favorites held in one shared CFavoriteDataCache. The cache
 * keeps the entries and the current index; the list, the name and comment boxes and the buttons
 * act on that current entry, and the display information objects read it back. Each of these
 * controls owns a constraint handler that takes its feature states from the cache, and it must
 * drop its display information before that handler. The text boxes store their text when they lose
 * the focus or, if the focus went to OK, during validation. CreateFavoriteEditControl matches
 * control names to the classes.
 */
#include "ui/dialogs/favorites/favorite_edit.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "framework/base/system/system_info.h"
#include "framework/constraint/cst_message.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/msgbox.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "ui/controls/file_dialogs.h"
#include "ui/controls/tool_tip.h"
#include "ui/dialogs/favorites/favorite_save.h"
#include "ui/entry/dsp_base.h"
#include "ui/favorites/favorite_data_cache.h"
#include "ui/favorites/favorite_import_resolve.h"
#include "ui/favorites/favorite_ini_file.h"
#include "ui/favorites/favorite_tree.h"

namespace Zqpf {

namespace {

// Mirrors the current entry's name: its display information writes this setting, and the export
// reads it to propose a file name.
constexpr char kNameEditFeature[] = "FavoriteNameEdit";
constexpr char kCommentEditFeature[] = "FavoriteCommentEdit";
constexpr char kFavoritesFeature[] = "Favorites";
// Shared by the builder and the import, which looks the box up by this name to move the focus
// there.
constexpr char kNameBox[] = "EDT_D048_FavoriteNameEdit";
constexpr UINT kTextVCenter = 0x0004;

std::u16string LayoutString(IDataMgr* data) {
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    return context;
}

std::u16string DisplayText(IDataMgr* data, const std::string& feature) {
    std::u16string text;
    // A failed lookup may leave something in the text, so it is cleared and callers get an empty
    // string.
    if (data == nullptr || !data->GetFeatureDisplayNameStr(feature, text)) text.clear();
    return text;
}

// Binds the control's own display information, then as the base does: the
// tool tip, and hidden when the model lacks the layout's feature.
bool InitializeWith(CCtrlBase& control, std::unique_ptr<CDspInfo> info, CToolTip* toolTip) {
    // Information bound earlier is kept; the object passed in is then destroyed on return.
    if (!control.HasDspInfo()) control.SetDspInfo(std::move(info));
    if (toolTip != nullptr && control.GetWindow() != nullptr) toolTip->AddTool(control.GetWindow());
    // The title is hidden together with its control, so no label is left standing alone.
    if (!control.IsFeatureAvailable()) {
        control.ShowState(kShowHidden, control.GetWindow());
        control.ShowState(kShowHidden, control.GetTitleWindow());
        return false;
    }
    return true;
}

std::string LayoutFeatureOf(IDataMgr* data, const std::string& name) {
    std::string feature;
    if (data == nullptr) return feature;
    // A name the layout rejects by exception is treated like one without a feature: both give an
    // empty string.
    try {
        if (!data->GetLayoutFeature(name, feature)) feature.clear();
    } catch (const std::invalid_argument&) {
        feature.clear();
    }
    return feature;
}

// Without data the handler wraps a null pointer, which is why its forwarding methods test
// m_wrapped before they enter the base class.
std::unique_ptr<CCstHandler_EditSetting> MakeHandler(IDataMgr* data, CFavoriteDataCache* cache) {
    return std::make_unique<CCstHandler_EditSetting>(
        data != nullptr ? data->GetCstHandler() : nullptr, data, cache);
}

// The focus goes to OK: the dialog's validation checks the box next, and a
// refusal is shown once, not on leaving and again on OK.
bool IsOkFocusedIn(HWND dialog) {
    HWND focus = GetFocus();
    // The null test is needed: in a dialog without an OK button GetDlgItem gives null, which would
    // equal a missing focus.
    return focus != nullptr && focus == GetDlgItem(dialog, IDOK);
}

}  // namespace

bool CEditBox_SettingName::IsOkFocused() const { return IsOkFocusedIn(m_dialog); }
bool CEditBox_CommentEdit::IsOkFocused() const { return IsOkFocusedIn(m_dialog); }

// ---- The dialog's constraint handler ----------------------------------------------------

LONG CCstHandler_EditSetting::GetFeatureState(const std::string& feature) {
    // States come from the cache and not from the wrapped rules; without a cache each feature
    // counts as enabled.
    return m_cache != nullptr ? m_cache->GetFeatureState(feature) : kFavoriteStateEnabled;
}

// From here to IsChangeAllowed the calls pass through to the wrapped handler. When there is none
// they answer false, or null for GetCstDMM, so callers have to accept both.
bool CCstHandler_EditSetting::CollectConstrainedFeatures(void* reserved, DWORD reservedValue,
                                                         CCstFeaturesInfo* features) {
    return m_wrapped != nullptr &&
           CCstHandler_Override::CollectConstrainedFeatures(reserved, reservedValue, features);
}

bool CCstHandler_EditSetting::CollectConstrainedOptions(void* reserved, DWORD reservedValue,
                                                        const std::string& feature,
                                                        CCstOptionsInfo* options) {
    return m_wrapped != nullptr && CCstHandler_Override::CollectConstrainedOptions(
                                       reserved, reservedValue, feature, options);
}

bool CCstHandler_EditSetting::Check(void* reserved, DWORD reservedValue, const std::string& feature,
                                    const std::string& option, CWhyCstInfo* why,
                                    bool resetPending) {
    return m_wrapped != nullptr &&
           CCstHandler_Override::Check(reserved, reservedValue, feature, option, why, resetPending);
}

bool CCstHandler_EditSetting::CheckWithSwitchTrace(void* reserved, DWORD reservedValue,
                                                   const std::string& feature,
                                                   const std::string& option, CWhyCstInfo* why) {
    return m_wrapped != nullptr && CCstHandler_Override::CheckWithSwitchTrace(
                                       reserved, reservedValue, feature, option, why);
}

bool CCstHandler_EditSetting::CheckAndSolve(void* reserved, DWORD reservedValue,
                                            const std::string& feature, const std::string& option,
                                            CFinalSolutionsInfo* finalSolutions) {
    return m_wrapped != nullptr && CCstHandler_Override::CheckAndSolve(
                                       reserved, reservedValue, feature, option, finalSolutions);
}

bool CCstHandler_EditSetting::RefreshFeatureStates() {
    return m_wrapped != nullptr && CCstHandler_Override::RefreshFeatureStates();
}

bool CCstHandler_EditSetting::EvaluateMacro(const std::string& macro, const std::string& feature,
                                            OptionList& options) {
    return m_wrapped != nullptr && CCstHandler_Override::EvaluateMacro(macro, feature, options);
}

CCstDMM* CCstHandler_EditSetting::GetCstDMM() {
    return m_wrapped != nullptr ? CCstHandler_Override::GetCstDMM() : nullptr;
}

bool CCstHandler_EditSetting::IsChangeAllowed(LONG action) {
    return m_wrapped != nullptr && CCstHandler_Override::IsChangeAllowed(action);
}

// ---- Display information ---------------------------------------------------------------

bool CDspInfo_SelectFavoriteList::SetFeature(const std::string& feature) {
    // Two separate statements on purpose: joined directly by "||", a successful binding would skip
    // the reload and leave the list without the cache's names.
    const bool bound = CDspInfo::SetFeature(feature);
    const bool reloaded = ReloadOptions();
    return bound || reloaded;
}

bool CDspInfo_SelectFavoriteList::LoadOptions(OptionList& options) {
    options.clear();
    if (m_cache == nullptr) return false;
    std::vector<std::u16string> names;
    m_cache->CollectNames(names);
    // The names fill the display text and the keyword stays empty. The order must remain the
    // cache's, because a row's position is used as the cache index when the user selects it.
    for (const std::u16string& name : names) options.push_back({std::string(), name, 0});
    return !options.empty();
}

bool CDspInfo_SelectFavoriteList::UpdateValue() {
    if (m_cache == nullptr) return false;
    const DWORD before = GetSelection();
    LONG index = m_cache->GetCurrentIndex();
    // An index outside the list shows the first row: with 3 options, index 3 or -1 becomes 0. The
    // cache's own index is left as it is.
    if (index < 0 || static_cast<DWORD>(index) >= GetOptionCount()) index = 0;
    SetSelection(static_cast<DWORD>(index));
    return GetSelection() != before;
}

// The message creator is not used, since choosing a favorite to edit changes the cache's index and
// no printer setting. Picking the current row again reports no change.
bool CDspInfo_SelectFavoriteList::OnUserSelect(CCstMessageCreator*, DWORD position) {
    if (m_cache == nullptr || position >= GetOptionCount()) return false;
    if (static_cast<LONG>(position) == m_cache->GetCurrentIndex()) return false;
    m_cache->SetCurrentIndex(static_cast<LONG>(position));
    SetSelection(position);
    return true;
}

bool CDspInfo_FavoriteNameEdit::UpdateValue() {
    const std::u16string before = GetText();
    const FavoriteEntry* entry =
        m_cache != nullptr ? m_cache->GetEntry(static_cast<size_t>(m_cache->GetCurrentIndex()))
                           : nullptr;
    const std::u16string name = entry != nullptr ? entry->name : std::u16string();
    SetText(name);
    // Written on each update, changed or not, so that the setting does not keep the name of a
    // previously selected entry.
    if (m_data != nullptr) m_data->SetOptionW(kNameEditFeature, name);
    return name != before;
}

// Unlike the name, the comment is not copied into its setting here; that is left to CommitValue.
bool CDspInfo_FavoriteCommentEdit::UpdateValue() {
    const std::u16string before = GetText();
    const FavoriteEntry* entry =
        m_cache != nullptr ? m_cache->GetEntry(static_cast<size_t>(m_cache->GetCurrentIndex()))
                           : nullptr;
    SetText(entry != nullptr ? entry->comment : std::u16string());
    return GetText() != before;
}

bool CDspInfo_FavoriteCommentEdit::CommitValue() {
    if (m_cache == nullptr) return false;
    const FavoriteEntry* entry = m_cache->GetEntry(static_cast<size_t>(m_cache->GetCurrentIndex()));
    // An unchanged comment stops here and returns false, which means nothing to store and not a
    // failure.
    if (entry == nullptr || entry->comment == GetText()) return false;
    if (m_data != nullptr) {
        std::u16string stored;
        // The setting is written when it differs or cannot be read, which spares a needless write.
        // The cache is changed last, and its answer is the result.
        if (m_data->GetOptionW(kCommentEditFeature, stored) != S_OK || stored != GetText())
            m_data->SetOptionW(kCommentEditFeature, GetText());
    }
    return m_cache->SetCurrentComment(GetText());
}

// ---- The list ----------------------------------------------------------------------------

CListBox_FavoriteList::CListBox_FavoriteList(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                             const std::string& name, CFavoriteDataCache* cache)
    : CListBox(info, data, dialog, name), m_cache(cache), m_handler(MakeHandler(data, cache)) {}

// The display information holds a pointer to m_handler. As a base member it would be destroyed
// after the handler, so it is released here first.
CListBox_FavoriteList::~CListBox_FavoriteList() { m_dspInfo.reset(); }

bool CListBox_FavoriteList::Initialize(CToolTip* toolTip) {
    return InitializeWith(
        *this, std::make_unique<CDspInfo_SelectFavoriteList>(m_data, m_handler.get(), m_cache),
        toolTip);
}

void CListBox_FavoriteList::Update(BYTE flags, bool valueChanged) {
    CListBox::Update(flags, valueChanged);
    if (m_window == nullptr) return;
    InvalidateRect(m_window, nullptr, TRUE);
    // The scroll bar only when the rows do not all fit.
    RECT client{};
    // The row height stays 0 until SetItemHeights has measured it; leaving here also avoids
    // dividing by zero.
    if (m_rowHeight <= 0 || !GetClientRect(m_window, &client)) return;
    const LRESULT rows = SendMessageW(m_window, LB_GETCOUNT, 0, 0);
    // Counts whole rows: a client height of 100 with rows of 16 fits 6, so the bar appears from
    // the seventh entry on.
    const LONG fit = (client.bottom - client.top) / m_rowHeight;
    ShowScrollBar(m_window, SB_VERT, rows > fit ? TRUE : FALSE);
}

void CListBox_FavoriteList::UpdateValue() {
    if (m_dspInfo) {
        DWORD selection = m_dspInfo->GetSelection();
        // A selection beyond the options falls back to the first row.
        if (selection >= m_dspInfo->GetOptionCount()) selection = 0;
        SendDlgItemMessageW(m_dialog, m_controlId, LB_SETCURSEL, selection, 0);
    }
    ApplyState();
}

void CListBox_FavoriteList::SetItemHeights(HDC dc) {
    // Measured once and then kept, so later calls need no device context. If the measuring fails,
    // nothing is set and the next call tries again.
    if (m_rowHeight == 0) {
        TEXTMETRICW metrics{};
        if (dc == nullptr || !GetTextMetricsW(dc, &metrics)) return;
        // Three units are taken off before scaling from 96 dpi: a text height of 16 gives 13 at 96
        // dpi, and 13 * 120 / 96, rounded to 16, at 120 dpi.
        m_rowHeight = MulDiv(metrics.tmHeight - 3, GetDeviceCaps(dc, LOGPIXELSY), 96);
    }
    SendDlgItemMessageW(m_dialog, m_controlId, LB_SETITEMHEIGHT, 0, m_rowHeight);
}

// Gives the resource number of a row's icon. 0 means draw nothing and is returned without a cache,
// data or entry; a default favorite takes the number from its "*Bitmap:" attribute, and whatever
// fails on the way there ends at the user icon.
UINT CListBox_FavoriteList::IconNumber(DWORD row) {
    if (m_cache == nullptr || m_data == nullptr) return 0;
    const FavoriteEntry* entry = m_cache->GetEntry(row);
    if (entry == nullptr) return 0;
    CUICmd_Favorite& command = m_cache->GetCommand();
    // Both conditions count: an entry that merely bears a default favorite's name but did not come
    // from the store gets the user icon.
    if (entry->fromStore && command.IsDefaultFavorite(entry->name)) {
        std::string option;
        std::vector<std::string> values;
        if (!command.GetDefaultFavoriteOption(entry->name, option) ||
            m_data->GetOptionDDAttribute("FavoriteDefaultList", option, "*Bitmap:", values) !=
                S_OK ||
            values.empty())
            return kFavoriteUserIcon;
        // "RESDLL.LayoutRes.N" or a bare number: the number after the last dot.
        const std::string& value = values.front();
        const size_t dot = value.rfind('.');
        // "RESDLL.LayoutRes.210" leaves "210", and a plain "210" is taken whole.
        const std::string digits = dot == std::string::npos ? value : value.substr(dot + 1);
        UINT number = 0;
        for (char c : digits) {
            // The size is tested before the multiplication: at most 16777215 * 10 + 9 is formed,
            // which fits in 32 bits. A longer number or a character other than a digit gives the
            // user icon.
            if (c < '0' || c > '9' || number > 0xFFFFFFu) return kFavoriteUserIcon;
            number = number * 10 + static_cast<UINT>(c - '0');
        }
        // Also covers a value that ends in a dot, where no digits are left and the number stays 0.
        return number != 0 ? number : kFavoriteUserIcon;
    }
    return kFavoriteUserIcon;
}

void CListBox_FavoriteList::DrawStateIcon(DRAWITEMSTRUCT* item) {
    if (item == nullptr || m_data == nullptr) return;
    const UINT number = IconNumber(item->itemID);
    std::u16string libraries;
    if (number == 0 || !m_data->GetLayoutText("Layout", libraries)) return;
    HMODULE module =
        m_data->FindResourceModule(libraries, kFavoriteIconLibraryProbe, MAKEINTRESOURCEW(14));
    if (module == nullptr) return;
    const int width = GetSystemMetrics(SM_CXICON);
    const int height = GetSystemMetrics(SM_CYICON);
    // LR_SHARED leaves the icon to the system, so it must not be destroyed here, and repeated
    // drawing does not load it again.
    HANDLE icon = LoadImageW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(number),
                             IMAGE_ICON, width, height, LR_SHARED);
    if (icon == nullptr) return;
    DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top - 2, static_cast<HICON>(icon), width,
               height, 0, nullptr, DI_NORMAL);
}

void CListBox_FavoriteList::DrawItemText(DRAWITEMSTRUCT* item) {
    // For an empty list Windows may send the item number -1, which as an unsigned value fails this
    // range test.
    if (item == nullptr || !m_dspInfo || item->itemID >= m_dspInfo->GetOptionCount()) return;
    SetBkMode(item->hDC, TRANSPARENT);
    const std::u16string& text = m_dspInfo->GetOptionDisplayName(item->itemID);
    RECT rect = item->rcItem;
    rect.left = GetSystemMetrics(SM_CXSMICON) + 1;
    // DT_NOPREFIX draws an "&" in a favorite's name as it is instead of underlining the next
    // letter.
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | kTextVCenter | DT_NOPREFIX);
}

// ---- The name box ------------------------------------------------------------------------

CEditBox_SettingName::CEditBox_SettingName(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                           const std::string& name, CFavoriteDataCache* cache)
    : CEditBoxMBCS(info, data, dialog, name), m_cache(cache), m_handler(MakeHandler(data, cache)) {}

// Same order as in the list: the information goes before the handler it points to.
CEditBox_SettingName::~CEditBox_SettingName() { m_dspInfo.reset(); }

bool CEditBox_SettingName::Initialize(CToolTip* toolTip) {
    return InitializeWith(
        *this, std::make_unique<CDspInfo_FavoriteNameEdit>(m_data, m_handler.get(), m_cache),
        toolTip);
}

// The name as the cache holds it, against which typed text is compared and which replaces refused
// text. Empty when there is no current entry.
std::u16string CEditBox_SettingName::CurrentName() const {
    const FavoriteEntry* entry =
        m_cache != nullptr ? m_cache->GetEntry(static_cast<size_t>(m_cache->GetCurrentIndex()))
                           : nullptr;
    return entry != nullptr ? entry->name : std::u16string();
}

// Adds two demands to the base's test: the name must not be blank, and it must be one the
// favorites store can keep. A name used by another entry is not checked here, because it gets its
// own message.
bool CEditBox_SettingName::IsInRange(const std::u16string& text) {
    return CEditBox::IsInRange(text) && !IsBlankText(text) && IsStorableFavoriteName(text);
}

int CEditBox_SettingName::OnUpdate(CMsgInfo&) {
    std::u16string text = GetWindowText();
    // Overlong text is cut in the box before it reaches the display information, so both hold the
    // same string. The cache is not renamed while the user types, only on leaving the box or in
    // Validate.
    if (TruncateToByteLimit(text)) SetTextAndSelect(text);
    if (m_dspInfo) m_dspInfo->SetText(text);
    return 1;
}

void CEditBox_SettingName::ShowNameTaken(const std::u16string& name) {
    // The message takes the focus away from the box while it is open, so m_closing is set for
    // exactly that time. ShowRefused does the same.
    m_closing = true;
    CCstMessage_57 message(m_data, MessageContext(), m_dialog, kFavoritesFeature, name);
    message.Show();
    m_closing = false;
}

void CEditBox_SettingName::ShowRefused() {
    m_closing = true;
    ShowInputError();
    m_closing = false;
}

int CEditBox_SettingName::OnKillFocus(CMsgInfo& message) {
    // With the focus on OK nothing is checked or stored here; Validate then does both.
    if (!ShouldValidate(&message) || m_cache == nullptr || IsOkFocused()) return 1;
    const std::u16string text = GetWindowText();
    if (!IsInRange(text)) {
        // The current name is put back before the message appears, and the focus returns
        // afterwards, so the user goes on from a valid name.
        SetWindowTextW(m_window, CurrentName().c_str());
        ShowRefused();
        SetFocus(m_window);
        return 1;
    }
    // A taken name stays in the box, unlike a refused one, so that the user can amend it.
    if (m_cache->IsNameUsedByOther(text)) {
        ShowNameTaken(text);
        SetFocus(m_window);
        return 1;
    }
    // The refresh is posted only when the name differs and the cache has accepted the change.
    if (text != CurrentName() && m_cache->RenameCurrent(text)) message.PostRefresh();
    return 1;
}

// Called as the last check before the dialog's commit: true lets it go on, false keeps the user in
// the box after a message.
bool CEditBox_SettingName::Validate() {
    if (m_cache == nullptr) return true;
    // A box that is disabled or hidden cannot be corrected by the user, so it must not hold the
    // dialog back.
    if (m_dspInfo && m_dspInfo->GetState() != kDspStateNormal) return true;
    if (m_window != nullptr && (!IsWindowVisible(m_window) || !IsWindowEnabled(m_window)))
        return true;
    const std::u16string text = GetWindowText();
    if (IsInRange(text) && !m_cache->IsNameUsedByOther(text)) {
        // A name typed and confirmed with OK at once never left the box: it
        // is taken here, or the commit would store the old one.
        if (text != CurrentName()) m_cache->RenameCurrent(text);
        return true;
    }
    // Text in range can only have failed because another entry has the name. It is left to be
    // amended, while refused text is replaced by the current name.
    if (IsInRange(text)) {
        ShowNameTaken(text);
    } else {
        ShowRefused();
        SetTextAndSelect(CurrentName());
    }
    SetFocus(m_window);
    return false;
}

// ---- The comment box ---------------------------------------------------------------------

CEditBox_CommentEdit::CEditBox_CommentEdit(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                           const std::string& name, CFavoriteDataCache* cache)
    : CEditBoxMBCS(info, data, dialog, name), m_cache(cache), m_handler(MakeHandler(data, cache)) {}

CEditBox_CommentEdit::~CEditBox_CommentEdit() { m_dspInfo.reset(); }

bool CEditBox_CommentEdit::Initialize(CToolTip* toolTip) {
    return InitializeWith(
        *this, std::make_unique<CDspInfo_FavoriteCommentEdit>(m_data, m_handler.get(), m_cache),
        toolTip);
}

// Empty both for an entry without a comment and when there is no current entry.
std::u16string CEditBox_CommentEdit::CurrentComment() const {
    const FavoriteEntry* entry =
        m_cache != nullptr ? m_cache->GetEntry(static_cast<size_t>(m_cache->GetCurrentIndex()))
                           : nullptr;
    return entry != nullptr ? entry->comment : std::u16string();
}

int CEditBox_CommentEdit::OnUpdate(CMsgInfo&) {
    std::u16string text = GetWindowText();
    // Only the length is enforced while typing; the display information gets the text on leaving
    // the box or in Validate.
    if (TruncateToByteLimit(text)) SetTextAndSelect(text);
    return 1;
}

int CEditBox_CommentEdit::OnKillFocus(CMsgInfo& message) {
    if (!ShouldValidate(&message) || !m_dspInfo || IsOkFocused()) return 1;
    const std::u16string fallback = CurrentComment();
    const std::u16string text = GetWindowText();
    if (IsInRange(text)) {
        // The text has to be set first, since CommitValue compares the information's text with the
        // entry's comment. A refresh follows only when something was stored.
        m_dspInfo->SetText(text);
        if (m_dspInfo->CommitValue()) message.PostRefresh();
        return 1;
    }
    DisarmSpin();
    m_closing = true;
    ShowInputError();
    m_closing = false;
    // The stored comment returns after the message, so the refused text is still visible while the
    // message explains it.
    SetWindowTextW(m_window, fallback.c_str());
    SetFocus(m_window);
    return 1;
}

bool CEditBox_CommentEdit::Validate() {
    if (!m_dspInfo || m_dspInfo->GetState() != kDspStateNormal) return true;
    // As for the name, a box the user cannot reach does not block the dialog.
    if (m_window != nullptr && (!IsWindowVisible(m_window) || !IsWindowEnabled(m_window)))
        return true;
    const std::u16string text = GetWindowText();
    if (IsInRange(text)) {
        // As for the name: a comment confirmed with OK at once is kept.
        m_dspInfo->SetText(text);
        // The result is ignored because an unchanged comment also gives false, which is no reason
        // to refuse.
        m_dspInfo->CommitValue();
        return true;
    }
    m_closing = true;
    ShowInputError();
    m_closing = false;
    SetFocus(m_window);
    SetTextAndSelect(CurrentComment());
    return false;
}

// ---- The buttons -------------------------------------------------------------------------

CButton_FavoriteBase::CButton_FavoriteBase(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                           const std::string& name, const std::string& display,
                                           CFavoriteDataCache* cache)
    : CButton(info, data, dialog, name, display),
      m_cache(cache),
      m_handler(MakeHandler(data, cache)) {}

// The information goes first here too, which covers each button derived from this class.
CButton_FavoriteBase::~CButton_FavoriteBase() { m_dspInfo.reset(); }

bool CButton_FavoriteBase::Initialize(CToolTip* toolTip) {
    // The buttons have no display information class of their own: the feature is looked up in the
    // layout by the control's name.
    return InitializeWith(
        *this, CDspInfo::Create(m_data, LayoutFeatureOf(m_data, m_name), m_handler.get()), toolTip);
}

int CButton_FavoriteBase::OnCommand(CMsgInfo& message) {
    if (message.GetMessage() != WM_COMMAND || HIWORD(message.GetWParam()) != BN_CLICKED) return 0;
    // The derived OnClicked methods use m_cache without testing it and rely on this check. A click
    // without a cache does nothing but still counts as handled.
    if (m_cache != nullptr) OnClicked(message);
    return 1;
}

void CButton_FavoriteBase::UpdateValue() {
    // A disabled window that keeps the focus would leave the keyboard without effect, so the focus
    // moves to the next control before the base updates the button. This happens, for example,
    // when the entry reaches the end of the list and its move button is switched off.
    if (m_window != nullptr && GetDisplayState() == kShowDisabled && GetFocus() == m_window)
        SendMessageW(m_dialog, WM_NEXTDLGCTL, 0, 0);
    CButton::UpdateValue();
}

namespace {

// An entry that shares its name with another may not move until renamed.
bool MayMove(CFavoriteDataCache& cache) {
    // Without a current entry there is nothing to move, and the answer is false as well.
    const FavoriteEntry* entry = cache.GetEntry(static_cast<size_t>(cache.GetCurrentIndex()));
    return entry != nullptr && !cache.IsNameUsedByOther(entry->name);
}

}  // namespace

void CButton_FavoriteUp::OnClicked(CMsgInfo& message) {
    // A refused move leaves the order alone and puts the focus on the button; the refresh is
    // posted either way.
    if (!MayMove(*m_cache)) {
        SetFocus(m_window);
    } else {
        m_cache->MoveCurrentUp();
    }
    message.PostRefresh();
}

void CButton_FavoriteDown::OnClicked(CMsgInfo& message) {
    // The same condition as for moving up, so an entry with a shared name stays where it is in
    // both directions.
    if (!MayMove(*m_cache)) {
        SetFocus(m_window);
    } else {
        m_cache->MoveCurrentDown();
    }
    message.PostRefresh();
}

void CButton_FavoriteDelete::OnClicked(CMsgInfo& message) {
    const FavoriteEntry* entry = m_cache->GetEntry(static_cast<size_t>(m_cache->GetCurrentIndex()));
    if (entry != nullptr) {
        CCstMessage_36 question(m_data, LayoutString(m_data), m_dialog, "FavoriteDelete");
        // The name is handed over before the deletion; the entry pointer must not be used after
        // DeleteCurrent. An answer other than OK leaves the list unchanged.
        if (question.ShowEx(entry->name) == IDOK) m_cache->DeleteCurrent();
    }
    message.PostRefresh();
}

void GetFavoriteFileFilter(IDataMgr* data, std::u16string& description, std::u16string& pattern) {
    pattern = DisplayText(data, "FavoriteFileFilter");
    description = DisplayText(data, "FavoriteFileType");
    // Only the first "%s" is replaced: "Files (%s)" with the pattern "*.abc" becomes "Files
    // (*.abc)". A description without it is used as it is.
    const size_t at = description.find(u"%s");
    if (at != std::u16string::npos) description.replace(at, 2, pattern);
}

std::u16string GetFavoriteFileFolder(IDataMgr* data) {
    // Both the resource handler and the device model are needed to work out the folder; if one is
    // missing, the dialog is given an empty folder.
    if (data == nullptr || data->GetResourceHandler() == nullptr ||
        data->GetDeviceModelMgr() == nullptr)
        return {};
    return GetDefaultDataFolder(data->GetResourceHandler(),
                                data->GetDeviceModelMgr()->GetDescription(), kFavoriteFolderString);
}

void CButton_OpenFavoriteFileSave::OnClicked(CMsgInfo& message) {
    CCommSaveFileDlg dialog(m_window, m_data);
    dialog.SetFlags(kFavoriteSaveFlags);
    std::u16string description;
    std::u16string pattern;
    GetFavoriteFileFilter(m_data, description, pattern);
    dialog.AddFilter(description, pattern);
    dialog.SetInitialFolder(GetFavoriteFileFolder(m_data));
    dialog.SetTitle(DisplayText(m_data, "FavoriteFileSaveTitle"));
    std::u16string name;
    // The name comes from the setting that the name box's information keeps up to date. If it
    // cannot be read, an empty name goes into the file name proposal and the export.
    if (m_data == nullptr || m_data->GetOptionW(kNameEditFeature, name) != S_OK) name.clear();
    dialog.SetFileName(MakeFavoriteFileName(name));
    dialog.SetDefaultExtension(kFavoriteFileExtension);
    std::u16string folder;
    std::u16string file;
    // A cancelled dialog exports nothing. Folder and file are joined as they are, so the folder
    // has to end with its separator.
    if (dialog.Show(folder, file) && !folder.empty() && !file.empty()) {
        if (!m_cache->ExportCurrent(folder + file, name)) {
            // A file that could not be written is said so, rather than
            // leaving the user to believe the favourite was saved.
            CCstMessage_10 refused(m_data, LayoutString(m_data), m_dialog, &file);
            refused.ShowEx(kFavoriteUnwritableCaption, kFavoriteUnwritableText);
        }
    }
    message.PostRefresh();
}

void CButton_FavoriteFileRead::OnClicked(CMsgInfo& message) {
    CCommOpenFileDlg dialog(m_window, m_data);
    dialog.SetFlags(kFavoriteOpenFlags);
    std::u16string description;
    std::u16string pattern;
    GetFavoriteFileFilter(m_data, description, pattern);
    dialog.AddFilter(description, pattern);
    dialog.SetInitialFolder(GetFavoriteFileFolder(m_data));
    dialog.SetTitle(DisplayText(m_data, "FavoriteFileReadTitle"));
    // A refused file leads back to the file dialog so that another can be chosen. The loop ends
    // when the user cancels, when a file has been imported, or when an imported name is already
    // taken.
    for (;;) {
        std::u16string folder;
        std::u16string file;
        if (!dialog.Show(folder, file)) break;
        const std::u16string path = folder + file;
        // Holds the address of this pass's file name, so it is created anew each time after the
        // dialog has filled it in.
        CCstMessage_10 refused(m_data, LayoutString(m_data), m_dialog, &file);
        CFavoriteINIFileInfo check(path, m_data);
        // The model is checked before the import touches the cache. A refusal shows the reason the
        // check gives, or a general text when it gives none.
        if (!check.CheckModel()) {
            if (check.Problem().empty())
                refused.ShowEx(kFavoriteOtherModelCaption, kFavoriteOtherModelText);
            else
                refused.ShowWithReason(kFavoriteOtherModelCaption, kFavoriteRefusedText,
                                       check.Problem());
            continue;
        }
        IDataMgr* data = m_data;
        CFavoriteDataCache* cache = m_cache;
        HWND owner = m_dialog;
        std::u16string why;
        std::u16string leftOut;
        // The callback receives an entry by reference and may change it while its settings are
        // resolved against this printer, with the dialog as owner of any window. The two strings
        // report why a file was refused and which settings were left behind.
        const FavoriteImportResult result = m_cache->ImportFile(
            path,
            [data, cache, owner](FavoriteEntry& entry) {
                ResolveImportedFavorite(data, cache->GetCommand(), entry, owner);
            },
            &why, &leftOut);
        // Kept apart from the general refusal below, because this message names the settings at
        // fault.
        if (result == FavoriteImportResult::SettingsRefused) {
            CCstMessage_112(m_data, LayoutString(m_data), m_dialog).ShowNaming(why);
            continue;
        }
        if (result == FavoriteImportResult::Refused) {
            // A file of this printer that cannot be read whole adds nothing.
            if (why.empty())
                refused.ShowEx(kFavoriteUnreadableCaption, kFavoriteUnreadableText);
            else
                refused.ShowWithReason(kFavoriteUnreadableCaption, kFavoriteRefusedText, why);
            continue;
        }
        // An import that was made but leaves settings of the file behind
        // says which, before anything else is asked.
        if (!leftOut.empty())
            CCstMessage_112(m_data, LayoutString(m_data), m_dialog).ShowLeftOut(leftOut);
        if (result == FavoriteImportResult::NameTaken) {
            // The refresh is posted before the message, and the focus then goes to the name box so
            // that the user can rename the current entry. Hence the return: leaving the loop by
            // break would put the focus back on this button.
            message.PostRefresh();
            const FavoriteEntry* entry =
                m_cache->GetEntry(static_cast<size_t>(m_cache->GetCurrentIndex()));
            CCstMessage_57 taken(m_data, LayoutString(m_data), m_dialog, kFavoritesFeature,
                                 entry != nullptr ? entry->name : std::u16string());
            taken.Show();
            std::u16string library;
            UINT id = 0;
            if (GetLayoutResourceId(m_data, kNameBox, "Resource", library, id))
                SetFocus(GetDlgItem(m_dialog, static_cast<int>(id)));
            return;
        }
        break;
    }
    SetFocus(m_window);
    message.PostRefresh();
}

// ---- The builder -------------------------------------------------------------------------

CCtrlBase* CreateFavoriteEditControl(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                     HWND dialog, const std::string& display, void* context) {
    // These two controls work without a cache, so they are matched before the context is looked
    // at.
    if (name == "CMB_D058_SaveSettingName")
        return new (std::nothrow) CEditComboBox_Favoriate_PCLGWL(info, data, dialog, name);
    if (name == "EDT_D058_FavoriteCommentSave")
        return new (std::nothrow) CEditBox_CommentSave(info, data, dialog, name);
    // The context arrives untyped, so the caller must pass a CFavoriteDataCache or null. The cache
    // is borrowed by the controls and has to outlive them.
    auto* cache = static_cast<CFavoriteDataCache*>(context);
    // Names without "_D048_" leave early. Null means that no control was made here, be it for an
    // unknown name, a missing cache or, through nothrow, a lack of memory.
    if (cache == nullptr || name.find("_D048_") == std::string::npos) return nullptr;
    if (name == "TV_D048_FavoriteTreeView")
        return new (std::nothrow) CTreeView_Favorite(info, data, dialog, name, cache);
    if (name == "LST_D048_FavoriteList")
        return new (std::nothrow) CListBox_FavoriteList(info, data, dialog, name, cache);
    if (name == kNameBox)
        return new (std::nothrow) CEditBox_SettingName(info, data, dialog, name, cache);
    if (name == "EDT_D048_FavoriteCommentEdit")
        return new (std::nothrow) CEditBox_CommentEdit(info, data, dialog, name, cache);
    if (name == "BTN_D048_FavoriteUp")
        return new (std::nothrow) CButton_FavoriteUp(info, data, dialog, name, display, cache);
    if (name == "BTN_D048_FavoriteDown")
        return new (std::nothrow) CButton_FavoriteDown(info, data, dialog, name, display, cache);
    if (name == "BTN_D048_FavoriteDelete")
        return new (std::nothrow) CButton_FavoriteDelete(info, data, dialog, name, display, cache);
    if (name == "BTN_D048_FavoriteFileRead")
        return new (std::nothrow)
            CButton_FavoriteFileRead(info, data, dialog, name, display, cache);
    if (name == "BTN_D048_FavoriteFileSave")
        return new (std::nothrow)
            CButton_OpenFavoriteFileSave(info, data, dialog, name, display, cache);
    return nullptr;
}

}  // namespace Zqpf
