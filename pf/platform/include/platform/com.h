// The component object model as the driver's plug-ins meet it: reference
// counted interfaces, class factories, task memory, and in-process classes
// of the machine that CoCreateInstance can make.
//
// A class is creatable when the machine's registry names its module:
//   HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{class id}\InprocServer32
// whose default value is a module name that LoadLibraryW understands (a
// built-in module registered with PfRegisterBuiltinModule, or a file of the
// machine such as "C:\...\x.dll").  The module exports DllGetClassObject and,
// optionally, DllCanUnloadNow.
#pragma once

#include <string>

#include "platform/types.h"

// ---- Identifiers -------------------------------------------------------------

// Declares an interface or class id as a constant.  All ids of the layer are
// fixed values kept in the header that declares the interface.
#define PF_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

PF_DEFINE_GUID(GUID_NULL, 0x00000000, 0x0000, 0x0000, 0, 0, 0, 0, 0, 0, 0, 0);
PF_DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x46);
PF_DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x46);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal, braces):
// writes 39 characters with the terminator and returns 39; returns 0 when
// `max` is smaller than that.
int StringFromGUID2(REFGUID guid, LPWSTR text, int max);
// Parses the braced form above (either case).  E_INVALIDARG for a null
// argument, CO_E_CLASSSTRING when the text is not exactly that form.
HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid);
HRESULT IIDFromString(LPCWSTR text, IID* iid);

// ---- Interfaces ----------------------------------------------------------------

// Objects are destroyed by their own Release, never through an interface
// pointer, so the interfaces' destructors are protected and not virtual.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

  protected:
    ~IClassFactory() = default;
};

// ---- Result codes ----------------------------------------------------------------

constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8);

// ---- Apartments and creation -------------------------------------------------------

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Per thread, counted: S_OK for the first call of a thread, S_FALSE for a
// nested one (each needs its CoUninitialize), RPC_E_CHANGED_MODE when the
// thread already chose the other threading model (not counted).
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// Ends one CoInitialize of the thread.  When the last thread of the process
// leaves, modules loaded for classes that answer DllCanUnloadNow with S_OK
// are unloaded.
void CoUninitialize();

// Makes an object of a registered in-process class (see the top of this
// file).  The thread must have called CoInitialize (CO_E_NOTINITIALIZED).
// E_POINTER without `ppv`; REGDB_E_CLASSNOTREG when the class is not
// registered for an in-process server or `clsContext` does not ask for one;
// CO_E_DLLNOTFOUND when its module cannot be loaded; CO_E_ERRORINDLL when the
// module has no DllGetClassObject; otherwise the factory's answers.  *ppv is
// null on every failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pUnkOuter, DWORD clsContext, REFIID riid,
                         LPVOID* ppv);
// The class object (usually its IClassFactory) of a registered class, with
// the same rules.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID reserved, REFIID riid,
                         LPVOID* ppv);
// Unloads the class modules that answer DllCanUnloadNow with S_OK.
void CoFreeUnusedLibraries();

// ---- Task memory -------------------------------------------------------------------

// Memory that one side allocates and the other frees.  CoTaskMemAlloc(0)
// answers a valid pointer; CoTaskMemFree(nullptr) does nothing.
LPVOID CoTaskMemAlloc(SIZE_T size);
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
void CoTaskMemFree(LPVOID block);

// ---- Module entry points -----------------------------------------------------------

// What an in-process server exports, with C linkage, and how the layer calls
// them.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID riid, LPVOID* ppv);
using LPFNCANUNLOADNOW = HRESULT (*)();
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
extern "C" HRESULT DllCanUnloadNow();

// ---- The layer's own ---------------------------------------------------------------

// Writes (or replaces) the registration of an in-process class: its
// InprocServer32 key with `moduleName` as default value.  ERROR_SUCCESS or
// the registry's error code.
LONG PfRegisterInprocServer(REFCLSID clsid, const std::u16string& moduleName);
// Removes the class's registration (its whole key).
LONG PfUnregisterInprocServer(REFCLSID clsid);

// The system's own classes need no registry entry.  Those of a higher area
// of the layer (the window manager's file dialogs) are served by a function
// that area adds at start, so that this area names none of it: it answers
// CLASS_E_CLASSNOTAVAILABLE for a class it does not serve.  Adding the same
// function twice adds it once.  Thread-safe.
using PfBuiltinClassServer = HRESULT (*)(REFCLSID clsid, REFIID riid, LPVOID* ppv);
void PfAddBuiltinClassServer(PfBuiltinClassServer serve);
