// Pop-up menus: a table of menus by handle (never reused), items with
// their texts, states, ids and submenus, and TrackPopupMenu answered from
// the automation driver's queue of menu answers.
#include "platform/menu.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "ui_internal.h"

namespace {

// Submenus nest at most this deep for the walks below (a menu may be made
// its own submenu by mistake).
constexpr int kMaxDepth = 16;

// Keeps menus in memory and lets a driver choose from them in place of a user. The public calls
// take the single lock in the shared table, look up the handle there and then read or edit that
// menu's items; helpers such as FindItem, Lines and Resolve take no lock and rely on their
// caller's. Submenus are linked by handle, not by pointer, so a link can outlast its menu and is
// looked up afresh at each step. Answers must be queued before TrackPopupMenu runs, which takes
// the oldest one, resolves it to an item id and returns or posts that id.
struct Item {
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    HMENU submenu = nullptr;
    // Kept raw, with its "&" marks and any accelerator after a tab, so that GetMenuItemInfoW gives
    // back what was set. Plain strips them when the driver's view is needed.
    std::u16string text;
    ULONG_PTR data = 0;
};

struct Menu {
    // FindItem hands out pointers into this vector, so they hold only until the next insert or
    // erase and only while the lock is held.
    std::vector<Item> items;
    bool popup = true;
};

// `kind` decides which field counts: `path` for Path, `id` for Id, neither for Dismiss. Dismiss is
// the default, so a plain MenuAnswer{} is a dismissal, which DismissMenu relies on.
struct MenuAnswer {
    enum class Kind { Path, Id, Dismiss } kind = Kind::Dismiss;
    std::vector<std::u16string> path;
    UINT id = 0;
};

struct Table {
    // Guards all the fields below. It is not recursive, so a function that holds it must not call
    // one that takes it again, such as IsMenu.
    std::mutex lock;
    std::map<HMENU, Menu> menus;
    std::uintptr_t next = 0x10000;
    std::deque<MenuAnswer> answers;
    std::vector<std::string> lastShown;
};

Table& T() {
    // Built on the first call, so menus can be created during static initialisation of other files
    // whatever the order.
    static Table table;
    return table;
}

// Callers hold the lock.
Menu* MenuOf(HMENU menu) {
    // A map keeps its nodes in place, so the pointer stays good while other menus are added or
    // removed, until this menu itself is erased.
    auto it = T().menus.find(menu);
    return it == T().menus.end() ? nullptr : &it->second;
}

HMENU NewMenu(bool popup) {
    std::lock_guard<std::mutex> guard(T().lock);
    // The counter only goes up: the first handle is 0x10010, the next 0x10020. A stale submenu
    // link therefore finds nothing instead of reaching a newer menu.
    T().next += 0x10;
    HMENU handle = reinterpret_cast<HMENU>(T().next);
    T().menus[handle].popup = popup;
    return handle;
}

// Finds an item by position or by id (depth-first through submenus, as
// the platform does for MF_BYCOMMAND); the menu that holds it in `owner`.
Item* FindItem(HMENU menu, UINT item, bool byPosition, HMENU* owner = nullptr, int depth = 0) {
    Menu* m = MenuOf(menu);
    // The menu asked for is depth 0, so levels 0 to 16 are searched and a ring of submenus ends
    // here rather than recursing without end. A link to a destroyed menu ends here too.
    if (m == nullptr || depth > kMaxDepth) return nullptr;
    if (byPosition) {
        if (item >= m->items.size()) return nullptr;
        if (owner != nullptr) *owner = menu;
        return &m->items[item];
    }
    // The menu's own items are tried before any submenu, so when an id occurs twice the one nearer
    // the top wins over one nested below it. Items that open a submenu and separators are not
    // matched by id.
    for (Item& i : m->items) {
        if (i.submenu == nullptr && i.id == item && (i.type & MFT_SEPARATOR) == 0) {
            if (owner != nullptr) *owner = menu;
            return &i;
        }
    }
    for (Item& i : m->items) {
        if (i.submenu == nullptr) continue;
        if (Item* found = FindItem(i.submenu, item, false, owner, depth + 1)) return found;
    }
    return nullptr;
}

// Lets a failing call record its error and return in one statement; the false becomes FALSE in the
// callers that return BOOL.
bool Fails(DWORD error) {
    SetLastError(error);
    return false;
}

// The text as the automation names it: without "&" marks (an "&&" is one
// "&") and without the accelerator after a tab.
std::u16string Plain(const std::u16string& text) {
    // Example: "Save && E&xit\tAlt+F4" becomes "Save & Exit". A single "&" at the very end is
    // dropped.
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\t') break;
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

bool Grey(const Item& item) { return (item.state & MFS_GRAYED) != 0; }
bool Separator(const Item& item) { return (item.type & MFT_SEPARATOR) != 0; }

// Describes one level only; a submenu shows as " >" and its items are not listed. A grey, checked
// "&Zoom" gives "Zoom [grey] [checked]". An unknown handle gives an empty list, and the caller
// must hold the lock.
std::vector<std::string> Lines(HMENU menu) {
    std::vector<std::string> out;
    Menu* m = MenuOf(menu);
    if (m == nullptr) return out;
    for (const Item& i : m->items) {
        if (Separator(i)) {
            out.push_back("-");
            continue;
        }
        std::string line = pfwin::Utf8(Plain(i.text));
        if (Grey(i)) line += " [grey]";
        if ((i.state & MFS_CHECKED) != 0) line += " [checked]";
        if (i.submenu != nullptr) line += " >";
        out.push_back(line);
    }
    return out;
}

// Erases a menu and all it links to, down to the depth limit. `seen` makes each handle count once,
// so a menu shared by two items or linked in a ring is not visited again.
void DestroyTree(HMENU menu, std::set<HMENU>& seen, int depth) {
    if (depth > kMaxDepth || !seen.insert(menu).second) return;
    auto it = T().menus.find(menu);
    if (it == T().menus.end()) return;
    // The child handles are copied out first because erasing the menu destroys the items that hold
    // them.
    std::vector<HMENU> children;
    for (const Item& i : it->second.items)
        if (i.submenu != nullptr) children.push_back(i.submenu);
    T().menus.erase(it);
    for (HMENU child : children) DestroyTree(child, seen, depth + 1);
}

// The item the answer names, checked against what may be chosen.  Holds
// the lock.  Empty `why` and the id on success.
UINT Resolve(HMENU menu, const MenuAnswer& answer, std::string& why) {
    // An id may name an item inside a submenu, since FindItem searches down from the top menu.
    if (answer.kind == MenuAnswer::Kind::Id) {
        Item* item = FindItem(menu, answer.id, false);
        if (item == nullptr) {
            why = "the menu has no item " + std::to_string(answer.id);
            return 0;
        }
        if (Grey(*item)) {
            why = "item " + std::to_string(answer.id) + " is grey";
            return 0;
        }
        return item->id;
    }
    // Walks one menu level per path step. The steps must match the Plain text exactly, so {"File",
    // "Open"} finds "&File" and then "&Open\tCtrl+O".
    HMENU at = menu;
    std::string shown;
    for (size_t k = 0; k < answer.path.size(); ++k) {
        Menu* m = MenuOf(at);
        // Grows with each step, so a failure at the second one reads "File > Open" and shows how
        // far the walk came.
        shown += (k > 0 ? " > " : "") + pfwin::Utf8(answer.path[k]);
        if (m == nullptr) {
            why = "\"" + shown + "\" is not in the menu";
            return 0;
        }
        const Item* found = nullptr;
        // The first item with this text wins when a menu holds the same text twice.
        for (const Item& i : m->items)
            if (!Separator(i) && Plain(i.text) == answer.path[k]) {
                found = &i;
                break;
            }
        if (found == nullptr) {
            why = "\"" + shown + "\" is not in the menu";
            return 0;
        }
        if (Grey(*found)) {
            why = "\"" + shown + "\" is grey";
            return 0;
        }
        // Only the last step may name a plain item, and each step before it must open a submenu. A
        // path that stops on a submenu is an error because such an item is opened, not chosen.
        const bool last = k + 1 == answer.path.size();
        if (last && found->submenu != nullptr) {
            why = "\"" + shown + "\" opens a submenu";
            return 0;
        }
        if (!last && found->submenu == nullptr) {
            why = "\"" + shown + "\" opens no submenu";
            return 0;
        }
        if (last) return found->id;
        at = found->submenu;
    }
    // Reached only with an empty path, since the last step of any other path returns inside the
    // loop. AnswerMenu turns an empty path into a dismissal before it is queued.
    why = "the answer names no item";
    return 0;
}

void QueueAnswer(MenuAnswer answer) {
    std::lock_guard<std::mutex> guard(T().lock);
    T().answers.push_back(std::move(answer));
}

}  // namespace

HMENU CreatePopupMenu() { return NewMenu(true); }
HMENU CreateMenu() { return NewMenu(false); }

BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::mutex> guard(T().lock);
    return MenuOf(menu) != nullptr ? TRUE : FALSE;
}

// Items in other menus that link to this one keep the dead handle; later lookups of it find
// nothing.
BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::mutex> guard(T().lock);
    if (MenuOf(menu) == nullptr) return Fails(ERROR_INVALID_MENU_HANDLE);
    std::set<HMENU> seen;
    DestroyTree(menu, seen, 0);
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    std::lock_guard<std::mutex> guard(T().lock);
    Menu* m = MenuOf(menu);
    if (m == nullptr) return Fails(ERROR_INVALID_MENU_HANDLE);
    Item item;
    // A separator ignores the text passed with it.
    if ((flags & MF_SEPARATOR) != 0) {
        item.type = MFT_SEPARATOR;
    } else {
        if (text != nullptr) item.text = text;
        if ((flags & MF_OWNERDRAW) != 0) item.type |= MFT_OWNERDRAW;
    }
    // Both flags are stored as the one grey state, so a disabled item cannot be told from a greyed
    // one afterwards.
    if ((flags & (MF_GRAYED | MF_DISABLED)) != 0) item.state |= MFS_GRAYED;
    if ((flags & MF_CHECKED) != 0) item.state |= MFS_CHECKED;
    // With MF_POPUP the `id` argument carries the submenu's handle, and the item's own id stays 0.
    // A menu cannot be put directly into itself, but a longer ring is not detected here, hence the
    // depth limit in the walks.
    if ((flags & MF_POPUP) != 0) {
        auto sub = reinterpret_cast<HMENU>(id);
        if (MenuOf(sub) == nullptr || sub == menu) return Fails(ERROR_INVALID_MENU_HANDLE);
        item.submenu = sub;
    } else {
        item.id = static_cast<UINT>(id);
    }
    m->items.push_back(std::move(item));
    return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT position, BOOL byPosition, LPCMENUITEMINFOW info) {
    std::lock_guard<std::mutex> guard(T().lock);
    Menu* m = MenuOf(menu);
    if (m == nullptr) return Fails(ERROR_INVALID_MENU_HANDLE);
    // The size check comes before any other field is read, as it tells whether the caller's
    // structure has the layout used here.
    if (info == nullptr || info->cbSize != sizeof(MENUITEMINFOW))
        return Fails(ERROR_INVALID_PARAMETER);
    Item item;
    if ((info->fMask & (MIIM_FTYPE | MIIM_TYPE)) != 0) item.type = info->fType;
    if ((info->fMask & MIIM_STATE) != 0) item.state = info->fState;
    if ((info->fMask & MIIM_ID) != 0) item.id = info->wID;
    if ((info->fMask & MIIM_DATA) != 0) item.data = info->dwItemData;
    if ((info->fMask & MIIM_SUBMENU) != 0 && info->hSubMenu != nullptr) {
        if (MenuOf(info->hSubMenu) == nullptr || info->hSubMenu == menu)
            return Fails(ERROR_INVALID_MENU_HANDLE);
        item.submenu = info->hSubMenu;
    }
    // MIIM_STRING always means text. With the older MIIM_TYPE, the meaning of dwTypeData depends
    // on fType, so it is read as text only when the item is no separator, bitmap or owner-drawn
    // item.
    const bool text = (info->fMask & MIIM_STRING) != 0 ||
                      ((info->fMask & MIIM_TYPE) != 0 && (info->fType & MFT_SEPARATOR) == 0 &&
                       (info->fType & (MFT_BITMAP | MFT_OWNERDRAW)) == 0);
    if (text && info->dwTypeData != nullptr) item.text = info->dwTypeData;
    // The end is the fallback: a position past the last item, or an id that is not found, appends.
    // With 3 items, position 7 inserts at 3. The id search looks at this menu alone, not at its
    // submenus.
    size_t at = m->items.size();
    if (byPosition) {
        at = std::min<size_t>(position, m->items.size());
    } else {
        for (size_t i = 0; i < m->items.size(); ++i)
            if (m->items[i].submenu == nullptr && m->items[i].id == position) {
                at = i;
                break;
            }
    }
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT position, BOOL byPosition, LPMENUITEMINFOW info) {
    std::lock_guard<std::mutex> guard(T().lock);
    if (MenuOf(menu) == nullptr) return Fails(ERROR_INVALID_MENU_HANDLE);
    if (info == nullptr || info->cbSize != sizeof(MENUITEMINFOW))
        return Fails(ERROR_INVALID_PARAMETER);
    const Item* item = FindItem(menu, position, byPosition != FALSE);
    if (item == nullptr) return Fails(ERROR_INVALID_PARAMETER);
    if ((info->fMask & (MIIM_FTYPE | MIIM_TYPE)) != 0) info->fType = item->type;
    if ((info->fMask & MIIM_STATE) != 0) info->fState = item->state;
    if ((info->fMask & MIIM_ID) != 0) info->wID = item->id;
    if ((info->fMask & MIIM_SUBMENU) != 0) info->hSubMenu = item->submenu;
    if ((info->fMask & MIIM_DATA) != 0) info->dwItemData = item->data;
    const bool text =
        (info->fMask & MIIM_STRING) != 0 || ((info->fMask & MIIM_TYPE) != 0 && !Separator(*item));
    if (text) {
        // With no buffer, the call reports the length without the terminator, so the caller needs
        // room for cch + 1 characters on the second call.
        if (info->dwTypeData == nullptr || info->cch == 0) {
            info->cch = static_cast<UINT>(item->text.size());
        } else {
            // One place is kept for the terminator: "Open" with cch 3 copies "Op" and sets cch to
            // 2. The test above excludes cch 0, which would wrap round here.
            const size_t n = std::min<size_t>(item->text.size(), info->cch - 1);
            std::copy_n(item->text.data(), n, info->dwTypeData);
            info->dwTypeData[n] = 0;
            info->cch = static_cast<UINT>(n);
        }
    }
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT position, BOOL byPosition, LPCMENUITEMINFOW info) {
    std::lock_guard<std::mutex> guard(T().lock);
    if (MenuOf(menu) == nullptr) return Fails(ERROR_INVALID_MENU_HANDLE);
    if (info == nullptr || info->cbSize != sizeof(MENUITEMINFOW))
        return Fails(ERROR_INVALID_PARAMETER);
    Item* item = FindItem(menu, position, byPosition != FALSE);
    if (item == nullptr) return Fails(ERROR_INVALID_PARAMETER);
    // Checked before the first write, so a bad submenu handle leaves the item unchanged. A null
    // handle is allowed and takes the submenu off the item.
    if ((info->fMask & MIIM_SUBMENU) != 0 && info->hSubMenu != nullptr &&
        (MenuOf(info->hSubMenu) == nullptr || info->hSubMenu == menu))
        return Fails(ERROR_INVALID_MENU_HANDLE);
    if ((info->fMask & (MIIM_FTYPE | MIIM_TYPE)) != 0) item->type = info->fType;
    if ((info->fMask & MIIM_STATE) != 0) item->state = info->fState;
    if ((info->fMask & MIIM_ID) != 0) item->id = info->wID;
    if ((info->fMask & MIIM_SUBMENU) != 0) item->submenu = info->hSubMenu;
    if ((info->fMask & MIIM_DATA) != 0) item->data = info->dwItemData;
    // Separator is asked after the type was written above, so it is the new type that decides
    // whether the text is taken.
    if (((info->fMask & MIIM_STRING) != 0 || (info->fMask & MIIM_TYPE) != 0) &&
        info->dwTypeData != nullptr && !Separator(*item))
        item->text = info->dwTypeData;
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::mutex> guard(T().lock);
    Menu* m = MenuOf(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard<std::mutex> guard(T().lock);
    Menu* m = MenuOf(menu);
    // An unknown menu, a position out of range and an item with a submenu all give -1 as a UINT.
    // No error code is set.
    if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return static_cast<UINT>(-1);
    const Item& item = m->items[static_cast<size_t>(position)];
    return item.submenu != nullptr ? static_cast<UINT>(-1) : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard<std::mutex> guard(T().lock);
    Menu* m = MenuOf(menu);
    if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<size_t>(position)].submenu;
}

namespace {

BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
    std::unique_lock<std::mutex> guard(T().lock);
    if (MenuOf(menu) == nullptr) return Fails(ERROR_INVALID_MENU_HANDLE);
    HMENU owner = nullptr;
    // Searching by id may find the item in a nested menu, so the erase below must work on `owner`,
    // not on `menu`.
    Item* item = FindItem(menu, position, (flags & MF_BYPOSITION) != 0, &owner);
    if (item == nullptr) return Fails(ERROR_INVALID_PARAMETER);
    Menu* m = MenuOf(owner);
    // Read before the erase, after which `item` no longer points at this entry.
    const HMENU submenu = item->submenu;
    m->items.erase(m->items.begin() + (item - m->items.data()));
    if (destroy && submenu != nullptr) {
        // `menu` counts as already seen, so a submenu that links back to it does not destroy it
        // along with the item.
        std::set<HMENU> seen{menu};
        DestroyTree(submenu, seen, 1);
    }
    return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    // The submenu stays in the table and its handle stays usable, whereas DeleteMenu destroys it
    // with the item.
    return Remove(menu, position, flags, false);
}
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return Remove(menu, position, flags, true);
}

DWORD CheckMenuItem(HMENU menu, UINT position, UINT flags) {
    std::lock_guard<std::mutex> guard(T().lock);
    Item* item = FindItem(menu, position, (flags & MF_BYPOSITION) != 0);
    if (item == nullptr) return static_cast<DWORD>(-1);
    // Returns the state from before the change. An unknown menu or item gives -1, which differs
    // from both real answers.
    const DWORD old = (item->state & MFS_CHECKED) != 0 ? MF_CHECKED : MF_UNCHECKED;
    if ((flags & MF_CHECKED) != 0)
        item->state |= MFS_CHECKED;
    else
        item->state &= ~MFS_CHECKED;
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT position, UINT flags) {
    std::lock_guard<std::mutex> guard(T().lock);
    Item* item = FindItem(menu, position, (flags & MF_BYPOSITION) != 0);
    if (item == nullptr) return -1;
    const BOOL old = Grey(*item) ? MF_GRAYED : MF_ENABLED;
    if ((flags & (MF_GRAYED | MF_DISABLED)) != 0)
        item->state |= MFS_GRAYED;
    else
        item->state &= ~MFS_GRAYED;
    return old;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    MenuAnswer answer;
    bool answered = false;
    UINT chosen = 0;
    std::string why;
    std::vector<std::string> lines;
    {
        // The lock covers only the choice. It is released before tracing, reporting and posting,
        // so those calls do not run with it held.
        std::lock_guard<std::mutex> guard(T().lock);
        if (MenuOf(menu) == nullptr) return Fails(ERROR_INVALID_MENU_HANDLE);
        if (!IsWindow(owner)) return Fails(1400);  // ERROR_INVALID_WINDOW_HANDLE
        lines = Lines(menu);
        // Recorded before the queue is looked at, so LastMenu shows this menu even when no answer
        // was waiting.
        T().lastShown = lines;
        if (!T().answers.empty()) {
            answer = std::move(T().answers.front());
            T().answers.pop_front();
            answered = true;
            // The answer has already left the queue, so one that fails to resolve is used up and
            // does not spill over to the next menu.
            if (answer.kind != MenuAnswer::Kind::Dismiss) chosen = Resolve(menu, answer, why);
        }
    }
    pfui::Trace("menu open at " + std::to_string(x) + "," + std::to_string(y) + " (" +
                std::to_string(lines.size()) + " items) for " + pfui::Name(owner));
    if (!answered) {
        // A menu nobody answers counts as a failure only in strict mode; in either case it then
        // closes with 0, as if dismissed.
        if (pfui::GetMode() == pfui::Mode::Strict)
            pfui::Fail("menu of " + pfui::Name(owner) + " left open");
        pfui::Trace("menu dismissed");
        return 0;
    }
    if (answer.kind == MenuAnswer::Kind::Dismiss) {
        pfui::Trace("menu dismissed");
        return 0;
    }
    // `why` marks failure, not `chosen`, because 0 can also be the id of a real item.
    if (!why.empty()) {
        pfui::Fail("menu of " + pfui::Name(owner) + ": " + why);
        pfui::Trace("menu dismissed");
        return 0;
    }
    pfui::Trace("menu chose " + std::to_string(chosen));
    if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(chosen);
    // WM_COMMAND carries the id in its low word, so only 16 bits travel: 0x12345 arrives as
    // 0x2345. The high word 0 marks a menu as the source.
    if ((flags & TPM_NONOTIFY) == 0)
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

std::vector<std::string> PfMenuLines(HMENU menu) {
    std::lock_guard<std::mutex> guard(T().lock);
    return Lines(menu);
}

namespace pfui {

void AnswerMenu(const std::vector<std::u16string>& path) {
    MenuAnswer answer;
    // An empty path has no item to name, so it is queued as a dismissal.
    answer.kind = path.empty() ? MenuAnswer::Kind::Dismiss : MenuAnswer::Kind::Path;
    answer.path = path;
    QueueAnswer(std::move(answer));
}

void AnswerMenuId(UINT id) {
    MenuAnswer answer;
    answer.kind = MenuAnswer::Kind::Id;
    answer.id = id;
    QueueAnswer(std::move(answer));
}

void DismissMenu() { QueueAnswer(MenuAnswer{}); }

std::vector<std::string> LastMenu() {
    std::lock_guard<std::mutex> guard(T().lock);
    return T().lastShown;
}

// Lets a driver see whether answers were left over, meaning fewer menus opened than it expected.
std::size_t PendingMenuAnswers() {
    std::lock_guard<std::mutex> guard(T().lock);
    return T().answers.size();
}

// Clears the last menu's lines too, so LastMenu is empty until another menu is shown.
void ForgetMenuAnswers() {
    std::lock_guard<std::mutex> guard(T().lock);
    T().answers.clear();
    T().lastShown.clear();
}

}  // namespace pfui
