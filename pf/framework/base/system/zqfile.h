// The framework's file object and directory-entry helpers, used for
// description, cache, pre-configuration and settings files.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/types.h"

namespace Zqpf {

// One file handle, or none when closed.  Positions and sizes are 32-bit:
// files of 4 GiB and more are not supported.
class CZqFile {
  public:
    // Modes of Open.  Any mode other than kWrite opens for reading.
    static constexpr int kRead = 0;
    static constexpr int kWrite = 1;

    CZqFile() = default;
    CZqFile(const CZqFile&) = delete;
    CZqFile& operator=(const CZqFile&) = delete;
    // Closes the file.
    virtual ~CZqFile();

    // Closes an open handle first.  Mode 1 creates the file anew (an old one
    // is replaced); any other mode opens an existing file for reading.  Other
    // processes may read the file meanwhile.  True when the file is open.
    virtual bool Open(const std::u16string& path, int mode);
    // Closes the handle; the object can be opened again.
    virtual void Close();
    // The next byte (0 to 255), or -1 at the end, on error or when not open.
    virtual int ReadByte();
    // The number of bytes read; 0 when not open, at the end or on error.
    virtual DWORD Read(void* buffer, DWORD count);
    // The number of bytes written; 0 when not open.
    virtual DWORD Write(const void* buffer, DWORD count);
    // True when not open or at the end of the file; the position is kept.
    virtual bool IsAtEnd();
    // The size in bytes (0 when not open); the position is kept.
    virtual DWORD GetSize();

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The directory-entry data (attributes, times, size) of an existing file or
// folder; false when the path names none.
bool FindFileData(const std::u16string& path, WIN32_FIND_DATAW& data);
// The low 32 bits of the file's size; 0 when it does not exist.
DWORD GetFileSizeFromFind(const std::u16string& path);

// The driver's temporary document-property files are named "zq", hexadecimal
// digits and ".tmp", directly in the user's temporary folder (the sheets'
// files); the settings-exchange escape makes its own with "ddm" in place of
// "zq".  Their path travels in a DEVMODE that any application may hand in,
// so it is outside input: every reader and writer takes a file under such a
// name only.
//
// True when `path` is a sheet's name ("zq") in `tempFolder` (with its
// trailing backslash); letters compare without case.
bool IsDocPropTempFileName(const std::u16string& path, const std::u16string& tempFolder);
// True when `path` is one of the driver's own document-property files in this
// user's temporary folder: a sheet's or the escape's name, and no link (a
// symbolic link of that name, or a file with a second name elsewhere, would
// carry the reads and writes to another file).  A name not yet made passes.
bool IsDriverDocPropFile(const std::u16string& path);
// The user's temporary folder with its trailing backslash; empty when it
// cannot be had.
std::u16string GetUserTempFolder();

}  // namespace Zqpf
