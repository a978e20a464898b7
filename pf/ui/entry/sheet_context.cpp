// The sheet context's property-sheet form and the launch context: where a
// sheet was opened from, worked out from the owner windows above it.

#include <vector>

#include "framework/base/system/driver_info.h"
#include "framework/base/system/system_info.h"
#include "platform/library.h"
#include "platform/spooler.h"
#include "platform/window.h"
#include "ui/docevent/system_ui_info.h"

namespace Zqpf {

namespace {

constexpr int kCaptionSize = 260;

// The version question of old systems, asked once per process.
bool IsVersion51OrLater() {
    static const bool answer = IsOSVersionAtLeast(5, 1);
    return answer;
}

// GetParent yields the parent of a child window and the owner of a popup, so the walk crosses from
// a page to its sheet and on to the window that opened it. A window with neither is returned
// itself.
HWND TopOwner(HWND window) {
    HWND top = window;
    // Bounded: a chain of owners is never this deep.
    for (int i = 0; i < 256; ++i) {
        HWND parent = GetParent(top);
        if (parent == nullptr) break;
        top = parent;
    }
    return top;
}

// First occurrence of `word` in `caption` that the driver name does not
// account for.
bool ContainsGenuine(const std::u16string& caption, const std::u16string& word,
                     const std::u16string& driverName) {
    // An empty word would be found at position 0 of every caption and so match anything.
    if (word.empty()) return false;
    const size_t position = caption.find(word);
    if (position == std::u16string::npos) return false;
    return CaptionContainsMatch(caption, word, driverName.empty() ? nullptr : driverName.c_str(),
                                position);
}

}  // namespace

CSystemUIInfo::CSystemUIInfo(HANDLE comPropSheet, OEMUIPSPARAM* param, PFNCOMPROPSHEET callback,
                             LONG sheetKind)
    : m_sheetKind(sheetKind),
      m_comPropSheet(comPropSheet),
      m_param(param),
      m_callback(callback),
      m_hasParam(param != nullptr) {
    // Without a parameter block the printer, name and permission keep their defaults, and
    // m_hasParam stops GetLaunchContext from reading m_param.
    if (param == nullptr) return;
    m_printer = param->hPrinter;
    if (param->pPrinterName != nullptr) m_printerName = param->pPrinterName;
    // The flag that withholds permission differs by sheet: kind 1 tests kDmNoPermission, every
    // other kind kDpsNoPermission.
    const DWORD denied = sheetKind == 1 ? kDmNoPermission : kDpsNoPermission;
    m_permission = (param->dwFlags & denied) == 0;
}

// Passing a null parameter block leaves m_hasParam false, so GetLaunchContext asks for kind 3,
// print time. The printer and its name are then filled in from the handle.
CPrintingUIInfo::CPrintingUIInfo(HANDLE printer) : CSystemUIInfo(nullptr, nullptr, nullptr, 1) {
    if (printer == nullptr) return;
    m_printer = printer;
    DWORD needed = 0;
    // The first call only asks for the size. The size check ensures that the buffer holds at least
    // the structure it is cast to; the name is read while the buffer lives, since pPrinterName
    // points into it.
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    if (needed >= sizeof(PRINTER_INFO_4W)) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(printer, 4, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
            if (info->pPrinterName != nullptr) m_printerName = info->pPrinterName;
        }
    }
    m_permission = true;
}

// Takes the module that created the topmost window and compares its bare file name, with case: a
// path ending in \SHELL32.dll is cut to SHELL32 and matches. A null window or a failed lookup
// counts as not from the shell.
bool IsOpenedFromShell(HWND window) {
    if (window == nullptr) return false;
    HWND top = TopOwner(window);
    const auto instance = reinterpret_cast<HMODULE>(GetWindowLongPtrW(top, GWLP_HINSTANCE));
    WCHAR file[kCaptionSize + 1] = {};
    const DWORD length = GetModuleFileNameW(instance, file, kCaptionSize);
    if (length == 0 || length > kCaptionSize) return false;
    std::u16string name(file, length);
    // The folder is removed before the extension, so a dot in a folder name cannot cut the path
    // short.
    const size_t slash = name.find_last_of(u"\\/");
    if (slash != std::u16string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) name = name.substr(0, dot);
    return name == u"SHELL32";
}

bool MatchOwnerWindowCaption(HWND window, const std::u16string& driverName, LONG* subContext) {
    std::u16string caption;
    HWND current = window;
    for (int i = 0; current != nullptr && i < 256; ++i) {
        // The text is read only for windows that have a parent, so the loop ends with the caption
        // of the one just below the top. For a chain A, B, C with C on top, that is B's caption.
        HWND parent = GetParent(current);
        if (parent == nullptr) break;
        WCHAR text[kCaptionSize] = {};
        const int length = GetWindowTextW(current, text, kCaptionSize);
        caption.assign(text, length > 0 ? static_cast<size_t>(length) : 0);
        current = parent;
    }
    // The system's own caption is tried before the built-in ones. The sub-context records which
    // matched: 3 for the system's, 2 for a built-in one, 1 for none.
    WCHAR system[kPrintUiCaptionSize] = {};
    if (LoadPrintUiCaption(system) && ContainsGenuine(caption, system, driverName)) {
        if (subContext != nullptr) *subContext = 3;
        return true;
    }
    for (const char16_t* builtIn : {u"\u6a19\u6e96\u306e\u8a2d\u5b9a", u"Printing Defaults"}) {
        if (ContainsGenuine(caption, builtIn, driverName)) {
            if (subContext != nullptr) *subContext = 2;
            return true;
        }
    }
    if (subContext != nullptr) *subContext = 1;
    return false;
}

LONG GetPropSheetOpenContext(HWND window, const std::u16string& driverName, LONG requestedKind,
                             LONG* subContext) {
    LONG local = 0;
    LONG* sub = subContext != nullptr ? subContext : &local;
    *sub = 0;
    // Before version 5.1 the requested kind is corrected by the opening window: outside the shell
    // it becomes 2, and from the shell a 2 becomes 1. Kinds 0, 1 and 3 from the shell stay as they
    // are.
    if (!IsVersion51OrLater()) {
        if (!IsOpenedFromShell(window)) {
            requestedKind = 2;
        } else if (requestedKind == 2) {
            requestedKind = 1;
        }
    }
    switch (requestedKind) {
        case 0:
            return kLaunchPrinterProperties;
        case 1:
            // Kind 1 covers both defaults and preferences, and only the caption tells them apart.
            // It is also the one case that changes the sub-context from 0.
            return MatchOwnerWindowCaption(window, driverName, sub) ? kLaunchPrintingDefaults
                                                                    : kLaunchPrintingPreferences;
        case 2:
            return kLaunchApplication;
        case 3:
            return kLaunchPrintTime;
        default:
            return kLaunchUnknown;
    }
}

LONG CSystemUIInfo::GetLaunchContext(HWND window, LONG* subContext) {
    // Worked out once and then kept, so the window of a later call has no influence. The
    // sub-context is stored along with it and handed out on every call.
    if (m_launchContext == kLaunchUnknown) {
        LONG requested = 3;
        if (m_hasParam) {
            if (m_sheetKind != 1) {
                requested = 0;
            } else {
                requested = (m_param->dwFlags & kDmUserDefault) != 0 ? 1 : 2;
            }
        }
        const std::u16string driver = GetDriverName(m_printer);
        m_launchContext = GetPropSheetOpenContext(window, driver, requested, &m_subContext);
    }
    if (subContext != nullptr) *subContext = m_subContext;
    return m_launchContext;
}

}  // namespace Zqpf
