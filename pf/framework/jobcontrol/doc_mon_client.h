// The bridge to the document-monitor client library: an optional library of
// the device-management software that tracks each registered job once it has
// been spooled.  The library is found through the local machine's registry,
// loaded with its first user and freed with its last one; every entry point is
// looked up by name.  When the library, its check file or an entry point is
// missing, every call answers its failure value and shows nothing: callers
// then treat the monitor as unavailable.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace Zqpf {

// The error code of DocMonInitializeEx for a library that lacks one of its
// required entry points.
constexpr int kDocMonMissingEntryPoint = -996;

// Sizes of the job record that DocMonSetData hands over: a job part followed
// by its destination entries.
constexpr size_t kDocMonJobPartSize = 608;
constexpr size_t kDocMonEntrySize = 812;
// Sizes of the older layout for libraries without "VdmSetVdmDataEx".
constexpr size_t kDocMonOldJobPartSize = 536;
constexpr size_t kDocMonOldEntrySize = 660;
// The identifier buffers that the library fills.
constexpr size_t kDocMonIdSize = 64;

// A connection to the monitor, or 0 when none could be made.
ULONG_PTR DocMonInitialize(int parameter);
// The same; `error` (may be null) receives kDocMonMissingEntryPoint when the
// library lacks a required entry point and 0 when the library was loaded or
// failed to load; it is left alone when the registry lookup fails or the
// library was loaded already.
ULONG_PTR DocMonInitializeEx(int parameter, int* error);
// Ends a connection and releases its hold on the library, which is freed with
// the last one.  0 for a null handle or when the library is not loaded.
DWORD DocMonUninitialize(ULONG_PTR handle);
// The library writes a job or client identifier into `buffer`, which must
// hold kDocMonIdSize bytes.  Non-zero on success, 0 when not loaded.
int DocMonCreateJobId(ULONG_PTR handle, char* buffer);
int DocMonCreateClientId(ULONG_PTR handle, char* buffer);
// Registers the job described by `record` (`recordSize` bytes: the job part,
// then as many entries as its count at offset 4 says).  A record shorter than
// its count claims is refused, since the library would read beyond it.
// Non-zero when the job was registered; 0 when not loaded or out of memory.
int DocMonSetData(ULONG_PTR handle, const BYTE* record, size_t recordSize);
// Starts watching the registered job; nothing when not loaded.
void DocMonExec(ULONG_PTR handle);

// How many connections hold the library loaded (0 when it is not loaded).
int DocMonLoadCount();
// Frees the library whatever its count and forgets the state, so that each
// test starts from an unloaded library.
void ResetDocMonClient();

// The connection to the document-monitor client as the job record sees it.
// The identifier calls write a zero-terminated text into `buffer` of
// `capacity` bytes.
class IDocMonClient {
  public:
    virtual ~IDocMonClient() = default;
    // The connection handle, or 0.
    virtual ULONG_PTR Initialize(DWORD flags) = 0;
    virtual BOOL CreateJobId(ULONG_PTR handle, char* buffer, size_t capacity) = 0;
    virtual BOOL CreateClientId(ULONG_PTR handle, char* buffer, size_t capacity) = 0;
    // `jobPart` is the record's job part with its one destination entry
    // behind it; it stays valid until the record is reset.
    virtual BOOL SetData(ULONG_PTR handle, const BYTE* jobPart) = 0;
    virtual void Exec(ULONG_PTR handle) = 0;
    virtual BOOL Uninitialize(ULONG_PTR handle) = 0;
};

// A client that is not installed: no connection is ever made.
class CDocMonClientAbsent : public IDocMonClient {
  public:
    ULONG_PTR Initialize(DWORD) override { return 0; }
    BOOL CreateJobId(ULONG_PTR, char*, size_t) override { return FALSE; }
    BOOL CreateClientId(ULONG_PTR, char*, size_t) override { return FALSE; }
    BOOL SetData(ULONG_PTR, const BYTE*) override { return FALSE; }
    void Exec(ULONG_PTR) override {}
    BOOL Uninitialize(ULONG_PTR) override { return FALSE; }
};

// The installed client, through the functions above.
class CDocMonLibraryClient : public IDocMonClient {
  public:
    ULONG_PTR Initialize(DWORD flags) override;
    // The library writes kDocMonIdSize bytes at most: a smaller buffer is
    // refused.
    BOOL CreateJobId(ULONG_PTR handle, char* buffer, size_t capacity) override;
    BOOL CreateClientId(ULONG_PTR handle, char* buffer, size_t capacity) override;
    BOOL SetData(ULONG_PTR handle, const BYTE* jobPart) override;
    void Exec(ULONG_PTR handle) override;
    BOOL Uninitialize(ULONG_PTR handle) override;
};

}  // namespace Zqpf
