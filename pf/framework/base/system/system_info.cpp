/*
 * Answers questions about the Windows installation: its version, where the print dialog's caption
 * string is kept, and which folders to offer for data files. The version class steers the caption
 * search: FindPrintUiCaptionSource uses it to choose a library and string number,
 * LoadPrintUiCaption loads that string, and CaptionWordFromString cuts the printer-name insert
 * from it. The folder functions join a system path to names from the string library. Only the two
 * cached version flags outlive a call, and failures come back as false, an unknown class or empty
 * text.
 */
#include "framework/base/system/system_info.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "framework/base/description/resource_handler.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace Zqpf {
namespace {

constexpr UINT kPrintUiStringOld = 18026;
constexpr UINT kPrintUiStringNew = 15382;

// Process-wide answers of the version tests: written once, never reset.
struct CachedFlag {
    std::once_flag once;
    bool value = false;
};
CachedFlag g_atLeast6;
CachedFlag g_atLeast10;

// The first call for a flag fixes its answer and later calls ignore major and minor, so a flag
// must be used with one version pair only. call_once makes concurrent first callers wait until the
// value is written.
bool Cached(CachedFlag& flag, std::int32_t major, std::int32_t minor) {
    std::call_once(flag.once, [&] { flag.value = IsOSVersionAtLeast(major, minor); });
    return flag.value;
}

std::u16string Folder(UINT (*get)(LPWSTR, UINT)) {
    WCHAR buffer[MAX_PATH] = {};
    const UINT n = get(buffer, MAX_PATH);
    // On success the result is the length without the terminator, but with too small a buffer it
    // is the size needed, so MAX_PATH or more means no usable path.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::u16string(buffer, n);
}

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// The user's first preferred interface language, through "Kernel32" by name.
bool FirstPreferredLanguage(std::u16string& name) {
    HMODULE kernel = LoadLibraryW(u"Kernel32.dll");
    if (!kernel) return false;
    using Fn = BOOL (*)(DWORD, ULONG*, WCHAR*, ULONG*);
    // Looking the function up by name lets a system without it answer false here, where a static
    // import would keep the module from loading.
    auto fn = reinterpret_cast<Fn>(GetProcAddress(kernel, "GetUserPreferredUILanguages"));
    bool ok = false;
    if (fn) {
        ULONG count = 0, size = 0;
        // The first call, without a buffer, gives the size in characters; the second fills in the
        // names, each ended by a zero, with one more zero after the last.
        if (fn(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0 && count > 0) {
            std::u16string list(size, u'\0');
            if (fn(MUI_LANGUAGE_NAME, &count, list.data(), &size)) {
                // c_str() stops at the first zero, so a list of en-US and de-DE gives en-US.
                name = list.c_str();
                ok = !name.empty();
            }
        }
    }
    FreeLibrary(kernel);
    return ok;
}

std::u16string SHFolder(int csidl) {
    WCHAR path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    path[MAX_PATH - 1] = 0;
    return path;
}

}  // namespace

bool IsOSVersionAtLeast(std::int32_t major, std::int32_t minor) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = static_cast<DWORD>(major);
    info.dwMinorVersion = static_cast<DWORD>(minor);
    ULONGLONG mask = 0;
    // Major and minor are compared as one version: a greater major settles it, so 6.1 counts as at
    // least 5.2 though its minor is lower.
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

bool IsOSVersion6OrLater() { return Cached(g_atLeast6, 6, 0); }

int GetOSVersionClass() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(&info)) return kOSVersionUnknown;
    if (info.dwMajorVersion < 5) return kOSVersionUnknown;
    if (info.dwMajorVersion == 5) {
        switch (info.dwMinorVersion) {
            case 0:
                return kOSVersion50;
            case 1:
                return kOSVersion51;
            case 2:
                return kOSVersion52;
            default:
                return kOSVersionUnknown;
        }
    }
    if (info.dwMajorVersion == 6) return kOSVersion6x;
    // Majors above 6 reach this test; one of 7 to 9 fails it and becomes unknown.
    return Cached(g_atLeast10, 10, 0) ? kOSVersion10OrLater : kOSVersionUnknown;
}

bool FindPrintUiCaptionSource(PrintUiCaptionSource& source) {
    source = PrintUiCaptionSource{};
    WCHAR value[64] = {};
    // One character is held back from the size given, so the zero-filled last element still ends
    // the text.
    DWORD size = sizeof(value) - sizeof(WCHAR);
    DWORD type = REG_NONE;
    const LONG rc = RegGetValueW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", u"MultiUILanguageID",
                                 RRF_RT_REG_SZ, &type, value, &size);
    if (rc == ERROR_SUCCESS) {
        // The language is the value read as a hexadecimal number.
        unsigned long language = 0;
        for (const WCHAR* p = value; *p; ++p) {
            const WCHAR c = *p;
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            if (digit < 0) break;
            // The mask keeps the low 32 bits where unsigned long is wider, so at most eight digits
            // are printed into hex. The text 00000407 becomes 0x407 and then the folder name 0407.
            language = (language * 16 + static_cast<unsigned long>(digit)) & 0xFFFFFFFFul;
        }
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%04lx", language);
        source.folder = Folder(GetWindowsDirectoryW) + u"\\MUI\\Fallback\\" + Ascii(hex) + u"\\";
        source.fileName = u"printui.dll.mui";
        source.stringId = kPrintUiStringOld;
        return true;
    }
    const int versionClass = GetOSVersionClass();
    if (versionClass == kOSVersionUnknown) return false;
    if (versionClass <= kOSVersion52) {
        source.folder = Folder(GetSystemDirectoryW) + u"\\";
        source.fileName = u"printui.dll";
        source.stringId = kPrintUiStringOld;
        return true;
    }
    std::u16string language;
    if (!FirstPreferredLanguage(language)) return false;
    source.folder = Folder(GetSystemDirectoryW) + u"\\" + language + u"\\";
    source.fileName = u"printui.dll.mui";
    source.stringId = kPrintUiStringNew;
    return true;
}

std::u16string CaptionWordFromString(const std::u16string& text, UINT stringId) {
    if (stringId != kPrintUiStringNew) return text;
    // The string is the dialog's title with an insert for the printer's name
    // and its blank: "%1 Printing Preferences" or "Printing Preferences %1".
    const bool onlyPercentFirst =
        !text.empty() && text[0] == u'%' && text.find(u'%', 1) == std::u16string::npos;
    // The three characters cut are the insert and its blank: "%1 Word" and "Word %1" both give
    // "Word". A text with a second percent sign is cut at its end. Three characters or fewer leave
    // nothing, which LoadPrintUiCaption reports as false.
    if (onlyPercentFirst) return text.size() > 3 ? text.substr(3) : std::u16string();
    return text.size() > 3 ? text.substr(0, text.size() - 3) : std::u16string();
}

bool LoadPrintUiCaption(WCHAR* caption) {
    if (!caption) return false;
    std::fill(caption, caption + kPrintUiCaptionSize, WCHAR{0});
    PrintUiCaptionSource source;
    if (!FindPrintUiCaptionSource(source)) return false;
    const std::u16string path = source.folder + source.fileName;
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!library) return false;
    WCHAR text[kPrintUiCaptionSize] = {};
    const int n = LoadStringW(library, source.stringId, text, kPrintUiCaptionSize);
    FreeLibrary(library);
    if (n <= 0) return false;
    const std::u16string word =
        CaptionWordFromString(std::u16string(text, static_cast<size_t>(n)), source.stringId);
    if (word.empty()) return false;
    const size_t length = std::min<size_t>(word.size(), kPrintUiCaptionSize - 1);
    std::copy_n(word.data(), length, caption);
    caption[length] = 0;
    return true;
}

bool CaptionContainsMatch(const std::u16string& caption, const std::u16string& word,
                          const WCHAR* printerName, size_t position) {
    if (!printerName || word.empty()) return true;
    const std::u16string printer(printerName);
    if (printer.find(word) == std::u16string::npos) return true;
    if (position >= caption.size()) return false;
    // The search starts past the whole word at position, so an overlapping occurrence does not
    // count. With the word "Prefs", the printer "Prefs 1" and position 0, the caption "Prefs 1
    // Prefs" passes and "Prefs 1" does not.
    return caption.find(word, position + word.size()) != std::u16string::npos;
}

std::u16string GetCommonDocumentsPath() { return SHFolder(CSIDL_COMMON_DOCUMENTS); }

std::u16string GetPersonalFolderPath() { return SHFolder(CSIDL_PERSONAL); }

std::u16string LoadDataFolderName(IResourceHandler* resources,
                                  CDeviceDescription_PlugIn* description) {
    return LoadDataSubFolderName(resources, description, kDataFolderNameId);
}

std::u16string LoadDataSubFolderName(IResourceHandler* resources,
                                     CDeviceDescription_PlugIn* description, UINT stringId) {
    std::u16string text;
    if (stringId == 0 || !resources) return text;
    if (!resources->LoadStringFromStringDll(description, stringId, text)) text.clear();
    return text;
}

std::u16string GetDefaultDataFolder(IResourceHandler* resources,
                                    CDeviceDescription_PlugIn* description,
                                    UINT subFolderStringId) {
    std::u16string folder = GetCommonDocumentsPath();
    const std::u16string name = LoadDataFolderName(resources, description);
    // The backslash is added together with the name, so a missing name leaves no empty path part:
    // "C:\Docs" with no data folder name and the sub-folder "Fax" gives "C:\Docs\Fax".
    if (!name.empty()) folder += u"\\" + name;
    const std::u16string sub = LoadDataSubFolderName(resources, description, subFolderStringId);
    if (!sub.empty()) folder += u"\\" + sub;
    return folder;
}

}  // namespace Zqpf
