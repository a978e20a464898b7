/*
 * Serves the items that identify the driver and the model, a few public DEVMODE fields, some
 * device settings kept as feature options, and items with a fixed answer. Identity reads draw on
 * the DEVMODE, the spooler, a model attribute or a version constant, and their writes report
 * success without storing anything. Public fields come from the DEVMODE passed in or else the
 * manager's own, and items 14, 20 and 21 share two of them. Settings travel as option text, which
 * lenient parsers turn into numbers held within range.
 */
#include "framework/items/adapters/ddm_adapters_identity.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/items/adapters/ddm_adapter_access.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "platform/spooler.h"

namespace Zqpf {
namespace {

using namespace ddm;

// PackedDriverVersion uses the first three fields and drops the last. They must stay within 15, 63
// and 63 to survive the packing.
constexpr char kDriverVersionText[] = "6.6.7.1";

// The DEVMODE given, or else the manager's public one; null when neither.
DEVMODEW* PublicFields(CDeviceModelMgrDdm* owner, DEVMODEW* dm) {
    // The DEVMODE passed in has priority. The result can still be null, so each caller tests it or
    // hands it to a helper that does.
    if (dm == nullptr && owner != nullptr) dm = owner->GetPublicModelSource();
    return dm;
}

void Put(LONG* out, LONG value) {
    if (out != nullptr) *out = value;
}

// Leading white space, an optional sign and decimal digits, stopping at the
// first other character; no digits read as 0.  A number beyond 32 bits is
// held at the nearest limit instead of wrapping.
LONG LenientDecimal(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    // The sign is consumed whether it is plus or minus: "-12pt" gives -12 and "+12" gives 12.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    long long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        number = number * 10 + (text[at] - '0');
        // Held one above the largest LONG, so that further digits cannot overflow the sum while
        // -2147483648 still comes out exact. The text 99999999999 stops at 2147483648 here and the
        // clamp below makes it 2147483647.
        if (number > 0x80000000LL) number = 0x80000000LL;
    }
    if (negative) number = -number;
    number = std::clamp<long long>(number, std::numeric_limits<LONG>::min(),
                                   std::numeric_limits<LONG>::max());
    return static_cast<LONG>(number);
}

// A decimal number with an optional fraction, read as far as it goes;
// nothing readable is 0.
double LenientReal(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // std::from_chars accepts a minus sign but no plus, so the plus is stepped over by hand.
    if (at < text.size() && text[at] == '+') ++at;
    double number = 0;
    // std::from_chars ignores the locale, so the fraction always follows a point. The fixed format
    // stops at an exponent: "10.5pt" gives 10.5 and "1e3" gives 1. It also accepts "nan" and
    // "inf", which the caller has to cope with.
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), number,
                                              std::chars_format::fixed);
    (void)end;
    // Covers a number too large for a double as well as text without one.
    if (error != std::errc()) return 0;
    return number;
}

}  // namespace

// Packs the first three dotted fields into 16 bits. A null or empty text gives 0, and "6.6" gives
// only its first field, because no dot follows the second.
LONG PackedDriverVersion(const char* version) {
    DWORD fields[3] = {0, 0, 0};
    int field = 0;
    DWORD current = 0;
    // A field counts only once the dot after it is seen, so a fourth field
    // and a trailing field without its dot are never used.
    for (const char* at = version; at != nullptr && *at != '\0' && field < 3; ++at) {
        if (*at == '.') {
            fields[field++] = current;
            current = 0;
        } else if (*at >= '0' && *at <= '9') {
            // Characters other than digits and dots are passed over, so "6b." counts as 6. The
            // mask keeps a long run of digits within 16 bits.
            current = (current * 10 + static_cast<DWORD>(*at - '0')) & 0xFFFF;
        }
    }
    return static_cast<LONG>(((fields[0] & 0xF) << 12) | ((fields[1] & 0x3F) << 6) |
                             (fields[2] & 0x3F));
}

// ---- Read-only identity items ----------------------------------------------------------

CDdmAdpt_DeviceName::CDdmAdpt_DeviceName(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmText, 64) {}

void CDdmAdpt_DeviceName::GetItemIds(std::vector<WORD>& ids) { ids.push_back(1); }

HRESULT CDdmAdpt_DeviceName::GetTextW(DEVMODEW* dm, DWORD, WORD, std::u16string& text) {
    dm = PublicFields(m_owner, dm);
    if (dm == nullptr) return E_FAIL;
    // A name that fills all its characters has no terminator: read no
    // further than the field.
    const WCHAR* name = dm->dmDeviceName;
    const WCHAR* end = std::find(name, name + CCHDEVICENAME, u'\0');
    // Without a terminator std::find returns the end of the field, so the whole field is taken.
    text.assign(name, end);
    return S_OK;
}

// S_OK here does not mean that the name was stored; the DEVMODE keeps its own.
HRESULT CDdmAdpt_DeviceName::SetTextW(DEVMODEW*, DWORD, WORD, const WCHAR*) { return S_OK; }

CDdmAdpt_SpecVersion::CDdmAdpt_SpecVersion(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_SpecVersion::GetItemIds(std::vector<WORD>& ids) { ids.push_back(2); }

HRESULT CDdmAdpt_SpecVersion::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return S_OK; }

HRESULT CDdmAdpt_SpecVersion::GetInt(DEVMODEW* dm, DWORD, WORD, LONG* value) {
    dm = PublicFields(m_owner, dm);
    if (dm == nullptr) return E_FAIL;
    // The field is an unsigned word, so the widened value is never negative.
    Put(value, dm->dmSpecVersion);
    return S_OK;
}

CDdmAdpt_DMDriverVersion::CDdmAdpt_DMDriverVersion(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_DMDriverVersion::GetItemIds(std::vector<WORD>& ids) { ids.push_back(3); }

HRESULT CDdmAdpt_DMDriverVersion::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return S_OK; }

HRESULT CDdmAdpt_DMDriverVersion::GetInt(DEVMODEW* dm, DWORD, WORD, LONG* value) {
    dm = PublicFields(m_owner, dm);
    if (dm == nullptr) return E_FAIL;
    // This is the version recorded in the DEVMODE, which can differ from item 258, the version
    // built into this code.
    Put(value, dm->dmDriverVersion);
    return S_OK;
}

CDdmAdpt_DriverVersion::CDdmAdpt_DriverVersion(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_DriverVersion::GetItemIds(std::vector<WORD>& ids) { ids.push_back(258); }

HRESULT CDdmAdpt_DriverVersion::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return S_OK; }

HRESULT CDdmAdpt_DriverVersion::GetInt(DEVMODEW*, DWORD, WORD, LONG* value) {
    // The answer depends on the constant alone, so it needs neither a DEVMODE nor an owner.
    Put(value, PackedDriverVersion(kDriverVersionText));
    return S_OK;
}

CDdmAdpt_DMStructVersion::CDdmAdpt_DMStructVersion(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_DMStructVersion::GetItemIds(std::vector<WORD>& ids) {
    // All three numbers give the same answer, as GetInt does not look at which one was asked for.
    ids.insert(ids.end(), {257, 8204, 1793});
}

HRESULT CDdmAdpt_DMStructVersion::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return S_OK; }

HRESULT CDdmAdpt_DMStructVersion::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    LONG version = 0;
    // Asks for the driver version by item number rather than calling PackedDriverVersion, so
    // whatever serves item 258 decides this answer too.
    if (ReadOtherItem(m_owner, dm, size, 258, &version) != S_OK) return E_FAIL;
    // Keeps the low 16 bits, which is all that PackedDriverVersion fills.
    Put(value, version & 0xFFFF);
    return S_OK;
}

CDdmAdpt_ModelName::CDdmAdpt_ModelName(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmText, 64) {}

void CDdmAdpt_ModelName::GetItemIds(std::vector<WORD>& ids) { ids.push_back(259); }

HRESULT CDdmAdpt_ModelName::GetTextW(DEVMODEW*, DWORD, WORD, std::u16string& text) {
    constexpr std::size_t kMaxName = 32;
    if (m_owner == nullptr) return E_FAIL;
    // Level 2 is the spooler structure that carries the driver name. The name is a pointer into
    // this same buffer, so info has to outlive every use of it.
    PrinterInfoBuffer info(m_owner->GetPrinterHandle(), 2);
    if (!info.Load()) return E_FAIL;
    const PRINTER_INFO_2W* printer = info.As<PRINTER_INFO_2W>();
    if (printer == nullptr || printer->pDriverName == nullptr) return E_FAIL;
    // The name must lie in the answer; it is read no further than its end,
    // and one longer than the item fails rather than being cut.
    const auto* begin = reinterpret_cast<const BYTE*>(printer->pDriverName);
    const BYTE* limit = info.Data() + info.Size();
    if (begin < info.Data() || begin >= limit) return E_FAIL;
    // Whole characters left between the name's start and the end of the buffer; an odd last byte
    // is not counted.
    const std::size_t room = static_cast<std::size_t>(limit - begin) / sizeof(WCHAR);
    const WCHAR* name = printer->pDriverName;
    // Searches one character beyond the longest allowed name, so that a name of 32 can still show
    // its terminator at index 32. With 33 or more characters the search ends at length 33.
    const WCHAR* end = std::find(name, name + std::min(room, kMaxName + 1), u'\0');
    const std::size_t length = static_cast<std::size_t>(end - name);
    // The first test refuses a name over 32 characters, the second one whose terminator was not
    // found before the buffer ended.
    if (length > kMaxName || end == name + room) return E_FAIL;
    // Copies the characters, so the text no longer depends on the spooler's buffer.
    text.assign(name, end);
    return S_OK;
}

HRESULT CDdmAdpt_ModelName::SetTextW(DEVMODEW*, DWORD, WORD, const WCHAR*) { return S_OK; }

CDdmAdpt_ModelID::CDdmAdpt_ModelID(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_ModelID::GetItemIds(std::vector<WORD>& ids) { ids.push_back(5137); }

HRESULT CDdmAdpt_ModelID::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return S_OK; }

HRESULT CDdmAdpt_ModelID::GetInt(DEVMODEW*, DWORD, WORD itemId, LONG* value) {
    if (itemId != 5137 || m_owner == nullptr) return E_FAIL;
    std::string text;
    // The number comes from an attribute of the model and not from the DEVMODE, so dm and size
    // play no part.
    if (m_owner->GetGlobalAttributeString("*ModelID:", text) != S_OK) return E_FAIL;
    Put(value, static_cast<LONG>(StringToUInt(text)));
    return S_OK;
}

// ---- Public DEVMODE fields -------------------------------------------------------------

CDdmAdpt_PrintQuality::CDdmAdpt_PrintQuality(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_PrintQuality::GetItemIds(std::vector<WORD>& ids) { ids.push_back(14); }

HRESULT CDdmAdpt_PrintQuality::GetInt(DEVMODEW* dm, DWORD, WORD itemId, LONG* value) {
    dm = PublicFields(m_owner, dm);
    if (dm == nullptr || itemId != 14) return E_FAIL;
    // Shifted as an unsigned word so that a negative quality keeps its sign
    // in the high half without an overflowing shift.
    const auto high = static_cast<DWORD>(static_cast<LONG>(dm->dmPrintQuality)) << 16;
    // Quality in the high word, vertical resolution in the low one: 600 by 600 gives 600 * 65536 +
    // 600 = 39322200. A quality of -4 with 600 gives 0xFFFC0258.
    Put(value, static_cast<LONG>(high + static_cast<DWORD>(static_cast<LONG>(dm->dmYResolution))));
    return S_OK;
}

HRESULT CDdmAdpt_PrintQuality::SetInt(DEVMODEW* dm, DWORD, WORD itemId, LONG value) {
    dm = PublicFields(m_owner, dm);
    if (dm == nullptr || itemId != 14) return E_FAIL;
    // Only the high word is used: 0x02580258 sets the quality to 600 and leaves dmYResolution
    // alone, which is written through item 21. Going through WORD turns 0xFFFC back into -4.
    dm->dmPrintQuality = static_cast<SHORT>(static_cast<WORD>((value >> 16) & 0xFFFF));
    return S_OK;
}

CDdmAdpt_ResolutionPQYR::CDdmAdpt_ResolutionPQYR(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_ResolutionPQYR::GetItemIds(std::vector<WORD>& ids) {
    ids.push_back(20);
    ids.push_back(21);
}

namespace {
// The one place that ties items 20 and 21 to their fields, shared by the read and the write. It
// accepts a null DEVMODE, so the result of PublicFields can be passed in untested. Item 20 is the
// same field as the high word of item 14.
SHORT* ResolutionField(DEVMODEW* dm, WORD itemId) {
    if (dm == nullptr) return nullptr;
    if (itemId == 20) return &dm->dmPrintQuality;
    if (itemId == 21) return &dm->dmYResolution;
    return nullptr;
}
}  // namespace

HRESULT CDdmAdpt_ResolutionPQYR::GetInt(DEVMODEW* dm, DWORD, WORD itemId, LONG* value) {
    SHORT* field = ResolutionField(PublicFields(m_owner, dm), itemId);
    if (field == nullptr) return E_FAIL;
    Put(value, *field);
    return S_OK;
}

HRESULT CDdmAdpt_ResolutionPQYR::SetInt(DEVMODEW* dm, DWORD, WORD itemId, LONG value) {
    // The value is then cut to its low 16 bits, so 65532 is stored as -4 and reads back as -4.
    SHORT* field = ResolutionField(PublicFields(m_owner, dm), itemId);
    if (field == nullptr) return E_FAIL;
    *field = static_cast<SHORT>(static_cast<WORD>(value & 0xFFFF));
    return S_OK;
}

// ---- Device settings -------------------------------------------------------------------

CDdmAdpt_ConfigEnableBidi::CDdmAdpt_ConfigEnableBidi(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_ConfigEnableBidi::GetItemIds(std::vector<WORD>& ids) { ids.push_back(5199); }

namespace {
// The feature set decides which feature holds the switch. Every set but ZN, including the cleared
// name SetInt may pass, uses the second one. Both strings are lookup keywords, so their spelling
// must not be altered here alone.
const char* BidiFeature(const std::string& featureSet) {
    return featureSet == "ZN" ? "BiDirectionalCommunication" : "GetTrayInfomation";
}
}  // namespace

HRESULT CDdmAdpt_ConfigEnableBidi::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string featureSet;
    // A read gives up when the feature set is unknown, while a write goes on with the non-ZN
    // feature.
    if (ReadDevmodeOption(m_owner, dm, size, "pfsst_FeatureSet", featureSet) != S_OK) return E_FAIL;
    std::string option;
    if (ReadDevmodeOption(m_owner, dm, size, BidiFeature(featureSet), option) != S_OK)
        return E_FAIL;
    // Any option other than On counts as off.
    Put(value, option == "On" ? 1 : 0);
    return S_OK;
}

HRESULT CDdmAdpt_ConfigEnableBidi::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    std::string featureSet;
    if (ReadDevmodeOption(m_owner, dm, size, "pfsst_FeatureSet", featureSet) != S_OK)
        featureSet.clear();
    // Values other than 0 and 1 are refused before anything is written.
    if (value != 0 && value != 1) return E_FAIL;
    return WriteDevmodeOption(m_owner, dm, size, BidiFeature(featureSet),
                              value == 1 ? "On" : "Off");
}

bool CDdmAdpt_ConfigEnableBidi::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {0, 1});
    return true;
}

CDdmAdpt_MemorySelect::CDdmAdpt_MemorySelect(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_MemorySelect::GetItemIds(std::vector<WORD>& ids) { ids.push_back(4355); }

HRESULT CDdmAdpt_MemorySelect::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    // Set first, so that each failure below leaves 0 rather than the caller's old value.
    Put(value, 0);
    if (m_owner == nullptr) return E_FAIL;
    std::string option;
    if (ReadDevmodeOption(m_owner, dm, size, "InstalledMemory", option) != S_OK) return E_FAIL;
    std::vector<std::string> options;
    if (m_owner->GetOptionNameList("InstalledMemory", options, 0) != S_OK) return E_FAIL;
    const auto found = std::find(options.begin(), options.end(), option);
    if (found == options.end()) return E_FAIL;
    // The item's value is the option's position in the model's list, so the third option reads as
    // 2. The same number can mean different memory on another model; the read, the write and the
    // value list must all use the same list in the same order.
    Put(value, static_cast<LONG>(found - options.begin()));
    return S_OK;
}

HRESULT CDdmAdpt_MemorySelect::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    if (m_owner == nullptr) return E_FAIL;
    std::vector<std::string> options;
    if (m_owner->GetOptionNameList("InstalledMemory", options, 0) != S_OK) return E_FAIL;
    // A position outside the list names no option.
    if (value < 0 || static_cast<std::size_t>(value) >= options.size()) return E_FAIL;
    return WriteDevmodeOption(m_owner, dm, size, "InstalledMemory",
                              options[static_cast<std::size_t>(value)].c_str());
}

bool CDdmAdpt_MemorySelect::GetValueList(WORD, std::vector<LONG>& values) {
    if (m_owner == nullptr) return false;
    std::vector<std::string> options;
    if (m_owner->GetOptionNameList("InstalledMemory", options, 0) != S_OK) return false;
    // Offers each position from 0 up to one less than the number of options, the range SetInt
    // accepts.
    for (std::size_t i = 0; i < options.size(); ++i) values.push_back(static_cast<LONG>(i));
    return true;
}

CDdmAdpt_DefaultFontSize::CDdmAdpt_DefaultFontSize(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_DefaultFontSize::GetItemIds(std::vector<WORD>& ids) { ids.push_back(385); }

HRESULT CDdmAdpt_DefaultFontSize::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string text;
    // An unreadable feature still answers S_OK and leaves the value alone, so the caller should
    // set it beforehand.
    if (ReadDevmodeOption(m_owner, dm, size, "FontSetupNotAppFontSize", text) == S_OK) {
        // The item counts tenths of the feature's unit: "10.5" becomes 105, and "10.58" is cut to
        // 105 as well.
        const double tenths = std::trunc(LenientReal(text) * 10);
        // A size beyond the item's range is held at its limit rather than
        // converted with an undefined result.
        LONG answer = 0;
        // The range tests also catch infinities. A NaN fails both comparisons, and the last test
        // then leaves the answer at 0.
        if (tenths >= static_cast<double>(std::numeric_limits<LONG>::max()))
            answer = std::numeric_limits<LONG>::max();
        else if (tenths <= static_cast<double>(std::numeric_limits<LONG>::min()))
            answer = std::numeric_limits<LONG>::min();
        else if (!std::isnan(tenths))
            answer = static_cast<LONG>(tenths);
        Put(value, answer);
    }
    return S_OK;
}

HRESULT CDdmAdpt_DefaultFontSize::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    // The reverse of the read: 105 is written as "10.5".
    const float points = static_cast<float>(value) / 10.0f;
    // Ample room: even the lowest LONG divided by ten needs only a sign, nine digits, a point and
    // one decimal.
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(points));
    return WriteDevmodeOption(m_owner, dm, size, "FontSetupNotAppFontSize", text);
}

CDdmAdpt_HeaderLFHeight::CDdmAdpt_HeaderLFHeight(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_HeaderLFHeight::GetItemIds(std::vector<WORD>& ids) { ids.push_back(359); }

HRESULT CDdmAdpt_HeaderLFHeight::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string text;
    if (ReadDevmodeOption(m_owner, dm, size, "HFFontSize", text) != S_OK) return E_FAIL;
    // Whole units here, not the tenths of item 385: "12.5" reads as 12, and text without a leading
    // number reads as 0.
    Put(value, LenientDecimal(text));
    return S_OK;
}

HRESULT CDdmAdpt_HeaderLFHeight::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    return WriteDevmodeOption(m_owner, dm, size, "HFFontSize", IntToString(value).c_str());
}

// ---- Fixed answers ---------------------------------------------------------------------

namespace {
struct FixedItem {
    WORD id;
    LONG value;
};
// Each row pairs an item with the only value it ever answers. To change an answer, edit the row;
// the read and the value list both follow it.
constexpr FixedItem kFixedItems[] = {{271, 1}, {1318, 0}, {270, 1}, {8, 9}, {383, 0}, {1355, 0}};

// The pointer leads into the constant table, so it stays valid; null means that the item has no
// row.
const FixedItem* FindFixed(WORD itemId) {
    for (const FixedItem& item : kFixedItems) {
        if (item.id == itemId) return &item;
    }
    return nullptr;
}
}  // namespace

CDdmAdpt_RequisiteFixedValues::CDdmAdpt_RequisiteFixedValues(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_RequisiteFeatures(owner) {}

// Accepted and dropped, so a later read still gives the value from the table.
HRESULT CDdmAdpt_RequisiteFixedValues::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return S_OK; }

HRESULT CDdmAdpt_RequisiteFixedValues::GetInt(DEVMODEW*, DWORD, WORD itemId, LONG* value) {
    // An item without a row also answers S_OK, with the value left as it was passed in.
    if (const FixedItem* item = FindFixed(itemId)) Put(value, item->value);
    return S_OK;
}

bool CDdmAdpt_RequisiteFixedValues::GetValueList(WORD itemId, std::vector<LONG>& values) {
    // The list holds just the fixed value, or gains nothing for an item without a row; both cases
    // return true.
    if (const FixedItem* item = FindFixed(itemId)) values.push_back(item->value);
    return true;
}

}  // namespace Zqpf
