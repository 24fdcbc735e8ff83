#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/recordset.h"
#include "plugin/framework/kxComboBoxValueEn.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin {
namespace {

using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

std::vector<std::string> ItemsOf(const tk::TStrings& list) {
  return list.Items();
}

// A shown window holding one combo of type T, as a dialog would.
template <class T>
class ComboTest : public ::testing::Test {
 protected:
  ComboTest() : form(new tk::TForm(nullptr)) {
    form->SetBounds(0, 0, 400, 300);
    combo = new T(form.get());
    combo->SetParent(form.get());
    combo->SetBounds(10, 10, 150, 21);
    combo->OnChange = [this](tk::TObject*) { ++changes; };
    form->Show();
  }
  tk::testing::ScriptedPlatformScope platform;
  std::unique_ptr<tk::TForm> form;
  T* combo = nullptr;
  int changes = 0;
};

class CodedComboTest : public ComboTest<TkxComboBoxValueW> {
 protected:
  CodedComboTest() {
    combo->Items().SetDelimited("融资,融券,其他,融资2", ',');
    combo->Values().SetDelimited("1351,1353", ',');
  }
};

TEST_F(CodedComboTest, EntriesWithoutACodeStandForTheirLabel) {
  EXPECT_EQ(combo->DropDownCount(), 16);
  EXPECT_EQ(combo->GetValueAt(1), "1353");
  EXPECT_EQ(combo->GetValueAt(2), "其他");
  EXPECT_EQ(combo->GetValueAt(9), "");
  EXPECT_EQ(combo->GetValue(), "");
  combo->SetItemIndex(2);
  EXPECT_EQ(combo->GetValue(), "");  // beyond the end of Values
  combo->Values().Add("");
  EXPECT_EQ(combo->GetValueAt(2), "其他");
}

TEST_F(CodedComboTest, SettingACodeChoosesItsFirstEntryAndRaisesOnlyRealChanges) {
  combo->SetValue("1353");
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), "融券");
  EXPECT_EQ(changes, 1);
  combo->SetValue("1353");
  EXPECT_EQ(changes, 1);
  combo->SetValue("其他");  // a label stands for a missing code
  EXPECT_EQ(combo->ItemIndex(), 2);
  combo->SetValue("9999");
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->GetValue(), "");
  EXPECT_EQ(changes, 3);
  combo->SetValue("9999");
  EXPECT_EQ(changes, 3);
}

TEST_F(CodedComboTest, ChoiceFollowsTheCodesWhenValuesChange) {
  combo->SetValue("1353");
  changes = 0;
  combo->SetValues(tk::TStrings{"1351", "1353", "X"});
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(changes, 0);
  // The chosen entry loses its code: nothing is chosen any more.
  combo->SetValues(tk::TStrings{"1351"});
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(changes, 1);
}

TEST_F(CodedComboTest, ChoosingAnEntryOfARepeatedCodeChoosesItsFirstEntry) {
  combo->SetValues(tk::TStrings{"1351", "1353", "X", "1351"});
  EXPECT_TRUE(combo->ChooseItem(3));
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(combo->GetValue(), "1351");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(combo->ChooseItem(1));
  EXPECT_EQ(combo->GetValue(), "1353");
  EXPECT_EQ(changes, 2);
}

TEST_F(CodedComboTest, ClearEmptiesLabelsAndCodes) {
  combo->SetValue("1351");
  combo->Clear();
  EXPECT_EQ(combo->Items().Count(), 0);
  EXPECT_EQ(combo->Values().Count(), 0);
  EXPECT_EQ(combo->GetValue(), "");
}

TEST_F(CodedComboTest, ReadOnlyComboCannotBeChangedButItsTextCopied) {
  combo->SetValue("1353");
  EXPECT_EQ(combo->GetPropertyValue("ReadOnly"), Variant(false));
  ASSERT_TRUE(combo->SetPropertyValue("ReadOnly", Variant(true)));
  changes = 0;
  EXPECT_FALSE(combo->DropDown());
  EXPECT_FALSE(combo->ChooseItem(0));
  EXPECT_FALSE(combo->Click());
  EXPECT_FALSE(combo->DblClick());
  combo->SetFocus();
  combo->PressKey(tk::VK_DOWN);
  combo->PressKey(tk::VK_F4);
  combo->PressKey(tk::VK_DOWN, tk::ssAlt);
  combo->TypeText("融");
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->GetValue(), "1353");
  EXPECT_EQ(changes, 0);
  combo->PressKey('C', tk::ssCtrl);
  EXPECT_EQ(tk::Application().ClipboardText(), "融券");

  combo->SetReadOnly(false);
  EXPECT_TRUE(combo->ChooseItem(0));
  EXPECT_EQ(combo->GetValue(), "1351");
}

TEST_F(CodedComboTest, EditableComboFindsTheEntryByItsLabel) {
  combo->SetStyle(tk::csDropDown);
  combo->TypeText("融券");
  EXPECT_EQ(combo->GetValue(), "1353");
  combo->SetText("");
  EXPECT_EQ(combo->GetValue(), "");
  combo->SetText("无此项");
  EXPECT_EQ(combo->GetValue(), "");
}

TEST_F(CodedComboTest, OpenListIsAsWideAsTheWidestLabelWhenAsked) {
  combo->Items().Add("一个相当长的回购方向标签文字");
  ASSERT_TRUE(combo->DropDown());
  EXPECT_EQ(combo->DroppedWidth(), 150);
  combo->CloseUp();
  combo->SetDropDownAutoWidth(true);
  ASSERT_TRUE(combo->DropDown());
  EXPECT_EQ(combo->DroppedWidth(),
            tk::TextExtent(combo->Font(), "一个相当长的回购方向标签文字").X + 10);
  combo->CloseUp();
  combo->Items().SetDelimited("a,b", ',');
  combo->DropDown();
  EXPECT_EQ(combo->DroppedWidth(), 150);  // never narrower than the control
}

// --- the searching combo ----------------------------------------------------------------

// Candidates "C001".."C<n>" named "名称<i>"; every tenth is also named "特别".
std::shared_ptr<RecordSet> Candidates(int count) {
  auto rows = std::make_shared<RecordSet>();
  rows->AddField({"VC_CODE", FieldType::Text});
  rows->AddField({"VC_NAME", FieldType::Text});
  for (int i = 1; i <= count; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "C%03d", i);
    const std::string name = i % 10 == 0 ? "特别" : "名称" + std::to_string(i);
    rows->AddRow({Variant(std::string(code)), Variant(name)});
  }
  return rows;
}

class SearchComboTest : public ComboTest<TkxComboBoxValueEn> {
 protected:
  SearchComboTest() {
    combo->SetKeyField("VC_CODE");
    combo->SetDisplayFields({"VC_CODE", "VC_NAME"});
  }
  // Local candidates, filtered here.
  void Local(std::shared_ptr<RecordSet> rows) {
    combo->SetConnecttDBQuery(false);
    combo->SetCandidates(std::move(rows));
  }
  // Candidates from the "server": every query is logged and answered from `server`.
  void Connected() {
    combo->OnQuery = [this](const std::string& text, int mode) {
      queries.push_back(std::to_string(mode) + ":" + text);
      auto answer = std::make_shared<RecordSet>(server->Clone(false));
      const std::string field = mode == kLookUpCode ? "VC_CODE" : "VC_NAME";
      answer->DeleteRowsIf([&](int r) {
        const std::string value = answer->Value(r, field).AsText();
        return mode == kLookUpCode ? value != text : value.find(text) == std::string::npos;
      });
      return answer;
    };
  }
  std::shared_ptr<RecordSet> server = Candidates(30);
  std::vector<std::string> queries;
};

TEST_F(SearchComboTest, StartsEmptyAndConnected) {
  EXPECT_EQ(combo->Text(), "");
  EXPECT_TRUE(combo->ConnecttDBQuery());
  EXPECT_EQ(combo->ViewRecordCount(), 100);
  EXPECT_EQ(combo->GetPropertyValue("ViewRecordCount"), Variant(100));
  EXPECT_EQ(combo->Style(), tk::csDropDown);
}

TEST_F(SearchComboTest, LocalSearchListsAtMostViewRecordCountOfTheMatches) {
  Local(Candidates(2500));  // 250 of them are named 特别
  combo->TypeText("特别");
  EXPECT_TRUE(combo->DroppedDown());
  ASSERT_EQ(combo->Items().Count(), 100);
  EXPECT_EQ(combo->Items()[0], "C010 特别");
  EXPECT_EQ(combo->Values()[0], "C010");
  EXPECT_EQ(combo->Values()[99], "C1000");
  EXPECT_EQ(combo->Text(), "特别");
  EXPECT_EQ(combo->ItemIndex(), 0);  // the first match is offered
  EXPECT_EQ(combo->GetValue(), "");  // but not chosen yet
  EXPECT_EQ(combo->SelStart(), 2);
}

TEST_F(SearchComboTest, LocalFilterHasOneTermPerDisplayFieldAndGoesWithAnEmptyText) {
  combo->SetDisplayFields({"VC_CODE", "", "VC_NAME"});
  Local(Candidates(30));
  combo->TypeText("2");
  EXPECT_EQ(combo->CandidateFilter(), "(VC_CODE like '%2%') or (VC_NAME like '%2%')");
  // C002, C012, C020 (named 特别 but coded with a 2), C021..C029; names follow the codes.
  EXPECT_EQ(combo->Items().Count(), 12);
  combo->PressKey(tk::VK_BACK);
  EXPECT_EQ(combo->CandidateFilter(), "");
  EXPECT_EQ(combo->Items().Count(), 30);
  EXPECT_EQ(combo->Items()[0], "C001 名称1");
  EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(SearchComboTest, TypedQuotesAreIgnored) {
  Local(Candidates(30));
  combo->TypeText("C0'\"1");
  EXPECT_EQ(combo->Text(), "C01");
  EXPECT_EQ(combo->Items().Count(), 10);
}

TEST_F(SearchComboTest, PastedTextIsAlwaysALiteralToLookFor) {
  auto rows = Candidates(3);
  rows->AddRow({Variant("Q1"), Variant("利率5%档")});
  rows->AddRow({Variant("Q2"), Variant("利率50档")});
  rows->AddRow({Variant("Q3"), Variant("x' or VC_CODE like '%")});
  rows->AddRow({Variant("Q4"), Variant("[*]标记")});
  Local(rows);
  struct Case {
    const char* pasted;
    std::vector<std::string> codes;
  } cases[] = {
      {"5%", {"Q1"}},  {"' or '1'='1", {}}, {"x' or VC_CODE like '", {"Q3"}},
      {"[*]", {"Q4"}}, {"*", {"Q4"}},       {"[", {"Q4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    combo->SetText("");
    EXPECT_TRUE(combo->Paste(c.pasted));
    EXPECT_EQ(combo->Text(), c.pasted);
    EXPECT_EQ(ItemsOf(combo->Values()), c.codes);
  }
  EXPECT_EQ(platform->MessageCount(), 0);
}

TEST_F(SearchComboTest, ConnectedSearchAsksTheServerForTypedAndPastedTextButNotForCuts) {
  Connected();
  combo->TypeText("名称1");
  EXPECT_EQ(queries, (std::vector<std::string>{"0:名", "0:名称", "0:名称1"}));
  EXPECT_EQ(combo->Items().Count(), 10);  // 名称1, 名称11..名称19
  EXPECT_EQ(combo->CandidateFilter(), "");

  queries.clear();
  combo->SelectAll();
  combo->Paste("名称2");
  EXPECT_EQ(queries, (std::vector<std::string>{"0:名称2"}));
  EXPECT_EQ(combo->Items().Count(), 10);  // 名称2, 名称21..名称29

  queries.clear();
  combo->SetSelection(2, 1);
  combo->PressKey('X', tk::ssCtrl);
  EXPECT_EQ(combo->Text(), "名称");
  EXPECT_EQ(tk::Application().ClipboardText(), "2");
  EXPECT_TRUE(queries.empty());
  EXPECT_EQ(combo->Items().Count(), 10);  // the last answer, listed again for the new text
}

TEST_F(SearchComboTest, EnterOnTheOfferedEntryChoosesIt) {
  Local(Candidates(30));
  combo->TypeText("名称2");
  ASSERT_EQ(combo->ItemIndex(), 0);
  changes = 0;
  combo->PressKey(tk::VK_RETURN);
  EXPECT_EQ(combo->Text(), "C002 名称2");
  EXPECT_EQ(combo->GetValue(), "C002");
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(changes, 1);
}

TEST_F(SearchComboTest, SettingACodeLooksItUpAndAddsItFirst) {
  Local(Candidates(30));
  combo->SetValue("C001");  // nothing listed yet
  EXPECT_EQ(ItemsOf(combo->Items()), (std::vector<std::string>{"C001 名称1"}));
  EXPECT_EQ(combo->GetValue(), "C001");
  combo->SetText("");
  combo->TypeText("特别");  // C010, C020, C030
  combo->SetValue("C020");
  EXPECT_EQ(combo->Items().Count(), 3);
  EXPECT_EQ(combo->GetValue(), "C020");
  combo->SetValue("C005");  // outside the typed search, still a candidate
  EXPECT_EQ(combo->Items()[0], "C005 名称5");
  EXPECT_EQ(combo->GetValue(), "C005");
  combo->SetValue("ZZZ");
  EXPECT_EQ(combo->GetValue(), "");
  EXPECT_EQ(combo->Items().Count(), 4);
  combo->SetValue("");  // an empty code changes nothing
  EXPECT_EQ(combo->Items().Count(), 4);
}

TEST_F(SearchComboTest, LocalCodesNeedLoadedCandidates) {
  combo->SetConnecttDBQuery(false);
  combo->SetValue("C001");
  EXPECT_EQ(combo->Items().Count(), 0);
  combo->SetCandidates(std::make_shared<RecordSet>(Candidates(0)->Clone(false)));
  combo->SetValue("C001");
  EXPECT_EQ(combo->Items().Count(), 0);
}

TEST_F(SearchComboTest, ConnectedCodeLookUpAsksForThatCode) {
  Connected();
  combo->SetValue("C007");
  EXPECT_EQ(queries, (std::vector<std::string>{"1:C007"}));
  EXPECT_EQ(combo->Items()[0], "C007 名称7");
  EXPECT_EQ(combo->GetValue(), "C007");
}

TEST_F(SearchComboTest, ReopeningAfterAnEmptySearchListsTheFirstCandidatesAgain) {
  Local(Candidates(30));
  combo->TypeText("无");
  EXPECT_EQ(combo->Items().Count(), 0);
  combo->CloseUp();
  combo->SetText("");
  EXPECT_TRUE(combo->DropDown());
  EXPECT_EQ(combo->Items().Count(), 30);
  combo->CloseUp();
  // The mark is spent: the next opening of an empty list loads nothing.
  combo->Clear();
  combo->DropDown();
  EXPECT_EQ(combo->Items().Count(), 0);
}

}  // namespace
}  // namespace kx::plugin
