// The machine: its root folder, its settings and the tests' fault injection.
#include "platform/machine.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "core_db.h"
#include "platform/registry.h"

using namespace pf_core;

void PfSetMachineRoot(const std::string& hostPath) { SwitchRoot(hostPath); }

std::string PfGetMachineRoot() { return MachineRoot(); }

bool PfMachineIsReadOnly() { return MachineReadOnly(); }

unsigned long PfMachineFailedWrites() { return MachineFailedWrites(); }

bool PfMachineGaveUpWaiting(std::string* databaseFile) { return GaveUpWaiting(databaseFile); }

namespace {
struct DiskFull {
    std::mutex lock;
    std::string at;
};
DiskFull& TheDiskFull() {
    static auto* full = new DiskFull;  // noted from exit-time paths too
    return *full;
}
}  // namespace

std::string PfMachineDiskFullAt() {
    std::lock_guard<std::mutex> guard(TheDiskFull().lock);
    return TheDiskFull().at;
}

void PfNoteDiskFull(const std::string& hostFile) {
    // The first is kept: what failed after it mostly failed because of it.
    std::lock_guard<std::mutex> guard(TheDiskFull().lock);
    if (TheDiskFull().at.empty()) TheDiskFull().at = hostFile;
}

// Machine settings are the machine's configuration: they are read on hot
// paths (every ANSI conversion asks for the code page) and change only when
// the host reconfigures the machine.  So each process reads a setting once per
// machine root and keeps it; a write through this process updates its copy.
namespace {
struct SettingCache {
    std::mutex mutex;
    std::uint64_t generation = 0;
    std::map<std::u16string, std::u16string> values;  // folded name -> value
    std::map<std::u16string, bool> present;
};
SettingCache& Settings() {
    static SettingCache* cache = new SettingCache();  // outlives exit-time callers
    return *cache;
}
}  // namespace

std::u16string PfGetMachineSetting(const std::u16string& name, const std::u16string& fallback) {
    const std::u16string key = Fold(name);
    const std::uint64_t generation = RootGeneration();
    SettingCache& cache = Settings();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.generation != generation) {
            cache.values.clear();
            cache.present.clear();
            cache.generation = generation;
        }
        auto it = cache.present.find(key);
        if (it != cache.present.end()) return it->second ? cache.values[key] : fallback;
    }
    Tx tx(Tx::Read);
    if (!tx.ok()) return fallback;
    std::u16string value = MachineSetting(tx, name);
    std::u16string stored;
    const bool present = ReadMachineSetting(tx, name, &stored) || !value.empty();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.generation == generation) {
            cache.present[key] = present;
            cache.values[key] = value;
        }
    }
    return present ? value : fallback;
}

bool PfSetMachineSetting(const std::u16string& name, const std::u16string& value) {
    {
        SettingCache& cache = Settings();
        std::lock_guard<std::mutex> lock(cache.mutex);
        cache.present.erase(Fold(name));
        cache.values.erase(Fold(name));
    }
    Tx tx(Tx::Write);
    if (!tx.ok() || name.empty()) return false;
    bool created = false;
    const KeyId key = CreatePath(tx, HiveKey(tx, Hive::LocalMachine),
                                 {u"Software", u"KelPlatform", u"Machine"}, &created);
    if (key == 0) return false;
    std::u16string data = value;
    data.push_back(u'\0');
    if (!WriteValue(tx, key, name, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                    static_cast<DWORD>(data.size() * sizeof(char16_t))))
        return false;
    if (Fold(name) == u"USERNAME") {
        // A new user gets a registry tree and profile folders of its own.
        EnsureUserLayout(tx);
    }
    return tx.Commit();
}

// ---- Fault injection --------------------------------------------------------
namespace {
struct Fault {
    DWORD error;
    int count;
};
struct Faults {
    std::mutex mutex;
    std::map<std::string, Fault, std::less<>> pending;
    std::atomic<int> count{0};  // number of entries: keeps the common path lock-free
};
Faults& F() {
    static Faults* faults = new Faults;
    return *faults;
}
}  // namespace

void PfInjectFault(const char* function, DWORD error, int count) {
    if (function == nullptr || count <= 0) return;
    Faults& f = F();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.pending[function] = Fault{error, count};
    f.count.store(static_cast<int>(f.pending.size()));
}

void PfClearFaults() {
    Faults& f = F();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.pending.clear();
    f.count.store(0);
}

bool PfTakeFault(const char* function, DWORD* error) {
    Faults& f = F();
    if (f.count.load(std::memory_order_relaxed) == 0 || function == nullptr) return false;
    std::lock_guard<std::mutex> lock(f.mutex);
    auto it = f.pending.find(std::string_view(function));
    if (it == f.pending.end()) return false;
    if (error) *error = it->second.error;
    if (--it->second.count <= 0) f.pending.erase(it);
    f.count.store(static_cast<int>(f.pending.size()));
    return true;
}

// ---- User and computer names -----------------------------------------------
namespace {
// Copies `text` with its terminator when it fits; the size is in characters.
bool CopyName(const std::u16string& text, LPWSTR buffer, LPDWORD size, bool countTerminator) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, text.c_str(), needed * sizeof(char16_t));
    *size = countTerminator ? needed : needed - 1;
    return true;
}
}  // namespace

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
    DWORD error = 0;
    if (PfTakeFault("GetUserNameW", &error)) {
        SetLastError(error);
        return FALSE;
    }
    return CopyName(PfGetMachineSetting(u"UserName", u"user"), buffer, size, true) ? TRUE : FALSE;
}

// On success the size answered leaves the terminator out, as the platform does
// for the computer name (and unlike the user name).
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    DWORD error = 0;
    if (PfTakeFault("GetComputerNameW", &error)) {
        SetLastError(error);
        return FALSE;
    }
    return CopyName(PfGetMachineSetting(u"ComputerName", u"KELHOST"), buffer, size, false) ? TRUE
                                                                                           : FALSE;
}
