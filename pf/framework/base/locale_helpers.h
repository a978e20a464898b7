// Helpers that depend on the user's locale, on the text of messages and
// documents, and on the process the plug-in runs in.  They hold no state and
// take no locks.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"

namespace Zqpf {

class IResourceHandler;

// Countries by the user's country code (LOCALE_ICOUNTRY); false when the
// locale cannot be read.
// Letter-size countries: 1-2, 50-54, 56-59, 500-592 and 594-599.
bool IsLetterPaperCountry();
// The countries whose PCL TrueType text goes to the device as bitmaps.
bool IsCountry7Or30Or359();

// A value in tenths as display text: "210" for 2100, else string 50128 of the
// library (two inserts: whole part, tenths digit) with its first "." replaced
// by `decimalSeparator`.
std::u16string FormatTenthsText(IResourceHandler& resources, const std::u16string& stringDll,
                                const std::u16string& decimalSeparator, DWORD tenths);
// A form's display text with its size in the user's measurement system
// (string 50126 metric, 50127 inches; inserts: name, width, height).  Sizes in
// micrometres.  Empty when the printer's description or its string library
// cannot be had.
std::u16string FormatFormSizeText(HANDLE printer, const std::u16string& formName,
                                  const std::u16string& decimalSeparator, DWORD width,
                                  DWORD height);

// The variant of a message text that belongs to `key`: the text is a default,
// then CR-separated pairs of a key line and a body.
std::u16string SelectMessageVariant(const std::string& key, const std::u16string& text);

// Removes trailing UTF-16 units until the text fits `byteLimit` bytes in the
// code page; true when anything was removed.
bool TruncateToMbcsLength(std::u16string& text, UINT codePage, DWORD byteLimit);

// The file name of the process's first command-line argument.
bool GetProcessImageName(std::u16string& imageName);
// True in the platform's 64-bit print host ("splwow64[.exe]").
bool IsSplwow64Process();
// The machine's Winlogon "DefaultUserName"; the output is unchanged on
// failure.
bool GetWinlogonDefaultUserName(std::u16string& userName);
// The first of %TMP%\, %TEMP%\ and %windir%\ that the user's environment
// expands.
bool GetTempFolderFromEnvironment(std::u16string& folder);

// `value` times the device's pixels per inch (index 88 LOGPIXELSX, any other
// LOGPIXELSY) over 96, cut toward zero.
int ScaleByScreenDpi(HDC dc, int value, int index);

// The checksum that identifies a paper form by its name: CRC-16 with the
// polynomial 0x1021, start 0, each byte bit-reversed before it enters.
WORD CalcFormNameCrc16(const BYTE* bytes, DWORD length);

}  // namespace Zqpf
