#include "ui/favorites/favorite_data_cache.h"

#include <algorithm>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/data_mgr.h"

namespace Zqpf {

CFavoriteDataCache::CFavoriteDataCache(IDataMgr* data) : m_data(data), m_command(data) {
    LoadList();
}

CFavoriteDataCache::~CFavoriteDataCache() = default;

FavoriteEntry* CFavoriteDataCache::Current() const {
    if (m_current < 0 || static_cast<size_t>(m_current) >= m_entries.size()) return nullptr;
    return m_entries[static_cast<size_t>(m_current)].get();
}

void CFavoriteDataCache::LoadList() {
    std::vector<std::u16string> names;
    m_command.GetFavoriteNames(names);
    for (const std::u16string& name : names) {
        auto entry = std::make_unique<FavoriteEntry>();
        entry->name = name;
        entry->storedName = name;
        m_command.GetComment(name, entry->comment);
        m_entries.push_back(std::move(entry));
    }
}

void CFavoriteDataCache::CollectNames(std::vector<std::u16string>& names) const {
    for (const auto& entry : m_entries) names.push_back(entry->name);
}

void CFavoriteDataCache::AddEntry(std::unique_ptr<FavoriteEntry> entry) {
    if (!entry) return;
    if (Contains(entry->name)) m_current = static_cast<LONG>(m_entries.size());
    m_entries.push_back(std::move(entry));
}

LONG CFavoriteDataCache::FindIndex(const std::u16string& name) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->name == name) return static_cast<LONG>(i);
    }
    return 0;
}

bool CFavoriteDataCache::Contains(const std::u16string& name) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const auto& entry) { return entry->name == name; });
}

bool CFavoriteDataCache::GetEntrySettings(std::map<std::string, std::u16string>& settings) {
    const FavoriteEntry* entry = Current();
    const std::u16string name = entry != nullptr ? entry->name : std::u16string();
    if (m_command.FavoriteExists(name)) {
        std::vector<std::string> features;
        m_command.GetFavoriteFeatures(name, features);
        for (const std::string& feature : features) {
            std::u16string value;
            bool usedDefault = false;
            if (!m_command.LoadFavorite(name, feature, value, usedDefault)) return false;
            settings[feature] = value;
        }
        return true;
    }
    if (entry == nullptr) return false;
    settings = entry->settings;
    return true;
}

bool CFavoriteDataCache::DeleteCurrent() {
    const FavoriteEntry* entry = Current();
    if (entry == nullptr) return false;
    const std::u16string name = entry->name;
    if (m_command.IsDefaultFavorite(name)) return true;
    const bool stored = m_command.FavoriteExists(name);
    auto at = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const auto& e) { return e->name == name; });
    if (at != m_entries.end()) m_entries.erase(at);

    std::u16string defaultName;
    std::vector<std::string> values;
    if (m_data->GetFeatureDDAttribute("FavoriteDefaultList", "DefaultOption", values) == S_OK &&
        !values.empty()) {
        m_data->GetOptionDisplayNameStr("FavoriteDefaultList", values.front(), defaultName);
    }
    bool result = true;
    if (stored) {
        result = m_command.DeleteFavorite(name);
        std::u16string selected;
        if (m_data->GetOptionW("FavoriteCurrentSelName", selected) == S_OK && !selected.empty() &&
            selected == name) {
            m_data->SetOptionW("FavoriteCurrentSelName", defaultName);
        }
    }
    m_current = FindIndex(defaultName);
    return result;
}

bool CFavoriteDataCache::GetValue(const std::string& feature, std::u16string& value,
                                  bool& isDefault) {
    const FavoriteEntry* entry = Current();
    const std::u16string name = entry != nullptr ? entry->name : std::u16string();
    const bool stored = m_command.FavoriteExists(name);
    if (!stored && entry == nullptr) return false;
    std::u16string loaded;
    bool usedDefault = false;
    if (m_command.LoadFavorite(name, feature, loaded, usedDefault)) {
        value = loaded;
        isDefault = false;
        return true;
    }
    if (IsExternalFeature(feature)) {
        value.clear();
        m_data->GetOptionW(feature, value);
        isDefault = m_command.IsDefaultValue(feature, value);
        return true;
    }
    const auto it = entry != nullptr ? entry->settings.find(feature)
                                     : std::map<std::string, std::u16string>::const_iterator();
    if (stored || entry == nullptr || it == entry->settings.end()) {
        value = m_command.GetDefaultOptionW(feature);
        isDefault = true;
        return true;
    }
    value = it->second;
    isDefault = false;
    return true;
}

bool CFavoriteDataCache::GetValueUtf8(const std::string& feature, std::string& value,
                                      bool& isDefault) {
    std::u16string wide;
    if (!GetValue(feature, wide, isDefault)) return false;
    value = WideToUtf8(wide);
    return true;
}

bool CFavoriteDataCache::GetValueNumber(const std::string& feature, DWORD& value,
                                        bool& isDefault) {
    std::string text;
    if (!GetValueUtf8(feature, text, isDefault)) return false;
    value = StringToUInt(text);
    return true;
}

bool CFavoriteDataCache::IsExternalFeature(const std::string& feature) {
    std::vector<std::string> values;
    return m_data->GetFeatureDDAttribute(feature, "*OEMDataType:", values) == S_OK &&
           !values.empty() && values.front() == "EXTERNAL";
}

void JoinFeatureNumbers(std::u16string& text, const std::vector<std::string>& features,
                        CFavoriteDataCache& cache) {
    text.clear();
    for (const std::string& feature : features) {
        DWORD number = 0;
        bool isDefault = false;
        if (!cache.GetValueNumber(feature, number, isDefault) || number == 0) continue;
        if (!text.empty()) text += u',';
        text += Utf8ToWide(std::to_string(number));
    }
}

}  // namespace Zqpf
