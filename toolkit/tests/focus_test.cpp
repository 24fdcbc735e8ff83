#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/controls.h"

namespace tk {
namespace {

// A form with two panels of edits, in the shape dialogs have:
//   edtA | panel [ edtB, edtC ] | edtD | panel2 [ edtE ]
struct TabForm : TForm {
  // Construction order sets the tab order, so moving a line here changes the results the tests
  // expect. panel2 gets no name and no handlers, which means that focus entering or leaving it
  // adds nothing to the log.
  explicit TabForm() : TForm(nullptr) {
    edtA = Edit(this, "edtA");
    panel = new TPanel(this);
    panel->SetName("panel");
    panel->SetParent(this);
    edtB = Edit(panel, "edtB");
    edtC = Edit(panel, "edtC");
    edtD = Edit(this, "edtD");
    panel2 = new TPanel(this);
    panel2->SetParent(this);
    edtE = Edit(panel2, "edtE");
    for (TWinControl* c : {static_cast<TWinControl*>(edtA), static_cast<TWinControl*>(edtB),
                           static_cast<TWinControl*>(edtC), static_cast<TWinControl*>(edtD),
                           static_cast<TWinControl*>(edtE)}) {
      c->OnEnter = [this](TObject* s) { log.push_back("enter " + Name(s)); };
      c->OnExit = [this](TObject* s) { log.push_back("exit " + Name(s)); };
    }
    panel->OnEnter = [this](TObject*) { log.push_back("enter panel"); };
    panel->OnExit = [this](TObject*) { log.push_back("exit panel"); };
  }
  // The cast is unchecked, so the handlers may be attached only to senders that are components.
  static std::string Name(TObject* s) { return static_cast<TComponent*>(s)->Name(); }
  // The form owns each edit even when a panel is its parent. That is why FindComponent on the form
  // finds edtB by name although it sits inside panel.
  TEdit* Edit(TWinControl* parent, const char* name) {
    auto* e = new TEdit(this);
    e->SetName(name);
    e->SetParent(parent);
    return e;
  }
  // The dash stands for no active control, which keeps that case apart from a focused control that
  // has no name.
  std::string FocusedName() const { return ActiveControl() ? ActiveControl()->Name() : "-"; }
  TEdit *edtA, *edtB, *edtC, *edtD, *edtE;
  TPanel *panel, *panel2;
  std::vector<std::string> log;
};

// A container comes before its own children, and the panels are in the list even though SelectNext
// does not stop on them. The order is available before the form is shown.
TEST(TabOrder, WalksDepthFirstThroughContainers) {
  TabForm f;
  std::vector<TWinControl*> list;
  f.GetTabOrderList(list);
  std::vector<std::string> names;
  for (TWinControl* c : list) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"edtA", "panel", "edtB", "edtC", "edtD", "", "edtE"}));
}

// Positions count siblings only: edtA, panel, edtD and panel2 are the form's four children, so the
// range is 0 to 3. Moving edtD to 0 pushes edtA to 1, 99 ends up as 3 and -5 as 0.
TEST(TabOrder, SetTabOrderMovesAndClamps) {
  TabForm f;
  f.edtD->SetTabOrder(0);
  EXPECT_EQ(f.edtD->TabOrder(), 0);
  EXPECT_EQ(f.edtA->TabOrder(), 1);
  f.edtD->SetTabOrder(99);
  EXPECT_EQ(f.edtD->TabOrder(), 3);
  f.edtD->SetTabOrder(-5);
  EXPECT_EQ(f.edtD->TabOrder(), 0);
}

struct SelectCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and work only on
  // the form passed in.
  void (*setup)(TabForm&);
  const char* from;
  bool forward;
  const char* expected;
};

TEST(TabOrder, SelectNextPassesOverWhatCannotTakeTheFocus) {
  const SelectCase cases[] = {
      {"plain", [](TabForm&) {}, "edtA", true, "edtB"},
      {"leaves a container", [](TabForm&) {}, "edtC", true, "edtD"},
      {"wraps around", [](TabForm&) {}, "edtE", true, "edtA"},
      {"backwards", [](TabForm&) {}, "edtB", false, "edtA"},
      {"backwards wraps", [](TabForm&) {}, "edtA", false, "edtE"},
      {"hidden control", [](TabForm& f) { f.edtB->SetVisible(false); }, "edtA", true, "edtC"},
      {"disabled control", [](TabForm& f) { f.edtB->SetEnabled(false); }, "edtA", true, "edtC"},
      {"read-only run left out of the tab order",
       [](TabForm& f) {
         // With all three out of the order, the step from edtA has to cross the rest of panel and
         // edtD before it reaches edtE inside panel2.
         for (TEdit* e : {f.edtB, f.edtC, f.edtD}) {
           e->SetReadOnly(true);
           e->SetTabStop(false);
         }
       },
       "edtA", true, "edtE"},
      {"hidden container", [](TabForm& f) { f.panel->SetVisible(false); }, "edtA", true, "edtD"},
      {"disabled container", [](TabForm& f) { f.panel->SetEnabled(false); }, "edtA", true, "edtD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TabForm f;
    c.setup(f);
    // Setup has already run, so the form is shown in its altered state. SetFocus below fails on a
    // form that is not showing.
    f.Show();
    auto* from = static_cast<TWinControl*>(f.FindComponent(c.from));
    // An assertion here ends the whole test, so the cases after a failing one do not run.
    ASSERT_TRUE(from->SetFocus());
    EXPECT_TRUE(f.SelectNext(from, c.forward, true));
    EXPECT_EQ(f.FocusedName(), c.expected);
  }
}

// A search that goes all the way round and lands on its starting point still counts as a success.
// Only when edtA loses its tab stop too is there no candidate left, and the call returns false.
TEST(TabOrder, SelectNextWithOnlyOneControlComesBackToIt) {
  TabForm f;
  for (TEdit* e : {f.edtB, f.edtC, f.edtD, f.edtE}) e->SetTabStop(false);
  f.Show();
  ASSERT_TRUE(f.edtA->SetFocus());
  EXPECT_TRUE(f.SelectNext(f.edtA, true, true));
  EXPECT_EQ(f.FocusedName(), "edtA");
  f.edtA->SetTabStop(false);
  EXPECT_FALSE(f.SelectNext(f.edtA, true, true));
}

TEST(Focus, CanFocusNeedsAShowingFormAndVisibleEnabledParents) {
  TabForm f;
  EXPECT_FALSE(f.edtB->CanFocus());  // form not showing yet
  EXPECT_FALSE(f.edtB->SetFocus());
  f.Show();
  EXPECT_TRUE(f.edtB->CanFocus());
  f.panel->SetEnabled(false);
  EXPECT_FALSE(f.edtB->CanFocus());
  // Enabled again first, so that the next refusal can come only from the hidden panel.
  f.panel->SetEnabled(true);
  f.panel->SetVisible(false);
  EXPECT_FALSE(f.edtB->CanFocus());
  EXPECT_FALSE(f.edtB->SetFocus());
  TEdit orphan(nullptr);
  EXPECT_FALSE(orphan.CanFocus());
}

TEST(Focus, ShowFocusesTheActiveControlOrTheFirst) {
  TabForm f;
  f.Show();
  EXPECT_EQ(f.FocusedName(), "edtA");
  f.Hide();
  f.SetActiveControl(f.edtD);
  // Cleared after the active control is chosen on the hidden form, so the log holds only what the
  // second Show causes: one enter and no exit for edtA.
  f.log.clear();
  f.Show();
  EXPECT_EQ(f.FocusedName(), "edtD");
  EXPECT_EQ(f.log, (std::vector<std::string>{"enter edtD"}));
}

TEST(Focus, EnterAndExitRunForControlsAndTheirContainers) {
  TabForm f;
  f.Show();
  f.log.clear();
  f.edtB->SetFocus();
  f.edtC->SetFocus();
  f.edtD->SetFocus();
  EXPECT_EQ(f.log,
            (std::vector<std::string>{"exit edtA", "enter panel", "enter edtB", "exit edtB",
                                      "enter edtC", "exit edtC", "exit panel", "enter edtD"}));
  EXPECT_TRUE(f.edtD->Focused());
  EXPECT_FALSE(f.edtC->Focused());
}

TEST(Focus, AnExitHandlerThatKeepsTheFocusWins) {
  TabForm f;
  f.Show();
  // Takes the place of the logging handler and claims the focus back while the move to edtD is
  // still under way. The outer SetFocus reports this by returning false.
  f.edtA->OnExit = [&](TObject*) { f.edtA->SetFocus(); };
  EXPECT_FALSE(f.edtD->SetFocus());
  EXPECT_EQ(f.FocusedName(), "edtA");
}

TEST(Focus, HidingOrDisablingTheFocusedControlDropsTheFocus) {
  TabForm f;
  f.Show();
  f.edtB->SetFocus();
  // Hiding the parent is enough to take the focus from edtB. It is dropped, not handed to a
  // neighbour, so there is no active control afterwards.
  f.panel->SetVisible(false);
  EXPECT_EQ(f.ActiveControl(), nullptr);
  f.panel->SetVisible(true);
  f.edtD->SetFocus();
  f.edtD->SetEnabled(false);
  EXPECT_EQ(f.ActiveControl(), nullptr);
}

TEST(Keyboard, TabAndShiftTabMoveThroughTheTabOrder) {
  TabForm f;
  f.edtB->SetTabStop(false);
  f.Show();
  f.edtA->PressKey(VK_TAB);
  EXPECT_EQ(f.FocusedName(), "edtC");
  f.edtC->PressKey(VK_TAB, ssShift);
  EXPECT_EQ(f.FocusedName(), "edtA");
}

// The top and bottom bands keep their heights and the client panel gets what is left. With a
// height of 322 the foot starts at 322 - 41 = 281, which is also where the body ends; at 400 it
// starts at 359. Hiding the foot gives its 41 pixels to the body.
TEST(Align, BandsFillTheirParentInOrder) {
  TForm form(nullptr);
  form.SetBorderStyle(bsDialog);
  form.SetClientWidth(429);
  form.SetClientHeight(322);
  auto* head = new TPanel(&form);
  head->SetParent(&form);
  head->SetHeight(25);
  head->SetAlign(alTop);
  auto* foot = new TPanel(&form);
  foot->SetParent(&form);
  foot->SetHeight(41);
  foot->SetAlign(alBottom);
  auto* body = new TPanel(&form);
  body->SetParent(&form);
  body->SetAlign(alClient);
  EXPECT_EQ(head->BoundsRect(), (TRect{0, 0, 429, 25}));
  EXPECT_EQ(foot->BoundsRect(), (TRect{0, 281, 429, 322}));
  EXPECT_EQ(body->BoundsRect(), (TRect{0, 25, 429, 281}));
  form.SetClientHeight(400);
  EXPECT_EQ(foot->BoundsRect(), (TRect{0, 359, 429, 400}));
  foot->SetVisible(false);
  EXPECT_EQ(body->BoundsRect(), (TRect{0, 25, 429, 400}));
}

TEST(Align, RightAnchoredButtonKeepsItsDistanceToTheEdge) {
  TForm form(nullptr);
  form.SetClientWidth(429);
  auto* foot = new TPanel(&form);
  foot->SetParent(&form);
  foot->SetHeight(41);
  // Makes the panel follow the form's width, which is how a wider form reaches the anchored
  // children.
  foot->SetAlign(alBottom);
  auto* ok = new TButton(&form);
  ok->SetParent(foot);
  ok->SetBounds(250, 8, 85, 25);
  ok->SetAnchors(akTop | akRight);
  auto* stretch = new TEdit(&form);
  stretch->SetParent(foot);
  stretch->SetBounds(10, 8, 100, 21);
  stretch->SetAnchors(akLeft | akTop | akRight);
  foot->Realign();  // takes the distances at the current width
  // The form grows by 100. The button, held only on the right, moves from 250 to 350 at the same
  // width; the edit, held on both sides, stays put and widens from 100 to 200.
  form.SetClientWidth(529);
  EXPECT_EQ(ok->Left(), 350);
  EXPECT_EQ(stretch->Width(), 200);
}

}  // namespace
}  // namespace tk
