#include "framework/jobcontrol/job_owner_name_helper.h"

#include <algorithm>
#include <cstring>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/files.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

// How the library is asked for the owner text; their meaning is the
// library's own.
constexpr WORD kOwnerKind = 5;
constexpr WORD kOwnerForm = 1;

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

// The library takes a 16-bit capacity.
WORD LibraryCapacity(DWORD capacity) {
    return static_cast<WORD>(std::min<DWORD>(capacity, 0xFFFF));
}

// The folder of this plug-in's module, with its trailing backslash.  A
// plug-in that the host loaded from outside the machine has no platform path
// of its own; it stands for the copy installed in the driver folder.
std::u16string OwnFolder() {
    WCHAR path[MAX_PATH] = {};
    const HMODULE self = PfModuleFromAddress(reinterpret_cast<const void*>(&OwnFolder));
    DWORD length = self != nullptr ? GetModuleFileNameW(self, path, MAX_PATH) : 0;
    if (length > 0 && length < MAX_PATH) {
        const std::u16string file(path, length);
        const size_t slash = file.rfind(u'\\');
        if (slash != std::u16string::npos) return file.substr(0, slash + 1);
    }
    WCHAR folder[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder),
                                    sizeof(folder), &needed))
        return {};
    const size_t size = std::char_traits<char16_t>::length(folder);
    if (size == 0 || size >= MAX_PATH) return {};
    std::u16string result(folder, size);
    if (result.back() != u'\\') result += u'\\';
    return result;
}

}  // namespace

CJobOwnerNameHelper::~CJobOwnerNameHelper() { Free(); }

void CJobOwnerNameHelper::Free() {
    if (m_module != nullptr) FreeLibrary(m_module);
    m_module = nullptr;
    m_isValid = nullptr;
    m_fromInput = nullptr;
    m_fromUserHost = nullptr;
    m_hostAddress = nullptr;
    m_nup = nullptr;
}

std::u16string CJobOwnerNameHelper::LibraryPath() const {
    if (m_manager == nullptr) return {};
    std::string name;
    if (m_manager->GetGlobalAttributeString("*DHDLL:", name) != S_OK || name.empty()) return {};
    // The library lives beside the plug-in: a name that reaches into another
    // folder is not taken.
    if (name.find_first_of("\\/:") != std::string::npos) return {};
    const std::u16string folder = OwnFolder();
    if (folder.empty()) return {};
    const std::u16string path = folder + Utf8ToWide(name);
    if (path.size() > kPathLimit) return {};
    return path;
}

bool CJobOwnerNameHelper::Load() {
    if (m_module != nullptr) return true;
    const std::u16string path = LibraryPath();
    if (path.empty()) return false;
    m_module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (m_module == nullptr) return false;
    m_isValid = Entry<IsValidFn>(m_module, "DHIsValidJobOwnerStringCodeAndLengthW");
    m_fromInput = Entry<FromInputFn>(m_module, "DHGetKJOLStringOfJobOwnerFromInputW");
    m_fromUserHost =
        Entry<FromUserHostFn>(m_module, "DHGetKJOLStringOfJobOwnerStringFromUserHostName");
    m_hostAddress = Entry<HostAddressFn>(m_module, "DHGetKJOLStringOfHostAddress");
    m_nup = Entry<NupFn>(m_module, "DHGetKJOLStringOfNup");
    return true;
}

bool CJobOwnerNameHelper::GetJobOwnerJobString(char* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity == 0 || m_manager == nullptr) return false;
    std::string mode;
    if (m_manager->GetOptionString("SpecifyJobOwnerName_Admin", mode) != S_OK &&
        m_manager->GetOptionString("SpecifyJobOwnerName_User", mode) != S_OK)
        mode.clear();
    WORD size = LibraryCapacity(capacity);
    WORD value = 0;
    int answer = 0;
    if (mode == "LoginName") {
        if (!Load() || m_fromUserHost == nullptr) return false;
        answer = m_fromUserHost(kOwnerKind, kOwnerForm, 0, buffer, &size, &value);
    } else if (mode == "EnterName") {
        std::u16string name;
        if (m_manager->GetOptionW("JobOwnerName_User", name) != S_OK) return false;
        if (!Load() || m_fromInput == nullptr) return false;
        answer = m_fromInput(kOwnerKind, name.c_str(), kOwnerForm, 0, buffer, &size, &value);
    } else {
        buffer[0] = '\0';
        return false;
    }
    // The library writes into our buffer: keep it terminated whatever it did
    // or answered as its size.
    buffer[capacity - 1] = '\0';
    return answer != 0;
}

bool CJobOwnerNameHelper::GetHostAddressJobString(char* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity == 0) return false;
    if (!Load() || m_hostAddress == nullptr) return false;
    WORD size = LibraryCapacity(capacity);
    WORD value = 0;
    const int answer = m_hostAddress(buffer, &size, &value);
    buffer[capacity - 1] = '\0';
    return answer != 0;
}

}  // namespace Zqpf
