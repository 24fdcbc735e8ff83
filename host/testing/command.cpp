/*
 * Reads the command's output to its end before pclose collects the status, so a long output cannot
 * block the command on a full pipe.
 */
#include "host/testing/command.h"

#include <sys/wait.h>

#include <cstdio>

namespace kx::host::testing {

std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return "cannot run " + command;
  }
  char buf[4096];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int code = ::pclose(pipe);
  // A shell ended by a signal has no exit status and gives -1.
  if (status) *status = code >= 0 && WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return out;
}

}  // namespace kx::host::testing
