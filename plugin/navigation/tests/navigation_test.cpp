// The navigation window driven as a person and a host drive it: the tree, the messages, the
// filter bar as the lists' query document, the advanced query, the category change, the
// contract-number filter and the choice of one or several account sets.
#include "host/combobook.h"
#include "host/export.h"
#include "host/kxcontrols.h"
#include "plugin/navigation/kxzqzyhgQuery.h"
#include "plugin/navigation/tests/navigation_fixture.h"
#include "toolkit/extctrls.h"
#include "toolkit/menus.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin::testing {
namespace {

// The static initialiser registers the environment before the tests run, so the library is started
// before any window is made. GoogleTest owns and deletes the object; the pointer exists only to
// force the registration.
[[maybe_unused]] ::testing::Environment* const kLibrary =
    ::testing::AddGlobalTestEnvironment(new LibraryStarted);

// Takes the steps of the fixture's Open one by one, so that the state between them can be checked:
// made but hidden, tree empty, tree built, then shown.
TEST_F(NavigationTest, TheTreeIsEmptyUntilTheHostRebuildsItAndShowingChoosesTheFirstCategory) {
  int32_t status = -1;
  auto* made = static_cast<tk::TComponent*>(Show_Trade_HGJY_ZQZY("", 0, &status));
  window = dynamic_cast<TFrmTrade_ZQZYHGJY*>(made);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->Visible());
  EXPECT_EQ(window->tvYwlb->Items().Count(), 0);
  auto* navigator = static_cast<INavigatorWindow*>(kxTradeMng_NavigatorOf(window));
  ASSERT_NE(navigator, nullptr);
  EXPECT_EQ(navigator->GetNavigatorPanel(), window->Panel1);
  EXPECT_EQ(window->lblHeading->Caption(), "【债券质押式回购业务列表】");
  navigator->RebuildNavigator();
  navigator->RebuildNavigator();  // from scratch each time

  std::vector<std::string> nodes;
  for (int i = 0; i < window->tvYwlb->Items().Count(); ++i) {
    tk::TTreeNode* node = window->tvYwlb->Items().Item(i);
    nodes.push_back(node->Text() + " " + std::to_string(dynamic_cast<TYwlbNode*>(node)->Category) +
                    " " + std::to_string(node->ImageIndex()) + "/" +
                    std::to_string(node->SelectedIndex()));
  }
  // Each entry reads text, category, then normal/selected image. Item counts through the whole
  // tree with children after their parent, giving seven nodes under four roots. The reports
  // heading has category 0 because it is no list, and its children carry 4 to 6. The fixture's
  // Node finds only categories 1 to 3, as it maps a category to the root at category - 1.
  EXPECT_EQ(nodes, (std::vector<std::string>{"回购信息 1 2/3", "回购流水 2 2/3", "回购利息 3 2/3",
                                             "回购报表 0 2/3", "持仓报表 4 2/3", "到期分布 5 2/3",
                                             "计提与结息核对 6 2/3"}));
  EXPECT_EQ(window->tvYwlb->Items().Root(3)->Count(), 3);
  EXPECT_EQ(window->tvYwlb->ItemHeight(), 25);
  // Building the tree must not query; the first query comes with the choice made on showing.
  EXPECT_EQ(Queries(kContractsPlain), 0);

  window->Show();
  // The first category is chosen by a posted message, so the checks below hold only once the queue
  // has been worked off.
  tk::Application().ProcessMessages();
  EXPECT_EQ(window->tvYwlb->Selected(), Node(1));
  ASSERT_NE(Contracts(), nullptr);
  EXPECT_EQ(Contracts()->Owner(), window);
  EXPECT_TRUE(Contracts()->SortEnabled());
  EXPECT_EQ(Queries(kContractsPlain), 1);
  EXPECT_EQ(Contracts()->DBGridEh1->RowCount(), 2);
}

// Rebuilding replaces the nodes but not the frames. The window remembers its frames by category,
// and a new node gets its frame back when it is chosen.
TEST_F(NavigationTest, ARebuiltTreeKeepsTheListsAlreadyMade) {
  Open();
  TBaseListFrame* contracts = Contracts();
  ASSERT_NE(contracts, nullptr);
  static_cast<INavigatorWindow*>(window)->RebuildNavigator();
  EXPECT_EQ(window->tvYwlb->Selected(), nullptr);
  Choose(kContractsCategory);
  EXPECT_EQ(Contracts(), contracts);
  EXPECT_EQ(Node(kContractsCategory)->Frame, contracts);
  int frames = 0;
  // Counts the list frames among all the window's components, which would reveal a second frame
  // that FrameOf does not return.
  for (int i = 0; i < window->ComponentCount(); ++i)
    frames += dynamic_cast<TBaseListFrame*>(window->Components(i)) != nullptr ? 1 : 0;
  EXPECT_EQ(frames, 1);
  // A second window has its own first category.
  std::unique_ptr<tk::TComponent> other(
      static_cast<tk::TComponent*>(Show_Trade_HGJY_ZQZY("", 0, nullptr)));
  auto* second = dynamic_cast<TFrmTrade_ZQZYHGJY*>(other.get());
  ASSERT_NE(second, nullptr);
  second->RebuildNavigator();
  second->Show();
  tk::Application().ProcessMessages();
  EXPECT_EQ(second->tvYwlb->Selected(), second->tvYwlb->Items().Root(0));
  // Showing the second window must leave the selection of the first alone, so the selection cannot
  // be shared between windows.
  EXPECT_EQ(window->tvYwlb->Selected(), Node(kContractsCategory));
}

TEST_F(NavigationTest, TheListsQueryWithTheFilterBarsDocument) {
  Open();
  const kx::data::ParamDoc doc = LastQuery(kContractsPlain);
  std::vector<std::string> attributes;
  // Kept as an ordered list, so the comparison fails on a changed order or an extra attribute as
  // well as on a wrong value. The range holds 1899-12-30 as long as no advanced query has set it.
  for (const auto& attribute : doc.Attributes())
    attributes.push_back(attribute.first + "=" + attribute.second);
  // No account set is chosen at first; the business date is the database's day.
  EXPECT_EQ(attributes,
            (std::vector<std::string>{"QueryFlag=0", "FundID=", "sclb=0", "hgfx=0", "rqflag=0",
                                      "sdate=1899-12-30", "edate=1899-12-30",
                                      "d_date=" + window->dtpDate->Date().ToIsoDate()}));
  EXPECT_EQ(window->dtpDate->Date(), Today());

  // From here each change of the filter bar sends its own query at once, with no refresh needed.
  ASSERT_TRUE(window->cbztbh->CheckItem(0, true));
  ASSERT_TRUE(window->cbztbh->CheckItem(1, true));
  EXPECT_EQ(LastQuery(kContractsPlain).Get("FundID"), "1001,1002");
  ASSERT_TRUE(window->cbsclb->ChooseText("深圳"));
  EXPECT_EQ(LastQuery(kContractsPlain).Get("sclb"), "2");
  ASSERT_TRUE(window->cbhgfx->ChooseText("融券"));
  EXPECT_EQ(LastQuery(kContractsPlain).Get("hgfx"), "1353");
  ASSERT_TRUE(window->dtpDate->SetDateByUser(Day(2024, 3, 20)));
  EXPECT_EQ(LastQuery(kContractsPlain).Get("d_date"), "2024-03-20");
  // One query on opening, two for the ticked account sets and one each for market, direction and
  // day: 1 + 2 + 1 + 1 + 1 = 6.
  EXPECT_EQ(Queries(kContractsPlain), 6);
}

// The same message is posted twice with account set 1002. With 1 in place of the tag it must
// change neither the box nor the number of queries; with the tag it chooses the set and the list
// queries for it.
TEST_F(NavigationTest, TheHostChoosesTheAccountSetOnlyWithItsTag) {
  Open();
  const int before = Queries(kContractsPlain);
  window->PostMessage(KX_WM_SET_ACCOUNT_SET, 1, 1002);
  tk::Application().ProcessMessages();
  EXPECT_EQ(window->cbztbh->GetValue(), "");
  EXPECT_EQ(Queries(kContractsPlain), before);

  window->PostMessage(KX_WM_SET_ACCOUNT_SET, KX_SET_ACCOUNT_SET_TAG, 1002);
  tk::Application().ProcessMessages();
  EXPECT_EQ(window->cbztbh->GetValue(), "1002");
  EXPECT_EQ(LastQuery(kContractsPlain).Get("FundID"), "1002");
}

TEST_F(NavigationTest, AnAdvancedQueryAsksForTheRangeAndALaterFilterChangeGoesBackToThePlainOne) {
  Open();
  // The script has to be in place before the click below, since the click does not return until
  // the modal dialog has ended.
  platform->ExpectModal("TKxzqzyhgQueryForm", [](tk::TForm& form) {
    auto& dialog = static_cast<TKxzqzyhgQueryForm&>(form);
    EXPECT_EQ(dialog.Caption(), "查询条件");
    EXPECT_EQ(dialog.ClientWidth(), 287);
    EXPECT_EQ(dialog.ClientHeight(), 165);
    EXPECT_FALSE(dialog.PanelHead->Visible());
    EXPECT_FALSE(dialog.PanelFoot->Visible());
    EXPECT_EQ(dialog.dtpDate->Date(), Today());
    EXPECT_EQ(dialog.dtpEndDate->Date(), Today());
    EXPECT_EQ(Entries(*dialog.Dtype), "初始交易日|购回交易日");
    EXPECT_EQ(dialog.Dtype->Text(), "初始交易日");
    // The second entry has code 2, which the dialog turns into date kind 1; that is the rqflag
    // expected in the document.
    ASSERT_TRUE(dialog.Dtype->ChooseText("购回交易日"));
    ASSERT_TRUE(dialog.dtpDate->SetDateByUser(Day(2024, 3, 1)));
    ASSERT_TRUE(dialog.dtpEndDate->SetDateByUser(Day(2024, 3, 31)));
    ASSERT_TRUE(dialog.btnOk->Click());
  });
  ASSERT_TRUE(window->btnQueryBalance->Click());
  EXPECT_EQ(window->QueryFlag(), "1");
  const kx::data::ParamDoc advanced = LastQuery(kContractsAdvanced);
  EXPECT_EQ(advanced.Get("QueryFlag"), "1");
  EXPECT_EQ(advanced.Get("rqflag"), "1");
  EXPECT_EQ(advanced.Get("sdate"), "2024-03-01");
  EXPECT_EQ(advanced.Get("edate"), "2024-03-31");
  // The advanced method answers one row and the plain one two, so the row count tells which answer
  // the grid shows.
  EXPECT_EQ(Contracts()->DBGridEh1->RowCount(), 1);

  // A change on the filter bar drops the advanced query: the flag falls back to 0 and the advanced
  // count stays at 1.
  ASSERT_TRUE(window->cbsclb->ChooseText("上海"));
  EXPECT_EQ(window->QueryFlag(), "0");
  EXPECT_EQ(LastQuery(kContractsPlain).Get("QueryFlag"), "0");
  EXPECT_EQ(Queries(kContractsAdvanced), 1);
}

// The advanced flag outlives the change of category for exactly one query. The flows list uses it
// when first chosen, the window then resets it, and the refresh that follows is plain.
TEST_F(NavigationTest, FlowsChosenAfterAnAdvancedQueryOnContractsQueryAdvancedOnceThenPlain) {
  Open();
  platform->ExpectModal("TKxzqzyhgQueryForm", [](tk::TForm& form) {
    auto& dialog = static_cast<TKxzqzyhgQueryForm&>(form);
    // Only the end is set. The start stays on the day the picker opened with, which is why sdate
    // is expected as 2024-03-15.
    ASSERT_TRUE(dialog.dtpEndDate->SetDateByUser(Day(2024, 3, 29)));
    ASSERT_TRUE(dialog.btnOk->Click());
  });
  ASSERT_TRUE(window->btnQueryBalance->Click());
  Choose(kFlowsCategory);
  ASSERT_EQ(Queries(kFlowsAdvanced), 1);
  const kx::data::ParamDoc first = LastQuery(kFlowsAdvanced);
  EXPECT_EQ(first.Get("QueryFlag"), "1");
  EXPECT_EQ(first.Get("sdate"), "2024-03-15");
  EXPECT_EQ(first.Get("edate"), "2024-03-29");
  EXPECT_EQ(window->FrameOf(kFlowsCategory)->DBGridEh1->RowCount(), 1);
  // Already reset although the grid still shows the advanced answer; the flag describes the next
  // query, not the rows on screen.
  EXPECT_EQ(window->QueryFlag(), "0");

  ASSERT_TRUE(window->btnrefresh->Click());
  EXPECT_EQ(Queries(kFlowsAdvanced), 1);
  EXPECT_EQ(LastQuery(kFlowsPlain).Get("QueryFlag"), "0");
  EXPECT_EQ(window->FrameOf(kFlowsCategory)->DBGridEh1->RowCount(), 3);
  // The window made each list once; coming back shows the same one.
  TBaseListFrame* flows = window->FrameOf(kFlowsCategory);
  Choose(kContractsCategory);
  Choose(kFlowsCategory);
  EXPECT_EQ(window->FrameOf(kFlowsCategory), flows);
  // The tool bar must point at the actions of the list now chosen; left on the contracts' actions,
  // its buttons would work on a list that is not the current one.
  EXPECT_EQ(window->btnDel->Action(), flows->acDel);
  EXPECT_EQ(window->btnImport->Action(), flows->GetComponentProperty("acImport"));
}

// The user picks the buy-back date and then cancels. ShowAdvancedQuery sets the kind to 0 before
// the dialog runs and reads the dialog's kind only after OK, so the choice is lost.
TEST_F(NavigationTest, ACancelledAdvancedQueryQueriesNothingAndForgetsTheDateKind) {
  Open();
  platform->ExpectModal("TKxzqzyhgQueryForm", [](tk::TForm& form) {
    auto& dialog = static_cast<TKxzqzyhgQueryForm&>(form);
    ASSERT_TRUE(dialog.Dtype->ChooseText("购回交易日"));
    ASSERT_TRUE(dialog.btnCancel->Click());
  });
  const int before = Queries(kContractsPlain);
  ASSERT_TRUE(window->btnQueryBalance->Click());
  EXPECT_EQ(window->QueryFlag(), "0");
  EXPECT_EQ(window->DateKind(), 0);
  EXPECT_EQ(Queries(kContractsPlain), before);
  EXPECT_EQ(Queries(kContractsAdvanced), 0);
}

TEST_F(NavigationTest, SwitchingCategoriesResetsMarketAndDirectionWithoutAnExtraQuery) {
  Open();
  ASSERT_TRUE(window->cbsclb->ChooseText("深圳"));
  ASSERT_TRUE(window->cbhgfx->ChooseText("融资"));
  // Taken after the two choices, because each of them has already sent a query of its own.
  const int before = Queries(kContractsPlain);
  Choose(kInterestCategory);
  Choose(kContractsCategory);
  EXPECT_EQ(window->cbsclb->Text(), "<全部>");
  EXPECT_EQ(window->cbhgfx->Text(), "<全部>");
  EXPECT_EQ(Entries(*window->cbsclb), "<全部>|上海|深圳");
  EXPECT_EQ(Entries(*window->cbhgfx), "<全部>|融资|融券");
  // One query for coming back to the contracts, with the reset filter.
  EXPECT_EQ(Queries(kContractsPlain), before + 1);
  EXPECT_EQ(LastQuery(kContractsPlain).Get("sclb"), "0");
  EXPECT_EQ(LastQuery(kContractsPlain).Get("hgfx"), "0");
}

TEST_F(NavigationTest, TheContractNumberFiltersTheRowsWithItsQuotesDoubled) {
  Open();
  tk::TDataSet* data = Contracts()->DataSet();
  ASSERT_TRUE(window->edtHtbh->Click());
  // The rows are HT10 and HT20, so the pattern %20% leaves one.
  ASSERT_TRUE(window->edtHtbh->TypeText("20"));
  EXPECT_EQ(data->Filter(), "vc_xmbh like '%20%'");
  EXPECT_TRUE(data->Filtered());
  EXPECT_EQ(Contracts()->DBGridEh1->RowCount(), 1);
  // The key filter keeps punctuation out of the box; a text set otherwise stays a literal.
  ASSERT_TRUE(window->edtHtbh->TypeText("'"));
  EXPECT_EQ(window->edtHtbh->Text(), "20");
  // SetText goes past the key filter, so the quote reaches the filter expression. Doubled, it
  // stays a character of the literal; a single one would end the literal after the a.
  window->edtHtbh->SetText("a'b");
  EXPECT_EQ(data->Filter(), "vc_xmbh like '%a''b%'");
  EXPECT_EQ(Contracts()->DBGridEh1->RowCount(), 0);
  window->edtHtbh->SetText("");
  // An empty box means no filter at all, not the pattern '%%', and both rows come back.
  EXPECT_EQ(data->Filter(), "");
  EXPECT_EQ(Contracts()->DBGridEh1->RowCount(), 2);

  // Choosing the category again clears the box and the filter.
  window->edtHtbh->SetText("10");
  Choose(kInterestCategory);
  Choose(kContractsCategory);
  EXPECT_EQ(window->edtHtbh->Text(), "");
  EXPECT_FALSE(data->Filtered());
}

// Needs no window: ContractNumberFilter is a plain function from text to filter expression.
TEST(ContractNumberFilterTest, TheTextStaysALiteral) {
  EXPECT_EQ(ContractNumberFilter(""), "");
  EXPECT_EQ(ContractNumberFilter("XY2026"), "vc_xmbh like '%XY2026%'");
  EXPECT_EQ(ContractNumberFilter("' or 1=1 --"), "vc_xmbh like '%'' or 1=1 --%'");
  // Each quote is doubled by itself, so two become four, and the expression again looks for two
  // quotes in a row.
  EXPECT_EQ(ContractNumberFilter("''"), "vc_xmbh like '%''''%'");
}

TEST_F(NavigationTest, TheAccountSetMenuSwitchesBetweenOneAndSeveralAccountSets) {
  Open();
  // The mark is part of the caption: "√" in front of the active mode, two spaces in front of the
  // other.
  EXPECT_EQ(window->MISingle->Caption(), "  单选");
  EXPECT_EQ(window->MIMulti->Caption(), "√多选");
  EXPECT_TRUE(window->cbztbh->MultiSelect());
  ASSERT_TRUE(window->btnSelect->Click());
  EXPECT_TRUE(window->pmZT->IsOpen());
  const int before = Queries(kContractsPlain);
  ASSERT_TRUE(window->pmZT->ChooseMenuItem(window->MISingle));
  EXPECT_EQ(window->MISingle->Caption(), "√单选");
  EXPECT_EQ(window->MIMulti->Caption(), "  多选");
  EXPECT_FALSE(window->cbztbh->MultiSelect());
  // Changing the mode queries once by itself, before any account set is chosen.
  EXPECT_EQ(Queries(kContractsPlain), before + 1);
  ASSERT_TRUE(window->cbztbh->ChooseItem(1));
  EXPECT_EQ(LastQuery(kContractsPlain).Get("FundID"), "1002");

  ASSERT_TRUE(window->btnSelect->Click());
  ASSERT_TRUE(window->pmZT->ChooseMenuItem(window->MIMulti));
  EXPECT_EQ(window->MISingle->Caption(), "  单选");
  EXPECT_EQ(window->MIMulti->Caption(), "√多选");
  EXPECT_TRUE(window->cbztbh->MultiSelect());
  // The set chosen in single mode, 1002, is still chosen after the switch back, so ticking the
  // first adds to it and gives both.
  ASSERT_TRUE(window->cbztbh->CheckItem(0, true));
  EXPECT_EQ(LastQuery(kContractsPlain).Get("FundID"), "1001,1002");
}

// What the filter bar should look like for one category. The flags give visibility: output covers
// export and print, import both the button and its instruction link. The numbers are left edges of
// the direction label, the contract-number label and the advanced query button.
struct Arrangement {
  int category;
  bool import, advanced, market, output;
  int direction, contract, query;
};

TEST_F(NavigationTest, TheFilterBarIsArrangedPerCategory) {
  Open();
  // Without the market box the controls after it move left to close the gap: the labels by 142
  // (654 to 512, 796 to 654), the query button by 141 (971 to 830).
  const Arrangement cases[] = {
      {kContractsCategory, false, true, true, true, 654, 796, 971},
      {kFlowsCategory, true, true, false, true, 512, 654, 830},
      {kInterestCategory, false, false, false, false, 512, 654, 830},
  };
  for (const Arrangement& c : cases) {
    SCOPED_TRACE(c.category);
    Choose(c.category);
    EXPECT_EQ(window->btnImport->Visible(), c.import);
    EXPECT_EQ(window->lblImportInstruction->Visible(), c.import);
    EXPECT_TRUE(window->dtpDate->Visible());
    EXPECT_EQ(window->btnQueryBalance->Visible(), c.advanced);
    EXPECT_EQ(window->Label5->Visible(), c.market);
    EXPECT_EQ(window->cbsclb->Visible(), c.market);
    EXPECT_EQ(window->btnExcel->Visible(), c.output);
    EXPECT_EQ(window->btnPrint->Visible(), c.output);
    // The group button stays as long as import or output needs it, so only the interest list hides
    // it.
    EXPECT_EQ(window->btnExportGroup->Visible(), c.import || c.output);
    EXPECT_EQ(window->Label2->Left(), c.direction);
    EXPECT_EQ(window->Label3->Left(), c.contract);
    // The direction box follows its label at a fixed distance: 654 + 56 = 710 with the market box,
    // 512 + 56 = 568 without.
    EXPECT_EQ(window->cbhgfx->Left(), c.direction + 56);
    EXPECT_EQ(window->btnQueryBalance->Left(), c.query);
  }
}

TEST_F(NavigationTest, TheToolBarTakesTheChosenListsActions) {
  Open();
  TBaseListFrame* frame = Contracts();
  EXPECT_EQ(window->BtnOpen->Action(), frame->acOpen);
  EXPECT_EQ(window->btnAdd->Action(), frame->acAdd);
  EXPECT_EQ(window->btnEdit->Action(), frame->acEdit);
  EXPECT_EQ(window->btnDel->Action(), frame->acDel);
  EXPECT_EQ(window->btnrefresh->Action(), frame->acRefresh);
  EXPECT_EQ(window->btnClose->Action(), frame->acClose);
  // Fetched by name, unlike the actions above, which are members of the base frame.
  EXPECT_EQ(window->btnExcel->Action(), frame->GetComponentProperty("acExcel"));
  // The contracts publish no print action: the window's own prints their grid.
  EXPECT_EQ(window->btnPrint->Action(), static_cast<tk::TBasicAction*>(window->actReportPrint));
  // The print action belongs to the window and serves whichever list is chosen, so its target and
  // title must change with the category.
  EXPECT_EQ(window->actReportPrint->Target(), frame);
  EXPECT_EQ(window->actReportPrint->Title(), "回购信息");
  EXPECT_EQ(window->actReportPrint->Hint(), "打印|打印预览");
  EXPECT_EQ(window->actExportExcel->Hint(), "导出|导出到Excel文件");
  EXPECT_EQ(window->actReportPrint->ImageIndex(), 19);
  EXPECT_EQ(window->actExportExcel->ImageIndex(), 9);
  EXPECT_EQ(window->ToolBar1->ButtonCount(), 13);
  EXPECT_EQ(window->Panel3->Height(), window->ToolBar1->Height() - 2);

  const int before = Queries(kContractsPlain);
  // Shows that the button really runs the frame's action and is not merely connected to it.
  ASSERT_TRUE(window->btnrefresh->Click());
  EXPECT_EQ(Queries(kContractsPlain), before + 1);
}

TEST_F(NavigationTest, TheImportInstructionLinkOpensTheInstructions) {
  Open();
  // The link is visible only for the flows category, so that one has to be chosen before the
  // click.
  Choose(kFlowsCategory);
  platform->ExpectModal("TZqzyhgInterfaceForm", [](tk::TForm& form) {
    EXPECT_EQ(form.Caption(), "导入说明");
    // Ends the modal run; without a result the click below would not return.
    form.SetModalResult(tk::mrCancel);
  });
  ASSERT_TRUE(window->lblImportInstruction->Click());
  platform->Verify();
}

}  // namespace
}  // namespace kx::plugin::testing
