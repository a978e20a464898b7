// Version resources: a module's version record (resource 1 of RT_VERSION)
// read from its file, and the values in it.
#pragma once

#include "platform/types.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// ERROR_RESOURCE_TYPE_NOT_FOUND: types.h.
// The size of the file's version record; 0 (with the last error) when the
// file cannot be read as a module or has no version record.  `handle` is
// set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
// Copies the version record (at most `length` bytes) into `data`.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data);
// A value of a record GetFileVersionInfoW copied: "\" the fixed file
// information (length in bytes), "\VarFileInfo\Translation" the language
// and code-page pairs (bytes), "\StringFileInfo\<lang><cp>\<name>" a text
// (length in characters with its terminator).  Names compare without case.
// FALSE for a path the record lacks, or a record whose lengths do not hold
// together.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
