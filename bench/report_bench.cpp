// Export and print of a list of 100,000 rows: the .xlsx workbook and the PDF, each written
// from a grid of twelve columns as the contract list shows them (two coded, two dates, three
// amounts with display formats, a drawing hook), with the file's size and the memory added.
#include <benchmark/benchmark.h>

#include <QFont>
#include <filesystem>
#include <memory>

#include "bench/proc_status.h"
#include "bench/qt_bench_main.h"
#include "desktop/platform/grid_print.h"
#include "desktop/platform/print_backend.h"
#include "host/export_xlsx.h"
#include "host/grid_report.h"
#include "toolkit/application.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"

namespace {

using kx::bench::ResetPeakRss;
using kx::bench::StatusKiB;
using kx::data::FieldDef;
using kx::data::FieldType;
using kx::data::Variant;

// Large enough to make the cost per row visible, yet 2026000000 + i still fits an int, whose limit
// is 2147483647.
constexpr int kRows = 100000;

// Builds the whole list once, before any measuring. The data set and grid are created with the
// form as their argument and are never deleted here; the plain pointers are for use while the form
// lives.
struct ListScreen {
  ListScreen() {
    form = std::make_unique<tk::TForm>(nullptr);
    form->SetClientWidth(1200);
    form->SetClientHeight(700);
    auto rs = std::make_shared<kx::data::RecordSet>();
    const FieldDef fields[] = {
        {"L_ZTBH", FieldType::Integer},       {"L_SCLB", FieldType::Integer},
        {"vc_xmbh", FieldType::Text},         {"L_YWLB", FieldType::Integer},
        {"d_sdate", FieldType::Date},         {"d_edate", FieldType::Date},
        {"en_nll", FieldType::Float},         {"en_ye", FieldType::Decimal, 18, 2},
        {"en_lx", FieldType::Decimal, 18, 2}, {"vc_xwdm", FieldType::Text},
        {"vc_gddm", FieldType::Text},         {"vc_llr", FieldType::Text}};
    for (const FieldDef& f : fields) rs->AddField(f);
    // The values must follow the order of the fields above. Row 1 gets 1002, 2, HT2026000001,
    // 1351, 2026-01-02, 2026-02-02, 3.125, 1000.25 and 3.5. The day, 1 + i % 28, stays within 1 to
    // 28, so it is also valid in February.
    for (int i = 1; i <= kRows; ++i)
      rs->AddRow({Variant(int64_t{1001 + i % 3}), Variant(int64_t{1 + i % 2}),
                  Variant("HT" + std::to_string(2026000000 + i)),
                  Variant(int64_t{i % 2 ? 1351 : 1353}),
                  Variant(kx::data::DateTime::FromYmd(2026, 1, 1 + i % 28)),
                  Variant(kx::data::DateTime::FromYmd(2026, 2, 1 + i % 28)), Variant(2.125 + i % 7),
                  Variant(1000.25 * i), Variant(3.5 * i), Variant("XW" + std::to_string(i % 97)),
                  Variant("GD" + std::to_string(i % 89)), Variant("张三")});
    data = new tk::TADODataSet(form.get());
    data->SetEnableBCD(false);
    data->SetRecordset(rs);
    // Formats are set after the recordset is in place, as the fields are looked up by name. This
    // one shows at least two decimals and at most eight, so 3.125 keeps its third decimal while
    // the two amounts are held to two.
    data->FieldByName("en_nll")->SetDisplayFormat(",##0.00######");
    data->FieldByName("en_ye")->SetDisplayFormat("#,##0.00");
    data->FieldByName("en_lx")->SetDisplayFormat(",##0.00");
    auto* source = new tk::TDataSource(form.get());
    source->SetDataSet(data);
    grid = new tk::TDBGridEh(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(tk::alClient);
    grid->SetDataSource(source);
    // Codes and labels pair up by position, so both lists of a column need the same length and
    // order. A column without codes has nullptr for both.
    const struct {
      const char* field;
      const char* title;
      int width;
      const char* codes;
      const char* labels;
    } columns[] = {{"L_ZTBH", "账套", 200, "1001,1002,1003", "稳健增利,进取,平衡"},
                   {"L_SCLB", "交易市场", 80, "1,2", "上海,深圳"},
                   {"vc_xmbh", "合同编号", 120, nullptr, nullptr},
                   {"L_YWLB", "回购方向", 60, "1351,1353", "融资,融券"},
                   {"d_sdate", "初始交易日", 80, nullptr, nullptr},
                   {"d_edate", "购回交易日", 80, nullptr, nullptr},
                   {"en_nll", "年利率(%)", 80, nullptr, nullptr},
                   {"en_ye", "合同本金余额", 100, nullptr, nullptr},
                   {"en_lx", "应计利息", 100, nullptr, nullptr},
                   {"vc_xwdm", "席位代码", 100, nullptr, nullptr},
                   {"vc_gddm", "股东代码", 100, nullptr, nullptr},
                   {"vc_llr", "修改人", 100, nullptr, nullptr}};
    for (const auto& c : columns) {
      tk::TColumnEh* column = grid->Columns().Add();
      column->SetFieldName(c.field);
      column->Title().SetCaption(c.title);
      column->SetWidth(c.width);
      // With the lists set, row 2 holds 1003, 1 and 1353, which stand for 平衡, 上海 and 融券.
      if (c.codes) {
        column->KeyList().SetDelimited(c.codes, ',');
        column->PickList().SetDelimited(c.labels, ',');
      }
    }
    // Only even records are given a background; odd ones keep what p came with.
    grid->OnGetCellParams = [](tk::TObject*, tk::TColumnEh*, tk::TCellParamsEh& p) {
      if (p.RecNo % 2 == 0) p.Background = 0xF0F0F0;
    };
  }
  std::unique_ptr<tk::TForm> form;
  tk::TADODataSet* data = nullptr;
  tk::TDBGridEh* grid = nullptr;
};

// The name is fixed, so each iteration writes over the file of the one before; the two benchmarks
// use different names.
std::string OutPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void BM_ExportXlsx100k(benchmark::State& state) {
  ListScreen screen;
  const std::string path = OutPath("kx-report-bench.xlsx");
  // Taken once the screen is built, so the memory of the rows and the grid counts as held already
  // and not as added by the export.
  const long before = StatusKiB("VmRSS:");
  // Building the screen may have peaked higher than what it holds now. Without this reset that
  // older peak would show up in peak_added_KiB.
  ResetPeakRss();
  for (auto _ : state) {
    std::string error;
    // Made inside the loop, so the time covers reading the grid into a report as well as writing
    // the file.
    const kx::host::GridReport report(*screen.grid);
    if (!kx::host::WriteGridWorkbook(report, {path, "债券押式协议回购信息", true, {}}, nullptr,
                                     error))
      state.SkipWithError(error.c_str());
  }
  state.counters["rows"] = kRows;
  state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
  // The peak is the highest over all iterations, not a sum. With 300,000 KiB held before and a
  // peak of 420,000, the counter shows 120,000.
  state.counters["peak_added_KiB"] = static_cast<double>(StatusKiB("VmHWM:") - before);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ExportXlsx100k)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PrintPdf100k(benchmark::State& state) {
  ListScreen screen;
  const std::string path = OutPath("kx-report-bench.pdf");
  const long before = StatusKiB("VmRSS:");
  ResetPeakRss();
  int pages = 0;
  for (auto _ : state) {
    std::string error;
    const kx::host::GridReport report(*screen.grid);
    // The report is declared first and so outlives the layout made from it. Laying out the pages
    // is part of the measured time.
    const kx::desktop::GridPages layout(report, "回购信息", "回购信息",
                                        QFont(QStringLiteral("Noto Sans CJK SC")));
    // Each progress call overwrites pages, so the value of the last call is what the counter
    // reports.
    if (!kx::desktop::WriteGridPdf(
            layout, "回购信息", path, [&](int done, int) { pages = done; }, error))
      state.SkipWithError(error.c_str());
  }
  state.counters["rows"] = kRows;
  state.counters["pages"] = pages;
  state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
  state.counters["peak_added_KiB"] = static_cast<double>(StatusKiB("VmHWM:") - before);
  std::filesystem::remove(path);
}
BENCHMARK(BM_PrintPdf100k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks are registered before main but run only inside this call, once the QApplication
// and the toolkit's platform exist; the form and the QFont above depend on that.
int main(int argc, char** argv) {
  return kx::bench::RunQtBenchmarks(argc, argv);
}
