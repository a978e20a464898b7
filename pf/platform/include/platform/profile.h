// INI profile files: "[section]" lines followed by "key=value" lines.
//
// How files are read and written:
//  - A file name without a folder is taken from the Windows directory.
//  - A file that starts with the UTF-16LE byte-order mark is Unicode; one that
//    starts with the UTF-8 mark is UTF-8; any other file is text of the
//    machine's ANSI code page.  A write keeps the file's encoding, and a new
//    file is written in the ANSI code page, as the platform does, except
//    that a write whose text the ANSI code page cannot hold turns the file
//    into UTF-16LE with its mark rather than losing characters.
//  - Section and key names compare without case (ASCII, Latin-1, Greek and
//    Cyrillic letters); blanks around names and values are ignored; a value
//    enclosed in matching double or single quotes is answered without them.
//  - Lines whose first non-blank character is ";" are comments: they are
//    never answered and a write keeps them, as it keeps every line it does
//    not change.  Sections of the same name count as one, in file order; of
//    keys of the same name the first counts.
//  - A write replaces the file as a whole (a new file moved into place), so a
//    reader never sees half a file; writes of one process are serialised.
//    Names and values that hold a line break are refused
//    (ERROR_INVALID_PARAMETER): they would turn into lines of their own.
//  - Lists (section names, key names, section lines) are multi-strings: each
//    item ends with a zero and the list with one more.  When the buffer is
//    too small the list is cut, ends with two zeros, and the result is the
//    buffer size minus two.
#pragma once

#include "platform/types.h"

// Section null: all section names.  Key null: all key names of the section
// (an empty list when there is no such section).  Otherwise the value, cut to
// size - 1 characters; the result is the number of characters written
// without the terminator.  A missing file, section or key answers the default
// (null: empty text) without its trailing blanks, with the last error
// ERROR_FILE_NOT_FOUND.  A null buffer or size 0 answers 0.
DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultText,
                               LPWSTR returnedString, DWORD size, LPCWSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultText,
                               LPSTR returnedString, DWORD size, LPCSTR fileName);

// Key null deletes the section, value null deletes the key; otherwise the key
// is set in place, or added at the end of its section, or the section is
// added at the end of the file.  The file is made when missing (its folder
// must exist); deleting from a missing file succeeds without making it.
// All three names null succeeds (nothing is cached).
BOOL WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR value, LPCWSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value, LPCSTR fileName);

// The value read as a number: blanks, an optional sign, then decimal digits or
// "0x" and hexadecimal digits, up to the first other character (no digits:
// 0).  A negative number answers its two's complement.  The default when the
// key is missing.
UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName);

// The section's lines ("key=value", or a line without "=" as it stands), as a
// multi-string; 0 and an empty list when the section is missing.  The A form
// answers text of the ANSI code page and counts bytes.
DWORD GetPrivateProfileSectionW(LPCWSTR appName, LPWSTR returnedString, DWORD size,
                                LPCWSTR fileName);
DWORD GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString, DWORD size, LPCSTR fileName);

// Replaces the lines of the section with the lines of a multi-string (null:
// deletes the section).  Other sections of the same name are removed.
BOOL WritePrivateProfileSectionW(LPCWSTR appName, LPCWSTR lines, LPCWSTR fileName);

DWORD GetPrivateProfileSectionNamesW(LPWSTR returnedBuffer, DWORD size, LPCWSTR fileName);

// A block of bytes kept as the value: two upper-case hexadecimal digits per
// byte, then two for the checksum (the sum of the bytes modulo 256).  The
// read fails (ERROR_INVALID_DATA) unless the value holds exactly `size` bytes
// and its checksum matches; the block is written only then.  A missing key
// fails with ERROR_FILE_NOT_FOUND.  Writing a null block deletes the key.
BOOL GetPrivateProfileStructW(LPCWSTR section, LPCWSTR key, LPVOID structData, UINT size,
                              LPCWSTR fileName);
BOOL WritePrivateProfileStructW(LPCWSTR section, LPCWSTR key, LPCVOID structData, UINT size,
                                LPCWSTR fileName);
