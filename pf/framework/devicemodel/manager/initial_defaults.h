// The settings a freshly installed printer starts with.  The plug-in's own
// stores start from the description's defaults, into which the description
// cache has merged the administrator's pre-configuration; the features the
// core driver keeps (public DEVMODE fields, options mapped to the GPD or
// PPD, printer-sticky installable options) start from the core driver's
// model file instead, which knows nothing of the pre-configuration.  This
// brings those into line once, when the printer is initialised, so that a
// fresh printer's settings are the defaults its description shows.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Zqpf {

class CDeviceModelMgr;

// Sets every feature the core driver keeps to the description's
// "*DefaultOption:" where its present option differs and the option is one
// the feature lists (or the feature lists none).  The paper size is left
// alone: its first value follows the user's locale.  Answers the changes
// made, feature and option, in the description's feature order.
std::vector<std::pair<std::string, std::string>> ApplyInitialDefaults(CDeviceModelMgr& manager);

// True when the core driver keeps the feature: a public DEVMODE field
// ("*OEMDataType: PUBDM") or an option of the core driver's model file
// ("*GPDKeywordMap:" / "*PPDKeywordMap:").
bool IsKeptByCoreDriver(CDeviceModelMgr& manager, const std::string& feature);

}  // namespace Zqpf
