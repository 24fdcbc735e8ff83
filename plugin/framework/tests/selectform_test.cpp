/*
 * Drives the TSelectForm condition dialog end to end on a list of six scripted rows, then checks
 * ConditionMet on bare texts. The fixture points the host's ini file into a temporary folder, sets
 * the rows and loads them into the frame. Find and Inspect queue a handler for the modal dialog
 * before Ctrl+F opens it, because that handler is what fills in and closes the form. Filtering
 * takes rows out of the loaded data, so a test refreshes the list to get all six back. Conditions
 * are remembered in the ini file, which does not exist until a test calls IniExists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/ini.h"
#include "host/testing/temp_folder.h"
#include "host/waitform.h"
#include "plugin/framework/BaseListFrame_Select.h"
#include "plugin/framework/tests/listframe_fixture.h"
#include "plugin/shell/kxPubUtils.h"

namespace kx::plugin::testing {
namespace {

using kx::data::DateTime;

// L_BH, contract number, direction, amount, start date.
std::shared_ptr<RecordSet> SelectRows() {
  auto rows = std::make_shared<RecordSet>();
  rows->AddField({"L_BH", FieldType::Integer});
  rows->AddField({"VC_XMBH", FieldType::Text});
  rows->AddField({"L_YWLB", FieldType::Text});
  rows->AddField({"EN_JE", FieldType::Decimal, 18, 2});
  rows->AddField({"D_SDATE", FieldType::Date});
  rows->AddField({"VC_BZ", FieldType::Text});
  rows->AddField({"L_CHECK", FieldType::Integer});
  // The last two values are the same in every row, so only the first five columns tell rows apart.
  auto add = [&](int bh, const char* number, const char* direction, Variant amount, Variant date) {
    rows->AddRow({Variant(bh), Variant(number), Variant(direction), std::move(amount),
                  std::move(date), Variant("备注"), Variant(0)});
  };
  // Amounts are given in cents at scale 2: 10001 is 100.01 and 9999 is 99.99, one cent either side
  // of the 100 that the amount conditions use.
  auto money = [](int cents) { return Variant(Decimal::FromMantissa(cents, 2)); };
  auto day = [](int y, int m, int d) { return Variant(DateTime::FromYmd(y, m, d)); };
  add(10, "HT2024001", "1351", money(10000), day(2024, 1, 1));
  // A time of day: date conditions look at the day alone.
  add(20, "HT2024002", "1353", money(10001), Variant(DateTime::FromYmdHms(2024, 1, 2, 15, 0, 0)));
  // Has 001 in the middle of the number, where row 10 has it at the end and row 40 just before the
  // last digit.
  add(30, "HT2001005", "1351", money(25000), day(2024, 1, 3));
  add(40, "XY0010", "1353", money(9999), day(2023, 12, 31));
  // No amount and no date: such a row fails greater, less and equal alike.
  add(50, "HT2024010", "1351", Variant(), Variant());
  // 351 is part of the code 1351 but has no label of its own. The row therefore fails every stated
  // condition on the direction, even "not equal to 融资", and passes only when the operator is
  // blank.
  add(60, "HT2024060", "351", money(10000), day(2024, 2, 1));
  return rows;
}

// One row of the dialog. The value is text for every kind of field; a date is written as
// 2024-01-02. A blank op chooses the blank operator.
struct Condition {
  const char* field;  // column title
  const char* op;     // operator label
  std::string value;
};

class SelectFormTest : public ListFrameTest {
 protected:
  // The previous ini name is read in the initializer list, before the body redirects it, so that
  // the destructor can put it back.
  SelectFormTest() : previous_ini_(kx::host::IniFilename()) {
    // VC_BZ is hidden, L_CHECK is a checkbox column and VC_GONE has no field in the rows: three
    // columns the dialog must not offer. The date column gets the title by which the conditions
    // choose it.
    frame->ApplyColumnSpec(frame->FindColumn("D_SDATE", true), "width=90;title=开始日期");
    frame->FindColumn("VC_BZ", true)->SetVisible(false);
    frame->FindColumn("L_CHECK", true)->SetCheckboxes(true);
    frame->FindColumn("VC_GONE", true);
    kx::host::SetIniFilename(ini_path_);
    RecordSet now;
    now.AddField({"d_now", FieldType::Date});
    now.AddRow({Variant(DateTime::FromYmdHms(2024, 6, 28, 9, 30, 0))});
    session.server->Expect("Host_DatabaseDate").Rows(now).Always();
    // The rows must be in place before the refresh, which loads them into the frame.
    rows = SelectRows();
    frame->RefreshList();
  }
  ~SelectFormTest() override {
    // The hook outlives a test, and the one set by the wait window test refers to a local vector,
    // so it has to be cleared here.
    kx::host::SetWaitFormHook(nullptr);
    kx::host::SetIniFilename(previous_ini_);
  }

  // The host's ini file is there, as on an installed host.
  void IniExists() { folder_.Write("kxhost.ini", "[SysInfo]\nAccountDateStep=0\n"); }
  std::string Ini(const std::string& key) const {
    return kx::host::ReadIniString(ini_path_, TSelectForm::kIniSection, key, "<none>");
  }

  // Types a condition's value into the editor its field shows.
  static void EnterValue(const TSelectForm::Row& row, const std::string& value) {
    // The visible editor depends on the field, so the field must be chosen first. Selecting all
    // the text makes the typing replace a restored value instead of adding to it.
    if (row.Edit->Visible()) {
      row.Edit->SetFocus();
      row.Edit->SelectAll();
      row.Edit->TypeText(value);
    } else if (row.cEdit->Visible()) {
      row.cEdit->SetFocus();
      row.cEdit->SelectAll();
      row.cEdit->TypeText(value);
    } else {
      ASSERT_TRUE(row.dEdit->Visible());
      // The parsed date is dereferenced unchecked, so a date condition must carry a valid ISO
      // date.
      ASSERT_TRUE(row.dEdit->SetDateByUser(*DateTime::ParseIsoDate(value)));
    }
  }
  // Opens the dialog with the find shortcut and states the conditions, one row each.
  void Find(const std::vector<Condition>& conditions, bool ok = true) {
    // The handler runs while PressKey below is still on the stack, which is why it can capture the
    // arguments by reference.
    platform->ExpectModal("TSelectForm", [&](tk::TForm& form) {
      auto& dialog = static_cast<TSelectForm&>(form);
      for (size_t i = 0; i < conditions.size(); ++i) {
        // Rows already shown are overwritten in order, and a new one is added only when they run
        // out. With three restored rows and one condition, the second and third keep what was
        // restored.
        if (i >= static_cast<size_t>(dialog.ShownRows())) dialog.ToolButton1->Click();
        const TSelectForm::Row& row = dialog.Rows(static_cast<int>(i));
        // The field comes before the operator, because choosing a field refills the operator list
        // and sets it to 等于.
        ASSERT_TRUE(row.zd->ChooseText(conditions[i].field)) << conditions[i].field;
        ASSERT_TRUE(row.tj->ChooseText(conditions[i].op)) << conditions[i].op;
        EnterValue(row, conditions[i].value);
      }
      (ok ? dialog.BBtnOK : dialog.BBtnCancel)->Click();
    });
    frame->DBGridEh1->PressKey('F', tk::ssCtrl);
    platform->Verify();
  }
  // Opens the dialog and hands it to `look` before cancelling.
  void Inspect(const std::function<void(TSelectForm&)>& look) {
    platform->ExpectModal("TSelectForm", [&](tk::TForm& form) {
      auto& dialog = static_cast<TSelectForm&>(form);
      look(dialog);
      // `look` may have closed the dialog itself with OK. Cancel also runs after an assertion in
      // `look` has failed, since that returns from `look` alone, and so the modal dialog still
      // ends.
      if (form.ModalResult() == tk::mrNone) dialog.BBtnCancel->Click();
    });
    frame->DBGridEh1->PressKey('F', tk::ssCtrl);
    platform->Verify();
  }
  // The L_BH keys of the rows left, in list order.
  std::vector<std::int64_t> Keys() const {
    std::vector<std::int64_t> keys;
    for (int p = 0; p < data->RecordCount(); ++p) keys.push_back(frame->KeyAt(p).AsInt());
    return keys;
  }

 private:
  kx::host::testing::TempFolder folder_;
  std::string ini_path_ = folder_.File("kxhost.ini");
  std::string previous_ini_;
};

// Each case states its conditions on the full list and names the keys that stay. Row 20, dated
// 2024-01-02 15:00, shows the day rule: "after 2024-01-02" drops it and "equal to 2024-01-02"
// keeps it. The direction is matched by its label, not by the stored code.
TEST_F(SelectFormTest, RowsThatFailAConditionAreRemoved) {
  struct Case {
    const char* name;
    std::vector<Condition> conditions;
    std::vector<std::int64_t> kept;
  } cases[] = {
      {"contains 001", {{"合同编号", "包含", "001"}}, {10, 30, 40}},
      {"begins with", {{"合同编号", "开头是", "HT2024"}}, {10, 20, 50, 60}},
      {"ends with", {{"合同编号", "结尾是", "010"}}, {40, 50}},
      {"does not contain", {{"合同编号", "不包含", "2024"}}, {30, 40}},
      {"equal text is exact", {{"合同编号", "等于", "ht2024001"}}, {}},
      {"amount above 100 drops 100, less and no amount", {{"金额", "大于", "100"}}, {20, 30}},
      {"amount below 100", {{"金额", "小于", "100"}}, {40}},
      {"amount equal to 100 by value", {{"金额", "等于", "100"}}, {10, 60}},
      {"date after, hyphens removed", {{"开始日期", "大于", "2024-01-02"}}, {30, 60}},
      {"date equal, whatever the time of day", {{"开始日期", "等于", "2024-01-02"}}, {20}},
      {"coded column by label", {{"回购方向", "等于", "融资"}}, {10, 30, 50}},
      {"coded column, other labels", {{"回购方向", "不等于", "融资"}}, {20, 40}},
      {"coded column, part of a label", {{"回购方向", "包含", "融"}}, {10, 20, 30, 40, 50}},
      {"every condition must hold",
       {{"合同编号", "包含", "001"}, {"回购方向", "等于", "融资"}},
       {10, 30}},
      {"no operator keeps every row", {{"合同编号", "", "x"}}, {10, 20, 30, 40, 50, 60}},
      {"no operator on a coded column too", {{"回购方向", "", "融资"}}, {10, 20, 30, 40, 50, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings back the rows the previous case removed. Moving to the last row then makes the RecNo
    // check below meaningful, as the cursor does not start on row 1.
    frame->RefreshList();
    data->Last();
    Find(c.conditions);
    EXPECT_EQ(Keys(), c.kept);
    EXPECT_EQ(frame->DBGridEh1->RowCount(), static_cast<int>(c.kept.size()));
    if (!c.kept.empty()) {
      EXPECT_EQ(data->RecNo(), 1);  // the pass ends on the first row
    }
  }
}

// The cancelled search states the same condition that left two rows before, so six rows show that
// only OK filters.
TEST_F(SelectFormTest, RefreshBringsEveryRowBackAndCancelFiltersNothing) {
  Find({{"回购方向", "等于", "融券"}});
  EXPECT_EQ(Keys(), (std::vector<std::int64_t>{20, 40}));
  frame->acRefresh->Execute();
  EXPECT_EQ(Keys().size(), 6u);
  Find({{"回购方向", "等于", "融券"}}, false);
  EXPECT_EQ(Keys().size(), 6u);
}

TEST_F(SelectFormTest, FilteringRunsBehindTheWaitWindow) {
  std::vector<std::pair<std::string, bool>> seen;
  // Records each text with its showing flag. The expected order is the working text, the success
  // text, then a blank text as the window is hidden.
  kx::host::SetWaitFormHook(
      [&](const std::string& text, bool showing) { seen.emplace_back(text, showing); });
  Find({{"合同编号", "包含", "001"}});
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::string, bool>>{
                {"正在努力为您筛选数据，请稍候...", true}, {"筛选数据成功", true}, {"", false}}));
  // The pass must leave the data set's controls enabled again, or the grid would stop following
  // the data.
  EXPECT_FALSE(data->ControlsDisabled());
}

TEST_F(SelectFormTest, OffersVisibleColumnsOfTheDataSetWithTheirKinds) {
  Inspect([](TSelectForm& dialog) {
    std::vector<std::string> offered;
    for (const TSelectColumn& c : dialog.OfferedColumns())
      offered.push_back(c.field + ":" + SelectFieldKindName(c.kind));
    // Integer and decimal fields both count as numbers, while the coded direction is a string
    // because it is compared by label.
    EXPECT_EQ(offered, (std::vector<std::string>{"L_BH:number", "VC_XMBH:string", "L_YWLB:string",
                                                 "EN_JE:number", "D_SDATE:date"}));
    // Row 9 is not shown yet, but its field list is already filled, with column titles instead of
    // field names.
    EXPECT_EQ(dialog.Rows(9).zd->Items().Items(),
              (std::vector<std::string>{"序号BH", "合同编号", "回购方向", "金额", "开始日期"}));
    EXPECT_EQ(dialog.Caption(), "筛选条件设置");
    EXPECT_FALSE(dialog.PanelHead->Visible());
  });
}

TEST_F(SelectFormTest, ChoosingAFieldShowsItsEditorAndOperators) {
  // Read here and again at the check below, either value being accepted, so a change of day in
  // between does not fail the test.
  const DateTime before = DefaultBusinessDate();
  Inspect([&](TSelectForm& dialog) {
    const TSelectForm::Row& row = dialog.Rows(0);
    EXPECT_TRUE(row.Edit->Visible());
    // Before a field is chosen the operator is 99, which lets every row pass.
    EXPECT_EQ(row.tj->GetValue(), "99");
    struct Case {
      const char* field;
      tk::TWinControl* editor;
      std::vector<std::string> operators;
    } cases[] = {
        {"金额", row.cEdit, {"", "等于", "不等于", "大于", "小于"}},
        {"合同编号", row.Edit, {"", "等于", "不等于", "开头是", "结尾是", "包含", "不包含"}},
        {"回购方向", row.Edit, {"", "等于", "不等于", "开头是", "结尾是", "包含", "不包含"}},
        {"开始日期", row.dEdit, {"", "等于", "不等于", "大于", "小于"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.field);
      ASSERT_TRUE(row.zd->ChooseText(c.field));
      EXPECT_EQ(row.tj->Items().Items(), c.operators);
      EXPECT_EQ(row.tj->Text(), "等于");
      for (tk::TWinControl* editor : std::vector<tk::TWinControl*>{row.Edit, row.cEdit, row.dEdit})
        EXPECT_EQ(editor->Visible(), editor == c.editor) << editor->Name();
    }
    // These checks rely on the date field being the last case, which leaves the date editor on
    // show.
    EXPECT_TRUE(row.dEdit->ShowCheckbox());
    EXPECT_TRUE(row.dEdit->Checked());
    const DateTime shown = row.dEdit->Date();
    EXPECT_TRUE(shown == before || shown == DefaultBusinessDate()) << shown.ToIsoDate();
  });
}

// A row adds 30 to the height and moves the top up by 15, so the dialog stays centred where it
// was. At ten rows the height is 150 + 270 = 420 and the top is 135 higher.
TEST_F(SelectFormTest, EachAddedRowGrowsTheDialogUpToTen) {
  Inspect([](TSelectForm& dialog) {
    EXPECT_EQ(dialog.Height(), 150);
    EXPECT_EQ(dialog.ShownRows(), 1);
    EXPECT_FALSE(dialog.Rows(1).zd->Visible());
    const int top = dialog.Top();
    for (int shown = 2; shown <= 10; ++shown) {
      EXPECT_TRUE(dialog.ToolButton1->Click());
      EXPECT_EQ(dialog.ShownRows(), shown);
      EXPECT_TRUE(dialog.Rows(shown - 1).zd->Visible());
      EXPECT_TRUE(dialog.Rows(shown - 1).Edit->Visible());
    }
    EXPECT_EQ(dialog.Height(), 150 + 9 * 30);
    EXPECT_EQ(dialog.Top(), top - 9 * 15);
    EXPECT_FALSE(dialog.ToolButton1->Enabled());
    // A click on the disabled button reports false and adds no row.
    EXPECT_FALSE(dialog.ToolButton1->Click());
    EXPECT_EQ(dialog.ShownRows(), 10);
  });
}

TEST_F(SelectFormTest, ConditionsComeBackWhenTheIniFileExists) {
  IniExists();
  // The number condition leaves 10, 30 and 40. Of these only row 30, with 250.00, is above 100.5,
  // and its date 2024-01-03 is before 2024-01-04.
  Find(
      {{"合同编号", "包含", "001"}, {"金额", "大于", "100.5"}, {"开始日期", "小于", "2024-01-04"}});
  EXPECT_EQ(Keys(), (std::vector<std::int64_t>{30}));
  EXPECT_EQ(Ini("iCount"), "3");
  // Keys in the ini file count from 1, whereas the dialog's rows count from 0. The field is saved
  // by name and the operator by code, 4 being 包含.
  EXPECT_EQ(Ini("FieldName1"), "VC_XMBH");
  EXPECT_EQ(Ini("FieldTJ1"), "4");
  EXPECT_EQ(Ini("FieldValue1"), "001");
  EXPECT_EQ(Ini("FieldValue2"), "100.5");
  EXPECT_EQ(Ini("FieldValue3"), "2024-01-04");

  frame->RefreshList();
  Inspect([](TSelectForm& dialog) {
    ASSERT_EQ(dialog.ShownRows(), 3);
    EXPECT_EQ(dialog.Height(), 150 + 2 * 30);
    EXPECT_EQ(dialog.Rows(0).zd->GetValue(), "VC_XMBH");
    EXPECT_EQ(dialog.Rows(0).tj->GetValue(), "4");
    EXPECT_EQ(dialog.Rows(0).Edit->Text(), "001");
    EXPECT_EQ(dialog.Rows(1).tj->Text(), "大于");
    EXPECT_DOUBLE_EQ(dialog.Rows(1).cEdit->Value(), 100.5);
    EXPECT_TRUE(dialog.Rows(1).cEdit->Visible());
    EXPECT_EQ(dialog.Rows(2).dEdit->Date(), DateTime::FromYmd(2024, 1, 4));
    EXPECT_TRUE(dialog.Rows(2).dEdit->Checked());
    // OK at once filters by the restored conditions.
    dialog.BBtnOK->Click();
  });
  EXPECT_EQ(Keys(), (std::vector<std::int64_t>{30}));
  // Changing the first condition keeps the restored others in force.
  frame->RefreshList();
  Find({{"合同编号", "开头是", "HT"}});
  EXPECT_EQ(Keys(), (std::vector<std::int64_t>{30}));
  frame->RefreshList();
  // Row 40 is the only one beginning with XY, and its 99.99 fails the restored condition on the
  // amount, so nothing is left.
  Find({{"合同编号", "开头是", "XY"}});
  EXPECT_EQ(Keys(), (std::vector<std::int64_t>{}));
}

TEST_F(SelectFormTest, RestoreSkipsUnknownFieldsAndMendsUnreadableValues) {
  IniExists();
  kx::host::IniFile ini = kx::host::IniFile::Load(kx::host::IniFilename());
  // Entry 1 names an unknown field and is dropped, so the other three move up to rows 0 to 2.
  // Entry 2 has an unreadable number, which becomes 0. Entry 3 has no operator, which becomes 0
  // (等于), and an impossible date, which becomes the default business date. Entry 4 finds its field
  // despite the lower case, has its unknown operator 42 replaced by 0, and keeps the spaces in its
  // value.
  const std::vector<std::pair<std::string, std::string>> saved = {
      {"iCount", "4"},           {"FieldName1", "VC_NOSUCH"},
      {"FieldValue1", "x"},      {"FieldName2", "EN_JE"},
      {"FieldTJ2", "6"},         {"FieldValue2", "abc"},
      {"FieldName3", "D_SDATE"}, {"FieldValue3", "2024-13-45"},
      {"FieldName4", "vc_xmbh"}, {"FieldTJ4", "42"},
      {"FieldValue4", "  HT "},
  };
  for (const auto& [key, value] : saved) ini.Set(TSelectForm::kIniSection, key, value);
  ASSERT_TRUE(ini.Save(kx::host::IniFilename()));
  const DateTime before = DefaultBusinessDate();
  Inspect([&](TSelectForm& dialog) {
    ASSERT_EQ(dialog.ShownRows(), 3);
    EXPECT_EQ(dialog.Rows(0).zd->GetValue(), "EN_JE");
    EXPECT_EQ(dialog.Rows(0).tj->GetValue(), "6");
    EXPECT_EQ(dialog.Rows(0).cEdit->Value(), 0);
    EXPECT_EQ(dialog.Rows(1).tj->GetValue(), "0");
    const DateTime shown = dialog.Rows(1).dEdit->Date();
    EXPECT_TRUE(shown == before || shown == DefaultBusinessDate()) << shown.ToIsoDate();
    EXPECT_EQ(dialog.Rows(2).zd->GetValue(), "VC_XMBH");
    EXPECT_EQ(dialog.Rows(2).tj->GetValue(), "0");
    EXPECT_EQ(dialog.Rows(2).Edit->Text(), "  HT ");
  });
}

// Remembering depends on the file being there already: OK filters the list but does not create it.
TEST_F(SelectFormTest, NothingIsRememberedWithoutAnIniFile) {
  Find({{"合同编号", "包含", "001"}});
  EXPECT_FALSE(std::filesystem::exists(kx::host::IniFilename()));
  frame->RefreshList();
  Inspect([](TSelectForm& dialog) {
    EXPECT_EQ(dialog.ShownRows(), 1);
    EXPECT_EQ(dialog.Rows(0).zd->GetValue(), "");
  });
}

TEST_F(SelectFormTest, CancelLeavesTheRememberedConditionsAlone) {
  IniExists();
  Find({{"合同编号", "包含", "001"}}, false);
  // Conditions are saved on OK alone, so even the count is missing after a cancel.
  EXPECT_EQ(Ini("iCount"), "<none>");
}

TEST_F(SelectFormTest, AnEmptyListOpensNoDialog) {
  // The record set is emptied before the refresh, so that the frame loads a list without rows.
  rows = SelectRows();
  rows->Clear();
  frame->RefreshList();
  ExecuteFind(*frame);  // the scripted platform fails the test if a dialog opens
  EXPECT_EQ(platform->Log(), std::vector<std::string>{});
}

// Operator codes: 0 equal, 1 not equal, 2 begins with, 3 ends with, 4 contains, 5 does not
// contain, 6 greater, 7 less; 99 and blank are met by anything. Codes 6 and 7 compare as numbers
// even without the `numbers` flag, so -3 is less than 1e1, and a cell that is blank or not a
// number fails them. The flag matters for equality: 100.00 equals 100 only when it is set, and
// texts that are not numbers are then still compared as texts.
TEST(ConditionTest, OperatorsOnTexts) {
  struct Case {
    const char* op;
    const char* cell;
    const char* value;
    bool numbers;
    bool met;
  } cases[] = {
      {"0", "abc", "abc", false, true},      {"0", "abc", "ABC", false, false},
      {"1", "abc", "ab", false, true},       {"2", "abc", "ab", false, true},
      {"3", "abc", "bc", false, true},       {"3", "abc", "ab", false, false},
      {"4", "abc", "b", false, true},        {"5", "abc", "b", false, false},
      {"6", "100.5", "100", false, true},    {"6", "100", "100", false, false},
      {"6", "abc", "1", false, false},       {"7", "", "1", false, false},
      {"7", "-3", "1e1", false, true},       {"0", "100.00", "100", false, false},
      {"0", "100.00", "100", true, true},    {"1", "100.00", "100", true, false},
      {"0", "x", "x", true, true},           {"99", "anything", "else", false, true},
      {"", "anything", "else", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.cell + " " + c.value);
    EXPECT_EQ(ConditionMet(c.op, c.cell, c.value, c.numbers), c.met);
  }
}

}  // namespace
}  // namespace kx::plugin::testing
