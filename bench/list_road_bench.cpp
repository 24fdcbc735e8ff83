// The contract list's road in one process over 100,000 outstanding contracts with their flows
// and rates, on SQLite (a file) and on PostgreSQL when KX_BENCH_PG holds a connection string:
//   - ListAnswer: the server's list method alone (rows read, balance and rate found, rowset XML
//     written);
//   - StoredColumns: the baseline, the contracts' stored columns of the same rows in the same
//     order through the server's database layer, without balance, rate or XML;
//   - BareParse: the other baseline, the answer's XML read into a record set alone;
//   - ListRoad: the business call through the in-process connection and the answer read into a
//     record set;
//   - ListRefresh: the contract list frame shown on a form and refreshed, as the user's refresh
//     does it. refresh_peak_MiB is what the process holds at the refresh's peak above what it
//     held with the list shown before it (the kernel's peak, reset before each refresh);
//     peak_per_answer divides it by the answer's size.
//   - ListFirstFill: a new contract list frame shown and filled for the first time, when it also
//     widens the columns whose values would be cut (every cell's text measured once).
// items_per_second is contracts per second: equal figures at two sizes mean a linear road.
// Run with --benchmark_repetitions=3 for medians, one benchmark at a time (--benchmark_filter)
// for a peak that is its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_books.h"
#include "bench/proc_status.h"
#include "data/paramdoc.h"
#include "host/business.h"
#include "host/inprocess/inprocess_connection.h"
#include "host/xml.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx.h"
#include "toolkit/forms.h"

namespace {

using kx::bench::Books;
using kx::bench::ResetPeakRss;
using kx::bench::StatusKiB;

// KX_BENCH_CONTRACTS chooses another size (10,000 and 1,000,000 show whether the road is
// linear in the books).
const long long kContracts = [] {
  const char* n = std::getenv("KX_BENCH_CONTRACTS");
  return n && std::atoll(n) > 0 ? std::atoll(n) : 100000LL;
}();

Books* TheBooks(const std::string& backend) {
  static std::map<std::string, std::unique_ptr<Books>> all;
  if (auto it = all.find(backend); it != all.end()) return it->second.get();
  auto b = kx::bench::MakeBooks(backend, kContracts, "list");
  if (!b) return nullptr;
  return (all[backend] = std::move(b)).get();
}

const char* const kListDocument = "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2025-06-30\"/>";

void BM_ListAnswer(benchmark::State& state, const std::string& backend) {
  Books* b = TheBooks(backend);
  if (!b) return state.SkipWithError("back end not available");
  std::size_t bytes = 0;
  for (auto _ : state) {
    kx::data::Answer a = b->server->Call("admin", "GetTrade_ZQZYHgxx_List_PT", kListDocument);
    if (a.status < 0) return state.SkipWithError(a.error.c_str());
    bytes = a.result.size();
    benchmark::DoNotOptimize(a.result.data());
  }
  state.counters["xml_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.SetItemsProcessed(state.iterations() * kContracts);
}

void BM_StoredColumns(benchmark::State& state, const std::string& backend) {
  Books* b = TheBooks(backend);
  if (!b) return state.SkipWithError("back end not available");
  using kx::server::ColumnKind;
  const std::vector<ColumnKind> kinds = {
      ColumnKind::kInt,  ColumnKind::kInt,  ColumnKind::kInt,  ColumnKind::kText, ColumnKind::kText,
      ColumnKind::kInt,  ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kText,
      ColumnKind::kText, ColumnKind::kText, ColumnKind::kText, ColumnKind::kInt,  ColumnKind::kText,
      ColumnKind::kInt,  ColumnKind::kText};
  long long rows = 0;
  for (auto _ : state) {
    rows = 0;
    kx::server::DbTransaction tr(*b->db, false);
    b->db->ForEach(
        "SELECT c.l_bh, c.l_ztbh, c.l_sclb, c.vc_cjbh, c.vc_xmbh, c.l_ywlb, c.d_sdate, c.d_edate, "
        "c.d_tqghr, c.vc_mxkm, c.vc_xwdm, c.vc_gddm, c.vc_qsbh, c.l_sfjrjg, c.vc_hgdm, c.l_clbz, "
        "c.vc_llr FROM repo_contracts c WHERE c.l_ztbh IN (?) AND c.d_sdate <= ? AND "
        "(COALESCE(c.d_tqghr, c.d_edate) IS NULL OR COALESCE(c.d_tqghr, c.d_edate) >= ?) "
        "ORDER BY c.l_ztbh, c.d_sdate, c.l_bh",
        {1001LL, std::string("2025-06-30"), std::string("2025-06-30")}, kinds,
        [&](const kx::server::DbRow& r) {
          benchmark::DoNotOptimize(r.size());
          ++rows;
        });
    tr.Commit();
  }
  if (rows != kContracts) return state.SkipWithError("row count differs");
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_BareParse(benchmark::State& state, const std::string& backend) {
  Books* b = TheBooks(backend);
  if (!b) return state.SkipWithError("back end not available");
  const kx::data::Answer a = b->server->Call("admin", "GetTrade_ZQZYHgxx_List_PT", kListDocument);
  if (a.status < 0) return state.SkipWithError(a.error.c_str());
  for (auto _ : state) {
    std::shared_ptr<kx::data::RecordSet> rows;
    std::string error;
    if (!kx::host::XmlToRecordSet(a.result, rows, &error))
      return state.SkipWithError(error.c_str());
    if (rows->RowCount() != kContracts) return state.SkipWithError("rows are missing");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kContracts);
}

void BM_ListRoad(benchmark::State& state, const std::string& backend) {
  Books* b = TheBooks(backend);
  if (!b) return state.SkipWithError("back end not available");
  kx::host::SetServerConnection(
      std::make_shared<kx::host::InProcessServerConnection>(b->server, "admin"));
  for (auto _ : state) {
    std::string xml, error;
    const int status =
        kx::host::BussinessMethod("GetTrade_ZQZYHgxx_List_PT", kListDocument, xml, error);
    if (status < 0) return state.SkipWithError(error.c_str());
    std::shared_ptr<kx::data::RecordSet> rows;
    if (!kx::host::XmlToRecordSet(xml, rows, &error)) return state.SkipWithError(error.c_str());
    if (rows->RowCount() != kContracts) return state.SkipWithError("rows are missing");
    benchmark::DoNotOptimize(rows);
  }
  kx::host::SetServerConnection(nullptr);
  state.SetItemsProcessed(state.iterations() * kContracts);
}

bool ListParams(intptr_t, kxTextSink write, void* sink) {
  kx::plugin::WriteQueryParams(write, sink, kListDocument);
  return true;
}

// The contract list on a shown form, as the navigation window shows it; not yet filled.
kx::plugin::TFramTrade_ZQZYHGJY_Hgxx* ShowList(tk::TForm& form) {
  form.SetBounds(0, 0, 1000, 600);
  auto* list =
      new kx::plugin::TFramTrade_ZQZYHGJY_Hgxx(&form, kx::plugin::QueryParams(&ListParams, 0));
  list->SetParent(&form);
  list->SetAlign(tk::alClient);
  form.Show();
  return list;
}

void BM_ListRefresh(benchmark::State& state, const std::string& backend) {
  Books* b = TheBooks(backend);
  if (!b) return state.SkipWithError("back end not available");
  const std::size_t answer_bytes =
      b->server->Call("admin", "GetTrade_ZQZYHgxx_List_PT", kListDocument).result.size();
  kx::host::SetServerConnection(
      std::make_shared<kx::host::InProcessServerConnection>(b->server, "admin"));
  {
    tk::TForm form(nullptr);
    kx::plugin::TFramTrade_ZQZYHGJY_Hgxx* list = ShowList(form);
    list->RefreshList();  // the list shown: the steady state each refresh starts from
    long peakKiB = 0, steadyKiB = 0;
    for (auto _ : state) {
      steadyKiB = StatusKiB("VmRSS:");
      ResetPeakRss();
      list->RefreshList();
      peakKiB = std::max(peakKiB, StatusKiB("VmHWM:") - steadyKiB);
      if (list->DBGridEh1->RowCount() < kContracts) {
        return state.SkipWithError("rows are missing");
      }
    }
    const double answer_mib = static_cast<double>(answer_bytes) / (1024.0 * 1024.0);
    state.counters["xml_MiB"] = answer_mib;
    state.counters["steady_MiB"] = static_cast<double>(steadyKiB) / 1024.0;
    state.counters["refresh_peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    state.counters["peak_per_answer"] = static_cast<double>(peakKiB) / 1024.0 / answer_mib;
  }
  kx::host::SetServerConnection(nullptr);
  state.SetItemsProcessed(state.iterations() * kContracts);
}

void BM_ListFirstFill(benchmark::State& state, const std::string& backend) {
  Books* b = TheBooks(backend);
  if (!b) return state.SkipWithError("back end not available");
  kx::host::SetServerConnection(
      std::make_shared<kx::host::InProcessServerConnection>(b->server, "admin"));
  for (auto _ : state) {
    tk::TForm form(nullptr);
    kx::plugin::TFramTrade_ZQZYHGJY_Hgxx* list = ShowList(form);
    list->RefreshList();
    if (list->DBGridEh1->RowCount() < kContracts) return state.SkipWithError("rows are missing");
  }
  kx::host::SetServerConnection(nullptr);
  state.SetItemsProcessed(state.iterations() * kContracts);
}

}  // namespace

int main(int argc, char** argv) {
  return kx::bench::RunOnEveryBackend(argc, argv,
                                      {{"ListAnswer", BM_ListAnswer},
                                       {"StoredColumns", BM_StoredColumns},
                                       {"BareParse", BM_BareParse},
                                       {"ListRoad", BM_ListRoad},
                                       {"ListRefresh", BM_ListRefresh},
                                       {"ListFirstFill", BM_ListFirstFill}});
}
