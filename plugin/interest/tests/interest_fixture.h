#pragma once
// The interest screens' tests: the contract tests' back office, answering also the interest
// methods from a few contracts per account set and the records stored so far.
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "plugin/contracts/tests/contract_fixture.h"
#include "plugin/interest/kxTrade_ZQZYHGJY_Hglx_Edit.h"

namespace kx::plugin::testing {

using InterestEditor = Thgyw_ZqzyhglxSetForm;

struct InterestContract {
  int l_bh;
  int l_ztbh;
  std::string vc_xmbh;
  DateTime d_sdate;
  int l_ywlb;
};

// Account set 1001 holds contracts 77 (融券) and 78 (融资); 1002 lists 90 (融券) and then 78
// as well, so that a change of account set can keep a chosen contract; 1003 has none.
inline std::vector<InterestContract> DefaultInterestContracts() {
  return {{77, 1001, "HT77", Day(2024, 3, 4), 1353},
          {78, 1001, "HT78", Day(2024, 3, 1), 1351},
          {90, 1002, "HT90", Day(2024, 2, 20), 1353},
          {78, 1002, "HT78", Day(2024, 3, 1), 1351}};
}

class InterestTest : public ContractTest {
 protected:
  InterestTest() {
    server().On("Host_UserAccountSets", [](const ParamDoc&) {
      return kx::data::Answer{0,
                              kx::data::WriteRowset(Table({{"l_ztbh", FieldType::Integer},
                                                           {"vc_name", FieldType::Text},
                                                           {"vc_kind", FieldType::Text},
                                                           {"l_grant", FieldType::Integer}},
                                                          {{1001, "稳健增利", "fund", 3},
                                                           {1002, "恒信纯债", "fund", 3},
                                                           {1003, "新设账套", "fund", 3}})),
                              {}};
    });
    server().On("Get_Htbhlist", [this](const ParamDoc& doc) {
      std::vector<std::vector<Variant>> rows;
      for (const InterestContract& c : contracts)
        if (std::to_string(c.l_ztbh) == doc.Get("ztbh"))
          rows.push_back({c.vc_xmbh, c.d_sdate, c.l_bh});
      return Rows(Table({{"vc_xmbh", FieldType::Text},
                         {"d_sdate", FieldType::Date},
                         {"l_bh", FieldType::Integer}},
                        rows));
    });
    server().On("GetGpzyhglx_GetXMXX", [this](const ParamDoc& doc) {
      for (const InterestContract& c : contracts)
        if (std::to_string(c.l_bh) == doc.Get("XMXXBH"))
          return Rows(Table({{"l_ywlb", FieldType::Integer}}, {{c.l_ywlb}}));
      return kx::data::Answer{-1, {}, "合同序号不存在或不正确，请先维护回购信息"};
    });
    server().On("GetZqzyhglx_Item", [this](const ParamDoc& doc) {
      const auto found = records.find({doc.Get("l_bh"), doc.Get("d_date")});
      if (found == records.end())
        return kx::data::Answer{-1, {}, "该回购利息记录不存在或已被删除，请刷新后再试"};
      const auto& [ztbh, amount, ywlb] = found->second;
      return Rows(
          Table({{"l_ztbh", FieldType::Integer},
                 {"l_bh", FieldType::Integer},
                 {"d_date", FieldType::Date},
                 {"en_lx", FieldType::Decimal, 18, 2},
                 {"l_ywlb", FieldType::Integer}},
                {{ztbh, std::stoi(found->first.first),
                  kx::host::kxStrToDateTime(found->first.second, DateTime()), amount, ywlb}}));
    });
    for (const char* save : {"GetZqzyhglx_Insert", "GetZqzyhglx_Edit"})
      server().On(save, [](const ParamDoc&) { return kx::data::Answer{0, {}, {}}; });
  }

  // Stores a record as the server holds it: contract and day text give account set, amount
  // and direction.
  void StoreRecord(int contract, const char* day, int accountSet, double amount, int direction) {
    records[{std::to_string(contract), day}] = {accountSet, amount, direction};
  }

  // Opens a new record of `accountSet` and runs `script` in the open dialog, which ends it.
  bool RunNewInterest(const std::function<void(InterestEditor&)>& script,
                      const char* accountSet = "1001") {
    platform->ExpectModal("Thgyw_ZqzyhglxSetForm",
                          [&](tk::TForm& form) { script(As<InterestEditor>(form)); });
    return NewInterest(accountSet);
  }
  // Opens the record of contract and day text, for editing or (view) for looking at it.
  bool RunExisting(bool view, const std::function<void(InterestEditor&)>& script, int contract = 77,
                   const char* day = "2024-03-14") {
    platform->ExpectModal("Thgyw_ZqzyhglxSetForm",
                          [&](tk::TForm& form) { script(As<InterestEditor>(form)); });
    const Variant key =
        Variant::Array({Variant(contract), Variant(kx::host::kxStrToDateTime(day, DateTime()))});
    return view ? ViewInterest(key) : EditInterest(key);
  }

  std::vector<InterestContract> contracts = DefaultInterestContracts();
  std::map<std::pair<std::string, std::string>, std::tuple<int, double, int>> records;

 private:
  static kx::data::Answer Rows(const RecordSet& rows) {
    return {0, kx::data::WriteRowset(rows), {}};
  }
};

}  // namespace kx::plugin::testing
