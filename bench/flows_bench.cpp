// The flow screens: one query of the flow list of 10,000 and 100,000 flows through the list
// frame (answer parsed, loaded into the data set, amount formats set, grid bound), and opening
// a stored initial-trade flow in the editor (account sets, contracts, fund accounts, the
// interest method, the record and its contract's direction) against a server that answers at
// once.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "host/testing/scripted_server.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls_Edit.h"
#include "toolkit/forms.h"

namespace {

using kx::bench::CannedServer;
using kx::bench::PeakRssMiB;
using kx::bench::Table;
using kx::data::DateTime;
using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Lays out four flows for each contract, one of each type, with 14 values per row in the order of
// the fields. Row 6 becomes flow 7 of contract 2: type JX, account set 1001, HT2, 2024-07-07,
// principal 1,000,000.06 and interest 1,234.56.
std::string FlowList(int count) {
  // The order matters: the loop tests i % 4 against 2 and 3 to give JX its interest and HK its
  // fee, so moving an entry means changing those tests.
  static const char* const kTypes[] = {"MR", "ZJ", "JX", "HK"};
  RecordSet rs = Table({{"L_BH", FieldType::Integer},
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
                       {});
  for (int i = 0; i < count; ++i) {
    // Integer division groups the rows: 0 to 3 belong to contract 1, 4 to 7 to contract 2. Account
    // set and business type follow from the contract, not the row, so the flows of one contract
    // agree.
    const int contract = i / 4 + 1;
    rs.AddRow({contract, i + 1, 1001 + contract % 2, contract % 2 ? 1353 : 1351, kTypes[i % 4],
               "HT" + std::to_string(contract), DateTime::FromYmd(2024, 1 + i % 12, 1 + i % 28),
               Decimal::FromMantissa(100000000LL + i, 2),
               Decimal::FromMantissa(i % 4 == 2 ? 123456 : 0, 2),
               Decimal::FromMantissa(i % 4 == 3 ? 1000 : 0, 2), Decimal::FromMantissa(0, 2),
               "310501613600001001", 1, "admin"});
  }
  return kx::data::WriteRowset(rs);
}

// The text of the whole answer exists before the loop begins and is moved into the helper, so the
// iterations time the refresh alone.
void BM_FlowListQuery(benchmark::State& state) {
  kx::bench::RunListRefresh<kx::plugin::TFramTrade_ZQZYHGJY_Hgls>(
      state, "GetTrade_ZQZYHgls_List", FlowList(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FlowListQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each pass builds, loads and destroys one editor. The answers are fixed texts made before the
// loop, so the time covers the editor's own work and the parsing, with next to nothing spent in
// the server.
void BM_OpenFlowForEdit(benchmark::State& state) {
  auto server = std::make_shared<CannedServer>();
  server->Set("Host_UserAccountSets", Table({{"l_ztbh", FieldType::Integer},
                                             {"vc_name", FieldType::Text},
                                             {"vc_kind", FieldType::Text},
                                             {"l_grant", FieldType::Integer}},
                                            {{1001, "稳健增利", "fund", 3}}));
  // This record has to agree with the other answers: its contract 12 is in the list of 500 below,
  // and its type 1351 and direction 1 are what the contract lookup returns. The only null is
  // d_jxrq.
  server->Set("View_ZQZYHG_HgLS",
              Table({{"l_ztbh", FieldType::Integer},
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
                    {{1001, DateTime::FromYmd(2024, 3, 4), 1, 1351, "MR", 12, 1000000.0,
                      "310501613600001001", 20.0, 10.0, Variant(), 5000.0, 6}}));
  server->Set("Get_Account_SysParam", Table({{"vc_value", FieldType::Text}}, {{"2"}}));
  // The account set's contracts, as many as a busy account set lists.
  std::vector<std::vector<Variant>> contracts;
  // Keys run from 1 to 500, matching the numbers HT1 to HT500, and every start is the first of a
  // month. Contract 12 starts on 2024-01-01, ahead of the flow's own date of 2024-03-04.
  for (int i = 1; i <= 500; ++i)
    contracts.push_back({"HT" + std::to_string(i), DateTime::FromYmd(2024, 1 + i % 12, 1), i});
  server->Set("Get_Htbhlist", Table({{"vc_xmbh", FieldType::Text},
                                     {"d_sdate", FieldType::Date},
                                     {"l_bh", FieldType::Integer}},
                                    contracts));
  server->Set("kxTradeMng_ZQZYHG_GetXMXX",
              Table({{"l_ywlb", FieldType::Integer}, {"l_sclb", FieldType::Integer}}, {{1351, 1}}));
  server->Set("kxTradeMng_VIVIVOD_GetAccountCode_List",
              Table({{"vc_zh", FieldType::Text}, {"vc_mc", FieldType::Text}},
                    {{"310501613600001001", "托管户"}, {"310501613600001002", "备付金户"}}));
  // Declared outside the loop, so it outlives every editor; these reach the canned server only
  // through it.
  kx::host::testing::ScopedServerConnection guard(server);
  long calls = 0;
  for (auto _ : state) {
    // Read before the editor is built, so that calls made by its constructor are counted as well.
    const long before = server->calls;
    auto editor = std::make_unique<kx::plugin::TFrmTrade_ZQZYHGJY_Hgls_Edit>(nullptr);
    // The keys and the mode are set before LoadFlow, which takes no arguments and has to find them
    // in the editor. The server does not look at 345, but 12 is also the contract key in the
    // record it returns.
    editor->SetFlowNo(345);
    editor->SetContractKey(12);
    editor->SetMode(kx::plugin::TFrmTrade_ZQZYHGJY_Hgls_Edit::emEdit);
    benchmark::DoNotOptimize(editor->LoadFlow());
    // Reading a control after the load uses the loaded state, so the compiler cannot drop the work
    // as unused.
    benchmark::DoNotOptimize(editor->edtZlx->Value());
    calls = server->calls - before;
  }
  // Holds the count of the last open, not an average over the iterations.
  state.counters["calls_per_open"] = static_cast<double>(calls);
  // A high-water mark of the whole process: a list benchmark run earlier in the same program
  // raises it, so run this one alone to see the editor's own peak.
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_OpenFlowForEdit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
