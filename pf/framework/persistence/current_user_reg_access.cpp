/*
 * Reads, writes, lists and deletes values of one key below HKEY_CURRENT_USER. The object stores
 * just the path: each operation opens the key anew and closes it on return, so no handle is shared
 * between calls. Writes go through WriteValue, which creates a missing key, while reads and
 * deletions fail when the key is absent. Single values are read through ReadWhole, which copes
 * with a value that changes size, and the typed readers then check type or size before they hand
 * anything out.
 */
#include "framework/persistence/current_user_reg_access.h"

#include <cstring>

#include "framework/base/system/reg_key.h"
#include "platform/registry.h"

namespace Zqpf {

namespace {

// Limits for the enumerations, without the name's terminating zero. An entry beyond them is
// skipped and does not end the listing.
constexpr DWORD kMaxValueName = 260;
constexpr DWORD kMaxEnumData = 33160;
// How often a read asks again when the value keeps changing size between the
// size query and the read.
constexpr int kReadAttempts = 4;

// A key below HKEY_CURRENT_USER, closed when it goes.
class Key : public CRegKey {
  public:
    bool Open(const std::u16string& path, REGSAM access) {
        return CRegKey::Open(HKEY_CURRENT_USER, path, access);
    }
    bool Create(const std::u16string& path) {
        return CRegKey::Create(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS);
    }
};

// Reads a whole value of the open key with its type; false when it is
// missing or cannot be read.
bool ReadWhole(HKEY key, const std::u16string& name, DWORD& type, std::vector<BYTE>& data) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        DWORD size = 0;
        DWORD valueType = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &valueType, nullptr, &size) !=
            ERROR_SUCCESS)
            return false;
        std::vector<BYTE> buffer(size);
        DWORD got = size;
        const LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &valueType,
                                         size > 0 ? buffer.data() : nullptr, &got);
        // The value grew after its size was asked, so the next round asks for the size again.
        // After four such rounds the read gives up with false.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return false;
        // Without a buffer only the size was answered: the value grew from
        // nothing meanwhile; ask again.
        if (size == 0 && got > 0) continue;
        // The value may also have shrunk: with 8 bytes announced and 6 delivered, the last two
        // bytes of the buffer are not part of it.
        buffer.resize(got < size ? got : size);
        type = valueType;
        data = std::move(buffer);
        return true;
    }
    return false;
}

// UTF-16 units of the bytes, up to the first zero unit.
std::u16string TextOf(const BYTE* bytes, std::size_t size) {
    // An odd last byte is dropped: 5 bytes give two units. Copying the bytes avoids reading them
    // through a pointer that may not be aligned for char16_t.
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
    const std::size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
}

bool WriteValue(const std::u16string& path, const std::u16string& name, DWORD type,
                const BYTE* data, DWORD size) {
    // Null data is accepted together with size 0, which stores an empty value.
    if (data == nullptr && size > 0) return false;
    Key key;
    return key.Create(path) &&
           RegSetValueExW(key.get(), name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
}

}  // namespace

CCurrentUserRegAccess::CCurrentUserRegAccess(const std::u16string& keyPath) : m_keyPath(keyPath) {}

CCurrentUserRegAccess::~CCurrentUserRegAccess() = default;

// Ends each text with a zero unit and the list with one more: "ab" and "c" become six units, 12
// bytes. An empty list is stored as a single zero unit.
bool CCurrentUserRegAccess::WriteMultiString(const std::u16string& name,
                                             const std::vector<std::u16string>& texts) {
    std::u16string joined;
    for (const std::u16string& text : texts) {
        joined += text;
        joined += u'\0';
    }
    joined += u'\0';
    return WriteValue(m_keyPath, name, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(joined.data()),
                      static_cast<DWORD>(joined.size() * sizeof(char16_t)));
}

bool CCurrentUserRegAccess::WriteDword(const std::u16string& name, DWORD value) {
    BYTE bytes[4];
    // Writes the lowest byte first, as REG_DWORD is stored: 0x12345678 becomes 78 56 34 12.
    // ReadDword puts the bytes together in the same order.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
    return WriteValue(m_keyPath, name, REG_DWORD, bytes, sizeof bytes);
}

bool CCurrentUserRegAccess::WriteBinary(const std::u16string& name, const BYTE* bytes,
                                        DWORD count) {
    return WriteValue(m_keyPath, name, REG_BINARY, bytes, count);
}

bool CCurrentUserRegAccess::WriteString(const std::u16string& name, const std::u16string& text) {
    // The size counts the terminating zero, so "ab" takes 6 bytes.
    return WriteValue(m_keyPath, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// The output list is emptied before the key is opened, so after a failure it is empty and does not
// keep its former texts.
bool CCurrentUserRegAccess::ReadMultiString(const std::u16string& name,
                                            std::vector<std::u16string>& texts) {
    texts.clear();
    Key key;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!key.Open(m_keyPath, KEY_READ) || !ReadWhole(key.get(), name, type, data)) return false;
    if (type != REG_MULTI_SZ || data.empty()) return false;
    std::u16string units(data.size() / sizeof(char16_t), u'\0');
    if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * sizeof(char16_t));
    // A value stored without its final terminators still gives its last text.
    std::size_t at = 0;
    while (at < units.size()) {
        std::size_t end = units.find(u'\0', at);
        if (end == std::u16string::npos) end = units.size();
        // An empty text marks the end of the list, and whatever follows it is ignored.
        if (end == at) break;
        texts.push_back(units.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

// A value that is not exactly four bytes long gives false and leaves `value` as it was.
bool CCurrentUserRegAccess::ReadDword(const std::u16string& name, DWORD& value) {
    Key key;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!key.Open(m_keyPath, KEY_READ) || !ReadWhole(key.get(), name, type, data) ||
        data.size() != 4)
        return false;
    value = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
            static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
    return true;
}

// Works in two steps: with a null buffer it reports the size in `length`, and with a buffer
// `length` must hold the capacity on entry. If 10 bytes are stored and the capacity is 8, it
// returns false and changes neither buffer nor `length`.
bool CCurrentUserRegAccess::ReadBinary(const std::u16string& name, BYTE* buffer, DWORD& length) {
    Key key;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!key.Open(m_keyPath, KEY_READ) || !ReadWhole(key.get(), name, type, data) ||
        type != REG_BINARY)
        return false;
    const DWORD size = static_cast<DWORD>(data.size());
    if (buffer == nullptr) {
        length = size;
        return true;
    }
    if (size > length) return false;
    if (size > 0) std::memcpy(buffer, data.data(), size);
    length = size;
    return true;
}

bool CCurrentUserRegAccess::ReadString(const std::u16string& name, std::u16string& text) {
    Key key;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!key.Open(m_keyPath, KEY_READ) || !ReadWhole(key.get(), name, type, data) || type != REG_SZ)
        return false;
    text = TextOf(data.data(), data.size());
    return true;
}

// Deletes a key directly below this one. The platform refuses to delete a key that still has
// subkeys, which gives false here, as does an empty name.
bool CCurrentUserRegAccess::DeleteKey(const std::u16string& subKey) {
    Key key;
    return !subKey.empty() && key.Open(m_keyPath, KEY_ALL_ACCESS) &&
           RegDeleteKeyW(key.get(), subKey.c_str()) == ERROR_SUCCESS;
}

bool CCurrentUserRegAccess::DeleteValue(const std::u16string& name) {
    Key key;
    return key.Open(m_keyPath, KEY_ALL_ACCESS) &&
           RegDeleteValueW(key.get(), name.c_str()) == ERROR_SUCCESS;
}

bool CCurrentUserRegAccess::EnumSubKeys(std::vector<std::u16string>& names) {
    names.clear();
    Key key;
    if (!key.Open(m_keyPath, KEY_READ)) return false;
    // Key names are at most 255 characters on the platform; the buffer takes
    // any name this registry keeps.
    std::vector<char16_t> buffer(16384);
    for (DWORD index = 0;; ++index) {
        // The call overwrites the length with that of the name it found, so the full capacity must
        // be set again in each round.
        DWORD length = static_cast<DWORD>(buffer.size());
        const LONG rc = RegEnumKeyExW(key.get(), index, buffer.data(), &length, nullptr, nullptr,
                                      nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return true;
        if (rc != ERROR_SUCCESS) return false;
        names.emplace_back(buffer.data(), length);
    }
}

// Maps value names to their data read as text up to the first zero unit. A failure part way
// returns false with the entries gathered so far still in the map.
bool CCurrentUserRegAccess::EnumValues(std::map<std::u16string, std::u16string>& values) {
    values.clear();
    Key key;
    if (!key.Open(m_keyPath, KEY_READ)) return false;
    char16_t name[kMaxValueName + 1];
    std::vector<BYTE> data(kMaxEnumData);
    for (DWORD index = 0;; ++index) {
        // Both sizes are inputs and outputs of the call and are reset in each round. Otherwise a
        // short entry would shrink the room for the next one.
        DWORD nameLength = kMaxValueName + 1;
        DWORD size = kMaxEnumData;
        DWORD type = 0;
        const LONG rc =
            RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, data.data(), &size);
        if (rc == ERROR_NO_MORE_ITEMS) return true;
        if (rc == ERROR_MORE_DATA) continue;  // too long a name or too much data
        if (rc != ERROR_SUCCESS) return false;
        // Leaves out the key's unnamed default value.
        if (nameLength == 0) continue;
        values[std::u16string(name, nameLength)] = TextOf(data.data(), size);
    }
}

// Asks for no data, so the size of a value cannot cause it to be skipped here, only the length of
// its name. The unnamed default value, if set, appears as an empty name.
bool CCurrentUserRegAccess::EnumValueNames(std::vector<std::u16string>& names) {
    names.clear();
    Key key;
    if (!key.Open(m_keyPath, KEY_READ)) return false;
    char16_t name[kMaxValueName + 1];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kMaxValueName + 1;
        const LONG rc =
            RegEnumValueW(key.get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return true;
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return false;
        names.emplace_back(name, nameLength);
    }
}

// Tests by opening the key for reading, so a key that the user may not read also counts as absent.
bool CCurrentUserRegAccess::KeyExists() {
    Key key;
    return key.Open(m_keyPath, KEY_READ);
}

// The class name in the call fixes the target to this class's WriteDword, even if a derived class
// has its own. ReadDwordValue does the same for reading.
bool CCurrentUserRegAccess::WriteDwordValue(const std::u16string& name, DWORD value) {
    return CCurrentUserRegAccess::WriteDword(name, value);
}

bool CCurrentUserRegAccess::ReadDwordValue(const std::u16string& name, DWORD& value) {
    return CCurrentUserRegAccess::ReadDword(name, value);
}

}  // namespace Zqpf
