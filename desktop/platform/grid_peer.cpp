// The data grid on screen: a QTableView over GridModel, drawn cell by cell from the grid's
// drawing parameters (background, text colour, bold, alignment, word wrap, 13 x 13 check
// boxes), with title sort markers, frozen columns that stay at the left, the row indicator,
// and a person's clicks, double clicks, title clicks and keys passed to the grid's verbs.
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include "desktop/platform/convert.h"
#include "desktop/platform/grid_model.h"
#include "desktop/platform/peers.h"
#include "desktop/platform/qt_platform.h"
#include "toolkit/dbgrid_peer.h"

namespace kx::desktop {

namespace {

// The box is drawn at a fixed 13 pixels and shrinks only when the cell is smaller.
constexpr int kCheckBoxSize = 13;
constexpr int kTextMargin = 2;

// One instance paints the cells of both views. It draws from the model's Params() alone and never
// calls the base class's paint(), so a look set through Qt's own selection or item roles has no
// effect here.
class GridDelegate : public QStyledItemDelegate {
 public:
  explicit GridDelegate(GridModel& model) : model_(model) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The model keeps the parameters of one cell only, so no other cell should be asked for while
    // `p` is in use.
    const tk::TCellParamsEh& p = model_.Params(index.row(), index.column());
    const QRect cell = option.rect;
    painter->save();
    painter->fillRect(cell, ToQColor(p.Background));
    // A check state takes precedence over text: a cell that has one draws no text even when p.Text
    // is filled.
    if (p.CheckState != tk::csNoCheckEh) {
      // Centred; a cell smaller than the box gives the box its own edges.
      const int w = std::min(kCheckBoxSize, cell.width()),
                h = std::min(kCheckBoxSize, cell.height());
      QStyleOptionButton box;
      // The spare space is halved in whole pixels: in a cell of 60 x 20 the box starts (60 - 13) /
      // 2 = 23 pixels from the left and (20 - 13) / 2 = 3 from the top.
      box.rect =
          QRect(cell.left() + (cell.width() - w) / 2, cell.top() + (cell.height() - h) / 2, w, h);
      box.state = (p.CheckState == tk::csCheckedEh ? QStyle::State_On : QStyle::State_Off);
      if (p.CheckEnabled) box.state |= QStyle::State_Enabled;
      QStyle* style = option.widget ? option.widget->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
    } else if (!p.Text.empty()) {
      painter->setFont(ToQFont(p.Font));
      painter->setPen(ToQColor(p.Font.Color()));
      const QRect area = cell.adjusted(kTextMargin, 0, -kTextMargin, 0);
      int flags = static_cast<int>(ToQAlignment(p.Alignment) | Qt::AlignVCenter);
      flags |= p.WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
      // Wrapped text can be taller than its row; the clip keeps it from running over the
      // neighbouring cells.
      painter->setClipRect(cell);
      const QString text = ToQ(p.Text);
      painter->drawText(
          area, flags,
          p.WordWrap ? text : FittedCellText(text, painter->fontMetrics(), area.width()));
    }
    const tk::TDBGridEh& grid = model_.Grid();
    // The lines and the focus frame are drawn last, over background and text, and without the
    // text's clip. restore() then gives the next cell the painter as it was.
    painter->setClipping(false);
    painter->setPen(QColor(208, 208, 208));
    // QRect's right edge is its last pixel inside, so the line belongs to this cell: at x = 10
    // with a width of 50 it is drawn at x = 59.
    if (grid.HasOption(tk::dgColLines)) painter->drawLine(cell.topRight(), cell.bottomRight());
    if (grid.HasOption(tk::dgRowLines)) painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    if (p.State & tk::gdFocused) {
      QPen pen(QColor(0, 0, 0));
      pen.setStyle(Qt::DotLine);
      painter->setPen(pen);
      // An outline drawn with a one-pixel pen covers one pixel more than the rectangle's size, so
      // one is taken off to keep the frame inside the cell.
      painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }

 private:
  GridModel& model_;
};

// Both views go through the same set-up because they must line up row by row. Qt's grid lines,
// selection and editors are off, as the delegate draws the lines and the grid handles the clicks.
void SetUpView(QTableView& view, GridModel& model, GridDelegate& delegate) {
  view.setModel(&model);
  view.setItemDelegate(&delegate);
  view.setShowGrid(false);
  view.setSelectionMode(QAbstractItemView::NoSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setWordWrap(false);
  view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // In this mode a scroll bar's value counts rows. The two views exchange these values directly,
  // so they must share the mode.
  view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  view.setCornerButtonEnabled(false);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view.horizontalHeader()->setHighlightSections(false);
  view.horizontalHeader()->setSectionsClickable(true);
  view.horizontalHeader()->setSortIndicatorShown(false);
}

// Changes travel two ways. The grid's notifications (RowsChanged, CellsChanged, CurrentChanged,
// ColumnsChanged) refresh the model and the views; header signals and mouse events call the grid.
// While applying_ is set, ColumnResized and ColumnMoved ignore the header signals that the peer's
// own changes set off.
class GridPeer : public Peer<tk::DBGridPeer> {
 public:
  GridPeer(QtPlatform& platform, tk::TDBGridEh& grid)
      : Peer(platform, grid), model_(grid), delegate_(model_) {
    view_ = new QTableView;
    SetUpView(*view_, model_, delegate_);
    // The frozen columns are a second table laid over the left of the first. As a child of view_
    // it moves with it and is deleted with it.
    frozen_ = new QTableView(view_);
    SetUpView(*frozen_, model_, delegate_);
    frozen_->setFrameShape(QFrame::NoFrame);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->verticalHeader()->hide();
    frozen_->hide();
    SetWidget(view_);
    view_->viewport()->stackUnder(frozen_);

    // Each view follows the other's scrolling. The pair of connections does not loop, since a
    // scroll bar emits valueChanged only when its value really changes.
    QObject::connect(view_->verticalScrollBar(), &QScrollBar::valueChanged,
                     frozen_->verticalScrollBar(), &QScrollBar::setValue);
    QObject::connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged,
                     view_->verticalScrollBar(), &QScrollBar::setValue);
    for (QTableView* v : {view_, frozen_}) {
      QObject::connect(v->horizontalHeader(), &QHeaderView::sectionClicked, Context(),
                       [this](int section) { TitleClicked(section); });
      QObject::connect(v->horizontalHeader(), &QHeaderView::sectionResized, Context(),
                       [this](int section, int, int size) { ColumnResized(section, size); });
    }
    QObject::connect(view_->horizontalHeader(), &QHeaderView::sectionMoved, Context(),
                     [this](int section, int from, int to) { ColumnMoved(section, from, to); });
  }

  ~GridPeer() override {
    // The views outlive this peer until Qt deletes them; they must not reach the model.
    for (QTableView* v : {view_, frozen_}) {
      // This has to happen in the destructor's body: model_ and delegate_ are members and are
      // destroyed right after it, while the views still exist.
      v->setItemDelegate(nullptr);
      v->setModel(nullptr);
    }
  }

  void RowsChanged() override {
    // The earlier value is put back rather than false, so a call made while applying_ is already
    // set does not clear it for the caller.
    const bool was = applying_;
    applying_ = true;
    // Reload comes first: ApplyColumns goes by the model's columns and ApplyCurrent by its row
    // count.
    model_.Reload();
    ApplyColumns();
    ApplyCurrent();
    applying_ = was;
  }
  void CellsChanged() override {
    model_.Redraw();
    view_->viewport()->update();
    frozen_->viewport()->update();
  }
  void CurrentChanged() override {
    const bool was = applying_;
    applying_ = true;
    ApplyCurrent();
    applying_ = was;
  }
  void ColumnsChanged() override { RowsChanged(); }

  GridModel& Model() { return model_; }

 protected:
  // The cast holds because the constructor accepts nothing but a TDBGridEh.
  tk::TDBGridEh& Grid() const { return static_cast<tk::TDBGridEh&>(Control()); }
  bool FocusOnClick() const override { return true; }

  void PullOwn() override { RowsChanged(); }

  void Apply(tk::Aspect aspect) override {
    WidgetPeer::Apply(aspect);
    // The font decides the row and title heights, the bounds decide how tall the frozen view is,
    // and a focus change only needs the cells drawn again.
    if (aspect == tk::Aspect::Font) ApplyColumns();
    if (aspect == tk::Aspect::Bounds) PlaceFrozen();
    if (aspect == tk::Aspect::Focus) CellsChanged();
  }
  void ApplyColor() override { Paint(*view_, QPalette::Base, QPalette::Text, false); }

  // Row height and title height: the grid's, or the font's when that needs more.
  void ApplyColumns() {
    tk::TDBGridEh& grid = Grid();
    const QFontMetrics fm(ToQFont(grid.Font()));
    // With a font 17 pixels high and a grid row height of 16, rows become max(16, 17 + 2) = 19
    // pixels.
    const int row = std::max(grid.DefaultRowHeight(), fm.height() + 2);
    const int title = std::max(grid.TitleHeight(), fm.height() + 4);
    for (QTableView* v : {view_, frozen_}) {
      v->setFont(ToQFont(grid.Font()));
      v->verticalHeader()->setDefaultSectionSize(row);
      v->verticalHeader()->setMinimumSectionSize(1);
      v->horizontalHeader()->setFixedHeight(title);
      v->horizontalHeader()->setVisible(grid.HasOption(tk::dgTitles));
    }
    view_->verticalHeader()->setVisible(grid.HasOption(tk::dgIndicator));
    view_->verticalHeader()->setFixedWidth(std::max(grid.IndicatorWidth(), 14));
    int marked = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    frozen_count_ = 0;
    const int frozen = grid.FrozenCols();
    for (int c = 0; c < model_.columnCount(); ++c) {
      tk::TColumnEh* column = model_.Column(c);
      const int width = grid.DisplayWidth(column);
      view_->setColumnWidth(c, width);
      frozen_->setColumnWidth(c, width);
      // The frozen view holds all the columns and hides those past the frozen ones, so a section
      // number means the same column in both views.
      frozen_->setColumnHidden(c, c >= frozen);
      // Counts the columns really there: FrozenCols of 3 with two view columns gives 2, which
      // keeps PlaceFrozen within the view.
      if (c < frozen) ++frozen_count_;
      // A Qt header shows one sort indicator, so the first marked column wins. Any marker other
      // than smUpEh counts as descending.
      if (marked < 0 && column->Title().SortMarker() != tk::smNoneEh) {
        marked = c;
        order =
            column->Title().SortMarker() == tk::smUpEh ? Qt::AscendingOrder : Qt::DescendingOrder;
      }
    }
    for (QTableView* v : {view_, frozen_}) {
      v->horizontalHeader()->setSortIndicatorShown(marked >= 0);
      if (marked >= 0) v->horizontalHeader()->setSortIndicator(marked, order);
      v->horizontalHeader()->setSectionResizeMode(
          grid.HasOption(tk::dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
    view_->horizontalHeader()->setSectionsMovable(grid.HasOption(tk::dgColumnResize));
    PlaceFrozen();
  }

  // Fits the frozen view over the main one. With a frame of 1, an indicator of 14 and frozen
  // columns of 80 and 120, it starts at x = 15 and is 200 wide; its height takes in the titles as
  // well as the rows.
  void PlaceFrozen() {
    if (frozen_count_ == 0) {
      frozen_->hide();
      return;
    }
    int width = 0;
    for (int c = 0; c < frozen_count_; ++c) width += view_->columnWidth(c);
    const int left = view_->frameWidth() +
                     (view_->verticalHeader()->isVisible() ? view_->verticalHeader()->width() : 0);
    frozen_->setGeometry(left, view_->frameWidth(), width,
                         view_->viewport()->height() + view_->horizontalHeader()->height());
    frozen_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value());
    frozen_->show();
  }

  void ApplyCurrent() {
    const int rec = Grid().CurrentRecNo();
    // When the selected column is not among the view columns, ViewColumn gives -1 and the first
    // one is used.
    const int column = std::max(0, model_.ViewColumn(Grid().SelectedIndex()));
    // Record numbers start at 1 and model rows at 0. A number outside the rows, as in an empty
    // grid, leaves the view's current cell alone.
    if (rec >= 1 && rec <= model_.rowCount()) {
      const QModelIndex index = model_.index(rec - 1, column);
      view_->setCurrentIndex(index);
      view_->scrollTo(index);
    }
    // Has the row indicator drawn again for the new current record.
    model_.headerDataChanged(Qt::Vertical, 0, std::max(0, model_.rowCount() - 1));
    CellsChanged();
  }

  void TitleClicked(int section) {
    const int index = model_.ColumnIndex(section);
    if (index >= 0) Grid().ClickTitle(index, ShiftFromQt(QApplication::keyboardModifiers()));
  }

  void ColumnResized(int section, int size) {
    if (applying_) return;
    if (tk::TColumnEh* column = model_.Column(section)) {
      // Setting the width on both views makes their headers report a resize again; the flag makes
      // those calls return at once.
      applying_ = true;
      column->SetWidth(size);
      view_->setColumnWidth(section, size);
      frozen_->setColumnWidth(section, size);
      applying_ = false;
      PlaceFrozen();
    }
  }

  // A title dragged to another place: the header's own move is taken back and the grid's
  // columns move instead, so the view keeps showing the columns in collection order.
  void ColumnMoved(int section, int from, int to) {
    if (applying_) return;
    applying_ = true;
    // For a title dragged from 1 to 3 this moves position 3 back to 1. Positions and section
    // numbers then agree again, so `to` can be looked up below as a view column.
    view_->horizontalHeader()->moveSection(to, from);
    applying_ = false;
    const int column = model_.ColumnIndex(section);
    const int target = model_.ColumnIndex(to);
    if (column >= 0 && target >= 0) Grid().DragColumn(column, target);
  }

  // A cell under a viewport point of either view.
  bool CellAt(QWidget& target, QPoint at, int& rec, int& column) const {
    const QTableView* v = &target == frozen_->viewport() ? frozen_
                          : &target == view_->viewport() ? view_
                                                         : nullptr;
    if (v == nullptr) return false;
    const QModelIndex index = v->indexAt(at);
    if (!index.isValid()) return false;
    rec = index.row() + 1;
    column = model_.ColumnIndex(index.column());
    return column >= 0;
  }

  bool IsViewport(const QWidget& target) const {
    return &target == view_->viewport() || &target == frozen_->viewport();
  }

  bool MousePressed(QMouseEvent& event, QWidget& target) override {
    if (!IsViewport(target)) return false;
    int rec = 0, column = -1;
    const tk::TShiftState shift = ShiftFromQt(event.modifiers());
    if (!CellAt(target, event.position().toPoint(), rec, column)) {
      // A press on the empty area beside or below the cells is handled as for an ordinary control.
      WidgetPeer::MousePressed(event, target);
      return true;
    }
    if (event.button() == Qt::LeftButton)
      Grid().ClickCell(rec, column, shift);
    else if (event.button() == Qt::RightButton)
      Grid().RightClickCell(rec, column, shift);
    return true;
  }
  bool MouseReleased(QMouseEvent& event, QWidget& target) override {
    if (!IsViewport(target)) return false;
    int rec = 0, column = -1;
    // Over a cell the press has already gone to RightClickCell, so the release raises the
    // control's right click only outside the cells.
    if (event.button() == Qt::RightButton &&
        !CellAt(target, event.position().toPoint(), rec, column)) {
      const QPoint at = event.position().toPoint();
      Control().RightClick(at.x(), at.y());
    }
    return true;
  }
  bool MouseDoubleClicked(QMouseEvent& event, QWidget& target) override {
    if (!IsViewport(target)) return false;
    int rec = 0, column = -1;
    if (event.button() == Qt::LeftButton && CellAt(target, event.position().toPoint(), rec, column))
      Grid().DoubleClickCell(rec, column, ShiftFromQt(event.modifiers()));
    return true;
  }

  // Must stay declared before delegate_, which is constructed with a reference to it.
  GridModel model_;
  GridDelegate delegate_;
  QTableView* view_ = nullptr;
  QTableView* frozen_ = nullptr;
  // Set by ApplyColumns and read by PlaceFrozen, which hides the frozen view when it is 0.
  int frozen_count_ = 0;
};

}  // namespace

// Gives null for a control that is not a data grid.
std::unique_ptr<tk::ControlPeer> MakeGridPeer(QtPlatform& platform, tk::TControl& control) {
  if (auto* grid = dynamic_cast<tk::TDBGridEh*>(&control))
    return std::make_unique<GridPeer>(platform, *grid);
  return nullptr;
}

}  // namespace kx::desktop
