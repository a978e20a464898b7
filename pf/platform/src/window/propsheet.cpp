/*
 * Runs property sheets as modal dialogs and keeps counted handles for activation contexts, two
 * parts that share no state. A sheet takes over its page records, builds a frame with tabs and
 * buttons, and makes a page's dialog only when that page is first activated. The frame's dialog
 * procedure turns clicks, tab changes and PSM_ messages into PSN_ notifications, and the pages'
 * answers decide whether the sheet moves, applies or ends. The sheet lives inside the call that
 * shows it; a locked map lets the procedure and the query functions find it by its frame.
 */
#include "platform/propsheet.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/library.h"
#include "ui_internal.h"

// A page handle is the sheet's own copy of the caller's record.
// Callers may extend the record with data of their own after it (dwSize
// says how far), so the whole record is copied.
struct HPROPSHEETPAGE__ {
    // Units of max_align_t rather than bytes, so the record at the start is aligned for any
    // member.
    std::vector<std::max_align_t> storage;
    PROPSHEETPAGEW& page() { return *reinterpret_cast<PROPSHEETPAGEW*>(storage.data()); }
};

namespace {

// Owns its record, which must outlive the dialog, since the dialog is given a pointer to it at
// creation.
struct Page {
    std::unique_ptr<HPROPSHEETPAGE__> record;
    // Null until the page is first activated; pages never visited get no notifications.
    HWND window = nullptr;
    std::u16string title;
    // Remembers a refusal or a failed creation, so the page's callback and template are not tried
    // again.
    bool failed = false;
};

// Index i means the same page in the list and in the tab control.
struct Sheet {
    HWND frame = nullptr;
    HWND tab = nullptr;
    HWND owner = nullptr;
    DWORD flags = 0;
    std::vector<Page> pages;
    // -1 until a first page has been activated.
    int current = -1;
    // Set by any successful Apply and never cleared, so a later Cancel does not undo it.
    bool applied = false;
    bool closedWithOk = false;
    // Ends the modal loop; the frame is destroyed only after the loop has returned.
    bool ended = false;
    // In the frame's client coordinates; each page is placed to fill it.
    RECT pageArea{};
};

// The map does not own its sheets; each belongs to the running PropertySheetW call, which removes
// the entry before the sheet goes. livePages holds the handles that callers still own.
struct Sheets {
    std::mutex lock;
    std::map<HWND, Sheet*> byFrame;
    std::set<HPROPSHEETPAGE__*> livePages;
};

// Per thread, so sheets run by different threads do not overwrite each other's result.
thread_local bool gLastSheetClosedWithOk = false;

Sheets& S() {
    static Sheets* sheets = new Sheets();
    return *sheets;
}

// The lock covers the lookup only, not use of the sheet, so callers must not keep the pointer
// beyond the sheet's PropertySheetW call.
Sheet* SheetOfFrame(HWND frame) {
    std::lock_guard<std::mutex> guard(S().lock);
    auto it = S().byFrame.find(frame);
    return it == S().byFrame.end() ? nullptr : it->second;
}

// Accepts a string or a resource id packed into the pointer; null or a missing resource gives an
// empty string.
std::u16string StringOf(HINSTANCE instance, LPCWSTR text) {
    if (text == nullptr) return std::u16string();
    if (!IS_INTRESOURCE(text)) return std::u16string(text);
    LPCWSTR loaded = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and
    // returns its length. That text need not be terminated, so the copy uses the length.
    const int n = LoadStringW(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)),
                              reinterpret_cast<LPWSTR>(&loaded), 0);
    return n > 0 && loaded != nullptr ? std::u16string(loaded, static_cast<size_t>(n))
                                      : std::u16string();
}

// Sends synchronously and returns the page's answer. A page not made or already destroyed gives 0,
// which the callers read as no objection.
LRESULT NotifyPage(Sheet& sheet, int index, UINT code, LPARAM lParam) {
    HWND page = sheet.pages[static_cast<size_t>(index)].window;
    if (page == nullptr || !IsWindow(page)) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = sheet.frame;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Makes the page's dialog on first need. An existing page gives true at once, a page that failed
// before gives false.
bool CreatePage(Sheet& sheet, int index) {
    Page& page = sheet.pages[static_cast<size_t>(index)];
    if (page.window != nullptr) return true;
    if (page.failed) return false;
    PROPSHEETPAGEW& record = page.record->page();
    // The page's callback can refuse creation by returning 0; this is asked before any window is
    // made.
    if ((record.dwFlags & PSP_USECALLBACK) != 0 && record.pfnCallback != nullptr &&
        record.pfnCallback(nullptr, PSPCB_CREATE, &record) == 0) {
        page.failed = true;
        return false;
    }
    // An in-memory template (PSP_DLGINDIRECT) is the layer's own record.
    HINSTANCE module =
        (record.dwFlags & PSP_DLGINDIRECT) != 0 ? pfwin::kInMemoryModule : record.hInstance;
    std::string reason;
    HWND window =
        pfwin::CreateDialogFromTemplate(module, record.pszTemplate, sheet.frame, record.pfnDlgProc,
                                        reinterpret_cast<LPARAM>(&record), true, &reason);
    if (window == nullptr) {
        pfui::Trace("sheet page " + std::to_string(index) + " not made: " + reason);
        page.failed = true;
        return false;
    }
    // Starts from the naming the dialog already has, so only the fixed name changes.
    pfwin::Naming naming = pfwin::NamingOf(window);
    naming.fixedName = "sheet/page" + std::to_string(index);
    pfwin::SetNaming(window, naming);
    page.window = window;
    SetWindowPos(window, nullptr, sheet.pageArea.left, sheet.pageArea.top,
                 sheet.pageArea.right - sheet.pageArea.left,
                 sheet.pageArea.bottom - sheet.pageArea.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// Shows a page without asking the current one, which is for the caller to do first. If the page
// cannot be made, nothing has changed yet and the old page stays current.
bool Activate(Sheet& sheet, int index) {
    if (index < 0 || index >= static_cast<int>(sheet.pages.size())) return false;
    if (!CreatePage(sheet, index)) return false;
    const int old = sheet.current;
    // Set before PSN_SETACTIVE, so a handler that asks the frame for the current page gets the new
    // one.
    sheet.current = index;
    // Setting the selection by message raises no TCN_SELCHANGE, so this does not come back into
    // Activate.
    SendMessageW(sheet.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    NotifyPage(sheet, index, PSN_SETACTIVE, 0);
    // The window is read after the notification, whose handler may have destroyed it.
    HWND page = sheet.pages[static_cast<size_t>(index)].window;
    if (IsWindow(page)) ShowWindow(page, SW_SHOW);
    // The new page is shown before the old one is hidden; activating the current page again must
    // not hide it.
    if (old >= 0 && old != index) {
        HWND previous = sheet.pages[static_cast<size_t>(old)].window;
        if (IsWindow(previous)) ShowWindow(previous, SW_HIDE);
    }
    return true;
}

// PSN_KILLACTIVE to the current page: TRUE keeps it.
bool LeaveCurrent(Sheet& sheet) {
    // Before the first activation there is no page that could object.
    if (sheet.current < 0) return true;
    return NotifyPage(sheet, sheet.current, PSN_KILLACTIVE, 0) == 0;
}

// The change of page requested by message rather than by a click on a tab: it asks the current
// page, then activates the new one. On either failure the tab selection is put back to the page
// still showing.
bool ChangePage(Sheet& sheet, int index) {
    if (index == sheet.current) return true;
    if (!LeaveCurrent(sheet)) {
        SendMessageW(sheet.tab, TCM_SETCURSEL, static_cast<WPARAM>(sheet.current), 0);
        return false;
    }
    if (!Activate(sheet, index)) {
        SendMessageW(sheet.tab, TCM_SETCURSEL, static_cast<WPARAM>(sheet.current), 0);
        return false;
    }
    return true;
}

// Applies the pages, for OK or for the Apply button. The current page must first agree to be left;
// then the pages made so far get PSN_APPLY in order, and the first refusal stops the rest. Pages
// asked before the refusal have already applied.
bool Apply(Sheet& sheet, bool ok) {
    if (!LeaveCurrent(sheet)) return false;
    for (int i = 0; i < static_cast<int>(sheet.pages.size()); ++i) {
        if (sheet.pages[static_cast<size_t>(i)].window == nullptr) continue;
        // The flag tells the page whether the sheet is closing (OK) or staying open (Apply).
        const LRESULT answer = NotifyPage(sheet, i, PSN_APPLY, ok ? TRUE : FALSE);
        if (answer == PSNRET_INVALID) {
            // PSNRET_INVALID brings the refusing page to the front; PSNRET_INVALID_NOCHANGEPAGE
            // leaves the current page showing.
            if (i != sheet.current) Activate(sheet, i);
            return false;
        }
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    sheet.applied = true;
    // Nothing is left to apply; PSM_CHANGED enables the button again.
    if (HWND apply = GetDlgItem(sheet.frame, IDC_PSHEET_APPLYNOW)) EnableWindow(apply, FALSE);
    if (ok) {
        sheet.ended = true;
        sheet.closedWithOk = true;
    }
    return true;
}

// Only the current page can refuse, by a nonzero answer. After that every page made so far gets
// PSN_RESET, and `applied` keeps its value: Apply followed by Cancel still counts as applied.
bool Cancel(Sheet& sheet) {
    if (sheet.current >= 0 && NotifyPage(sheet, sheet.current, PSN_QUERYCANCEL, 0) != 0)
        return false;
    for (int i = 0; i < static_cast<int>(sheet.pages.size()); ++i)
        if (sheet.pages[static_cast<size_t>(i)].window != nullptr)
            NotifyPage(sheet, i, PSN_RESET, 0);
    sheet.ended = true;
    return true;
}

INT_PTR FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    Sheet* sheet = SheetOfFrame(frame);
    if (sheet == nullptr) return FALSE;
    // A dialog procedure's return value says only that the message was handled; the value for the
    // sender goes into DWLP_MSGRESULT.
    auto result = [frame](LONG_PTR value) {
        SetWindowLongPtrW(frame, DWLP_MSGRESULT, value);
        return TRUE;
    };
    switch (message) {
        case WM_COMMAND: {
            const WORD id = LOWORD(wParam);
            if (id == IDOK)
                Apply(*sheet, true);
            else if (id == IDC_PSHEET_APPLYNOW)
                Apply(*sheet, false);
            else if (id == IDCANCEL)
                Cancel(*sheet);
            else if (id == IDHELP && sheet->current >= 0)
                NotifyPage(*sheet, sheet->current, PSN_HELP, 0);
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            // Notifications from other controls are left to the default handling.
            if (hdr == nullptr || hdr->hwndFrom != sheet->tab) return FALSE;
            // A result of TRUE stops the tab change, so a page that refuses to be left keeps its
            // tab.
            if (hdr->code == TCN_SELCHANGING) return result(LeaveCurrent(*sheet) ? FALSE : TRUE);
            if (hdr->code == TCN_SELCHANGE) {
                const int target = static_cast<int>(SendMessageW(sheet->tab, TCM_GETCURSEL, 0, 0));
                // The old page already agreed at TCN_SELCHANGING, so it is not asked twice. If the
                // new page cannot be made, the tab goes back to the old one.
                if (!Activate(*sheet, target))
                    SendMessageW(sheet->tab, TCM_SETCURSEL, static_cast<WPARAM>(sheet->current), 0);
                return result(0);
            }
            return FALSE;
        }
        case PSM_CHANGED:
            if (HWND apply = GetDlgItem(frame, IDC_PSHEET_APPLYNOW)) EnableWindow(apply, TRUE);
            return result(0);
        case PSM_UNCHANGED:
            if (HWND apply = GetDlgItem(frame, IDC_PSHEET_APPLYNOW)) EnableWindow(apply, FALSE);
            return result(0);
        case PSM_SETCURSEL: {
            int index = static_cast<int>(wParam);
            // A page handle takes precedence over the index. An unknown handle leaves -1, which
            // answers FALSE.
            if (lParam != 0) {
                index = -1;
                for (size_t i = 0; i < sheet->pages.size(); ++i)
                    if (reinterpret_cast<LPARAM>(sheet->pages[i].record.get()) == lParam)
                        index = static_cast<int>(i);
            }
            return result(index >= 0 && ChangePage(*sheet, index) ? TRUE : FALSE);
        }
        case PSM_GETCURRENTPAGEHWND:
            return result(reinterpret_cast<LONG_PTR>(
                sheet->current >= 0 ? sheet->pages[static_cast<size_t>(sheet->current)].window
                                    : nullptr));
        case PSM_GETTABCONTROL:
            return result(reinterpret_cast<LONG_PTR>(sheet->tab));
        case PSM_SETTITLEW:
            SetWindowTextW(frame, reinterpret_cast<LPCWSTR>(lParam));
            return result(0);
        case PSM_APPLY:
            // Same as the Apply button but reports success, and the sheet stays open.
            return result(Apply(*sheet, false) ? TRUE : FALSE);
        case PSM_PRESSBUTTON: {
            const int button = static_cast<int>(wParam);
            // Codes without a button here map to 0 and do nothing.
            const int id = button == PSBTN_OK         ? IDOK
                           : button == PSBTN_APPLYNOW ? IDC_PSHEET_APPLYNOW
                           : button == PSBTN_CANCEL   ? IDCANCEL
                           : button == PSBTN_HELP     ? IDHELP
                                                      : 0;
            HWND control = id != 0 ? GetDlgItem(frame, id) : nullptr;
            // A button that is absent or disabled cannot be pressed, as with a click:
            // PSBTN_APPLYNOW has no effect until a page reported a change.
            if (control != nullptr && IsWindowEnabled(control))
                SendMessageW(frame, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                             reinterpret_cast<LPARAM>(control));
            return result(0);
        }
        // Asks the pages in order and stops at the first nonzero answer; pages not yet made are
        // passed over.
        case PSM_QUERYSIBLINGS:
            for (size_t i = 0; i < sheet->pages.size(); ++i) {
                HWND page = sheet->pages[i].window;
                if (page == nullptr) continue;
                const LRESULT r = SendMessageW(page, PSM_QUERYSIBLINGS, wParam, lParam);
                if (r != 0) return result(r);
            }
            return result(0);
        case PSM_CANCELTOCLOSE:
            if (HWND cancel = GetDlgItem(frame, IDCANCEL)) EnableWindow(cancel, FALSE);
            if (HWND okButton = GetDlgItem(frame, IDOK)) SetWindowTextW(okButton, u"Close");
            return result(0);
        case PSM_RESTARTWINDOWS:
        case PSM_REBOOTSYSTEM:
            return result(0);
        default:
            return FALSE;
    }
}

// For a child window the menu parameter carries the control id, by which GetDlgItem and WM_COMMAND
// know the button.
HWND MakeButton(HWND frame, int id, const char16_t* text, DWORD style, int x, int y) {
    return CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, 75,
                           23, frame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
                           nullptr);
}

}  // namespace

namespace pfwin {

bool IsSheetFrame(HWND window) { return window != nullptr && SheetOfFrame(window) != nullptr; }

HWND SheetOf(HWND window) {
    // Climbs through child windows only. For a popup GetParent gives the owner, so without the
    // style test a dialog opened over a sheet would count as part of it.
    for (HWND w = window; w != nullptr; w = (StyleOf(w) & WS_CHILD) ? GetParent(w) : nullptr)
        if (IsSheetFrame(w)) return w;
    return nullptr;
}

// Null for a window that is no sheet, an index out of range, or a page not yet made.
HWND SheetPageWindow(HWND frame, int index) {
    Sheet* sheet = SheetOfFrame(frame);
    if (sheet == nullptr || index < 0 || index >= static_cast<int>(sheet->pages.size()))
        return nullptr;
    return sheet->pages[static_cast<size_t>(index)].window;
}

// Empty also for a page whose record did not set PSP_USETITLE.
std::u16string SheetPageTitle(HWND frame, int index) {
    Sheet* sheet = SheetOfFrame(frame);
    if (sheet == nullptr || index < 0 || index >= static_cast<int>(sheet->pages.size())) return {};
    return sheet->pages[static_cast<size_t>(index)].title;
}

int SheetPageCount(HWND frame) {
    Sheet* sheet = SheetOfFrame(frame);
    return sheet != nullptr ? static_cast<int>(sheet->pages.size()) : 0;
}

// -1 both for a window that is no sheet and for a sheet without an active page.
int SheetCurrentPage(HWND frame) {
    Sheet* sheet = SheetOfFrame(frame);
    return sheet != nullptr ? sheet->current : -1;
}

}  // namespace pfwin

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
    // Older, shorter record versions are accepted down to this size.
    if (page == nullptr || page->dwSize < PROPSHEETPAGEW_V3_SIZE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto record = std::make_unique<HPROPSHEETPAGE__>();
    // Bounds the copy at 64 KiB, since the size comes from the caller's record.
    if (page->dwSize > 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A short record gets room for the whole current structure, and the zero fill makes the
    // members it lacks read as 0. The size is rounded up to whole units: with units of 16 bytes,
    // 100 bytes take 7.
    const size_t size = std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGEW));
    record->storage.assign((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t),
                           std::max_align_t{});
    std::memcpy(record->storage.data(), page, page->dwSize);
    // The callback gets the copy, so what it changes there is what the sheet later uses.
    // PSPCB_RELEASE is its counterpart when the record goes.
    if ((record->page().dwFlags & PSP_USECALLBACK) != 0 && record->page().pfnCallback != nullptr)
        record->page().pfnCallback(nullptr, PSPCB_ADDREF, &record->page());
    HPROPSHEETPAGE handle = record.release();
    std::lock_guard<std::mutex> guard(S().lock);
    // From here the caller owns the page until it is destroyed or given to a sheet.
    S().livePages.insert(handle);
    return handle;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    {
        std::lock_guard<std::mutex> guard(S().lock);
        // Removing the handle claims it before the pointer is followed. A handle destroyed before,
        // or taken by a sheet, is not found and gives FALSE.
        if (S().livePages.erase(page) == 0) return FALSE;
    }
    // Runs outside the lock, so the callback may create or destroy other pages.
    if ((page->page().dwFlags & PSP_USECALLBACK) != 0 && page->page().pfnCallback != nullptr)
        page->page().pfnCallback(nullptr, PSPCB_RELEASE, &page->page());
    delete page;
    return TRUE;
}

// Tells OK apart from Apply followed by Cancel, for both of which PropertySheetW returns 1.
bool PfLastPropertySheetClosedWithOk() { return gLastSheetClosedWithOk; }

// Runs a whole sheet and returns when it is closed: 1 if anything was applied, 0 if not, -1 if it
// could not be shown.
INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
    gLastSheetClosedWithOk = false;
    // A header may end before pfnCallback, as nothing from there on is read.
    if (header == nullptr || header->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback) ||
        header->nPages == 0 || header->nPages > 1000 ||
        ((header->dwFlags & PSH_PROPSHEETPAGE) != 0 ? header->ppsp == nullptr
                                                    : header->phpage == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto sheet = std::make_unique<Sheet>();
    sheet->flags = header->dwFlags;
    // The pages: copies of the records, or the handles the caller made,
    // which the sheet takes over.
    for (UINT i = 0; i < header->nPages; ++i) {
        Page page;
        if ((header->dwFlags & PSH_PROPSHEETPAGE) != 0) {
            const auto* base = reinterpret_cast<const BYTE*>(header->ppsp);
            size_t offset = 0;
            // Records can be longer than the structure, so each step uses the record's own size:
            // after sizes of 100 and 120 the third begins at 220.
            for (UINT k = 0; k < i; ++k)
                offset += reinterpret_cast<const PROPSHEETPAGEW*>(base + offset)->dwSize;
            HPROPSHEETPAGE h =
                CreatePropertySheetPageW(reinterpret_cast<const PROPSHEETPAGEW*>(base + offset));
            if (h == nullptr) continue;
            std::lock_guard<std::mutex> guard(S().lock);
            // Takes the fresh handle out of the live set, leaving the sheet as its only owner.
            S().livePages.erase(h);
            page.record.reset(h);
        } else {
            HPROPSHEETPAGE h = header->phpage[i];
            std::lock_guard<std::mutex> guard(S().lock);
            // One erase both checks the handle and takes it over, so a handle listed twice becomes
            // a page once only.
            if (h == nullptr || S().livePages.erase(h) == 0) continue;
            page.record.reset(h);
        }
        const PROPSHEETPAGEW& r = page.record->page();
        page.title =
            (r.dwFlags & PSP_USETITLE) != 0 ? StringOf(r.hInstance, r.pszTitle) : std::u16string();
        sheet->pages.push_back(std::move(page));
    }
    // Gives each record its PSPCB_RELEASE and then frees it; no page dialog may be using the
    // records any more.
    auto releasePages = [](Sheet& s) {
        for (Page& p : s.pages) {
            PROPSHEETPAGEW& r = p.record->page();
            if ((r.dwFlags & PSP_USECALLBACK) != 0 && r.pfnCallback != nullptr)
                r.pfnCallback(nullptr, PSPCB_RELEASE, &r);
        }
        s.pages.clear();
    };
    if (sheet->pages.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The page area takes the largest page.
    SIZE largest{200, 150};
    for (Page& p : sheet->pages) {
        SIZE size{};
        const PROPSHEETPAGEW& record = p.record->page();
        HINSTANCE module =
            (record.dwFlags & PSP_DLGINDIRECT) != 0 ? pfwin::kInMemoryModule : record.hInstance;
        // A page whose template cannot be measured does not affect the size; 200 by 150 is the
        // least.
        if (pfwin::TemplatePixelSize(module, record.pszTemplate, size)) {
            largest.cx = std::max(largest.cx, size.cx);
            largest.cy = std::max(largest.cy, size.cy);
        }
    }
    // For the least size the area is {11, 33, 211, 183} in a frame of 222 by 253, and the buttons
    // come at 253 - 50 = 203, below the pages.
    sheet->pageArea = RECT{11, 33, 11 + largest.cx, 33 + largest.cy};
    HWND owner = header->hwndParent != nullptr ? pfwin::TopLevelOf(header->hwndParent) : nullptr;
    std::u16string caption = StringOf(header->hInstance, header->pszCaption);
    if ((header->dwFlags & PSH_PROPTITLE) != 0) caption += u" Properties";
    const int width = largest.cx + 22;
    const int height = largest.cy + 33 + 50 + 20;
    HWND frame =
        CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, u"#32770", caption.c_str(),
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, width, height,
                        owner, nullptr, header->hInstance, nullptr);
    if (frame == nullptr) {
        releasePages(*sheet);
        return -1;
    }
    sheet->frame = frame;
    sheet->owner = owner;
    pfwin::Naming naming;
    naming.isDialog = true;
    naming.fixedName = "sheet";
    pfwin::SetNaming(frame, naming);
    Sheet* live = sheet.get();
    {
        std::lock_guard<std::mutex> guard(S().lock);
        // Registered before the dialog procedure is installed, since FrameProc ignores a frame it
        // cannot find.
        S().byFrame[frame] = live;
    }
    SetWindowLongPtrW(frame, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&FrameProc));
    sheet->tab = CreateWindowExW(
        0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 7, 7, largest.cx + 8,
        largest.cy + 30, frame,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_PSHEET_TABCONTROL)), nullptr, nullptr);
    // Inserted in page order, so that a tab's index is its page's index; Activate and the tab
    // notifications rely on it.
    for (size_t i = 0; i < sheet->pages.size(); ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = sheet->pages[i].title.data();
        SendMessageW(sheet->tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    const int buttonsY = height - 20 - 23 - 7;
    // The buttons are placed from the right edge leftwards, 75 wide with a gap of 6, so leaving
    // out Help or Apply leaves no hole.
    int x = width - 7 - 75;
    if ((header->dwFlags & PSH_HASHELP) != 0) {
        MakeButton(frame, IDHELP, u"Help", 0, x, buttonsY);
        x -= 81;
    }
    if ((header->dwFlags & PSH_NOAPPLYNOW) == 0) {
        HWND apply = MakeButton(frame, IDC_PSHEET_APPLYNOW, u"&Apply", 0, x, buttonsY);
        // Disabled until a page sends PSM_CHANGED.
        EnableWindow(apply, FALSE);
        x -= 81;
    }
    MakeButton(frame, IDCANCEL, u"Cancel", 0, x, buttonsY);
    x -= 81;
    MakeButton(frame, IDOK, u"OK", BS_DEFPUSHBUTTON, x, buttonsY);

    UINT start = header->nStartPage;
    if ((header->dwFlags & PSH_USEPSTARTPAGE) != 0) {
        // A start page given by title replaces the number. Without a match the first page is used;
        // among equal titles the last one wins.
        start = 0;
        const std::u16string wanted = StringOf(header->hInstance, header->pStartPage);
        for (size_t i = 0; i < sheet->pages.size(); ++i)
            if (sheet->pages[i].title == wanted) start = static_cast<UINT>(i);
    }
    if (start >= sheet->pages.size()) start = 0;  // a start page past the end starts on the first

    const HWND savedFocus = GetFocus();
    // Remembered so that an owner which was already disabled is not enabled at the end.
    const bool disabledOwner = owner != nullptr && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, FALSE);
    ShowWindow(frame, SW_SHOW);
    bool started = Activate(*sheet, static_cast<int>(start));
    // If the wanted page cannot be made, the first one that can is shown. If none can, the loop is
    // skipped and the answer stays -1.
    for (int i = 0; !started && i < static_cast<int>(sheet->pages.size()); ++i)
        started = Activate(*sheet, i);
    INT_PTR answer = -1;
    if (started) {
        HWND page = sheet->pages[static_cast<size_t>(sheet->current)].window;
        // The focus goes to the page's first tab stop, or to the tabs if it has none.
        HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
        SetFocus(first != nullptr ? first : sheet->tab);
        // The loop ends when a button ends the sheet or its frame is gone. When nothing is left to
        // answer it, both ways of closing act as Cancel, and a page's refusal is then overridden
        // so that the loop can finish.
        pfui::RunModalLoop(
            frame, [live]() { return live->ended || !IsWindow(live->frame); },
            [live]() {
                if (!Cancel(*live)) live->ended = true;
            },
            [live]() {
                if (!Cancel(*live)) live->ended = true;
            });
        answer = sheet->applied ? 1 : 0;
        gLastSheetClosedWithOk = sheet->closedWithOk;
    }
    // Enabled before the frame is destroyed, so the owner can become active again.
    if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    // Destroyed while the sheet is still registered and the records still exist, because the page
    // dialogs may use both as they go down.
    if (IsWindow(frame)) DestroyWindow(frame);
    {
        std::lock_guard<std::mutex> guard(S().lock);
        S().byFrame.erase(frame);
    }
    releasePages(*sheet);
    if (savedFocus != nullptr && IsWindow(savedFocus)) SetFocus(savedFocus);
    return answer;
}

// ---- Activation contexts ------------------------------------------------------

namespace {

// The map counts references by handle; a handle is live while it has an entry.
struct ActCtx {
    std::mutex lock;
    std::map<HANDLE, int> live;
    // Handles are made-up numbers, not pointers. They rise by 4, 0xAC0010 then 0xAC0014, so a
    // released value is not handed out again soon and the lowest bit stays clear.
    std::uintptr_t next = 0xAC0010;
};

ActCtx& A() {
    static ActCtx* contexts = new ActCtx();
    return *contexts;
}

}  // namespace

// Succeeds if the module or file has the manifest resource asked for; the manifest's content is
// not read. Failure gives INVALID_HANDLE_VALUE, not null.
HANDLE CreateActCtxW(PCACTCTXW context) {
    if (context == nullptr || context->cbSize < offsetof(ACTCTXW, hModule)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // hModule may be read only if the caller's structure is large enough to hold it; otherwise the
    // source path is used.
    const bool byModule =
        (context->dwFlags & ACTCTX_FLAG_HMODULE_VALID) != 0 && context->cbSize >= sizeof(ACTCTXW);
    // Without a resource name, manifest number 1 is looked for.
    LPCWSTR name = (context->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) != 0 &&
                           context->lpResourceName != nullptr
                       ? context->lpResourceName
                       : MAKEINTRESOURCEW(1);
    HMODULE module = nullptr;
    bool loaded = false;
    if (byModule) {
        module = context->hModule;
    } else {
        if (context->lpSource == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        // Loaded as data only, so no code of the module runs, and freed again once the resource
        // has been looked up.
        module = LoadLibraryExW(context->lpSource, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (module == nullptr) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        loaded = true;
    }
    HRSRC manifest = FindResourceW(module, name, RT_MANIFEST);
    // Saved before FreeLibrary, which may change the last error.
    const DWORD error = GetLastError();
    if (loaded) FreeLibrary(module);
    if (manifest == nullptr) {
        SetLastError(error != 0 ? error : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> guard(A().lock);
    HANDLE handle = reinterpret_cast<HANDLE>(A().next);
    A().next += 4;
    // The creator holds the first reference; ReleiseActCtx gives it up.
    A().live[handle] = 1;
    return handle;
}

BOOL ActivateActCtx(HANDLE context, ULONG_PTR* cookie) {
    std::lock_guard<std::mutex> guard(A().lock);
    // Null is accepted without being in the map, as it stands for the default context.
    if (context != nullptr && context != INVALID_HANDLE_VALUE && A().live.count(context) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The set lowest bit keeps the cookie from being 0 even for a null context: null gives 1,
    // 0xAC0010 gives 0xAC0011.
    if (cookie != nullptr) *cookie = reinterpret_cast<ULONG_PTR>(context) | 1;
    return TRUE;
}

BOOL DeactivateActCtx(DWORD, ULONG_PTR) { return TRUE; }

void ReleaseActCtx(HANDLE context) {
    std::lock_guard<std::mutex> guard(A().lock);
    auto it = A().live.find(context);
    // The entry goes with its last reference; after that the handle is unknown, and releasing it
    // again does nothing.
    if (it != A().live.end() && --it->second <= 0) A().live.erase(it);
}

void AddRefActCtx(HANDLE context) {
    std::lock_guard<std::mutex> guard(A().lock);
    auto it = A().live.find(context);
    // Does not bring back a handle whose last reference is gone.
    if (it != A().live.end()) ++it->second;
}
