/*
 * Turns a live grid into a plain table for output. The constructor fixes the row count and the
 * list of usable columns; Cell then goes back to the grid for each request. A cell starts as text
 * and is raised to a number or date only at the end.
 */
#include "host/grid_report.h"

#include "toolkit/db_dataset.h"
#include "toolkit/dbgrid.h"

namespace kx::host {
namespace {

ReportKind KindOf(const tk::TField* field) {
  if (field == nullptr) return ReportKind::Text;
  switch (field->DataType()) {
    case tk::ftInteger:
    case tk::ftFloat:
    case tk::ftBCD:
      return ReportKind::Number;
    case tk::ftDateTime:
      return ReportKind::Date;
    default:
      return ReportKind::Text;
  }
}

}  // namespace

GridReport::GridReport(tk::TDBGridEh& grid) : grid_(grid) {
  rows_ = grid.RowCount();
  const tk::TColumnsEh& columns = grid.Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    const tk::TColumnEh* column = columns[i];
    if (!column->Visible() || column->Checkboxes()) continue;
    ReportColumn c;
    // i counts the skipped columns too: with grid column 0 hidden, grid column 1 becomes
    // columns_[0] with index 1.
    c.index = i;
    c.title = column->Title().Caption();
    c.width = grid.DisplayWidth(column);
    c.alignment = column->Alignment();
    const tk::TField* field = column->Field();
    c.kind = KindOf(field);
    if (field != nullptr) c.format = field->DisplayFormat();
    columns_.push_back(std::move(c));
  }
}

ReportCell GridReport::Cell(int row, int column) const {
  const ReportColumn& c = columns_.at(static_cast<size_t>(column));
  ReportCell cell;
  // CellParams takes the row one higher than ValueAt does below.
  const tk::TCellParamsEh params = grid_.CellParams(row + 1, c.index);
  cell.text = params.Text;
  cell.bold = params.Font.Bold();
  // KindOf gives Text for a column without a field, so field is not null past this line.
  if (c.kind == ReportKind::Text || cell.text.empty()) return cell;
  const tk::TField* field = grid_.Columns()[c.index]->Field();
  const kx::data::Variant value = field->ValueAt(row);
  // A code shown as its label, or a text the list's drawing put in, stays text.
  if (value.IsNull() || field->TextOf(value, true) != cell.text) return cell;
  cell.kind = c.kind;
  if (c.kind == ReportKind::Number) {
    cell.value = value.AsDouble();
  } else {
    const kx::data::DateTime date = value.AsDate();
    cell.value = date.value;
    cell.has_time = !date.IsWholeDay();
  }
  return cell;
}

}  // namespace kx::host
