// The contract editor as it opens and while a person fills it in: the lists that follow the
// account set, market, seat and direction, the interest method's captions and locks, the
// three modes, the key filter, and the boxes of failed lookups.
#include <string>
#include <vector>

#include "host/kxutils.h"
#include "plugin/contracts/kxZqzyhgFdzlx.h"
#include "plugin/contracts/kxhgyw_zqzyhgll.h"
#include "plugin/contracts/tests/contract_fixture.h"

namespace kx::plugin::testing {
namespace {

using kx::host::kxDateToStr;

using ContractEditorTest = ContractTest;

// RunNew opens the dialog, runs the body against it and returns whether the contract was saved, so
// a body that ends in Cancel has to give false. The expected values come from the fixture's
// account set 1001, market 1 and direction 1351.
TEST_F(ContractEditorTest, NewContractStartsOnTheBusinessDateWithTheAccountSetsLists) {
  const bool saved = RunNew([&](Editor& ed) {
    EXPECT_EQ(ed.Caption(), "债券质押式回购交易－新建");
    EXPECT_EQ(ed.LabelDesc->Caption(), "维护债券质押式回购交易记录");
    EXPECT_EQ(ed.ContractNo(), 501);
    EXPECT_EQ(ed.cbzt->GetValue(), "1001");
    EXPECT_EQ(ed.cbbSc->Text(), "上海");
    EXPECT_EQ(ed.cbbYwlb->Text(), "融资");

    EXPECT_EQ(kxDateToStr(ed.dtpCsJyr->GetDate()), "2024-03-15");
    EXPECT_EQ(kxDateToStr(ed.dtpGhjyr->GetDate()), "2024-03-15");
    // The early buy-back date is optional and starts as null. The control has to show blank for
    // it, not the business date given to the other two dates.
    EXPECT_TRUE(ed.dtpTqghr->GetDate().IsNull());
    EXPECT_EQ(ed.dtpTqghr->DisplayText(), "");

    // Entries joins the list with bars, so the leading bar stands for an empty first entry. Index
    // 0 is therefore the blank choice, and no fund account is preselected.
    EXPECT_EQ(Entries(*ed.cbbBfzh), "|62001 托管户|62002 结算户");
    EXPECT_EQ(ed.cbbBfzh->ItemIndex(), 0);
    EXPECT_EQ(Entries(*ed.cbbXWDM), "S1A|S1B");
    EXPECT_EQ(ed.cbbXWDM->GetValue(), "S1A");
    EXPECT_EQ(Entries(*ed.cbbqsbh), "Q1 中信|Q2 华泰");
    EXPECT_EQ(ed.cbbqsbh->GetValue(), "Q1");
    EXPECT_EQ(ed.cbbGDDM->GetValue(), "G1");
    // The fixture's subject is built from the request: KM, then account set 1001, market 1 and
    // direction 1351 give KM100111351. A wrong parameter in the lookup shows up here as a
    // different text.
    EXPECT_EQ(ed.edtKmbh->Text(), "KM100111351");
    EXPECT_EQ(ed.edtBz1->Text(), "CNY");

    // Nothing chosen and locked while the direction is 融资.
    EXPECT_FALSE(Editable(ed.cbSFJRJG));
    EXPECT_EQ(ed.cbSFJRJG->GetValue(), "");

    // The rate-table method: rates yes, total interest and segments no.
    EXPECT_TRUE(Editable(ed.btnNll));
    EXPECT_EQ(ed.lblNll->Caption(), "＊回购利率");
    EXPECT_EQ(ed.lblGhjyr->Caption(), "购回交易日");
    EXPECT_FALSE(Editable(ed.cbZlxtxfs));
    EXPECT_EQ(ed.AmortisationCode(), "1");
    EXPECT_FALSE(Editable(ed.edtZlx));
    EXPECT_FALSE(Editable(ed.btnJsZlx));
    EXPECT_EQ(ed.lblZlx->Caption(), "总利息");
    EXPECT_FALSE(Editable(ed.tbFDLX));
    EXPECT_EQ(ed.lblFdzlxwh->Caption(), "分段总利息维护");
    ed.BBtnCancel->Click();
  });
  EXPECT_FALSE(saved);
  // The lists are complete before the number is reserved, and each is asked for once, the
  // interest method too.
  const std::vector<std::string> methods = server().Methods();
  // This must be an ASSERT: with fewer than eight calls, begin() + 8 on the next line would run
  // past the end of the vector.
  ASSERT_GE(methods.size(), 8u);
  // Just the first eight calls are compared, because cancelling a new contract sends further
  // requests after the opening is done.
  const std::vector<std::string> opening(methods.begin(), methods.begin() + 8);
  EXPECT_EQ(opening, (std::vector<std::string>{"kxTradeMng_VIVIVOD_GetAccountCode_List",
                                               "Get_Account_SysParam", "GetZqzyhg_Kmbh",
                                               "Get_GDXWlist", "Get_GDXWlist", "Qsbh_List2",
                                               "Vivivod_GetZyqList", "GetZqzyhg_ID"}));
  // Documents returns one entry for each request to the method, so comparing with a one-element
  // vector checks both the parameters and that the method was called once.
  EXPECT_EQ(server().Documents("kxTradeMng_VIVIVOD_GetAccountCode_List"),
            std::vector<std::string>{"<param ztbh=\"1001\"/>"});
  EXPECT_EQ(server().Documents("GetZqzyhg_Kmbh"),
            std::vector<std::string>{"<Param ztbh=\"1001\" sclb=\"1\" ywlb=\"1351\"/>"});
  // The two calls differ in the flag alone, 1 first and then 0. The double space before flag
  // belongs to the document and is compared literally.
  EXPECT_EQ(server().Documents("Get_GDXWlist"),
            (std::vector<std::string>{"<Param sclb=\"1\" ztbh=\"1001\"  flag=\"1\"/>",
                                      "<Param sclb=\"1\" ztbh=\"1001\"  flag=\"0\"/>"}));
  // S1A is the first seat of the list fetched just before, so this request can be right only if
  // the seats are filled and one is chosen before the brokers are asked for.
  EXPECT_EQ(server().Documents("Qsbh_List2"),
            std::vector<std::string>{"<Param sclb=\"1\" ztbh=\"1001\" vc_bind_seat=\"S1A\"/>"});
  EXPECT_EQ(server().Documents("GetZqzyhg_ID"), std::vector<std::string>{""});
}

// The dialog is constructed directly, not through RunNew, so no account set or interest method has
// been applied yet. The values here are the ones the form starts from, and some differ from an
// opened contract: the amortisation code is 6 here and 1 once the rate-table method has been
// applied.
TEST_F(ContractEditorTest, AFreshDialogCarriesItsCaptionsLimitsAndChoices) {
  Editor ed(nullptr);
  EXPECT_EQ(ed.Caption(), "债券质押式回购交易");
  const std::pair<const tk::TControl*, const char*> captions[] = {
      {ed.lblZt, "＊账    套"},      {ed.lblSc, "＊交易市场"},
      {ed.lblYwlb, "＊回购方向"},    {ed.lblKmbh, "＊科目编号"},
      {ed.lblCjbh, "成交编号"},      {ed.lblHtxh, "＊合同编号"},
      {ed.lblCsJyr, "＊初始交易日"}, {ed.lblTqghr, "提前购回日"},
      {ed.lblXWDM, "席位代码"},      {ed.lblqsbh, "执行券商"},
      {ed.lblGDDM, "股东代码"},      {ed.lblCsjyje, "＊初始交易金额"},
      {ed.lblSxf, "手续费"},         {ed.lblYj, "佣金"},
      {ed.lblBfzh, "资金账户"},      {ed.lblSFJRJG, "是否为金融机构"},
      {ed.lblZqlb, "质押证券"},      {ed.btnZQLB, "证券列表"},
      {ed.btnNll, "回购利率设置"},   {ed.tbFDLX, "分段总利息维护"},
      {ed.btnKmbh, "..."},           {ed.btnJsZlx, "..."},
  };
  // The control's name is streamed into the failure text, since a mismatch in this loop would
  // otherwise not tell which row failed.
  for (const auto& [control, caption] : captions)
    EXPECT_EQ(control->Caption(), caption) << control->Name();
  EXPECT_EQ(ed.cbbSc->Hint(), "编辑科目编号");
  EXPECT_EQ(ed.btnJsZlx->Hint(), "计算总利息");
  EXPECT_EQ(ed.edtCjbh->MaxLength(), 50);
  EXPECT_EQ(ed.edthtxh->MaxLength(), 50);

  const std::pair<tk::TCurrencyEdit*, const char*> amounts[] = {
      {ed.edtCsjyje, ",0.00;-,0.00"},
      {ed.edtSxf, "#,##0.00"},
      {ed.edtYj, ",0.00;-,0.00"},
      {ed.edtZlx, "#,##0.00"},
  };
  for (const auto& [amount, format] : amounts) {
    SCOPED_TRACE(amount->Name());
    EXPECT_EQ(amount->DisplayFormat(), format);
    EXPECT_EQ(amount->MaxLength(), 18);
    // With its thousands separators the largest amount, 999,999,999,999.99, is exactly 18
    // characters: 12 digits, 3 commas, the point and 2 decimals. That equals the MaxLength above,
    // so a change to one limit calls for a look at the other.
    EXPECT_EQ(amount->MaxValue(), 999999999999.99);
  }
  for (const tk::TEdit* currency : {ed.edtBz1, ed.edtBz2, ed.edtBz3, ed.edtBz4}) {
    EXPECT_EQ(currency->Text(), "CNY");
    EXPECT_FALSE(Editable(currency));
  }

  // The first entry is chosen, except for the institution flag, which is locked empty.
  EXPECT_EQ(Entries(*ed.cbbSc), "上海|深圳");
  EXPECT_EQ(ed.cbbSc->GetValue(), "1");
  EXPECT_EQ(Entries(*ed.cbbYwlb), "融资|融券");
  EXPECT_EQ(ed.cbbYwlb->GetValue(), "1351");
  EXPECT_EQ(Entries(*ed.cbZlxtxfs), "开始日至到期日摊销|分段摊销");
  EXPECT_EQ(ed.AmortisationCode(), "6");
  EXPECT_EQ(Entries(*ed.cbSFJRJG), "否|是");
  EXPECT_EQ(ed.cbSFJRJG->GetValue(), "");
  EXPECT_FALSE(Editable(ed.cbSFJRJG));
  EXPECT_TRUE(ed.dtpTqghr->GetDate().IsNull());
  EXPECT_FALSE(ed.Saved());
}

// Each row is one value of the account set's VIVIVODLXJSFS parameter, with the state the editor
// must take from it. A starred caption marks a field that method requires, so captions and locks
// have to change together.
TEST_F(ContractEditorTest, TheInterestMethodSetsRatesBuyBackDateAndAmortisation) {
  struct Case {
    const char* method;
    bool rates;
    const char* rateCaption;
    const char* buyBackCaption;
    bool amortisation;
    const char* amortisationCaption;
    const char* code;
    bool totalInterest;
  };
  // Method 1 opens the rates. Method 2 opens amortisation and total interest and requires the
  // buy-back date. Method 3 opens none of these and gives an empty code. The value 9 is none of
  // the three and behaves like 1, which makes the rate table the fallback.
  const Case cases[] = {
      {"1", true, "＊回购利率", "购回交易日", false, "总利息摊销方式", "1", false},
      {"2", false, "回购利率", "＊购回交易日", true, "＊总利息摊销方式", "6", true},
      {"3", false, "回购利率", "购回交易日", false, "总利息摊销方式", "", false},
      {"9", true, "＊回购利率", "购回交易日", false, "总利息摊销方式", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The parameter has to be set before RunNew, because the editor reads it while opening.
    server().SetParam(1001, "VIVIVODLXJSFS", c.method);
    RunNew([&](Editor& ed) {
      EXPECT_EQ(Editable(ed.btnNll), c.rates);
      EXPECT_EQ(ed.lblNll->Caption(), c.rateCaption);
      EXPECT_EQ(ed.lblGhjyr->Caption(), c.buyBackCaption);
      EXPECT_EQ(Editable(ed.cbZlxtxfs), c.amortisation);
      EXPECT_EQ(ed.lblZlxtxfs->Caption(), c.amortisationCaption);
      EXPECT_EQ(ed.AmortisationCode(), c.code);
      EXPECT_EQ(Editable(ed.edtZlx), c.totalInterest);
      EXPECT_EQ(Editable(ed.btnJsZlx), c.totalInterest);
      EXPECT_EQ(ed.lblZlx->Caption(), c.totalInterest ? "＊总利息" : "总利息");
      // Segments stay locked even under method 2, because a new contract starts on the first
      // amortisation entry, code 6, and segments open only once 分段摊销 is chosen.
      EXPECT_FALSE(Editable(ed.tbFDLX));
      EXPECT_EQ(ed.lblFdzlxwh->Caption(), "分段总利息维护");
      ed.BBtnCancel->Click();
    });
    // Verifying inside the loop ties a platform expectation left open to its own case, while the
    // trace still names the method.
    platform->Verify();
  }
}

TEST_F(ContractEditorTest, TheSubjectButtonTogglesWhetherTheSubjectCanBeTyped) {
  RunNew([&](Editor& ed) {
    // The subject box starts locked, so typed text must leave the looked-up subject as it was. The
    // first click on the button opens the box and the second locks it again.
    ed.edtKmbh->TypeText("X");
    EXPECT_EQ(ed.edtKmbh->Text(), "KM100111351");
    ed.btnKmbh->Click();
    ed.edtKmbh->SetText("");
    ed.edtKmbh->TypeText("K9");
    EXPECT_EQ(ed.edtKmbh->Text(), "K9");
    ed.btnKmbh->Click();
    EXPECT_FALSE(Editable(ed.edtKmbh));
    ed.BBtnCancel->Click();
  });
}

TEST_F(ContractEditorTest, AnotherAccountSetRebuildsEveryListAndAppliesItsMethod) {
  server().SetParam(1002, "VIVIVODLXJSFS", "2");
  RunNew([&](Editor& ed) {
    // A fund account is picked first, so that index 0 after the switch proves the choice was reset
    // and did not merely stay at its starting value.
    ed.cbbBfzh->ChooseItem(1);
    // Clearing the log drops the opening's requests, so the list below holds just what the switch
    // of account set causes.
    server().ClearLog();
    ASSERT_TRUE(ed.cbzt->ChooseItem(OfferedIndex(*ed.cbzt, 1002)));
    // Neither GetZqzyhg_ID nor Vivivod_GetZyqList appears again: the contract keeps its reserved
    // number and its pledged bonds are not reread when the account set changes.
    EXPECT_EQ(
        server().Methods(),
        (std::vector<std::string>{"kxTradeMng_VIVIVOD_GetAccountCode_List", "Get_Account_SysParam",
                                  "GetZqzyhg_Kmbh", "Get_GDXWlist", "Get_GDXWlist", "Qsbh_List2"}));
    EXPECT_EQ(Entries(*ed.cbbBfzh), "|62101 托管户|62102 结算户");
    EXPECT_EQ(ed.cbbBfzh->ItemIndex(), 0);
    EXPECT_EQ(ed.edtKmbh->Text(), "KM100211351");
    EXPECT_EQ(server().LastDocument("Get_GDXWlist"),
              "<Param sclb=\"1\" ztbh=\"1002\"  flag=\"0\"/>");
    // Total interest amortised from start to maturity, with a required buy-back date.
    EXPECT_EQ(ed.lblGhjyr->Caption(), "＊购回交易日");
    EXPECT_EQ(ed.lblNll->Caption(), "回购利率");
    EXPECT_FALSE(Editable(ed.btnNll));
    EXPECT_TRUE(Editable(ed.cbZlxtxfs));
    EXPECT_EQ(ed.lblZlxtxfs->Caption(), "＊总利息摊销方式");
    EXPECT_EQ(ed.cbZlxtxfs->Text(), "开始日至到期日摊销");
    EXPECT_TRUE(Editable(ed.edtZlx));
    EXPECT_EQ(ed.lblZlx->Caption(), "＊总利息");

    // Segments instead: the total interest goes to 0 and the segment list opens.
    ed.edtZlx->TypeText("88");
    ed.cbZlxtxfs->ChooseText("分段摊销");
    EXPECT_EQ(ed.edtZlx->Value(), 0);
    EXPECT_FALSE(Editable(ed.edtZlx));
    EXPECT_EQ(ed.lblZlx->Caption(), "总利息");
    EXPECT_TRUE(Editable(ed.tbFDLX));
    EXPECT_EQ(ed.lblFdzlxwh->Caption(), "＊分段总利息维护");
    ed.BBtnCancel->Click();
  });
}

TEST_F(ContractEditorTest, AnotherMarketRefetchesSubjectAndCodesButNotTheFundAccounts) {
  RunNew([&](Editor& ed) {
    server().ClearLog();
    ed.cbbSc->ChooseText("深圳");
    // Fund accounts and the interest method depend on the account set and not on the market, so
    // their two requests must be absent here. The seats come before the brokers because the broker
    // request carries the chosen seat.
    EXPECT_EQ(server().Methods(), (std::vector<std::string>{"GetZqzyhg_Kmbh", "Get_GDXWlist",
                                                            "Get_GDXWlist", "Qsbh_List2"}));
    EXPECT_EQ(Entries(*ed.cbbXWDM), "S2A|S2B");
    EXPECT_EQ(ed.cbbGDDM->GetValue(), "G2");
    // Only the market digit moves: 1001, 2 and 1351 give KM100121351, against KM100111351 at
    // opening.
    EXPECT_EQ(ed.edtKmbh->Text(), "KM100121351");
    ed.BBtnCancel->Click();
  });
}

TEST_F(ContractEditorTest, SwitchingTheDirectionLocksAndFreesTheFinancialInstitutionFlag) {
  RunNew([&](Editor& ed) {
    server().ClearLog();
    ed.cbbYwlb->ChooseText("融券");
    EXPECT_TRUE(Editable(ed.cbSFJRJG));
    ed.cbSFJRJG->ChooseText("是");
    EXPECT_EQ(ed.cbSFJRJG->GetValue(), "1");

    ed.cbbYwlb->ChooseText("融资");
    EXPECT_FALSE(Editable(ed.cbSFJRJG));
    // Going back to 融资 must clear the 是 chosen above and not just lock it, or the flag would stay
    // behind on a direction that does not use it. The next switch to 融券 shows that the old choice
    // is not restored either.
    EXPECT_EQ(ed.cbSFJRJG->GetValue(), "");

    ed.cbbYwlb->ChooseText("融券");
    EXPECT_TRUE(Editable(ed.cbSFJRJG));
    EXPECT_EQ(ed.cbSFJRJG->GetValue(), "");
    EXPECT_EQ(ed.edtKmbh->Text(), "KM100111353");
    // One subject lookup follows each of the three direction changes, in the order 1353, 1351,
    // 1353. A direction seen before is asked for again, not remembered.
    EXPECT_EQ(server().Documents("GetZqzyhg_Kmbh"),
              (std::vector<std::string>{"<Param ztbh=\"1001\" sclb=\"1\" ywlb=\"1353\"/>",
                                        "<Param ztbh=\"1001\" sclb=\"1\" ywlb=\"1351\"/>",
                                        "<Param ztbh=\"1001\" sclb=\"1\" ywlb=\"1353\"/>"}));
    ed.BBtnCancel->Click();
  });
}

TEST_F(ContractEditorTest, AnotherSeatListsItsBrokers) {
  RunNew([&](Editor& ed) {
    ed.cbbXWDM->ChooseText("S1B");
    EXPECT_EQ(server().LastDocument("Qsbh_List2"),
              "<Param sclb=\"1\" ztbh=\"1001\" vc_bind_seat=\"S1B\"/>");
    // Seat S1B does not offer Q1, the broker chosen at opening, so the choice has to move to the
    // first broker of the new list.
    EXPECT_EQ(Entries(*ed.cbbqsbh), "Q2 华泰");
    EXPECT_EQ(ed.cbbqsbh->GetValue(), "Q2");
    ed.BBtnCancel->Click();
  });
}

TEST_F(ContractEditorTest, CodeFieldsRefusePunctuationTypedOrPasted) {
  RunNew([&](Editor& ed) {
    // The subject box is locked at first, so the K/1 case could not type anything without this
    // click.
    ed.btnKmbh->Click();
    struct Case {
      tk::TEdit* field;
      const char* typed;
      const char* pasted;
      const char* kept;
    };
    // Typing is filtered key by key, so HT-2024 keeps HT2024 and C_1.2 keeps C12. A paste is taken
    // or refused as a whole: HT-9 leaves the field empty instead of HT9, while 12 is appended to
    // ab.
    const Case cases[] = {
        {ed.edthtxh, "HT-2024", "", "HT2024"}, {ed.edthtxh, "", "HT-9", ""},
        {ed.edthtxh, "ab", "12", "ab12"},      {ed.edtCjbh, "C_1.2", "", "C12"},
        {ed.edtKmbh, "K/1", "", "K1"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field->Name()) + " " + c.typed + c.pasted);
      // Several cases share a field, so each one starts by emptying it.
      c.field->SetText("");
      c.field->TypeText(c.typed);
      if (*c.pasted) c.field->Paste(c.pasted);
      EXPECT_EQ(c.field->Text(), c.kept);
    }
    ed.BBtnCancel->Click();
  });
}

TEST_F(ContractEditorTest, WithoutAReservedNumberNoNewContractIsReportedEvenWhenSaved) {
  server().Fail("GetZqzyhg_ID", "流水号已用完");
  // Message boxes are expected before the step that raises them. This one appears while the dialog
  // opens, inside RunNew.
  platform->ExpectMessage("流水号已用完", "获取流水编号", 0x30);
  // Starting from -1 lets the test tell an untouched output from a written 0, which is the number
  // the editor holds when none could be reserved.
  int number = -1;
  const bool saved = RunNew(
      [&](Editor& ed) {
        EXPECT_EQ(ed.ContractNo(), 0);
        ed.edthtxh->TypeText("HT1");
        ed.edtCsjyje->TypeText("100");
        ed.BBtnOK->Click();
      },
      &number);
  EXPECT_FALSE(saved);
  EXPECT_EQ(number, -1);
  // The save request does go out, carrying number 0, yet the caller still gets false and its
  // number stays unchanged.
  EXPECT_EQ(kx::data::GetRootAttribute(server().LastDocument("ADD_ZQZYHG_Hgxx"), "ItemID"), "0");
  // The dialog closed with OK: nothing is dropped.
  EXPECT_EQ(server().Count("GetZqzyhg_Deletell"), 0);

  // An answer without rows gives no number either, and tells nothing.
  server().Answer("GetZqzyhg_ID", Table({{"l_id", FieldType::Integer}}, {}));
  // The answer now has the l_id column but no row. That is not an error from the server, so no
  // message is expected before this opening.
  EXPECT_FALSE(RunNew([&](Editor& ed) {
    EXPECT_EQ(ed.ContractNo(), 0);
    ed.BBtnCancel->Click();
  }));
  // Cancelling a new contract sends the drop request even when no number was reserved, and the
  // number in it is then 0.
  EXPECT_EQ(server().LastDocument("GetZqzyhg_Deletell"), "<Param l_bh=\"0\" />");
}

TEST_F(ContractEditorTest, EditingShowsTheStoredContractWithItsAccountSetAndMarketLocked) {
  server().Store(StoredContract{});
  RunEdit([&](Editor& ed) {
    EXPECT_EQ(ed.Caption(), "债券质押式回购交易－编辑");
    EXPECT_EQ(ed.LabelTitle->Caption(), "债券质押式回购交易－编辑");
    EXPECT_EQ(ed.cbzt->GetValue(), "1001");
    EXPECT_EQ(ed.cbbYwlb->Text(), "融券");
    // The stored subject KM77 has to survive the opening. Had the new contract's lookup result
    // replaced it, the box would show a text built from account set, market and direction.
    EXPECT_EQ(ed.edtKmbh->Text(), "KM77");
    EXPECT_EQ(ed.edtCjbh->Text(), "CJ77");
    EXPECT_EQ(ed.edthtxh->Text(), "HT77");
    EXPECT_EQ(kxDateToStr(ed.dtpCsJyr->GetDate()), "2024-03-04");
    EXPECT_EQ(kxDateToStr(ed.dtpGhjyr->GetDate()), "2024-04-03");
    EXPECT_EQ(ed.cbbXWDM->GetValue(), "S1B");
    EXPECT_EQ(Entries(*ed.cbbqsbh), "Q2 华泰");  // the brokers of the stored seat
    EXPECT_EQ(ed.cbbqsbh->GetValue(), "Q2");
    EXPECT_EQ(ed.cbbBfzh->GetValue(), "62001");
    EXPECT_EQ(ed.edtCsjyje->Value(), 1000000);
    EXPECT_EQ(ed.edtSxf->Value(), 20);
    EXPECT_EQ(ed.edtCsjyje->Text(), "1,000,000.00");
    EXPECT_EQ(ed.cbSFJRJG->GetValue(), "1");
    EXPECT_TRUE(Editable(ed.cbSFJRJG));
    // Under the rate-table method the stored total interest is not shown.
    EXPECT_EQ(ed.edtZlx->Value(), 0);

    // The subject box is locked while its button, in the next list, is free: the subject can still
    // be changed after a deliberate click.
    for (tk::TControl* locked : std::vector<tk::TControl*>{ed.cbzt, ed.cbbSc, ed.edtKmbh})
      EXPECT_FALSE(Editable(locked)) << locked->Name();
    for (tk::TControl* free :
         std::vector<tk::TControl*>{ed.cbbYwlb, ed.btnKmbh, ed.edthtxh, ed.dtpCsJyr, ed.edtCsjyje})
      EXPECT_TRUE(Editable(free)) << free->Name();

    // No early buy-back date stored: unticked and blank until ticked.
    EXPECT_TRUE(ed.dtpTqghr->GetDate().IsNull());
    EXPECT_EQ(ed.dtpTqghr->DisplayText(), "");
    ASSERT_TRUE(ed.dtpTqghr->Tick(true));
    // The shown text is compared with the control's own date, so no particular day is fixed here.
    // The check after it rules out both sides being blank.
    EXPECT_EQ(ed.dtpTqghr->DisplayText(), kxDateToStr(ed.dtpTqghr->GetDate()));
    EXPECT_NE(ed.dtpTqghr->DisplayText(), "");
    ed.BBtnCancel->Click();
  });
  EXPECT_EQ(server().Documents("kxTradeMng_VIVIVOD_GetOtherRecordCount"),
            std::vector<std::string>{"<Param ITEMID=\"77\"/>"});
  EXPECT_EQ(kx::data::GetRootAttribute(server().LastDocument("View_ZQZYHG_Hgxx"), "ItemID"), "77");
  // Leaving an existing contract drops nothing.
  EXPECT_EQ(server().Count("Del_VIVIVOD_FdzlxList") + server().Count("GetZqzyhg_Deletell"), 0);
}

TEST_F(ContractEditorTest, AStoredAmortisationOtherThanTheTwoMethodsShowsAsStartToMaturity) {
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  // Under method 2 the two known codes are 6 for start to maturity and 7 for segments. The values
  // tried are 1, which is neither, and an empty Variant for a record without any code.
  for (const Variant& stored : {Variant(1), Variant()}) {
    SCOPED_TRACE(stored.AsText());
    StoredContract contract;
    contract.l_jxff = stored;
    server().Store(contract);
    RunEdit([&](Editor& ed) {
      EXPECT_EQ(ed.cbZlxtxfs->Text(), "开始日至到期日摊销");
      EXPECT_EQ(ed.AmortisationCode(), "6");
      // The stored 5000 is shown here because method 2 works with a total interest. The same
      // record shows 0 under the rate-table method.
      EXPECT_EQ(ed.edtZlx->Value(), 5000);
      EXPECT_TRUE(Editable(ed.edtZlx));
      EXPECT_EQ(ed.lblZlx->Caption(), "＊总利息");
      ed.BBtnCancel->Click();
    });
  }
}

TEST_F(ContractEditorTest, OtherRecordsOnTheContractLockItsTerms) {
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  StoredContract contract;
  // Code 6 under method 2 would normally open the total interest and show the stored amount, so
  // the lock and the 0 checked below are due to the other records alone.
  contract.l_jxff = 6;
  server().Store(contract);
  server().SetOtherRecords(77, 3);
  RunEdit([&](Editor& ed) {
    EXPECT_EQ(ed.OtherRecordCount(), 3);
    for (tk::TControl* locked : std::vector<tk::TControl*>{
             ed.cbbYwlb, ed.btnKmbh, ed.edtCjbh, ed.edthtxh, ed.dtpCsJyr, ed.dtpGhjyr, ed.edtCsjyje,
             ed.cbbBfzh, ed.edtSxf, ed.edtYj, ed.edtZlx, ed.btnJsZlx})
      EXPECT_FALSE(Editable(locked)) << locked->Name();
    // The early buy-back date stays open although the contract's terms are locked.
    EXPECT_TRUE(Editable(ed.dtpTqghr));
    EXPECT_EQ(ed.edtZlx->Value(), 0);
    EXPECT_EQ(ed.lblZlx->Caption(), "总利息");
    ed.edthtxh->TypeText("9");
    EXPECT_EQ(ed.edthtxh->Text(), "HT77");
    ed.BBtnCancel->Click();
  });
}

TEST_F(ContractEditorTest, ViewingUnderTheRateMethodOffersOnlyTheRatesReadOnly) {
  server().Store(StoredContract{});
  const bool ok = RunView([&](Editor& ed) {
    EXPECT_EQ(ed.Caption(), "债券质押式回购交易－查看");
    EXPECT_EQ(ed.LabelDesc->Caption(), "查看债券质押式回购交易记录");
    EXPECT_FALSE(ed.BBtnOK->Visible());
    EXPECT_EQ(ed.BBtnCancel->Caption(), "关闭");
    EXPECT_EQ(ed.edtZlx->Value(), 0);
    for (tk::TControl* locked :
         std::vector<tk::TControl*>{ed.cbzt, ed.cbbYwlb, ed.edthtxh, ed.dtpCsJyr, ed.edtCsjyje,
                                    ed.btnKmbh, ed.cbSFJRJG, ed.cbZlxtxfs, ed.edtZlx, ed.tbFDLX})
      EXPECT_FALSE(Editable(locked)) << locked->Name();
    EXPECT_TRUE(Editable(ed.btnZQLB));
    ASSERT_TRUE(Editable(ed.btnNll));
    // The modal handler has to be registered before the click, since Click does not return until
    // the rates form has been closed, and the handler is what closes it.
    platform->ExpectModal("TZqzyhgLLFrm", [](tk::TForm& form) {
      auto& rates = As<TZqzyhgLLFrm>(form);
      EXPECT_FALSE(rates.Editable());
      EXPECT_FALSE(rates.tbAdd->Enabled());
      rates.tbClose->Click();
    });
    ed.btnNll->Click();
    // Viewing sends no save, whoever asks for one.
    EXPECT_EQ(ed.SaveContract(), -1);
    ed.BBtnCancel->Click();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(server().Count("ADD_ZQZYHG_Hgxx") + server().Count("Edit_ZQZYHG_Hgxx") +
                server().Count("Update_Zyq_Vivivod"),
            0);
  EXPECT_EQ(server().Documents("GetZqzyhg_hgllList"),
            std::vector<std::string>{"<Param l_bh=\"77\"/>"});
  EXPECT_EQ(server().Count("GetZqzyhg_Kmbh"), 0);  // viewing keeps the stored subject
}

TEST_F(ContractEditorTest, ViewingASegmentedContractOffersItsSegmentsReadOnly) {
  server().SetParam(1001, "VIVIVODLXJSFS", "2");
  StoredContract contract;
  // Code 7 is segmented amortisation. It keeps the segment button usable while viewing, and the
  // form it opens has to take over the read-only state.
  contract.l_jxff = 7;
  server().Store(contract);
  RunView([&](Editor& ed) {
    EXPECT_EQ(ed.cbZlxtxfs->Text(), "分段摊销");
    EXPECT_FALSE(Editable(ed.cbZlxtxfs));
    EXPECT_FALSE(Editable(ed.btnNll));
    EXPECT_FALSE(Editable(ed.edtZlx));
    ASSERT_TRUE(Editable(ed.tbFDLX));
    platform->ExpectModal("TFdzlxFrm", [](tk::TForm& form) {
      auto& segments = As<TFdzlxFrm>(form);
      EXPECT_FALSE(segments.Editable());
      EXPECT_FALSE(segments.tbAdd->Enabled());
      segments.tbClose->Click();
    });
    ed.tbFDLX->Click();
    ed.BBtnCancel->Click();
  });
  EXPECT_EQ(server().Documents("VIVIVOD_FdzlxList"),
            std::vector<std::string>{"<Param l_bh=\"77\"/>"});
}

TEST_F(ContractEditorTest, FailedLookupsOfANewContractAreToldAndLeaveTheirListsEmpty) {
  struct Case {
    const char* method;
    const char* title;
    unsigned flags;
    // The number of message boxes equals the number of calls to the failing method: Get_GDXWlist
    // is asked twice at opening, so its failure is told twice.
    int boxes;
    std::function<std::string(Editor&)> left;  // what the failed lookup leaves, empty
  };
  const Case cases[] = {
      {"kxTradeMng_VIVIVOD_GetAccountCode_List", "获取资金账户信息", 0x10, 1,
       [](Editor& ed) { return Entries(*ed.cbbBfzh); }},
      {"GetZqzyhg_Kmbh", "获取科目编号", 0x30, 1, [](Editor& ed) { return ed.edtKmbh->Text(); }},
      {"Get_GDXWlist", "获取券商信息", 0x10, 2,
       [](Editor& ed) { return Entries(*ed.cbbXWDM) + Entries(*ed.cbbGDDM); }},
      {"Qsbh_List2", "获取执行券商信息", 0x10, 1, [](Editor& ed) { return Entries(*ed.cbbqsbh); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Each case gets its own back office and a connection that ends with the loop body, so one
    // case's failure cannot reach the next.
    auto office = std::make_shared<BackOffice>();
    kx::host::testing::ScopedServerConnection connection(office);
    office->Fail(c.method, "服务器忙");
    for (int i = 0; i < c.boxes; ++i) platform->ExpectMessage("服务器忙", c.title, c.flags);
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& form) {
      auto& ed = As<Editor>(form);
      EXPECT_EQ(c.left(ed), "");
      ed.BBtnCancel->Click();
    });
    int number = 0;
    NewContract("1001", number);
    platform->Verify();
  }
}

TEST_F(ContractEditorTest, FailedReadsOfAStoredContractAreToldAndStopTheLoading) {
  struct Case {
    const char* method;
    const char* error;
    const char* title;
    unsigned flags;
    const char* number;  // the contract number field once open
    bool locked;         // whether the other records' lock applies
  };
  // The record count is read first. If it fails, the contract still loads and shows HT77, but
  // without a count the lock does not apply. If the contract or its bonds fail with a text, the
  // number stays blank, while the 3 other records already counted still lock the field.
  const Case cases[] = {
      {"kxTradeMng_VIVIVOD_GetOtherRecordCount", "无法统计", "获取合同回购方向及交易市场信息", 0x10,
       "HT77", false},
      {"View_ZQZYHG_Hgxx", "记录已删除", "获取债券质押式回购交易记录", 0x30, "", true},
      {"Vivivod_GetZyqList", "质押券表不可用", "获取债券质押列表", 0x30, "", true},
      // Without a text the loading goes on, and the user is told the bonds are missing.
      {"Vivivod_GetZyqList", "", "获取债券质押列表", 0x30, "HT77", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + c.error);
    auto office = std::make_shared<BackOffice>();
    kx::host::testing::ScopedServerConnection connection(office);
    office->Store(StoredContract{});
    office->SetOtherRecords(77, 3);
    office->Fail(c.method, c.error);
    // An empty server error would make an empty box, so the editor's own kPledgedBondsUnread text
    // is expected in that case.
    platform->ExpectMessage(*c.error ? c.error : kPledgedBondsUnread, c.title, c.flags);
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgxx_Edit", [&](tk::TForm& form) {
      auto& ed = As<Editor>(form);
      EXPECT_EQ(ed.edthtxh->Text(), c.number);
      EXPECT_EQ(Editable(ed.edthtxh), !c.locked);
      ed.BBtnCancel->Click();
    });
    EditContract(77);
    platform->Verify();
  }
}

TEST_F(ContractEditorTest, AFailingMethodLookupIsToldOncePerOpening) {
  StoredContract contract;
  server().Store(contract);
  server().Fail("Get_Account_SysParam", "参数表不可用");
  platform->ExpectMessage("参数表不可用", "获取参数", 0x30);
  RunEdit([&](Editor& ed) {
    EXPECT_EQ(ed.AmortisationCode(), "1");  // the default method
    ed.BBtnCancel->Click();
  });
  // Several rules depend on the method during one opening, but a failed lookup must not be
  // repeated for each of them, or the user would see the same box again and again.
  EXPECT_EQ(server().Count("Get_Account_SysParam"), 1);
  // A new contract asks once on opening; another account set is a new pass of the rules.
  platform->ExpectMessage("参数表不可用", "获取参数", 0x30);
  RunNew([&](Editor& ed) {
    // This second expectation is for the change of account set. The one registered before RunNew
    // has been used up by the opening.
    platform->ExpectMessage("参数表不可用", "获取参数", 0x30);
    ASSERT_TRUE(ed.cbzt->ChooseItem(OfferedIndex(*ed.cbzt, 1002)));
    ed.BBtnCancel->Click();
  });
  // The log is not cleared in this test, so the total is 1 for the edit, 1 for opening the new
  // contract and 1 for the change of account set.
  EXPECT_EQ(server().Count("Get_Account_SysParam"), 3);
}

}  // namespace
}  // namespace kx::plugin::testing
