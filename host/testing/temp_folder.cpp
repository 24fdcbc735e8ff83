/*
 * Gives each object a folder of its own, made in the constructor and deleted with its contents in
 * the destructor.
 */
#include "host/testing/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kx::host::testing {

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("KX_TEST_TMP");
  // An empty variable counts as unset.
  const std::filesystem::path root =
      base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id separates test programs running side by side, the counter several folders
  // within one test: "host_Saves_812_0", then "host_Saves_812_1". Outside a running test the name
  // is "x".
  path_ = root / ("host_" + std::string(test ? test->name() : "x") + "_" +
                  std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string file = File(name);
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return file;
}

std::string TempFolder::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kx::host::testing
