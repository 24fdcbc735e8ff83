/*
 * Checks how actions pass their values to linked menu entries and tool buttons, how shortcuts find
 * their target, and how pop-up menus and tool bars behave. Window and UndoLinks build small
 * component trees in code; the tests drive them with user verbs such as PressKey, Click and
 * ChooseMenuItem, or with idle work. Handlers write to a log, which is compared with the expected
 * entries. Action state is recomputed by OnUpdate, so a test that changes the data behind it needs
 * an update before the controls show the change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/testing/scripted_platform.h"

namespace tk {
namespace {

// A window with a list frame inside: the frame's actions carry shortcuts,
// a tool button and a menu entry are linked to them.
struct ListFrame : TFrame {
  explicit ListFrame(TComponent* owner) : TFrame(owner) {
    ActionList1 = new TActionList(this);
    acDel = new TAction(this, ActionList1);
    acDel->SetCaption("删除");
    acDel->SetShortCut(ShortCut(VK_DELETE, 0));
    acDel->OnExecute = [this](TObject*) { log.push_back("del"); };
    // Overwrites Enabled on each update, so a value set by hand in a test lasts only until the
    // next one.
    acDel->OnUpdate = [this](TObject*) { acDel->SetEnabled(rows > 0); };
    acRefresh = new TAction(this, ActionList1);
    acRefresh->SetCaption("刷新");
    acRefresh->SetShortCut(ShortCut(VK_F5, 0));
    // The name tells the two frames of a Window apart, since both answer to F5.
    acRefresh->OnExecute = [this](TObject*) { log.push_back("refresh " + Name()); };
    PopupMenu1 = new TPopupMenu(this);
    NacDel = new TMenuItem(this);
    NacDel->SetAction(acDel);
    PopupMenu1->Items()->Add(NacDel);
    NacEdit = new TMenuItem(this);
    NacEdit->SetCaption("编辑");
    // This entry has no action, so its shortcut belongs to the menu alone and depends on the menu
    // being attached to grid.
    NacEdit->SetShortCut(ShortCut(VK_F2, 0));
    NacEdit->OnClick = [this](TObject*) { log.push_back("edit"); };
    PopupMenu1->Items()->Add(NacEdit);
    grid = new TEdit(this);
    grid->SetParent(this);
    grid->SetPopupMenu(PopupMenu1);
  }
  TActionList* ActionList1;
  TAction *acDel, *acRefresh;
  TPopupMenu* PopupMenu1;
  TMenuItem *NacDel, *NacEdit;
  TEdit* grid;
  // Stands in for the content of the list: 0 disables acDel at its next update, anything above 0
  // enables it.
  int rows = 0;
  std::vector<std::string> log;
};

// Two frames of one type give the window each shortcut twice. The tool button is linked to the
// delete action of frame1 only.
struct Window : TForm {
  Window() : TForm(nullptr) {
    ToolBar1 = new TToolBar(this);
    ToolBar1->SetParent(this);
    btnDel = new TToolButton(this);
    btnDel->SetParent(ToolBar1);
    frame1 = new ListFrame(this);
    frame1->SetName("frame1");
    frame1->SetParent(this);
    frame2 = new ListFrame(this);
    frame2->SetName("frame2");
    frame2->SetParent(this);
    btnDel->SetAction(frame1->acDel);
  }
  TToolBar* ToolBar1;
  TToolButton* btnDel;
  ListFrame *frame1, *frame2;
};

TEST(Actions, LinkedControlsMirrorTheAction) {
  Window w;
  EXPECT_EQ(w.btnDel->Caption(), "删除");
  EXPECT_EQ(w.frame1->NacDel->Caption(), "删除");
  EXPECT_EQ(w.frame1->NacDel->ShortCut(), ShortCut(VK_DELETE, 0));
  w.frame1->acDel->SetEnabled(false);
  w.frame1->acDel->SetVisible(false);
  EXPECT_FALSE(w.btnDel->Enabled());
  EXPECT_FALSE(w.btnDel->Visible());
  EXPECT_FALSE(w.frame1->NacDel->Enabled());
  w.frame1->acDel->SetCaption("作废");
  EXPECT_EQ(w.btnDel->Caption(), "作废");
}

// An undo action whose idle update shows it only while there is something
// to undo; two menu entries and a tool button are linked to it.
struct UndoLinks : ::testing::Test {
  UndoLinks() {
    list = new TActionList(&form);
    acUndo = new TAction(&form, list);
    acUndo->SetCaption("撤销");
    acUndo->SetHint("撤销");
    acUndo->SetImageIndex(4);
    acUndo->OnUpdate = [this](TObject*) {
      acUndo->SetEnabled(undoable);
      acUndo->SetVisible(undoable);
    };
    menu = new TPopupMenu(&form);
    own = new TMenuItem(&form);
    plain = new TMenuItem(&form);
    menu->Items()->Add(own);
    menu->Items()->Add(plain);
    own->SetAction(acUndo);
    plain->SetAction(acUndo);
    // Own values are set after SetAction, because linking copies the action's values over whatever
    // was there. From here own differs in caption and shortcut, button in hint and image, and
    // plain in nothing.
    own->SetCaption("撤回");
    own->SetShortCut(ShortCut(VK_F2, 0));
    bar = new TToolBar(&form);
    bar->SetParent(&form);
    button = new TToolButton(&form);
    button->SetParent(bar);
    button->SetAction(acUndo);
    button->SetHint("撤回上一步");
    button->SetImageIndex(9);
  }
  TForm form{nullptr};
  TActionList* list;
  TAction* acUndo;
  TPopupMenu* menu;
  TMenuItem *own, *plain;
  TToolBar* bar;
  TToolButton* button;
  bool undoable = false;
};

TEST_F(UndoLinks, OwnValuesSurviveIdleUpdatesWhileStateFollows) {
  // The sequence covers hiding, showing and hiding again. Each pass changes Enabled and Visible
  // through OnUpdate, which must not push the action's caption, shortcut, hint or image over the
  // values a client set for itself.
  for (bool state : {false, true, false}) {
    SCOPED_TRACE(state);
    undoable = state;
    Application().UpdateActions(form);
    EXPECT_EQ(own->Caption(), "撤回");
    EXPECT_EQ(own->ShortCut(), ShortCut(VK_F2, 0));
    EXPECT_EQ(button->Hint(), "撤回上一步");
    EXPECT_EQ(button->ImageIndex(), 9);
    EXPECT_EQ(own->Enabled(), state);
    EXPECT_EQ(own->Visible(), state);
    EXPECT_EQ(plain->Visible(), state);
    EXPECT_EQ(button->Enabled(), state);
    EXPECT_EQ(button->Visible(), state);
  }
}

TEST_F(UndoLinks, ClientsWithoutTheirOwnValueFollowTheActionsChanges) {
  acUndo->SetCaption("作废");
  acUndo->SetShortCut(ShortCut(VK_F8, 0));
  acUndo->SetHint("作废所选");
  acUndo->SetImageIndex(5);
  EXPECT_EQ(plain->Caption(), "作废");
  EXPECT_EQ(plain->ShortCut(), ShortCut(VK_F8, 0));
  EXPECT_EQ(plain->ImageIndex(), 5);
  EXPECT_EQ(button->Caption(), "作废");
  EXPECT_EQ(own->Caption(), "撤回");
  EXPECT_EQ(own->ShortCut(), ShortCut(VK_F2, 0));
  // Whether a client follows is decided per property: own has its own caption and shortcut but
  // still takes the new hint, while button keeps its hint and image and takes the new caption.
  EXPECT_EQ(own->Hint(), "作废所选");
  EXPECT_EQ(button->Hint(), "撤回上一步");
  EXPECT_EQ(button->ImageIndex(), 9);
}

TEST_F(UndoLinks, LinkingAnotherActionTakesAllItsValues) {
  // A local that is destroyed before the fixture's form, while own and button are still linked to
  // it, so the test also covers freeing an action that has clients.
  TAction other(&form);
  other.SetCaption("恢复");
  own->SetAction(&other);
  EXPECT_EQ(own->Caption(), "恢复");
  // The new action has no shortcut, so the F2 that own had set for itself becomes 0. Own values
  // outlast changes to an action but not a new link.
  EXPECT_EQ(own->ShortCut(), 0);
  acUndo->SetCaption("作废");  // no longer linked
  EXPECT_EQ(own->Caption(), "恢复");
  // As a check button it shows Checked as Down, first when it is linked and then when the action
  // changes.
  button->SetStyle(tbsCheck);
  other.SetChecked(true);
  button->SetAction(&other);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(button->Hint(), "");
  other.SetChecked(false);
  EXPECT_FALSE(button->Down());
}

TEST(Actions, IdleAfterEveryUserActionRunsOnUpdate) {
  Window w;
  w.Show();
  w.frame1->rows = 0;
  w.frame1->grid->TypeText("x");  // any user action ends with idle work
  EXPECT_FALSE(w.frame1->acDel->Enabled());
  EXPECT_FALSE(w.btnDel->Click());
  // The new row count alone changes nothing; the button is enabled only once Idle has run
  // OnUpdate.
  w.frame1->rows = 3;
  Application().Idle();
  EXPECT_TRUE(w.btnDel->Enabled());
  EXPECT_TRUE(w.btnDel->Click());
  EXPECT_EQ(w.frame1->log, (std::vector<std::string>{"del"}));
}

TEST(Actions, ExecuteUpdatesFirstAndRefusesWhenDisabled) {
  Window w;
  // Enabled is set by hand to contradict rows. Execute can refuse only if it runs OnUpdate first;
  // otherwise "del" would be in the log. The second half is the reverse: the action starts out
  // disabled and rows = 1 enables it in time.
  w.frame1->acDel->SetEnabled(true);
  w.frame1->rows = 0;
  EXPECT_FALSE(w.frame1->acDel->Execute());
  EXPECT_TRUE(w.frame1->log.empty());
  w.frame1->rows = 1;
  EXPECT_TRUE(w.frame1->acDel->Execute());
  EXPECT_EQ(w.frame1->log, (std::vector<std::string>{"del"}));
}

TEST(Actions, ShortcutsReachTheActionsOfTheWindow) {
  Window w;
  w.Show();
  w.frame1->rows = 2;
  // Pressed in frame2 but answered by frame1: the order of the action lists in the window decides,
  // not the frame that holds the focused control.
  w.frame2->grid->PressKey(VK_F5);
  // Both frames have F5; the first list of the window wins.
  EXPECT_EQ(w.frame1->log, (std::vector<std::string>{"refresh frame1"}));
  EXPECT_TRUE(w.frame2->log.empty());
  // With the list of frame2 in front, the result turns round, and a key pressed in frame1 is
  // answered by frame2.
  w.BringActionListsToFront({w.frame2->ActionList1});
  w.frame1->grid->PressKey(VK_F5);
  EXPECT_EQ(w.frame2->log, (std::vector<std::string>{"refresh frame2"}));
}

TEST(Actions, ADisabledShortcutLetsTheKeyReachTheControl) {
  Window w;
  w.Show();
  w.frame1->rows = 0;  // nothing to delete
  w.frame1->grid->SetText("ab");
  w.frame1->grid->TypeText("");
  // With the caret before "a", a Delete that reaches the edit leaves "b", so the text shows who
  // got the key.
  w.frame1->grid->SetSelStart(0);
  w.frame1->grid->PressKey(VK_DELETE);
  EXPECT_EQ(w.frame1->grid->Text(), "b");
  EXPECT_TRUE(w.frame1->log.empty());
  w.frame1->rows = 1;
  w.frame1->grid->PressKey(VK_DELETE);
  EXPECT_EQ(w.frame1->grid->Text(), "b");  // the action took the key
  EXPECT_EQ(w.frame1->log, (std::vector<std::string>{"del"}));
}

TEST(Actions, MenuShortcutsWorkFromTheMenusControl) {
  Window w;
  w.Show();
  // F2 works although the menu was never opened. Below, frame2 still has its menu, but once its
  // grid no longer refers to it the same key finds nothing.
  w.frame1->grid->PressKey(VK_F2);
  EXPECT_EQ(w.frame1->log, (std::vector<std::string>{"edit"}));
  w.frame2->grid->SetPopupMenu(nullptr);
  w.frame2->grid->PressKey(VK_F2);
  EXPECT_TRUE(w.frame2->log.empty());
}

TEST(Menus, ChoosingRunsTheEntryOnlyWhenAPersonCould) {
  Window w;
  w.Show();
  TPopupMenu* menu = w.frame1->PopupMenu1;
  std::vector<std::string>& log = w.frame1->log;
  // Counts openings. The two successful choices open the menu once each. The separator, the parent
  // entry and the entry below a disabled parent share the third opening, and the hidden entry
  // needs a fourth.
  int popups = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  auto* sep = new TMenuItem(&w);
  sep->SetCaption("-");
  menu->Items()->Add(sep);
  auto* show = new TMenuItem(&w);
  show->SetCaption("显示");
  menu->Items()->Add(show);
  auto* col = new TMenuItem(&w);
  col->SetCaption("合同编号");
  col->OnClick = [&](TObject*) { log.push_back("col"); };
  show->Add(col);

  EXPECT_TRUE(menu->ChooseMenuItem("编辑"));
  // A bar separates the levels of a path of captions.
  EXPECT_TRUE(menu->ChooseMenuItem("显示|合同编号"));
  EXPECT_FALSE(menu->ChooseMenuItem(sep));
  EXPECT_FALSE(menu->ChooseMenuItem(show));  // has sub-entries
  show->SetEnabled(false);
  // The entry itself is enabled, but a person could not get to it through its disabled parent.
  EXPECT_FALSE(menu->ChooseMenuItem(col));
  show->SetEnabled(true);
  w.frame1->NacEdit->SetVisible(false);
  EXPECT_FALSE(menu->ChooseMenuItem("编辑"));
  EXPECT_EQ(log, (std::vector<std::string>{"edit", "col"}));
  // A click on a separator or a parent entry leaves the menu open, so the
  // next choice needs no new opening.
  EXPECT_EQ(popups, 4);
  EXPECT_FALSE(menu->IsOpen());
}

TEST(Menus, OpeningUpdatesLinkedActionsAfterOnPopup) {
  Window w;
  w.Show();
  w.frame1->rows = 0;
  // Set against rows = 0, so the entry can be found disabled below only if the right click made
  // OnUpdate run.
  w.frame1->acDel->SetEnabled(true);
  w.frame1->PopupMenu1->OnPopup = [&](TObject*) { w.frame1->rows = 0; };
  EXPECT_TRUE(w.frame1->grid->RightClick(5, 5));
  EXPECT_TRUE(w.frame1->PopupMenu1->IsOpen());
  EXPECT_EQ(w.frame1->PopupMenu1->PopupComponent(), w.frame1->grid);
  EXPECT_FALSE(w.frame1->NacDel->Enabled());
  EXPECT_FALSE(w.frame1->PopupMenu1->ChooseMenuItem(w.frame1->NacDel));
}

TEST(Menus, RightClickOpensTheNearestMenuUpTheParents) {
  Window w;
  w.Show();
  auto* label = new TLabel(&w);
  // The label has no menu of its own, so the search has to go up to its parent, frame2.
  label->SetParent(w.frame2);
  w.frame2->SetPopupMenu(w.frame2->PopupMenu1);
  label->RightClick();
  EXPECT_TRUE(w.frame2->PopupMenu1->IsOpen());
}

TEST(Menus, OneDefaultEntryPerLevelAndEntriesFreeTheirSubEntries) {
  TPopupMenu menu(nullptr);
  // Created without an owner, so these entries depend on the menu they are added to for being
  // freed.
  auto* a = new TMenuItem(nullptr);
  auto* b = new TMenuItem(nullptr);
  menu.Items()->Add(a);
  menu.Items()->Add(b);
  a->SetDefault(true);
  b->SetDefault(true);
  EXPECT_FALSE(a->Default());
  EXPECT_TRUE(b->Default());
  auto* sub = new TMenuItem(nullptr);
  a->Add(sub);
  a->Add(new TMenuItem(nullptr));
  menu.Items()->Delete(0);  // frees a with its sub-entries (sanitizer build)
  EXPECT_EQ(menu.Items()->Count(), 1);
  EXPECT_EQ(menu.Items()->Items(0), b);
}

TEST(Menus, AnEntryFreedByItsOwnerLeavesTheMenu) {
  TForm form(nullptr);
  auto* menu = new TPopupMenu(&form);
  auto* item = new TMenuItem(&form);
  menu->Items()->Add(item);
  // The form owns the entry and the menu only lists it. Deleting it directly must also take it off
  // the list, or the menu would keep a dangling pointer.
  delete item;
  EXPECT_EQ(menu->Items()->Count(), 0);
}

TEST(ToolBar, ButtonsArePlacedInOrderAndHiddenOnesTakeNoRoom) {
  TForm form(nullptr);
  auto* bar = new TToolBar(&form);
  bar->SetParent(&form);
  TImageList images(nullptr);
  images.SetSize(36, 34);
  bar->SetImages(&images);
  bar->SetButtonWidth(50);
  auto add = [&](TToolButtonStyle style) {
    auto* b = new TToolButton(&form);
    b->SetStyle(style);
    b->SetParent(bar);
    return b;
  };
  auto* open = add(tbsButton);
  auto* sep = add(tbsSeparator);
  auto* add1 = add(tbsButton);
  EXPECT_EQ(open->BoundsRect(), (TRect{0, 0, 50, 40}));
  EXPECT_EQ(sep->Left(), 50);
  // The first button is 50 wide and the separator takes 8, so the next button starts at 58. With
  // the separator hidden it moves to 50, and with the first button deleted to 0.
  EXPECT_EQ(add1->Left(), 58);
  sep->SetVisible(false);
  EXPECT_EQ(add1->Left(), 50);
  delete open;
  // The hidden separator still counts as a button, although it takes no room.
  EXPECT_EQ(bar->ButtonCount(), 2);
  EXPECT_EQ(add1->Left(), 0);
}

TEST(ToolBar, CheckButtonsInAGroupExcludeEachOther) {
  TForm form(nullptr);
  form.Show();
  auto* bar = new TToolBar(&form);
  bar->SetParent(&form);
  std::vector<TToolButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    auto* b = new TToolButton(&form);
    b->SetStyle(tbsCheck);
    b->SetGrouped(true);
    b->SetParent(bar);
    buttons.push_back(b);
  }
  buttons[0]->Click();
  // The first and third buttons are not neighbours, so this shows that a click releases the whole
  // group and not just the button beside it.
  buttons[2]->Click();
  EXPECT_FALSE(buttons[0]->Down());
  EXPECT_TRUE(buttons[2]->Down());
}

struct ShortCutCase {
  TShortCut shortcut;
  const char* text;
};

// Each case is converted in both directions, so an error in one conversion cannot be hidden by a
// matching error in the other.
TEST(ShortCuts, TextRoundTrip) {
  const ShortCutCase cases[] = {
      {ShortCut('F', ssCtrl), "Ctrl+F"}, {ShortCut(VK_RETURN, 0), "Enter"},
      {ShortCut(VK_INSERT, 0), "Ins"},   {ShortCut(VK_DELETE, ssShift), "Shift+Del"},
      {ShortCut(VK_F5, 0), "F5"},        {ShortCut(VK_F12, ssCtrl | ssAlt), "Ctrl+Alt+F12"},
      {ShortCut('1', ssAlt), "Alt+1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShortCutToText(c.shortcut), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.shortcut);
  }
  // The key code is in the low byte, 0x46 for F, and Ctrl adds 0x4000.
  EXPECT_EQ(ShortCut('F', ssCtrl), 0x4046);
  EXPECT_EQ(ShortCutToText(0), "");
  // A modifier without a key is not a shortcut and gives 0, the value that ShortCutToText turns
  // into empty text.
  EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
  EXPECT_EQ(TextToShortCut("ctrl+f"), ShortCut('F', ssCtrl));
}

}  // namespace
}  // namespace tk
