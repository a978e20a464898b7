#include "automation_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>

#include "platform/automation.h"
#include "platform/commdlg.h"
#include "platform/msgbox.h"

namespace kelhost {

bool ReadBoundedScriptFile(const std::string& file, std::string& text, std::string& error) {
    text.clear();
    // Opened without waiting (a pipe or device must not hold the host), then
    // checked on the descriptor itself, so what is read is what was checked.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + file + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = file + " is not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > kScriptMaxBytes) {
        close(fd);
        error = file + " is larger than " + std::to_string(kScriptMaxBytes / 1024) + " KiB";
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int why = errno;
            close(fd);
            error = "cannot read " + file + ": " + std::strerror(why);
            return false;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
        // A file that grows while it is read is held to the same bound.
        if (text.size() > kScriptMaxBytes) {
            close(fd);
            error = file + " is larger than " + std::to_string(kScriptMaxBytes / 1024) + " KiB";
            return false;
        }
    }
    close(fd);
    size_t lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++lines;
        if (lines > kScriptMaxLines) {
            error = file + " has more than " + std::to_string(kScriptMaxLines) + " lines";
            return false;
        }
        if (end - start > kScriptMaxLineBytes) {
            error = file + ":" + std::to_string(lines) + ": the line is longer than " +
                    std::to_string(kScriptMaxLineBytes) + " bytes (\"" +
                    pfui::QuotedPiece(text.substr(start, 64)) + "\")";
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool ReadAutomationScript(Context& ctx, const std::string& file, std::vector<ScriptLine>& lines) {
    const std::string who = "kelhost " + ctx.command;
    std::string text, why;
    if (!ReadBoundedScriptFile(file, text, why)) {
        *ctx.err << who << ": the script " << why << "\n";
        return false;
    }
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        pfui::Step step;
        std::string error;
        if (ctx.command == "ui" && IsShowLine(line)) {
            lines.push_back({number, line});
            continue;
        }
        if (!pfui::ParseStep(line, step, error)) {
            *ctx.err << who << ": " << file << ":" << number << ": " << error << "\n";
            ok = false;
            continue;
        }
        lines.push_back({number, line});
    }
    return ok;
}

namespace {

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

bool IsShowLine(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    return words.size() == 1 && words[0] == "show";
}

void ScriptAnswers::Note(const std::string& where, const std::string& line) {
    const std::vector<std::string> words = Words(line);
    if (words.size() < 2 || words[0] != "answer") return;
    const std::string& kind = words[1];
    // "answer dialog" closes the window open now: nothing waits.
    if (kind != "msgbox" && kind != "menu" && kind != "file" && kind != "color" && kind != "font")
        return;
    m_queued.push_back({kind, where, pfui::QuotedPiece(line)});
}

bool ScriptAnswers::ReportUnused(std::ostream& err) const {
    struct Kind {
        const char* kind;
        const char* window;
        std::size_t left;
    };
    const Kind kinds[] = {
        {"msgbox", "message box", PfPendingMessageBoxAnswers()},
        {"menu", "menu", pfui::PendingMenuAnswers()},
        {"file", "file dialog", PfPendingFileDialogAnswers()},
        {"color", "colour dialog", PfPendingColorDialogAnswers()},
        {"font", "font dialog", PfPendingFontDialogAnswers()},
    };
    bool any = false;
    for (const Kind& kind : kinds) {
        // Answers are taken first in, first out: the last ones are left.
        std::vector<const Queued*> ofKind;
        for (const Queued& queued : m_queued)
            if (queued.kind == kind.kind) ofKind.push_back(&queued);
        for (std::size_t i = ofKind.size() - std::min(kind.left, ofKind.size()); i < ofKind.size();
             ++i) {
            err << "kelhost ui: " << ofKind[i]->where << ": \"" << ofKind[i]->line
                << "\" was never used: no " << kind.window << " asked for it\n";
            any = true;
        }
    }
    return any;
}

}  // namespace kelhost
