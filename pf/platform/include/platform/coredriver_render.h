// The rendering core driver of the PCL family (the Unidrv road), as far as
// a rendering plug-in meets it: the graphics driver that a printer's device
// context reaches.  It loads the rendering plug-in through its exports as
// the core driver does (DllGetClassObject, the class factory, the plug-in
// interface), hands it its helper interfaces (the core helper of the
// printer's GPD and the driver helper whose DrvWriteSpoolBuf sends bytes to
// the device context's print job), takes the plug-in's hook table and hook
// mask, makes one plug-in PDEV per device context (EnablePDEV,
// EnableSurface, ResetPDEV, DisablePDEV, DisableDriver) and routes every
// hooked call of the graphics engine to the plug-in.  Calls the plug-in
// does not hook are not listed, so the engine serves them itself.
//
// These functions are the layer's own, used by the host program and the
// tests to put the core driver in place.
#pragma once

#include <string>

#include "platform/types.h"

// Registers the core driver as the graphics engine's printer-driver
// provider: printers whose driver file is the Unidrv core driver
// ("UNIDRV.DLL") get it, with the rendering plug-in loaded from the shared
// object at `pluginHostPath` (a host path).  The plug-in is loaded here, so
// that a missing or foreign file is reported at once: false with the reason
// in `error`.  Registering again replaces the earlier registration.
bool PfRegisterRenderingCoreDriver(const std::string& pluginHostPath, std::string* error);
// Removes the provider; device contexts made before keep their driver until
// they are deleted.  The plug-in is unloaded once no device context uses it.
void PfUnregisterRenderingCoreDriver();

// Device contexts of the core driver alive now (a PDEV each), for tests that
// look for leaks.
size_t PfRenderingCoreDriverPdevCount();
