// What the administrator's loads share (handlers_reference.cpp, handlers_calendar.cpp,
// handlers_opening.cpp): the right they need, the sheet as it came in the call's document,
// the problems named by their place, the check of the headings, choice lists and the answer
// that counts what a load changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/handler.h"

namespace kx::server {

inline constexpr std::size_t kMaxLoadProblems = 50;

// "" when the session user may keep reference data (a form_rights row for ReferenceData or
// '*'; `write` needs its bit 1), otherwise the refusal.
std::string CheckReferenceAdmin(Context& ctx, bool write);

// A cell without the blanks and line breaks around it.
std::string TrimCell(const std::string& text);

// The sheet as it came: the file's row numbers and the cells, blank rows left out.
struct Grid {
  std::vector<long long> numbers;
  std::vector<std::vector<std::string>> cells;
};
bool ReadGrid(const std::string& xml, Grid& grid, std::string& error);

// The problems of a sheet, each with its place ("工作表『证券』第3行第2列『证券代码』："); at most
// kMaxLoadProblems are named, then how many there were.
class LoadProblems {
 public:
  explicit LoadProblems(std::string sheet) : sheet_(std::move(sheet)) {}
  // `column` 0 names the row only.
  void Add(long long row, int column, const std::string& heading, const std::string& text);
  void AddSheet(const std::string& text);
  bool empty() const { return count_ == 0; }
  std::string Text() const;

 private:
  std::string Place(long long row, int column, const std::string& heading) const;
  std::string sheet_;
  std::string text_;
  std::size_t count_ = 0;
};

// The headings must be the layout's, in order, and no row may hold a value beyond the last.
void CheckHeadings(const std::vector<const char*>& headings, const Grid& grid,
                   LoadProblems& problems);

// The call's sheet; false with the refusal when the document cannot be read or the sheet holds
// no heading or no data.
bool ReadLoadSheet(Context& ctx, Grid& grid, LoadProblems& problems, std::string& refusal);

// Choices as "stored=shown|...": the stored value of a cell that shows either (with the shown
// values listed for a message), and the shown value of a stored one.
std::optional<std::string> StoredChoice(const char* choices, const std::string& cell,
                                        std::string* shown_list = nullptr);
std::string ShownChoice(const char* choices, const std::string& stored);

struct LoadCounts {
  long long inserted = 0, updated = 0, unchanged = 0, removed = 0;
};
Answer CountsAnswer(const std::string& sheet, const LoadCounts& n, bool dry_run);

// The calendar's share of the reference-data methods (handlers_calendar.cpp).
Answer LoadCalendarDays(Context& ctx, const Grid& grid, LoadProblems& problems,
                        const std::string& sheet, bool dry_run);
Answer ExportCalendar(Context& ctx);

}  // namespace kx::server
