// The list frame's actions and menu, double click, copying a cell and coming to the front.
#include <string>
#include <vector>

#include "plugin/framework/tests/listframe_fixture.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin::testing {
namespace {

using ListFrameActionsTest = ListFrameTest;

TEST_F(ListFrameActionsTest, ActionsStartAsTheListDescribesThem) {
  struct Case {
    tk::TAction* action;
    const char* caption;
    int image;
    tk::TShortCut shortcut;
    bool visible;
    bool enabled;
  };
  const Case cases[] = {
      {frame->acOpen, "查看", 17, tk::VK_RETURN, false, true},
      {frame->acVerify, "复核", 1, 0, false, false},
      {frame->acAdd, "新建", 15, tk::VK_INSERT, true, true},
      {frame->acEdit, "编辑", 8, 0, true, true},
      {frame->acDel, "删除", 0, tk::VK_DELETE, true, true},
      {frame->acUndo, "撤销", 0, 0, false, false},
      {frame->acUnVerify, "取消复核", 2, 0, false, false},
      {frame->acRefresh, "刷新", 20, tk::VK_F5, true, true},
      {frame->acFind, "查找", 17, tk::scCtrl | 'F', true, true},
      {frame->acHistory, "历史", 17, 0, false, true},
      {frame->acClose, "关闭", 3, 0, true, true},
  };
  // A fresh frame, before the idle updates of a shown form change any state.
  TBaseListFrame fresh(nullptr);
  for (const Case& c : cases) {
    // The table takes its actions from the fixture's frame for their names alone; the values
    // checked belong to the component of that name in the fresh frame.
    tk::TAction* action = static_cast<tk::TAction*>(fresh.FindComponent(c.action->Name()));
    SCOPED_TRACE(c.caption);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Caption(), c.caption);
    EXPECT_EQ(action->Hint(), c.caption);
    EXPECT_EQ(action->ImageIndex(), c.image);
    EXPECT_EQ(action->ShortCut(), c.shortcut);
    EXPECT_EQ(action->Visible(), c.visible);
    EXPECT_EQ(action->Enabled(), c.enabled);
  }
}

TEST_F(ListFrameActionsTest, MenuListsTheEntriesInOrder) {
  std::vector<std::string> captions;
  tk::TMenuItem* items = frame->PopupMenu1->Items();
  // Hidden entries get a suffix, so the one comparison below covers both order and visibility.
  // Separators appear with the caption "-".
  for (int i = 0; i < items->Count(); ++i)
    captions.push_back(items->Items(i)->Caption() + (items->Items(i)->Visible() ? "" : "(hidden)"));
  EXPECT_EQ(captions,
            (std::vector<std::string>{"查看(hidden)", "复核(hidden)", "-(hidden)", "新建", "编辑",
                                      "删除", "撤回(hidden)", "-", "取消复核(hidden)", "-", "刷新",
                                      "查找", "历史(hidden)"}));
  // F2 belongs to the menu entry alone: acEdit itself starts without a shortcut.
  EXPECT_EQ(frame->NacEdit->ShortCut(), tk::VK_F2);
  EXPECT_EQ(frame->ImageList->Width(), 36);
  EXPECT_EQ(frame->ImageList->Height(), 34);
}

// An entry linked to an action follows its state, yet must not take over its caption or key. The
// undo entry reads 撤回 where its action reads 撤销, and the edit entry has F2 where its action has
// none, so an overwrite would show in either.
TEST_F(ListFrameActionsTest, EntriesKeepTheirOwnCaptionAndKeyWhenTheirActionsChange) {
  ServerHasUsers();
  frame->SetVerifyEnabled(true);
  // Makes acUndo visible, which changes the action and so passes an update on to its entry.
  frame->SetVerifyModes(vmUndo);
  Load(2);
  frame->OnEditNode = [](const Variant&) { return false; };
  tk::Application().UpdateActions(*form);
  ASSERT_TRUE(frame->NacUndo->Visible());
  EXPECT_EQ(frame->NacUndo->Caption(), "撤回");
  EXPECT_EQ(frame->NacEdit->ShortCut(), tk::VK_F2);
  EXPECT_TRUE(frame->NacEdit->Enabled());
}

// The view action, its entry and the separator start hidden. The setter shows them at once, with
// no idle update in between, which is why the event is assigned through a method and not as a
// plain field.
TEST_F(ListFrameActionsTest, AssigningTheViewEventShowsTheViewEntryAsDefault) {
  frame->SetOnOpenNode([](const Variant&) { return false; });
  EXPECT_TRUE(frame->acOpen->Visible());
  EXPECT_TRUE(frame->NacOpen->Visible());
  EXPECT_TRUE(frame->Nac_Sep1->Visible());
  EXPECT_TRUE(frame->NacOpen->Default());
}

// Enabled states are worked out in UpdateActions, so each change needs another call before it can
// be checked. Editing and deleting need both a current row and their own handler. Adding needs no
// row, and stays enabled here although no add handler is assigned.
TEST_F(ListFrameActionsTest, RowActionsNeedRowsAndAHandler) {
  tk::Application().UpdateActions(*form);
  EXPECT_FALSE(frame->acEdit->Enabled());  // no rows, no handler
  frame->OnEditNode = [](const Variant&) { return false; };
  tk::Application().UpdateActions(*form);
  EXPECT_FALSE(frame->acEdit->Enabled());
  Load(2);
  tk::Application().UpdateActions(*form);
  EXPECT_TRUE(frame->acEdit->Enabled());
  EXPECT_FALSE(frame->acDel->Enabled());  // still no delete handler
  EXPECT_TRUE(frame->acAdd->Enabled());
}

// The handler's answer tells the frame whether data changed: false leaves the list alone, true
// causes one refresh, after which the same key is current again.
TEST_F(ListFrameActionsTest, EditHandsOverTheCurrentKeyAndRefreshesOnlyAfterAChange) {
  Load(3);
  std::vector<Variant> seen;
  bool changed = false;
  frame->OnEditNode = [&](const Variant& key) {
    seen.push_back(key);
    return changed;
  };
  // The fixture's keys are ten times the row number, so row 2 carries key 20.
  data->SetRecNo(2);
  const int before = refreshes;
  ASSERT_TRUE(frame->DBGridEh1->PressKey(tk::VK_F2));  // the edit entry's key
  EXPECT_EQ(seen, std::vector<Variant>{Variant(20)});
  EXPECT_EQ(refreshes, before);
  changed = true;
  frame->acEdit->Execute();
  EXPECT_EQ(refreshes, before + 1);
  EXPECT_EQ(CurrentBh(), 20);
}

// The history changes nothing, so whatever its handler answers the list stays as it is.
TEST_F(ListFrameActionsTest, HistoryShowsOnceAssignedAndHandsOverTheCurrentKey) {
  Load(3);
  std::vector<Variant> seen;
  frame->SetOnHistoryNode([&](const Variant& key) {
    seen.push_back(key);
    return true;
  });
  // Brings the enabled state up to date before the entry is clicked.
  tk::Application().UpdateActions(*form);
  EXPECT_TRUE(frame->NacHistory->Visible());
  EXPECT_TRUE(frame->acHistory->Enabled());
  data->SetRecNo(2);
  const int before = refreshes;
  frame->NacHistory->Click();
  EXPECT_EQ(seen, std::vector<Variant>{Variant(20)});
  EXPECT_EQ(refreshes, before);
  // An empty function takes the handler away, and the entry hides again without an idle update.
  frame->SetOnHistoryNode({});
  EXPECT_FALSE(frame->NacHistory->Visible());
}

TEST_F(ListFrameActionsTest, AddRefreshesOntoTheNewRow) {
  Load(3);
  // The handler reports the new row through its reference parameter. It grows the server's rows
  // from three to five and names key 50, so the refresh that follows its true answer has to land
  // on row 5 and not on the row that was current before.
  frame->OnAddNode = [&](Variant& node) {
    rows = ContractRows(5);
    node = 50;
    return true;
  };
  ASSERT_TRUE(frame->DBGridEh1->PressKey(tk::VK_INSERT));
  EXPECT_EQ(data->RecordCount(), 5);
  EXPECT_EQ(CurrentBh(), 50);
}

// The deleted key cannot be found again after the refresh, so the position decides. Of the keys
// 10, 20, 30, 40 the second goes, leaving 10, 30, 40, and row 2 now holds 30.
TEST_F(ListFrameActionsTest, DeleteRefreshesOntoTheRowThatTookItsPlace) {
  Load(4);
  frame->OnDelNode = [&](const Variant& key) {
    ServerDeletes(key.AsInt());
    return true;
  };
  data->SetRecNo(2);
  ASSERT_TRUE(frame->DBGridEh1->PressKey(tk::VK_DELETE));
  EXPECT_EQ(data->RecordCount(), 3);
  EXPECT_EQ(CurrentRow(), 2);
  EXPECT_EQ(CurrentBh(), 30);
}

TEST_F(ListFrameActionsTest, MultiSelectWithoutSelectionDisablesDeleteAndItsKey) {
  Load(3);
  int calls = 0;
  frame->OnDelNode = [&](const Variant&) { return ++calls, true; };
  frame->SetMultiSelect(true);
  // Rows and a delete handler are both present, so the missing selection is the one reason left
  // for the action to be disabled.
  frame->ClearSelection();
  tk::Application().UpdateActions(*form);
  EXPECT_FALSE(frame->acDel->Enabled());
  // The key must be as dead as the action; otherwise it would delete a row the user never
  // selected.
  frame->DBGridEh1->PressKey(tk::VK_DELETE);
  EXPECT_EQ(calls, 0);
}

// "First" goes by the order of selecting, not by the order of rows: row 4 is clicked before rows 2
// and 5, so key 40 is handed over and not 20. Each handler is called once, however many rows are
// selected.
TEST_F(ListFrameActionsTest, MultiSelectHandsOverTheFirstSelectedKeyOnly) {
  Load(5);
  frame->SetMultiSelect(true);
  Click(4);
  Click(2, tk::ssCtrl);
  Click(5, tk::ssCtrl);
  std::vector<Variant> edited, deleted;
  // Both handlers answer false, so no refresh comes between the two actions and they work on the
  // same selection.
  frame->OnEditNode = [&](const Variant& key) { return edited.push_back(key), false; };
  frame->OnDelNode = [&](const Variant& key) { return deleted.push_back(key), false; };
  frame->acEdit->Execute();
  frame->acDel->Execute();
  EXPECT_EQ(edited, std::vector<Variant>{Variant(40)});
  EXPECT_EQ(deleted, std::vector<Variant>{Variant(40)});
}

TEST_F(ListFrameActionsTest, RefreshAndCloseActions) {
  Load(2);
  const int before = refreshes;
  ASSERT_TRUE(frame->DBGridEh1->PressKey(tk::VK_F5));
  EXPECT_EQ(refreshes, before + 1);
  frame->acClose->Execute();
  EXPECT_FALSE(form->Visible());
}

// A double click tries the edit action first and falls back to viewing when that refuses. With
// only a view handler row 2 gives "view 20"; once an edit handler exists row 3 gives "edit 30",
// and the view handler is not called as well.
TEST_F(ListFrameActionsTest, DoubleClickEditsWhereEditingIsPossibleElseViews) {
  Load(3);
  std::vector<std::string> opened;
  frame->SetOnOpenNode(
      [&](const Variant& key) { return opened.push_back("view " + key.AsText()), false; });
  ASSERT_TRUE(frame->DBGridEh1->DoubleClickCell(2, kXmbh));
  EXPECT_EQ(opened, std::vector<std::string>{"view 20"});  // no edit handler: edit refuses

  frame->OnEditNode = [&](const Variant& key) {
    return opened.push_back("edit " + key.AsText()), false;
  };
  opened.clear();
  ASSERT_TRUE(frame->DBGridEh1->DoubleClickCell(3, kXmbh));
  EXPECT_EQ(opened, std::vector<std::string>{"edit 30"});
}

TEST_F(ListFrameActionsTest, DoubleClickOnTheTitleRowOpensNothing) {
  Load(3);
  int calls = 0;
  frame->OnEditNode = [&](const Variant&) { return ++calls, false; };
  // Row 0 is the title row; the small offset puts the point inside the cell and off its border.
  const tk::TRect title = frame->DBGridEh1->CellRect(2, 0);
  frame->DBGridEh1->DoubleClickAt(title.Left + 2, title.Top + 2);
  EXPECT_EQ(calls, 0);
}

TEST_F(ListFrameActionsTest, CtrlCCopiesTheCellAsShown) {
  Load(3);
  ASSERT_TRUE(Click(1));
  ASSERT_TRUE(frame->DBGridEh1->ClickCell(1, kYwlb));
  ASSERT_TRUE(frame->DBGridEh1->PressKey('C', tk::ssCtrl));
  EXPECT_EQ(tk::Application().ClipboardText(), "融资");
}

// Both frames have an action on F5, so the key is ambiguous within the window. It is pressed in a
// field outside both frames, so that neither gets it through its own grid and the order of the
// frames has to decide.
TEST_F(ListFrameActionsTest, TheFrameInFrontWinsTheShortcutsOfItsWindow) {
  auto* second = new TBaseListFrame(form.get());
  second->SetParent(form.get());
  auto* edit = new tk::TEdit(form.get());  // a field of the window outside both frames
  edit->SetParent(form.get());
  int firstRefreshes = 0, secondRefreshes = 0;
  frame->OnRefresh = [&](tk::TDataSet*&) { ++firstRefreshes; };
  second->OnRefresh = [&](tk::TDataSet*&) { ++secondRefreshes; };
  second->BringToFront();
  // Coming to the front also moves the focus into the frame.
  EXPECT_TRUE(second->Focused());
  edit->PressKey(tk::VK_F5);
  EXPECT_EQ(secondRefreshes, 1);
  EXPECT_EQ(firstRefreshes, 0);
  frame->BringToFront();
  edit->PressKey(tk::VK_F5);
  EXPECT_EQ(firstRefreshes, 1);
  EXPECT_EQ(secondRefreshes, 1);
  // The last control of a parent is the one in front.
  EXPECT_EQ(form->Controls(form->ControlCount() - 1), frame);
}

TEST_F(ListFrameActionsTest, FindActionRunsTheRegisteredFindHandler) {
  Load(2);
  // Static, so that the handler can reach it without a capture.
  static TBaseListFrame* seen = nullptr;
  // The handler is registered for all list frames, not for this one, so the previous one is kept
  // and put back at the end. The checks in between are EXPECTs, which let the test run on to that
  // line after a failure.
  const TFindHandler previous = ListFrameFindHandler();
  RegisterListFrameFindHandler([](TBaseListFrame& f) { seen = &f; });
  EXPECT_TRUE(frame->FindEnabled());
  frame->DBGridEh1->PressKey('F', tk::ssCtrl);
  EXPECT_EQ(seen, frame);
  frame->SetFindEnabled(false);
  tk::Application().UpdateActions(*form);
  EXPECT_FALSE(frame->acFind->Enabled());
  RegisterListFrameFindHandler(previous);
}

// An entry can hold a shortcut of its own, as the edit entry does, so clearing the action's is not
// enough: both must be 0, or Ctrl+F would stay taken.
TEST_F(ListFrameActionsTest, RemovedFindActionKeepsNoHandlerNoEntryAndNoShortcut) {
  Load(2);
  frame->RemoveFindAction();
  EXPECT_FALSE(frame->FindEnabled());
  EXPECT_FALSE(frame->acFind->Visible());
  EXPECT_FALSE(frame->NacFind->Visible());
  EXPECT_EQ(frame->acFind->ShortCut(), 0u);
  EXPECT_EQ(frame->NacFind->ShortCut(), 0u);
}

}  // namespace
}  // namespace kx::plugin::testing
