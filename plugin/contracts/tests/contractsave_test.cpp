// Pressing OK in the contract editor: the checks in their order with their messages, the save
// document and its trade amount, the pledged bonds sent after the save, the total-interest
// calculation, and what an abandoned new contract leaves behind.
#include <string>
#include <utility>
#include <vector>

#include "host/kxutils.h"
#include "plugin/contracts/kxhgyw_ZqzyhglxjsSet.h"
#include "plugin/contracts/tests/contract_fixture.h"

namespace kx::plugin::testing {
namespace {

// Presses OK, Cancel or the close box in the contract editor and checks which messages appear, in
// which order, and which documents reach the server. Nothing is saved until the checks have
// passed; then the contract is sent, and after it its pledged bonds. A new contract has its
// number, 501 here, before it is saved, so segments and rates can be kept under it and have to be
// removed when it is abandoned. RunNew and RunEdit open the dialog, run a script inside it and
// give whether the contract was saved.
constexpr char kNotBusinessDay[] = "选择的日期是非交易日，请重新选择";

// Keeps the order of the document, so a comparison fixes the order of the attributes as well as
// their values.
std::vector<ParamDoc::Attribute> Attributes(const std::string& document) {
  return kx::data::ParseParamDoc(document).doc.Attributes();
}

// Tells an absent attribute from an empty one: a date that is not set must be sent as an empty
// tqghr, and would read as <missing> if it were left out.
std::string Attr(const std::string& document, const char* name) {
  return kx::data::GetRootAttribute(document, name).value_or("<missing>");
}

class ContractSaveTest : public ContractTest {
 protected:
  // What every contract needs besides the defaults of a new one.
  static void FillRequired(Editor& ed) {
    // The contract number and the amount are what a new contract lacks; its other fields start
    // with values that pass the checks.
    ed.edthtxh->TypeText("HT1");
    ed.edtCsjyje->TypeText("100");
  }
  struct Box {
    std::string text, title;
    unsigned flags;
  };
  // Opens a new contract, lets `fill` prepare it, presses OK expecting `boxes` and, when the
  // dialog stayed open, cancels it. Gives whether the contract was saved.
  bool SaveNew(const std::function<void(Editor&)>& fill, const std::vector<Box>& boxes = {},
               const char* accountSet = "1001") {
    return RunNew(
        [&](Editor& ed) {
          fill(ed);
          // Queued in the order they must appear, and only after the fields are filled, so that
          // they belong to the press on OK.
          for (const Box& box : boxes) platform->ExpectMessage(box.text, box.title, box.flags);
          ed.BBtnOK->Click();
          // A refused save leaves the dialog open, and the modal call would not return without
          // this Cancel.
          if (ed.ModalResult() != tk::mrOk) ed.BBtnCancel->Click();
        },
        nullptr, accountSet);
  }
  // The latest create request, so a test that saves several times has to read it after each save.
  std::string SaveDocument() const { return office->LastDocument("ADD_ZQZYHG_Hgxx"); }
};

// Every press on OK stops at the first gap, so one message is queued per press: first the contract
// number, then the amount. The subject has no value either, but the user cannot type one, so the
// third press goes through.
TEST_F(ContractSaveTest, RequiredFieldsAreCheckedInOrderAndAReadOnlySubjectIsSkipped) {
  server().Fail("GetZqzyhg_Kmbh", "");  // no subject number: the field stays empty
  RunNew([&](Editor& ed) {
    platform->ExpectMessage("请输入『合同编号』", "提示", 0x30);
    ed.BBtnOK->Click();
    // The field named in the message gets the focus, so the user can type at once.
    EXPECT_EQ(ed.ActiveControl(), ed.edthtxh);

    ed.edthtxh->TypeText("HT1");
    platform->ExpectMessage("请输入『初始交易金额』", "提示", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ActiveControl(), ed.edtCsjyje);
    EXPECT_EQ(server().Count("ADD_ZQZYHG_Hgxx"), 0);

    ed.edtCsjyje->TypeText("100");
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ModalResult(), tk::mrOk);
  });
  EXPECT_EQ(Attr(SaveDocument(), "mxkm"), "");
}

TEST_F(ContractSaveTest, UnderTheTotalInterestMethodBuyBackDateAndTotalInterestAreRequired) {
  // The value 2 of this account set parameter turns on the total-interest method, which adds two
  // required fields. It has to be set before the editor opens.
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  RunNew([&](Editor& ed) {
    FillRequired(ed);
    // An unticked date counts as no date, whatever day the control still holds. It is asked for
    // before the total interest.
    ed.dtpGhjyr->Tick(false);
    platform->ExpectMessage("请输入『购回交易日』", "提示", 0x30);
    ed.BBtnOK->Click();

    ed.dtpGhjyr->Tick(true);
    platform->ExpectMessage("请输入『总利息』", "提示", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ActiveControl(), ed.edtZlx);

    ed.edtZlx->TypeText("12.5");
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ModalResult(), tk::mrOk);
  });
  EXPECT_EQ(Attr(SaveDocument(), "zlx"), "12.5");
  // The method is sent as 6 for one total interest; the other tests here get 1 without the
  // parameter and 7 with segments.
  EXPECT_EQ(Attr(SaveDocument(), "L_JXFF"), "6");
}

TEST_F(ContractSaveTest, EachTickedDateMustBeABusinessDay) {
  // The day after the default start date, 2024-03-15. The case lambdas refer to this variable, so
  // it must live as long as they do.
  const DateTime saturday = Day(2024, 3, 16);
  struct Case {
    const char* title;
    std::function<void(Editor&)> set;
  };
  const Case cases[] = {
      {"初始交易日", [&](Editor& ed) { ed.dtpCsJyr->SetDateByUser(saturday); }},
      {"购回交易日", [&](Editor& ed) { ed.dtpGhjyr->SetDateByUser(saturday); }},
      {"提前购回日", [&](Editor& ed) { ed.dtpTqghr->SetDateByUser(saturday); }},
  };
  // One date at a time is moved to the Saturday while the others keep their defaults. The text is
  // the same for all three, so the title alone tells the user which date is wrong.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_FALSE(SaveNew(
        [&](Editor& ed) {
          FillRequired(ed);
          c.set(ed);
        },
        {{kNotBusinessDay, c.title, 0x30}}));
    platform->Verify();
  }
  EXPECT_EQ(server().Count("ADD_ZQZYHG_Hgxx"), 0);
  // The day check sends the calendar kind first, then the day.
  EXPECT_EQ(Attributes(server().Documents("TradeMngPlus_Check_JYR").front()),
            (std::vector<ParamDoc::Attribute>{{"jyrlx", "1"}, {"ywrq", "2024-03-16"}}));
}

TEST_F(ContractSaveTest, AFailedDayCheckIsToldAndCountsAsNoBusinessDay) {
  // One failure gives two boxes: the server's text, then the ordinary refusal for the start date.
  // The check stops there, or the other dates would bring boxes of their own.
  server().Fail("TradeMngPlus_Check_JYR", "日历不可用");
  EXPECT_FALSE(SaveNew(
      FillRequired, {{"日历不可用", "获取交易日期", 0x30}, {kNotBusinessDay, "初始交易日", 0x30}}));
}

TEST_F(ContractSaveTest, DatesMustFollowEachOtherButEqualDaysPass) {
  struct Case {
    const char* name;
    DateTime buyBack;
    std::optional<DateTime> early;
    const char* message;  // null: saved
  };
  // The start stays at 2024-03-15, and the days used are weekdays, so only their order is at
  // stake. With buy-back on 13 March and early buy-back on 14 March two rules are broken, since 14
  // also lies after 13; the expected message shows that start and buy-back are compared first.
  const Case cases[] = {
      {"same day", Today(), std::nullopt, nullptr},
      {"all on one day", Today(), Today(), nullptr},
      {"early after buy-back", Day(2024, 3, 20), Day(2024, 3, 22),
       "提前购回日不能大于购回交易日，请维护"},
      {"both before the start", Day(2024, 3, 13), Day(2024, 3, 14),
       "初始交易日不能大于购回交易日，请重新维护"},
      {"early before the start", Day(2024, 3, 20), Day(2024, 3, 14),
       "初始交易日不能大于提前购回日，请重新维护"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Box> boxes;
    if (c.message) boxes.push_back({c.message, "提示", 0x30});
    const bool saved = SaveNew(
        [&](Editor& ed) {
          FillRequired(ed);
          ed.dtpGhjyr->SetDateByUser(c.buyBack);
          if (c.early) ed.dtpTqghr->SetDateByUser(*c.early);
        },
        boxes);
    EXPECT_EQ(saved, c.message == nullptr);
    platform->Verify();
  }
}

TEST_F(ContractSaveTest, TheTradeAmountNetsFeesOnlyWhenTheAccountSetSaysSo) {
  struct Case {
    const char* rule;
    const char* direction;
    const char* trade;
  };
  // With an amount of 100 and charges of 2 and 1, rule 1 gives 100 - 2 - 1 = 97 for 融资 and 100 + 2
  // + 1 = 103 for 融券. Under rule 0 the charges leave the trade amount at 100 in both directions.
  const Case cases[] = {
      {"1", "融资", "97"},
      {"1", "融券", "103"},
      {"0", "融资", "100"},
      {"0", "融券", "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + c.direction);
    server().SetParam(1001, "HGYW_VIVIVODJXSFHBFY", c.rule);
    ASSERT_TRUE(SaveNew([&](Editor& ed) {
      ed.cbbYwlb->ChooseText(c.direction);
      FillRequired(ed);
      ed.edtSxf->TypeText("2");
      ed.edtYj->TypeText("1");
    }));
    // The amount as typed is sent beside the netted one and stays 100 in all four cases.
    EXPECT_EQ(Attr(SaveDocument(), "csje"), "100");
    EXPECT_EQ(Attr(SaveDocument(), "cjje"), c.trade);
  }
}

TEST_F(ContractSaveTest, TheSaveDocumentCarriesEveryFieldInOrderAndThenThePledgedBonds) {
  int number = 0;
  const bool saved = RunNew(
      [&](Editor& ed) {
        ed.cbbYwlb->ChooseText("融券");
        ed.cbSFJRJG->ChooseText("否");
        ed.edtCjbh->TypeText("CJ 9");
        ed.edthtxh->TypeText("HT 1");
        ed.dtpGhjyr->SetDateByUser(Day(2024, 4, 15));
        ed.cbbXWDM->ChooseText("S1B");
        ed.edtCsjyje->TypeText("1000.5");
        ed.edtSxf->TypeText("2.25");
        ed.BBtnOK->Click();
      },
      &number);
  ASSERT_TRUE(saved);
  EXPECT_EQ(number, 501);
  // Some of these values were not entered by the script: qsbh, gddm and mxkm, which reads as KM
  // followed by ztbh 1001, sclb 1 and ywlb 1353. The early date was not ticked and goes out empty.
  // The trade amount cjje equals csje despite the charge of 2.25, because this account set does
  // not net charges.
  EXPECT_EQ(Attributes(SaveDocument()), (std::vector<ParamDoc::Attribute>{{"ItemID", "501"},
                                                                          {"ztbh", "1001"},
                                                                          {"sclb", "1"},
                                                                          {"ywlb", "1353"},
                                                                          {"mxkm", "KM100111353"},
                                                                          {"cjbh", "CJ 9"},
                                                                          {"xmbh", "HT 1"},
                                                                          {"csjyr", "2024-03-15"},
                                                                          {"ghjyr", "2024-04-15"},
                                                                          {"tqghr", ""},
                                                                          {"xwdm", "S1B"},
                                                                          {"qsbh", "Q2"},
                                                                          {"gddm", "G1"},
                                                                          {"csje", "1000.5"},
                                                                          {"fy", "2.25"},
                                                                          {"yj", "0"},
                                                                          {"bfzh", ""},
                                                                          {"zlx", "0"},
                                                                          {"L_JXFF", "1"},
                                                                          {"l_sfjrjg", "0"},
                                                                          {"cjje", "1000.5"}}));
  // The pledged bonds follow under the new number, as the list was loaded.
  const std::string bonds = server().LastDocument("Update_Zyq_Vivivod");
  EXPECT_EQ(Attr(bonds, "ItemID"), "501");
  std::shared_ptr<RecordSet> rows;
  // The ItemID added to the root must leave the document readable as a rowset.
  ASSERT_TRUE(kx::host::XmlToRecordSet(bonds, rows));
  EXPECT_EQ(rows->FieldIndex("l_zqnm"), 0);
  EXPECT_EQ(server().Methods().back(), "Update_Zyq_Vivivod");
  // A saved contract keeps its segments and rates.
  EXPECT_EQ(server().Count("Del_VIVIVOD_FdzlxList") + server().Count("GetZqzyhg_Deletell"), 0);
}

TEST_F(ContractSaveTest, SegmentedAmortisationNeedsAtLeastOneSegment) {
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  // Shared by the three saves, so they differ only in what the server holds or answers.
  auto segmented = [&](Editor& ed) {
    FillRequired(ed);
    ed.cbZlxtxfs->ChooseText("分段摊销");
  };
  RunNew([&](Editor& ed) {
    segmented(ed);
    platform->ExpectMessage("请维护分段总利息", "提示", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ActiveControl(), ed.tbFDLX);
    ed.BBtnCancel->Click();
  });
  // The segments are looked up under the number the contract already has, although it was not
  // saved.
  EXPECT_EQ(server().Documents("VIVIVOD_FdzlxList"),
            std::vector<std::string>{"<Param l_bh=\"501\"/>"});
  EXPECT_EQ(server().Count("ADD_ZQZYHG_Hgxx"), 0);

  // The next new contract is numbered 501 again, so this segment counts as its own.
  server().AddSegment(501);
  EXPECT_TRUE(SaveNew(segmented));
  EXPECT_EQ(Attr(SaveDocument(), "L_JXFF"), "7");
  // Segments take the place of the single total interest, so it is not asked for and goes out as
  // 0.
  EXPECT_EQ(Attr(SaveDocument(), "zlx"), "0");

  // A list that cannot be read does not stop the save; the server checks again.
  server().Fail("VIVIVOD_FdzlxList", "分段表忙");
  EXPECT_TRUE(SaveNew(segmented, {{"分段表忙", "获取回购分段总利息列表", 0x30}}));
}

// Amount and days come from the editor, the rate and the days per year from the small dialog: 100
// * 73 * 5 / 100 / 365 = 365 / 365 = 1.00.
TEST_F(ContractSaveTest, TheTotalInterestIsAmountTimesDaysTimesRateOverDaysPerYear) {
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  RunNew([&](Editor& ed) {
    ed.edtCsjyje->TypeText("100");
    ed.dtpGhjyr->SetDateByUser(Day(2024, 5, 27));  // 73 days after the start
    platform->ExpectModal("TZqzyhgLXJSSet", [](tk::TForm& form) {
      auto& ask = As<TZqzyhgLXJSSet>(form);
      ask.edtLL->TypeText("5");
      ask.edtNjxts->TypeText("365");
      ask.BBtnOK->Click();
    });
    ed.btnJsZlx->Click();
    EXPECT_DOUBLE_EQ(ed.edtZlx->Value(), 1.0);
    EXPECT_EQ(ed.edtZlx->Text(), "1.00");

    // Cancelled: the total interest stays.
    platform->ExpectModal("TZqzyhgLXJSSet",
                          [](tk::TForm& form) { As<TZqzyhgLXJSSet>(form).BBtnCancel->Click(); });
    ed.btnJsZlx->Click();
    EXPECT_DOUBLE_EQ(ed.edtZlx->Value(), 1.0);
    ed.BBtnCancel->Click();
  });
}

TEST_F(ContractSaveTest, AnAbandonedNewContractLosesItsSegmentsAndRates) {
  EXPECT_FALSE(RunNew([](Editor& ed) { ed.BBtnCancel->Click(); }));
  // The two requests name the contract by different attributes, ItemID here and l_bh below, and
  // both texts are compared character by character.
  EXPECT_EQ(server().Documents("Del_VIVIVOD_FdzlxList"),
            std::vector<std::string>{"<Param ItemID=\"501\"/>"});
  EXPECT_EQ(server().Documents("GetZqzyhg_Deletell"),
            std::vector<std::string>{"<Param l_bh=\"501\" />"});
  const std::vector<std::string> methods = server().Methods();
  // The log also holds what the editor asked for on opening, so only its end is compared: segments
  // go first, then rates.
  EXPECT_EQ(std::vector<std::string>(methods.end() - 2, methods.end()),
            (std::vector<std::string>{"Del_VIVIVOD_FdzlxList", "GetZqzyhg_Deletell"}));

  // Failed clean-ups are told, each with its own title.
  server().Fail("Del_VIVIVOD_FdzlxList", "分段删除失败");
  server().Fail("GetZqzyhg_Deletell", "利率删除失败");
  // The close box abandons the contract just as Cancel does. A failure with the segments does not
  // keep the rates from being tried, so both messages come.
  EXPECT_FALSE(RunNew([&](Editor& ed) {
    platform->ExpectMessage("分段删除失败", "删除分段总利息列表", 0x10);
    platform->ExpectMessage("利率删除失败", "债券质押式回购交易－新建", 0x30);
    ed.ClickCloseBox();
  }));
}

TEST_F(ContractSaveTest, AFailedCreateKeepsTheDialogOpenAndLaterOnlyTheRatesAreDropped) {
  server().Fail("ADD_ZQZYHG_Hgxx", "合同编号已存在");
  EXPECT_FALSE(RunNew([&](Editor& ed) {
    FillRequired(ed);
    platform->ExpectMessage("合同编号已存在", "新建回购信息", 0x30);
    ed.BBtnOK->Click();
    // Without a modal result the dialog stays open with its entries, so the user can correct them
    // and press OK again.
    EXPECT_EQ(ed.ModalResult(), tk::mrNone);
    EXPECT_EQ(ed.edthtxh->Text(), "HT1");
    // True once a save has been tried, even though the server refused it. Cancel goes by this and
    // then leaves the segments alone, dropping only the rates.
    EXPECT_TRUE(ed.Saved());
    ed.BBtnCancel->Click();
  }));
  EXPECT_EQ(server().Count("Update_Zyq_Vivivod"), 0);
  EXPECT_EQ(server().Count("Del_VIVIVOD_FdzlxList"), 0);
  EXPECT_EQ(server().Count("GetZqzyhg_Deletell"), 1);
}

TEST_F(ContractSaveTest, EditingSavesTheChangeAndReplacesThePledgedBondsUnderTheContract) {
  server().Store(StoredContract{});
  // Has fewer fields than the bond list shows, so the comparison below proves that an unopened
  // list goes back as it came.
  const std::string stored = kx::data::WriteRowset(Table(
      {{"l_zqnm", FieldType::Integer}, {"en_sl", FieldType::Decimal, 18, 2}}, {{101, 500.0}}));
  server().On("Vivivod_GetZyqList", [stored](const ParamDoc&) {
    return kx::data::Answer{0, stored, {}};
  });
  server().Fail("Update_Zyq_Vivivod", "质押券不是本市场的债券");
  EXPECT_TRUE(RunEdit([&](Editor& ed) {
    // Cleared first, so that the typed text replaces the stored number instead of joining it.
    ed.edthtxh->SetText("");
    ed.edthtxh->TypeText("HT78");
    // The contract is already saved when its bonds are refused, so the message is shown but the
    // dialog still closes as saved.
    platform->ExpectMessage("质押券不是本市场的债券", "修改质押券列表", 0x30);
    ed.BBtnOK->Click();
  }));
  const std::string saved = server().LastDocument("Edit_ZQZYHG_Hgxx");
  EXPECT_EQ(Attr(saved, "ItemID"), "77");
  EXPECT_EQ(Attr(saved, "xmbh"), "HT78");
  EXPECT_EQ(Attr(saved, "tqghr"), "");
  const std::string bonds = server().LastDocument("Update_Zyq_Vivivod");
  EXPECT_EQ(Attr(bonds, "ItemID"), "77");
  EXPECT_EQ(kx::data::SetRootAttribute(stored, "ItemID", "77").xml, bonds);

  server().Fail("Edit_ZQZYHG_Hgxx", "回购信息已被删除");
  // Now the contract itself is refused: the dialog stays open, has to be cancelled, and RunEdit
  // gives false.
  EXPECT_FALSE(RunEdit([&](Editor& ed) {
    platform->ExpectMessage("回购信息已被删除", "修改回购信息", 0x30);
    ed.BBtnOK->Click();
    EXPECT_EQ(ed.ModalResult(), tk::mrNone);
    ed.BBtnCancel->Click();
  }));
}

TEST_F(ContractSaveTest, PledgedBondsThatCouldNotBeReadAreNeitherShownNorSent) {
  server().Store(StoredContract{});
  server().Fail("Vivivod_GetZyqList", "");
  // Queued ahead of the dialog, because the bonds are read, and the failure told, before the
  // editor is shown.
  platform->ExpectMessage(kPledgedBondsUnread, "获取债券质押列表", 0x30);
  platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& form) {
    auto& ed = As<Editor>(form);
    EXPECT_FALSE(ed.PledgedBondsRead());
    platform->ExpectMessage(kPledgedBondsUnread, "质押证券", 0x30);
    ed.btnZQLB->Click();  // no list dialog opens
    ed.BBtnOK->Click();
  });
  EXPECT_TRUE(EditContract(77));
  EXPECT_EQ(server().Count("Edit_ZQZYHG_Hgxx"), 1);
  // The contract's own change is saved, but no bonds are sent: an empty list would replace the
  // stored ones that the editor could not read.
  EXPECT_EQ(server().Count("Update_Zyq_Vivivod"), 0);
}

}  // namespace
}  // namespace kx::plugin::testing
