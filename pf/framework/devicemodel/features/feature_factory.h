// The one table that picks the class of a described feature by its keyword.
// Kinds whose classes have not been built yet are made as plain described
// features with the flag their row gives; each later kind replaces the
// creator of its rows.
#pragma once

#include <memory>

#include "framework/devicemodel/features/feature_described.h"

namespace Zqpf {

using FeatureCreator = std::unique_ptr<CFeature> (*)(IDeviceModelMgr* manager,
                                                     CDeviceModelContainer* container,
                                                     const char* keyword, const DxdEntryRef& entry,
                                                     BYTE needOptionUpdate);

struct FeatureClassRow {
    const char* keyword;
    // Only under the Unidrv core driver ("TrueTypeFont"); elsewhere the
    // keyword is an ordinary described feature.
    bool unidrvOnly;
    BYTE needOptionUpdate;
    FeatureCreator create;
};

// The creator of a row whose class is made with the described feature's
// own arguments.
template <class Kind>
std::unique_ptr<CFeature> MakeFeatureKind(IDeviceModelMgr* manager,
                                          CDeviceModelContainer* container, const char* keyword,
                                          const DxdEntryRef& entry, BYTE needOptionUpdate) {
    return std::make_unique<Kind>(manager, container, keyword, entry, needOptionUpdate);
}

// The row of a keyword (exact, case-sensitive) for this core driver; none
// for an ordinary described feature.
const FeatureClassRow* FindFeatureClassRow(const char* keyword, bool unidrv);

// The feature object of one described feature.
std::unique_ptr<CFeature> CreatePlugInFeature(IDeviceModelMgr* manager,
                                              CDeviceModelContainer* container, const char* keyword,
                                              const DxdEntryRef& entry);

}  // namespace Zqpf
