// Narrow-text (system ANSI code page) forms of module loading and of the
// debugger output, for code that looks its loader functions up by name in
// "Kernel32" instead of linking them.
#pragma once

#include <functional>
#include <string>

#include "platform/library.h"
#include "platform/types.h"

// LoadLibraryExW with the name converted from the ANSI code page; null with
// ERROR_INVALID_PARAMETER for a null name or one that does not convert.
HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags);
// LoadLibraryExA without a file handle or flags.
HMODULE LoadLibraryA(LPCSTR fileName);
// GetModuleHandleW with the name converted from the ANSI code page; null
// gives the process's own module, a name that does not convert fails with
// ERROR_INVALID_PARAMETER.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Hands the text to the debugger-output sink (standard error unless a sink
// is set).  A null text writes nothing.
void OutputDebugStringA(LPCSTR text);
// The wide form: the text reaches the same sink as UTF-8.  A null text
// writes nothing.
void OutputDebugStringW(LPCWSTR text);
// The layer's own: replaces the sink for the whole process; an empty
// function restores the default.  Tests use it to see the trace lines.
void PfSetDebugOutputSink(std::function<void(const std::string&)> sink);

// The layer's own: the narrow loader functions and the debugger output as
// built-in exports ("LoadLibraryExA", "FreeLibrary", "GetProcAddress",
// "OutputDebugStringA"), which the module loader adds to "Kernel32".
PfBuiltinExports PfKernel32AnsiLoaderExports();
