// The contract list's whole road in one process over SQLite: 100,000 contracts answered by the
// reference server's list method (rowset XML written as the rows come), handed through the
// in-process connection and the host's business call, and read into a record set. Run each
// benchmark on its own (--benchmark_filter) for a peak that is its own: base_rss_MiB is the
// peak before the first call, peak_rss_MiB the peak after the last. The kernel updates peaks
// lazily, so a short-lived peak may be missed: heaptrack gives the heap's exact one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/paramdoc.h"
#include "host/business.h"
#include "host/inprocess/inprocess_connection.h"
#include "host/xml.h"
#include "server/db.h"
#include "server/server.h"

namespace {

constexpr int kContracts = 100000;

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A line of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 when unreadable.
long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  }
  return -1;
}

// Starts the process's peak resident size again from what it holds now.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Books {
  std::string file;
  std::shared_ptr<kx::server::Server> server;
  ~Books() {
    server.reset();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::error_code ec;
      std::filesystem::remove(file + suffix, ec);
    }
  }
};

// A fresh database with the reference data and kContracts outstanding contracts of 1001.
Books& TheBooks() {
  static Books books = [] {
    Books b;
    b.file = (std::filesystem::temp_directory_path() /
              ("kx_list_road_bench_" + std::to_string(::getpid()) + ".db"))
                 .string();
    kx::server::OpenOptions options;
    options.demo_data = kx::server::DemoData::kReference;
    std::string error;
    std::unique_ptr<kx::server::Server> server = kx::server::Server::Open(b.file, options, error);
    std::unique_ptr<kx::server::Db> db = kx::server::Db::Open(b.file, "", error);
    if (!server || !db) {
      std::fprintf(stderr, "list_road_bench: cannot open %s: %s\n", b.file.c_str(), error.c_str());
      std::exit(1);
    }
    kx::server::DbTransaction tr(*db, true);
    for (long long i = 0; i < kContracts; ++i) {
      db->Exec("INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_cjbh, "
               "vc_xmbh, d_sdate, d_edate, vc_xwdm, vc_gddm, vc_qsbh, vc_hgdm, vc_llr) VALUES "
               "(?, 1001, 1, 1351, '2202.01.01', ?, ?, '2025-03-03', '2025-12-31', '23801', "
               "'B882001001', 'QS001', '204007', 'admin')",
               {i + 1, "CJ" + std::to_string(i), "HT" + std::to_string(i)});
    }
    tr.Commit();
    b.server = std::move(server);
    return b;
  }();
  return books;
}

std::string ListDocument() {
  kx::data::ParamDoc doc("Param");
  doc.Set("QueryFlag", "0");
  doc.Set("FundID", "1001");
  doc.Set("d_date", "2025-06-30");
  return doc.ToXml().xml;
}

// The server's answer alone: rows read, rowset XML written.
void BM_ListAnswer(benchmark::State& state) {
  Books& b = TheBooks();
  const std::string doc = ListDocument();
  state.counters["base_rss_MiB"] = PeakRssMiB();
  std::size_t bytes = 0;
  for (auto _ : state) {
    kx::server::Answer a = b.server->Call("admin", "GetTrade_ZQZYHgxx_List_PT", doc);
    if (a.status < 0) return state.SkipWithError(a.error.c_str());
    bytes = a.result.size();
    benchmark::DoNotOptimize(a.result.data());
  }
  state.counters["xml_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_ListAnswer)->Unit(benchmark::kMillisecond);

// The whole road: the business call through the in-process connection and the answer read
// into the record set a data set is given. parse_peak_MiB is what reading the answer adds at
// its peak to what the process held with the answer's text in hand.
void BM_ListRoad(benchmark::State& state) {
  Books& b = TheBooks();
  kx::host::SetServerConnection(
      std::make_shared<kx::host::InProcessServerConnection>(b.server, "admin"));
  const std::string doc = ListDocument();
  state.counters["base_rss_MiB"] = PeakRssMiB();
  long parsePeakKiB = 0;
  for (auto _ : state) {
    std::string xml, error;
    const int status = kx::host::BussinessMethod("GetTrade_ZQZYHgxx_List_PT", doc, xml, error);
    if (status < 0) return state.SkipWithError(error.c_str());
    ResetPeakRss();
    const long before = StatusKiB("VmRSS:");
    std::shared_ptr<kx::data::RecordSet> rows;
    if (!kx::host::XmlToRecordSet(xml, rows, &error)) return state.SkipWithError(error.c_str());
    parsePeakKiB = StatusKiB("VmHWM:") - before;
    if (rows->RowCount() != kContracts) return state.SkipWithError("rows are missing");
    benchmark::DoNotOptimize(rows);
  }
  kx::host::SetServerConnection(nullptr);
  state.counters["parse_peak_MiB"] = static_cast<double>(parsePeakKiB) / 1024.0;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_ListRoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
