/*
 * Turns the keyword of a described feature into an object of the class that handles it.
 * CreatePlugInFeature asks the container which core driver is in use, looks the keyword up in a
 * constant table, and calls the creator of the row it finds with that row's update flag. A keyword
 * without a usable row becomes a plain CFeature_PlugIn, so an unknown keyword is not an error. The
 * caller owns the object returned.
 */
#include "framework/devicemodel/features/feature_factory.h"

#include <cstring>
#include <iterator>

#include "framework/devicemodel/features/feature_kinds.h"
#include "framework/devicemodel/features/feature_paper_derived.h"
#include "framework/devicemodel/features/feature_paper_size.h"
#include "framework/devicemodel/models/device_model_container.h"

namespace Zqpf {

namespace {

// "PaperSize" takes the geometry of the core driver that hosts the plug-in.
std::unique_ptr<CFeature> MakePaperSize(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                        const char* keyword, const DxdEntryRef& entry,
                                        BYTE needOptionUpdate) {
    // The class depends on the container at run time, which MakeFeatureKind cannot express because
    // its class is fixed at compile time. A null container takes the PostScript branch below.
    if (container != nullptr && container->IsUnidrv()) {
        return std::make_unique<CFeature_PaperSize_Uni>(manager, container, keyword, entry,
                                                        needOptionUpdate);
    }
    return std::make_unique<CFeature_PaperSize_PS>(manager, container, keyword, entry,
                                                   needOptionUpdate);
}

// Keywords must stay unique, since the search stops at the first match. Rows may share a class:
// CustomPageWidth and CustomPageLength both make CFeature_CustomSize, and the keyword passed to
// the creator tells the two objects apart.
constexpr FeatureClassRow kRows[] = {
    {"PaperSize", false, 1, MakePaperSize},
    {"OutputPaperSize", false, 1, MakeFeatureKind<CFeature_OutputPaperSize>},
    {"CustomPageWidth", false, 0, MakeFeatureKind<CFeature_CustomSize>},
    {"CustomPageLength", false, 0, MakeFeatureKind<CFeature_CustomSize>},
    {"BookletOutputPaperSize", false, 1, MakeFeatureKind<CFeature_PaperSize_Common>},
    {"SPPaperSize", false, 1, MakeFeatureKind<CFeature_PaperSize_Common>},
    {"SPPaperSize2nd", false, 1, MakeFeatureKind<CFeature_PaperSize_Common>},
    {"AccountingSystem", false, 0, MakeFeatureKind<CFeature_AccountingSystem>},
    {"wmPreviewPaperSize", false, 1, MakeFeatureKind<CFeature_wmPreviewPaperSize>},
    {"wmLogfont", false, 0, MakeFeatureKind<CFeature_LogFont>},
    {"FormFolder", false, 0, MakeFeatureKind<CFeature_FormFolder>},
    {"SpecialPagesSummary", false, 0, MakeFeatureKind<CFeature_SpecialPageSummary>},
    {"InputBin", false, 0, MakeFeatureKind<CFeature_InputBin>},
    {"WarningDisplaying", false, 0, MakeFeatureKind<CFeature_WarningDisplaying>},
    {"MarginsEntry1_PaperSize", false, 1, MakeFeatureKind<CFeature_MarginsPaperSize>},
    {"MarginsEntry2_PaperSize", false, 1, MakeFeatureKind<CFeature_MarginsPaperSize>},
    {"MarginsEntry3_PaperSize", false, 1, MakeFeatureKind<CFeature_MarginsPaperSize>},
    {"MarginsEntry4_PaperSize", false, 1, MakeFeatureKind<CFeature_MarginsPaperSize>},
    {"MarginsEntry5_PaperSize", false, 1, MakeFeatureKind<CFeature_MarginsPaperSize>},
    {"MarginsEntry6_PaperSize", false, 1, MakeFeatureKind<CFeature_MarginsPaperSize>},
    {"DefaultSource", false, 0, MakeFeatureKind<CFeature_DefaultSource>},
    {"FunctionSettings", false, 0, MakeFeatureKind<CFeature_FunctionSettings>},
    {"TrueTypeFont", true, 0, MakeFeatureKind<CFeature_TrueTypeFont>},
    {"TTOption", false, 0, MakeFeatureKind<CFeature_TrueTypeFont>},
    {"SpecifyZoomValue", false, 0, MakeFeatureKind<CFeature_SpecifyZoomValue>},
    {"IndependentScaling", false, 0, MakeFeatureKind<CFeature_IndependentScaling>},
    {"wmPreviewInColor", false, 0, MakeFeatureKind<CFeature_PreviewInColor>},
    {"Units", false, 0, MakeFeatureKind<CFeature_Units>},
    {"RegionalPaperSetting", false, 0, MakeFeatureKind<CFeature_RegionalPaperSetting>},
    {"SwitchPaperSize", false, 0, MakeFeatureKind<CFeature_SwitchPaperSize>},
    {"MarginShiftPosition", false, 0, MakeFeatureKind<CFeature_MarginShiftPosition>},
};

}  // namespace

const FeatureClassRow* FindFeatureClassRow(const char* keyword, bool unidrv) {
    // strcmp must not be given a null pointer.
    if (keyword == nullptr) return nullptr;
    for (const FeatureClassRow& row : kRows) {
        if (std::strcmp(row.keyword, keyword) != 0) continue;
        // The search ends here instead of moving on, as no other row has this keyword. With unidrv
        // false, "TrueTypeFont" gives null and so becomes a plain described feature, while
        // "TTOption" still gets CFeature_TrueTypeFont.
        if (row.unidrvOnly && !unidrv) return nullptr;
        // The row lives in the static table, so the pointer stays valid and the caller must not
        // free it.
        return &row;
    }
    return nullptr;
}

std::unique_ptr<CFeature> CreatePlugInFeature(IDeviceModelMgr* manager,
                                              CDeviceModelContainer* container, const char* keyword,
                                              const DxdEntryRef& entry) {
    // A null container counts as not Unidrv, the same rule MakePaperSize applies.
    const bool unidrv = container != nullptr && container->IsUnidrv();
    if (const FeatureClassRow* row = FindFeatureClassRow(keyword, unidrv)) {
        return row->create(manager, container, keyword, entry, row->needOptionUpdate);
    }
    // There is no row to supply the update flag here, so it is 0.
    return MakeFeatureKind<CFeature_PlugIn>(manager, container, keyword, entry, 0);
}

}  // namespace Zqpf
