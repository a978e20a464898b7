/*
 * Keeps printer-wide driver settings in the printer's data and carries values of an older layout
 * into the current one. The data area travels as one scrambled package, while the accounting
 * values also pass through the portal's map, which is written as a mode number, a list of
 * name=value strings and two passwords in the user's own store. InitLayout captures values of an
 * outdated layout before the base class builds the new one, and CommitMigratedValues later applies
 * and saves them. After a load, the package is merged into the data area on the first SetOption or
 * GetOption, guarded by m_merged.
 */
#include "framework/persistence/account_info.h"

#include <cwchar>

#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/user_secrets.h"
#include "platform/spooler.h"

namespace Zqpf {

// Each row owns one bit of the "Flags=" number, so the bits must stay distinct and keep their
// meaning for lists already stored. With "EnterName" in the first row and "True" in the last, the
// number is 0x1 + 0x10 = 17. Reading 17 back gives the other three rows their clear text.
const AccountFlagRow AccountFlagTable[5] = {
    {u"SpecifyJobOwnerName_Admin", 0x1, u"EnterName", u"LoginName"},
    {u"AccountPopup_Admin", 0x2, u"On", u"Off"},
    {u"DisplayPreviousAccountSettings_Admin", 0x4, u"True", u"False"},
    {u"HideJobOwnerName_Admin", 0x8, u"True", u"False"},
    {u"HideAccountID_Admin", 0x10, u"True", u"False"},
};

// Maps the feature keyword used in the map to the name used in the stored list. BuildAccountInfo
// goes from key to name and ParseAccountInfo from name to key, so a changed name no longer matches
// lists already written.
const AccountFieldRow AccountFieldTable[5] = {
    {u"JobOwnerName_Admin", u"UserId"},
    {u"AccountID_Admin", u"AccountId"},
    {u"JobOwnerNamePassword_Admin", u"Password"},
    {u"BillingID_Admin", u"ChargeUserId"},
    {u"BillingIDPassword_Admin", u"ChargePassword"},
};

namespace {

// The names ending in "_Ex" are the current set, which this code writes. The kOld names are read
// as a fallback by MigrateFromPrinterData and removed by DeleteLegacyValues.
const std::u16string kDriverSettings = u"DriverSettings";
const std::u16string kPackage = u"PackageData_DriverSettings_Ex";
const std::u16string kLayout = u"FeatureDataCache_PrinterData_Ex";
const std::u16string kKeywordCache = u"DriverSettingsFeatureKeywordCache_Ex";
const std::u16string kOldPackage = u"PackageData_DriverSettings";
const std::u16string kOldLayout = u"FeatureDataCache_PrinterData";
const std::u16string kOldKeywordCache = u"DriverSettingsFeatureKeywordCache";
const std::u16string kAccountMode = u"OEMJobAccountMode";
const std::u16string kAccountInfo = u"OEMJobAccountInfo";

// Decimal digits only, at most 32 bits; anything else is no number.
bool ParseFlags(const std::u16string& text, DWORD& value) {
    // Ten digits are enough for 4294967295, the largest 32-bit number, and keep the 64-bit sum
    // from overflowing. A ten-digit text such as 9999999999 passes here and is refused by the
    // range check after the loop.
    if (text.empty() || text.size() > 10) return false;
    unsigned long long n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        n = n * 10 + static_cast<unsigned>(c - u'0');
    }
    if (n > 0xFFFFFFFFull) return false;
    value = static_cast<DWORD>(n);
    return true;
}

// Decimal digits are plain ASCII, so widening them one by one gives correct UTF-16.
std::u16string Decimal(DWORD value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

// ---- CDevicePortal ---------------------------------------------------------------

CDevicePortal::~CDevicePortal() = default;

// Gate for the portal's map: GetValue and SetValue refuse other keys, and SetAllStates uses it to
// pick out the account slots.
bool CDevicePortal::IsAccountKey(const std::u16string& key) {
    if (key == u"AccountMode") return true;
    for (const AccountFlagRow& row : AccountFlagTable)
        if (key == row.key) return true;
    for (const AccountFieldRow& row : AccountFieldTable)
        if (key == row.key) return true;
    return false;
}

// Leaves `text` untouched when it returns false, whether the key is foreign or merely has no value
// yet.
bool CDevicePortal::GetValue(const std::u16string& key, std::u16string& text) const {
    if (!IsAccountKey(key)) return false;
    auto it = m_values.find(key);
    if (it == m_values.end()) return false;
    text = it->second;
    return true;
}

bool CDevicePortal::SetValue(const std::u16string& key, const std::u16string& text) {
    if (!IsAccountKey(key)) return false;
    m_values[key] = text;
    return true;
}

// A flag whose key is missing, or whose text differs from the set text, leaves its bit at 0.
// Fields without a map entry are left out, but the "Flags=" item is present even when it is 0. The
// result still contains the password fields, which FormatAccountInfo takes out before it writes
// the list.
std::vector<std::u16string> CDevicePortal::BuildAccountInfo() const {
    DWORD flags = 0;
    for (const AccountFlagRow& row : AccountFlagTable) {
        auto it = m_values.find(row.key);
        if (it != m_values.end() && it->second == row.setText) flags |= row.bit;
    }
    std::vector<std::u16string> list{u"Flags=" + Decimal(flags)};
    for (const AccountFieldRow& row : AccountFieldTable) {
        auto it = m_values.find(row.key);
        if (it != m_values.end()) list.push_back(std::u16string(row.name) + u"=" + it->second);
    }
    return list;
}

// A missing mode is written as 0, the same as "Administrator". The list is written last, so a
// refused mode or a password that cannot be kept leaves the stored list as it was.
bool CDevicePortal::FormatAccountInfo(HANDLE printer) {
    auto mode = m_values.find(u"AccountMode");
    const DWORD user = mode != m_values.end() && mode->second == u"User" ? 1 : 0;
    if (!SetPrinterDataDword(printer, u"", kAccountMode, user)) return false;
    // The passwords go to the user's own store: the printer's data is read
    // by every user of the printer, and their stored form is only scrambled.
    CUserSecrets secrets(printer);
    std::vector<std::u16string> shared;
    for (const std::u16string& item : BuildAccountInfo()) {
        // Splits at the first equals sign, so a value may contain more of them: "UserId=a=b" gives
        // the name "UserId" and the value "a=b".
        const size_t equals = item.find(u'=');
        const std::u16string name = item.substr(0, equals);
        if (equals != std::u16string::npos && IsSecretAccountField(name)) {
            if (!secrets.KeepText(kAccountInfo, name, item.substr(equals + 1))) return false;
            continue;
        }
        shared.push_back(item);
    }
    // A password field that the map lacks produced no item in the loop above, so it is handed to
    // the user's store here with an empty text. The result is not checked, and the shared list is
    // written either way.
    for (const AccountFieldRow& row : AccountFieldTable)
        if (IsSecretAccountField(row.name) && m_values.find(row.key) == m_values.end())
            secrets.KeepText(kAccountInfo, row.name, u"");
    return SetPrinterDataMultiString(printer, u"", kAccountInfo, shared);
}

// Expects the stored name, such as "Password", and not the feature keyword
// "JobOwnerNamePassword_Admin".
bool CDevicePortal::IsSecretAccountField(const std::u16string& name) {
    return name == u"Password" || name == u"ChargePassword";
}

// Does not clear the map first: a key that the stored data does not mention keeps the value it
// had. A stored mode other than 1 reads as "Administrator".
bool CDevicePortal::ParseAccountInfo(HANDLE printer) {
    DWORD mode = 0;
    if (GetPrinterDataDword(printer, u"", kAccountMode, mode))
        m_values[u"AccountMode"] = mode == 1 ? u"User" : u"Administrator";
    std::vector<std::u16string> list;
    GetPrinterDataMultiString(printer, u"", kAccountInfo, list);
    bool sawFlags = false;
    DWORD flags = 0;
    for (const std::u16string& item : list) {
        const size_t equals = item.find(u'=');
        // Items without an equals sign are skipped, and names not in the field table fall through
        // without effect.
        if (equals == std::u16string::npos) continue;
        const std::u16string name = item.substr(0, equals);
        const std::u16string value = item.substr(equals + 1);
        if (name == u"Flags") {
            // A flag text that is no number counts as no flags set.
            DWORD parsed = 0;
            flags = ParseFlags(value, parsed) ? parsed : 0;
            sawFlags = true;
            continue;
        }
        for (const AccountFieldRow& row : AccountFieldTable)
            if (name == row.name) m_values[row.key] = value;
    }
    // One "Flags=" item sets all five flag keys, to their clear text where the bit is 0. Without
    // such an item the flag keys are left alone, so "no flags stored" stays different from
    // "Flags=0".
    if (sawFlags)
        for (const AccountFlagRow& row : AccountFlagTable)
            m_values[row.key] = (flags & row.bit) ? row.setText : row.clearText;
    // The user's own passwords; a list written before they moved there still
    // reads.
    CUserSecrets secrets(printer);
    // Runs after the list so that a password in the user's store replaces one found in an older
    // list.
    for (const AccountFieldRow& row : AccountFieldTable) {
        std::u16string value;
        if (IsSecretAccountField(row.name) && secrets.ReadText(kAccountInfo, row.name, value))
            m_values[row.key] = value;
    }
    return true;
}

// ---- keyword cache -----------------------------------------------------------------

std::vector<std::u16string> MakeKeywordCache(CDeviceDescription_PlugIn* description,
                                             const FieldEntry* entries, DWORD count) {
    std::vector<std::u16string> list;
    if (description == nullptr || entries == nullptr) return list;
    for (DWORD i = 0; i < count; ++i) {
        // A record without a keyword still adds an item, the encoded empty text, so that item i of
        // the list belongs to entries[i].
        const char* keyword = description->GetRecordValue(entries[i].recordIndex);
        list.push_back(Utf8ToWide(EncodeSecuredValue(keyword ? keyword : "")));
    }
    return list;
}

// ---- CPreservation_PrinterData_PS -------------------------------------------------------

CPreservation_PrinterData_PS::CPreservation_PrinterData_PS()
    : m_portal(std::make_unique<CDevicePortal>()) {}

CPreservation_PrinterData_PS::~CPreservation_PrinterData_PS() {
    m_portal.reset();
    m_captured.clear();
}

bool CPreservation_PrinterData_PS::InitLayout(CDeviceDescription_PlugIn* description,
                                              HANDLE printer, const StoreWords& words,
                                              bool writeBack) {
    BindDescription(description);
    SetPrinterHandle(printer);
    // Migration must come before the deletion, because it may read the very values that
    // DeleteLegacyValues removes, and before the base call, which sets up the current layout. An
    // id that is inconsistent skips the migration, yet the old values are still deleted if full
    // access is granted.
    if (m_description && !IsFeatureDataCacheIdCurrent(printer, m_description->GetSourceHash())) {
        if (IsFeatureDataCacheIdConsistent(printer))
            MigrateFromPrinterData(m_description, printer, words);
        if (HANDLE full = OpenPrinterFullAccess(printer)) {
            DeleteLegacyValues(full, words, 0);
            ClosePrinter(full);
        }
    }
    return CPreservation::InitLayout(description, printer, words, writeBack);
}

bool CPreservation_PrinterData_PS::MigrateFromPrinterData(CDeviceDescription_PlugIn* description,
                                                          HANDLE printer, const StoreWords&) {
    std::vector<std::u16string> keywords;
    // Keyword cache, layout and package describe one another, so the set whose keyword cache is
    // found supplies all three names. A current cache is never combined with an old package.
    const std::u16string* layoutName = &kLayout;
    const std::u16string* packageName = &kPackage;
    if (!GetPrinterDataMultiString(printer, u"", kKeywordCache, keywords)) {
        if (!GetPrinterDataMultiString(printer, u"", kOldKeywordCache, keywords)) return false;
        layoutName = &kOldLayout;
        packageName = &kOldPackage;
    }
    std::vector<BYTE> layout;
    if (!GetPrinterDataBinary(printer, u"", *layoutName, layout)) return false;
    // The old layout has to be rebuilt first, since it supplies the size with which the package is
    // read and the slots through which its values are captured.
    if (!BuildForeignLayout(description, keywords, layout.data(),
                            static_cast<DWORD>(layout.size())))
        return false;
    DWORD size = GetForeignDataSize();
    if (size == 0) return false;
    std::vector<BYTE> old(size);
    if (!ReadScrambledPrinterBlob(kDriverSettings, *packageName, size, old.data())) return false;
    CaptureForeignValues(old.data());
    return true;
}

// The texts are copied into m_captured before the foreign slots are cleared, and wait there for
// CommitMigratedValues.
void CPreservation_PrinterData_PS::CaptureForeignValues(const BYTE* oldArea) {
    CaptureForeignSlots(oldArea, m_captured);
    ClearForeignSlots();
}

// Removes the old names and leaves the "_Ex" values in place. It returns true even when there was
// nothing to delete.
bool CPreservation_PrinterData_PS::DeleteLegacyValues(HANDLE printer, const StoreWords&, int) {
    DeletePrinterDataValue(printer, kDriverSettings, kOldPackage);
    DeletePrinterDataValue(printer, u"", kOldLayout);
    DeletePrinterDataValue(printer, u"", kOldKeywordCache);
    return true;
}

// The captured texts are applied before the package is saved, so the saved area includes them.
// Emptying the map makes a second call do nothing.
void CPreservation_PrinterData_PS::CommitMigratedValues() {
    if (m_captured.empty()) return;
    ApplyCapturedValues(m_captured);
    SavePackage(m_attachedData, m_dataSize);
    m_captured.clear();
}

void CPreservation_PrinterData_PS::WriteKeywordCache(HANDLE printer, const FieldEntry* entries,
                                                     DWORD count) {
    SetPrinterDataMultiString(printer, u"", kKeywordCache,
                              MakeKeywordCache(m_description, entries, count));
}

bool CPreservation_PrinterData_PS::SavePackage(const BYTE* area, DWORD size) {
    return WriteScrambledPrinterBlob(kDriverSettings, kPackage, area, size);
}

// The flag is set before the tests, so a call for another action counts as the one attempt too.
// Slots are marked loaded only after the package was read.
bool CPreservation_PrinterData_PS::MergePackage(LONG action, DWORD size, BYTE* area) {
    m_merged = true;
    if (action != kActionPrinterWide) return false;
    if (!ReadScrambledPrinterBlob(kDriverSettings, kPackage, size, area)) return false;
    SetAllStates(kValueLoaded);
    return true;
}

HRESULT CPreservation_PrinterData_PS::SetOption(BYTE* area, const char* keyword, const char* text) {
    // The package must be merged before the new text is set. A merge on a later call would read
    // the stored area over it.
    if (!m_merged) MergePackage(m_lastLoadAction, m_dataSize, m_attachedData);
    return CPreservation::SetOption(area, keyword, text);
}

HRESULT CPreservation_PrinterData_PS::GetOption(BYTE* area, const char* keyword,
                                                const char** text) {
    if (!m_merged) MergePackage(m_lastLoadAction, m_dataSize, m_attachedData);
    return CPreservation::GetOption(area, keyword, text);
}

// When the default of "PDLKind" is "PS", the account slots are kept at not loaded whatever state
// is asked for. Without that slot `pdl` stays empty and all slots take the given state.
void CPreservation_PrinterData_PS::SetAllStates(ValueState state) {
    std::string pdl;
    if (CFeatureOnDevmode* slot = FindValueSlot("PDLKind")) pdl = slot->GetDefaultOption();
    for (auto& [keyword, slot] : m_slots) {
        if (pdl == "PS" && CDevicePortal::IsAccountKey(Utf8ToWide(keyword)))
            slot->SetState(kValueNotLoaded);
        else
            slot->SetState(state);
    }
}

void CPreservation_PrinterData_PS::MarkAllNotLoaded() {
    CPreservation::MarkAllNotLoaded();
    // Lets the next SetOption or GetOption read the package again.
    m_merged = false;
}

// FormatAccountInfo writes what the portal's map holds at that moment, so values given to
// StoreValue must have arrived before it runs. Other actions end after the base save.
void CPreservation_PrinterData_PS::Save(HANDLE printer, LONG action) {
    CPreservation::Save(printer, action);
    if (action != kActionPrinterWide) return;
    SavePackage(m_attachedData, m_dataSize);
    m_portal->FormatAccountInfo(printer);
}

void CPreservation_PrinterData_PS::Load(HANDLE printer, LONG action, LONG sourceType) {
    // The portal is filled first so that ReadStoredValue finds the stored account values if the
    // base load asks for them.
    if (action == kActionPrinterWide) m_portal->ParseAccountInfo(printer);
    CPreservation::Load(printer, action, sourceType);
}

// Takes account keywords for the printer-wide action. For others the answer is false and nothing
// is kept.
bool CPreservation_PrinterData_PS::StoreValue(LONG action, const std::string& keyword,
                                              const std::string& text) {
    if (action != kActionPrinterWide) return false;
    return m_portal->SetValue(Utf8ToWide(keyword), Utf8ToWide(text));
}

// The portal's map comes first for both actions. On a miss, the printer-wide action reads the
// value from the printer's data and the defaults action takes the default. `text` changes only on
// success.
bool CPreservation_PrinterData_PS::ReadStoredValue(LONG action, const std::string& keyword,
                                                   std::string& text) {
    const std::u16string wide = Utf8ToWide(keyword);
    std::u16string value;
    bool ok = false;
    if (action == kActionPrinterWide)
        ok = m_portal->GetValue(wide, value) || ReadPrinterValue(kDriverSettings, wide, value);
    else if (action == kActionDefaults)
        ok = m_portal->GetValue(wide, value) || GetDefaultValue(wide, value);
    else
        return false;
    if (ok) text = WideToUtf8(value);
    return ok;
}

}  // namespace Zqpf
