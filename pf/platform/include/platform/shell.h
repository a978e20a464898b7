// ShellExecuteW that never starts anything: it checks the request, records
// it and answers as the platform would.  A request is accepted only as
//  - a program inside the driver folder ("C:\Windows\System32\spool\drivers
//    \x64\3\..." after "/" becomes "\"; no "." or ".." steps), verb null or
//    "open", its parameters split into an argument vector by the platform's
//    command-line rules (quotes, backslashes before quotes), or
//  - an "http://" or "https://" address with a host, verb null or "open", no
//    parameters and no blank or control character.
// Everything else (another folder, a relative path, other schemes such as
// "file:" or "javascript:", another verb, a parameter text that does not
// split, e.g. an unclosed quote) is refused: recorded as refused with the
// reason and answered SE_ERR_ACCESSDENIED (5).  An accepted request answers
// the configured value, 42 by default (above 32 means success).
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

// SW_* show commands: window.h.
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, int show);

// ---- The layer's own: the recorded requests ------------------------------------
struct PfShellRequest {
    HWND owner = nullptr;
    std::u16string verb;
    std::u16string file;
    std::u16string parameters;
    std::u16string directory;
    std::vector<std::u16string> arguments;  // the parameters split
    int show = 0;
    bool refused = false;
    std::string reason;  // why it was refused
    INT_PTR answer = 0;
};
// The requests since the last call, oldest first (at most the latest 1000),
// and forgets them.
std::vector<PfShellRequest> PfTakeShellRequests();
// What an accepted request answers (values of 32 or less are failures).
void PfSetShellExecuteAnswer(INT_PTR answer);
// Splits a parameter text as the platform's command line does; false for an
// unclosed quote.
bool PfSplitCommandLine(const std::u16string& text, std::vector<std::u16string>& arguments);
// Forgets the recorded requests and restores the answer 42.
void PfResetShellRequests();
