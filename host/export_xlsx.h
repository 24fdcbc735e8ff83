#pragma once
// The .xlsx writer behind the host's export component: one sheet with a heading line, the
// grid's column titles (a frozen row) and every row the grid shows; numbers and dates stay
// numbers and dates with the columns' display formats, column widths follow the grid.
//
// The workbook is written to a temporary file beside the target and moved over it only when
// complete, so a failure leaves no partial file under the chosen name and an older file there
// untouched. Numbers are written in the "C" form whatever the process's locale is.
#include <functional>
#include <string>
#include <string_view>

namespace kx::host {

class GridReport;

struct WorkbookRequest {
  std::string path;
  std::string caption;  // the heading line and the sheet's name
  bool write_caption = true;
  std::string picture_png;  // placed below the table when not empty
};

// Called every so many rows with the rows written and the rows in all.
using ReportProgressFn = std::function<void(int done, int total)>;

// False with a text for the user in `error`.
bool WriteGridWorkbook(const GridReport& report, const WorkbookRequest& request,
                       const ReportProgressFn& progress, std::string& error);

// Puts a finished temporary file on disk and moves it over `path` in one step, with the
// permissions a new file of the user's gets; removes the temporary file when that fails.
// False with a text.
bool MoveFinishedFile(const std::string& temp, const std::string& path, std::string& error);

// A number display format of the grid (",##0.00######") as the workbook's number format
// ("#,##0.00######"); "General" for none.
std::string WorkbookNumberFormat(std::string_view format);
// A date display format of the grid as the workbook's; yyyy-mm-dd (with the time when asked)
// for none.
std::string WorkbookDateFormat(std::string_view format, bool with_time);
// A name the workbook's sheet may have: at most 31 characters, none of []:*?/\ ; "Sheet1"
// for an empty one.
std::string WorkbookSheetName(std::string_view caption);

}  // namespace kx::host
