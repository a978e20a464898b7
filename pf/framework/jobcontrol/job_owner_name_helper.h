// The job-owner-name helper library: an outside library, named by the
// description keyword "*DHDLL:" and installed beside the user-interface
// plug-in, that turns the job owner and the host address into job-control
// texts.  It is loaded on demand and freed with the helper; every entry point
// may be missing, and a missing library or entry only makes the answer false.
#pragma once

#include <string>

#include "platform/library.h"
#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;

class CJobOwnerNameHelper {
  public:
    // The entries take the text's capacity through a pointer to a 16-bit
    // count and a pointer to a 16-bit value that is set to 0 before each call.
    using IsValidFn = int (*)(const WCHAR* text, WORD* length);
    using FromInputFn = int (*)(WORD kind, const WCHAR* name, WORD form, int reserved, char* buffer,
                                WORD* capacity, WORD* value);
    using FromUserHostFn = int (*)(WORD kind, WORD form, int reserved, char* buffer, WORD* capacity,
                                   WORD* value);
    using HostAddressFn = int (*)(char* buffer, WORD* capacity, WORD* value);
    using NupFn = int (*)(char* buffer, WORD* capacity, WORD* value);

    // The longest path of the library, in characters.
    static constexpr size_t kPathLimit = 260;

    explicit CJobOwnerNameHelper(IDeviceModelMgr* manager) : m_manager(manager) {}
    ~CJobOwnerNameHelper();
    CJobOwnerNameHelper(const CJobOwnerNameHelper&) = delete;
    CJobOwnerNameHelper& operator=(const CJobOwnerNameHelper&) = delete;

    // Loads the library once and resolves its entries; false when it cannot
    // be loaded (entries may still be missing after true).
    bool Load();
    // The job owner's job-control text into `buffer` of `capacity` bytes,
    // as "SpecifyJobOwnerName_Admin" (or, unreadable, "..._User") asks:
    // "LoginName" from the login, "EnterName" from "JobOwnerName_User"; any
    // other setting empties the buffer.  False when the library fails.
    bool GetJobOwnerJobString(char* buffer, DWORD capacity);
    // The host address's job-control text; false when the library or its
    // entry is missing or fails.
    bool GetHostAddressJobString(char* buffer, DWORD capacity);

    bool IsLoaded() const { return m_module != nullptr; }
    void Free();

  private:
    // The library's path: the plug-in's own folder and the description's
    // file name.  Empty when it cannot be built.
    std::u16string LibraryPath() const;

    IDeviceModelMgr* m_manager;
    HMODULE m_module = nullptr;
    IsValidFn m_isValid = nullptr;
    FromInputFn m_fromInput = nullptr;
    FromUserHostFn m_fromUserHost = nullptr;
    HostAddressFn m_hostAddress = nullptr;
    NupFn m_nup = nullptr;
};

}  // namespace Zqpf
