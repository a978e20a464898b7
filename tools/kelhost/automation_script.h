// Scripts of the automation's verbs, as `kelhost ui --script` and
// `kelhost print --script` read them: every line checked before anything
// runs, blank lines and lines starting with # skipped.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace kelhost {

struct ScriptLine {
    int number;
    std::string text;
};

// Reads and checks the script; a file that cannot be read, or lines that
// do not parse, are reported through ctx (naming the file and line) and
// answer false.
bool ReadAutomationScript(Context& ctx, const std::string& file, std::vector<ScriptLine>& lines);

}  // namespace kelhost
