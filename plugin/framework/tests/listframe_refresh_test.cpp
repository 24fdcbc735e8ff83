// Row keys, re-querying with the position kept, sorting by title and cell colours.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

#include "plugin/framework/tests/listframe_fixture.h"
#include "plugin/shell/display_block.h"

namespace kx::plugin::testing {
namespace {

using ListFrameRefreshTest = ListFrameTest;

TEST_F(ListFrameRefreshTest, CurrentKeyOfOneAndOfSeveralFields) {
  EXPECT_TRUE(frame->CurrentKey().IsNull());  // nothing loaded yet
  Load(3);
  data->SetRecNo(2);
  EXPECT_EQ(frame->CurrentKey(), Variant(20));
  // One key field gives a plain value, several give an array. Its items follow the order of this
  // list, not the column order, so VC_XMBH comes first.
  frame->SetLookField("VC_XMBH,L_BH");
  EXPECT_EQ(frame->CurrentKey(), Variant::Array({Variant("HT02"), Variant(20)}));
  frame->SetLookField("");
  EXPECT_TRUE(frame->CurrentKey().IsNull());
}

TEST_F(ListFrameRefreshTest, CurrentKeyIsNullOnAnEmptyList) {
  // The record set has its fields but no rows, so there is no current row to read a key from.
  Load(0);
  EXPECT_TRUE(frame->CurrentKey().IsNull());
}

TEST_F(ListFrameRefreshTest, KeysOfMoreThanFourDecimalsComeExactFromTheRecordSet) {
  rows = std::make_shared<RecordSet>();
  rows->AddField({"EN_KEY", FieldType::Decimal, 20, 6});
  rows->AddField({"VC_NAME", FieldType::Text});
  rows->AddRow({Variant(*Decimal::Parse("1.123456")), Variant("a")});
  rows->AddRow({Variant(*Decimal::Parse("1.123449")), Variant("b")});
  frame->SetLookField("EN_KEY");
  frame->RefreshList();
  ASSERT_EQ(data->FieldByName("EN_KEY")->DataType(), tk::ftBCD);
  data->SetRecNo(1);
  // All six decimals are expected, as the record set holds them, even though the field itself is
  // of type ftBCD.
  EXPECT_EQ(frame->CurrentKey().AsText(), "1.123456");
  // Both rows round to 1.1235 in the field, yet each key still finds its own row.
  data->SetRecNo(2);
  frame->RefreshList();
  EXPECT_EQ(CurrentRow(), 2);
}

TEST_F(ListFrameRefreshTest, PlainRefreshFollowsTheRowByItsKey) {
  Load(5);
  data->SetRecNo(3);  // L_BH 30
  // The second call removes what was index 1 before the first, so L_BH 10 and 20 go and 30 moves
  // from row 3 to row 1. The grid works on a clone of these rows and sees the change only at the
  // refresh.
  rows->DeleteRow(0);
  rows->DeleteRow(0);
  frame->RefreshList();
  EXPECT_EQ(CurrentBh(), 30);
  EXPECT_EQ(CurrentRow(), 1);
}

TEST_F(ListFrameRefreshTest, PlainRefreshOfAGoneRowLeavesThePositionToTheDataSet) {
  Load(5);
  data->SetRecNo(4);
  ServerDeletes(40);
  frame->RefreshList();
  // RefreshList does not try the old row number when the key is gone: the user was on row 4, which
  // exists after the refresh, but the list ends on row 1. RefreshData, tested next, does fall back
  // to the number.
  EXPECT_EQ(CurrentRow(), 1);
}

TEST_F(ListFrameRefreshTest, RefreshToAGoneNodeFallsBackToItsRowNumber) {
  struct Case {
    const char* name;
    int row;  // the row the user was on, whose node is then refreshed
    std::vector<int> deleted;
    int expectedRow;
  };
  // In the first case five rows are left, so row 7 is cut back to the last one, 5. In the second,
  // L_BH 40 moves up into row 3 and the position stays there.
  const Case cases[] = {
      {"list now shorter than the row", 7, {60, 70, 80, 90, 100}, 5},
      {"row taken by the next one", 3, {30}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(10);
    data->SetRecNo(c.row);
    // The key is read while the row is still loaded; after the refresh it could no longer be
    // obtained from the list.
    const Variant node = frame->CurrentKey();
    for (int bh : c.deleted) ServerDeletes(bh);
    frame->RefreshData(node);
    EXPECT_EQ(CurrentRow(), c.expectedRow);
  }
}

TEST_F(ListFrameRefreshTest, RefreshMovesToTheGivenNodeIgnoringLetterCase) {
  Load(5);
  frame->SetLookField("VC_XMBH");
  frame->RefreshData(Variant("ht04"));
  EXPECT_EQ(CurrentRow(), 4);
}

TEST_F(ListFrameRefreshTest, FailingHandlerRestoresDisplayAndCursorAndPropagates) {
  Load(3);
  // A cursor other than the default shows that the refresh puts back the previous cursor rather
  // than simply setting crDefault.
  tk::Application().SetCursor(tk::crHandPoint);
  // The fixture's handler clears this flag before it throws, so only one refresh fails.
  fail_next_refresh = true;
  EXPECT_THROW(frame->RefreshList(), std::runtime_error);
  EXPECT_FALSE(data->ControlsDisabled());
  EXPECT_EQ(tk::Application().Cursor(), tk::crHandPoint);
  // Keeps the hand cursor from carrying over into whatever uses the application next.
  tk::Application().SetCursor(tk::crDefault);
}

TEST_F(ListFrameRefreshTest, DisplayIsSuspendedAndCursorBusyWhileQuerying) {
  Load(3);
  bool disabled = false;
  tk::TCursor cursor = tk::crDefault;
  // The state has to be captured inside the handler, because the display and cursor are restored
  // by the time RefreshList returns.
  frame->OnRefresh = [&](tk::TDataSet*& ds) {
    disabled = data->ControlsDisabled();
    cursor = tk::Application().Cursor();
    ds = data;
  };
  frame->RefreshList();
  EXPECT_TRUE(disabled);
  EXPECT_EQ(cursor, tk::crHourGlass);
  EXPECT_FALSE(data->ControlsDisabled());
}

TEST_F(ListFrameRefreshTest, HandlerMayHandBackAnotherDataSet) {
  // The frame owns this data set. The handler hands it back through its reference parameter, and
  // the frame then points dsData at it in place of the one bound at setup.
  auto* other = new tk::TADODataSet(frame);
  frame->OnRefresh = [&](tk::TDataSet*& ds) {
    other->SetRecordset(ContractRows(2));
    ds = other;
  };
  frame->RefreshList();
  EXPECT_EQ(frame->dsData->DataSet(), other);
  EXPECT_EQ(frame->DBGridEh1->RowCount(), 2);
}

TEST_F(ListFrameRefreshTest, EmptyLookFieldTakesTheFirstField) {
  frame->SetLookField("");
  // The empty key field is filled in during the refresh, from the first field of the data set that
  // was loaded.
  Load(2);
  EXPECT_EQ(frame->LookField(), "L_BH");
}

TEST_F(ListFrameRefreshTest, WithoutHandlerNothingHappens) {
  frame->OnRefresh = nullptr;
  frame->RefreshList();
  // The data set stays bound, but it was never given a record set and so remains inactive.
  EXPECT_EQ(frame->DataSet(), data);
  EXPECT_FALSE(data->Active());
}

// Sorting by title.

std::vector<std::string> Numbers(tk::TDataSet* ds) {
  // Collects the texts in the order the data set shows them. Rows are read by index from 0, so a
  // test's current row stays where it was.
  std::vector<std::string> numbers;
  for (int i = 0; i < ds->RecordCount(); ++i)
    numbers.push_back(ds->FieldByName("VC_XMBH")->DisplayTextAt(i));
  return numbers;
}

TEST_F(ListFrameRefreshTest, TitleClicksSortAndReverse) {
  frame->SetSortEnabled(true);
  Load(3);
  data->SetRecNo(2);  // HT02
  tk::TColumnEh* number = frame->FindColumn("VC_XMBH", false);
  ASSERT_TRUE(number->Title().TitleButton());

  ASSERT_TRUE(frame->DBGridEh1->ClickTitle(kXmbh));
  EXPECT_EQ(data->Sort(), "VC_XMBH ASC");
  EXPECT_EQ(number->Title().SortMarker(), tk::smUpEh);
  ASSERT_TRUE(frame->DBGridEh1->ClickTitle(kXmbh));
  EXPECT_EQ(Numbers(data), (std::vector<std::string>{"HT03", "HT02", "HT01"}));
  EXPECT_EQ(number->Title().SortMarker(), tk::smDownEh);
  EXPECT_EQ(CurrentBh(), 20);  // still on the row the user was on
}

TEST_F(ListFrameRefreshTest, DescendingOrderCarriesToANewlyClickedColumn) {
  frame->SetSortEnabled(true);
  Load(4);
  frame->DBGridEh1->ClickTitle(kXmbh);
  frame->DBGridEh1->ClickTitle(kXmbh);
  // The first click on another column would normally sort ascending; after a descending sort it
  // takes over that direction, and the marker moves along with it.
  frame->DBGridEh1->ClickTitle(kJe);
  EXPECT_EQ(data->Sort(), "EN_JE DESC");
  EXPECT_EQ(frame->FindColumn("EN_JE", false)->Title().SortMarker(), tk::smDownEh);
  EXPECT_EQ(frame->FindColumn("VC_XMBH", false)->Title().SortMarker(), tk::smNoneEh);
}

TEST_F(ListFrameRefreshTest, SortOrderSurvivesTheRequery) {
  frame->SetSortEnabled(true);
  Load(3);
  frame->DBGridEh1->ClickTitle(kXmbh);
  frame->DBGridEh1->ClickTitle(kXmbh);
  // The handler loads a new record set that comes in ascending order, so the descending result
  // shows that the sort was applied again, including to the new row HT04.
  rows = ContractRows(4);
  frame->RefreshList();
  EXPECT_EQ(Numbers(data), (std::vector<std::string>{"HT04", "HT03", "HT02", "HT01"}));
}

TEST_F(ListFrameRefreshTest, RequeryWithoutTheSortedFieldShowsRowsUnsorted) {
  frame->SetSortEnabled(true);
  Load(3);
  frame->DBGridEh1->ClickTitle(kJe);
  // The new record set lacks EN_JE, the sorted field. The refresh must still load its one row, and
  // the marker is cleared because that order no longer holds.
  rows = std::make_shared<RecordSet>();
  rows->AddField({"L_BH", FieldType::Integer});
  rows->AddRow({Variant(1)});
  frame->RefreshList();
  EXPECT_EQ(data->RecordCount(), 1);
  EXPECT_EQ(frame->FindColumn("EN_JE", false)->Title().SortMarker(), tk::smNoneEh);
}

TEST_F(ListFrameRefreshTest, TitlesDoNotSortWhenSortingIsOffOrSerialNumbersShow) {
  Load(3);
  frame->DBGridEh1->ClickTitle(kXmbh);
  EXPECT_EQ(data->Sort(), "");
  frame->SetSortEnabled(true);
  frame->SetbShowSerialNO(true);
  EXPECT_FALSE(frame->FindColumn("VC_XMBH", false)->Title().TitleButton());
  // The index is looked up again because showing serial numbers can shift the columns.
  frame->DBGridEh1->ClickTitle(frame->FindColumn("VC_XMBH", false)->Index());
  EXPECT_EQ(data->Sort(), "");
  // Serial numbers only suspend sorting: the setting itself stays on.
  EXPECT_TRUE(frame->SortEnabled());
}

TEST_F(ListFrameRefreshTest, DataSetsNotOverARecordSetAreNotSorted) {
  // Sorting works on the record set behind a TADODataSet. This one has none behind it, so a title
  // click changes neither the marker nor the row order.
  auto* memory = new tk::TMemDataSet(frame);
  memory->LoadFrom(*ContractRows(3));
  frame->OnRefresh = [&](tk::TDataSet*& ds) { ds = memory; };
  frame->SetSortEnabled(true);
  frame->RefreshList();
  frame->DBGridEh1->ClickTitle(kXmbh);
  EXPECT_EQ(frame->FindColumn("VC_XMBH", false)->Title().SortMarker(), tk::smNoneEh);
  EXPECT_EQ(Numbers(memory), (std::vector<std::string>{"HT01", "HT02", "HT03"}));
}

// Cell colours from the host's display block.

class ListFrameColourTest : public ListFrameTest {
 protected:
  // All four values differ, so a cell's colour tells which rule chose it. Red is the low byte:
  // 0x000000C0 is red 192 with no green or blue.
  static constexpr std::uint32_t kRow = 0x00F0F0F0, kEven = 0x00E0FFE0, kSelected = 0x00FFC080,
                                 kUnverified = 0x000000C0;

  ListFrameColourTest() {
    // The process id keeps test processes that run side by side on separate blocks. Process 4321,
    // for example, gets handle 4321917.
    handle_ = static_cast<std::intptr_t>(getpid()) * 1000 + 917;
    const int fd = shm_open(DisplayBlockName(handle_).c_str(), O_RDWR | O_CREAT, 0600);
    EXPECT_GE(fd, 0);
    // A new shared memory object has size 0. This gives it the full block size, and bytes that are
    // not written below read as zero.
    EXPECT_EQ(ftruncate(fd, kDisplayBlockSize), 0);
    auto put = [&](DisplayColor at, std::uint32_t colour) {
      EXPECT_EQ(pwrite(fd, &colour, 4, static_cast<off_t>(at)), 4);  // little-endian, red low
    };
    put(DisplayColor::Row, kRow);
    put(DisplayColor::EvenRow, kEven);
    put(DisplayColor::SelectedRow, kSelected);
    put(DisplayColor::UnverifiedText, kUnverified);
    // The object lives on under its name without the descriptor, so Attach can open it afterwards.
    close(fd);
    // The library's block is shared between tests, so any earlier attachment is dropped before
    // this one is made.
    LibraryDisplayBlock().Detach();
    EXPECT_EQ(LibraryDisplayBlock().Attach(handle_).text, "");
  }
  ~ListFrameColourTest() override {
    LibraryDisplayBlock().Detach();
    // Without this the object would outlive the process, since closing or unmapping it does not
    // remove the name.
    shm_unlink(DisplayBlockName(handle_).c_str());
  }

  tk::TCellParamsEh Cell(int recNo, int column) {
    return frame->DBGridEh1->CellParams(recNo, column);
  }

  std::intptr_t handle_ = 0;
};

TEST_F(ListFrameColourTest, RowBackgroundsFollowTheBlock) {
  Load(4);
  // Row 3 is odd and would take kRow, but being the current row it takes kSelected across its
  // columns.
  data->SetRecNo(3);
  EXPECT_EQ(Cell(1, kXmbh).Background, static_cast<tk::TColor>(kRow));
  EXPECT_EQ(Cell(2, kXmbh).Background, static_cast<tk::TColor>(kEven));
  EXPECT_EQ(Cell(3, kBh).Background, static_cast<tk::TColor>(kSelected));
  EXPECT_EQ(Cell(3, kJe).Background, static_cast<tk::TColor>(kSelected));
  EXPECT_EQ(Cell(3, kJe).Font.Color(), tk::clBlack);
  EXPECT_EQ(Cell(4, kYwlb).Text, "融券");
}

TEST_F(ListFrameColourTest, SelectedRowsOfMultiSelectAndBoldSerialNumber) {
  Load(4);
  frame->SetbShowSerialNO(true);
  frame->SetMultiSelect(true);
  Click(2);
  Click(4, tk::ssCtrl);
  // With multi-select on, the background follows the selection and not the current row. Rows 2 and
  // 4 are even, yet kSelected wins over kEven.
  data->SetRecNo(1);
  EXPECT_EQ(Cell(1, 2).Background, static_cast<tk::TColor>(kRow));  // current, not selected
  EXPECT_EQ(Cell(2, 2).Background, static_cast<tk::TColor>(kSelected));
  EXPECT_EQ(Cell(4, 2).Background, static_cast<tk::TColor>(kSelected));
  EXPECT_TRUE(Cell(4, 0).Font.Bold());
  EXPECT_FALSE(Cell(3, 0).Font.Bold());
}

TEST_F(ListFrameColourTest, UnverifiedRowsTakeTheTextColour) {
  // Has to come before SetVerifyEnabled, since the verification columns fill their lists from this
  // reply.
  ServerHasUsers();
  rows = ContractRows(6);
  rows->AddField({"state", FieldType::Integer});
  // Record n gets state n - 1, so states 0 to 5 fall on records 1 to 6. Only state 1, on record 2,
  // keeps black text.
  for (int r = 0; r < 6; ++r) rows->SetValue(r, "state", Variant(r));
  frame->SetVerifyEnabled(true);
  frame->RefreshList();
  // Looked up after verification is enabled, because the columns it brings may change the indexes.
  const int column = frame->FindColumn("VC_XMBH", false)->Index();
  for (int state = 0; state <= 5; ++state) {
    SCOPED_TRACE(state);
    EXPECT_EQ(Cell(state + 1, column).Font.Color(),
              state == 1 ? tk::clBlack : static_cast<tk::TColor>(kUnverified));
  }
  EXPECT_EQ(Cell(1, frame->FindColumn("state", false)->Index()).Text, "未复核");
}

}  // namespace
}  // namespace kx::plugin::testing
