// Module loading and resources over the layer's resource-library files,
// built-in modules and shared objects of the host.
#include "platform/library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/files.h"
#include "platform/spooler.h"
#include "resfile.h"

// Registrars of the built-in system libraries (system.cpp, ws2.cpp); declared
// here because their headers clash with the host's socket headers.
void PfRegisterSystemModules();
void PfRegisterWinsockModule();

struct HRSRC__ {
    HMODULE owner;
    std::size_t index;
};

struct HINSTANCE__ {
    enum class Kind { Process, Builtin, Resource, SharedObject, DataOnly, StandIn };

    Kind kind = Kind::Process;
    // Identity of the file in the table (canonical host path); for built-in
    // modules their folded base name.
    std::string key;
    std::u16string platformPath;
    // File name without folder, folded, for GetModuleHandleW by bare name.
    std::u16string fileName;
    long references = 1;

    // Resource libraries.
    pfres::ResourceContent content;
    std::vector<HRSRC__> resourceHandles;

    // Shared objects loaded for execution.
    void* dl = nullptr;

    // Built-in modules: live as long as the process, the registration only
    // decides whether they can be loaded and what they export.  Stand-ins
    // export the functions they were loaded with.
    bool registered = false;
    PfBuiltinExports exports;
};

namespace {

struct StandIn {
    std::u16string platformPath;
    PfBuiltinExports exports;
};

struct ModuleTable {
    std::mutex lock;
    std::vector<std::unique_ptr<HINSTANCE__>> modules;
    // Registered stand-ins, by platform path as given.  Their host files are
    // found when a load asks, since the machine root may change meanwhile.
    std::vector<StandIn> standIns;
    HINSTANCE__ process;
};

// Never destroyed: process-exit destructors of other objects (a library
// table that frees its modules) may still call FreeLibrary.
ModuleTable& Table() {
    static ModuleTable* table = new ModuleTable;
    return *table;
}

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

std::u16string Folded(std::u16string s) {
    for (char16_t& c : s) c = Fold(c);
    return s;
}

bool EndsWithDll(const std::u16string& folded) {
    return folded.size() >= 4 && folded.compare(folded.size() - 4, 4, u".dll") == 0;
}

// Built-in modules are known by their base name: folded, without ".dll".
std::string BuiltinKey(const std::u16string& name) {
    std::u16string folded = Folded(name);
    if (EndsWithDll(folded)) folded.resize(folded.size() - 4);
    std::string key = "builtin:";
    for (char16_t c : folded) key += c < 0x80 ? static_cast<char>(c) : '?';
    return key;
}

std::size_t LastSeparator(const std::u16string& path) { return path.find_last_of(u"\\/"); }

bool HasFolder(const std::u16string& name) {
    return LastSeparator(name) != std::u16string::npos || name.find(u':') != std::u16string::npos;
}

// ".dll" for a name without extension; a trailing "." asks for none.
std::u16string WithExtension(std::u16string name) {
    std::size_t sep = LastSeparator(name);
    std::size_t start = sep == std::u16string::npos ? 0 : sep + 1;
    if (!name.empty() && name.back() == u'.') {
        name.pop_back();
    } else if (name.find(u'.', start) == std::u16string::npos) {
        name += u".dll";
    }
    return name;
}

std::u16string FileNameOf(const std::u16string& path) {
    std::size_t sep = LastSeparator(path);
    std::size_t colon = path.find_last_of(u':');
    std::size_t start = 0;
    if (sep != std::u16string::npos) start = sep + 1;
    if (colon != std::u16string::npos && colon + 1 > start) start = colon + 1;
    return path.substr(start);
}

std::u16string SystemFolder() {
    WCHAR buffer[MAX_PATH];
    UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::u16string(buffer, n);
}

// The folder of the installed drivers' files, as the spooler reports it.
std::u16string DriverFolder() {
    BYTE buffer[2 * MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer, sizeof buffer, &needed)) return {};
    std::u16string folder;
    for (std::size_t i = 0; i + 1 < sizeof buffer; i += 2) {
        char16_t c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (c == 0) break;
        folder += c;
    }
    return folder;
}

// The host file of a platform path when it is an existing regular file.
std::string ExistingHostFile(const std::u16string& platformPath) {
    // Never a library outside the machine through a link.
    std::string host = PfConfinedHostPath(platformPath);
    std::error_code ec;
    if (host.empty() || !std::filesystem::is_regular_file(host, ec)) return {};
    std::filesystem::path canonical = std::filesystem::canonical(host, ec);
    return ec ? host : canonical.string();
}

bool IsLive(ModuleTable& t, HMODULE module) {
    if (module == &t.process) return true;
    for (const auto& m : t.modules)
        if (m.get() == module) return true;
    return false;
}

// A file loaded in one way (resource library, data, executed, stand-in) is
// one module; loaded in another way it is another.
HINSTANCE__* FindByKey(ModuleTable& t, const std::string& key, HINSTANCE__::Kind kind) {
    for (const auto& m : t.modules)
        if (m->key == key && m->kind == kind) return m.get();
    return nullptr;
}

HINSTANCE__* FindBuiltin(ModuleTable& t, const std::u16string& name) {
    std::string key = BuiltinKey(name);
    for (const auto& m : t.modules)
        if (m->kind == HINSTANCE__::Kind::Builtin && m->key == key) return m.get();
    return nullptr;
}

// Whether the name designates a built-in module: a bare name (or one in the
// system folder) whose extension, if any, is ".dll".
bool MayBeBuiltin(const std::u16string& name) {
    std::u16string file = FileNameOf(name);
    std::u16string folded = Folded(file);
    // Controls libraries (".ocx", the help viewer's) are libraries too.
    const bool ocx = folded.size() > 4 && folded.compare(folded.size() - 4, 4, u".ocx") == 0;
    if (folded.find(u'.') != std::u16string::npos && !EndsWithDll(folded) && !ocx) return false;
    if (!HasFolder(name)) return true;
    std::u16string folder = name.substr(0, name.size() - file.size());
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    return !folder.empty() && Folded(folder) == Folded(SystemFolder());
}

struct Resolved {
    std::u16string platformPath;
    std::string hostPath;
};

// Finds the file that a module name designates, as LoadLibraryExW searches.
bool ResolveFile(const std::u16string& name, Resolved& out) {
    std::u16string withExt = WithExtension(name);
    std::vector<std::u16string> candidates;
    if (HasFolder(withExt)) {
        candidates.push_back(withExt);
    } else {
        for (const std::u16string& folder : {SystemFolder(), DriverFolder()})
            if (!folder.empty()) candidates.push_back(folder + u"\\" + withExt);
    }
    for (const std::u16string& c : candidates) {
        std::string host = ExistingHostFile(c);
        if (!host.empty()) {
            out.platformPath = c;
            out.hostPath = host;
            return true;
        }
    }
    return false;
}

bool ReadWholeFile(const std::string& hostPath, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // Offsets of the format are 32-bit: a larger file cannot be valid.
    if (size < 0 || size > std::streamoff(0xFFFFFFFF)) return false;
    in.seekg(0);
    bytes.resize(static_cast<std::size_t>(size));
    return size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

bool IsElf(const std::vector<std::uint8_t>& head) {
    return head.size() >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' &&
           head[3] == 'F';
}

// Reads a resource or type argument: an integer in the pointer, "#123", or a
// name.
pfres::ResourceId ToId(LPCWSTR p) {
    pfres::ResourceId id;
    if (IS_INTRESOURCE(p)) {
        id.number = static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(p));
        return id;
    }
    std::u16string text(p);
    if (text.size() > 1 && text[0] == u'#') {
        std::uint32_t n = 0;
        bool digits = true;
        for (std::size_t i = 1; i < text.size() && digits; ++i) {
            if (text[i] < u'0' || text[i] > u'9') {
                digits = false;
            } else {
                n = n * 10 + (text[i] - u'0');
                if (n > 0xFFFF) digits = false;
            }
        }
        if (digits) {
            id.number = static_cast<std::uint16_t>(n);
            return id;
        }
    }
    id.name = text;
    return id;
}

// Finds a resource; `language` < 0 takes any language, neutral first.
HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, int language) {
    if (type == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (module == nullptr) module = &t.process;
    if (!IsLive(t, module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    pfres::ResourceId wantType = ToId(type), wantName = ToId(name);
    bool typeSeen = false, nameSeen = false;
    std::size_t exact = SIZE_MAX, neutral = SIZE_MAX, any = SIZE_MAX;
    const auto& items = module->content.resources;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!pfres::SameId(items[i].type, wantType)) continue;
        typeSeen = true;
        if (!pfres::SameId(items[i].name, wantName)) continue;
        nameSeen = true;
        if (language >= 0 && items[i].language == language && exact == SIZE_MAX) exact = i;
        if (items[i].language == LANG_NEUTRAL && neutral == SIZE_MAX) neutral = i;
        if (any == SIZE_MAX) any = i;
    }
    if (!typeSeen) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!nameSeen) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::size_t chosen = exact != SIZE_MAX ? exact : neutral;
    if (language < 0 && chosen == SIZE_MAX) chosen = any;
    if (chosen == SIZE_MAX) {
        SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
        return nullptr;
    }
    return &module->resourceHandles[chosen];
}

// The resource entry of a handle, when the handle belongs to a live module.
const pfres::ResourceItem* ItemOf(ModuleTable& t, HMODULE module, HRSRC resource) {
    if (resource == nullptr) return nullptr;
    HMODULE owner = resource->owner;
    if (module != nullptr && module != owner) return nullptr;
    if (!IsLive(t, owner)) return nullptr;
    const auto& handles = owner->resourceHandles;
    std::less<const HRSRC__*> before;
    if (handles.empty() || before(resource, handles.data()) ||
        !before(resource, handles.data() + handles.size()))
        return nullptr;
    return &owner->content.resources[resource->index];
}

// The stand-in registered for the file, if any.  The registrations are
// copied out first: finding their files reads the file system, outside the
// table's lock.
bool FindStandIn(ModuleTable& t, const std::string& hostPath, StandIn& out) {
    std::vector<StandIn> registered;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        registered = t.standIns;
    }
    for (StandIn& s : registered) {
        if (ExistingHostFile(WithExtension(s.platformPath)) == hostPath) {
            out = std::move(s);
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {
// The system libraries the layer provides itself are registered on the first
// module call, so that no file depends on the order of static initialisation.
void EnsureSystemModules() {
    static std::once_flag once;
    std::call_once(once, [] {
        PfRegisterSystemModules();
        PfRegisterWinsockModule();
    });
}
}  // namespace

void PfRegisterBuiltinModule(const std::u16string& name, const PfBuiltinExports& exports) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    HINSTANCE__* m = FindBuiltin(t, name);
    if (m == nullptr) {
        auto created = std::make_unique<HINSTANCE__>();
        created->kind = HINSTANCE__::Kind::Builtin;
        created->key = BuiltinKey(name);
        std::u16string file = FileNameOf(name);
        const std::u16string foldedFile = Folded(file);
        const bool ocx =
            foldedFile.size() > 4 && foldedFile.compare(foldedFile.size() - 4, 4, u".ocx") == 0;
        if (!EndsWithDll(foldedFile) && !ocx) file += u".dll";
        created->fileName = Folded(file);
        created->platformPath = SystemFolder() + u"\\" + file;
        m = created.get();
        t.modules.push_back(std::move(created));
    }
    m->registered = true;
    m->exports = exports;
}

void PfRegisterStandInLibrary(const std::u16string& platformPath, const PfBuiltinExports& exports) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const std::u16string folded = Folded(platformPath);
    for (StandIn& s : t.standIns) {
        if (Folded(s.platformPath) == folded) {
            s.exports = exports;
            return;
        }
    }
    t.standIns.push_back(StandIn{platformPath, exports});
}

void PfUnregisterStandInLibrary(const std::u16string& platformPath) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const std::u16string folded = Folded(platformPath);
    std::erase_if(t.standIns, [&](const StandIn& s) { return Folded(s.platformPath) == folded; });
}

void PfUnregisterBuiltinModule(const std::u16string& name) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (HINSTANCE__* m = FindBuiltin(t, name)) {
        m->registered = false;
        m->exports.clear();
    }
}

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
    if (fileName == nullptr || fileName[0] == 0 || file != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureSystemModules();
    std::u16string name(fileName);
    ModuleTable& t = Table();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (MayBeBuiltin(name)) {
            HINSTANCE__* b = FindBuiltin(t, FileNameOf(name));
            if (b != nullptr && b->registered) return b;
        }
    }

    Resolved where;
    if (!ResolveFile(name, where)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const bool dataOnly = (flags & (DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE |
                                    LOAD_LIBRARY_AS_IMAGE_RESOURCE)) != 0;
    StandIn standIn;
    const bool isStandIn = FindStandIn(t, where.hostPath, standIn);
    std::vector<std::uint8_t> bytes;
    if (!isStandIn && !ReadWholeFile(where.hostPath, bytes)) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    HINSTANCE__::Kind kind;
    if (isStandIn) {
        kind = dataOnly ? HINSTANCE__::Kind::DataOnly : HINSTANCE__::Kind::StandIn;
    } else if (pfres::HasResourceMagic(bytes.data(), bytes.size())) {
        kind = HINSTANCE__::Kind::Resource;
    } else if (IsElf(bytes)) {
        kind = dataOnly ? HINSTANCE__::Kind::DataOnly : HINSTANCE__::Kind::SharedObject;
    } else {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }

    auto m = std::make_unique<HINSTANCE__>();
    m->kind = kind;
    m->key = where.hostPath;
    m->platformPath = where.platformPath;
    m->fileName = Folded(FileNameOf(where.platformPath));
    if (kind == HINSTANCE__::Kind::StandIn) m->exports = std::move(standIn.exports);
    if (kind == HINSTANCE__::Kind::Resource) {
        if (!pfres::ReadResourceFile(bytes.data(), bytes.size(), m->content)) {
            SetLastError(ERROR_BAD_FORMAT);
            return nullptr;
        }
        m->resourceHandles.resize(m->content.resources.size());
        for (std::size_t i = 0; i < m->resourceHandles.size(); ++i)
            m->resourceHandles[i] = HRSRC__{m.get(), i};
    } else if (kind == HINSTANCE__::Kind::SharedObject) {
        // Outside the table's lock: the object's constructors may load
        // modules themselves.  dlopen counts its own references, so a second
        // load of the same object is balanced by dlclose below.
        m->dl = dlopen(where.hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m->dl == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    }
    void* surplus = nullptr;
    HMODULE result;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (HINSTANCE__* loaded = FindByKey(t, where.hostPath, kind)) {
            ++loaded->references;
            surplus = m->dl;
            result = loaded;
        } else {
            result = m.get();
            t.modules.push_back(std::move(m));
        }
    }
    if (surplus != nullptr) dlclose(surplus);
    return result;
}

BOOL FreeLibrary(HMODULE module) {
    ModuleTable& t = Table();
    std::unique_ptr<HINSTANCE__> unloaded;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (module == nullptr || !IsLive(t, module)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (module->kind == HINSTANCE__::Kind::Process ||
            module->kind == HINSTANCE__::Kind::Builtin)
            return TRUE;
        if (--module->references > 0) return TRUE;
        auto it = std::find_if(t.modules.begin(), t.modules.end(),
                               [module](const auto& m) { return m.get() == module; });
        unloaded = std::move(*it);
        t.modules.erase(it);
    }
    // dlclose may run the object's destructors, which may load or free
    // modules themselves: it runs outside the table's lock.
    if (unloaded->dl != nullptr) dlclose(unloaded->dl);
    return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    EnsureSystemModules();
    ModuleTable& t = Table();
    if (moduleName == nullptr) return &t.process;
    std::u16string name(moduleName);
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (MayBeBuiltin(name)) {
            HINSTANCE__* b = FindBuiltin(t, FileNameOf(name));
            if (b != nullptr && b->registered) return b;
        }
        if (!HasFolder(name)) {
            std::u16string file = Folded(WithExtension(name));
            for (const auto& m : t.modules)
                if (m->kind != HINSTANCE__::Kind::Builtin && m->fileName == file) return m.get();
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    }
    std::string host = ExistingHostFile(WithExtension(name));
    std::lock_guard<std::mutex> guard(t.lock);
    for (const auto& m : t.modules)
        if (!host.empty() && m->kind != HINSTANCE__::Kind::Builtin && m->key == host)
            return m.get();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    ModuleTable& t = Table();
    std::u16string path;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (module == nullptr) module = &t.process;
        if (!IsLive(t, module)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = module->platformPath;
    }
    if (module == &t.process) {
        std::error_code ec;
        path = PfPlatformPath(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    }
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    DWORD n = static_cast<DWORD>(std::min<std::size_t>(path.size(), size - 1));
    std::copy_n(path.data(), n, fileName);
    fileName[n] = 0;
    if (n < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    SetLastError(ERROR_SUCCESS);
    return n;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    ModuleTable& t = Table();
    void* dl = nullptr;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (module == nullptr || !IsLive(t, module)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        if (procName == nullptr) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        // Built in steps: GCC 12 at -O3 warns falsely on a literal + string.
        std::string wanted;
        if (IS_INTRESOURCE(procName)) {
            wanted = "#";
            wanted += std::to_string(reinterpret_cast<ULONG_PTR>(procName));
        } else {
            wanted = procName;
        }
        if (module->kind == HINSTANCE__::Kind::Builtin ||
            module->kind == HINSTANCE__::Kind::StandIn) {
            for (const auto& [exportName, proc] : module->exports)
                if (exportName == wanted) return proc;
        } else if (module->kind == HINSTANCE__::Kind::SharedObject && !IS_INTRESOURCE(procName)) {
            dl = module->dl;
        }
    }
    if (dl != nullptr) {
        if (void* symbol = dlsym(dl, procName)) return reinterpret_cast<FARPROC>(symbol);
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

HMODULE PfModuleFromAddress(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(info.dli_fname, ec);
    std::string host = ec ? std::string(info.dli_fname) : canonical.string();
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (HINSTANCE__* loaded = FindByKey(t, host, HINSTANCE__::Kind::SharedObject)) return loaded;
    auto m = std::make_unique<HINSTANCE__>();
    m->kind = HINSTANCE__::Kind::SharedObject;
    m->key = host;
    m->platformPath = PfPlatformPath(host);
    m->fileName = Folded(FileNameOf(m->platformPath.empty() ? std::u16string() : m->platformPath));
    // The object is loaded already; this only takes the reference that the
    // module's last FreeLibrary gives back.
    m->dl = dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
    HMODULE result = m.get();
    t.modules.push_back(std::move(m));
    return result;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    return Find(module, type, name, -1);
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    return Find(module, type, name, language);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const pfres::ResourceItem* item = ItemOf(t, module, resource);
    if (item == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An empty resource still answers a valid (never read) address.
    static const std::uint8_t empty = 0;
    const void* data = item->data.empty() ? &empty : item->data.data();
    return const_cast<void*>(data);
}

LPVOID LockResource(HGLOBAL resourceData) { return resourceData; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const pfres::ResourceItem* item = ItemOf(t, module, resource);
    if (item == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(item->data.size());
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (instance == nullptr) instance = &t.process;
    if (!IsLive(t, instance)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Neutral language first, as FindResourceW does.
    const pfres::StringItem* found = nullptr;
    for (const pfres::StringItem& s : instance->content.strings) {
        if (s.id != id) continue;
        if (found == nullptr || (s.language == LANG_NEUTRAL && found->language != LANG_NEUTRAL))
            found = &s;
    }
    if (found == nullptr || found->text.empty()) {
        if (bufferMax > 0) buffer[0] = 0;
        SetLastError(found == nullptr ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_SUCCESS);
        return 0;
    }
    if (bufferMax == 0) {
        LPCWSTR text = found->text.c_str();
        std::memcpy(buffer, &text, sizeof text);
        return static_cast<int>(found->text.size());
    }
    std::size_t n = std::min<std::size_t>(found->text.size(), std::size_t(bufferMax) - 1);
    std::copy_n(found->text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}
