/*
 * Builds the registry path of a printer's own key below HKEY_CURRENT_USER and runs typed reads,
 * writes and deletes of values under it. Reads and value deletes compute the path and go straight
 * to the registry accessor; writes first pass through EnsurePrinterUserKey, which makes and marks
 * the per-printer key when it does not open. Making a key triggers a purge that compares the
 * driver key's children with the ids of the local printers and deletes leftovers by their marker.
 * The favourites functions work on hex-named sub-keys, and the clean-up functions remove whole
 * branches.
 */
#include "framework/persistence/printer_user_registry.h"

#include <algorithm>
#include <cstring>

#include "framework/base/description/device_description.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/system/reg_key.h"
#include "framework/base/text_helpers.h"
#include "framework/persistence/current_user_reg_access.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

// Name of the printer data value whose text also names the printer's key below the driver key, so
// the purge can match keys against printers.
constexpr char16_t kPrinterIdName[] = u"PRNID";
constexpr char16_t kFavoriteKey[] = u"Favorite";
constexpr char16_t kDontShowKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";
// A level-4 answer smaller than one record lists no printer.
constexpr DWORD kPrinterInfo4Size = 24;
// Counted without the terminator; the enumeration buffer adds one character for it.
constexpr DWORD kMaxPrinterKeyName = 260;
// Each UTF-16 unit of a favourite's name takes four digits, so 255 characters have room for 63
// units (252 digits).
constexpr DWORD kMaxFavoriteKeyName = 255;

using Key = CRegKey;

// A per-printer key name must be one key below the driver key.
bool IsSingleKeyName(const std::u16string& name) {
    // Registry paths split at backslashes: an id such as "a\b" would put the key two levels down,
    // where listing the driver key's direct children would not show it under that name.
    return !name.empty() && name.find(u'\\') == std::u16string::npos;
}

// The caller's key below the per-printer key.
bool UserKeyPath(HANDLE printer, const std::u16string& subKey, std::u16string& printerKey,
                 std::u16string& path) {
    // Both paths are handed back because a write has to make and mark the per-printer key, not the
    // sub-key. With printer key "D\P1" and sub-key "S", path becomes "D\P1\S"; with an empty
    // sub-key the two are equal.
    if (!GetPrinterUserKeyPath(printer, printerKey)) return false;
    path = printerKey;
    if (!subKey.empty()) path += u"\\" + subKey;
    return true;
}

// Leaves the registry keys as they are: a missing per-printer key is not made for a read or a
// value delete.
bool ReadPath(HANDLE printer, const std::u16string& subKey, std::u16string& path) {
    std::u16string printerKey;
    return UserKeyPath(printer, subKey, printerKey, path);
}

// The accessor must not write before this succeeds, otherwise a per-printer key could come into
// being without its marker, and the purge would pass over it from then on.
bool WritePath(HANDLE printer, const std::u16string& subKey, std::u16string& path) {
    std::u16string printerKey;
    return UserKeyPath(printer, subKey, printerKey, path) &&
           EnsurePrinterUserKey(printer, printerKey);
}

// The printer's attribute word from its information level 5.
bool ReadPrinterAttributes(HANDLE printer, DWORD& attributes) {
    DWORD needed = 0;
    // Size query: with no buffer the expected outcome is failure with ERROR_INSUFFICIENT_BUFFER,
    // so success counts as an error here. GetLastError has to follow the call directly, before
    // anything else can change it.
    if (GetPrinterW(printer, 5, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(PRINTER_INFO_5W))
        return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 5, buffer.data(), needed, &needed)) return false;
    PRINTER_INFO_5W info;
    // The record is copied out because a byte buffer gives no typed object to read through. Its
    // string pointers still point into the buffer, so nothing but the plain attribute word leaves
    // this function.
    std::memcpy(&info, buffer.data(), sizeof info);
    attributes = info.Attributes;
    return true;
}

// The marker of a child of the driver key: its default value, a REG_BINARY
// of exactly 4 bytes.  Anything else is no marker.
bool ReadMarker(HKEY driverKey, const std::u16string& child, DWORD& attributes) {
    Key key;
    if (!key.Open(driverKey, child, KEY_QUERY_VALUE)) return false;
    BYTE bytes[4] = {};
    DWORD type = 0;
    DWORD size = sizeof bytes;
    // The empty name selects the key's default value. A value longer than 4 bytes makes the query
    // fail with ERROR_MORE_DATA, and the size test catches a shorter one.
    if (RegQueryValueExW(key.get(), u"", nullptr, &type, bytes, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != sizeof bytes)
        return false;
    // Lowest byte first, the order EnsurePrinterUserKey writes: 40 08 00 00 gives 0x00000840,
    // which has PRINTER_ATTRIBUTE_LOCAL (0x40) set.
    attributes = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
                 static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
    return true;
}

// The "PRNID" of every local printer; false when the list cannot be had or a
// printer cannot be opened.
bool CollectLocalPrinterIds(std::vector<std::u16string>& ids) {
    DWORD needed = 0;
    DWORD returned = 0;
    if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned))
        return true;  // nothing to answer: no printers
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    if (needed < kPrinterInfo4Size) return true;
    std::vector<BYTE> buffer(needed);
    // A list that grew since the size query fails here, and the caller then purges nothing.
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &returned))
        return false;
    // Keeps the loop inside the buffer: three records of 24 bytes, for example, need at least 72
    // bytes.
    if (static_cast<std::size_t>(returned) * sizeof(PRINTER_INFO_4W) > buffer.size()) return false;
    for (DWORD i = 0; i < returned; ++i) {
        PRINTER_INFO_4W info;
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        // The name pointer refers to text inside the buffer, which therefore has to outlive the
        // loop.
        if (info.pPrinterName == nullptr) continue;
        HANDLE handle = nullptr;
        // On this exit the ids gathered so far stay in the list. The caller must discard them,
        // since a partial list would make keys of existing printers look stale.
        if (!OpenPrinterW(info.pPrinterName, &handle, nullptr)) return false;
        std::u16string id;
        if (GetPrinterDataString(handle, u"", kPrinterIdName, id)) ids.push_back(id);
        ClosePrinter(handle);
    }
    return true;
}

// Deletes one value of the do-not-show-again key when it is a text.
void DeleteDontShowAnswer(HKEY key, const std::u16string& name) {
    DWORD type = 0;
    // Passing no data buffer asks for the type alone. A value of another type under the same name
    // is left in place.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
        type == REG_SZ)
        RegDeleteValueW(key, name.c_str());
}

bool DeleteDriverChild(HANDLE printer, const std::u16string& child) {
    Key driverKey;
    // A child that does not exist also gives false, because RegDeleteTreeW then reports an error.
    return driverKey.Open(HKEY_CURRENT_USER, GetUserSettingsRegistryKey(printer), KEY_ALL_ACCESS) &&
           RegDeleteTreeW(driverKey.get(), child.c_str()) == ERROR_SUCCESS;
}

}  // namespace

bool GetPrinterUserKeyPath(HANDLE printer, std::u16string& path) {
    std::u16string id;
    // The caller's path is assigned after both checks, so a failure leaves it unchanged.
    if (!GetPrinterId(printer, &id) || !IsSingleKeyName(id)) return false;
    path = GetUserSettingsRegistryKey(printer) + u"\\" + id;
    return true;
}

bool ReadPrinterUserString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                           std::u16string& text) {
    std::u16string path;
    return ReadPath(printer, subKey, path) && CCurrentUserRegAccess(path).ReadString(name, text);
}

bool ReadPrinterUserDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          DWORD& value) {
    std::u16string path;
    return ReadPath(printer, subKey, path) && CCurrentUserRegAccess(path).ReadDword(name, value);
}

bool ReadPrinterUserBlob(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                         std::vector<BYTE>& bytes) {
    DWORD size = 0;
    const std::unique_ptr<BYTE[]> data = ReadPrinterUserBinary(printer, subKey, name, size);
    // The list is touched after the read has succeeded; on failure it keeps what it held, and on
    // success the new bytes follow the old ones.
    if (!data || size == 0) return false;
    bytes.insert(bytes.end(), data.get(), data.get() + size);
    return true;
}

std::unique_ptr<BYTE[]> ReadPrinterUserBinary(HANDLE printer, const std::u16string& subKey,
                                              const std::u16string& name, DWORD& size) {
    // Cleared first and set again after the second read, so every early return reports 0 together
    // with the null buffer.
    size = 0;
    std::u16string path;
    if (!ReadPath(printer, subKey, path)) return nullptr;
    CCurrentUserRegAccess access(path);
    DWORD length = 0;
    // First of two reads: without a buffer it yields the length to allocate. A value of length 0
    // is treated as a failure.
    if (!access.ReadBinary(name, nullptr, length) || length == 0) return nullptr;
    auto buffer = std::make_unique<BYTE[]>(length);
    // A value that grew since the size query fails here instead of
    // overflowing the buffer.
    if (!access.ReadBinary(name, buffer.get(), length)) return nullptr;
    size = length;
    return buffer;
}

bool ReadPrinterUserMultiString(HANDLE printer, const std::u16string& subKey,
                                const std::u16string& name, std::vector<std::u16string>& texts) {
    std::u16string path;
    return ReadPath(printer, subKey, path) &&
           CCurrentUserRegAccess(path).ReadMultiString(name, texts);
}

bool WritePrinterUserString(HANDLE printer, const std::u16string& subKey,
                            const std::u16string& name, const std::u16string& text) {
    std::u16string path;
    return WritePath(printer, subKey, path) && CCurrentUserRegAccess(path).WriteString(name, text);
}

bool WritePrinterUserDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                           DWORD value) {
    std::u16string path;
    return WritePath(printer, subKey, path) && CCurrentUserRegAccess(path).WriteDword(name, value);
}

bool WritePrinterUserBlob(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::vector<BYTE>& bytes) {
    // The bytes are moved out before the path is worked out, so the caller's list is emptied even
    // when the write fails. The clear is needed because a moved-from vector has no guaranteed
    // content.
    const std::vector<BYTE> consumed = std::move(bytes);
    bytes.clear();
    return WritePrinterUserBinary(printer, subKey, name, consumed.data(),
                                  static_cast<DWORD>(consumed.size()));
}

bool WritePrinterUserBinary(HANDLE printer, const std::u16string& subKey,
                            const std::u16string& name, const BYTE* bytes, DWORD count) {
    std::u16string path;
    return WritePath(printer, subKey, path) &&
           CCurrentUserRegAccess(path).WriteBinary(name, bytes, count);
}

bool WritePrinterUserMultiString(HANDLE printer, const std::u16string& subKey,
                                 const std::u16string& name,
                                 const std::vector<std::u16string>& texts) {
    std::u16string path;
    return WritePath(printer, subKey, path) &&
           CCurrentUserRegAccess(path).WriteMultiString(name, texts);
}

bool DeletePrinterUserValue(HANDLE printer, const std::u16string& subKey,
                            const std::u16string& name) {
    std::u16string path;
    return ReadPath(printer, subKey, path) && CCurrentUserRegAccess(path).DeleteValue(name);
}

bool EnsurePrinterUserKey(HANDLE printer, const std::u16string& path) {
    {
        Key existing;
        // The usual way out: once the key opens for writing, later writes skip the purge, the
        // spooler queries and the marking. The marker is not checked or refreshed here.
        if (existing.Open(HKEY_CURRENT_USER, path, KEY_WRITE)) return true;
    }
    // The result is ignored on purpose of the write: a purge that could not list the printers, or
    // that met a key marked as not local, does not stop the new key from being made.
    PurgeStalePrinterKeys(printer);
    // The attributes are read before the key is made, so that a printer
    // whose information cannot be read leaves the registry as it was.
    DWORD attributes = 0;
    if (!ReadPrinterAttributes(printer, attributes)) return false;
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Also makes missing parent keys, so the driver key need not exist yet. If the key is there
    // already it is opened instead, and disposition tells the two cases apart for the removal
    // below.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    BYTE marker[4];
    // Spelled out byte by byte so that the stored order matches ReadMarker: 0x00000840 becomes 40
    // 08 00 00.
    for (int i = 0; i < 4; ++i) marker[i] = static_cast<BYTE>(attributes >> (8 * i));
    const bool marked =
        RegSetValueExW(key, u"", 0, REG_BINARY, marker, sizeof marker) == ERROR_SUCCESS;
    RegCloseKey(key);
    // An unmarked key would never be purged and would never be marked
    // later: one made here goes again.
    if (!marked && disposition == REG_CREATED_NEW_KEY)
        RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    return marked;
}

// Returns a finished list rather than deleting while enumerating, since removing a key shifts the
// indexes of those after it. The per-user "CustomForms" and "WaterMark" keys appear in it too when
// they exist.
std::vector<std::u16string> ListUserPrinterKeys(HANDLE printer) {
    std::vector<std::u16string> names;
    Key driverKey;
    if (!driverKey.Open(HKEY_CURRENT_USER, GetUserSettingsRegistryKey(printer),
                        KEY_ENUMERATE_SUB_KEYS))
        return names;
    char16_t name[kMaxPrinterKeyName + 1];
    for (DWORD index = 0;; ++index) {
        // Must be reset on each round: the call takes the buffer size including the terminator and
        // overwrites it with the length of the name found, without the terminator.
        DWORD length = kMaxPrinterKeyName + 1;
        const LONG rc = RegEnumKeyExW(driverKey.get(), index, name, &length, nullptr, nullptr,
                                      nullptr, nullptr);
        // A name too long for the buffer is skipped; the index still advances, so the loop goes on
        // with the next key.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

bool PurgeStalePrinterKeys(HANDLE printer) {
    std::vector<std::u16string> ids;
    if (!CollectLocalPrinterIds(ids)) return false;
    std::vector<std::u16string> names = ListUserPrinterKeys(printer);
    // Drops the names that belong to an existing local printer. With ids {P1, P2} and keys {P1,
    // P3, WaterMark}, P3 and WaterMark remain; WaterMark then survives the deletion as long as it
    // carries no marker.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&ids](const std::u16string& n) {
                                   return std::find(ids.begin(), ids.end(), n) != ids.end();
                               }),
                names.end());
    if (names.empty()) return true;
    return DeleteStalePrinterKeys(printer, names);
}

bool DeleteStalePrinterKeys(HANDLE printer, const std::vector<std::u16string>& names) {
    Key driverKey;
    if (!driverKey.Open(HKEY_CURRENT_USER, GetUserSettingsRegistryKey(printer), KEY_ALL_ACCESS))
        return true;
    // One kept connection key turns the result false but does not end the loop. With A marked
    // 0x40, B marked 0x800 and C unmarked, A is deleted, B and C stay, and the answer is false
    // because of B. A failed tree deletion does not change the answer.
    bool result = true;
    for (const std::u16string& name : names) {
        // An empty name would be the driver key itself, a backslash another
        // key further down: neither is a printer's key.
        DWORD attributes = 0;
        if (!IsSingleKeyName(name) || !ReadMarker(driverKey.get(), name, attributes)) continue;
        if (attributes & PRINTER_ATTRIBUTE_LOCAL) {
            RegDeleteTreeW(driverKey.get(), name.c_str());
        } else {
            result = false;
        }
    }
    return result;
}

bool ResetPrinterUserState(HANDLE printer) {
    std::u16string id;
    // Reads the stored id directly instead of through GetPrinterId, which would make one for a
    // printer that has none.
    if (!GetPrinterDataString(printer, u"", kPrinterIdName, id)) return false;
    // The dialog answers are cleared unless the printer's key is marked as not local; a missing or
    // unmarked key does not hold them back. From here on the function answers true whatever was
    // deleted.
    if (DeleteStalePrinterKeys(printer, {id}) && GetPrinterId(printer, &id)) {
        Key key;
        if (key.Open(HKEY_CURRENT_USER, kDontShowKey, KEY_ALL_ACCESS)) {
            // Two values belong to each printer: for id "P1" they are "P1" and "P1IsInitialized".
            DeleteDontShowAnswer(key.get(), id);
            DeleteDontShowAnswer(key.get(), id + u"IsInitialized");
        }
    }
    return true;
}

bool DeleteWaterMarkKey(HANDLE printer) { return DeleteDriverChild(printer, u"WaterMark"); }

bool DeleteCustomFormsKey(HANDLE printer) { return DeleteDriverChild(printer, u"CustomForms"); }

std::u16string MakeFavoriteKeyName(const std::u16string& favoriteName) {
    // The hexadecimal form keeps backslashes in a favourite's name from splitting the key path:
    // "A\B" becomes "Favorite\0041005c0042".
    return std::u16string(kFavoriteKey) + u"\\" + WideToHexText(favoriteName);
}

std::u16string GetFavoritesKeyPath(HANDLE printer) {
    std::u16string path;
    if (!GetPrinterUserKeyPath(printer, path)) return {};
    return path + u"\\" + kFavoriteKey;
}

bool EnumFavoriteKeys(const CFavoriteRegInfo& entry, std::vector<std::u16string>& names) {
    // DeleteFavorite passes the entry's own name list as the output, so clearing it also empties
    // the entry's names. After this line nothing but the key path may be taken from the entry.
    names.clear();
    Key key;
    if (!key.Open(HKEY_CURRENT_USER, entry.GetKeyPath(), KEY_READ)) return false;
    char16_t name[kMaxFavoriteKeyName + 1];
    for (DWORD index = 0;; ++index) {
        DWORD length = kMaxFavoriteKeyName + 1;
        const LONG rc =
            RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        names.push_back(HexTextToWide(std::u16string(name, length)));
    }
    return true;
}

// The position holds until the list is next read; DeleteFavorite rebuilds the list and may shift
// it. When nothing matches, position is left unchanged.
bool CFavoriteRegInfo::FindFavorite(const std::u16string& name, size_t& position) const {
    const auto it = std::find(m_names.begin(), m_names.end(), name);
    if (it == m_names.end()) return false;
    position = static_cast<size_t>(it - m_names.begin());
    return true;
}

bool CFavoriteRegInfo::DeleteFavorite(const std::u16string& name) {
    {
        Key key;
        // Failing here leaves the name list as it was, unlike the re-read below, which empties it
        // first.
        if (!key.Open(HKEY_CURRENT_USER, m_keyPath, KEY_ALL_ACCESS)) return false;
        // An empty name has no sub-key; deleting "" would empty the whole
        // favourites key.
        const std::u16string child = WideToHexText(name);
        if (!child.empty()) RegDeleteTreeW(key.get(), child.c_str());
    }
    // Reading the registry again, rather than erasing one entry, keeps the list true to what is
    // stored: a favourite whose deletion failed shows up again. The child name is computed before
    // this, so the argument may refer to an element of the list.
    EnumFavoriteKeys(*this, m_names);
    return true;
}

}  // namespace Zqpf
