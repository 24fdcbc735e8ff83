#pragma once
// The back office of the contract screens' tests, taught the flow methods: the flow list
// queries, the stored flows "View_ZQZYHG_HgLS" answers, the contracts of each account set, a
// contract's direction, market and term, and the saves, which answer a new flow number.
// Tests assert the documents that were sent and the boxes that were shown, as there.
#include <map>
#include <string>
#include <vector>

#include "plugin/contracts/tests/contract_fixture.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls_Edit.h"

namespace kx::plugin::testing {

// One flow as "View_ZQZYHG_HgLS" gives it; tests change what they need.
struct StoredFlow {
  int l_lsbh = 345;
  int l_bh = 12;
  int l_ztbh = 1001;
  int l_sclb = 2;
  int l_ywlb = 1351;
  std::string vc_type = "ZJ";
  Variant d_date = Day(2024, 3, 13);
  double en_bjbd = 5000, en_fy = 3, en_yj = 2, en_lxbd = 40;
  std::string vc_bfzh = "62002";
  Variant d_jxrq;
  Variant l_jxff;

  // The flow's record; without its row, the answer for a flow that is gone.
  RecordSet Rows(bool withRow = true) const {
    std::vector<std::vector<Variant>> rows;
    if (withRow)
      rows.push_back({l_ztbh, d_date, l_sclb, l_ywlb, vc_type, l_bh, en_bjbd, vc_bfzh, en_fy, en_yj,
                      d_jxrq, en_lxbd, l_jxff});
    return Table({{"l_ztbh", FieldType::Integer},
                  {"d_date", FieldType::Date},
                  {"l_sclb", FieldType::Integer},
                  {"l_ywlb", FieldType::Integer},
                  {"vc_type", FieldType::Text},
                  {"l_bh", FieldType::Integer},
                  {"en_bjbd", FieldType::Decimal, 18, 2},
                  {"vc_bfzh", FieldType::Text},
                  {"en_fy", FieldType::Decimal, 18, 2},
                  {"en_yj", FieldType::Decimal, 18, 2},
                  {"d_jxrq", FieldType::Date},
                  {"en_lxbd", FieldType::Decimal, 18, 2},
                  {"L_JXFF", FieldType::Integer}},
                 rows);
  }
};

// A contract the flow editor offers: "Get_Htbhlist" lists it under its account set,
// "kxTradeMng_ZQZYHG_GetXMXX" gives its direction and market.
struct OfferedContract {
  int l_bh;
  int l_ztbh;
  std::string vc_xmbh;
  DateTime d_sdate;
  int l_ywlb;
  int l_sclb;
  int days = 30;  // the term "kxTradMng_ZQZYHG_GetZQZYHGLSJXTS" answers
};

// The flow list's rows: one flow per (contract, flow number), with every list column.
struct ListedFlow {
  int l_bh;
  int l_lsbh;
  std::string vc_type = "ZJ";
};

inline RecordSet FlowListRows(const std::vector<ListedFlow>& flows) {
  std::vector<std::vector<Variant>> rows;
  for (const ListedFlow& f : flows)
    rows.push_back({f.l_bh, f.l_lsbh, 1001, 1353, f.vc_type, "HT" + std::to_string(f.l_bh),
                    Day(2024, 3, 15), 1234567.8, -12.5, 3.0, 0.0, "62001", 2, "zs"});
  return Table({{"L_BH", FieldType::Integer},
                {"L_LSBH", FieldType::Integer},
                {"L_ZTBH", FieldType::Integer},
                {"L_YWLB", FieldType::Integer},
                {"VC_TYPE", FieldType::Text},
                {"vc_xmbh", FieldType::Text},
                {"d_date", FieldType::Date},
                {"en_bjbd", FieldType::Decimal, 18, 2},
                {"en_lxbd", FieldType::Decimal, 18, 2},
                {"en_fy", FieldType::Decimal, 18, 2},
                {"en_yj", FieldType::Decimal, 18, 2},
                {"vc_bfzh", FieldType::Text},
                {"L_CLBZ", FieldType::Integer},
                {"vc_llr", FieldType::Text}},
               rows);
}

class FlowOffice : public BackOffice {
 public:
  FlowOffice() { InstallFlowDefaults(); }

  void StoreFlow(const StoredFlow& flow) { flows_[flow.l_lsbh] = flow; }
  // Offers a contract, in place of one of the same number.
  void Offer(const OfferedContract& contract) {
    for (OfferedContract& c : offered_)
      if (c.l_bh == contract.l_bh) {
        c = contract;
        return;
      }
    offered_.push_back(contract);
  }
  void ListFlows(const std::vector<ListedFlow>& flows) {
    Answer("GetTrade_ZQZYHgls_List", FlowListRows(flows));
    Answer("GetTrade_ZQZYHgls_List_GJCX", FlowListRows(flows));
  }

 private:
  const OfferedContract* Offered(const ParamDoc& doc, const char* name) const {
    const int number = static_cast<int>(doc.GetInt(name).value_or(0));
    for (const OfferedContract& c : offered_)
      if (c.l_bh == number) return &c;
    return nullptr;
  }

  void InstallFlowDefaults() {
    ListFlows({{12, 345}, {12, 346}, {20, 400}});
    On("Del_ZQZYHG_HgLS", [](const ParamDoc&) { return kx::data::Answer{0, {}, {}}; });
    On("View_ZQZYHG_HgLS", [this](const ParamDoc& doc) {
      const auto found = flows_.find(static_cast<int>(doc.GetInt("ItemID").value_or(0)));
      if (found == flows_.end()) return kx::data::Answer{-1, {}, "该回购流水不存在"};
      return kx::data::Answer{0, kx::data::WriteRowset(found->second.Rows()), {}};
    });
    Offer({12, 1001, "HT12", Day(2024, 3, 4), 1351, 2});
    Offer({20, 1001, "HT20", Day(2024, 3, 8), 1353, 1});
    On("Get_Htbhlist", [this](const ParamDoc& doc) {
      std::vector<std::vector<Variant>> rows;
      for (const OfferedContract& c : offered_)
        if (std::to_string(c.l_ztbh) == doc.Get("ztbh"))
          rows.push_back({c.vc_xmbh, c.d_sdate, c.l_bh});
      return kx::data::Answer{0,
                              kx::data::WriteRowset(Table({{"vc_xmbh", FieldType::Text},
                                                           {"d_sdate", FieldType::Date},
                                                           {"l_bh", FieldType::Integer}},
                                                          rows)),
                              {}};
    });
    On("kxTradeMng_ZQZYHG_GetXMXX", [this](const ParamDoc& doc) {
      const OfferedContract* c = Offered(doc, "XMXXBH");
      if (c == nullptr) return kx::data::Answer{-1, {}, "合同不存在"};
      return kx::data::Answer{0,
                              kx::data::WriteRowset(Table(
                                  {{"l_ywlb", FieldType::Integer}, {"l_sclb", FieldType::Integer}},
                                  {{c->l_ywlb, c->l_sclb}})),
                              {}};
    });
    On("kxTradMng_ZQZYHG_GetZQZYHGLSJXTS", [this](const ParamDoc& doc) {
      const OfferedContract* c = Offered(doc, "ItemID");
      if (c == nullptr) return kx::data::Answer{-1, {}, "合同不存在"};
      return kx::data::Answer{
          0, kx::data::WriteRowset(Table({{"days", FieldType::Integer}}, {{c->days}})), {}};
    });
    // A new flow gets number 901; an edited one answers 0.
    On("Add_ZQZYHG_HgLS", [](const ParamDoc&) { return kx::data::Answer{901, {}, {}}; });
    On("Edit_ZQZYHG_HgLS", [](const ParamDoc&) { return kx::data::Answer{0, {}, {}}; });
  }

  std::map<int, StoredFlow> flows_;
  std::vector<OfferedContract> offered_;
};

// The flow back office installed for a test, with a scripted platform.
class FlowTest : public ::testing::Test {
 protected:
  FlowTest() : office(std::make_shared<FlowOffice>()), guard(office) {}

  using FlowEditor = TFrmTrade_ZQZYHGJY_Hgls_Edit;

  // Opens a new flow of account set `accountSet` and runs `script` in the open dialog; the
  // script ends the dialog. Gives what NewFlow gave, and the key in `key`.
  bool RunNew(const std::function<void(FlowEditor&)>& script, Variant* key = nullptr,
              const char* accountSet = "1001") {
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit",
                          [&](tk::TForm& form) { script(As<FlowEditor>(form)); });
    Variant node;
    const bool saved = NewFlow(accountSet, node);
    if (key != nullptr) *key = node;
    return saved;
  }
  // Opens the stored flow `flow` (stored first) for editing or viewing.
  bool RunEdit(const StoredFlow& flow, const std::function<void(FlowEditor&)>& script) {
    server().StoreFlow(flow);
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit",
                          [&](tk::TForm& form) { script(As<FlowEditor>(form)); });
    return EditFlow(KeyOf(flow));
  }
  bool RunView(const StoredFlow& flow, const std::function<void(FlowEditor&)>& script) {
    server().StoreFlow(flow);
    platform->ExpectModal("TFrmTrade_ZQZYHGJY_Hgls_Edit",
                          [&](tk::TForm& form) { script(As<FlowEditor>(form)); });
    return ViewFlow(KeyOf(flow));
  }
  static Variant KeyOf(const StoredFlow& flow) {
    return Variant::Array({Variant(flow.l_bh), Variant(flow.l_lsbh)});
  }

  FlowOffice& server() { return *office; }

  std::shared_ptr<FlowOffice> office;
  kx::host::testing::ScopedServerConnection guard;
  tk::testing::ScriptedPlatformScope platform;
};

}  // namespace kx::plugin::testing
