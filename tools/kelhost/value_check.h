// The value of a FEATURE=OPTION argument against the limits the printer's
// description sets, before anything is changed: `set` and `check` refuse
// what the feature cannot hold instead of letting the driver store a value
// clamped, cut or read as 0.
#pragma once

#include "command.h"
#include "framework/devicemodel/device_model_mgr.h"
#include "host_layout_handler.h"

namespace kelhost {

// 0 when the option is within the feature's limits (or the feature is the
// core driver's, which checks its own), else the exit code of the failure
// reported through `ctx`, naming the feature and the limit.
int CheckChangeValue(Context& ctx, Zqpf::CDeviceModelMgr& manager, const FeatureChange& change);

}  // namespace kelhost
