// What the user may do: the tool-bar actions enabled by the rights on the chosen account set
// and on each row's account set, and the selection provider that leaves out the rows the user
// may not change.
#include "host/combobook.h"
#include "plugin/navigation/tests/navigation_fixture.h"

namespace kx::plugin::testing {
namespace {

constexpr char kDeleteOne[] =
    "删除回购信息的同时将删除该信息下所有的流水条目，请确认是否删除当前所选的记录？";

// The grid shows the contracts in the order answered here, and the tests address them by 1-based
// row: rows 1 and 3 are contracts 10 and 30 in 1001, row 2 is 20 in 1002, row 4 is 40 in 1003.
class RightsTest : public NavigationTest {
 protected:
  // 1001 may be changed and deleted, 1002 only changed, 1003 only looked at.
  RightsTest() {
    // The second number holds the rights as bits: 1 goes with adding and changing, and 3 allows
    // deleting as well.
    UserAccountSets(server(), {{1001, 3}, {1002, 1}, {1003, 0}});
    server().Answer(
        kContractsPlain,
        ContractRows(
            {{10, 1001, "HT10"}, {20, 1002, "HT20"}, {30, 1001, "HT30"}, {40, 1003, "HT40"}}));
  }
  bool Enabled(tk::TAction* action) {
    // The actions take their new state in the idle pass, so reading one without it would give the
    // state from before the last click or choice.
    tk::Application().Idle();
    return action->Enabled();
  }
  kx::data::Variant Provide(const std::string& act) {
    // The variant starts out null, so a null result means that the list offered no row for the
    // act.
    kx::data::Variant selection;
    Contracts()->MultiSelectAction(Contracts(), selection, act);
    return selection;
  }
  std::vector<std::string> DeletedItems() {
    std::vector<std::string> items;
    // One entry per delete request, in the order sent. A request without an ItemID shows up as
    // "?", so it fails the comparison instead of going unnoticed.
    for (const std::string& doc : server().Documents("Del_ZQZYHG_Hgxx"))
      items.push_back(kx::data::GetRootAttribute(doc, "ItemID").value_or("?"));
    return items;
  }
};

TEST_F(RightsTest, TheCurrentRowsAccountSetDecidesEditAndDelete) {
  Open();
  TBaseListFrame* frame = Contracts();
  struct Case {
    int row;
    bool edit, del;
  } cases[] = {{1, true, true}, {2, true, false}, {4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(frame->DBGridEh1->ClickCell(c.row, 0));
    EXPECT_EQ(Enabled(frame->acEdit), c.edit);
    EXPECT_EQ(Enabled(frame->acDel), c.del);
    EXPECT_TRUE(Enabled(frame->acOpen));
  }
  // The loop has left row 4 current, whose account set 1003 gives no rights, so nothing is offered
  // for editing.
  EXPECT_TRUE(Provide("edit").IsNull());
  ASSERT_TRUE(frame->DBGridEh1->ClickCell(1, 0));
  // The act is accepted in capitals too. The array starts with the number of allowed rows,
  // followed by their keys: one row, key 10.
  const kx::data::Variant allowed = Provide("DELETE");
  ASSERT_TRUE(allowed.IsArray());
  EXPECT_EQ(allowed.Elements(),
            (kx::data::VariantArray{kx::data::Variant(1), kx::data::Variant(10)}));
  // Row 1 may be changed and deleted, so the null here comes from the act and not from the rights.
  EXPECT_TRUE(Provide("verify").IsNull());
}

TEST_F(RightsTest, NewNeedsTheRightToAddInTheChosenAccountSet) {
  Open();
  TBaseListFrame* frame = Contracts();
  EXPECT_FALSE(Enabled(frame->acAdd));  // nothing chosen
  window->cbztbh->SetValue("1003");
  EXPECT_FALSE(Enabled(frame->acAdd));
  window->cbztbh->SetValue("1002");
  EXPECT_TRUE(Enabled(frame->acAdd));
  // 1001 allows adding but 1003 does not, so the two together do not.
  window->cbztbh->SetValue("1001,1003");
  EXPECT_FALSE(Enabled(frame->acAdd));  // only rights all chosen sets share count
}

TEST_F(RightsTest, WithSeveralRowsSelectedOnlyTheDeletableOnesAreDeleted) {
  Open();
  TBaseListFrame* frame = Contracts();
  frame->SetMultiSelect(true);
  frame->ClearSelection();
  // Row 2 lies in 1002, which may be changed but not deleted from, so only contracts 10 and 30 may
  // pass.
  Tick(*frame, {1, 2, 3});
  ASSERT_EQ(frame->SelectedCount(), 3);
  const kx::data::Variant allowed = Provide("delete");
  ASSERT_TRUE(allowed.IsArray());
  // Room for every selected key; the count says how many are allowed.
  EXPECT_EQ(allowed.Elements(),
            (kx::data::VariantArray{kx::data::Variant(2), kx::data::Variant(10),
                                    kx::data::Variant(30), kx::data::Variant()}));
  EXPECT_TRUE(Enabled(frame->acDel));
  EXPECT_FALSE(Enabled(frame->acEdit));
  EXPECT_FALSE(Enabled(frame->acOpen));

  // The box counts the rows that may be deleted, 2, and not the 3 selected.
  platform->ExpectMessage(
      "当前选择的记录有2条可删除，删除回购信息的同时将删除该信息下所有的流水条目，请确认是否批量删"
      "除？",
      "批量删除", 0x121, tk::IDOK);
  ASSERT_TRUE(window->btnDel->Click());
  EXPECT_EQ(DeletedItems(), (std::vector<std::string>{"10", "30"}));
}

TEST_F(RightsTest, OneSelectedRowEnablesViewAndEditAndNoneEnablesNothing) {
  Open();
  TBaseListFrame* frame = Contracts();
  frame->SetMultiSelect(true);
  frame->ClearSelection();
  EXPECT_FALSE(Enabled(frame->acOpen));
  EXPECT_FALSE(Enabled(frame->acEdit));
  EXPECT_FALSE(Enabled(frame->acDel));
  Tick(*frame, {2});
  EXPECT_TRUE(Enabled(frame->acOpen));
  EXPECT_TRUE(Enabled(frame->acEdit));
  EXPECT_FALSE(Enabled(frame->acDel));  // 1002 may not be deleted from
  // Ticking adds to the selection: rows 2 and 4 are now both selected, and viewing and editing
  // take exactly one row.
  Tick(*frame, {4});
  EXPECT_FALSE(Enabled(frame->acEdit));
  EXPECT_FALSE(Enabled(frame->acOpen));
}

TEST_F(RightsTest, InterestRowsAreKeyedByContractAndDayWhenOnlySomeMayBeDeleted) {
  // Two days of contract 10 in 1001 (may delete) and one of contract 20 in 1002 (may not).
  server().Answer(kInterest, Table({{"L_BH", FieldType::Integer},
                                    {"D_DATE", FieldType::Date},
                                    {"L_ZTBH", FieldType::Integer},
                                    {"vc_xmbh", FieldType::Text},
                                    {"en_lx", FieldType::Decimal, 18, 2}},
                                   {{10, Day(2024, 3, 14), 1001, "HT10", 12.5},
                                    {10, Day(2024, 3, 15), 1001, "HT10", 1.5},
                                    {20, Day(2024, 3, 15), 1002, "HT20", 2.5}}));
  server().On("GetGpzyhg_Delhglx", [](const ParamDoc&) { return kx::data::Answer{0, {}, {}}; });
  Open();
  Choose(kInterestCategory);
  TBaseListFrame* frame = window->FrameOf(kInterestCategory);
  // Row 3 is in 1002: it may be viewed and edited but not deleted.
  Tick(*frame, {3});
  EXPECT_FALSE(Enabled(frame->acDel));
  EXPECT_TRUE(Enabled(frame->acOpen));
  EXPECT_TRUE(Enabled(frame->acEdit));
  // Row 3 stays ticked, so three rows are selected. Delete is enabled as soon as one of them may
  // be deleted, while view and edit go off because there is more than one.
  Tick(*frame, {1, 2});
  EXPECT_TRUE(Enabled(frame->acDel));
  EXPECT_FALSE(Enabled(frame->acOpen));
  EXPECT_FALSE(Enabled(frame->acEdit));

  platform->ExpectMessage("当前选择的记录有2条可删除，请确认是否批量删除？", "批量删除", 0x121,
                          tk::IDOK);
  ASSERT_TRUE(window->btnDel->Click());
  // Both rows belong to contract 10, so the id alone could not tell them apart and each request
  // carries its day. No request goes out for contract 20, although its row is ticked.
  EXPECT_EQ(server().Documents("GetGpzyhg_Delhglx"),
            (std::vector<std::string>{"<Params id=\"10\" rq=\"2024-03-14\"/>",
                                      "<Params id=\"10\" rq=\"2024-03-15\"/>"}));
}

TEST_F(RightsTest, DeleteThroughTheToolBarAsksAndDeletesTheCurrentRow) {
  Open();
  // Row 3 is contract 30 in 1001, where deleting is allowed.
  ASSERT_TRUE(Contracts()->DBGridEh1->ClickCell(3, 0));
  platform->ExpectMessage(kDeleteOne, "确认删除", 0x121, tk::IDOK);
  ASSERT_TRUE(window->btnDel->Click());
  EXPECT_EQ(DeletedItems(), (std::vector<std::string>{"30"}));
  // A row the user may not delete from leaves the button disabled: a click does nothing.
  ASSERT_TRUE(Contracts()->DBGridEh1->ClickCell(2, 0));
  // The button follows its action, which is updated only in the idle pass after the row has
  // changed.
  tk::Application().Idle();
  EXPECT_FALSE(window->btnDel->Enabled());
  EXPECT_FALSE(window->btnDel->Click());
  // Still the one request from the first click.
  EXPECT_EQ(DeletedItems().size(), 1u);
}

TEST_F(RightsTest, ImportNeedsTheFlowsAndTheRightToAdd) {
  Open();
  Choose(kFlowsCategory);
  auto* import =
      dynamic_cast<tk::TAction*>(window->FrameOf(kFlowsCategory)->GetComponentProperty("acImport"));
  ASSERT_NE(import, nullptr);
  // The tool-bar button works through the action of the list in front, so the two must be the same
  // object and not just look alike.
  EXPECT_EQ(window->btnImport->Action(), import);
  EXPECT_EQ(import->ImageIndex(), window->btnImport->ImageIndex());
  window->cbztbh->SetValue("1002");
  EXPECT_TRUE(Enabled(import));
  window->cbztbh->SetValue("1003");
  EXPECT_FALSE(Enabled(import));
  window->cbztbh->SetValue("1001");
  EXPECT_TRUE(Enabled(import));
  // 1001 is still chosen and allows adding, so it is the change of list alone that disables the
  // action and hides the button.
  Choose(kContractsCategory);
  EXPECT_FALSE(Enabled(import));
  EXPECT_FALSE(window->btnImport->Visible());
}

TEST_F(RightsTest, ActionsOfAListBehindTheChosenOneStayDisabled) {
  Open();
  TBaseListFrame* frame = Contracts();
  window->cbztbh->SetValue("1001");
  EXPECT_TRUE(Enabled(frame->acAdd));
  // The account set stays 1001 throughout. The contracts list loses its actions only because
  // another list is now in front, which keeps a command from acting on rows the user cannot see.
  Choose(kInterestCategory);
  EXPECT_FALSE(Enabled(frame->acAdd));
  EXPECT_FALSE(Enabled(frame->acOpen));
  EXPECT_FALSE(Enabled(frame->acDel));
}

}  // namespace
}  // namespace kx::plugin::testing
