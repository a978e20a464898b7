// Option reads and option tables shared by the job-control items: a read
// either gives the present option or tells that the feature cannot be read.
#pragma once

#include <cstddef>
#include <string>

#include "framework/devicemodel/manager/device_model_mgr.h"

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

// One row of an item's table from an option keyword to the word its line
// carries.
struct JclOptionValue {
    const char* option;
    const char* value;
};

// The word of `option` in the table; null for any other option.
template <size_t N>
const char* LookupJclOption(const JclOptionValue (&table)[N], const std::string& option) {
    for (const JclOptionValue& row : table)
        if (option == row.option) return row.value;
    return nullptr;
}

}  // namespace Zqpf
