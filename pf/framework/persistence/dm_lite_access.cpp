/*
 * Reads and writes single feature settings by keyword, wherever each is held: the private DEVMODE
 * block, printer data, the public DEVMODE or the core driver. Initialize has to run before values
 * are read or set, because it fills the layouts that tell which features lie in the block, at
 * which offset, and which lie in printer data. GetFeatureString then tries those places in that
 * order, and the first layout that holds the feature decides the answer. Setting goes the other
 * way round: public DEVMODE, then core driver, and for integers the block last; printer data is
 * only read. On a customized driver a fixed option replaces what is stored and blocks other
 * values.
 */
#include "framework/persistence/dm_lite_access.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "framework/base/description/data_type_size.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "framework/devicemodel/models/device_model_public.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/field_layout.h"
#include "framework/persistence/private_devmode.h"

namespace Zqpf {

namespace {

// Entry offsets count from here and not from the start of the block, so each access must add this
// header size.
constexpr DWORD kValueAreaOffset = kPrivateDevmodeHeaderSize;

// Lenient decimal reading of description and option texts: leading digits
// with an optional sign; no digits is 0.
LONG DecimalValue(const char* text) {
    // Text such as "Letter" gives 0 just as "0" does, so a caller that must tell them apart needs
    // ReadDecimal.
    return text ? static_cast<LONG>(std::strtol(text, nullptr, 10)) : 0;
}

// Whether the value text is a decimal number at all (a "*Value:" that is
// not one matches no stored value).
bool ReadDecimal(const char* text, LONG* value) {
    if (text == nullptr || *text == 0) return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Nothing was consumed, so there is no number and the output stays untouched. Text after the
    // digits is accepted: "12abc" gives 12.
    if (end == text) return false;
    *value = static_cast<LONG>(v);
    return true;
}

// Puts the value together byte by byte, low byte first, so the packed entries need no alignment:
// 2C 01 gives 0x012C, which is 300. The size must not exceed 4, or the shift would pass the width
// of a DWORD.
DWORD ReadLe(const BYTE* p, DWORD size) {
    DWORD v = 0;
    for (DWORD i = 0; i < size; ++i) v |= static_cast<DWORD>(p[i]) << (8 * i);
    return v;
}

// Counterpart of ReadLe with the same limit of 4 bytes. Higher bytes of the value are dropped
// silently, so the range has to be checked before the call.
void WriteLe(BYTE* p, DWORD size, DWORD value) {
    for (DWORD i = 0; i < size; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

// Only takes over the pointers and bounds the block; no layout is loaded until Initialize is
// called. The block goes through SetPrivateBlock so that pointer and limit are set together.
CDMLiteAccess::CDMLiteAccess(HANDLE printer, CDeviceDescription_PlugIn* description,
                             DEVMODEW* publicDevmode, BYTE* privateBlock,
                             IPrintCoreHelper* coreHelper, DWORD privateBlockSize)
    : m_description(description),
      m_printer(printer),
      m_publicDevmode(publicDevmode),
      m_privateBlock(nullptr),
      m_privateBlockLimit(0),
      m_coreHelper(coreHelper) {
    SetPrivateBlock(privateBlock, privateBlockSize);
}

CDMLiteAccess::~CDMLiteAccess() = default;

// May be called again to move to another block; the layouts stay as they are. The limit is the
// smaller of the block's own size and the caller's byte count, with 0 meaning that the caller
// gives no bound: a size field of 200 with 120 bytes from the caller gives 120. The size field is
// read first, so it must be readable whatever the caller's count is.
void CDMLiteAccess::SetPrivateBlock(BYTE* privateBlock, DWORD privateBlockSize) {
    m_privateBlock = privateBlock;
    m_privateBlockLimit = 0;
    if (privateBlock == nullptr) return;
    DWORD limit = GetPrivateDevmodeSize(privateBlock);
    if (privateBlockSize != 0) limit = std::min(limit, privateBlockSize);
    m_privateBlockLimit = limit;
}

// ---- Layouts ---------------------------------------------------------------------

bool CDMLiteAccess::LoadCachedLayout(const char16_t* name, std::vector<LayoutEntry>& layout) {
    // On any failure the caller's layout is left unchanged, because entries are collected in a
    // local list first.
    if (m_description == nullptr) return false;
    DWORD size = 0;
    std::unique_ptr<BYTE[]> blob =
        ReadFeatureDataCacheValue(m_printer, name, size, m_description->GetSourceHash());
    std::vector<FieldEntry> entries;
    if (!blob || !ParseFieldEntries(blob.get(), size, entries)) return false;
    std::vector<LayoutEntry> loaded;
    loaded.reserve(entries.size());
    for (const FieldEntry& e : entries) {
        // A cache naming a record that is no entry of this description is
        // not a layout of it: none of it is used.
        const char* keyword = m_description->GetRecordValue(e.recordIndex);
        if (keyword == nullptr) return false;
        LayoutEntry entry;
        entry.keyword = keyword;
        entry.feature = DxdEntryRef(e.recordIndex);
        entry.size = e.ByteSize();
        loaded.push_back(std::move(entry));
    }
    // Appends instead of replacing, since up to three caches are gathered in the printer-data
    // layout.
    layout.insert(layout.end(), loaded.begin(), loaded.end());
    return true;
}

// Makes one layout entry from the description alone, for the case that a cache is missing. The
// byte size comes from the data type, and the order text is kept for the sort in Initialize.
void CDMLiteAccess::AddFromDescription(const DxdEntryRef& feature,
                                       std::vector<LayoutEntry>& layout) {
    LayoutEntry entry;
    const char* keyword = m_description->GetValue(feature);
    entry.keyword = keyword ? keyword : "";
    entry.feature = feature;
    const char* text = nullptr;
    DWORD length = 0;
    // A feature without a data type counts as a DWORD. The size matters beyond this entry, because
    // the offsets of the entries behind it are sums of the sizes before them.
    entry.size = SUCCEEDED(ReadValue(&feature, "*DataType:", &text, &length)) && text
                     ? GetDataTypeSize(text)
                     : GetDataTypeSize("DWORD");
    // Cleared so that the data-type text cannot be mistaken for an order text. Without "*DMOrder:"
    // the order stays empty and sorts to the front.
    text = nullptr;
    if (SUCCEEDED(ReadValue(&feature, "*DMOrder:", &text, &length)) && text) entry.order = text;
    layout.push_back(std::move(entry));
}

// The DEVMODE store leaves out of the block the features that the core
// driver keeps itself (those mapped to its own description) and those
// without any option; a layout rebuilt here must leave the same ones out, or
// every value behind them would be read at the wrong place.
bool CDMLiteAccess::IsKeptByCoreDriver(const DxdEntryRef& feature) {
    // The keyword depends on the core driver in use, so the same feature can belong to the block
    // under one core driver and not under the other.
    const char* map =
        GetCoreDriverKind() == kCoreDriverPostScript ? "*PPDKeywordMap:" : "*GPDKeywordMap:";
    const char* text = nullptr;
    DWORD length = 0;
    return SUCCEEDED(ReadValue(&feature, map, &text, &length)) && text != nullptr;
}

// Rebuilds the three layouts from scratch, from the caches where possible and from the description
// otherwise. A missing cache is no failure; false comes back only without a description. If just
// some caches load, the rebuilt entries are added behind the cached ones, and Find, which takes
// the first match, still prefers the cached entry.
bool CDMLiteAccess::Initialize(bool externalPrinterData) {
    m_privateLayout.clear();
    m_printerDataLayout.clear();
    m_publicLayout.clear();
    if (m_description == nullptr) return false;

    bool complete = LoadCachedLayout(u"FeatureDataCache_Devmode", m_privateLayout);
    // The load stands to the left of && so that it runs even when an earlier cache failed; the
    // other way round it would be skipped.
    complete =
        LoadCachedLayout(u"FeatureDataCache_PrinterData_Ex", m_printerDataLayout) && complete;
    if (externalPrinterData) {
        complete =
            LoadCachedLayout(u"FeatureDataCache_UserDeviceOptions_Ex", m_printerDataLayout) &&
            complete;
        complete =
            LoadCachedLayout(u"FeatureDataCache_UserDeviceCommunication_Ex", m_printerDataLayout) &&
            complete;
    }

    std::vector<DxdEntryRef> features;
    m_description->FindAll(nullptr, "*Feature:", features);
    for (const DxdEntryRef& feature : features) {
        const char* type = nullptr;
        DWORD length = 0;
        if (FAILED(ReadValue(&feature, "*OEMDataType:", &type, &length)) || type == nullptr)
            continue;
        const std::string dataType = type;
        // One missing cache is enough to walk the description for the block and the printer data
        // alike.
        if (!complete) {
            if (dataType == "OEMDM_MUST") {
                // Either a default or a listed option is enough to count as having one; a feature
                // with neither takes no room in the block.
                const char* option = nullptr;
                const bool hasOption =
                    SUCCEEDED(ReadValue(&feature, "*DefaultOption:", &option, &length)) ||
                    SUCCEEDED(ReadValue(&feature, "*Option:", &option, &length));
                if (IsKeptByCoreDriver(feature))
                    AddFromDescription(feature, m_publicLayout);
                else if (hasOption)
                    AddFromDescription(feature, m_privateLayout);
            } else if (dataType == "PRINTERDATA" ||
                       (externalPrinterData && dataType == "EXTERNAL_PRINTERDATA")) {
                AddFromDescription(feature, m_printerDataLayout);
            }
        }
        // Added whether or not the caches were complete, because none of them fills the public
        // layout. That layout serves GetOptionList only.
        if (dataType == "PUBDM") AddFromDescription(feature, m_publicLayout);
    }

    // Byte-wise order of the "*DMOrder:" texts ("10" before "9"); entries of
    // equal text keep their order, so cached entries (empty text) stay first
    // in cache order.
    std::stable_sort(m_privateLayout.begin(), m_privateLayout.end(),
                     [](const LayoutEntry& a, const LayoutEntry& b) { return a.order < b.order; });
    // Entries are packed without padding: sizes 4, 1 and 2 give offsets 0, 4 and 5. This must run
    // after the sort, since the order decides each offset. The sum is kept in 64 bits so that it
    // cannot wrap back to a small offset that looks valid.
    unsigned long long offset = 0;
    for (LayoutEntry& entry : m_privateLayout) {
        // Offsets beyond 32 bits lie beyond any block; they stay out of reach.
        entry.offset = offset > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(offset);
        offset += entry.size;
    }
    return true;
}

// Exact, case-sensitive comparison; with duplicates the first entry wins, which Initialize relies
// on.
const CDMLiteAccess::LayoutEntry* CDMLiteAccess::Find(const std::vector<LayoutEntry>& layout,
                                                      const std::string& feature) {
    for (const LayoutEntry& entry : layout)
        if (entry.keyword == feature) return &entry;
    return nullptr;
}

// The one place where an entry becomes an address, so reads and writes of the block share this
// check. The whole value must end within the limit: offset 8 with size 4 needs 12 bytes behind the
// header, and with 11 the answer is null. The 64-bit sum keeps an entry at offset 0xFFFFFFFF from
// wrapping into range.
BYTE* CDMLiteAccess::PrivateValue(const LayoutEntry& entry) const {
    if (m_privateBlock == nullptr) return nullptr;
    const unsigned long long end =
        static_cast<unsigned long long>(kValueAreaOffset) + entry.offset + entry.size;
    if (end > m_privateBlockLimit) return nullptr;
    return m_privateBlock + kValueAreaOffset + entry.offset;
}

// The driver's private bytes follow the public part, so the full size is the sum: 220 and 1000
// give 1220. Both fields are 16 bits wide, so the sum cannot overflow.
DWORD CDMLiteAccess::PublicDevmodeBytes() const {
    if (m_publicDevmode == nullptr) return 0;
    return static_cast<DWORD>(m_publicDevmode->dmSize) + m_publicDevmode->dmDriverExtra;
}

// ---- Description reads -------------------------------------------------------------

HRESULT CDMLiteAccess::ReadValue(DxdLevel level, const std::string& keyword, const char** text,
                                 DWORD* length) {
    if (keyword.empty()) return E_INVALIDARG;
    if (text == nullptr || length == nullptr || m_description == nullptr) return E_FAIL;
    DxdEntryRef found;
    const HRESULT hr = m_description->FindNth(level, &found, keyword.c_str(), 0);
    // A success code other than S_OK also means that nothing was found. It becomes E_FAIL here, so
    // callers may test with SUCCEEDED.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    return m_description->GetValueWithLength(&found, text, length);
}

HRESULT CDMLiteAccess::ReadDescriptionAttribute(const std::string& feature,
                                                const std::string& keyword,
                                                std::vector<std::string>& values) {
    // The customize flag is the one keyword that never fails: without a customized driver, or
    // without a readable flag, the answer is "None". Values are appended, so the caller should
    // pass an empty vector if it reads the front.
    const bool isFlag = keyword == "*CustomizeFlag:";
    if (isFlag && !IsCustomizedDriver()) {
        values.push_back("None");
        return S_OK;
    }
    bool read = false;
    if (m_description != nullptr &&
        IsOneOf(keyword, {"*DefaultOption:", "*CustomizeFlag:", "*GPDKeywordMap:",
                          "*PPDKeywordMap:", "*CustomizedDefault:"})) {
        DxdEntryRef entry;
        if (m_description->FindEntry(nullptr, &entry, "*Feature:", feature.c_str()) == S_OK) {
            const char* text = nullptr;
            DWORD length = 0;
            if (SUCCEEDED(ReadValue(&entry, keyword, &text, &length)) && text) {
                values.push_back(text);
                read = true;
            } else if (keyword == "*DefaultOption:" &&
                       SUCCEEDED(ReadValue(&entry, "*Option:", &text, &length)) && text) {
                // Without a "*DefaultOption:" the first listed option serves as the default.
                values.push_back(text);
                read = true;
            }
        }
    }
    if (read) return S_OK;
    if (isFlag) {
        values.push_back("None");
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CDMLiteAccess::GetFeatureAttribute(const std::string& feature, const std::string& keyword,
                                           std::vector<std::string>& values) {
    // The customized default goes first and the ordinary one is the fallback. A failed first read
    // has appended nothing, so the fallback's text is still the first value added.
    if (keyword == "*DefaultOption:" && IsCustomizedDriver()) {
        if (SUCCEEDED(ReadDescriptionAttribute(feature, "*CustomizedDefault:", values)))
            return S_OK;
    }
    return ReadDescriptionAttribute(feature, keyword, values);
}

HRESULT CDMLiteAccess::GetOptionAttribute(const std::string& feature, const std::string& option,
                                          const std::string& keyword,
                                          std::vector<std::string>& values) {
    // Only the mapping keywords are answered for options; any other fails before the description
    // is searched.
    if (!IsOneOf(keyword, {"*GPDKeywordMap:", "*DdmMap:", "*PPDKeywordMap:"})) return E_FAIL;
    if (m_description == nullptr) return E_FAIL;
    DxdEntryRef entry;
    if (m_description->FindEntry(nullptr, &entry, "*Feature:", feature.c_str()) != S_OK)
        return E_FAIL;
    DxdEntryRef optionEntry;
    // Searched beneath the feature's entry, because the same option keyword can occur under
    // several features.
    const HRESULT hr = m_description->FindEntry(&entry, &optionEntry, "*Option:", option.c_str());
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    const char* text = nullptr;
    DWORD length = 0;
    const HRESULT read = ReadValue(&optionEntry, keyword, &text, &length);
    if (FAILED(read)) return read;
    values.push_back(text ? text : "");
    return S_OK;
}

// The null level makes the search start at the top of the description instead of under a feature.
HRESULT CDMLiteAccess::GetGlobalValue(const std::string& keyword, std::string& text) {
    const char* value = nullptr;
    DWORD length = 0;
    const HRESULT hr = ReadValue(nullptr, keyword, &value, &length);
    if (FAILED(hr)) return hr;
    text = value ? value : "";
    return S_OK;
}

DEVMODEW* CDMLiteAccess::GetPublicDevmode() { return m_publicDevmode; }

// ---- Customized driver ------------------------------------------------------------------

bool CDMLiteAccess::IsCustomizedDriver() {
    // Worked out once and then kept for the life of the object. The callback uses GetGlobalValue,
    // which goes straight to ReadValue; going through GetFeatureAttribute would ask this method
    // again before its answer is known.
    if (!m_customizedKnown) {
        CDriverCustomizeInfo info(
            [this](const char* keyword, std::string& text) {
                return GetGlobalValue(keyword, text);
            },
            m_printer);
        m_customized = info.IsCustomized();
        m_customizedKnown = true;
    }
    return m_customized;
}

// True means that the feature is fixed, even when the option comes back empty because it could not
// be read. Callers treat that case differently: the getters fail, while CanChange lets the change
// through.
bool CDMLiteAccess::GetFixedOption(const std::string& feature, std::string& option) {
    if (!IsCustomizedDriver()) return false;
    CCustomizeInfo customize(this);
    if (!customize.IsNotChange(feature)) return false;
    if (!customize.GetDefaultOption(feature, option))
        option.clear();  // fixed, but to an option that cannot be read
    return true;
}

bool CDMLiteAccess::CanChange(const std::string& feature, const std::string& option) {
    if (!IsCustomizedDriver()) return true;
    std::string fixed;
    if (!GetFixedOption(feature, fixed) || fixed.empty()) return true;
    // Paper sources are changed by their DEVMODE bin number.
    if (feature == "InputBin") {
        std::vector<std::string> map;
        // The number is brought into the same text form as the caller's value: a fixed tray whose
        // "*DdmMap:" is 258 is compared as "258". If the map cannot be read, the option keyword
        // itself is compared.
        if (SUCCEEDED(GetOptionAttribute(feature, fixed, "*DdmMap:", map)) && !map.empty())
            fixed = std::to_string(StringToUInt(map.front()));
    }
    return option == fixed;
}

// Translates into the core driver's vocabulary: the feature's keyword when the option is null,
// else that option's. An empty string means that there is no mapping.
std::string CDMLiteAccess::CoreKeyword(const std::string& feature, const std::string* option) {
    const char* map =
        GetCoreDriverKind() == kCoreDriverPostScript ? "*PPDKeywordMap:" : "*GPDKeywordMap:";
    std::vector<std::string> values;
    const HRESULT hr = option ? GetOptionAttribute(feature, *option, map, values)
                              : GetFeatureAttribute(feature, map, values);
    return SUCCEEDED(hr) && !values.empty() ? values.front() : std::string();
}

// ---- Values ---------------------------------------------------------------------------

HRESULT CDMLiteAccess::GetFeatureString(const std::string& feature, std::string& option) {
    // A fixed option hides whatever is stored. If it cannot be read the call fails and does not
    // fall back to the stored value.
    std::string fixed;
    if (GetFixedOption(feature, fixed)) {
        if (fixed.empty()) return E_FAIL;
        option = fixed;
        return S_OK;
    }

    if (const LayoutEntry* entry = Find(m_privateLayout, feature)) {
        const BYTE* p = PrivateValue(*entry);
        if (p == nullptr) return E_FAIL;
        LONG stored = 0;
        if (entry->size == 1 || entry->size == 2)
            stored = static_cast<LONG>(ReadLe(p, entry->size));
        else if (entry->size == 4)
            stored = static_cast<LONG>(ReadLe(p, 4));
        // The block holds a number, so it is turned back into a keyword through each option's
        // "*Value:". With options valued 1 and 2, a stored 2 gives the second. A "*Value:" that is
        // no number is passed over, but an option without any ends the search, and the call fails.
        std::vector<const char*> options;
        m_description->GetValues(&entry->feature, options, "*Option:", false);
        for (const char* name : options) {
            DxdEntryRef optionEntry;
            if (m_description->FindEntry(&entry->feature, &optionEntry, "*Option:", name) != S_OK)
                break;
            const char* text = nullptr;
            DWORD length = 0;
            if (FAILED(ReadValue(&optionEntry, "*Value:", &text, &length)) || text == nullptr)
                break;
            LONG number = 0;
            if (ReadDecimal(text, &number) && number == stored) {
                option = name;
                return S_OK;
            }
        }
        return E_FAIL;
    }

    // The user's setting is stored under the feature's own name; if it is absent, the
    // description's default answers. A feature of this layout is not looked up any further.
    if (const LayoutEntry* entry = Find(m_printerDataLayout, feature)) {
        std::u16string value;
        if (GetPrinterDataString(m_printer, u"DriverSettings", Utf8ToWide(feature), value)) {
            option = WideToUtf8(value);
            return S_OK;
        }
        const char* text = nullptr;
        DWORD length = 0;
        if (SUCCEEDED(ReadValue(&entry->feature, "*DefaultOption:", &text, &length)) && text) {
            option = text;
            return S_OK;
        }
        return E_FAIL;
    }

    {
        // The answer is copied into the caller's string while the model still exists.
        CDeviceModel_public model(m_publicDevmode);
        const char* answer = nullptr;
        if (model.GetOption(feature.c_str(), &answer) == S_OK && answer != nullptr) {
            option = answer;
            return S_OK;
        }
    }

    // Last resort, in three steps: translate the feature name, ask the core driver, and translate
    // its option back. The caller thus gets a keyword of this description and not the core
    // driver's own.
    if (m_coreHelper == nullptr || m_publicDevmode == nullptr) return E_FAIL;
    const std::string coreFeature = CoreKeyword(feature, nullptr);
    LPCSTR coreOption = nullptr;
    if (m_coreHelper->GetOption(m_publicDevmode, PublicDevmodeBytes(), coreFeature.c_str(),
                                &coreOption) != S_OK ||
        coreOption == nullptr)
        return E_FAIL;
    std::vector<std::string> options;
    if (FAILED(GetOptionList(feature, options))) return E_FAIL;
    for (const std::string& candidate : options) {
        // Finds the reverse mapping by translating each option forward; if two options map to the
        // same core option, the first one listed is returned.
        if (CoreKeyword(feature, &candidate) == coreOption) {
            option = candidate;
            return S_OK;
        }
    }
    return E_FAIL;
}

// Looks at the fixed option and the public DEVMODE only, so a feature known just to the block or
// printer data fails here. A fixed option that is not a number reads as 0.
HRESULT CDMLiteAccess::GetFeatureInt(const std::string& feature, LONG* value) {
    if (value == nullptr) return E_FAIL;
    std::string fixed;
    if (GetFixedOption(feature, fixed)) {
        if (fixed.empty()) return E_FAIL;
        *value = DecimalValue(fixed.c_str());
        return S_OK;
    }
    CDeviceModel_public model(m_publicDevmode);
    const char* answer = nullptr;
    if (model.GetOption(feature.c_str(), &answer) != S_OK || answer == nullptr) return E_FAIL;
    *value = DecimalValue(answer);
    return S_OK;
}

// S_FALSE means that a fixed option refused the change and nothing was written. SUCCEEDED is true
// for it as well, so callers that need the value stored must compare with S_OK. The private block
// is not touched here.
HRESULT CDMLiteAccess::SetFeatureString(const std::string& feature, const std::string& option) {
    if (!CanChange(feature, option)) return S_FALSE;
    {
        CDeviceModel_public model(m_publicDevmode);
        const PRINT_FEATURE_OPTION pair{feature.c_str(), option.c_str()};
        DWORD result = 0;
        if (m_publicDevmode != nullptr &&
            model.SetOptionInDevmode(m_publicDevmode, PublicDevmodeBytes(), pair, &result) == S_OK)
            return S_OK;
    }
    if (m_coreHelper == nullptr || m_publicDevmode == nullptr) return E_FAIL;
    const std::string coreFeature = CoreKeyword(feature, nullptr);
    const std::string coreOption = CoreKeyword(feature, &option);
    const PRINT_FEATURE_OPTION pair{coreFeature.c_str(), coreOption.c_str()};
    // FALSE asks the core driver not to resolve conflicts, so a conflict with other settings is
    // not settled by this call.
    return m_coreHelper->SetOptions(m_publicDevmode, PublicDevmodeBytes(), FALSE, &pair, 1, nullptr,
                                    nullptr);
}

HRESULT CDMLiteAccess::SetFeatureInt(const std::string& feature, LONG value) {
    const std::string text = std::to_string(value);
    // Checked here although SetFeatureString checks again: its S_FALSE is not S_OK, so without
    // this return a refused value would go on to be written into the block below.
    if (!CanChange(feature, text)) return S_FALSE;
    const HRESULT hr = SetFeatureString(feature, text);
    if (hr == S_OK) return S_OK;
    const LayoutEntry* entry = Find(m_privateLayout, feature);
    // Without a place in the block, the result of the attempt through the public DEVMODE and the
    // core driver stands.
    if (entry == nullptr) return hr;
    BYTE* p = PrivateValue(*entry);
    if (p == nullptr) return hr;
    // A value that does not fit its entry is refused rather than cut to its
    // low bytes, which would store another option (300 in one byte is 44).
    // Both readings of the width are accepted: the stores read some types
    // signed.
    switch (entry->size) {
        case 1:
            if (value < -128 || value > 255) return E_FAIL;
            break;
        case 2:
            if (value < -32768 || value > 65535) return E_FAIL;
            break;
        case 4:
            break;
        default:
            return E_FAIL;  // no integer of this width: nothing written, so no success
    }
    // The cast keeps the bit pattern of negative values: -1 in two bytes is stored as FF FF, and
    // 300 as 2C 01.
    WriteLe(p, entry->size, static_cast<DWORD>(value));
    return S_OK;
}

HRESULT CDMLiteAccess::GetOptionList(const std::string& feature,
                                     std::vector<std::string>& options) {
    options.clear();
    if (m_description == nullptr) return E_FAIL;
    // Paper size is found by its mapped keyword and not by the feature's name, so the feature may
    // be named differently in the description. The first feature with that mapping supplies the
    // list.
    if (feature == "PaperSize") {
        std::vector<DxdEntryRef> features;
        m_description->FindAll(nullptr, "*Feature:", features);
        for (const DxdEntryRef& ref : features) {
            const char* map = nullptr;
            DWORD length = 0;
            if (FAILED(ReadValue(&ref, "*GPDKeywordMap:", &map, &length)) || map == nullptr ||
                std::strcmp(map, "PaperSize") != 0)
                continue;
            std::vector<const char*> texts;
            m_description->GetValues(&ref, texts, "*Option:", false);
            options.assign(texts.begin(), texts.end());
            return S_OK;
        }
        return E_FAIL;
    }
    const LayoutEntry* entry = Find(m_privateLayout, feature);
    if (entry == nullptr) entry = Find(m_printerDataLayout, feature);
    if (entry == nullptr) entry = Find(m_publicLayout, feature);
    // A feature found in a layout succeeds even when it lists no options, so S_OK may come with an
    // empty list.
    if (entry != nullptr) {
        std::vector<const char*> texts;
        m_description->GetValues(&entry->feature, texts, "*Option:", false);
        options.assign(texts.begin(), texts.end());
        return S_OK;
    }
    CDeviceModel_public model(m_publicDevmode);
    const char* const* list = nullptr;
    DWORD count = 0;
    if (model.EnumOptions(feature.c_str(), &list, &count) != S_OK) return E_FAIL;
    // Stops at the count, at a null list or at a null entry, whichever comes first, so a list
    // shorter than its count is not read past its end mark.
    for (DWORD i = 0; i < count && list != nullptr && list[i] != nullptr; ++i)
        options.push_back(list[i]);
    return S_OK;
}

}  // namespace Zqpf
