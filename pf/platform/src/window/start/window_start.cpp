// The window manager's part in the areas below it: its built-in modules
// ("User32", "Shlwapi", "hhctrl.ocx", "Shell32") and the class objects of its
// file dialogs, which the module loader and CoCreateInstance serve without
// naming this area.  This file is linked into every program that links the
// window manager as an object of its own, not as a member of the area's
// archive that only a reference would pull in, so the registration below
// runs before main in each of them, whatever the link order.
#include "platform/com.h"
#include "platform/commdlg.h"
#include "platform/htmlhelp.h"
#include "platform/msgbox.h"
#include "platform/system.h"

namespace {

void RegisterWindowModules() {
    PfRegisterMessageBoxModules();
    PfRegisterHtmlHelpModule();
    PfRegisterShellModule();
}

// Only function addresses are handed down here: the modules themselves are
// registered at the first module call, once the machine root is known.
[[maybe_unused]] const bool installed = [] {
    PfAddBuiltinModuleRegistrar(&RegisterWindowModules);
    PfAddBuiltinClassServer(&PfFileDialogClassObject);
    return true;
}();

}  // namespace
