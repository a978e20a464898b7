// Read-only file mappings.  A mapping object is made on an open file and
// views of it give the file's bytes in memory.  Only read-only mappings are
// offered: nothing in the driver maps a file to change it.  A view holds the
// bytes the file had when the mapping was made and stays valid until it is
// unmapped, whether or not the mapping and the file are closed first (as on
// the platform, a view keeps what it shows alive).  The view's memory is
// read-only: a write to it faults.
#pragma once

#include "platform/files.h"
#include "platform/types.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_WRITE = 0x0002;

constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;

// A mapping of the whole file (the sizes must be 0, or give at most the
// file's size).  Null on failure: ERROR_INVALID_HANDLE for a handle that is
// not an open file, ERROR_INVALID_PARAMETER for a protection other than
// PAGE_READONLY, a name (no named mappings here) or a size beyond the file,
// ERROR_FILE_INVALID for an empty file (the platform maps no empty file),
// ERROR_ACCESS_DENIED for a file not opened for reading.  The file's read
// position is left where it was.  Closed with CloseHandle.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
// A view of `bytesToMap` bytes (0: to the end) from the offset.  Null on
// failure: ERROR_INVALID_HANDLE for a handle that is not a mapping,
// ERROR_ACCESS_DENIED for write access, ERROR_INVALID_PARAMETER for a range
// outside the mapping.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T bytesToMap);
// FALSE with ERROR_INVALID_ADDRESS for an address that is not a view's start.
BOOL UnmapViewOfFile(LPCVOID baseAddress);
