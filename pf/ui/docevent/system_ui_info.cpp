/*
 * Finds the plug-in's own path, from the loaded module first and the spooler's driver folder
 * second, and GetHelpFile swaps that path's extension to name the help file.
 */
#include "ui/docevent/system_ui_info.h"

#include "platform/files.h"
#include "platform/library.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

// The plug-in's file name in the driver folder.
constexpr char16_t kPlugInFileName[] = u"kelui.dll";

// Never called; its address lies inside this module, which is how the module handle is found.
void Anchor() {}

}  // namespace

std::u16string GetPlugInModulePath() {
    WCHAR path[MAX_PATH] = {};
    const HMODULE self = PfModuleFromAddress(reinterpret_cast<const void*>(&Anchor));
    const DWORD length = self != nullptr ? GetModuleFileNameW(self, path, MAX_PATH) : 0;
    // GetModuleFileNameW answers the full buffer size when it cuts a path short, so a length of
    // MAX_PATH counts as failure.
    if (length > 0 && length < MAX_PATH) return std::u16string(path, length);

    WCHAR folder[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder),
                                    sizeof(folder), &needed))
        return {};
    folder[MAX_PATH - 1] = 0;
    std::u16string result(folder);
    if (result.empty()) return {};
    if (result.back() != u'\\') result += u'\\';
    result += kPlugInFileName;
    if (result.size() >= MAX_PATH) return {};
    return result;
}

bool CSystemUIInfo::GetHelpFile(std::u16string& path) const {
    const std::u16string module = GetPlugInModulePath();
    if (module.empty()) return false;
    const size_t slash = module.rfind(u'\\');
    const size_t dot = module.rfind(u'.');
    // A dot before the last backslash belongs to a folder: "C:\a.b\kelui" gains ".chm" and loses
    // nothing.
    const bool hasExtension =
        dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    path = (hasExtension ? module.substr(0, dot) : module) + u".chm";
    return true;
}

}  // namespace Zqpf
