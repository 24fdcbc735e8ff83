// The books are kept from other users of the machine by whichever program makes them first:
// the administration commands create a new SQLite file as private as the daemon does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/testing/command.h"

namespace {

namespace fs = std::filesystem;
using kx::host::testing::RunCommand;

TEST(PrivateFilesTest, TheCommandsCreateANewDatabaseFileForItsOwnerOnly) {
  const char* tmp = std::getenv("KX_TEST_TMP");
  const fs::path root =
      fs::path(tmp && *tmp ? tmp : "/tmp") / ("new-books-" + std::to_string(::getpid()));
  const struct {
    const char* name;
    std::string arguments;  // after the program, with {s} for the settings file
  } commands[] = {
      {"kxserverd-users", std::string(KX_USERS_BIN) + " {s} list"},
      {"kxaccrual", std::string(KX_ACCRUAL_PATH) +
                        " --settings {s} --user admin --from 2026-01-05 --allow-gaps"},
      {"kxadmin", std::string(KX_ADMIN_PATH) + " --settings {s} --user admin calendar 2026"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / c.name;
    fs::create_directories(folder);
    const fs::path settings = folder / "kxserverd.conf";
    std::ofstream(settings) << "database = books.sqlite\ntls = off\n";
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write);
    std::string command = c.arguments;
    command.replace(command.find("{s}"), 3, "'" + settings.string() + "'");
    // The umask most accounts have: without care the file would be readable by everyone.
    const auto run = RunCommand("umask 022; " + command);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "books.sqlite").c_str(), &info), 0) << run.out << run.err;
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  fs::remove_all(root);
}

}  // namespace
