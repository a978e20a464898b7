// The management plug-in's device factory: the host's factory base with this
// family's product table, making a `CKisyu2WJDevice` for each product id the
// table knows.
#pragma once

#include "mgmt/hostlib/hnw_plugin_common.h"

class CKisyu2WJFactory final : public CHNWDeviceFactory {
  public:
    CKisyu2WJFactory();
    ~CKisyu2WJFactory() override;

    // The device for a product id of the table: -1 (nothing created) when the
    // table knows no model for it, -2 without an out pointer, -3 when memory
    // runs out.
    HNWRESULT create_device(const char* product_id, IPmdDevice** device) override;
};
