// The feature attributes that building the store layouts asks for again and
// again, kept with the description: "*OEMDataType:", "*Featuretype:",
// "*GPDKeywordMap:", "*PPDKeywordMap:", "*InputType:", "*Security:",
// "*DataType:" and "*FeatureProperty:".  The first time one of them is
// asked of a feature, one walk of the feature's block finds all of them,
// the ones it lacks included, and that row answers from then on.  Answers
// are texts inside the description image; the cache lives as long as the
// description does, so no answer outlives the image it points into.
#pragma once

#include <array>
#include <mutex>
#include <unordered_map>

#include "framework/base/description/device_description.h"

namespace Zqpf {

class CFeatureAttributeCache {
  public:
    static constexpr int kKeywordCount = 8;

    explicit CFeatureAttributeCache(CDeviceDescription_PlugIn& description)
        : m_description(description) {}
    CFeatureAttributeCache(const CFeatureAttributeCache&) = delete;
    CFeatureAttributeCache& operator=(const CFeatureAttributeCache&) = delete;

    // The cache kept with the description, made on first use.
    static CFeatureAttributeCache& Of(CDeviceDescription_PlugIn& description);
    // The keyword's place among the cached ones; -1 for one not cached.
    static int IndexOf(const char* keyword);

    // The first value of the cached keyword `index` in the feature's block;
    // null when the block has none.
    const char* Find(const DxdEntryRef& feature, int index);

  private:
    using Row = std::array<const char*, kKeywordCount>;

    CDeviceDescription_PlugIn& m_description;
    std::mutex m_lock;
    std::unordered_map<DWORD, Row> m_rows;
};

}  // namespace Zqpf
