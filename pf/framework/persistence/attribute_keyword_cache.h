// The process-wide cache of the feature attributes that building the nine
// store layouts asks for again and again.  Only these keywords are cached:
// "*OEMDataType:", "*Featuretype:", "*GPDKeywordMap:" / "*PPDKeywordMap:"
// (one map for both), "*InputType:", "*Security:", "*DataType:" and
// "*FeatureProperty:".  Answers are texts inside the description image.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "framework/base/description/device_description.h"

namespace Zqpf {

class CAttributeCache_Singleton {
  public:
    static constexpr int kMapCount = 7;

    CAttributeCache_Singleton() = default;
    CAttributeCache_Singleton(const CAttributeCache_Singleton&) = delete;
    CAttributeCache_Singleton& operator=(const CAttributeCache_Singleton&) = delete;
    virtual ~CAttributeCache_Singleton();

    // The process's instance, created on first use under the cache lock and
    // destroyed when the module unloads.
    static CAttributeCache_Singleton& GetInstance();

    // Adds (feature -> text) to the keyword's map unless the feature is
    // already there; a keyword without a map is ignored.
    virtual void Store(CDeviceDescription_PlugIn* description, const DxdEntryRef& feature,
                       const char* keyword, const char* text);
    // The cached text; null when none or the keyword has no map.
    virtual const char* Find(CDeviceDescription_PlugIn* description, const DxdEntryRef& feature,
                             const char* keyword);
    // Drops every answer cached for the description, so that a description
    // freed later can never be answered from, nor another one that happens
    // to get its address.
    virtual void Forget(CDeviceDescription_PlugIn* description);
    // Forget on the process's instance; nothing once the instance is gone
    // (a store released during the process's exit).
    static void ForgetDescription(CDeviceDescription_PlugIn* description);

    // The map of a keyword, -1 for a keyword that is not cached.
    static int MapOf(const char* keyword);

  private:
    // A record index means something only in the image it came from, and a
    // process may hold the descriptions of several drivers: the key carries
    // the description as well.
    using Key = std::pair<const CDeviceDescription_PlugIn*, DWORD>;
    std::map<Key, const char*> m_maps[kMapCount];
};

}  // namespace Zqpf
