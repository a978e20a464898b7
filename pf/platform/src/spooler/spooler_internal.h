// What the spooler shares with the layer's other printer calls (the forms
// database): the check of a printer handle.  Not part of the layer's public
// interface.
#pragma once

#include "machine/core_db.h"
#include "platform/types.h"

namespace pf_spool {

// Inside the caller's transaction: ERROR_SUCCESS and the rights the handle was
// opened with when it is a live handle of this machine whose printer is still
// installed; otherwise the error the call answers (ERROR_INVALID_HANDLE,
// ERROR_PRINTER_DELETED or the transaction's error).
DWORD PrinterHandleAccess(pf_core::Tx& tx, HANDLE printer, ACCESS_MASK* access);

// A printer handle that the graphics engine gave a driver for a device
// context whose output goes to a sink writes there, whichever call the
// driver writes with.  The engine sets this door when it is part of the
// program; it answers true when the handle was one of its own, with the
// write's answer in `result`.
using WriteSink = bool (*)(HANDLE printer, const void* buffer, DWORD size, DWORD* written,
                           BOOL* result);
void SetWriteSink(WriteSink sink);

}  // namespace pf_spool
