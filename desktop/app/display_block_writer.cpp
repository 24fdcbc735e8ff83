/*
 * Owns one shared memory object and its mapping, from exclusive creation to removal. Create fills
 * in the descriptor, the name and the mapping in that order, and Remove copes with any of them
 * unset, so it serves the later failure paths, the destructor and a repeated Create alike. Reads
 * and writes of the block first ask Holds whether the object is still long enough. Apart from the
 * class, a sweep of /dev/shm clears away objects whose process has ended; Create runs it before
 * making its own.
 */
#include "desktop/app/display_block_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/shared_block.h"

namespace kx::desktop {

namespace {

// Each colour takes four bytes, so the last one ends at byte 312, inside the 352 that are mapped.
constexpr std::size_t kBlockSize = 352;
constexpr std::size_t kRowOffset = 256;
constexpr std::size_t kEvenRowOffset = 260;
constexpr std::size_t kSelectedRowOffset = 268;
constexpr std::size_t kUnverifiedTextOffset = 308;

}  // namespace

DisplayBlockWriter::~DisplayBlockWriter() {
  Remove();
}

int RemoveBlocksOfDeadHosts() {
  long pid_max = 4194304;  // the kernel's ceiling, when its setting cannot be read
  if (std::FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
    if (std::fscanf(f, "%ld", &pid_max) != 1) pid_max = 4194304;
    std::fclose(f);
  }
  DIR* dir = opendir("/dev/shm");
  if (dir == nullptr) return 0;
  constexpr std::string_view kPrefix = "GlobalMemoryVariantOf";
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, kPrefix.size()) != kPrefix) continue;
    const std::string_view digits = name.substr(kPrefix.size());
    long pid = 0;
    // The digits must be used up: "1234" passes, "12ab" stops early and is skipped. Zero and
    // negative numbers have to go because kill would take them as process groups.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Only names a host forms from its process id; any other number is not a host's.
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0 || pid > pid_max)
      continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    // Signal 0 delivers nothing and just tests for the process. ESRCH alone proves it gone; EPERM,
    // for instance, means that it runs under another user, so the block stays.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    if (shm_unlink(("/" + std::string(name)).c_str()) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

bool DisplayBlockWriter::Create(std::intptr_t host_window, std::string& error) {
  Remove();
  RemoveBlocksOfDeadHosts();
  const std::string name = "/GlobalMemoryVariantOf" + std::to_string(host_window);
  // Made exclusively, so nobody else's object under the name is ever taken over. One of our
  // own under it was left by an earlier process with this handle, which has ended.
  int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, S_IRUSR | S_IWUSR);
  if (fd < 0 && errno == EEXIST) {
    // Opened just to learn the owner from the descriptor; nothing is read from it or mapped.
    const int stale = shm_open(name.c_str(), O_RDONLY, 0);
    if (stale < 0) {
      error = "共享内存对象 " + name + " 已存在，无法打开：" + std::strerror(errno);
      return false;
    }
    struct stat st {};
    const bool known = fstat(stale, &st) == 0;
    close(stale);
    if (!known || st.st_uid != geteuid()) {
      error = "共享内存对象 " + name + " 已被其他用户占用（所有者 uid " +
              std::to_string(st.st_uid) + "）";
      return false;
    }
    shm_unlink(name.c_str());
    errno = 0;
    // Exclusive again: if the unlink failed or another process took the name meanwhile, this fails
    // and the reason is reported.
    fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, S_IRUSR | S_IWUSR);
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Stored only once the object is one made here. Remove unlinks whatever name_ holds, so setting
  // it before the checks above could delete an object of someone else.
  fd_ = fd;
  name_ = name;
  if (const int refused = kx::host::CheckPrivateObject(fd_, name_, error); refused != 0) {
    Remove();
    return false;
  }
  // A new object has length 0, and touching a mapping beyond the object's end raises SIGBUS.
  // Growing it also fills it with zeros.
  if (ftruncate(fd_, static_cast<off_t>(kBlockSize)) != 0) {
    error = std::strerror(errno);
    Remove();
    return false;
  }
  void* view = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) {
    error = std::strerror(errno);
    Remove();
    return false;
  }
  view_ = static_cast<unsigned char*>(view);
  return true;
}

bool DisplayBlockWriter::Holds(std::size_t end) const {
  // Shrunk behind the mapping, the block would fault on access; it is left alone instead.
  return view_ != nullptr && end <= kBlockSize && kx::host::ObjectHolds(fd_, end);
}

void DisplayBlockWriter::Write(const DisplayColors& colors) {
  // One test for the whole block covers the four writes below.
  if (!Holds(kBlockSize)) return;
  auto put = [this](std::size_t offset, std::uint32_t value) {
    std::memcpy(view_ + offset, &value, sizeof value);
  };
  put(kRowOffset, colors.row);
  put(kEvenRowOffset, colors.even_row);
  put(kSelectedRowOffset, colors.selected_row);
  put(kUnverifiedTextOffset, colors.unverified_text);
}

// Checks up to the end of the value, so offset 256 needs the first 260 bytes. The copy through
// memcpy asks no alignment of `offset`.
std::uint32_t DisplayBlockWriter::ColorAt(std::size_t offset) const {
  std::uint32_t value = 0;
  if (Holds(offset + sizeof value)) std::memcpy(&value, view_ + offset, sizeof value);
  return value;
}

// Each member goes back to its unset value, so a second call does nothing. A process that has the
// object mapped keeps its view after the unlink; just the name is gone.
void DisplayBlockWriter::Remove() {
  if (view_ != nullptr) munmap(view_, kBlockSize);
  view_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!name_.empty()) shm_unlink(name_.c_str());
  name_.clear();
}

}  // namespace kx::desktop
