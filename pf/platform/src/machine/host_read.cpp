// The layer's reads of files that come from outside: a file a user names on
// a command line, a file picked in a dialog, a model's files.  Such a name
// may be a pipe or a device, which an open or a read would wait on for ever,
// or a file far larger than anything the reader takes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"

int PfOpenRegularAt(int folder, const char* name, int flags, bool* notRegular) {
    if (notRegular != nullptr) *notRegular = false;
    // Opened without waiting, then checked on the descriptor itself, so
    // that what is read is what was checked.
    const int fd = ::openat(folder, name, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (notRegular != nullptr) *notRegular = true;
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string PfSizeText(unsigned long long bytes) {
    if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool PfReadRegularHostFile(const std::string& hostFile, std::size_t maxBytes, bool followLinks,
                           std::string& bytes, std::string& why) {
    bytes.clear();
    why.clear();
    bool notRegular = false;
    const int fd = PfOpenRegularAt(AT_FDCWD, hostFile.c_str(),
                                   O_RDONLY | (followLinks ? 0 : O_NOFOLLOW), &notRegular);
    if (fd < 0) {
        if (notRegular)
            why = hostFile + " is not a regular file";
        else if (errno == ELOOP && !followLinks)
            why = hostFile + " is a symbolic link";
        else
            why = "cannot read " + hostFile + ": " + std::strerror(errno);
        return false;
    }
    const std::string tooLarge = hostFile + " is larger than " + PfSizeText(maxBytes);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && static_cast<unsigned long long>(info.st_size) > maxBytes) {
        ::close(fd);
        why = tooLarge;
        return false;
    }
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            bytes.clear();
            why = "cannot read " + hostFile + ": " + std::strerror(error);
            return false;
        }
        if (got == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            ::close(fd);
            bytes.clear();
            why = tooLarge;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

bool PfKeepToOwner(const std::u16string& platformPath) {
    const std::string host = PfConfinedHostPath(platformPath);
    struct stat info {};
    if (host.empty() || ::lstat(host.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return (info.st_mode & 07777) == 0700 || PfSetHostMode(host, 0700);
    if (S_ISREG(info.st_mode)) return (info.st_mode & 07777) == 0600 || PfSetHostMode(host, 0600);
    return false;
}
