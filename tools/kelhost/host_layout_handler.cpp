#include "host_layout_handler.h"

#include <iterator>

#include "framework/base/device_description.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_handler.h"

namespace kelhost {

void HostLayoutHandler::GetLayoutValue(std::vector<std::string>& names) {
    for (const char* kind : {"String", "Layout"}) {
        std::u16string list;
        if (Zqpf::GetResourceDllListOfDescription(description_, kind, list)) {
            names.push_back(Zqpf::WideToUtf8(list));
        }
    }
}

bool HostLayoutHandler::GetLayoutText(const std::string& name, std::u16string& text) {
    if (name != "String" && name != "Layout") return false;
    return Zqpf::GetResourceDllListOfDescription(description_, name, text);
}

HostFacade::HostFacade(HostPrinterContext& context) : layout_(context.Manager().GetDescription()) {
    Zqpf::CDeviceModelMgr& manager = context.Manager();
    Zqpf::CDeviceDescription_PlugIn* description = manager.GetDescription();
    resources_ = std::make_unique<Zqpf::CResourceHandler>(
        description != nullptr ? description->GetBaseFolder() : std::u16string());
    if (manager.EnsureCstHandler()) handler_ = manager.GetCstHandler();
    data_.SetDeviceModelMgr(&manager);
    data_.SetLayoutHandler(&layout_);
    data_.SetCstHandler(handler_);
    data_.SetResourceHandler(resources_.get());
}

int ParseChanges(Context& ctx, const std::vector<std::string>& args, size_t first,
                 std::vector<FeatureChange>& changes) {
    if (args.size() <= first) return Fail(ctx, "no FEATURE=OPTION given");
    for (size_t i = first; i < args.size(); ++i) {
        const size_t equals = args[i].find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == args[i].size()) {
            return Fail(ctx, "expected FEATURE=OPTION, got " + args[i]);
        }
        changes.push_back({args[i].substr(0, equals), args[i].substr(equals + 1)});
    }
    return 0;
}

int CheckChangeNames(Context& ctx, const std::string& printer, bool ps,
                     Zqpf::CDeviceModelMgr& manager, FeatureChange& change) {
    change.secret = IsSecretFeature(manager, change.feature);
    std::string present;
    if (manager.FindFeature(change.feature.c_str()) == nullptr &&
        !(ps && manager.GetOptionString(change.feature, present) == S_OK)) {
        return Fail(ctx, "printer \"" + printer + "\" has no feature " + change.feature);
    }
    // A pick-one feature takes only an option it lists.  Text features
    // without an "*InputType:" count as pick-one too, but list no option:
    // they take any text.
    std::vector<std::string> options;
    if (manager.GetInputTypeStr(change.feature) == 6 &&
        manager.GetOptionNameList(change.feature, options, 0) == S_OK && !options.empty()) {
        bool listed = false;
        for (const std::string& option : options) listed = listed || option == change.option;
        if (!listed) {
            return Fail(ctx, "feature " + change.feature + " has no option " +
                                 (change.secret ? kSecretMask : change.option));
        }
    }
    return 0;
}

std::string ShownOption(Zqpf::IDeviceModelMgr& manager, const std::string& feature,
                        const std::string& option) {
    return IsSecretFeature(manager, feature) ? std::string(kSecretMask) : option;
}

std::string ActionName(LONG action) {
    static const char* const kNames[] = {"NORMAL",    "SILENTCHANGE", "CHANGE", "SELECTIONCHANGE",
                                         "SELECTION", "NOTALLOW",     "SHOW",   "CHECKED",
                                         "DIMOUT",    "HIDE"};
    if (action >= 0 && action < static_cast<LONG>(std::size(kNames))) return kNames[action];
    return "ACTION_" + std::to_string(action);
}

}  // namespace kelhost
