// Where a secret can be found in a machine root: every file (the machine's
// database, its journal and every spool, log and store file included) and
// every value of every table of the machine's databases, each searched for
// the secret as text, as UTF-16LE, as hexadecimal digits (either case) of
// either and as Base64 of either at each of the three alignments.
#pragma once

#include <string>
#include <vector>

// The forms searched for: text, UTF-16LE, hex and Base64 forms.
std::vector<std::string> SecretForms(const std::string& secret);

// One line "PLACE: FORM" for each place that holds a form of the secret;
// empty when none does.  Files whose host path ends with one of `skip`
// (the test's own script, say) are not searched.
std::vector<std::string> FindSecretInMachine(const std::string& root, const std::string& secret,
                                             const std::vector<std::string>& skip = {});

// The same search in a command's output.
std::vector<std::string> FindSecretInText(const std::string& text, const std::string& secret,
                                          const std::string& where);
