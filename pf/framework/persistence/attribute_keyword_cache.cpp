/*
 * Answers repeated questions for a feature's attributes from one row per feature record. Of
 * attaches a single cache to the description, IndexOf turns a keyword into a column, and Find
 * fills a missing row with one search for all eight keywords. The lock guards the map but is
 * released during that search.
 */
#include "framework/persistence/attribute_keyword_cache.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Zqpf {

namespace {

// The position here is both the result of IndexOf and the column in a row.
constexpr const char* kKeywords[CFeatureAttributeCache::kKeywordCount] = {
    "*OEMDataType:", "*Featuretype:", "*GPDKeywordMap:", "*PPDKeywordMap:",
    "*InputType:",   "*Security:",    "*DataType:",      "*FeatureProperty:"};

const char kDerivedKey[] = "feature attributes";

}  // namespace

CFeatureAttributeCache& CFeatureAttributeCache::Of(CDeviceDescription_PlugIn& description) {
    if (auto kept = description.FindDerived(kDerivedKey))
        return *std::static_pointer_cast<CFeatureAttributeCache>(kept);
    // Two threads may both make one: the first one kept serves both.
    description.KeepDerived(kDerivedKey, std::make_shared<CFeatureAttributeCache>(description));
    return *std::static_pointer_cast<CFeatureAttributeCache>(description.FindDerived(kDerivedKey));
}

int CFeatureAttributeCache::IndexOf(const char* keyword) {
    if (keyword == nullptr) return -1;
    for (int i = 0; i < kKeywordCount; ++i)
        if (std::strcmp(keyword, kKeywords[i]) == 0) return i;
    return -1;
}

const char* CFeatureAttributeCache::Find(const DxdEntryRef& feature, int index) {
    if (index < 0 || index >= kKeywordCount) return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_rows.find(feature.record);
        // A null here is a stored answer, so an absent keyword is not searched for again.
        if (it != m_rows.end()) return it->second[static_cast<size_t>(index)];
    }
    // The description is asked outside the cache's lock.
    static const std::vector<const char*> keywords(std::begin(kKeywords), std::end(kKeywords));
    std::vector<std::vector<DxdEntryRef>> found;
    m_description.FindAllOf(&feature, keywords, found);
    Row row{};
    for (size_t i = 0; i < row.size() && i < found.size(); ++i)
        if (!found[i].empty()) row[i] = m_description.GetValue(found[i].front());
    std::lock_guard<std::mutex> lock(m_lock);
    // If another thread stored the row meanwhile, emplace keeps that one and the new row is
    // dropped.
    return m_rows.emplace(feature.record, row).first->second[static_cast<size_t>(index)];
}

}  // namespace Zqpf
