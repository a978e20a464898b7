/*
 * Reads and writes single setting values for storage kinds 0 and 2 to 6: in a named setting key,
 * the shared "UserInfo" and "NonDev" sections, the document-property file, or nowhere at all. An
 * action code picks the place, and the UTF-8 text of the callers is turned into UTF-16 on the way.
 * Encrypted "UserInfo" values take a longer path through CUserSecrets and leave a blank in the
 * shared section. The "NonDev" store also caches the user's values in a map, which Load clears and
 * a later lookup fills. Properties such as "SettingName" must be set before a load or save that
 * depends on them.
 */
#include "framework/persistence/preservation_stores.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/persistence/current_user_reg_access.h"
#include "framework/persistence/printer_user_registry.h"
#include "framework/persistence/user_secrets.h"
#include "platform/spooler.h"

namespace Zqpf {

// Pairs each entry with its order text, sorts the pairs and copies the entries back. Texts "20",
// "10", none and "9" come out as none, "10", "20", "9". Without a description the entries keep the
// order they came in.
void CPreservation_Devmode::SortEntries(std::vector<FieldEntry>& entries) {
    CDeviceDescription_PlugIn* description = GetDescription();
    if (description == nullptr) return;
    std::vector<std::pair<std::string_view, FieldEntry>> keyed;
    keyed.reserve(entries.size());
    // The keys are views, not copies, so the texts that GetValue returns must stay in place until
    // the sort below has finished.
    for (const FieldEntry& e : entries) {
        const DxdEntryRef feature(e.recordIndex);
        DxdEntryRef order;
        const char* text = nullptr;
        if (description->FindNth(&feature, &order, "*DMOrder:", 0) == S_OK)
            text = description->GetValue(order);
        keyed.emplace_back(text ? std::string_view(text) : std::string_view(), e);
    }
    // Equal texts keep description order, so that the layout does not
    // depend on the sort's whims.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = keyed[i].second;
}

}  // namespace Zqpf

// ---- shared -------------------------------------------------------------------

namespace Zqpf {

namespace {

const std::u16string kUserInfo = u"UserInfo";
const std::u16string kNonDev = u"NonDev";
// The keyword under which callers know the summary, and also the name of its older text value.
// CPreservation_NonDev switches to the second name when it works on the binary form in printer
// data.
const char16_t kSummary[] = u"SpecialPagesSummary";
const char16_t kSummaryBinary[] = u"SpecialPagesSummary_Ex";

// The settings-name property as the favourite's sub-key; empty without one.
std::u16string NamedSettingKey(const CPreservation& store) {
    std::u16string name;
    // A missing name and an empty one give the same empty key. Callers refuse an empty key before
    // they touch the registry, so no value lands in a key that belongs to no set.
    if (!store.GetProperty(u"SettingName", name) || name.empty()) return {};
    return MakeFavoriteKeyName(name);
}

// Callers pass the read call itself as ok and its output as wide. This works because wide is a
// reference: it is looked at in the body, after the read has filled it, whatever order the
// arguments are evaluated in. On false, text keeps its old content.
bool ToUtf8(bool ok, const std::u16string& wide, std::string& text) {
    if (ok) text = WideToUtf8(wide);
    return ok;
}

}  // namespace

// The rights of a printer handle are fixed when it is opened, so more access takes a second
// handle. The printer's name is read through the given handle and used to open the printer anew.
HANDLE OpenPrinterFullAccess(HANDLE printer) {
    DWORD needed = 0;
    // This call is expected to fail: without a buffer it just reports the size needed. If it
    // reports nothing, needed stays 0 and the check below ends the method.
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_4W)) return nullptr;
    // The buffer is larger than the structure, because the strings its pointers lead to lie in the
    // same block. It must outlive info.
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 4, buffer.data(), needed, &needed)) return nullptr;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    if (info->pPrinterName == nullptr) return nullptr;
    // OpenPrinterW takes a writable name, so it gets a string of its own instead of the one in the
    // const structure.
    std::u16string name = info->pPrinterName;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE full = nullptr;
    if (!OpenPrinterW(name.data(), &full, &defaults)) return nullptr;
    return full;
}

// ---- kind 0 -------------------------------------------------------------------

namespace {
// CPrinterDriverSettings::CarryProperties hands these two values from the kind 0 store to the
// "NonDev" store, where they steer its work. They are no part of a named set, so neither saving
// nor loading a set touches them.
bool IsNamedSettingKeyword(const std::string& keyword) {
    return keyword != "DocPropFileName" && keyword != "PrinterPreference";
}
}  // namespace

bool CPreservation_Devmode::StoreValue(LONG action, const std::string& keyword,
                                       const std::string& text) {
    // Other actions get false, since the value then lives in the DEVMODE block. With "SettingName"
    // set to "Draft", the keyword becomes a value name in the key that MakeFavoriteKeyName gives
    // for "Draft".
    if (action != kActionNamedSetting || !IsNamedSettingKeyword(keyword)) return false;
    const std::u16string key = NamedSettingKey(*this);
    if (key.empty()) return false;
    return WriteUserValue(key, Utf8ToWide(keyword), Utf8ToWide(text));
}

bool CPreservation_Devmode::ReadStoredValue(LONG action, const std::string& keyword,
                                            std::string& text) {
    // The same gate as in StoreValue: a keyword kept out of a set on saving is not looked for
    // there on loading.
    if (action != kActionNamedSetting || !IsNamedSettingKeyword(keyword)) return false;
    const std::u16string key = NamedSettingKey(*this);
    if (key.empty()) return false;
    std::u16string wide;
    return ToUtf8(ReadUserValueOrDefault(key, Utf8ToWide(keyword), wide), wide, text);
}

// ---- kind 2 -------------------------------------------------------------------

// Kinds 2 to 4 write their values to "UserInfo" alike: the printer's copy or
// the user's.
namespace {

// The place of a "UserInfo" secret in the user's sealed store.
std::u16string SecretPlace(LONG action) {
    // An action other than the printer-wide one counts as the user's, so callers settle on one of
    // the two first. The prefix keeps a printer-wide and a per-user secret of the same keyword
    // apart.
    return action == kActionPrinterWide ? u"printer|UserInfo" : u"user|UserInfo";
}

// Writing through a volatile pointer keeps the compiler from dropping the zeros as writes that
// nobody reads again. The clear comes last because the loop needs the old length.
void WipeWide(std::u16string& text) {
    volatile char16_t* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

void WipeNarrow(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

// FindValueSlot decides the path. A keyword without a slot, or with one that is not encrypted, is
// written as it comes. For an encrypted slot, text is expected in its encoded form and is decoded
// before it is sealed.
bool CPreservation::StoreUserInfoValue(LONG action, const std::string& keyword,
                                       const std::string& text) {
    if (action != kActionPrinterWide && action != kActionPerUser) return false;
    const std::u16string wide = Utf8ToWide(keyword);
    auto write = [&](const std::u16string& value) {
        return action == kActionPrinterWide ? WritePrinterValue(kUserInfo, wide, value)
                                            : WriteUserValue(kUserInfo, wide, value);
    };
    const CFeatureOnDevmode* slot = FindValueSlot(keyword);
    if (slot == nullptr || !slot->IsEncrypted()) return write(Utf8ToWide(text));
    // A secret is sealed in the user's own store; the machine's database,
    // which every user of the machine can read, keeps a blank in its place.
    // A value that cannot be sealed is not stored at all.
    std::string plain = DecodeSecuredValue(text);
    // An empty result from a text that was not empty means that decoding failed. An empty text
    // passes, so a secret can be set to nothing.
    if (plain.empty() && !text.empty()) return false;
    std::u16string value = Utf8ToWide(plain);
    WipeNarrow(plain);
    const bool kept = CUserSecrets(m_printer).KeepText(SecretPlace(action), wide, value);
    WipeWide(value);
    // The blank is written only once the secret is sealed. If sealing fails, the shared value
    // stays as it was and the caller gets false.
    return kept && write(u"");
}

// A per-user read of a secret tries the user's sealed value, the user's shared value, the
// printer-wide sealed value, the printer-wide shared value and then the default. Older shared
// values met on the way are moved, so this read can also write.
bool CPreservation::ReadUserInfoValue(LONG action, const std::u16string& keyword,
                                      std::u16string& value) {
    const CFeatureOnDevmode* slot = FindValueSlot(WideToUtf8(keyword));
    if (slot == nullptr || !slot->IsEncrypted())
        return action == kActionPrinterWide ? ReadPrinterValue(kUserInfo, keyword, value)
                                            : ReadUserValue(kUserInfo, keyword, value);
    // The stored form the callers decode.
    auto answer = [&](std::u16string& plain) {
        std::string narrow = WideToUtf8(plain);
        value = Utf8ToWide(EncodeSecuredValue(narrow));
        // An empty encoding of a text that is not empty counts as a failure, while an empty secret
        // is a valid answer.
        const bool ok = narrow.empty() || !value.empty();
        WipeNarrow(narrow);
        WipeWide(plain);
        return ok;
    };
    CUserSecrets secrets(m_printer);
    // The user's own value, then the printer-wide one, as the shared places
    // are read.
    std::vector<LONG> places{kActionPrinterWide};
    // Put in front, so that the user's place is searched before the printer-wide one. A
    // printer-wide read does not look at the user's place.
    if (action == kActionPerUser) places.insert(places.begin(), kActionPerUser);
    for (LONG place : places) {
        std::u16string plain;
        // The sealed store has to be asked first: StoreUserInfoValue leaves a blank in the shared
        // section, and the check for a blank further down would take it for the value.
        if (secrets.ReadText(SecretPlace(place), keyword, plain)) return answer(plain);
        // A value kept before secrets were sealed (scrambled in the shared
        // place) moves to the user's store once and is blanked there; one
        // that no longer reads is dropped.
        std::u16string old;
        const bool found = place == kActionPerUser
                               ? ReadPrinterUserString(m_printer, kUserInfo, keyword, old)
                               : GetPrinterDataString(m_printer, kUserInfo, keyword, old);
        if (!found) continue;
        // A blank there is the value (an empty one, or one sealed in a store
        // that is gone).
        if (old.empty()) {
            // The search ends here, so a blank in the user's place hides both the printer-wide
            // value and the default.
            value.clear();
            return true;
        }
        std::string decoded = DecodeSecuredValue(WideToUtf8(old));
        WipeWide(old);
        plain = Utf8ToWide(decoded);
        WipeNarrow(decoded);
        // If sealing fails, moved is false while plain still holds the value. The older form then
        // stays where it is, the value is answered all the same, and the next read tries the move
        // again.
        const bool moved = !plain.empty() && secrets.KeepText(SecretPlace(place), keyword, plain);
        if (moved || plain.empty()) {
            const bool blanked = place == kActionPerUser
                                     ? WriteUserValue(kUserInfo, keyword, u"")
                                     : WritePrinterValue(kUserInfo, keyword, u"");
            // Just the keyword goes to the log, not the value.
            if (plain.empty() || !blanked)
                CLog() << "UserInfo " << WideToUtf8(keyword)
                       << (plain.empty() ? ": a stored secret that no longer reads was dropped"
                                         : ": the older stored form could not be blanked");
        }
        // plain is empty here when the old text could not be decoded. The loop then goes on to the
        // next place and, after the last one, to the default.
        if (!plain.empty()) return answer(plain);
    }
    return GetDefaultValue(keyword, value);
}

bool CPreservation_UserInfo_DocProp::StoreValue(LONG action, const std::string& keyword,
                                                const std::string& text) {
    return StoreUserInfoValue(action, keyword, text);
}

bool CPreservation_UserInfo_DocProp::ReadStoredValue(LONG action, const std::string& keyword,
                                                     std::string& text) {
    const std::u16string wide = Utf8ToWide(keyword);
    std::u16string value;
    if (action == kActionDefaults) return ToUtf8(GetDefaultValue(wide, value), value, text);
    if (action != kActionPrinterWide && action != kActionPerUser) return false;
    if (keyword == "MailNotify" && IsOlderModelClass(GetModelIdClass())) {
        // Older versions kept this value in "NonDev".
        bool found = false;
        if (action == kActionPerUser)
            found = ReadPrinterUserString(m_printer, kUserInfo, wide, value) ||
                    ReadPrinterUserString(m_printer, kNonDev, wide, value);
        // found stands first in the chain, so that a hit in the user's places stops the
        // printer-wide reads, which could otherwise overwrite value.
        found = found || GetPrinterDataString(m_printer, kUserInfo, wide, value) ||
                GetPrinterDataString(m_printer, kNonDev, wide, value);
        if (!found) found = GetDefaultValue(wide, value);
        return ToUtf8(found, value, text);
    }
    return ToUtf8(ReadUserInfoValue(action, wide, value), value, text);
}

// ---- kinds 3 and 4 -------------------------------------------------------------

bool CPreservation_UserInfo_UserOnly::StoreValue(LONG action, const std::string& keyword,
                                                 const std::string& text) {
    return StoreUserInfoValue(action, keyword, text);
}

bool CPreservation_UserInfo_UserOnly::ReadStoredValue(LONG action, const std::string& keyword,
                                                      std::string& text) {
    const std::u16string wide = Utf8ToWide(keyword);
    std::u16string value;
    // A printer-wide read is refused although StoreValue accepts a printer-wide write. For a
    // secret, the per-user read can still reach the printer-wide value through the fallback in
    // ReadUserInfoValue.
    if (action == kActionPerUser)
        return ToUtf8(ReadUserInfoValue(action, wide, value), value, text);
    if (action == kActionDefaults) return ToUtf8(GetDefaultValue(wide, value), value, text);
    return false;
}

// ---- kind 5 -------------------------------------------------------------------

CPreservation_NonDev::~CPreservation_NonDev() { m_userValues.clear(); }

// The description and the handle are set before the base class does its own work, because the move
// of the older summary needs both. The move depends on a stale cache id, which
// CPrinterDriverSettings::InitializeStores renews only after every store has been through here.
bool CPreservation_NonDev::InitLayout(CDeviceDescription_PlugIn* description, HANDLE printer,
                                      const StoreWords& words, bool writeBack) {
    BindDescription(description);
    SetPrinterHandle(printer);
    if (m_description && !IsFeatureDataCacheIdCurrent(printer, m_description->GetSourceHash())) {
        // Older versions kept the summary as text; it moves to its binary
        // value once.
        DWORD size = 0;
        // Asks for the size alone. If the binary value is missing, size stays 0; a value already
        // there is not overwritten by the older text.
        GetPrinterDataBinaryBuffer(printer, kNonDev, kSummaryBinary, size, nullptr);
        std::u16string text;
        // Goes through this class's own WritePrinterValue, which turns the hex text into bytes and
        // stores them under the binary name.
        if (size == 0 && GetPrinterDataString(printer, kNonDev, kSummary, text))
            WritePrinterValue(kNonDev, kSummary, text);
        if (HANDLE full = OpenPrinterFullAccess(printer)) {
            DeletePrinterDataValue(full, kNonDev, kSummary);
            ClosePrinter(full);
        }
    }
    return CPreservation::InitLayout(description, printer, words, writeBack);
}

void CPreservation_NonDev::Load(HANDLE printer, LONG action, LONG sourceType) {
    // Drops what an earlier load cached, so that ReadUserValue reads the user's key afresh.
    m_userValues.clear();
    if (sourceType == kSourceDocPropFileOnly) {
        // Marking comes before the base load, so that it cannot undo the state of values which
        // that load finds in the file.
        MarkAllNotLoaded();
        SetLoadMark(kValueNotLoaded);
    }
    CPreservation::Load(printer, action, sourceType);
}

void CPreservation_NonDev::Save(HANDLE printer, LONG action) {
    if (action != kActionDocPropFile) {
        CPreservation::Save(printer, action);
        return;
    }
    // Between these two calls each StoreValue adds to one batch through WriteDocPropFile, and the
    // flush then writes the file. A way out of the method in between would leave the batch
    // unwritten.
    BeginDocPropBatch();
    CPreservation::Save(printer, action);
    FlushDocPropFile();
}

bool CPreservation_NonDev::StoreValue(LONG action, const std::string& keyword,
                                      const std::string& text) {
    const std::u16string wide = Utf8ToWide(keyword);
    const std::u16string value = Utf8ToWide(text);
    switch (action) {
        case kActionPrinterWide:
            return WritePrinterValue(kNonDev, wide, value);
        case kActionPerUser:
            return WriteUserValue(kNonDev, wide, value);
        case kActionNamedSetting: {
            // Without a setting name there is no key, and the value is reported as not stored.
            const std::u16string key = NamedSettingKey(*this);
            return !key.empty() && WriteUserValue(key, wide, value);
        }
        case kActionDocPropFile:
            return WriteDocPropFile(kNonDev, wide, value);
        default:
            return false;
    }
}

bool CPreservation_NonDev::ReadStoredValue(LONG action, const std::string& keyword,
                                           std::string& text) {
    const std::u16string wide = Utf8ToWide(keyword);
    std::u16string value;
    bool ok = false;
    switch (action) {
        case kActionPrinterWide:
            ok = ReadPrinterValue(kNonDev, wide, value);
            break;
        case kActionPerUser:
            ok = ReadUserValue(kNonDev, wide, value);
            break;
        case kActionNamedSetting: {
            const std::u16string key = NamedSettingKey(*this);
            ok = !key.empty() && ReadUserValueOrDefault(key, wide, value);
            break;
        }
        case kActionDocPropFile:
            ok = ReadDocPropValue(kNonDev, wide, value);
            break;
        case kActionDefaults:
            ok = GetDefaultValue(wide, value);
            break;
        default:
            // Leaves at once, so text is not touched for an unknown action. kActionDefaults is
            // known here but not in StoreValue, as defaults can be read but not written.
            return false;
    }
    return ToUtf8(ok, value, text);
}

bool CPreservation_NonDev::ReadUserValue(const std::u16string& section,
                                         const std::u16string& keyword, std::u16string& text) {
    std::u16string preference;
    // The comparison is exact: "true" or a missing property sends the read to the printer-wide
    // value. CarryProperties sets this property before a load, not before a save.
    if (!GetProperty(u"PrinterPreference", preference) || preference != u"True")
        return ReadPrinterValue(section, keyword, text);
    // The map is filled at the first lookup. While the user's key holds no values the map stays
    // empty, and each lookup tries again.
    if (m_userValues.empty()) LoadUserValueMap();
    auto it = m_userValues.find(keyword);
    if (it != m_userValues.end()) {
        text = it->second;
        return true;
    }
    // The fallback works per keyword: one missing from the user's key takes its printer-wide value
    // while its neighbours keep the user's.
    return ReadPrinterValue(section, keyword, text);
}

bool CPreservation_NonDev::LoadUserValueMap() {
    std::u16string path;
    // On failure the map stays empty, and ReadUserValue falls back to the printer-wide value.
    if (!GetPrinterUserKeyPath(m_printer, path)) return false;
    CCurrentUserRegAccess key(path + u"\\" + kNonDev);
    key.EnumValues(m_userValues);
    return true;
}

bool CPreservation_NonDev::ReadPrinterValue(const std::u16string& section,
                                            const std::u16string& keyword, std::u16string& text) {
    if (keyword == kSummary) {
        std::vector<BYTE> bytes;
        // A missing or empty binary value is no error: the read goes on below under the text name.
        if (GetPrinterDataBinary(m_printer, section, kSummaryBinary, bytes) && !bytes.empty()) {
            text = Utf8ToWide(BytesToHexText(bytes.data(), static_cast<DWORD>(bytes.size())));
            return true;
        }
    }
    return CPreservation::ReadPrinterValue(section, keyword, text);
}

bool CPreservation_NonDev::WritePrinterValue(const std::u16string& section,
                                             const std::u16string& keyword,
                                             const std::u16string& text) {
    // Every keyword but the summary is stored as a plain string.
    if (keyword != kSummary) return SetPrinterDataString(m_printer, section, keyword, text);
    const std::string hex = WideToUtf8(text);
    DWORD size = 0;
    // With no buffer, E_OUTOFMEMORY is the expected answer and size receives the byte count:
    // "0A1F" needs 2 bytes. Another result, or a count of 0, means there is nothing to store, and
    // the old value stays.
    if (HexTextToBytes(hex, nullptr, &size) != E_OUTOFMEMORY || size == 0) return false;
    std::vector<BYTE> bytes(size, 0);
    if (HexTextToBytes(hex, bytes.data(), &size) != S_OK) return false;
    return SetPrinterDataBinary(m_printer, section, kSummaryBinary, bytes.data(), size);
}

// ---- kind 6 -------------------------------------------------------------------

bool CPreservation_Temp::StoreValue(LONG action, const std::string&, const std::string&) {
    // Claims success without writing anything; the value stays in the store's memory.
    return action == kActionPrinterWide;
}

bool CPreservation_Temp::ReadStoredValue(LONG action, const std::string& keyword,
                                         std::string& text) {
    // Under kActionNone a value gets its default; other actions find nothing here.
    if (action != kActionNone) return false;
    std::u16string value;
    return ToUtf8(GetDefaultValue(Utf8ToWide(keyword), value), value, text);
}

}  // namespace Zqpf
