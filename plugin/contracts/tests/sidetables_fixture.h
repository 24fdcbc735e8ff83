#pragma once
// What the tests of a contract's side tables share: a scripted server and platform, the
// database date the default business date comes from, and reading what a list frame shows.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "data/datetime.h"
#include "data/recordset.h"
#include "host/testing/scripted_server.h"
#include "plugin/contracts/side_table_list.h"
#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/forms.h"
#include "toolkit/numedit.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin::testing {

using kx::data::DateTime;
using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

inline DateTime Day(int year, int month, int day) {
  return DateTime::FromYmd(year, month, day);
}

// The text a list frame's grid shows in a row (1-based) for a field.
inline std::string CellText(TBaseListFrame& frame, int recNo, const char* field) {
  tk::TColumnEh* column = frame.FindColumn(field, false);
  if (column == nullptr) return "<no column " + std::string(field) + ">";
  return frame.DBGridEh1->CellParams(recNo, column->Index()).Text;
}

// The navigation window's part in a delete: the selected rows (or, without multi-select, the
// current one) may all go.
inline void ProvideSelection(TBaseListFrame& frame) {
  frame.MultiSelectAction = [&frame](TBaseListFrame* sender, Variant& selects,
                                     const std::string& act) {
    EXPECT_EQ(sender, &frame);
    EXPECT_EQ(act, "delete");
    kx::data::VariantArray keys{Variant(0)};
    if (const kx::host::TVariantList* selected = frame.SelectedKeys())
      for (const Variant& key : selected->Items()) keys.push_back(key);
    else
      keys.push_back(frame.CurrentKey());
    keys[0] = Variant(static_cast<int>(keys.size()) - 1);
    selects = Variant(keys);
  };
}

// Turns multi-select on and Ctrl-clicks the rows (1-based) in the column of `field`.
inline void SelectRows(TBaseListFrame& frame, const std::vector<int>& recNos, const char* field) {
  frame.SetMultiSelect(true);
  frame.ClearSelection();
  for (int recNo : recNos)
    frame.DBGridEh1->ClickCell(recNo, frame.FindColumn(field, false)->Index(), tk::ssCtrl);
}

// A grid column as a list should show it; a width of 0 is not checked.
struct ExpectedColumn {
  const char* field;
  const char* title;
  int width;
  bool visible;
};

inline void ExpectColumns(TBaseListFrame& frame, std::initializer_list<ExpectedColumn> columns) {
  for (const ExpectedColumn& expected : columns) {
    SCOPED_TRACE(expected.field);
    tk::TColumnEh* column = frame.FindColumn(expected.field, false);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->Title().Caption(), expected.title);
    if (expected.width > 0) {
      EXPECT_EQ(column->Width(), expected.width);
    }
    EXPECT_EQ(column->Visible(), expected.visible);
  }
}

// What an amount field shows once the user has typed into it and moved on.
struct TypedAmount {
  const char* typed;
  double value;
  const char* shown;
};

inline void ExpectTypedAmounts(tk::TCurrencyEdit& edit, tk::TWinControl& elsewhere,
                               std::initializer_list<TypedAmount> cases) {
  for (const TypedAmount& c : cases) {
    SCOPED_TRACE(std::string(edit.Name()) + " typed " + c.typed);
    edit.SetFocus();
    edit.TypeText(c.typed);
    elsewhere.SetFocus();
    EXPECT_EQ(edit.Value(), c.value);
    EXPECT_EQ(edit.DisplayText(), c.shown);
  }
}

template <class Dialog>
Dialog& As(tk::TForm& form) {
  auto* dialog = dynamic_cast<Dialog*>(&form);
  if (dialog == nullptr) throw std::logic_error("unexpected dialog " + form.ClassName());
  return *dialog;
}

// The tool bar of a side-table list, left to right.
inline std::vector<std::string> ToolBarCaptions(tk::TForm& form) {
  auto& list = As<TSideTableListForm>(form);
  std::vector<std::string> captions;
  for (tk::TToolButton* button :
       {list.tbAdd, list.tbEdit, list.tbDel, list.tbRefresh, list.tbClose})
    captions.push_back(button->Caption());
  return captions;
}

// A side-table list opened read-only: add, edit and delete are refused by their buttons, menu
// entries and keys alike (an entry dialog or a question would fail the test); refresh and
// close work, and close ends the dialog.
inline void ExpectOnlyRefreshAndClose(tk::TForm& form) {
  auto& list = As<TSideTableListForm>(form);
  for (tk::TToolButton* button : {list.tbAdd, list.tbEdit, list.tbDel}) {
    SCOPED_TRACE(button->Name());
    EXPECT_FALSE(button->Enabled());
    EXPECT_FALSE(button->Click());
  }
  for (tk::TMenuItem* entry :
       {list.FramList->NacAdd, list.FramList->NacEdit, list.FramList->NacDel})
    EXPECT_FALSE(entry->Enabled());
  list.FramList->DBGridEh1->PressKey(tk::VK_INSERT);
  list.FramList->DBGridEh1->PressKey(tk::VK_DELETE);
  EXPECT_TRUE(list.tbRefresh->Click());
  EXPECT_TRUE(list.tbClose->Click());
}

class SideTableTest : public ::testing::Test {
 protected:
  SideTableTest() {
    // The default business date, when the host's library asks the server for it.
    RecordSet now;
    now.AddField({"d_now", FieldType::Date});
    now.AddRow({Variant(Day(2024, 3, 15))});
    server().Expect("Host_DatabaseDate").Rows(now).Always();
  }
  kx::host::testing::ScriptedServer& server() { return *session.server; }

  kx::host::testing::ScriptedSession session;
  tk::testing::ScriptedPlatformScope platform;
};

}  // namespace kx::plugin::testing
