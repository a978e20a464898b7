// Apartments, task memory and creation of registered in-process classes.
#include "platform/com.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/library.h"
#include "platform/registry.h"

namespace {

// ---- Identifiers -------------------------------------------------------------

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// Gives -1 for anything that is not a hex digit, because 0 is a valid digit value. Both letter
// cases are read, though StringFromGUID2 writes only capitals.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at text[at]; false on any other character.
bool ReadHex(LPCWSTR text, int at, int digits, std::uint64_t* value) {
    // Each digit moves the earlier ones up four bits: "1F" gives 1, then 0x1F. The widest group
    // read here has 12 digits, 48 bits, so nothing is shifted out of the 64.
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexValue(text[at + i]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<unsigned>(d);
    }
    *value = v;
    return true;
}

// Takes only the 38-character form with braces and dashes. All five groups are read before the
// first field is written, so a refused text leaves *guid as it was.
HRESULT ParseGuid(LPCWSTR text, GUID* guid) {
    if (text == nullptr || guid == nullptr) return E_INVALIDARG;
    // The length is checked first, so that the reads below stay inside it.
    int n = 0;
    while (n <= 38 && text[n] != 0) ++n;
    // The groups start at 1, 10, 15, 20 and 25, with a dash before each but the first. The count
    // above stops at 39, so a longer text fails here without being walked to its end.
    if (n != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
        text[19] != u'-' || text[24] != u'-')
        return CO_E_CLASSSTRING;
    std::uint64_t a, b, c, d, e;
    if (!ReadHex(text, 1, 8, &a) || !ReadHex(text, 10, 4, &b) || !ReadHex(text, 15, 4, &c) ||
        !ReadHex(text, 20, 4, &d) || !ReadHex(text, 25, 12, &e))
        return CO_E_CLASSSTRING;
    guid->Data1 = static_cast<DWORD>(a);
    guid->Data2 = static_cast<WORD>(b);
    guid->Data3 = static_cast<WORD>(c);
    // The last two groups are stored byte by byte, highest first. "8E11" puts 0x8E in Data4[0] and
    // 0x11 in Data4[1]; of the six bytes in e, i = 0 shifts by 40 and i = 5 by 0.
    guid->Data4[0] = static_cast<BYTE>(d >> 8);
    guid->Data4[1] = static_cast<BYTE>(d);
    for (int i = 0; i < 6; ++i) guid->Data4[2 + i] = static_cast<BYTE>(e >> (8 * (5 - i)));
    return S_OK;
}

std::u16string GuidText(REFGUID guid) {
    WCHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// Registration, lookup and removal all build their key here, so they agree on the spelling of the
// id: braces and capital digits.
std::u16string ClassKeyPath(REFCLSID clsid) {
    return u"Software\\Classes\\CLSID\\" + GuidText(clsid);
}

// ---- Apartments --------------------------------------------------------------

struct ThreadApartment {
    // Initialisations of this thread not yet undone. The model below has a meaning only while this
    // is above zero.
    int count = 0;
    DWORD model = 0;
};
thread_local ThreadApartment tApartment;

// Modules loaded for classes, kept until nothing in them is used any more.
struct ClassModules {
    std::recursive_mutex lock;
    // Counts threads that are initialised, not their calls; the thread that brings it to zero
    // starts the sweep in CoUninitialize.
    int initialisedThreads = 0;
    std::vector<HMODULE> modules;
};
ClassModules& Modules() {
    static ClassModules* m = new ClassModules;  // lives as long as the process
    return *m;
}

// Under the lock throughout, so that a module is never unloaded while
// another thread takes a class object from it; the lock is recursive
// because a module may call back into the layer while it answers.
void FreeUnusedModules() {
    std::lock_guard<std::recursive_mutex> guard(Modules().lock);
    auto& list = Modules().modules;
    // The index moves on only past a module that stays, since after an erase the next handle
    // already sits at i. A module without the export, or one answering anything but S_OK, is kept.
    for (std::size_t i = 0; i < list.size();) {
        HMODULE m = list[i];
        auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(m, "DllCanUnloadNow"));
        if (canUnload != nullptr && canUnload() == S_OK) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            FreeLibrary(m);
        } else {
            ++i;
        }
    }
}

// The class's server module from the registry; empty when not registered.
std::u16string RegisteredModule(REFCLSID clsid) {
    // The module name is the key's default value, hence the null value name. The first call asks
    // only for the size in bytes, the second reads the text.
    std::u16string path = ClassKeyPath(clsid) + u"\\InprocServer32";
    DWORD type = 0, size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), nullptr, RRF_RT_REG_SZ, &type, nullptr,
                     &size) != ERROR_SUCCESS ||
        size < sizeof(WCHAR))
        return {};
    std::u16string value(size / sizeof(WCHAR), u'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), nullptr, RRF_RT_REG_SZ, &type, value.data(),
                     &size) != ERROR_SUCCESS)
        return {};
    // The size counts the terminator, so the string is cut at its first null. A value holding only
    // a terminator becomes empty here and so counts as not registered.
    value.resize(std::char_traits<char16_t>::length(value.c_str()));
    return value;
}

}  // namespace

// Returns the characters written, terminator included: 38 + 1 = 39. A missing or shorter buffer
// gives 0 and is not touched.
int StringFromGUID2(REFGUID guid, LPWSTR text, int max) {
    if (text == nullptr || max < 39) return 0;
    std::u16string s = u"{";
    // Writes exactly `digits` digits, highest first and with leading zeros: put(0x1F, 4) appends
    // "001F".
    auto put = [&](std::uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) s += kHex[(v >> (4 * i)) & 0xF];
    };
    put(guid.Data1, 8);
    s += u'-';
    put(guid.Data2, 4);
    s += u'-';
    put(guid.Data3, 4);
    s += u'-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    s += u'-';
    for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
    s += u'}';
    std::memcpy(text, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    return static_cast<int>(s.size() + 1);
}

HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid) { return ParseGuid(text, clsid); }

HRESULT IIDFromString(LPCWSTR text, IID* iid) { return CLSIDFromString(text, iid); }

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
    DWORD model = coInit & COINIT_APARTMENTTHREADED;
    // A repeated call with the same model answers S_FALSE, which is a success and needs its own
    // CoUninitialize. A call with the other model leaves the count alone, so it must not be paired
    // with one.
    if (tApartment.count > 0) {
        if (tApartment.model != model) return RPC_E_CHANGED_MODE;
        ++tApartment.count;
        return S_FALSE;
    }
    tApartment.count = 1;
    tApartment.model = model;
    std::lock_guard<std::recursive_mutex> guard(Modules().lock);
    ++Modules().initialisedThreads;
    return S_OK;
}

void CoUninitialize() {
    // A call too many is ignored; otherwise the process-wide count of threads could be lowered
    // twice for one thread.
    if (tApartment.count == 0) return;
    if (--tApartment.count > 0) return;
    bool last;
    {
        std::lock_guard<std::recursive_mutex> guard(Modules().lock);
        last = --Modules().initialisedThreads == 0;
    }
    if (last) FreeUnusedModules();
}

void CoFreeUnusedLibraries() { FreeUnusedModules(); }

// The system's own classes: the XML classes (msxml.cpp), then those the
// higher areas added.
HRESULT PfXmlClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);

namespace {

struct ClassServers {
    std::mutex lock;
    std::vector<PfBuiltinClassServer> list;
};

ClassServers& Servers() {
    static ClassServers servers;
    return servers;
}

// Asks the XML classes first, then the added servers in the order they were added.
// CLASS_E_CLASSNOTAVAILABLE means "not mine"; any other answer, a failure too, ends the search.
HRESULT BuiltinClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    HRESULT hr = PfXmlClassObject(clsid, riid, ppv);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    // The servers are called on a copy with the lock released: the mutex is not recursive, so a
    // server that adds another one while it answers would otherwise block itself.
    std::vector<PfBuiltinClassServer> servers;
    {
        std::lock_guard<std::mutex> guard(Servers().lock);
        servers = Servers().list;
    }
    for (PfBuiltinClassServer serve : servers) {
        hr = serve(clsid, riid, ppv);
        if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace

void PfAddBuiltinClassServer(PfBuiltinClassServer serve) {
    if (serve == nullptr) return;
    std::lock_guard<std::mutex> guard(Servers().lock);
    auto& list = Servers().list;
    // Adding the same function twice keeps its first place and has no further effect.
    if (std::find(list.begin(), list.end(), serve) == list.end()) list.push_back(serve);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (tApartment.count == 0) return CO_E_NOTINITIALIZED;
    if ((clsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    // The system's own classes need no registry entry.
    const HRESULT builtin = BuiltinClassObject(clsid, riid, ppv);
    // A built-in class that fails for a reason of its own is not looked for in the registry.
    if (builtin != CLASS_E_CLASSNOTAVAILABLE) return builtin;
    std::u16string moduleName = RegisteredModule(clsid);
    if (moduleName.empty()) return REGDB_E_CLASSNOTREG;
    HMODULE module = LoadLibraryW(moduleName.c_str());
    if (module == nullptr) return CO_E_DLLNOTFOUND;
    auto getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    HRESULT hr = getClassObject(clsid, riid, ppv);
    if (FAILED(hr)) {
        if (ppv != nullptr) *ppv = nullptr;
        // Gives back only the reference this call's load took; a module already listed stays
        // loaded through the list's own.
        FreeLibrary(module);
        return hr;
    }
    // The module stays loaded while objects of it may live; one reference per
    // module is enough, later loads only drop theirs.
    std::lock_guard<std::recursive_mutex> guard(Modules().lock);
    auto& list = Modules().modules;
    bool known = false;
    for (HMODULE m : list) known = known || m == module;
    if (known)
        FreeLibrary(module);
    else
        list.push_back(module);
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pUnkOuter, DWORD clsContext, REFIID riid,
                         LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, clsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<LPVOID*>(&factory));
    if (FAILED(hr)) return hr;
    // Covers a server that reports success but hands back no factory.
    if (factory == nullptr) return E_NOINTERFACE;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    // The factory was needed for one call only; the new object lives on through the reference
    // handed to the caller.
    factory->Release();
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

// A size of zero still gets a block of one byte, so null means only that memory ran out.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) {
    // A size of zero shrinks the block instead of leaving the case to the C library, whose answer
    // to it varies. On failure the old block stays valid and still belongs to the caller.
    return std::realloc(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID block) { std::free(block); }

LONG PfRegisterInprocServer(REFCLSID clsid, const std::u16string& moduleName) {
    std::u16string path = ClassKeyPath(clsid) + u"\\InprocServer32";
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The length is in bytes and includes the terminator: a name of 5 characters is stored as 12
    // bytes.
    rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(moduleName.c_str()),
                        static_cast<DWORD>((moduleName.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return rc;
}

// Removes the class's whole key, not only the InprocServer32 key below it.
LONG PfUnregisterInprocServer(REFCLSID clsid) {
    std::u16string path = ClassKeyPath(clsid);
    return RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
}
