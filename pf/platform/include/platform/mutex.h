// Named mutexes.  The driver only tests whether another program holds one
// (an outside client creates it while it runs), so a mutex here is a named
// object that exists while any handle to it is open; ownership is recorded
// and released but never waited for.  Names compare without case.  Named
// objects are seen by the threads of this process.
#pragma once

#include "platform/files.h"
#include "platform/types.h"

// Creates the mutex, or opens it when one of that name exists (then the
// last error is ERROR_ALREADY_EXISTS, else ERROR_SUCCESS).  A null or
// empty name makes an unnamed mutex.  Closed with CloseHandle.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
// FALSE with ERROR_INVALID_HANDLE for anything that is not a mutex handle.
BOOL ReleaseMutex(HANDLE mutex);

// Used by CloseHandle: true when the handle was a mutex handle (now closed).
bool PfCloseMutexHandle(HANDLE handle);
