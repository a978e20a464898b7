// Text, number and encoding helpers shared by both driver plug-ins.
//
// The description files and most stored settings are UTF-8, the platform's
// interfaces and the user interface are UTF-16; these functions are the one
// place where the two meet.  They hold no state, take no locks and may be
// called from any thread.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/nls.h"  // the code-page numbers callers pass
#include "platform/types.h"

namespace Zqpf {

// ---- Encoding conversion ---------------------------------------------------
// Each converts its source up to the first zero character and answers a new
// string; a failed conversion answers empty text (callers treat empty text
// as absent).  Characters the target code page cannot represent become the
// platform's replacement characters.  Code pages are the platform's numbers:
// 65001 UTF-8, 0 the machine's ANSI code page.
std::u16string MultiByteToWideString(const std::string& text, UINT codePage);
std::string WideToMultiByteString(const std::u16string& text, UINT codePage);
std::u16string Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::u16string& text);
std::u16string AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::u16string& text);
std::string Utf8ToAnsi(const std::string& text);
std::string AnsiToUtf8(const std::string& text);

// Converts zero-terminated narrow text into a new wide buffer stored in
// *buffer, and answers the number of characters written, the terminator
// included.  On failure (or a null text or buffer pointer) it answers 0 and
// *buffer is null.  The caller owns the buffer and frees it with
// FreeWideAlloc (or delete[]).
int MultiByteToWideAlloc(const char* text, UINT codePage, WCHAR** buffer);
void FreeWideAlloc(WCHAR* buffer);

// ---- Numbers and text --------------------------------------------------------
// The parse functions leave *value untouched when they answer false.

// Decimal digits only; no text or empty text is 0.  False on any other
// character (signs and white space included) or beyond 4294967295.
bool ParseUnsignedDecimal(const char* text, DWORD* value);
// An optional leading "-" and decimal digits; no text is 0.  "-" alone is 0.
bool ParseSignedDecimal(const char* text, LONG* value);
// One to nine decimal digits and nothing else (no sign, no white space), so
// that every value fits a LONG; false for empty text.
bool ParseDecimalDigits(const std::string& text, LONG& value);
// At most 8 hexadecimal digits of either case; empty text is 0.
bool ParseHex8(const char* text, DWORD* value);
// "0x"/"0X" followed by hexadecimal digits, or else decimal digits.  False
// without an output location.
bool ParseNumber(const char* text, DWORD* value);
// Lenient reading: base 16 after "0x"/"0X", else base 10; leading white space
// and a sign accepted, reading stops at the first non-digit, no digits gives
// 0, a value beyond 32 bits gives 4294967295.  The argument is consumed (left
// empty).
DWORD StringToUInt(std::string text);
std::string IntToString(LONG value);
// Upper-cases the bytes a to z only; every other byte (embedded zeros and
// bytes of multi-byte characters included) is copied unchanged.
std::string ToUpperAscii(const std::string& text);
// True when `text` equals one of `names` exactly (case counts).
bool IsOneOf(const std::string& text, std::initializer_list<const char*> names);

// ---- Labels, hexadecimal text, user name -------------------------------------
// Removes access-key marks from a label: "(&X)" groups, single "&"; "&&"
// leaves one "&".
std::u16string RemoveMnemonicMarks(const std::u16string& label);

// Four lower-case hexadecimal digits per UTF-16 unit ('A' is "0041").
std::u16string WideToHexText(const std::u16string& text);
// The inverse: empty when the length is not a multiple of 4; stops at the
// first character that is not a hexadecimal digit; groups of value 0 add no
// character.
std::u16string HexTextToWide(const std::u16string& hexText);

// Two lower-case hexadecimal digits per byte.  A null buffer gives empty text.
std::string BytesToHexText(const BYTE* bytes, DWORD length);
// Decodes pairs of hexadecimal digits (a last odd digit alone) into `buffer`.
// Answers 0 (S_OK) with *size unchanged, E_FAIL when a piece holds no digit,
// or E_OUTOFMEMORY with *size set to the needed count when the buffer is too
// small or null.  On failure the buffer is not written.  E_POINTER without a
// size location.
HRESULT HexTextToBytes(const std::string& text, BYTE* buffer, DWORD* size);

// The login name of the machine's user; false (output unchanged) when it
// cannot be read.
bool GetCurrentUserName(std::u16string& name);

}  // namespace Zqpf
