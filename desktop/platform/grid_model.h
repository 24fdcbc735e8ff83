#pragma once
// A Qt table model over the toolkit's data grid. It holds no copy of the rows: every cell
// is asked of the grid (TDBGridEh::CellParams, the drawing hook included) when a view
// needs it, so 100,000 rows cost what the visible ones cost. View columns are the grid's
// visible columns in collection order.
#include <QAbstractTableModel>
#include <QFontMetrics>
#include <optional>
#include <vector>

#include "toolkit/dbgrid.h"

namespace kx::desktop {

class GridModel : public QAbstractTableModel {
 public:
  explicit GridModel(tk::TDBGridEh& grid);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Everything may differ: rows, their order, the columns.
  void Reload();
  // The same rows and columns, drawn differently.
  void Redraw();

  // The drawing parameters of a cell; the last one asked is kept, as a view asks one cell
  // for several things in a row.
  const tk::TCellParamsEh& Params(int row, int viewColumn) const;
  // The grid's collection index of a view column (-1 when none), and the reverse.
  int ColumnIndex(int viewColumn) const;
  int ViewColumn(int columnIndex) const;
  tk::TColumnEh* Column(int viewColumn) const;
  tk::TDBGridEh& Grid() const { return grid_; }

 private:
  void ReadColumns();
  tk::TDBGridEh& grid_;
  std::vector<int> columns_;
  int rows_ = 0;
  mutable int cached_row_ = -1;
  mutable int cached_column_ = -1;
  mutable tk::TCellParamsEh cached_;
};

// The text a one-line cell draws in `width` pixels: the text itself when it fits, otherwise
// its beginning and "…". Cutting a right-aligned amount at the left would show 1,000,000.00
// in a narrow column as "0,000,000.00", another number; the full text stays in the tooltip.
QString FittedCellText(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace kx::desktop
