// Opening positions: a migration workbook of 1,000 contracts with 10,000 later flows (five
// top-ups, four settlements and the buy-back each) and a rate each, loaded in one call, beside
// the same contracts booked call by call through the screens' methods. Both books are then
// accrued for March 2025 and compared: `same` is 1 when their flows, balances and accrued
// interest agree record for record. SQLite always; PostgreSQL when KX_BENCH_PG holds a
// connection string.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_books.h"
#include "data/paramdoc.h"
#include "data/rowset.h"
#include "server/reference_sheet.h"

namespace {

// Workbook and ByHand both count 1 to this number, so the two books receive the same contract
// numbers, MIG-1 to MIG-1000. Ledger can only match when both loops share it.
constexpr int kContracts = 1'000;

// FlowRows reads indexes 2 to 18 without a bounds check, so the list must hold at least 19 days.
struct Plan {
  std::vector<std::string> days;  // business days from 2025-03-03
};

// The 19 cells stand in the order of the contract sheet's header in Workbook. ByHand takes the
// same cells by position (3 the contract number, 4 the deal number, 8 the subject, 13 the amount),
// so moving a cell means changing the header and those indexes together.
std::vector<std::string> ContractRow(int i) {
  return {"1001",
          "上海",
          "融资回购",
          "MIG-" + std::to_string(i),
          "CJ" + std::to_string(i),
          "2025-03-03",
          "2025-12-31",
          "",
          "2202.01.01",
          "23801",
          "QS001",
          "B882001001",
          "310501613600001001",
          "1000000",
          "0",
          "0",
          "0",
          "",
          ""};
}

// The flows of one contract: type, day, principal, interest, settlement end.
std::vector<std::vector<std::string>> FlowRows(int i, const Plan& plan) {
  std::vector<std::vector<std::string>> rows;
  const std::string xmbh = "MIG-" + std::to_string(i);
  // Top-ups take every second day, indexes 2, 4, 6, 8 and 10. The settlements below carry on at
  // 12, 14, 16 and 18, so no two of these flows share an index.
  for (int k = 1; k <= 5; ++k) {
    rows.push_back({"1001", xmbh, "追加本金", plan.days[2 * k], "1000", "0", "0", "0", "", ""});
  }
  for (int k = 6; k <= 9; ++k) {
    const std::string& day = plan.days[2 * k];
    // The last cell, the settlement end, is the flow's own day. The other flow types leave it
    // empty, and ByHand passes it on as jxrq.
    rows.push_back({"1001", xmbh, "回购结息", day, "0", "10", "0", "0", "", day});
  }
  // The buy-back returns the whole principal: 1,000,000 from ContractRow plus five top-ups of
  // 1,000 makes 1,005,000. Its day equals the contract's end date, which is after the accrued
  // month.
  rows.push_back({"1001", xmbh, "购回", "2025-12-31", "1005000", "0", "0", "0", "", ""});
  return rows;
}

std::string Workbook(const Plan& plan) {
  using kx::server::Sheet;
  Sheet contracts{
      "合同",
      {{1,
        {"账套编号", "交易市场", "回购方向", "合同编号", "成交编号", "初始交易日", "购回交易日",
         "提前购回日", "科目代码", "席位代码", "券商编号", "股东代码", "资金账号", "初始交易金额",
         "手续费", "佣金", "总利息", "总利息摊销方式", "是否为金融机构"}}}};
  Sheet rates{"利率", {{1, {"账套编号", "合同编号", "调整日期", "利率(%)", "年计息天数"}}}};
  Sheet flows{"流水",
              {{1,
                {"账套编号", "合同编号", "业务类别", "业务日期", "本金", "利息", "手续费", "佣金",
                 "资金账号", "结息截止日期"}}}};
  // Row 1 of each sheet is the header, so contract i and its rate go to row i + 1: MIG-1 to row 2,
  // MIG-1000 to row 1001.
  for (int i = 1; i <= kContracts; ++i) {
    contracts.rows.push_back({i + 1, ContractRow(i)});
    rates.rows.push_back({i + 1, {"1001", "MIG-" + std::to_string(i), "2025-03-03", "2.5", "365"}});
    for (auto& row : FlowRows(i, plan)) {
      // The size already counts the header and the rows added so far, so size + 1 is the next
      // sheet row. The first contract's flows fill rows 2 to 11, the second's 12 to 21, and the
      // last flow lands on row 10,001.
      flows.rows.push_back({static_cast<long long>(flows.rows.size()) + 1, std::move(row)});
    }
  }
  return kx::server::WorkbookDocument("opening", {contracts, rates, flows}, false);
}

std::string Doc(const std::vector<std::pair<std::string, std::string>>& attributes) {
  kx::data::ParamDoc doc("Param");
  for (const auto& [name, value] : attributes) doc.Set(name, value);
  return doc.ToXml().xml;
}

// The same contracts, one method call at a time, as the screens would book them.
bool ByHand(kx::server::Server& server, const Plan& plan) {
  for (int i = 1; i <= kContracts; ++i) {
    const kx::data::Answer reserved = server.Call("admin", "GetZqzyhg_ID", "");
    const auto rs = kx::data::ParseRowset(reserved.result);
    if (reserved.status < 0 || !rs.ok || rs.rs.RowCount() == 0) return false;
    // The reserved id ties the calls together: it goes out as l_bh with the rate, as ItemID with
    // the contract and as HTXXID with each flow.
    const std::string id = rs.rs.Value(0, "l_id").AsText();
    const auto c = ContractRow(i);
    // A braced list is evaluated left to right, so the rate is sent before the contract. Both
    // calls are made before either status is looked at. The screens' methods take codes where the
    // workbook has words, such as sclb 1 for 上海.
    const std::vector<kx::data::Answer> answers = {
        server.Call("admin", "GetZqzyhg_hgllAdd",
                    Doc({{"l_bh", id},
                         {"d_date", "2025-03-03"},
                         {"l_ztbh", "1001"},
                         {"en_ll", "2.5"},
                         {"en_njxts", "365"}})),
        server.Call("admin", "ADD_ZQZYHG_Hgxx",
                    Doc({{"ItemID", id},  {"ztbh", "1001"}, {"sclb", "1"},  {"ywlb", "1351"},
                         {"mxkm", c[8]},  {"cjbh", c[4]},   {"xmbh", c[3]}, {"csjyr", c[5]},
                         {"ghjyr", c[6]}, {"tqghr", ""},    {"xwdm", c[9]}, {"qsbh", c[10]},
                         {"gddm", c[11]}, {"csje", c[13]},  {"fy", "0"},    {"yj", "0"},
                         {"bfzh", c[12]}, {"zlx", "0"},     {"L_JXFF", ""}, {"l_sfjrjg", ""}}))};
    for (const auto& a : answers) {
      if (a.status < 0) return false;
    }
    for (const auto& f : FlowRows(i, plan)) {
      // The buy-back is the fall-through case, so a new flow type in FlowRows would be booked as
      // HK unless it is added here.
      const std::string type = f[2] == "追加本金" ? "ZJ" : f[2] == "回购结息" ? "JX" : "HK";
      const kx::data::Answer a = server.Call("admin", "Add_ZQZYHG_HgLS",
                                             Doc({{"ItemID", "0"},
                                                  {"ztbh", "1001"},
                                                  {"HTXXID", id},
                                                  {"ywlb", "1351"},
                                                  {"sclb", "1"},
                                                  {"ywrq", f[3]},
                                                  {"vc_type", type},
                                                  {"csje", f[4]},
                                                  {"zlx", f[5]},
                                                  {"fy", "0"},
                                                  {"yj", "0"},
                                                  {"bfzh", ""},
                                                  {"jxrq", f[9]},
                                                  {"L_JXFF", ""}}));
      if (a.status < 0) return false;
    }
  }
  return true;
}

// Flows and accrued interest of the migrated contracts, by contract number.
std::string Ledger(kx::server::Db& db) {
  std::string out;
  db.ForEach(
      "SELECT c.vc_xmbh, f.vc_type, f.d_date, f.en_bjbd, f.en_lxbd, f.en_cjje FROM repo_flows f "
      "JOIN repo_contracts c ON c.l_bh = f.l_bh WHERE c.vc_xmbh LIKE 'MIG-%' ORDER BY "
      "c.vc_xmbh, f.d_date, f.vc_type",
      {},
      {kx::server::ColumnKind::kText, kx::server::ColumnKind::kText, kx::server::ColumnKind::kDate,
       kx::server::ColumnKind::kInt, kx::server::ColumnKind::kInt, kx::server::ColumnKind::kInt},
      [&](const kx::server::DbRow& r) {
        for (std::size_t i = 0; i < r.size(); ++i) out += r.Text(i) + ",";
        out += ";";
      });
  // Interest is appended to the same string, so one comparison covers flows and accruals alike.
  db.ForEach(
      "SELECT c.vc_xmbh, i.d_date, i.en_lx FROM repo_interest i JOIN repo_contracts c ON "
      "c.l_bh = i.l_bh WHERE c.vc_xmbh LIKE 'MIG-%' ORDER BY c.vc_xmbh, i.d_date",
      {},
      {kx::server::ColumnKind::kText, kx::server::ColumnKind::kDate, kx::server::ColumnKind::kInt},
      [&](const kx::server::DbRow& r) { out += r.Text(0) + r.Text(1) + r.Text(2) + ";"; });
  return out;
}

// The return value is the elapsed time, so the outcome of the work comes back through ok. The
// steady clock keeps adjustments of the system time out of the figure.
double Seconds(const std::function<bool()>& work, bool& ok) {
  const auto t0 = std::chrono::steady_clock::now();
  ok = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void LoadOpening(benchmark::State& state, const std::string& backend) {
  if (!kx::bench::BackendAvailable(backend)) {
    state.SkipWithError("KX_BENCH_PG not set");
    return;
  }
  for (auto _ : state) {
    // Two separate books under different names, made anew in each iteration, so neither way of
    // loading sees the other's records.
    auto migrated = kx::bench::MakeBooks(backend, 1, "opening_m");
    auto by_hand = kx::bench::MakeBooks(backend, 1, "opening_h");
    if (!migrated || !by_hand) {
      state.SkipWithError("cannot make the books");
      return;
    }
    // The days are read from one book and used for both, so the two loads cannot differ in their
    // dates.
    Plan plan{kx::bench::BusinessDays2025(*migrated->db)};
    // Built before the clock starts: migration_s covers the call alone, whereas by_hand_s includes
    // making each small parameter document.
    const std::string workbook = Workbook(plan);
    std::string error;
    bool ok = false;
    state.counters["migration_s"] = Seconds(
        [&] {
          const kx::data::Answer a = migrated->server->Call("admin", "Admin_LoadOpening", workbook);
          // The answer ends with the lambda, so its error text is copied out for the skip message
          // below.
          error = a.error;
          return a.status >= 0;
        },
        ok);
    if (!ok) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.counters["by_hand_s"] = Seconds([&] { return ByHand(*by_hand->server, plan); }, ok);
    if (!ok) {
      state.SkipWithError("booking by hand failed");
      return;
    }
    const std::string month =
        Doc({{"ztbh", "1001"}, {"sdate", "2025-03-03"}, {"edate", "2025-03-31"}});
    // Accrual runs after both timings have been taken, so it adds to neither counter. It must
    // succeed on both books before they are compared.
    for (auto* books : {migrated.get(), by_hand.get()}) {
      if (books->server->Call("admin", "VIVIVOD_AccrueInterest", month).status < 0) {
        state.SkipWithError("accrual failed");
        return;
      }
    }
    state.counters["same"] = Ledger(*migrated->db) == Ledger(*by_hand->db) ? 1 : 0;
    state.counters["contracts"] = kContracts;
    // Ten is the number of rows FlowRows returns for a contract (5 + 4 + 1); change them together.
    state.counters["flows"] = kContracts * 10;
  }
  state.counters["peak_MiB"] = kx::bench::PeakRssMiB();
}

}  // namespace

// The benchmark's own time also takes in making the books, the accrual and the comparison, so the
// two loads are to be compared by migration_s and by_hand_s.
BENCHMARK_CAPTURE(LoadOpening, sqlite, std::string("sqlite"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LoadOpening, postgres, std::string("postgres"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
