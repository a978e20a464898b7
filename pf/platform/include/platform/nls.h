// National-language support: code-page conversions and the ANSI code page.
#pragma once

#include "platform/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Converts narrow text of a code page into UTF-16.  `cbMultiByte` -1 means the
// text is zero terminated and the terminator is converted too.  With
// `cchWideChar` 0 the needed size in characters is returned.  Bytes that are
// not valid in the code page become U+FFFD (or fail with
// ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS).  Returns 0 on
// failure with the last error set.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar);

// Converts UTF-16 into narrow text of a code page.  Characters the code page
// cannot represent become the default character ("?" unless `defaultChar`
// names another) and set *usedDefaultChar.  For UTF-8 `defaultChar` and
// `usedDefaultChar` must be null.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar);

// The machine's ANSI code page (a machine setting, default 1252).
UINT GetACP();
UINT GetOEMCP();

// True when the byte opens a two-byte character in the code page (932, 936,
// 949, 950; false for every byte of single-byte code pages and UTF-8).
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
BOOL IsDBCSLeadByte(BYTE testChar);

// ---- Locale information -----------------------------------------------------
// The machine has one locale, which serves as both the user and the system
// default; its values are machine settings: "LocaleCountry" (default "44"),
// "LocaleMeasure" ("0" metric, "1" U.S.) and "LocalePaperSize" ("9" A4,
// "1" Letter).

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
constexpr LCTYPE LOCALE_IPAPERSIZE = 0x100A;
// Answers the value as a DWORD in the buffer (two characters) in place of
// text.
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;

// Writes the locale value of `type` into `data` with its terminator and
// returns the characters written.  With `cchData` 0 the needed size is
// returned and nothing is written.  A buffer too small answers 0 with
// ERROR_INSUFFICIENT_BUFFER; an unknown type (or a stored value that is not a
// number under LOCALE_RETURN_NUMBER) ERROR_INVALID_FLAGS; another locale, a
// negative size or a missing buffer ERROR_INVALID_PARAMETER.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int cchData);

// The user's language identifier: the machine setting "LocaleLanguage"
// (decimal, default 2057, the language of the default country 44); a value
// that is no 16-bit number answers the default.
using LANGID = WORD;
LANGID GetUserDefaultLangID();

// ---- Ordinal comparison ------------------------------------------------------
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// Compares two texts unit by unit.  A length of -1 means "up to the
// terminator".  With `ignoreCase` the letters are compared as the platform's
// names are (registry keys, form names): ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic and full-width Latin fold to one case.  0 with
// ERROR_INVALID_PARAMETER for a missing text or a length below -1.
int CompareStringOrdinal(LPCWSTR string1, int count1, LPCWSTR string2, int count2,
                         BOOL ignoreCase);
