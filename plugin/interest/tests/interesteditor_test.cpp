// The interest editor: what a new record starts with, the contract list that follows the
// account set, the two save documents, the locks of editing and viewing, and each failure's
// box.
#include <string>
#include <vector>

#include "plugin/interest/tests/interest_fixture.h"
#include "toolkit/keys.h"

namespace kx::plugin::testing {
namespace {

using kx::host::kxDateToStr;

// The fixture answers both save methods with success, so a save goes through unless the test
// installs a failure for it first.
constexpr char kInsert[] = "GetZqzyhglx_Insert";
constexpr char kEdit[] = "GetZqzyhglx_Edit";

using InterestEditorTest = InterestTest;

TEST_F(InterestEditorTest, ANewRecordStartsOnTheBusinessDateWithTheAccountSetsFirstContract) {
  const bool saved = RunNewInterest([&](InterestEditor& ed) {
    EXPECT_EQ(ed.Mode(), InterestEditor::emNew);
    EXPECT_EQ(ed.Caption(), "债券质押式协议回购利息_新增");
    EXPECT_EQ(ed.LabelDesc->Caption(), "维护债券质押式协议回购利息记录");
    std::vector<std::string> captions;
    for (tk::TLabel* label : {ed.lblFund, ed.lblHtxh, ed.lblYWLB, ed.lblKSRQ, ed.lblLX})
      captions.push_back(label->Caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"账套", "＊合同序号", "＊业务类别", "＊日    期",
                                                  "＊应计利息"}));
    EXPECT_EQ(ed.cbFund->GetValue(), "1001");
    EXPECT_EQ(ed.cbFund->EntryID(), 1);
    EXPECT_EQ(Entries(*ed.cbbHtxh), "HT77(2024-03-04)|HT78(2024-03-01)");
    EXPECT_EQ(ed.cbbHtxh->GetValue(), "77");
    EXPECT_EQ(ed.cbYWLB->Text(), "融券");
    EXPECT_EQ(Entries(*ed.cbYWLB), "融券|融资");
    EXPECT_EQ(kxDateToStr(ed.dtpKSRQ->GetDate()), "2024-03-15");
    EXPECT_EQ(ed.edtJsbz->Text(), "CNY");
    EXPECT_EQ(ed.edtLX->MaxValue(), 9999999999.99);
    // The direction and the currency are the contract's and cannot be changed.
    for (tk::TControl* locked : std::vector<tk::TControl*>{ed.cbYWLB, ed.edtJsbz}) {
      EXPECT_FALSE(Editable(locked)) << locked->Name();
      EXPECT_EQ(locked->Color(), kReadOnlyColor) << locked->Name();
    }
    for (tk::TControl* open :
         std::vector<tk::TControl*>{ed.cbFund, ed.cbbHtxh, ed.dtpKSRQ, ed.edtLX})
      EXPECT_TRUE(Editable(open)) << open->Name();
    EXPECT_TRUE(ed.BBtnOK->Visible());
    ed.BBtnCancel->Click();
  });
  EXPECT_FALSE(saved);
  EXPECT_EQ(server().LastDocument("Get_Htbhlist"), "<Param ztbh=\"1001\"/>");
  EXPECT_EQ(server().LastDocument("GetGpzyhglx_GetXMXX"), "<Param XMXXBH=\"77\"/>");
  EXPECT_EQ(server().Count(kInsert), 0);
}

TEST_F(InterestEditorTest, SavingANewRecordSendsTheInsertTemplate) {
  struct Case {
    const char* typed;
    const char* sent;
  };
  // An amount of 0 is accepted: only the contract is checked.
  const Case cases[] = {{"1234.5", "1234.5"}, {"", "0"}, {"9999999999.99", "9999999999.99"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const bool saved = RunNewInterest([&](InterestEditor& ed) {
      ed.cbbHtxh->ChooseItem(1);
      EXPECT_EQ(ed.cbYWLB->GetValue(), "1351");
      ed.dtpKSRQ->SetDateByUser(Day(2024, 3, 14));
      ed.edtLX->SetFocus();
      ed.edtLX->TypeText(c.typed);
      ed.BBtnOK->Click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(server().LastDocument(kInsert),
              std::string("<Param l_bh=\"78\" l_ztbh=\"1001\" d_date=\"2024-03-14\"  en_lx=\"") +
                  c.sent + "\" ywlb=\"1351\"></Param>");
  }
}

TEST_F(InterestEditorTest, ARefusedSaveKeepsTheDialogOpen) {
  server().Fail(kInsert, "该合同在2024-03-15已有回购利息记录，请修改该记录");
  const bool saved = RunNewInterest([&](InterestEditor& ed) {
    ed.edtLX->TypeText("10");
    platform->ExpectMessage("该合同在2024-03-15已有回购利息记录，请修改该记录", "新增记录", 0x30);
    ed.BBtnOK->Click();
    platform->Verify();
    // Without a text the refusal is silent, and the dialog still stays.
    server().Fail(kInsert, "");
    ed.BBtnOK->Click();
    EXPECT_EQ(platform->MessageCount(), 1);
    EXPECT_EQ(ed.edtLX->Value(), 10);
    ed.BBtnCancel->Click();
  });
  EXPECT_FALSE(saved);
  EXPECT_EQ(server().Count(kInsert), 2);
}

TEST_F(InterestEditorTest, AnAccountSetWithoutContractsAsksForAContractOnOk) {
  const bool saved = RunNewInterest([&](InterestEditor& ed) {
    EXPECT_EQ(ed.cbYWLB->GetValue(), "1353");
    ASSERT_TRUE(ed.cbFund->ChooseItem(OfferedIndex(*ed.cbFund, 1003)));
    EXPECT_EQ(Entries(*ed.cbbHtxh), "");
    EXPECT_EQ(ed.cbbHtxh->GetValue(), "");
    EXPECT_EQ(ed.cbYWLB->ItemIndex(), -1);
    ed.edtLX->SetFocus();
    platform->ExpectMessage("请选择合同序号", "提示", 0x30);
    ed.BBtnOK->Click();
    platform->Verify();
    EXPECT_EQ(ed.ActiveControl(), ed.cbbHtxh);
    ed.BBtnCancel->Click();
  });
  EXPECT_FALSE(saved);
  EXPECT_EQ(server().Count(kInsert), 0);
}

TEST_F(InterestEditorTest, ChangingTheAccountSetKeepsTheContractWhenItIsStillListed) {
  struct Case {
    const char* name;
    int chosen;               // entry of 1001's list chosen first
    const char* afterChange;  // contract chosen in 1002's list
    const char* direction;
  };
  const Case cases[] = {
      {"listed in both", 1, "78", "1351"},
      {"only in the first", 0, "90", "1353"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunNewInterest([&](InterestEditor& ed) {
      ed.cbbHtxh->ChooseItem(c.chosen);
      ASSERT_TRUE(ed.cbFund->ChooseItem(OfferedIndex(*ed.cbFund, 1002)));
      EXPECT_EQ(Entries(*ed.cbbHtxh), "HT90(2024-02-20)|HT78(2024-03-01)");
      EXPECT_EQ(ed.cbbHtxh->GetValue(), c.afterChange);
      EXPECT_EQ(ed.cbYWLB->GetValue(), c.direction);
      ed.BBtnCancel->Click();
    });
    EXPECT_EQ(server().LastDocument("Get_Htbhlist"), "<Param ztbh=\"1002\"/>");
  }
}

TEST_F(InterestEditorTest, EditingChangesOnlyTheAmount) {
  StoreRecord(78, "2024-03-14", 1002, 321.5, 1351);
  const bool saved = RunExisting(
      false,
      [&](InterestEditor& ed) {
        EXPECT_EQ(ed.Mode(), InterestEditor::emEdit);
        EXPECT_EQ(ed.Caption(), "债券质押式协议回购利息_编辑");
        EXPECT_EQ(ed.LabelTitle->Caption(), "债券质押式协议回购利息_编辑");
        EXPECT_EQ(ed.cbFund->GetValue(), "1002");
        EXPECT_EQ(ed.cbbHtxh->GetValue(), "78");
        EXPECT_EQ(kxDateToStr(ed.dtpKSRQ->GetDate()), "2024-03-14");
        EXPECT_EQ(ed.edtLX->DisplayText(), "321.50");
        EXPECT_EQ(ed.cbYWLB->Text(), "融资");
        for (tk::TControl* locked :
             std::vector<tk::TControl*>{ed.cbbHtxh, ed.cbFund, ed.dtpKSRQ, ed.cbYWLB}) {
          EXPECT_FALSE(Editable(locked)) << locked->Name();
          EXPECT_EQ(locked->Color(), kReadOnlyColor) << locked->Name();
        }
        EXPECT_TRUE(Editable(ed.edtLX));
        // A person cannot choose another contract or day.
        EXPECT_FALSE(ed.cbbHtxh->ChooseItem(1));
        EXPECT_FALSE(ed.dtpKSRQ->SetDateByUser(Day(2024, 3, 13)));
        ed.edtLX->SetFocus();
        ed.edtLX->TypeText("400");
        ed.BBtnOK->Click();
      },
      78);
  EXPECT_TRUE(saved);
  EXPECT_EQ(server().LastDocument("GetZqzyhglx_Item"),
            "<Param l_bh=\"78\" d_date=\"2024-03-14\" />");
  EXPECT_EQ(server().LastDocument(kEdit),
            "<Param l_bh=\"78\" d_date=\"2024-03-14\"  en_lx=\"400\" ywlb=\"1351\"></Param>");

  server().Fail(kEdit, "『应计利息』不能超过9999999999.99");
  RunExisting(
      false,
      [&](InterestEditor& ed) {
        platform->ExpectMessage("『应计利息』不能超过9999999999.99", "编辑记录", 0x30);
        ed.BBtnOK->Click();
        platform->Verify();
        ed.BBtnCancel->Click();
      },
      78);
}

TEST_F(InterestEditorTest, ViewingLocksEverythingAndOffersOnlyClose) {
  StoreRecord(77, "2024-03-14", 1001, 12.34, 1353);
  const bool closed = RunExisting(true, [&](InterestEditor& ed) {
    EXPECT_EQ(ed.Mode(), InterestEditor::emView);
    EXPECT_EQ(ed.Caption(), "债券质押式协议回购利息_查看");
    EXPECT_EQ(ed.LabelTitle->Caption(), "债券质押式协议回购利息_查看");
    EXPECT_EQ(ed.cbFund->EntryID(), 0);
    EXPECT_FALSE(ed.BBtnOK->Visible());
    EXPECT_EQ(ed.BBtnCancel->Caption(), "关闭");
    EXPECT_EQ(ed.edtLX->DisplayText(), "12.34");
    for (tk::TControl* locked :
         std::vector<tk::TControl*>{ed.cbbHtxh, ed.cbFund, ed.dtpKSRQ, ed.cbYWLB, ed.edtLX})
      EXPECT_FALSE(Editable(locked)) << locked->Name();
    ed.BBtnCancel->Click();
  });
  EXPECT_FALSE(closed);
  EXPECT_EQ(server().Count(kEdit), 0);
}

TEST_F(InterestEditorTest, AMissingRecordIsToldAndTheDialogIsNotShown) {
  platform->ExpectMessage("该回购利息记录不存在或已被删除，请刷新后再试",
                          "获取债券质押式回购利息记录", 0x30);
  EXPECT_FALSE(EditInterest(Variant::Array({Variant(77), Variant(Day(2024, 3, 1))})));
  platform->Verify();

  // A refusal without a text opens the dialog empty; OK then asks for a contract.
  server().Fail("GetZqzyhglx_Item", "");
  RunExisting(false, [&](InterestEditor& ed) {
    EXPECT_EQ(ed.cbFund->GetValue(), "");
    EXPECT_EQ(Entries(*ed.cbbHtxh), "");
    platform->ExpectMessage("请选择合同序号", "提示", 0x30);
    ed.BBtnOK->Click();
    ed.BBtnCancel->Click();
  });
}

TEST_F(InterestEditorTest, FailedLookupsAreToldInErrorBoxes) {
  // The contract list of the account set the dialog opens on fails before it shows.
  server().Fail("Get_Htbhlist", "账套无权访问");
  platform->ExpectMessage("账套无权访问", "获取合同编号数据列表", 0x10);
  RunNewInterest([&](InterestEditor& ed) {
    EXPECT_EQ(Entries(*ed.cbbHtxh), "");
    ed.BBtnCancel->Click();
  });
  platform->Verify();

  server().Fail("GetGpzyhglx_GetXMXX", "合同序号不存在或不正确，请先维护回购信息");
  server().On("Get_Htbhlist", [](const ParamDoc&) {
    return kx::data::Answer{0,
                            kx::data::WriteRowset(Table({{"vc_xmbh", FieldType::Text},
                                                         {"d_sdate", FieldType::Date},
                                                         {"l_bh", FieldType::Integer}},
                                                        {{"HT77", Day(2024, 3, 4), 77}})),
                            {}};
  });
  platform->ExpectMessage("合同序号不存在或不正确，请先维护回购信息", "获取合同回购方向", 0x10);
  RunNewInterest([&](InterestEditor& ed) {
    EXPECT_EQ(ed.cbbHtxh->GetValue(), "77");
    EXPECT_EQ(ed.cbYWLB->GetValue(), "");
    ed.BBtnCancel->Click();
  });
  platform->Verify();

  // Without a text neither failure shows a box.
  server().Fail("Get_Htbhlist", "");
  RunNewInterest([&](InterestEditor& ed) { ed.BBtnCancel->Click(); });
  EXPECT_EQ(platform->MessageCount(), 2);
}

TEST_F(InterestEditorTest, EnterMovesOnPastLockedFieldsAndCtrlYCloses) {
  StoreRecord(77, "2024-03-14", 1001, 1, 1353);
  RunNewInterest([&](InterestEditor& ed) {
    ed.dtpKSRQ->SetFocus();
    ed.dtpKSRQ->PressKey(tk::VK_RETURN);
    EXPECT_EQ(ed.ActiveControl(), ed.edtLX);
    ed.BBtnCancel->Click();
  });
  const bool saved = RunExisting(false, [&](InterestEditor& ed) {
    ed.edtLX->SetFocus();
    ed.edtLX->PressKey(tk::VK_RETURN);
    // Past the currency box and, round the dialog, past every locked field.
    EXPECT_EQ(ed.ActiveControl() ? ed.ActiveControl()->Name() : "none", "BBtnOK");
    ed.edtLX->SetFocus();
    ed.edtLX->PressKey('Y', tk::ssCtrl);
  });
  EXPECT_FALSE(saved);
  EXPECT_EQ(server().Count(kEdit), 0);
}

}  // namespace
}  // namespace kx::plugin::testing
