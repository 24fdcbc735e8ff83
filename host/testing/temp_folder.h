#pragma once
// A folder of its own for one test, under KX_TEST_TMP (or the system's temporary folder),
// removed with everything in it when the test ends.
#include <filesystem>
#include <string>

namespace kx::host::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of a file in the folder.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Writes bytes to a file in the folder and gives its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kx::host::testing
