/*
 * Moves features of the core driver to their described default by reading and writing through the
 * manager. ApplyInitialDefaults takes the feature names, drops those its checks rule out and sets
 * the rest one at a time. A feature that cannot be read or set is skipped and the loop goes on, so
 * the returned list holds only changes that answered S_OK.
 */
#include "framework/devicemodel/manager/initial_defaults.h"

#include <algorithm>

#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

namespace {

bool FirstValue(CDeviceModelMgr& manager, const std::string& feature, const char* name,
                std::string& text) {
    std::vector<std::string> values;
    // S_OK with no values counts as no answer, which keeps front() from being called on an empty
    // vector.
    if (manager.GetFeatureDDAttribute(feature, name, values) != S_OK || values.empty())
        return false;
    text = values.front();
    return true;
}

}  // namespace

bool IsKeptByCoreDriver(CDeviceModelMgr& manager, const std::string& feature) {
    std::string text;
    if (FirstValue(manager, feature, "*OEMDataType:", text) && text == "PUBDM") return true;
    return (FirstValue(manager, feature, "*GPDKeywordMap:", text) && !text.empty()) ||
           (FirstValue(manager, feature, "*PPDKeywordMap:", text) && !text.empty());
}

std::vector<std::pair<std::string, std::string>> ApplyInitialDefaults(CDeviceModelMgr& manager) {
    std::vector<std::pair<std::string, std::string>> changes;
    std::vector<std::string> features;
    if (manager.GetFeatureNameList(features) != S_OK) return changes;
    for (const std::string& feature : features) {
        if (feature == "PaperSize" || feature == "PageSize") continue;
        if (manager.FindFeature(feature.c_str()) == nullptr) continue;
        if (!IsKeptByCoreDriver(manager, feature)) continue;
        std::string wanted;
        if (!FirstValue(manager, feature, "*DefaultOption:", wanted) || wanted.empty()) continue;
        std::string present;
        if (manager.GetOptionString(feature, present) != S_OK || present == wanted) continue;
        std::vector<std::string> options;
        // With "A" wanted, a list of "B" and "C" skips the feature, while a failed or empty list
        // lets the write be tried.
        if (manager.GetOptionNameList(feature, options, 0) == S_OK && !options.empty() &&
            std::find(options.begin(), options.end(), wanted) == options.end())
            continue;
        if (manager.SetOptionString(feature, wanted) == S_OK) changes.emplace_back(feature, wanted);
    }
    return changes;
}

}  // namespace Zqpf
