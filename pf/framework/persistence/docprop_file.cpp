#include "framework/persistence/docprop_file.h"

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/sync.h"

namespace Zqpf {

namespace {

std::atomic<unsigned> g_stageCounter{0};

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool MakePrivate(const std::u16string& path, mode_t mode) {
    const std::string host = PfHostPath(path);
    return !host.empty() && ::chmod(host.c_str(), mode) == 0;
}

// Removes the staging folder and whatever a failed step left in it.
void RemoveStage(const std::u16string& stage, const std::u16string& staged) {
    DeleteFileW(staged.c_str());
    RemoveDirectoryW(stage.c_str());
}

// Staging folders that a killed writer left beside the file ("<name>.~PID-N.d"
// of a process that is gone) are removed, so that no partial copy stays.
void RemoveStaleStages(const std::u16string& path) {
    const std::filesystem::path host(PfHostPath(path));
    if (host.empty()) return;
    const std::string prefix = host.filename().string() + ".~";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(host.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 2, 2, ".d") != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash)
            continue;
        const long pid = std::stol(rest.substr(0, dash));
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            std::filesystem::remove_all(entry.path(), error);
    }
}

}  // namespace

std::u16string ResolveDocPropPath(const std::u16string& path) {
    if (path.empty() || path.find_first_of(u"\\/:") != std::u16string::npos) return path;
    char16_t folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return path;
    return std::u16string(folder, length) + u"\\" + path;
}

bool WriteDocPropEntries(const std::u16string& given, const std::vector<DocPropEntry>& entries) {
    const std::u16string path = ResolveDocPropPath(given);
    if (path.empty()) return false;
    RemoveStaleStages(path);
    // Beside the file, so that the final move stays on one file system and
    // is a single rename.  The folder is private before anything is put in
    // it: the profile writer's own temporary files land there too.
    const std::u16string stage = path + u".~" +
                                 Ascii(std::to_string(GetCurrentProcessId()) + "-" +
                                       std::to_string(g_stageCounter.fetch_add(1))) +
                                 u".d";
    const std::u16string staged = stage + u"\\docprop.ini";
    if (!CreateDirectoryW(stage.c_str(), nullptr)) return false;
    if (!MakePrivate(stage, 0700)) {
        RemoveStage(stage, staged);
        return false;
    }
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (!CopyFileW(path.c_str(), staged.c_str(), FALSE)) {
            RemoveStage(stage, staged);
            return false;
        }
    }
    bool ok = true;
    for (const DocPropEntry& e : entries) {
        if (!WritePrivateProfileStringW(e.section.c_str(), e.key.c_str(), e.value.c_str(),
                                        staged.c_str())) {
            ok = false;
            break;
        }
    }
    // Nothing written and no old file: no file to make.
    if (ok && GetFileAttributesW(staged.c_str()) == INVALID_FILE_ATTRIBUTES) {
        RemoveStage(stage, staged);
        return true;
    }
    ok = ok && MakePrivate(staged, 0600) &&
         MoveFileExW(staged.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    RemoveStage(stage, staged);
    return ok;
}

}  // namespace Zqpf
