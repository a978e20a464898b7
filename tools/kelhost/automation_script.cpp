#include "automation_script.h"

#include <fstream>
#include <ostream>

#include "platform/automation.h"

namespace kelhost {

bool ReadAutomationScript(Context& ctx, const std::string& file, std::vector<ScriptLine>& lines) {
    const std::string who = "kelhost " + ctx.command;
    std::ifstream in(file);
    if (!in) {
        *ctx.err << who << ": cannot read the script " << file << "\n";
        return false;
    }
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
        if (!pfui::ParseStep(line, step, error)) {
            *ctx.err << who << ": " << file << ":" << number << ": " << error << "\n";
            ok = false;
            continue;
        }
        lines.push_back({number, line});
    }
    return ok;
}

}  // namespace kelhost
