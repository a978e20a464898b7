// The management plug-in's one export: the host loads the library, finds
// `pmd_create_factory` by its plain name and asks it for the device factory.

#include <new>

#include "mgmt/kisyu2wj_factory.h"

// The host owns the factory and ends it through its `destroy`; null when
// memory runs out.
extern "C" __attribute__((visibility("default"))) IPmdDeviceFactory* pmd_create_factory() {
    try {
        return new CKisyu2WJFactory();
    } catch (...) {
        return nullptr;
    }
}
