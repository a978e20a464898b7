// Option reads shared by the finishing and paper items: a read either gives
// the present option or tells that the feature cannot be read.
#pragma once

#include <string>

#include "framework/devicemodel/device_model_mgr.h"

namespace Zqpf {

// True with the present option when the manager reads it.
inline bool ReadJclOption(IDeviceModelMgr* manager, const char* feature, std::string& option) {
    option.clear();
    return manager != nullptr && manager->GetOptionString(feature, option) == S_OK;
}

// The present option, or empty text when it cannot be read.
inline std::string JclOptionOrEmpty(IDeviceModelMgr* manager, const char* feature) {
    std::string option;
    if (!ReadJclOption(manager, feature, option)) option.clear();
    return option;
}

}  // namespace Zqpf
