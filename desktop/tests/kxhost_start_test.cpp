// kxhost as a person starts it from a shell: every failure to start is a sentence on the
// standard error and a non-zero exit, never an abort. The cases use --screenshots, which
// shows no message box, so nothing waits for a click.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kx::desktop::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  bool exited = false;  // false: ended by a signal, or killed after the time limit
  int code = -1;
  std::string error;  // what it wrote to the standard error
};

Outcome RunKxhost(const std::vector<std::string>& args) {
  std::error_code ec;
  const std::string program = (fs::read_symlink("/proc/self/exe", ec).parent_path() / "kxhost");
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    close(pipe_fds[0]);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n > 0) outcome.error.append(buffer, static_cast<size_t>(n));
      if (n == 0) break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(KxhostStartTest, EveryFailureToStartIsASentenceAndANonZeroExit) {
  const fs::path folder = fs::temp_directory_path() / ("kxhost-start-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string shots = (folder / "shots").string();
  auto ini = [&](const char* name, const std::string& text) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  using namespace std::string_literals;
  const std::string nul = ini("nul.ini", "[Host]\nDatabase=/tmp/a\0/b.sqlite\n"s);
  const std::string cr = ini("cr.ini", "[Host]\nUser=admin\rDatabase=/tmp/x.sqlite\n");
  const std::string blank = ini("blank.ini", "");
  const std::string longPath = "/tmp/" + std::string(300, 'a') + ".sqlite";  // over NAME_MAX
  const struct {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {"very long database path",
       {"--ini", blank, "--screenshots", shots, "--db", longPath},
       1,
       "kxhost: 无法读取数据库 " + longPath + "：File name too long"},
      {"NUL in an ini value",
       {"--ini", nul, "--screenshots", shots},
       2,
       "kxhost: 设置文件 " + nul + " 不能使用：第 2 行含有 NUL 字符"},
      {"CR in an ini value",
       {"--ini", cr, "--screenshots", shots},
       2,
       "kxhost: 设置文件 " + cr + " 不能使用：第 2 行中间含有回车符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunKxhost(c.args);
    ASSERT_TRUE(outcome.exited) << outcome.error;
    EXPECT_EQ(outcome.code, c.code);
    // Qt may warn first; the host's own sentence is the line it begins with "kxhost: ".
    const size_t at = outcome.error.find("kxhost: ");
    ASSERT_NE(at, std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.substr(at, outcome.error.find('\n', at) - at), c.says);
  }
  fs::remove_all(folder);
}

// A start on a new demo database pictures every main screen without a complaint, whatever day
// it is (on a weekend the interest list of the day is empty and the pictures go back to the last
// day with records).
TEST(KxhostStartTest, TheScreensAreAllPicturedOnANewDemoDatabase) {
  const fs::path folder = fs::temp_directory_path() / ("kxhost-shots-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string ini = (folder / "kxhost.ini").string();
  std::ofstream(ini) << "";
  const Outcome outcome = RunKxhost({"--ini", ini, "--db", (folder / "demo.sqlite").string(),
                                     "--screenshots", (folder / "shots").string()});
  ASSERT_TRUE(outcome.exited) << outcome.error;
  EXPECT_EQ(outcome.code, 0) << outcome.error;
  EXPECT_EQ(outcome.error.find("kxhost: "), std::string::npos) << outcome.error;
  std::vector<std::string> pictures;
  for (const auto& entry : fs::directory_iterator(folder / "shots")) {
    pictures.push_back(entry.path().filename().string());
  }
  std::sort(pictures.begin(), pictures.end());
  EXPECT_EQ(pictures, (std::vector<std::string>{
                          "advanced-query.png", "contract-editor-new.png",
                          "contract-editor-view.png", "contract-list.png", "flow-editor-hk.png",
                          "flow-editor-jx.png", "flow-editor-zj.png", "flow-list.png",
                          "import-instructions.png", "interest-editor-edit.png",
                          "interest-editor-new.png", "interest-list.png", "message-box.png"}));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kx::desktop::testing
