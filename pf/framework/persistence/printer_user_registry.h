// The per-user, per-printer registry tree below HKEY_CURRENT_USER.
//
// The driver key ("Software\" and the description's "*RegSubKey:", see
// GetUserSettingsRegistryKey) holds one key per printer named by the
// printer's "PRNID", beside the per-user "CustomForms" and "WaterMark" keys.
// A per-printer key is made by the first write for its printer and marked, in
// its default value (REG_BINARY, 4 bytes), with the printer's attribute word
// of that moment.  Making one first purges the keys of local printers that no
// longer exist; keys without a marker, or marked as not local (printer
// connections), are never purged.
//
// The typed operations take the printer, the caller's sub-key below the
// per-printer key (empty: the per-printer key itself) and a value name; they
// answer false when the per-printer key path cannot be had and, for writes,
// when the per-printer key cannot be made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

// Driver key + "\" + "PRNID" (made and stored when the printer has none).
// False when no "PRNID" can be had, or when it is empty or holds a backslash
// and so names no single key below the driver key.
bool GetPrinterUserKeyPath(HANDLE printer, std::u16string& path);

bool ReadPrinterUserString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                           std::u16string& text);
bool ReadPrinterUserDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          DWORD& value);
// Appends the bytes of a REG_BINARY value to `bytes`; a value without bytes
// fails.
bool ReadPrinterUserBlob(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                         std::vector<BYTE>& bytes);
// A REG_BINARY value in a new buffer of `size` bytes; none (size 0) on
// failure.
std::unique_ptr<BYTE[]> ReadPrinterUserBinary(HANDLE printer, const std::u16string& subKey,
                                              const std::u16string& name, DWORD& size);
bool ReadPrinterUserMultiString(HANDLE printer, const std::u16string& subKey,
                                const std::u16string& name, std::vector<std::u16string>& texts);

bool WritePrinterUserString(HANDLE printer, const std::u16string& subKey,
                            const std::u16string& name, const std::u16string& text);
bool WritePrinterUserDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                           DWORD value);
// Writes the bytes as REG_BINARY; the list is consumed (empty afterwards,
// whatever the result).
bool WritePrinterUserBlob(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::vector<BYTE>& bytes);
bool WritePrinterUserBinary(HANDLE printer, const std::u16string& subKey,
                            const std::u16string& name, const BYTE* bytes, DWORD count);
bool WritePrinterUserMultiString(HANDLE printer, const std::u16string& subKey,
                                 const std::u16string& name,
                                 const std::vector<std::u16string>& texts);
bool DeletePrinterUserValue(HANDLE printer, const std::u16string& subKey,
                            const std::u16string& name);

// True when the per-printer key at `path` opens for writing, or when it could
// be made and marked with the printer's attributes (after the purge).  A key
// made here whose marker cannot be written is removed again, so that no key
// stays unmarked.
bool EnsurePrinterUserKey(HANDLE printer, const std::u16string& path);
// Names of the driver key's child keys (up to 260 characters).
std::vector<std::u16string> ListUserPrinterKeys(HANDLE printer);
// Removes the keys of local printers that are gone: every child of the driver
// key whose name is the "PRNID" of no local printer goes when it is marked
// local.  Nothing is removed, and the answer is false, when the local printers
// cannot all be listed and read, since a key could then be taken for stale
// wrongly.
bool PurgeStalePrinterKeys(HANDLE printer);
// Deletes, with everything below it, each named child of the driver key
// whose marker has PRINTER_ATTRIBUTE_LOCAL.  A child marked without it is
// kept and makes the answer false; a child without a marker is kept.  True
// when the driver key does not open.
bool DeleteStalePrinterKeys(HANDLE printer, const std::vector<std::u16string>& names);
// The clean-up when a printer goes: its own per-user key (when marked local)
// and its answers in the platform's do-not-show-again key.  False when the
// printer has no "PRNID".
bool ResetPrinterUserState(HANDLE printer);
// Delete the driver key's child "WaterMark" / "CustomForms" with everything
// below it.
bool DeleteWaterMarkKey(HANDLE printer);
bool DeleteCustomFormsKey(HANDLE printer);

// Favourites: one sub-key per favourite below the per-printer key's
// "Favorite" key, named by the favourite's name as four lower-case
// hexadecimal digits per UTF-16 unit.
std::u16string MakeFavoriteKeyName(const std::u16string& favoriteName);
// Driver key + "\" + "PRNID" + "\Favorite"; empty when the per-printer key
// path cannot be had.
std::u16string GetFavoritesKeyPath(HANDLE printer);

// The favourites entry of the user interface: the favourites key path and the
// list of favourite names read from it.
class CFavoriteRegInfo {
  public:
    explicit CFavoriteRegInfo(std::u16string keyPath) : m_keyPath(std::move(keyPath)) {}

    const std::u16string& GetKeyPath() const { return m_keyPath; }
    const std::vector<std::u16string>& GetNames() const { return m_names; }
    std::vector<std::u16string>& GetNames() { return m_names; }

    // The name at the index, empty beyond the end.
    std::u16string GetName(size_t index) const {
        return index < m_names.size() ? m_names[index] : std::u16string();
    }
    // The 0-based position of the first name equal to `name` (exact).
    bool FindFavorite(const std::u16string& name, size_t& position) const;
    // Deletes the favourite's sub-key and reads the list again; false only
    // when the favourites key does not open.
    bool DeleteFavorite(const std::u16string& name);

  private:
    std::u16string m_keyPath;
    std::vector<std::u16string> m_names;
};

// Empties the list, then receives the decoded names of the child keys of the
// entry's key (names up to 255 characters).  False when the key does not
// open for reading.
bool EnumFavoriteKeys(const CFavoriteRegInfo& entry, std::vector<std::u16string>& names);

}  // namespace Zqpf
