/*
 * Gives a printer of the family its own driver-settings object and settles which of its two bases
 * answers each operation they share. `create_interface` checks its arguments, clears the out
 * pointer and then builds the option object around this device. Identity, class id and `destroy`
 * go to `CPmdDevice`, property and object lists to `CPmdObject`.
 */
#include "mgmt/kisyu2wj_device.h"

#include <cstring>
#include <new>

#include "mgmt/kisyu2wj_option.h"
#include "mgmt/product_table.h"

CKisyu2WJDevice::CKisyu2WJDevice(const char* product_id, const char* model_name)
    : CQNSMCommonDevice(product_id, model_name) {}

CKisyu2WJDevice::~CKisyu2WJDevice() = default;

HNWRESULT CKisyu2WJDevice::create_interface(const char* interface_id, void** object) {
    if (interface_id == nullptr || object == nullptr) return HNW_E_NULL_ARGUMENT;
    *object = nullptr;
    if (std::strcmp(interface_id, kelmgmt::kDriverSettingsInterfaceId) != 0) {
        return HNW_E_NOT_SUPPORTED;
    }
    // Kept under its own type until it is handed out, because the caller reads the void pointer
    // back as `IHNWOption*`, and that base may lie at another address than the whole object.
    CKisyu2WJOption* option = nullptr;
    try {
        option = new CKisyu2WJOption(this);
    } catch (const std::bad_alloc&) {
        return HNW_E_OUT_OF_MEMORY;
    }
    *object = static_cast<IHNWOption*>(option);
    return HNW_OK;
}

HNWRESULT CKisyu2WJDevice::query_interface(const char* interface_id, const void** object) const {
    return CPmdDevice::query_interface(interface_id, object);
}

HNWRESULT CKisyu2WJDevice::query_interface(const char* interface_id, void** object) {
    return CPmdDevice::query_interface(interface_id, object);
}

void CKisyu2WJDevice::destroy() { CPmdDevice::destroy(); }

HNWRESULT CKisyu2WJDevice::get_class_id(const char** class_id) const {
    return CPmdDevice::get_class_id(class_id);
}

HNWRESULT CKisyu2WJDevice::create_supported_property_list(CPmdPropertyList** list) {
    return CPmdObject::create_supported_property_list(list);
}

HNWRESULT CKisyu2WJDevice::get_property_list(CPmdPropertyList* list) {
    return CPmdObject::get_property_list(list);
}

HNWRESULT CKisyu2WJDevice::set_property_list(const CPmdPropertyList* list) {
    return CPmdObject::set_property_list(list);
}

HNWRESULT CKisyu2WJDevice::create_object_list(CPmdObjectList** list) {
    return CPmdObject::create_object_list(list);
}
