// A contract's pledged bonds: the entry dialog's security list over a large market (the answer
// parsed, a label made for every bond, the drop-down filled), and a pledged-bond list taken
// from its document and written back, as the list dialog does on opening and on OK.
// Memory: the peak resident size of the process after the run, as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "data/recordset.h"
#include "data/rowset.h"
#include "host/business.h"
#include "host/xml.h"
#include "plugin/contracts/kxZqzyhgBdzq.h"
#include "plugin/contracts/kxZqzyhgBdzqSet.h"

namespace {

using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Codes run up from 100000. Only every third row has an ISIN, the others a null: i = 3 gives code
// 100003 and CNE000000003, twelve characters. The ISIN keeps just the last four digits of the
// code, yet none repeats among the 20,000 rows used, because i and i + 10000 are never both
// divisible by 3.
std::string Securities(int rows) {
  RecordSet rs;
  rs.AddField({"l_zqnm", FieldType::Integer});
  rs.AddField({"vc_isin", FieldType::Text});
  rs.AddField({"vc_zqdm", FieldType::Text});
  rs.AddField({"vc_zqmc", FieldType::Text});
  rs.AddField({"vc_scbm", FieldType::Text});
  rs.AddField({"l_sclb", FieldType::Integer});
  for (int i = 0; i < rows; ++i) {
    const std::string code = std::to_string(100000 + i);
    rs.AddRow({Variant(i + 1), i % 3 ? Variant() : Variant("CNE00000" + code.substr(2)),
               Variant(code), Variant("国债" + code), Variant(), Variant(1 + i % 2)});
  }
  return kx::data::WriteRowset(rs);
}

// Written with RecordSetToXml, the same call BM_PledgedListRoundTrip writes back with, so the
// document read has the form of the one produced. The amounts are whole numbers from 1000 up,
// which a double holds exactly.
std::string PledgedDocument(int rows) {
  RecordSet rs;
  rs.AddField({"l_zqnm", FieldType::Integer});
  rs.AddField({"vc_zqdm", FieldType::Text});
  rs.AddField({"vc_zqjc", FieldType::Text});
  rs.AddField({"en_sl", FieldType::Decimal, 18, 2});
  for (int i = 0; i < rows; ++i) {
    const std::string code = std::to_string(100000 + i);
    rs.AddRow({Variant(i + 1), Variant(code), Variant("国债" + code), Variant(1000.0 + i)});
  }
  std::string xml;
  kx::host::RecordSetToXml(rs, xml);
  return xml;
}

// Gives the same answer to any request, so what LoadSecurities asks for has no effect on the rows
// it receives.
class CannedConnection : public kx::host::ServerConnection {
 public:
  explicit CannedConnection(std::string result) : result_(std::move(result)) {}
  kx::data::Answer Call(const std::string&, const std::string&) override {
    return {0, result_, {}};
  }
  std::string UserName() const override { return "bench"; }

 private:
  std::string result_;
};

// Linux reports ru_maxrss in KiB, so 204,800 becomes 200 MiB. It is a high-water mark for the
// whole process and never falls: a small run after a large one still shows at least the large
// one's peak. To judge one size alone, run it alone with a benchmark filter.
double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SecurityList(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  kx::host::SetServerConnection(std::make_shared<CannedConnection>(Securities(rows)));
  // Made once, outside the timed loop: only the loading is measured, and each pass after the first
  // meets a drop-down that the pass before has filled.
  kx::plugin::TFrmBdzqSet dialog(nullptr);
  for (auto _ : state) {
    dialog.LoadSecurities("1");
    benchmark::DoNotOptimize(dialog.cbZqdm->Items().Count());
  }
  kx::host::SetServerConnection(nullptr);
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
// Twenty times the rows between the two sizes shows whether the time grows in proportion.
BENCHMARK(BM_SecurityList)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PledgedListRoundTrip(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string document = PledgedDocument(rows);
  for (auto _ : state) {
    // Unlike in BM_SecurityList, the dialog is made anew in each pass, so its construction and
    // destruction count towards the time, as for a user who opens and closes it.
    kx::plugin::TFrmBdZqList dialog(nullptr);
    dialog.LoadDocument(document);
    std::string written;
    kx::host::RecordSetToXml(*dialog.Rows(), written);
    benchmark::DoNotOptimize(written.size());
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_PledgedListRoundTrip)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
