// What the spooler shares with the layer's other printer calls (the forms
// database): the check of a printer handle.  Not part of the layer's public
// interface.
#pragma once

#include "core_db.h"
#include "platform/types.h"

namespace pf_spool {

// Inside the caller's transaction: ERROR_SUCCESS and the rights the handle was
// opened with when it is a live handle of this machine whose printer is still
// installed; otherwise the error the call answers (ERROR_INVALID_HANDLE,
// ERROR_PRINTER_DELETED or the transaction's error).
DWORD PrinterHandleAccess(pf_core::Tx& tx, HANDLE printer, ACCESS_MASK* access);

}  // namespace pf_spool
