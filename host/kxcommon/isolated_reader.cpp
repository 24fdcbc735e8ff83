/*
 * Runs kxxlsread with the query and the path as its arguments, gathers its standard output through
 * a pipe and lets DecodeCells turn that text into cells. The order of the steps matters: the path
 * is checked before the spawn, the parent's write end is closed before reading, and the exit
 * status is judged before the output is decoded. Failures go through one lambda that empties the
 * cells, so a caller never gets a partial result.
 */
#include "host/kxcommon/isolated_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/kxcommon/cell_stream.h"
#include "host/libproc.h"

extern char** environ;

namespace kx::host::workbook {
namespace {

constexpr std::size_t kMaxOutput = std::size_t{1} << 30;

// Owns one descriptor. Close sets it to -1, so the write end, closed early below, is not closed
// again by the destructor. A copy would close the same descriptor twice.
struct Fd {
  int fd = -1;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Waits for the child, killing it first when asked; its exit code, or -signal.
int Reap(pid_t pid, bool kill_first) {
  if (kill_first) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // An interrupted wait is repeated; any other error counts as an abnormal end, since the exit
    // status is unknown.
    if (errno != EINTR) return -SIGKILL;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -SIGKILL;
}

}  // namespace

bool ReadInSeparateProcess(const std::string& query, const std::string& path, Cells& cells,
                           std::string* why, ReadFailure* failure, int timeout_ms) {
  cells = Cells();
  if (failure) *failure = ReadFailure::kNone;
  auto fail = [&](std::string reason, ReadFailure kind = ReadFailure::kOther) {
    if (why) *why = std::move(reason);
    if (failure) *failure = kind;
    cells = Cells();
    return false;
  };
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return fail(errno == ENOENT || errno == ENOTDIR
                    ? "文件不存在"
                    : std::string("无法访问文件：") + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) return fail("不是普通文件");
  const std::string program = HostLibraryFolder() + "kxxlsread";
  if (::access(program.c_str(), X_OK) != 0) return fail("找不到工作簿读取程序：" + program);

  int fds[2];
  // Close-on-exec keeps other programs the host starts from holding the write end, which would
  // delay end of file here. The copy made on descriptor 1 does not carry the flag, so the reader
  // keeps it.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return fail(std::string("无法创建管道：") + std::strerror(errno));
  Fd read_end{fds[0]}, write_end{fds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The file name goes as one argument, never through a shell.
  std::string arg0 = program, arg1 = query, arg2 = path;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept its own write end, read would not see end of file and the loop would run
  // until the timeout.
  write_end.Close();
  if (spawned != 0) return fail(std::string("无法启动工作簿读取程序：") + std::strerror(spawned));

  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      Reap(pid, true);
      return fail("读取工作簿超时");
    }
    pollfd p{read_end.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(read_end.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxOutput) {
      Reap(pid, true);
      return fail("工作簿过大");
    }
  }
  const int code = Reap(pid, false);
  // Reap gives a signal as a negative number, so a crash on a damaged file lands here, apart from
  // the reader's own exit codes.
  if (code < 0) return fail("文件已损坏，无法读取");
  if (code != 0) {
    return fail(out.rfind("ERR ", 0) == 0 ? out.substr(4) : "无法读取工作簿",
                code == kExitNoSuchSheet ? ReadFailure::kNoSuchSheet : ReadFailure::kOther);
  }
  if (!DecodeCells(out, cells)) return fail("工作簿读取程序的结果不正确");
  return true;
}

}  // namespace kx::host::workbook
