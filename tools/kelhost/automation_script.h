// Scripts of the automation's verbs, as `kelhost ui --script` and
// `kelhost print --script` read and play them: every line checked before
// anything runs, blank lines and lines starting with # skipped.  Scripts and device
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

// The verbs of a script, one a line, as the commands that play scripts
// list them in their help.
inline constexpr char kScriptVerbsHelp[] =
    "              click SEL | press-outside SEL | check SEL | uncheck SEL\n"
    "              set SEL \"text\" (an edit takes the focus first) | focus SEL\n"
    "              tab | shift-tab | tab-away (as tab: the focus leaves the box)\n"
    "              sheet-tab N|\"title\" | ok | apply | cancel\n"
    "              select SEL \"text\"|N | dismiss SEL | double-click SEL \"text\"|N\n"
    "              right-click SEL\n"
    "              type SEL \"text\" | paste SEL \"text\" | spin SEL N\n"
    "              alt LETTER | key up|down|left|right|enter|escape|space|\n"
    "                  home|end|delete|backspace\n"
    "              drag SEL N (a track bar to N)\n"
    "              date SEL YYYY-MM-DD [HH:MM] (a time picker takes the time)\n"
    "              answer msgbox ok|cancel|yes|no|N | answer dialog N\n"
    "              answer menu \"text\" [\"text\" ...] | answer menu id N\n"
    "              answer menu dismiss\n"
    "              answer file \"PATH\" | answer file cancel (the next file\n"
    "                  dialog: a full path or a bare name in its folder)\n"
    "              answer color R G B | answer color cancel (the next colour\n"
    "                  dialog)\n"
    "              answer font \"FACE\" POINTS [bold] [italic] | answer font cancel\n"
    "                  (the next font dialog)\n"
    "              expect SEL (the window open now: a dialog by its layout\n"
    "                  name, a property sheet by its caption or the layout\n"
    "                  name of one of its pages) | advance MS\n"
    "              show (prints the sheet and every dialog open at that point)\n"
    "            SEL is a control id, text:TEXT, class:NAME#N or a layout name\n"
    "            (CHK_T013_Collate); set, type and paste reach an editable\n"
    "            combo box's edit field, spin the up-down of a spin box named\n"
    "            by its edit.\n";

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

// `show`: a line the host runs itself, printing the sheet and the windows
// open over it at that point of the script.
bool IsShowLine(const std::string& line);

// Prints the sheet and every window open over it (dialogs, nested sheets
// and message boxes, the outermost first) with their controls, as the user
// sees them now; only a sheet with nothing open over it has its pages
// visited (each made current once, so that it exists).
void PrintOpenWindows(std::ostream& out);

// One script played over the automation, as `kelhost ui` and `kelhost
// print` play theirs: every line queued as its step, named FILE:LINE with
// its text (typed text hidden); a `show` line prints the windows open at
// that point.  All or nothing: the first failing step is kept with its
// line and the steps after it are dropped.  The answers a script queues
// for windows still to come (message boxes, menus, file, colour and font
// dialogs) are kept too: one no window took by the end means the script
// expected a window that never came.
class ScriptRun {
  public:
    // `command` names the command in what is reported ("ui", "print").
    ScriptRun(std::string command, std::ostream& out);
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Takes the automation's failures (after pfui::Reset): with
    // `allOrNothing` the first one ends the run, else each is kept.
    void Begin(bool allOrNothing);
    // Queues a listing of the windows open when it runs (`--show`).
    void QueueShow(const std::string& label);
    // Queues the script's lines.
    void Queue(const std::string& file, const std::vector<ScriptLine>& lines);
    // Gives the failures back to nobody; what was kept stays.
    void End();

    // What failed, each with the step it failed in.
    const std::vector<std::string>& Failures() const { return m_failures; }
    // Names on `err` each answer still queued, by its line; true when
    // there was one.
    bool ReportUnusedAnswers(std::ostream& err) const;

  private:
    struct Queued {
        std::string kind;
        std::string where;
        std::string line;
    };
    void Note(const std::string& where, const std::string& line);

    std::string m_command;
    std::ostream& m_out;
    bool m_allOrNothing = true;
    bool m_handling = false;
    std::string m_runningStep;
    std::vector<std::string> m_failures;
    std::vector<Queued> m_queued;
};

}  // namespace kelhost
