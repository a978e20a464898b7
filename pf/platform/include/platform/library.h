// Module loading and resources.  A module is one of:
//  - a resource library: a file of the layer's own resource format, read as
//    data and never executed (string tables, bitmaps, icons, binary
//    resources, later dialog templates);
//  - a built-in module: a system library that the layer provides itself
//    ("Ws2_32", "Kernel32", "Shell32" ...), whose entry points are the
//    layer's functions, registered with PfRegisterBuiltinModule;
//  - a shared object of the host, for the maker's companion libraries, loaded
//    only when the caller does not ask for data only;
//  - a stand-in for a companion library, registered by a test with
//    PfRegisterStandInLibrary.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HANDLE;
using FARPROC = void (*)();

// Entry points of a built-in module, by name.
using PfBuiltinExports = std::vector<std::pair<std::string, FARPROC>>;
// Registers (or replaces) a built-in module under its base name, compared
// without case and without the ".dll" extension.  Thread-safe.
void PfRegisterBuiltinModule(const std::u16string& name, const PfBuiltinExports& exports);
// Removes a built-in module, so tests can make a system library "missing".
void PfUnregisterBuiltinModule(const std::u16string& name);

// A stand-in for a maker's companion library that is installed apart from
// the driver and is not on this machine: a test registers the file's
// platform path ("C:\...") with functions of its own as the exports.  While
// the registration lasts, loading that file (the same file as LoadLibraryExW
// resolves it, so case and the ".dll" rule apply as for any file) gives a
// module whose entry points are those functions; the file must exist, but
// nothing of it is read or run.  Such a module counts its references and is
// unloaded by its last FreeLibrary like a file's, and GetModuleHandleW finds
// it only while it is loaded.  Loaded as data only it exports nothing.
// Replaces an earlier registration of the same path; a module loaded
// already keeps the exports it was loaded with.  Thread-safe.
void PfRegisterStandInLibrary(const std::u16string& platformPath, const PfBuiltinExports& exports);
void PfUnregisterStandInLibrary(const std::u16string& platformPath);

// ---- Loading modules ------------------------------------------------------
//
// The layer has no side-by-side assemblies, so loading needs no activation
// context: code that the platform runs "inside the module's activation
// context" simply calls these functions.

// Flags of LoadLibraryExW.  Whatever the flags, a resource library is only
// ever read as data.  A shared object is executed (dlopen) only when none of
// DONT_RESOLVE_DLL_REFERENCES, LOAD_LIBRARY_AS_DATAFILE and
// LOAD_LIBRARY_AS_IMAGE_RESOURCE is given; otherwise it is held as a module
// without resources or entry points, and none of its code runs.
constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;

constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

// Loads a module, or adds a reference to it when it is loaded already (the
// same file gives the same handle; FreeLibrary drops one reference each).
//  - A name without an extension gets ".dll"; a trailing "." means none.
//  - A name without a folder is first a built-in module of that base name,
//    else a file of the system folder, else a file of the driver folder.
//  - A name with a drive ("C:\...") is that file; other relative paths fail.
// Failures: ERROR_INVALID_PARAMETER (no name, or a file handle given),
// ERROR_MOD_NOT_FOUND (no such file or built-in module), ERROR_BAD_FORMAT
// (neither a valid resource library nor a shared object).
HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
// Drops one reference; the module is unloaded with its last one.  Built-in
// modules are never unloaded.  FALSE and ERROR_INVALID_HANDLE for a handle
// that is not a loaded module.
BOOL FreeLibrary(HMODULE module);
// A loaded module by name (as LoadLibraryW resolves it, or a bare base name
// of a loaded module), without adding a reference.  Null gives the
// process's own module, which holds no resources.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The module's file as a platform path ("C:\...").  Built-in modules answer
// "<system folder>\<name>.dll".  Copies at most size - 1 characters and a
// terminator; a cut answer returns `size` with ERROR_INSUFFICIENT_BUFFER.
// 0 (ERROR_FILE_NOT_FOUND) for a shared object that lies outside the machine.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// An entry point by name, or by export number when IS_INTRESOURCE(name)
// (built-in modules register numbered exports under "#<number>", "#191").
// Built-in modules answer their registered exports, shared objects their
// symbols; resource libraries have none (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// The layer's own: the module of the shared object that holds `address`, for
// a plug-in that needs its own module handle (its loader used dlopen
// directly).  The first call enters the object in the module table with the
// one reference that its loader holds.  Null when the address lies in no
// shared object.
HMODULE PfModuleFromAddress(const void* address);

// ---- Resources --------------------------------------------------------------

// Resource names and types are either integers (at most 0xFFFF, carried in
// the pointer) or texts; a text "#123" means the integer 123.  Texts compare
// without case.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

// Languages of resources: 0 is neutral.
constexpr WORD LANG_NEUTRAL = 0;

// A resource of the module by name and type, any language (neutral first).
// Strings are not resources of their own here: they are read with
// LoadStringW, and FindResourceW with RT_STRING finds nothing.
// Failures: ERROR_INVALID_HANDLE, ERROR_RESOURCE_TYPE_NOT_FOUND,
// ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The same in one language: that language, else neutral, else
// ERROR_RESOURCE_LANG_NOT_FOUND.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// The resource's bytes, read-only, valid while the module is loaded.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// The string of that number.  With bufferMax > 0 copies at most
// bufferMax - 1 characters and a terminator and returns the number copied.
// With bufferMax 0 stores a read-only pointer to the string (valid while the
// module is loaded) in the buffer, taken as an LPCWSTR*, and returns the
// string's length.  0 when the module holds no such string (or an empty one).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
