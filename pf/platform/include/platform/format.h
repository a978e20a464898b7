// Message formatting from string templates, and the local heap whose blocks
// the formatting (and the command-line split) hand to their callers.
#pragma once

#include "platform/types.h"

using HLOCAL = HANDLE;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// A fixed block of `bytes` bytes (zeroed with LMEM_ZEROINIT); null with
// ERROR_NOT_ENOUGH_MEMORY when it cannot be had.  Other flags are refused
// with ERROR_INVALID_PARAMETER, since no block here can move.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Frees a block of LocalAlloc (or of a function that allocated for its
// caller); null on success.  A null block is nothing to free.
HLOCAL LocalFree(HLOCAL block);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// Formats the template `source` (FORMAT_MESSAGE_FROM_STRING; message tables
// are not kept here: FROM_SYSTEM and FROM_HMODULE fail with
// ERROR_NOT_SUPPORTED).  In the template:
//   %1 ... %99      the argument of that number (at most two digits, so
//                   "%123" is argument 12 followed by "3"), by default a
//                   string ("!s!"); an optional "!fmt!" names its form: s, ls,
//                   ws, S (string), d, i, u, x, X with an optional l or h,
//                   and c (one character); any other form fails with
//                   ERROR_INVALID_PARAMETER
//   %0              ends the output there
//   %n              a line break (CR LF)
//   %r              a carriage return, %t a tab
//   %% %. %! %space the character itself; %<other> the character itself
// Line breaks of the template are kept when the low byte of `flags` is 0;
// with FORMAT_MESSAGE_MAX_WIDTH_MASK they become spaces (only %n breaks a
// line); other widths are refused with ERROR_INVALID_PARAMETER.
//
// The arguments are an array of pointer-sized values (strings as pointers to
// their zero-terminated UTF-16 text), with or without
// FORMAT_MESSAGE_ARGUMENT_ARRAY: a list of the caller's own arguments does
// not exist here.  Unlike the platform, which cannot know where the array
// ends, the layer takes its length: an insert beyond it, or an insert with
// no array, fails with ERROR_INVALID_PARAMETER instead of reading past the
// array.  FORMAT_MESSAGE_IGNORE_INSERTS copies the inserts unchanged and
// ignores the array.
//
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is taken as an LPWSTR* that
// receives a block of at least `size` characters, freed with LocalFree (on
// failure it receives null).  Otherwise the output goes into `buffer`, which
// holds `size` characters (ERROR_INSUFFICIENT_BUFFER when the output and its
// terminator do not fit).  The answer is the number of characters written
// without the terminator; 0 on failure, and for an empty output
// (ERROR_NO_DATA).  An output above 64K characters fails with ERROR_MORE_DATA.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, const DWORD_PTR* arguments, DWORD argumentCount);

constexpr DWORD ERROR_NO_DATA = 232;
