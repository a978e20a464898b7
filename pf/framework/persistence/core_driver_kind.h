// Which core driver hosts the plug-in: the Unidrv one (0) or the PostScript
// one (1).  A process-wide flag, set when the core driver publishes its
// helper interface to the plug-in; until then it reads as Unidrv.  The
// DEVMODE code uses it to find the private block behind the core driver's
// part, the settings stores to know which keyword maps the core driver keeps
// itself.
#pragma once

#include "platform/types.h"

namespace Zqpf {

enum CoreDriverKindValue : DWORD {
    kCoreDriverUnidrv = 0,
    kCoreDriverPostScript = 1,
};

DWORD GetCoreDriverKind();
void SetCoreDriverKind(DWORD kind);

}  // namespace Zqpf
