#include "framework/base/description/dxd_singleton.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/description/pre_config_info.h"
#include "framework/base/log.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "platform/files.h"

namespace Zqpf {

namespace {

// The dependent files of the printer's driver, in the driver's order.  The
// multi-string is read entry by entry, each bounded by the answer's end.
std::vector<std::u16string> ReadDependentFiles(HANDLE printer) {
    std::vector<std::u16string> files;
    CDriverInfo3 info(printer);
    const DRIVER_INFO_3W* record = info.GetBuffer();
    if (record == nullptr || record->pDependentFiles == nullptr) return files;
    const auto begin = reinterpret_cast<std::uintptr_t>(info.Data());
    const auto end = begin + info.Size();
    auto at = reinterpret_cast<std::uintptr_t>(record->pDependentFiles);
    if (at < begin || at >= end) return files;
    // Each entry is taken whole once its terminator is found.
    std::uintptr_t entry = at;
    for (; at + sizeof(WCHAR) <= end; at += sizeof(WCHAR)) {
        if (*reinterpret_cast<const WCHAR*>(at) != 0) continue;
        if (at == entry) break;  // the list's final terminator
        files.emplace_back(reinterpret_cast<const WCHAR*>(entry), (at - entry) / sizeof(WCHAR));
        entry = at + sizeof(WCHAR);
    }
    return files;
}

std::u16string FileNamePart(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(slash + 1);
}

std::u16string UpperAscii(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// Removes a file when the scope ends, also when parsing it throws.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::u16string path) : m_path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_path.empty()) DeleteFileW(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

  private:
    std::u16string m_path;
};

void ReportCacheDamage(const std::u16string& path, const char* what) {
    CLog() << "The description cache file " << WideToUtf8(path) << " is damaged (" << what
           << "): it is not used, and is removed; the description is read from its files";
}

bool IsCacheImage(const CDxdImage& image, DWORD sourceHash) {
    return image.IsValid() && std::memcmp(image.GetHeader().magic, "CDXD", 4) == 0 &&
           image.GetSourceHash() == sourceHash;
}

}  // namespace

// ---- CDxdFileInfo --------------------------------------------------------------

CDxdFileInfo::CDxdFileInfo(HANDLE printer) : m_printer(printer) {
    try {
        const std::vector<std::u16string> dependents = ReadDependentFiles(printer);
        // Each file's extension, as HasFileExtension reads it, found once.
        std::vector<std::u16string> extensions;
        extensions.reserve(dependents.size());
        for (const std::u16string& path : dependents) extensions.push_back(FileExtensionOf(path));
        static const char16_t* const kPasses[][2] = {
            {u".dxdb", u".dxd"}, {u".dxdt", nullptr}, {u".dxds", nullptr}};
        for (const auto& pass : kPasses) {
            for (size_t i = 0; i < dependents.size(); ++i) {
                if (extensions[i] == pass[0] || (pass[1] && extensions[i] == pass[1]))
                    m_files.push_back(dependents[i]);
            }
        }
        for (size_t i = 0; i < dependents.size(); ++i) {
            if (extensions[i] == u".cfg") {
                m_cfgPath = dependents[i];
                break;
            }
        }
        // The cache file's name from the same list, as getCacheFileName
        // finds it; the driver's name is asked for only when no dependent
        // file names the cache.
        for (size_t i = 0; i < dependents.size(); ++i) {
            const size_t slash = dependents[i].rfind(u'\\');
            if (extensions[i] != u".dxdc" || slash == std::u16string::npos) continue;
            m_cacheName = dependents[i].substr(slash + 1);
            break;
        }
    } catch (const std::exception&) {
        throw std::invalid_argument("CDxdFileInfo");
    }
    if (!m_files.empty()) {
        const size_t slash = m_files.front().rfind(u'\\');
        if (slash != std::u16string::npos) m_baseFolder = m_files.front().substr(0, slash + 1);
    }
}

CDxdFileInfo::~CDxdFileInfo() = default;

DWORD CDxdFileInfo::GetFileCount() const { return static_cast<DWORD>(m_files.size()); }

std::u16string CDxdFileInfo::GetFilePath(DWORD index) const {
    return index < m_files.size() ? m_files[index] : std::u16string();
}

DWORD CDxdFileInfo::GetCacheLocationCount() const { return 2; }

std::u16string CDxdFileInfo::GetCacheFilePath(DWORD location) const {
    std::u16string folder;
    if (location == 0) {
        folder = m_baseFolder;
    } else if (location == 1) {
        // Only the user's own temporary folder: a shared folder that anyone
        // can write would let another account plant a cache that replaces
        // the whole description.
        std::u16string buffer(8192, u'\0');
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length > 0 && length < buffer.size()) folder.assign(buffer.data(), length);
    }
    // Without a folder there is no cache location: a bare file name would
    // land wherever the process happens to stand.
    if (folder.empty()) return {};
    if (m_cacheName.empty()) m_cacheName = getCacheFileName(m_printer);
    return folder + m_cacheName;
}

std::u16string getCacheFileName(HANDLE printer) {
    try {
        for (const std::u16string& path : ReadDependentFiles(printer)) {
            if (!HasFileExtension(path, u".dxdc")) continue;
            const size_t slash = path.rfind(u'\\');
            if (slash == std::u16string::npos) continue;
            return path.substr(slash + 1);
        }
        return GetDriverName(printer) + u".dxdc";
    } catch (const std::exception&) {
        throw std::invalid_argument("getCacheFileName");
    }
}

// ---- CMyHash ---------------------------------------------------------------------

void CMyHash::AddWord(WORD value) {
    AddByte(static_cast<BYTE>(value & 0xFF));
    AddByte(static_cast<BYTE>(value >> 8));
}

void CMyHash::AddDword(DWORD value) {
    for (int shift = 0; shift < 32; shift += 8) AddByte(static_cast<BYTE>(value >> shift));
}

void CMyHash::AddText(const std::u16string& text) {
    for (char16_t unit : text) {
        if (unit == 0) break;
        AddWord(unit);
    }
}

// ---- CDXDSingleton ---------------------------------------------------------------

CCriticalSection2& DescriptionCacheLock() {
    // Constructed before the first singleton and so destroyed after it.
    static CCriticalSection2 lock;
    return lock;
}

CDXDSingleton::CDXDSingleton() = default;

CDXDSingleton::~CDXDSingleton() {
    CCriticalSectionLock lock(DescriptionCacheLock());
    m_latest = nullptr;
    m_descriptions.clear();
}

CDXDSingleton& CDXDSingleton::GetInstance() {
    CCriticalSection2& cacheLock = DescriptionCacheLock();
    CCriticalSectionLock lock(cacheLock);
    // A function-local static is constructed once and destroyed at exit.
    static CDXDSingleton instance;
    return instance;
}

DWORD CDXDSingleton::ComputeSourceHash(const std::vector<std::u16string>& files,
                                       const std::u16string& cfgPath) {
    CMyHash total;
    auto addFile = [&total](const std::u16string& path) {
        CMyHash file;
        WIN32_FIND_DATAW data{};
        if (!path.empty() && FindFileData(path, data)) {
            file.AddText(FileNamePart(path));
            file.AddDword(data.dwFileAttributes);
            file.AddDword(data.ftLastWriteTime.dwLowDateTime);
            file.AddDword(data.nFileSizeLow);
        }
        total.AddDword(file.GetValue());
    };
    for (const std::u16string& path : files) addFile(path);
    addFile(cfgPath);
    return total.GetValue();
}

bool CDXDSingleton::WriteCache(CDxdImage& image, const CDxdFileInfo& files, DWORD sourceHash,
                               std::u16string* writtenPath) {
    // The first location that accepts the file; a later location's path is
    // worked out only when the ones before it refused.
    for (DWORD i = 0; i < files.GetCacheLocationCount(); ++i) {
        const std::u16string path = files.GetCacheFilePath(i);
        if (path.empty()) continue;
        if (image.WriteCacheFile({path}, sourceHash)) {
            if (writtenPath) *writtenPath = path;
            return true;
        }
    }
    return false;
}

std::unique_ptr<CDeviceDescription_PlugIn> CDXDSingleton::Load(HANDLE printer,
                                                               const CDxdFileInfo& files,
                                                               const std::u16string& cfgPath) {
    const DWORD sourceHash = ComputeSourceHash(files.GetFiles(), cfgPath);

    std::unique_ptr<CDxdImage> image;
    std::u16string cachePath;
    for (DWORD location = 0; location < files.GetCacheLocationCount() && !image; ++location) {
        const std::u16string path = files.GetCacheFilePath(location);
        if (path.empty()) continue;
        // A cache whose layout fails its checks is never used.  One that is
        // to serve as the description is checked whole first: damage inside
        // a file whose sizes agree would otherwise be found only where a
        // lookup reads it, after part of the description had been served
        // as if it were all of it.  A damaged file is removed, and this
        // process parses the text files.
        CDxdImage::SetDamageReporter(ReportCacheDamage);
        std::unique_ptr<CDxdImage> cached = CDxdImage::LoadCacheFile(path);
        if (cached && IsCacheImage(*cached, sourceHash) && cached->IsWholeTree()) {
            image = std::move(cached);
            cachePath = path;
        }
    }

    DxdLoadInfo info;
    info.sourceHash = sourceHash;
    if (image) {
        info.origin = DxdLoadInfo::kCache;
        info.cachePath = cachePath;
    } else {
        ++m_parseCount;
        CDxdTree tree(files.GetFilePath(0));
        for (DWORD i = 1; i < files.GetFileCount(); ++i) tree.LoadFile(files.GetFilePath(i));
        {
            CPreConfigInfo preConfig(printer, cfgPath.empty() ? nullptr : &cfgPath);
            std::u16string preConfigPath;
            if (preConfig.Load(preConfigPath)) {
                TemporaryFile remove(preConfigPath);
                tree.LoadFile(preConfigPath);
            }
        }
        image = CDxdImage::BuildForMemory(tree.GetRootNode());
        if (!image || !image->IsValid())
            throw std::invalid_argument("the description is too large to be compiled");
        if (image->IsStorable()) {
            // A cache that cannot be written costs only time: the next
            // process parses again.
            WriteCache(*image, files, sourceHash, &info.cachePath);
        } else {
            // More distinct texts than a cache file can number: the
            // description serves from memory, and every process parses it.
            info.uncacheable = true;
            CLog() << "The description of " << WideToUtf8(files.GetFilePath(0)) << " holds "
                   << image->GetTextCount() << " distinct texts, more than the "
                   << CDxdImage::kMaxTexts
                   << " a cache file can hold: it is read from its text files, without a cache "
                      "file";
        }
        info.origin = DxdLoadInfo::kParsed;
    }

    auto description = std::make_unique<CDeviceDescription_PlugIn_bin>(std::move(image));
    description->SetBaseFolder(files.GetFilePath(0));
    description->SetSourceHash(sourceHash);
    m_lastLoad = info;
    return description;
}

CDeviceDescription_PlugIn* CDXDSingleton::GetDescription(HANDLE printer) {
    CCriticalSectionLock lock(DescriptionCacheLock());
    m_printer = printer;
    const CDxdFileInfo files(printer);
    // A printer whose driver lists no description files (or whose driver
    // information cannot be read) is served with the description held, as
    // one description serves the process.
    if (files.GetFileCount() == 0 && m_latest != nullptr) return m_latest;

    const std::u16string& cfgPath = files.GetConfigFilePath();
    std::u16string key;
    for (const std::u16string& path : files.GetFiles()) key += UpperAscii(path) + u'|';
    key += UpperAscii(cfgPath);
    if (auto it = m_descriptions.find(key); it != m_descriptions.end()) {
        m_latest = it->second.get();
        return m_latest;
    }
    std::unique_ptr<CDeviceDescription_PlugIn> description = Load(printer, files, cfgPath);
    m_latest = description.get();
    m_descriptions.emplace(std::move(key), std::move(description));
    return m_latest;
}

DxdLoadInfo CDXDSingleton::GetLastLoadInfo() const {
    CCriticalSectionLock lock(DescriptionCacheLock());
    return m_lastLoad;
}

DWORD CDXDSingleton::GetParseCount() const {
    CCriticalSectionLock lock(DescriptionCacheLock());
    return m_parseCount;
}

}  // namespace Zqpf
