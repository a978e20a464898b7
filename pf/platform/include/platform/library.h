// Module loading and resources.  A module is one of:
//  - a resource library: a file of the layer's own resource format, read as
//    data and never executed (string tables, bitmaps, icons, binary
//    resources, later dialog templates);
//  - a built-in module: a system library that the layer provides itself
//    ("Ws2_32", "Kernel32", "Shell32" ...), whose entry points are the
//    layer's functions, registered with PfRegisterBuiltinModule;
//  - a shared object of the host, for the maker's companion libraries, loaded
//    only when the caller does not ask for data only.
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
