// Files and folders of the machine's drives on the host file system.
//
// A platform path "C:\dir\file" lives at "<root>/c/dir/file".  The host file
// system compares names exactly while the driver expects names to compare
// without case, so every existing component of a path is looked up by a
// case-insensitive scan of its folder when the exact name is missing; the
// components that do not exist yet keep the case given, so a new file gets
// the name the caller chose.

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core_db.h"
#include "filemap_internal.h"
#include "host_write_internal.h"
#include "platform/machine.h"
#include "platform/mutex.h"
#include "platform/nls.h"
#include "utf8.h"

namespace {

// ---- Text -----------------------------------------------------------------

// Host names hold bytes that need not be UTF-8; an invalid byte becomes a
// code point above the Unicode range, so that two different invalid names
// never compare equal.
constexpr char32_t kInvalidByteBase = 0x110000;

using pf_utf8::AppendUtf8;

// UTF-16 as code points; a lone surrogate becomes U+FFFD.
std::u32string CodePoints(std::u16string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = pf_utf8::NextCodePoint(s, s.size(), i);
        out += pf_utf8::IsSurrogate(c) ? char32_t{0xFFFD} : c;
    }
    return out;
}

std::string ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : CodePoints(s)) AppendUtf8(out, c);
    return out;
}

// Decodes UTF-8; invalid bytes become kInvalidByteBase + byte.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            out += b0;
            ++i;
            continue;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2, c = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3, c = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4, c = b0 & 0x07, min = 0x10000;
        }
        bool ok = len != 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (b & 0x3F);
        }
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (ok) {
            out += c;
            i += len;
        } else {
            out += kInvalidByteBase + b0;
            ++i;
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (char32_t c : DecodeUtf8(s)) {
        if (c >= kInvalidByteBase) c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Simple case folding to upper case for the scripts that file names of this
// system use: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and the
// full-width Latin letters.
char32_t FoldCase(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c < 0x80) return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1) == 0) return c - 1;
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
    return c;
}

std::u32string Folded(std::u32string s) {
    for (char32_t& c : s) c = FoldCase(c);
    return s;
}

std::u32string NameKey(std::string_view hostName) { return Folded(DecodeUtf8(hostName)); }

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool HasWildcard(std::u16string_view s) {
    return s.find_first_of(u"*?") != std::u16string_view::npos;
}

// Matches a name against a pattern of "*" (any run) and "?" (one character),
// both already folded.
bool GlobMatch(const std::u32string& pattern, const std::u32string& name) {
    size_t p = 0, n = 0, starP = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

// The platform's own reading of a few patterns: "*.*" matches every name,
// and "name.*" also matches "name" without an extension.
bool PatternMatches(const std::u32string& pattern, const std::u32string& name) {
    if (pattern == U"*.*") return true;
    if (GlobMatch(pattern, name)) return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, U".*") == 0 &&
        name.find(U'.') == std::u32string::npos)
        return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// ---- Errors ---------------------------------------------------------------

DWORD ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;  // a link stands in the way of a write
        default:
            return ERROR_GEN_FAILURE;
    }
}

template <typename T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

bool TakeFault(const char* function) {
    DWORD error = ERROR_SUCCESS;
    if (!PfTakeFault(function, &error)) return false;
    SetLastError(error);
    return true;
}

// ---- Host paths -----------------------------------------------------------

std::string ParentOf(const std::string& hostPath) {
    const size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

std::string BaseName(const std::string& hostPath) {
    const size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

bool IsDirectory(const std::string& hostPath) {
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& hostPath) {
    struct stat st {};
    return ::lstat(hostPath.c_str(), &st) == 0;
}

// The error for a path that does not exist: the file is missing when its
// folder exists, the path is missing otherwise.
DWORD MissingError(const std::string& hostPath) {
    return IsDirectory(ParentOf(hostPath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

bool IsReadOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

// Lexically normalised absolute host path: no ".", no "..", no repeated or
// trailing slashes.  Relative paths are taken from the current folder.
std::string NormalizeHost(const std::string& path) {
    if (path.empty()) return {};
    std::string absolute = path;
    if (path[0] != '/') {
        std::array<char, PATH_MAX> cwd{};
        if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
        absolute = std::string(cwd.data()) + "/" + path;
    }
    std::vector<std::string_view> parts;
    std::string_view rest(absolute);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

// The remainder of `path` below `folder` ("" for the folder itself), or false
// when the path is not inside it.  Both are normalised.
bool RelativeTo(const std::string& path, const std::string& folder, std::string* rest) {
    if (folder == "/") {
        *rest = path.substr(1);
        return true;
    }
    if (path == folder) {
        rest->clear();
        return true;
    }
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
        path[folder.size()] == '/') {
        *rest = path.substr(folder.size() + 1);
        return true;
    }
    return false;
}

// Drives mapped to host folders for this process.
struct DriveMap {
    std::mutex lock;
    std::array<std::string, 26> folders;
};

DriveMap& Drives() {
    static DriveMap* map = new DriveMap;  // never destroyed: used until exit
    return *map;
}

std::string MappedFolder(char16_t upperLetter) {
    DriveMap& map = Drives();
    std::lock_guard guard(map.lock);
    return map.folders[upperLetter - u'A'];
}

// A platform path taken apart: its drive and its components, with "." and
// ".." already resolved.  ".." never climbs above the drive, so no path can
// reach a host file outside the drive's folder.
struct PlatformPath {
    char16_t drive = 0;  // upper case
    std::vector<std::u16string> parts;
    bool trailingSeparator = false;
};

bool ParsePlatformPath(std::u16string_view text, PlatformPath* out) {
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string_view::npos) text = text.substr(0, nul);
    // The long-path prefix "\\?\C:\..." names the same file as "C:\...".
    if (text.size() >= 4 && IsSeparator(text[0]) && IsSeparator(text[1]) && text[2] == u'?' &&
        IsSeparator(text[3]))
        text = text.substr(4);
    if (text.size() < 2 || text[1] != u':') return false;
    char16_t letter = text[0];
    if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - 0x20);
    if (letter < u'A' || letter > u'Z') return false;
    out->drive = letter;
    out->parts.clear();
    std::u16string_view rest = text.substr(2);
    out->trailingSeparator = !rest.empty() && IsSeparator(rest.back());
    while (!rest.empty()) {
        size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::u16string_view part = rest.substr(0, end);
        rest = end < rest.size() ? rest.substr(end + 1) : std::u16string_view{};
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (!out->parts.empty()) out->parts.pop_back();
            continue;
        }
        out->parts.emplace_back(part);
    }
    return true;
}

// The folder a drive's files are confined to: the folder it is mapped to, or
// the machine root, so that a link in place of the drive's own folder leads
// out as surely as one further down.
std::string ConfineFolder(char16_t upperLetter) {
    std::string mapped = MappedFolder(upperLetter);
    if (!mapped.empty()) return mapped;
    std::string root = PfGetMachineRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string DriveFolder(char16_t upperLetter) {
    std::string mapped = MappedFolder(upperLetter);
    if (!mapped.empty()) return mapped;
    std::string root = PfGetMachineRoot();
    if (root.empty()) return {};
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root + "/" + static_cast<char>(upperLetter - u'A' + 'a');
}

// The entry of `folder` whose name equals `name` without case; empty when
// there is none.  When several differ only in case, the smallest name wins,
// so that the answer does not depend on the order of the folder.
std::string FindWithoutCase(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return {};
    const std::u32string key = NameKey(name);
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..") continue;
        if (NameKey(candidate) != key) continue;
        if (best.empty() || candidate < best) best = candidate;
    }
    ::closedir(dir);
    return best;
}

// Host path of the first `count` components of a parsed path, each existing
// component resolved without case.
std::string ResolveHost(const PlatformPath& path, size_t count) {
    std::string current = DriveFolder(path.drive);
    if (current.empty()) return {};
    const size_t n = std::min(count, path.parts.size());
    std::vector<std::string> names;
    names.reserve(n);
    for (size_t i = 0; i < n; ++i) names.push_back(ToUtf8(path.parts[i]));
    // A path whose every step is there as named is its own resolution; where
    // only its last step is missing or named in another case, the steps
    // before it are.  Each is looked up once instead of step by step.
    size_t start = 0;
    if (n > 0) {
        std::string folder = current;
        for (size_t i = 0; i + 1 < n; ++i) folder += "/" + names[i];
        const std::string whole = folder + "/" + names[n - 1];
        if (Exists(whole)) return whole;
        if (n > 1 && Exists(folder)) {
            current = std::move(folder);
            start = n - 1;
        }
    }
    bool existing = true;
    for (size_t i = start; i < n; ++i) {
        const std::string& name = names[i];
        std::string candidate = current + "/" + name;
        if (existing && !Exists(candidate)) {
            const std::string found = FindWithoutCase(current, name);
            if (found.empty()) {
                existing = false;
            } else {
                candidate = current + "/" + found;
            }
        }
        current = std::move(candidate);
    }
    return current;
}

// Folders of the drive found reached without a link, kept per process with
// the identity of the folder itself: its device, inode and birth time.  A
// later check of a path below one of them reads that folder following links
// (one call) and walks only the steps below it without following: when the
// identity is still the same, the path leads into the very folder that was
// checked, so a link put in place of a step above it since can only lead
// back there, never to a folder of its own choosing; another folder never
// has the same identity (a new inode is born anew, even where its number is
// used again).  Only what lies below the folder is read again, as every
// check does.  A folder whose file system keeps no birth time is not kept.
class CheckedFolders {
  public:
    struct Identity {
        std::uint64_t dev = 0, ino = 0;
        std::int64_t bornSec = 0;
        std::uint32_t bornNsec = 0;
        bool operator==(const Identity&) const = default;
    };

    // Reads the entry at `path` (its link, not its target, with `follow`
    // false): its mode, and whether it is a folder with an identity; false
    // when it cannot be read.
    static bool Read(const std::string& path, bool follow, mode_t* mode, Identity* id,
                     bool* hasIdentity) {
        struct statx stx {};
        if (::statx(AT_FDCWD, path.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW,
                    STATX_TYPE | STATX_INO | STATX_BTIME, &stx) != 0)
            return false;
        *mode = stx.stx_mode;
        *hasIdentity = S_ISDIR(stx.stx_mode) && (stx.stx_mask & STATX_BTIME) != 0;
        if (*hasIdentity)
            *id = Identity{(std::uint64_t{stx.stx_dev_major} << 32) | stx.stx_dev_minor,
                           stx.stx_ino, stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec};
        return true;
    }

    // The deepest kept folder that is `path` or holds it, at or below
    // `floor`, and still has its identity: its length, or 0 for none.
    size_t DeepestStillSame(const std::string& floor, const std::string& path) {
        std::lock_guard<std::mutex> guard(lock_);
        Refresh();
        for (size_t end = path.size(); end >= floor.size();) {
            const auto it = folders_.find(path.substr(0, end));
            if (it != folders_.end()) {
                mode_t mode = 0;
                Identity now;
                bool hasIdentity = false;
                if (Read(it->first, true, &mode, &now, &hasIdentity) && hasIdentity &&
                    now == it->second)
                    return end;
                folders_.erase(it);  // changed: checked step by step again
                return 0;
            }
            if (end == floor.size()) break;
            const size_t slash = path.rfind('/', end - 1);
            if (slash == std::string::npos || slash < floor.size()) break;
            end = slash;
        }
        return 0;
    }

    void Keep(const std::string& folder, const Identity& id) {
        std::lock_guard<std::mutex> guard(lock_);
        Refresh();
        if (folders_.size() >= kMaxFolders) folders_.clear();
        folders_[folder] = id;
    }

  private:
    // Folders of another machine root are none of this one's.
    void Refresh() {
        if (generation_ == pf_core::RootGeneration()) return;
        folders_.clear();
        generation_ = pf_core::RootGeneration();
    }

    static constexpr size_t kMaxFolders = 256;
    std::mutex lock_;
    std::uint64_t generation_ = 0;
    std::unordered_map<std::string, Identity> folders_;
};

CheckedFolders& TheCheckedFolders() {
    static CheckedFolders* folders = new CheckedFolders;  // used until exit
    return *folders;
}

// Whether no step of `path` below `folder` (the folder itself included) is a
// symbolic link: then the path is its own resolution.  False when a step is a
// link or cannot be read, for the full resolution to decide.  Steps below a
// folder checked before in this process, and unchanged, are all that is
// read again (CheckedFolders).
bool NoLinkBelow(const std::string& folder, const std::string& path) {
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0 ||
        (path.size() > folder.size() && path[folder.size()] != '/'))
        return false;
    CheckedFolders& checked = TheCheckedFolders();
    const size_t kept = checked.DeepestStillSame(folder, path);
    if (kept == path.size()) return true;
    size_t end = folder.size();
    if (kept > 0) {
        end = path.find('/', kept + 1);
        if (end == std::string::npos) end = path.size();
    }
    while (end <= path.size()) {
        const std::string step = path.substr(0, end);
        mode_t mode = 0;
        CheckedFolders::Identity id;
        bool hasIdentity = false;
        if (!CheckedFolders::Read(step, false, &mode, &id, &hasIdentity) || S_ISLNK(mode))
            return false;
        if (hasIdentity) checked.Keep(step, id);
        if (end == path.size()) break;
        end = path.find('/', end + 1);
        if (end == std::string::npos) end = path.size();
    }
    return true;
}

// A symbolic link inside a drive's folder may lead anywhere on the host; the
// platform's files stay inside their drive (the machine root, or the folder a
// drive is mapped to).  Resolves every link of `host` that exists: when the
// path then lies inside the drive's folder, `host` becomes the resolved path
// (so the file is opened without following a link again); false when it
// leads out, or ends in a link to nothing, through which a create would
// write outside.
bool ConfineToDrive(const std::string& driveFolder, std::string* host) {
    const std::string inside = pf_hostwrite::ResolvedFolder(driveFolder);
    if (inside.empty()) return true;  // no drive folder yet: nothing to follow
    // The deepest part of the path that exists, resolved, and the rest.
    std::string existing = *host;
    std::string rest;
    struct stat st {};
    while (::lstat(existing.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return true;  // the open will say why
        const size_t cut = existing.rfind('/');
        if (cut == std::string::npos || cut == 0) return true;
        rest = existing.substr(cut) + rest;
        existing.resize(cut);
    }
    // Where the drive folder is its own resolution and no step below it is a
    // link, the path is already what a resolution would give: its steps are
    // read once each instead of every step of the root's path again.
    std::string real;
    if (inside == driveFolder && NoLinkBelow(driveFolder, existing)) {
        real = existing;
    } else {
        char* resolved = ::realpath(existing.c_str(), nullptr);
        if (resolved == nullptr) return false;  // a link to nothing
        real = resolved;
        std::free(resolved);
    }
    const bool within = inside == "/" || real == inside ||
                        (real.size() > inside.size() &&
                         real.compare(0, inside.size(), inside) == 0 && real[inside.size()] == '/');
    if (!within) return false;
    *host = real + rest;
    return true;
}

// Resolves a platform path for a file operation; on failure the error says
// why (no drive: the path cannot be found).
struct Mapped {
    std::string host;
    std::string unresolved;  // before the links were resolved
    DWORD error = ERROR_SUCCESS;
    bool driveRoot = false;
};

Mapped MapPath(LPCWSTR fileName) {
    Mapped m;
    if (fileName == nullptr || *fileName == 0) {
        m.error = ERROR_PATH_NOT_FOUND;
        return m;
    }
    PlatformPath path;
    if (!ParsePlatformPath(fileName, &path)) {
        m.error = ERROR_PATH_NOT_FOUND;
        return m;
    }
    for (const std::u16string& part : path.parts) {
        if (HasWildcard(part)) {
            m.error = ERROR_INVALID_NAME;
            return m;
        }
    }
    m.host = ResolveHost(path, path.parts.size());
    if (m.host.empty()) {
        m.error = ERROR_PATH_NOT_FOUND;
        return m;
    }
    m.driveRoot = path.parts.empty();
    m.unresolved = m.host;
    if (!m.driveRoot && !ConfineToDrive(ConfineFolder(path.drive), &m.host)) {
        m.host.clear();
        m.error = ERROR_CANT_RESOLVE_FILENAME;
    }
    return m;
}

// Where a write goes: the entry's folder, opened from the root down without
// following a link, and the entry's name in it.  `followLast` resolves a link
// at the entry itself (one that stays inside); removing or renaming an entry
// acts on the link instead.
struct WriteSpot {
    int dir = -1;
    std::string name;
    std::string host;  // the folder's path and the name, for what names it later
    DWORD error = ERROR_SUCCESS;

    WriteSpot() = default;
    WriteSpot(const WriteSpot&) = delete;
    WriteSpot& operator=(const WriteSpot&) = delete;
    ~WriteSpot() {
        if (dir >= 0) ::close(dir);
    }
};

bool SpotForWrite(const std::string& host, bool followLast, WriteSpot* spot) {
    spot->dir = pf_hostwrite::OpenParent(host, followLast, false, &spot->name);
    if (spot->dir < 0) {
        spot->error = errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
        SetLastError(spot->error);
        return false;
    }
    spot->host = followLast ? ParentOf(host) + "/" + spot->name : host;
    return true;
}

// ---- Times ----------------------------------------------------------------

// FILETIME counts 100-ns intervals from 1601-01-01 UTC; the host counts from
// 1970-01-01.
constexpr std::int64_t kEpochDifferenceSeconds = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

FILETIME ToFileTime(const timespec& ts) {
    const std::int64_t ticks =
        (static_cast<std::int64_t>(ts.tv_sec) + kEpochDifferenceSeconds) * kTicksPerSecond +
        ts.tv_nsec / 100;
    const auto value = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

timespec FromFileTime(const FILETIME& ft) {
    const std::uint64_t value =
        (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Unsigned ticks up to 2^64 fit a signed second count after the division.
    const auto seconds = static_cast<std::int64_t>(value / kTicksPerSecond);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds - kEpochDifferenceSeconds);
    ts.tv_nsec = static_cast<long>((value % kTicksPerSecond) * 100);
    return ts;
}

// A time argument that asks for no change: none, all zeros, or all ones.
bool KeepsTime(const FILETIME* ft) {
    return ft == nullptr || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
           (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF);
}

// The host has no creation time everywhere: the birth time when the file
// system keeps one, the last-write time otherwise.
timespec CreationTime(int dirFd, const char* path, int flags, const struct stat& st) {
    struct statx stx {};
    if (::statx(dirFd, path, flags, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME)) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(stx.stx_btime.tv_sec);
        ts.tv_nsec = static_cast<long>(stx.stx_btime.tv_nsec);
        return ts;
    }
    return st.st_mtim;
}

// ---- Handles --------------------------------------------------------------

struct Object {
    virtual ~Object() = default;
};

struct FileObject : Object {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    bool deleteOnClose = false;
    std::string hostPath;
    // The file pointer, kept here rather than in the descriptor, so that
    // moving it costs no system call and a read or write names its place
    // (a spooler's page store seeks before nearly every write and read).
    // Calls on one handle take their turns, as on the platform, whose
    // synchronous handles serialise their I/O.  A handle that may only
    // append writes at the end, wherever its pointer is, and a file that
    // cannot be read or written at a place (a pipe): these keep the
    // descriptor's own offset.
    std::mutex io;
    std::int64_t position = 0;
    bool ownOffset = false;

    ~FileObject() override {
        if (fd >= 0) ::close(fd);
        if (deleteOnClose) PfRemoveHostFile(hostPath);
    }
};

struct FindObject : Object {
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// Live handles of this layer.  A handle is the address of its object; the
// table tells a live handle from a stale or foreign one, and a call that is
// using an object keeps it alive when another thread closes the handle.
class HandleTable {
  public:
    HANDLE Add(std::shared_ptr<Object> object) {
        HANDLE handle = object.get();
        std::lock_guard guard(lock_);
        objects_[handle] = std::move(object);
        return handle;
    }

    template <typename T>
    std::shared_ptr<T> Get(HANDLE handle) {
        std::lock_guard guard(lock_);
        auto it = objects_.find(handle);
        if (it == objects_.end()) return nullptr;
        return std::dynamic_pointer_cast<T>(it->second);
    }

    template <typename T>
    std::shared_ptr<T> Take(HANDLE handle) {
        std::lock_guard guard(lock_);
        auto it = objects_.find(handle);
        if (it == objects_.end()) return nullptr;
        auto object = std::dynamic_pointer_cast<T>(it->second);
        if (object) objects_.erase(it);
        return object;
    }

  private:
    std::mutex lock_;
    std::unordered_map<HANDLE, std::shared_ptr<Object>> objects_;
};

HandleTable& Handles() {
    static HandleTable* table = new HandleTable;  // never destroyed: used until exit
    return *table;
}

std::shared_ptr<FileObject> GetFile(HANDLE handle) {
    auto file = Handles().Get<FileObject>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// ---- Directory entries ----------------------------------------------------

DWORD AttributesOf(const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (IsReadOnlyMode(st.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

// Fills a directory entry for `name` in the host folder `folder`; false when
// the entry is gone.
bool FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) return false;
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = AttributesOf(st);
    data->ftCreationTime = ToFileTime(CreationTime(AT_FDCWD, path.c_str(), 0, st));
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    if (!S_ISDIR(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
    }
    std::u16string wide = FromUtf8(name);
    size_t length = std::min<size_t>(wide.size(), MAX_PATH - 1);
    // Never cut a surrogate pair in half.
    if (length > 0 && length < wide.size() && wide[length - 1] >= 0xD800 &&
        wide[length - 1] <= 0xDBFF)
        --length;
    std::copy_n(wide.begin(), length, data->cFileName);
    data->cFileName[length] = 0;
    return true;
}

// ---- Buffers --------------------------------------------------------------

// Copies text for the "length without terminator, or needed size with
// terminator when the buffer is too small" convention.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
    const auto needed = static_cast<DWORD>(text.size() + 1);
    if (buffer == nullptr || size < needed) return needed;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// Creates the folder of a platform path and every missing folder above it.
bool CreateFolders(const std::u16string& platformPath) {
    PlatformPath path;
    if (!ParsePlatformPath(platformPath, &path)) return false;
    const std::string host = ResolveHost(path, path.parts.size());
    return !host.empty() && PfMakeHostFolders(host);
}

// Opens a host file following the platform's dispositions: `name` in the
// folder `dir` (a write's spot), or the path `name` itself (AT_FDCWD, a read
// of a resolved, confined path).  `existed` tells whether the file was there
// before.  Returns the descriptor or -1 with the platform error in *error.
int OpenHost(int dir, const std::string& name, bool wantRead, bool wantWrite, bool appendOnly,
             DWORD disposition, DWORD flags, bool* existed, DWORD* error) {
    int access = wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (appendOnly) access |= O_APPEND;
    // Creating anew truncates, which needs a writable descriptor even when
    // the caller only asked to read.
    if (disposition == CREATE_ALWAYS && !wantWrite) access = O_RDWR;
    // The path comes resolved and confined (MapPath): a link that appears
    // in its place afterwards is not followed.
    int base = access | O_CLOEXEC | O_NOFOLLOW;
    if (flags & FILE_FLAG_WRITE_THROUGH) base |= O_DSYNC;
    const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    auto checkExisting = [&](const struct stat& st) -> bool {
        if (S_ISDIR(st.st_mode)) {
            *error = disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED;
            return false;
        }
        if (disposition == CREATE_NEW) {
            *error = ERROR_FILE_EXISTS;
            return false;
        }
        // The read-only attribute is the host's write permission; the host
        // may let a privileged user write anyway, the platform does not.
        if (IsReadOnlyMode(st.st_mode) &&
            (wantWrite || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
            *error = ERROR_ACCESS_DENIED;
            return false;
        }
        return true;
    };

    // A file that appears or vanishes between the checks and the open is
    // retried a few times rather than answered with a wrong disposition.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            *existed = true;
            if (S_ISLNK(st.st_mode)) {
                *error = ERROR_CANT_RESOLVE_FILENAME;  // put in place since it was resolved
                return -1;
            }
            if (!checkExisting(st)) return -1;
            // A pipe, a device or a socket is no file of the platform's
            // drives: an open or a read of one would wait for ever.
            if (!S_ISREG(st.st_mode)) {
                *error = ERROR_ACCESS_DENIED;
                return -1;
            }
            int oflags = base;
            if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) oflags |= O_TRUNC;
            bool notRegular = false;
            const int fd = PfOpenRegularAt(dir, name.c_str(), oflags, &notRegular);
            if (fd >= 0) return fd;
            if (notRegular) {
                *error = ERROR_ACCESS_DENIED;  // put in place since it was looked at
                return -1;
            }
            if (errno == ENOENT) continue;
            *error = ErrorFromErrno(errno);
            return -1;
        }
        if (errno != ENOENT) {
            *error = ErrorFromErrno(errno);
            return -1;
        }
        *existed = false;
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
            *error = dir == AT_FDCWD ? MissingError(name) : ERROR_FILE_NOT_FOUND;
            return -1;
        }
        if (dir == AT_FDCWD && !IsDirectory(ParentOf(name))) {
            *error = ERROR_PATH_NOT_FOUND;
            return -1;
        }
        const int fd = ::openat(dir, name.c_str(), base | O_CREAT | O_EXCL, mode);
        if (fd >= 0) return fd;
        if (errno == EEXIST) continue;
        *error = ErrorFromErrno(errno);
        return -1;
    }
    *error = ERROR_SHARING_VIOLATION;
    return -1;
}

bool ReadAll(int fd, std::vector<char>* bytes) {
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes->insert(bytes->end(), chunk.data(), chunk.data() + n);
    }
}

bool WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Copies a host file's bytes, permission bits and times into a new file next
// to the target (`name` in the folder `dir`), then moves it into place, so
// that a reader never sees half a copy.  With `failIfExists` the target must
// not exist.
DWORD CopyHostFile(const std::string& source, int dir, const std::string& name, bool failIfExists) {
    bool notRegular = false;
    const int in = PfOpenRegularAt(AT_FDCWD, source.c_str(), O_RDONLY, &notRegular);
    if (in < 0 && notRegular) return ERROR_ACCESS_DENIED;
    if (in < 0) return errno == ENOENT ? MissingError(source) : ErrorFromErrno(errno);
    struct stat st {};
    std::vector<char> bytes;
    const bool readOk = ::fstat(in, &st) == 0 && ReadAll(in, &bytes);
    const int readErrno = errno;
    ::close(in);
    if (!readOk) return ErrorFromErrno(readErrno);

    static std::atomic<unsigned> copies{0};
    const std::string temporary =
        name + ".~" + std::to_string(::getpid()) + "-" + std::to_string(copies.fetch_add(1));
    const int out = ::openat(dir, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out < 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
    bool ok = WriteAll(out, bytes.data(), bytes.size());
    int failure = errno;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (ok) ::futimens(out, times);
    if (ok) ::fchmod(out, st.st_mode & 07777);
    if (::close(out) != 0 && ok) ok = false, failure = errno;
    if (ok) {
        if (failIfExists) {
            // link() refuses an existing target, so the check and the copy
            // are one step.
            ok = ::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0;
        } else {
            ok = ::renameat(dir, temporary.c_str(), dir, name.c_str()) == 0;
        }
        if (!ok) failure = errno;
    }
    ::unlinkat(dir, temporary.c_str(), 0);
    if (!ok) return failure == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(failure);
    return ERROR_SUCCESS;
}

std::u16string HexUpper(UINT value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return FromUtf8(text);
}

}  // namespace

std::vector<std::string> pf_hostwrite::MappedDriveFolders() {
    DriveMap& map = Drives();
    std::lock_guard guard(map.lock);
    std::vector<std::string> folders;
    for (const std::string& folder : map.folders)
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

// ---- Path mapping ---------------------------------------------------------

std::string PfHostPath(const std::u16string& platformPath) {
    PlatformPath path;
    if (!ParsePlatformPath(platformPath, &path)) return {};
    return ResolveHost(path, path.parts.size());
}

std::string PfConfinedHostPath(const std::u16string& platformPath) {
    PlatformPath path;
    if (!ParsePlatformPath(platformPath, &path)) return {};
    std::string host = ResolveHost(path, path.parts.size());
    if (host.empty() || path.parts.empty()) return host;
    if (!ConfineToDrive(ConfineFolder(path.drive), &host)) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return {};
    }
    return host;
}

std::u16string PfPlatformPath(const std::string& hostPath) {
    auto answer = [](char16_t letter, const std::string& rest) {
        std::u16string out;
        out += letter;
        out += u":\\";
        for (char16_t c : FromUtf8(rest)) out += c == u'/' ? u'\\' : c;
        return out;
    };
    auto lookup = [&](const std::string& path, bool real) -> std::u16string {
        std::string root = NormalizeHost(PfGetMachineRoot());
        if (real) {
            char* resolved = ::realpath(root.c_str(), nullptr);
            if (resolved) root = resolved;
            std::free(resolved);
        }
        std::string rest;
        if (!root.empty() && RelativeTo(path, root, &rest) && !rest.empty()) {
            const size_t slash = rest.find('/');
            const std::string drive = rest.substr(0, slash);
            if (drive.size() == 1 && drive[0] >= 'a' && drive[0] <= 'z') {
                return answer(static_cast<char16_t>(drive[0] - 'a' + 'A'),
                              slash == std::string::npos ? std::string{} : rest.substr(slash + 1));
            }
        }
        // Mapped drives: the deepest mapped folder that holds the path.
        std::array<std::string, 26> folders;
        {
            DriveMap& map = Drives();
            std::lock_guard guard(map.lock);
            folders = map.folders;
        }
        size_t bestLength = 0;
        std::u16string best;
        for (size_t i = 0; i < folders.size(); ++i) {
            std::string folder = folders[i];
            if (folder.empty()) continue;
            if (real) {
                char* resolved = ::realpath(folder.c_str(), nullptr);
                if (resolved) folder = resolved;
                std::free(resolved);
            }
            if (RelativeTo(path, folder, &rest) && (best.empty() || folder.size() > bestLength)) {
                bestLength = folder.size();
                best = answer(static_cast<char16_t>(u'A' + i), rest);
            }
        }
        return best;
    };

    const std::string normal = NormalizeHost(hostPath);
    if (normal.empty()) return {};
    std::u16string found = lookup(normal, false);
    if (!found.empty()) return found;
    // The same folder may be reached through symbolic links (a temporary
    // folder often is); compare the real paths as a second chance.
    char* resolved = ::realpath(normal.c_str(), nullptr);
    if (resolved == nullptr) return {};
    const std::string real = resolved;
    std::free(resolved);
    return lookup(real, true);
}

bool PfMapDrive(char16_t letter, const std::string& hostFolder) {
    if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - 0x20);
    if (letter < u'A' || letter > u'Z') return false;
    std::string folder;
    if (!hostFolder.empty()) {
        folder = NormalizeHost(hostFolder);
        if (folder.empty() || !IsDirectory(folder)) return false;
    }
    DriveMap& map = Drives();
    std::lock_guard guard(map.lock);
    map.folders[letter - u'A'] = std::move(folder);
    return true;
}

// ---- Files ----------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES /*securityAttributes*/, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
    if (TakeFault("CreateFileW")) return INVALID_HANDLE_VALUE;
    if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING)
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    const bool wantRead = (desiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    const bool fullWrite = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) != 0;
    const bool appendOnly = !fullWrite && (desiredAccess & FILE_APPEND_DATA) != 0;
    const bool wantWrite = fullWrite || appendOnly;
    if (creationDisposition == TRUNCATE_EXISTING && !fullWrite)
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    const Mapped mapped = MapPath(fileName);
    if (mapped.host.empty()) return Fail(mapped.error, INVALID_HANDLE_VALUE);
    if (mapped.driveRoot) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    // Whatever may create, change or remove the file is a write, placed
    // through no link; a plain read keeps to the confined path.
    const bool writes = wantWrite || creationDisposition != OPEN_EXISTING ||
                        (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    WriteSpot spot;
    if (writes && !SpotForWrite(mapped.host, true, &spot))
        return Fail(spot.error, INVALID_HANDLE_VALUE);

    bool existed = false;
    DWORD error = ERROR_SUCCESS;
    const int fd =
        OpenHost(writes ? spot.dir : AT_FDCWD, writes ? spot.name : mapped.host, wantRead,
                 wantWrite, appendOnly, creationDisposition, flagsAndAttributes, &existed, &error);
    if (fd < 0) return Fail(error, INVALID_HANDLE_VALUE);

    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->canRead = wantRead;
    file->canWrite = wantWrite;
    file->hostPath = writes ? spot.host : mapped.host;
    file->deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    file->ownOffset = appendOnly;

    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        file->deleteOnClose = false;
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    if (existed && creationDisposition == CREATE_ALWAYS &&
        (flagsAndAttributes & FILE_ATTRIBUTE_READONLY))
        ::fchmod(fd, st.st_mode & ~mode_t{0222});
    // A file opened without leave to delete it cannot be deleted while the
    // handle is open, in any process: a shared lock on it says so to
    // DeleteFileW (which takes it exclusively).  Taken without waiting; a
    // file being deleted this instant is simply not held.
    if (!(shareMode & FILE_SHARE_DELETE) && S_ISREG(st.st_mode)) ::flock(fd, LOCK_SH | LOCK_NB);
    if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (flagsAndAttributes & FILE_FLAG_RANDOM_ACCESS)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);

    HANDLE handle = Handles().Add(std::move(file));
    const bool reportExisting =
        existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
    if (bytesRead) *bytesRead = 0;
    if (TakeFault("ReadFile")) return FALSE;
    auto object = GetFile(file);
    if (!object) return FALSE;
    if (overlapped != nullptr || (buffer == nullptr && bytesToRead != 0))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!object->canRead) return Fail(ERROR_ACCESS_DENIED, FALSE);
    auto* bytes = static_cast<char*>(buffer);
    std::lock_guard<std::mutex> turn(object->io);
    DWORD done = 0;
    while (done < bytesToRead) {
        const ssize_t n = object->ownOffset ? ::read(object->fd, bytes + done, bytesToRead - done)
                                            : ::pread(object->fd, bytes + done, bytesToRead - done,
                                                      static_cast<off_t>(object->position + done));
        if (n == 0) break;  // end of file: success with what was read
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ESPIPE && !object->ownOffset) {
                object->ownOffset = true;
                continue;
            }
            object->position += done;
            if (bytesRead) *bytesRead = done;
            return Fail(ErrorFromErrno(errno), FALSE);
        }
        done += static_cast<DWORD>(n);
    }
    object->position += done;
    if (bytesRead) *bytesRead = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
    if (bytesWritten) *bytesWritten = 0;
    if (TakeFault("WriteFile")) return FALSE;
    auto object = GetFile(file);
    if (!object) return FALSE;
    if (overlapped != nullptr || (buffer == nullptr && bytesToWrite != 0))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!object->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    const auto* bytes = static_cast<const char*>(buffer);
    std::lock_guard<std::mutex> turn(object->io);
    DWORD done = 0;
    while (done < bytesToWrite) {
        const ssize_t n = object->ownOffset
                              ? ::write(object->fd, bytes + done, bytesToWrite - done)
                              : ::pwrite(object->fd, bytes + done, bytesToWrite - done,
                                         static_cast<off_t>(object->position + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ESPIPE && !object->ownOffset) {
                object->ownOffset = true;
                continue;
            }
            if (errno == ENOSPC || errno == EDQUOT) PfNoteDiskFull(object->hostPath);
            object->position += done;
            if (bytesWritten) *bytesWritten = done;
            return Fail(ErrorFromErrno(errno), FALSE);
        }
        done += static_cast<DWORD>(n);
    }
    object->position += done;
    if (bytesWritten) *bytesWritten = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod) {
    auto object = GetFile(file);
    if (!object) return INVALID_SET_FILE_POINTER;
    // Without the high part the distance is a signed 32-bit value; with it
    // the two parts form one signed 64-bit distance.
    const std::int64_t distance =
        distanceToMoveHigh
            ? static_cast<std::int64_t>(
                  (static_cast<std::uint64_t>(static_cast<DWORD>(*distanceToMoveHigh)) << 32) |
                  static_cast<DWORD>(distanceToMove))
            : static_cast<std::int64_t>(distanceToMove);
    std::lock_guard<std::mutex> turn(object->io);
    std::int64_t base = 0;
    if (moveMethod == FILE_CURRENT) {
        if (object->ownOffset) {
            const off_t current = ::lseek(object->fd, 0, SEEK_CUR);
            if (current < 0) return Fail(ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
            base = current;
        } else {
            base = object->position;
        }
    } else if (moveMethod == FILE_END) {
        struct stat st {};
        if (::fstat(object->fd, &st) != 0)
            return Fail(ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
        base = st.st_size;
    } else if (moveMethod != FILE_BEGIN) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    std::int64_t position = 0;
    if (__builtin_add_overflow(base, distance, &position))
        return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    if (position < 0) return Fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
    if (!distanceToMoveHigh && position > 0xFFFFFFFFLL)
        return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    if (object->ownOffset && ::lseek(object->fd, static_cast<off_t>(position), SEEK_SET) < 0)
        return Fail(ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
    object->position = position;
    if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(position >> 32);
    // A low part of 0xFFFFFFFF is a valid answer; the cleared error tells it
    // from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
    auto object = GetFile(file);
    if (!object) return INVALID_FILE_SIZE;
    struct stat st {};
    if (::fstat(object->fd, &st) != 0) return Fail(ErrorFromErrno(errno), INVALID_FILE_SIZE);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
    auto object = GetFile(file);
    if (!object) return FALSE;
    if (!object->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    std::lock_guard<std::mutex> turn(object->io);
    const off_t position =
        object->ownOffset ? ::lseek(object->fd, 0, SEEK_CUR) : static_cast<off_t>(object->position);
    if (position < 0 || ::ftruncate(object->fd, position) != 0)
        return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    auto object = GetFile(file);
    if (!object) return FALSE;
    if (!object->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (::fsync(object->fd) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                 LPFILETIME lastWriteTime) {
    auto object = GetFile(file);
    if (!object) return FALSE;
    struct stat st {};
    if (::fstat(object->fd, &st) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    if (creationTime) *creationTime = ToFileTime(CreationTime(object->fd, "", AT_EMPTY_PATH, st));
    if (lastAccessTime) *lastAccessTime = ToFileTime(st.st_atim);
    if (lastWriteTime) *lastWriteTime = ToFileTime(st.st_mtim);
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* /*creationTime*/, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime) {
    auto object = GetFile(file);
    if (!object) return FALSE;
    // Changing the times of a file is writing to it.
    if (!object->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (!KeepsTime(lastAccessTime)) times[0] = FromFileTime(*lastAccessTime);
    if (!KeepsTime(lastWriteTime)) times[1] = FromFileTime(*lastWriteTime);
    if (::futimens(object->fd, times) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    // The descriptor is closed (and a delete-on-close file removed) when the
    // last call that still uses the object returns.
    if (Handles().Take<FileObject>(object)) return TRUE;
    // File mappings live in a table of their own (filemap.cpp).
    if (PfCloseMappingHandle(object)) return TRUE;
    // So do named mutexes (mutex.cpp).
    if (PfCloseMutexHandle(object)) return TRUE;
    return Fail(ERROR_INVALID_HANDLE, FALSE);
}

// ---- Searches -------------------------------------------------------------

// Wildcard searches answer the matching entries sorted by name, without the
// "." and ".." entries: nothing in this system wants them, and skipping them
// here keeps every caller from walking into its own folder or its parent.
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findFileData) {
    if (TakeFault("FindFirstFileW")) return INVALID_HANDLE_VALUE;
    if (fileName == nullptr || findFileData == nullptr)
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    PlatformPath path;
    if (*fileName == 0 || !ParsePlatformPath(fileName, &path))
        return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    // A folder itself ("C:\dir\") is not an entry that a search can answer.
    if (path.parts.empty() || path.trailingSeparator)
        return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    const size_t folderParts = path.parts.size() - 1;
    for (size_t i = 0; i < folderParts; ++i)
        if (HasWildcard(path.parts[i])) return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
    const std::string folder = ResolveHost(path, folderParts);
    if (folder.empty() || !IsDirectory(folder))
        return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);

    auto search = std::make_shared<FindObject>();
    const std::u16string& last = path.parts.back();
    if (!HasWildcard(last)) {
        const std::string host = ResolveHost(path, path.parts.size());
        WIN32_FIND_DATAW data{};
        if (FillFindData(folder, BaseName(host), &data)) search->entries.push_back(data);
    } else {
        const std::u32string pattern = Folded(CodePoints(last));
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..") continue;
                if (PatternMatches(pattern, NameKey(name))) names.emplace_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const std::u32string ka = NameKey(a), kb = NameKey(b);
            return ka != kb ? ka < kb : a < b;
        });
        for (const std::string& name : names) {
            WIN32_FIND_DATAW data{};
            if (FillFindData(folder, name, &data)) search->entries.push_back(data);
        }
    }
    if (search->entries.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    *findFileData = search->entries[0];
    search->next = 1;
    HANDLE handle = Handles().Add(std::move(search));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findFileData) {
    auto search = Handles().Get<FindObject>(findFile);
    if (!search) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (findFileData == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // One search is walked by one thread at a time, as on the platform; the
    // table's lock is not held here.
    if (search->next >= search->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
    *findFileData = search->entries[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    if (!Handles().Take<FindObject>(findFile)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}

// ---- Whole files and folders ----------------------------------------------

BOOL DeleteFileW(LPCWSTR fileName) {
    if (TakeFault("DeleteFileW")) return FALSE;
    const Mapped mapped = MapPath(fileName);
    if (mapped.host.empty()) return Fail(mapped.error, FALSE);
    if (mapped.driveRoot) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // A link is removed itself, not the file it names.
    WriteSpot spot;
    if (!SpotForWrite(mapped.unresolved, false, &spot)) return FALSE;
    struct stat st {};
    if (::fstatat(spot.dir, spot.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // The platform refuses to delete a read-only file.
    if (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // Nor one that a handle holds open without leave to delete it (see
    // CreateFileW): a print still running keeps its files.
    int held = -1;
    if (S_ISREG(st.st_mode)) {
        held =
            ::openat(spot.dir, spot.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) != 0) {
            ::close(held);
            return Fail(ERROR_SHARING_VIOLATION, FALSE);
        }
    }
    const bool removed = ::unlinkat(spot.dir, spot.name.c_str(), 0) == 0;
    const int error = errno;
    if (held >= 0) ::close(held);
    if (!removed) return Fail(ErrorFromErrno(error), FALSE);
    return TRUE;
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
    const Mapped source = MapPath(existingFileName);
    if (source.host.empty()) return Fail(source.error, FALSE);
    const Mapped target = MapPath(newFileName);
    if (target.host.empty()) return Fail(target.error, FALSE);
    struct stat st {};
    if (::stat(source.host.c_str(), &st) != 0) return Fail(MissingError(source.host), FALSE);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    struct stat existing {};
    if (::stat(target.host.c_str(), &existing) == 0) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS, FALSE);
        if (S_ISDIR(existing.st_mode) || IsReadOnlyMode(existing.st_mode))
            return Fail(ERROR_ACCESS_DENIED, FALSE);
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
            return Fail(ERROR_SHARING_VIOLATION, FALSE);
    }
    if (target.driveRoot) return Fail(ERROR_ACCESS_DENIED, FALSE);
    WriteSpot spot;
    if (!SpotForWrite(target.host, true, &spot)) return FALSE;
    const DWORD error = CopyHostFile(source.host, spot.dir, spot.name, failIfExists != FALSE);
    if (error != ERROR_SUCCESS) return Fail(error, FALSE);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
    if (TakeFault("MoveFileExW")) return FALSE;
    const Mapped source = MapPath(existingFileName);
    if (source.host.empty()) return Fail(source.error, FALSE);
    if (source.driveRoot) return Fail(ERROR_ACCESS_DENIED, FALSE);
    const Mapped target = MapPath(newFileName);
    if (target.host.empty()) return Fail(target.error, FALSE);
    if (target.driveRoot) return Fail(ERROR_ACCESS_DENIED, FALSE);
    WriteSpot from;
    if (!SpotForWrite(source.host, true, &from)) return FALSE;
    struct stat st {};
    if (::fstatat(from.dir, from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    WriteSpot to;
    if (!SpotForWrite(target.host, true, &to)) return FALSE;

    std::string destination = to.name;
    struct stat existing {};
    if (::fstatat(to.dir, to.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
            // The same entry under another case: rename it to the case given.
            PlatformPath path;
            ParsePlatformPath(newFileName, &path);
            destination = ToUtf8(path.parts.back());
            if (ParentOf(to.host) + "/" + destination == from.host) return TRUE;
        } else {
            if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS, FALSE);
            if (S_ISDIR(existing.st_mode) || IsReadOnlyMode(existing.st_mode))
                return Fail(ERROR_ACCESS_DENIED, FALSE);
        }
    }

    // rename() replaces atomically; without the replace flag the kernel
    // refuses an existing target, so no check-then-act window opens.
    const unsigned renameFlags =
        (flags & MOVEFILE_REPLACE_EXISTING) || destination != to.name ? 0 : RENAME_NOREPLACE;
    if (::renameat2(from.dir, from.name.c_str(), to.dir, destination.c_str(), renameFlags) == 0)
        return TRUE;
    const int failure = errno;
    if (failure == EEXIST) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (failure == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
        const DWORD error =
            CopyHostFile(source.host, to.dir, destination, !(flags & MOVEFILE_REPLACE_EXISTING));
        if (error != ERROR_SUCCESS) return Fail(error, FALSE);
        ::unlinkat(from.dir, from.name.c_str(), 0);
        return TRUE;
    }
    return Fail(ErrorFromErrno(failure), FALSE);
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
    const Mapped mapped = MapPath(pathName);
    if (mapped.host.empty()) return Fail(mapped.error, FALSE);
    if (mapped.driveRoot || Exists(mapped.host)) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    WriteSpot spot;
    if (!SpotForWrite(mapped.unresolved, false, &spot)) return FALSE;
    if (::mkdirat(spot.dir, spot.name.c_str(), 0777) != 0)
        return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno), FALSE);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
    const Mapped mapped = MapPath(pathName);
    if (mapped.host.empty()) return Fail(mapped.error, FALSE);
    if (mapped.driveRoot) return Fail(ERROR_ACCESS_DENIED, FALSE);
    WriteSpot spot;
    if (!SpotForWrite(mapped.unresolved, false, &spot)) return FALSE;
    struct stat st {};
    if (::fstatat(spot.dir, spot.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY, FALSE);
    if (::unlinkat(spot.dir, spot.name.c_str(), AT_REMOVEDIR) != 0)
        return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno), FALSE);
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
    const Mapped mapped = MapPath(fileName);
    if (mapped.host.empty()) return Fail(mapped.error, INVALID_FILE_ATTRIBUTES);
    struct stat st {};
    if (::stat(mapped.host.c_str(), &st) != 0)
        return Fail(MissingError(mapped.host), INVALID_FILE_ATTRIBUTES);
    return AttributesOf(st);
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
    const Mapped mapped = MapPath(fileName);
    if (mapped.host.empty()) return Fail(mapped.error, FALSE);
    struct stat st {};
    if (::stat(mapped.host.c_str(), &st) != 0) return Fail(MissingError(mapped.host), FALSE);
    // Only the read-only attribute has a host form: the write permission.
    // Clearing it gives write permission to whoever may read.
    mode_t mode = st.st_mode & 07777;
    if (fileAttributes & FILE_ATTRIBUTE_READONLY) {
        mode &= ~mode_t{0222};
    } else if (IsReadOnlyMode(mode)) {
        mode |= S_IWUSR;
    }
    if (mode == (st.st_mode & 07777)) return TRUE;
    if (mapped.driveRoot) return Fail(ERROR_ACCESS_DENIED, FALSE);
    WriteSpot spot;
    if (!SpotForWrite(mapped.host, true, &spot)) return FALSE;
    // The entry was resolved; should a link stand there now, it is not
    // followed.
    if (::fchmodat(spot.dir, spot.name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

// ---- Well-known folders ---------------------------------------------------

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    std::u16string user = PfGetMachineSetting(u"UserName", u"user");
    // The name becomes one path component; anything that would make it more
    // or less than one falls back to the default.
    if (user.empty() || user == u"." || user == u".." ||
        user.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos ||
        user.find(u'\0') != std::u16string::npos)
        user = u"user";
    const std::u16string path = u"C:\\Users\\" + user + u"\\AppData\\Local\\Temp\\";
    if (!CreateFolders(path)) return Fail(ERROR_PATH_NOT_FOUND, DWORD{0});
    return CopyOut(path, buffer, bufferLength);
}

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName) {
    if (TakeFault("GetTempFileNameW")) return 0;
    if (pathName == nullptr || tempFileName == nullptr)
        return Fail(ERROR_INVALID_PARAMETER, UINT{0});
    std::u16string folder(pathName);
    if (folder.empty() || !IsSeparator(folder.back())) folder += u'\\';
    std::u16string prefix = prefixString ? std::u16string(prefixString) : std::u16string();
    if (prefix.size() > 3) prefix.resize(3);
    auto nameFor = [&](UINT number) { return folder + prefix + HexUpper(number) + u".tmp"; };

    auto answer = [&](const std::u16string& name, UINT number) -> UINT {
        // The caller's buffer holds MAX_PATH characters.
        if (name.size() >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW, UINT{0});
        std::copy(name.begin(), name.end(), tempFileName);
        tempFileName[name.size()] = 0;
        return number;
    };

    // With a number given, only the name is made: nothing is created or
    // checked.
    if (unique != 0) return answer(nameFor(unique & 0xFFFF), unique);

    const DWORD attributes = GetFileAttributesW(pathName);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(ERROR_DIRECTORY, UINT{0});

    if ((folder + prefix + u"FFFF.tmp").size() >= MAX_PATH)
        return Fail(ERROR_BUFFER_OVERFLOW, UINT{0});
    // Start from a number that differs between processes and calls, then
    // take the first one whose file can be created anew.
    static std::atomic<unsigned> counter{0};
    const unsigned start = static_cast<unsigned>(::getpid()) * 7919u +
                           static_cast<unsigned>(::time(nullptr)) + counter.fetch_add(1) * 131u;
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        const UINT number = ((start + i) % 0xFFFF) + 1;  // 1 to 0xFFFF
        const std::u16string name = nameFor(number);
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            SetLastError(ERROR_SUCCESS);
            return answer(name, number);
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return 0;
    }
    return Fail(ERROR_FILE_EXISTS, UINT{0});
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
    return CopyOut(u"C:\\Windows", buffer, size);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    return CopyOut(u"C:\\Windows\\System32", buffer, size);
}

UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) {
    return CopyOut(u"C:\\Windows", buffer, size);
}

namespace {

// The process's current folder, per machine root: a new root starts in the
// system folder, where a print host runs.
struct CurrentFolder {
    std::mutex lock;
    std::uint64_t generation = 0;
    std::u16string folder;
};
CurrentFolder& Current() {
    static CurrentFolder* current = new CurrentFolder();  // outlives exit-time callers
    return *current;
}
std::u16string CurrentFolderLocked(CurrentFolder& c) {
    if (c.folder.empty() || c.generation != pf_core::RootGeneration()) {
        c.folder = u"C:\\Windows\\System32";
        c.generation = pf_core::RootGeneration();
    }
    return c.folder;
}

}  // namespace

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
    CurrentFolder& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    return CopyOut(CurrentFolderLocked(c), buffer, bufferLength);
}

BOOL SetCurrentDirectoryW(LPCWSTR pathName) {
    if (pathName == nullptr || *pathName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CurrentFolder& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    std::u16string path = pathName;
    for (char16_t& ch : path)
        if (ch == u'/') ch = u'\\';
    const bool absolute = path.size() >= 3 && path[1] == u':' && path[2] == u'\\';
    if (!absolute) {
        std::u16string base = CurrentFolderLocked(c);
        if (!base.empty() && base.back() != u'\\') base += u'\\';
        path = base + path;
    }
    // "." and ".." steps, never above the drive.
    std::vector<std::u16string> parts;
    size_t start = 3;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) end = path.size();
        std::u16string part = path.substr(start, end - start);
        if (part == u"..") {
            if (parts.empty()) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return FALSE;
            }
            parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::u16string folder = path.substr(0, 3);
    for (size_t i = 0; i < parts.size(); ++i) folder += (i ? u"\\" : u"") + parts[i];
    if (folder.size() + 2 > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    c.folder =
        folder.size() > 3 && folder.back() == u'\\' ? folder.substr(0, folder.size() - 1) : folder;
    c.generation = pf_core::RootGeneration();
    return TRUE;
}

HFILE OpenFile(LPCSTR fileName, OFSTRUCT* reOpenBuff, UINT style) {
    if (reOpenBuff != nullptr) {
        std::memset(reOpenBuff, 0, sizeof(*reOpenBuff));
        reOpenBuff->cBytes = static_cast<BYTE>(sizeof(*reOpenBuff));
    }
    auto fail = [reOpenBuff](DWORD error) {
        if (reOpenBuff != nullptr) reOpenBuff->nErrCode = static_cast<WORD>(error);
        SetLastError(error);
        return HFILE_ERROR;
    };
    if (fileName == nullptr || style != OF_EXIST) return fail(ERROR_INVALID_PARAMETER);
    const size_t length = std::strlen(fileName);
    if (length >= OFS_MAXPATHNAME) return fail(ERROR_FILENAME_EXCED_RANGE);
    const int needed = MultiByteToWideChar(CP_ACP, 0, fileName, -1, nullptr, 0);
    if (needed <= 0) return fail(ERROR_INVALID_PARAMETER);
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, fileName, -1, wide.data(), needed) <= 0)
        return fail(ERROR_INVALID_PARAMETER);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(GetLastError());
    // A folder cannot be opened as a file.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail(ERROR_ACCESS_DENIED);
    if (reOpenBuff != nullptr) std::memcpy(reOpenBuff->szPathName, fileName, length + 1);
    return 1;
}
