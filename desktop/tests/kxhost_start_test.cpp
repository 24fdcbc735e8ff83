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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace kx::desktop::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  pid_t pid = -1;
  bool exited = false;  // false: ended by a signal, or killed after the time limit
  int code = -1;
  std::string error;   // what it wrote to the standard error
  std::string output;  // and to the standard output
};

struct Start {
  std::vector<std::string> args;
  // Variables changed for the program: "NAME=value" sets, a bare "NAME" removes.
  std::vector<std::string> env;
  // When set, this signal is sent once the program has run for `after` and handles it.
  int signal = 0;
  std::chrono::milliseconds after{0};
  // When set, `after` counts from the moment the standard error first holds this text, so a
  // loaded machine that starts the program slowly still sends the signal at the moment meant.
  std::string after_error_text{};
};

// Whether the process has its own handler for the signal yet: before that (while the loader
// maps Qt, say) a stop signal can only kill it, which is not what a test of the handler asks.
bool CatchesSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    return (caught >> (signal - 1)) & 1ULL;
  }
  return false;
}

Outcome RunKxhost(const Start& start) {
  std::error_code ec;
  const std::string program = (fs::read_symlink("/proc/self/exe", ec).parent_path() / "kxhost");
  int err_fds[2], out_fds[2];
  if (pipe(err_fds) != 0 || pipe(out_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(err_fds[1], STDERR_FILENO);
    dup2(out_fds[1], STDOUT_FILENO);
    close(err_fds[0]);
    close(out_fds[0]);
    for (const std::string& e : start.env) {
      const size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : start.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(err_fds[1]);
  close(out_fds[1]);
  Outcome outcome;
  outcome.pid = child;
  const auto began = std::chrono::steady_clock::now();
  const auto deadline = began + std::chrono::seconds(60);
  bool signalled = start.signal == 0;
  auto counted_from = began;
  bool counting = start.after_error_text.empty();
  char buffer[4096];
  pollfd p[2] = {{err_fds[0], POLLIN, 0}, {out_fds[0], POLLIN, 0}};
  std::string* into[2] = {&outcome.error, &outcome.output};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (poll(p, 2, 50) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (p[i].fd < 0 || (p[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
        if (n > 0) into[i]->append(buffer, static_cast<size_t>(n));
        if (n <= 0) {
          close(p[i].fd);
          p[i].fd = -1;
          --open_pipes;
        }
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (!counting && outcome.error.find(start.after_error_text) != std::string::npos) {
      counting = true;
      counted_from = now;
    }
    if (!signalled && counting && now - counted_from >= start.after &&
        CatchesSignal(child, start.signal)) {
      kill(child, start.signal);
      signalled = true;
    }
    if (now > deadline) {
      kill(child, SIGKILL);
      break;
    }
  }
  for (const pollfd& fd : p)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
  return outcome;
}

Outcome RunKxhost(const std::vector<std::string>& args) {
  return RunKxhost(Start{args, {}, 0, {}});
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

// No display variable at all, as in a plain ssh session or a build container.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

TEST(KxhostStartTest, HelpVersionAndAWrongOptionAreAnsweredWithoutADisplay) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* output;  // a pattern for the whole standard output
    const char* error;   // and for the standard error
  } cases[] = {
      {"help", {"--help"}, 0, "用法: kxhost [^]*--version[^]*", ""},
      {"short help", {"-h"}, 0, "用法: kxhost [^]*", ""},
      {"version", {"--version"}, 0, "kxhost [0-9]+\\.[0-9]+\\.[0-9]+\n", ""},
      {"help after other options", {"--db", "/tmp/x.sqlite", "--help"}, 0, "用法: kxhost [^]*", ""},
      {"wrong option", {"--verbose"}, 2, "", "kxhost: 不认识的选项: --verbose\n用法: kxhost [^]*"},
      {"missing value", {"--ini"}, 2, "", "kxhost: 选项 --ini 缺少取值\n用法: kxhost [^]*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunKxhost(Start{c.args, kNoDisplay});
    ASSERT_TRUE(outcome.exited) << outcome.error;
    EXPECT_EQ(outcome.code, c.code) << outcome.error;
    EXPECT_TRUE(std::regex_match(outcome.output, std::regex(c.output))) << outcome.output;
    EXPECT_TRUE(std::regex_match(outcome.error, std::regex(c.error))) << outcome.error;
  }
}

// A host started without --ini reads the user's own settings file, wherever the program lies.
TEST(KxhostStartTest, WithoutIniTheHostReadsTheUsersOwnSettings) {
  const fs::path folder = fs::temp_directory_path() / ("kxhost-xdg-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "kxhost");
  const std::string ini = (folder / "kxhost" / "kxhost.ini").string();
  std::ofstream(ini, std::ios::binary) << "[Host]\nUser=a\rb\n";
  const Outcome outcome =
      RunKxhost(Start{{"--screenshots", (folder / "shots").string()},
                      {"XDG_CONFIG_HOME=" + folder.string(), "QT_QPA_PLATFORM=offscreen"}});
  ASSERT_TRUE(outcome.exited) << outcome.error;
  EXPECT_EQ(outcome.code, 2);
  EXPECT_NE(outcome.error.find("kxhost: 设置文件 " + ini + " 不能使用"), std::string::npos)
      << outcome.error;

  // A user's first start: the folder is made and the lists' layouts are kept there at the end.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const Outcome first =
      RunKxhost(Start{{"--db", (folder / "demo.sqlite").string()},
                      {"XDG_CONFIG_HOME=" + folder.string(), "QT_QPA_PLATFORM=offscreen"},
                      SIGTERM,
                      std::chrono::milliseconds(4000)});
  ASSERT_TRUE(first.exited) << first.error;
  EXPECT_EQ(first.code, 128 + SIGTERM) << first.error;
  std::ifstream kept(ini);
  const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[ColumnLayout:admin:TFramTrade_ZQZYHGJY_Hgxx]"), std::string::npos) << text;
  fs::remove_all(folder);
}

// A fault at start is told on the standard error and ends the host; no message box waits for a
// click that no one can give on a host without a display.
TEST(KxhostStartTest, AFaultAtStartEndsTheHostWithExitOne) {
  const fs::path folder = fs::temp_directory_path() / ("kxhost-fault-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string foreign = (folder / "foreign.sqlite").string();
  std::ofstream(foreign, std::ios::binary) << std::string(4096, 'x');
  const std::string ini = (folder / "kxhost.ini").string();
  std::ofstream(ini) << "";
  const Outcome outcome =
      RunKxhost(Start{{"--ini", ini, "--db", foreign}, {"QT_QPA_PLATFORM=offscreen"}});
  ASSERT_TRUE(outcome.exited) << outcome.error;
  EXPECT_EQ(outcome.code, 1);
  EXPECT_NE(outcome.error.find("kxhost: 无法打开数据库 " + foreign), std::string::npos)
      << outcome.error;
  fs::remove_all(folder);
}

// An X server of the test's own, when Xvfb is installed; gone with the object.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    char buffer[16] = {};
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 10000) > 0 && read(fds[0], buffer, sizeof buffer - 1) > 0)
      name_ = ":" + std::string(buffer, strcspn(buffer, "\n"));
    close(fds[0]);
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // ":<n>", or empty when there is none.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// On a display a fault at start is also shown in a message box; a stop signal ends the host
// while the box waits.
TEST(KxhostStartTest, AStopSignalEndsTheHostWhileTheStartFaultsBoxIsShown) {
  VirtualDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path folder = fs::temp_directory_path() / ("kxhost-box-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string foreign = (folder / "foreign.sqlite").string();
  std::ofstream(foreign, std::ios::binary) << std::string(4096, 'x');
  const std::string ini = (folder / "kxhost.ini").string();
  std::ofstream(ini) << "";
  // The box comes up right after the fault is written; the signal is sent a second later.
  const Outcome outcome = RunKxhost(Start{{"--ini", ini, "--db", foreign},
                                          {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb"},
                                          SIGTERM,
                                          std::chrono::milliseconds(1000),
                                          "kxhost: 无法打开数据库"});
  ASSERT_TRUE(outcome.exited) << outcome.error;
  EXPECT_EQ(outcome.code, 128 + SIGTERM) << outcome.error;
  EXPECT_NE(outcome.error.find("kxhost: 无法打开数据库 " + foreign), std::string::npos)
      << outcome.error;
  fs::remove_all(folder);
}

// SIGTERM and SIGINT end the host at whatever moment they come: while it opens its database,
// with the navigation window up, and while the login dialog of a team server waits. It ends by
// itself (freeing its windows and its display block), with the code a shell gives for the
// signal.
TEST(KxhostStartTest, StopSignalsEndTheHostCleanlyAtAnyMoment) {
  using std::chrono::milliseconds;
  const fs::path folder = fs::temp_directory_path() / ("kxhost-stop-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string ini = (folder / "kxhost.ini").string();
  std::ofstream(ini) << "";
  const std::string db = (folder / "demo.sqlite").string();
  const std::vector<std::string> local = {"--ini", ini, "--db", db};
  // Nothing listens there: the login dialog is shown before the server is reached.
  const std::vector<std::string> team = {"--ini", ini, "--server", "https://127.0.0.1:9"};
  const struct {
    const char* name;
    std::vector<std::string> args;
    int signal;
    milliseconds after;
  } cases[] = {
      {"terminated while starting", local, SIGTERM, milliseconds(30)},
      {"interrupted while starting", local, SIGINT, milliseconds(400)},
      {"terminated with the window up", local, SIGTERM, milliseconds(4000)},
      {"interrupted with the window up", local, SIGINT, milliseconds(4000)},
      {"terminated at the login dialog", team, SIGTERM, milliseconds(1500)},
      {"interrupted at the login dialog", team, SIGINT, milliseconds(1500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome =
        RunKxhost(Start{c.args, {"QT_QPA_PLATFORM=offscreen"}, c.signal, c.after});
    ASSERT_TRUE(outcome.exited) << outcome.error;
    EXPECT_EQ(outcome.code, 128 + c.signal) << outcome.error;
    EXPECT_EQ(outcome.error.find("kxhost: "), std::string::npos) << outcome.error;
    EXPECT_FALSE(fs::exists("/dev/shm/GlobalMemoryVariantOf" + std::to_string(outcome.pid)));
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
  EXPECT_EQ(pictures,
            (std::vector<std::string>{
                "advanced-query.png", "contract-editor-new.png", "contract-editor-view.png",
                "contract-list.png", "flow-editor-hk.png", "flow-editor-jx.png",
                "flow-editor-zj.png", "flow-list.png", "import-instructions.png",
                "interest-editor-edit.png", "interest-editor-new.png", "interest-list.png",
                "message-box.png", "report-accrued-settled.png", "report-maturity-contracts.png",
                "report-maturity.png", "report-position.png"}));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kx::desktop::testing
