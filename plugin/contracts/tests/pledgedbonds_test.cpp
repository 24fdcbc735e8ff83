// The pledged bonds of a contract: the security list's labels, adding, changing and deleting
// bonds through the list and entry dialogs, and what the document holds afterwards.
#include <memory>
#include <string>
#include <vector>

#include "host/xml.h"
#include "plugin/contracts/kxZqzyhgBdzq.h"
#include "plugin/contracts/kxZqzyhgBdzqSet.h"
#include "plugin/contracts/tests/sidetables_fixture.h"
#include "toolkit/platform.h"

namespace kx::plugin::testing {
namespace {

// Passes a contract's pledged bonds, an XML rowset held in a string, through the list dialog and
// the entry dialog and checks the string afterwards. ShowPledgedBonds takes the market, the
// document and whether it may be changed; OK writes the rows back and gives their number, Cancel
// gives -1 and leaves the document alone. Adding or changing a bond opens the entry dialog, which
// asks the server for the market's securities. Scripts are queued in the order in which dialogs
// and messages come up, so the entry dialog is scripted after the list that opens it.
constexpr char kDuplicate[] = "证券重复，选择的证券已经存在于质押券列表中，请重新录入。";

// One row of the server's security list. Apart from the number its values are Variants, so that a
// case can leave one null by writing {}.
struct Security {
  int zqnm;
  Variant isin, zqdm, zqmc, scbm, sclb;
};

// The security's name is vc_zqmc here but vc_zqjc in the pledged bonds document, so choosing a
// security has to carry the name from one field to the other.
RecordSet SecurityRows(const std::vector<Security>& securities) {
  RecordSet rows;
  rows.AddField({"l_zqnm", FieldType::Integer});
  rows.AddField({"vc_isin", FieldType::Text});
  rows.AddField({"vc_zqdm", FieldType::Text});
  rows.AddField({"vc_zqmc", FieldType::Text});
  rows.AddField({"vc_scbm", FieldType::Text});
  rows.AddField({"l_sclb", FieldType::Integer});
  for (const Security& s : securities)
    rows.AddRow({Variant(s.zqnm), s.isin, s.zqdm, s.zqmc, s.scbm, s.sclb});
  return rows;
}

// Three bonds of the Shanghai market, in the server's order.
RecordSet ShanghaiBonds() {
  // Choose takes an index into this order: 0 is 101, 1 is 102 and 2 is 103. Only 102 has an ISIN,
  // so it is the one that enters the document under CNE000001AB2 and not under its code 019001.
  return SecurityRows({{101, {}, "010107", "21国债07", {}, 1},
                       {102, "CNE000001AB2", "019001", "国债一号", {}, 1},
                       {103, {}, "010303", "03国债3", {}, 1}});
}

// A row of the document. It holds code and name beside the number, so the list can show its bonds
// without asking the server for securities.
struct Bond {
  int zqnm;
  std::string code, name;
  double quantity;
};

std::string Document(const std::vector<Bond>& bonds) {
  // Without any bonds this still gives a rowset that names its four fields, which is a different
  // start from a string with no rowset in it.
  RecordSet rows;
  rows.AddField({"l_zqnm", FieldType::Integer});
  rows.AddField({"vc_zqdm", FieldType::Text});
  rows.AddField({"vc_zqjc", FieldType::Text});
  rows.AddField({"en_sl", FieldType::Decimal, 18, 2});
  for (const Bond& b : bonds)
    rows.AddRow({Variant(b.zqnm), Variant(b.code), Variant(b.name), Variant(b.quantity)});
  std::string xml;
  kx::host::RecordSetToXml(rows, xml);
  return xml;
}

// The rows of a document as "zqnm code name quantity".
std::vector<std::string> Rows(const std::string& document) {
  std::shared_ptr<RecordSet> rows;
  std::vector<std::string> out;
  // An unreadable document gives no rows, so the caller's comparison fails instead of the code
  // below following a null pointer.
  if (!kx::host::XmlToRecordSet(document, rows) || !rows) return out;
  for (int r = 0; r < rows->RowCount(); ++r)
    out.push_back(rows->Value(r, "l_zqnm").AsText() + " " + rows->Value(r, "vc_zqdm").AsText() +
                  " " + rows->Value(r, "vc_zqjc").AsText() + " " +
                  rows->Value(r, "en_sl").AsText());
  return out;
}

class PledgedBondsTest : public SideTableTest {
 protected:
  // The entry dialog lists the market's bonds each time it opens.
  void ServerListsBonds(int times = 1) {
    // The number of times must match the entry dialogs that will open, including those offered
    // again after a duplicate.
    server()
        .Expect("Stock_List_Zqzy2")
        .Document("<Param sc=\"1\" />")
        .Rows(ShanghaiBonds())
        .Times(times);
  }
  // Clicks a row of the list (its code cell), with modifier keys.
  static bool ClickRow(TFrmBdZqList& list, int recNo, tk::TShiftState shift = 0) {
    // The cell is found by its field, so the helper does not depend on the order of the columns.
    return list.FramList->DBGridEh1->ClickCell(
        recNo, list.FramList->FindColumn("VC_ZQDM", false)->Index(), shift);
  }
  // The entry dialog's script: choose security `index` of the list, type the quantity, OK.
  static std::function<void(tk::TForm&)> Choose(int index, const char* quantity) {
    // The script runs later, when the dialog opens, so both values are captured by copy. For the
    // quantity that copies only the pointer, so the text must live until then, as a literal does.
    return [index, quantity](tk::TForm& form) {
      auto& entry = As<TFrmBdzqSet>(form);
      EXPECT_TRUE(entry.cbZqdm->ChooseItem(index));
      EXPECT_TRUE(entry.edtSL->TypeText(quantity));
      entry.BBtnOK->Click();
    };
  }
};

TEST(SecurityLabel, CodeNameAndMarketSuffix) {
  struct Case {
    const char* what;
    Security security;
    const char* label;
    const char* code;
    const char* name;
  };
  // A label is the code, the name and the market in brackets. The six characters of 010107 are
  // followed by two blanks, while codes of eight and twelve get none. A filled ISIN takes the
  // place of the code. Markets 1, 2 and 3 show as SH, SZ and YH and market 9 as its number, but a
  // code in scbm, such as SHZQ, goes before these.
  const Case cases[] = {
      {"six-character code",
       {1, {}, "010107", "21国债07", {}, 1},
       "010107  21国债07(SH)",
       "010107",
       "21国债07"},
      {"empty ISIN falls back to the code",
       {2, "", "131801", "深国债", {}, 2},
       "131801  深国债(SZ)",
       "131801",
       "深国债"},
      {"12-character ISIN, no blank after it",
       {3, "CNE000001AB2", "019001", "国债一号", {}, 1},
       "CNE000001AB2国债一号(SH)",
       "CNE000001AB2",
       "国债一号"},
      {"eight characters get no blank",
       {4, {}, "12345678", "八位", {}, 3},
       "12345678八位(YH)",
       "12345678",
       "八位"},
      {"the market's own code wins",
       {5, {}, "010107", "21国债07", "SHZQ", 1},
       "010107  21国债07(SHZQ)",
       "010107",
       "21国债07"},
      {"another market number",
       {6, {}, "880001", "其他", {}, 9},
       "880001  其他(9)",
       "880001",
       "其他"},
      {"name with blanks keeps them inside",
       {7, {}, "010107", " 21 国债 ", {}, 1},
       "010107   21 国债 (SH)",
       "010107",
       "21 国债"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SecurityEntry entry = MakeSecurityEntry(SecurityRows({c.security}), 0);
    EXPECT_EQ(entry.label, c.label);
    EXPECT_EQ(entry.code, c.code);
    // The name is trimmed at both ends, which the label is not: in the last case the label has
    // three blanks after the code, two for the code and one from the name, and the entry's name
    // begins with 21.
    EXPECT_EQ(entry.name, c.name);
  }
}

TEST_F(PledgedBondsTest, ListShowsTheDocumentsRows) {
  std::string document = Document({{101, "010107", "21国债07", 1234567}});
  platform->ExpectModal("TFrmBdZqList", [](tk::TForm& form) {
    auto& list = As<TFrmBdZqList>(form);
    EXPECT_EQ(list.Caption(), "质押证券");
    EXPECT_EQ(list.LabelDesc->Caption(), "维护回购质押证券");
    EXPECT_EQ(CellText(*list.FramList, 1, "VC_ZQDM"), "010107");
    EXPECT_EQ(CellText(*list.FramList, 1, "VC_ZQJC"), "21国债07");
    // The quantity is shown without decimals, although the document's field has two.
    EXPECT_EQ(CellText(*list.FramList, 1, "EN_SL"), "1,234,567");
    ExpectColumns(*list.FramList, {{"VC_ZQDM", "证券代码", 100, true},
                                   {"VC_ZQJC", "证券名称", 200, true},
                                   {"EN_SL", "证券数量", 120, true}});
    EXPECT_EQ(list.FramList->FindColumn("VC_ZQDM", false)->Alignment(), tk::taLeftJustify);
    EXPECT_EQ(list.FramList->FindColumn("VC_ZQJC", false)->Alignment(), tk::taLeftJustify);
    EXPECT_EQ((std::vector<std::string>{list.btnAdd->Caption(), list.btnEdit->Caption(),
                                        list.btnDel->Caption()}),
              (std::vector<std::string>{"新建", "编辑", "删除"}));
    EXPECT_EQ(list.btnAdd->Parent(), list.PanelFoot);
    // Opened editable with rows, the current row is already the selection.
    EXPECT_EQ(list.FramList->SelectedCount(), 1);
    EXPECT_TRUE(list.btnEdit->Enabled());
    // The dialog's rows live in memory and have nothing to be fetched again from, so the list
    // frame's refresh is hidden here, together with find.
    EXPECT_FALSE(list.FramList->acFind->Visible());
    EXPECT_FALSE(list.FramList->acRefresh->Visible());
    EXPECT_FALSE(list.FramList->NacOpen->Enabled());
    list.BBtnCancel->Click();
  });
  // The number of rows is given only after OK; here one row was shown, but the dialog was
  // cancelled.
  EXPECT_EQ(ShowPledgedBonds("1", document, true), -1);
}

TEST_F(PledgedBondsTest, AddingABondReturnsTheNewDocument) {
  std::string document = Document({{101, "010107", "21国债07", 1000}});
  ServerListsBonds();
  platform
      ->ExpectModal("TFrmBdZqList",
                    [](tk::TForm& form) {
                      auto& list = As<TFrmBdZqList>(form);
                      // The click returns only when the entry dialog scripted below has closed, so
                      // the new row can be counted on the next line.
                      EXPECT_TRUE(list.btnAdd->Click());
                      EXPECT_EQ(list.adsData->RecordCount(), 2);
                      // The added bond becomes the current row, and the key of a row is its
                      // security number.
                      EXPECT_EQ(list.FramList->CurrentKey(), Variant(102));
                      list.BBtnOK->Click();
                    })
      .ExpectModal("TFrmBdzqSet", [](tk::TForm& form) {
        auto& entry = As<TFrmBdzqSet>(form);
        EXPECT_EQ(entry.Caption(), "质押证券_新建");
        EXPECT_EQ(entry.cbZqdm->Items().Items(),
                  (std::vector<std::string>{"010107  21国债07(SH)", "CNE000001AB2国债一号(SH)",
                                            "010303  03国债3(SH)"}));
        // A new entry starts with no security chosen, so the first one of the list cannot be taken
        // by mistake.
        EXPECT_EQ(entry.cbZqdm->ItemIndex(), -1);
        // The quantity takes whole numbers of at most nine digits. The point in 12.5 is dropped,
        // which gives 125, and the eleven nines are cut to nine.
        ExpectTypedAmounts(*entry.edtSL, *entry.cbZqdm,
                           {{"1234567", 1234567, "1,234,567"},
                            {"12.5", 125, "125"},
                            {"99999999999", 999999999, "999,999,999"}});
        // Comes last, because it replaces the amounts typed above and closes the dialog with OK.
        Choose(1, "500")(form);
      });
  EXPECT_EQ(ShowPledgedBonds("1", document, true), 2);
  EXPECT_EQ(Rows(document), (std::vector<std::string>{"101 010107 21国债07 1000",
                                                      "102 CNE000001AB2 国债一号 500"}));
}

TEST_F(PledgedBondsTest, ABondAlreadyListedIsRefusedAndOfferedAgain) {
  std::string document = Document({{101, "010107", "21国债07", 1000}});
  // One press on New opens three entry dialogs here: the first choice, the same choice offered
  // again, and the one with another bond. Each asks the server anew.
  ServerListsBonds(3);
  platform
      ->ExpectModal("TFrmBdZqList",
                    [](tk::TForm& form) {
                      auto& list = As<TFrmBdZqList>(form);
                      // This single click lasts through both refusals and returns once a bond is
                      // accepted, so the list grows by one row and not by three.
                      list.btnAdd->Click();
                      EXPECT_EQ(list.adsData->RecordCount(), 2);
                      list.BBtnOK->Click();
                    })
      .ExpectModal("TFrmBdzqSet", Choose(0, "300"))
      .ExpectMessage(kDuplicate, "证券重复", 0x30)
      .ExpectModal("TFrmBdzqSet",
                   [](tk::TForm& form) {
                     auto& entry = As<TFrmBdzqSet>(form);
                     // The previous choice is shown again.
                     EXPECT_EQ(entry.cbZqdm->GetValue(), "101");
                     EXPECT_EQ(entry.edtSL->Value(), 300);
                     // Pressing OK on the unchanged choice is checked like any other and refused a
                     // second time.
                     entry.BBtnOK->Click();
                   })
      .ExpectMessage(kDuplicate, "证券重复", 0x30)
      .ExpectModal("TFrmBdzqSet", Choose(2, "300"));
  EXPECT_EQ(ShowPledgedBonds("1", document, true), 2);
  EXPECT_EQ(Rows(document),
            (std::vector<std::string>{"101 010107 21国债07 1000", "103 010303 03国债3 300"}));
}

TEST_F(PledgedBondsTest, ChangingABond) {
  std::string document =
      Document({{101, "010107", "21国债07", 1000}, {103, "010303", "03国债3", 50}});
  // One dialog for the first change and two for the second, whose first choice is refused.
  ServerListsBonds(3);
  platform
      ->ExpectModal("TFrmBdZqList",
                    [](tk::TForm& form) {
                      auto& list = As<TFrmBdZqList>(form);
                      EXPECT_TRUE(list.btnEdit->Click());  // the first row, selected on opening
                      // The changed row is still selected, so no click in the grid is needed
                      // before the second change.
                      EXPECT_TRUE(list.btnEdit->Click());
                      list.BBtnOK->Click();
                    })
      // Its own security with a new quantity: no warning.
      .ExpectModal("TFrmBdzqSet",
                   [](tk::TForm& form) {
                     auto& entry = As<TFrmBdzqSet>(form);
                     EXPECT_EQ(entry.Caption(), "质押证券_新建");
                     EXPECT_EQ(entry.LabelDesc->Caption(), "维护回购质押证券");
                     EXPECT_EQ(entry.cbZqdm->GetValue(), "101");
                     EXPECT_EQ(entry.edtSL->Value(), 1000);
                     // Security 101 is already listed, but in the very row being changed, and the
                     // duplicate check leaves that row out. Without this a quantity could not be
                     // changed on its own.
                     entry.edtSL->TypeText("2000");
                     entry.BBtnOK->Click();
                   })
      // Another row's security is refused; then a security not yet listed.
      .ExpectModal("TFrmBdzqSet", Choose(2, "2000"))
      .ExpectMessage(kDuplicate, "证券重复", 0x30)
      .ExpectModal("TFrmBdzqSet", Choose(1, "2000"));
  // A change keeps the number of rows and their places: 102 stands where 101 was, with the new
  // quantity, and 103 is as before.
  EXPECT_EQ(ShowPledgedBonds("1", document, true), 2);
  EXPECT_EQ(Rows(document),
            (std::vector<std::string>{"102 CNE000001AB2 国债一号 2000", "103 010303 03国债3 50"}));
}

TEST_F(PledgedBondsTest, DeletingTheSelectedRows) {
  std::string document = Document({{101, "010107", "21国债07", 1},
                                   {102, "CNE000001AB2", "国债一号", 2},
                                   {103, "010303", "03国债3", 3}});
  platform
      ->ExpectModal("TFrmBdZqList",
                    [](tk::TForm& form) {
                      auto& list = As<TFrmBdZqList>(form);
                      ClickRow(list, 3, tk::ssCtrl);          // row 1 is selected already
                      EXPECT_FALSE(list.btnEdit->Enabled());  // two rows: change one at a time
                      list.btnDel->Click();                   // answered Cancel
                      EXPECT_EQ(list.adsData->RecordCount(), 3);
                      // The cancelled question left the selection as it was, so this second press
                      // removes the same two rows, the first and the third.
                      list.btnDel->Click();
                      EXPECT_EQ(list.adsData->RecordCount(), 1);
                      list.BBtnOK->Click();
                    })
      .ExpectMessage("请确认是否删除所选的证券", "确认删除", 0x121, tk::IDCANCEL)
      .ExpectMessage("请确认是否删除所选的证券", "确认删除", 0x121, tk::IDOK);
  // Counts the rows that are left and not those deleted: 3 - 2 = 1.
  EXPECT_EQ(ShowPledgedBonds("1", document, true), 1);
  EXPECT_EQ(Rows(document), (std::vector<std::string>{"102 CNE000001AB2 国债一号 2"}));
}

TEST_F(PledgedBondsTest, CancellingDiscardsEveryChange) {
  const std::string original = Document({{101, "010107", "21国债07", 1000}});
  std::string document = original;
  ServerListsBonds();
  platform
      ->ExpectModal("TFrmBdZqList",
                    [](tk::TForm& form) {
                      auto& list = As<TFrmBdZqList>(form);
                      list.btnAdd->Click();
                      // One row has been added and one is deleted, so the dialog is back at one
                      // row, though both steps changed its working rows. The comparison with the
                      // original text below shows that neither reached the document.
                      list.btnDel->Click();
                      EXPECT_EQ(list.adsData->RecordCount(), 1);
                      list.BBtnCancel->Click();
                    })
      .ExpectModal("TFrmBdzqSet", Choose(1, "500"))
      .ExpectMessage("请确认是否删除所选的证券", "确认删除", 0x121, tk::IDOK);
  EXPECT_EQ(ShowPledgedBonds("1", document, true), -1);
  EXPECT_EQ(document, original);
}

TEST_F(PledgedBondsTest, ViewModeChangesNothing) {
  const std::string original =
      Document({{101, "010107", "21国债07", 1000}, {103, "010303", "03国债3", 50}});
  std::string document = original;
  platform->ExpectModal("TFrmBdZqList", [](tk::TForm& form) {
    auto& list = As<TFrmBdZqList>(form);
    // With OK hidden, the dialog is left through Cancel and gives -1.
    EXPECT_FALSE(list.BBtnOK->Visible());
    EXPECT_FALSE(list.btnAdd->Enabled());
    EXPECT_FALSE(list.btnAdd->Click());
    // The keys are tried besides the buttons, since Insert and Delete reach the grid directly and
    // a disabled button would not stop them.
    list.FramList->DBGridEh1->PressKey(tk::VK_INSERT);  // no entry dialog opens
    // In a list that may be changed these two clicks would select both rows. Here nothing can be
    // selected, and the edit and delete buttons stay disabled with it.
    ClickRow(list, 1);
    ClickRow(list, 2, tk::ssCtrl);
    EXPECT_EQ(list.FramList->SelectedCount(), 0);
    EXPECT_FALSE(list.btnEdit->Enabled());
    EXPECT_FALSE(list.btnDel->Enabled());
    list.FramList->DBGridEh1->PressKey(tk::VK_DELETE);
    EXPECT_EQ(list.adsData->RecordCount(), 2);
    list.BBtnCancel->Click();
  });
  EXPECT_EQ(ShowPledgedBonds("1", document, false), -1);
  EXPECT_EQ(document, original);
}

TEST_F(PledgedBondsTest, EntryNeedsASecurityAndAQuantity) {
  std::string document = Document({});
  ServerListsBonds();
  platform
      ->ExpectModal("TFrmBdZqList",
                    [](tk::TForm& form) {
                      auto& list = As<TFrmBdZqList>(form);
                      list.btnAdd->Click();
                      // An entry dialog that was cancelled adds no row, not even an empty one.
                      EXPECT_EQ(list.adsData->RecordCount(), 0);
                      list.BBtnCancel->Click();
                    })
      .ExpectModal("TFrmBdzqSet",
                   [](tk::TForm& form) {
                     auto& entry = As<TFrmBdzqSet>(form);
                     // Nothing is filled in yet. The security is checked first, so only its
                     // message comes and it gets the focus.
                     entry.BBtnOK->Click();
                     EXPECT_TRUE(entry.cbZqdm->Focused());
                     entry.cbZqdm->ChooseItem(0);
                     // A quantity of 0 counts as missing, so with the security chosen the second
                     // message is about the quantity.
                     entry.edtSL->TypeText("0");
                     entry.BBtnOK->Click();
                     EXPECT_TRUE(entry.edtSL->Focused());
                     // Neither press on OK closed the dialog, so the script has to cancel it.
                     EXPECT_EQ(entry.ModalResult(), tk::mrNone);
                     entry.BBtnCancel->Click();
                   })
      .ExpectMessage("请输入『回购质押证券』", "提示", 0x30)
      .ExpectMessage("请输入『质押证券数量』", "提示", 0x30);
  EXPECT_EQ(ShowPledgedBonds("1", document, true), -1);
}

TEST_F(PledgedBondsTest, FailedSecurityListLeavesNothingToChoose) {
  std::string document = Document({});
  // The failure is told before the entry dialog appears, and the dialog opens all the same with an
  // empty list, so the user can only cancel it.
  server().Expect("Stock_List_Zqzy2").Fail(-1, "交易市场不正确：9");
  platform
      ->ExpectModal("TFrmBdZqList",
                    [](tk::TForm& form) {
                      As<TFrmBdZqList>(form).btnAdd->Click();
                      As<TFrmBdZqList>(form).BBtnCancel->Click();
                    })
      .ExpectMessage("交易市场不正确：9", "获取证券列表", 0x30)
      .ExpectModal("TFrmBdzqSet",
                   [](tk::TForm& form) {
                     auto& entry = As<TFrmBdzqSet>(form);
                     EXPECT_EQ(entry.cbZqdm->Items().Count(), 0);
                     // A valid quantity, so the message that follows can only be about the
                     // security.
                     entry.edtSL->TypeText("10");
                     entry.BBtnOK->Click();
                     entry.BBtnCancel->Click();
                   })
      .ExpectMessage("请输入『回购质押证券』", "提示", 0x30);
  EXPECT_EQ(ShowPledgedBonds("9", document, true), -1);
}

TEST_F(PledgedBondsTest, ADocumentWithoutRowsetStartsAnEmptyList) {
  // There is no rowset to take fields from, so the dialog has to supply them itself; otherwise the
  // added bond would have nowhere to go and Rows could not read the result.
  std::string document;
  ServerListsBonds();
  platform
      ->ExpectModal("TFrmBdZqList",
                    [](tk::TForm& form) {
                      auto& list = As<TFrmBdZqList>(form);
                      EXPECT_EQ(list.adsData->RecordCount(), 0);
                      // With no row there is no selection, and changing needs exactly one selected
                      // row. Adding works without one.
                      EXPECT_FALSE(list.btnEdit->Enabled());
                      list.btnAdd->Click();
                      list.BBtnOK->Click();
                    })
      .ExpectModal("TFrmBdzqSet", Choose(0, "1,000"));
  EXPECT_EQ(ShowPledgedBonds("1", document, true), 1);
  // The quantity was typed as 1,000; the separator belongs to the display and is not stored.
  EXPECT_EQ(Rows(document), (std::vector<std::string>{"101 010107 21国债07 1000"}));
}

}  // namespace
}  // namespace kx::plugin::testing
