/*
 * Passes manager calls on to the manager given at construction, with arguments and answers
 * unchanged. CQsbHandler makes one of these over its own manager and builds its reader and
 * adapters on it, so their reads and writes go to the printer's manager. No value is cached here,
 * so a later read is answered by the target afresh.
 */
#include "framework/items/qsb_adapter_owner.h"

namespace Zqpf {

// Only the pointer is kept, without a test for null, and the destructor does not free it.
CQsbAdapterOwner::CQsbAdapterOwner(IDeviceModelMgr* target) : m_target(target) {}

CQsbAdapterOwner::~CQsbAdapterOwner() = default;

HRESULT CQsbAdapterOwner::Initialize(BYTE mode) { return m_target->Initialize(mode); }

HRESULT CQsbAdapterOwner::GetOption(const char* feature, const char** option) {
    return m_target->GetOption(feature, option);
}

HRESULT CQsbAdapterOwner::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                     const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                                     DWORD* result) {
    // Without a target the answer is E_FAIL, and `written` and `result` keep what the caller put
    // there.
    return m_target != nullptr
               ? m_target->SetOptions(devmode, size, resolve, pairs, count, written, result)
               : E_FAIL;
}

HRESULT CQsbAdapterOwner::SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                             const char* option) {
    return m_target->SetOptionInDevmode(devmode, size, feature, option);
}

HRESULT CQsbAdapterOwner::EnumOptions(const char* feature, const char* const** options,
                                      DWORD* count, DWORD selector) {
    return m_target->EnumOptions(feature, options, count, selector);
}

HRESULT CQsbAdapterOwner::GetOptionAttribute(const char* feature, const char* option,
                                             const char* name, DWORD* type, const BYTE** data,
                                             DWORD* size) {
    // E_FAIL for a null target leaves `type`, `data` and `size` unset, so test the answer before
    // reading them.
    return m_target != nullptr
               ? m_target->GetOptionAttribute(feature, option, name, type, data, size)
               : E_FAIL;
}

HRESULT CQsbAdapterOwner::LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                                       bool paperDefaults) {
    // The load acts on the target itself, not on a copy held by the adapters' side.
    return m_target != nullptr
               ? m_target->LoadSettings(printer, sourceType, markLoaded, paperDefaults)
               : E_FAIL;
}

CDeviceDescription_PlugIn* CQsbAdapterOwner::GetDescription() { return m_target->GetDescription(); }

LONG CQsbAdapterOwner::GetLastLoadSource() { return m_target->GetLastLoadSource(); }

BYTE CQsbAdapterOwner::GetInitMode() { return m_target->GetInitMode(); }

bool CQsbAdapterOwner::IsDevmodeEmulationOn() { return m_target->IsDevmodeEmulationOn(); }

// The target's pointer is handed out as it is, null included.
CQsbInfo* CQsbAdapterOwner::GetQsbInfo() { return m_target->GetQsbInfo(); }

bool CQsbAdapterOwner::IsCustomizedDriver() { return m_target->IsCustomizedDriver(); }

LONG CQsbAdapterOwner::GetDmeValues(WORD* paperSize, LONG* paperSizeField) {
    return m_target->GetDmeValues(paperSize, paperSizeField);
}

}  // namespace Zqpf
