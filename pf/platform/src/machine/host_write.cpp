// Writes below the machine root that no symbolic link can turn aside.
//
// A link may stand in place of any folder of a path: the drive's folder, the
// spool folder, a user's profile.  A write is placed in two steps: first the
// links that exist are resolved, and the place they lead to must lie inside
// the machine root (or the folder a drive is mapped to); then every folder of
// that place is opened from the root down without following a link, and the
// entry is made, opened, renamed or removed relative to its folder.  A link
// put in place of a folder between the two steps makes the second one fail,
// so nothing is ever written outside.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core_db.h"
#include "host_write_internal.h"
#include "platform/files.h"

namespace pf_hostwrite {

namespace {

std::string Normal(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return {};
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool Within(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::vector<std::string> Split(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (end > start) parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The folder that confines `normal`: the deepest mapped drive folder holding
// it, else the machine root; empty when it lies in neither.
std::string BaseOf(const std::string& normal) {
    std::string best;
    for (const std::string& folder : MappedDriveFolders()) {
        const std::string f = Normal(folder);
        if (!f.empty() && Within(normal, f) && f.size() > best.size()) best = f;
    }
    if (!best.empty()) return best;
    const std::string root = Normal(pf_core::MachineRoot());
    return !root.empty() && Within(normal, root) ? root : std::string{};
}

int Refuse(int error) {
    errno = error;
    return -1;
}

}  // namespace

std::string ResolvedFolder(const std::string& folder) {
    struct Known {
        std::string folder;
        std::string resolved;
    };
    static std::mutex lock;
    static std::uint64_t generation = 0;
    static std::vector<Known> known;
    std::lock_guard<std::mutex> guard(lock);
    if (generation != pf_core::RootGeneration()) {
        known.clear();
        generation = pf_core::RootGeneration();
    }
    for (const Known& k : known)
        if (k.folder == folder) return k.resolved;
    std::string resolved = RealPath(folder);
    if (resolved.empty()) return {};
    if (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    if (known.size() >= 8) known.clear();
    known.push_back({folder, resolved});
    return resolved;
}

int OpenFolderFd(const std::string& realBase, const std::vector<std::string>& parts, bool make) {
    int fd = ::open(realBase.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    for (const std::string& part : parts) {
        if (part == "." || part == "..") {
            ::close(fd);
            return Refuse(EINVAL);
        }
        int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && make) {
            // Another process may make the same folder at the same moment.
            if (::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
                const int error = errno;
                ::close(fd);
                return Refuse(error);
            }
            next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            int error = errno;
            struct stat st {};
            if (::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                error = ELOOP;
            ::close(fd);
            return Refuse(error);
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

namespace {

// The folder of an existing path that holds no link below `base`, opened
// from `realBase` down without following one: where no link stands in the
// path, resolving its links first would give the path itself.  -1 when the
// walk meets a link, a missing folder or anything else: the full resolution
// then decides.
int OpenLinklessParent(const std::string& normal, const std::string& base,
                       const std::string& realBase, bool followLast, std::string* name) {
    if (normal.size() <= base.size() + 1 || normal.compare(0, base.size(), base) != 0 ||
        normal[base.size()] != '/')
        return -1;
    std::vector<std::string> parts = Split(normal.substr(base.size()));
    if (parts.empty()) return -1;
    const std::string last = parts.back();
    parts.pop_back();
    if (last == "." || last == "..") return -1;
    const int saved = errno;
    const int fd = OpenFolderFd(realBase, parts, false);
    if (fd < 0) {
        errno = saved;
        return -1;
    }
    if (followLast) {
        // A link at the entry is resolved by the full way.
        struct stat st {};
        if (::fstatat(fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? S_ISLNK(st.st_mode)
                                                                       : errno != ENOENT) {
            ::close(fd);
            errno = saved;
            return -1;
        }
    }
    *name = last;
    return fd;
}

}  // namespace

int OpenParent(const std::string& host, bool followLast, bool make, std::string* name) {
    const std::string normal = Normal(host);
    const std::string base = normal.empty() ? std::string{} : BaseOf(normal);
    if (base.empty()) return Refuse(EPERM);
    if (const std::string known = ResolvedFolder(base); !known.empty()) {
        const int fd = OpenLinklessParent(normal, base, known, followLast, name);
        if (fd >= 0) return fd;
    }
    // The full way resolves the base afresh: it may have gone since.
    std::string realBase = RealPath(base);
    if (realBase.empty() && make) {
        // The machine root itself is the user's choice and may be reached
        // through links of the host; it is made as given.
        std::error_code ec;
        std::filesystem::create_directories(base, ec);
        realBase = RealPath(base);
    }
    if (realBase.empty()) return -1;

    // Resolve what exists of the path (the entry itself only when asked),
    // then check that it stays inside.
    std::string existing = normal;
    std::string last;
    if (!followLast) {
        if (normal == base) return Refuse(EPERM);
        const size_t slash = normal.rfind('/');
        last = normal.substr(slash + 1);
        existing = normal.substr(0, slash);
    }
    std::string rest;
    struct stat st {};
    while (::lstat(existing.c_str(), &st) != 0) {
        if (errno != ENOENT) return -1;
        if (existing.size() <= base.size()) return -1;
        const size_t cut = existing.rfind('/');
        rest = existing.substr(cut) + rest;
        existing.resize(cut);
    }
    const std::string real = RealPath(existing);
    if (real.empty()) return Refuse(errno == ENOENT ? ELOOP : errno);  // a link to nothing
    if (!Within(real, realBase)) return Refuse(ELOOP);
    std::vector<std::string> parts = Split(real.substr(realBase.size()) + rest);
    if (followLast) {
        if (parts.empty()) return Refuse(EPERM);  // the root itself is no entry
        last = parts.back();
        parts.pop_back();
    }
    if (last.empty() || last == "." || last == "..") return Refuse(EINVAL);
    const int fd = OpenFolderFd(realBase, parts, make);
    if (fd >= 0) *name = last;
    return fd;
}

}  // namespace pf_hostwrite

int PfOpenHostFolderForWrite(const std::string& hostFolder, bool make) {
    std::string name;
    const int parent = pf_hostwrite::OpenParent(hostFolder, true, make, &name);
    if (parent < 0) return -1;
    int fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
        if (::mkdirat(parent, name.c_str(), 0777) == 0 || errno == EEXIST)
            fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    int error = errno;
    if (fd < 0) {
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            error = ELOOP;
    }
    ::close(parent);
    errno = error;
    return fd;
}

bool PfMakeHostFolders(const std::string& hostFolder) {
    const int fd = PfOpenHostFolderForWrite(hostFolder, true);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool PfSetHostMode(const std::string& hostPath, mode_t mode) {
    std::string name;
    const int parent = pf_hostwrite::OpenParent(hostPath, false, false, &name);
    if (parent < 0) return false;
    // A link at the entry is refused (EOPNOTSUPP), not followed.
    const bool ok = ::fchmodat(parent, name.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
    const int error = errno;
    ::close(parent);
    errno = error;
    return ok;
}

int PfOpenHostFileForWrite(const std::string& hostFile, int flags, mode_t mode, bool makeFolders) {
    std::string name;
    const int parent = pf_hostwrite::OpenParent(hostFile, false, makeFolders, &name);
    if (parent < 0) return -1;
    const int fd = ::openat(parent, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int error = errno;
    ::close(parent);
    errno = error;
    return fd;
}

bool PfRenameHostFile(const std::string& from, const std::string& to, bool replace) {
    std::string fromName, toName;
    const int fromDir = pf_hostwrite::OpenParent(from, false, false, &fromName);
    if (fromDir < 0) return false;
    const int toDir = pf_hostwrite::OpenParent(to, false, false, &toName);
    if (toDir < 0) {
        const int error = errno;
        ::close(fromDir);
        errno = error;
        return false;
    }
    const bool ok = ::renameat2(fromDir, fromName.c_str(), toDir, toName.c_str(),
                                replace ? 0 : RENAME_NOREPLACE) == 0;
    const int error = errno;
    ::close(fromDir);
    ::close(toDir);
    errno = error;
    return ok;
}

bool PfRemoveHostFile(const std::string& hostFile) {
    std::string name;
    const int parent = pf_hostwrite::OpenParent(hostFile, false, false, &name);
    if (parent < 0) return false;
    const bool ok = ::unlinkat(parent, name.c_str(), 0) == 0;
    const int error = errno;
    ::close(parent);
    errno = error;
    return ok;
}
