#include "host_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace pf_host {

bool OpenLibrary(const char* soname, const char* const* names, void** slots, size_t count) {
    // Local binding: the library's own calls stay inside it, and nothing it
    // defines is offered to the plug-ins.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "platform: cannot load %s: %s\n", soname, ::dlerror());
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        slots[i] = ::dlsym(handle, names[i]);
        if (slots[i] == nullptr) {
            std::fprintf(stderr, "platform: %s has no %s\n", soname, names[i]);
            for (size_t j = 0; j < count; ++j) slots[j] = nullptr;
            ::dlclose(handle);
            return false;
        }
    }
    // Kept open for the process: its functions stay in use until exit.
    return true;
}

}  // namespace pf_host
