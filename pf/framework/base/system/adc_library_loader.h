// The thin loader in front of the bidirectional-communication library, the
// maker's library through which the property sheets ask a networked printer
// what it has installed.  The library's path is kept once per process; for
// every call the library is loaded, the entry point looked up by name, called
// and the library freed again.  A device the library opened holds the library
// loaded until it is closed: its handle points into the library, so the
// library must not go away while later calls hand it back.
//
// A missing library, entry point or loader function shows nothing: the open
// answers null and every other operation kAdcUnavailable, which callers take
// as a failed read.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace Zqpf {

// The results of the library's operations: 0 and 8 mean success.
constexpr DWORD kAdcSuccess = 0;
constexpr DWORD kAdcSuccessWithInfo = 8;
// What an operation answers when the library or its entry point is missing.
constexpr DWORD kAdcUnavailable = 1;
constexpr bool AdcSucceeded(DWORD result) {
    return result == kAdcSuccess || result == kAdcSuccessWithInfo;
}

// The longest path kept, in bytes without its NUL.
constexpr size_t kAdcLibraryPathLimit = 259;

// Keeps the library's path for the life of the process.  0 for a null path
// or one longer than kAdcLibraryPathLimit; once a path is kept, 1 only for
// the same path (case counts) and 0 for any other, which is not taken.
int AdcSetLibraryPath(const char* path);
// 1 when the loader functions ("LoadLibraryExA", "FreeLibrary",
// "GetProcAddress" of "KERNEL32") are at hand; a failure is tried again on
// the next call.
int AdcResolveKernelFunctions();
// Forgets the kept path and the loader functions, so that each test starts
// afresh.
void ResetAdcLoader();

// The operations, one entry point each.  `device` is the library's own
// handle; the value and record layouts belong to the library.
ULONG_PTR AdcOpenDevice(const char* resourceLibrary, const char* deviceLibrary, ULONG_PTR value);
DWORD AdcCloseDevice(ULONG_PTR device);
DWORD AdcSelectDevice(ULONG_PTR device, ULONG_PTR value, const char* portName,
                      const char* driverName, const char* sysObjectId);
DWORD AdcSetAttribute(ULONG_PTR device, const char* name, const void* value);
DWORD AdcGetValueBoolean(ULONG_PTR device, const char* name, WORD index, void* result);
DWORD AdcGetValueInteger(ULONG_PTR device, const char* name, WORD index, void* result);
DWORD AdcGetValueString(ULONG_PTR device, const char* name, WORD index, char* result);
DWORD AdcGetNumberOfInputTrayInfo(ULONG_PTR device, WORD* count);
DWORD AdcGetInputTrayInfo(ULONG_PTR device, WORD index, void* record);
DWORD AdcGetNumberOfInputTrayInfoEx(ULONG_PTR device, WORD* count);
DWORD AdcGetInputTrayInfoEx(ULONG_PTR device, WORD index, void* record);

}  // namespace Zqpf
