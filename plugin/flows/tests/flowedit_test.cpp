// The flow editor: its fields and the business types of each mode, the layout each type
// gets, the contract that fixes direction and market, loading a stored flow under each
// interest method, viewing, and the total-interest calculation.
#include <string>
#include <vector>

#include "plugin/contracts/kxZqzyhgFdzlx.h"
#include "plugin/contracts/kxhgyw_ZqzyhglxjsSet.h"
#include "plugin/flows/tests/flow_fixture.h"

namespace kx::plugin::testing {
namespace {

// Gives these tests their own suite name on top of the flow back office and scripted platform; the
// interest calculation fixture below extends it.
class FlowEditTest : public FlowTest {};

// What of the layout a person sees, for comparing whole layouts at once.
struct Layout {
  // LayoutOf fills these members by position, and the expected values in the tests do the same, so
  // reordering them changes the meaning of each braced list.
  std::string principalCaption;
  bool principal, fees, settlementDate, interest, interestCaption, calculate, amortisation;
  std::string interestLabel;
  bool commissionEditable;
  int height;

  bool operator==(const Layout&) const = default;
};

// Lets GoogleTest print both layouts with named parts when a comparison fails, instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Layout& l) {
  return out << l.principalCaption << " principal=" << l.principal << " fees=" << l.fees
             << " jxrq=" << l.settlementDate << " interest=" << l.interest
             << " interestCaption=" << l.interestCaption << " calculate=" << l.calculate
             << " amortisation=" << l.amortisation << " '" << l.interestLabel
             << "' commissionEditable=" << l.commissionEditable << " height=" << l.height;
}

// Reads the layout from the live controls. Parts that belong together are joined with &&, so fees
// is true only when the edit, its label and its currency box are all visible; a half-shown group
// reads as hidden and fails where true is expected.
Layout LayoutOf(TFrmTrade_ZQZYHGJY_Hgls_Edit& ed) {
  return {ed.lbl3->Caption(),
          ed.edtCsjyje->Visible(),
          ed.edtSxf->Visible() && ed.lbl2->Visible() && ed.edtBz2->Visible(),
          ed.dtpJxrq->Visible() && ed.lbl5->Visible(),
          ed.edtZlx->Visible(),
          ed.lblZlx->Visible(),
          ed.btnJsZlx->Visible(),
          ed.cbZlxtxfs->Visible() && ed.tbFDLX->Visible() && ed.lblFdzlxwh->Visible() &&
              ed.LabelZlxtxfs->Visible(),
          ed.lblZlx->Caption(),
          Editable(ed.edtYj),
          ed.Height()};
}

// The offered types leave out 初始交易, which appears only when an existing flow is edited.
TEST_F(FlowEditTest, ANewFlowOffersThreeTypesAndStartsAsAnAdditionalPrincipal) {
  RunNew([&](FlowEditor& ed) {
    EXPECT_EQ(ed.Caption(), "债券质押式回购交易－新建");
    EXPECT_EQ(ed.LabelDesc->Caption(), "维护债券质押式回购交易记录");
    EXPECT_EQ(Entries(*ed.cbbType), "追加本金|回购结息|回购购回");
    EXPECT_EQ(ed.cbbType->GetValue(), "ZJ");
    EXPECT_EQ(ed.cbzt->GetValue(), "1001");
    EXPECT_EQ(ed.dtpYwrq->Date(), Today());
    EXPECT_EQ(ed.dtpJxrq->Date(), Today());
    EXPECT_EQ(ed.FlowNo(), 0);
    EXPECT_EQ(LayoutOf(ed), (Layout{"＊追加本金", true, false, false, false, false, false, false,
                                    "＊总利息", false, 315}));
    EXPECT_EQ(ed.edtYj->Value(), 0);
    EXPECT_EQ(ed.edtYj->Text(), "0.00");
    for (tk::TEdit* currency : {ed.edtBz1, ed.edtBz3}) {
      EXPECT_EQ(currency->Text(), "CNY");
      EXPECT_FALSE(Editable(currency));
    }
    // Direction and market come from the contract only.
    EXPECT_FALSE(Editable(ed.cbbYwlb));
    EXPECT_FALSE(Editable(ed.cbbSc));
    EXPECT_EQ(ed.cbbYwlb->GetValue(), "");
    // Both default contracts belong to account set 1001, and each label joins the contract's code
    // with its start date.
    EXPECT_EQ(Entries(*ed.cbbHtxh), "HT12(2024-03-04)|HT20(2024-03-08)");
    EXPECT_EQ(Entries(*ed.cbbBfzh), "|62001 托管户|62002 结算户");
    EXPECT_EQ(ed.cbbBfzh->GetValue(), "");
    // Twelve digits before the decimal point and two after it.
    EXPECT_EQ(ed.edtCsjyje->MaxValue(), 999999999999.99);
    ed.BBtnCancel->Click();
  });
}

TEST_F(FlowEditTest, EachBusinessTypeGetsItsLayout) {
  RunNew([&](FlowEditor& ed) {
    // Both places are taken before the first type change, because the settlement layout moves the
    // interest edit and the later checks need the original positions.
    const tk::TRect principalPlace = ed.edtCsjyje->BoundsRect();
    const tk::TRect interestPlace = ed.edtZlx->BoundsRect();

    ed.edtYj->SetValue(0);
    ed.cbbType->ChooseText("回购结息");
    EXPECT_EQ(LayoutOf(ed), (Layout{"＊结息金额", false, false, true, true, false, false, false,
                                    "＊总利息", false, 315}));
    EXPECT_EQ(ed.lbl5->Caption(), "＊结息截止日期");
    // The settlement amount stands where the principal stood, under "＊结息金额".
    EXPECT_EQ(ed.edtZlx->BoundsRect(), principalPlace);
    // The required-field name has to follow the new role of the edit: the same control now holds
    // the settlement amount, although lblZlx still carries its earlier caption.
    EXPECT_EQ(RequiredFieldName(*ed.edtZlx), "结息金额");
    EXPECT_TRUE(Editable(ed.edtZlx));

    ed.cbbType->ChooseText("回购购回");
    EXPECT_EQ(LayoutOf(ed), (Layout{"＊购回本金", true, true, false, true, true, false, false,
                                    "购回利息", true, 345}));
    // Going from settlement to buy-back must put the interest edit back where it started, or it
    // would cover the principal, which is visible again.
    EXPECT_EQ(ed.edtZlx->BoundsRect(), interestPlace);
    EXPECT_TRUE(ed.edtBz4->Visible());
    EXPECT_TRUE(Editable(ed.edtZlx));

    // Typed while the buy-back layout still allows a commission; the switch to 追加本金 locks the
    // field and must also reset the 5 to 0, so that no hidden amount is left behind.
    ed.edtYj->TypeText("5");
    ed.cbbType->ChooseText("追加本金");
    EXPECT_EQ(LayoutOf(ed), (Layout{"＊追加本金", true, false, false, false, false, false, false,
                                    "＊总利息", false, 315}));
    EXPECT_EQ(ed.edtYj->Value(), 0);
    ed.BBtnCancel->Click();
  });
}

TEST_F(FlowEditTest, AContractFixesDirectionAndMarketAndAnEmptyAccountSetClearsThem) {
  RunNew([&](FlowEditor& ed) {
    // HT20 is offered with business type 1353 and market 1, shown as 融券 and 上海; HT12 has 1351 and
    // 2, shown as 融资 and 深圳. The two differ in both values, so a stale field would be noticed.
    ed.cbbHtxh->ChooseText("HT20(2024-03-08)");
    EXPECT_EQ(ed.cbbYwlb->Text(), "融券");
    EXPECT_EQ(ed.cbbSc->Text(), "上海");
    EXPECT_EQ(
        kx::data::GetRootAttribute(server().LastDocument("kxTradeMng_ZQZYHG_GetXMXX"), "XMXXBH"),
        "20");
    ed.cbbHtxh->ChooseText("HT12(2024-03-04)");
    EXPECT_EQ(ed.cbbYwlb->Text(), "融资");
    EXPECT_EQ(ed.cbbSc->Text(), "深圳");

    // The other account set has no contracts: nothing to choose, nor direction or market.
    ed.cbzt->ChooseItem(1);
    // Guards the assumption that the second entry is 1002; a different order in the combo box
    // would make the checks below meaningless.
    ASSERT_EQ(ed.cbzt->GetValue(), "1002");
    EXPECT_EQ(ed.cbbHtxh->Items().Count(), 0);
    EXPECT_EQ(ed.cbbYwlb->GetValue(), "");
    EXPECT_EQ(ed.cbbSc->GetValue(), "");
    EXPECT_EQ(Entries(*ed.cbbBfzh), "|62101 托管户|62102 结算户");
    ed.BBtnCancel->Click();
  });
}

TEST_F(FlowEditTest, ContractLookupFailuresAreToldAndLeaveTheFieldsAsTheyWere) {
  RunNew([&](FlowEditor& ed) {
    ed.cbbHtxh->ChooseText("HT20(2024-03-08)");
    server().Fail("kxTradeMng_ZQZYHG_GetXMXX", "合同已删除");
    platform->ExpectMessage("合同已删除", "获取合同回购方向及交易市场信息", 0x10);
    ed.cbbHtxh->ChooseText("HT12(2024-03-04)");
    // Still the direction of HT20, although HT12 is now chosen: a failed lookup does not overwrite
    // what the earlier one filled in.
    EXPECT_EQ(ed.cbbYwlb->Text(), "融券");

    server().Fail("Get_Htbhlist", "无权访问");
    platform->ExpectMessage("无权访问", "获取合同编号数据列表", 0x10);
    ed.cbzt->ChooseItem(1);
    // The contracts of 1001 must not stay on offer under the new account set when its own list
    // could not be fetched.
    EXPECT_EQ(ed.cbbHtxh->Items().Count(), 0);
    ed.BBtnCancel->Click();
  });
}

TEST_F(FlowEditTest, TheChosenContractStaysWhenTheListIsReloaded) {
  RunNew([&](FlowEditor& ed) {
    ed.cbbHtxh->ChooseText("HT20(2024-03-08)");
    // Rebuilding the entries could drop the selection; the contract is found again by its number,
    // 20.
    ed.LoadContractList();
    EXPECT_EQ(ed.cbbHtxh->GetValue(), "20");
    ed.BBtnCancel->Click();
  });
}

// An initial trade of contract 12 with principal 1,000,000 and interest 5,000. The interest is not
// zero so that tests can tell a loaded amount from one the editor has zeroed. Without an argument
// the record carries a null amortisation.
StoredFlow InitialTrade(Variant jxff = Variant()) {
  StoredFlow flow;
  flow.vc_type = "MR";
  flow.en_bjbd = 1000000;
  flow.en_lxbd = 5000;
  flow.l_jxff = jxff;
  return flow;
}

// No method parameter is set here, so the back office's default applies. RunEdit gives false
// because the dialog is cancelled.
TEST_F(FlowEditTest, EditingAnInitialTradeUnderTheRateTableZeroesAndLocksTheInterest) {
  EXPECT_FALSE(RunEdit(InitialTrade(), [&](FlowEditor& ed) {
    EXPECT_EQ(ed.Caption(), "债券质押式回购交易－编辑");
    EXPECT_EQ(Entries(*ed.cbbType), "初始交易|追加本金|回购结息|回购购回");
    EXPECT_EQ(ed.cbbType->GetValue(), "MR");
    EXPECT_EQ(LayoutOf(ed), (Layout{"＊初始交易金额", true, true, false, true, true, true, true,
                                    "总利息", true, 365}));
    EXPECT_EQ(ed.cbZlxtxfs->GetValue(), "");
    EXPECT_EQ(ed.AmortisationCode(), "1");
    EXPECT_EQ(ed.LabelZlxtxfs->Caption(), "总利息摊销方式");
    // The stored 5,000 is replaced by 0 on loading, since this method does not take a total
    // interest by hand.
    EXPECT_EQ(ed.edtZlx->Value(), 0);
    EXPECT_FALSE(Editable(ed.edtZlx));
    EXPECT_FALSE(Editable(ed.btnJsZlx));
    EXPECT_FALSE(Editable(ed.tbFDLX));
    EXPECT_EQ(ed.lblFdzlxwh->Caption(), "分段总利息维护");
    EXPECT_EQ(ed.edtCsjyje->Value(), 1000000);
    EXPECT_EQ(ed.edtSxf->Value(), 3);
    EXPECT_EQ(ed.cbbBfzh->GetValue(), "62002");
    EXPECT_EQ(ed.cbbHtxh->GetValue(), "12");
    for (tk::TControl* locked : std::initializer_list<tk::TControl*>{ed.cbzt, ed.cbbSc, ed.cbbYwlb,
                                                                     ed.cbbHtxh, ed.cbbType})
      EXPECT_FALSE(Editable(locked)) << locked->Name();
    EXPECT_TRUE(Editable(ed.dtpYwrq));
    ed.BBtnCancel->Click();
  }));
  // The request carries the flow number 345, not the contract number 12 that comes first in the
  // key, and marks the opening as an edit.
  EXPECT_EQ(kx::data::ParseParamDoc(server().LastDocument("View_ZQZYHG_HgLS")).doc.Attributes(),
            (std::vector<ParamDoc::Attribute>{{"ItemID", "345"}, {"ActionName", "esEdit"}}));
}

TEST_F(FlowEditTest, UnderTheTotalInterestMethodTheAmortisationDecides) {
  // The value 2 selects the total-interest method for account set 1001; it has to be set before
  // the editor opens and looks it up.
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  // One row per stored amortisation. With 7 the interest comes from segments, so the stored 5,000
  // becomes 0, the edit locks and the required mark moves to the segment caption; with 6 the
  // amount is kept and editable.
  struct Case {
    Variant stored;
    const char* code;
    double interest;
    bool interestEditable;
    const char* interestCaption;
    const char* segmentCaption;
  };
  const Case cases[] = {
      {Variant(7), "7", 0, false, "总利息", "＊分段总利息维护"},
      {Variant(6), "6", 5000, true, "＊总利息", "分段总利息维护"},
      {Variant(), "6", 5000, true, "＊总利息", "分段总利息维护"},  // none stored: "6"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RunEdit(InitialTrade(c.stored), [&](FlowEditor& ed) {
      EXPECT_EQ(ed.cbZlxtxfs->GetValue(), c.code);
      EXPECT_TRUE(Editable(ed.cbZlxtxfs));
      EXPECT_EQ(ed.LabelZlxtxfs->Caption(), "＊总利息摊销方式");
      EXPECT_EQ(ed.edtZlx->Value(), c.interest);
      EXPECT_EQ(Editable(ed.edtZlx), c.interestEditable);
      EXPECT_EQ(Editable(ed.btnJsZlx), c.interestEditable);
      // The segment button and the interest edit exclude each other: exactly one of them is usable
      // in each of these cases.
      EXPECT_EQ(Editable(ed.tbFDLX), !c.interestEditable);
      EXPECT_EQ(ed.lblZlx->Caption(), c.interestCaption);
      EXPECT_EQ(ed.lblFdzlxwh->Caption(), c.segmentCaption);
      ed.BBtnCancel->Click();
    });
    // Checks the platform's script after each case, so an unmet expectation is reported under its
    // own trace and not carried into the next.
    platform->Verify();
  }
  // Choosing segments by hand zeroes and locks the interest too.
  RunEdit(InitialTrade(Variant(6)), [&](FlowEditor& ed) {
    // Starts from 6 with 5,000 loaded, so the zero below can only come from the change of choice
    // and not from loading.
    ed.cbZlxtxfs->ChooseText("分段摊销");
    EXPECT_EQ(ed.edtZlx->Value(), 0);
    EXPECT_FALSE(Editable(ed.edtZlx));
    EXPECT_TRUE(Editable(ed.tbFDLX));
    ed.BBtnCancel->Click();
  });
}

TEST_F(FlowEditTest, UnderNeitherMethodTheAmortisationHasNoChoice) {
  // With 3 the stored amortisation 7 is not taken over, the choice is locked and the interest is
  // zeroed.
  server().SetParam(1001, "VIVIVODLXJSFS", "3");
  RunEdit(InitialTrade(Variant(7)), [&](FlowEditor& ed) {
    EXPECT_EQ(ed.AmortisationCode(), "");
    EXPECT_FALSE(Editable(ed.cbZlxtxfs));
    EXPECT_EQ(ed.edtZlx->Value(), 0);
    ed.BBtnCancel->Click();
  });
}

TEST_F(FlowEditTest, AFailingMethodLookupIsToldOncePerOpening) {
  server().Fail("Get_Account_SysParam", "参数表不可用");
  platform->ExpectMessage("参数表不可用", "获取参数", 0x30);
  RunEdit(InitialTrade(), [&](FlowEditor& ed) {
    EXPECT_EQ(ed.AmortisationCode(), "1");  // the default method
    ed.BBtnCancel->Click();
  });
  // Loading sets several fields that depend on the method; the failed answer must be remembered
  // for the opening, or each of them would ask again and show another box.
  EXPECT_EQ(server().Count("Get_Account_SysParam"), 1);
}

TEST_F(FlowEditTest, EditingOtherTypesLoadsTheirAmounts) {
  // The amounts not set here are StoredFlow's defaults: principal 5,000, interest 40, fees 3 and
  // commission 2.
  StoredFlow settlement;
  settlement.vc_type = "JX";
  settlement.d_jxrq = Day(2024, 3, 12);
  RunEdit(settlement, [&](FlowEditor& ed) {
    EXPECT_EQ(ed.lbl3->Caption(), "＊结息金额");
    EXPECT_EQ(ed.edtZlx->Value(), 40);
    EXPECT_EQ(ed.dtpJxrq->Date(), Day(2024, 3, 12));
    EXPECT_EQ(ed.edtCsjyje->Value(), 5000);  // kept, hidden
    EXPECT_EQ(ed.Height(), 315);
    ed.BBtnCancel->Click();
  });
  StoredFlow buyBack;
  buyBack.vc_type = "HK";
  RunEdit(buyBack, [&](FlowEditor& ed) {
    EXPECT_EQ(ed.lblZlx->Caption(), "购回利息");
    EXPECT_EQ(ed.edtZlx->Value(), 40);
    EXPECT_EQ(ed.edtYj->Value(), 2);
    EXPECT_TRUE(Editable(ed.edtYj));
    ed.BBtnCancel->Click();
  });
}

TEST_F(FlowEditTest, ViewingLocksEverythingButTheSegmentsOpenReadOnly) {
  // Total interest with stored amortisation 7 is the combination in which the segment button is
  // usable, so the test can open the segments from a view.
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  EXPECT_FALSE(RunView(InitialTrade(Variant(7)), [&](FlowEditor& ed) {
    EXPECT_EQ(ed.Caption(), "债券质押式回购交易－查看");
    EXPECT_EQ(ed.LabelDesc->Caption(), "查看债券质押式回购交易记录");
    EXPECT_FALSE(ed.BBtnOK->Visible());
    EXPECT_EQ(ed.BBtnCancel->Caption(), "关闭");
    for (tk::TControl* locked : std::initializer_list<tk::TControl*>{
             ed.cbzt, ed.dtpYwrq, ed.cbbHtxh, ed.cbbType, ed.edtCsjyje, ed.cbbBfzh, ed.edtSxf,
             ed.edtYj, ed.edtZlx, ed.btnJsZlx, ed.cbZlxtxfs})
      EXPECT_FALSE(Editable(locked)) << locked->Name();
    EXPECT_EQ(ed.cbzt->EntryID(), 0);
    EXPECT_TRUE(Editable(ed.tbFDLX));
    // Registered before the click because the segment dialog runs modally inside it, nested in the
    // flow dialog's own script.
    platform->ExpectModal("TFdzlxFrm", [](tk::TForm& form) { ExpectOnlyRefreshAndClose(form); });
    ed.tbFDLX->Click();
    ed.BBtnCancel->Click();
  }));
  EXPECT_EQ(kx::data::GetRootAttribute(server().LastDocument("View_ZQZYHG_HgLS"), "ActionName"),
            "");
  // Segments belong to the contract, so their list is asked for with contract number 12 and not
  // with flow number 345.
  EXPECT_EQ(kx::data::GetRootAttribute(server().LastDocument("VIVIVOD_FdzlxList"), "l_bh"), "12");
}

TEST_F(FlowEditTest, AFlowThatCannotBeLoadedIsNotShown) {
  // Flow number 0 and a null key identify no stored flow; the opening has to stop before any
  // request, which the count of 0 confirms after the cleared log.
  StoredFlow zero;
  zero.l_lsbh = 0;
  server().ClearLog();
  EXPECT_FALSE(EditFlow(KeyOf(zero)));
  EXPECT_FALSE(ViewFlow(KeyOf(zero)));
  EXPECT_FALSE(EditFlow(Variant()));
  EXPECT_EQ(server().Count("View_ZQZYHG_HgLS"), 0);

  server().Fail("View_ZQZYHG_HgLS", "该回购流水不存在");
  platform->ExpectMessage("该回购流水不存在", "获取债券质押式回购交易记录", 0x30);
  EXPECT_FALSE(EditFlow(Variant::Array({Variant(12), Variant(999)})));
  server().Fail("View_ZQZYHG_HgLS", "");
  EXPECT_FALSE(ViewFlow(Variant::Array({Variant(12), Variant(999)})));
  platform->Verify();
}

TEST_F(FlowEditTest, AnAnswerWithoutRowsOpensTheDialogWithItsFirstValues) {
  // The answer succeeds and has its columns but no row, unlike the failed answers in the test
  // above, so the dialog still opens; its principal is 0 and not the default record's 5,000.
  server().Answer("View_ZQZYHG_HgLS", StoredFlow().Rows(false));
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [](tk::TForm& form) {
    auto& ed = As<TFrmTrade_ZQZYHGJY_Hgls_Edit>(form);
    EXPECT_EQ(ed.cbzt->GetValue(), "");
    EXPECT_EQ(ed.cbbType->GetValue(), "");
    EXPECT_EQ(ed.edtCsjyje->Value(), 0);
    ed.BBtnCancel->Click();
  });
  EXPECT_FALSE(EditFlow(Variant::Array({Variant(12), Variant(345)})));
}

class InterestCalculationTest : public FlowEditTest {
 protected:
  // Enters a rate in percent and the interest days per year into the calculation dialog.
  void ExpectParameters(const char* rate, const char* daysPerYear) {
    // The dialog's script runs only after this function has returned, at the click in the test.
    // Capturing by value keeps the two pointers usable then; they point at string literals, which
    // outlive the test.
    platform->ExpectModal("TZqzyhgLXJSSet", [=](tk::TForm& form) {
      auto& ask = As<TZqzyhgLXJSSet>(form);
      ask.edtLL->TypeText(rate);
      ask.edtNjxts->TypeText(daysPerYear);
      ask.BBtnOK->Click();
    });
  }
};

TEST_F(InterestCalculationTest, PrincipalTimesTermTimesRateOverDaysPerYear) {
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  // Replaces the default offer of contract 12, whose term is 30 days, with one of 7 days.
  server().Offer({12, 1001, "HT12", Day(2024, 3, 4), 1351, 2, 7});
  RunEdit(InitialTrade(Variant(6)), [&](FlowEditor& ed) {
    ExpectParameters("3", "365");
    ed.btnJsZlx->Click();
    // 1,000,000 × 7 × 0.03 / 365 is 575.3424..., the rate typed as 3 being a percentage. The value
    // keeps the full precision while the text shows 575.34, hence the two separate checks.
    EXPECT_DOUBLE_EQ(ed.edtZlx->Value(), 1000000.0 * 7 * 0.03 / 365);
    EXPECT_EQ(ed.edtZlx->Text(), "575.34");
    EXPECT_EQ(kx::data::GetRootAttribute(server().LastDocument("kxTradMng_ZQZYHG_GetZQZYHGLSJXTS"),
                                         "ItemID"),
              "12");

    // No row: no days, no interest.
    server().Answer("kxTradMng_ZQZYHG_GetZQZYHGLSJXTS", Table({{"days", FieldType::Integer}}, {}));
    // Each expectation serves one opening of the parameter dialog, so every further click needs
    // its own.
    ExpectParameters("3", "365");
    ed.btnJsZlx->Click();
    EXPECT_EQ(ed.edtZlx->Value(), 0);

    // A failed lookup is told and leaves the interest.
    ed.edtZlx->SetValue(12);
    server().Fail("kxTradMng_ZQZYHG_GetZQZYHGLSJXTS", "未维护购回交易日");
    ExpectParameters("3", "365");
    // Expected after the parameters because the term is looked up only once they have been
    // confirmed.
    platform->ExpectMessage("未维护购回交易日", "获取计息天数", 0x10);
    ed.btnJsZlx->Click();
    // The 12 set beforehand differs from both earlier results, 575.34 and 0, so it shows that the
    // failure wrote nothing.
    EXPECT_EQ(ed.edtZlx->Value(), 12);

    // Cancelled: nothing is asked of the server.
    const int asked = server().Count("kxTradMng_ZQZYHG_GetZQZYHGLSJXTS");
    platform->ExpectModal("TZqzyhgLXJSSet",
                          [](tk::TForm& form) { As<TZqzyhgLXJSSet>(form).BBtnCancel->Click(); });
    ed.btnJsZlx->Click();
    // Compared with the count taken just before, since the earlier clicks have already asked for
    // the term.
    EXPECT_EQ(server().Count("kxTradMng_ZQZYHG_GetZQZYHGLSJXTS"), asked);
    ed.BBtnCancel->Click();
  });
}

TEST_F(InterestCalculationTest, WithoutAContractTheCalculationAsksForOne) {
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  // Answers contract 55 whatever is asked; account set 1001 lists only 12 and 20, so the loaded
  // number matches no entry and no contract is selected.
  server().On("View_ZQZYHG_HgLS", [](const ParamDoc&) {
    StoredFlow flow = InitialTrade(Variant(6));
    flow.l_bh = 55;  // a contract the account set no longer lists
    return kx::data::Answer{0, kx::data::WriteRowset(flow.Rows()), {}};
  });
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& form) {
    auto& ed = As<FlowEditor>(form);
    EXPECT_EQ(ed.cbbHtxh->GetValue(), "");
    // Only this box is scripted and no parameter dialog, because the contract is checked before a
    // rate is asked for.
    platform->ExpectMessage("合同编号不存在或不正确,请先维护合同编号！", "提示", 0x30);
    ed.btnJsZlx->Click();
    ed.BBtnCancel->Click();
  });
  EditFlow(Variant::Array({Variant(55), Variant(345)}));
}

}  // namespace
}  // namespace kx::plugin::testing
