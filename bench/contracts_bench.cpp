// The contract screens: one query of the contract list of 10,000 and 100,000 contracts
// through the list frame (answer parsed, loaded into the data set, formats set, grid bound),
// and opening a stored contract in the editor (every lookup and the record loaded into the
// controls) against a server that answers at once.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "data/recordset.h"
#include "data/rowset.h"
#include "host/business.h"
#include "host/testing/scripted_server.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"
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

// Rows are laid out by position, so each value in the loop must stand at the index of its field in
// this list, 19 of each; adding a field means adding a value at the same place. The result is the
// XML text of the answer, not the record set, so a list frame that gets it has to parse it.
std::string ContractList(int count) {
  RecordSet rs = Table({{"L_BH", FieldType::Integer},
                        {"L_ZTBH", FieldType::Integer},
                        {"L_SCLB", FieldType::Integer},
                        {"vc_cjbh", FieldType::Text},
                        {"vc_xmbh", FieldType::Text},
                        {"L_YWLB", FieldType::Integer},
                        {"d_sdate", FieldType::Date},
                        {"d_edate", FieldType::Date},
                        {"d_tqghr", FieldType::Date},
                        {"en_nll", FieldType::Decimal, 18, 6},
                        {"en_ye", FieldType::Decimal, 18, 2},
                        {"vc_mxkm", FieldType::Text},
                        {"vc_xwdm", FieldType::Text},
                        {"vc_gddm", FieldType::Text},
                        {"vc_qsbh", FieldType::Text},
                        {"l_sfjrjg", FieldType::Integer},
                        {"vc_hgdm", FieldType::Text},
                        {"L_CLBZ", FieldType::Integer},
                        {"vc_llr", FieldType::Text}},
                       {});
  for (int i = 0; i < count; ++i) {
    // The day stays within 1 to 28, so every month takes it, February included. Row 0 starts on
    // 2024-01-01 and row 13 on 2024-02-14; the pair of month and day repeats after 84 rows.
    const DateTime start = DateTime::FromYmd(2024, 1 + i % 12, 1 + i % 28);
    // The mantissas carry the row number in their last digits, so rates and balances differ from
    // row to row: row 0 has 2.500000 and 1,000,000.00, row 5 has 2.500005 and 1,000,000.05. The
    // early date d_tqghr is null in every row.
    rs.AddRow({i + 1, 1001 + i % 2, 1 + i % 2, "CJ" + std::to_string(i), "HT" + std::to_string(i),
               i % 2 ? 1353 : 1351, start, DateTime{start.value + 30}, Variant(),
               Decimal::FromMantissa(2500000 + i, 6), Decimal::FromMantissa(100000000LL + i, 2),
               "KM1", "23801", "B882001001", "QS001", i % 2, "204007", 1, "admin"});
  }
  return kx::data::WriteRowset(rs);
}

// The document is an argument of the call, so it is built in full before the timed loop starts.
// The row count comes from the same state.range(0) that RunListRefresh uses for its items per
// second, which keeps the two in step.
void BM_ContractListQuery(benchmark::State& state) {
  kx::bench::RunListRefresh<kx::plugin::TFramTrade_ZQZYHGJY_Hgxx>(
      state, "GetTrade_ZQZYHgxx_List_PT", ContractList(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ContractListQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Measures a whole open: the editor is built, loaded and destroyed within each iteration, so its
// destruction counts too. The canned tables are turned into XML once, up front, and the editor
// gets that text on each call.
void BM_OpenContractForEdit(benchmark::State& state) {
  auto server = std::make_shared<CannedServer>();
  // CannedServer finds answers by the exact method name and gives an unknown name an empty answer
  // instead of an error. A name changed in the editor but not here would therefore make the open
  // cheaper without any message.
  server->Set("Host_UserAccountSets", Table({{"l_ztbh", FieldType::Integer},
                                             {"vc_name", FieldType::Text},
                                             {"vc_kind", FieldType::Text},
                                             {"l_grant", FieldType::Integer}},
                                            {{1001, "稳健增利", "fund", 3}}));
  // The codes of this record occur in the lookups set below: seat 23802 and QS003 are the second
  // entries of their lists, KM1 and the account 310501613600001001 the first. Keep them in step
  // when changing either side.
  server->Set("View_ZQZYHG_Hgxx",
              Table({{"l_ztbh", FieldType::Integer},
                     {"l_sclb", FieldType::Integer},
                     {"l_ywlb", FieldType::Integer},
                     {"vc_mxkm", FieldType::Text},
                     {"vc_cjbh", FieldType::Text},
                     {"vc_xmbh", FieldType::Text},
                     {"d_sdate", FieldType::Date},
                     {"d_edate", FieldType::Date},
                     {"d_tqghr", FieldType::Date},
                     {"vc_xwdm", FieldType::Text},
                     {"vc_qsbh", FieldType::Text},
                     {"vc_gddm", FieldType::Text},
                     {"en_bjbd", FieldType::Decimal, 18, 2},
                     {"en_fy", FieldType::Decimal, 18, 2},
                     {"en_yj", FieldType::Decimal, 18, 2},
                     {"vc_bfzh", FieldType::Text},
                     {"en_lxbd", FieldType::Decimal, 18, 2},
                     {"L_JXFF", FieldType::Integer},
                     {"l_sfjrjg", FieldType::Integer}},
                    {{1001, 1, 1353, "KM1", "CJ1", "HT1", DateTime::FromYmd(2024, 3, 4),
                      DateTime::FromYmd(2024, 4, 3), Variant(), "23802", "QS003", "B882001001",
                      1000000.0, 20.0, 10.0, "310501613600001001", 5000.0, Variant(), 1}}));
  server->Set("kxTradeMng_VIVIVOD_GetAccountCode_List",
              Table({{"vc_zh", FieldType::Text}, {"vc_mc", FieldType::Text}},
                    {{"310501613600001001", "托管户"}, {"310501613600001002", "备付金户"}}));
  server->Set("Get_GDXWlist", Table({{"vc_code", FieldType::Text}}, {{"23801"}, {"23802"}}));
  server->Set("Qsbh_List2", Table({{"vc_qsbh", FieldType::Text}, {"vc_mc", FieldType::Text}},
                                  {{"QS001", "中信"}, {"QS003", "华泰"}}));
  server->Set("GetZqzyhg_Kmbh", Table({{"KMBH", FieldType::Text}}, {{"KM1"}}));
  // The answer is one row holding 0, which is not the same as the empty answer an unlisted method
  // gets.
  server->Set("kxTradeMng_VIVIVOD_GetOtherRecordCount", Table({{"CN", FieldType::Integer}}, {{0}}));
  // The editor is handed no server, so the connection has to be in place before the first editor
  // is built. Each editor dies at the end of its iteration, while the guard still stands.
  kx::host::testing::ScopedServerConnection guard(server);
  long calls = 0;
  for (auto _ : state) {
    const long before = server->calls;
    auto editor = std::make_unique<kx::plugin::TFrmTrade_ZQZYHGJY_Hgxx_Edit>(nullptr);
    // CannedServer ignores the parameters of a call, so 77 selects nothing: the record set above
    // comes back for any number.
    editor->SetContractNo(77);
    editor->SetMode(kx::plugin::TFrmTrade_ZQZYHGJY_Hgxx_Edit::emEdit);
    editor->LoadContract();
    benchmark::DoNotOptimize(editor->edthtxh->Text());
    // The server's counter runs on over all iterations, so only the difference belongs to this
    // open: 1400 before and 1407 after would give 7.
    calls = server->calls - before;
  }
  state.counters["calls_per_open"] = static_cast<double>(calls);
  // The peak is that of the process and never falls, so after the list benchmark in the same run
  // it includes what the 100,000 rows took.
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_OpenContractForEdit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
