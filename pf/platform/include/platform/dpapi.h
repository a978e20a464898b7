// Data protection: a secret sealed under a key that only this machine holds,
// so that a file holding the sealed bytes gives nothing on its own.  Sealing
// is authenticated: bytes that were changed, cut short or sealed for another
// purpose (another `entropy`) or another user are refused, never unsealed
// into something else.
//
// The machine's key is 32 random bytes made on first use in the machine
// root's "machine-keys" folder, outside every drive (no platform file call
// reaches it), readable by the machine's own account alone (folder 0700,
// file 0600).  No key is built in.  A key file that is there but damaged is
// never replaced (what it sealed would be lost): sealing and unsealing then
// fail.  Without CRYPTPROTECT_LOCAL_MACHINE the key is the machine's key
// bound to the machine's user ("UserName"): what one user sealed, another
// cannot unseal.
#pragma once

#include "platform/format.h"
#include "platform/types.h"

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;

// Seals `in` into `out` (a block freed with LocalFree).  `description`,
// `reserved` and `prompt` are not used (null); `entropy` (may be null) must
// be given again to unseal.  FALSE with ERROR_INVALID_PARAMETER (a null
// argument, more than 16 MiB, another flag), ERROR_WRITE_PROTECT (no key yet
// and the machine root cannot be written) or ERROR_INVALID_DATA (a damaged
// key file).
BOOL CryptProtectData(const DATA_BLOB* in, LPCWSTR description, const DATA_BLOB* entropy,
                      void* reserved, void* prompt, DWORD flags, DATA_BLOB* out);
// Unseals what CryptProtectData sealed with the same entropy and scope; the
// scope is read from the sealed bytes.  `description` (may be null) gets
// null.  FALSE with ERROR_INVALID_DATA when the bytes are not sealed data of
// this machine's key, user and entropy, or ERROR_INVALID_PARAMETER.
BOOL CryptUnprotectData(const DATA_BLOB* in, LPWSTR* description, const DATA_BLOB* entropy,
                        void* reserved, void* prompt, DWORD flags, DATA_BLOB* out);
