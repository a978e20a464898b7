/*
 * Picks the plug-in's path and gets a class factory out of its shared object by calling the
 * exported DllGetClassObject. A failure comes back as an HRESULT with a text in `error`, and
 * `*factory` is then null.
 */
#include "ui_plugin_module.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/ansi_loader.h"

namespace kelhost {

std::string UiPluginPath() {
    if (const char* path = std::getenv("KEL_UI_PLUGIN"); path != nullptr && *path != 0) return path;
#ifdef KEL_UI_PLUGIN_PATH
    return KEL_UI_PLUGIN_PATH;
#else
    return "libkelui.so";
#endif
}

HRESULT LoadUiClassFactory(const std::string& path, REFCLSID clsid, IClassFactory** factory,
                           std::string& error) {
    *factory = nullptr;
    // No debugger listens: what the plug-in writes as debug output (its
    // module's attach and detach) is not the command's output.
    PfSetDebugOutputSink([](const std::string&) {});
    // RTLD_NOW binds the symbols at load, so an undefined one fails here with dlerror's text and
    // not at a later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        error = "cannot load the user-interface plug-in " + path +
                (why != nullptr ? std::string(": ") + why : std::string());
        return E_FAIL;
    }
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        dlclose(module);
        error = "the user-interface plug-in " + path + " exports no DllGetClassObject";
        return E_FAIL;
    }
    void* object = nullptr;
    const HRESULT hr = getClassObject(clsid, IID_IClassFactory, &object);
    if (FAILED(hr) || object == nullptr) {
        error = "the user-interface plug-in " + path + " offers no class factory";
        // A success code with a null object becomes E_FAIL, so S_OK means that `*factory` is set.
        return FAILED(hr) ? hr : E_FAIL;
    }
    *factory = static_cast<IClassFactory*>(object);
    return S_OK;
}

}  // namespace kelhost
