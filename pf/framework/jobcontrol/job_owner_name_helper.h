// The job-owner-name helper library: an outside library, named by the
// description keyword "*DHDLL:", that turns the job owner and the host
// address into job-control texts.  Every entry point may be missing.
#pragma once

#include <string>

#include "platform/library.h"
#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;

class CJobOwnerNameHelper {
  public:
    using IsValidFn = BOOL (*)(const WCHAR* text, DWORD length);
    using FromInputFn = BOOL (*)(WORD kind, const WCHAR* name, WORD a, WORD b, char* buffer,
                                 DWORD capacity, WORD reserved);
    using FromUserHostFn = BOOL (*)(WORD kind, WORD a, WORD b, char* buffer, DWORD capacity,
                                    WORD reserved);
    using HostAddressFn = BOOL (*)(char* buffer, DWORD* capacity, DWORD reserved);
    using NupFn = BOOL (*)(char* buffer, DWORD capacity, DWORD pagesPerSheet);

    explicit CJobOwnerNameHelper(IDeviceModelMgr* manager) : m_manager(manager) {}
    ~CJobOwnerNameHelper();
    CJobOwnerNameHelper(const CJobOwnerNameHelper&) = delete;
    CJobOwnerNameHelper& operator=(const CJobOwnerNameHelper&) = delete;

    // Loads the library once; false when it cannot be loaded.
    bool Load();
    // The job owner's job-control text into `buffer` (terminated within
    // `capacity`); false when the library, its entry or the setting fails.
    bool GetJobOwnerJobString(char* buffer, DWORD capacity);

    HostAddressFn HostAddress() const { return m_hostAddress; }
    bool IsLoaded() const { return m_module != nullptr; }
    void Free();

  private:
    IDeviceModelMgr* m_manager;
    HMODULE m_module = nullptr;
    IsValidFn m_isValid = nullptr;
    FromInputFn m_fromInput = nullptr;
    FromUserHostFn m_fromUserHost = nullptr;
    HostAddressFn m_hostAddress = nullptr;
    NupFn m_nup = nullptr;
};

}  // namespace Zqpf
