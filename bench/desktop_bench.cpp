// desktop/: the data grid on screen over 100,000 rows (Qt's offscreen platform): showing it
// with its first paint, scrolling a page and painting, re-querying all rows, and the memory
// the view adds beside the rows themselves.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <memory>
#include <random>

#include "bench/proc_status.h"
#include "bench/qt_bench_main.h"
#include "desktop/platform/qt_platform.h"
#include "toolkit/application.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"

namespace {

using kx::data::FieldDef;
using kx::data::FieldType;
using kx::data::Variant;

constexpr int kRows = 100000;

// Numbering starts at 1, so odd rows hold 1351 and even rows 1353, the two codes the grid's third
// column translates. The set is shared by pointer: a grid can show it without a second copy of the
// rows being made here.
std::shared_ptr<kx::data::RecordSet> Rows(int count) {
  auto rs = std::make_shared<kx::data::RecordSet>();
  rs->AddField(FieldDef{"L_BH", FieldType::Integer});
  rs->AddField(FieldDef{"VC_XMBH", FieldType::Text});
  rs->AddField(FieldDef{"L_YWLB", FieldType::Integer});
  rs->AddField(FieldDef{"EN_JE", FieldType::Decimal, 18, 2});
  rs->AddField(FieldDef{"D_DATE", FieldType::Date});
  for (int i = 1; i <= count; ++i)
    rs->AddRow({Variant(int64_t{i}), Variant("XY" + std::to_string(2026000000 + i)),
                Variant(int64_t{i % 2 ? 1351 : 1353}), Variant(1000.25 * i),
                Variant(kx::data::DateTime::FromYmd(2026, 1, 1 + i % 28))});
  return rs;
}

// A form with a grid of five columns, one coded, a drawing hook colouring even rows.
struct GridScreen {
  // The form is the owner of everything created with new here, so data and grid are plain pointers
  // that must not be used once the form is gone. The record set goes in before the display format,
  // because that step looks up one of its fields by name.
  explicit GridScreen(std::shared_ptr<kx::data::RecordSet> rows) {
    form = std::make_unique<tk::TForm>(nullptr);
    form->SetClientWidth(1000);
    form->SetClientHeight(640);
    data = new tk::TADODataSet(form.get());
    data->SetRecordset(std::move(rows));
    data->FieldByName("EN_JE")->SetDisplayFormat(",0.00");
    auto* source = new tk::TDataSource(form.get());
    source->SetDataSet(data);
    grid = new tk::TDBGridEh(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(tk::alClient);
    grid->SetDataSource(source);
    for (const char* field : {"L_BH", "VC_XMBH", "L_YWLB", "EN_JE", "D_DATE"}) {
      tk::TColumnEh* c = grid->Columns().Add();
      c->SetFieldName(field);
      c->SetWidth(140);
    }
    // Codes and texts are paired by position: 1351 shows as 融资 and 1353 as 融券. Both lists must
    // keep the same order and length.
    grid->Columns()[2]->KeyList().SetDelimited("1351,1353", ',');
    grid->Columns()[2]->PickList().SetDelimited("融资,融券", ',');
    grid->SetFrozenCols(1);
    grid->OnGetCellParams = [](tk::TObject*, tk::TColumnEh*, tk::TCellParamsEh& p) {
      if (p.RecNo % 2 == 0) p.Background = tk::RGB(240, 245, 250);
    };
  }
  // The cast is unchecked and relies on the platform making a QTableView for this grid. The
  // pointer is good only as long as the form lives.
  QTableView* View() const {
    return static_cast<QTableView*>(kx::desktop::QtPlatform::WidgetOf(grid));
  }
  std::unique_ptr<tk::TForm> form;
  tk::TADODataSet* data = nullptr;
  tk::TDBGridEh* grid = nullptr;
};

// grab() renders at once, without waiting for the event loop, so the painting falls inside the
// timing. Only the viewport is drawn, which leaves out the headers.
void Paint(QTableView* view) {
  const QPixmap picture = view->viewport()->grab();
  benchmark::DoNotOptimize(picture.cacheKey());
}

void BM_GridShowAndFirstPaint(benchmark::State& state) {
  // Built once and shared by all iterations, so the cost of making the rows is not in the result.
  auto rows = Rows(kRows);
  for (auto _ : state) {
    GridScreen screen(rows);
    screen.form->Show();
    Paint(screen.View());
    state.PauseTiming();
    screen.form.reset();
    // No event loop runs between iterations, so objects given to deleteLater would pile up. The
    // form goes first, since its destruction may post such deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_GridShowAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_GridScrollPageAndPaint(benchmark::State& state) {
  GridScreen screen(Rows(kRows));
  screen.form->Show();
  // Taken after Show, because the range of the scroll bar depends on the laid-out view. The fixed
  // seed below repeats the same run of positions as long as the maximum stays the same.
  QScrollBar* bar = screen.View()->verticalScrollBar();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> where(0, bar->maximum());
  for (auto _ : state) {
    bar->setValue(where(random));
    Paint(screen.View());
  }
}
BENCHMARK(BM_GridScrollPageAndPaint)->Unit(benchmark::kMicrosecond);

void BM_GridRequeryAllRows(benchmark::State& state) {
  GridScreen screen(Rows(kRows));
  screen.form->Show();
  auto fresh = Rows(kRows);
  for (auto _ : state) {
    // A re-query hands the grid a new record set of the same size.
    screen.data->SetRecordset(fresh);
    Paint(screen.View());
    state.PauseTiming();
    // The data set keeps its own reference to the rows just shown, so letting go of them here is
    // harmless. Each pass thus hands over a set the grid has not seen.
    fresh = Rows(kRows);
    state.ResumeTiming();
  }
}
// The count is fixed because every pass also builds 100,000 rows off the clock, time the library
// would not count when choosing a number of iterations.
BENCHMARK(BM_GridRequeryAllRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// Three readings of resident memory split the cost: 100,000, 130,000 and 134,000 KiB would mean
// 30,000 for the rows and 4,000 for the view. It runs once, as a second pass could reuse freed
// memory and read too low.
void BM_GridMemory(benchmark::State& state) {
  for (auto _ : state) {
    const long before = kx::bench::StatusKiB("VmRSS:");
    auto rows = Rows(kRows);
    const long with_rows = kx::bench::StatusKiB("VmRSS:");
    GridScreen screen(rows);
    screen.form->Show();
    Paint(screen.View());
    const long shown = kx::bench::StatusKiB("VmRSS:");
    state.counters["rows_KiB"] = static_cast<double>(with_rows - before);
    state.counters["view_KiB"] = static_cast<double>(shown - with_rows);
  }
}
BENCHMARK(BM_GridMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Qt widgets need a QApplication before the first one is made, which the library's stock main does
// not create.
int main(int argc, char** argv) {
  return kx::bench::RunQtBenchmarks(argc, argv);
}
