/*
 * Scans the arguments for the shared switches and prints from a CommandHelp, handing back an exit
 * status and leaving the exit itself to the caller.
 */
#include "data/command_line.h"

#include <cstdio>
#include <cstring>

#ifndef KX_VERSION
// Used when the build defines no KX_VERSION; --version then prints "unknown".
#define KX_VERSION "unknown"
#endif

namespace kx::data {

const char* ProjectVersion() {
  return KX_VERSION;
}

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const CommandHelp& help) {
  // Starts at 1 to skip the program name; the first switch found decides.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(help.usage, stdout);
      if (help.details && *help.details) std::printf("\n%s", help.details);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", help.name, ProjectVersion());
      return 0;
    }
  }
  return std::nullopt;
}

int WrongCommandLine(const CommandHelp& help, const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "%s: %s\n", help.name, why.c_str());
  std::fputs(help.usage, stderr);
  return 2;
}

}  // namespace kx::data
