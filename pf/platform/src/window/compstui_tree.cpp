// The common property-sheet UI's standard tree-view page.  The caller's
// OPTITEM array is read in place on every refresh; the page keeps only the
// tree's item handles and which item is selected.
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dlgtemplate.h"
#include "platform/automation.h"
#include "platform/compstui.h"
#include "platform/controls.h"
#include "ui_internal.h"

namespace {

// State behind one tree page, created by PfCreateTreeViewPage and freed by PageCallback on
// release. The record is a shallow copy: the items and their strings stay the caller's and must
// outlive the page.
struct TreePage {
    COMPROPSHEETUI record{};
    std::u16string title;
    std::vector<std::uint8_t> bytes;
    pfwin::InMemoryTemplate memory;
    HWND window = nullptr;
    HWND tree = nullptr;
    HWND push = nullptr;
    HWND combo = nullptr;
    HWND edit = nullptr;
    HWND updown = nullptr;
    HWND extCheck = nullptr;
    HWND extPush = nullptr;
    // The push button's template position in page coordinates, kept so that ShowEditors can undo a
    // resize.
    RECT pushRect{};
    std::vector<HTREEITEM> handles;  // by item index; null when not shown
    std::vector<int> comboParams;    // combo row -> parameter index
    int current = -1;
    // Set while the code itself changes the controls, so that the notifications this raises are
    // not taken for user input. Users save and restore the old value, which keeps nested use
    // correct.
    bool filling = false;
    // Owner callbacks now on the stack. A call starts while this is 0 to 16, so the seventeenth
    // nested call still runs and the eighteenth is refused.
    int depth = 0;
};

constexpr std::int16_t kPageWidth = 252;
constexpr std::int16_t kPageHeight = 218;

// The value editors share the spot at y 174 and the two extension controls the one at y 194, since
// one editor and one extension suffice per item. They lack WS_VISIBLE and stay hidden until
// ShowEditors picks them. The combo's height of 100 includes its drop-down list.
std::vector<std::uint8_t> PageTemplate() {
    pfdlg::Template t;
    t.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
    t.cx = kPageWidth;
    t.cy = kPageHeight;
    t.points = 8;
    t.name = u"DP_STD_TREEVIEWPAGE";
    auto add = [&t](const char16_t* cls, int id, DWORD style, std::int16_t x, std::int16_t y,
                    std::int16_t cx, std::int16_t cy, const char16_t* name) {
        pfdlg::Item item;
        item.className = cls;
        item.id = static_cast<std::uint32_t>(id);
        item.style = style | WS_CHILD;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.name = name;
        t.items.push_back(item);
    };
    add(WC_TREEVIEWW, kTreePageTreeId,
        WS_VISIBLE | WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
            TVS_SHOWSELALWAYS,
        7, 7, 238, 160, u"TreeView");
    add(WC_BUTTONW, kTreePagePushId, WS_TABSTOP | BS_PUSHBUTTON, 7, 174, 50, 14, u"TreePush");
    add(u"ComboBox", kTreePageComboId, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 7, 174, 150, 100,
        u"TreeCombo");
    add(WC_EDITW, kTreePageEditId, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 174, 60, 12,
        u"TreeEdit");
    add(UPDOWN_CLASSW, kTreePageUpDownId, UDS_ALIGNRIGHT, 67, 174, 10, 12, u"TreeUpDown");
    add(WC_BUTTONW, kTreePageExtCheckId, WS_TABSTOP | BS_AUTOCHECKBOX, 7, 194, 200, 10,
        u"TreeExtCheck");
    add(WC_BUTTONW, kTreePageExtPushId, WS_TABSTOP | BS_PUSHBUTTON, 7, 194, 100, 14,
        u"TreeExtPush");
    std::vector<std::uint8_t> out;
    pfdlg::WriteTemplate(t, out);
    return out;
}

// Null before WM_INITDIALOG has stored the pointer and again after WM_DESTROY; TreePageProc
// ignores messages in both phases.
TreePage* PageOf(HWND window) {
    return reinterpret_cast<TreePage*>(GetWindowLongPtrW(window, DWLP_USER));
}

// A null item array counts as empty, so loops over the count never touch it.
int ItemCount(const TreePage& page) {
    return page.record.pOptItem != nullptr ? page.record.cOptItem : 0;
}

// Answers null for -1, which lets callers pass page.current without first testing for a selection.
OPTITEM* ItemAt(TreePage& page, int index) {
    if (index < 0 || index >= ItemCount(page)) return nullptr;
    return &page.record.pOptItem[index];
}

// The option type's parameters, or none when the record cannot hold them.
const OPTPARAM* Param(const OPTITEM& item, int index) {
    const OPTTYPE* type = item.pOptType;
    if (type == nullptr || type->pOptParam == nullptr || index < 0 || index >= type->Count)
        return nullptr;
    return &type->pOptParam[index];
}

std::u16string Wide(LPCWSTR text) { return text != nullptr ? std::u16string(text) : u""; }

std::u16string Number(LONG value) {
    const std::string digits = std::to_string(value);
    // Digits and the minus sign are ASCII, so widening byte by byte is enough.
    return std::u16string(digits.begin(), digits.end());
}

// Builds the label from the name and current value. An up-down item named Copies with Sel 3 and
// the unit "pcs" in parameter 0 reads "Copies: 3 pcs". A list item shows the text of parameter
// Sel, or just its name when Sel is out of range.
std::u16string ItemText(const OPTITEM& item) {
    std::u16string text = Wide(item.pName);
    const OPTTYPE* type = item.pOptType;
    if (type == nullptr) return text;
    if (type->Type == TVOT_COMBOBOX || type->Type == TVOT_LISTBOX) {
        if (const OPTPARAM* p = Param(item, item.Sel)) text += u": " + Wide(p->pData);
    } else if (type->Type == TVOT_UDARROW) {
        text += u": " + Number(item.Sel);
        if (const OPTPARAM* unit = Param(item, 0);
            unit != nullptr && unit->pData != nullptr && unit->pData[0] != 0)
            text += u" " + Wide(unit->pData);
    }
    return text;
}

void HideEditors(TreePage& page) {
    for (HWND w : {page.combo, page.edit, page.updown, page.extCheck, page.extPush})
        if (w != nullptr) ShowWindow(w, SW_HIDE);
    if (page.push != nullptr) ShowWindow(page.push, SW_HIDE);
}

// Shows the editors of the selected item, with its current state.
void ShowEditors(TreePage& page) {
    // Hiding the edit or moving the up-down can send messages that would otherwise reach
    // CommitEdit or ChangeSel, so they are muted for the whole refresh.
    const bool wasFilling = page.filling;
    page.filling = true;
    HideEditors(page);
    const OPTITEM* item = ItemAt(page, page.current);
    if (item == nullptr || (item->Flags & OPTIF_HIDE) != 0) {
        page.filling = wasFilling;
        return;
    }
    const bool enabled = (item->Flags & OPTIF_DISABLED) == 0;
    // 0xFF stands for an item without an option type. It matches no editor below, yet the item can
    // still show its extension control.
    const BYTE type = item->pOptType != nullptr ? item->pOptType->Type : 0xFF;
    if (type == TVOT_COMBOBOX || type == TVOT_LISTBOX) {
        SendMessageW(page.combo, CB_RESETCONTENT, 0, 0);
        page.comboParams.clear();
        // Stays -1 when the selected parameter is hidden or out of range, and CB_SETCURSEL with -1
        // leaves the combo without a selection.
        int selectedRow = -1;
        for (int i = 0; i < item->pOptType->Count; ++i) {
            const OPTPARAM* p = Param(*item, i);
            if (p == nullptr || (p->Flags & OPTPF_HIDE) != 0) continue;
            // Rows and parameter indexes differ once a parameter is hidden. With parameters 0, 1,
            // 2 and 1 hidden, comboParams is {0, 2}, so a Sel of 2 selects row 1.
            if (i == item->Sel) selectedRow = static_cast<int>(page.comboParams.size());
            page.comboParams.push_back(i);
            const std::u16string text = Wide(p->pData);
            SendMessageW(page.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        SendMessageW(page.combo, CB_SETCURSEL, static_cast<WPARAM>(selectedRow), 0);
        EnableWindow(page.combo, enabled);
        ShowWindow(page.combo, SW_SHOWNA);
    } else if (type == TVOT_UDARROW) {
        const OPTPARAM* range = Param(*item, 1);
        // Parameter 1 holds the range, low in IconID and high in lParam. The cast to LONG brings
        // back the sign of a negative low bound stored in the unsigned field.
        const LONG low = range != nullptr ? static_cast<LONG>(range->IconID) : 0;
        const LONG high = range != nullptr ? static_cast<LONG>(range->lParam) : 0;
        SendMessageW(page.updown, UDM_SETRANGE32, static_cast<WPARAM>(low), high);
        SendMessageW(page.updown, UDM_SETPOS32, 0, item->Sel);
        const std::u16string text = Number(item->Sel);
        // The up-down was created without UDS_SETBUDDYINT, so it does not write its position into
        // the edit; the text has to be set here.
        SetWindowTextW(page.edit, text.c_str());
        EnableWindow(page.edit, enabled);
        EnableWindow(page.updown, enabled);
        ShowWindow(page.edit, SW_SHOWNA);
        ShowWindow(page.updown, SW_SHOWNA);
    } else if (type == TVOT_PUSHBUTTON) {
        // Back to its own size first; the show that follows is where a
        // subclass may widen it.
        SetWindowPos(page.push, nullptr, page.pushRect.left, page.pushRect.top,
                     page.pushRect.right - page.pushRect.left,
                     page.pushRect.bottom - page.pushRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowTextW(page.push, item->pName != nullptr ? item->pName : u"");
        EnableWindow(page.push, enabled);
        SetWindowPos(page.push, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    // The Windows header keeps pExtChkBox and pExtPush in one union, so this null test covers both
    // kinds, and OPTIF_EXT_IS_EXTPUSH tells which one it is.
    if (item->pExtChkBox != nullptr && (item->Flags & OPTIF_EXT_HIDE) == 0) {
        // Disabling the item disables its extension too, whatever the extension's own flag says.
        const bool extEnabled = enabled && (item->Flags & OPTIF_EXT_DISABLED) == 0;
        if ((item->Flags & OPTIF_EXT_IS_EXTPUSH) != 0) {
            SetWindowTextW(page.extPush,
                           item->pExtPush->pTitle != nullptr ? item->pExtPush->pTitle : u"");
            EnableWindow(page.extPush, extEnabled);
            ShowWindow(page.extPush, SW_SHOWNA);
        } else {
            SetWindowTextW(page.extCheck,
                           item->pExtChkBox->pTitle != nullptr ? item->pExtChkBox->pTitle : u"");
            SendMessageW(page.extCheck, BM_SETCHECK,
                         (item->Flags & OPTIF_ECB_CHECKED) != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
            EnableWindow(page.extCheck, extEnabled);
            ShowWindow(page.extCheck, SW_SHOWNA);
        }
    }
    page.filling = wasFilling;
}

// Fills the tree from the items as they stand: hidden items and everything
// below them are left out; every item's OPTIF_CHANGED is cleared.
void Rebuild(TreePage& page) {
    // Emptying and refilling the tree moves its caret. Without the flag OnFocusMoved would
    // overwrite page.current, which is needed at the end to restore the selection, and would call
    // the owner.
    const bool wasFilling = page.filling;
    page.filling = true;
    SendMessageW(page.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    const int count = ItemCount(page);
    page.handles.assign(static_cast<size_t>(count), nullptr);
    // A stack of the shown ancestors. For levels 0, 1, 1 the second level 1 item pops the first
    // and goes under the level 0 item. An item that skips a level hangs from the nearest shown
    // ancestor.
    std::vector<std::pair<int, HTREEITEM>> parents;  // level, tree item
    // Level of the hidden item whose subtree is being skipped, INT_MAX for none. If an item at
    // level 1 is hidden, following items at level 2 or deeper are skipped; the next one at level 1
    // or above ends the skip and is judged by its own flag.
    int hiddenLevel = INT_MAX;
    std::vector<HTREEITEM> expand;
    for (int i = 0; i < count; ++i) {
        OPTITEM& item = page.record.pOptItem[i];
        item.Flags &= ~OPTIF_CHANGED;
        const int level = item.Level;
        if (level > hiddenLevel) continue;
        hiddenLevel = INT_MAX;
        if ((item.Flags & OPTIF_HIDE) != 0) {
            hiddenLevel = level;
            continue;
        }
        while (!parents.empty() && parents.back().first >= level) parents.pop_back();
        std::u16string text = ItemText(item);
        TVINSERTSTRUCTW insert{};
        insert.hParent = parents.empty() ? TVI_ROOT : parents.back().second;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = text.data();
        // Stores the item's index with the tree node. The page itself finds items through
        // page.handles instead.
        insert.item.lParam = i;
        auto handle = reinterpret_cast<HTREEITEM>(
            SendMessageW(page.tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        // A failed insert leaves the null in handles and is not pushed as a parent, so its
        // children attach one ancestor higher.
        if (handle == nullptr) continue;
        page.handles[static_cast<size_t>(i)] = handle;
        if ((item.Flags & OPTIF_COLLAPSE) == 0) expand.push_back(handle);
        parents.emplace_back(level, handle);
    }
    // Done after all inserts, because a node without children yet cannot be expanded.
    for (HTREEITEM handle : expand)
        SendMessageW(page.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(handle));
    // Selecting while filling is set brings back the caret without a SETFOCUS callback. If the
    // item has become hidden or the index no longer fits, the selection is dropped and ShowEditors
    // hides all editors.
    if (page.current >= 0 && page.current < count && page.handles[page.current] != nullptr)
        SendMessageW(page.tree, TVM_SELECTITEM, TVGN_CARET,
                     reinterpret_cast<LPARAM>(page.handles[page.current]));
    else
        page.current = -1;
    page.filling = wasFilling;
    ShowEditors(page);
}

// Indexed by the numeric reason code, so the order of the names must follow the CPSUICB_REASON
// values.
const char* ReasonName(WORD reason) {
    static const char* const names[] = {"SEL_CHANGED", "PUSHBUTTON",       "ECB_CHANGED",
                                        "DLGPROC",     "UNDO_CHANGES",     "EXTPUSH",
                                        "APPLYNOW",    "OPTITEM_SETFOCUS", "ITEMS_REVERTED",
                                        "ABOUT",       "SETACTIVE",        "KILLACTIVE"};
    return reason < 12 ? names[reason] : "reason";
}

// Reports an event on the current item to the owner and acts on the answer. Two answers cause a
// full rebuild here, editors included, so callers test for the same two before refreshing anything
// themselves. Without a callback function the answer is CPSUICB_ACTION_NONE.
LONG Callback(TreePage& page, WORD reason, LONG oldSel = 0) {
    if (page.record.pfnCallBack == nullptr) return CPSUICB_ACTION_NONE;
    // A callback that makes the page call back again (a dialog, a page that
    // notifies itself) is bounded.
    if (page.depth > 16) {
        pfui::Fail("compstui: callbacks nested too deeply on the tree page");
        return CPSUICB_ACTION_NONE;
    }
    CPSUICBPARAM param{};
    param.cbSize = sizeof(param);
    param.Reason = reason;
    param.hDlg = page.window;
    param.pOptItem = page.record.pOptItem;
    param.cOptItem = static_cast<WORD>(ItemCount(page));
    // Null when nothing is selected, which can happen for SETACTIVE and APPLYNOW.
    param.pCurItem = ItemAt(page, page.current);
    param.OldSel = oldSel;
    param.UserData = page.record.UserData;
    ++page.depth;
    const LONG answer = page.record.pfnCallBack(&param);
    --page.depth;
    pfui::Trace(std::string("compstui callback ") + ReasonName(reason) + " item " +
                std::to_string(page.current) + " -> " + std::to_string(answer));
    // The callback may have closed the dialog. WM_DESTROY then clears page.window, and there is no
    // tree left to rebuild.
    if (!IsWindow(page.window)) return answer;
    if (answer == CPSUICB_ACTION_OPTIF_CHANGED || answer == CPSUICB_ACTION_REINIT_ITEMS)
        Rebuild(page);
    return answer;
}

// Common end of the combo, edit and up-down paths. An unchanged value returns at once, so an edit
// that loses focus without a change does not disturb the owner.
void ChangeSel(TreePage& page, LONG sel) {
    OPTITEM* item = ItemAt(page, page.current);
    if (item == nullptr || item->Sel == sel) return;
    const LONG old = item->Sel;
    // Written before the callback, so the owner sees the new value in pCurItem and the previous
    // one in OldSel.
    item->Sel = sel;
    item->Flags |= OPTIF_CHANGEONCE;
    const LONG answer = Callback(page, CPSUICB_REASON_SEL_CHANGED, old);
    // A rebuild has already renewed every label; otherwise only this one is replaced. The item is
    // looked up again because the callback may have changed which one is current.
    if (answer != CPSUICB_ACTION_OPTIF_CHANGED && answer != CPSUICB_ACTION_REINIT_ITEMS) {
        // The item's own text follows its new value.
        if (item = ItemAt(page, page.current);
            item != nullptr && page.handles[page.current] != nullptr) {
            std::u16string text = ItemText(*item);
            TVITEMW tv{};
            tv.mask = TVIF_TEXT | TVIF_HANDLE;
            tv.hItem = page.handles[page.current];
            tv.pszText = text.data();
            SendMessageW(page.tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        }
    }
    // Reads Sel back from the item, so the editors show a clamped value or one the callback put in
    // its place.
    ShowEditors(page);
}

// The up-down item's value from its edit, kept in its range.
void CommitEdit(TreePage& page) {
    // Reached whenever the edit loses focus or the page is left, so the current item may no longer
    // be an enabled up-down item; then the text is ignored.
    const OPTITEM* item = ItemAt(page, page.current);
    if (item == nullptr || item->pOptType == nullptr || item->pOptType->Type != TVOT_UDARROW ||
        (item->Flags & OPTIF_DISABLED) != 0)
        return;
    const std::u16string text = pfui::Text(page.edit);
    long long value = 0;
    // True only if at least one digit was read and nothing else followed. An empty text, a lone
    // "-" and "12a" all end up false and bring the old value back.
    bool digits = false;
    bool negative = false;
    size_t i = 0;
    if (!text.empty() && text[0] == u'-') {
        negative = true;
        i = 1;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            digits = false;
            break;
        }
        digits = true;
        // The cap at 2^40 keeps a long run of digits from overflowing: a further step gives at
        // most ten times that plus 9, which fits in 64 bits. It lies beyond the LONG range, so the
        // clamp against a range still ends at the right bound.
        value = std::min<long long>(value * 10 + (text[i] - u'0'), 1LL << 40);
    }
    if (!digits) {
        ShowEditors(page);  // not a number: the value stays
        return;
    }
    if (negative) value = -value;
    const OPTPARAM* range = Param(*item, 1);
    if (range != nullptr) {
        const long long low = static_cast<LONG>(range->IconID);
        const long long high = static_cast<LONG>(range->lParam);
        // std::clamp needs its bounds in order, and the min and max supply that even for a range
        // given backwards. With 99 to 1, a typed 150 becomes 99 and 0 becomes 1.
        value = std::clamp(value, std::min(low, high), std::max(low, high));
    }
    ChangeSel(page, static_cast<LONG>(value));
}

// Finds the item behind the tree's caret, makes it current and tells the owner.
void OnFocusMoved(TreePage& page) {
    const auto caret =
        reinterpret_cast<HTREEITEM>(SendMessageW(page.tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    int index = -1;
    // The null test keeps an absent caret from matching the null entries of items that are not
    // shown.
    for (size_t i = 0; i < page.handles.size(); ++i)
        if (page.handles[i] != nullptr && page.handles[i] == caret) index = static_cast<int>(i);
    // The tree may report the item that is already current; the owner is not told twice.
    if (index == page.current) return;
    // Set before the callback, which passes the current item as pCurItem.
    page.current = index;
    if (index < 0) {
        HideEditors(page);
        return;
    }
    const LONG answer = Callback(page, CPSUICB_REASON_OPTITEM_SETFOCUS);
    if (answer != CPSUICB_ACTION_OPTIF_CHANGED && answer != CPSUICB_ACTION_REINIT_ITEMS)
        ShowEditors(page);
}

// A dialog procedure hands its result back through DWLP_MSGRESULT; returning TRUE tells the dialog
// manager to use it.
INT_PTR Answer(HWND window, LONG_PTR value) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR TreePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The property sheet passes the page record in lParam, and that record's own lParam holds the
    // TreePage stored by PfCreateTreeViewPage.
    if (message == WM_INITDIALOG) {
        const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        TreePage* page = record != nullptr ? reinterpret_cast<TreePage*>(record->lParam) : nullptr;
        if (page == nullptr) return FALSE;
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
        page->window = window;
        page->tree = GetDlgItem(window, kTreePageTreeId);
        page->push = GetDlgItem(window, kTreePagePushId);
        page->combo = GetDlgItem(window, kTreePageComboId);
        page->edit = GetDlgItem(window, kTreePageEditId);
        page->updown = GetDlgItem(window, kTreePageUpDownId);
        page->extCheck = GetDlgItem(window, kTreePageExtCheckId);
        page->extPush = GetDlgItem(window, kTreePageExtPushId);
        // The template does not ask for an automatic buddy, so the edit is attached by hand.
        SendMessageW(page->updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(page->edit), 0);
        // Taken before Rebuild, which may show the push button and needs this rectangle.
        // GetWindowRect gives screen coordinates, so both corners are mapped into the page.
        GetWindowRect(page->push, &page->pushRect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&page->pushRect), 2);
        Rebuild(*page);
        // FALSE keeps the dialog manager from setting the default focus.
        return FALSE;
    }
    TreePage* page = PageOf(window);
    if (page == nullptr) return FALSE;
    switch (message) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header == nullptr) return FALSE;
            if (header->hwndFrom == page->tree && header->code == TVN_SELCHANGEDW) {
                if (!page->filling) OnFocusMoved(*page);
                return FALSE;
            }
            if (header->code == PSN_SETACTIVE) {
                Callback(*page, CPSUICB_REASON_SETACTIVE);
                return Answer(window, 0);
            }
            if (header->code == PSN_KILLACTIVE) {
                // Leaving the page by a tab or by OK can happen while the edit still has focus,
                // before EN_KILLFOCUS. Committing here gets the typed value into the item before
                // PSN_APPLY reaches the owner.
                if (GetFocus() == page->edit) CommitEdit(*page);
                return Answer(window, FALSE);
            }
            if (header->code == PSN_APPLY) {
                const LONG answer = Callback(*page, CPSUICB_REASON_APPLYNOW);
                // An owner that answers NO_APPLY_EXIT keeps the sheet open on this page; any other
                // answer lets the apply go on.
                return Answer(window, answer == CPSUICB_ACTION_NO_APPLY_EXIT
                                          ? PSNRET_INVALID_NOCHANGEPAGE
                                          : PSNRET_NOERROR);
            }
            return FALSE;
        }
        case WM_COMMAND: {
            if (page->filling) return FALSE;
            const int id = LOWORD(wParam);
            const WORD code = HIWORD(wParam);
            if (id == kTreePageComboId && code == CBN_SELCHANGE) {
                const auto row = static_cast<int>(SendMessageW(page->combo, CB_GETCURSEL, 0, 0));
                const OPTITEM* item = ItemAt(*page, page->current);
                // Row is -1 when the combo has no selection; the upper bound protects the lookup
                // in comboParams.
                if (item == nullptr || row < 0 || row >= static_cast<int>(page->comboParams.size()))
                    return TRUE;
                const int index = page->comboParams[static_cast<size_t>(row)];
                const OPTPARAM* p = Param(*item, index);
                // The combo already displays the row the user picked, so the refresh is what puts
                // the row of the unchanged Sel back.
                if (p != nullptr && (p->Flags & OPTPF_DISABLED) != 0) {
                    // A greyed option cannot be chosen.
                    ShowEditors(*page);
                    return TRUE;
                }
                ChangeSel(*page, index);
                return TRUE;
            }
            if (id == kTreePageEditId && code == EN_KILLFOCUS) {
                CommitEdit(*page);
                return TRUE;
            }
            // The remaining cases are buttons, and each acts on the current item.
            if (code != BN_CLICKED) return FALSE;
            OPTITEM* item = ItemAt(*page, page->current);
            if (item == nullptr) return TRUE;
            if (id == kTreePagePushId) {
                Callback(*page, CPSUICB_REASON_PUSHBUTTON);
            } else if (id == kTreePageExtCheckId) {
                // An auto check box has switched itself before this message arrives, so its state
                // is copied into the item rather than toggled. The flag is set first so that the
                // owner reads the new state.
                const bool checked = SendMessageW(page->extCheck, BM_GETCHECK, 0, 0) == BST_CHECKED;
                if (checked)
                    item->Flags |= OPTIF_ECB_CHECKED;
                else
                    item->Flags &= ~OPTIF_ECB_CHECKED;
                Callback(*page, CPSUICB_REASON_ECB_CHANGED);
            } else if (id == kTreePageExtPushId) {
                Callback(*page, CPSUICB_REASON_EXTPUSH);
            }
            return TRUE;
        }
        // The up-down reports its steps to its parent as scroll messages. The position is asked
        // for with UDM_GETPOS32 because the one in wParam has only 16 bits.
        case WM_VSCROLL:
            if (reinterpret_cast<HWND>(lParam) == page->updown &&
                LOWORD(wParam) == SB_THUMBPOSITION && !page->filling)
                ChangeSel(*page, static_cast<LONG>(SendMessageW(page->updown, UDM_GETPOS32, 0, 0)));
            return TRUE;
        case WM_DESTROY:
            // Cuts the link so that later messages find no page. The TreePage itself lives on
            // until PSPCB_RELEASE, which comes with the page handle's end, not the window's.
            SetWindowLongPtrW(window, DWLP_USER, 0);
            page->window = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

// Takes back the ownership that PfCreateTreeViewPage gave up with page.release(). The result of 1
// matters for PSPCB_CREATE, where zero would stop the page from being created.
UINT PageCallback(HWND, UINT message, PROPSHEETPAGEW* record) {
    if (message == PSPCB_RELEASE && record != nullptr) {
        auto* page = reinterpret_cast<TreePage*>(record->lParam);
        // The registered object is a member of the page, so it must be unregistered before the
        // delete.
        if (page != nullptr) pfwin::UnregisterInMemoryTemplate(&page->memory);
        delete page;
        record->lParam = 0;
    }
    return 1;
}

}  // namespace

// Returns null for a record it cannot show, which ComPropSheet passes on as 0. An empty item list
// is accepted even with a null array. On success the page handle owns the TreePage.
HPROPSHEETPAGE PfCreateTreeViewPage(const COMPROPSHEETUI* record) {
    if (record == nullptr || record->cbSize < sizeof(COMPROPSHEETUI) ||
        record->pDlgPage == nullptr || record->cDlgPage < 1 ||
        record->pDlgPage[0].DlgTemplateID != DP_STD_TREEVIEWPAGE ||
        (record->cOptItem > 0 && record->pOptItem == nullptr)) {
        pfui::Trace("compstui: a tree page record that cannot be shown");
        return nullptr;
    }
    // The array is indexed with the size of OPTITEM, so one entry declaring a smaller size makes
    // the whole record unusable.
    for (WORD i = 0; i < record->cOptItem; ++i)
        if (record->pOptItem[i].cbSize < sizeof(OPTITEM)) {
            pfui::Trace("compstui: item " + std::to_string(i) + " has a wrong cbSize");
            return nullptr;
        }
    auto page = std::make_unique<TreePage>();
    page->record = *record;
    page->title = Wide(record->pDlgPage[0].pTabName);
    // The template is the same for all pages and is built once. Each page then takes its own copy,
    // and memory points into that copy, so page->bytes must not be resized afterwards.
    static const std::vector<std::uint8_t> bytes = PageTemplate();
    page->bytes = bytes;
    page->memory.data = page->bytes.data();
    page->memory.size = page->bytes.size();
    PROPSHEETPAGEW sheetPage{};
    sheetPage.dwSize = sizeof(sheetPage);
    sheetPage.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE | PSP_USECALLBACK;
    sheetPage.hInstance = record->hInstCaller;
    // Points at the descriptor inside the page, not at the template bytes. The address must stay
    // fixed while it is registered, which the heap allocation ensures.
    sheetPage.pResource = &page->memory;
    sheetPage.pszTitle = page->title.c_str();
    sheetPage.pfnDlgProc = TreePageProc;
    sheetPage.pfnCallback = PageCallback;
    sheetPage.lParam = reinterpret_cast<LPARAM>(page.get());
    pfwin::RegisterInMemoryTemplate(&page->memory);
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&sheetPage);
    // After success PageCallback frees the page. After failure the registration is undone here and
    // the unique_ptr deletes the object.
    if (handle != nullptr)
        page.release();
    else
        pfwin::UnregisterInMemoryTemplate(&page->memory);
    return handle;
}

// Maps a tree node to the caller's item, or null when the node is not one of the page's. The
// window must be a tree page if it exists, because its DWLP_USER value is read as a TreePage
// pointer.
const OPTITEM* PfTreePageItem(HWND window, HTREEITEM item) {
    TreePage* page = IsWindow(window) ? PageOf(window) : nullptr;
    // A null node is refused early, since it would match the null entry of an item that is not
    // shown.
    if (page == nullptr || item == nullptr) return nullptr;
    for (size_t i = 0; i < page->handles.size(); ++i)
        if (page->handles[i] == item) return ItemAt(*page, static_cast<int>(i));
    return nullptr;
}
