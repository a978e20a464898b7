// The user's own store of secrets (passwords, passcodes, community names:
// the values of features marked "*Security:" "Encrypt").  Places that every
// user of a printer can read (the printer's data, its stored default block,
// the per-user copies in the machine's database) keep such a value blanked;
// the value itself goes to a file in the user's local application data,
// which only that user may read, each value sealed (authenticated) under the
// machine's data-protection key for this user and bound to its entry: the
// file alone gives nothing.  Values of the older form (the bytes XORed with
// the machine's scrambler key) are read and sealed again at once.
// A value a place held before it was blanked still reads from the place.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

// One field of a data area: its offset and its bytes.
struct SecretField {
    DWORD offset = 0;
    std::vector<BYTE> bytes;
};

class CUserSecrets {
  public:
    // The store of this user for the printer of `printer`.
    explicit CUserSecrets(HANDLE printer);
    CUserSecrets(const CUserSecrets&) = delete;
    CUserSecrets& operator=(const CUserSecrets&) = delete;

    // Keeps the fields of the data area of `place` (an area of `areaSize`
    // bytes); fields of all zero bytes are not kept.  False when the store
    // cannot be written.
    bool Keep(const std::u16string& place, DWORD areaSize, const std::vector<SecretField>& fields);
    // The kept fields of `place`, when they were kept for an area of
    // `areaSize` bytes; empty otherwise.
    std::vector<SecretField> Read(const std::u16string& place, DWORD areaSize) const;

    // A single text value (an account password in its stored form).
    bool KeepText(const std::u16string& place, const std::u16string& name,
                  const std::u16string& text);
    bool ReadText(const std::u16string& place, const std::u16string& name,
                  std::u16string& text) const;

    // The file of the store (a platform path); empty when the user's folder
    // cannot be named.
    const std::u16string& File() const { return m_file; }

  private:
    bool EnsureFolder() const;
    void Reseal(const std::u16string& place, const std::u16string& name,
                const std::vector<BYTE>& bytes) const;
    std::u16string m_file;
};

// Blanks the fields [offset, offset + size) of `area` after copying them out;
// only fields that lie inside `areaSize` are taken.
std::vector<SecretField> TakeSecretFields(BYTE* area, DWORD areaSize,
                                          const std::vector<std::pair<DWORD, DWORD>>& fields);
// Puts kept fields back where they lie inside the area.
void PutSecretFields(BYTE* area, DWORD areaSize, const std::vector<SecretField>& fields);

}  // namespace Zqpf
