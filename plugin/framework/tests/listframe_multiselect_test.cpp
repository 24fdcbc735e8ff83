// Selecting several rows with check boxes, Ctrl, Shift and plain clicks.
#include <set>
#include <vector>

#include "plugin/framework/tests/listframe_fixture.h"

namespace kx::plugin::testing {
namespace {

using Keys = std::vector<std::int64_t>;

// Each test starts from ten loaded rows with multi-select on and nothing selected. Keys are L_BH,
// ten times the row number, so a click on row 5 shows up as key 50. The tests drive the grid with
// clicks and then compare two separate states: the ordered list of selected keys and the anchor
// row, where -1 means no anchor.
class ListFrameSelectTest : public ListFrameTest {
 protected:
  void SetUp() override {
    Load(10);
    frame->SetMultiSelect(true);
    // Turning multi-select on selects the current row, so that key has to go before a test can
    // count on an empty selection.
    frame->ClearSelection();
  }
  // The tick column exists only while multi-select is on. With it off FindColumn returns null
  // here, so call this only in between.
  int SelectColumn() const { return frame->FindColumn("_Select", false)->Index(); }
  bool ClickCheckBox(int recNo) { return frame->DBGridEh1->ClickCell(recNo, SelectColumn()); }
};

TEST_F(ListFrameSelectTest, TurningOnSelectsTheCurrentRow) {
  frame->SetMultiSelect(false);
  data->SetRecNo(4);
  frame->SetMultiSelect(true);
  EXPECT_EQ(Selected(), Keys{40});
  EXPECT_EQ(frame->Anchor(), -1);
}

TEST_F(ListFrameSelectTest, PlainClickSelectsOnlyThatRowUnlessExtended) {
  Click(2);
  Click(5);
  EXPECT_EQ(Selected(), Keys{50});
  // In the extended mode a plain click toggles. Starting from {50}, the click on row 2 adds 20 and
  // the click on row 5 removes 50. The anchor still moves to 5, although that click deselected the
  // row.
  frame->SetMultiSelectEx(true);
  Click(2);
  Click(5);
  EXPECT_EQ(Selected(), Keys{20});
  EXPECT_EQ(frame->Anchor(), 5);
}

TEST_F(ListFrameSelectTest, CtrlClickTogglesAndSetsTheAnchor) {
  Click(2, tk::ssCtrl);
  Click(6, tk::ssCtrl);
  // The second Ctrl click on row 2 takes key 20 out again, yet row 2 becomes the anchor.
  Click(2, tk::ssCtrl);
  EXPECT_EQ(Selected(), Keys{60});
  EXPECT_EQ(frame->Anchor(), 2);
}

TEST_F(ListFrameSelectTest, CheckBoxClickTogglesWithoutMovingTheAnchor) {
  Click(3);
  ClickCheckBox(8);
  ClickCheckBox(9);
  // Row 3 was selected by the plain click, so its box unticks it. Keys 80 and 90 remain in the
  // order they were ticked.
  ClickCheckBox(3);
  EXPECT_EQ(Selected(), (Keys{80, 90}));
  EXPECT_EQ(frame->Anchor(), 3);
  tk::TCellParamsEh ticked = frame->DBGridEh1->CellParams(8, SelectColumn());
  EXPECT_EQ(ticked.CheckState, tk::csCheckedEh);
  EXPECT_EQ(frame->DBGridEh1->CellParams(3, SelectColumn()).CheckState, tk::csUncheckedEh);
}

TEST_F(ListFrameSelectTest, RightClickTogglesTheTickButSelectsNothingElsewhere) {
  Click(3);
  frame->DBGridEh1->RightClickCell(6, SelectColumn());
  EXPECT_EQ(Selected(), (Keys{30, 60}));
  EXPECT_EQ(frame->Anchor(), 3);
  frame->DBGridEh1->RightClickCell(3, SelectColumn());
  EXPECT_EQ(Selected(), Keys{60});
  frame->DBGridEh1->RightClickCell(8, kXmbh, tk::ssCtrl);
  EXPECT_EQ(Selected(), Keys{60});
  EXPECT_EQ(frame->Anchor(), -1);
}

TEST_F(ListFrameSelectTest, ShiftClickSelectsTheRangeAndDropsAnEarlierSelection) {
  Click(9);
  Click(7, tk::ssCtrl);  // anchor 7, rows 9 and 7 selected
  Click(3, tk::ssShift);
  // The range runs upwards from anchor 7 to row 3, but the keys come in row order. Key 90 lies
  // outside the range and is dropped.
  EXPECT_EQ(Selected(), (Keys{30, 40, 50, 60, 70}));
  EXPECT_EQ(CurrentRow(), 3);
  Click(8, tk::ssShift);  // the anchor stays at 7
  EXPECT_EQ(Selected(), (Keys{70, 80}));
}

TEST_F(ListFrameSelectTest, ShiftClickWithoutAnchorOnlySetsIt) {
  frame->DBGridEh1->RightClickCell(4, kXmbh);
  EXPECT_EQ(frame->Anchor(), -1);
  Click(4, tk::ssShift);
  EXPECT_EQ(Selected(), Keys{});
  EXPECT_EQ(frame->Anchor(), 4);
}

TEST_F(ListFrameSelectTest, RefusedRowsStayOutAndShowADisabledBox) {
  // Refuses the multiples of 20, which are the even rows.
  frame->OnCanSelect = [](const Variant& key, bool& can) { can = key.AsInt() % 20 != 0; };
  Click(4);  // L_BH 40: refused
  EXPECT_EQ(Selected(), Keys{});
  Click(3);
  // The range covers keys 30 to 60. The refused 40 and 60 are left out without stopping the rest.
  Click(6, tk::ssShift);
  EXPECT_EQ(Selected(), (Keys{30, 50}));
  tk::TCellParamsEh refused = frame->DBGridEh1->CellParams(4, SelectColumn());
  EXPECT_EQ(refused.CheckState, tk::csUncheckedEh);
  EXPECT_FALSE(refused.CheckEnabled);
  EXPECT_TRUE(frame->DBGridEh1->CellParams(3, SelectColumn()).CheckEnabled);
}

TEST_F(ListFrameSelectTest, SelectTitleClearsThenSelectsEveryAllowedRow) {
  frame->OnCanSelect = [](const Variant& key, bool& can) { can = key.AsInt() != 50; };
  Click(2);
  data->SetRecNo(6);
  // With something selected, a title click clears. With nothing selected, the next one selects all
  // rows that OnCanSelect allows, here all but 50.
  ASSERT_TRUE(frame->DBGridEh1->ClickTitle(SelectColumn()));
  EXPECT_EQ(Selected(), Keys{});
  ASSERT_TRUE(frame->DBGridEh1->ClickTitle(SelectColumn()));
  EXPECT_EQ(Selected(), (Keys{10, 20, 30, 40, 60, 70, 80, 90, 100}));
  EXPECT_EQ(CurrentRow(), 6);
  EXPECT_EQ(frame->Anchor(), -1);
}

TEST_F(ListFrameSelectTest, SelectAllTakesOnlyTheRowsTheFilterShows) {
  data->SetFilter("L_BH <= 30");
  data->SetFiltered(true);
  // SetUp left the selection empty, so a single title click already selects.
  frame->DBGridEh1->ClickTitle(SelectColumn());
  EXPECT_EQ(Selected(), (Keys{10, 20, 30}));
}

TEST_F(ListFrameSelectTest, RefreshDropsKeysOfRemovedAndRefusedRows) {
  Click(2);
  Click(5, tk::ssCtrl);
  Click(7, tk::ssCtrl);
  ServerDeletes(50);
  frame->RefreshList();
  EXPECT_EQ(Selected(), (Keys{20, 70}));
  // The refresh asks OnCanSelect again for keys already selected: row 70 still exists but now
  // drops out.
  frame->OnCanSelect = [](const Variant& key, bool& can) { can = key.AsInt() != 70; };
  frame->RefreshList();
  EXPECT_EQ(Selected(), Keys{20});
}

TEST_F(ListFrameSelectTest, SelectionOfTextKeysSurvivesARefreshInAnotherLetterCase) {
  frame->SetLookField("VC_XMBH");
  Click(2);
  // SetValue counts rows from 0, so index 1 is record 2, the selected HT02.
  rows->SetValue(1, "VC_XMBH", Variant("ht02"));
  frame->RefreshList();
  ASSERT_EQ(frame->SelectedCount(), 1);
  EXPECT_EQ(frame->SelectedKeys()->Get(0), Variant("HT02"));
}

TEST_F(ListFrameSelectTest, TurningOffFreesTheSelection) {
  Click(2);
  frame->SetMultiSelect(false);
  EXPECT_EQ(frame->SelectedKeys(), nullptr);
  EXPECT_EQ(frame->FindColumn("_Select", false), nullptr);
  Click(3);  // plain clicks no longer select
  // The click made row 3 current, so its key is selected. The earlier key 20 does not come back.
  frame->SetMultiSelect(true);
  EXPECT_EQ(Selected(), Keys{30});  // only the current row again
}

}  // namespace
}  // namespace kx::plugin::testing
