#include "framework/constraint/cst_dmm.h"

#include <cstring>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/device_model_mgr.h"

namespace Zqpf {

CCstDMM::~CCstDMM() { m_pending.clear(); }

bool CCstDMM::IsFeatureKnown(const std::string& feature) {
    if (feature == "PageOrder") return true;
    if (m_manager == nullptr) return false;
    const char* const* features = nullptr;
    DWORD count = 0;
    if (m_manager->EnumFeatures(&features, &count) != S_OK || features == nullptr) return false;
    for (DWORD i = 0; i < count; ++i) {
        if (features[i] != nullptr && feature == features[i]) return true;
    }
    return false;
}

HRESULT CCstDMM::GetFeatureNameList(std::vector<std::string>& names) {
    return m_manager != nullptr ? m_manager->GetFeatureNameList(names) : E_FAIL;
}

HRESULT CCstDMM::GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                     DWORD selector) {
    return m_manager != nullptr ? m_manager->GetOptionNameVector(feature, names, selector) : E_FAIL;
}

HRESULT CCstDMM::GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                                   DWORD selector) {
    return m_manager != nullptr ? m_manager->GetOptionNameList(feature, names, selector) : E_FAIL;
}

HRESULT CCstDMM::GetGlobalAttributeString(const std::string& keyword, std::string& text) {
    return m_manager != nullptr ? m_manager->GetGlobalAttributeString(keyword, text) : E_FAIL;
}

HRESULT CCstDMM::GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                       std::vector<std::string>& values) {
    return m_manager != nullptr ? m_manager->GetFeatureDDAttribute(feature, name, values) : E_FAIL;
}

HRESULT CCstDMM::GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                      const std::string& name, std::vector<std::string>& values) {
    return m_manager != nullptr ? m_manager->GetOptionDDAttribute(feature, option, name, values)
                                : E_FAIL;
}

HRESULT CCstDMM::GetOptionW(const std::string& feature, std::u16string& option) {
    const auto pending = m_pending.find(feature);
    if (pending == m_pending.end()) {
        return m_manager != nullptr ? m_manager->GetOptionW(feature, option) : E_FAIL;
    }
    // The same conversion the manager applies to its own options.
    option = Utf8ToWide(pending->second);
    return S_OK;
}

HRESULT CCstDMM::GetOptionString(const std::string& feature, std::string& option) {
    const auto pending = m_pending.find(feature);
    if (pending == m_pending.end()) return GetModelOptionString(feature, option);
    option = pending->second;
    return S_OK;
}

HRESULT CCstDMM::GetModelOptionString(const std::string& feature, std::string& option) {
    return m_manager != nullptr ? m_manager->GetOptionString(feature, option) : E_FAIL;
}

HRESULT CCstDMM::SetOptionW(const std::string& feature, const std::u16string& option) {
    std::string narrow = WideToUtf8(option);
    // Empty text from non-empty input is how the conversion reports failure.
    if (narrow.empty() && !option.empty() && option[0] != u'\0') return E_FAIL;
    return SetOption(feature, narrow);
}

HRESULT CCstDMM::SetOptionInt(const std::string& feature, LONG value) {
    return SetOption(feature, std::to_string(value));
}

HRESULT CCstDMM::SetOption(const std::string& feature, const std::string& option) {
    m_pending[feature] = option;
    return S_OK;
}

void CCstDMM::ClearOption(const std::string& feature) { m_pending.erase(feature); }

void CCstDMM::ClearOptions() { m_pending.clear(); }

void CCstDMM::Reset(IDeviceModelMgr* manager) {
    m_manager = manager;
    m_pending.clear();
}

}  // namespace Zqpf
