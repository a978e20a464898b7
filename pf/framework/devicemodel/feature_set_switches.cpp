/*
 * Answers questions about the current printer settings and model, and applies a packed list of
 * settings. The simple queries read one option or description value and fall back to a fixed
 * answer when it cannot be read. The check for customised drivers goes further: it combines the
 * fixed settings with the outcome of the constraint engine to decide whether a change may go
 * ahead. No state is kept between calls.
 */
#include "framework/devicemodel/feature_set_switches.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

bool OptionIs(IDeviceModelMgr* manager, const char* feature, const char* expected) {
    std::string option;
    return manager->GetOptionString(feature, option) == S_OK && option == expected;
}

}  // namespace

UINT GetFeatureSetCodePage(IDeviceModelMgr* manager) {
    const UINT ansi = GetACP();
    if (manager == nullptr) return ansi;
    std::string featureSet;
    if (manager->GetOptionString("pfsst_FeatureSet", featureSet) != S_OK) return ansi;
    std::vector<std::string> values;
    if (manager->GetOptionDDAttribute("pfsst_FeatureSet", featureSet, "*CodePage:", values) !=
            S_OK ||
        values.empty())
        return ansi;
    // Leading digits only; a text without digits gives 0.
    UINT codePage = 0;
    for (char c : values.front()) {
        if (c < '0' || c > '9') break;
        codePage = codePage * 10 + static_cast<UINT>(c - '0');
        // Keeps the sum from overflowing: at most 16777215 enters the next round, and ten times
        // that plus 9 still fits a UINT. "932" runs through 9, 93 and 932.
        if (codePage > 0xFFFFFF) break;
    }
    return codePage;
}

HRESULT GetBidiCommFeatureName(IDataMgr* dataMgr, std::string& feature) {
    if (dataMgr == nullptr) return E_FAIL;
    std::string featureSet;
    // The output name is written only together with S_OK; on failure the caller's text stays as it
    // was.
    if (dataMgr->GetOptionString("pfsst_FeatureSet", featureSet) != S_OK) return E_FAIL;
    if (featureSet == "ZQ" || featureSet == "TKV") {
        feature = "GetTrayInfomation";
        return S_OK;
    }
    if (featureSet == "ZN") {
        feature = "BiDirectionalCommunication";
        return S_OK;
    }
    return E_FAIL;
}

WORD GetModelIdClass(CDeviceDescription_PlugIn* description) {
    if (description == nullptr) return 0;
    const char* text = nullptr;
    if (description->GetNthValue(nullptr, &text, nullptr, "*ModelID:", 0) != S_OK ||
        text == nullptr)
        return 0;
    // Drops the lowest four bits, so the sixteen models 0x7B0 to 0x7BF share the class 0x7B0. Bits
    // above the sixteenth are lost too.
    return static_cast<WORD>(StringToUInt(text) & 0xFFF0);
}

bool IsSpecialModelClass(WORD modelClass) {
    // Expects a class already masked by GetModelIdClass: a full number such as 0x7B5 matches no
    // case. The list has a gap, as 0x7E0 and 0x7F0 are not in it.
    switch (modelClass) {
        case 0x7B0:
        case 0x7C0:
        case 0x7D0:
        case 0x800:
        case 0x810:
        case 0x820:
        case 0x830:
        case 0x840:
        case 0x850:
        case 0x860:
            return true;
        default:
            return false;
    }
}

bool IsWatermarkSelected(IDeviceModelMgr* manager) {
    if (manager == nullptr) return false;
    std::u16string name;
    return manager->GetOptionW("wmName", name) == S_OK && !name.empty();
}

bool IsAnyHeaderFooterItemOn(IDeviceModelMgr* manager) {
    if (manager == nullptr) return false;
    for (const char* item : {"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint",
                             "HFPageNumberToPrint", "HFDateToPrint", "HFTimeToPrint"}) {
        // An item that cannot be read counts as off.
        if (OptionIs(manager, item, "On")) return true;
    }
    return false;
}

bool IsWarningDisplayOn(IDeviceModelMgr* manager) {
    return manager != nullptr && OptionIs(manager, "WarningDisplaying", "Show");
}

bool IsFeatureOptionEqual(IDataMgr* dataMgr, const std::string& feature,
                          const std::string& option) {
    if (dataMgr == nullptr) return false;
    std::string current;
    return dataMgr->GetOptionString(feature, current) == S_OK && current == option;
}

bool IsChangeAllowedOnCustomizedDriver(IDataMgr* dataMgr, const std::string& feature,
                                       const std::string& option) {
    if (dataMgr == nullptr) return false;
    IDeviceModelMgr* manager = dataMgr->GetDeviceModelMgr();
    CDriverCustomizeInfo driver(
        [manager](const char* keyword, std::string& text) {
            // Without a manager each keyword lookup fails, instead of a null pointer being used.
            return manager != nullptr ? manager->GetGlobalAttributeString(keyword, text) : E_FAIL;
        },
        dataMgr->GetPrinterHandle());
    if (!driver.IsCustomized()) return true;
    // Choosing the option already in force changes nothing, so it passes before the fixed settings
    // are looked at.
    if (IsFeatureOptionEqual(dataMgr, feature, option)) return true;

    CCustomizeInfo customize(manager);
    // A locked feature may still be set to the very option that customisation fixes it to.
    if (customize.IsNotChange(feature) && !customize.IsFixedTo(feature, option)) return false;

    // A refusal caused by a setting that customisation fixes can never be
    // resolved by the user.
    CWhyCstInfo why;
    dataMgr->CstResolveQuiet(nullptr, 0, feature, option, &why);
    const LONG level = why.GetLevel();
    if (level == 5 || level == 8 || level == 9) {
        // The causes are looked at only for these three levels; one fixed cause is enough to
        // refuse.
        for (const CFeatureOptionEntry& cause : why.GetCauses())
            if (customize.IsFixedTo(cause.feature, cause.option)) return false;
    }
    // Nor may the change move a fixed setting.
    CFinalSolutionsInfo final;
    dataMgr->CstCheckAndConfirm(nullptr, 0, feature, option, &final);
    // The solutions are the further settings that would change along with the requested one.
    for (const CFeatureOptionEntry& solution : final.GetList())
        if (customize.IsFixedTo(solution.feature, solution.option)) return false;
    return true;
}

// Reads feature and option keywords in turn, each ended by a zero byte. The eleven bytes "Duplex",
// 0, "On", 0, 0 set one pair: the option starts at 7, the next feature at 10, and its empty name
// ends the list. A text without a terminator inside the counted bytes also ends it, and pairs set
// before that stay set.
void ApplyOptionPairs(IDeviceModelMgr* manager, DWORD byteCount, const BYTE* buffer) {
    if (manager == nullptr || buffer == nullptr) return;
    const char* text = reinterpret_cast<const char*>(buffer);
    // The length of the keyword at `offset`, or none when no terminator lies
    // before the end of the counted bytes.
    auto keywordAt = [&](DWORD offset, size_t& length) {
        // The search covers only the bytes left in the buffer; the callers keep the offset below
        // the count, so the unsigned difference cannot wrap.
        const void* end = std::memchr(text + offset, 0, byteCount - offset);
        if (end == nullptr) return false;
        length = static_cast<size_t>(static_cast<const char*>(end) - (text + offset));
        return true;
    };
    DWORD offset = 0;
    while (offset < byteCount) {
        size_t featureLength = 0;
        if (!keywordAt(offset, featureLength) || featureLength == 0) return;
        const std::string feature(text + offset, featureLength);
        offset += static_cast<DWORD>(featureLength + 1);
        if (offset >= byteCount) return;
        size_t optionLength = 0;
        // Unlike a feature name, an option may be empty and is then passed on as empty text.
        if (!keywordAt(offset, optionLength)) return;
        // The result is not looked at, so a refused pair does not stop those after it.
        manager->SetOptionString(feature, std::string(text + offset, optionLength));
        offset += static_cast<DWORD>(optionLength + 1);
    }
}

}  // namespace Zqpf
