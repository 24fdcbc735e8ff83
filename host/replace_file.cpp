/*
 * Replaces a file by way of a temporary one: create it, fill it, then commit it with a rename. The
 * temporary file sits in the target's own folder because a rename cannot cross file systems.
 * WriteFileReplacing runs all three steps and removes the temporary file itself if writing fails.
 */
#include "host/replace_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kx::host {

int CreateReplacement(const std::string& path, std::string& temp) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  return ::mkstemp(temp.data());
}

int CommitReplacement(int fd, const std::string& temp, const std::string& path) {
  // The mask can only be read by setting it, hence the second call. mkstemp gives mode 0600; a
  // mask of 022 turns 0666 into 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int error = 0;
  if (::fchmod(fd, 0666 & ~mask) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // Closes even after an earlier failure, but keeps the first error.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string* why) {
  auto fail = [&](const std::string& what, int error) {
    if (why) *why = what + "：" + std::strerror(error);
    return false;
  };
  if (path.empty()) return fail("没有文件名", ENOENT);
  std::string temp;
  const int fd = CreateReplacement(path, temp);
  if (fd < 0) return fail("无法在文件夹中创建文件", errno);
  int error = 0;
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    // A write may take only part of the bytes, so the loop goes on from done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      error = n < 0 ? errno : EIO;
    else
      done += static_cast<std::size_t>(n);
  }
  if (error != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
  } else {
    error = CommitReplacement(fd, temp, path);
  }
  if (error != 0) return fail("无法写入文件", error);
  return true;
}

}  // namespace kx::host
