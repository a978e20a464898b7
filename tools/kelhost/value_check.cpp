#include "value_check.h"

#include <string>

#include "framework/base/text_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/value_limits.h"
#include "platform/nls.h"
#include "framework/base/color/icc_profile.h"

namespace kelhost {

namespace {

std::string FirstAttribute(Zqpf::CDeviceModelMgr& manager, const std::string& feature,
                           const char* name) {
    std::vector<std::string> values;
    if (manager.GetFeatureDDAttribute(feature, name, values) != S_OK || values.empty()) return {};
    return values.front();
}

// The features that name the file of a colour profile the render side
// reads for the job (the monitor's, and the input images').
bool IsProfileFileFeature(const std::string& feature) {
    return feature == "MonitorICCSetting" || feature == "InputImageICCSetting";
}

// Why the render side would not take `path` (a platform path, UTF-8) as a
// colour profile, or empty: its own reader decides, so that no file is
// kept that a job would then print without.
std::string ProfileRefusal(const std::string& feature, const std::string& path) {
    const std::u16string wide = Zqpf::Utf8ToWide(path);
    std::string ansi(wide.size() * 4 + 1, '\0');
    const int written = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi.data(),
                                            static_cast<int>(ansi.size()), nullptr, nullptr);
    const std::string start = "feature " + feature + ": the colour profile \"" + path + "\" ";
    if (written <= 1) return start + "cannot be named in the system's code page";
    Zqpf::ColorLut table;
    const int result = Zqpf::LoadIccProfileLut(&table, ansi.c_str());
    Zqpf::FreeColorLut(&table);
    switch (result) {
        case Zqpf::kIccOk:
            return {};
        case Zqpf::kIccCannotOpen:
            return start +
                   "does not exist or cannot be opened (a path of the machine, such as "
                   "C:\\Users\\Public\\name.icm)";
        case Zqpf::kIccReadFailed:
            return start + "cannot be read whole (a short or damaged file)";
        case Zqpf::kIccBadSignature:
            return start + "is no ICC profile (no \"acsp\" signature)";
        case Zqpf::kIccBadClass:
            return start + "is not an RGB monitor or input-device profile";
        case Zqpf::kIccBadConnection:
            return start + "lacks the connection space or the tags the printer needs";
        case Zqpf::kIccNoMemory:
            return start + "is too large to read";
        default:
            return start + "cannot be used (" + std::to_string(result) + ")";
    }
}

}  // namespace

int CheckChangeValue(Context& ctx, Zqpf::CDeviceModelMgr& manager, const FeatureChange& change) {
    if (manager.FindFeature(change.feature.c_str()) == nullptr) return 0;
    Zqpf::CValueLimits limits;
    if (!Zqpf::ReadValueLimits(&manager, change.feature, limits)) return 0;
    std::string why =
        Zqpf::CheckValueAgainstLimits(limits, change.feature, change.option, change.secret);
    if (why.empty())
        why = Zqpf::CheckTextCharacters(&manager, limits, change.feature, change.option,
                                        change.secret);
    // An empty name clears the file (the profile falls back to the model's).
    if (why.empty() && IsProfileFileFeature(change.feature) && !change.option.empty())
        why = ProfileRefusal(change.feature, change.option);
    if (why.empty()) return 0;
    return Fail(ctx, why + "; nothing was changed");
}

std::string WhyNotKept(Zqpf::CDeviceModelMgr& manager, const std::string& feature, bool ps) {
    // Features of the core driver's own description, and those the plug-in
    // maps onto it, are kept by the core driver in its DEVMODE.
    if (manager.FindFeature(feature.c_str()) == nullptr) return {};
    if (!FirstAttribute(manager, feature, ps ? "*PPDKeywordMap:" : "*GPDKeywordMap:").empty())
        return {};
    const std::string kind = FirstAttribute(manager, feature, "*OEMDataType:");
    if (kind == "TEMPORARY") {
        return feature +
               " is the working state of a property sheet or dialog (\"*OEMDataType: "
               "TEMPORARY\"): no store keeps it, it lasts only while its sheet is open; "
               "change it on the sheet (kelhost ui)";
    }
    if (kind == "NODATA") {
        return feature +
               " is an action of a property sheet (\"*OEMDataType: NODATA\") and holds no "
               "setting; use it on the sheet (kelhost ui)";
    }
    return {};
}

std::string FeatureStateCauses(Zqpf::ICstHandler& handler, const std::string& feature, LONG state) {
    std::string text;
    for (const Zqpf::CFeatureOptionEntry& cause : handler.GetFeatureStateCauses(feature, state))
        text += (text.empty() ? "" : ", ") + cause.feature + "=" + cause.option;
    return text;
}

std::string FeatureStateRefusal(Zqpf::ICstHandler& handler, const std::string& feature,
                                const std::string& shownOption, LONG state) {
    const bool hidden = state == Zqpf::kCstActionHide;
    const std::string causes = FeatureStateCauses(handler, feature, state);
    return feature + "=" + shownOption + " refused: the printer's rules " +
           (hidden ? "hide" : "dim out") + " the feature " + feature + " (" +
           (hidden ? "HIDE" : "DIMOUT") + ")" +
           (causes.empty() ? std::string() : " while " + causes) +
           ", so none of its options can be set" +
           (causes.empty() ? std::string() : " until that changes");
}

int CheckChangeNotDimmed(Context& ctx, Zqpf::ICstHandler& handler, const FeatureChange& change,
                         const std::string& ending) {
    // A feature the rules dim out or hide is not one the user can change,
    // as its control in the user interface cannot be used; its present
    // option is no exception: asking for it is asking to keep a setting the
    // user cannot choose.  The states follow the changes made before.
    handler.RefreshFeatureStates();
    const LONG state = handler.GetFeatureState(change.feature);
    const std::string shown = change.secret ? kSecretMask : change.option;
    if (state == Zqpf::kCstActionDimout || state == Zqpf::kCstActionHide)
        return Fail(ctx,
                    FeatureStateRefusal(handler, change.feature, shown, state) + "; " + ending);
    // One option dimmed out or hidden (its entry in the list cannot be
    // picked) is refused the same way, with the settings that dim it.
    Zqpf::CWhyCstInfo why;
    handler.CheckAndReset(nullptr, 0, change.feature, change.option, &why);
    const LONG level = why.GetLevel();
    if (level != Zqpf::kCstActionDimout && level != Zqpf::kCstActionHide) return 0;
    const bool hidden = level == Zqpf::kCstActionHide;
    std::string causes;
    for (const Zqpf::CFeatureOptionEntry& cause : why.GetCauses())
        causes += (causes.empty() ? "" : ", ") + cause.feature + "=" + cause.option;
    return Fail(ctx, change.feature + "=" + shown + " refused: the printer's rules " +
                         (hidden ? "hide" : "dim out") + " the option " + shown + " of " +
                         change.feature + " (" + (hidden ? "HIDE" : "DIMOUT") + ")" +
                         (causes.empty() ? std::string() : " while " + causes) +
                         ", so it cannot be set" +
                         (causes.empty() ? std::string() : " until that changes") + "; " + ending);
}

int CheckChangeKept(Context& ctx, Zqpf::CDeviceModelMgr& manager, const FeatureChange& change,
                    bool ps) {
    const std::string why = WhyNotKept(manager, change.feature, ps);
    if (why.empty()) return 0;
    return Fail(ctx, "cannot keep " + change.feature + ": " + why + "; nothing was changed");
}

bool SameOption(Zqpf::CDeviceModelMgr& manager, const std::string& feature, const std::string& a,
                const std::string& b) {
    if (a == b) return true;
    LONG x = 0, y = 0;
    return manager.GetInputTypeStr(feature) == 2 && Zqpf::ParseWholeNumber(a, &x) &&
           Zqpf::ParseWholeNumber(b, &y) && x == y;
}

std::vector<ChangeNotTaken> ChangesNotTaken(Zqpf::CDeviceModelMgr& manager,
                                            const std::vector<FeatureChange>& changes) {
    std::vector<ChangeNotTaken> notTaken;
    for (size_t i = 0; i < changes.size(); ++i) {
        const FeatureChange& change = changes[i];
        // Only the last change given for a feature has to hold.
        bool later = false;
        for (size_t j = i + 1; j < changes.size(); ++j)
            later = later || changes[j].feature == change.feature;
        if (later) continue;
        std::string held;
        const bool read = manager.GetOptionString(change.feature, held) == S_OK;
        if (read && SameOption(manager, change.feature, change.option, held)) continue;
        const std::string shownHeld = !read           ? std::string("no value")
                                      : change.secret ? std::string(kSecretMask)
                                                      : "\"" + held + "\"";
        notTaken.push_back({change.feature, change.feature + "=" +
                                                (change.secret ? kSecretMask : change.option) +
                                                " did not take: the printer's settings read "
                                                "back hold " +
                                                shownHeld});
    }
    return notTaken;
}

}  // namespace kelhost
