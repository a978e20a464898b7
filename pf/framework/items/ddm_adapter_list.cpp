/*
 * Fills an item manager with the adapters that serve its item IDs, chosen for the printer model
 * and page-description kind at hand. The manager is both source and target: its model ID attribute
 * and "PDLKind" option are read to steer the choice, and each adapter is built with a pointer back
 * to it, then handed over as a unique_ptr. Order carries meaning, because an adapter added earlier
 * wins an item ID that a later one also serves. The description's own mappings therefore lead, the
 * adapters common to all models follow, and those tied to a page-description kind close the list.
 */
#include "framework/items/ddm_adapter_list.h"

#include <memory>
#include <string>

#include "framework/base/text_helpers.h"
#include "framework/items/ddm_adapters.h"
#include "framework/items/ddm_adapters_color.h"
#include "framework/items/ddm_adapters_finishing.h"
#include "framework/items/ddm_adapters_identity.h"
#include "framework/items/ddm_adapters_job.h"
#include "framework/items/ddm_adapters_layout.h"
#include "framework/items/ddm_adapters_paper.h"
#include "framework/items/ddm_feature.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

// Model classes whose tray modules are selected the older way.
bool IsKisyuModelClass(DWORD modelClass) {
    // The constants all end in a zero hex digit, so the argument must already have its low four
    // bits masked off. An unmasked 0x07B3 would match nothing.
    return modelClass == 0x07B0 || modelClass == 0x07C0 || modelClass == 0x07D0 ||
           modelClass == 0x0860;
}

using Span = CDdmAdpt_Listed::Span;

}  // namespace

// The manager must already be able to answer attribute, option and feature queries when this runs.
// Nothing here looks for adapters added before, so a second call would add the whole set again.
void BuildDdmAdapterList(CDeviceModelMgrDdm& manager) {
    CDeviceModelMgrDdm* owner = &manager;
    [[maybe_unused]] auto listed = [owner](const char* name, LONG dataType, DWORD sizeArg,
                                           std::initializer_list<Span> spans) {
        owner->AddAdapter(std::make_unique<CDdmAdpt_Listed>(owner, name, dataType, sizeArg, spans));
    };
    [[maybe_unused]] auto table = [owner](const char* name, const MultiIdTableRows& rows) {
        owner->AddAdapter(std::make_unique<CDdmAdpt_TableReadOnly>(owner, name, rows));
    };

    // A failed read is not an error here: the text is emptied, so that nothing left by the failed
    // call can pick a model class, and building goes on.
    std::string modelId;
    if (manager.GetGlobalAttributeString("*ModelID:", modelId) != S_OK) modelId.clear();
    // Keeps bits 4 to 15, so sixteen neighbouring IDs share one class: 0x07C5 becomes 0x07C0.
    const DWORD modelClass = StringToUInt(modelId) & 0xFFF0;

    // The description's own mappings come first, so they win over any
    // built-in adapter for the same item ID.
    manager.AddAdapter(std::make_unique<CDdmAdapter_SimpleMap>(owner, manager.GetDdmFeature()));
    // From here to the tray module choice, adapters are added whatever the model or
    // page-description kind.
    manager.AddAdapter(std::make_unique<CDdmAdpt_OffsetCatch>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_WatermarkOptions>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_EnableJBA>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_NupTypeValues>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_DMFields>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_FormName>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_PunchHoleSetting>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_FoldingType>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_ResolutionPQYR>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_PrintQuality>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_PaperWidthLength>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_DriverVersion>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_DMDriverVersion>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_DMStructVersion>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_ModelName>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_StampNameList>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_StampColor>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_MixStaple>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_MixPunch>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_Password>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_NetworkAddress>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_ModelID>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_DelayedPrintTime>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_UseTabCoatPaper>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_DeviceName>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_SpecVersion>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_PunchEdge>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_StapleEdge>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_MarginEdge>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_KnowledgeBoxNo>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_PasswordWithEncrypting>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_ConfigEnableBidi>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_TonerSave>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_ColorTemperature>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_GammaCorrection>(owner));

    // Both classes serve item 4357, so exactly one is added; with both in the list, the later one
    // would be shadowed.
    if (IsKisyuModelClass(modelClass))
        manager.AddAdapter(std::make_unique<CDdmAdpt_TrayModuleSelect_Kisyu>(owner));
    else
        manager.AddAdapter(std::make_unique<CDdmAdpt_TrayModuleSelect>(owner));

    manager.AddAdapter(std::make_unique<CDdmAdpt_PaperInDevice>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_FixedQuality>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_CustomPaperSize>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_CustomPaperName>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_StampScale>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_PageComposeType>(owner));
    manager.AddAdapter(std::make_unique<CDdmAdpt_MixPageOrientation>(owner));

    // An unreadable kind becomes empty text, which counts as not PostScript: such a manager gets
    // the general set below, but neither the PCL nor the GWL additions. The comparisons are exact
    // and case-sensitive.
    std::string pdlKind;
    if (manager.GetOptionString("PDLKind", pdlKind) != S_OK) pdlKind.clear();
    const bool ps = pdlKind == "PS";

    // The output paper size adapter here and the PostScript one further down both serve item 262;
    // the opposite conditions keep them from meeting in one list.
    if (!ps) {
        manager.AddAdapter(std::make_unique<CDdmAdpt_OutputPaperSize>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_ProfileInputImage>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_FewColorPrint>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_PrintType>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_AdjustObject>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_DefaultFontSize>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_HeaderLFHeight>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_MemorySelect>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_GradationEnhance>(owner));
    }
    // This group overlaps the others: "PCL" gets the non-PostScript set and these two, while "PS"
    // gets these two and its own pair.
    if (ps || pdlKind == "PCL") {
        manager.AddAdapter(std::make_unique<CDdmAdpt_SeparatorOptions>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_CenterMargin>(owner));
    }
    if (ps) {
        manager.AddAdapter(std::make_unique<CDdmAdpt_OutputPaperSize_PS>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_NegativeImageValues>(owner));
    }
    if (pdlKind == "GWL") manager.AddAdapter(std::make_unique<CDdmAdpt_ICMMode>(owner));
    if (!ps) {
        // Built before it is known to be needed, since only the finished object can tell whether
        // it has items. Without any, it stays out of the list and is destroyed at the end of this
        // block. Coming last, it yields to every earlier adapter that serves the same item.
        auto requisite = std::make_unique<CDdmAdpt_RequisiteFixedValues>(owner);
        if (requisite->HasItems()) manager.AddAdapter(std::move(requisite));
    }
}

}  // namespace Zqpf
