/*
 * Presents a toolkit grid to a Qt view as a table of its visible columns. The row count and the
 * column list are copies taken by the constructor and by Reload, while cell contents are fetched
 * from the grid when the view asks. After records or columns change, Reload must run; Redraw is
 * enough when only the contents or looks of cells differ. Both empty the one-cell cache that data
 * reads through.
 */
#include "desktop/platform/grid_model.h"

#include "desktop/platform/convert.h"

namespace kx::desktop {

GridModel::GridModel(tk::TDBGridEh& grid) : grid_(grid) {
  ReadColumns();
  rows_ = grid_.RowCount();
}

void GridModel::ReadColumns() {
  columns_.clear();
  const tk::TColumnsEh& columns = grid_.Columns();
  // Position in columns_ is the view's column, the value stored there the grid's. With columns 0,
  // 1 and 2 and 1 hidden, the list is {0, 2}, so view column 1 is grid column 2.
  for (int i = 0; i < columns.Count(); ++i)
    if (columns[i]->Visible()) columns_.push_back(i);
}

int GridModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and the cells of a table have no children.
  return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

void GridModel::Reload() {
  // The counts may change only between the begin and end calls, or the view would keep indexes to
  // cells that are gone.
  beginResetModel();
  ReadColumns();
  rows_ = grid_.RowCount();
  cached_row_ = cached_column_ = -1;
  endResetModel();
}

void GridModel::Redraw() {
  // No cell has row -1, so the next request goes to the grid again.
  cached_row_ = cached_column_ = -1;
  if (rows_ > 0 && !columns_.empty())
    emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
}

int GridModel::ColumnIndex(int viewColumn) const {
  if (viewColumn < 0 || viewColumn >= static_cast<int>(columns_.size())) return -1;
  return columns_[static_cast<size_t>(viewColumn)];
}

int GridModel::ViewColumn(int columnIndex) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i] == columnIndex) return static_cast<int>(i);
  // A hidden column has no place in the view.
  return -1;
}

tk::TColumnEh* GridModel::Column(int viewColumn) const {
  return grid_.Columns().Items(ColumnIndex(viewColumn));
}

// A view asks for text, colours, font and alignment of one cell in turn, so the last answer is
// kept and the grid computes it once. The reference is good only until another cell is asked for,
// as that overwrites it.
const tk::TCellParamsEh& GridModel::Params(int row, int viewColumn) const {
  if (row != cached_row_ || viewColumn != cached_column_) {
    // The grid numbers its records from 1: view row 0 is record 1.
    cached_ = grid_.CellParams(row + 1, ColumnIndex(viewColumn));
    cached_row_ = row;
    cached_column_ = viewColumn;
  }
  return cached_;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  const tk::TCellParamsEh& p = Params(index.row(), index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // A cell with a check box shows no text; its state goes out under CheckStateRole instead.
      if (p.CheckState != tk::csNoCheckEh) return {};
      return ToQ(p.Text);
    case Qt::CheckStateRole:
      if (p.CheckState == tk::csNoCheckEh) return {};
      return p.CheckState == tk::csCheckedEh ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
      return ToQColor(p.Background);
    case Qt::ForegroundRole:
      return ToQColor(p.Font.Color());
    case Qt::FontRole:
      return ToQFont(p.Font);
    case Qt::TextAlignmentRole:
      return static_cast<int>(ToQAlignment(p.Alignment) | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    // The row header marks the current record with a triangle: section 4 carries it when
    // CurrentRecNo is 5.
    if (role == Qt::DisplayRole && section + 1 == grid_.CurrentRecNo())
      return QString(QChar(0x25B6));
    if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignCenter);
    return {};
  }
  tk::TColumnEh* column = Column(section);
  if (column == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return ToQ(column->Title().Caption());
    case Qt::TextAlignmentRole:
      return static_cast<int>(ToQAlignment(column->Title().Alignment()) | Qt::AlignVCenter);
    case Qt::FontRole:
      return ToQFont(grid_.Font());
    default:
      return {};
  }
}

QString FittedCellText(const QString& text, const QFontMetrics& metrics, int width) {
  // Text exactly as wide as the cell is left whole; anything wider loses its end to an ellipsis.
  if (metrics.horizontalAdvance(text) <= width) return text;
  return metrics.elidedText(text, Qt::ElideRight, width);
}

}  // namespace kx::desktop
