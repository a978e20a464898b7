// The user-interface plug-in's module: its two exports and what the module
// does when it is loaded and unloaded.  Only these two symbols leave the
// library.

#include "platform/library.h"
#include "ui/entry/ui_plugin.h"

namespace {

// The module's own handle, found from an address inside it.
HMODULE ThisModule() { return PfModuleFromAddress(reinterpret_cast<const void*>(&ThisModule)); }

__attribute__((constructor)) void OnProcessAttach() { Zqpf::UiModuleAttach(ThisModule()); }

__attribute__((destructor)) void OnProcessDetach() { Zqpf::UiModuleDetach(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            LPVOID* ppv) {
    return Zqpf::UiGetClassObject(clsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return Zqpf::UiCanUnloadNow();
}
