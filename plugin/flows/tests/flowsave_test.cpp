// Pressing OK in the flow editor: the checks in their order with their messages, the save
// document and its trade amount, and the create or edit request with its answer.
#include <string>
#include <vector>

#include "plugin/flows/tests/flow_fixture.h"

namespace kx::plugin::testing {
namespace {

// Presses OK in the flow editor and checks what stops a save, what is sent and how the answer is
// handled. Required fields come first, then the business date and, for a settlement, the
// settlement date; the first check to fail shows its box, moves the focus and leaves the dialog
// open. Only a flow that passes is written into a save document and sent as a create or an edit.
// RunNew and RunEdit open the dialog and tell whether a flow was saved, and SaveNew adds the usual
// contract, the expected boxes and the closing.
constexpr char kNotBusinessDay[] = "选择的日期是非交易日，请重新选择";
// The day after 2024-03-15, the business date that new flows carry in these tests.
const DateTime kSaturday = Day(2024, 3, 16);

// The marker keeps an attribute that is absent apart from one that is there but empty.
std::string Attr(const std::string& document, const char* name) {
  return kx::data::GetRootAttribute(document, name).value_or("<missing>");
}

class FlowSaveTest : public FlowTest {
 protected:
  struct Box {
    std::string text, title;
    unsigned flags;
  };
  // Opens a new flow on contract HT12 (融资), lets `fill` prepare it, presses OK expecting
  // `boxes` and, when the dialog stayed open, cancels it. Gives whether the flow was saved.
  bool SaveNew(const std::function<void(FlowEditor&)>& fill, const std::vector<Box>& boxes = {},
               Variant* key = nullptr) {
    return RunNew(
        [&](FlowEditor& ed) {
          // The contract is chosen before `fill` runs, so `fill` can still replace it with
          // another.
          ed.cbbHtxh->ChooseText("HT12(2024-03-04)");
          fill(ed);
          // The boxes come up while Click is running, so they have to be announced before it.
          for (const Box& box : boxes) platform->ExpectMessage(box.text, box.title, box.flags);
          ed.BBtnOK->Click();
          // A refused save leaves the modal dialog open, and without the cancel RunNew would not
          // get back.
          if (ed.ModalResult() != tk::mrOk) ed.BBtnCancel->Click();
        },
        key);
  }
  std::string Saved() const { return office->LastDocument("Add_ZQZYHG_HgLS"); }
};

TEST_F(FlowSaveTest, RequiredFieldsAreCheckedInOrder) {
  RunNew([&](FlowEditor& ed) {
    // Each press stops at the first missing field: the contract, then the principal. The third
    // press, with both given, saves.
    platform->ExpectMessage("请输入『合同编号』", "提示", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ActiveControl(), ed.cbbHtxh);
    ed.cbbHtxh->ChooseText("HT12(2024-03-04)");
    platform->ExpectMessage("请输入『追加本金』", "提示", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ActiveControl(), ed.edtCsjyje);
    EXPECT_EQ(server().Count("Add_ZQZYHG_HgLS"), 0);
    ed.edtCsjyje->TypeText("50");
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ModalResult(), tk::mrOk);
  });
}

TEST_F(FlowSaveTest, ASettlementNeedsItsAmountAndBusinessDays) {
  // Amount 0 stops at the required check under the principal's caption.
  EXPECT_FALSE(SaveNew([](FlowEditor& ed) { ed.cbbType->ChooseText("回购结息"); },
                       {{"请输入『结息金额』", "提示", 0x30}}));
  EXPECT_FALSE(SaveNew(
      [&](FlowEditor& ed) {
        ed.cbbType->ChooseText("回购结息");
        ed.edtZlx->TypeText("12.5");
        ed.dtpJxrq->SetDateByUser(kSaturday);
      },
      {{kNotBusinessDay, "结息日期", 0x30}}));
  EXPECT_EQ(server().Count("Add_ZQZYHG_HgLS"), 0);
  // The business date passed; the settlement date was checked after it.
  const auto days = server().Documents("TradeMngPlus_Check_JYR");
  // Both attempts of this test share the log, so a count of two also shows that the one stopped at
  // the amount never asked about a day.
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(Attr(days[0], "ywrq"), "2024-03-15");
  EXPECT_EQ(Attr(days[1], "ywrq"), "2024-03-16");
}

TEST_F(FlowSaveTest, TheFocusGoesToTheDayThatIsNoBusinessDay) {
  RunNew([&](FlowEditor& ed) {
    ed.cbbHtxh->ChooseText("HT12(2024-03-04)");
    ed.cbbType->ChooseText("回购结息");
    ed.edtZlx->TypeText("12.5");
    ed.dtpJxrq->SetDateByUser(kSaturday);
    platform->ExpectMessage(kNotBusinessDay, "结息日期", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ActiveControl(), ed.dtpJxrq);

    // Both dates are now a Saturday, yet one box is expected, because the check stops at the
    // business date.
    ed.dtpYwrq->SetDateByUser(kSaturday);
    platform->ExpectMessage(kNotBusinessDay, "业务日期", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ActiveControl(), ed.dtpYwrq);

    // A failed day check is told and counts as no business day.
    ed.dtpYwrq->SetDateByUser(Today());
    // One press gives two boxes here: the server's error first, then the refusal of the day
    // itself.
    server().Fail("TradeMngPlus_Check_JYR", "日历不可用");
    platform->ExpectMessage("日历不可用", "获取交易日期", 0x30);
    platform->ExpectMessage(kNotBusinessDay, "业务日期", 0x30);
    ed.BBtnOK->Click();
    ed.BBtnCancel->Click();
  });
}

TEST_F(FlowSaveTest, TheTradeAmountOfABuyBackNetsFeesOnlyWhenTheAccountSetSaysSo) {
  struct Case {
    const char* rule;
    int contract;  // 12 融资, 20 融券
    const char* trade;
  };
  // With rule 1 the fee of 2 and the commission of 1 come off a 融资 buy-back, 100 - 2 - 1 = 97, and
  // are added for 融券, 100 + 2 + 1 = 103. With rule 0 the trade amount stays at the principal, 100.
  const Case cases[] = {{"1", 12, "97"}, {"1", 20, "103"}, {"0", 12, "100"}, {"0", 20, "100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + std::to_string(c.contract));
    server().SetParam(1001, "HGYW_VIVIVODJXSFHBFY", c.rule);
    ASSERT_TRUE(SaveNew([&](FlowEditor& ed) {
      // Replaces the contract HT12 that SaveNew chose.
      ed.cbbHtxh->SetValue(std::to_string(c.contract));
      ed.cbbType->ChooseText("回购购回");
      ed.edtCsjyje->TypeText("100");
      ed.edtSxf->TypeText("2");
      ed.edtYj->TypeText("1");
    }));
    EXPECT_EQ(Attr(Saved(), "cjje"), c.trade);
    EXPECT_EQ(Attr(Saved(), "vivivodjxsfhbfy"), c.rule);
    // The buy-back interest is optional: 0 saves as 0.
    EXPECT_EQ(Attr(Saved(), "zlx"), "0");
  }
}

TEST_F(FlowSaveTest, AnAdditionalPrincipalCarriesNoFeesWhateverWasTyped) {
  // Fees would be netted under this rule, so fees that outlived the change of type would show as
  // 50 - 2 - 1 = 47 instead of 50.
  server().SetParam(1001, "HGYW_VIVIVODJXSFHBFY", "1");
  ASSERT_TRUE(SaveNew([](FlowEditor& ed) {
    ed.cbbType->ChooseText("回购购回");
    // The fees are typed while the type is a buy-back; changing to 追加本金 afterwards must drop them.
    ed.edtSxf->TypeText("2");
    ed.edtYj->TypeText("1");
    ed.cbbType->ChooseText("追加本金");
    ed.edtCsjyje->TypeText("50");
  }));
  EXPECT_EQ(Attr(Saved(), "cjje"), "50");
  EXPECT_EQ(Attr(Saved(), "fy"), "0");
  EXPECT_EQ(Attr(Saved(), "yj"), "0");
}

TEST_F(FlowSaveTest, TheSaveDocumentCarriesEveryAttributeInOrder) {
  Variant key;
  ASSERT_TRUE(SaveNew(
      [](FlowEditor& ed) {
        ed.cbbType->ChooseText("回购结息");
        ed.edtZlx->TypeText("1234.5");
        ed.dtpJxrq->SetDateByUser(Day(2024, 3, 14));
        ed.cbbBfzh->ChooseText("62002 结算户");
      },
      {}, &key));
  EXPECT_EQ(kx::data::ParseParamDoc(Saved()).doc.RootName(), "param");
  // A new flow is sent with ItemID 0. A settlement carries its amount in zlx, leaving csje and
  // cjje at 0, and its own day in jxrq, while ywrq keeps the business date. Of the chosen account
  // 62002 结算户 only the number is sent.
  EXPECT_EQ(kx::data::ParseParamDoc(Saved()).doc.Attributes(),
            (std::vector<ParamDoc::Attribute>{{"ItemID", "0"},
                                              {"ztbh", "1001"},
                                              {"HTXXID", "12"},
                                              {"ywlb", "1351"},
                                              {"ywrq", "2024-03-15"},
                                              {"vc_type", "JX"},
                                              {"csje", "0"},
                                              {"sclb", "2"},
                                              {"fy", "0"},
                                              {"yj", "0"},
                                              {"bfzh", "62002"},
                                              {"zlx", "1234.5"},
                                              {"jxrq", "2024-03-14"},
                                              {"L_JXFF", "6"},
                                              {"cjje", "0"},
                                              {"vivivodjxsfhbfy", "0"}}));
  // The new flow number becomes the list key, without the contract.
  EXPECT_EQ(key, Variant::Array({Variant(), Variant(901)}));
}

TEST_F(FlowSaveTest, ACreateAnsweringZeroClosesButReportsNoNewRow) {
  // The answered number is what a create reports as its flow. With 0 the dialog still closes with
  // OK, but RunNew gives false and the key stays null, so a caller has no row to look for.
  server().On("Add_ZQZYHG_HgLS", [](const ParamDoc&) { return kx::data::Answer{0, {}, {}}; });
  Variant key;
  bool closed = false;
  EXPECT_FALSE(RunNew(
      [&](FlowEditor& ed) {
        ed.cbbHtxh->ChooseText("HT12(2024-03-04)");
        ed.edtCsjyje->TypeText("50");
        ed.BBtnOK->Click();
        closed = ed.ModalResult() == tk::mrOk;
      },
      &key));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(key.IsNull());
}

TEST_F(FlowSaveTest, ARefusedSaveIsToldAndTheDialogStaysOpen) {
  // The server's text is shown unchanged, and the title tells which request was refused: 新建 for a
  // create, 修改 for an edit.
  server().Fail("Add_ZQZYHG_HgLS", "购回本金不能大于合同本金余额（2024-03-15）");
  EXPECT_FALSE(SaveNew(
      [](FlowEditor& ed) {
        ed.cbbType->ChooseText("回购购回");
        ed.edtCsjyje->TypeText("100");
      },
      {{"购回本金不能大于合同本金余额（2024-03-15）", "新建回购流水", 0x30}}));

  server().Fail("Edit_ZQZYHG_HgLS", "该流水已复核");
  StoredFlow flow;
  EXPECT_FALSE(RunEdit(flow, [&](FlowEditor& ed) {
    platform->ExpectMessage("该流水已复核", "修改回购流水", 0x30);
    ed.BBtnOK->Click();
    EXPECT_NE(ed.ModalResult(), tk::mrOk);
    // The refusal must not reset the fields, so the stored principal is still there for another
    // try.
    EXPECT_EQ(ed.edtCsjyje->Value(), 5000);
    ed.BBtnCancel->Click();
  }));
}

TEST_F(FlowSaveTest, AnEditedFlowSendsItsNumberAndStoredAmounts) {
  StoredFlow flow;
  EXPECT_TRUE(RunEdit(flow, [](FlowEditor& ed) {
    // Puts the stored 5000 back to 0, so typing starts from the same value as in a new flow.
    ed.edtCsjyje->SetValue(0);
    ed.edtCsjyje->TypeText("6000");
    ed.BBtnOK->Click();
  }));
  const std::string sent = server().LastDocument("Edit_ZQZYHG_HgLS");
  EXPECT_EQ(Attr(sent, "ItemID"), "345");
  EXPECT_EQ(Attr(sent, "HTXXID"), "12");
  EXPECT_EQ(Attr(sent, "vc_type"), "ZJ");
  EXPECT_EQ(Attr(sent, "csje"), "6000");
  // An edit keeps the stored business date and does not move it to the current one.
  EXPECT_EQ(Attr(sent, "ywrq"), "2024-03-13");
  EXPECT_EQ(Attr(sent, "bfzh"), "62002");
}

TEST_F(FlowSaveTest, AnInitialTradeAmortisedBySegmentsNeedsItsSegments) {
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  StoredFlow flow;
  flow.vc_type = "MR";
  flow.en_bjbd = 1000000;
  // With 7 an initial trade needs segments and may have interest 0; with 6, as in a later test, it
  // needs the interest itself.
  flow.l_jxff = 7;
  EXPECT_TRUE(RunEdit(flow, [&](FlowEditor& ed) {
    // The first press finds no segments, so the focus goes to the button that maintains them and
    // nothing is sent.
    platform->ExpectMessage("请维护分段总利息", "提示", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ActiveControl(), ed.tbFDLX);
    EXPECT_EQ(server().Count("Edit_ZQZYHG_HgLS"), 0);

    // A failing segment lookup is told and does not block the save.
    server().Fail("VIVIVOD_FdzlxList", "网络中断");
    platform->ExpectMessage("网络中断", "获取回购分段总利息列表", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ModalResult(), tk::mrOk);
  }));
  EXPECT_EQ(Attr(server().LastDocument("Edit_ZQZYHG_HgLS"), "L_JXFF"), "7");
  EXPECT_EQ(Attr(server().LastDocument("Edit_ZQZYHG_HgLS"), "zlx"), "0");

  // With a segment recorded the initial trade saves at once.
  server().On("VIVIVOD_FdzlxList", [](const ParamDoc&) {
    // One row is enough to count as recorded segments; no amount is needed in it.
    return kx::data::Answer{
        0, kx::data::WriteRowset(Table({{"l_bh", FieldType::Integer}}, {{12}})), {}};
  });
  EXPECT_TRUE(RunEdit(flow, [](FlowEditor& ed) { ed.BBtnOK->Click(); }));
}

TEST_F(FlowSaveTest, UnderTheTotalInterestMethodTheInitialTradesInterestIsRequired) {
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  StoredFlow flow;
  flow.vc_type = "MR";
  flow.en_bjbd = 1000000;
  // The stored interest is 0, which the required check treats as not entered.
  flow.en_lxbd = 0;
  flow.l_jxff = 6;
  EXPECT_TRUE(RunEdit(flow, [&](FlowEditor& ed) {
    platform->ExpectMessage("请输入『总利息』", "提示", 0x30);
    ed.BBtnOK->Click();
    // The refused press left the dialog open, so the amount can be typed and OK pressed again.
    ed.edtZlx->TypeText("2500");
    ed.BBtnOK->Click();
  }));
  EXPECT_EQ(Attr(server().LastDocument("Edit_ZQZYHG_HgLS"), "zlx"), "2500");
}

TEST_F(FlowSaveTest, ViewingSendsNothing) {
  StoredFlow flow;
  server().StoreFlow(flow);
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit", [&](tk::TForm& form) {
    auto& ed = As<FlowEditor>(form);
    // Calls the save directly, so the refusal is shown to lie in SaveFlow itself: it gives -1 and
    // sends neither a create nor an edit.
    EXPECT_EQ(ed.SaveFlow(), -1);
    ed.BBtnCancel->Click();
  });
  EXPECT_FALSE(ViewFlow(KeyOf(flow)));
  EXPECT_EQ(server().Count("Edit_ZQZYHG_HgLS") + server().Count("Add_ZQZYHG_HgLS"), 0);
}

}  // namespace
}  // namespace kx::plugin::testing
