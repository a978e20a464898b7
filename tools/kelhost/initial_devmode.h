// A fresh DEVMODE of a printer with its initial defaults: the core driver's
// default (from its GPD or PPD) knows nothing of the description's defaults
// for the settings the core driver keeps, nor of the site's
// pre-configuration merged into them.  Where the host makes a DEVMODE for a
// printer that has none yet, this brings it into line, so that the first
// settings are the defaults `kelhost describe` shows.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {
class CDeviceDescription_PlugIn;
}

namespace kelhost {

// Applies Zqpf::ApplyInitialDefaults to `devmode` (a whole DEVMODE of the
// printer's core driver, private blocks included) over a core driver of its
// own, so that no other DEVMODE of the caller changes.  `modelFile` is the
// GPD (or, with `ps`, the PPD) the core driver plays.  False with `error`
// when the DEVMODE cannot be taken or read back.
bool ApplyInitialDefaultsToDevmode(HANDLE printer, Zqpf::CDeviceDescription_PlugIn* description,
                                   const std::u16string& modelFile, bool ps,
                                   std::vector<BYTE>& devmode, std::string& error);

}  // namespace kelhost
