#pragma once
// The process's resident memory as the kernel reports it, for the benchmarks that measure
// what a step adds beside what was held before it.
#include <cstring>
#include <fstream>
#include <string>

namespace kx::bench {

// A line of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 when unreadable.
inline long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  }
  return -1;
}

// Starts the process's peak resident size again from what it holds now.
inline void ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace kx::bench
