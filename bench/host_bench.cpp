// host/: reading a settlement workbook of 10,000 rows by 9 columns through libkxCommon's
// ReadExcelFile (FreeXL in its own reader process) beside the same read in this process,
// which shows what the isolation from malformed files costs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "host/kxcommon.h"
#include "host/kxcommon/workbook_reader.h"
#include "host/libproc.h"
#include "host/xls_writer.h"

namespace {

// The first call writes the workbook and later calls return the same path, so both benchmarks read
// one identical file.
const std::string& Workbook() {
  static const std::string path = [] {
    kx::host::XlsBook book;
    auto& sheet = book.AddSheet("Sheet1");
    // There is no header: data starts at row 0. Amounts rise with the row, so row 9 holds 1009.25,
    // and dates are stored as plain integers such as 20140829.
    for (int r = 0; r < 10000; ++r) {
      sheet.Set(r, 0, kx::host::XlsInteger{1001});
      sheet.Set(r, 1, kx::host::XlsText{"HT" + std::to_string(100000 + r)});
      sheet.Set(r, 2, kx::host::XlsText{"上海"});
      sheet.Set(r, 3, kx::host::XlsText{"融资"});
      sheet.Set(r, 4, kx::host::XlsInteger{20140829});
      sheet.Set(r, 5, kx::host::XlsInteger{20140830});
      sheet.Set(r, 6, kx::host::XlsNumber{1000.25 + r});
      sheet.Set(r, 7, kx::host::XlsText{"0899" + std::to_string(r)});
      sheet.Set(r, 8, kx::host::XlsInteger{20140101});
    }
    const std::string file =
        (std::filesystem::temp_directory_path() / "kx_host_bench.xls").string();
    kx::host::WriteXls(book, file);
    return file;
  }();
  return path;
}

void BM_ReadExcelFileSeparateProcess(benchmark::State& state) {
  auto read =
      kx::host::GetLibProc<kx::host::ReadExcelFileFn>(kx::host::kCommonLibrary, "ReadExcelFile");
  // An empty result means the function could not be loaded, so the benchmark ends before the loop
  // calls it.
  if (!read) {
    state.SkipWithError("libkxCommon.so not found");
    return;
  }
  for (auto _ : state) {
    kx::data::RecordSet rows;
    // Only a return value of 1 counts as success. The record set is new in each pass, so no rows
    // carry over.
    if (read("select * from [$A1:IU65535]", Workbook().c_str(), 0, &rows, nullptr) != 1)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rows.RowCount());
  }
  // The 10000 repeats the row count in Workbook, so the two must change together.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ReadExcelFileSeparateProcess)->Unit(benchmark::kMillisecond);

void BM_ReadWorkbookInProcess(benchmark::State& state) {
  // Parsed once, outside the timed loop, from the same query text as above. The result is
  // dereferenced unchecked, so the text must stay one that ParseQuery accepts.
  const auto query = kx::host::workbook::ParseQuery("select * from [$A1:IU65535]");
  for (auto _ : state) {
    kx::host::workbook::Cells cells;
    if (!kx::host::workbook::Read(Workbook(), *query, cells)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(cells.cells.size());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ReadWorkbookInProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
