/*
 * Finds strings and other resources in comma-separated lists of libraries. LoadString and
 * FindModule split a list and try its names in order through LoadResourceModule, which keeps the
 * module handles in one process-wide table under ResourceLock. The folder is part of that shared
 * state, so setting it through one handler changes it for all. CResourceDllLists separately
 * remembers the String and Layout lists, under a lock of its own.
 */
#include "framework/base/description/resource_handler.h"

#include <vector>

namespace Zqpf {
namespace {

// An empty list gives one empty name, not none, and a,,b has an empty name in the middle. For the
// last name comma is npos, and the oversized count makes substr take the rest.
std::vector<std::u16string> SplitList(const std::u16string& list) {
    std::vector<std::u16string> names;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(u',', start);
        names.push_back(TrimSpaces(list.substr(start, comma - start)));
        if (comma == std::u16string::npos) break;
        start = comma + 1;
    }
    return names;
}

}  // namespace

CCriticalSection2& ResourceLock() {
    // Made on first use, so that no static initialiser can run before it.
    static CCriticalSection2 lock;
    return lock;
}

CResourceAccess::~CResourceAccess() {
    for (auto& [name, module] : m_table)
        if (module != nullptr) FreeLibrary(module);
}

CResourceAccess& CResourceAccess::Process() {
    // The lock is made before the table, so it outlives the table at exit.
    ResourceLock();
    static CResourceAccess access;
    return access;
}

CResourceHandler::CResourceHandler(const std::u16string& folder)
    : m_access(&CResourceAccess::Process()) {
    CCriticalSectionLock lock(ResourceLock());
    m_access->m_folder = folder;
}

// The table is keyed by bare name, so a library already asked for keeps its first result after a
// change of folder.
void CResourceHandler::SetFolder(const std::u16string& folder) {
    CCriticalSectionLock lock(ResourceLock());
    m_access->m_folder = folder;
}

HMODULE LoadResourceModule(CResourceAccess& access, const std::u16string& name) {
    CCriticalSectionLock lock(ResourceLock());
    auto found = access.m_table.find(name);
    if (found != access.m_table.end()) return found->second;
    // Data only: the library's references stay unresolved and nothing of it
    // runs.  The load stays under the lock, so that two threads asking for
    // the same new library load it once.
    std::u16string path = access.m_folder + u"\\" + name;
    // The altered search path needs an absolute path, so m_folder must be one.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH);
    // A failed load is stored too, as null, and is not tried again.
    access.m_table.emplace(name, module);
    return module;
}

std::u16string TrimSpaces(const std::u16string& text) {
    const char16_t* blanks = u" \t";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::u16string::npos) return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// With id 0 the first library that loads is enough; otherwise the search goes on until one holds
// the resource. The module belongs to the shared table, so the caller must not free it.
HMODULE CResourceHandler::FindModule(const std::u16string& dllList, UINT id, LPCWSTR type) {
    for (const std::u16string& name : SplitList(dllList)) {
        HMODULE module = LoadResourceModule(*m_access, name);
        if (module == nullptr) continue;
        if (id == 0 || FindResourceW(module, MAKEINTRESOURCEW(id), type) != nullptr) return module;
    }
    return nullptr;
}

bool CResourceHandler::LoadString(const std::u16string& dllList, UINT id, std::u16string& text) {
    std::vector<WCHAR> buffer(kResourceStringMax);
    for (const std::u16string& name : SplitList(dllList)) {
        // Strings are stored in blocks of 16, so a string's number is no resource id for
        // FindResourceW. FindModule is therefore asked with id 0 for the module alone, and
        // LoadStringW looks for the string.
        HMODULE module = FindModule(name, 0, nullptr);
        if (module == nullptr) continue;
        int length = LoadStringW(module, id, buffer.data(), kResourceStringMax);
        if (length > 0) {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
    }
    return false;
}

bool CResourceHandler::LoadStringFromStringDll(CDeviceDescription_PlugIn* description, UINT id,
                                               std::u16string& text) {
    // Once filled, the handler's list is reused and description is no longer consulted.
    if (m_stringDlls.empty() &&
        !GetResourceDllListOfDescription(description, "String", m_stringDlls))
        return false;
    return LoadString(m_stringDlls, id, text);
}

// RESDLL.Main.123 gives Main and 123. The number is not checked here and may be empty; without a
// second dot both outputs stay untouched.
bool SplitResourceReference(const std::string& value, std::string& option,
                            std::string& numberText) {
    static const std::string kPrefix = "RESDLL.";
    std::size_t at = value.find(kPrefix);
    if (at == std::string::npos) return false;
    std::size_t start = at + kPrefix.size();
    std::size_t dot = value.find('.', start);
    if (dot == std::string::npos) return false;
    option = value.substr(start, dot - start);
    numberText = value.substr(dot + 1);
    return true;
}

bool CResourceDllLists::Get(const std::string& kind, const Reader& read, std::u16string& list) {
    std::u16string* slot;
    const char* keyword;
    if (kind == "String") {
        slot = &m_string, keyword = "*DefaultStringDLL:";
    } else if (kind == "Layout") {
        slot = &m_layout, keyword = "*DefaultLayoutDLL:";
    } else {
        return false;
    }
    {
        CCriticalSectionLock lock(m_lock);
        if (!slot->empty()) {
            list = *slot;
            return true;
        }
    }
    // The read runs outside the lock, so two threads may both read. The first to store a non-empty
    // list wins, and the other answers with the stored one.
    std::u16string read_list;
    if (!read(keyword, read_list)) return false;
    CCriticalSectionLock lock(m_lock);
    // A list that reads as empty text is answered but not kept, so that the
    // next caller reads again, as an unfilled list would be.
    if (slot->empty()) *slot = read_list;
    list = slot->empty() ? read_list : *slot;
    return true;
}

CResourceDllLists& CResourceDllLists::Process() {
    static CResourceDllLists lists;
    return lists;
}

}  // namespace Zqpf
