/*
 * Builds the ordered list of item adapters for one model and hands each to a sink as soon as it is
 * made. The first part is the same for every model, apart from the tray adapter, which the model
 * class chooses; the later groups depend on the PDL kind. Order is part of the behaviour, because
 * an item ID that two adapters list belongs to the earlier one. The short overload uses the
 * manager as owner, source of the mapping reader and holder of the result.
 */
#include "framework/items/adapters/ddm_adapter_list.h"

#include <memory>
#include <string>
#include <utility>

#include "framework/base/text_helpers.h"
#include "framework/items/adapters/ddm_adapters.h"
#include "framework/items/adapters/ddm_adapters_color.h"
#include "framework/items/adapters/ddm_adapters_finishing.h"
#include "framework/items/adapters/ddm_adapters_identity.h"
#include "framework/items/adapters/ddm_adapters_job.h"
#include "framework/items/adapters/ddm_adapters_layout.h"
#include "framework/items/adapters/ddm_adapters_paper.h"
#include "framework/items/ddm_feature.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

// Model classes whose tray modules are selected the older way.
bool IsKisyuModelClass(DWORD modelClass) {
    // The values end in a zero digit, so the argument must already be masked with 0xFFF0; an
    // unmasked 0x07B4 would not match.
    return modelClass == 0x07B0 || modelClass == 0x07C0 || modelClass == 0x07D0 ||
           modelClass == 0x0860;
}

}  // namespace

void BuildDdmAdapterList(CDeviceModelMgrDdm& manager) {
    BuildDdmAdapterList(manager, manager.GetDdmFeature(),
                        [&manager](std::unique_ptr<CDdmAdapter> adapter) {
                            // Ownership passes to the manager here, one adapter at a time, so
                            // those added earlier are already in place while the next is
                            // constructed.
                            manager.AddAdapter(std::move(adapter));
                        });
}

void BuildDdmAdapterList(CDeviceModelMgrDdm& manager, CDdmFeature* reader,
                         const DdmAdapterSink& add) {
    CDeviceModelMgrDdm* owner = &manager;

    std::string modelId;
    // A failed read may leave text behind, so it is cleared and cannot choose a model class.
    if (owner->GetGlobalAttributeString("*ModelID:", modelId) != S_OK) modelId.clear();
    const DWORD modelClass = StringToUInt(modelId) & 0xFFF0;

    // The description's own mappings come first, so they win over any
    // built-in adapter for the same item ID.
    add(std::make_unique<CDdmAdapter_SimpleMap>(owner, reader));
    // These adapters are added for every model. Before moving one, compare its item IDs with those
    // of its neighbours: where two lists overlap, the move changes which adapter answers.
    add(std::make_unique<CDdmAdpt_OffsetCatch>(owner));
    add(std::make_unique<CDdmAdpt_WatermarkOptions>(owner));
    add(std::make_unique<CDdmAdpt_EnableJBA>(owner));
    add(std::make_unique<CDdmAdpt_NupTypeValues>(owner));
    add(std::make_unique<CDdmAdpt_DMFields>(owner));
    add(std::make_unique<CDdmAdpt_FormName>(owner));
    add(std::make_unique<CDdmAdpt_PunchHoleSetting>(owner));
    add(std::make_unique<CDdmAdpt_FoldingType>(owner));
    add(std::make_unique<CDdmAdpt_ResolutionPQYR>(owner));
    add(std::make_unique<CDdmAdpt_PrintQuality>(owner));
    add(std::make_unique<CDdmAdpt_PaperWidthLength>(owner));
    add(std::make_unique<CDdmAdpt_DriverVersion>(owner));
    add(std::make_unique<CDdmAdpt_DMDriverVersion>(owner));
    add(std::make_unique<CDdmAdpt_DMStructVersion>(owner));
    add(std::make_unique<CDdmAdpt_ModelName>(owner));
    add(std::make_unique<CDdmAdpt_StampNameList>(owner));
    add(std::make_unique<CDdmAdpt_StampColor>(owner));
    add(std::make_unique<CDdmAdpt_MixStaple>(owner));
    add(std::make_unique<CDdmAdpt_MixPunch>(owner));
    add(std::make_unique<CDdmAdpt_Password>(owner));
    add(std::make_unique<CDdmAdpt_NetworkAddress>(owner));
    add(std::make_unique<CDdmAdpt_ModelID>(owner));
    add(std::make_unique<CDdmAdpt_DelayedPrintTime>(owner));
    add(std::make_unique<CDdmAdpt_UseTabCoatPaper>(owner));
    add(std::make_unique<CDdmAdpt_DeviceName>(owner));
    add(std::make_unique<CDdmAdpt_SpecVersion>(owner));
    add(std::make_unique<CDdmAdpt_PunchEdge>(owner));
    add(std::make_unique<CDdmAdpt_StapleEdge>(owner));
    add(std::make_unique<CDdmAdpt_MarginEdge>(owner));
    add(std::make_unique<CDdmAdpt_KnowledgeBoxNo>(owner));
    add(std::make_unique<CDdmAdpt_PasswordWithEncrypting>(owner));
    add(std::make_unique<CDdmAdpt_ConfigEnableBidi>(owner));
    add(std::make_unique<CDdmAdpt_TonerSave>(owner));
    add(std::make_unique<CDdmAdpt_ColorTemperature>(owner));
    add(std::make_unique<CDdmAdpt_GammaCorrection>(owner));

    // Exactly one of the two tray adapters is added, so they never compete for an item. A model ID
    // of 0x07C3, for example, has class 0x07C0 and takes the first branch.
    if (IsKisyuModelClass(modelClass))
        add(std::make_unique<CDdmAdpt_TrayModuleSelect_Kisyu>(owner));
    else
        add(std::make_unique<CDdmAdpt_TrayModuleSelect>(owner));

    add(std::make_unique<CDdmAdpt_PaperInDevice>(owner));
    add(std::make_unique<CDdmAdpt_FixedQuality>(owner));
    add(std::make_unique<CDdmAdpt_CustomPaperSize>(owner));
    add(std::make_unique<CDdmAdpt_CustomPaperName>(owner));
    add(std::make_unique<CDdmAdpt_StampScale>(owner));
    add(std::make_unique<CDdmAdpt_PageComposeType>(owner));
    add(std::make_unique<CDdmAdpt_MixPageOrientation>(owner));

    std::string pdlKind;
    // An unreadable kind is treated as an empty one: it gets the adapters for everything but PS,
    // and none of those tied to PCL or GWL by name.
    if (owner->GetOptionString("PDLKind", pdlKind) != S_OK) pdlKind.clear();
    const bool ps = pdlKind == "PS";

    // PS leaves this whole group out and has its own output paper adapter further down, so a list
    // holds one or the other of the two.
    if (!ps) {
        add(std::make_unique<CDdmAdpt_OutputPaperSize>(owner));
        add(std::make_unique<CDdmAdpt_ProfileInputImage>(owner));
        add(std::make_unique<CDdmAdpt_FewColorPrint>(owner));
        add(std::make_unique<CDdmAdpt_PrintType>(owner));
        add(std::make_unique<CDdmAdpt_AdjustObject>(owner));
        add(std::make_unique<CDdmAdpt_DefaultFontSize>(owner));
        add(std::make_unique<CDdmAdpt_HeaderLFHeight>(owner));
        add(std::make_unique<CDdmAdpt_MemorySelect>(owner));
        add(std::make_unique<CDdmAdpt_GradationEnhance>(owner));
    }
    // PCL falls into both groups: it keeps the adapters above and gets these two as well, while
    // GWL and unknown kinds do not get them.
    if (ps || pdlKind == "PCL") {
        add(std::make_unique<CDdmAdpt_SeparatorOptions>(owner));
        add(std::make_unique<CDdmAdpt_CenterMargin>(owner));
    }
    if (ps) {
        add(std::make_unique<CDdmAdpt_OutputPaperSize_PS>(owner));
        add(std::make_unique<CDdmAdpt_NegativeImageValues>(owner));
    }
    if (pdlKind == "GWL") add(std::make_unique<CDdmAdpt_ICMMode>(owner));
    if (!ps) {
        // The adapter has to exist before it can say whether it has items. If it has none, it is
        // destroyed at the end of this block and never reaches the sink. Coming last, it serves
        // only the IDs that no earlier adapter lists.
        auto requisite = std::make_unique<CDdmAdpt_RequisiteFixedValues>(owner);
        if (requisite->HasItems()) add(std::move(requisite));
    }
}

}  // namespace Zqpf
