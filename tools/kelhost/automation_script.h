// Scripts of the automation's verbs, as `kelhost ui --script` and
// `kelhost print --script` read them: every line checked before anything
// runs, blank lines and lines starting with # skipped.  Scripts and device
// files come from outside: they are read only when they are regular files,
// and bounded in size, line length and line count before anything parses
// them.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"

namespace kelhost {

struct ScriptLine {
    int number;
    std::string text;
};

// The bounds of a script or device file.
constexpr std::size_t kScriptMaxBytes = 1024 * 1024;
constexpr std::size_t kScriptMaxLineBytes = 4096;
constexpr std::size_t kScriptMaxLines = 10000;

// Reads a script or device file whole, within the bounds above: false with
// the reason (naming the file, and the line that breaks a bound) for a
// file that cannot be opened, is no regular file (a directory, a device, a
// pipe) or passes a bound.
bool ReadBoundedScriptFile(const std::string& file, std::string& text, std::string& error);

// Reads and checks the script; a file that cannot be read, or lines that
// do not parse, are reported through ctx (naming the file and line) and
// answer false.
bool ReadAutomationScript(Context& ctx, const std::string& file, std::vector<ScriptLine>& lines);

// `show`: a line `kelhost ui` runs itself, printing the sheet and the
// windows open over it at that point of the script.
bool IsShowLine(const std::string& line);

// The answers a script queues for windows still to come (message boxes,
// menus, file, colour and font dialogs).  An answer no window took by the
// end of the run means the script expected a window that never came.
class ScriptAnswers {
  public:
    // Keeps the line when it queues such an answer; `where` is FILE:LINE.
    void Note(const std::string& where, const std::string& line);
    // Names on `err` each answer still queued, by its line; true when
    // there was one.
    bool ReportUnused(std::ostream& err) const;

  private:
    struct Queued {
        std::string kind;
        std::string where;
        std::string line;
    };
    std::vector<Queued> m_queued;
};

}  // namespace kelhost
