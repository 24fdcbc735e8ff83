// The data grid on screen: cells drawn from the grid's parameters, check boxes, sort
// markers, frozen columns, the row indicator, and clicks and keys back to the grid.
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <memory>

#include "desktop/platform/grid_model.h"
#include "desktop/tests/qt_test_env.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid.h"
#include "toolkit/menus.h"

namespace kx::desktop::testing {
namespace {

using kx::data::FieldDef;
using kx::data::FieldType;
using kx::data::Variant;

// Builds predictable rows counted from 1, so tests can work out any cell. Row 2 is 2, HG1002,
// 1353, true: odd rows get 1351, even rows 1353, and row 2 is the one ticked.
std::shared_ptr<kx::data::RecordSet> Contracts(int rows) {
  auto rs = std::make_shared<kx::data::RecordSet>();
  rs->AddField(FieldDef{"L_BH", FieldType::Integer});
  rs->AddField(FieldDef{"VC_XMBH", FieldType::Text});
  rs->AddField(FieldDef{"L_YWLB", FieldType::Integer});
  rs->AddField(FieldDef{"B_SEL", FieldType::Boolean});
  for (int i = 1; i <= rows; ++i)
    rs->AddRow({Variant(int64_t{i}), Variant("HG" + std::to_string(1000 + i)),
                Variant(int64_t{i % 2 ? 1351 : 1353}), Variant(i == 2)});
  return rs;
}

// A form with a grid over a contract data set: number, contract text, coded direction and a
// check-box column.
class GridForm : public QtTest {
 protected:
  // Data runs from the record set through the data set and the data source to the grid, and from
  // there to the Qt model the tests read. The form is not shown here, so a test can set hooks and
  // options first.
  explicit GridForm(int rows = 5) {
    form = MakeForm(500, 300);
    data = new tk::TADODataSet(form.get());
    data->SetRecordset(Contracts(rows));
    source = new tk::TDataSource(form.get());
    source->SetDataSet(data);
    grid = new tk::TDBGridEh(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(tk::alClient);
    grid->SetDataSource(source);
    AddColumn("L_BH", "序号", 50);
    AddColumn("VC_XMBH", "合同编号", 120);
    tk::TColumnEh* direction = AddColumn("L_YWLB", "回购方向", 80);
    // Keys and labels are paired by position, so both lists must keep the same order and length:
    // 1351 shows as the first label and 1353 as the second.
    direction->KeyList().SetDelimited("1351,1353", ',');
    direction->PickList().SetDelimited("融资,融券", ',');
    AddColumn("B_SEL", "选择", 40)->SetCheckboxes(true);
    // The menu starts out empty; the test that needs entries adds them before the form is shown.
    menu = new tk::TPopupMenu(form.get());
    grid->SetPopupMenu(menu);
  }
  // Resets the form before the QtTest base goes. The other objects were created with the form as
  // their constructor argument and are not deleted separately.
  ~GridForm() override { form.reset(); }

  tk::TColumnEh* AddColumn(const char* field, const char* title, int width) {
    tk::TColumnEh* c = grid->Columns().Add();
    c->SetFieldName(field);
    c->Title().SetCaption(title);
    c->SetWidth(width);
    return c;
  }
  QTableView* View() { return As<QTableView>(grid); }
  QAbstractItemModel* Model() { return View()->model(); }
  // Takes zero-based model positions, whereas RecNo counts from 1: row 3 here is record 4. The
  // point is in viewport coordinates, so clicks must be sent to the viewport and not to the view.
  QPoint CellCenter(int row, int column) {
    return View()->visualRect(Model()->index(row, column)).center();
  }

  std::unique_ptr<tk::TForm> form;
  tk::TADODataSet* data = nullptr;
  tk::TDataSource* source = nullptr;
  tk::TDBGridEh* grid = nullptr;
  tk::TPopupMenu* menu = nullptr;
};

TEST_F(GridForm, CellsShowWhatTheGridHoldsLabelsAndTicksIncluded) {
  form->Show();
  ASSERT_EQ(Model()->rowCount(), 5);
  ASSERT_EQ(Model()->columnCount(), 4);
  EXPECT_EQ(Model()->headerData(1, Qt::Horizontal).toString().toStdString(), "合同编号");
  EXPECT_EQ(Model()->index(0, 1).data().toString().toStdString(), "HG1001");
  // Record 1 holds 1351 and record 2 holds 1353, so the first two rows cover both labels of the
  // coded column.
  EXPECT_EQ(Model()->index(0, 2).data().toString().toStdString(), "融资");
  EXPECT_EQ(Model()->index(1, 2).data().toString().toStdString(), "融券");
  EXPECT_EQ(Model()->index(1, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(Model()->index(0, 3).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(View()->columnWidth(1), 120);
}

TEST_F(GridForm, TheDrawingHookDecidesBackgroundTextColourAndBold) {
  // RecNo counts from 1, so model row 1 is record 2 and gets the tinted background, and row 2 is
  // record 3 and gets red and bold. Row 3 must not be bold, which shows that the font set for one
  // record does not leak into the next.
  grid->OnGetCellParams = [](tk::TObject*, tk::TColumnEh*, tk::TCellParamsEh& p) {
    if (p.RecNo % 2 == 0) p.Background = tk::RGB(240, 245, 250);
    if (p.RecNo == 3) {
      p.Font.SetColor(tk::clRed);
      p.Font.SetBold(true);
    }
  };
  form->Show();
  EXPECT_EQ(Model()->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(240, 245, 250));
  EXPECT_EQ(Model()->index(2, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
  EXPECT_TRUE(Model()->index(2, 1).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(Model()->index(3, 1).data(Qt::FontRole).value<QFont>().bold());
}

TEST_F(GridForm, ADrawnCheckBoxIsThirteenPixelsAndCentred) {
  grid->SetDefaultRowHeight(24);
  form->Show();
  Settle();
  // Pixels are looked up at widget coordinates, which matches the grabbed image as long as the
  // device pixel ratio is 1.
  const QImage image = View()->viewport()->grab().toImage();
  const QRect cell = View()->visualRect(Model()->index(0, 3));
  // The box's frame is the only thing drawn darker than the cell in that column.
  QRect ink;
  const QColor background = Model()->index(0, 3).data(Qt::BackgroundRole).value<QColor>();
  // The last row and column of the cell's pixels are left out, because grid lines are drawn there
  // and would count as ink. Record 1 is unticked, so no tick mark adds to the frame. Uniting
  // one-pixel rectangles grows ink into the bounding box of the dark pixels.
  for (int y = cell.top(); y <= cell.bottom() - 1; ++y)
    for (int x = cell.left(); x < cell.right(); ++x)
      if (qGray(image.pixel(x, y)) < qGray(background.rgb()) - 60) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isNull());
  EXPECT_LE(ink.width(), 13);
  EXPECT_LE(ink.height(), 13);
  // The lower bound keeps a stray dark spot from passing as a box; the centre may be off by one
  // pixel because of rounding.
  EXPECT_GE(ink.width(), 11);
  EXPECT_NEAR(ink.center().x(), cell.center().x(), 1);
  EXPECT_NEAR(ink.center().y(), cell.center().y(), 1);
}

TEST_F(GridForm, ClicksDoubleClicksAndTitleClicksReachTheGrid) {
  std::vector<std::string> seen;
  grid->OnTitleClick = [&](tk::TColumnEh* c) { seen.push_back("title " + c->Title().Caption()); };
  grid->OnDblClick = [&](tk::TObject*) {
    seen.push_back("double " + std::to_string(data->RecNo()));
  };
  form->Show();
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, CellCenter(3, 1));
  EXPECT_EQ(data->RecNo(), 4);
  EXPECT_EQ(grid->SelectedIndex(), 1);
  EXPECT_TRUE(grid->Focused());
  EXPECT_EQ(View()->currentIndex().row(), 3);
  // The double click lands on another row than the click before it, so the expected "double 2"
  // shows that the current record has moved before OnDblClick runs.
  QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, CellCenter(1, 2));
  const QHeaderView* header = View()->horizontalHeader();
  // The point lies 10 pixels into the section, away from its edge, where a press would take hold
  // of the resize handle instead of clicking the title.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(2) + 10, header->height() / 2));
  EXPECT_EQ(seen, (std::vector<std::string>{"double 2", "title 回购方向"}));
}

TEST_F(GridForm, KeysMoveTheCurrentRowThroughTheGrid) {
  form->Show();
  // The keys go to whichever widget has the focus, so the grid must have it before the first key
  // press.
  grid->SetFocus();
  QTest::keyClick(FocusWidget(), Qt::Key_Down);
  QTest::keyClick(FocusWidget(), Qt::Key_Down);
  EXPECT_EQ(data->RecNo(), 3);
  EXPECT_EQ(View()->currentIndex().row(), 2);
  // Two Down presses lead from record 1 to record 3; Ctrl+End then goes to the last of the five
  // records.
  QTest::keyClick(FocusWidget(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(data->RecNo(), 5);
}

TEST_F(GridForm, TheRowIndicatorMarksTheCurrentRowAndCanBeTurnedOff) {
  form->Show();
  data->SetRecNo(2);
  // Record 2 is vertical section 1, so the marker is expected there and the section above it must
  // be empty.
  EXPECT_EQ(Model()->headerData(1, Qt::Vertical).toString(), QString(QChar(0x25B6)));
  EXPECT_TRUE(Model()->headerData(0, Qt::Vertical).toString().isEmpty());
  EXPECT_TRUE(View()->verticalHeader()->isVisible());
  // Clears a single option and keeps the others as they were; the change has to reach a view that
  // is already shown.
  grid->SetOptions(grid->Options() & ~tk::dgIndicator);
  EXPECT_FALSE(View()->verticalHeader()->isVisible());
}

TEST_F(GridForm, ASortMarkerShowsOnItsTitle) {
  form->Show();
  // The marker is set after the form is shown, so this also checks that the header follows a later
  // change. The down marker corresponds to Qt's descending order.
  grid->Columns()[1]->Title().SetSortMarker(tk::smDownEh);
  const QHeaderView* header = View()->horizontalHeader();
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  grid->Columns()[1]->Title().SetSortMarker(tk::smNoneEh);
  EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST_F(GridForm, FrozenColumnsStayAtTheLeftWhileTheRestScrolls) {
  grid->SetFrozenCols(2);
  // The columns are 50 + 120 + 80 + 40 = 290 pixels wide in total, so a client width of 200 leaves
  // something to scroll.
  form->SetClientWidth(200);
  form->Show();
  Settle();
  // The frozen part is a second table view inside the main one. It hides the columns that are not
  // frozen and is as wide as the two that are, 170 pixels.
  QTableView* frozen = View()->findChild<QTableView*>();
  ASSERT_NE(frozen, nullptr);
  EXPECT_TRUE(frozen->isVisible());
  EXPECT_EQ(frozen->width(), 50 + 120);
  EXPECT_FALSE(frozen->isColumnHidden(1));
  EXPECT_TRUE(frozen->isColumnHidden(2));
  View()->horizontalScrollBar()->setValue(View()->horizontalScrollBar()->maximum());
  Settle();
  EXPECT_EQ(frozen->columnViewportPosition(0), 0);
  // A click on the frozen part picks the cell under it.
  QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {},
                    frozen->visualRect(frozen->model()->index(2, 1)).center());
  // The click went to the overlay, yet it must move the record and column of the same grid: row 2
  // is record 3.
  EXPECT_EQ(data->RecNo(), 3);
  EXPECT_EQ(grid->SelectedIndex(), 1);
}

TEST_F(GridForm, ARightClickOpensThePopUpMenuAndItsChoiceRuns) {
  int opened = 0;
  auto* open = new tk::TMenuItem(form.get());
  open->SetCaption("查看");
  open->SetDefault(true);
  // Stores the current record when the entry runs, which tells afterwards which row the menu acted
  // on.
  open->OnClick = [&](tk::TObject*) { opened = data->RecNo(); };
  menu->Items()->Add(open);
  auto* line = new tk::TMenuItem(form.get());
  line->SetCaption("-");
  menu->Items()->Add(line);
  auto* del = new tk::TMenuItem(form.get());
  del->SetCaption("删除");
  del->SetEnabled(false);
  menu->Items()->Add(del);
  form->Show();
  QStringList entries;
  bool bold_default = false, disabled_delete = false;
  // Runs while the menu is open. What it finds is copied into locals, because the menu is closed
  // by the time the checks below are made.
  Platform().SetWindowHook([&](QWidget& window) {
    auto* shown = qobject_cast<QMenu*>(&window);
    ASSERT_NE(shown, nullptr);
    for (QAction* a : shown->actions()) {
      entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
      if (a->text() == QStringLiteral("查看"))
        bold_default = a->font().bold() && shown->defaultAction() == a;
      if (a->text() == QStringLiteral("删除")) disabled_delete = !a->isEnabled();
    }
    shown->actions().first()->trigger();
    // Triggering an action from code does not close a QMenu, so it is closed here; the last check
    // expects it to be no longer open.
    shown->close();
  });
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, CellCenter(2, 1));
  // A right press leaves the current row where it is: the menu acts on the row chosen.
  QTest::mouseClick(View()->viewport(), Qt::RightButton, {}, CellCenter(4, 1));
  EXPECT_EQ(entries, (QStringList{"查看", "-", "删除"}));
  EXPECT_TRUE(bold_default);
  EXPECT_TRUE(disabled_delete);
  // The left click chose row 2, which is record 3, and the right click fell on record 5. The value
  // 3 shows that the right click did not move the current row.
  EXPECT_EQ(opened, 3);
  EXPECT_FALSE(menu->IsOpen());
}

TEST_F(GridForm, NewRowsFromTheDataSetReachTheView) {
  form->Show();
  data->SetRecordset(Contracts(12));
  EXPECT_EQ(Model()->rowCount(), 12);
  data->SetFilter("VC_XMBH like '%100%'");
  data->SetFiltered(true);
  // Of HG1001 to HG1012, the first nine contain "100" while HG1010, HG1011 and HG1012 do not, so
  // row 8 is the last one left.
  EXPECT_EQ(Model()->rowCount(), 9);
  EXPECT_EQ(Model()->index(8, 1).data().toString().toStdString(), "HG1009");
}

TEST(GridCellText, AnAmountTooWideForItsColumnKeepsItsFirstDigitsAndShowsItIsCut) {
  const QFontMetrics metrics(QFont("Noto Sans CJK SC", 9));
  const QString amount = "1,000,000.00";
  // The widths are taken from the measured text and not fixed in pixels, so the cases hold
  // whichever font the system supplies for this name.
  const int full = metrics.horizontalAdvance(amount);
  struct Case {
    const char* name;
    int width;
  } cases[] = {{"wide enough", full}, {"a little short", full - 4}, {"half", full / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = FittedCellText(amount, metrics, c.width);
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
    if (c.width >= full) {
      EXPECT_EQ(shown, amount);
    } else {
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
      // The ellipsis is one character, so dropping it must leave a beginning of the amount. That
      // rules out cutting at the front or in the middle, which could pass for a smaller amount.
      EXPECT_TRUE(amount.startsWith(shown.chopped(1))) << shown.toStdString();
    }
  }
}

class LargeGrid : public GridForm {
 protected:
  LargeGrid() : GridForm(100000) {}
};

TEST_F(LargeGrid, AHundredThousandRowsAreNotCopiedAndScrollToTheEnd) {
  form->Show();
  Settle();
  EXPECT_EQ(Model()->rowCount(), 100000);
  // The focus may not be in the grid yet, so the view stands in when no widget has it. The key is
  // sent again after SetFocus; at the last record a second Ctrl+End changes nothing.
  QTest::keyClick(FocusWidget() ? FocusWidget() : View(), Qt::Key_End, Qt::ControlModifier);
  grid->SetFocus();
  QTest::keyClick(FocusWidget(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(data->RecNo(), 100000);
  Settle();
  const QModelIndex last = Model()->index(99999, 1);
  // Both rectangles are in viewport coordinates, so an overlap means that the last row has been
  // scrolled into sight and not merely made current.
  EXPECT_TRUE(View()->viewport()->rect().intersects(View()->visualRect(last)));
  EXPECT_EQ(last.data().toString().toStdString(), "HG101000");
}

}  // namespace
}  // namespace kx::desktop::testing
