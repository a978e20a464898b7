// The registry: HKEY_CURRENT_USER (the machine user's own tree) and
// HKEY_LOCAL_MACHINE, persisted in the machine's database.  Key and value
// names compare without case and keep the case they were created with.  Every
// call is one transaction: another process sees each completed write whole.
#pragma once

#include "platform/types.h"

inline HKEY const HKEY_CLASSES_ROOT =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValueW flags.
constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
// A REG_EXPAND_SZ value is answered as it is stored instead of expanded.
constexpr DWORD RRF_NOEXPAND = 0x10000000;
// On failure the caller's buffer is zeroed.
constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

struct SECURITY_ATTRIBUTES;

// All functions return an ERROR_* code (ERROR_SUCCESS on success).  A handle
// remembers the access it was opened with: reading needs KEY_QUERY_VALUE,
// writing values KEY_SET_VALUE, making sub keys KEY_CREATE_SUB_KEY,
// enumerating sub keys KEY_ENUMERATE_SUB_KEYS; otherwise ERROR_ACCESS_DENIED.
// A handle to a key that another handle deleted answers ERROR_KEY_DELETED.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM samDesired, SECURITY_ATTRIBUTES* securityAttributes, PHKEY result,
                     LPDWORD disposition);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);
LONG RegCloseKey(HKEY key);
// With `data` null only the type and size are answered; a buffer too small
// answers ERROR_MORE_DATA with the needed size.  RegGetValueW answers strings
// terminated (a value stored without its terminator gets one), refuses a
// value whose type the RRF_RT_* flags leave out with ERROR_UNSUPPORTED_TYPE
// and expands REG_EXPAND_SZ from the process environment unless
// RRF_NOEXPAND is given.  A leading backslash in RegCreateKeyExW's sub key
// answers ERROR_BAD_PATHNAME; RegOpenKeyExW skips it.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD cbData);
// Narrow forms: names and texts in the ANSI code page.  RegQueryValueExA
// answers string values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) converted,
// with the terminators they were stored with, other values as they are.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD cbData);
// The default value of the sub key (of `key` itself when `subKey` is null or
// empty) as terminated text; a key without a default value answers the
// empty text, one whose default value is not a string ERROR_INVALID_DATA.
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG cbData);
LONG RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                  LPDWORD cbData);
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cbData);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key that has no sub keys (ERROR_ACCESS_DENIED otherwise, as the
// platform answers).
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes the sub key with everything below it; with `subKey` null or empty,
// the key's values and sub keys (the key itself stays; the handle then needs
// KEY_SET_VALUE and KEY_ENUMERATE_SUB_KEYS).
LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);
// Enumeration in order of the names compared without case.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                   LPWSTR keyClass, LPDWORD cchClass, FILETIME* lastWriteTime);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD cbData);
LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD reserved,
                      LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values,
                      LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD securityDescriptor,
                      FILETIME* lastWriteTime);
