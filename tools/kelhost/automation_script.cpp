/*
 * Reads scripts of user-interface steps, checks them line by line, queues them on the pfui
 * automation and prints open windows with their controls. ReadAutomationScript hands on the text
 * of lines that parsed; ScriptRun::Queue parses them again and queues closures that run later.
 * Begin installs a failure handler that shares m_runningStep and m_failures with those closures,
 * which ties a message to its script line. Answers for windows still to come are noted while
 * queueing and compared with the pending counts in ReportUnusedAnswers. Begin has to come before
 * the steps run, and that report after them.
 */
#include "automation_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/automation.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/propsheet.h"
#include "spooler_access.h"

namespace kelhost {

// A JSON string of UTF-8 text (here so the script runner, built also
// without the host's main, can quote what it shows).
std::string JsonString(const std::string& utf8) {
    std::ostringstream o;
    o << '"';
    // Bytes are taken as unsigned, so those from 0x80 up fail the control character test below and
    // UTF-8 sequences pass through unchanged.
    for (unsigned char c : utf8) {
        switch (c) {
            case '"':
                o << "\\\"";
                break;
            case '\\':
                o << "\\\\";
                break;
            case '\n':
                o << "\\n";
                break;
            case '\r':
                o << "\\r";
                break;
            case '\t':
                o << "\\t";
                break;
            default:
                if (c < 0x20) {
                    // The high and low halves of the byte pick the two digits: 0x1b gives indexes
                    // 1 and 11, so the escape ends in 1b.
                    static const char* hex = "0123456789abcdef";
                    o << "\\u00" << hex[c >> 4] << hex[c & 15];
                } else {
                    o << static_cast<char>(c);
                }
        }
    }
    o << '"';
    return o.str();
}

bool ReadBoundedScriptFile(const std::string& file, std::string& text, std::string& error) {
    if (!PfReadRegularHostFile(file, kScriptMaxBytes, true, text, error)) return false;
    // Lines are counted as getline counts them later, so a final newline opens no further line.
    // For "a", newline, "b", newline, start goes 0, 2, 4 and the loop ends with two lines; an
    // empty file has none.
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
        // The newline is not part of the length but a carriage return is, so a line ending in CR
        // LF has room for 4095 bytes of text.
        if (end - start > kScriptMaxLineBytes) {
            error = file + ":" + std::to_string(lines) + ": the line is longer than " +
                    std::to_string(kScriptMaxLineBytes) + " bytes (\"" +
                    pfui::QuotedPiece(text.substr(start, 64)) + "\")";
            return false;
        }
        // Without a closing newline, end is the text's size, and this moves start past it and ends
        // the loop.
        start = end + 1;
    }
    return true;
}

// Goes on after a line that does not parse, so that one run reports every bad line. The good lines
// are appended to `lines` even then, so the caller must go by the result and not by what the
// vector holds.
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
        // Counted before blank and comment lines are skipped, so that the number is the line's
        // place in the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        pfui::Step step;
        std::string error;
        // `show` is tested ahead of ParseStep because the host runs it itself.
        if (IsShowLine(line)) {
            lines.push_back({number, line});
            continue;
        }
        if (!pfui::ParseStep(line, step, error)) {
            *ctx.err << who << ": " << file << ":" << number << ": " << error << "\n";
            ok = false;
            continue;
        }
        // The parsed step is dropped here and the text kept, because ScriptRun needs the wording
        // for its labels and notes.
        lines.push_back({number, line});
    }
    return ok;
}

namespace {

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
    // Quotes mean nothing here: a quoted text with blanks falls into several words. That is enough
    // for the callers, which look at no more than the first two words.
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

namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 0x7f may give.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ClassName(HWND window) {
    WCHAR name[64] = {};
    // A failed call returns 0 and gives an empty name. The buffer includes the terminator, so a
    // name is cut at 63 characters.
    const int length = GetClassNameW(window, name, 64);
    return Narrow(std::u16string(name, length > 0 ? static_cast<size_t>(length) : 0));
}

bool IsCheckable(HWND window) {
    if (Lower(ClassName(window)) != "button") return false;
    // The button kinds are numbers within the mask and not separate flags, so they are compared
    // for equality. Push buttons and group boxes share the "button" class and must not be listed
    // as checked or unchecked.
    const DWORD kind = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & BS_TYPEMASK;
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
           kind == BS_AUTO3STATE || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

// Lists the direct children of `parent` and does not descend into them. Hidden and disabled
// controls are listed too, with a mark. `depth` counts indents of two blanks: pages pass 2,
// dialogs 1.
void PrintControls(std::ostream& out, HWND parent, int depth) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string cls = ClassName(child);
        if (Lower(cls) == "tooltips_class32") continue;
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << cls << " "
            << GetDlgCtrlID(child);
        const std::string name = Narrow(PfControlName(child));
        if (!name.empty()) out << " [" << name << "]";
        // The class of the control object, when the plug-in names it.
        if (const auto* object =
                reinterpret_cast<const char16_t*>(GetPropW(child, u"KelDisplayClass"));
            object != nullptr)
            out << " {" << Narrow(object) << "}";
        // Whole, as the user reads it (a summary box holds several lines);
        // only a text past a page of characters is cut.
        // An owner-drawn field the plug-in names the drawn text of (the
        // favourites combo's changed mark) shows that text.
        std::u16string text = pfui::Text(child);
        if (const auto* field = reinterpret_cast<const char16_t*>(GetPropW(child, u"KelFieldText"));
            field != nullptr && field[0] != 0)
            text = field;
        out << " " << pfui::TraceText(child, text, 4096);
        if (IsCheckable(child)) out << (pfui::Checked(child) ? " checked" : " unchecked");
        const std::string lower = Lower(cls);
        if (lower == "combobox" || lower == "listbox" || lower == "syslistview32") {
            const size_t items = pfui::Items(child).size();
            out << " (" << items << (items == 1 ? " item" : " items");
            // A negative index means no selection. The row is printed as pfui gives it, without
            // the 1 that PrintSheet adds to its page numbers.
            if (const int selected = pfui::Selected(child); selected >= 0)
                out << ", row " << selected << " selected";
            out << ")";
        }
        if (!pfui::Enabled(child)) out << " disabled";
        if (!pfui::Visible(child)) out << " hidden";
        // The rows the control draws greyed: options that cannot be chosen
        // now, which a user sees only in the opened list.
        if (lower == "combobox" || lower == "listbox") {
            const std::vector<std::u16string> rows = pfui::Items(child);
            std::string greyed;
            for (size_t i = 0; i < rows.size(); ++i)
                if (pfui::RowGreyed(child, static_cast<int>(i)))
                    greyed += (greyed.empty() ? "" : ", ") + pfui::TraceText(child, rows[i]);
            if (!greyed.empty()) out << " greyed: " << greyed;
        }
        out << "\n";
        // A tree view's items, one a line, nested as the tree nests them.
        if (lower == "systreeview32")
            for (const std::u16string& item : pfui::Items(child))
                out << std::string(static_cast<size_t>(depth) * 2 + 2, ' ') << "- "
                    << pfui::TraceText(child, item) << "\n";
    }
}

// The sheet's pages, each made current once so that it exists (`visit`),
// and the first page current again afterwards; without `visit` (a window
// is open over the sheet) the pages are listed as they stand.
void PrintSheet(std::ostream& out, HWND sheet, bool visit = true) {
    out << "sheet " << JsonString(Narrow(pfui::Text(sheet))) << "\n";
    const int pages = pfui::SheetPageCount(sheet);
    // Taken before the loop, because visiting the pages changes the current one.
    const int start = pfui::SheetCurrentPage(sheet);
    for (int i = 0; i < pages; ++i) {
        // The tab has to be chosen before the page is asked for. Without the visit a page may not
        // exist yet; then its title is printed and its controls are left out.
        if (visit) pfui::SheetTab(sheet, i);
        HWND page = pfui::SheetPage(sheet, i);
        out << "  page " << i + 1 << " " << JsonString(Narrow(pfui::SheetPageTitle(sheet, i)));
        if (page != nullptr) {
            const std::string name = Narrow(PfDialogName(page));
            if (!name.empty()) out << " [" << name << "]";
            // The plug-in names the class of the page's display object.
            if (const auto* cls =
                    reinterpret_cast<const char16_t*>(GetPropW(page, u"KelDisplayClass"));
                cls != nullptr)
                out << " {" << Narrow(cls) << "}";
        }
        out << "\n";
        if (page != nullptr) PrintControls(out, page, 2);
    }
    // The check on `start` covers a sheet that reported no current page.
    if (visit && pages > 0 && start >= 0 && start < pages) pfui::SheetTab(sheet, start);
}

}  // namespace

void PrintOpenWindows(std::ostream& out) {
    std::vector<HWND> open = pfui::ModalWindows();
    // The sheet is added when no modal window is open, so the list can end up empty and then
    // nothing is printed.
    if (open.empty())
        if (HWND sheet = pfui::CurrentSheet(); sheet != nullptr) open.push_back(sheet);
    for (HWND window : open) {
        const bool innermost = window == open.back();
        if (pfui::SheetPageCount(window) > 0) {
            // Both tests hold together just when the list has one window. With two, the first is
            // not the innermost and the last is not the front, so no tab is changed under an open
            // window.
            PrintSheet(out, window, innermost && window == open.front());
            continue;
        }
        out << "dialog";
        if (const std::string name = Narrow(PfDialogName(window)); !name.empty())
            out << " [" << name << "]";
        out << " " << JsonString(Narrow(pfui::Text(window))) << "\n";
        PrintControls(out, window, 1);
    }
}

ScriptRun::ScriptRun(std::string command, std::ostream& out)
    : m_command(std::move(command)), m_out(out) {}

// The failure handler holds `this`, so it must be gone before the object is.
ScriptRun::~ScriptRun() { End(); }

void ScriptRun::Begin(bool allOrNothing) {
    m_allOrNothing = allOrNothing;
    m_handling = true;
    pfui::SetFailureHandler([this](const std::string& message) {
        // Dropping the steps may not stop the one now running, so later messages from it are
        // ignored and the first stays the reported cause.
        if (m_allOrNothing && !m_failures.empty()) return;
        // The step is empty until a script line has run; after that a message reads like "FILE:12:
        // message".
        m_failures.push_back(m_runningStep.empty() ? message : m_runningStep + ": " + message);
        if (m_allOrNothing) {
            pfui::DropSteps();
            // A file dialog open now takes no further answer: it ends as
            // cancelled, and nothing is written.
            PfForgetFileDialogAnswers();
        }
    });
}

void ScriptRun::End() {
    // Makes a second call harmless, such as the destructor's after an explicit End, and leaves the
    // handler alone if Begin was not called.
    if (!m_handling) return;
    m_handling = false;
    pfui::SetFailureHandler(nullptr);
}

void ScriptRun::QueueShow(const std::string& label) {
    // The closure holds `this`, so the run and its output stream must outlive the queued step. It
    // leaves m_runningStep as it was.
    pfui::Queue(label, [this] { PrintOpenWindows(m_out); });
}

// Expects lines that ReadAutomationScript has accepted, since a parse error is not reported here.
// As in QueueShow, the closures need this object alive until they have run.
void ScriptRun::Queue(const std::string& file, const std::vector<ScriptLine>& lines) {
    for (const ScriptLine& line : lines) {
        const std::string where = file + ":" + std::to_string(line.number);
        if (IsShowLine(line.text)) {
            pfui::Queue(where + ": show", [this, where] {
                // Set when the step runs and not when it is queued; otherwise a failure would be
                // put down to the last line of the script.
                m_runningStep = where;
                PrintOpenWindows(m_out);
            });
            continue;
        }
        Note(where, line.text);
        pfui::Step step;
        std::string error;
        pfui::ParseStep(line.text, step, error);
        // `step` and `where` are captured by value, because both are locals of this pass of the
        // loop.
        pfui::Queue(where + ": " + pfui::ScriptEcho(line.text), [this, step, where] {
            m_runningStep = where;
            if (step) step();
        });
    }
}

void ScriptRun::Note(const std::string& where, const std::string& line) {
    const std::vector<std::string> words = Words(line);
    if (words.size() < 2 || words[0] != "answer") return;
    const std::string& kind = words[1];
    // "answer dialog" closes the window open now: nothing waits.
    if (kind != "msgbox" && kind != "menu" && kind != "file" && kind != "color" && kind != "font")
        return;
    // Entries are kept in script order, which ReportUnusedAnswers relies on to tell which ones are
    // left.
    m_queued.push_back({kind, where, pfui::QuotedPiece(line)});
}

bool ScriptRun::ReportUnusedAnswers(std::ostream& err) const {
    struct Kind {
        const char* kind;
        const char* window;
        std::size_t left;
    };
    // The first strings must match the kinds that Note accepts: one missing here would go
    // unreported. The counts are read at the time of the call, so a call before the steps have run
    // would name answers still to be used.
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
        // With three noted answers and one left, i starts at 3 - 1 = 2 and the third is named. The
        // min keeps the unsigned subtraction from wrapping when more answers are pending than this
        // run noted.
        for (std::size_t i = ofKind.size() - std::min(kind.left, ofKind.size()); i < ofKind.size();
             ++i) {
            err << "kelhost " << m_command << ": " << ofKind[i]->where << ": \"" << ofKind[i]->line
                << "\" was never used: no " << kind.window << " asked for it\n";
            any = true;
        }
    }
    return any;
}

}  // namespace kelhost
