// Typed access to one registry key below HKEY_CURRENT_USER.
//
// The object only names the key: every operation opens the key itself (writes
// create it when missing, with full access and non-volatile; reads open it
// for reading; deletes open it with full access) and closes it before it
// returns.  Every operation answers true when the platform calls succeeded and
// leaves the registry as it was otherwise.  Values read are size-checked
// before use: a value that another process changes between the size query and
// the read is asked again a few times, never read past its buffer.
//
// The per-user keys carry no access control of their own here: the machine's
// registry has none, so "readable by their user only" is the user tree's
// separation, nothing more.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class CCurrentUserRegAccess {
  public:
    // Keeps a copy of the key path (below HKEY_CURRENT_USER, no leading
    // backslash).
    explicit CCurrentUserRegAccess(const std::u16string& keyPath);
    virtual ~CCurrentUserRegAccess();
    // A copy names the same key.
    CCurrentUserRegAccess(const CCurrentUserRegAccess&) = default;
    CCurrentUserRegAccess& operator=(const CCurrentUserRegAccess&) = default;

    // REG_MULTI_SZ: each text with its terminator, then one more terminator.
    virtual bool WriteMultiString(const std::u16string& name,
                                  const std::vector<std::u16string>& texts);
    // REG_DWORD, 4 bytes.
    virtual bool WriteDword(const std::u16string& name, DWORD value);
    // REG_BINARY; a null `bytes` is allowed only with a count of 0.
    virtual bool WriteBinary(const std::u16string& name, const BYTE* bytes, DWORD count);
    // REG_SZ: the text and its terminator.
    virtual bool WriteString(const std::u16string& name, const std::u16string& text);
    // Empties the list, then receives the texts of a REG_MULTI_SZ value up to
    // its first empty text.  A value of another type or without bytes fails.
    virtual bool ReadMultiString(const std::u16string& name, std::vector<std::u16string>& texts);
    // A value of exactly 4 bytes, whatever its type; `value` is unchanged on
    // failure (a value of any other size is not a 32-bit value).
    virtual bool ReadDword(const std::u16string& name, DWORD& value);
    // A REG_BINARY value.  Without a buffer: true with its size in `length`.
    // With one: `length` is the buffer's capacity and receives the size read;
    // a value larger than the capacity fails and the buffer is not written.
    virtual bool ReadBinary(const std::u16string& name, BYTE* buffer, DWORD& length);
    // A REG_SZ value up to its first zero (no bytes: the empty text); another
    // type fails and `text` is unchanged.
    virtual bool ReadString(const std::u16string& name, std::u16string& text);
    // Deletes a child key that has no children of its own.
    virtual bool DeleteKey(const std::u16string& subKey);
    virtual bool DeleteValue(const std::u16string& name);
    // Empties the list, then receives the names of the child keys.
    virtual bool EnumSubKeys(std::vector<std::u16string>& names);
    // Empties the map, then receives every value with a non-empty name (up to
    // 260 characters), its data (up to 33160 bytes) taken as text up to its
    // first zero; a value without data gives the empty text.  Values whose
    // name or data is longer are left out.
    virtual bool EnumValues(std::map<std::u16string, std::u16string>& values);
    // Empties the list, then receives the value names (up to 260 characters;
    // longer ones are left out).
    virtual bool EnumValueNames(std::vector<std::u16string>& names);
    // The key opens for reading.
    virtual bool KeyExists();

    // Non-virtual twins of WriteDword and ReadDword.
    bool WriteDwordValue(const std::u16string& name, DWORD value);
    bool ReadDwordValue(const std::u16string& name, DWORD& value);

    const std::u16string& GetKeyPath() const { return m_keyPath; }

  private:
    std::u16string m_keyPath;
};

}  // namespace Zqpf
