#include "value_check.h"

#include <string>

#include "framework/devicemodel/value_limits.h"

namespace kelhost {

int CheckChangeValue(Context& ctx, Zqpf::CDeviceModelMgr& manager, const FeatureChange& change) {
    if (manager.FindFeature(change.feature.c_str()) == nullptr) return 0;
    Zqpf::CValueLimits limits;
    if (!Zqpf::ReadValueLimits(&manager, change.feature, limits)) return 0;
    const std::string why =
        Zqpf::CheckValueAgainstLimits(limits, change.feature, change.option, change.secret);
    if (why.empty()) return 0;
    return Fail(ctx, why + "; nothing was changed");
}

}  // namespace kelhost
