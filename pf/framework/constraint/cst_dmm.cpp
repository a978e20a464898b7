#include "framework/constraint/cst_dmm.h"

#include <cstring>
#include <utility>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/device_model_mgr.h"

namespace Zqpf {

CCstDMM::~CCstDMM() { m_pending.clear(); }

namespace {

// Detaches the log for the span of one read, so that a read made of other
// reads is logged once, as itself.
class LogPause {
  public:
    explicit LogPause(CCstReadLog*& log) : m_slot(log), m_saved(log) { log = nullptr; }
    ~LogPause() { m_slot = m_saved; }
    LogPause(const LogPause&) = delete;
    LogPause& operator=(const LogPause&) = delete;
    CCstReadLog* saved() const { return m_saved; }

  private:
    CCstReadLog*& m_slot;
    CCstReadLog* m_saved;
};

}  // namespace

void CCstDMM::Log(CCstReadLog::Kind kind, const std::string& feature, HRESULT result,
                  const std::string& option, const std::u16string& wide) {
    if (m_log == nullptr) return;
    CCstReadLog::Read read;
    read.kind = kind;
    read.feature = feature;
    read.result = result;
    read.option = option;
    read.wide = wide;
    m_log->reads.push_back(std::move(read));
}

void CCstDMM::SetSteadyModel(bool steady) {
    m_steady = steady;
    m_keptOptions.clear();
    m_keptWide.clear();
    m_keptKnown.clear();
}

bool CCstDMM::IsFeatureKnown(const std::string& feature) {
    bool known = false;
    if (m_steady) {
        if (const auto kept = m_keptKnown.find(feature); kept != m_keptKnown.end()) {
            Log(CCstReadLog::kKnown, feature, S_OK, kept->second ? "1" : "", {});
            return kept->second;
        }
    }
    {
        LogPause pause(m_log);
        if (feature == "PageOrder") {
            known = true;
        } else if (m_manager != nullptr) {
            const char* const* features = nullptr;
            DWORD count = 0;
            if (m_manager->EnumFeatures(&features, &count) == S_OK && features != nullptr) {
                for (DWORD i = 0; i < count && !known; ++i) {
                    known = features[i] != nullptr && feature == features[i];
                }
            }
        }
    }
    if (m_steady) m_keptKnown.emplace(feature, known);
    Log(CCstReadLog::kKnown, feature, S_OK, known ? "1" : "", {});
    return known;
}

HRESULT CCstDMM::GetFeatureNameList(std::vector<std::string>& names) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetFeatureNameList(names) : E_FAIL;
}

HRESULT CCstDMM::GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                     DWORD selector) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetOptionNameVector(feature, names, selector) : E_FAIL;
}

HRESULT CCstDMM::GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                                   DWORD selector) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetOptionNameList(feature, names, selector) : E_FAIL;
}

HRESULT CCstDMM::GetGlobalAttributeString(const std::string& keyword, std::string& text) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetGlobalAttributeString(keyword, text) : E_FAIL;
}

HRESULT CCstDMM::GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                       std::vector<std::string>& values) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetFeatureDDAttribute(feature, name, values) : E_FAIL;
}

HRESULT CCstDMM::GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                      const std::string& name, std::vector<std::string>& values) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetOptionDDAttribute(feature, option, name, values)
                                : E_FAIL;
}

HRESULT CCstDMM::GetOptionW(const std::string& feature, std::u16string& option) {
    HRESULT result = S_OK;
    {
        LogPause pause(m_log);
        const auto pending = m_pending.find(feature);
        if (pending == m_pending.end()) {
            const auto kept = m_steady ? m_keptWide.find(feature) : m_keptWide.end();
            if (kept != m_keptWide.end()) {
                result = kept->second.result;
                option = kept->second.wide;
            } else {
                result = m_manager != nullptr ? m_manager->GetOptionW(feature, option) : E_FAIL;
                if (m_steady) m_keptWide.emplace(feature, Kept{result, {}, option});
            }
        } else {
            // The same conversion the manager applies to its own options.
            option = Utf8ToWide(pending->second);
        }
    }
    if (m_log != nullptr) Log(CCstReadLog::kOptionW, feature, result, {}, option);
    return result;
}

HRESULT CCstDMM::GetOptionString(const std::string& feature, std::string& option) {
    HRESULT result = S_OK;
    {
        LogPause pause(m_log);
        const auto pending = m_pending.find(feature);
        if (pending == m_pending.end()) {
            result = GetModelOptionString(feature, option);
        } else {
            option = pending->second;
        }
    }
    if (m_log != nullptr) Log(CCstReadLog::kOption, feature, result, option, {});
    return result;
}

HRESULT CCstDMM::GetModelOptionString(const std::string& feature, std::string& option) {
    HRESULT result = E_FAIL;
    const auto kept = m_steady ? m_keptOptions.find(feature) : m_keptOptions.end();
    if (kept != m_keptOptions.end()) {
        result = kept->second.result;
        option = kept->second.option;
    } else {
        LogPause pause(m_log);
        if (m_manager != nullptr) result = m_manager->GetOptionString(feature, option);
        if (m_steady) m_keptOptions.emplace(feature, Kept{result, option, {}});
    }
    if (m_log != nullptr) Log(CCstReadLog::kModelOption, feature, result, option, {});
    return result;
}

bool CCstDMM::Reread(CCstReadLog::Read& read) {
    LogPause pause(m_log);
    HRESULT result = S_OK;
    std::string option;
    std::u16string wide;
    switch (read.kind) {
        case CCstReadLog::kOption:
            result = GetOptionString(read.feature, option);
            break;
        case CCstReadLog::kOptionW:
            result = GetOptionW(read.feature, wide);
            break;
        case CCstReadLog::kModelOption:
            result = GetModelOptionString(read.feature, option);
            break;
        case CCstReadLog::kKnown:
            option = IsFeatureKnown(read.feature) ? "1" : "";
            break;
    }
    const bool same =
        result == read.result && (FAILED(result) || (option == read.option && wide == read.wide));
    if (same) return false;
    read.result = result;
    read.option = std::move(option);
    read.wide = std::move(wide);
    return true;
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
    SetSteadyModel(m_steady);  // another model's answers are not kept
}

}  // namespace Zqpf
