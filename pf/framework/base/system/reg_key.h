// An open registry key that closes itself, for the framework's short-lived
// registry work (open, read or write, close before returning).
#pragma once

#include <string>

#include "platform/registry.h"

namespace Zqpf {

class CRegKey {
  public:
    CRegKey() = default;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() {
        if (m_key != nullptr) RegCloseKey(m_key);
    }
    bool Open(HKEY parent, const std::u16string& path, REGSAM access) {
        return RegOpenKeyExW(parent, path.c_str(), 0, access, &m_key) == ERROR_SUCCESS;
    }
    // Creates the key (and its parents) when missing, non-volatile.
    bool Create(HKEY parent, const std::u16string& path, REGSAM access) {
        return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                               nullptr, &m_key, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return m_key; }

  private:
    HKEY m_key = nullptr;
};

}  // namespace Zqpf
