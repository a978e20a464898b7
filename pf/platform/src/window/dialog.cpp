/*
 * Builds dialogs from templates and runs them, with their focus and keyboard rules.
 * CreateDialogFromTemplate reads a template, makes the window and its controls, attaches a
 * DialogState and sends WM_INITDIALOG; DialogBoxParamW does the same and then loops until
 * EndDialog marks that state as ended. Messages to a dialog go through DefDlgProcW, which asks the
 * dialog procedure first. IsDialogMessageW turns keys into focus moves, clicks and commands, using
 * the tab and group walks further down. The reason for a failed creation is kept per thread.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

#include "dlgtemplate.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/gdi_draw.h"
#include "ui_internal.h"

namespace {

// Emptied at the start of each creation, so it describes the latest attempt on this thread only.
thread_local std::string tLastError;

struct DialogState : pfwin::ControlState {
    // Set by EndDialog and polled by the modal loop; the window itself still exists at that point.
    bool ended = false;
    INT_PTR result = 0;
    // Set by DialogBoxParamW only after the dialog has been made, so it is still false during
    // WM_INITDIALOG.
    bool modal = false;
    HFONT font = nullptr;
    // False for the stock font, which must not be deleted.
    bool ownsFont = false;
    // Pixel size of the base units at creation; MapDialogRect uses them to convert later
    // rectangles the same way as the controls were placed.
    int baseX = 0;
    int baseY = 0;
    ~DialogState() override {
        if (ownsFont && font != nullptr) DeleteObject(font);
    }
};

DialogState* DialogOf(HWND dialog) { return pfwin::StateAs<DialogState>(dialog); }

// The dialog font's base units over the synthetic font model.
void BaseUnits(HFONT font, int& x, int& y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SIZE extent{};
    // The average width is taken over the 52 letters. Dividing by 26 gives twice the average, and
    // adding 1 before halving rounds it: an extent of 338 gives 13, then (13 + 1) / 2 = 7.
    const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32W(dc, letters, 52, &extent);
    // The font is taken out of the device context before that is deleted, since the font lives on.
    if (previous != nullptr && previous != font) SelectObject(dc, previous);
    DeleteDC(dc);
    x = static_cast<int>((extent.cx / 26 + 1) / 2);
    y = static_cast<int>(tm.tmHeight);
    // A unit of 0 would collapse every control to nothing, so both are at least 1.
    if (x <= 0) x = 1;
    if (y <= 0) y = 1;
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Makes the template's font, or lends the stock GUI font if the template names none. The owns flag
// tells the caller whether the font is to be deleted.
HFONT MakeDialogFont(const pfdlg::Template& t, bool& owns) {
    if ((t.style & DS_SETFONT) == 0 || t.points == 0) {
        owns = false;
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    LOGFONTW lf{};
    // A negative height asks for the character height without internal leading. 8 points at 96 dpi
    // give 8 * 96 / 72, rounded to 11, so lfHeight is -11.
    lf.lfHeight = -MulDiv(t.points, ScreenDpi(), 72);
    lf.lfWeight = FW_NORMAL;
    // A long face name is cut one short of the array, and the zeroed structure supplies the
    // terminator.
    const size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
    std::copy_n(t.face.data(), n, lf.lfFaceName);
    owns = true;
    return CreateFontIndirectW(&lf);
}

// Addresses of the records that may be used as templates at present. The lock guards the set, not
// what the records point to.
struct InMemoryTemplates {
    std::mutex lock;
    std::set<const pfwin::InMemoryTemplate*> live;
};

InMemoryTemplates& Registered() {
    // Never deleted, so code that unregisters a record while the program shuts down still finds
    // the set.
    static InMemoryTemplates* templates = new InMemoryTemplates();
    return *templates;
}

// Compares the address only and never reads through it, so it may be asked about a record that no
// longer exists.
bool IsRegistered(const pfwin::InMemoryTemplate* record) {
    std::lock_guard<std::mutex> guard(Registered().lock);
    return Registered().live.count(record) != 0;
}

// Fills t from a module's RT_DIALOG resource or, for kInMemoryModule, from a registered record
// whose address travels in the name parameter. On failure it sets both the reason and the last
// error: invalid data for a broken template, invalid handle for a null module, and resource name
// not found for a missing one.
bool LoadTemplate(HINSTANCE instance, LPCWSTR name, pfdlg::Template& t, std::string& reason) {
    if (instance == pfwin::kInMemoryModule) {
        const auto* record = reinterpret_cast<const pfwin::InMemoryTemplate*>(name);
        std::string why = "not one of the layer's own";
        // Registration is tested first: only then may the record be read at all, and || stops
        // before the reads if it fails.
        if (!IsRegistered(record) || record->data == nullptr ||
            !pfdlg::ReadTemplate(record->data, record->size, t, &why)) {
            reason = "the in-memory dialog template is broken: " + why;
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
        return true;
    }
    if (instance == nullptr) {
        reason = "no module";
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
    if (resource == nullptr) {
        reason = "no dialog template " + pfwin::TemplateLabel(name);
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    HGLOBAL loaded = LoadResource(instance, resource);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    const DWORD size = SizeofResource(instance, resource);
    std::string why;
    if (bytes == nullptr || !pfdlg::ReadTemplate(bytes, size, t, &why)) {
        reason = "dialog template " + pfwin::TemplateLabel(name) + " is broken: " + why;
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// A field holds either its text or the number of a string resource. A string that cannot be loaded
// gives an empty text.
std::u16string FieldText(HINSTANCE instance, const pfdlg::TextField& field) {
    if (!field.isNumber) return field.text;
    LPCWSTR text = nullptr;
    const int n = LoadStringW(instance, field.number, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text != nullptr ? std::u16string(text, static_cast<size_t>(n))
                                    : std::u16string();
}

// For icon and bitmap controls a number in the text field names a picture, so it must not be
// looked up as a string.
bool IsPictureItem(const pfdlg::Item& item) {
    const std::u16string cls = pfwin::ToLower(item.className);
    if (cls == u"static") {
        const DWORD type = item.style & SS_TYPEMASK;
        return type == SS_ICON || type == SS_BITMAP;
    }
    if (cls == u"button") return (item.style & (BS_ICON | BS_BITMAP)) != 0;
    return false;
}

HWND FirstTabStop(HWND dialog) { return GetNextDlgTabItem(dialog, nullptr, FALSE); }

// Collects the windows that Tab can stop at, in sibling order, going down into WS_EX_CONTROLPARENT
// windows. A hidden or disabled container is skipped with everything in it, and a container is
// never a stop itself.
void TabStops(HWND parent, std::vector<HWND>& out) {
    for (HWND child : pfwin::ChildrenOf(parent)) {
        const DWORD style = pfwin::StyleOf(child);
        if ((style & WS_VISIBLE) == 0 || (style & WS_DISABLED) != 0) continue;
        const LONG_PTR ex = GetWindowLongPtrW(child, GWL_EXSTYLE);
        if ((ex & WS_EX_CONTROLPARENT) != 0) {
            TabStops(child, out);
            continue;
        }
        if ((style & WS_TABSTOP) != 0) out.push_back(child);
    }
}

// Every control of a dialog in tab order: children in sibling order, and
// the children of WS_EX_CONTROLPARENT windows (pages) in their place.
void DialogOrder(HWND parent, std::vector<HWND>& out) {
    for (HWND child : pfwin::ChildrenOf(parent)) {
        const LONG_PTR ex = GetWindowLongPtrW(child, GWL_EXSTYLE);
        if ((ex & WS_EX_CONTROLPARENT) != 0) {
            DialogOrder(child, out);
            continue;
        }
        out.push_back(child);
    }
}

// The siblings of a control's group: from the WS_GROUP window at or before
// it to the window before the next WS_GROUP.
std::vector<HWND> GroupOf(HWND control) {
    // Returns an empty list if the control is not among its parent's children.
    std::vector<HWND> kids = pfwin::ChildrenOf(GetParent(control));
    auto it = std::find(kids.begin(), kids.end(), control);
    if (it == kids.end()) return {};
    size_t start = static_cast<size_t>(it - kids.begin());
    while (start > 0 && (pfwin::StyleOf(kids[start]) & WS_GROUP) == 0) --start;
    size_t end = start + 1;
    while (end < kids.size() && (pfwin::StyleOf(kids[end]) & WS_GROUP) == 0) ++end;
    return std::vector<HWND>(kids.begin() + static_cast<std::ptrdiff_t>(start),
                             kids.begin() + static_cast<std::ptrdiff_t>(end));
}

bool Usable(HWND window) {
    const DWORD style = pfwin::StyleOf(window);
    return (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0;
}

// Folds the letters a to z only; other characters have to match exactly.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// The access key of a text: the character after a single "&" (or 0).
bool HasMnemonic(const std::u16string& text, char16_t key) {
    // A doubled ampersand stands for a literal one and is stepped over as a pair. In Save && &Quit
    // the key is therefore Q. An ampersand at the very end has nothing after it and is never
    // reached.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        if (Fold(text[i + 1]) == Fold(key)) return true;
    }
    return false;
}

bool IsRadio(HWND window) {
    if (pfwin::ToLower(pfwin::ClassNameOf(window)) != u"button") return false;
    const DWORD type = pfwin::StyleOf(window) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Tabbing into a group of radio buttons lands on its checked button.
HWND CheckedInGroup(HWND dialog, HWND radio) {
    if (!IsRadio(radio) || SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED) return radio;
    HWND w = radio;
    // The walk normally ends when it comes back to radio. If radio is hidden or disabled,
    // GetNextDlgGroupItem leaves it out and never returns it, so the count ends the loop.
    for (int guard = 0; guard < 1000; ++guard) {
        w = GetNextDlgGroupItem(dialog, w, FALSE);
        if (w == nullptr || w == radio) break;
        if (IsRadio(w) && SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED) return w;
    }
    return radio;
}

// Alt+letter (or the letter alone where the focus takes no characters): the
// next control after the focus whose text has "&letter".  A label or group
// box hands the focus to the next tab stop after it; a button is clicked.
bool Mnemonic(HWND dialog, HWND focus, char16_t key) {
    std::vector<HWND> order;
    DialogOrder(dialog, order);
    if (order.empty()) return false;
    size_t start = 0;
    auto at = std::find(order.begin(), order.end(), focus);
    // The search starts after the focus and wraps, so pressing the same letter again moves on to
    // the next control that has it. With five controls and the focus at index 3 the order is 4, 0,
    // 1, 2, 3. If the focus is not in the list, it starts at the first control.
    if (at != order.end()) start = static_cast<size_t>(at - order.begin()) + 1;
    for (size_t k = 0; k < order.size(); ++k) {
        HWND w = order[(start + k) % order.size()];
        if (!Usable(w) || !HasMnemonic(pfwin::RawText(w), key)) continue;
        const std::u16string cls = pfwin::ToLower(pfwin::ClassNameOf(w));
        const DWORD type = pfwin::StyleOf(w) & BS_TYPEMASK;
        const bool label = cls == u"static" || (cls == u"button" && type == BS_GROUPBOX);
        if (label) {
            // With SS_NOPREFIX the ampersand is ordinary text. The class is tested too because the
            // same bit means something else on a button.
            if ((pfwin::StyleOf(w) & SS_NOPREFIX) != 0 && cls == u"static") continue;
            const size_t i =
                static_cast<size_t>(std::find(order.begin(), order.end(), w) - order.begin());
            // Only controls after the label are tried, without wrapping. If none can take the
            // focus, the key still counts as used.
            for (size_t j = i + 1; j < order.size(); ++j) {
                HWND next = order[j];
                if (Usable(next) && (pfwin::StyleOf(next) & WS_TABSTOP) != 0) {
                    SetFocus(CheckedInGroup(dialog, next));
                    return true;
                }
            }
            return true;
        }
        if (cls == u"button") {
            // BM_CLICK goes through the button's own press and release, so the focus, the check
            // mark and BN_CLICKED all follow as with the mouse.
            SendMessageW(w, BM_CLICK, 0, 0);
            return true;
        }
        SetFocus(w);
        return true;
    }
    return false;
}

}  // namespace

namespace pfwin {

std::string TemplateLabel(LPCWSTR templateName) {
    // Tested first, because IS_INTRESOURCE also accepts null and would label it 0.
    if (templateName == nullptr) return "(none)";
    if (IS_INTRESOURCE(templateName))
        return std::to_string(reinterpret_cast<ULONG_PTR>(templateName));
    // Built in steps: GCC 12 at -O3 warns falsely on a literal + string.
    std::string label = "\"";
    label += Utf8(templateName);
    label += '"';
    return label;
}

void RegisterDialogClass() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.style = CS_GLOBALCLASS | CS_SAVEBITS | CS_DBLCLKS;
    cls.lpfnWndProc = DefDlgProcW;
    // Reserves the window bytes behind DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER; DefDlgProcW
    // reads the first two.
    cls.cbWndExtra = DLGWINDOWEXTRA;
    cls.lpszClassName = u"#32770";
    RegisterClassExW(&cls);
}

// Works out a template's size without making a window. On failure size is left untouched.
bool TemplatePixelSize(HINSTANCE instance, LPCWSTR templateName, SIZE& size) {
    pfdlg::Template t;
    std::string reason;
    if (!LoadTemplate(instance, templateName, t, reason)) return false;
    bool owns = false;
    HFONT font = MakeDialogFont(t, owns);
    int bx = 0;
    int by = 0;
    BaseUnits(font, bx, by);
    if (owns) DeleteObject(font);
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height. With base units 7 and 13, a template of 200 by 100 gives 350 by 163 pixels, as
    // MulDiv rounds 162.5 up.
    size.cx = MulDiv(t.cx, bx, 4);
    size.cy = MulDiv(t.cy, by, 8);
    return true;
}

// Stores the address only, so the record must stay alive until it is unregistered. Registering
// twice has no added effect: a single unregister removes it.
void RegisterInMemoryTemplate(const InMemoryTemplate* record) {
    std::lock_guard<std::mutex> guard(Registered().lock);
    Registered().live.insert(record);
}

void UnregisterInMemoryTemplate(const InMemoryTemplate* record) {
    std::lock_guard<std::mutex> guard(Registered().lock);
    Registered().live.erase(record);
}

// Makes the dialog and its controls, or returns null with the reason. The order is fixed by
// dependencies: classes are checked before any window exists, the font is measured before anything
// is placed, and WM_INITDIALOG goes out only when all controls are there. With asPage the result
// is a hidden child window that does not take the focus.
HWND CreateDialogFromTemplate(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                              LPARAM initParam, bool asPage, std::string* reasonOut) {
    pfdlg::Template t;
    std::string reason;
    tLastError.clear();
    auto fail = [&](const std::string& why) -> HWND {
        if (reasonOut) *reasonOut = why;
        tLastError = why;
        pfui::Trace("dialog " + TemplateLabel(templateName) + " not made: " + why);
        return nullptr;
    };
    if (!LoadTemplate(instance, templateName, t, reason)) return fail(reason);
    // An in-memory template has no module: its windows get none.
    if (instance == kInMemoryModule) {
        // The name was really the address of a record, so it is dropped before it can be taken for
        // a resource name or id. Later messages label such a template as (none).
        instance = nullptr;
        templateName = nullptr;
    }
    // Every class first, so a missing one leaves no half-made dialog.
    for (const pfdlg::Item& item : t.items) {
        const std::u16string cls = item.className;
        if (!pfwin::ClassExists(cls)) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return fail("dialog template " + TemplateLabel(templateName) + ": item " +
                        std::to_string(item.id) + " has the unknown class \"" + Utf8(cls) + "\"");
        }
    }
    bool ownsFont = false;
    HFONT font = MakeDialogFont(t, ownsFont);
    int bx = 0;
    int by = 0;
    BaseUnits(font, bx, by);
    DWORD style = t.style;
    DWORD exStyle = t.exStyle;
    // A dialog meant to sit inside another must be a control parent, or the tab walk of the outer
    // one would not go into it.
    if ((style & DS_CONTROL) != 0) exStyle |= WS_EX_CONTROLPARENT;
    if (asPage) {
        // A page loses its frame, caption and visibility and becomes a child; since WS_VISIBLE is
        // gone, the final ShowWindow is skipped and the caller decides when to show it.
        style = (style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) |
                WS_CHILD | DS_CONTROL;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    const std::u16string caption = FieldText(instance, t.caption);
    // Remembered and then masked out of the window style, so the dialog is filled and initialised
    // while hidden and appears only when complete.
    const bool visible = (style & WS_VISIBLE) != 0;
    HWND dialog = CreateWindowExW(exStyle, u"#32770", caption.c_str(), style & ~WS_VISIBLE,
                                  MulDiv(t.x, bx, 4), MulDiv(t.y, by, 8), MulDiv(t.cx, bx, 4),
                                  MulDiv(t.cy, by, 8), parent, nullptr, instance, nullptr);
    if (dialog == nullptr) {
        // No state owns the font yet, so it has to be deleted here.
        if (ownsFont) DeleteObject(font);
        return fail("the dialog window could not be made");
    }
    auto state = std::make_unique<DialogState>();
    state->font = font;
    state->ownsFont = ownsFont;
    state->baseX = bx;
    state->baseY = by;
    // From here on the state owns the font, so later failure paths need only destroy the window.
    pfwin::SetState(dialog, std::move(state));
    pfwin::Naming naming;
    naming.isDialog = true;
    naming.layoutName = t.name;
    naming.templateId = IS_INTRESOURCE(templateName)
                            ? static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(templateName))
                            : 0;
    pfwin::SetNaming(dialog, naming);
    // Installed after the window is made, so the dialog procedure does not see the creation
    // messages; until now DefDlgProcW finds no procedure to call.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if ((t.style & DS_SETFONT) != 0)
        SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const pfdlg::Item& item : t.items) {
        std::u16string text;
        // A picture number is left out of the window text rather than loaded as a string.
        if (!(item.text.isNumber && IsPictureItem(item))) text = FieldText(instance, item.text);
        HWND control = CreateWindowExW(
            item.exStyle, item.className.c_str(), text.c_str(), item.style | WS_CHILD,
            MulDiv(item.x, bx, 4), MulDiv(item.y, by, 8), MulDiv(item.cx, bx, 4),
            MulDiv(item.cy, by, 8), dialog, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)),
            instance, nullptr);
        if (control == nullptr) {
            // Destroying the dialog takes the controls made so far with it.
            DestroyWindow(dialog);
            return fail("item " + std::to_string(item.id) + " of dialog " +
                        TemplateLabel(templateName) + " could not be made");
        }
        if (!item.name.empty()) {
            pfwin::Naming itemNaming;
            itemNaming.layoutName = item.name;
            pfwin::SetNaming(control, itemNaming);
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND first = FirstTabStop(dialog);
    // The handler gets the first tab stop in wParam. A nonzero answer asks for the default focus,
    // while 0 means that the handler has placed the focus itself.
    const INT_PTR focusDefault =
        SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    // The handler may have destroyed the dialog, in which case its handle must not be used or
    // returned.
    if (!IsWindow(dialog)) return fail("the dialog closed itself while it was made");
    if (focusDefault != 0 && !asPage) {
        // Looked up again, because the handler may have hidden, disabled or added controls.
        first = FirstTabStop(dialog);
        if (first != nullptr) SetFocus(first);
    }
    if (visible) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

}  // namespace pfwin

// Runs a dialog modally and returns the value given to EndDialog, -1 if the dialog could not be
// made, or IDCANCEL if its window vanished without EndDialog. The owner is disabled only once the
// dialog exists, so a failed creation leaves it untouched.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam) {
    // The whole top-level window is blocked, since disabling only a child would leave its
    // surroundings usable.
    HWND root = owner != nullptr ? pfwin::TopLevelOf(owner) : nullptr;
    // Taken before creation, because making the dialog can already move the focus.
    const HWND savedFocus = GetFocus();
    std::string reason;
    HWND dialog = pfwin::CreateDialogFromTemplate(instance, templateName, root, proc, initParam,
                                                  false, &reason);
    if (dialog == nullptr) return -1;
    DialogState* state = DialogOf(dialog);
    if (state != nullptr) state->modal = true;
    // Remembers whether this call did the disabling. An owner that was already disabled, say by
    // another modal dialog, must not be enabled at the end.
    const bool disabledOwner = root != nullptr && IsWindowEnabled(root);
    if (disabledOwner) EnableWindow(root, FALSE);
    ShowWindow(dialog, SW_SHOW);
    // WM_INITDIALOG may have put the focus somewhere inside; only a focus outside the dialog is
    // corrected.
    HWND focus = GetFocus();
    if (focus == nullptr || (focus != dialog && !IsChild(dialog, focus))) {
        HWND first = FirstTabStop(dialog);
        SetFocus(first != nullptr ? first : dialog);
    }
    // The three callbacks tell whether the dialog is finished, cancel it, and accept it with its
    // default button. Each looks the state up anew, since any message may have destroyed the
    // window. Cancel and accept first send the usual WM_COMMAND and call EndDialog themselves only
    // if the handler did not, so both are sure to end the dialog.
    pfui::RunModalLoop(
        dialog,
        [dialog]() {
            DialogState* s = DialogOf(dialog);
            return s == nullptr || s->ended;
        },
        [dialog]() {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            DialogState* s = DialogOf(dialog);
            if (s != nullptr && !s->ended) EndDialog(dialog, IDCANCEL);
        },
        [dialog]() {
            const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            const int id = HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID
                               ? LOWORD(static_cast<std::uintptr_t>(def))
                               : IDOK;
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
            DialogState* s = DialogOf(dialog);
            if (s != nullptr && !s->ended) EndDialog(dialog, id);
        });
    // Read before DestroyWindow, since the state goes away with the window, and looked up again
    // because the pointer from before the loop may be stale.
    state = DialogOf(dialog);
    const INT_PTR result = state != nullptr && state->ended ? state->result : IDCANCEL;
    // The owner comes back first, so the focus can return to it.
    if (disabledOwner && IsWindow(root)) EnableWindow(root, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    if (savedFocus != nullptr && IsWindow(savedFocus)) SetFocus(savedFocus);
    return result;
}

// Makes a dialog that runs without a loop of its own. The reason for a failure is available from
// PfLastDialogError.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam) {
    return pfwin::CreateDialogFromTemplate(instance, templateName, parent, proc, initParam, false,
                                           nullptr);
}

// Only marks the dialog as ended and stores the result. For a modal dialog DialogBoxParamW notices
// the mark and destroys the window; any other dialog is hidden here and stays alive until its
// creator destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* state = DialogOf(dialog);
    if (state == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    state->ended = true;
    state->result = result;
    pfui::Trace("end " + pfui::Name(dialog) + " " + std::to_string(result));
    if (!state->modal) ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

// Offers each message to the dialog procedure first and then decides what its answer means. For
// the colour messages and the five listed after them the answer is itself the result. For other
// messages a nonzero answer means handled, and the result is taken from DWLP_MSGRESULT; 0 leads to
// the default handling below.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    INT_PTR answer = 0;
    if (proc != nullptr) answer = proc(dialog, message, wParam, lParam);
    switch (message) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            // The answer is a brush handle, so a nonzero one is passed on directly.
            if (answer != 0) return answer;
            return DefWindowProcW(dialog, message, wParam, lParam);
        case WM_INITDIALOG:
        case 0x0039:  // WM_COMPAREITEM
        case 0x002E:  // WM_VKEYTOITEM
        case 0x002F:  // WM_CHARTOITEM
        case 0x0037:  // WM_QUERYDRAGICON
            return answer;
        default:
            break;
    }
    // The dialog procedure may have destroyed the window, after which neither its window bytes nor
    // its state may be read.
    if (!IsWindow(dialog)) return answer;
    if (answer != 0) return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    DialogState* state = DialogOf(dialog);
    switch (message) {
        case WM_SETFONT:
            if (state != nullptr) state->font = reinterpret_cast<HFONT>(wParam);
            return 0;
        case WM_GETFONT:
            return state != nullptr ? reinterpret_cast<LRESULT>(state->font) : 0;
        case WM_CLOSE:
            // Closing acts like the Cancel button and destroys nothing; it is up to the dialog
            // procedure to end the dialog.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return 0;
        case DM_GETDEFID:
            // Looks at direct children only and takes the first default push button. Without one
            // it answers IDOK, so a caller always gets a usable id in the low word.
            for (HWND child : pfwin::ChildrenOf(dialog))
                if (pfwin::ToLower(pfwin::ClassNameOf(child)) == u"button" &&
                    (pfwin::StyleOf(child) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    return MAKELPARAM(static_cast<WORD>(GetDlgCtrlID(child)), DC_HASDEFID);
            return MAKELPARAM(IDOK, DC_HASDEFID);
        case WM_NEXTDLGCTL: {
            HWND target = nullptr;
            // A nonzero lParam means that wParam is the window to focus; otherwise wParam gives
            // the direction, nonzero for backwards.
            if (lParam != 0)
                target = reinterpret_cast<HWND>(wParam);
            else
                target = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0 ? TRUE : FALSE);
            if (target != nullptr) SetFocus(target);
            return 0;
        }
        case WM_NCDESTROY:
        case WM_DESTROY:
            return 0;
        default:
            return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

// Returns TRUE when the message has been used up and must not be dispatched again. Characters are
// tried as access keys, while key presses handle Tab, arrows, Enter and Escape. The focused
// control is asked with WM_GETDLGCODE first, so that, for instance, an edit field can keep its
// letters and arrows.
BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
    if (msg == nullptr || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_SYSCHAR || msg->message == WM_CHAR) {
        const LRESULT code =
            SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        // Only a plain character can be claimed by the control; with Alt held the message is
        // WM_SYSCHAR and goes to the access keys regardless.
        if (msg->message == WM_CHAR && (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) != 0)
            return FALSE;
        const char16_t key = static_cast<char16_t>(msg->wParam);
        // Space and the control characters below it, such as Tab and Enter, are never access keys.
        if (key <= u' ') return FALSE;
        return Mnemonic(dialog, msg->hwnd, key) ? TRUE : FALSE;
    }
    if (msg->message != WM_KEYDOWN) return FALSE;
    const LRESULT code =
        SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if ((code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0) return FALSE;
    switch (msg->wParam) {
        case VK_TAB: {
            if ((code & DLGC_WANTTAB) != 0) return FALSE;
            HWND next = GetNextDlgTabItem(dialog, msg->hwnd, pfwin::ShiftDown() ? TRUE : FALSE);
            // Entering a group of radio buttons goes to the checked one, even where another button
            // of the group carries the tab stop.
            if (next != nullptr) SetFocus(CheckedInGroup(dialog, next));
            return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if ((code & DLGC_WANTARROWS) != 0) return FALSE;
            const BOOL previous = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dialog, msg->hwnd, previous);
            // Alone in its group, the control keeps the focus, but the key is still used up.
            if (next == nullptr || next == msg->hwnd) return TRUE;
            SetFocus(next);
            // An auto radio button reached by an arrow is chosen.
            if (IsWindow(next) && IsRadio(next) &&
                (pfwin::StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                SendMessageW(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
                SendMessageW(next, BM_CLICK, 0, 0);
            return TRUE;
        }
        case VK_RETURN: {
            const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            const int id = HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID
                               ? LOWORD(static_cast<std::uintptr_t>(def))
                               : IDOK;
            HWND button = GetDlgItem(dialog, id);
            // Enter must not get round a disabled default button, so the key is swallowed. If no
            // control has the id, the command is still sent, with a null handle.
            if (button != nullptr && !IsWindowEnabled(button)) return TRUE;
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            return TRUE;
        }
        case VK_ESCAPE:
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return TRUE;
        default:
            return FALSE;
    }
}

// A result of 0 can mean a missing control as well as an answer of 0.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        // Gives the caller a terminated empty string even when the control is missing.
        if (text != nullptr && maxCount > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, text, maxCount));
}

// The same bits read differently by sign: 0xFFFFFFFF is written as -1 if isSigned is set and as
// 4294967295 if not.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    const std::string s =
        isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    const std::u16string text = pfwin::Utf16(s);
    return SetDlgItemTextW(dialog, id, text.c_str());
}

// Reads the control's text as a decimal number. Since 0 is both a valid value and the failure
// result, translated is what tells them apart; it is cleared first and set only after all checks
// have passed. Spaces around the number are dropped.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated != nullptr) *translated = FALSE;
    WCHAR buffer[64] = {};
    const UINT n = GetDlgItemTextW(dialog, id, buffer, 64);
    std::string s;
    for (UINT i = 0; i < n; ++i) {
        // A character outside ASCII cannot be part of the number and would be mangled by the cast
        // to char, so the whole text is rejected.
        if (buffer[i] > 0x7F) return 0;
        s += static_cast<char>(buffer[i]);
    }
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.empty()) return 0;
    size_t used = 0;
    long long v = 0;
    try {
        // Throws when there are no digits or the value does not fit in a long long; both count as
        // not translated.
        v = std::stoll(s, &used, 10);
    } catch (...) {
        return 0;
    }
    // The used count must cover the whole text, so 12px is refused and not read as 12. A negative
    // number is accepted only with isSigned.
    if (used != s.size() || (!isSigned && v < 0) || v > 0xFFFFFFFFLL || v < -0x80000000LL) return 0;
    if (translated != nullptr) *translated = TRUE;
    return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing control gives 0, the same as BST_UNCHECKED.
UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// Checks one button and clears the others whose ids lie between firstId and lastId, both included.
// A checkId outside that range clears them all. The result only says whether a control in the
// range was found among the direct children.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    bool any = false;
    for (HWND child : pfwin::ChildrenOf(dialog)) {
        const int id = GetDlgCtrlID(child);
        if (id < firstId || id > lastId) continue;
        any = true;
        SendMessageW(child, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return any ? TRUE : FALSE;
}

// Finds the tab stop after or before a control, wrapping at the ends; with a null control it gives
// the first or last one. The control is first raised to the one the dialog knows, then looked up
// among the stops, and if it is no stop itself, its place in the full order is used.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    TabStops(dialog, stops);
    if (stops.empty()) return nullptr;
    if (control != nullptr) {
        // A window inside a control (the edit field of a combo box) moves on
        // as that control does.
        std::vector<HWND> order;
        DialogOrder(dialog, order);
        HWND w = control;
        // Climbs until a window in the dialog's order is found. If the climb reaches the dialog or
        // runs out of parents, the original control is kept.
        while (w != nullptr && w != dialog &&
               std::find(order.begin(), order.end(), w) == order.end())
            w = GetParent(w);
        if (w != nullptr && w != dialog) control = w;
    }
    auto it = control != nullptr ? std::find(stops.begin(), stops.end(), control) : stops.end();
    if (it == stops.end() && control != nullptr) {
        // A control that is no tab stop (the second radio of a group): the
        // tab stop after it, or the one before its group.
        std::vector<HWND> order;
        DialogOrder(dialog, order);
        auto at = std::find(order.begin(), order.end(), control);
        if (at != order.end()) {
            const size_t n = order.size();
            const size_t i = static_cast<size_t>(at - order.begin());
            const std::vector<HWND> group = GroupOf(control);
            for (size_t k = 1; k < n; ++k) {
                // Walks outward from position i and wraps. Take radios A (the tab stop), B and C
                // in one group and another stop D after them: going forward from C gives D. Going
                // back passes B, which is no stop, and A, which is in C's own group, then wraps to
                // D; stopping at A would stay in the group.
                HWND w = order[previous ? (i + n - k) % n : (i + k) % n];
                if (std::find(stops.begin(), stops.end(), w) == stops.end()) continue;
                if (previous && std::find(group.begin(), group.end(), w) != group.end()) continue;
                return w;
            }
        }
    }
    // Reached with a null control or one whose place could not be found.
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    const size_t i = static_cast<size_t>(it - stops.begin());
    // Adding the size before subtracting keeps the unsigned index from wrapping below 0: with
    // three stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2.
    if (previous) return stops[(i + stops.size() - 1) % stops.size()];
    return stops[(i + 1) % stops.size()];
}

// Moves within a control's WS_GROUP run, wrapping at its ends and skipping hidden or disabled
// members. A group with one usable member returns that same control, so callers that loop must
// watch for it. A null control gives null.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    HWND parent = control != nullptr ? GetParent(control) : dialog;
    std::vector<HWND> kids = pfwin::ChildrenOf(parent);
    auto it = std::find(kids.begin(), kids.end(), control);
    if (it == kids.end()) return nullptr;
    // The group runs from a WS_GROUP window to the one before the next.
    size_t start = static_cast<size_t>(it - kids.begin());
    while (start > 0 && (pfwin::StyleOf(kids[start]) & WS_GROUP) == 0) --start;
    size_t end = start + 1;
    while (end < kids.size() && (pfwin::StyleOf(kids[end]) & WS_GROUP) == 0) ++end;
    std::vector<HWND> group;
    for (size_t i = start; i < end; ++i) {
        const DWORD style = pfwin::StyleOf(kids[i]);
        if ((style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0) group.push_back(kids[i]);
    }
    // With no usable member in the group, the control itself is the answer.
    if (group.empty()) return control;
    auto g = std::find(group.begin(), group.end(), control);
    // The control is hidden or disabled itself and so has no place in the filtered list.
    if (g == group.end()) return group.front();
    const size_t i = static_cast<size_t>(g - group.begin());
    return previous ? group[(i + group.size() - 1) % group.size()] : group[(i + 1) % group.size()];
}

// Converts dialog units to pixels in place, by the same rule as the template layout. With base
// units 7 and 13, left 4 becomes 7 and top 8 becomes 13. It fails for a window without dialog
// state.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    DialogState* state = DialogOf(dialog);
    if (state == nullptr || rect == nullptr) return FALSE;
    rect->left = MulDiv(rect->left, state->baseX, 4);
    rect->right = MulDiv(rect->right, state->baseX, 4);
    rect->top = MulDiv(rect->top, state->baseY, 8);
    rect->bottom = MulDiv(rect->bottom, state->baseY, 8);
    return TRUE;
}

// Measures the stock GUI font, not that of a particular dialog: the width is in the low word and
// the height in the high word.
LONG GetDialogBaseUnits() {
    int x = 0;
    int y = 0;
    BaseUnits(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), x, y);
    return static_cast<LONG>(MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

std::u16string PfDialogName(HWND dialog) { return pfwin::NamingOf(dialog).layoutName; }

std::u16string PfControlName(HWND control) { return pfwin::NamingOf(control).layoutName; }

// Empty after a successful creation on this thread, otherwise the reason for the failure.
std::string PfLastDialogError() { return tLastError; }

// Turns false as soon as EndDialog is called, even though the window is destroyed a little later.
bool PfIsModalOpen(HWND dialog) {
    DialogState* state = DialogOf(dialog);
    return state != nullptr && state->modal && !state->ended;
}
