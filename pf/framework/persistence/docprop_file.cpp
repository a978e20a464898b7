#include "framework/persistence/docprop_file.h"

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/sync.h"

namespace Zqpf {

namespace {

std::atomic<unsigned> g_stageCounter{0};

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool MakePrivate(const std::u16string& path, mode_t mode) {
    const std::string host = PfHostPath(path);
    return !host.empty() && PfSetHostMode(host, mode);
}

// Removes the staging folder and whatever a failed step left in it.
void RemoveStage(const std::u16string& stage, const std::u16string& staged) {
    DeleteFileW(staged.c_str());
    RemoveDirectoryW(stage.c_str());
}

// Staging folders that a killed writer left beside the file ("<name>.~PID-N.d"
// of a process that is gone) are removed, so that no partial copy stays.
// They are found and removed through the file functions, which follow no
// link out of the machine.
void RemoveStaleStages(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string::npos) return;
    const std::u16string folder = path.substr(0, slash + 1);
    const std::u16string prefix = path.substr(slash + 1) + u".~";
    std::vector<std::u16string> stale;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((path + u".~*.d").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::u16string name(data.cFileName);
        if (name.size() <= prefix.size() + 2 || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const std::u16string rest = name.substr(prefix.size(), name.size() - prefix.size() - 2);
        const size_t dash = rest.find(u'-');
        if (dash == 0 || dash == std::u16string::npos ||
            rest.find_first_not_of(u"0123456789") != dash || dash > 9)
            continue;
        long pid = 0;
        for (size_t i = 0; i < dash; ++i) pid = pid * 10 + (rest[i] - u'0');
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            stale.push_back(folder + name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    for (const std::u16string& stage : stale) {
        std::vector<std::u16string> inside;
        HANDLE entries = FindFirstFileW((stage + u"\\*").c_str(), &data);
        if (entries != INVALID_HANDLE_VALUE) {
            do {
                inside.push_back(stage + u"\\" + data.cFileName);
            } while (FindNextFileW(entries, &data));
            FindClose(entries);
        }
        for (const std::u16string& entry : inside) DeleteFileW(entry.c_str());
        RemoveDirectoryW(stage.c_str());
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
