// kelhost: plays the parts of the platform that are not on this machine, so
// that every road of the driver runs from a command line.

#include <malloc.h>

#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/persistence/preservation.h"
#include "msgbox_answer.h"
#include "platform/htmlhelp.h"
#include "platform/machine.h"
#include "spooler_access.h"

namespace kelhost {

namespace {
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

void PrintHelp(std::ostream& out) {
    out << "usage: kelhost [--root DIR] [--answer yes|no|ok|cancel] SUBCOMMAND [ARGS...]\n"
           "       kelhost --version | --help\n"
           "\n"
           "  --root DIR   machine root folder (default: $KEL_MACHINE_ROOT, else\n"
           "               ~/.local/share/kelhost/machine)\n"
           "  --answer A   answer to message boxes when not on a terminal\n"
           "  --version    the host program's version\n"
           "\n"
           "subcommands:\n";
    std::map<std::string, const Command*> sorted;
    for (const Command& c : Registry()) sorted[c.name] = &c;
    for (const auto& [name, c] : sorted) {
        out << "  " << name;
        for (size_t i = name.size(); i < 14; ++i) out << ' ';
        out << c->summary << "\n";
    }
    out << "\nkelhost SUBCOMMAND --help shows the subcommand's own help.\n";
}
}  // namespace

void RegisterCommand(const Command& command) { Registry().push_back(command); }
const std::vector<Command>& Commands() { return Registry(); }

int Fail(Context& ctx, const std::string& message) {
    *ctx.err << "kelhost " << ctx.command << ": " << message << "\n";
    return 2;
}

int Error(Context& ctx, const std::string& message) {
    *ctx.err << "kelhost " << ctx.command << ": " << message << "\n";
    return 1;
}

bool TakeOption(std::vector<std::string>& args, const std::string& flag, std::string* value,
                bool* missingValue) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != flag) continue;
        if (i + 1 >= args.size()) {
            if (missingValue) *missingValue = true;
            args.erase(args.begin() + static_cast<long>(i));
            return false;
        }
        if (value) *value = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return true;
    }
    return false;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == flag) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

}  // namespace kelhost

namespace {

// A help request as the run shows it: "help: FILE TOPIC" ("file::topic"
// split), "help: FILE context N" for a context number, "help: FILE" for a
// whole file.
std::string HelpRequestLine(const PfHelpRequest& request) {
    std::string file = Zqpf::WideToUtf8(request.file);
    std::string topic;
    if (const size_t at = file.find("::"); at != std::string::npos) {
        topic = file.substr(at + 2);
        file.erase(at);
    }
    std::string line = "help: " + file;
    if (request.command == HH_HELP_CONTEXT) line += " context " + std::to_string(request.number);
    if (!topic.empty()) line += " " + topic;
    return line;
}

// Whether a command (with its arguments) changes the machine: its printers,
// settings, printer data, forms or driver files.
bool ChangesTheMachine(const std::string& command, const std::vector<std::string>& args) {
    if (command == "install" || command == "set" || command == "set-raw") return true;
    auto actionIs = [&args](std::initializer_list<const char*> actions) {
        if (args.size() < 2) return false;
        for (const char* action : actions)
            if (args[1] == action) return true;
        return false;
    };
    if (command == "log") return actionIs({"on", "off"});
    if (command == "printer-data") return actionIs({"set", "delete"});
    if (command == "forms") return actionIs({"add", "delete"});
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kelhost;
    // Printing goes through buffers of a band or a block at a time, a
    // megabyte or so each: they are taken again from the heap instead of
    // being mapped and unmapped (and zeroed by the kernel) every time.  A
    // buffer of several megabytes (a text document's bytes, a decoded
    // picture) is mapped of its own and goes back to the system when freed,
    // and free room at the heap's end beyond a few bands is given back: a
    // long print's peak stays what it holds at once, not what it once held.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    std::vector<std::string> args(argv + 1, argv + argc);
    Context ctx{};
    ctx.out = &std::cout;
    ctx.err = &std::cerr;
    ctx.command = "";

    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            PrintHelp(std::cout);
            return 0;
        }
        if (a == "--version") {
            std::cout << "kelhost " << KEL_VERSION << "\n";
            return 0;
        }
        if (a == "--root" || a == "--answer") {
            if (i + 1 >= args.size()) {
                std::cerr << "kelhost: " << a << " needs a value\n";
                return 2;
            }
            (a == "--root" ? ctx.root : ctx.answer) = args[++i];
            continue;
        }
        if (a.rfind("--", 0) == 0) {
            std::cerr << "kelhost: unknown option " << a << "\n";
            return 2;
        }
        break;
    }
    if (i >= args.size()) {
        PrintHelp(std::cerr);
        return 2;
    }
    if (!ctx.answer.empty() && ctx.answer != "yes" && ctx.answer != "no" && ctx.answer != "ok" &&
        ctx.answer != "cancel") {
        std::cerr << "kelhost: --answer " << ctx.answer << ": expected yes, no, ok or cancel\n";
        return 2;
    }

    const std::string name = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    const Command* command = nullptr;
    for (const Command& c : Commands())
        if (name == c.name) command = &c;
    if (!command) {
        std::cerr << "kelhost: unknown subcommand " << name << " (kelhost --help lists them)\n";
        return 2;
    }
    ctx.command = name;
    for (const std::string& a : rest) {
        if (a == "--help" || a == "-h") {
            std::cout << command->usage;
            return 0;
        }
    }

    if (!ctx.root.empty()) {
        // The plug-ins that the host loads read the machine root from the
        // environment, so they see the machine the host was told to use.
        setenv("KEL_MACHINE_ROOT", ctx.root.c_str(), 1);
        PfSetMachineRoot(ctx.root);
    }
    ctx.root = PfGetMachineRoot();
    // A machine that cannot be written serves every command that only
    // reads; one that would change it is refused before it starts, naming
    // the cause.
    if (ChangesTheMachine(name, rest) && PfMachineIsReadOnly()) {
        return Error(
            ctx, "the machine root " + ctx.root + " is read-only: nothing can be changed there");
    }
    // A disk found full as the machine was opened: it is read, not changed.
    if (ChangesTheMachine(name, rest) && !PfMachineDiskFullAt().empty()) {
        return Error(ctx, ErrorText(ERROR_DISK_FULL) +
                              ": nothing can be changed in the machine "
                              "root " +
                              ctx.root);
    }
    // The driver's message boxes are shown on the terminal, or answered from
    // --answer when there is none to ask on.
    InstallMessageBoxAnswerer(ctx.answer);
    // No help viewer is started: the topic asked for is shown instead.
    PfSetHelpObserver(
        [](const PfHelpRequest& request) { std::cout << HelpRequestLine(request) << "\n"; });
    int result = 0;
    try {
        result = command->run(ctx, rest);
    } catch (const std::exception& e) {
        result = Error(ctx, e.what());
    }
    // A stored setting the driver could not take as it stands (read as its
    // default instead) is told, whatever the command was.
    for (const std::string& note : Zqpf::TakeStoredValueNotes())
        *ctx.err << "kelhost " << name << ": note: " << note << "\n";
    // A command that gave up waiting for the machine's database did not do
    // all it was asked, whatever it answered after.
    if (std::string held; result == 0 && PfMachineGaveUpWaiting(&held)) {
        result = Error(ctx, "gave up waiting for the machine's database " + held +
                                ", which another process holds: the command did not complete");
    }
    return result;
}
