#include "framework/jobcontrol/job_owner_name_helper.h"

#include <cstring>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/device_model_mgr.h"

namespace Zqpf {

namespace {

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(module, name));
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

bool CJobOwnerNameHelper::Load() {
    if (m_module != nullptr) return true;
    if (m_manager == nullptr) return false;
    std::string name;
    if (m_manager->GetGlobalAttributeString("*DHDLL:", name) != S_OK || name.empty()) return false;
    // A bare name is found in the system folder or the driver folder, which
    // is where the driver's own files live.
    const std::u16string wide = Utf8ToWide(name);
    m_module = LoadLibraryW(wide.c_str());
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
    if (mode != "LoginName" && mode != "EnterName") {
        buffer[0] = '\0';
        return false;
    }
    if (!Load()) return false;
    BOOL answer = FALSE;
    if (mode == "LoginName") {
        if (m_fromUserHost == nullptr) return false;
        answer = m_fromUserHost(5, 1, 0, buffer, capacity, 0);
    } else {
        if (m_fromInput == nullptr) return false;
        std::u16string name;
        if (m_manager->GetOptionW("JobOwnerName_User", name) != S_OK) name.clear();
        answer = m_fromInput(5, name.c_str(), 1, 0, buffer, capacity, 0);
    }
    // The library writes into our buffer; keep it terminated whatever it did.
    buffer[capacity - 1] = '\0';
    return answer != 0;
}

}  // namespace Zqpf
