/*
 * Checks the account set box: what it lists, what a program or a person can choose, and which
 * rights the choice carries. The fixture scripts one server answer of four account sets and counts
 * the change events. The box asks the server when its list is first needed and keeps the answer,
 * so a test that reloads has to script another one.
 */
#include "host/combobook.h"

#include <gtest/gtest.h>

#include "data/recordset.h"
#include "host/testing/scripted_server.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::host {
namespace {

using kx::data::RecordSet;
using kx::data::Variant;

RecordSet Books() {
  RecordSet rs;
  rs.AddField({.name = "l_ztbh", .type = kx::data::FieldType::Integer});
  rs.AddField({.name = "vc_name"});
  rs.AddField({.name = "vc_kind"});
  rs.AddField({.name = "l_grant", .type = kx::data::FieldType::Integer});
  rs.AddRow({Variant(1), Variant("基金A"), Variant("fund"), Variant(3)});
  rs.AddRow({Variant(2), Variant("只读B"), Variant("fund"), Variant(0)});
  rs.AddRow({Variant(3), Variant("管理C"), Variant("managed"), Variant(1)});
  rs.AddRow({Variant(9), Variant("统计S"), Variant("stat"), Variant(3)});
  return rs;
}

class ComboBook : public ::testing::Test {
 protected:
  ComboBook() {
    // Scripted once for the whole test: a second fetch would find no answer waiting. Building the
    // box before this line is harmless because it does not fetch yet.
    session_.server->Expect("Host_UserAccountSets").Document("").Rows(Books());
    book_.OnChange = [this](tk::TObject*) { ++changes_; };
  }
  std::vector<std::string> Labels() { return book_.Items().Items(); }
  // The session and the platform are declared before the box, so they are destroyed after it.
  testing::ScriptedSession session_;
  tk::testing::ScriptedPlatformScope platform_;
  TkxComboBook book_{nullptr};
  int changes_ = 0;
};

TEST_F(ComboBook, FetchesOnceAndOffersTheUsersAccountSets) {
  EXPECT_FALSE(book_.Loaded());
  EXPECT_TRUE(book_.DropDown());
  // Account set 9 is in the answer, but its kind, stat, is not listed under the default book type.
  // A label is the number, an underscore and the name.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"1_基金A", "2_只读B", "3_管理C"}));
  book_.CloseUp();
  book_.DropDown();
  EXPECT_EQ(session_.server->Calls().size(), 1u);
  // Only an explicit reload asks again.
  session_.server->Expect("Host_UserAccountSets").Rows(Books());
  book_.Reload();
  EXPECT_EQ(session_.server->Calls().size(), 2u);
}

TEST_F(ComboBook, ProgramChoiceRaisesChangeOnlyWhenItChanges) {
  // The list was not opened before, so choosing by value has to load it.
  book_.SetValue("3");
  EXPECT_EQ(book_.GetValue(), "3");
  EXPECT_EQ(book_.GetText(), "3_管理C");
  EXPECT_EQ(changes_, 1);
  book_.SetValue("3");
  EXPECT_EQ(changes_, 1);
  book_.SetValue("99");  // not offered: no choice
  EXPECT_EQ(book_.GetValue(), "");
  EXPECT_EQ(changes_, 2);
}

TEST_F(ComboBook, PersonChoosesOne) {
  book_.DropDown();
  // The argument is a position in the list, counted from 0, not an account set number: position 1
  // is number 2.
  EXPECT_TRUE(book_.ChooseItem(1));
  EXPECT_EQ(book_.GetValue(), "2");
  EXPECT_GE(changes_, 1);
}

TEST_F(ComboBook, RightsOfTheChoiceAndOfEachAccountSet) {
  EXPECT_EQ(book_.BookGrant(), 0);
  book_.SetValue("1");
  EXPECT_EQ(book_.BookGrant(), 3);
  // Account set 2 is known and has no rights, while 77 further down is unknown; both give 0, so
  // the result cannot tell them apart.
  EXPECT_EQ(book_.GetBookGrant(2), 0);
  EXPECT_EQ(book_.GetBookGrant("3"), 1);
  EXPECT_EQ(book_.GetBookGrant(9), 3);  // rights hold even for sets the type does not list
  EXPECT_EQ(book_.GetBookGrant(77), 0);
  EXPECT_EQ(book_.GetBookGrant("x"), 0);
}

TEST_F(ComboBook, SeveralAreJoinedInListOrderAndShareTheirRights) {
  book_.SetMultiSelect(true);
  // The order given does not matter and 99 is dropped because it is not offered, which leaves 1,3.
  book_.SetValue("3,1,99");
  EXPECT_EQ(book_.GetValue(), "1,3");
  EXPECT_EQ(book_.GetText(), "1_基金A,3_管理C");
  EXPECT_EQ(book_.BookGrant(), 1);  // 3 & 1
  // Position 1 is account set 2 with rights 0, so the shared rights become 3 & 0 & 1 = 0.
  EXPECT_TRUE(book_.CheckItem(1, true));
  EXPECT_EQ(book_.GetValue(), "1,2,3");
  EXPECT_EQ(book_.BookGrant(), 0);
  EXPECT_FALSE(book_.CheckItem(1, true));  // already ticked
  // SetValue raised one change and the first tick another; the refused tick raised none.
  EXPECT_EQ(changes_, 2);
  // Back to one: the first ticked stays chosen, without a change until the program raises it.
  book_.SetMultiSelect(false);
  EXPECT_EQ(book_.GetValue(), "1");
  EXPECT_EQ(changes_, 2);
  book_.DoChange();
  EXPECT_EQ(changes_, 3);
}

TEST_F(ComboBook, EntryForEditingOffersOnlyEditableSets) {
  book_.SetValue("2");
  // Leaves out account set 2, whose rights are 0, and keeps those with 3 and 1. Losing the choice
  // counts as the second change after SetValue.
  book_.SetEntryID(1);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"1_基金A", "3_管理C"}));
  EXPECT_EQ(book_.GetValue(), "");  // 2 is no longer offered
  EXPECT_EQ(changes_, 2);
  book_.SetEntryID(0);
  EXPECT_EQ(Labels().size(), 3u);
}

TEST_F(ComboBook, StatisticsSetsComeFirstForTheCombinedType) {
  book_.SetBookType(kBookTypeStatAndUser);
  book_.DropDown();
  // Number 9 leads here although it is the last row of the server's answer.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"9_统计S", "1_基金A", "2_只读B", "3_管理C"}));
}

TEST_F(ComboBook, ReadOnlyRefusesThePerson) {
  book_.SetMultiSelect(true);
  book_.SetShowEditButton(true);
  book_.SetReadOnly(true);
  // Read-only holds back the person, not the program: this value is still taken.
  book_.SetValue("1");
  EXPECT_FALSE(book_.CheckItem(2, true));
  EXPECT_FALSE(book_.ClickEditButton());
  EXPECT_EQ(book_.GetValue(), "1");
}

TEST_F(ComboBook, EditButtonRunsItsHandlerOrOpensTheList) {
  book_.SetShowEditButton(true);
  // Without a handler the button opens the list; once one is set, a click runs it.
  EXPECT_TRUE(book_.ClickEditButton());
  EXPECT_TRUE(book_.DroppedDown());
  book_.CloseUp();
  int clicks = 0;
  book_.OnEditButtonClick = [&](tk::TObject*) { ++clicks; };
  EXPECT_TRUE(book_.ClickEditButton());
  EXPECT_EQ(clicks, 1);
}

TEST(ComboBookFailure, ServerFailureIsShownOnceAndLeavesTheListEmpty) {
  testing::ScriptedSession session;
  session.server->Expect("Host_UserAccountSets").Fail(-1, "用户不存在");
  tk::testing::ScriptedPlatformScope platform;
  // SetValue, GetBookGrant and Items all need the list, but only one failed call and one message
  // are scripted, so the failure must not lead to another fetch.
  platform->ExpectMessage("用户不存在", "获取账套信息", 0x10);
  TkxComboBook book(nullptr);
  book.SetValue("1");
  EXPECT_EQ(book.GetValue(), "");
  EXPECT_EQ(book.GetBookGrant(1), 0);
  EXPECT_EQ(book.Items().Count(), 0);
}

}  // namespace
}  // namespace kx::host
