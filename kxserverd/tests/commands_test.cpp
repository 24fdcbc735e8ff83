// Every command of the project answers the same way, so that a person or a scheduler can rely
// on it: --help and --version on standard output with exit status 0, a wrong option with the
// usage on standard error and exit status 2, and nothing else done.
#include <gtest/gtest.h>

#include <string>

#include "host/testing/command.h"

namespace {

using kx::host::testing::CommandRun;
using kx::host::testing::RunCommand;

struct Command {
  const char* name;  // as --version names it
  std::string run;   // how it is started
  // Scripts that hand their options on to kxhost leave a wrong option to kxhost.
  bool refuses_options = true;
};

std::vector<Command> Commands() {
  const std::string scripts = std::string("bash ") + KX_SOURCE_DIR + "/scripts/";
  return {
      {"kxserverd", KX_SERVERD_BIN},
      {"kxserverd-users", KX_USERS_BIN},
      {"kxaccrual", KX_ACCRUAL_PATH},
      {"kxadmin", KX_ADMIN_PATH},
      {"kxserverd_load", KX_LOAD_BIN},
      {"kxxlsread", KX_XLSREAD_BIN},
      {"build.sh", scripts + "build.sh"},
      {"check-format.sh", scripts + "check-format.sh"},
      {"install-deps.sh", scripts + "install-deps.sh"},
      {"make-cert.sh", scripts + "make-cert.sh"},
      {"screenshots.sh", scripts + "screenshots.sh"},
      {"start-postgres.sh", scripts + "start-postgres.sh"},
      {"team-demo.sh", scripts + "team-demo.sh"},
      {"test.sh", scripts + "test.sh"},
      {"start-host.sh", scripts + "start-host.sh", false},
      {"run.sh", scripts + "run.sh", false},
  };
}

TEST(CommandsTest, HelpAndVersionGoToStandardOutput) {
  for (const Command& c : Commands()) {
    SCOPED_TRACE(c.name);
    const CommandRun help = RunCommand(c.run + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(c.name), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const CommandRun version = RunCommand(c.run + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(c.name) + " " + KX_PROJECT_VERSION + "\n");
    EXPECT_EQ(version.err, "");
  }
}

TEST(CommandsTest, AWrongOptionIsRefusedWithTheUsage) {
  for (const Command& c : Commands()) {
    if (!c.refuses_options) continue;
    for (const char* wrong : {"--no-such-option", "-x"}) {
      SCOPED_TRACE(std::string(c.name) + " " + wrong);
      const CommandRun run = RunCommand(c.run + " " + wrong);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("usage: "), std::string::npos) << run.err;
    }
  }
}

// Before the fix the load test took any odd word as an option's value and ran for a minute.
TEST(CommandsTest, TheLoadTestRefusesAnOptionWithoutAWholeNumber) {
  for (const char* wrong : {"--seconds", "--seconds x", "--seconds 3 --sessions", "--pool -1"}) {
    SCOPED_TRACE(wrong);
    const CommandRun run = RunCommand(std::string(KX_LOAD_BIN) + " " + wrong);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: kxserverd_load"), std::string::npos) << run.err;
  }
}

}  // namespace
