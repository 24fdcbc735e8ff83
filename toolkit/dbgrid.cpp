/*
 * Lays out a data set's visible rows and a list of columns as a pixel grid, and turns mouse, key
 * and scroll actions into moves. Two offsets hold the view: top_ is the 0-based position of the
 * first row shown, left_col_ the number of unfrozen visible columns scrolled away. Cell geometry
 * is worked out from them on demand. The current row belongs to the data set: clicks and keys move
 * it there, and the news comes back through DataEvent, which adjusts top_ before telling the peer.
 * Work goes on without a peer, so calls to it are guarded.
 */
#include "toolkit/dbgrid.h"

#include <algorithm>

#include "toolkit/dbgrid_peer.h"
#include "toolkit/menus.h"

namespace tk {

namespace {

// Gives the shift-state bit of a button, which the mouse events combine with the keyboard state.
// An unlisted button adds no bit.
TShiftState ButtonBit(TMouseButton button) {
  switch (button) {
    case mbLeft:
      return ssLeft;
    case mbRight:
      return ssRight;
    case mbMiddle:
      return ssMiddle;
  }
  return 0;
}

}  // namespace

// ---- The grid -------------------------------------------------------------------------------

TDBGridEh::TDBGridEh(TComponent* AOwner) : TCustomControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 320, 120);
}

TDBGridEh::~TDBGridEh() {
  // Set before unlinking, so that a data or column notification arriving during destruction
  // returns at once instead of touching the view or the peer.
  dying_ = true;
  link_.SetDataSource(nullptr);
}

DBGridPeer* TDBGridEh::GridPeer() const {
  return dynamic_cast<DBGridPeer*>(Peer());
}

void TDBGridEh::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
}

// A closed data set is reported as null, so the rest of the grid needs one test for both "not
// connected" and "not open".
TDataSet* TDBGridEh::DataSet() const {
  TDataSet* ds = link_.DataSet();
  return ds && ds->Active() ? ds : nullptr;
}

// When several columns show the same field, the first in column order is returned.
TColumnEh* TDBGridEh::FindColumnByField(std::string_view fieldName) const {
  for (int i = 0; i < columns_.Count(); ++i) {
    if (kx::data::EqualsIgnoreCase(columns_[i]->FieldName(), fieldName)) return columns_[i];
  }
  return nullptr;
}

void TDBGridEh::SetOptions(TDBGridOptions options) {
  if (options_ == options) return;
  options_ = options;
  ColumnsChanged();
}

void TDBGridEh::SetReadOnly(bool value) {
  if (read_only_ == value) return;
  read_only_ = value;
  Changed(Aspect::ReadOnly);
}

void TDBGridEh::SetFrozenCols(int count) {
  // There is no upper limit here; ShownColumns caps the count at the number of visible columns.
  count = std::max(count, 0);
  if (frozen_cols_ == count) return;
  frozen_cols_ = count;
  ColumnsChanged();
}

void TDBGridEh::SetAutoFitColWidths(bool value) {
  if (auto_fit_ == value) return;
  auto_fit_ = value;
  ColumnsChanged();
}

void TDBGridEh::SetDefaultRowHeight(int height) {
  // At least one pixel is kept because RowPitch, which builds on this height, is used as a divisor
  // when rows are counted and hit-tested.
  height = std::max(height, 1);
  if (row_height_ == height) return;
  row_height_ = height;
  // The number of rows that fit has changed, so top_ is corrected before the peer is told to lay
  // out again.
  KeepCurrentVisible();
  ColumnsChanged();
}

void TDBGridEh::SetTitleHeight(int height) {
  height = std::max(height, 1);
  if (title_height_ == height) return;
  title_height_ = height;
  KeepCurrentVisible();
  ColumnsChanged();
}

void TDBGridEh::SetBounds(int left, int top, int width, int height) {
  TCustomControl::SetBounds(left, top, width, height);
  KeepCurrentVisible();
}

int TDBGridEh::RowCount() const {
  TDataSet* ds = DataSet();
  return ds ? ds->RecordCount() : 0;
}

int TDBGridEh::CurrentRecNo() const {
  TDataSet* ds = DataSet();
  return ds ? ds->RecNo() : 0;
}

int TDBGridEh::SelectedIndex() const {
  if (columns_.Count() == 0) return -1;
  // The stored index can be out of date after columns are removed, so it is clamped on reading: a
  // stored 4 with three columns left reads as 2.
  return std::clamp(selected_index_, 0, columns_.Count() - 1);
}

void TDBGridEh::SetSelectedIndex(int index) {
  // An index outside the columns is ignored, not clamped, and selecting the same column again does
  // not notify the peer.
  if (index < 0 || index >= columns_.Count() || index == selected_index_) return;
  selected_index_ = index;
  if (DBGridPeer* peer = GridPeer()) peer->CurrentChanged();
}

TField* TDBGridEh::SelectedField() const {
  TColumnEh* column = columns_.Items(SelectedIndex());
  return column ? column->Field() : nullptr;
}

int TDBGridEh::TitlePitch() const {
  return HasOption(dgTitles) ? title_height_ + (HasOption(dgRowLines) ? 1 : 0) : 0;
}

int TDBGridEh::RowPitch() const {
  return row_height_ + (HasOption(dgRowLines) ? 1 : 0);
}

// Rounds up, so a row cut off at the bottom counts as visible. With 100 pixels below the title and
// a pitch of 18 this gives (100 + 17) / 18 = 6, while ScrollRowIntoView counts only the 5 whole
// rows.
int TDBGridEh::VisibleRowCount() const {
  int space = ClientHeight() - TitlePitch();
  return space > 0 ? (space + RowPitch() - 1) / RowPitch() : 0;
}

// Gives the columns from left to right as laid out: the frozen ones first, then the others after
// the scrolled-away ones. With visible columns A to E, two frozen and left_col_ 1, the result is
// A, B, D, E. Columns beyond the right edge of the client area are still included.
std::vector<TColumnEh*> TDBGridEh::ShownColumns() const {
  std::vector<TColumnEh*> visible;
  for (int i = 0; i < columns_.Count(); ++i)
    if (columns_[i]->Visible()) visible.push_back(columns_[i]);
  size_t frozen = std::min(static_cast<size_t>(frozen_cols_), visible.size());
  // Limiting the skip to the unfrozen columns keeps the iterators below within range when
  // left_col_ is left over from a time with more columns.
  size_t skip = std::min(static_cast<size_t>(std::max(left_col_, 0)), visible.size() - frozen);
  std::vector<TColumnEh*> shown(visible.begin(), visible.begin() + static_cast<long>(frozen));
  shown.insert(shown.end(), visible.begin() + static_cast<long>(frozen + skip), visible.end());
  return shown;
}

int TDBGridEh::DisplayWidth(const TColumnEh* column) const {
  if (!auto_fit_ || !column->AutoFitColWidth() || !column->Visible()) return column->Width();
  // Fitting shares out the width left by the fixed columns in proportion to the widths.
  int fixed = IndicatorWidth() > 0 ? IndicatorWidth() + LinePixels() : 0;
  // The sums cover all visible columns, including those scrolled away, so a column keeps its width
  // while the grid scrolls sideways.
  int fitting = 0;
  for (int i = 0; i < columns_.Count(); ++i) {
    const TColumnEh* c = columns_[i];
    if (!c->Visible()) continue;
    fixed += LinePixels();
    if (c->AutoFitColWidth())
      fitting += c->Width();
    else
      fixed += c->Width();
  }
  int space = ClientWidth() - fixed;
  if (space <= 0 || fitting <= 0) return column->Width();
  // The product is formed in 64 bits to avoid overflow. A column of width 50, among fitting
  // columns totalling 200 with 400 pixels to share, gets 50 * 400 / 200 = 100.
  int width = static_cast<int>(static_cast<long long>(column->Width()) * space / fitting);
  // The limits are applied after sharing and the difference is not spread over other columns, so
  // the total can miss the client width. Where the two limits conflict, the maximum wins because
  // it comes last.
  if (column->MinWidth() > 0) width = std::max(width, column->MinWidth());
  if (column->MaxWidth() > 0) width = std::min(width, column->MaxWidth());
  return width;
}

std::vector<int> TDBGridEh::ColumnLefts(const std::vector<TColumnEh*>& shown) const {
  std::vector<int> lefts;
  int x = IndicatorWidth() > 0 ? IndicatorWidth() + LinePixels() : 0;
  for (const TColumnEh* column : shown) {
    lefts.push_back(x);
    x += DisplayWidth(column) + LinePixels();
  }
  return lefts;
}

// Converts a client point to grid coordinates, counting shown columns and rows from the top of the
// view. X and Y are found separately: a point below the last row still gets its column, with Y
// left at its default. The line after a cell counts as part of that cell, so there are no gaps
// between cells.
TGridCoord TDBGridEh::MouseCoord(int x, int y) const {
  TGridCoord coord;
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return coord;
  const int indicatorCols = IndicatorWidth() > 0 ? 1 : 0;
  if (indicatorCols && x < IndicatorWidth() + LinePixels()) {
    coord.X = 0;
  } else {
    std::vector<TColumnEh*> shown = ShownColumns();
    std::vector<int> lefts = ColumnLefts(shown);
    for (size_t i = 0; i < shown.size(); ++i) {
      if (x >= lefts[i] && x < lefts[i] + DisplayWidth(shown[i]) + LinePixels()) {
        coord.X = static_cast<int>(i) + indicatorCols;
        break;
      }
    }
  }
  const int titleRows = HasOption(dgTitles) ? 1 : 0;
  if (titleRows && y < TitlePitch()) {
    coord.Y = 0;
  } else {
    int r = (y - TitlePitch()) / RowPitch();
    if (top_ + r < RowCount()) coord.Y = r + titleRows;
  }
  return coord;
}

// Takes a column number as MouseCoord gives it. The indicator and numbers past the last shown
// column give null.
TColumnEh* TDBGridEh::ColumnAt(int gridCol) const {
  int index = gridCol - (IndicatorWidth() > 0 ? 1 : 0);
  std::vector<TColumnEh*> shown = ShownColumns();
  return index >= 0 && index < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(index)]
                                                              : nullptr;
}

// Turns a grid row into a 1-based record number, or 0 for the title and for places without a row.
// With titles on and top_ 10, grid row 1 is position 10, hence record 11.
int TDBGridEh::RecNoAt(int gridRow) const {
  int r = gridRow - (HasOption(dgTitles) ? 1 : 0);
  if (gridRow < 0 || r < 0) return 0;
  int position = top_ + r;
  return position < RowCount() ? position + 1 : 0;
}

// The rectangle leaves out the grid lines, unlike the hit areas of MouseCoord. A column that is
// not shown gives an empty rectangle, but the row is not checked against the number of records.
TRect TDBGridEh::CellRect(int col, int row) const {
  const int indicatorCols = IndicatorWidth() > 0 ? 1 : 0;
  const int titleRows = HasOption(dgTitles) ? 1 : 0;
  TRect rect;
  if (col < 0 || row < 0) return {};
  if (col < indicatorCols) {
    rect.Left = 0;
    rect.Right = IndicatorWidth();
  } else {
    std::vector<TColumnEh*> shown = ShownColumns();
    size_t index = static_cast<size_t>(col - indicatorCols);
    if (index >= shown.size()) return {};
    rect.Left = ColumnLefts(shown)[index];
    rect.Right = rect.Left + DisplayWidth(shown[index]);
  }
  if (row < titleRows) {
    rect.Top = 0;
    rect.Bottom = title_height_;
  } else {
    rect.Top = TitlePitch() + (row - titleRows) * RowPitch();
    rect.Bottom = rect.Top + row_height_;
  }
  return rect;
}

// The inverse of RecNoAt and ColumnAt, for a cell in the current view. A row outside the view, or
// a column that is hidden or scrolled away, gives the default coordinate.
TGridCoord TDBGridEh::CoordOf(int recNo, const TColumnEh* column) const {
  int r = recNo - 1 - top_;
  if (recNo < 1 || recNo > RowCount() || r < 0 || r >= VisibleRowCount()) return {};
  std::vector<TColumnEh*> shown = ShownColumns();
  auto it = std::find(shown.begin(), shown.end(), column);
  if (it == shown.end()) return {};
  return {static_cast<int>(it - shown.begin()) + (IndicatorWidth() > 0 ? 1 : 0),
          r + (HasOption(dgTitles) ? 1 : 0)};
}

// Gathers the look and content of one cell. Here columnIndex counts all columns, hidden ones
// included, and is not a grid column. For a cell that does not exist, the result holds just the
// grid's font and color, and OnGetCellParams is not called.
TCellParamsEh TDBGridEh::CellParams(int recNo, int columnIndex) {
  TCellParamsEh params;
  params.RecNo = recNo;
  params.Font = Font();
  params.Background = Color();
  TColumnEh* column = columns_.Items(columnIndex);
  if (!column || recNo < 1 || recNo > RowCount()) return params;
  const int position = recNo - 1;
  params.Alignment = column->Alignment();
  params.WordWrap = column->WordWrap();
  if (recNo == CurrentRecNo()) {
    params.State |= gdCurrentRow;
    if (columnIndex == SelectedIndex()) params.State |= gdSelected;
    if ((params.State & gdSelected) && Focused()) params.State |= gdFocused;
  }
  // With dgRowSelect the whole current row is highlighted, otherwise just the selected cell.
  if ((params.State & gdSelected) || (HasOption(dgRowSelect) && (params.State & gdCurrentRow))) {
    params.Background = clHighlight;
    params.Font.SetColor(clHighlightText);
  }
  if (column->Checkboxes()) {
    TField* field = column->Field();
    bool ticked = field && field->ValueAt(position).AsBool();
    params.CheckState = ticked ? csCheckedEh : csUncheckedEh;
  } else {
    params.Text = column->DisplayTextAt(position);
  }
  // Called last, so the handler sees the finished values, highlight included, and can override
  // them.
  if (OnGetCellParams) OnGetCellParams(this, column, params);
  return params;
}

std::string TDBGridEh::CurrentCellText() {
  int recNo = CurrentRecNo();
  if (recNo < 1 || SelectedIndex() < 0) return {};
  // Taken through CellParams, so the text includes what an OnGetCellParams handler made of it. A
  // checkbox column puts no cell text there beforehand.
  return CellParams(recNo, SelectedIndex()).Text;
}

void TDBGridEh::Invalidate() {
  if (DBGridPeer* peer = GridPeer()) peer->CellsChanged();
}

void TDBGridEh::ColumnsChanged() {
  if (dying_) return;
  if (columns_.Count() > 0) selected_index_ = std::clamp(selected_index_, 0, columns_.Count() - 1);
  if (DBGridPeer* peer = GridPeer()) peer->ColumnsChanged();
}

void TDBGridEh::DataEvent(TDataEvent event) {
  if (dying_) return;
  // Rows may have gone, so top_ is brought back within them: with top_ 40 and 10 rows left it
  // becomes 9, and KeepCurrentVisible then corrects it further if needed. A mere scroll leaves the
  // row count alone and skips this.
  if (event != TDataEvent::Scrolled) top_ = std::clamp(top_, 0, std::max(RowCount() - 1, 0));
  KeepCurrentVisible();
  DBGridPeer* peer = GridPeer();
  if (!peer) return;
  if (event == TDataEvent::Scrolled)
    peer->CurrentChanged();
  else
    peer->RowsChanged();
}

// Moves top_ no further than needed. With room for 5 whole rows and top_ 0, position 7 gives top_
// 3, so rows 3 to 7 show with the target last. Counting at least one row keeps the target at the
// top when not even one fits.
void TDBGridEh::ScrollRowIntoView(int position) {
  if (position < 0) return;
  int space = ClientHeight() - TitlePitch();
  int full = std::max(1, space / RowPitch());
  if (position < top_)
    top_ = position;
  else if (position >= top_ + full)
    top_ = position - full + 1;
}

void TDBGridEh::KeepCurrentVisible() {
  int recNo = CurrentRecNo();
  if (recNo < 1) {
    top_ = 0;
    return;
  }
  ScrollRowIntoView(recNo - 1);
}

void TDBGridEh::ScrollColumnIntoView(int columnIndex) {
  TColumnEh* column = columns_.Items(columnIndex);
  if (!column || !column->Visible()) return;
  std::vector<TColumnEh*> scrolling;
  int frozenShown = 0;
  for (int i = 0; i < columns_.Count(); ++i) {
    if (!columns_[i]->Visible()) continue;
    if (frozenShown < frozen_cols_) {
      // A frozen column does not scroll, so there is nothing to do.
      if (columns_[i] == column) return;
      ++frozenShown;
    } else {
      scrolling.push_back(columns_[i]);
    }
  }
  // The column's place among the unfrozen ones, in the same unit as left_col_; setting left_col_
  // to k makes it the first column after the frozen ones.
  int k =
      static_cast<int>(std::find(scrolling.begin(), scrolling.end(), column) - scrolling.begin());
  if (k < left_col_) {
    left_col_ = k;
    return;
  }
  // Measured anew after each step, since raising left_col_ shifts the column left. The loop stops
  // at k, which keeps the column in the shown list and leaves one that is too wide starting right
  // after the frozen columns.
  auto rightEdge = [&] {
    std::vector<TColumnEh*> shown = ShownColumns();
    size_t at = static_cast<size_t>(std::find(shown.begin(), shown.end(), column) - shown.begin());
    return ColumnLefts(shown)[at] + DisplayWidth(column);
  };
  while (left_col_ < k && rightEdge() > ClientWidth()) ++left_col_;
}

// Scrolls the cell into view before measuring, because CoordOf finds only cells in the current
// view. The callers have already checked that the record exists and the column is visible.
TPoint TDBGridEh::CellCenter(int recNo, int columnIndex) {
  ScrollRowIntoView(recNo - 1);
  ScrollColumnIntoView(columnIndex);
  TGridCoord coord = CoordOf(recNo, columns_.Items(columnIndex));
  TRect rect = CellRect(coord.X, coord.Y);
  return {(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
}

void TDBGridEh::PressAt(int x, int y, TMouseButton button, TShiftState shift) {
  mouse_pos_ = {x, y};
  // Remembered so that ReleaseAt can tell a click from a press that ended on another cell.
  pressed_ = MouseCoord(x, y);
  if (button == mbLeft) {
    if (CanFocus() && !Focused()) SetFocus();
    // Row and column are both looked up before either selection changes, because moving to the
    // record can scroll the rows and change what lies under the point.
    int recNo = RecNoAt(pressed_.Y);
    TColumnEh* column = ColumnAt(pressed_.X);
    if (recNo > 0 && column) {
      SetSelectedIndex(column->Index());
      if (TDataSet* ds = DataSet()) ds->SetRecNo(recNo);
    }
  }
  // Raised after the move, so a handler already finds the clicked row current. Other buttons leave
  // the current row and selected column alone.
  if (OnMouseDown) OnMouseDown(this, button, shift | ButtonBit(button), x, y);
}

void TDBGridEh::ReleaseAt(int x, int y, TMouseButton button, TShiftState shift) {
  mouse_pos_ = {x, y};
  TGridCoord coord = MouseCoord(x, y);
  TGridCoord pressed = pressed_;
  // Cleared before handlers run, so the finished press cannot be matched with a later release.
  pressed_ = {};
  if (OnMouseUp) OnMouseUp(this, button, shift | ButtonBit(button), x, y);
  // Just a left release on the cell where the press began counts as a click; OnMouseUp has been
  // raised either way.
  if (button != mbLeft || !(coord == pressed)) return;
  TColumnEh* column = ColumnAt(coord.X);
  if (!column) return;
  if (HasOption(dgTitles) && coord.Y == 0) {
    if (HasOption(dgTitleClick) && OnTitleClick) OnTitleClick(column);
  } else if (RecNoAt(coord.Y) > 0 && OnCellClick) {
    OnCellClick(column);
  }
}

void TDBGridEh::OpenContextMenu(int x, int y) {
  bool handled = false;
  if (OnContextPopup) OnContextPopup(this, TPoint{x, y}, handled);
  if (handled) return;
  // Starts at the grid and goes up through its parents. A menu with AutoPopup off does not end the
  // search, so a parent's menu can still open.
  for (TControl* c = this; c; c = c->Parent()) {
    if (TPopupMenu* menu = c->PopupMenu(); menu && menu->AutoPopup()) {
      TPoint at = ClientToScreen({x, y});
      menu->SetPopupComponent(this);
      menu->Popup(at.X, at.Y);
      return;
    }
  }
}

bool TDBGridEh::ClickAt(int x, int y, TMouseButton button, TShiftState shift) {
  return UserVerb([&] {
    PressAt(x, y, button, shift);
    ReleaseAt(x, y, button, shift);
    if (button == mbRight) OpenContextMenu(x, y);
  });
}

bool TDBGridEh::DoubleClickAt(int x, int y, TShiftState shift) {
  return UserVerb([&] {
    PressAt(x, y, mbLeft, shift);
    ReleaseAt(x, y, mbLeft, shift);
    // The second press of a double click raises OnDblClick and no second OnMouseDown, so
    // the list frame's selection sees one press, not two.
    mouse_pos_ = {x, y};
    // The first click has been played in full by now, including OnCellClick or OnTitleClick. The
    // closing OnMouseUp is raised directly rather than through ReleaseAt, so those click events do
    // not come twice.
    if (OnDblClick) OnDblClick(this);
    if (OnMouseUp) OnMouseUp(this, mbLeft, shift | ssLeft, x, y);
  });
}

// Clicks a cell by record number and column index, scrolling it into view first. False, with
// nothing scrolled, when the record does not exist or the column is missing or hidden.
bool TDBGridEh::ClickCell(int recNo, int columnIndex, TShiftState shift, TMouseButton button) {
  TColumnEh* column = columns_.Items(columnIndex);
  if (!column || !column->Visible() || recNo < 1 || recNo > RowCount() || !Reachable())
    return false;
  TPoint p = CellCenter(recNo, columnIndex);
  return ClickAt(p.X, p.Y, button, shift);
}

bool TDBGridEh::RightClickCell(int recNo, int columnIndex, TShiftState shift) {
  return ClickCell(recNo, columnIndex, shift, mbRight);
}

bool TDBGridEh::DoubleClickCell(int recNo, int columnIndex, TShiftState shift) {
  TColumnEh* column = columns_.Items(columnIndex);
  if (!column || !column->Visible() || recNo < 1 || recNo > RowCount() || !Reachable())
    return false;
  TPoint p = CellCenter(recNo, columnIndex);
  return DoubleClickAt(p.X, p.Y, shift);
}

bool TDBGridEh::ClickTitle(int columnIndex, TShiftState shift) {
  TColumnEh* column = columns_.Items(columnIndex);
  if (!column || !column->Visible() || !HasOption(dgTitles) || !Reachable()) return false;
  // Sideways scrolling is enough, since the title row stays put while records scroll.
  ScrollColumnIntoView(columnIndex);
  std::vector<TColumnEh*> shown = ShownColumns();
  int gridCol = static_cast<int>(std::find(shown.begin(), shown.end(), column) - shown.begin()) +
                (IndicatorWidth() > 0 ? 1 : 0);
  TRect rect = CellRect(gridCol, 0);
  return ClickAt((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2, mbLeft, shift);
}

// Moves a column as dragging its title would, so it needs both titles and dgColumnResize. Both
// indexes count hidden columns too, and dropping a column on its own place gives false.
bool TDBGridEh::DragColumn(int columnIndex, int toIndex) {
  TColumnEh* column = columns_.Items(columnIndex);
  if (!column || !column->Visible() || columns_.Items(toIndex) == nullptr ||
      columnIndex == toIndex || !HasOption(dgTitles) || !HasOption(dgColumnResize))
    return false;
  return UserVerb([&] { column->SetIndex(toIndex); });
}

bool TDBGridEh::ResizeColumn(int columnIndex, int width) {
  TColumnEh* column = columns_.Items(columnIndex);
  if (!column || !column->Visible() || width <= 0 || !HasOption(dgTitles) ||
      !HasOption(dgColumnResize))
    return false;
  return UserVerb([&] { column->SetWidth(width); });
}

// Moves the view and leaves the current record where it is. A negative columnIndex means rows
// only, and a hidden or unknown column is passed over without failing.
bool TDBGridEh::ScrollTo(int recNo, int columnIndex) {
  if (recNo < 1 || recNo > RowCount()) return false;
  return UserVerb([&] {
    ScrollRowIntoView(recNo - 1);
    if (columnIndex >= 0) ScrollColumnIntoView(columnIndex);
  });
}

bool TDBGridEh::WantsKey(Word key, TShiftState /*shift*/) const {
  switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      return true;
    case VK_TAB:
      // Tab is claimed for moving between columns just when dgTabs is on.
      return HasOption(dgTabs);
    default:
      return false;
  }
}

void TDBGridEh::KeyDownDefault(Word& key, TShiftState shift) {
  TDataSet* ds = DataSet();
  // A page is the number of whole rows that fit, and at least one, so the paging keys still move
  // in a very low grid.
  int page = std::max(1, (ClientHeight() - TitlePitch()) / RowPitch());
  // Steps through visible columns and stops at either end. With columns 0, 2 and 3 visible and 2
  // selected, a step of 1 selects 3. If the selected column is hidden, counting starts from the
  // first visible one.
  auto moveColumn = [&](int step) {
    std::vector<int> visible;
    for (int i = 0; i < columns_.Count(); ++i)
      if (columns_[i]->Visible()) visible.push_back(i);
    if (visible.empty()) return;
    auto it = std::find(visible.begin(), visible.end(), SelectedIndex());
    int at = it == visible.end() ? 0 : static_cast<int>(it - visible.begin());
    at = std::clamp(at + step, 0, static_cast<int>(visible.size()) - 1);
    SetSelectedIndex(visible[static_cast<size_t>(at)]);
    ScrollColumnIntoView(SelectedIndex());
  };
  const bool ctrl = (shift & ssCtrl) != 0;
  switch (key) {
    case VK_UP:
      // Row keys just move the data set; the view follows when its event reaches DataEvent.
      if (ds) ds->Prior();
      break;
    case VK_DOWN:
      if (ds) ds->Next();
      break;
    case VK_PRIOR:
      if (ds) ds->MoveBy(-page);
      break;
    case VK_NEXT:
      if (ds) ds->MoveBy(page);
      break;
    case VK_HOME:
      if (ctrl) {
        if (ds) ds->First();
      } else
        moveColumn(-columns_.Count());
      break;
    case VK_END:
      if (ctrl) {
        if (ds) ds->Last();
      } else
        moveColumn(columns_.Count());
      break;
    case VK_LEFT:
      moveColumn(-1);
      break;
    case VK_RIGHT:
      moveColumn(1);
      break;
    case VK_TAB:
      if (HasOption(dgTabs)) moveColumn((shift & ssShift) ? -1 : 1);
      break;
    default:
      break;
  }
}

}  // namespace tk
