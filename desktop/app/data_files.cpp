/*
 * Prepares database files with plain POSIX calls, before anything opens them as a database.
 * PreparePrivateDatabase makes the folders, then the file, then narrows the permissions of what
 * was already there; ScratchDatabase picks a name tied to the process id and fills it with a byte
 * copy when there is a file to copy. Both stop at the first failure and put a text with the
 * system's reason into `error`.
 */
#include "desktop/app/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kx::desktop {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

// Takes group and other access away from a file of this user; a missing file is fine.
bool MakePrivate(const std::string& path, std::string& error) {
  struct stat st {};
  // lstat looks at a symbolic link itself, which is then not a regular file and is left alone
  // instead of having its target changed.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = "无法检查 " + path + "：" + Reason(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) == 0) return true;
  // Keeps the owner's bits as they are: 0644 becomes 0600 and 0755 becomes 0700.
  if (chmod(path.c_str(), st.st_mode & 0700) != 0) {
    error = "无法设置 " + path + " 的权限：" + Reason(errno);
    return false;
  }
  return true;
}

// Creates the folders of `folder` that are missing, each 0700; existing ones stay as they are.
bool MakeFolders(const fs::path& folder, std::string& error) {
  std::vector<fs::path> missing;
  // Climbs until a folder exists. With only "/a" present, "/a/b/c" collects c and then b, and the
  // reverse loop makes b before c.
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) break;
    if (errno != ENOENT) {
      error = "无法创建数据目录 " + folder.string() + "：" + Reason(errno);
      return false;
    }
    missing.push_back(p);
    // The root is its own parent, so without this the climb would not end.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may make the folder between the look and this
    // call.
    if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      error = "无法创建数据目录 " + folder.string() + "：" + Reason(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

bool PreparePrivateDatabase(const std::string& path, std::string& error) {
  if (path == ":memory:") return true;
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty() && !MakeFolders(folder, error)) return false;
  // The mode counts only for a file created here, which is why an existing one goes through
  // MakePrivate below. There is no O_TRUNC, so existing books keep their content; a link as the
  // last part of the path makes the open fail.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "无法打开数据库 " + path + "：" + Reason(errno);
    return false;
  }
  close(fd);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (!MakePrivate(path + suffix, error)) return false;
  return true;
}

std::optional<std::string> ScratchDatabase(const HostOptions& options, std::string& error) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    error = "找不到临时目录：" + ec.message();
    return std::nullopt;
  }
  const std::string scratch =
      (temp / ("kxhost-shots-" + std::to_string(getpid()) + ".sqlite")).string();
  // A file left by an earlier process with the same id would make the exclusive open below fail,
  // or pass for a fresh database on the early returns.
  unlink(scratch.c_str());
  if (options.postgres) return scratch;
  const int in = open(options.database.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (errno == ENOENT) return scratch;  // no database yet: a fresh demo one
    error = "无法读取数据库 " + options.database + "：" + Reason(errno);
    return std::nullopt;
  }
  const int out = open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool copied = out >= 0;
  int failure = copied ? 0 : errno;
  char buffer[1 << 16];
  while (copied) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    // write may take part of the buffer: if 40000 of 65536 bytes go out, the next round starts at
    // 40000 with 25536 left. A result of 0 is treated as an I/O error, so the loop cannot spin.
    for (ssize_t done = 0; n > 0 && done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failure = w < 0 ? errno : EIO;
        copied = false;
        break;
      }
      done += w;
    }
    if (n < 0) {
      failure = errno;
      copied = false;
    }
  }
  close(in);
  // close can report a write that failed late. An earlier failure keeps its own reason.
  if (out >= 0 && close(out) != 0 && copied) {
    failure = errno;
    copied = false;
  }
  if (!copied) {
    unlink(scratch.c_str());
    error = "无法复制数据库 " + options.database + " 到 " + scratch + "：" + Reason(failure);
    return std::nullopt;
  }
  return scratch;
}

}  // namespace kx::desktop
