/*
 * Builds a table of numbered items from the description's features and converts item values
 * between the caller's numbers, text or font records and the options the manager stores. The table
 * is filled on the first question and then shared by the later lookups. An adapter call first
 * fetches the item's record, then lets its input type choose the conversion, and finally has the
 * manager read or write the option. An unknown item therefore fails before the manager is asked
 * for anything.
 */
#include "framework/items/ddm_feature.h"

#include <cstdlib>
#include <cstring>

#include "framework/base/description/data_type_size.h"
#include "framework/base/text_helpers.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

// The one item ID a PostScript model never takes from its description.
constexpr WORD kPsExcludedItem = 8210;

// Exact comparison, terminator included: "Text " or "text" is no input type.
bool ReadInputType(const char* text, LONG* inputType) {
    static const struct {
        const char* name;
        LONG type;
    } kTypes[] = {{"PickOne", kDdmInputPickOne},
                  {"Integer", kDdmInputInteger},
                  {"Text", kDdmInputText},
                  {"Logfont", kDdmInputLogfont}};
    for (const auto& type : kTypes) {
        if (std::strcmp(text, type.name) == 0) {
            *inputType = type.type;
            return true;
        }
    }
    return false;
}

// Base 10 is fixed, so "010" gives 10 and not 8. Reading stops at the first character that is no
// digit, and text without a leading number gives 0.
LONG DecimalOf(const std::string& text) {
    return static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// A null owner is accepted here. An unreadable kind is left empty, which differs from "PS", so no
// item is excluded in that case.
CDdmFeature::CDdmFeature(CDeviceModelMgrDdm* owner) : m_owner(owner) {
    if (m_owner == nullptr || m_owner->GetOptionString("PDLKind", m_pdlKind) != S_OK)
        m_pdlKind.clear();
}

CDdmFeature::~CDdmFeature() = default;

void CDdmFeature::LoadItems() {
    // A filled table marks the work as done. With a null owner the table stays empty, so every
    // Find fails, and the helpers that use m_owner unchecked are reached only after a successful
    // Find.
    if (!m_items.empty() || m_owner == nullptr) return;
    CDeviceDescription_PlugIn* description = m_owner->GetDescription();
    if (description == nullptr) return;
    std::vector<DxdEntryRef> features;
    if (description->FindAll(nullptr, "*Feature:", features) != S_OK) return;
    for (const DxdEntryRef& feature : features) {
        DxdEntryRef entry;
        // Index 0 takes the first mapping entry inside the feature. Most questions that follow are
        // skipped for a feature without one, as it is no item.
        if (description->FindNth(&feature, &entry, "*DdmMap:", 0) != S_OK) continue;
        const char* idText = description->GetValue(entry);
        if (idText == nullptr) continue;
        // Item IDs are 16 bits wide and only the low word is kept: 70000 would become 4464.
        const WORD itemId = static_cast<WORD>(StringToUInt(idText) & 0xFFFF);
        if (m_pdlKind == "PS" && itemId == kPsExcludedItem) continue;

        // No "*InputType:" is an option choice; an entry without a usable
        // text makes the feature no item.
        LONG inputType = kDdmInputPickOne;
        if (description->FindNth(&feature, &entry, "*InputType:", 0) == S_OK) {
            const char* inputText = description->GetValue(entry);
            if (inputText == nullptr || !ReadInputType(inputText, &inputType)) continue;
        }

        // The size stays 4, enough for a LONG, when the feature names no data type.
        DWORD size = 4;
        if (description->FindNth(&feature, &entry, "*DataType:", 0) == S_OK) {
            const char* typeText = description->GetValue(entry);
            size = GetDataTypeSize(typeText != nullptr ? typeText : "");
        }

        const char* keyword = description->GetValue(feature);
        if (keyword == nullptr) continue;
        // The first feature with a given number keeps it, and later duplicates are ignored. The
        // record holds the keyword pointer and not a copy, so the description's text must outlive
        // this table.
        m_items.try_emplace(itemId, DdmItemRecord{keyword, inputType, size});
    }
}

// The pointer leads into the map. It stays valid because entries are only added, never erased or
// replaced.
const DdmItemRecord* CDdmFeature::Find(WORD itemId) {
    LoadItems();
    const auto found = m_items.find(itemId);
    return found != m_items.end() ? &found->second : nullptr;
}

// Appends to the caller's list without clearing it. The order comes from the map's keys.
void CDdmFeature::GetItemIds(std::vector<WORD>& ids, LONG inputTypeFilter) {
    LoadItems();
    for (const auto& [id, record] : m_items) {
        if (inputTypeFilter == kDdmInputAll || record.inputType == inputTypeFilter)
            ids.push_back(id);
    }
}

// Copies the keyword out of the record, so the caller's string does not depend on the description.
// On failure all outputs are untouched; either pointer may be null when that answer is not wanted.
bool CDdmFeature::GetItemInfo(WORD itemId, std::string& feature, LONG* inputType, DWORD* size) {
    const DdmItemRecord* record = Find(itemId);
    if (record == nullptr) return false;
    feature = record->feature;
    if (inputType != nullptr) *inputType = record->inputType;
    if (size != nullptr) *size = record->size;
    return true;
}

// Only the first value of the attribute counts. An option without one fails and leaves the output
// unchanged, which lets callers skip it. Needs a non-null owner, which a successful Find
// guarantees.
bool CDdmFeature::GetOptionValue(const std::string& feature, const std::string& option,
                                 LONG* value) {
    const char* attribute = feature == "PaperSize" ? "FormID" : "*DdmMap:";
    std::vector<std::string> values;
    if (m_owner->GetOptionDDAttribute(feature, option, attribute, values) != S_OK || values.empty())
        return false;
    *value = static_cast<LONG>(StringToUInt(values.front()));
    return true;
}

// Both limits are read before anything is appended, so a feature lacking one of them adds nothing.
// A minimum of "1" and a maximum of "999" append 1 and then 999.
bool CDdmFeature::GetValueRange(const std::string& feature, std::vector<LONG>& values) {
    std::vector<std::string> maximum, minimum;
    if (m_owner->GetFeatureDDAttribute(feature, "*MaxValue:", maximum) != S_OK || maximum.empty())
        return false;
    if (m_owner->GetFeatureDDAttribute(feature, "*MinValue:", minimum) != S_OK || minimum.empty())
        return false;
    values.push_back(DecimalOf(minimum.front()));
    values.push_back(DecimalOf(maximum.front()));
    return true;
}

// The list is emptied first, so no old values survive a failure. Text and font items have no list
// and give false.
bool CDdmFeature::GetValueList(WORD itemId, std::vector<LONG>& values) {
    LoadItems();
    values.clear();
    const DdmItemRecord* record = Find(itemId);
    if (record == nullptr) return false;
    if (record->inputType == kDdmInputPickOne) {
        std::vector<std::string> options;
        if (m_owner->GetOptionNameList(record->feature, options, 0) != S_OK) return false;
        for (const std::string& option : options) {
            LONG value = 0;
            // Options without a number are left out, so a position in this list need not match the
            // position in the option list.
            if (GetOptionValue(record->feature, option, &value)) values.push_back(value);
        }
        return true;
    }
    if (record->inputType == kDdmInputInteger) return GetValueRange(record->feature, values);
    return false;
}

// Searches the options in order, and the first one carrying the number wins when several share it.
// The input type is not looked at here; SetInt checks it before calling.
bool CDdmFeature::ValueToOption(WORD itemId, LONG value, std::string& option) {
    const DdmItemRecord* record = Find(itemId);
    if (record == nullptr) return false;
    std::vector<std::string> options;
    if (m_owner->GetOptionNameList(record->feature, options, 0) != S_OK) return false;
    for (const std::string& candidate : options) {
        LONG number = 0;
        if (GetOptionValue(record->feature, candidate, &number) && number == value) {
            option = candidate;
            return true;
        }
    }
    return false;
}

// The reverse of ValueToOption, for option choices only. With a null output it merely tests
// whether the option has a number.
bool CDdmFeature::OptionToValue(WORD itemId, const std::string& option, LONG* value) {
    const DdmItemRecord* record = Find(itemId);
    if (record == nullptr || record->inputType != kDdmInputPickOne) return false;
    LONG number = 0;
    if (!GetOptionValue(record->feature, option, &number)) return false;
    if (value != nullptr) *value = number;
    return true;
}

// ---- The adapter -------------------------------------------------------------------

CDdmAdapter_SimpleMap::CDdmAdapter_SimpleMap(CDeviceModelMgrDdm* owner, CDdmFeature* feature)
    : CDdmAdapter(owner, kDdmPerItem, 0), m_feature(feature) {}

// Every other method here that needs a record goes through this check. Once it succeeds, m_feature
// is known to be non-null and can be used directly.
bool CDdmAdapter_SimpleMap::Item(WORD itemId, std::string& feature, LONG* inputType, DWORD* size) {
    return m_feature != nullptr && m_feature->GetItemInfo(itemId, feature, inputType, size);
}

void CDdmAdapter_SimpleMap::GetItemIds(std::vector<WORD>& ids) {
    if (m_feature != nullptr) m_feature->GetItemIds(ids, kDdmInputAll);
}

HRESULT CDdmAdapter_SimpleMap::GetItemInfo(WORD itemId, std::string& feature, LONG* dataType,
                                           DWORD* byteSize) {
    return Item(itemId, feature, dataType, byteSize) ? S_OK : E_FAIL;
}

// Number and font items report fixed sizes whatever the description says. Text reports half its
// byte size, so 64 bytes give 32. An unknown item gives 0 and leaves the kind untouched.
DWORD CDdmAdapter_SimpleMap::GetValueSize(WORD itemId, LONG* kind) {
    std::string feature;
    LONG inputType = 0;
    DWORD size = 0;
    if (!Item(itemId, feature, &inputType, &size)) return 0;
    switch (inputType) {
        case kDdmInputPickOne:
        case kDdmInputInteger:
            if (kind != nullptr) *kind = kDdmKindInt;
            return 4;
        case kDdmInputText:
            if (kind != nullptr) *kind = kDdmKindText;
            return size / 2;
        case kDdmInputLogfont:
            if (kind != nullptr) *kind = kDdmKindFont;
            return kFontRecordA;
        default:
            return 0;
    }
}

bool CDdmAdapter_SimpleMap::GetValueList(WORD itemId, std::vector<LONG>& values) {
    std::string feature;
    if (!Item(itemId, feature, nullptr, nullptr)) return false;
    return m_feature->GetValueList(itemId, values);
}

// The manager stores options as text, so the number is converted first: an option choice becomes
// the matching option's keyword, while the integer 150 becomes "150". Text and font items are
// refused.
HRESULT CDdmAdapter_SimpleMap::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    std::string feature;
    LONG inputType = 0;
    if (!Item(itemId, feature, &inputType, nullptr)) return E_FAIL;
    std::string option;
    if (inputType == kDdmInputPickOne) {
        if (!m_feature->ValueToOption(itemId, value, option)) return E_FAIL;
    } else if (inputType == kDdmInputInteger) {
        option = IntToString(value);
    } else {
        return E_FAIL;
    }
    return m_owner->SetOptionInDevmode(dm, size, feature.c_str(), option.c_str());
}

HRESULT CDdmAdapter_SimpleMap::GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) {
    std::string feature;
    LONG inputType = 0;
    DWORD byteSize = 0;
    if (!Item(itemId, feature, &inputType, &byteSize)) return E_FAIL;
    // The value leaves as one LONG, so an item declared larger than 4 bytes is refused even when
    // its input type is numeric.
    if ((inputType != kDdmInputPickOne && inputType != kDdmInputInteger) || byteSize > 4)
        return E_FAIL;
    const char* option = nullptr;
    const HRESULT hr = m_owner->GetOptionFromDevmode(dm, size, feature.c_str(), &option);
    if (hr != S_OK) return hr;
    // Success without an option leaves the caller's value as it was, so callers should set it
    // beforehand.
    if (option == nullptr) return S_OK;
    if (inputType == kDdmInputInteger) {
        if (value != nullptr) *value = DecimalOf(option);
        return S_OK;
    }
    // Read into a local first, so an option without a number fails without disturbing the caller's
    // value.
    LONG number = 0;
    if (!m_feature->OptionToValue(itemId, option, &number)) return E_FAIL;
    if (value != nullptr) *value = number;
    return S_OK;
}

// Works for any input type. On an option choice the text is taken as the option keyword itself,
// with no number lookup.
HRESULT CDdmAdapter_SimpleMap::SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) {
    std::string feature;
    if (!Item(itemId, feature, nullptr, nullptr) || text == nullptr) return E_FAIL;
    const std::string utf8 = WideToUtf8(text);
    return m_owner->SetOptionInDevmode(dm, size, feature.c_str(), utf8.c_str());
}

HRESULT CDdmAdapter_SimpleMap::GetTextW(DEVMODEW* dm, DWORD size, WORD itemId,
                                        std::u16string& text) {
    std::string feature;
    if (!Item(itemId, feature, nullptr, nullptr)) return E_FAIL;
    const char* option = nullptr;
    const HRESULT hr = m_owner->GetOptionFromDevmode(dm, size, feature.c_str(), &option);
    if (hr != S_OK) return hr;
    text = option != nullptr ? Utf8ToWide(option) : std::u16string();
    return S_OK;
}

// The font goes to the manager as raw bytes under the feature's keyword, without passing through a
// DEVMODE argument.
HRESULT CDdmAdapter_SimpleMap::SetFontW(WORD itemId, const LOGFONTW& font) {
    std::string feature;
    LONG inputType = 0;
    DWORD size = 0;
    if (!Item(itemId, feature, &inputType, &size) || inputType != kDdmInputLogfont) return E_FAIL;
    // The stored value is never longer than the record the caller gave.
    if (size > kFontRecordW) size = kFontRecordW;
    return m_owner->SetOptionBinary(feature, reinterpret_cast<const BYTE*>(&font), size);
}

HRESULT CDdmAdapter_SimpleMap::GetFontW(WORD itemId, LOGFONTW* font) {
    std::string feature;
    LONG inputType = 0;
    if (!Item(itemId, feature, &inputType, nullptr) || inputType != kDdmInputLogfont ||
        font == nullptr)
        return E_FAIL;
    // Starts zeroed, so bytes the manager does not fill stay zero. The caller's font is replaced
    // only after a successful read.
    LOGFONTW buffer{};
    DWORD size = kFontRecordW;
    const HRESULT hr = m_owner->GetOptionBinary(feature, reinterpret_cast<BYTE*>(&buffer), &size);
    if (hr != S_OK) return hr;
    *font = buffer;
    return S_OK;
}

// Narrow fonts are widened before storing, so both variants share one stored form and the checks
// in SetFontW.
HRESULT CDdmAdapter_SimpleMap::SetFontA(WORD itemId, const LOGFONTA& font) {
    LOGFONTW wide{};
    FontAToW(font, wide);
    return SetFontW(itemId, wide);
}

// Any failure of the wide read becomes E_FAIL here, whereas GetFontW passes the manager's own
// result on.
HRESULT CDdmAdapter_SimpleMap::GetFontA(WORD itemId, LOGFONTA* font) {
    if (font == nullptr) return E_FAIL;
    LOGFONTW wide{};
    if (GetFontW(itemId, &wide) != S_OK) return E_FAIL;
    FontWToA(wide, *font);
    return S_OK;
}

}  // namespace Zqpf
