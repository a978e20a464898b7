// The platform's rules for splitting a command line into arguments, shared
// by the command-line calls and the shell's argument vectors.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Appends the arguments of `line` from `from` on: blanks separate them
// outside double quotes, 2n backslashes before a quote give n and open or
// close it, 2n+1 give n and a quote, "" inside quotes gives one quote.
// False when a quote is left open (the last argument then runs to the end).
bool PfSplitArguments(const std::u16string& line, size_t from, std::vector<std::u16string>& args);
