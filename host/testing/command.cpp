/*
 * Runs shell commands through popen, drains what they print into a string, then collects the exit
 * status with pclose. One function merges both outputs; the other sends standard error to a
 * temporary file and reads it back.
 */
#include "host/testing/command.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/testing/temp_folder.h"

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
  // pclose gives a wait status, not an exit code: on Linux exit 3 arrives as 768 and is decoded to
  // 3, while death by a signal gives -1.
  if (status) *status = code >= 0 && WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return out;
}

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  const TempFolder folder;
  const std::string err_file = folder.File("stderr");
  // The group's redirection catches standard error of everything the command starts.
  FILE* pipe = ::popen(("{ " + command + "\n} 2>'" + err_file + "'").c_str(), "r");
  if (pipe) {
    char buf[4096];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) run.out.append(buf, n);
    // Waits for the shell to end, so this has to come before the error file is read.
    const int code = ::pclose(pipe);
    run.status = code >= 0 && WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  }
  std::ifstream in(err_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.err = text.str();
  return run;
}

}  // namespace kx::host::testing
