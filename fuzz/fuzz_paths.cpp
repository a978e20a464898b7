// Fuzz target of the platform's writes against symbolic links: a small
// program of folder and link set-up steps and file operations (create,
// truncate, folders, delete, move, copy, attributes, and the layer's own
// host-side writes) runs in a machine root beside a folder "outside" it.
// Links may lead outside, inside, or to nothing, in place of any folder or
// file.  Whatever the program, nothing outside may change; a crash or a
// sanitizer report is a failure too.
//
// Input layout: a run of steps, each a byte that picks the step (modulo 9)
// followed by its paths; a path is a byte with its depth (1 to 4) and one
// byte per component, picking a name from a small table ("..", "." and
// names that differ only in case among them).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

const char* const kNames[] = {"a", "b", "Temp", "x.txt", "..", ".", "A", "TEMP"};
// Steps of one input: room for a maze of links and then writes through each
// of them (an input of some 600 bytes).
constexpr int kMaxSteps = 96;

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

struct Path {
    std::vector<std::string> parts;
    std::u16string Platform() const {
        std::string text = "C:";
        for (const std::string& p : parts) text += "\\" + p;
        return std::u16string(text.begin(), text.end());
    }
};

Path ReadPath(Input& in) {
    Path path;
    const int depth = 1 + in.Byte() % 4;
    for (int i = 0; i < depth; ++i) path.parts.push_back(kNames[in.Byte() % std::size(kNames)]);
    return path;
}

struct Machine {
    std::string base, root, outside;
    Machine() {
        std::string pattern = "/tmp/kel-fuzz-paths-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        base = pattern;
        root = base + "/root";
        outside = base + "/outside";
        fs::create_directories(root);
        PfSetMachineRoot(root);
    }
    ~Machine() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

// Everything below a folder, with each file's bytes and each link's target.
std::map<std::string, std::string> Listing(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        std::string what;
        if (fs::is_symlink(fs::symlink_status(p, ec))) {
            what = "-> " + fs::read_symlink(p, ec).string();
        } else if (fs::is_regular_file(fs::symlink_status(p, ec))) {
            std::ifstream file(p, std::ios::binary);
            what = "= " + std::string(std::istreambuf_iterator<char>(file), {});
            struct stat st {};
            if (::lstat(p.c_str(), &st) == 0) what += " mode " + std::to_string(st.st_mode);
        } else {
            what = "/";
        }
        out[p.string().substr(folder.size())] = what;
    }
    return out;
}

// The harness's own set-up never goes through a link: each folder of the
// parent must be a real one.
bool ParentIsReal(const std::string& root, const Path& path) {
    std::string host = root + "/c";
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    for (size_t i = 0; i + 1 < path.parts.size(); ++i) {
        const std::string& part = path.parts[i];
        if (part == ".." || part == ".") return false;
        host += "/" + part;
        if (::lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return path.parts.back() != ".." && path.parts.back() != ".";
}

std::string HostOf(const std::string& root, const Path& path) {
    std::string host = root + "/c";
    for (const std::string& p : path.parts) host += "/" + p;
    return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Machine machine;
    std::error_code ec;
    fs::remove_all(machine.root + "/c", ec);
    fs::remove_all(machine.outside, ec);
    fs::create_directories(machine.root + "/c/a/b", ec);
    fs::create_directories(machine.outside + "/dir", ec);
    std::ofstream(machine.outside + "/victim") << "victim";
    std::ofstream(machine.outside + "/dir/f") << "f";
    const std::map<std::string, std::string> before = Listing(machine.outside);

    Input in{data, size};
    for (int step = 0; step < kMaxSteps && in.More(); ++step) {
        const int op = in.Byte() % 9;
        const Path path = ReadPath(in);
        const std::u16string p = path.Platform();
        switch (op) {
            case 0:  // a folder made by hand
                if (ParentIsReal(machine.root, path))
                    ::mkdir(HostOf(machine.root, path).c_str(), 0777);
                break;
            case 1: {  // a link made by hand
                const uint8_t kind = in.Byte() % 5;
                const std::string target = kind == 0   ? machine.outside
                                           : kind == 1 ? machine.outside + "/victim"
                                           : kind == 2 ? machine.outside + "/fresh"
                                           : kind == 3 ? machine.root + "/c/a"
                                                       : machine.root;
                if (ParentIsReal(machine.root, path))
                    ::symlink(target.c_str(), HostOf(machine.root, path).c_str());
                break;
            }
            case 2: {
                const DWORD dispositions[] = {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS,
                                              TRUNCATE_EXISTING};
                const uint8_t how = in.Byte();
                const DWORD access = (how & 8) ? FILE_APPEND_DATA : GENERIC_WRITE | GENERIC_READ;
                HANDLE h = CreateFileW(p.c_str(), access, 0, nullptr, dispositions[how % 5],
                                       (how & 16) ? FILE_FLAG_DELETE_ON_CLOSE : 0, nullptr);
                if (h != INVALID_HANDLE_VALUE) {
                    DWORD written = 0;
                    WriteFile(h, "w", 1, &written, nullptr);
                    SetEndOfFile(h);
                    CloseHandle(h);
                }
                break;
            }
            case 3:
                CreateDirectoryW(p.c_str(), nullptr);
                break;
            case 4:
                DeleteFileW(p.c_str());
                break;
            case 5:
                RemoveDirectoryW(p.c_str());
                break;
            case 6: {
                const Path to = ReadPath(in);
                MoveFileExW(p.c_str(), to.Platform().c_str(), in.Byte() & 3);
                break;
            }
            case 7: {
                const Path to = ReadPath(in);
                CopyFileW(p.c_str(), to.Platform().c_str(), in.Byte() & 1);
                break;
            }
            default: {
                const uint8_t how = in.Byte();
                SetFileAttributesW(p.c_str(), (how & 1) ? FILE_ATTRIBUTE_READONLY : 0);
                const std::string host = HostOf(machine.root, path);
                const int fd = PfOpenHostFileForWrite(host, O_WRONLY | O_CREAT | O_TRUNC, 0600,
                                                      (how & 2) != 0);
                if (fd >= 0) ::close(fd);
                if (how & 4) PfMakeHostFolders(host);
                if (how & 8) PfRemoveHostFile(host);
                if (how & 16) PfRenameHostFile(host, machine.root + "/c/a/moved", true);
                break;
            }
        }
    }
    if (Listing(machine.outside) != before) {
        std::fprintf(stderr, "fuzz_paths: a write reached the folder outside the machine\n");
        std::abort();
    }
    return 0;
}
