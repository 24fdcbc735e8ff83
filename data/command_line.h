// What every command of the project answers the same way: --help and --version on standard
// output with exit status 0, and a wrong command line with the usage on standard error and exit
// status 2, so that a scheduler or a script can tell a mistyped command from a failed run.
#pragma once

#include <optional>
#include <string>

namespace kx::data {

struct CommandHelp {
  const char* name;     // the program's name, e.g. "kxaccrual"
  const char* usage;    // the usage lines, the first beginning with "usage: ", each ending in \n
  const char* details;  // what --help prints after the usage (may be empty)
};

// The version of the project the program was built from, e.g. "0.1.0".
const char* ProjectVersion();

// When one of the arguments is --help (or -h) or --version, prints the answer on standard
// output and gives the exit status 0; otherwise nothing.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const CommandHelp& help);

// Prints "<name>: <why>" (when `why` is not empty) and the usage on standard error; gives 2.
int WrongCommandLine(const CommandHelp& help, const std::string& why = "");

}  // namespace kx::data
