// Whether a pre-configured option is also what the settings hold now.
#pragma once

#include <string>

#include "framework/base/description/pre_config_info.h"

namespace Zqpf {

class IDataMgr;

// True when the pre-configuration's default (respectively enforced) option
// of the feature, the facade's current option and `option` all agree; false
// as well when the facade cannot read the feature or is missing.
bool IsPreConfigDefaultAndCurrent(const CPreConfigInfo& preConfig, const std::string& feature,
                                  const std::string& option, IDataMgr* dataMgr);
bool IsPreConfigEnforcedAndCurrent(const CPreConfigInfo& preConfig, const std::string& feature,
                                   const std::string& option, IDataMgr* dataMgr);

}  // namespace Zqpf
