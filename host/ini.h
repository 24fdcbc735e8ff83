#pragma once
// The host's ini file: a reader and writer of the "[section] key=value" text.
// Section and key names match without regard to letter case (ASCII), blanks around names
// and values are dropped, lines starting with ';' or '#' are comments, and a value in
// double quotes loses them. A write keeps every other line of the file as it was and
// replaces the file as a whole, so a failed write leaves the old file intact.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::host {

class IniFile {
 public:
  // Reads a file; a missing or unreadable file gives an empty document and false in *ok.
  static IniFile Load(const std::string& path, bool* ok = nullptr);
  static IniFile Parse(std::string_view text);
  // Empty for a sound file; otherwise what makes it unsafe to read, with its line number: a
  // NUL or a carriage return inside a line (beyond the CR of a CR LF ending). Editors and the
  // C library read such a line otherwise than this reader does, so a value would silently
  // differ from what the user sees; a program that must read its settings exactly refuses the
  // file.
  const std::string& Fault() const { return fault_; }

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Sets a value, adding the key at the end of its section or the section at the end.
  // Refuses (false) names or values that would break the line structure: line breaks, NUL,
  // '=' or a leading '[' or comment mark in a key, ']' in a section, empty names.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool Remove(std::string_view section, std::string_view key);
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  std::string Text() const;
  // Writes the text through WriteFileReplacing: a failure leaves the file there as it was.
  bool Save(const std::string& path) const;

 private:
  std::vector<std::string> lines_;
  std::string fault_;
};

// Where the host's ini file is: set by the host application; by default the running
// program's path with its extension replaced by ".ini" (next to the executable).
void SetIniFilename(std::string path);
std::string IniFilename();

// Reads one integer. On success stores it in value and gives true; a missing file,
// section or key, or a text that is not wholly an integer, leaves value as it was.
bool ReadIniValue(const std::string& file, std::string_view section, std::string_view key,
                  int& value);
// Text form, with the default for anything missing.
std::string ReadIniString(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view default_value);
bool WriteIniValue(const std::string& file, std::string_view section, std::string_view key,
                   int value);
bool WriteIniString(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view value);

}  // namespace kx::host
