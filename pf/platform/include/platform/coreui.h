// The core driver's user-interface helper as the plug-ins' user interface
// sees it: `IPrintCoreUI2` (its `SetOptions` over a feature/option list) and
// the context object `OEMUIOBJ` of one user-interface call.  Both are
// declared with the other core-driver interfaces in printcore.h, since the
// core-driver stand-in implements them on the same helper object; this
// header is the user-interface code's way in.
#pragma once

#include "platform/printcore.h"
