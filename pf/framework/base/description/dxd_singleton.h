// The description files of a driver, the hash that identifies their installed
// state, and the process-wide description: loaded once, from the compiled
// cache file while its source hash is current, else parsed (with the
// pre-configuration merged), compiled and cached.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/critical_section.h"
#include "platform/types.h"

namespace Zqpf {

class CDeviceDescription_PlugIn;
class CDxdImage;

// The description files of one printer's driver: its dependent files with
// the extensions ".dxdb" or ".dxd", then ".dxdt", then ".dxds", each group in
// the driver's order.
class CDxdFileInfo {
  public:
    // Reads the printer's driver information.  Throws std::invalid_argument
    // ("CDxdFileInfo") when reading it fails unexpectedly; a driver whose
    // information cannot be read simply has no files.
    explicit CDxdFileInfo(HANDLE printer);
    virtual ~CDxdFileInfo();

    virtual DWORD GetFileCount() const;
    // A file's full path; empty past the end.
    virtual std::u16string GetFilePath(DWORD index) const;
    virtual DWORD GetCacheLocationCount() const;
    // The cache file's path at location 0 (the folder of the first
    // description file) or 1 (the user's temporary folder); empty when that
    // folder is unknown or for any other location.  Throws
    // std::invalid_argument ("getCacheFileName") as getCacheFileName does.
    virtual std::u16string GetCacheFilePath(DWORD location) const;

    const std::vector<std::u16string>& GetFiles() const { return m_files; }
    const std::u16string& GetBaseFolder() const { return m_baseFolder; }
    HANDLE GetPrinter() const { return m_printer; }
    // The driver's ".cfg" file, as GetDependentFilePath finds it (read from
    // the same driver information); empty when there is none.
    const std::u16string& GetConfigFilePath() const { return m_cfgPath; }

  private:
    std::vector<std::u16string> m_files;
    std::u16string m_baseFolder;
    std::u16string m_cfgPath;
    // The cache file's name, once known.
    mutable std::u16string m_cacheName;
    HANDLE m_printer;
};

// The cache file's name: the file-name part of the driver's first dependent
// ".dxdc" file, else the driver name followed by ".dxdc".  Throws
// std::invalid_argument ("getCacheFileName") when reading the driver
// information fails unexpectedly.
std::u16string getCacheFileName(HANDLE printer);

// A 32-bit hash: h = h * 137 + byte, modulo 2^32.
class CMyHash {
  public:
    virtual ~CMyHash() = default;
    virtual DWORD GetValue() const { return m_value; }
    virtual void AddByte(BYTE value) { m_value = m_value * 137u + value; }
    // Low byte first.
    virtual void AddWord(WORD value);
    // Lowest byte first.
    virtual void AddDword(DWORD value);
    // Every UTF-16 unit up to the terminator, as a word.
    virtual void AddText(const std::u16string& text);

  private:
    DWORD m_value = 0;
};

// The process-wide lock of the description cache.
CCriticalSection2& DescriptionCacheLock();

// How the latest load of a description was served, for diagnostics.
struct DxdLoadInfo {
    enum Origin { kNone, kCache, kParsed };
    Origin origin = kNone;
    // The cache file read (kCache) or written (kParsed; empty when writing
    // failed everywhere).
    std::u16string cachePath;
    DWORD sourceHash = 0;
    // kParsed: the description holds more texts than a cache file can, and
    // no cache file was written.
    bool uncacheable = false;
};

// Owner of the process's descriptions.  One description serves every printer
// whose driver has the same description files, which is the normal case of
// one driver per process; a printer of another driver gets that driver's own
// description instead of the first one's.  Descriptions live until the
// owner goes, so pointers handed out stay valid.
class CDXDSingleton {
  public:
    // Separate instances for tests; the driver uses GetInstance.
    CDXDSingleton();
    CDXDSingleton(const CDXDSingleton&) = delete;
    CDXDSingleton& operator=(const CDXDSingleton&) = delete;
    // Deletes the descriptions under the description-cache lock.
    virtual ~CDXDSingleton();

    // The process's singleton, created on first use, destroyed at exit.
    static CDXDSingleton& GetInstance();

    // The description of the printer's driver, loaded on the first request.
    // Callers never delete it.  Parse errors and the errors of CDxdFileInfo
    // are thrown as std::invalid_argument; nothing is kept then, and the
    // next request loads again.
    virtual CDeviceDescription_PlugIn* GetDescription(HANDLE printer);
    // The source hash of the description files and the ".cfg" file (empty
    // path: none): name, attributes, last-write time and size of each.
    virtual DWORD ComputeSourceHash(const std::vector<std::u16string>& files,
                                    const std::u16string& cfgPath);

    // Writes the image as cache file to the first cache location of the
    // driver that accepts it; false when none does.
    bool WriteCache(CDxdImage& image, const CDxdFileInfo& files, DWORD sourceHash,
                    std::u16string* writtenPath = nullptr);

    // Diagnostics: how the latest load was served, and how many times this
    // object has parsed description files.
    DxdLoadInfo GetLastLoadInfo() const;
    DWORD GetParseCount() const;

  protected:
    // Loads the description of the printer's driver (under the lock).
    virtual std::unique_ptr<CDeviceDescription_PlugIn> Load(HANDLE printer,
                                                            const CDxdFileInfo& files,
                                                            const std::u16string& cfgPath);

  private:
    // Descriptions by driver description-file set.
    std::map<std::u16string, std::unique_ptr<CDeviceDescription_PlugIn>> m_descriptions;
    // The description of the latest request, which a printer whose driver
    // information cannot be read is answered with.
    CDeviceDescription_PlugIn* m_latest = nullptr;
    HANDLE m_printer = nullptr;
    DxdLoadInfo m_lastLoad;
    DWORD m_parseCount = 0;
};

}  // namespace Zqpf
