#pragma once
// Runs a shell command for a test (another program reading a file the project wrote, or one
// of the project's own commands) and gives what it printed.
#include <string>

namespace kx::host::testing {

// `status` receives the command's exit status (-1 when it could not be started).
std::string CommandOutput(const std::string& command, int* status = nullptr);

// What a command wrote on each of its outputs, and its exit status (-1 when it could not be
// started or did not exit): for checking which output a program answers on.
struct CommandRun {
  int status = -1;
  std::string out, err;
};
CommandRun RunCommand(const std::string& command);

}  // namespace kx::host::testing
