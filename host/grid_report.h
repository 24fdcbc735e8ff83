#pragma once
// What a grid shows, read for the export and the print: its visible data columns in the grid's
// order with their titles, widths and alignment, and its rows as the grid shows them (after
// the data set's filter, in its sort order), each cell as its shown text and, where the grid
// shows a number or a date of the field itself, that value.
//
// The report reads the grid when asked and copies no rows; the grid and its data set must
// stay as they are while it is used. Check-box columns (the list's row selection) are not part
// of it: they are a control, not data.
#include <string>
#include <vector>

#include "toolkit/control.h"

namespace tk {
class TDBGridEh;
}

namespace kx::host {

enum class ReportKind { Text, Number, Date };

struct ReportColumn {
  int index = 0;  // in the grid's column collection
  std::string title;
  int width = 0;  // pixels, as the grid draws it
  tk::TAlignment alignment = tk::taLeftJustify;
  ReportKind kind = ReportKind::Text;  // what the column's field holds
  std::string format;                  // the field's display format
};

struct ReportCell {
  ReportKind kind = ReportKind::Text;  // Number or Date only when `value` is what is shown
  double value = 0;                    // the number, or the date as days from 1899-12-30
  bool has_time = false;               // a date with a time of day
  std::string text;                    // as the grid shows it; empty for a null
  bool bold = false;                   // drawn in bold by the list (a totals row)
};

class GridReport {
 public:
  explicit GridReport(tk::TDBGridEh& grid);

  const std::vector<ReportColumn>& Columns() const { return columns_; }
  int RowCount() const { return rows_; }
  // A cell of a 0-based row, column by its place in Columns().
  ReportCell Cell(int row, int column) const;

 private:
  tk::TDBGridEh& grid_;
  std::vector<ReportColumn> columns_;
  int rows_ = 0;
};

}  // namespace kx::host
