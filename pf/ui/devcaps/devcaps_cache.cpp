/*
 * Moves capability lists, counts and time stamps between memory and two stores, the user's
 * registry key and the printer's driver data, and decides whether a stored copy may still be used.
 * ReadUserEntry and ReadPrinterEntry meet in ReadEntry, which checks the byte count before
 * copying. IsUserEntryValid also remembers the printer-wide stamp and a changed forms time in
 * members. StampUserEntry and StoreUserFormTime later write those members out, so the check has to
 * run before them and for the same entry. Time stamps pass through the Encode and Decode pairs,
 * which refuse a wrong length.
 */
#include "ui/devcaps/devcaps_cache.h"

#include <cstring>
#include <memory>

#include "framework/base/system/driver_info.h"
#include "framework/base/system/printer_data.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/current_user_reg_access.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/system.h"

namespace Zqpf {

namespace {

// Low byte first whatever the machine's byte order: 0x1234 is stored as 34 12.
void PutWord(std::vector<BYTE>& out, WORD value) {
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void PutDword(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>((value >> (8 * i)) & 0xFF));
}

// Reads two bytes without a bounds check, so the caller must have checked the size, as
// DecodeSystemTime does.
WORD GetWord(const std::vector<BYTE>& in, size_t at) {
    return static_cast<WORD>(in[at] | (in[at + 1] << 8));
}

DWORD GetDword(const std::vector<BYTE>& in, size_t at) {
    DWORD value = 0;
    // Starts at the highest byte and shifts it up as lower ones join: 04 03 02 01 gives
    // 0x01020304, the reverse of PutDword.
    for (int i = 3; i >= 0; --i) value = (value << 8) | in[at + static_cast<size_t>(i)];
    return value;
}

bool SameFileTime(const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) == 0; }

// The capabilities folder below a per-user printer key or, with an empty key,
// below "PrinterDriverData".
std::u16string CapabilitiesPath(const std::u16string& userKey) {
    std::u16string path = userKey;
    // The separator belongs only after a user key; a printer-wide path must start directly with
    // the settings key.
    if (!path.empty()) path += u"\\";
    path += kDevCapsSettingsKey;
    path += u"\\";
    path += kDevCapsCapabilitiesKey;
    return path;
}

// The size of `count` elements, or false when it does not fit 32 bits.
bool ListBytes(DWORD count, DWORD elementSize, DWORD& bytes) {
    // Widened before multiplying, because a 32-bit product could wrap: 0x80000000 elements of 2
    // bytes would come out as 0 and match an empty list.
    const unsigned long long total = static_cast<unsigned long long>(count) * elementSize;
    if (total > 0xFFFFFFFFull) return false;
    bytes = static_cast<DWORD>(total);
    return true;
}

}  // namespace

std::vector<BYTE> EncodeFileTime(const FILETIME& time) {
    std::vector<BYTE> out;
    // The low half comes first; DecodeFileTime relies on finding it at byte 0 and the high half at
    // byte 4.
    PutDword(out, time.dwLowDateTime);
    PutDword(out, time.dwHighDateTime);
    return out;
}

bool DecodeFileTime(const std::vector<BYTE>& bytes, FILETIME& time) {
    // Short and long entries use the same value name for their stamps, so the length tells them
    // apart: a 16-byte SYSTEMTIME is refused here.
    if (bytes.size() != sizeof(FILETIME)) return false;
    time.dwLowDateTime = GetDword(bytes, 0);
    time.dwHighDateTime = GetDword(bytes, 4);
    return true;
}

std::vector<BYTE> EncodeSystemTime(const SYSTEMTIME& time) {
    std::vector<BYTE> out;
    // This field order is the stored format. The pointer table in DecodeSystemTime must list the
    // same fields in the same order, or old stamps decode into the wrong ones.
    for (WORD w : {time.wYear, time.wMonth, time.wDayOfWeek, time.wDay, time.wHour, time.wMinute,
                   time.wSecond, time.wMilliseconds}) {
        PutWord(out, w);
    }
    return out;
}

bool DecodeSystemTime(const std::vector<BYTE>& bytes, SYSTEMTIME& time) {
    if (bytes.size() != sizeof(SYSTEMTIME)) return false;
    WORD* fields[] = {&time.wYear, &time.wMonth,  &time.wDayOfWeek, &time.wDay,
                      &time.wHour, &time.wMinute, &time.wSecond,    &time.wMilliseconds};
    // Field i lies at byte 2 * i, so wMinute, with i = 5, comes from bytes 10 and 11.
    for (size_t i = 0; i < 8; ++i) *fields[i] = GetWord(bytes, 2 * i);
    return true;
}

// Zero stands for "no time known" in m_printerStamp and m_formsTime; the methods that write those
// members test for it first.
bool IsZeroFileTime(const FILETIME& time) {
    return time.dwLowDateTime == 0 && time.dwHighDateTime == 0;
}

CDevCapsCache::CDevCapsCache(HANDLE printer, bool stampPrinterEntries)
    : m_printer(printer), m_stampPrinterEntries(stampPrinterEntries) {
    // Taken once, so that all printer-wide entries stamped through this store carry one and the
    // same time.
    GetSystemTimeAsFileTime(&m_createdTime);
}

CDevCapsCache::~CDevCapsCache() = default;

void CDevCapsCache::CurrentSystemTime(SYSTEMTIME& now) { GetSystemTime(&now); }

void CDevCapsCache::CurrentFileTime(FILETIME& now) { GetSystemTimeAsFileTime(&now); }

bool CDevCapsCache::QueryFormsTime(FILETIME& formsTime) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevCapsFormsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    FILETIME written{};
    const LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, &written);
    // Closed before the result is looked at, so the key is released on the failure path too.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    formsTime = written;
    return true;
}

bool CDevCapsCache::SettledFormsTime(FILETIME& formsTime) {
    // Set before anything can fail, so that both early returns below leave the flag standing; only
    // a forms time in the past clears it.
    m_formTimeUnsettled = true;
    // The caller's formsTime may already be filled when the clock test below returns false, so it
    // counts only after a true result.
    if (!QueryFormsTime(formsTime)) return false;
    FILETIME now{};
    CurrentFileTime(now);
    // A forms time not yet in the past may still move: nothing is compared
    // with it until the clock has passed it.
    if (CompareFileTime(&now, &formsTime) <= 0) return false;
    m_formTimeUnsettled = false;
    return true;
}

bool CDevCapsCache::GetUserKeyPath(std::u16string& path) {
    std::u16string found;
    if (!GetPrinterUserKeyPath(m_printer, found)) return false;
    // Knowing the path is not enough: without an existing key the user has no store, reads miss
    // and writes fail. The caller's path stays unchanged then.
    if (!CCurrentUserRegAccess(found).KeyExists()) return false;
    path = found;
    return true;
}

std::u16string CDevCapsCache::GetUserEntryPath(const std::u16string& userKey,
                                               const std::u16string& name) {
    return CapabilitiesPath(userKey) + u"\\" + name;
}

std::u16string CDevCapsCache::GetPrinterEntryPath(const std::u16string& name) {
    return CapabilitiesPath(u"") + u"\\" + name;
}

bool CDevCapsCache::WriteUserEntry(const std::u16string& name, const BYTE* data, DWORD size,
                                   DWORD count, bool stamp) {
    std::u16string userKey;
    if (!GetUserKeyPath(userKey)) return false;
    CCurrentUserRegAccess entry(GetUserEntryPath(userKey, name));
    // With no data or size 0 an older "Data" stays where it is. ReadEntry compares its size with
    // the new count, so a leftover of another length is not taken for the list.
    if (data != nullptr && size != 0 && !entry.WriteBinary(kDevCapsData, data, size)) return false;
    if (!entry.WriteDword(kDevCapsResult, count)) return false;
    // The stamp comes last, so a write that failed halfway does not make the entry look newly
    // written.
    return !stamp || StampUserEntryNow(name);
}

bool CDevCapsCache::WritePrinterEntry(const std::u16string& name, const BYTE* data, DWORD size,
                                      DWORD count) {
    // Writes no stamp; that is a separate call to StampPrinterEntry, which may leave the earlier
    // one in place.
    const std::u16string path = GetPrinterEntryPath(name);
    if (data != nullptr && size != 0 &&
        !SetPrinterDataBinary(m_printer, path, kDevCapsData, data, size)) {
        return false;
    }
    return SetPrinterDataDword(m_printer, path, kDevCapsResult, count);
}

bool CDevCapsCache::ReadEntry(bool perUser, const std::u16string& path, const DevCapsBuffer& output,
                              DWORD* result) {
    if (result == nullptr) return false;
    DWORD count = 0;
    // The count is read first because it fixes how many bytes "Data" must have.
    const bool haveCount = perUser ? CCurrentUserRegAccess(path).ReadDword(kDevCapsResult, count)
                                   : GetPrinterDataDword(m_printer, path, kDevCapsResult, count);
    if (!haveCount) return false;
    // Without a buffer only the count is wanted, so "Data" is neither read nor checked.
    if (output.data == nullptr) {
        *result = count;
        return true;
    }
    DWORD expected = 0;
    // Three elements of 64 bytes make 192 expected bytes; a count too large for 32 bits is a miss.
    if (!ListBytes(count, output.elementSize, expected)) return false;
    std::vector<BYTE> data;
    if (perUser) {
        CCurrentUserRegAccess entry(path);
        DWORD stored = 0;
        // A null buffer asks for the size alone; the second call below fetches the bytes.
        if (!entry.ReadBinary(kDevCapsData, nullptr, stored)) return false;
        // A "Data" that is not exactly the counted list is damaged or stale.
        if (stored != expected) return false;
        data.resize(stored);
        // Passed in as the room available and compared afterwards, so a value that changed length
        // between the two calls is a miss.
        DWORD read = stored;
        if (stored != 0 && (!entry.ReadBinary(kDevCapsData, data.data(), read) || read != stored)) {
            return false;
        }
    } else if (!GetPrinterDataBinary(m_printer, path, kDevCapsData, data)) {
        // No "Data" stands for an empty list only.
        data.clear();
    }
    // For the printer-wide store this is the only length check; a list cleared above passes only
    // when zero bytes are expected.
    if (data.size() != expected) return false;
    // The caller's buffer cannot take the list: the count alone.
    if (expected <= output.size && expected != 0) std::memcpy(output.data, data.data(), expected);
    *result = count;
    // Also reached when the buffer was too small: 60 elements of 2 bytes need 120, so a 100-byte
    // buffer stays untouched and the caller still learns 60.
    return true;
}

bool CDevCapsCache::ReadUserEntry(const std::u16string& name, const DevCapsBuffer& output,
                                  DWORD* result) {
    std::u16string userKey;
    if (!GetUserKeyPath(userKey)) return false;
    return ReadEntry(true, GetUserEntryPath(userKey, name), output, result);
}

bool CDevCapsCache::ReadPrinterEntry(const std::u16string& name, const DevCapsBuffer& output,
                                     DWORD* result) {
    return ReadEntry(false, GetPrinterEntryPath(name), output, result);
}

bool CDevCapsCache::ReadUserBytes(const std::u16string& path, const std::u16string& value,
                                  std::vector<BYTE>& bytes) {
    CCurrentUserRegAccess entry(path);
    DWORD size = 0;
    // Time stamps are at most a SYSTEMTIME; anything longer is no stamp.
    if (!entry.ReadBinary(value, nullptr, size) || size > sizeof(SYSTEMTIME)) return false;
    bytes.assign(size, 0);
    DWORD read = size;
    if (size != 0 && !entry.ReadBinary(value, bytes.data(), read)) return false;
    // Trims to what the second call delivered, so a value that shrank meanwhile fails the
    // decoder's exact length test instead of being padded with zeros.
    bytes.resize(read);
    return true;
}

bool CDevCapsCache::ReadPrinterBytes(const std::u16string& subKey, const std::u16string& value,
                                     std::vector<BYTE>& bytes) {
    // No length limit here; callers pass the bytes to DecodeFileTime, which takes exactly 8.
    return GetPrinterDataBinary(m_printer, subKey, value, bytes);
}

bool CDevCapsCache::StampUserEntryNow(const std::u16string& name) {
    std::u16string userKey;
    if (!GetUserKeyPath(userKey)) return false;
    SYSTEMTIME now{};
    CurrentSystemTime(now);
    // Written as 16 bytes, which marks a short entry. IsUserEntryValid cannot accept such a stamp,
    // since it decodes 8 bytes only.
    const std::vector<BYTE> bytes = EncodeSystemTime(now);
    return CCurrentUserRegAccess(GetUserEntryPath(userKey, name))
        .WriteBinary(kDevCapsUpdateTime, bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool CDevCapsCache::IsUserEntryFresh(const std::u16string& name) {
    std::u16string userKey;
    if (!GetUserKeyPath(userKey)) return false;
    std::vector<BYTE> bytes;
    SYSTEMTIME stored{};
    if (!ReadUserBytes(GetUserEntryPath(userKey, name), kDevCapsUpdateTime, bytes) ||
        !DecodeSystemTime(bytes, stored)) {
        return false;
    }
    SYSTEMTIME now{};
    CurrentSystemTime(now);
    // With year, month, day and hour equal, minutes and seconds are enough for the age. The price
    // is an early miss at the full hour: written at 10:59:58, an entry is stale at 11:00:01.
    if (now.wYear != stored.wYear || now.wMonth != stored.wMonth || now.wDay != stored.wDay ||
        now.wHour != stored.wHour) {
        return false;
    }
    // Taken as unsigned, a stamp later than now is far from fresh.
    const DWORD age = static_cast<DWORD>((now.wMinute * 60 + now.wSecond) -
                                         (stored.wMinute * 60 + stored.wSecond));
    // Written at 10:05:20, an entry is fresh at 10:05:30 (age 10) and stale at 10:05:31 (age 11).
    // A stamp 5 seconds ahead gives 4294967291.
    return age < 11;
}

bool CDevCapsCache::StampPrinterEntry(const std::u16string& name) {
    // Not stamping counts as success, and the entry keeps the stamp it had, so per-user copies
    // that match it remain valid.
    if (!m_stampPrinterEntries) return true;
    const std::vector<BYTE> bytes = EncodeFileTime(m_createdTime);
    return SetPrinterDataBinary(m_printer, GetPrinterEntryPath(name), kDevCapsUpdateTime,
                                bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool CDevCapsCache::StampUserEntry(const std::u16string& name) {
    // Without a printer-wide stamp to match, the copy stays unstamped and so
    // never counts as valid.
    if (IsZeroFileTime(m_printerStamp)) return true;
    std::u16string userKey;
    if (!GetUserKeyPath(userKey)) return false;
    // Uses the stamp remembered by the last IsUserEntryValid call and does not read the printer
    // again. That call must therefore have been for this same name.
    const std::vector<BYTE> bytes = EncodeFileTime(m_printerStamp);
    return CCurrentUserRegAccess(GetUserEntryPath(userKey, name))
        .WriteBinary(kDevCapsUpdateTime, bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool CDevCapsCache::IsUserEntryValid(const std::u16string& userKey, const std::u16string& name,
                                     bool checkForms) {
    // Cleared first, so a printer-wide entry without a readable stamp cannot leave the previous
    // entry's stamp behind for StampUserEntry.
    m_printerStamp = FILETIME{};
    std::vector<BYTE> userBytes;
    std::vector<BYTE> printerBytes;
    FILETIME userStamp{};
    FILETIME printerStamp{};
    const bool haveUser =
        ReadUserBytes(GetUserEntryPath(userKey, name), kDevCapsUpdateTime, userBytes) &&
        DecodeFileTime(userBytes, userStamp);
    const bool havePrinter =
        ReadPrinterBytes(GetPrinterEntryPath(name), kDevCapsUpdateTime, printerBytes) &&
        DecodeFileTime(printerBytes, printerStamp);
    // Kept even when the user's copy is missing or does not match, since that is when the copy
    // gets rewritten and needs this stamp.
    if (havePrinter) m_printerStamp = printerStamp;
    if (!haveUser || !havePrinter || !SameFileTime(userStamp, printerStamp)) return false;
    if (!checkForms) return true;

    m_formsTime = FILETIME{};
    std::vector<BYTE> storedBytes;
    FILETIME stored{};
    // The forms time lies on the Capabilities folder itself, so one value serves all of the user's
    // entries, whatever the name.
    const bool haveUserForms =
        ReadUserBytes(CapabilitiesPath(userKey), kDevCapsFormDBTime, storedBytes) &&
        DecodeFileTime(storedBytes, stored);
    FILETIME formsTime{};
    // An unsettled time makes the entry invalid even if it equals the stored one. m_formsTime
    // stays zero, so StoreUserFormTime then writes nothing.
    if (!SettledFormsTime(formsTime)) return false;
    if (haveUserForms && SameFileTime(stored, formsTime)) return true;
    // Remembered only when it differs from the stored time or none was stored; StoreUserFormTime
    // writes it once the answer has been renewed.
    m_formsTime = formsTime;
    return false;
}

bool CDevCapsCache::IsPrinterFormTimeCurrent() {
    std::vector<BYTE> bytes;
    FILETIME stored{};
    // Without a stored time the answer is already no, so the forms key is not queried and the
    // unsettled flag keeps its value.
    if (!ReadPrinterBytes(CapabilitiesPath(u""), kDevCapsFormDBTime, bytes) ||
        !DecodeFileTime(bytes, stored)) {
        return false;
    }
    FILETIME formsTime{};
    if (!SettledFormsTime(formsTime)) return false;
    return SameFileTime(stored, formsTime);
}

bool CDevCapsCache::StorePrinterFormTime() {
    FILETIME formsTime{};
    // Takes the time even if it is not yet settled; IsPrinterFormTimeCurrent refuses to match it
    // until the clock has moved past it.
    if (!QueryFormsTime(formsTime)) return false;
    const std::vector<BYTE> bytes = EncodeFileTime(formsTime);
    return SetPrinterDataBinary(m_printer, CapabilitiesPath(u""), kDevCapsFormDBTime, bytes.data(),
                                static_cast<DWORD>(bytes.size()));
}

bool CDevCapsCache::StoreUserFormTime() {
    // Zero means the last check found no new forms time to record, which is a success and not an
    // error.
    if (IsZeroFileTime(m_formsTime)) return true;
    std::u16string userKey;
    if (!GetUserKeyPath(userKey)) return false;
    const std::vector<BYTE> bytes = EncodeFileTime(m_formsTime);
    return CCurrentUserRegAccess(CapabilitiesPath(userKey))
        .WriteBinary(kDevCapsFormDBTime, bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool CDevCapsCache::IsLocalPrinter() {
    PrinterInfoBuffer info(m_printer, 4);
    // A printer whose information cannot be loaded is reported as not local.
    if (!info.Load()) return false;
    const PRINTER_INFO_4W* printer = info.As<PRINTER_INFO_4W>();
    return printer != nullptr && (printer->Attributes & PRINTER_ATTRIBUTE_LOCAL) != 0;
}

bool CDevCapsCache::NeedsUpdate(HANDLE printer, IDeviceModelMgr* manager) {
    if (manager != nullptr) {
        for (const char* flag : kDevCapsChangeFlags) {
            std::string value;
            // A flag that cannot be read counts as not set, and the first one that is "On" decides
            // without touching the store.
            if (manager->GetOptionString(flag, value) == S_OK && value == "On") return true;
        }
    }
    // This temporary store is only read from, so its stamping setting has no effect here.
    CDevCapsCache store(printer, true);
    return !store.IsPrinterFormTimeCurrent();
}

}  // namespace Zqpf
