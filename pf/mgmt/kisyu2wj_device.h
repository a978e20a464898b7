// A printer of the family as the management host sees it: the host's device
// base keeps its product id, model name and address and reads its management
// information; this class adds the driver-settings object it hands out.
#pragma once

#include "mgmt/hostlib/hnw_plugin_qnsm_common.h"

class CKisyu2WJDevice final : public CQNSMCommonDevice, public CPmdObject {
  public:
    CKisyu2WJDevice(const char* product_id, const char* model_name);
    ~CKisyu2WJDevice() override;

    // The driver-settings object (`CKisyu2WJOption`, seen as `IHNWOption*`)
    // for the identifier "8efe57fc-385f-45a3-953d-343e38e74912", compared
    // byte for byte: -2 for a null argument, -5 for any other identifier, -3
    // when memory runs out.  The caller owns the object and ends it with its
    // `destroy`.
    HNWRESULT create_interface(const char* interface_id, void** object) override;

    // The object operations both bases offer; the device answers as a device
    // for its identity and as an object for its properties.
    HNWRESULT query_interface(const char* interface_id, const void** object) const override;
    HNWRESULT query_interface(const char* interface_id, void** object) override;
    void destroy() override;
    HNWRESULT get_class_id(const char** class_id) const override;
    HNWRESULT create_supported_property_list(CPmdPropertyList** list) override;
    HNWRESULT get_property_list(CPmdPropertyList* list) override;
    HNWRESULT set_property_list(const CPmdPropertyList* list) override;
    HNWRESULT create_object_list(CPmdObjectList** list) override;
};
