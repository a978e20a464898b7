#include "framework/items/ddm_adapter_list.h"

#include <memory>
#include <string>

#include "framework/base/text_helpers.h"
#include "framework/items/ddm_adapters.h"
#include "framework/items/ddm_feature.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

// Model classes whose tray modules are selected the older way.
bool IsKisyuModelClass(DWORD modelClass) {
    return modelClass == 0x07B0 || modelClass == 0x07C0 || modelClass == 0x07D0 ||
           modelClass == 0x0860;
}

using Span = CDdmAdpt_Listed::Span;

}  // namespace

void BuildDdmAdapterList(CDeviceModelMgrDdm& manager) {
    CDeviceModelMgrDdm* owner = &manager;
    auto listed = [owner](const char* name, LONG dataType, DWORD sizeArg,
                          std::initializer_list<Span> spans) {
        owner->AddAdapter(std::make_unique<CDdmAdpt_Listed>(owner, name, dataType, sizeArg, spans));
    };
    auto table = [owner](const char* name, const MultiIdTableRows& rows) {
        owner->AddAdapter(std::make_unique<CDdmAdpt_TableReadOnly>(owner, name, rows));
    };

    std::string modelId;
    if (manager.GetGlobalAttributeString("*ModelID:", modelId) != S_OK) modelId.clear();
    const DWORD modelClass = StringToUInt(modelId) & 0xFFF0;

    // The description's own mappings come first, so they win over any
    // built-in adapter for the same item ID.
    manager.AddAdapter(std::make_unique<CDdmAdapter_SimpleMap>(owner, manager.GetDdmFeature()));
    table("CDdmAdpt_OffsetCatch", kOffsetCatchTable);
    table("CDdmAdpt_WatermarkOptions", kWatermarkOptionsTable);
    table("CDdmAdpt_EnableJBA", kEnableJBATable);
    manager.AddAdapter(std::make_unique<CDdmAdpt_NupType>(owner));
    listed("CDdmAdpt_DMFields", kDdmInteger, 0, {{6, 6}});
    listed("CDdmAdpt_FormName", kDdmText, 64, {{19, 19}});
    listed("CDdmAdpt_PunchHoleSetting", kDdmOptionChoice, 0, {{445, 445}});
    table("CDdmAdpt_FoldingType", kFoldingTypeTable);
    listed("CDdmAdpt_ResolutionPQYR", kDdmOptionChoice, 0, {{20, 21}});
    listed("CDdmAdpt_PrintQuality", kDdmOptionChoice, 0, {{14, 14}});
    manager.AddAdapter(std::make_unique<CDdmAdpt_PaperWidthLength>(owner));
    listed("CDdmAdpt_DriverVersion", kDdmInteger, 0, {{258, 258}});
    listed("CDdmAdpt_DMDriverVersion", kDdmInteger, 0, {{3, 3}});
    listed("CDdmAdpt_DMStructVersion", kDdmInteger, 0, {{257, 257}, {8204, 8204}, {1793, 1793}});
    listed("CDdmAdpt_ModelName", kDdmText, 64, {{259, 259}});
    listed("CDdmAdpt_StampNameList", kDdmText, 64, {{298, 298}});
    listed("CDdmAdpt_StampColor", kDdmInteger, 0, {{301, 301}});
    listed("CDdmAdpt_MixStaple", kDdmOptionChoice, 0, {{342, 342}});
    listed("CDdmAdpt_MixPunch", kDdmOptionChoice, 0, {{343, 343}});
    listed("CDdmAdpt_Password", kDdmPerItem, 0,
           {{1858, 1858}, {5159, 5161}, {5175, 5175}, {5181, 5182}, {5185, 5185}});
    listed("CDdmAdpt_NetworkAddress", kDdmText, 84, {{8209, 8209}, {8213, 8213}});
    listed("CDdmAdpt_ModelID", kDdmInteger, 0, {{5137, 5137}});
    listed("CDdmAdpt_DelayedPrintTime", kDdmInteger, 0, {{451, 452}});
    listed("CDdmAdpt_UseTabCoatPaper", kDdmInteger, 0, {{1360, 1360}});
    listed("CDdmAdpt_DeviceName", kDdmText, 64, {{1, 1}});
    listed("CDdmAdpt_SpecVersion", kDdmInteger, 0, {{2, 2}});
    listed("CDdmAdpt_PunchEdge", kDdmOptionChoice, 0, {{344, 344}});
    listed("CDdmAdpt_StapleEdge", kDdmOptionChoice, 0, {{326, 326}});
    listed("CDdmAdpt_MarginEdge", kDdmOptionChoice, 0, {{325, 325}});
    listed("CDdmAdpt_KnowledgeBoxNo", kDdmText, 10, {{435, 435}});
    listed("CDdmAdpt_PasswordWithEncrypting", kDdmPerItem, 0, {{29185, 29192}});
    listed("CDdmAdpt_ConfigEnableBidi", kDdmOptionChoice, 0, {{5199, 5199}});
    listed("CDdmAdpt_TonerSave", kDdmOptionChoice, 0, {{1320, 1320}, {29199, 29199}});
    listed("CDdmAdpt_ColorTemperature", kDdmOptionChoice, 0, {{287, 287}});
    listed("CDdmAdpt_GammaCorrection", kDdmOptionChoice, 0, {{288, 288}});

    listed(IsKisyuModelClass(modelClass) ? "CDdmAdpt_TrayModuleSelect_Kisyu"
                                         : "CDdmAdpt_TrayModuleSelect",
           kDdmOptionChoice, 0, {{4357, 4357}});

    // Fifteen trays of six items, then five more trays of six.
    listed("CDdmAdpt_PaperInDevice", kDdmOptionChoice, 0,
           {{6145, 6219},
            {6295, 6309},
            {6220, 6224},
            {6235, 6239},
            {6250, 6254},
            {6265, 6269},
            {6280, 6284},
            {6310, 6314}});
    listed("CDdmAdpt_FixedQuality", kDdmInteger, 0, {{392, 403}});
    listed("CDdmAdpt_CustomPaperSize", kDdmInteger, 0, {{5889, 5928}});
    listed("CDdmAdpt_CustomPaperName", kDdmText, 64, {{5929, 5948}});
    listed("CDdmAdpt_StampScale", kDdmInteger, 0, {{1856, 1856}});
    listed("CDdmAdpt_PageComposeType", kDdmOptionChoice, 0, {{321, 321}});
    listed("CDdmAdpt_MixPageOrientation", kDdmOptionChoice, 0, {{328, 328}});

    std::string pdlKind;
    if (manager.GetOptionString("PDLKind", pdlKind) != S_OK) pdlKind.clear();
    const bool ps = pdlKind == "PS";

    if (!ps) {
        listed("CDdmAdpt_OutputPaperSize", kDdmOptionChoice, 0, {{262, 262}});
        table("CDdmAdpt_ProfileInputImage", kProfileInputImageTable);
        manager.AddAdapter(std::make_unique<CDdmAdpt_FewColorPrint>(owner));
        listed("CDdmAdpt_PrintType", kDdmOptionChoice, 0, {{334, 334}, {336, 336}});
        listed("CDdmAdpt_AdjustObject", kDdmOptionChoice, 0, {{273, 273}});
        listed("CDdmAdpt_DefaultFontSize", kDdmInteger, 0, {{385, 385}});
        listed("CDdmAdpt_HeaderLFHeight", kDdmInteger, 0, {{359, 359}});
        listed("CDdmAdpt_MemorySelect", kDdmOptionChoice, 0, {{4355, 4355}});
        listed("CDdmAdpt_GradationEnhance", kDdmOptionChoice, 0, {{1366, 1366}});
    }
    if (ps || pdlKind == "PCL") {
        manager.AddAdapter(std::make_unique<CDdmAdpt_SeparatorOptions>(owner));
        manager.AddAdapter(std::make_unique<CDdmAdpt_CenterMargin>(owner));
    }
    if (ps) {
        listed("CDdmAdpt_OutputPaperSize_PS", kDdmOptionChoice, 0, {{262, 262}});
        manager.AddAdapter(std::make_unique<CDdmAdpt_NegativeImage>(owner));
    }
    if (pdlKind == "GWL") listed("CDdmAdpt_ICMMode", kDdmOptionChoice, 0, {{293, 293}});
    if (!ps) {
        auto requisite = std::make_unique<CDdmAdpt_RequisiteFeatures>(owner);
        if (requisite->HasItems()) manager.AddAdapter(std::move(requisite));
    }
}

}  // namespace Zqpf
