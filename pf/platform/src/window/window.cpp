/*
 * Keeps the windows of the process, their classes, message queues, focus and geometry in one
 * shared record behind a recursive lock. CreateWindowExW builds a window from its class, enters it
 * in the tables and then sends its creation messages; DestroyWindow marks a subtree, sends the
 * closing messages and takes the records out. SendMessageW calls a window's procedure directly,
 * while PostMessageW puts messages in a thread's queue, from which TakePosted takes them and
 * DispatchMessageW delivers them. The lock is released before a procedure is called, as procedures
 * may create, change or destroy windows. Code that has sent a message must therefore check again
 * that its window still exists.
 */
#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "machine/utf8.h"
#include "message_names.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "platform/paint.h"
#include "platform/propsheet.h"
#include "ui_internal.h"

namespace {

// Shared by the class list and the windows made from it. Lookups compare the folded name, and the
// name as registered is what callers get back. A window copies the procedure when it is created
// but reads the class style through this record.
struct ClassRecord {
    std::u16string name;
    std::u16string folded;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HBRUSH background = nullptr;
    ATOM atom = 0;
};

// The table owns the record through a shared pointer, and code that looked it up holds another. A
// record can thus outlive its window: holding one does not show that the window still exists, only
// IsWindow does.
struct Window {
    HWND handle = nullptr;
    std::shared_ptr<ClassRecord> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT_PTR id = 0;
    // For a child this is the window it lies in; for others it is kept equal to the owner, so code
    // has to look at WS_CHILD before it reads this as containment.
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;
    RECT rect{};  // children: in the parent's client area; others: screen
    std::u16string text;
    HFONT font = nullptr;
    LONG_PTR userData = 0;
    // The extra bytes the class asked for, zeroed at creation and reached through non-negative
    // indexes of the window long functions.
    std::vector<BYTE> extra;
    std::vector<std::pair<std::u16string, HANDLE>> props;
    HINSTANCE instance = nullptr;
    std::thread::id thread;
    // Set for a whole subtree before its first WM_DESTROY. From then on the window takes no new
    // children or owned windows, cannot get the focus, and a second DestroyWindow on it returns at
    // once.
    bool destroying = false;
    // Hides text and keys in the trace for windows that are not password edits.
    bool secret = false;
    unsigned serial = 0;
    pfwin::Naming naming;
    std::unique_ptr<pfwin::ControlState> state;
};

struct Queued {
    MSG msg;
};

// The lock is recursive because helpers that take it are also called while it is held, as
// TakePosted does with IsChild.
struct Core {
    std::recursive_mutex lock;
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    // The windows without WS_CHILD, owned ones included, in the order of creation.
    std::vector<HWND> topLevels;
    std::vector<std::shared_ptr<ClassRecord>> classes;
    // A thread's queue comes into being with the first message posted to it.
    std::map<std::thread::id, std::deque<MSG>> queues;
    // Handles count up and are never given twice, so a stale handle never
    // names a newer window by accident.
    std::uintptr_t next = 0x10010;
    unsigned serial = 0;
    // Atoms stay below 0x10000, which lets IS_INTRESOURCE tell an atom from a pointer to a name.
    ATOM nextAtom = 0xC000;
    HWND focus = nullptr;
    HWND active = nullptr;
    bool builtinsRegistered = false;
};

// Created on first use and never deleted.
Core& C() {
    static Core* core = new Core();  // outlives static destructors of callers
    return *core;
}

// How many SendMessageW calls are nested on this thread at the moment. Each thread counts its own,
// so a deep chain on one does not use up the limit of another.
thread_local int tDepth = 0;

// Folds only the letters A to Z, so the result does not depend on a locale; "EDIT" becomes "edit"
// and other letters stay as they are.
std::u16string Fold(const std::u16string& s) {
    std::u16string out = s;
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

std::u16string FromPointer(LPCWSTR text) {
    if (text == nullptr) return std::u16string();
    return std::u16string(text);
}

void EnsureBuiltins();

// The shared pointer keeps the record alive after the lock is released, even if the window is
// destroyed meanwhile. The last error stays untouched; FindOrFail is the variant that sets it.
std::shared_ptr<Window> Find(HWND handle) {
    if (handle == nullptr) return nullptr;
    Core& c = C();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    auto it = c.windows.find(handle);
    return it == c.windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> FindOrFail(HWND handle) {
    auto w = Find(handle);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Does not register the built-in classes itself, so callers that need them run EnsureBuiltins
// first.
std::shared_ptr<ClassRecord> FindClass(const std::u16string& name) {
    Core& c = C();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    const std::u16string folded = Fold(name);
    for (auto& cls : c.classes)
        if (cls->folded == folded) return cls;
    return nullptr;
}

// Takes a string or an atom. An unknown atom gives an empty name, which matches no class because
// RegisterClassExW refuses empty names.
std::u16string ClassNameFromPointer(LPCWSTR name) {
    if (name == nullptr) return std::u16string();
    if (IS_INTRESOURCE(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        Core& c = C();
        std::lock_guard<std::recursive_mutex> guard(c.lock);
        for (auto& cls : c.classes)
            if (cls->atom == atom) return cls->name;
        return std::u16string();
    }
    return std::u16string(name);
}

// Makes the key a property is stored under: the integer 5 becomes "#5" and strings are folded, so
// names differing only in case are one property. A null name gives an empty key, which the
// property functions refuse.
std::u16string PropName(LPCWSTR name) {
    if (name == nullptr) return std::u16string();
    if (IS_INTRESOURCE(name)) {
        std::string n = "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
        return pfwin::Utf16(n);
    }
    return Fold(std::u16string(name));
}

// Borders that the client area leaves out.
void Borders(const Window& w, LONG& left, LONG& top, LONG& right, LONG& bottom) {
    // WS_BORDER and WS_DLGFRAME together still add 1, and the client edge adds 2. WS_CAPTION
    // consists of both bits, so the caption's 20 needs both set: a captioned window with a client
    // edge has 3 on three sides and 23 at the top.
    LONG b = 0;
    if ((w.style & WS_BORDER) != 0 || (w.style & WS_DLGFRAME) != 0) b += 1;
    if ((w.exStyle & WS_EX_CLIENTEDGE) != 0) b += 2;
    left = right = bottom = b;
    top = b + ((w.style & WS_CAPTION) == WS_CAPTION ? 20 : 0);
}

// The client area's top-left corner in screen coordinates.
POINT ClientOrigin(HWND handle) {
    // Walks up the parents, adding each position and border, until the first window that is no
    // child, whose rectangle is already in screen coordinates. A borderless child at (10, 20) in a
    // captioned window at (100, 100) has its origin at (111, 141). The counter ends the walk
    // should the parents ever form a ring.
    POINT origin{0, 0};
    for (int guard = 0; handle != nullptr && guard < 1000; ++guard) {
        auto w = Find(handle);
        if (!w) break;
        LONG l = 0;
        LONG t = 0;
        LONG r = 0;
        LONG b = 0;
        Borders(*w, l, t, r, b);
        origin.x += w->rect.left + l;
        origin.y += w->rect.top + t;
        if ((w->style & WS_CHILD) == 0) break;
        handle = w->parent;
    }
    return origin;
}

void Trace(const std::string& line) { pfui::Trace(line); }

// Messages that SendMessageW leaves out of the trace. Posting and dispatching do not ask this.
bool Quiet(UINT message) {
    switch (message) {
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
        case WM_GETFONT:
        case WM_NCHITTEST:
        case WM_GETDLGCODE:
        case WM_SETCURSOR:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_NCCREATE:
        case WM_MOUSEMOVE:
        case BM_GETCHECK:
        case WM_ERASEBKGND:
            return true;
        default:
            return false;
    }
}

// Lists the window first and then its descendants, each before its own children.
void Collect(HWND handle, std::vector<HWND>& out) {
    out.push_back(handle);
    for (HWND child : pfwin::ChildrenOf(handle)) Collect(child, out);
}

// Goes from the top down, while the records are still in the table. The children are a copy of the
// list, so each is checked again: a handler may have destroyed one already.
void SendDestroy(HWND handle) {
    SendMessageW(handle, WM_DESTROY, 0, 0);
    for (HWND child : pfwin::ChildrenOf(handle))
        if (IsWindow(child)) SendDestroy(child);
}

// Goes from the bottom up: a window gets WM_NCDESTROY only after its children have been taken
// through this step, and it stays in the table until its own handler has returned.
void SendNcDestroyAndFree(HWND handle) {
    for (HWND child : pfwin::ChildrenOf(handle))
        if (IsWindow(child)) SendNcDestroyAndFree(child);
    SendMessageW(handle, WM_NCDESTROY, 0, 0);
    std::shared_ptr<Window> doomed;
    {
        Core& c = C();
        std::lock_guard<std::recursive_mutex> guard(c.lock);
        auto it = c.windows.find(handle);
        // The handler may have led to the window being freed already; then nothing is left to do.
        if (it == c.windows.end()) return;
        // Keeps the record alive after the table lets go of it, so that its state can be released
        // once the lock is free.
        doomed = it->second;
        c.windows.erase(it);
        if (doomed->parent != nullptr && (doomed->style & WS_CHILD) != 0) {
            auto p = c.windows.find(doomed->parent);
            if (p != c.windows.end()) {
                auto& kids = p->second->children;
                kids.erase(std::remove(kids.begin(), kids.end(), handle), kids.end());
            }
        }
        c.topLevels.erase(std::remove(c.topLevels.begin(), c.topLevels.end(), handle),
                          c.topLevels.end());
        // Handles are plain values, so they are cleared here or they would go on naming a window
        // that no longer exists.
        if (c.focus == handle) c.focus = nullptr;
        if (c.active == handle) c.active = nullptr;
    }
    // The state and properties go outside the lock: a state's destructor may
    // call back into the manager.
    doomed->state.reset();
    doomed->props.clear();
}

// Copies the procedure under the lock and calls it without, so it can send messages or destroy
// windows freely and other threads are not held up. The shared pointer keeps the record alive
// during the call.
LRESULT CallProc(const std::shared_ptr<Window>& w, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        Core& c = C();
        std::lock_guard<std::recursive_mutex> guard(c.lock);
        proc = w->proc;
    }
    if (proc == nullptr) return DefWindowProcW(w->handle, message, wParam, lParam);
    return proc(w->handle, message, wParam, lParam);
}

// Works on the stored text alone and holds the lock throughout, which is possible because it calls
// no window procedure.
LRESULT DefaultTextMessage(const std::shared_ptr<Window>& w, UINT message, WPARAM wParam,
                           LPARAM lParam) {
    Core& c = C();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    if (message == WM_SETTEXT) {
        w->text = FromPointer(reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    }
    if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(w->text.size());
    // WM_GETTEXT
    auto* buffer = reinterpret_cast<LPWSTR>(lParam);
    if (buffer == nullptr || wParam == 0) return 0;
    // wParam is the size of the buffer with its terminator: "Hello" into a buffer of 4 gives "Hel"
    // and the answer 3.
    const size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(wParam) - 1);
    std::copy_n(w->text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

// The flag is set before anything is registered, because RegisterClassExW calls this function
// itself; the inner call then finds the flag set and returns instead of recursing without end. The
// registration runs after the lock is released.
void EnsureBuiltins() {
    bool first = false;
    {
        Core& c = C();
        std::lock_guard<std::recursive_mutex> guard(c.lock);
        if (!c.builtinsRegistered) {
            c.builtinsRegistered = true;
            first = true;
        }
    }
    if (!first) return;
    WNDCLASSEXW plain{};
    plain.cbSize = sizeof(plain);
    plain.lpfnWndProc = DefWindowProcW;
    plain.lpszClassName = u"PfWindow";
    plain.style = CS_GLOBALCLASS;
    RegisterClassExW(&plain);
    pfwin::RegisterDialogClass();
    pfwin::RegisterBuiltinControls();
}

}  // namespace

// ---- Internal API -----------------------------------------------------------

namespace pfwin {

// The window owns the state. The pointer is good only until the state is replaced or the window is
// destroyed, so look it up again after anything that may run other code.
ControlState* StateOf(HWND window) {
    auto w = Find(window);
    return w ? w->state.get() : nullptr;
}

// Takes ownership. An earlier state is destroyed by the assignment, and if the window is gone the
// new one is destroyed on return.
void SetState(HWND window, std::unique_ptr<ControlState> state) {
    auto w = Find(window);
    if (w) w->state = std::move(state);
}

void SetNaming(HWND window, const Naming& naming) {
    auto w = Find(window);
    if (!w) return;
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    w->naming = naming;
}

Naming NamingOf(HWND window) {
    auto w = Find(window);
    if (!w) return Naming{};
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    return w->naming;
}

std::u16string ClassNameOf(HWND window) {
    auto w = Find(window);
    return w && w->cls ? w->cls->name : std::u16string();
}

bool ClassExists(const std::u16string& name) {
    EnsureBuiltins();
    return FindClass(name) != nullptr;
}

// Reads the stored text without sending WM_GETTEXT, so no procedure runs and a control that
// answers that message differently is not asked.
std::u16string RawText(HWND window) {
    auto w = Find(window);
    if (!w) return std::u16string();
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    return w->text;
}

// A missing window also gives 0, so this cannot serve as a test for existence.
DWORD StyleOf(HWND window) {
    auto w = Find(window);
    return w ? w->style : 0;
}

// A missing window gives the default id, which stands for no thread.
std::thread::id ThreadOf(HWND window) {
    auto w = Find(window);
    return w ? w->thread : std::thread::id();
}

// Returns a copy, so callers can walk it while handlers create or destroy children. Entries may go
// stale during the walk, which is why many callers test each one with IsWindow or Find.
std::vector<HWND> ChildrenOf(HWND window) {
    auto w = Find(window);
    if (!w) return {};
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    return w->children;
}

std::vector<HWND> TopLevels() {
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    return C().topLevels;
}

// Climbs the parents to the first window without WS_CHILD. Null if a window on the way is missing
// or the climb takes 1000 steps.
HWND TopLevelOf(HWND window) {
    HWND current = window;
    for (int guard = 0; guard < 1000; ++guard) {
        auto w = Find(current);
        if (!w) return nullptr;
        if ((w->style & WS_CHILD) == 0 || w->parent == nullptr) return current;
        current = w->parent;
    }
    return nullptr;
}

// Alternates between the top-level window and its owner until there is no owner or the owner is
// gone. A button in a dialog owned by a main window leads to the main window.
HWND RootOwnerOf(HWND window) {
    HWND current = TopLevelOf(window);
    for (int guard = 0; current != nullptr && guard < 1000; ++guard) {
        auto w = Find(current);
        if (!w || w->owner == nullptr || !Find(w->owner)) return current;
        current = TopLevelOf(w->owner);
    }
    return current;
}

HWND OwnerOf(HWND window) {
    auto w = Find(window);
    return w ? w->owner : nullptr;
}

int SendDepth() { return tDepth; }

// True for a window marked through PfMarkWindowSecret and for an edit with the password style; the
// trace hides text and keys on this answer.
bool IsSecret(HWND window) {
    auto w = Find(window);
    if (!w) return false;
    if (w->secret) return true;
    return w->cls && w->cls->folded == u"edit" && (w->style & ES_PASSWORD) != 0;
}

HFONT FontOf(HWND window) {
    auto w = Find(window);
    return w ? w->font : nullptr;
}

void SetFontOf(HWND window, HFONT font) {
    auto w = Find(window);
    if (w) w->font = font;
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        pf_utf8::AppendUtf8(out, pf_utf8::NextCodePoint(text, text.size(), i));
    return out;
}

// The lead byte tells how many bytes follow, and each of them adds six bits: C3 A9 starts with 3
// and becomes (3 << 6) | 0x29 = 0xE9. The loop also ends with the text, so a sequence cut short
// reads nothing past it.
std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        size_t extra = 0;
        if (c >= 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        }
        ++i;
        for (size_t k = 0; k < extra && i < text.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        if (cp >= 0x10000) {
            // Code points above 0xFFFF take two units. For U+1F600 the remainder is 0xF600, which
            // splits into 0x3D and 0x200 and gives D83D DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::u16string ToLower(const std::u16string& text) { return Fold(text); }

// The desktop is itself in the list of top-level windows and is created by the first
// GetDesktopWindow, so it has to be left out of the count.
bool DesktopInUse() {
    HWND desktop = GetDesktopWindow();
    for (HWND top : TopLevels())
        if (top != desktop && IsWindow(top)) return true;
    return false;
}

// Builds the text of a message for the trace. Messages with details of their own come first, then
// those with a known name, then the numeric ranges. For notifications, WM_DRAWITEM and WM_SETTEXT
// it reads through lParam, so the pointer must still be good when this is called.
std::string DescribeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const HWND control = reinterpret_cast<HWND>(lParam);
        std::string s = "WM_COMMAND id=" + std::to_string(LOWORD(wParam));
        if (control != nullptr)
            s += " " + CommandName(ToLower(ClassNameOf(control)), HIWORD(wParam));
        return s;
    }
    if (message == WM_NOTIFY && lParam != 0) {
        // Notification records begin with an NMHDR, so the code is read first and decides which
        // larger record the pointer is then read as.
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        std::string s = "WM_NOTIFY id=" + std::to_string(hdr->idFrom) + " " + NotifyName(hdr->code);
        if (hdr->code == PSN_APPLY)
            s += reinterpret_cast<const PSHNOTIFY*>(lParam)->lParam ? " ok" : "";
        if (hdr->code == UDN_DELTAPOS) {
            const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
            s += " pos=" + std::to_string(nm->iPos) + " delta=" + std::to_string(nm->iDelta);
        }
        if (hdr->code == LVN_ITEMCHANGING || hdr->code == LVN_ITEMCHANGED) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            s += " item=" + std::to_string(nm->iItem) + " state=" + Hex(nm->uOldState) + "->" +
                 Hex(nm->uNewState);
        }
        return s;
    }
    if (message == WM_DRAWITEM && lParam != 0) {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        return "WM_DRAWITEM id=" + std::to_string(d->CtlID) +
               " item=" + std::to_string(static_cast<int>(d->itemID)) +
               " action=" + Hex(d->itemAction) + " state=" + Hex(d->itemState);
    }
    if (message == WM_SETTEXT) {
        std::u16string text;
        if (lParam != 0) text = reinterpret_cast<LPCWSTR>(lParam);
        // The text passes through TraceText, which masks it for a secret window and shortens it
        // when long.
        return std::string("WM_SETTEXT ") + pfui::TraceText(window, text);
    }
    if (message >= WM_APP && message < WM_APP + 0x100)
        return "WM_APP+" + std::to_string(message - WM_APP) + " w=" + Hex(wParam) +
               " l=" + Hex(static_cast<std::uintptr_t>(lParam));
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
        message == WM_SYSKEYUP) {
        // A key typed into a password edit would tell its character.
        if (IsSecret(window)) return std::string(MessageName(message)) + " vk=***";
        return std::string(MessageName(message)) + " vk=" + Hex(wParam);
    }
    // The position is shown as a signed 16-bit value, as the message carries it in the high word.
    if (message == WM_VSCROLL || message == WM_HSCROLL)
        return std::string(MessageName(message)) + " code=" + std::to_string(LOWORD(wParam)) +
               " pos=" + std::to_string(static_cast<short>(HIWORD(wParam)));
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
        HWND other = reinterpret_cast<HWND>(wParam);
        return std::string(MessageName(message)) + " " + (other ? pfui::Name(other) : "none");
    }
    if (message == BM_SETCHECK) return "BM_SETCHECK " + std::to_string(wParam);
    if (const char* name = MessageName(message)) {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_RBUTTONUP)
            return std::string(name) + " " + std::to_string(GET_X_LPARAM(lParam)) + "," +
                   std::to_string(GET_Y_LPARAM(lParam));
        return name;
    }
    if (message >= WM_USER && message < WM_APP)
        return "WM_USER+" + std::to_string(message - WM_USER);
    return "msg " + Hex(message);
}

// Takes the first matching message from the calling thread's own queue, or only copies it when
// remove is false. Messages that do not match keep their place and order.
bool TakePosted(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    Core& c = C();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    auto q = c.queues.find(std::this_thread::get_id());
    if (q == c.queues.end()) return false;
    auto& queue = q->second;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        // A window filter also lets through messages for its descendants. Messages posted without
        // a window fail this test and are found only when no window is given.
        if (window != nullptr && it->hwnd != window && !IsChild(window, it->hwnd)) continue;
        // Both bounds at 0 mean no filter; otherwise both ends are included.
        if ((filterMin != 0 || filterMax != 0) &&
            (it->message < filterMin || it->message > filterMax))
            continue;
        if (msg != nullptr) *msg = *it;
        // Erasing invalidates the iterator, so the loop is left right after it.
        if (remove) queue.erase(it);
        return true;
    }
    return false;
}

}  // namespace pfwin

// ---- Classes ----------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
    EnsureBuiltins();  // the built-in classes keep their names
    // The name must be a string, not an atom, as atoms are given out further down. The limit on
    // the extra bytes also bounds what each window of the class allocates.
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW) ||
        windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->lpszClassName[0] == 0 ||
        windowClass->cbWndExtra < 0 || windowClass->cbWndExtra > 1024) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string name(windowClass->lpszClassName);
    // The comparison ignores case, so "MyWnd" and "MYWND" cannot both be registered.
    if (FindClass(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<ClassRecord>();
    cls->name = name;
    cls->folded = Fold(name);
    cls->style = windowClass->style;
    cls->proc = windowClass->lpfnWndProc;
    cls->windowExtra = windowClass->cbWndExtra;
    cls->instance = windowClass->hInstance;
    cls->background = windowClass->hbrBackground;
    Core& c = C();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    cls->atom = c.nextAtom++;
    c.classes.push_back(cls);
    return cls->atom;
}

// Takes a name or an atom. The class stays as long as one window in the table uses it, including
// one whose destruction has begun but is not finished.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    const std::u16string name = ClassNameFromPointer(className);
    Core& c = C();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    const std::u16string folded = Fold(name);
    for (auto it = c.classes.begin(); it != c.classes.end(); ++it) {
        if ((*it)->folded != folded) continue;
        for (auto& [h, w] : c.windows)
            if (w->cls == *it) {
                SetLastError(5);  // ERROR_CLASS_HAS_WINDOWS is 1412; callers test FALSE
                return FALSE;
            }
        c.classes.erase(it);
        return TRUE;
    }
    SetLastError(1411);  // ERROR_CLASS_DOES_NOT_EXIST
    return FALSE;
}

// maxCount includes the terminator: "Button" with room for 4 gives "But" and the answer 3.
int GetClassNameW(HWND window, LPWSTR name, int maxCount) {
    auto w = FindOrFail(window);
    if (!w || name == nullptr || maxCount <= 0) return 0;
    const std::u16string& n = w->cls->name;
    const size_t count = std::min<size_t>(n.size(), static_cast<size_t>(maxCount) - 1);
    std::copy_n(n.data(), count, name);
    name[count] = 0;
    return static_cast<int>(count);
}

ULONG_PTR GetClassLongPtrW(HWND window, int index) {
    auto w = FindOrFail(window);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    if (index == GCL_STYLE) return w->cls->style;
    if (index == GCLP_WNDPROC) return reinterpret_cast<ULONG_PTR>(w->cls->proc);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// A new style shows at once for all windows of the class, since they share the record. A new
// procedure reaches only windows created later; existing ones keep the copy they were given.
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
    auto w = FindOrFail(window);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    if (index == GCL_STYLE) {
        const ULONG_PTR previous = w->cls->style;
        w->cls->style = static_cast<UINT>(value);
        return previous;
    }
    if (index == GCLP_WNDPROC && value != 0) {
        const auto previous = reinterpret_cast<ULONG_PTR>(w->cls->proc);
        w->cls->proc = reinterpret_cast<WNDPROC>(value);
        return previous;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// ---- Creating and destroying ------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    // Has to come before the lookup, or the first window of a built-in class would not find it.
    EnsureBuiltins();
    const std::u16string name = ClassNameFromPointer(className);
    auto cls = FindClass(name);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        pfui::Trace("create failed: no class \"" + pfwin::Utf8(name) + "\"");
        return nullptr;
    }
    std::shared_ptr<Window> parentRecord;
    if (parent != nullptr) {
        parentRecord = Find(parent);
        // A parent under destruction is refused, because its subtree has been collected already
        // and a new child would miss the mark that DestroyWindow sets.
        if (!parentRecord || parentRecord->destroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    } else if ((style & WS_CHILD) != 0) {
        SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style;
    w->exStyle = exStyle;
    w->instance = instance;
    w->thread = std::this_thread::get_id();
    w->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
    const bool child = (style & WS_CHILD) != 0;
    // For a child the menu argument carries the control id. Any other window is owned by the
    // top-level window of the given parent: a popup created with a button as its parent is owned
    // by the window that holds the button.
    if (child) {
        w->parent = parent;
        w->id = reinterpret_cast<UINT_PTR>(menu);
    } else if (parent != nullptr) {
        w->owner = pfwin::TopLevelOf(parent);
        w->parent = w->owner;
    }
    // Default positions become 0 and default sizes 400 by 300. The CREATESTRUCTW below carries
    // these replaced values too.
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = 400;
    if (height == CW_USEDEFAULT) height = 300;
    // A negative size becomes 0, so the rectangle does not turn inside out.
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    {
        Core& c = C();
        std::lock_guard<std::recursive_mutex> guard(c.lock);
        // The window enters the tables before its first message, so its procedure can already use
        // the handle and find itself among its parent's children.
        w->handle = reinterpret_cast<HWND>(c.next);
        c.next += 4;
        w->serial = ++c.serial;
        c.windows[w->handle] = w;
        if (child)
            parentRecord->children.push_back(w->handle);
        else
            c.topLevels.push_back(w->handle);
    }
    HWND handle = w->handle;
    CREATESTRUCTW cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    pfui::Trace("create " + pfui::Name(handle) + " " + pfwin::Utf8(cls->name));
    // FALSE refuses the window. It is in the tables by now, so it goes through the full
    // destruction, with WM_DESTROY and WM_NCDESTROY. The error is set last, as handlers running
    // meanwhile may change it.
    if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        // The text is the window's own from WM_NCCREATE on, whatever the
        // class's procedure did with it.
        std::lock_guard<std::recursive_mutex> guard(C().lock);
        // Only an empty text is filled in, so one that was set while WM_NCCREATE was handled
        // stays.
        if (w->text.empty() && windowName != nullptr && !IS_INTRESOURCE(windowName))
            w->text = windowName;
    }
    // Only -1 refuses the window at this stage; other answers let the creation go on.
    if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed its own window, and then the caller gets null
    // instead of a dead handle.
    if (!IsWindow(handle)) return nullptr;
    return handle;
}

// Makes a zero-sized window that only serves to receive messages until it is given a size. Without
// a parent it has to be a popup, as WS_CHILD alone is refused.
HWND PfCreateWindow(HWND parent, HINSTANCE instance) {
    return CreateWindowExW(0, u"PfWindow", nullptr, parent != nullptr ? WS_CHILD : WS_POPUP, 0, 0,
                           0, 0, parent, nullptr, instance, nullptr);
}

// The order matters: owned windows first, then the whole subtree is marked, then WM_DESTROY from
// the top down, then WM_NCDESTROY from the bottom up as the records go. A call from inside a
// WM_DESTROY handler sees the mark and returns TRUE without starting again.
BOOL DestroyWindow(HWND window) {
    auto w = FindOrFail(window);
    if (!w) return FALSE;
    {
        std::lock_guard<std::recursive_mutex> guard(C().lock);
        if (w->destroying) return TRUE;
    }
    // Owned windows go first, as their owner's end takes them along.
    for (HWND top : pfwin::TopLevels()) {
        if (top == window) continue;
        // The list is a snapshot, and destroying one owned window may already have taken another
        // with it, so each is looked up again.
        auto t = Find(top);
        if (t && t->owner == window && !t->destroying) DestroyWindow(top);
    }
    std::vector<HWND> subtree;
    // Collected only now, after the handlers of the owned windows have run, so that changes they
    // made to the children are included.
    Collect(window, subtree);
    {
        Core& c = C();
        std::lock_guard<std::recursive_mutex> guard(c.lock);
        for (HWND h : subtree) {
            auto it = c.windows.find(h);
            if (it != c.windows.end()) it->second->destroying = true;
        }
        // The focus is cleared without WM_KILLFOCUS, before any window of the subtree hears of its
        // end.
        if (std::find(subtree.begin(), subtree.end(), c.focus) != subtree.end()) c.focus = nullptr;
    }
    pfui::Trace("destroy " + pfui::Name(window));
    // In this first pass the tree is still whole, so a handler can reach its children and read
    // their text.
    SendDestroy(window);
    SendNcDestroyAndFree(window);
    return TRUE;
}

// Still TRUE while a window is being destroyed; it turns FALSE when the record leaves the table
// after WM_NCDESTROY.
BOOL IsWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

// ---- Relations --------------------------------------------------------------

HWND GetDesktopWindow() {
    // Runs once, on the first call. The desktop is an ordinary top-level window, so from then on
    // it also turns up in TopLevels, in enumerations and in the window count.
    static HWND desktop = [] {
        EnsureBuiltins();
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = DefWindowProcW;
        cls.lpszClassName = u"#32769";
        RegisterClassExW(&cls);
        HDC screen = GetDC(nullptr);
        // If the screen reports no size, 1920 by 1080 is used.
        const int width = GetDeviceCaps(screen, HORZRES);
        const int height = GetDeviceCaps(screen, VERTRES);
        ReleaseDC(nullptr, screen);
        return CreateWindowExW(0, u"#32769", nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                               width > 0 ? width : 1920, height > 0 ? height : 1080, nullptr,
                               nullptr, nullptr, nullptr);
    }();
    return desktop;
}

// For a window that is no child this answers the owner, which is null for an unowned one.
HWND GetParent(HWND window) {
    auto w = FindOrFail(window);
    if (!w) return nullptr;
    return (w->style & WS_CHILD) != 0 ? w->parent : w->owner;
}

// The answer comes from a copy of the sibling list, which is in the order of creation. A child's
// siblings are its parent's children; any other window's are all the top-level windows.
HWND GetWindow(HWND window, UINT command) {
    auto w = FindOrFail(window);
    if (!w) return nullptr;
    if (command == GW_OWNER) return (w->style & WS_CHILD) != 0 ? nullptr : w->owner;
    if (command == GW_CHILD) {
        auto kids = pfwin::ChildrenOf(window);
        return kids.empty() ? nullptr : kids.front();
    }
    std::vector<HWND> siblings =
        (w->style & WS_CHILD) != 0 ? pfwin::ChildrenOf(w->parent) : pfwin::TopLevels();
    if (siblings.empty()) return nullptr;
    auto it = std::find(siblings.begin(), siblings.end(), window);
    switch (command) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
        case GW_HWNDPREV:
            return it == siblings.end() || it == siblings.begin() ? nullptr : *(it - 1);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

// Searches direct children only, and the first one created wins when an id occurs twice. The id is
// narrowed to int, so one given as -1 is found as -1.
HWND GetDlgItem(HWND parent, int id) {
    if (!FindOrFail(parent)) return nullptr;
    for (HWND child : pfwin::ChildrenOf(parent)) {
        auto w = Find(child);
        if (w && static_cast<int>(w->id) == id) return child;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    auto w = FindOrFail(window);
    if (!w || (w->style & WS_CHILD) == 0) return 0;
    return static_cast<int>(w->id);
}

// True at any depth, but a window is not its own child. The climb stops at the first window
// without WS_CHILD, so an owned popup does not count as a child of its owner.
BOOL IsChild(HWND parent, HWND window) {
    HWND current = window;
    for (int guard = 0; guard < 1000; ++guard) {
        auto w = Find(current);
        if (!w || (w->style & WS_CHILD) == 0) return FALSE;
        if (w->parent == parent) return TRUE;
        current = w->parent;
    }
    return FALSE;
}

namespace {
// Visits each child before its descendants and passes a false answer all the way up, which stops
// the whole walk. A callback may destroy the window it was given; the list of its children is then
// simply empty.
bool EnumDescend(HWND parent, WNDENUMPROC proc, LPARAM data) {
    for (HWND child : pfwin::ChildrenOf(parent)) {
        if (!IsWindow(child)) continue;
        if (!proc(child, data)) return false;
        if (!EnumDescend(child, proc, data)) return false;
    }
    return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data) {
    if (proc == nullptr) return FALSE;
    // Without a parent only the top-level windows are listed, not what lies inside them.
    if (parent == nullptr) {
        for (HWND top : pfwin::TopLevels())
            if (!proc(top, data)) return TRUE;
        return TRUE;
    }
    EnumDescend(parent, proc, data);
    return TRUE;
}

// Searches one level, starting behind the window given in after; if that one is not in the list,
// nothing is found. A null class or title matches anything. Classes compare without regard to
// case, titles exactly.
HWND FindWindowExW(HWND parent, HWND after, LPCWSTR className, LPCWSTR windowName) {
    std::vector<HWND> list = parent != nullptr ? pfwin::ChildrenOf(parent) : pfwin::TopLevels();
    size_t start = 0;
    if (after != nullptr) {
        auto it = std::find(list.begin(), list.end(), after);
        if (it == list.end()) return nullptr;
        start = static_cast<size_t>(it - list.begin()) + 1;
    }
    const std::u16string cls = Fold(ClassNameFromPointer(className));
    for (size_t i = start; i < list.size(); ++i) {
        auto w = Find(list[i]);
        if (!w) continue;
        if (className != nullptr && w->cls->folded != cls) continue;
        if (windowName != nullptr && pfwin::RawText(list[i]) != std::u16string(windowName))
            continue;
        return list[i];
    }
    return nullptr;
}

// ---- Long values ------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    auto w = FindOrFail(window);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) != 0 ? w->parent : w->owner);
        case GWLP_ID:
            return static_cast<LONG_PTR>(w->id);
        case GWL_STYLE:
            // The cast through LONG extends the sign, so a style with its top bit set, such as
            // WS_POPUP, comes back negative where LONG_PTR has 64 bits.
            return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        case GWLP_USERDATA:
            return w->userData;
        default:
            break;
    }
    // Indexes from 0 up are byte offsets, and the whole value has to fit: with 16 extra bytes and
    // an 8-byte LONG_PTR, 8 is the last index allowed. The bytes are copied because an offset need
    // not be aligned.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR value = 0;
        std::memcpy(&value, w->extra.data() + index, sizeof(value));
        return value;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// Stores the value and returns the one it replaces. No message is sent, so changing WS_VISIBLE or
// WS_DISABLED here skips the messages and focus changes of ShowWindow and EnableWindow.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    auto w = FindOrFail(window);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    LONG_PTR previous = 0;
    switch (index) {
        case GWLP_WNDPROC:
            if (value == 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            previous = reinterpret_cast<LONG_PTR>(w->proc);
            // The new procedure gets the next message; a call already running continues in the old
            // one. A subclass keeps the returned pointer to pass messages on through
            // CallWindowProcW.
            w->proc = reinterpret_cast<WNDPROC>(value);
            return previous;
        case GWLP_HINSTANCE:
            previous = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return previous;
        case GWLP_ID:
            previous = static_cast<LONG_PTR>(w->id);
            w->id = static_cast<UINT_PTR>(value);
            return previous;
        case GWL_STYLE:
            previous = static_cast<LONG_PTR>(static_cast<LONG>(w->style));
            w->style = static_cast<DWORD>(value);
            return previous;
        case GWL_EXSTYLE:
            previous = static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
            w->exStyle = static_cast<DWORD>(value);
            return previous;
        case GWLP_USERDATA:
            previous = w->userData;
            w->userData = value;
            return previous;
        case GWLP_HWNDPARENT:
            // Only the owner of a window that is no child can be changed, and parent follows to
            // stay equal to it. For a child the negative index falls through to the error below.
            if ((w->style & WS_CHILD) == 0) {
                previous = reinterpret_cast<LONG_PTR>(w->owner);
                w->owner = reinterpret_cast<HWND>(value);
                w->parent = w->owner;
                return previous;
            }
            break;
        default:
            break;
    }
    // The old bytes are read before they are overwritten, under the same limit as in
    // GetWindowLongPtrW.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&previous, w->extra.data() + index, sizeof(previous));
        std::memcpy(w->extra.data() + index, &value, sizeof(value));
        return previous;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// Keeps only 32 bits, so where pointers are wider, values that hold one need the Ptr variant.
LONG GetWindowLongW(HWND window, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

// ---- Properties -------------------------------------------------------------

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
    auto w = FindOrFail(window);
    const std::u16string key = PropName(name);
    if (!w || key.empty()) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    // An existing entry is replaced, which keeps each key in the list once.
    for (auto& [n, v] : w->props)
        if (n == key) {
            v = data;
            return TRUE;
        }
    w->props.emplace_back(key, data);
    return TRUE;
}

// Null means either no such property, a stored null or a missing window. Unlike SetPropW, this
// leaves the last error alone for a missing window.
HANDLE GetPropW(HWND window, LPCWSTR name) {
    auto w = Find(window);
    const std::u16string key = PropName(name);
    if (!w || key.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    for (auto& [n, v] : w->props)
        if (n == key) return v;
    return nullptr;
}

// Hands back the stored value, so the caller can release whatever it stands for.
HANDLE RemovePropW(HWND window, LPCWSTR name) {
    auto w = Find(window);
    const std::u16string key = PropName(name);
    if (!w || key.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == key) {
            HANDLE v = it->second;
            w->props.erase(it);
            return v;
        }
    return nullptr;
}

// ---- Procedures and messages ------------------------------------------------

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (proc == nullptr) return 0;
    return proc(window, message, wParam, lParam);
}

// What windows do with messages their procedure does not handle. It is also called directly as the
// procedure of the plain class and the desktop.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Find(window);
    if (!w) return 0;
    switch (message) {
        case WM_NCCREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // The title is stored here, and the TRUE lets CreateWindowExW go on. A resource id in
            // place of a pointer is not read as text.
            if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName)) {
                std::lock_guard<std::recursive_mutex> guard(C().lock);
                w->text = cs->lpszName;
            }
            return TRUE;
        }
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            return DefaultTextMessage(w, message, wParam, lParam);
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT: {
            // Beginning and ending the paint draws nothing, but it takes the pending update off
            // the window, which would otherwise still be owed its WM_PAINT.
            PAINTSTRUCT paint{};
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_KEYDOWN:
            // F1 is turned into WM_HELP for the window itself. If nothing handles it there, the
            // WM_HELP case below passes it up to the parent.
            if (wParam == VK_F1) {
                HELPINFO info{};
                info.cbSize = sizeof(info);
                info.iContextType = HELPINFO_WINDOW;
                info.iCtrlId = GetDlgCtrlID(window);
                info.hItemHandle = window;
                SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            }
            return 0;
        case WM_RBUTTONUP: {
            // The click arrives in client coordinates, while WM_CONTEXTMENU carries screen
            // coordinates, packed into two 16-bit words.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(window, &p);
            SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
                         MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
            return 0;
        }
        case WM_HELP:
        case WM_CONTEXTMENU:
            // Climbs one parent at a time through SendMessageW, so each window on the way can
            // handle it. wParam and lParam stay the same and still tell where it began. The first
            // window that is no child ends the climb with 0.
            if ((w->style & WS_CHILD) != 0 && w->parent != nullptr)
                return SendMessageW(w->parent, message, wParam, lParam);
            return 0;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
            return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
        case WM_SHOWWINDOW:
        case WM_SETCURSOR:
        default:
            return 0;
    }
}

// Calls the window's procedure on the calling thread and returns its answer, whichever thread
// created the window. The handler may destroy the window, so callers check it afterwards.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = FindOrFail(window);
    if (!w) return 0;
    // Stops handlers that keep sending to each other before the stack runs out. Depth counts from
    // 0, so 256 nested sends run; the next is reported and answered with 0 without being
    // delivered.
    if (tDepth >= 256) {
        pfui::Fail("send chain deeper than 256 at " + pfui::Name(window) + " " +
                   pfwin::DescribeMessage(window, message, wParam, lParam));
        return 0;
    }
    const bool quiet = Quiet(message);
    if (!quiet)
        Trace("send[" + std::to_string(tDepth) + "] " + pfui::Name(window) + " " +
              pfwin::DescribeMessage(window, message, wParam, lParam));
    ++tDepth;
    const LRESULT result = CallProc(w, message, wParam, lParam);
    --tDepth;
    // For notifications to a dialog a second line shows the answer. The message is described again
    // after the call, so changes the handler made to the record, such as a new delta, are visible.
    if (!quiet && message == WM_NOTIFY && lParam != 0 && w->naming.isDialog) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // The handler may have destroyed the window; its long values are then not asked for.
        const LONG_PTR msgResult = IsWindow(window) ? GetWindowLongPtrW(window, DWLP_MSGRESULT) : 0;
        std::string line = "result " + pfui::Name(window) + " " +
                           pfwin::DescribeMessage(window, message, wParam, lParam) + " -> " +
                           std::to_string(result);
        if (result != 0) line += " MSGRESULT=" + std::to_string(msgResult);
        (void)hdr;
        Trace(line);
    }
    return result;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A message for a window goes to the queue of the thread that created it; one without a window
    // goes to the calling thread's own queue.
    std::thread::id thread = std::this_thread::get_id();
    if (window != nullptr) {
        auto w = FindOrFail(window);
        if (!w) return FALSE;
        thread = w->thread;
    }
    // Only the values are stored, so whatever a pointer in wParam or lParam refers to has to live
    // until the message is dispatched.
    MSG msg{window, message, wParam, lParam, pfui::Now(), POINT{0, 0}};
    {
        Core& c = C();
        std::lock_guard<std::recursive_mutex> guard(c.lock);
        c.queues[thread].push_back(msg);
    }
    Trace("post " + (window ? pfui::Name(window) : std::string("thread")) + " " +
          pfwin::DescribeMessage(window, message, wParam, lParam));
    return TRUE;
}

BOOL PostThreadMessageW(DWORD, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(nullptr, message, wParam, lParam);
}

// The message goes to the end of the calling thread's queue, behind those already posted. It has
// no window, so a message loop has to notice it itself; DispatchMessageW ignores it.
void PostQuitMessage(int exitCode) {
    PostMessageW(nullptr, 0x0012 /* WM_QUIT */, static_cast<WPARAM>(exitCode), 0);
}

// Posts the character that belongs to a key press and tells whether there was one. Digits and
// space keep their key code, letters come out in lower case (0x41 + 0x20 = 0x61, "a"), and Return,
// Tab, Escape and Backspace give their control characters. Other keys give nothing.
BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    const UINT vk = static_cast<UINT>(msg->wParam);
    char16_t ch = 0;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) || vk == VK_SPACE)
        ch = static_cast<char16_t>(vk >= 0x41 && vk <= 0x5A ? vk + 0x20 : vk);
    else if (vk == VK_RETURN || vk == VK_TAB || vk == VK_ESCAPE || vk == VK_BACK)
        ch = static_cast<char16_t>(vk);
    if (ch == 0) return FALSE;
    // Posted, not sent, so the character arrives after the key message that is being handled now.
    PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr) return 0;
    // A timer with a procedure calls it in place of the window's.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // A timer whose window is gone is dropped, while one without a window still runs.
        if (msg->hwnd != nullptr && !IsWindow(msg->hwnd)) return 0;
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (msg->hwnd == nullptr) return 0;
    // A message can wait in the queue longer than its window lives.
    if (!IsWindow(msg->hwnd)) return 0;
    Trace("dispatch " + pfui::Name(msg->hwnd) + " " +
          pfwin::DescribeMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam));
    auto w = Find(msg->hwnd);
    // Goes straight to the procedure rather than through SendMessageW, so a dispatched message
    // does not add to the send depth.
    return w ? CallProc(w, msg->message, msg->wParam, msg->lParam) : 0;
}

// ---- Painting ---------------------------------------------------------------

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (paint == nullptr || !IsWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    // The update is taken off before any drawing, so whatever is invalidated during the paint
    // starts a new update instead of being lost at the end.
    const bool erase = pfwin::TakeUpdate(window, &paint->rcPaint);
    paint->hdc = GetDC(window);
    // fErase tells the painter that the background is still to be erased, which is so when the
    // WM_ERASEBKGND handler answered 0.
    if (erase)
        paint->fErase =
            SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
    return paint->hdc;
}

// Only the device context is given back; the pending update was already cleared in BeginPaint.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint == nullptr) return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}

// ---- State ------------------------------------------------------------------

BOOL ShowWindow(HWND window, int command) {
    auto w = FindOrFail(window);
    if (!w) return FALSE;
    const bool was = (w->style & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    // The answer is whether the window was visible before, not whether the call worked. Without a
    // change no message is sent. Any command but SW_HIDE counts as showing.
    if (was == show) return was ? TRUE : FALSE;
    {
        std::lock_guard<std::recursive_mutex> guard(C().lock);
        if (show)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
    }
    // Sent after the style has changed, so a handler that asks already sees the new state.
    SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!show) {
        HWND focus = GetFocus();
        if (focus != nullptr && (focus == window || IsChild(window, focus))) {
            std::lock_guard<std::recursive_mutex> guard(C().lock);
            // The focus must not stay inside a hidden window. It is cleared directly, so no
            // WM_KILLFOCUS is sent here, whereas EnableWindow goes through SetFocus.
            C().focus = nullptr;
        }
    }
    return was ? TRUE : FALSE;
}

// Every window from this one up to its top-level window must have WS_VISIBLE; a visible child in a
// hidden dialog gives FALSE.
BOOL IsWindowVisible(HWND window) {
    HWND current = window;
    for (int guard = 0; guard < 1000; ++guard) {
        auto w = Find(current);
        if (!w || (w->style & WS_VISIBLE) == 0) return FALSE;
        if ((w->style & WS_CHILD) == 0) return TRUE;
        current = w->parent;
    }
    return FALSE;
}

// Returns whether the window was disabled before the call, so a first disabling gives FALSE.
// Calling it with the present state sends nothing.
BOOL EnableWindow(HWND window, BOOL enable) {
    auto w = FindOrFail(window);
    if (!w) return FALSE;
    const bool wasDisabled = (w->style & WS_DISABLED) != 0;
    const bool disable = !enable;
    if (wasDisabled == disable) return wasDisabled ? TRUE : FALSE;
    {
        std::lock_guard<std::recursive_mutex> guard(C().lock);
        if (disable)
            w->style |= WS_DISABLED;
        else
            w->style &= ~WS_DISABLED;
    }
    if (disable) {
        HWND focus = GetFocus();
        // The focus leaves a disabled window or its descendants before WM_ENABLE is sent, and the
        // window that loses it gets its WM_KILLFOCUS.
        if (focus != nullptr && (focus == window || IsChild(window, focus))) SetFocus(nullptr);
    }
    SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

// Looks only at the window's own bit: a child of a disabled parent still counts as enabled.
BOOL IsWindowEnabled(HWND window) {
    auto w = Find(window);
    return w && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// Goes through WM_SETTEXT, so a control's procedure can react to the new text or refuse it. By
// default a null text empties the window's own.
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (!FindOrFail(window)) return FALSE;
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
    // The buffer is emptied first, so it holds a valid string even when the call fails.
    if (text != nullptr && maxCount > 0) text[0] = 0;
    if (!FindOrFail(window) || text == nullptr || maxCount <= 0) return 0;
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window) {
    if (!FindOrFail(window)) return 0;
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Focus and activation ---------------------------------------------------

HWND SetFocus(HWND window) {
    // A window that is missing, disabled or being destroyed is refused with null, the same answer
    // as when nothing had the focus before. Setting the focus where it already is sends no
    // messages.
    Core& c = C();
    if (window != nullptr) {
        auto w = FindOrFail(window);
        if (!w || w->destroying || (w->style & WS_DISABLED) != 0) return nullptr;
    }
    HWND old = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(c.lock);
        old = c.focus;
        if (old == window) return old;
        c.focus = window;  // first, so GetFocus inside WM_KILLFOCUS answers the new window
    }
    pfui::Trace("focus " + (old ? pfui::Name(old) : std::string("none")) + " -> " +
                (window ? pfui::Name(window) : std::string("none")));
    if (old != nullptr && IsWindow(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // The WM_KILLFOCUS handler may have moved the focus on or destroyed the window; WM_SETFOCUS
    // goes out only if the focus is still where this call put it.
    if (window != nullptr && IsWindow(window) && GetFocus() == window)
        SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    return C().focus;
}

// Only records the handle and sends no activation messages. An unknown handle changes nothing, and
// the previous window is returned in either case.
HWND SetActiveWindow(HWND window) {
    Core& c = C();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    HWND old = c.active;
    if (window == nullptr || c.windows.count(window) != 0) c.active = window;
    return old;
}

HWND pfwin::ActiveWindow() {
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    return C().active;
}

// ---- Geometry ---------------------------------------------------------------

BOOL GetWindowRect(HWND window, RECT* rect) {
    auto w = FindOrFail(window);
    if (!w || rect == nullptr) return FALSE;
    POINT origin{0, 0};
    // A child's rectangle is relative to its parent's client area: {10, 20, 60, 40} in a parent
    // with its client origin at (101, 121) becomes {111, 141, 161, 161}. Other windows are already
    // in screen coordinates.
    if ((w->style & WS_CHILD) != 0 && w->parent != nullptr) origin = ClientOrigin(w->parent);
    *rect = RECT{w->rect.left + origin.x, w->rect.top + origin.y, w->rect.right + origin.x,
                 w->rect.bottom + origin.y};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    auto w = FindOrFail(window);
    if (!w || rect == nullptr) return FALSE;
    LONG l = 0;
    LONG t = 0;
    LONG r = 0;
    LONG b = 0;
    Borders(*w, l, t, r, b);
    // A window of 400 by 300 with a caption has a client area of 398 by 278, as 21 go at the top
    // and 1 at each other side. One smaller than its borders gets an empty area, not a negative
    // one.
    const LONG width = w->rect.right - w->rect.left - l - r;
    const LONG height = w->rect.bottom - w->rect.top - t - b;
    *rect = RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    auto w = FindOrFail(window);
    if (!w) return FALSE;
    // The handler of WM_WINDOWPOSCHANGING may rewrite this record, so everything below reads pos
    // and not the arguments.
    WINDOWPOS pos{window, insertAfter, x, y, width, height, flags};
    SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!IsWindow(window)) return FALSE;
    {
        std::lock_guard<std::recursive_mutex> guard(C().lock);
        RECT r = w->rect;
        if ((pos.flags & SWP_NOMOVE) == 0) {
            // Moving keeps the size and sizing keeps the top-left corner, so each flag can be left
            // out alone: {10, 10, 110, 60} moved to (0, 0) with SWP_NOSIZE becomes {0, 0, 100,
            // 50}.
            const LONG cw = r.right - r.left;
            const LONG ch = r.bottom - r.top;
            r.left = pos.x;
            r.top = pos.y;
            r.right = r.left + cw;
            r.bottom = r.top + ch;
        }
        if ((pos.flags & SWP_NOSIZE) == 0) {
            r.right = r.left + std::max(pos.cx, 0);
            r.bottom = r.top + std::max(pos.cy, 0);
        }
        w->rect = r;
    }
    if ((pos.flags & SWP_SHOWWINDOW) != 0) ShowWindow(window, SW_SHOWNA);
    if ((pos.flags & SWP_HIDEWINDOW) != 0) ShowWindow(window, SW_HIDE);
    // Sent last, when rectangle and visibility are both settled, and also when nothing has
    // changed.
    SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!FindOrFail(window) || point == nullptr) return FALSE;
    const POINT o = ClientOrigin(window);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    if (!FindOrFail(window) || point == nullptr) return FALSE;
    const POINT o = ClientOrigin(window);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

// A null window stands for the screen. The shift is the difference of the two client origins: from
// (100, 50) to (30, 20) it is (70, 30), so the point (5, 5) becomes (75, 35). The shift is also
// returned, packed into 16-bit words, even if no points are given.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    const POINT a = from != nullptr ? ClientOrigin(from) : POINT{0, 0};
    const POINT b = to != nullptr ? ClientOrigin(to) : POINT{0, 0};
    const LONG dx = a.x - b.x;
    const LONG dy = a.y - b.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int>(MAKELPARAM(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so windows
// side by side do not share a point.
BOOL PtInRect(const RECT* rect, POINT point) {
    return rect != nullptr && point.x >= rect->left && point.x < rect->right &&
                   point.y >= rect->top && point.y < rect->bottom
               ? TRUE
               : FALSE;
}

// The point is in the parent's client coordinates. Outside the client area the answer is null, and
// inside but on no child it is the parent. Only direct children are tried, and the first one
// created wins where they overlap.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    RECT client{};
    if (!GetClientRect(parent, &client) || !PtInRect(&client, point)) return nullptr;
    for (HWND child : pfwin::ChildrenOf(parent)) {
        auto w = Find(child);
        if (!w) continue;
        if ((flags & CWP_SKIPINVISIBLE) != 0 && (w->style & WS_VISIBLE) == 0) continue;
        if ((flags & CWP_SKIPDISABLED) != 0 && (w->style & WS_DISABLED) != 0) continue;
        if ((flags & CWP_SKIPTRANSPARENT) != 0 && (w->exStyle & WS_EX_TRANSPARENT) != 0) continue;
        if (PtInRect(&w->rect, point)) return child;
    }
    return parent;
}

namespace {

// Labels without SS_NOTIFY and group boxes let the click through to what lies below them; a group
// box would otherwise catch the clicks for the buttons it surrounds. The button type is a number
// within the style, not a single bit, hence the mask and the comparison.
bool TransparentForInput(const Window& w) {
    const std::u16string& cls = w.cls->folded;
    if (cls == u"static") return (w.style & SS_NOTIFY) == 0;
    if (cls == u"button") return (w.style & BS_TYPEMASK) == BS_GROUPBOX;
    return false;
}

}  // namespace

// Finds the window that should get a click, going down one level at a time to the deepest visible
// child under the point. Where siblings overlap, the first one created is taken.
HWND PfWindowForInput(HWND top, POINT clientPoint) {
    HWND current = top;
    POINT p = clientPoint;
    for (int guard = 0; guard < 100; ++guard) {
        HWND hit = nullptr;
        for (HWND child : pfwin::ChildrenOf(current)) {
            auto w = Find(child);
            if (!w || (w->style & WS_VISIBLE) == 0) continue;
            if (!PtInRect(&w->rect, p)) continue;
            if (TransparentForInput(*w)) continue;
            hit = child;
            break;
        }
        if (hit == nullptr) return current;
        auto w = Find(hit);
        if ((w->style & WS_DISABLED) != 0) return current;  // a disabled child passes it up
        LONG l = 0;
        LONG t = 0;
        LONG r = 0;
        LONG b = 0;
        Borders(*w, l, t, r, b);
        // Moves the point into the child's client area for the next level: (50, 40) over a child
        // at (10, 20) with a border of 1 becomes (39, 19).
        p.x -= w->rect.left + l;
        p.y -= w->rect.top + t;
        current = hit;
    }
    return current;
}

// Counts every window in the table: children, windows still being destroyed, and the desktop once
// it has been created.
int PfLiveWindowCount() {
    std::lock_guard<std::recursive_mutex> guard(C().lock);
    return static_cast<int>(C().windows.size());
}

namespace {
// Writes one line per window, two spaces deeper for each level. The text goes through TraceText,
// so a secret window shows only its mask.
void TreeLines(HWND window, int depth, std::string& out) {
    auto w = Find(window);
    if (!w) return;
    out += std::string(static_cast<size_t>(depth) * 2, ' ');
    out += pfui::Name(window) + " " + pfwin::Utf8(w->cls->name);
    if ((w->style & WS_CHILD) != 0) out += " id=" + std::to_string(w->id);
    out += " " + pfui::TraceText(window, pfwin::RawText(window));
    if ((w->style & WS_VISIBLE) == 0) out += " hidden";
    if ((w->style & WS_DISABLED) != 0) out += " disabled";
    out += "\n";
    for (HWND child : pfwin::ChildrenOf(window)) TreeLines(child, depth + 1, out);
}
}  // namespace

// Without a window it lists all the top-level trees, the desktop's among them once it exists.
std::string PfWindowTree(HWND window) {
    std::string out;
    if (window != nullptr) {
        TreeLines(window, 0, out);
    } else {
        for (HWND top : pfwin::TopLevels()) TreeLines(top, 0, out);
    }
    return out;
}

void PfMarkWindowSecret(HWND window, bool secret) {
    auto w = Find(window);
    if (w) w->secret = secret;
}

// ---- Naming -----------------------------------------------------------------

namespace pfui {

// Builds the name a window has in the trace. A fixed name comes first, then a dialog's layout name
// or template number, then the parent's name with the child's id, and last the class with the
// serial number, such as "PfWindow#3".
std::string Name(HWND window) {
    auto w = ::Find(window);
    if (!w) return "gone";
    pfwin::Naming naming;
    UINT_PTR id = 0;
    HWND parent = nullptr;
    bool child = false;
    std::u16string cls;
    unsigned serial = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(C().lock);
        // The fields are copied under the lock and the name is put together afterwards, outside
        // it.
        naming = w->naming;
        id = w->id;
        parent = w->parent;
        child = (w->style & WS_CHILD) != 0;
        cls = w->cls->name;
        serial = w->serial;
    }
    if (!naming.fixedName.empty()) return naming.fixedName;
    if (naming.isDialog) {
        if (!naming.layoutName.empty()) {
            // "DLG_D052_CustomForm" is shown as "DLG_D052".
            std::string n = pfwin::Utf8(naming.layoutName);
            // Cuts at the second underscore, here at index 8. A name with fewer than two is shown
            // whole.
            const size_t first = n.find('_');
            const size_t second = first == std::string::npos ? first : n.find('_', first + 1);
            return second == std::string::npos ? n : n.substr(0, second);
        }
        if (naming.templateId != 0) return "dlg" + std::to_string(naming.templateId);
    }
    if (child && parent != nullptr) {
        // Calls itself for the parent, so the name is a path: a control with id 5 in a dialog from
        // template 100 is "dlg100/5".
        std::string n = Name(parent) + "/" + std::to_string(id);
        if (!naming.layoutName.empty()) n += "[" + pfwin::Utf8(naming.layoutName) + "]";
        return n;
    }
    return pfwin::Utf8(cls) + "#" + std::to_string(serial);
}

// A secret window gives a fixed mask, so not even the length of its text shows. The limit counts
// UTF-16 units: with a limit of 5, "abcdefg" becomes "abcde...".
std::string TraceText(HWND window, const std::u16string& text, size_t limit) {
    if (window != nullptr && pfwin::IsSecret(window)) return "\"***\"";
    std::string s = pfwin::Utf8(text.size() > limit ? text.substr(0, limit) + u"..." : text);
    return "\"" + s + "\"";
}

}  // namespace pfui
