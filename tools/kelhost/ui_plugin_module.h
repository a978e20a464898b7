// The user-interface plug-in's shared object as the host loads it, the way
// a core driver does: the module, DllGetClassObject, a class factory.
#pragma once

#include <string>

#include "platform/com.h"

namespace kelhost {

// $KEL_UI_PLUGIN, else the plug-in built with kelhost.
std::string UiPluginPath();

// The class factory of `clsid` from the loaded module.  The module stays
// loaded until the process ends: the platform layer may still hold window
// classes and procedures of it while the host's windows go down.  A module
// that cannot be loaded or exports no DllGetClassObject is named in `error`.
HRESULT LoadUiClassFactory(const std::string& path, REFCLSID clsid, IClassFactory** factory,
                           std::string& error);

}  // namespace kelhost
