// Speed of the list screens' data path on 100,000 rows: a business answer (rowset document)
// loaded into a data set, a title-click sort by a text and by a number column, and the
// contract-number like-filter of the navigation window.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "data/rowset.h"
#include "toolkit/db.h"

namespace {

using kx::data::Decimal;
using kx::data::FieldDef;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Sets the size of the document, the row the sorts start from and the items counted, so the rates
// stay right when it changes.
constexpr int kRows = 100000;

// Resident memory of this process in MiB.
double ResidentMiB() {
  // The first two numbers in statm are the total and the resident size, both in pages. The
  // resident one is taken as 4 KiB pages: 25,600 of them make 100 MiB. If the file cannot be read
  // the result is 0.
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Built on the first call and kept for the process, so later benchmarks reuse the same text. The
// fixed seed makes the rows repeat from run to run with the same standard library.
const std::string& ContractDocument() {
  static const std::string doc = [] {
    std::vector<FieldDef> fields = {
        {"L_BH", FieldType::Integer},
        {"L_ZTBH", FieldType::Integer},
        {"VC_XMBH", FieldType::Text, 0, 0, true, 30},
        {"VC_CJBH", FieldType::Text},
        {"L_YWLB", FieldType::Integer},
        {"D_SDATE", FieldType::Date},
        {"EN_NLL", FieldType::Decimal, 18, 8},
        {"EN_YE", FieldType::Decimal, 18, 2},
        {"VC_LLR", FieldType::Text},
    };
    std::string out;
    kx::data::RowsetWriter writer(out, fields);
    std::mt19937 random(20240102);
    std::uniform_int_distribution<int> serial(0, 999999);
    std::uniform_int_distribution<long long> cents(0, 100000000000LL);
    for (int i = 1; i <= kRows; ++i) {
      // L_BH is i and so unique, which the sorts need to find their row again. VC_XMBH is drawn at
      // random and may repeat; its digits are not padded, so as text HT10 comes before HT9. The CJ
      // number does not repeat: i = 127 gives 1,005,713 % 1,000,003 = 5710. The product i * 7919
      // reaches 791,900,000 at the last row and still fits an int; raising kRows much further
      // would overflow it.
      writer.WriteRow({i, 1 + i % 7, "HT" + std::to_string(serial(random)),
                       "CJ" + std::to_string(i * 7919 % 1000003), i % 2 ? 1351 : 1353,
                       kx::data::DateTime::FromYmd(2024, 1, 1).AddDays(i % 365),
                       Decimal::FromMantissa(serial(random) * 100LL, 8),
                       Decimal::FromMantissa(cents(random), 2), "user" + std::to_string(i % 40)});
    }
    writer.Finish();
    return out;
  }();
  return doc;
}

// Parses the document afresh for each caller, so no benchmark sees rows another has sorted or
// filtered. A failed parse throws, so an empty set is never timed as if it were full.
std::shared_ptr<RecordSet> ContractRows() {
  kx::data::RowsetResult parsed = kx::data::ParseRowset(ContractDocument());
  if (!parsed.ok) throw std::runtime_error(parsed.error);
  return std::make_shared<RecordSet>(std::move(parsed.rs));
}

void BM_LoadRowsetIntoDataSet(benchmark::State& state) {
  const std::string& doc = ContractDocument();
  // Read after the document exists, so its memory is already in the figure. The library may call
  // this function several times, and memory kept from an earlier call then counts as well.
  double before = ResidentMiB();
  for (auto _ : state) {
    tk::TADODataSet ds(nullptr);
    ds.SetEnableBCD(false);
    ds.SetRecordset(ContractRows());
    benchmark::DoNotOptimize(ds.RecordCount());
    // Must be read while ds still holds the rows, as they go at the end of the pass. Each pass
    // overwrites the counter, so the last one is reported.
    state.counters["rss_MiB_loaded"] = ResidentMiB();
  }
  state.counters["rss_MiB_before"] = before;
  state.counters["doc_MiB"] = static_cast<double>(doc.size()) / (1024.0 * 1024.0);
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_LoadRowsetIntoDataSet)->Unit(benchmark::kMillisecond);

// What a title click does: remember the current key, sort, and go back to the key.
void TitleClickSort(benchmark::State& state, const char* field) {
  tk::TADODataSet ds(nullptr);
  ds.SetRecordset(ContractRows());
  ds.SetRecNo(kRows / 2);
  // A copy, because the field's value follows the current row, which the sort moves.
  Variant key = ds.FieldByName("L_BH")->Value();
  bool ascending = true;
  for (auto _ : state) {
    ds.DisableControls();
    // The direction changes in every pass, so that no pass asks for the order the rows already
    // have.
    ds.SetSort(std::string(field) + (ascending ? " ASC" : " DESC"));
    ds.Locate("L_BH", key);
    ds.EnableControls();
    ascending = !ascending;
  }
  // Checks once, after the timing, that the last Locate came back to the starting row.
  if (ds.FieldByName("L_BH")->Value() != key) state.SkipWithError("lost the current row");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TitleClickSortByText(benchmark::State& state) {
  TitleClickSort(state, "VC_XMBH");
}
BENCHMARK(BM_TitleClickSortByText)->Unit(benchmark::kMillisecond);

void BM_TitleClickSortByNumber(benchmark::State& state) {
  TitleClickSort(state, "EN_YE");
}
BENCHMARK(BM_TitleClickSortByNumber)->Unit(benchmark::kMillisecond);

// Two filters take turns, so each pass sets a text different from the one in force. The count is
// read inside the loop to make the filtered result part of the time.
void BM_LikeFilter(benchmark::State& state) {
  tk::TADODataSet ds(nullptr);
  ds.SetRecordset(ContractRows());
  ds.SetFiltered(true);
  const char* filters[] = {"vc_xmbh like '%12%'", "vc_xmbh like '%34%'"};
  int which = 0;
  int shown = 0;
  for (auto _ : state) {
    ds.SetFilter(filters[which]);
    shown = ds.RecordCount();
    which ^= 1;
  }
  // Belongs to the filter of the last pass: after three passes that is the one for 12, after four
  // the one for 34.
  state.counters["rows_shown"] = shown;
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LikeFilter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
