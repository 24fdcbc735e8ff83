#pragma once
// A list frame in a shown form over a small contract-like list, as a list screen sets one up:
// columns by specification, a key field, and a refresh handler that loads what the "server"
// holds now (`rows`, which a test changes between refreshes).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/recordset.h"
#include "host/testing/scripted_server.h"
#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin::testing {

using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Rows numbered 1..n: L_BH = 10 * i, VC_XMBH "HT<i>" (two digits), L_YWLB alternating
// "1351"/"1353", EN_JE = i * 100.5.
inline std::shared_ptr<RecordSet> ContractRows(int count) {
  auto rows = std::make_shared<RecordSet>();
  rows->AddField({"L_BH", FieldType::Integer});
  rows->AddField({"VC_XMBH", FieldType::Text});
  rows->AddField({"L_YWLB", FieldType::Text});
  rows->AddField({"EN_JE", FieldType::Decimal, 18, 2});
  for (int i = 1; i <= count; ++i) {
    const std::string number = (i < 10 ? "HT0" : "HT") + std::to_string(i);
    rows->AddRow({Variant(10 * i), Variant(number), Variant(i % 2 ? "1351" : "1353"),
                  Variant(Decimal::FromMantissa(i * 10050, 2))});
  }
  return rows;
}

class ListFrameTest : public ::testing::Test {
 protected:
  // Column indexes in the grid as set up below.
  static constexpr int kBh = 0, kXmbh = 1, kYwlb = 2, kJe = 3;

  ListFrameTest() : form(new tk::TForm(nullptr)) {
    form->SetBounds(0, 0, 900, 700);
    frame = new TBaseListFrame(form.get());
    frame->SetParent(form.get());
    frame->SetAlign(tk::alClient);
    data = new tk::TADODataSet(frame);
    frame->dsData->SetDataSet(data);
    frame->ApplyColumnSpec(frame->FindColumn("L_BH", true), "width=60;title=序号BH");
    frame->ApplyColumnSpec(frame->FindColumn("VC_XMBH", true), "width=120;title=合同编号");
    tk::TColumnEh* direction = frame->FindColumn("L_YWLB", true);
    frame->ApplyColumnSpec(direction, "width=60;title=回购方向;align=center");
    direction->KeyList().SetDelimited("1351,1353", ',');
    direction->PickList().SetDelimited("融资,融券", ',');
    frame->ApplyColumnSpec(frame->FindColumn("EN_JE", true), "width=100;title=金额;align=right");
    frame->SetLookField("L_BH");
    frame->OnRefresh = [this](tk::TDataSet*& ds) {
      ++refreshes;
      if (fail_next_refresh) {
        fail_next_refresh = false;
        throw std::runtime_error("服务器不可用");
      }
      data->SetRecordset(std::make_shared<RecordSet>(rows->Clone(false)));
      ds = data;
    };
    form->Show();
  }

  ~ListFrameTest() override { form.reset(); }

  // Queries the current rows, as the owner does when it shows the frame.
  void Load(int count) {
    rows = ContractRows(count);
    frame->RefreshList();
  }
  int CurrentRow() const { return data->RecNo(); }
  // L_BH of the current row.
  std::int64_t CurrentBh() const { return frame->CurrentKey().AsInt(-1); }
  // Removes the row with this L_BH from what the server holds.
  void ServerDeletes(std::int64_t bh) {
    rows->DeleteRowsIf([&](int r) { return rows->Value(r, "L_BH").AsInt() == bh; });
  }
  // The L_BH values of the selection, in selection order.
  std::vector<std::int64_t> Selected() const {
    std::vector<std::int64_t> keys;
    if (const kx::host::TVariantList* list = frame->SelectedKeys())
      for (const Variant& key : list->Items()) keys.push_back(key.AsInt());
    return keys;
  }
  // Clicks the contract-number cell of a row, with modifier keys.
  bool Click(int recNo, tk::TShiftState shift = 0) {
    return frame->DBGridEh1->ClickCell(recNo, frame->FindColumn("VC_XMBH", false)->Index(), shift);
  }

  // The host's user list, as the verification columns fill their code and label lists.
  void ServerHasUsers() {
    RecordSet users;
    users.AddField({"vc_code", FieldType::Text});
    users.AddField({"vc_name", FieldType::Text});
    users.AddRow({Variant("zs"), Variant("张三")});
    users.AddRow({Variant("ls"), Variant("李四")});
    session.server->Expect("Host_Dictionary").Attr("Name", "用户列表").Rows(users).Always();
  }

  kx::host::testing::ScriptedSession session;
  tk::testing::ScriptedPlatformScope platform;
  std::unique_ptr<tk::TForm> form;
  TBaseListFrame* frame = nullptr;
  tk::TADODataSet* data = nullptr;
  std::shared_ptr<RecordSet> rows = ContractRows(0);
  int refreshes = 0;
  bool fail_next_refresh = false;
};

}  // namespace kx::plugin::testing
