/*
 * Takes access bits away through an open descriptor, so the check and the change hit the same
 * file. MakeDatabaseFilePrivate filters out targets that are no file, and MakeDatabasePrivate
 * walks the database and its side files, stopping at the first error.
 */
#include "kxserverd/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kxserverd/settings.h"

namespace kx::serverd {

std::string RestrictFile(int fd, const std::string& path, unsigned allowed) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "无法检查 " + path + "：" + std::strerror(errno);
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return {};
  const mode_t mode = st.st_mode & 07777;
  // Bits are only removed: 0644 with 0600 allowed leaves 044 over and becomes 0600, while 0400
  // stays.
  if ((mode & ~static_cast<mode_t>(allowed)) == 0) return {};
  if (::fchmod(fd, mode & allowed) != 0) {
    return "无法设置 " + path + " 的权限：" + std::strerror(errno);
  }
  return {};
}

std::string MakeDatabasePrivate(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + suffix;
    // The database itself is made when missing, so SQLite finds it private; the others are
    // only tightened when present.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (*suffix ? 0 : O_CREAT);
    // O_NONBLOCK keeps a FIFO at this path from hanging the open.
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) {
      // A missing side file is normal.
      if (errno == ENOENT && *suffix) continue;
      return "无法打开数据库 " + file + "：" + std::strerror(errno);
    }
    const std::string error = RestrictFile(fd, file, 0600);
    ::close(fd);
    if (!error.empty()) return error;
  }
  return {};
}

std::string MakeDatabaseFilePrivate(const std::string& database) {
  if (!NamesSqliteFile(database) || database == ":memory:") return {};
  return MakeDatabasePrivate(database);
}

}  // namespace kx::serverd
