/*
 * Builds pop-up menus from the layout, shows them and sends the chosen command number back to the
 * entry that owns it. Building an entry fills its item records and moves its next number past the
 * last one used; the parent starts the following entry from there. TrackAndDispatch then inserts
 * all entries into a fresh popup, waits for the choice and passes the number down through
 * OnMenuCommand until an entry claims it. The item records point into strings held by the entries,
 * so those strings must stay unchanged in place until insertion.
 */
#include "ui/controls/ctrl_menu.h"

#include <stdexcept>

#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/sysmetrics.h"
#include "ui/controls/ctr_creator.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr UINT kMaskLine = MIIM_STATE | MIIM_ID | MIIM_TYPE;
constexpr UINT kMaskSubmenu = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
// These values are compared with both feature display states and option states, so the two must
// share one numbering.
constexpr LONG kDisplayCurrent = 5;
constexpr LONG kDisplayDisabled = 6;
constexpr LONG kDisplayHidden = 7;
// A menu of more entries than this is cut: command numbers are 16 bits and
// a runaway layout must not wrap them onto earlier entries.
constexpr WORD kLastCommandId = 0xFFF0;

std::vector<std::string> LayoutChildren(IDataMgr* data, const std::string& name) {
    std::vector<std::string> children;
    if (data == nullptr) return children;
    try {
        data->EnumLayout(name, children, true);
    } catch (const std::invalid_argument&) {
        // Drops whatever was collected before the failure, so a menu is not built from half a
        // list.
        children.clear();
    }
    return children;
}

LONG LayoutKind(IDataMgr* data, const std::string& name) {
    try {
        return data != nullptr ? data->GetLayoutTypeID(name) : 0;
    } catch (const std::invalid_argument&) {
        return 0;
    }
}

int TextWidth(HDC dc, const std::u16string& text) {
    RECT rect{};
    // DT_CALCRECT measures the text into the rectangle without drawing it.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE | DT_CALCRECT);
    return rect.right - rect.left;
}

}  // namespace

// ---- CMenuEntry ---------------------------------------------------------------------

CMenuEntry::CMenuEntry(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                       WORD firstId)
    : CCtrlBase(info, data, dialog, name, 0), m_firstId(firstId), m_nextId(firstId) {
    // Building is left to the caller, since BuildItem is pure virtual and a constructor cannot
    // reach the derived version. Until then first and next number are equal: the entry owns no
    // numbers.
    CCtrlBase::Initialize(nullptr);
    GetChangeFlags();
    if (m_dspInfo) m_dspInfo->UpdateValue();
}

CMenuEntry::~CMenuEntry() = default;

bool CMenuEntry::InsertItems(HMENU menu) {
    bool inserted = false;
    // TRUE makes the number a position, not an identifier to insert before. Numbers rise by one
    // per line, so each position lies at or past the end and the line is appended: number 5 in an
    // empty popup becomes its first line. The result is that of the last insertion, and false for
    // an entry without items.
    for (const auto& item : m_items) inserted = InsertMenuItemW(menu, item->wID, TRUE, item.get());
    return inserted;
}

void CMenuEntry::AddItem(UINT mask, UINT type, UINT state, char16_t* text) {
    // Past the limit the line is dropped silently and the next number stays put.
    if (m_nextId >= kLastCommandId) return;
    // make_unique zeroes the record, which the |= below relies on.
    auto item = std::make_unique<MENUITEMINFOW>();
    item->cbSize = sizeof(MENUITEMINFOW);
    item->fMask |= mask;
    item->fState |= state;
    item->fType = type;
    // Just the pointer is stored; the caller keeps the text alive and unmoved. Separators pass
    // null.
    item->dwTypeData = text;
    item->wID = m_nextId;
    m_items.push_back(std::move(item));
    // Separators use up a number as well.
    ++m_nextId;
}

LONG CMenuEntry::EntryState() { return LayoutFeature().empty() ? kShowNormal : GetDisplayState(); }

UINT CMenuEntry::GetMenuState(LONG displayState) {
    if (displayState == kDisplayDisabled) return MFS_GRAYED;
    if (displayState == kDisplayCurrent) return MFS_CHECKED;
    // Any other state leaves the line enabled and unchecked, so picking it goes on to the
    // constraint check.
    return 0;
}

bool CMenuEntry::PadToWidth(HWND window, int width) {
    // False tells ShowBelow to try the next entry; true ends its search, even when nothing could
    // be padded.
    if (m_items.empty()) return false;
    MENUITEMINFOW& first = *m_items.front();
    if (first.dwTypeData == nullptr) return true;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    HDC dc = GetDC(window);
    if (dc == nullptr) return true;
    HFONT font = nullptr;
    // If the menu font cannot be had, the text is measured in the font already selected in the
    // device context.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        font = CreateFontIndirectW(&metrics.lfMenuFont);
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    // For a 200-pixel window and a check mark 15 wide, 125 remain. Text 60 wide and spaces 4 wide
    // then give 65 / 4, or 16 added spaces.
    const int available = width - 5 * GetSystemMetrics(SM_CXMENUCHECK);
    // The padded copy lives in a member because the item record points into it until insertion.
    m_padded = first.dwTypeData;
    const int space = TextWidth(dc, u" ");
    const int text = TextWidth(dc, m_padded);
    if (available >= text && space > 0) {
        m_padded.append(static_cast<size_t>((available - text) / space), u' ');
        first.dwTypeData = m_padded.data();
    }
    // The font must be out of the device context before it is deleted.
    if (previous != nullptr) SelectObject(dc, previous);
    if (font != nullptr) DeleteObject(font);
    ReleaseDC(window, dc);
    return true;
}

// ---- CMenu --------------------------------------------------------------------------

CMenu::~CMenu() { DeleteEntries(); }

void CMenu::Build() {
    // A hidden menu adds no line and takes no numbers, so its parent treats it as unused.
    if (EntryState() == kDisplayHidden) return;
    // Runs first so that the line opening the submenu gets the first number and the entries
    // follow: a submenu starting at 4 has its line at 4 and its entries from 5.
    BuildItem();
    CreateEntries();
}

void CMenu::BuildItem() {
    m_menuText = GetMenuText();
    AddItem(kMaskSubmenu, MFT_STRING, GetMenuState(EntryState()), m_menuText.data());
}

std::u16string CMenu::GetMenuText() {
    if (m_dspInfo && !m_dspInfo->GetFeatureName().empty()) return TranslateText(GetFeatureText());
    std::u16string library;
    UINT id = 0;
    std::u16string text;
    if (m_data != nullptr && GetLayoutResourceId(m_data, m_name, "Name", library, id) &&
        m_data->LoadResourceString(library, id, text))
        return TranslateText(text);
    return std::u16string();
}

void CMenu::CreateEntries() {
    CCtrCreator creator(m_info, m_data);
    // True while no entry with lines has come since the start or the last separator; a separator
    // is skipped in that state.
    bool noSeparatorYet = true;
    WORD beforeLast = m_nextId;
    for (const std::string& child : LayoutChildren(m_data, m_name)) {
        const LONG kind = LayoutKind(m_data, child);
        if (kind == kKindMenuSeparator && noSeparatorYet) continue;
        CMenuEntry* entry = creator.CreateMenu(m_dialog, kind, child, m_nextId);
        if (entry == nullptr) continue;
        // An entry whose lines are all hidden took no numbers. It must not count, or the
        // separators on both sides of it would stand next to each other.
        const bool used = entry->GetNextCommandID() != entry->GetFirstCommandID();
        if (kind == kKindMenuSeparator) {
            noSeparatorYet = true;
        } else if (used) {
            noSeparatorYet = false;
        }
        // Remembers where the entry being added began, so its number can be taken back if it turns
        // out to be a closing separator.
        beforeLast = m_nextId;
        m_nextId = entry->GetNextCommandID();
        AddEntry(entry);
    }
    // A separator left as the last entry is removed and its number freed: if it took 7, the next
    // number goes from 8 back to 7.
    if (!m_entries.empty() && dynamic_cast<CMenuSeparator*>(m_entries.back().get()) != nullptr) {
        m_entries.pop_back();
        m_nextId = beforeLast;
    }
}

void CMenu::DeleteEntries() { m_entries.clear(); }

void CMenu::AddEntry(CMenuEntry* entry) {
    // Takes ownership of the raw pointer, so callers must not delete the entry.
    if (entry != nullptr) m_entries.emplace_back(entry);
}

bool CMenu::InsertItems(HMENU menu) {
    if (m_items.empty()) return false;
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr) return false;
    for (const auto& entry : m_entries) entry->InsertItems(popup);
    // Once the insertion succeeds, the popup belongs to the parent menu and is destroyed with it;
    // after a failure it has to be destroyed here.
    m_items.front()->hSubMenu = popup;
    if (!InsertMenuItemW(menu, m_items.front()->wID, TRUE, m_items.front().get())) {
        DestroyMenu(popup);
        m_items.front()->hSubMenu = nullptr;
        return false;
    }
    return true;
}

bool CMenu::OnMenuCommand(WORD id) {
    // Replaces the base range check: a choice must reach the entry inside, and the submenu's own
    // line is not claimed.
    for (const auto& entry : m_entries)
        if (entry->OnMenuCommand(id)) return true;
    return false;
}

bool CMenu::TrackAndDispatch(POINT point) {
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr) return false;
    // The entries go straight into the popup; this menu's own line from BuildItem is not shown.
    for (const auto& entry : m_entries) entry->InsertItems(popup);
    const BOOL chosen =
        TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, point.x, point.y, 0, m_dialog, nullptr);
    bool handled = false;
    if (chosen > 0 && chosen <= 0xFFFF) handled = OnMenuCommand(static_cast<WORD>(chosen));
    // Also destroys the submenus attached to the popup.
    DestroyMenu(popup);
    return handled;
}

bool CMenu::ShowBelow(HWND window) {
    RECT rect{};
    if (window == nullptr || !GetWindowRect(window, &rect)) return false;
    // A menu without text has its first line padded towards the window's width. This must precede
    // TrackAndDispatch, which hands the texts to Windows.
    if (m_menuText.empty()) {
        for (const auto& entry : m_entries)
            if (entry->PadToWidth(window, rect.right - rect.left)) break;
    }
    return TrackAndDispatch(POINT{rect.left, rect.bottom});
}

// ---- CContextMenu -------------------------------------------------------------------

void CContextMenu::CreateEntries() {
    // Tracks just the entry added last, so a leading or closing separator stays. The flag is
    // unchanged when a second separator is skipped, so a run of three still gives one.
    bool afterSeparator = false;
    for (const std::string& child : LayoutChildren(m_data, m_name)) {
        const LONG kind = LayoutKind(m_data, child);
        CMenuEntry* entry = nullptr;
        if (kind == kKindMenuItem) {
            std::string feature;
            try {
                if (m_data != nullptr) m_data->GetLayoutFeature(child, feature);
            } catch (const std::invalid_argument&) {
                feature.clear();
            }
            // The feature name picks the class, and with it what a choice does. Kinds other than
            // items and separators add nothing.
            if (feature == "Help" || feature == "ContextHelp") {
                entry = new (std::nothrow)
                    CMenuActionHelp(m_info, m_data, m_dialog, child, m_nextId, m_helpTopic);
            } else if (feature == "OpenVersions") {
                entry = new (std::nothrow)
                    CMenuAction_OpenVersions(m_info, m_data, m_dialog, child, m_nextId);
            } else {
                entry = new (std::nothrow) CMenuAction(m_info, m_data, m_dialog, child, m_nextId);
            }
        } else if (kind == kKindMenuSeparator && !afterSeparator) {
            entry = new (std::nothrow) CMenuSeparator(m_info, m_data, m_dialog, child, m_nextId);
        }
        // Covers skipped children and a failed allocation, since new (std::nothrow) gives null.
        if (entry == nullptr) continue;
        afterSeparator = kind == kKindMenuSeparator;
        entry->Build();
        // Read after Build, which is what moves the entry's next number.
        m_nextId = entry->GetNextCommandID();
        AddEntry(entry);
    }
}

// ---- CMenuItems ---------------------------------------------------------------------

std::u16string CMenuItems::GetItemText(DWORD index) {
    return m_dspInfo ? TranslateText(m_dspInfo->GetOptionDisplayName(index)) : std::u16string();
}

void CMenuItems::BuildItem() {
    if (!m_dspInfo) return;
    // Without permission every shown option except the current one is grayed; the current one
    // keeps its check mark.
    const bool permitted = m_info == nullptr || m_info->HasPermission();
    const bool featureDisabled = GetDisplayState() == kDisplayDisabled;
    const DWORD count = m_dspInfo->GetOptionCount();
    for (DWORD i = 0; i < count; ++i) {
        const LONG own = m_dspInfo->GetOptionState(i);
        if (own == kDisplayHidden) continue;
        LONG state = kDisplayDisabled;
        if (i == m_dspInfo->GetSelection()) {
            state = kDisplayCurrent;
        } else if (permitted) {
            state = own;
        }
        UINT flags = GetMenuState(state);
        // Added to the flags rather than replacing them, so a disabled feature still shows which
        // option is current.
        if (featureDisabled) flags |= MFS_GRAYED;
        // The container is a deque because its push_back does not move existing strings. In a
        // vector, growth could move short strings and leave earlier items with dangling pointers.
        m_texts.push_back(GetItemText(i));
        AddItem(kMaskLine, MFT_STRING, flags, m_texts.back().data());
        // The extra line takes a number too, so a class that adds separators must also override
        // GetDisplayIndex to count them out.
        if (HasSeparatorAfter(i)) AddItem(kMaskLine, MFT_SEPARATOR, 0, nullptr);
    }
}

bool CMenuItems::OnMenuCommand(WORD id) {
    if (id < m_firstId || id >= m_nextId) return false;
    // From here on the result is true even when nothing is picked: the number belongs to this
    // entry, and the search should end.
    if (!m_dspInfo) return true;
    // With first number 10, options 0 to 3 and option 1 hidden, the lines are 10 to 12; number 11
    // gives position 1, which is option 2.
    const DWORD position = GetDisplayIndex(id);
    // A number past the option lines (a separator a kind adds) picks none.
    if (position >= m_dspInfo->CountShownBefore(m_dspInfo->GetOptionCount())) return true;
    // Worked out before the change, because the change may alter which options are hidden and so
    // what the position means.
    const DWORD option = m_dspInfo->ShownToOptionIndex(position);
    CCstMessageCreator creator(m_data, MessageContextOf(m_data), m_dialog);
    // Takes the position among the shown options, as in the list box, not the option index.
    m_dspInfo->OnUserSelect(&creator, position);
    // The current option after the checked change: a refusal leaves it.
    m_dspInfo->UpdateValue();
    if (m_dspInfo->GetSelection() == option) OnOptionSelected(option);
    return true;
}

// ---- CMenuAction --------------------------------------------------------------------

void CMenuAction::BuildItem() {
    // Must be set before the text is fetched, because the suffix is part of the title.
    if (HasOpenAction()) SetTitleSuffixID(kTitleSuffixOpens);
    m_itemText = GetItemText();
    AddItem(kMaskLine, MFT_STRING, GetItemState(), m_itemText.data());
}

bool CMenuAction::OnMenuCommand(WORD id) {
    if (id < m_firstId || id >= m_nextId) return false;
    std::vector<std::string> action;
    const std::string feature = GetFeatureName();
    // The action needs at least two values, the word OpenDialog and the dialog to open. With
    // anything else the choice does nothing but still counts as handled.
    if (m_data != nullptr && !feature.empty() &&
        m_data->GetFeatureDDAttribute(feature, "*Action:", action) == S_OK && action.size() >= 2 &&
        action[0] == "OpenDialog")
        OpenDialog(action[1]);
    return true;
}

bool CMenuActionHelp::OnMenuCommand(WORD id) {
    if (id < m_firstId || id >= m_nextId) return false;
    // Shows the topic given at construction and does not look at the feature's action.
    ShowHelpTopic(m_helpTopic);
    return true;
}

const std::u16string& CMenuAction_OpenVersions::GetTitleText() {
    // Done on every call, because BuildItem may have set the "opens" suffix just before asking for
    // the text.
    SetTitleSuffixID(0);
    return CCtrlBase::GetTitleText();
}

// ---- CMenuSeparator -----------------------------------------------------------------

void CMenuSeparator::BuildItem() { AddItem(kMaskLine, MFT_SEPARATOR, 0, nullptr); }

}  // namespace Zqpf
