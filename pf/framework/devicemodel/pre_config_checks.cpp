/*
 * Compares three values: the option pre-configured for a feature, the option set now and the
 * option asked about. The two public checks differ in which pre-configured value they fetch, the
 * default or the enforced one, and leave the comparison to one shared helper.
 */
#include "framework/devicemodel/pre_config_checks.h"

#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

bool IsPreConfiguredAndCurrent(bool held, const std::string& preConfigured,
                               const std::string& feature, const std::string& option,
                               IDataMgr* dataMgr) {
    if (dataMgr == nullptr) return false;
    std::string current;
    if (FAILED(dataMgr->GetOptionString(feature, current))) return false;
    // `held` has to count as well, because whatever text is there when the feature has no
    // pre-configured value must not pass for a match.
    return held && preConfigured == option && current == option;
}

}  // namespace

bool IsPreConfigDefaultAndCurrent(const CPreConfigInfo& preConfig, const std::string& feature,
                                  const std::string& option, IDataMgr* dataMgr) {
    std::string value;
    const bool held = preConfig.GetDefaultValue(feature, value);
    return IsPreConfiguredAndCurrent(held, value, feature, option, dataMgr);
}

bool IsPreConfigEnforcedAndCurrent(const CPreConfigInfo& preConfig, const std::string& feature,
                                   const std::string& option, IDataMgr* dataMgr) {
    std::string value;
    const bool held = preConfig.GetEnforcedValue(feature, value);
    return IsPreConfiguredAndCurrent(held, value, feature, option, dataMgr);
}

}  // namespace Zqpf
