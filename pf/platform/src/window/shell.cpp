/*
 * Answers ShellExecuteW without starting a process: each call is checked, traced and kept in a
 * shared, mutex-guarded record together with the value returned. Only the verb "open" or none is
 * accepted, on a web address without parameters or on a program path under the driver folder. An
 * accepted call returns a settable answer, while a refused one always returns SE_ERR_ACCESSDENIED.
 * The remaining functions drain the record, set the answer, or restore both to their starting
 * state.
 */
#include "platform/shell.h"

#include <deque>
#include <mutex>

#include "platform/automation.h"
#include "system/cmdline_internal.h"
#include "ui_internal.h"

namespace {

// Once more requests than this are held, the oldest are dropped first.
constexpr size_t kMaxKept = 1000;
// Must stay lower case, since it is compared with a lowered path, and must keep its final
// backslash so that a sibling folder such as "x64\30" does not match.
constexpr const char16_t* kDriverFolder = u"c:\\windows\\system32\\spool\\drivers\\x64\\3\\";

struct Records {
    std::mutex lock;
    std::deque<PfShellRequest> requests;
    // Values above 32 mean success to callers of ShellExecuteW, so accepted requests succeed by
    // default.
    INT_PTR answer = 42;
};

Records& R() {
    // Allocated once and never freed, so the record stays usable while other static objects are
    // destroyed at exit.
    static auto* records = new Records;
    return *records;
}

std::u16string Lower(std::u16string s) { return pfwin::ToLower(s); }

bool HasControlOrBlank(const std::u16string& s) {
    for (char16_t c : s)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

// An http or https address with a host.
bool IsWebAddress(const std::u16string& file) {
    const std::u16string lower = Lower(file);
    size_t rest = 0;
    if (lower.rfind(u"http://", 0) == 0)
        rest = 7;
    else if (lower.rfind(u"https://", 0) == 0)
        rest = 8;
    else
        return false;
    if (rest >= file.size()) return false;
    const char16_t first = file[rest];
    return first != u'/' && first != u'?' && first != u'#' && first != u'@' && first != u':';
}

// A program path inside the driver folder, with no "." or ".." steps.
bool IsDriverProgram(const std::u16string& file, std::string& reason) {
    std::u16string path = file;
    for (char16_t& c : path)
        if (c == u'/') c = u'\\';
    const std::u16string lower = Lower(path);
    const std::u16string folder = kDriverFolder;
    // The "<=" also turns away the folder itself, with no program named after it.
    if (lower.size() <= folder.size() || lower.compare(0, folder.size(), folder) != 0) {
        reason = "not a program of the driver folder";
        return false;
    }
    size_t start = folder.size();
    // Running up to and including path.size() makes a trailing backslash yield an empty last step,
    // which is refused.
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) end = path.size();
        const std::u16string step = path.substr(start, end - start);
        if (step.empty() || step == u"." || step == u"..") {
            reason = "the path has an empty, \".\" or \"..\" step";
            return false;
        }
        for (char16_t c : step)
            if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
                c == u'>' || c == u'|') {
                reason = "the path has a character a file name cannot hold";
                return false;
            }
        start = end + 1;
    }
    return true;
}

void Record(PfShellRequest request) {
    std::string line = request.refused ? "shell refused " : "shell ";
    line += request.verb.empty() ? "open" : pfwin::Utf8(request.verb);
    // Only the trace line is cut to 200 characters; the stored request keeps the whole name.
    line += " \"" +
            pfwin::Utf8(request.file.size() > 200 ? request.file.substr(0, 200) + u"..."
                                                  : request.file) +
            "\"";
    if (request.refused)
        line += " (" + request.reason + ")";
    else
        line += " args=" + std::to_string(request.arguments.size());
    line += " -> " + std::to_string(request.answer);
    pfui::Trace(line);
    // Locks R().lock, which is not recursive, so the caller must have released it.
    std::lock_guard<std::mutex> guard(R().lock);
    R().requests.push_back(std::move(request));
    while (R().requests.size() > kMaxKept) R().requests.pop_front();
}

}  // namespace

bool PfSplitCommandLine(const std::u16string& text, std::vector<std::u16string>& arguments) {
    arguments.clear();
    return PfSplitArguments(text, 0, arguments);
}

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, int show) {
    PfShellRequest r;
    r.owner = owner;
    r.verb = verb != nullptr ? verb : u"";
    r.file = file != nullptr ? file : u"";
    r.parameters = parameters != nullptr ? parameters : u"";
    r.directory = directory != nullptr ? directory : u"";
    r.show = show;
    const std::u16string v = Lower(r.verb);
    if (!v.empty() && v != u"open") {
        r.refused = true;
        r.reason = "the verb is not \"open\"";
    } else if (r.file.empty()) {
        r.refused = true;
        r.reason = "no file";
    } else if (IsWebAddress(r.file)) {
        if (HasControlOrBlank(r.file)) {
            r.refused = true;
            r.reason = "the address holds a blank or control character";
        } else if (!r.parameters.empty()) {
            r.refused = true;
            r.reason = "an address takes no parameters";
        }
    } else if (r.file.find(u':') != std::u16string::npos && r.file.find(u':') > 1) {
        r.refused = true;
        r.reason = "only http and https addresses";
    } else if (!IsDriverProgram(r.file, r.reason)) {
        r.refused = true;
    } else if (!PfSplitCommandLine(r.parameters, r.arguments)) {
        r.refused = true;
        r.reason = "the parameters have an unclosed quote";
        // Drops whatever the failed split had already put in the list.
        r.arguments.clear();
    }
    {
        std::lock_guard<std::mutex> guard(R().lock);
        r.answer = r.refused ? SE_ERR_ACCESSDENIED : R().answer;
    }
    // Copied out because the request is moved into Record before the return.
    const INT_PTR answer = r.answer;
    // An accepted request can still report failure: with the answer set to 2, the caller gets 2
    // and ERROR_FILE_NOT_FOUND.
    if (answer <= 32 && !r.refused) SetLastError(ERROR_FILE_NOT_FOUND);
    if (r.refused) SetLastError(ERROR_ACCESS_DENIED);
    Record(std::move(r));
    return reinterpret_cast<HINSTANCE>(answer);
}

std::vector<PfShellRequest> PfTakeShellRequests() {
    // Copying and clearing under one lock means no request recorded in between is lost.
    std::lock_guard<std::mutex> guard(R().lock);
    std::vector<PfShellRequest> out(R().requests.begin(), R().requests.end());
    R().requests.clear();
    return out;
}

void PfSetShellExecuteAnswer(INT_PTR answer) {
    std::lock_guard<std::mutex> guard(R().lock);
    R().answer = answer;
}

void PfResetShellRequests() {
    std::lock_guard<std::mutex> guard(R().lock);
    R().requests.clear();
    // Keep equal to the initial value in Records.
    R().answer = 42;
}
