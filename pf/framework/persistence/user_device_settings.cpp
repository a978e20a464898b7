/*
 * Keeps one group of settings, device communication or device options, as a whole scrambled data
 * area in two places: the printer's data and a per-user copy. InitLayout runs first and captures
 * values stored under an older layout; CommitMigratedValues later puts them into the current area
 * and saves them. Load compares the time stamps of the two copies to choose the one to trust, but
 * the area itself is read on the first GetOption or SetOption after it was marked not loaded. Save
 * writes the area back with the time of the last successful change.
 */
#include "framework/persistence/user_device_settings.h"

#include <chrono>
#include <ctime>

#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/persistence/account_info.h"
#include "framework/persistence/current_user_reg_access.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/spooler.h"

namespace Zqpf {

// Starts of the keywords that end in a tray number; ReadPrinterSetting may renumber these for
// older models.
const char* const TrayPrefixList[6] = {"PaperColor_Tray", "PaperDirection_Tray", "PaperLength_Tray",
                                       "PaperSize_Tray",  "PaperType_Tray",      "PaperWidth_Tray"};

namespace {

// Column numbers of kNames, so the order here and there must stay the same. The names without
// "_Ex" are the older ones: they are read when migrating and then deleted, and new data goes under
// the "_Ex" names.
enum NameIndex {
    kKindName,
    kPackageName,
    kLayoutName,
    kKeywordCacheName,
    kOldPackageName,
    kOldLayoutName,
    kOldKeywordCacheName,
    kNameCount,
};

// Row 0 is device communication and row 1 device options, chosen by m_deviceOptions.
const std::u16string kNames[2][kNameCount] = {
    {u"DeviceCommunication", u"PackageData_DeviceCommunication_Ex",
     u"FeatureDataCache_UserDeviceCommunication_Ex", u"DeviceCommunicationFeatureKeywordCache_Ex",
     u"PackageData_DeviceCommunication", u"FeatureDataCache_UserDeviceCommunication",
     u"DeviceCommunicationFeatureKeywordCache"},
    {u"DeviceOptions", u"PackageData_DeviceOptions_Ex", u"FeatureDataCache_UserDeviceOptions_Ex",
     u"DeviceOptionsFeatureKeywordCache_Ex", u"PackageData_DeviceOptions",
     u"FeatureDataCache_UserDeviceOptions", u"DeviceOptionsFeatureKeywordCache"},
};

const std::u16string kDriverSettings = u"DriverSettings";
const std::u16string kUpdateTime = u"UpdateTime";
// Holds the description's source hash as four bytes, lowest first; a different hash means the
// stored layout was made from another description.
const std::u16string kCacheId = u"FeatureDataCache_ID";

// A time of all zeros stands for a missing stamp, which is what ReadUpdateTimes returns for a
// value that is absent or has the wrong size.
bool IsZero(const SYSTEMTIME& t) {
    return t.wYear == 0 && t.wMonth == 0 && t.wDayOfWeek == 0 && t.wDay == 0 && t.wHour == 0 &&
           t.wMinute == 0 && t.wSecond == 0 && t.wMilliseconds == 0;
}

// Writes the eight words lowest byte first, whatever the host's byte order: the year 2024 (0x07E8)
// becomes E8 07. FromBytes reads the same order.
void ToBytes(const SYSTEMTIME& t, BYTE (&bytes)[16]) {
    const WORD words[8] = {t.wYear, t.wMonth,  t.wDayOfWeek, t.wDay,
                           t.wHour, t.wMinute, t.wSecond,    t.wMilliseconds};
    for (int i = 0; i < 8; ++i) {
        bytes[2 * i] = static_cast<BYTE>(words[i]);
        bytes[2 * i + 1] = static_cast<BYTE>(words[i] >> 8);
    }
}

SYSTEMTIME FromBytes(const std::vector<BYTE>& bytes) {
    SYSTEMTIME t{};
    if (bytes.size() != 16) return t;  // anything else counts as missing
    WORD w[8];
    for (int i = 0; i < 8; ++i) w[i] = static_cast<WORD>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    t = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
    return t;
}

bool HasTrayPrefix(const std::string& keyword) {
    // rfind with position 0 can match only at the start, which makes this a plain prefix test.
    for (const char* prefix : TrayPrefixList)
        if (keyword.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

SYSTEMTIME CurrentUtcSystemTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Both parts come from the same reading of the clock, so the milliseconds belong to the second
    // converted below.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // The reentrant form fills the caller's tm instead of a static buffer shared between threads.
    gmtime_r(&seconds, &tm);
    SYSTEMTIME t{};
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
    // from 1: 124 and 0 become 2024 and 1.
    t.wYear = static_cast<WORD>(tm.tm_year + 1900);
    t.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    t.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    t.wDay = static_cast<WORD>(tm.tm_mday);
    t.wHour = static_cast<WORD>(tm.tm_hour);
    t.wMinute = static_cast<WORD>(tm.tm_min);
    t.wSecond = static_cast<WORD>(tm.tm_sec);
    t.wMilliseconds = static_cast<WORD>(ms);
    return t;
}

// Returns -1, 0 or 1. The fields run from year to millisecond and the first difference decides, so
// 10:59:59 is before 11:00:00 of the same day.
int CompareSystemTimes(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    // As points in time: the day of the week plays no part.
    const WORD x[7] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds};
    const WORD y[7] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond, b.wMilliseconds};
    for (int i = 0; i < 7; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

// The path joins the common section and the group's name, such as DriverSettings\DeviceOptions. It
// serves both printer data and the user's registry, but on the printer side the layout and the
// keyword list lie in the root section.
CPreservation_UserDriverSettings::CPreservation_UserDriverSettings(bool deviceOptions)
    : m_deviceOptions(deviceOptions),
      m_storePath(kDriverSettings + u"\\" + kNames[deviceOptions ? 1 : 0][kKindName]) {}

CPreservation_UserDriverSettings::~CPreservation_UserDriverSettings() {
    m_capturedPrinter.clear();
    m_capturedUser.clear();
}

const std::u16string& CPreservation_UserDriverSettings::Name(int which) const {
    return kNames[m_deviceOptions ? 1 : 0][which];
}

// Brings over old values before the base class sets up the current layout, since they can only be
// read through the layout they were stored with. Printer data and the user's copy are checked
// separately, as each may date from a different description.
bool CPreservation_UserDriverSettings::InitLayout(CDeviceDescription_PlugIn* description,
                                                  HANDLE printer, const StoreWords& words,
                                                  bool writeBack) {
    // Bound ahead of the base call because the migration below already needs m_description.
    BindDescription(description);
    SetPrinterHandle(printer);
    if (m_description) {
        const DWORD hash = m_description->GetSourceHash();
        if (!IsFeatureDataCacheIdCurrent(printer, hash)) {
            if (IsFeatureDataCacheIdConsistent(printer))
                MigratePackageData(m_description, printer, words, 0);
            // Deleting from printer data goes through a handle with full access; if none can be
            // had, the old values simply stay.
            if (HANDLE full = OpenPrinterFullAccess(printer)) {
                DeleteLegacyValues(full, words, 0);
                ClosePrinter(full);
            }
        }
        if (IsUserLayoutStale(printer, hash)) {
            MigratePackageData(m_description, printer, words, 1);
            // This also removes the user's layout id, so the next WriteUserPackage finds it
            // missing and copies the current layout over.
            DeleteLegacyValues(printer, words, 1);
        }
    }
    return CPreservation::InitLayout(description, printer, words, writeBack);
}

// A missing or short id counts as not stale here: without it there is no sign of an older user
// layout to carry over. IsUserLayoutStaleOrMissing answers the other way.
bool CPreservation_UserDriverSettings::IsUserLayoutStale(HANDLE printer, DWORD hash) {
    std::vector<BYTE> id;
    if (!ReadPrinterUserBlob(printer, m_storePath, kCacheId, id) || id.size() < 4) return false;
    const DWORD stored = static_cast<DWORD>(id[0]) | (static_cast<DWORD>(id[1]) << 8) |
                         (static_cast<DWORD>(id[2]) << 16) | (static_cast<DWORD>(id[3]) << 24);
    return stored != hash;
}

// Captures the values of an older area as text; `source` is 0 for printer data and 1 for the
// user's copy. Nothing is written here: the values wait until CommitMigratedValues. False means
// that some piece was missing or did not fit, and then nothing new is captured.
bool CPreservation_UserDriverSettings::MigratePackageData(CDeviceDescription_PlugIn* description,
                                                          HANDLE printer, const StoreWords&,
                                                          int source) {
    std::vector<std::u16string> keywords;
    std::vector<BYTE> layout;
    // Remembers which generation of names answered, because the package has to be read under the
    // same one: an area makes sense only with its own layout.
    bool current = ReadLayoutAndKeywords(printer, Name(kLayoutName), Name(kKeywordCacheName),
                                         source, keywords, layout);
    if (!current && !ReadLayoutAndKeywords(printer, Name(kOldLayoutName),
                                           Name(kOldKeywordCacheName), source, keywords, layout))
        return false;
    if (layout.empty()) return false;
    if (!BuildForeignLayout(description, keywords, layout.data(),
                            static_cast<DWORD>(layout.size())))
        return false;
    const DWORD size = GetForeignDataSize();
    if (size == 0) return false;
    std::vector<BYTE> old(size);
    if (!ReadPackageData(printer, current ? Name(kPackageName) : Name(kOldPackageName), source,
                         size, old.data()))
        return false;
    CaptureForeignValues(source, old.data());
    return true;
}

// The result depends on the keyword list alone. The layout may come back empty, which
// MigratePackageData checks for itself.
bool CPreservation_UserDriverSettings::ReadLayoutAndKeywords(
    HANDLE printer, const std::u16string& layoutName, const std::u16string& keywordCacheName,
    int source, std::vector<std::u16string>& keywords, std::vector<BYTE>& layout) {
    layout.clear();
    if (source == 1) {
        if (!ReadPrinterUserMultiString(printer, m_storePath, keywordCacheName, keywords))
            return false;
        ReadPrinterUserBlob(printer, m_storePath, layoutName, layout);
        return true;
    }
    if (!GetPrinterDataMultiString(printer, u"", keywordCacheName, keywords)) return false;
    GetPrinterDataBinary(printer, u"", layoutName, layout);
    return true;
}

// Fills the buffer only from a stored area of exactly `size` bytes. The user's copy is unscrambled
// and given its secrets back in the same order as ReadScrambledPrinterBlob does for printer data.
bool CPreservation_UserDriverSettings::ReadPackageData(HANDLE printer, const std::u16string& name,
                                                       int source, DWORD size, BYTE* buffer) {
    if (source == 0) {
        DWORD expected = size;
        return ReadScrambledPrinterBlob(m_storePath, name, expected, buffer);
    }
    std::vector<BYTE> stored;
    if (!ReadPrinterUserBlob(printer, m_storePath, name, stored) || stored.size() != size)
        return false;
    for (DWORD i = 0; i < size; ++i) buffer[i] = stored[i] ^ kPackageScrambleKey;
    // This place name must match the one WriteUserPackage builds, or the kept secrets are not
    // found.
    RestoreSecrets(buffer, size, u"user|" + m_storePath + u"\\" + name);
    return true;
}

// The foreign slots are needed only while the old area is read; clearing them keeps one source's
// layout out of the next.
void CPreservation_UserDriverSettings::CaptureForeignValues(int source, const BYTE* oldArea) {
    CaptureForeignSlots(oldArea, source == 0 ? m_capturedPrinter : m_capturedUser);
    ClearForeignSlots();
}

// Deletes the old names only; values under the current names stay in place. Target 0 is printer
// data, anything else the user's registry.
bool CPreservation_UserDriverSettings::DeleteLegacyValues(HANDLE printer, const StoreWords&,
                                                          int target) {
    if (target == 0) {
        DeletePrinterDataValue(printer, m_storePath, Name(kOldPackageName));
        DeletePrinterDataValue(printer, u"", Name(kOldLayoutName));
        DeletePrinterDataValue(printer, u"", Name(kOldKeywordCacheName));
    } else {
        DeletePrinterUserValue(printer, m_storePath, Name(kOldPackageName));
        DeletePrinterUserValue(printer, m_storePath, Name(kOldKeywordCacheName));
        DeletePrinterUserValue(printer, m_storePath, Name(kOldLayoutName));
        DeletePrinterUserValue(printer, m_storePath, kCacheId);
    }
    return true;
}

// Needs the current slots and data area, so it belongs after InitLayout. The printer's values are
// applied and saved first and the user's second, so when both were captured the area ends up with
// the user's. The second round does not mix with the first where a default exists, because
// ApplyCapturedValues resets slots without a captured value to it.
void CPreservation_UserDriverSettings::CommitMigratedValues() {
    if (!m_capturedPrinter.empty()) {
        ApplyCapturedValues(m_capturedPrinter);
        SavePackage(kActionPrinterWide, m_attachedData, m_dataSize);
        m_capturedPrinter.clear();
    }
    if (!m_capturedUser.empty()) {
        ApplyCapturedValues(m_capturedUser);
        SavePackage(kActionPerUser, m_attachedData, m_dataSize);
        m_capturedUser.clear();
    }
}

// The list must keep the order of the entries: BuildForeignLayout later pairs keyword i with row i
// and refuses a list of another length.
void CPreservation_UserDriverSettings::WriteKeywordCache(HANDLE printer, const FieldEntry* entries,
                                                         DWORD count) {
    SetPrinterDataMultiString(printer, u"", Name(kKeywordCacheName),
                              MakeKeywordCache(m_description, entries, count));
}

// The source type must be one of the three printer-level ones, and no earlier write on this handle
// may have failed.
bool CPreservation_UserDriverSettings::MayWritePrinterCopy() const {
    const LONG source = GetSourceType();
    return m_mayWritePrinterCopy &&
           (source == kSourcePrinterProperties || source == kSourcePrinterInitialisation ||
            source == kSourceDriverUpgrade);
}

// For driver settings the printer copy is an extra: its failure only stops further attempts, and
// the result is that of the user's copy.
bool CPreservation_UserDriverSettings::SavePackage(LONG action, const BYTE* area, DWORD size) {
    switch (action) {
        case kActionPrinterWide:
            return WriteScrambledPrinterBlob(m_storePath, Name(kPackageName), area, size);
        case kActionPerUser:
            return WriteUserPackage(m_storePath, Name(kPackageName), area, size);
        case kActionDriverSettings:
            if (MayWritePrinterCopy() &&
                !WriteScrambledPrinterBlob(m_storePath, Name(kPackageName), area, size))
                m_mayWritePrinterCopy = false;  // not again on this handle
            return WriteUserPackage(m_storePath, Name(kPackageName), area, size);
        default:
            return false;
    }
}

// Stores the per-user copy with its secrets taken out and the rest scrambled. False with nothing
// written when the area is empty or its secrets could not be kept.
bool CPreservation_UserDriverSettings::WriteUserPackage(const std::u16string& path,
                                                        const std::u16string& name,
                                                        const BYTE* area, DWORD size) {
    if (size == 0 || area == nullptr) return false;
    // The per-user copies live in the machine's database, which every
    // account of the host can read.
    std::vector<BYTE> scrambled = SharedCopy(area, size, u"user|" + path + u"\\" + name);
    if (scrambled.empty()) return false;
    for (BYTE& b : scrambled) b ^= kPackageScrambleKey;
    const bool ok = WritePrinterUserBinary(m_printer, path, name, scrambled.data(), size);
    // The user's copy needs its own layout beside it: once the description changes,
    // MigratePackageData can read this area only through the layout, keywords and id stored with
    // it.
    if (m_description && IsUserLayoutStaleOrMissing(path)) CopyLayoutToUser(path);
    return ok;
}

// A missing id counts as stale, so a first write brings the layout along. m_description must be
// set, which the caller tests first.
bool CPreservation_UserDriverSettings::IsUserLayoutStaleOrMissing(const std::u16string& path) {
    std::vector<BYTE> id;
    if (!ReadPrinterUserBlob(m_printer, path, kCacheId, id) || id.size() < 4) return true;
    const DWORD stored = static_cast<DWORD>(id[0]) | (static_cast<DWORD>(id[1]) << 8) |
                         (static_cast<DWORD>(id[2]) << 16) | (static_cast<DWORD>(id[3]) << 24);
    return stored != m_description->GetSourceHash();
}

// Copies the id, the keyword list and the layout from printer data; a piece that is absent there
// is passed over.
void CPreservation_UserDriverSettings::CopyLayoutToUser(const std::u16string& path) {
    std::vector<BYTE> bytes;
    if (GetPrinterDataBinary(m_printer, u"", kCacheId, bytes))
        WritePrinterUserBlob(m_printer, path, kCacheId, bytes);
    std::vector<std::u16string> keywords;
    if (GetPrinterDataMultiString(m_printer, u"", Name(kKeywordCacheName), keywords))
        WritePrinterUserMultiString(m_printer, path, Name(kKeywordCacheName), keywords);
    if (GetPrinterDataBinary(m_printer, u"", Name(kLayoutName), bytes))
        WritePrinterUserBlob(m_printer, path, Name(kLayoutName), bytes);
}

// The user's copy is tried only when its stamp is newer. If it is missing or of another size, the
// printer's copy is used instead.
bool CPreservation_UserDriverSettings::ReadUserOrPrinterPackage(DWORD size, BYTE* area) {
    if (m_userCopyNewer && ReadPackageData(m_printer, Name(kPackageName), 1, size, area))
        return true;
    DWORD expected = size;
    return ReadScrambledPrinterBlob(m_storePath, Name(kPackageName), expected, area);
}

// Fills the area for printer-wide or driver settings; other actions read nothing and return false.
// The slots are marked as loaded only after a successful read.
bool CPreservation_UserDriverSettings::MergePackage(LONG action, DWORD size, BYTE* area) {
    // Once per load, as for the printer driver settings: a value set after a
    // failed merge is never overwritten by a later one.
    m_merged = true;
    if (area == nullptr || size == 0) return false;
    bool ok = false;
    if (action == kActionPrinterWide) {
        DWORD expected = size;
        ok = ReadScrambledPrinterBlob(m_storePath, Name(kPackageName), expected, area);
    } else if (action == kActionDriverSettings) {
        ok = ReadUserOrPrinterPackage(size, area);
    }
    if (ok) SetAllStates(kValueLoaded);
    return ok;
}

// The package is read on first use rather than in Load. It goes into m_attachedData, whichever
// area the caller passes.
HRESULT CPreservation_UserDriverSettings::GetOption(BYTE* area, const char* keyword,
                                                    const char** text) {
    if (!m_merged) MergePackage(m_lastLoadAction, m_dataSize, m_attachedData);
    return CPreservation::GetOption(area, keyword, text);
}

HRESULT CPreservation_UserDriverSettings::SetOption(BYTE* area, const char* keyword,
                                                    const char* text) {
    // The package must be in place before the value is set, or a later merge would overwrite the
    // new value with the stored one.
    if (!m_merged) MergePackage(m_lastLoadAction, m_dataSize, m_attachedData);
    const HRESULT hr = CPreservation::SetOption(area, keyword, text);
    // The stamp moves only on success. WriteUpdateTime stores it and a later Load compares it, so
    // it decides which copy wins.
    if (hr == S_OK) m_updateTime = CurrentUtcSystemTime();
    return hr;
}

void CPreservation_UserDriverSettings::MarkAllNotLoaded() {
    CPreservation::MarkAllNotLoaded();
    // Lets the next GetOption or SetOption read the package again.
    m_merged = false;
}

// SavePackage has to run before WriteUpdateTime, because a refused printer write clears the flag
// that the stamp depends on too. Without slots, or for the per-user action, no stamp is written.
void CPreservation_UserDriverSettings::Save(HANDLE printer, LONG action) {
    // A refusal holds only for the handle it happened on, so a different handle may try the
    // printer copy again.
    if (printer != m_printer) m_mayWritePrinterCopy = true;
    CPreservation::Save(printer, action);
    SavePackage(action, m_attachedData, m_dataSize);
    if (!m_slots.empty() && (action == kActionPrinterWide || action == kActionDriverSettings))
        WriteUpdateTime(printer, action);
}

// The printer's stamp follows the same condition as its package under driver settings: when that
// write was refused, the stamp stays back as well and does not make an old copy look new.
void CPreservation_UserDriverSettings::WriteUpdateTime(HANDLE printer, LONG action) {
    BYTE bytes[16];
    ToBytes(m_updateTime, bytes);
    if (MayWritePrinterCopy()) SetPrinterDataBinary(printer, m_storePath, kUpdateTime, bytes, 16);
    if (action != kActionPrinterWide)
        WritePrinterUserBinary(printer, m_storePath, kUpdateTime, bytes, 16);
}

void CPreservation_UserDriverSettings::ReadUpdateTimes(HANDLE printer, SYSTEMTIME& printerTime,
                                                       SYSTEMTIME& userTime) {
    std::vector<BYTE> bytes;
    printerTime = GetPrinterDataBinary(printer, m_storePath, kUpdateTime, bytes) ? FromBytes(bytes)
                                                                                 : SYSTEMTIME{};
    bytes.clear();
    userTime = ReadPrinterUserBlob(printer, m_storePath, kUpdateTime, bytes) ? FromBytes(bytes)
                                                                             : SYSTEMTIME{};
}

// Decides which copy counts. Without a user stamp it is the printer's, even when both are missing;
// without a printer stamp it is the user's. With two stamps the user's must be strictly later, so
// equal times favour the printer.
void CPreservation_UserDriverSettings::Load(HANDLE printer, LONG action, LONG sourceType) {
    CPreservation::Load(printer, action, sourceType);
    SYSTEMTIME printerTime{}, userTime{};
    ReadUpdateTimes(printer, printerTime, userTime);
    if (IsZero(userTime)) {
        m_updateTime = printerTime;
        m_userCopyNewer = false;
    } else if (IsZero(printerTime)) {
        m_updateTime = userTime;
        m_userCopyNewer = true;
    } else {
        m_userCopyNewer = CompareSystemTimes(userTime, printerTime) > 0;
        m_updateTime = m_userCopyNewer ? userTime : printerTime;
    }
}

// Reports success without storing anything, because the values are saved together as one area by
// SavePackage.
bool CPreservation_UserDriverSettings::StoreValue(LONG, const std::string&, const std::string&) {
    return true;
}

// Reads a value stored singly under its own keyword, outside the package. An action without a
// branch here gives false, and `text` is changed only on success.
bool CPreservation_UserDriverSettings::ReadStoredValue(LONG action, const std::string& keyword,
                                                       std::string& text) {
    const std::u16string wide = Utf8ToWide(keyword);
    std::u16string value;
    bool ok = false;
    if (action == kActionPrinterWide)
        ok = ReadPrinterSetting(wide, value);
    else if (action == kActionDriverSettings)
        ok = ReadUserSetting(wide, value);
    else if (action == kActionDefaults)
        ok = GetDefaultValue(wide, value);
    if (ok) text = WideToUtf8(value);
    return ok;
}

// Looks in the group's own section, then in the common DriverSettings section, then at the
// description's default. An empty string counts as missing in both sections.
bool CPreservation_UserDriverSettings::ReadPrinterSetting(const std::u16string& keyword,
                                                          std::u16string& text) {
    std::u16string value;
    if (GetPrinterDataString(m_printer, m_storePath, keyword, value) && !value.empty()) {
        text = value;
        return true;
    }
    // Only the common section is searched by the renumbered tray keyword, and only for older
    // models; the default below is looked up by the original keyword.
    const bool tray = HasTrayPrefix(WideToUtf8(keyword)) && IsOlderModelClass(GetModelIdClass());
    const std::u16string fallback = tray ? MapTrayKeyword(keyword) : keyword;
    value.clear();
    if (GetPrinterDataString(m_printer, kDriverSettings, fallback, value) && !value.empty()) {
        text = value;
        return true;
    }
    return GetDefaultValue(keyword, text);
}

// The user's value wins if the user's copy is newer or the printer side has nothing. The printer
// side includes the description's default, so it has nothing only when that is missing too.
bool CPreservation_UserDriverSettings::ReadUserSetting(const std::u16string& keyword,
                                                       std::u16string& text) {
    std::u16string printerText;
    const bool printerSide = ReadPrinterSetting(keyword, printerText);
    std::u16string userText;
    const bool user = ReadPrinterUserString(m_printer, m_storePath, keyword, userText);
    if (user && (m_userCopyNewer || !printerSide)) {
        text = userText;
        return true;
    }
    if (!printerSide) return false;
    text = printerText;
    return true;
}

// Renumbers the tray at the end of a keyword according to the stored tray composition. With
// 4TrayHC, PaperSize_Tray3 becomes PaperSize_Tray5; with another composition 3 stays and 5 becomes
// 6. In both cases 0 becomes 1. A keyword without digits, or with other characters after the first
// digit, is returned unchanged.
std::u16string CPreservation_UserDriverSettings::MapTrayKeyword(const std::u16string& keyword) {
    size_t digit = 0;
    while (digit < keyword.size() && (keyword[digit] < u'0' || keyword[digit] > u'9')) ++digit;
    if (digit == keyword.size()) return keyword;
    unsigned long number = 0;
    for (size_t i = digit; i < keyword.size(); ++i) {
        if (keyword[i] < u'0' || keyword[i] > u'9') return keyword;  // not a number to its end
        number = number * 10 + static_cast<unsigned>(keyword[i] - u'0');
        // Checked after each digit, so the number is at most 65535 before the next multiplication
        // and cannot overflow.
        if (number > 0xFFFF) return keyword;
    }
    std::u16string composition;
    // This leads back into ReadPrinterSetting, but TrayComposition has none of the tray prefixes,
    // so MapTrayKeyword is not entered again. If no composition is found, the number stays as it
    // is.
    if (ReadUserSetting(u"TrayComposition", composition)) {
        if (composition == u"4TrayHC") {
            if (number == 0)
                number = 1;
            else if (number == 3 || number == 4)
                number += 2;
            else if (number >= 5)
                number += 1;
        } else {
            if (number == 0)
                number = 1;
            else if (number >= 5)
                number += 1;
        }
    }
    // The number is written afresh, so leading zeros disappear: an unchanged 03 comes back as 3.
    const std::string digits = std::to_string(number);
    return keyword.substr(0, digit) + std::u16string(digits.begin(), digits.end());
}

}  // namespace Zqpf
