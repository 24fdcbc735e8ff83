/*
 * Checks the tree view, the date picker with its display formats, and the month calendar, with an
 * eye on the difference between what a person does and what the program sets. Calls such as
 * ChooseNode, Tick and SetDateByUser act for the person and can be refused; plain setters act for
 * the program. TreeForm and PickerForm show a ready form and record its events in a log or a
 * counter, which the tests compare. PickerForm also lends a fixed clock to the shared application
 * object, so today's date is known.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/controls.h"

namespace tk {
namespace {

using kx::data::DateTime;
using kx::data::FixedClock;

// A category node carrying fields of its own, as the navigation tree has.
struct TYwlbNode : TTreeNode {
  // The default category is what a node gets when the tree makes it through OnCreateNodeClass;
  // AddT passes a category explicitly.
  explicit TYwlbNode(TTreeNodes* owner, int category = 0) : TTreeNode(owner), category(category) {}
  int category;
};

struct TreeForm : TForm {
  TreeForm() : TForm(nullptr) {
    tv = new TTreeView(this);
    tv->SetParent(this);
    tv->OnChange = [this](TObject*, TTreeNode* n) { log.push_back("change " + Text(n)); };
    tv->OnChanging = [this](TObject*, TTreeNode* n, bool& allow) {
      log.push_back("changing " + Text(n));
      // A test makes any node refuse selection by renaming it to "locked".
      allow = Text(n) != "locked";
    };
    a = tv->Items().Add(nullptr, "a");
    a1 = tv->Items().AddChild(a, "a1");
    a2 = tv->Items().AddChild(a, "a2");
    b = tv->Items().Add(nullptr, "b");
    Show();
  }
  // A null node is written as "-", so the handlers can log a change to no selection.
  static std::string Text(TTreeNode* n) { return n ? n->Text() : "-"; }
  TTreeView* tv;
  TTreeNode *a, *a1, *a2, *b;
  std::vector<std::string> log;
};

TEST(TreeView, ChoosingANodeAsksThenTellsThenClicks) {
  TreeForm f;
  f.tv->OnClick = [&](TObject*) { f.log.push_back("click"); };
  EXPECT_TRUE(f.tv->ChooseNode(f.b));
  EXPECT_EQ(f.tv->Selected(), f.b);
  EXPECT_EQ(f.log, (std::vector<std::string>{"changing b", "change b", "click"}));
  EXPECT_TRUE(f.tv->Focused());
  f.b->SetText("locked");
  f.tv->SetSelected(f.a);
  // Selecting a by program has its own effect on the log, so it is emptied before the refused
  // choice.
  f.log.clear();
  EXPECT_FALSE(f.tv->ChooseNode(f.b));  // refused by OnChanging
  EXPECT_EQ(f.tv->Selected(), f.a);
}

TEST(TreeView, NodesUnderACollapsedParentCannotBeClicked) {
  TreeForm f;
  // The tree starts collapsed, so a1 is not on screen until a is toggled open.
  EXPECT_FALSE(f.tv->ChooseNode(f.a1));
  EXPECT_TRUE(f.tv->ToggleNode(f.a));
  EXPECT_TRUE(f.a->Expanded());
  EXPECT_TRUE(f.tv->ChooseNode(f.a1));
  // Collapsing hides the selection: it moves up to the collapsed node.
  f.tv->ToggleNode(f.a);
  EXPECT_EQ(f.tv->Selected(), f.a);
}

TEST(TreeView, DeletingTheSelectedNodeSelectsANeighbour) {
  TreeForm f;
  f.tv->FullExpand();
  f.tv->SetSelected(f.a1);
  f.a1->Delete();
  EXPECT_EQ(f.tv->Selected(), f.a2);  // next sibling
  // Add takes a sibling, AddChild a parent: a3 joins a2 under a, which makes it Item(1) there.
  f.tv->Items().Add(f.a2, "a3");
  f.tv->SetSelected(f.a2);
  TTreeNode* a3 = f.a->Item(1);
  f.log.clear();
  // Deleting a3 first leaves a2, the selected node, without a sibling, so its own deletion has to
  // fall back to the parent.
  a3->Delete();
  f.a2->Delete();
  EXPECT_EQ(f.tv->Selected(), f.a);  // no sibling left: the parent
  EXPECT_EQ(f.log.back(), "change a");
  f.tv->Items().Clear();
  EXPECT_EQ(f.tv->Selected(), nullptr);
  EXPECT_EQ(f.tv->Items().Count(), 0);
}

TEST(TreeView, CustomNodeClassAndPositions) {
  TForm form(nullptr);
  auto* tv = new TTreeView(&form);
  tv->SetParent(&form);
  tv->OnCreateNodeClass = [](TTreeNodes& owner) { return std::make_unique<TYwlbNode>(&owner); };
  auto* hgxx = tv->Items().AddT<TYwlbNode>(nullptr, "回购信息", 1);
  auto* hgls = tv->Items().AddT<TYwlbNode>(nullptr, "回购流水", 2);
  TTreeNode* hglx = tv->Items().Add(nullptr, "回购利息");
  // Plain Add also goes through OnCreateNodeClass, so even a node added without a type is a
  // TYwlbNode.
  ASSERT_NE(dynamic_cast<TYwlbNode*>(hglx), nullptr);
  TTreeNode* first = tv->Items().Insert(hgxx, "首");
  TTreeNode* child = tv->Items().AddChildFirst(hgls, "子");
  EXPECT_EQ(tv->Items().GetFirstNode(), first);
  EXPECT_EQ(hgls->category, 2);
  EXPECT_EQ(child->Level(), 1);
  // The absolute index counts through the whole tree in display order: 首 0, 回购信息 1, 回购流水 2, 子 3,
  // 回购利息 4. Index counts siblings only, so the last node has 3 there.
  EXPECT_EQ(child->AbsoluteIndex(), 3);
  EXPECT_EQ(tv->Items().Count(), 5);
  EXPECT_EQ(tv->Items().Item(4), hglx);
  EXPECT_EQ(hglx->Index(), 3);
}

TEST(TreeView, ArrowKeysWalkTheVisibleNodes) {
  TreeForm f;
  f.tv->ChooseNode(f.a);
  // Expanding keeps the selection on a. The visible order is then a, a1, a2, b, so three presses
  // of Down end on b.
  f.tv->PressKey(VK_RIGHT);  // expands
  f.tv->PressKey(VK_DOWN);
  EXPECT_EQ(f.tv->Selected(), f.a1);
  f.tv->PressKey(VK_DOWN);
  f.tv->PressKey(VK_DOWN);
  EXPECT_EQ(f.tv->Selected(), f.b);
  f.tv->PressKey(VK_UP);
  EXPECT_EQ(f.tv->Selected(), f.a2);
  // From a node without children, Left goes to the parent.
  f.tv->PressKey(VK_LEFT);
  EXPECT_EQ(f.tv->Selected(), f.a);
}

struct PickerForm : TForm {
  PickerForm() : TForm(nullptr), clock(DateTime::FromYmd(2024, 3, 15)) {
    // Installed before the picker is created, so that its starting date comes from this clock.
    Application().SetClock(&clock);
    dtp = new TDateTimePicker(this);
    dtp->SetParent(this);
    dtp->OnChange = [this](TObject*) { ++changes; };
    Show();
  }
  // The application holds a pointer to the clock member, so it is taken back before the member is
  // destroyed.
  ~PickerForm() override { Application().SetClock(nullptr); }
  FixedClock clock;
  TDateTimePicker* dtp;
  int changes = 0;
};

TEST(DateTimePicker, ProgramChangesRaiseNothingPeopleDo) {
  PickerForm f;
  EXPECT_EQ(f.dtp->Date(), DateTime::FromYmd(2024, 3, 15));
  EXPECT_EQ(f.dtp->DisplayText(), "2024-03-15");
  f.dtp->SetDate(DateTime::FromYmd(2024, 1, 2));
  f.dtp->SetShowCheckbox(true);
  f.dtp->SetChecked(false);
  EXPECT_EQ(f.changes, 0);
  EXPECT_TRUE(f.dtp->Tick(true));
  // The box is already ticked, so nothing changes and no event is raised.
  EXPECT_FALSE(f.dtp->Tick(true));
  EXPECT_EQ(f.changes, 1);
  f.dtp->Tick(false);
  // Picking a date ticks the box.
  EXPECT_TRUE(f.dtp->SetDateByUser(DateTime::FromYmd(2024, 2, 29)));
  EXPECT_TRUE(f.dtp->Checked());
  EXPECT_EQ(f.dtp->Date(), DateTime::FromYmd(2024, 2, 29));
  // One event for the first tick, one for the untick, and one for the picked date, which ticks the
  // box without an event of its own.
  EXPECT_EQ(f.changes, 3);
}

TEST(DateTimePicker, DatesOutsideTheLimitsAreRefused) {
  PickerForm f;
  f.dtp->SetMinDate(DateTime::FromYmd(2024, 1, 1));
  f.dtp->SetMaxDate(DateTime::FromYmd(2024, 12, 31));
  EXPECT_FALSE(f.dtp->SetDateByUser(DateTime::FromYmd(2023, 12, 31)));
  // The maximum itself is allowed. The refused date before it raised no change, so the count is 1.
  EXPECT_TRUE(f.dtp->SetDateByUser(DateTime::FromYmd(2024, 12, 31)));
  EXPECT_EQ(f.changes, 1);
}

TEST(DateTimePicker, SettingTheDateKeepsTheTimeOfDay) {
  PickerForm f;
  f.dtp->SetDateTime(DateTime::FromYmdHms(2024, 3, 15, 13, 30, 0));
  f.dtp->SetDate(DateTime::FromYmd(2024, 4, 1));
  // Only the day is replaced: 13:30 moves from 15 March to 1 April, while Date() leaves the time
  // out.
  EXPECT_EQ(f.dtp->GetDateTime(), DateTime::FromYmdHms(2024, 4, 1, 13, 30, 0));
  EXPECT_EQ(f.dtp->Date(), DateTime::FromYmd(2024, 4, 1));
}

struct FormatCase {
  const char* format;
  const char* expected;
};

TEST(DateTimePicker, DisplayFormats) {
  DateTime value = DateTime::FromYmdHms(2024, 3, 5, 14, 7, 9);
  // Quotes enclose literal text, and a doubled quote inside them gives one apostrophe. Single
  // letters drop the leading zero, so 14:07 in "h:mm tt" becomes 2:07 with the afternoon mark.
  const FormatCase cases[] = {
      {"yyyy-MM-dd", "2024-03-05"},
      {"yy/M/d", "24/3/5"},
      {"'", ""},  // the blank format of an unticked picker
      {"''", ""},
      {"yyyy'年'M'月'd'日'", "2024年3月5日"},
      {"HH:mm:ss", "14:07:09"},
      {"h:mm tt", "2:07 下午"},
      {"'It''s' d", "It's 5"},
      {"dddd", "星期二"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatPickerDateTime(c.format, value), c.expected);
  }
}

TEST(MonthCalendar, ChoosingADayClicksAndChanges) {
  TForm form(nullptr);
  auto* cal = new TMonthCalendar(&form);
  cal->SetParent(&form);
  cal->SetDate(DateTime::FromYmd(2024, 5, 1));
  std::vector<std::string> log;
  cal->OnClick = [&](TObject*) { log.push_back("click"); };
  cal->OnChange = [&](TObject*) { log.push_back("change"); };
  form.Show();
  cal->ChooseDate(DateTime::FromYmdHms(2024, 5, 2, 10, 0, 0));
  // The first choice drops its 10:00 and moves from the 1st to the 2nd, giving a change and a
  // click. This one names the same day, so it only clicks.
  cal->ChooseDate(DateTime::FromYmd(2024, 5, 2));
  EXPECT_EQ(cal->Date(), DateTime::FromYmd(2024, 5, 2));
  EXPECT_EQ(log, (std::vector<std::string>{"change", "click", "click"}));
}

}  // namespace
}  // namespace tk
