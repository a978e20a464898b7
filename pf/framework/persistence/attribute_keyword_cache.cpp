#include "framework/persistence/attribute_keyword_cache.h"

#include <atomic>
#include <cstring>

#include "framework/base/critical_section.h"

namespace Zqpf {

namespace {

// Guards the creation of the instance and every Store and Find; a static
// object, so it exists before the first caller and lives until unload.
CCriticalSection2 g_attributeCacheLock;

// Set when the instance went at exit; constant-initialised and trivially
// destroyed, so it can still be read by stores released after that.
std::atomic<bool> g_instanceGone{false};

// Owns the instance and destroys it when the module unloads.
struct InstanceHolder {
    ~InstanceHolder() {
        instance.reset();
        g_instanceGone = true;
    }
    std::unique_ptr<CAttributeCache_Singleton> instance;
};

}  // namespace

CAttributeCache_Singleton::~CAttributeCache_Singleton() = default;

CAttributeCache_Singleton& CAttributeCache_Singleton::GetInstance() {
    static InstanceHolder holder;
    CCriticalSectionLock lock(g_attributeCacheLock);
    if (!holder.instance) holder.instance = std::make_unique<CAttributeCache_Singleton>();
    return *holder.instance;
}

void CAttributeCache_Singleton::ForgetDescription(CDeviceDescription_PlugIn* description) {
    if (!g_instanceGone) GetInstance().Forget(description);
}

int CAttributeCache_Singleton::MapOf(const char* keyword) {
    if (keyword == nullptr) return -1;
    static constexpr const char* kKeywords[] = {
        "*OEMDataType:", "*Featuretype:", "*GPDKeywordMap:", "*PPDKeywordMap:",
        "*InputType:",   "*Security:",    "*DataType:",      "*FeatureProperty:"};
    static constexpr int kMaps[] = {0, 1, 2, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < std::size(kKeywords); ++i)
        if (std::strcmp(keyword, kKeywords[i]) == 0) return kMaps[i];
    return -1;
}

void CAttributeCache_Singleton::Store(CDeviceDescription_PlugIn* description,
                                      const DxdEntryRef& feature, const char* keyword,
                                      const char* text) {
    const int map = MapOf(keyword);
    if (map < 0 || text == nullptr) return;
    CCriticalSectionLock lock(g_attributeCacheLock);
    m_maps[map].emplace(Key(description, feature.record), text);
}

const char* CAttributeCache_Singleton::Find(CDeviceDescription_PlugIn* description,
                                            const DxdEntryRef& feature, const char* keyword) {
    const int map = MapOf(keyword);
    if (map < 0) return nullptr;
    CCriticalSectionLock lock(g_attributeCacheLock);
    auto it = m_maps[map].find(Key(description, feature.record));
    return it == m_maps[map].end() ? nullptr : it->second;
}

void CAttributeCache_Singleton::Forget(CDeviceDescription_PlugIn* description) {
    CCriticalSectionLock lock(g_attributeCacheLock);
    for (auto& map : m_maps) {
        auto first = map.lower_bound(Key(description, 0));
        auto last = map.upper_bound(Key(description, 0xFFFFFFFF));
        map.erase(first, last);
    }
}

}  // namespace Zqpf
