/*
 * Translates numeric item values into option keywords of device features and back, for colour,
 * density, toner and related image settings. GetInt reads a feature's option from the DEVMODE
 * passed in and maps it to a number; SetInt maps the number back and writes the option. Most of
 * this goes through ReadOption and WriteOption, while settings that depend on other items ask the
 * owner through GetItemInt. No setting is cached in the adapters here, so each call depends on the
 * options as they then stand. GetValueList appends to the caller's vector without clearing it, and
 * the GetInt methods here accept a null value pointer.
 */
#include "framework/items/adapters/ddm_adapters_color.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/items/adapters/ddm_adapter_access.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

using ddm::ReadOption;
using ddm::WriteOption;

// Colour temperature and gamma: one option list, one feature per kind of
// page description as the DEVMODE in hand holds it.
struct PdlOptionMap {
    WORD itemId;
    // Used when "PDLKind" reads exactly "PS"; any other kind that can be read uses otherFeature.
    const char* psFeature;
    const char* otherFeature;
    // The position in this list is the item's value, for reading as well as writing.
    const char* const* options;
    std::size_t count;
};

// The order is part of the item's meaning: "5000K" is 0, "6500K" is 1 and "9300K" is 2. Inserting
// or reordering entries would change what an existing number selects.
constexpr const char* kTemperatures[] = {"5000K", "6500K", "9300K"};
constexpr const char* kGammas[] = {"Lightest", "Light", "Standard", "Dark", "Darkest"};
constexpr PdlOptionMap kTemperatureMap{287, "RGBColorTemperature", "ProColorTemperature",
                                       kTemperatures, std::size(kTemperatures)};
constexpr PdlOptionMap kGammaMap{288, "RGBGammaCorrection", "ProGammaCorrection", kGammas,
                                 std::size(kGammas)};

// Picks the feature anew on each call, so a change of "PDLKind" also changes which feature is read
// and written. On failure *feature is left as it was, and callers must not use it.
bool MappedFeature(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const PdlOptionMap& map,
                   const char** feature) {
    std::string pdl;
    if (!ReadOption(owner, dm, size, "PDLKind", pdl)) return false;
    *feature = pdl == "PS" ? map.psFeature : map.otherFeature;
    return true;
}

// Finds the current option in the map's list and answers its index, for example "Dark" in the
// gamma list gives 3. An option outside the list fails and leaves *value untouched.
HRESULT GetMapped(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const PdlOptionMap& map,
                  LONG* value) {
    const char* feature = nullptr;
    if (!MappedFeature(owner, dm, size, map, &feature)) return E_FAIL;
    std::string option;
    ReadOption(owner, dm, size, feature, option);  // unreadable: empty, matches nothing
    for (std::size_t i = 0; i < map.count; ++i) {
        if (option == map.options[i]) {
            if (value != nullptr) *value = static_cast<LONG>(i);
            return S_OK;
        }
    }
    return E_FAIL;
}

// The inverse of GetMapped: value indexes the option list, so 1 for the temperature writes
// "6500K". A value outside 0 to count - 1 is refused before anything is written.
HRESULT SetMapped(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const PdlOptionMap& map,
                  LONG value) {
    const char* feature = nullptr;
    if (!MappedFeature(owner, dm, size, map, &feature)) return E_FAIL;
    if (value < 0 || static_cast<std::size_t>(value) >= map.count) return E_FAIL;
    return WriteOption(owner, dm, size, feature, map.options[value]);
}

void ListMapped(const PdlOptionMap& map, std::vector<LONG>& values) {
    for (std::size_t i = 0; i < map.count; ++i) values.push_back(static_cast<LONG>(i));
}

}  // namespace

// ---- Colour temperature and gamma ---------------------------------------------------

CDdmAdpt_ColorTemperature::CDdmAdpt_ColorTemperature(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_ColorTemperature::GetItemIds(std::vector<WORD>& ids) { ids.push_back(287); }
HRESULT CDdmAdpt_ColorTemperature::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    return GetMapped(m_owner, dm, size, kTemperatureMap, value);
}
HRESULT CDdmAdpt_ColorTemperature::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    return SetMapped(m_owner, dm, size, kTemperatureMap, value);
}
bool CDdmAdpt_ColorTemperature::GetValueList(WORD, std::vector<LONG>& values) {
    ListMapped(kTemperatureMap, values);
    return true;
}

CDdmAdpt_GammaCorrection::CDdmAdpt_GammaCorrection(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_GammaCorrection::GetItemIds(std::vector<WORD>& ids) { ids.push_back(288); }
HRESULT CDdmAdpt_GammaCorrection::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    return GetMapped(m_owner, dm, size, kGammaMap, value);
}
HRESULT CDdmAdpt_GammaCorrection::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    return SetMapped(m_owner, dm, size, kGammaMap, value);
}
bool CDdmAdpt_GammaCorrection::GetValueList(WORD, std::vector<LONG>& values) {
    ListMapped(kGammaMap, values);
    return true;
}

// ---- Colour-management mode ------------------------------------------------------------

CDdmAdpt_ICMMode::CDdmAdpt_ICMMode(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_ICMMode::GetItemIds(std::vector<WORD>& ids) { ids.push_back(293); }

// Combines two features into one number. "GraphicsMode" decides first: "General" is 2 whatever the
// adjustment mode says, and "ImageAdjustmentMode" is read only under "Expert", where it separates
// 1, 3 and 4.
HRESULT CDdmAdpt_ICMMode::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string mode;
    if (!ReadOption(m_owner, dm, size, "GraphicsMode", mode) || mode.empty()) return E_FAIL;
    // Marks that no known option has matched; real answers are 1 to 4, so a negative number cannot
    // be mistaken for one.
    LONG answer = -1;
    if (mode == "General") {
        answer = 2;
    } else if (mode == "Expert") {
        std::string adjustment;
        if (!ReadOption(m_owner, dm, size, "ImageAdjustmentMode", adjustment) || adjustment.empty())
            return E_FAIL;
        if (adjustment == "ICMAdjustment")
            answer = 3;
        else if (adjustment == "CMSAdjustment")
            answer = 1;
        else if (adjustment == "ComplementaryColorConversion")
            answer = 4;
    }
    // An option of neither list leaves the caller's value as it was.
    if (answer >= 0 && value != nullptr) *value = answer;
    return S_OK;
}

// Values 1, 3 and 4 need two writes, the mode and then the adjustment. Any other value, not just
// 2, selects "General" and leaves "ImageAdjustmentMode" alone.
HRESULT CDdmAdpt_ICMMode::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    const char* adjustment = nullptr;
    if (value == 1)
        adjustment = "CMSAdjustment";
    else if (value == 3)
        adjustment = "ICMAdjustment";
    else if (value == 4)
        adjustment = "ComplementaryColorConversion";
    if (adjustment == nullptr) return WriteOption(m_owner, dm, size, "GraphicsMode", "General");
    // GetInt looks at the adjustment only in "Expert" mode, so without this write the new
    // adjustment would still read back as 2 when the mode was "General".
    WriteOption(m_owner, dm, size, "GraphicsMode", "Expert");
    return WriteOption(m_owner, dm, size, "ImageAdjustmentMode", adjustment);
}

bool CDdmAdpt_ICMMode::GetValueList(WORD itemId, std::vector<LONG>& values) {
    if (itemId == 293) values.insert(values.end(), {1, 2, 3, 4});
    return true;
}

// ---- Density levels ------------------------------------------------------------------

const DensityItem CDdmAdpt_FixedQuality::DensityItemTable[] = {{392, "LowDensity_Cyan", 0},
                                                               {393, "MiddleDensity_Cyan", 8},
                                                               {394, "HighDensity_Cyan", 16},
                                                               {395, "LowDensity_Magenta", 0},
                                                               {396, "MiddleDensity_Magenta", 8},
                                                               {397, "HighDensity_Magenta", 16},
                                                               {398, "LowDensity_Yellow", 0},
                                                               {399, "MiddleDensity_Yellow", 8},
                                                               {400, "HighDensity_Yellow", 16},
                                                               {401, "LowDensity_Black", 0},
                                                               {402, "MiddleDensity_Black", 8},
                                                               {403, "HighDensity_Black", 16},
                                                               {0, nullptr, 0}};

CDdmAdpt_FixedQuality::CDdmAdpt_FixedQuality(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

// The range must match the IDs in DensityItemTable, since reads and writes of an ID without a row
// there fail.
void CDdmAdpt_FixedQuality::GetItemIds(std::vector<WORD>& ids) {
    for (WORD id = 392; id <= 403; ++id) ids.push_back(id);
}

// Looks up the feature of an item and the position of its bit field. The shift is 0, 8 or 16 for
// low, middle and high density. On a miss feature is empty and *shift keeps its former value.
bool CDdmAdpt_FixedQuality::FindDensityEntry(WORD itemId, int* shift, std::string& feature) {
    feature.clear();
    // The row with item ID 0 ends the table, so new rows must go before it.
    for (const DensityItem* row = DensityItemTable; row->itemId != 0; ++row) {
        if (row->itemId == itemId) {
            feature = row->feature;
            *shift = row->shift;
            return true;
        }
    }
    return false;
}

HRESULT CDdmAdpt_FixedQuality::GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) {
    int shift = 0;
    std::string feature;
    if (!FindDensityEntry(itemId, &shift, feature)) return E_FAIL;
    std::string option;
    if (!ReadOption(m_owner, dm, size, feature.c_str(), option)) return E_FAIL;
    // Taken as signed so that the range test below can recognise negative levels: 0xFFFFFFFD
    // counts as -3.
    const LONG level = static_cast<LONG>(StringToUInt(option));
    // Levels -3..3 are bits 0..6; anything else counts as level 0.
    const LONG bit = level >= -3 && level <= 3 ? (LONG{1} << (level + 3)) : 8;
    // Moves the bit into the item's own byte. For item 393 (shift 8), level 1 is bit 4, so 16 << 8
    // gives 4096.
    if (value != nullptr) *value = bit << shift;
    return S_OK;
}

// Undoes GetInt's encoding: for item 393 the value 4096 shifted right by 8 is 16, which writes
// level "1". A value that is not exactly one of the seven bits is not refused but writes level
// "0".
HRESULT CDdmAdpt_FixedQuality::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    int shift = 0;
    std::string feature;
    if (!FindDensityEntry(itemId, &shift, feature)) return E_FAIL;
    const DWORD bits = static_cast<DWORD>(value);
    // Shifted as unsigned, so a negative value brings in zeros from the left and not copies of the
    // sign bit.
    const DWORD field = bits >> shift;
    // A value with bits outside the item's own bit (below or above it) is no
    // level of this field.
    const DWORD lowMask = (DWORD{1} << shift) - 1;
    // Stays in force for stray low bits, for several bits at once and for bits above the field.
    // Field 8 is level 0 itself and therefore needs no case in the switch.
    const char* level = "0";
    if ((bits & lowMask) == 0) {
        switch (field) {
            case 1:
                level = "-3";
                break;
            case 2:
                level = "-2";
                break;
            case 4:
                level = "-1";
                break;
            case 16:
                level = "1";
                break;
            case 32:
                level = "2";
                break;
            case 64:
                level = "3";
                break;
            default:
                break;
        }
    }
    return WriteOption(m_owner, dm, size, feature.c_str(), level);
}

bool CDdmAdpt_FixedQuality::GetValueList(WORD itemId, std::vector<LONG>& values) {
    int shift = 0;
    std::string feature;
    if (FindDensityEntry(itemId, &shift, feature)) {
        // One value for each level from -3 to 3, in that order. For shift 16 they run from 65536
        // to 4194304.
        for (int bit = 0; bit < 7; ++bit) values.push_back(LONG{1} << (bit + shift));
    }
    return true;
}

// ---- Negative image ----------------------------------------------------------------

HRESULT CDdmAdpt_NegativeImageValues::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string option;
    if (!ReadOption(m_owner, dm, size, "NegativeImage", option)) return E_FAIL;
    // Any readable option other than "True" counts as 0.
    if (value != nullptr) *value = option == "True" ? 1 : 0;
    return S_OK;
}

HRESULT CDdmAdpt_NegativeImageValues::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    return WriteOption(m_owner, dm, size, "NegativeImage", value == 1 ? "True" : "False");
}

bool CDdmAdpt_NegativeImageValues::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {1, 0});
    return true;
}

// ---- Toner saving --------------------------------------------------------------------

CDdmAdpt_TonerSave::CDdmAdpt_TonerSave(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_TonerSave::GetItemIds(std::vector<WORD>& ids) {
    ids.push_back(1320);
    ids.push_back(29199);
}

// Shows one feature in two ways: item 1320 as off or on, item 29199 as a level from 0 to 3.
// "Lightest" is thus 1 for the first and 3 for the second.
HRESULT CDdmAdpt_TonerSave::GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) {
    if (itemId != 1320 && itemId != 29199) return E_FAIL;
    std::string option;
    if (!ReadOption(m_owner, dm, size, "TonerSave", option)) return E_FAIL;
    LONG answer = 0;
    if (itemId == 1320) {
        answer = option == "Off" ? 0 : 1;
    } else if (option == "Light") {
        answer = 1;
    } else if (option == "Lighter" || option == "On") {
        // Plain "On" carries no level and is reported as the middle one, the same level that item
        // 1320 writes when it switches a device with levels on.
        answer = 2;
    } else if (option == "Lightest") {
        answer = 3;
    }
    if (value != nullptr) *value = answer;
    return S_OK;
}

// Writes through either item end in the same "TonerSave" option, so setting one changes what the
// other reads. For a known item and an owner present the answer is S_OK, even when nothing is
// written.
HRESULT CDdmAdpt_TonerSave::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    if ((itemId != 1320 && itemId != 29199) || m_owner == nullptr) return E_FAIL;
    // What the device offers: "Off" has only on and off, "On" has levels.
    std::string offered;
    ReadOption(m_owner, dm, size, "pfsst_TonerSave", offered);
    if (itemId == 1320) {
        // Remains 0, meaning off, if the item read below does not set it. The value matters only
        // for devices with levels: switching on when already on must not replace a chosen "Light"
        // or "Lightest" with "Lighter".
        LONG current = 0;
        m_owner->GetItemInt(dm, size, 1320, &current);
        if (value == 0)
            WriteOption(m_owner, dm, size, "TonerSave", "Off");
        else if (offered == "Off")
            WriteOption(m_owner, dm, size, "TonerSave", "On");
        else if (current == 0)
            WriteOption(m_owner, dm, size, "TonerSave", "Lighter");
        return S_OK;
    }
    // Levels are written only where the device offers them; elsewhere the write is accepted
    // without effect. Values other than 1 to 3 switch toner saving off.
    if (offered == "On") {
        const char* level = "Off";
        if (value == 1)
            level = "Light";
        else if (value == 2)
            level = "Lighter";
        else if (value == 3)
            level = "Lightest";
        WriteOption(m_owner, dm, size, "TonerSave", level);
    }
    return S_OK;
}

bool CDdmAdpt_TonerSave::GetValueList(WORD itemId, std::vector<LONG>& values) {
    if (itemId == 1320)
        values.insert(values.end(), {0, 1});
    else if (itemId == 29199)
        values.insert(values.end(), {0, 1, 2, 3});
    return true;
}

// ---- Gradation enhancement ---------------------------------------------------------

CDdmAdpt_GradationEnhance::CDdmAdpt_GradationEnhance(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_GradationEnhance::GetItemIds(std::vector<WORD>& ids) { ids.push_back(1366); }

// The item's sense is reversed for the special model class: there "On" reads as 0 and everything
// else as 1.
HRESULT CDdmAdpt_GradationEnhance::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    const bool special = IsSpecialModelClass(ddm::ModelClassFromItem(m_owner, dm, size));
    std::string option;
    if (!ReadOption(m_owner, dm, size, "GradationCorrection", option)) return E_FAIL;
    const bool on = option == "On";
    // The inequality does the reversal: on gives 1 when special is false and 0 when it is true.
    if (value != nullptr) *value = on != special ? 1 : 0;
    return S_OK;
}

HRESULT CDdmAdpt_GradationEnhance::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    const bool special = IsSpecialModelClass(ddm::ModelClassFromItem(m_owner, dm, size));
    // Must mirror the reversal in GetInt, or a value would not read back as written. Only 0 for
    // the special class and only 1 for the others turns the option on; a value such as 2 turns it
    // off for both.
    const bool on = special ? value == 0 : value == 1;
    return WriteOption(m_owner, dm, size, "GradationCorrection", on ? "On" : "Off");
}

bool CDdmAdpt_GradationEnhance::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {0, 1});
    return true;
}

// ---- Input-image profile ------------------------------------------------------------

CDdmAdpt_ProfileInputImage::CDdmAdpt_ProfileInputImage(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_MultiIDs(owner, kProfileInputImageTable) {}

// Two items share one three-way option, so the result of a write depends on the current option.
// The steps treat 1304 as on for "FileName" and "Monitor", and 1305 as on for "Monitor" alone.
// Writing 1 to both items from "None" therefore ends at "Monitor" in either order, and writing 0
// to both from "Monitor" ends at "None".
HRESULT CDdmAdpt_ProfileInputImage::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    std::string current;
    if (!ReadOption(m_owner, dm, size, "ProfileInputImage", current)) return E_FAIL;
    const char* target = nullptr;
    if (current == "None") {
        if (value == 1) target = itemId == 1304 ? "FileName" : itemId == 1305 ? "Monitor" : nullptr;
    } else if (current == "FileName") {
        if (itemId == 1304 && value == 0) target = "None";
        if (itemId == 1305 && value == 1) target = "Monitor";
    } else {
        // Covers "Monitor" and any option not named above. Clearing 1305 falls back to "FileName",
        // which keeps 1304 on, while clearing 1304 drops straight to "None".
        if (itemId == 1304 && value == 0) target = "None";
        if (itemId == 1305 && value == 0) target = "FileName";
    }
    // No step applies when the write agrees with the current state or its value is neither 0 nor
    // 1; this counts as success.
    if (target == nullptr) return S_OK;
    return WriteOption(m_owner, dm, size, "ProfileInputImage", target);
}

// ---- Object-wise image adjustment -----------------------------------------------------

CDdmAdpt_AdjustObject::CDdmAdpt_AdjustObject(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_AdjustObject::GetItemIds(std::vector<WORD>& ids) { ids.push_back(273); }
// The item has no option of its own, since GetInt works it out from other items; writes are
// accepted and ignored.
HRESULT CDdmAdpt_AdjustObject::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return S_OK; }

// Builds a bit mask of the groups that hold a non-zero item. With item 1314 at 1, non-zero values
// in 276 and 281 give 2 | 4 = 6. With any other value of 1314 one shared group is tested, and the
// answer is 0 or 7.
HRESULT CDdmAdpt_AdjustObject::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    if (m_owner == nullptr) return E_FAIL;
    LONG perObject = 0;
    if (m_owner->GetItemInt(dm, size, 1314, &perObject) != S_OK) return E_FAIL;
    struct Group {
        WORD items[3];
        LONG bits;
    };
    static constexpr Group kPerObject[] = {
        {{275, 279, 283}, 1}, {{276, 280, 284}, 2}, {{277, 281, 285}, 4}};
    static constexpr Group kAll[] = {{{274, 278, 282}, 7}};
    const Group* groups = perObject == 1 ? kPerObject : kAll;
    const std::size_t count = perObject == 1 ? std::size(kPerObject) : std::size(kAll);
    LONG answer = 0;
    for (std::size_t g = 0; g < count; ++g) {
        for (WORD item : groups[g].items) {
            LONG itemValue = 0;
            // One failed read fails the whole call, and *value is then left untouched.
            if (m_owner->GetItemInt(dm, size, item, &itemValue) != S_OK) return E_FAIL;
            if (itemValue != 0) {
                answer |= groups[g].bits;
                // One non-zero item settles the group, so its remaining items are not read and
                // cannot make the call fail.
                break;
            }
        }
    }
    if (value != nullptr) *value = answer;
    return S_OK;
}

bool CDdmAdpt_AdjustObject::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {0, 1, 2});
    return true;
}

}  // namespace Zqpf
