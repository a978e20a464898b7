// Subcommands of the host program.  Each subcommand lives in a file of its
// own (cmd_<name>.cpp) and registers itself with a static KelhostCommand.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kelhost {

struct Context {
    std::string root;    // machine root in use (host path)
    std::string answer;  // --answer for message boxes: "", "yes", "no", "ok", "cancel"
    std::ostream* out;
    std::ostream* err;
    std::string command;  // name of the running subcommand, for messages
};

using RunFn = int (*)(Context& ctx, std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* summary;  // one line for the command list
    const char* usage;    // full help text printed by "--help"
    RunFn run;
};

// Registers a subcommand; used through KelhostCommand at namespace scope.
void RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

struct KelhostCommand {
    explicit KelhostCommand(const Command& command) { RegisterCommand(command); }
};

// Writes "kelhost <command>: <message>" to stderr and answers exit code 2
// (bad input), for use as `return Fail(ctx, "...")`.
int Fail(Context& ctx, const std::string& message);
// Same for a failed operation (exit code 1).
int Error(Context& ctx, const std::string& message);

// Removes "--flag VALUE" from args; true when present (value stored).
// A flag at the end without a value is reported through Fail by the caller:
// `missingValue` is set then.
bool TakeOption(std::vector<std::string>& args, const std::string& flag, std::string* value,
                bool* missingValue);
// Removes "--flag" from args; true when present.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag);

// Text of a JSON string literal (quotes included) for UTF-8 text.
std::string JsonString(const std::string& utf8);

}  // namespace kelhost
