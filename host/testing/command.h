#pragma once
// Runs a shell command for a test (another program reading a file the project wrote) and
// gives what it printed, standard error included.
#include <string>

namespace kx::host::testing {

// `status` receives the command's exit status (-1 when it could not be started).
std::string CommandOutput(const std::string& command, int* status = nullptr);

}  // namespace kx::host::testing
