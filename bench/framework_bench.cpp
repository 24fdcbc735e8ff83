// The list frame over 100,000 rows: a title-click sort (text and amount columns, each click
// reversing the order and returning to the row the user was on), and selecting every row
// followed by a re-query that keeps the selection valid.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "data/recordset.h"
#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"

namespace {

using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Row count of the data set, and the number the selection check and the items-per-second figures
// are measured against.
constexpr int kRows = 100000;

std::shared_ptr<RecordSet> Rows() {
  auto rows = std::make_shared<RecordSet>();
  rows->AddField({"L_BH", FieldType::Integer});
  rows->AddField({"VC_XMBH", FieldType::Text});
  rows->AddField({"EN_JE", FieldType::Decimal, 18, 2});
  // Numbers and amounts in a scrambled order, so every sort has real work to do.
  for (int i = 0; i < kRows; ++i) {
    // 7919 shares no factor with kRows, so k takes each value from 0 to 99999 exactly once and no
    // two rows share a text key. For i = 1, k is 7919, which gives HT107919 and a mantissa of
    // 293003, or 2930.03.
    const int k = static_cast<int>((static_cast<long long>(i) * 7919) % kRows);
    // Adding 100000 keeps every number at six digits, so text order agrees with numeric order.
    rows->AddRow({Variant(i + 1), Variant("HT" + std::to_string(100000 + k)),
                  Variant(Decimal::FromMantissa((k * 37) % 999983, 2))});
  }
  return rows;
}

struct Screen {
  Screen() : form(new tk::TForm(nullptr)), rows(Rows()) {
    form->SetBounds(0, 0, 1000, 700);
    frame = new kx::plugin::TBaseListFrame(form.get());
    frame->SetParent(form.get());
    frame->SetAlign(tk::alClient);
    data = new tk::TADODataSet(frame);
    frame->dsData->SetDataSet(data);
    frame->ApplyColumnSpec(frame->FindColumn("L_BH", true), "width=60;title=序号");
    frame->ApplyColumnSpec(frame->FindColumn("VC_XMBH", true), "width=120;title=合同编号");
    frame->ApplyColumnSpec(frame->FindColumn("EN_JE", true), "width=100;title=金额");
    frame->SetLookField("L_BH");
    frame->SetSortEnabled(true);
    // Each RefreshList call puts a new record set made from rows behind the data set. The handler
    // captures this, so a Screen must stay where it was built.
    frame->OnRefresh = [this](tk::TDataSet*& ds) {
      data->SetRecordset(std::make_shared<RecordSet>(rows->Clone(false)));
      ds = data;
    };
    form->Show();
    frame->RefreshList();
    // Starts on a middle row, so a sort has a current row to return to.
    data->SetRecNo(kRows / 2);
  }
  std::unique_ptr<tk::TForm> form;
  std::shared_ptr<RecordSet> rows;
  kx::plugin::TBaseListFrame* frame = nullptr;
  tk::TADODataSet* data = nullptr;
};

void TitleClickSort(benchmark::State& state) {
  Screen screen;
  // The argument is a column index: 1 is VC_XMBH and 2 is EN_JE, in the order the constructor asks
  // for them.
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (!screen.frame->DBGridEh1->ClickTitle(column)) state.SkipWithError("title click refused");
    benchmark::DoNotOptimize(screen.data->RecNo());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(TitleClickSort)->Arg(1)->ArgName("text")->Unit(benchmark::kMillisecond);
BENCHMARK(TitleClickSort)->Arg(2)->ArgName("amount")->Unit(benchmark::kMillisecond);

void SelectAllThenRequery(benchmark::State& state) {
  Screen screen;
  screen.frame->SetMultiSelect(true);
  // Looked up after SetMultiSelect(true), because the result is dereferenced directly and the
  // column must exist by then.
  const int select = screen.frame->FindColumn("_Select", false)->Index();
  for (auto _ : state) {
    // Without this, every pass after the first would click the title with all rows already
    // selected.
    screen.frame->ClearSelection();
    screen.frame->DBGridEh1->ClickTitle(select);
    screen.frame->RefreshList();
    if (screen.frame->SelectedCount() != kRows) state.SkipWithError("selection lost rows");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(SelectAllThenRequery)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
