// scripts/run.sh, a newcomer's first start, with stand-ins for cmake, Xvfb and kxhost that
// record what they were asked to do: it builds kxhost and what kxhost loads, nothing else,
// and without a display kxhost saves its screens into a new folder of the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/testing/command.h"
#include "host/testing/temp_folder.h"

namespace {

using kx::host::testing::RunCommand;

class RunScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = folder_.Path() / "bin";
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(folder_.Path() / "tmp");
    Script("cmake", "printf '%s\\n' \"$*\" >> \"$KX_FAKE_LOG/cmake\"\n");
    // xvfb-run -a -s "<screen>" <program> <arguments>
    Script("xvfb-run", "shift 3\nexec \"$@\"\n");
    Script("kxhost", "printf '%s\\n' \"$@\" > \"$KX_FAKE_LOG/kxhost\"\n");
  }
  void Script(const std::string& name, const std::string& body) {
    const std::string path = (bin_ / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
  }
  std::string Log(const std::string& name) {
    std::ifstream in(folder_.Path() / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs the script as a user without a display; gives kxhost's arguments.
  kx::host::testing::CommandRun Run() {
    const std::string root = folder_.Path().string();
    return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u KX_SCREENSHOTS_DIR PATH='" +
                      bin_.string() + ":" + std::getenv("PATH") + "' KX_FAKE_LOG='" + root +
                      "' KX_HOST_BIN='" + (bin_ / "kxhost").string() + "' TMPDIR='" + root +
                      "/tmp' bash " + KX_SOURCE_DIR + "/scripts/run.sh --user operator");
  }
  // The folder kxhost was told to save its screens in.
  std::string ScreenshotFolder() {
    const std::string args = Log("kxhost");
    const std::string flag = "--screenshots\n";
    const std::size_t at = args.find(flag);
    if (at == std::string::npos) return "";
    const std::size_t from = at + flag.size();
    return args.substr(from, args.find('\n', from) - from);
  }

  kx::host::testing::TempFolder folder_;
  std::filesystem::path bin_;
};

TEST_F(RunScriptTest, BuildsOnlyKxhostAndSavesTheScreensInAFreshFolderOfTheUsersOwn) {
  const auto first = Run();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::string builds = Log("cmake");
  // One configure, one build of one target: kxhost, whose dependencies are what it loads.
  EXPECT_NE(builds.find("--preset default\n"), std::string::npos) << builds;
  const std::size_t build = builds.find("--build --preset default");
  ASSERT_NE(build, std::string::npos) << builds;
  const std::string build_line = builds.substr(build, builds.find('\n', build) - build);
  EXPECT_NE(build_line.find(" --target kxhost"), std::string::npos) << build_line;
  EXPECT_EQ(build_line.find("--target"), build_line.rfind("--target")) << build_line;
  EXPECT_NE(Log("kxhost").find("--user\noperator\n"), std::string::npos) << Log("kxhost");

  const std::string shots = ScreenshotFolder();
  ASSERT_FALSE(shots.empty()) << Log("kxhost");
  EXPECT_EQ(shots.rfind(folder_.File("tmp") + "/", 0), 0u) << shots;
  struct stat info {};
  ASSERT_EQ(::stat(shots.c_str(), &info), 0) << shots;
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, ::getuid());
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ASSERT_EQ(Run().status, 0);
  EXPECT_NE(ScreenshotFolder(), shots);
}

}  // namespace
