/*
 * Keeps an ini text as a list of raw lines and interprets them anew on each lookup. Parse splits
 * the text, Get and Keys walk the lines while tracking whether they are inside the wanted section,
 * and Set and Remove change single lines, which is how comments and order survive. The free
 * functions at the end load the file for every call, and the writing ones save it again. Only the
 * configured file name is shared state, held under a mutex.
 */
#include "host/ini.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "host/replace_file.h"

namespace kx::host {
namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds A to Z only; bytes of non-ASCII letters must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Blank lines count as comments, which also lets ParseKey call front() after this test without
// meeting an empty view.
bool IsComment(std::string_view t) {
  return t.empty() || t.front() == ';' || t.front() == '#';
}

// "[name]" gives name; anything else gives nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view t = Trim(line);
  // Text after the first ']' is ignored, so "[a] x" still opens section a.
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  const auto close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// Both views point into the parsed line and are invalid once that line is changed or erased.
struct KeyLine {
  std::string_view key;
  std::string_view value;
};
std::optional<KeyLine> ParseKey(std::string_view line) {
  const std::string_view t = Trim(line);
  if (IsComment(t) || t.front() == '[') return std::nullopt;
  // The first '=' splits the line: "a=b=c" gives key a and value b=c.
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view value = Trim(t.substr(eq + 1));
  // The size test keeps a lone quote, which is both front and back, from being cut as a pair.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return KeyLine{Trim(t.substr(0, eq)), value};
}

std::mutex g_ini_mutex;
std::string g_ini_filename;  // empty: next to the executable

// Swaps the extension of the running program's path, so /opt/x/app gives /opt/x/app.ini; if the
// link cannot be read, a name relative to the working directory is used.
std::string DefaultIniFilename() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return "kxhost.ini";
  exe.replace_extension(".ini");
  return exe.string();
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // Left in place, the byte order mark would stand before the '[' of a section on the first line
  // and hide it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only the first fault is kept. The current line is not stored yet, hence size() + 1 as its
    // number.
    if (ini.fault_.empty()) {
      const std::string number = std::to_string(ini.lines_.size() + 1);
      if (line.find('\0') != std::string_view::npos)
        ini.fault_ = "第 " + number + " 行含有 NUL 字符";
      else if (line.find('\r') != std::string_view::npos)
        ini.fault_ = "第 " + number + " 行中间含有回车符";
    }
    ini.lines_.emplace_back(line);
    // A final line break yields no extra empty line: "a\n" is one line, and Text adds the break
    // back.
    start = end + 1;
  }
  return ini;
}

IniFile IniFile::Load(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  if (ok) *ok = static_cast<bool>(in);
  if (!in) return IniFile{};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  bool inside = false;
  for (const std::string& line : lines_) {
    if (auto name = SectionName(line)) {
      inside = SameName(*name, section);
      continue;
    }
    if (!inside) continue;
    if (auto kv = ParseKey(line); kv && SameName(kv->key, key)) return std::string(kv->value);
  }
  return std::nullopt;
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // The explicit length 3 puts the NUL into the searched set; a plain literal would end before it.
  const auto breaks = [](std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
  };
  // All checks run before lines_ is touched, so a refusal changes nothing.
  if (Trim(section).empty() || Trim(key).empty() || breaks(section) || breaks(key) ||
      breaks(value) || section.find(']') != section.npos || key.find('=') != key.npos ||
      IsComment(Trim(key)) || Trim(key).front() == '[')
    return false;
  section = Trim(section);
  key = Trim(key);
  // Quotes keep blanks at the ends, and a value already in quotes, as they are.
  const bool quote =
      value != Trim(value) || (value.size() >= 2 && value.front() == '"' && value.back() == '"');
  // ParseKey strips one pair of quotes, so a value "x" with its own quotes is stored as ""x"" and
  // reads back unchanged.
  const std::string entry =
      std::string(key) + "=" + (quote ? "\"" : "") + std::string(value) + (quote ? "\"" : "");
  bool inside = false;
  std::optional<std::size_t> insert_at;  // just after the last key line of the section
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionName(lines_[i])) {
      // Stops after the first section of that name. Get also searches from the top, so an entry
      // added here is found before one in a later section of the same name.
      if (inside) break;
      inside = SameName(*name, section);
      if (inside) insert_at = i + 1;
      continue;
    }
    if (!inside) continue;
    if (auto kv = ParseKey(lines_[i])) {
      if (SameName(kv->key, key)) {
        lines_[i] = entry;
        return true;
      }
      // Moves past key lines only, so a new entry goes before trailing blanks: heading at 0, key
      // at 1, blank at 2 inserts at 2.
      insert_at = i + 1;
    }
  }
  if (insert_at) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insert_at), entry);
    return true;
  }
  if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(entry);
  return true;
}

// Removes the first match only; a repeated key further down then becomes the one Get finds.
bool IniFile::Remove(std::string_view section, std::string_view key) {
  bool inside = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionName(lines_[i])) {
      inside = SameName(*name, section);
      continue;
    }
    if (!inside) continue;
    if (auto kv = ParseKey(lines_[i]); kv && SameName(kv->key, key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> out;
  for (const std::string& line : lines_)
    if (auto name = SectionName(line)) out.emplace_back(*name);
  return out;
}

// Names come in file order as written, and a repeated key is listed each time.
std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : lines_) {
    if (auto name = SectionName(line)) {
      inside = SameName(*name, section);
      continue;
    }
    if (inside)
      if (auto kv = ParseKey(line)) out.emplace_back(kv->key);
  }
  return out;
}

std::string IniFile::Text() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += '\n';
  }
  return out;
}

bool IniFile::Save(const std::string& path) const {
  return WriteFileReplacing(path, Text());
}

void SetIniFilename(std::string path) {
  std::lock_guard lock(g_ini_mutex);
  g_ini_filename = std::move(path);
}

// Setting an empty name brings the default back.
std::string IniFilename() {
  std::lock_guard lock(g_ini_mutex);
  return g_ini_filename.empty() ? DefaultIniFilename() : g_ini_filename;
}

bool ReadIniValue(const std::string& file, std::string_view section, std::string_view key,
                  int& value) {
  const auto text = IniFile::Load(file).Get(section, key);
  if (!text || text->empty()) return false;
  std::string_view digits = *text;
  // from_chars accepts no leading '+', so it is dropped first.
  if (digits.front() == '+') digits.remove_prefix(1);
  int parsed = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // Text left over, as in "12x", or a number too large for int fails here, before value is
  // assigned.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return false;
  value = parsed;
  return true;
}

// A key present with an empty value gives the empty text, not the default.
std::string ReadIniString(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view default_value) {
  return IniFile::Load(file).Get(section, key).value_or(std::string(default_value));
}

bool WriteIniString(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view value) {
  bool existed = false;
  IniFile ini = IniFile::Load(file, &existed);
  if (!existed && std::filesystem::exists(file)) return false;  // there but unreadable: keep it
  return ini.Set(section, key, value) && ini.Save(file);
}

bool WriteIniValue(const std::string& file, std::string_view section, std::string_view key,
                   int value) {
  return WriteIniString(file, section, key, std::to_string(value));
}

}  // namespace kx::host
