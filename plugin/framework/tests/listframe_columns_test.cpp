// Key fields, column specifications and the columns the list frame makes itself.
#include <string>
#include <vector>

#include "plugin/framework/tests/listframe_fixture.h"

namespace kx::plugin::testing {
namespace {

using ListFrameColumnsTest = ListFrameTest;

// The stored text is trimmed, loses at most one separator at each end and has its commas turned
// into semicolons; the key fields are then the parts between semicolons. So ";;A;;" becomes ";A;",
// which splits into an empty name, "A" and another empty name.
TEST_F(ListFrameColumnsTest, LookFieldIsNormalisedAndSplit) {
  struct Case {
    const char* name;
    const char* set;
    const char* stored;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"bar first, semicolon last", "|L_BH,D_DATE;", "L_BH;D_DATE", {"L_BH", "D_DATE"}},
      {"commas", "L_BH,L_LSBH", "L_BH;L_LSBH", {"L_BH", "L_LSBH"}},
      {"blanks around", "  L_BH  ", "L_BH", {"L_BH"}},
      {"only one separator removed at each end", ";;A;;", ";A;", {"", "A", ""}},
      {"blank", "   ", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value to replace, so that the blank case proves the field is cleared and not just left
    // empty.
    frame->SetLookField("X");
    frame->SetLookField(c.set);
    EXPECT_EQ(frame->LookField(), c.stored);
    EXPECT_EQ(frame->KeyFields(), c.fields);
  }
}

// A specification is a list of key=value entries, split at semicolons, or at commas if it has no
// semicolon. A blank outside quotes also ends an entry: "title=a b;width=50" gives the title "a",
// a lone "b" that is ignored, and the width 50. Titles are stored in upper case, and an alignment
// counts when its word occurs anywhere in the value, so "topleft" means left.
TEST_F(ListFrameColumnsTest, ColumnSpecificationEntries) {
  struct Case {
    const char* name;
    const char* spec;
    int width;
    const char* title;
    tk::TAlignment alignment;
  };
  // Every case starts from width 77, title "OLD", right-aligned.
  const Case cases[] = {
      {"width not a number keeps the width", "Width=x;title=abc", 77, "ABC", tk::taRightJustify},
      {"centre is not a known alignment", "align=centre", 77, "OLD", tk::taRightJustify},
      {"alignment found inside the value", "align=topleft", 77, "OLD", tk::taLeftJustify},
      {"center", "ALIGNMENT=Center", 77, "OLD", tk::taCenter},
      {"a screen's column", "width=100;title=合同编号;align=left", 100, "合同编号",
       tk::taLeftJustify},
      {"commas when there is no semicolon", "width=80,title=a", 80, "A", tk::taRightJustify},
      {"a blank ends an entry", "title=a b;width=50", 50, "A", tk::taRightJustify},
      {"quotes keep blanks and delimiters", "\"title=a b;c\";width=50", 50, "A B;C",
       tk::taRightJustify},
      {"empty values and unknown keys", "title=;width=;colour=red;noequals", 77, "OLD",
       tk::taRightJustify},
      {"value trimmed", "\"title=  x  \"", 77, "X", tk::taRightJustify},
  };
  tk::TColumnEh* column = frame->FindColumn("VC_XMBH", false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Values that differ from what the cases set, so an entry that was ignored can be told from
    // one that was applied.
    column->SetWidth(77);
    column->Title().SetCaption("OLD");
    column->SetAlignment(tk::taRightJustify);
    frame->ApplyColumnSpec(column, c.spec);
    EXPECT_EQ(column->Width(), c.width);
    EXPECT_EQ(column->Title().Caption(), c.title);
    EXPECT_EQ(column->Alignment(), c.alignment);
  }
}

// A truth entry has three outcomes: "true" in either spelling and "2" switch on, "0" and "false"
// switch off, and a text that is neither keeps the present state. The check box entry answers to
// both "checkbox" and "checkboxs".
TEST_F(ListFrameColumnsTest, TruthEntriesChangeOnlyOnTruthTexts) {
  tk::TColumnEh* column = frame->FindColumn("VC_XMBH", false);
  frame->ApplyColumnSpec(column, "wordwrap=true;checkbox=2;autowidth=True");
  EXPECT_TRUE(column->WordWrap());
  EXPECT_TRUE(column->Checkboxes());
  EXPECT_TRUE(column->AutoFitColWidth());
  frame->ApplyColumnSpec(column, "wordwrap=yes;checkboxs=0;autowidth=false");
  EXPECT_TRUE(column->WordWrap());  // "yes" is not a truth text
  EXPECT_FALSE(column->Checkboxes());
  EXPECT_FALSE(column->AutoFitColWidth());
}

TEST_F(ListFrameColumnsTest, IndexMovesOnlyWithinTheColumns) {
  // Valid positions are now 0 to 4. A number outside them is ignored, not cut to the nearest end:
  // 99 does not move the column to 4, nor does -1 move it to 0.
  frame->FindColumn("D_EXTRA", true);  // five columns
  tk::TColumnEh* column = frame->FindColumn("EN_JE", false);
  ASSERT_EQ(column->Index(), kJe);
  frame->ApplyColumnSpec(column, "Index=99");
  EXPECT_EQ(column->Index(), kJe);
  frame->ApplyColumnSpec(column, "Index=-1");
  EXPECT_EQ(column->Index(), kJe);
  frame->ApplyColumnSpec(column, "Index=4");
  EXPECT_EQ(column->Index(), 4);
  frame->ApplyColumnSpec(column, "Index=0");
  EXPECT_EQ(frame->DBGridEh1->Columns()[0], column);
}

TEST_F(ListFrameColumnsTest, MissingColumnOrSpecificationDoesNothing) {
  frame->ApplyColumnSpec(nullptr, "width=5");
  tk::TColumnEh* column = frame->FindColumn("VC_XMBH", false);
  frame->ApplyColumnSpec(column, "");
  EXPECT_EQ(column->Width(), 120);
}

// With false a missing column gives null, so a caller has to check the result; with true it is
// appended at the end with a centred title.
TEST_F(ListFrameColumnsTest, FindColumnIgnoresCaseAndAppendsOnRequest) {
  const int count = frame->DBGridEh1->Columns().Count();
  EXPECT_EQ(frame->FindColumn("vc_xmbh", false), frame->DBGridEh1->Columns()[kXmbh]);
  EXPECT_EQ(frame->FindColumn("VC_GDDM", false), nullptr);
  tk::TColumnEh* made = frame->FindColumn("VC_GDDM", true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Index(), count);
  EXPECT_EQ(made->FieldName(), "VC_GDDM");
  EXPECT_EQ(made->Title().Alignment(), tk::taCenter);
  // Asking again, even in another case, gives the column made before and not a duplicate.
  EXPECT_EQ(frame->FindColumn("vc_gddm", true), made);
}

TEST_F(ListFrameColumnsTest, SerialNumberColumn) {
  Load(3);
  frame->SetbShowSerialNO(true);
  tk::TColumnEh* serial = frame->DBGridEh1->Columns()[0];
  EXPECT_EQ(serial->FieldName(), "_SerialNO");
  EXPECT_EQ(serial->Title().Caption(), "序号");
  EXPECT_EQ(serial->Alignment(), tk::taCenter);
  // The column's width is fixed at 30, so a new width has no effect.
  serial->SetWidth(200);
  EXPECT_EQ(serial->Width(), 30);
  // The grid's indicator gives way to the serial numbers and returns when they are switched off.
  EXPECT_FALSE(frame->DBGridEh1->HasOption(tk::dgIndicator));
  EXPECT_EQ(frame->DBGridEh1->CellParams(3, 0).Text, "3");

  frame->SetbShowSerialNO(false);
  EXPECT_EQ(frame->FindColumn("_SerialNO", false), nullptr);
  EXPECT_TRUE(frame->DBGridEh1->HasOption(tk::dgIndicator));
}

// Columns the frame puts in at the left join the frozen ones, so a screen's own frozen columns
// stay frozen. Two frozen columns plus serial number, selection and state make five; the two
// columns of names go to the right end and do not count.
TEST_F(ListFrameColumnsTest, SpecialColumnsCountFrozenColumnsAndNeverBelowZero) {
  ServerHasUsers();
  frame->DBGridEh1->SetFrozenCols(2);  // as a screen freezes its first two columns
  frame->SetbShowSerialNO(true);
  frame->SetMultiSelect(true);
  frame->SetVerifyEnabled(true);
  EXPECT_EQ(frame->DBGridEh1->FrozenCols(), 5);
  tk::TColumnsEh& columns = frame->DBGridEh1->Columns();
  EXPECT_EQ(columns[0]->FieldName(), "_SerialNO");
  EXPECT_EQ(columns[1]->FieldName(), "_Select");
  EXPECT_EQ(columns[2]->FieldName(), "state");
  EXPECT_EQ(columns[columns.Count() - 2]->FieldName(), "VC_LLR");
  EXPECT_EQ(columns[columns.Count() - 1]->FieldName(), "VC_FHR");

  // Fewer than the three special columns at the left: taking those away one by one would lead to 1
  // - 3 = -2, so the count has to stop at 0.
  frame->DBGridEh1->SetFrozenCols(1);
  frame->SetVerifyEnabled(false);
  frame->SetMultiSelect(false);
  frame->SetbShowSerialNO(false);
  EXPECT_EQ(frame->DBGridEh1->FrozenCols(), 0);
  // Just the columns the grid had at the start are left.
  EXPECT_EQ(columns.Count(), 4);
}

TEST_F(ListFrameColumnsTest, SelectColumnGoesFirstWithoutSerialColumn) {
  frame->SetMultiSelect(true);
  tk::TColumnEh* select = frame->DBGridEh1->Columns()[0];
  EXPECT_EQ(select->FieldName(), "_Select");
  EXPECT_EQ(select->Title().Caption(), "选择");
  EXPECT_TRUE(select->Checkboxes());
  EXPECT_EQ(select->Width(), 30);
}

TEST_F(ListFrameColumnsTest, VerificationColumnsAndActions) {
  ServerHasUsers();
  frame->SetVerifyEnabled(true);
  tk::TColumnEh* state = frame->DBGridEh1->Columns()[0];
  EXPECT_EQ(state->FieldName(), "state");
  EXPECT_EQ(state->Title().Caption(), "状态");
  EXPECT_EQ(state->Alignment(), tk::taCenter);
  // Keys and texts are matched by position, so key 0 shows as 未复核 and key 5 as 作废. Both lists need
  // the same length and order.
  EXPECT_EQ(state->KeyList().CommaText(), "0,1,2,3,4,5");
  EXPECT_EQ(state->PickList().CommaText(), "未复核,复核,新增,修改,删除,作废");
  tk::TColumnEh* modifier = frame->FindColumn("VC_LLR", false);
  EXPECT_EQ(modifier->Title().Caption(), "修改人");
  // The user columns work the same way, from the server's users: code zs shows as 张三.
  EXPECT_EQ(modifier->KeyList().CommaText(), "zs,ls");
  EXPECT_EQ(modifier->PickList().CommaText(), "张三,李四");  // names only, no codes
  EXPECT_EQ(frame->FindColumn("VC_FHR", false)->Width(), 60);
  EXPECT_TRUE(frame->acVerify->Visible());
  EXPECT_TRUE(frame->acUnVerify->Visible());
  // The undo action is hidden because the modes start with vmUnVerify alone.
  EXPECT_FALSE(frame->acUndo->Visible());

  frame->SetVerifyModes(vmUndo | vmUnVerify);
  EXPECT_TRUE(frame->acUndo->Visible());
  // The modes are replaced, not added to, so leaving out vmUnVerify hides its action.
  frame->SetVerifyModes(vmUndo);
  EXPECT_FALSE(frame->acUnVerify->Visible());

  // An empty set of modes switches verification off altogether and takes its columns and actions
  // away.
  frame->SetVerifyModes(0);
  EXPECT_FALSE(frame->VerifyEnabled());
  EXPECT_EQ(frame->FindColumn("state", false), nullptr);
  EXPECT_FALSE(frame->acVerify->Visible());
  EXPECT_FALSE(frame->acUndo->Visible());
  // With no modes left, verification cannot be turned on again.
  frame->SetVerifyEnabled(true);
  EXPECT_FALSE(frame->VerifyEnabled());
  EXPECT_EQ(frame->FindColumn("state", false), nullptr);
}

TEST_F(ListFrameColumnsTest, VerificationColumnGoesAfterSelectColumn) {
  ServerHasUsers();
  frame->SetMultiSelect(true);
  frame->SetVerifyEnabled(true);
  // The state column comes second, behind the selection column at index 0.
  EXPECT_EQ(frame->FindColumn("state", false)->Index(), 1);
}

// New modes are taken only while verification is on, so the frame keeps its initial vmUnVerify. A
// caller therefore has to enable verification first and choose the modes afterwards.
TEST_F(ListFrameColumnsTest, ModesChangedWhileVerificationIsOffKeepTheirValue) {
  frame->SetVerifyModes(vmUndo);
  EXPECT_EQ(frame->VerifyModes(), static_cast<TVerifyModes>(vmUnVerify));
}

TEST_F(ListFrameColumnsTest, PropertiesAreFoundByName) {
  // The name is matched without regard to case, and the value goes the same way as through
  // SetLookField: the comma comes back as a semicolon.
  EXPECT_TRUE(frame->SetPropertyValue("lookfield", Variant("L_BH,VC_XMBH")));
  EXPECT_EQ(frame->LookField(), "L_BH;VC_XMBH");
  EXPECT_TRUE(frame->SetPropertyValue("SortEnabled", Variant(true)));
  EXPECT_TRUE(frame->SortEnabled());
  EXPECT_EQ(frame->GetPropertyValue("FindEnabled"), Variant(true));
  EXPECT_EQ(frame->GetPropertyValue("MultiSelect"), Variant(false));
}

TEST_F(ListFrameColumnsTest, VerifyModesIsPublishedAsASetText) {
  ServerHasUsers();
  // Has to come first, since modes written while verification is off are ignored.
  ASSERT_TRUE(frame->SetPropertyValue("VerifyEnabled", Variant(true)));
  EXPECT_EQ(frame->GetPropertyValue("VerifyModes"), Variant("[vmUnVerify]"));
  struct Case {
    const char* written;
    TVerifyModes modes;  // what the frame holds afterwards
  };
  // The cases build on each other and their order matters: a rejected text must leave what the
  // case before it set. "[VMUNDO]" narrows the modes to one, so that "3", read as a number with
  // both mode bits, visibly changes them again.
  const Case cases[] = {
      {"[vmUndo, vmUnVerify]", vmUndo | vmUnVerify},
      {"[vmUndo,vmBogus]", vmUndo | vmUnVerify},  // an unknown name changes nothing
      {"[VMUNDO]", vmUndo},
      {"3", vmUndo | vmUnVerify},
      {"vmUndo", vmUndo | vmUnVerify},  // not a set text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // True also for texts that change nothing, so the answer does not tell whether the value was
    // taken.
    EXPECT_TRUE(frame->SetPropertyValue("VerifyModes", Variant(c.written)));
    EXPECT_EQ(frame->VerifyModes(), c.modes);
  }
  // Read back in one fixed form, without the blank that the first case was written with.
  EXPECT_EQ(frame->GetPropertyValue("VerifyModes"), Variant("[vmUndo,vmUnVerify]"));
  EXPECT_TRUE(frame->acUndo->Visible());
  EXPECT_TRUE(frame->SetPropertyValue("VerifyModes", Variant("[]")));
  EXPECT_FALSE(frame->VerifyEnabled());
}

// Column visibility entries of the pop-up menu.

TEST_F(ListFrameColumnsTest, ShowMenuListsColumnsAndTogglesThem) {
  int previousCalls = 0;
  // Assigned before column visibility is switched on, because the frame then puts its own handler
  // in this place and must go on calling the earlier one.
  frame->PopupMenu1->OnPopup = [&](tk::TObject*) { ++previousCalls; };
  frame->SetColVisibility(true);
  // The column entries are brought up to date as the menu opens, so the checks on them need a
  // popup first.
  frame->PopupMenu1->Popup(0, 0);
  EXPECT_EQ(previousCalls, 1);

  tk::TMenuItem* items = frame->PopupMenu1->Items();
  tk::TMenuItem* show = items->Find("显示");
  ASSERT_NE(show, nullptr);
  const int at = items->IndexOf(show);
  EXPECT_TRUE(items->Items(at - 1)->IsLine());
  ASSERT_EQ(show->Count(), 4);
  EXPECT_EQ(show->Items(1)->Caption(), "合同编号");
  EXPECT_TRUE(show->Items(1)->Checked());

  EXPECT_TRUE(frame->PopupMenu1->ChooseMenuItem("显示|合同编号"));
  EXPECT_FALSE(frame->FindColumn("VC_XMBH", false)->Visible());
  // Check marks are also renewed on opening, from the columns' present visibility.
  frame->PopupMenu1->Popup(0, 0);
  EXPECT_FALSE(show->Items(1)->Checked());
  EXPECT_EQ(show->Count(), 4);  // reopening adds no entries

  // Hiding every column stops at the last visible one.
  for (const char* entry : {"显示|序号BH", "显示|回购方向", "显示|金额"})
    frame->PopupMenu1->ChooseMenuItem(entry);
  // The contract number column is hidden already, so the three choices above would hide all that
  // is left; the third is refused and its column stays.
  EXPECT_TRUE(frame->FindColumn("EN_JE", false)->Visible());

  // The submenu and its separator are hidden, not deleted, so the pointers and the index taken
  // above can still be used.
  frame->SetColVisibility(false);
  EXPECT_FALSE(show->Visible());
  EXPECT_FALSE(items->Items(at - 1)->Visible());
  const int callsBefore = previousCalls;
  frame->PopupMenu1->CloseUp();
  frame->PopupMenu1->Popup(0, 0);
  // Exactly one more call: a handler left chained to itself would give more, a lost one none.
  EXPECT_EQ(previousCalls, callsBefore + 1);  // the previous handler is back on its own
  EXPECT_FALSE(show->Visible());
}

TEST_F(ListFrameColumnsTest, ShowMenuDropsEntriesOfRemovedColumns) {
  frame->SetMultiSelect(true);
  frame->SetColVisibility(true);
  frame->PopupMenu1->Popup(0, 0);
  tk::TMenuItem* show = frame->PopupMenu1->Items()->Find("显示");
  // The grid's four columns and the selection column.
  ASSERT_EQ(show->Count(), 5);
  frame->SetMultiSelect(false);
  // The selection column is gone, and opening the menu again is what drops its entry.
  frame->PopupMenu1->Popup(0, 0);
  ASSERT_EQ(show->Count(), 4);
  // The remaining entries have moved up by one and must still lead to their own columns.
  EXPECT_TRUE(frame->PopupMenu1->ChooseMenuItem("显示|合同编号"));
  EXPECT_FALSE(frame->FindColumn("VC_XMBH", false)->Visible());
}

}  // namespace
}  // namespace kx::plugin::testing
