// Document-property files: temporary files in which the plug-in keeps a few
// settings of one application document.  Nothing tells the plug-in when that
// document is gone, so each file is recorded in the user's registry with the
// top-level window it was made for, and a later clean-up removes the files
// whose window has disappeared (or now belongs to another module) and which
// have not been written for about five days.
//
// The records are outside input: another program (or an older driver) may
// have written any name there.  A recorded file is deleted only when it is
// one this class makes (a "zq<hex>.tmp" file directly in the user's
// temporary folder); any other record is simply dropped.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

// A record's data: the top-level window and its module instance.
struct TempFileOwner {
    std::uint64_t window;
    std::uint64_t instance;
};
static_assert(sizeof(TempFileOwner) == 16);

class CDocPropFile {
  public:
    // The records of the printer's per-user settings key, "\TempFile" below it.
    explicit CDocPropFile(HANDLE printer);
    virtual ~CDocPropFile() = default;
    CDocPropFile(const CDocPropFile&) = delete;
    CDocPropFile& operator=(const CDocPropFile&) = delete;

    // Makes an empty temporary file and records it for `window`'s top-level
    // window; the file's path, or empty (then no file is left behind).
    virtual std::u16string CreateTempFile(std::u16string& path, HWND window);
    // Deletes the recorded files whose owner is gone and whose last write is
    // more than 1000 units of the file time's high word old.  False when no
    // record was read.
    virtual bool RemoveStaleFiles();

    bool RegisterTempFile(const std::u16string& path, HWND window);
    bool DeleteRegisteredValue(const std::u16string& path);
    // The records whose file exists; records of vanished files are deleted on
    // the way, records that are not 16 bytes are kept and left out.  True
    // when at least one was read.
    bool ReadRegisteredFiles(std::map<std::u16string, TempFileOwner>& files);

    const std::u16string& GetKeyPath() const { return m_keyPath; }

    // The file's age limit in units of FILETIME::dwHighDateTime
    // (2^32 x 100 ns each, so about 4.97 days).
    static constexpr DWORD kStaleHighUnits = 1000;
    // True when `path` names a file this class makes: directly in `tempFolder`
    // (with its trailing backslash), named "zq", hexadecimal digits, ".tmp".
    static bool IsOwnTempFileName(const std::u16string& path, const std::u16string& tempFolder);

  private:
    std::u16string m_keyPath;
};

}  // namespace Zqpf
