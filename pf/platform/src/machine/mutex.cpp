/*
 * Keeps a process-wide table of mutex names and open handles behind the Win32 mutex calls.
 * Creating finds or makes the object for a name and adds a handle to it; closing removes the
 * handle and, with the last one, the name. Both maps and the handle counts are touched only under
 * the table's one lock.
 */
#include "platform/mutex.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/machine.h"

namespace {

struct MutexObject {
    std::u16string key;  // empty for an unnamed mutex
    // Equals the number of entries in the table's `handles` map that point here; the name stays
    // registered until it drops to 0.
    int handles = 0;
};

struct MutexTable {
    std::mutex lock;
    std::map<std::u16string, std::shared_ptr<MutexObject>> named;
    // One entry per open handle; the handle is the entry's own address.
    std::map<const void*, std::shared_ptr<MutexObject>> handles;
};

MutexTable& Table() {
    static MutexTable table;
    return table;
}

// Names compare without case (ASCII letters, as everywhere in this layer).
std::u16string Key(LPCWSTR name) {
    std::u16string key;
    for (; *name != 0; ++name) {
        char16_t c = *name;
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        key.push_back(c);
    }
    return key;
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name) {
    DWORD fault = 0;
    // Checked before the table is touched, so an injected failure leaves no name or handle behind.
    if (PfTakeFault("CreateMutexW", &fault)) {
        SetLastError(fault);
        return nullptr;
    }
    MutexTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    std::shared_ptr<MutexObject> object;
    bool existed = false;
    if (name != nullptr && *name != 0) {
        std::u16string key = Key(name);
        auto it = table.named.find(key);
        if (it != table.named.end()) {
            object = it->second;
            existed = true;
        } else {
            object = std::make_shared<MutexObject>();
            object->key = key;
            table.named.emplace(key, object);
        }
    } else {
        object = std::make_shared<MutexObject>();
    }
    ++object->handles;
    // A fresh heap cell gives each handle a distinct value.
    auto* cell = new char;
    table.handles.emplace(cell, object);
    // Set on success too, since the returned handle alone doesn't show whether the name existed:
    // creating "app" and then "APP" gives two handles to one object, the second with
    // ERROR_ALREADY_EXISTS.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(cell);
}

BOOL ReleaseMutex(HANDLE mutex) {
    MutexTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.handles.count(mutex) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

bool PfCloseMutexHandle(HANDLE handle) {
    MutexTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.handles.find(handle);
    if (it == table.handles.end()) return false;
    // This copy keeps an unnamed object alive once its map entry is erased; the count and key are
    // still read below.
    std::shared_ptr<MutexObject> object = it->second;
    table.handles.erase(it);
    delete static_cast<char*>(handle);
    if (--object->handles == 0 && !object->key.empty()) table.named.erase(object->key);
    return true;
}
