// Runs a program as a real child process and captures what it writes, so that
// tests can drive the host program the way a script or an administrator would.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    // The child's exit status; 128 + signal number when a signal ended it,
    // -1 when it could not be started at all (the reason is then in `err`).
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs argv[0] (searched in PATH when it holds no slash) with the given
// arguments, gives it `stdinText` as its whole standard input, and collects
// its standard output and error.  Both pipes are drained together, so a child
// that writes a lot to either one never blocks.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdinText = "");

// Runs the built host program on the given machine root:
// KEL_KELHOST_PATH --root ROOT args...
ProcessResult RunKelhost(const std::string& root, const std::vector<std::string>& args);

// What a run did, for assertion messages: exit code, stdout and stderr.
std::string Said(const ProcessResult& r);

// Host folder of the built sample model (with its compiled libraries), the
// folder that `kelhost install --model` takes.
std::string BuiltSampleModel(const std::string& model = "lc450");
