/*
 * Prepares and starts a separate helper program for one printer. Initialize collects the printer
 * handle, the printer's name and the helper's full path; CommandLine and Launch work from those
 * members, so Initialize has to succeed first. WriteSettings stands apart: it uses just the key
 * and the data manager it is given and fills the printer's per-user registry key. Failures come
 * back as false, and values written before a failure stay written.
 */
#include "ui/tabs/bidi_exe.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/dpapi.h"
#include "platform/shell.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

constexpr DWORD kPollingInterval = 10;
constexpr char16_t kHelpContext[] = u",11250";

// A plain file name: no folder step, no drive, nothing that leaves the
// driver's folder.
bool IsPlainFileName(const std::u16string& name) {
    // These two names hold no separator, so the search below would let them through, yet joined to
    // the folder they name a directory.
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string::npos;
}

}  // namespace

bool CBidiExe::Initialize(IDataMgr* data) {
    if (data == nullptr) return false;
    m_printer = data->GetPrinterHandle();
    if (m_printer == nullptr) return false;
    DWORD needed = 0;
    // The first call passes no buffer and serves just to learn the size; the second fills it. The
    // size is tested because the cast below reads a whole PRINTER_INFO_4W.
    GetPrinterW(m_printer, 4, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_4W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(m_printer, 4, buffer.data(), needed, &needed)) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    // pPrinterName points into the buffer, which is gone on return, so the text is copied.
    m_printerName = info->pPrinterName != nullptr ? info->pPrinterName : u"";
    if (m_printerName.empty()) return false;
    CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = CDXDSingleton::GetInstance().GetDescription(m_printer);
    } catch (const std::invalid_argument&) {
        description = nullptr;
    }
    if (description == nullptr) return false;
    std::string helper;
    if (data->GetGlobalAttributeString("*BidiEXE:", helper) != S_OK) return false;
    const std::u16string file = Utf8ToWide(helper);
    if (!IsPlainFileName(file)) return false;
    std::u16string folder = description->GetBaseFolder();
    if (folder.empty()) return false;
    // The folder may come with or without a closing separator: C:\Drv and helper.exe give
    // C:\Drv\helper.exe. The path is the last member set, so after a failed first Initialize it is
    // still empty and Launch refuses.
    if (folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    m_helperPath = folder + file;
    return true;
}

std::u16string CBidiExe::CommandLine(bool withUpdate) const {
    // Empty can stand for refusal because an accepted name brings at least its two quotes: Tray A
    // with the update flag gives "Tray A" -u.
    if (m_printerName.find(u'"') != std::u16string::npos) return {};
    std::u16string line = u"\"" + m_printerName + u"\"";
    if (withUpdate) line += u" -u";
    return line;
}

bool CBidiExe::Launch(bool withUpdate) {
    if (m_helperPath.empty()) return false;
    const std::u16string line = CommandLine(withUpdate);
    if (line.empty()) return false;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, m_helperPath.c_str(), line.c_str(), nullptr, SW_SHOW));
    return result > 32;
}

namespace {

// Sealed for this user; the text is wiped once sealed.
bool WriteSealed(const BidiKeyReference& key, const char16_t* name, std::string& value) {
    DATA_BLOB in{static_cast<DWORD>(value.size()),
                 reinterpret_cast<BYTE*>(value.empty() ? nullptr : value.data())};
    DATA_BLOB sealed{0, nullptr};
    const bool made = CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                                       CRYPTPROTECT_UI_FORBIDDEN, &sealed) != FALSE;
    // Wiped before the result is tested, so the string is cleared on the failure path too.
    std::fill(value.begin(), value.end(), '\0');
    if (!made) return false;
    const bool ok =
        WritePrinterUserBinary(key.printer, key.subKey, name, sealed.pbData, sealed.cbData);
    // CryptProtectData allocates its output, which the caller has to free whether or not the
    // registry write worked.
    LocalFree(sealed.pbData);
    return ok;
}

}  // namespace

bool CBidiExe::WriteSettings(const BidiKeyReference& key, IDataMgr* data) {
    if (data == nullptr || key.printer == nullptr) return false;
    auto write = [&](const char16_t* name, const std::string& value) {
        return WritePrinterUserString(key.printer, key.subKey, name, Utf8ToWide(value));
    };
    std::string value;
    if (data->GetOptionString("NetworkAddress", value) != S_OK || !write(u"DeviceAddress", value))
        return false;
    // The community name goes to the helper's own per-user key, which it
    // reads, sealed for this user (the helper runs as this user and unseals
    // it with the platform's data protection); it is never logged, shown or
    // kept in the clear.
    if (data->GetOptionString("CommunityName", value) != S_OK ||
        !WriteSealed(key, u"SNMPCNString", value))
        return false;
    if (data->GetGlobalAttributeString("*BidiDAT:", value) != S_OK ||
        !write(u"DataFileName", value))
        return false;
    if (data->GetGlobalAttributeString("*DeviceDLL:", value) != S_OK ||
        !write(u"CaravelFileName", value))
        return false;
    const std::u16string help = GetDependentFilePath(key.printer, u".chm");
    const size_t slash = help.rfind(u'\\');
    // The separator must exist before substr uses its position: C:\Drv\Help.chm becomes
    // Help.chm,11250.
    if (help.empty() || slash == std::u16string::npos) return false;
    if (!WritePrinterUserString(key.printer, key.subKey, u"HelpFileID",
                                help.substr(slash + 1) + kHelpContext))
        return false;
    return WritePrinterUserDword(key.printer, key.subKey, u"PollingInterval", kPollingInterval);
}

}  // namespace Zqpf
