/*
 * Drives the grid as a person would, with clicks, keys and drags, over thirty rows, and checks the
 * cells, events and peer calls that result. Data runs from the data set through the data source to
 * the grid, and clicks and keys travel back by moving the data set's current row. Two numberings
 * meet here: MouseCoord and CellRect count what is on screen, including the indicator and the
 * title row, while CellParams and the cell clicks take a record number from 1 and a column index
 * from 0. The pixel figures depend on the fixture's size and column widths.
 */
#include "toolkit/dbgrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/dbgrid_peer.h"
#include "toolkit/menus.h"
#include "toolkit/testing/scripted_platform.h"

namespace {

using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Thirty contracts; row 7 carries a direction code that has no label.
std::shared_ptr<RecordSet> Rows() {
  auto rs = std::make_shared<RecordSet>();
  rs->AddField({"L_BH", FieldType::Integer});
  rs->AddField({"L_YWLB", FieldType::Integer});
  rs->AddField({"VC_XMBH", FieldType::Text});
  rs->AddField({"EN_JE", FieldType::Decimal, 18, 2});
  rs->AddField({"L_SEL", FieldType::Boolean});
  for (int i = 1; i <= 30; ++i) {
    // Odd rows get 1351 and even rows 1353, so rows 1 and 2 show the two labels.
    int code = i == 7 ? 9999 : (i % 2 ? 1351 : 1353);
    // The mantissa has two decimals: row 10 stores 1234560, which is 12345.60. The flag is true
    // for multiples of three, so row 3 is checked and row 4 is not.
    EXPECT_TRUE(rs->AddRow({i, code, "R-" + std::to_string(100 + i),
                            Decimal::FromMantissa(i * 123456, 2), i % 3 == 0})
                    .ok);
  }
  return rs;
}

// Layout: indicator 0..11 (+1 line), then L_BH [12,63), L_YWLB [63,124), VC_XMBH [124,225),
// EN_JE [225,306) running past the right edge, L_SEL off screen. Title [0,19), then rows of 19.
class GridTest : public ::testing::Test {
 protected:
  // The record set goes in first because the fields come from it; asking for EN_JE earlier would
  // raise. The size of 300 by 200 leaves EN_JE cut at the right edge and L_SEL out of view, which
  // several tests need.
  void SetUp() override {
    ds.SetRecordset(Rows());
    ds.FieldByName("EN_JE")->SetDisplayFormat(",0.00");
    source.SetDataSet(&ds);
    grid.SetBounds(0, 0, 300, 200);
    grid.SetDataSource(&source);
    AddColumn("L_BH", "合同序号", 50);
    TColumnEh* ywlb = AddColumn("L_YWLB", "回购方向", 60);
    // Keys and labels pair up by position, so both lists must keep the same order: 1351 shows the
    // first label, 1353 the second.
    ywlb->KeyList().SetDelimited("1351,1353", ',');
    ywlb->PickList().SetDelimited("融资,融券", ',');
    AddColumn("VC_XMBH", "合同编号", 100);
    AddColumn("EN_JE", "金额", 80)->SetAlignment(tk::taRightJustify);
    AddColumn("L_SEL", "选择", 30)->SetCheckboxes(true);
  }
  using TColumnEh = tk::TColumnEh;
  // Returns the new column so that a caller can add further settings to it.
  TColumnEh* AddColumn(const char* field, const char* title, int width) {
    TColumnEh* column = grid.Columns().Add();
    column->SetFieldName(field);
    column->Title().SetCaption(title);
    column->SetWidth(width);
    return column;
  }
  // Members are destroyed in reverse order, so the grid goes before its source and the source
  // before the data set.
  tk::TADODataSet ds{nullptr};
  tk::TDataSource source{nullptr};
  tk::TDBGridEh grid{nullptr};
};

TEST_F(GridTest, MouseCoordFindsCellsIndicatorAndTitle) {
  // The point (63,19) is the first pixel of both the second column and the first data row. At y
  // 199 the row is 10, since 180 pixels below the title cover nine rows of 19 and part of a tenth.
  // A point outside the client area gives -1 for both parts.
  const struct {
    int x, y;
    tk::TGridCoord expected;
  } cases[] = {
      {5, 5, {0, 0}},    // indicator of the title row
      {5, 25, {0, 1}},   // indicator of the first data row
      {12, 5, {1, 0}},   // first pixel of the first column's title
      {62, 18, {1, 0}},  // the grid lines belong to the cell before them
      {63, 19, {2, 1}},    {130, 19 + 19 * 2 + 5, {3, 3}},
      {299, 199, {4, 10}},  // a partly shown last row still counts
      {-1, 5, {-1, -1}},   {300, 5, {-1, -1}},
      {5, 200, {-1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(grid.MouseCoord(c.x, c.y), c.expected);
  }
  // On-screen column 0 is the indicator and row 0 the title, so they map to no column and to
  // record 0.
  EXPECT_EQ(grid.ColumnAt(0), nullptr);
  EXPECT_EQ(grid.ColumnAt(3)->FieldName(), "VC_XMBH");
  EXPECT_EQ(grid.RecNoAt(0), 0);
  EXPECT_EQ(grid.RecNoAt(3), 3);
}

TEST_F(GridTest, MouseCoordBelowTheLastRowIsNoRow) {
  ds.SetFilter("L_BH <= 2");
  ds.SetFiltered(true);
  EXPECT_EQ(grid.MouseCoord(130, 19 + 19 + 5), (tk::TGridCoord{3, 2}));
  // With two rows shown, y 62 falls where a third would be. The column is still found and only the
  // row part becomes -1.
  EXPECT_EQ(grid.MouseCoord(130, 19 + 19 * 2 + 5), (tk::TGridCoord{3, -1}));
  EXPECT_EQ(grid.RecNoAt(3), 0);
}

TEST_F(GridTest, CellRectAndMouseCoordAgreeInEveryLayout) {
  auto check = [&](const char* layout) {
    SCOPED_TRACE(layout);
    // The indicator takes up an on-screen column of its own, so it is counted while it is shown.
    int cols = static_cast<int>(grid.ShownColumns().size()) + (grid.IndicatorWidth() ? 1 : 0);
    for (int col = 0; col < cols; ++col) {
      for (int row = 0; row < 4; ++row) {
        tk::TRect r = grid.CellRect(col, row);
        // A column that starts beyond the right edge has no visible pixel to test.
        if (r.Left >= grid.ClientWidth()) continue;
        EXPECT_EQ(grid.MouseCoord(r.Left, r.Top), (tk::TGridCoord{col, row}));
        // A column that is partly visible is tested up to the edge: EN_JE ends at 306 but is
        // probed at 299. The first and last visible pixels of a cell must both lead back to it.
        int right = std::min(r.Right, grid.ClientWidth());
        EXPECT_EQ(grid.MouseCoord(right - 1, r.Bottom - 1), (tk::TGridCoord{col, row}));
      }
    }
  };
  check("default");
  // The layout changes below build on one another. Without the indicator, on-screen column 0 is
  // L_BH itself.
  grid.SetOptions(grid.Options() & ~(tk::dgIndicator | tk::dgColLines | tk::dgRowLines));
  check("no indicator, no lines");
  EXPECT_EQ(grid.MouseCoord(5, 5), (tk::TGridCoord{0, 0}));
  EXPECT_EQ(grid.ColumnAt(0)->FieldName(), "L_BH");
  grid.SetOptions(grid.Options() & ~tk::dgTitles);
  check("no titles");
  // Without a title, on-screen row 0 is already the first record.
  EXPECT_EQ(grid.RecNoAt(0), 1);
  // On-screen numbers skip the hidden L_YWLB, so column 1 becomes VC_XMBH although its index in
  // the collection is still 2.
  grid.Columns()[1]->SetVisible(false);
  check("hidden column");
  EXPECT_EQ(grid.ColumnAt(1)->FieldName(), "VC_XMBH");
}

TEST_F(GridTest, FrozenColumnsStayWhileOthersScroll) {
  grid.SetFrozenCols(2);
  // The indicator and the two frozen columns fill 124 pixels, leaving 176. The other three need
  // 101 + 81 + 31 = 213, so VC_XMBH has to scroll out before L_SEL fits.
  ASSERT_TRUE(grid.ScrollTo(1, 4));  // bring the check-box column on screen
  EXPECT_GT(grid.LeftCol(), 0);
  std::vector<std::string> shown;
  for (TColumnEh* c : grid.ShownColumns()) shown.push_back(c->FieldName());
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0], "L_BH");
  EXPECT_EQ(shown[1], "L_YWLB");
  EXPECT_EQ(shown.back(), "L_SEL");
  // The list of shown columns leaves out the indicator, so its size is also the on-screen number
  // of the last column.
  tk::TRect last = grid.CellRect(static_cast<int>(shown.size()), 1);
  EXPECT_LE(last.Right, grid.ClientWidth());
  EXPECT_EQ(grid.MouseCoord(20, 25), (tk::TGridCoord{1, 1}));
  // A click on a scrolled-out column scrolls it back.
  ASSERT_TRUE(grid.ClickCell(1, 2));
  EXPECT_EQ(grid.LeftCol(), 0);
  // A negative count is taken as 0.
  grid.SetFrozenCols(-3);
  EXPECT_EQ(grid.FrozenCols(), 0);
}

TEST_F(GridTest, CellTextLabelsFormatsAndCheckBoxes) {
  EXPECT_EQ(grid.CellParams(1, 1).Text, "融资");
  EXPECT_EQ(grid.CellParams(2, 1).Text, "融券");
  EXPECT_EQ(grid.CellParams(7, 1).Text, "9999");  // a code without a label shows as it is
  EXPECT_EQ(grid.CellParams(10, 3).Text, "12,345.60");
  EXPECT_EQ(grid.CellParams(10, 3).Alignment, tk::taRightJustify);
  EXPECT_EQ(grid.CellParams(3, 4).CheckState, tk::csCheckedEh);
  EXPECT_EQ(grid.CellParams(4, 4).CheckState, tk::csUncheckedEh);
  // A check-box cell passes its value through CheckState and leaves the text empty.
  EXPECT_EQ(grid.CellParams(3, 4).Text, "");
  // Record 31 does not exist, and asking for it gives an empty text instead of raising.
  EXPECT_EQ(grid.CellParams(31, 0).Text, "");
  TColumnEh* serial = grid.Columns().Insert(0);
  // No field has this name, so the column has no text to show.
  serial->SetFieldName("_SerialNO");
  EXPECT_EQ(grid.CellParams(1, 0).Text, "");
  // The insertion has moved L_YWLB from index 1 to 2. DisplayTextAt counts rows from 0, so this is
  // the cell that CellParams calls record 1.
  EXPECT_EQ(grid.Columns()[2]->DisplayTextAt(0), "融资");
}

TEST_F(GridTest, CellParamsHookDecidesColoursFontAndText) {
  std::vector<int> asked;
  // Collects the record numbers the hook is asked about; the final list shows one call per
  // CellParams request.
  grid.OnGetCellParams = [&](tk::TObject* sender, TColumnEh* column, tk::TCellParamsEh& p) {
    EXPECT_EQ(sender, &grid);
    asked.push_back(p.RecNo);
    if (p.RecNo % 2 == 0) p.Background = tk::clYellow;
    if (p.State & tk::gdCurrentRow) p.Font.SetBold(true);
    // The text is already filled in when the hook runs, so the hook can build on it, turning "2"
    // into "#2".
    if (column->FieldName() == "L_BH") p.Text = "#" + p.Text;
  };
  ds.SetRecNo(2);
  // Row 2 is current and column 2 selected. The cell in column 0 therefore has just the
  // current-row state, the one in column 2 has both, and a cell in row 3 has neither.
  grid.SetSelectedIndex(2);
  tk::TCellParamsEh current = grid.CellParams(2, 0);
  EXPECT_EQ(current.Background, tk::clYellow);
  EXPECT_TRUE(current.Font.Bold());
  EXPECT_EQ(current.Text, "#2");
  EXPECT_EQ(current.State, tk::gdCurrentRow);
  tk::TCellParamsEh selected = grid.CellParams(2, 2);
  EXPECT_EQ(selected.State, tk::gdCurrentRow | tk::gdSelected);
  tk::TCellParamsEh other = grid.CellParams(3, 2);
  EXPECT_EQ(other.Background, grid.Color());
  EXPECT_FALSE(other.Font.Bold());
  EXPECT_EQ(other.State, 0u);
  EXPECT_EQ(asked, (std::vector<int>{2, 2, 3}));
  EXPECT_EQ(grid.CurrentCellText(), "R-102");
}

struct Recorded {
  std::vector<std::string> events;
  void Add(std::string e) { events.push_back(std::move(e)); }
};

// The handlers keep references to the log and the data set, so both must live for as long as the
// grid can still be clicked. Mouse-down also logs the row that is current at that moment, which
// shows whether the move came before the event.
void Record(tk::TDBGridEh& grid, tk::TDataSet& ds, Recorded& log) {
  grid.OnMouseDown = [&](tk::TObject*, tk::TMouseButton b, tk::TShiftState s, int, int) {
    log.Add("down " + std::to_string(b) + " " + std::to_string(s) + " @" +
            std::to_string(ds.RecNo()));
  };
  grid.OnMouseUp = [&](tk::TObject*, tk::TMouseButton b, tk::TShiftState, int, int) {
    log.Add("up " + std::to_string(b));
  };
  grid.OnCellClick = [&](tk::TColumnEh* c) { log.Add("cell " + c->FieldName()); };
  grid.OnTitleClick = [&](tk::TColumnEh* c) { log.Add("title " + c->FieldName()); };
  grid.OnDblClick = [&](tk::TObject*) {
    // Turns the stored mouse position back into an on-screen cell, as a handler has to do when the
    // event brings no coordinates.
    tk::TGridCoord at = grid.MouseCoord(grid.MousePos().X, grid.MousePos().Y);
    log.Add("dbl " + std::to_string(at.X) + "," + std::to_string(at.Y));
  };
}

TEST_F(GridTest, ClicksMoveTheCurrentRowBeforeMouseDown) {
  Recorded log;
  Record(grid, ds, log);
  ASSERT_TRUE(grid.ClickCell(5, 2, tk::ssCtrl));
  // The shift number combines bits: 8 for the left button plus 4 for Ctrl makes 12. For the right
  // click below, 16 plus 1 for Shift makes 17. The "@5" shows that the row had moved before the
  // handler ran.
  EXPECT_EQ(log.events, (std::vector<std::string>{"down 0 12 @5", "up 0", "cell VC_XMBH"}));
  EXPECT_EQ(grid.SelectedIndex(), 2);
  EXPECT_EQ(grid.CurrentRecNo(), 5);

  // A right click leaves the current cell, then opens the grid's pop-up menu once.
  tk::TPopupMenu menu(nullptr);
  menu.OnPopup = [&](tk::TObject*) { log.Add("popup"); };
  grid.SetPopupMenu(&menu);
  log.events.clear();
  ASSERT_TRUE(grid.RightClickCell(8, 1, tk::ssShift));
  EXPECT_EQ(log.events, (std::vector<std::string>{"down 1 17 @5", "up 1", "popup"}));
  EXPECT_EQ(grid.SelectedIndex(), 2);
  // Setting handled stops the pop-up menu, while the mouse events still arrive.
  grid.OnContextPopup = [&](tk::TObject*, tk::TPoint, bool& handled) { handled = true; };
  log.events.clear();
  ASSERT_TRUE(grid.RightClickCell(8, 1));
  EXPECT_EQ(log.events, (std::vector<std::string>{"down 1 16 @5", "up 1"}));
  // The menu is a local and is destroyed before the fixture's grid, so it is detached here.
  grid.SetPopupMenu(nullptr);

  // A row off screen is scrolled into view and becomes current.
  log.events.clear();
  ASSERT_TRUE(grid.ClickCell(25, 0));
  EXPECT_EQ(log.events.front(), "down 0 8 @25");
  EXPECT_LE(grid.TopRecNo(), 25);
  EXPECT_EQ(grid.CoordOf(25, grid.Columns()[0]).X, 1);

  // Record 0, record 31, column 9, a hidden column and a hidden grid are refused in turn. The
  // current row is still 25 at the end, so a refused click changes nothing.
  EXPECT_FALSE(grid.ClickCell(0, 0));
  EXPECT_FALSE(grid.ClickCell(31, 0));
  EXPECT_FALSE(grid.ClickCell(1, 9));
  grid.Columns()[3]->SetVisible(false);
  EXPECT_FALSE(grid.ClickCell(1, 3));
  grid.SetVisible(false);
  EXPECT_FALSE(grid.ClickCell(1, 0));
  EXPECT_EQ(grid.CurrentRecNo(), 25);
}

TEST_F(GridTest, TitleClicksRaiseTitleClickOnly) {
  Recorded log;
  Record(grid, ds, log);
  ds.SetRecNo(4);
  ASSERT_TRUE(grid.ClickTitle(3));
  // The title event follows the usual down and up, and the current row stays 4.
  EXPECT_EQ(log.events, (std::vector<std::string>{"down 0 8 @4", "up 0", "title EN_JE"}));
  EXPECT_EQ(grid.CurrentRecNo(), 4);

  // The indicator's title is no column.
  log.events.clear();
  // The point lies in the indicator's title, so the mouse events come without a title event.
  ASSERT_TRUE(grid.ClickAt(5, 5));
  EXPECT_EQ(log.events, (std::vector<std::string>{"down 0 8 @4", "up 0"}));

  log.events.clear();
  // This option governs the title event alone; down and up still arrive. With the title row itself
  // gone, the verb has nothing to click and returns false.
  grid.SetOptions(grid.Options() & ~tk::dgTitleClick);
  ASSERT_TRUE(grid.ClickTitle(3));
  EXPECT_EQ(log.events, (std::vector<std::string>{"down 0 8 @4", "up 0"}));
  grid.SetOptions(grid.Options() & ~tk::dgTitles);
  EXPECT_FALSE(grid.ClickTitle(3));
}

TEST_F(GridTest, HandlerErrorsDuringAVerbReachTheApplication) {
  tk::testing::ScriptedPlatformScope platform;
  // The expected message must be set before the click. The handler's exception becomes a message
  // box from the application, so ClickTitle still returns true and nothing reaches the caller.
  platform->ExpectMessage("Field 'NOPE' not found", tk::Application().Title(), tk::MB_ICONERROR);
  grid.OnTitleClick = [&](TColumnEh*) { ds.FieldByName("NOPE"); };
  EXPECT_TRUE(grid.ClickTitle(0));
  platform->Verify();
}

TEST_F(GridTest, DoubleClickSequenceAndMousePosition) {
  Recorded log;
  Record(grid, ds, log);
  ASSERT_TRUE(grid.DoubleClickCell(3, 2));
  // The second press raises the double-click in place of another mouse-down and is followed by its
  // own mouse-up. The position 3,3 is on-screen: column index 2 plus the indicator, and record 3
  // below the title.
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"down 0 8 @3", "up 0", "cell VC_XMBH", "dbl 3,3", "up 0"}));
  log.events.clear();
  ASSERT_TRUE(grid.DoubleClickAt(130, 5));
  EXPECT_EQ(log.events.back(), "up 0");
  // Looks at the entry before the final mouse-up. Row 0 shows that a double-click on a title is
  // reported too.
  EXPECT_EQ(log.events[log.events.size() - 2], "dbl 3,0");
}

TEST_F(GridTest, KeysMoveRowsAndColumns) {
  std::vector<std::string> keys;
  grid.OnKeyDown = [&](tk::TObject*, tk::Word& key, tk::TShiftState shift) {
    if (key == 'C' && (shift & tk::ssCtrl)) keys.push_back(grid.CurrentCellText());
  };
  grid.PressKey(tk::VK_DOWN);
  grid.PressKey(tk::VK_DOWN);
  EXPECT_EQ(grid.CurrentRecNo(), 3);
  grid.PressKey(tk::VK_END, tk::ssCtrl);
  EXPECT_EQ(grid.CurrentRecNo(), 30);
  // Below the title 181 pixels hold nine full rows of 19, so the top row is 30 - 9 + 1 = 22. Page
  // up moves by the same nine rows, from 30 to 21.
  EXPECT_EQ(grid.TopRecNo(), 22);  // the last row is fully on screen
  grid.PressKey(tk::VK_PRIOR);
  EXPECT_EQ(grid.CurrentRecNo(), 21);
  grid.PressKey(tk::VK_HOME, tk::ssCtrl);
  EXPECT_EQ(grid.CurrentRecNo(), 1);
  EXPECT_EQ(grid.TopRecNo(), 1);
  // Right moves to index 1, where the copied text is the label and not the code. End then goes to
  // index 4, and two steps left reach VC_XMBH at index 2.
  grid.PressKey(tk::VK_RIGHT);
  grid.PressKey('C', tk::ssCtrl);
  grid.PressKey(tk::VK_END);
  EXPECT_EQ(grid.SelectedIndex(), 4);
  grid.PressKey(tk::VK_LEFT);
  grid.PressKey(tk::VK_LEFT);
  grid.PressKey('C', tk::ssCtrl);
  EXPECT_EQ(keys, (std::vector<std::string>{"融资", "R-101"}));
}

TEST_F(GridTest, ColumnsCollection) {
  tk::TColumnsEh& cols = grid.Columns();
  EXPECT_EQ(grid.FindColumnByField("vc_xmbh"), cols[2]);
  EXPECT_EQ(grid.FindColumnByField("nope"), nullptr);
  cols[2]->SetIndex(0);
  EXPECT_EQ(cols[0]->FieldName(), "VC_XMBH");
  EXPECT_EQ(cols[0]->Index(), 0);
  // An index outside the collection is ignored, not clamped to the last place; 4 is valid and does
  // move the column to the end.
  cols[0]->SetIndex(99);
  EXPECT_EQ(cols[0]->FieldName(), "VC_XMBH");
  cols[0]->SetIndex(4);
  EXPECT_EQ(cols[4]->FieldName(), "VC_XMBH");
  EXPECT_EQ(cols[0]->FieldName(), "L_BH");

  TColumnEh* c = cols.Insert(1);
  EXPECT_EQ(cols.Count(), 6);
  // The caption falls back in steps: empty without a field, then the field's name as the data set
  // spells it, then its display label once one is set.
  EXPECT_EQ(c->Title().Caption(), "");
  c->SetFieldName("en_je");
  EXPECT_EQ(c->Title().Caption(), "EN_JE");
  ds.FieldByName("EN_JE")->SetDisplayLabel("金额");
  EXPECT_EQ(c->Title().Caption(), "金额");
  EXPECT_EQ(c->Index(), 1);
  // Equal limits pin the width, so the requested 80 becomes 30.
  c->SetMinWidth(30);
  c->SetMaxWidth(30);
  c->SetWidth(80);
  EXPECT_EQ(c->Width(), 30);
  cols.Delete(1);
  EXPECT_EQ(cols.Count(), 5);
  EXPECT_EQ(cols[1]->FieldName(), "L_YWLB");
  // Deleting at an index that does not exist does nothing.
  cols.Delete(9);
  EXPECT_EQ(cols.Count(), 5);
  EXPECT_EQ(cols[1]->Field(), ds.FieldByName("L_YWLB"));
  ds.Close();
  // Closing the data set removes its fields, so a column must not hand out a pointer kept from
  // before.
  EXPECT_EQ(cols[1]->Field(), nullptr);
  EXPECT_EQ(grid.RowCount(), 0);
}

TEST_F(GridTest, AutoFitSharesTheFreeWidth) {
  // Without the indicator and column lines the full 300 pixels are there to share, which keeps the
  // sums simple.
  grid.SetOptions(grid.Options() & ~(tk::dgIndicator | tk::dgColLines));
  for (int i = 0; i < 3; ++i) grid.Columns()[i]->SetVisible(false);
  TColumnEh* je = grid.Columns()[3];
  TColumnEh* sel = grid.Columns()[4];
  je->SetAutoFitColWidth(true);
  EXPECT_EQ(grid.DisplayWidth(je), 80);  // until the grid fits its columns
  grid.SetAutoFitColWidths(true);
  // L_SEL keeps its fixed 30, so the one fitted column gets 300 - 30 = 270.
  EXPECT_EQ(grid.DisplayWidth(je), 270);
  EXPECT_EQ(grid.DisplayWidth(sel), 30);
  sel->SetAutoFitColWidth(true);
  sel->SetMaxWidth(40);
  // Widths are shared in proportion: 300 * 80 / (80 + 30) gives 218. L_SEL's share of about 82 is
  // cut to its limit of 40, and the pixels it gives up are not passed on to EN_JE.
  EXPECT_EQ(grid.DisplayWidth(je), 218);
  EXPECT_EQ(grid.DisplayWidth(sel), 40);
}

struct FakePeer : tk::DBGridPeer {
  std::vector<std::string>* log;
  // Keeps a pointer to a log owned by the test, because the peer itself is handed over to the
  // grid.
  explicit FakePeer(std::vector<std::string>* l) : log(l) {}
  void PullState() override { log->push_back("pull"); }
  void Changed(tk::Aspect) override {}
  void RowsChanged() override { log->push_back("rows"); }
  void CellsChanged() override { log->push_back("cells"); }
  void CurrentChanged() override { log->push_back("current"); }
  void ColumnsChanged() override { log->push_back("columns"); }
};

TEST_F(GridTest, PeerHearsWhatChanged) {
  std::vector<std::string> log;
  grid.SetPeer(std::make_unique<FakePeer>(&log));
  // Drops the state pull made when the peer was attached.
  log.clear();
  ds.Next();
  grid.Columns()[0]->Title().SetSortMarker(tk::smDownEh);
  ds.SetSort("L_BH DESC");
  grid.Invalidate();
  // One call answers one change, in order: the move, the sort marker, the sort and the repaint
  // request.
  EXPECT_EQ(log, (std::vector<std::string>{"current", "columns", "rows", "cells"}));

  log.clear();
  ds.DisableControls();
  for (int i = 0; i < 5; ++i) ds.Next();
  ds.SetRecordset(Rows());
  ds.EnableControls();
  // Five moves and a new record set made while controls are disabled reach the peer as a single
  // rows call.
  EXPECT_EQ(log, (std::vector<std::string>{"rows"}));

  log.clear();
  // Two column changes inside the update pair give one call at EndUpdate. Freezing a column
  // afterwards gives the second.
  grid.Columns().BeginUpdate();
  grid.Columns()[0]->SetWidth(10);
  grid.Columns()[1]->Title().SetCaption("x");
  grid.Columns().EndUpdate();
  grid.SetFrozenCols(1);
  EXPECT_EQ(log, (std::vector<std::string>{"columns", "columns"}));
}

TEST_F(GridTest, DataSetOrSourceGoingAwayLeavesAnEmptyGrid) {
  {
    tk::TADODataSet other(nullptr);
    other.SetRecordset(Rows());
    source.SetDataSet(&other);
    EXPECT_EQ(grid.RowCount(), 30);
  }
  // The data set was destroyed at the end of the block. The source stays attached but has nothing
  // to show, so the grid is empty and its cells read as blank.
  EXPECT_EQ(grid.RowCount(), 0);
  EXPECT_EQ(grid.CellParams(1, 0).Text, "");
  {
    tk::TDataSource temporary(nullptr);
    temporary.SetDataSet(&ds);
    grid.SetDataSource(&temporary);
    EXPECT_EQ(grid.RowCount(), 30);
  }
  // This time the source itself is gone, so the grid must have cleared its pointer even though ds
  // is still open.
  EXPECT_EQ(grid.DataSource(), nullptr);
  EXPECT_EQ(grid.RowCount(), 0);
  EXPECT_FALSE(grid.ClickCell(1, 0));
}

}  // namespace

namespace {

// Lists the field names in collection order, hidden columns included.
std::vector<std::string> Order(const tk::TDBGridEh& grid) {
  std::vector<std::string> fields;
  for (int i = 0; i < grid.Columns().Count(); ++i) fields.push_back(grid.Columns()[i]->FieldName());
  return fields;
}

TEST_F(GridTest, APersonMovesAndResizesColumnsOnlyWhereTheGridAllowsIt) {
  EXPECT_TRUE(grid.DragColumn(2, 0));
  EXPECT_EQ(Order(grid), (std::vector<std::string>{"VC_XMBH", "L_BH", "L_YWLB", "EN_JE", "L_SEL"}));
  EXPECT_TRUE(grid.ResizeColumn(0, 140));
  EXPECT_EQ(grid.Columns()[0]->Width(), 140);
  // A column dropped on its own place, a target outside the collection and a width of 0 are
  // refused.
  EXPECT_FALSE(grid.DragColumn(1, 1));
  EXPECT_FALSE(grid.DragColumn(1, 9));
  EXPECT_FALSE(grid.ResizeColumn(1, 0));
  grid.Columns()[4]->SetVisible(false);
  EXPECT_FALSE(grid.DragColumn(4, 0));  // a hidden title cannot be taken hold of

  // One option governs both moving and resizing by hand. With it off, the width of 140 and the new
  // order made earlier stay in place.
  grid.SetOptions(grid.Options() & ~tk::dgColumnResize);
  EXPECT_FALSE(grid.DragColumn(0, 3));
  EXPECT_FALSE(grid.ResizeColumn(0, 90));
  EXPECT_EQ(grid.Columns()[0]->Width(), 140);
  EXPECT_EQ(Order(grid).front(), "VC_XMBH");
}

}  // namespace
