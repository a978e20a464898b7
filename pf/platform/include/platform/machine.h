// The machine that the platform layer stands in for: one folder holds all of
// its state (registry and spooler database, drives, temporary folder, profile
// folders).  These functions are the layer's own, not the platform's, and are
// used by the host program and the tests to choose and prepare a machine.
#pragma once

#include <string>

#include "platform/types.h"

// Chooses the machine root for this process.  Creates the folder layout when
// it is missing.  Until it is called, the root is taken from the environment
// variable KEL_MACHINE_ROOT, else from "$XDG_DATA_HOME/kelhost/machine"
// (default "~/.local/share/kelhost/machine").  The host program exports the
// root it chose so that the plug-ins it loads see the same machine.  An empty
// path goes back to the environment's choice.  Handles opened on the previous
// root are refused (ERROR_INVALID_HANDLE) afterwards.
void PfSetMachineRoot(const std::string& hostPath);

// The machine root in use (host path, no trailing slash).
std::string PfGetMachineRoot();

// True when the machine root cannot be written (a read-only folder or
// database, or a read-only mount): the machine is then opened for reading
// only, every call that only reads works, and every call that writes fails
// with ERROR_WRITE_PROTECT.
bool PfMachineIsReadOnly();

// How many writes to the machine's database this process has seen fail to
// begin or to commit (another process held it past the wait, or the disk
// refused).  Callers whose stores answer no result for each value compare
// it before and after a save, so that a save that lost values is not
// reported as done.
unsigned long PfMachineFailedWrites();

// The wait for another process's hold on the machine's database is one
// budget a process ($KEL_DB_WAIT_SECONDS, default 10 s, over all its calls):
// once spent, the wait is given up for the rest of the process and every
// later call that meets a hold fails at once (ERROR_BUSY).  True once given
// up, with the database file waited for.
bool PfMachineGaveUpWaiting(std::string* databaseFile);

// A disk with no room: the host file of the first write of this process that
// found none (no space left, or the user's quota), empty while none has.
// Messages about a full disk name it; the layer's areas note each such
// write with PfNoteDiskFull.
std::string PfMachineDiskFullAt();
void PfNoteDiskFull(const std::string& hostFile);

// Machine settings, kept in the machine's registry database under
// HKEY_LOCAL_MACHINE\Software\KelPlatform\Machine.  Known names:
//   "UserName"      user of this machine (default: the login name, else "user")
//   "ComputerName"  (default "KELHOST")
//   "ACP"           ANSI code page number (default 1252)
//   "IsAdmin"       "1" when the user may administer printers (default "1")
// PfGetMachineSetting answers the stored value, else the known default above,
// else `fallback`.  Setting "UserName" makes the new user's registry tree and
// profile folders.
// A process reads each setting once per machine root and keeps it: a change
// made by another process is seen by processes that start after it.
std::u16string PfGetMachineSetting(const std::u16string& name, const std::u16string& fallback);
bool PfSetMachineSetting(const std::u16string& name, const std::u16string& value);

// Fault injection for tests: the next `count` calls of the named platform
// function (for example "SetPrinterDataExW") fail with `error` without doing
// anything.  Process-wide; PfClearFaults removes all pending faults.
void PfInjectFault(const char* function, DWORD error, int count = 1);
void PfClearFaults();
// Used by the layer itself: true (and the error to answer) when a fault is
// pending for the function; consumes one.
bool PfTakeFault(const char* function, DWORD* error);

// User and computer names.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
