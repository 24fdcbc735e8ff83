#pragma once
// The data grid: columns over the rows of a data set, reached through a data source.
//
// The grid holds no copy of the rows. Each cell's text, colours and check box are decided
// when asked (CellParams), from the column's field, its code/label lists and the
// OnGetCellParams hook, so a renderer can show 100,000 rows lazily.
//
// Grid coordinates, as MouseCoord and CellRect use them: with titles shown, row 0 is the
// title row and data rows start at 1 (the top visible row); with the indicator shown,
// column 0 is the indicator and the first visible column is 1. Hidden columns take no grid
// column. Frozen columns stay at the left; the others start at LeftCol.
//
// The grid owns its columns; it does not own its data source. Verbs (ClickCell, ClickTitle,
// DoubleClickCell, PressKey...) raise the events a person's actions raise, in the same
// order; they do nothing and return false when a person could not reach the grid.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid_columns.h"

namespace tk {

class DBGridPeer;

struct TGridCoord {
  int X = -1;
  int Y = -1;
  bool operator==(const TGridCoord&) const = default;
};

enum TDBGridOption : unsigned {
  dgEditing = 1,
  dgTitles = 2,
  dgIndicator = 4,
  dgColumnResize = 8,
  dgColLines = 16,
  dgRowLines = 32,
  dgTabs = 64,
  dgRowSelect = 128,
  dgAlwaysShowSelection = 256,
  dgConfirmDelete = 512,
  dgCancelOnExit = 1024,
  dgMultiSelect = 2048,
  // Clicks on a title raise OnTitleClick.
  dgTitleClick = 4096,
};
using TDBGridOptions = unsigned;

enum TGridDrawStateBits : unsigned {
  gdSelected = 1,    // the current cell
  gdFocused = 2,     // the current cell while the grid has the focus
  gdFixed = 4,       // title or indicator
  gdCurrentRow = 8,  // any cell of the current row
};
using TGridDrawState = unsigned;

enum TCheckStateEh { csNoCheckEh, csUncheckedEh, csCheckedEh };

// How one data cell is drawn. The grid fills it, then OnGetCellParams may change anything.
struct TCellParamsEh {
  int RecNo = 0;  // 1-based row of the data set
  TGridDrawState State = 0;
  TColor Background = clWindow;
  TFont Font;
  std::string Text;
  TAlignment Alignment = taLeftJustify;
  bool WordWrap = false;
  // Check-box columns: ticked or not, and whether the box can be used.
  TCheckStateEh CheckState = csNoCheckEh;
  bool CheckEnabled = true;
};

using TGetCellParamsEvent =
    std::function<void(TObject* Sender, TColumnEh* Column, TCellParamsEh& Params)>;
using TColumnEvent = std::function<void(TColumnEh* Column)>;

class TDBGridEh : public TCustomControl {
 public:
  explicit TDBGridEh(TComponent* AOwner);
  ~TDBGridEh() override;
  std::string ClassName() const override { return "TDBGridEh"; }

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  // The open data set behind the data source, or null.
  TDataSet* DataSet() const;

  TColumnsEh& Columns() { return columns_; }
  const TColumnsEh& Columns() const { return columns_; }
  // The first column bound to a field name (letter case ignored), or null.
  TColumnEh* FindColumnByField(std::string_view fieldName) const;

  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions options);
  bool HasOption(TDBGridOption option) const { return (options_ & option) != 0; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  // Visible columns, counted from the left, that do not scroll sideways; never below 0.
  int FrozenCols() const { return frozen_cols_; }
  void SetFrozenCols(int count);
  bool AutoFitColWidths() const { return auto_fit_; }
  void SetAutoFitColWidths(bool value);

  int DefaultRowHeight() const { return row_height_; }
  void SetDefaultRowHeight(int height);
  int TitleHeight() const { return title_height_; }
  void SetTitleHeight(int height);
  int IndicatorWidth() const { return HasOption(dgIndicator) ? indicator_width_ : 0; }
  // A new size keeps the current row on screen.
  void SetBounds(int left, int top, int width, int height) override;

  // Rows the grid shows: the data set's row count, 0 without an open data set.
  int RowCount() const;
  // The current row (1-based; 0 for none) and the current column's collection index
  // (-1 for none).
  int CurrentRecNo() const;
  int SelectedIndex() const;
  void SetSelectedIndex(int index);
  TField* SelectedField() const;
  // The 1-based row shown at the top, and how many of the scrolling (not frozen) shown
  // columns are scrolled out to the left.
  int TopRecNo() const { return top_ + 1; }
  int LeftCol() const { return left_col_; }
  // Data rows that fit in the client area, a partly shown last row included.
  int VisibleRowCount() const;
  // The columns as shown, left to right: frozen ones first, then from LeftCol on.
  std::vector<TColumnEh*> ShownColumns() const;
  // The width a column is drawn with (after fitting to the grid's width when asked).
  int DisplayWidth(const TColumnEh* column) const;

  // Hit testing and geometry in grid coordinates (see the top of this file).
  TGridCoord MouseCoord(int x, int y) const;
  TRect CellRect(int col, int row) const;
  // The column at a grid column, null for the indicator or nothing; the 1-based data row
  // at a grid row, 0 for the title or nothing.
  TColumnEh* ColumnAt(int gridCol) const;
  int RecNoAt(int gridRow) const;
  // Where a data row and column are shown now; {-1, -1} when they are not on screen.
  TGridCoord CoordOf(int recNo, const TColumnEh* column) const;
  // The last point the mouse was at over the grid.
  TPoint MousePos() const { return mouse_pos_; }

  // The full drawing parameters of one data cell (row 1-based, column by collection index).
  // What OnGetCellParams throws reaches the caller.
  TCellParamsEh CellParams(int recNo, int columnIndex);
  // What the current cell shows, labels and the drawing hook included.
  std::string CurrentCellText();

  // Redraw every cell (for handlers whose drawing depends on state of their own).
  void Invalidate();

  TGetCellParamsEvent OnGetCellParams;
  TColumnEvent OnTitleClick;
  TColumnEvent OnCellClick;

  // User verbs. Rows are 1-based data rows, columns collection indexes; a cell off screen
  // is scrolled into view first. A left press moves the current row and column to the
  // cell before OnMouseDown runs, so the list frame's selection sees the clicked row as
  // current; other buttons leave them, so the pop-up menu acts on the row already chosen.
  bool ClickCell(int recNo, int columnIndex, TShiftState shift = 0, TMouseButton button = mbLeft);
  bool RightClickCell(int recNo, int columnIndex, TShiftState shift = 0);
  bool DoubleClickCell(int recNo, int columnIndex, TShiftState shift = 0);
  bool ClickTitle(int columnIndex, TShiftState shift = 0);
  // A press and release at a point of the client area; a right button then opens the
  // pop-up menu (OnContextPopup first, as TControl::RightClick does).
  bool ClickAt(int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
  bool DoubleClickAt(int x, int y, TShiftState shift = 0);
  // Scrolls the view so that a row (and a column, when given) is on screen; the current
  // row stays where it is.
  bool ScrollTo(int recNo, int columnIndex = -1);
  // A person drags the title of a shown column onto the place of another column (by
  // collection indexes); with dgColumnResize columns may be moved as well as resized.
  // False when nothing moved.
  bool DragColumn(int columnIndex, int toIndex);
  // A person drags the right edge of a shown column's title to give it this width.
  bool ResizeColumn(int columnIndex, int width);

  // Called by the columns and the data link.
  void ColumnsChanged();
  void DataEvent(TDataEvent event);

 protected:
  void KeyDownDefault(Word& key, TShiftState shift) override;
  bool WantsKey(Word key, TShiftState shift) const override;

 private:
  class Link : public TDataLink {
   public:
    explicit Link(TDBGridEh* grid) : grid_(grid) {}
    void DataEvent(TDataEvent event) override { grid_->DataEvent(event); }

   private:
    TDBGridEh* grid_;
  };

  int TitlePitch() const;
  int RowPitch() const;
  int LinePixels() const { return HasOption(dgColLines) ? 1 : 0; }
  // Left edge of each shown column, in ShownColumns order.
  std::vector<int> ColumnLefts(const std::vector<TColumnEh*>& shown) const;
  void KeepCurrentVisible();
  void ScrollRowIntoView(int position);
  void ScrollColumnIntoView(int columnIndex);
  // The sequences of a press and a release at a point.
  void PressAt(int x, int y, TMouseButton button, TShiftState shift);
  void ReleaseAt(int x, int y, TMouseButton button, TShiftState shift);
  // After a right button's release: OnContextPopup, then the nearest pop-up menu up the
  // parents (TControl::RightClick would raise a second OnMouseDown).
  void OpenContextMenu(int x, int y);
  TPoint CellCenter(int recNo, int columnIndex);
  DBGridPeer* GridPeer() const;

  Link link_{this};
  TColumnsEh columns_{this};
  TDBGridOptions options_ = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                            dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit | dgTitleClick;
  bool read_only_ = false;
  int frozen_cols_ = 0;
  bool auto_fit_ = false;
  int row_height_ = 18;
  int title_height_ = 18;
  int indicator_width_ = 11;
  int selected_index_ = 0;
  int top_ = 0;
  int left_col_ = 0;
  TPoint mouse_pos_;
  TGridCoord pressed_ = {};
  bool dying_ = false;
};

}  // namespace tk
