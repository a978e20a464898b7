/*
 * Turns a product id into a device by looking up its model name in the tables given to the base at
 * construction. An id without a model name yields -1 and a null out pointer; otherwise the new
 * device, built with both names, goes out through it.
 */
#include "mgmt/kisyu2wj_factory.h"

#include <new>

#include "mgmt/kisyu2wj_device.h"
#include "mgmt/product_table.h"

CKisyu2WJFactory::CKisyu2WJFactory()
    : CHNWDeviceFactory(kelmgmt::kProductIds, kelmgmt::kModelNames, kelmgmt::kSalesProductIds,
                        kelmgmt::kServerTypes, kelmgmt::kProductFlags, kelmgmt::kFactoryGuid) {}

CKisyu2WJFactory::~CKisyu2WJFactory() = default;

HNWRESULT CKisyu2WJFactory::create_device(const char* product_id, IPmdDevice** device) {
    // The host always passes somewhere to put the device; a null one would
    // lose it.
    if (device == nullptr) return HNW_E_NULL_ARGUMENT;
    *device = nullptr;
    const char* model_name = get_model_name(product_id, nullptr);
    if (model_name == nullptr) return HNW_E_NO_MODEL;
    CKisyu2WJDevice* created = nullptr;
    try {
        created = new CKisyu2WJDevice(product_id, model_name);
    } catch (const std::bad_alloc&) {
        return HNW_E_OUT_OF_MEMORY;
    }
    *device = created;
    return HNW_OK;
}
