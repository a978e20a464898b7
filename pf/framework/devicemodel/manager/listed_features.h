// The features a device-model manager lists as settings, in the order a
// listing of them shows: the described ones, then the core driver's own,
// then the public DEVMODE fields no other feature stands for.  The feature
// naming the model's resource libraries is no setting, nor is a feature of
// no known model.  The settings listing of the host and the record a
// property sheet makes of what it held at OK read the same features.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zqpf {

class CDeviceModelMgr;

std::vector<std::string> ListedFeatures(CDeviceModelMgr& manager);

// Each listed feature with its current option, none where the manager
// answers none.
std::vector<std::pair<std::string, std::optional<std::string>>> ListedOptions(
    CDeviceModelMgr& manager);

}  // namespace Zqpf
