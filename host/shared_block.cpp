/*
 * Inspects already open descriptors with fstat, so the answers concern the very object that will
 * be used and not whatever now bears its name.
 */
#include "host/shared_block.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kx::host {

int CheckPrivateObject(int fd, const std::string& name, std::string& text) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    text = std::strerror(error);
    return error;
  }
  // 077 covers all group and other bits: 0600 passes, while 0640 leaves 040 and is refused.
  if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0) return 0;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  text = "共享内存对象 " + name + " 不是本用户独有的（所有者 uid " + std::to_string(st.st_uid) +
         "，权限 " + mode + "），不能使用";
  return EPERM;
}

bool ObjectHolds(int fd, std::size_t size) {
  struct stat st {};
  // The sign is tested first because a negative size would turn huge when cast.
  return fstat(fd, &st) == 0 && st.st_size >= 0 && static_cast<std::size_t>(st.st_size) >= size;
}

}  // namespace kx::host
