// The filter dialog's pass over a list frame of 100,000 rows: one text condition that keeps
// few rows, a coded-column condition that keeps half, and both with an amount condition;
// beside it, the same text condition removing rows one Delete at a time, at smaller sizes,
// to show what the one-pass removal saves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "data/recordset.h"
#include "plugin/framework/BaseListFrame_Select.h"
#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"

namespace {

using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;
using kx::plugin::TSelectForm;

std::shared_ptr<RecordSet> Rows(int count) {
  auto rows = std::make_shared<RecordSet>();
  rows->AddField({"L_BH", FieldType::Integer});
  rows->AddField({"VC_XMBH", FieldType::Text});
  rows->AddField({"L_YWLB", FieldType::Text});
  rows->AddField({"EN_JE", FieldType::Decimal, 18, 2});
  for (int i = 0; i < count; ++i) {
    const int k = static_cast<int>((static_cast<long long>(i) * 7919) % count);
    char number[16];
    std::snprintf(number, sizeof number, "HT%06d", k);
    rows->AddRow({Variant(i + 1), Variant(std::string(number)), Variant(i % 2 ? "1351" : "1353"),
                  Variant(Decimal::FromMantissa((k * 37) % 999983, 2))});
  }
  return rows;
}

// Peak resident memory of the process, in MiB.
double PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct Screen {
  explicit Screen(int count) : form(new tk::TForm(nullptr)), rows(Rows(count)) {
    form->SetBounds(0, 0, 1000, 700);
    frame = new kx::plugin::TBaseListFrame(form.get());
    frame->SetParent(form.get());
    frame->SetAlign(tk::alClient);
    data = new tk::TADODataSet(frame);
    frame->dsData->SetDataSet(data);
    frame->ApplyColumnSpec(frame->FindColumn("L_BH", true), "width=60;title=序号");
    frame->ApplyColumnSpec(frame->FindColumn("VC_XMBH", true), "width=120;title=合同编号");
    tk::TColumnEh* direction = frame->FindColumn("L_YWLB", true);
    frame->ApplyColumnSpec(direction, "width=60;title=回购方向");
    direction->KeyList().SetDelimited("1351,1353", ',');
    direction->PickList().SetDelimited("融资,融券", ',');
    frame->ApplyColumnSpec(frame->FindColumn("EN_JE", true), "width=100;title=金额");
    frame->SetLookField("L_BH");
    form->Show();
    Reload();
    dialog = std::make_unique<TSelectForm>(nullptr, *frame);
  }
  // A fresh copy of the rows of its own, so the timed pass copies nothing.
  void Reload() {
    auto copy = std::make_shared<RecordSet>(rows->Clone(false));
    copy->SetValue(0, 0, copy->Value(0, 0));
    data->SetRecordset(copy);
  }
  void Condition(int row, const char* field, const char* op, const std::string& value) {
    while (dialog->ShownRows() <= row) dialog->ToolButton1Click(nullptr);
    const TSelectForm::Row& r = dialog->Rows(row);
    r.zd->SetValue(field);
    r.tj->SetValue(op);
    if (r.cEdit->Visible()) {
      r.cEdit->SetValue(std::stod(value));
    } else {
      r.Edit->SetText(value);
    }
  }

  std::unique_ptr<tk::TForm> form;
  std::shared_ptr<RecordSet> rows;
  kx::plugin::TBaseListFrame* frame = nullptr;
  tk::TADODataSet* data = nullptr;
  std::unique_ptr<TSelectForm> dialog;
};

void RunFilter(benchmark::State& state, Screen& screen) {
  int kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    screen.Reload();
    state.ResumeTiming();
    screen.dialog->FilterRows();
    kept = screen.data->RecordCount();
  }
  state.SetItemsProcessed(state.iterations() * screen.rows->RowCount());
  state.counters["rows_kept"] = kept;
  state.counters["peak_MiB"] = PeakMemoryMiB();
}

void FilterContains(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  screen.Condition(0, "VC_XMBH", "4", "99");  // keeps about 5 in 100
  RunFilter(state, screen);
}
BENCHMARK(FilterContains)->Arg(100000)->Unit(benchmark::kMillisecond);

void FilterCodedColumn(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  screen.Condition(0, "L_YWLB", "0", "融资");  // keeps half
  RunFilter(state, screen);
}
BENCHMARK(FilterCodedColumn)->Arg(100000)->Unit(benchmark::kMillisecond);

void FilterThreeConditions(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  screen.Condition(0, "VC_XMBH", "2", "HT0");
  screen.Condition(1, "L_YWLB", "0", "融资");
  screen.Condition(2, "EN_JE", "6", "5000");
  RunFilter(state, screen);
}
BENCHMARK(FilterThreeConditions)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same text condition, with the same tests, removing each failing row on its own.
void DeleteRowByRow(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  int kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    screen.Reload();
    state.ResumeTiming();
    tk::TField* number = screen.data->FieldByName("VC_XMBH");
    screen.data->DisableControls();
    // From the last row back to the first, as the dialog's pass goes.
    for (int recNo = screen.data->RecordCount(); recNo >= 1; --recNo) {
      screen.data->SetRecNo(recNo);
      if (number->AsString().find("99") == std::string::npos) screen.data->Delete();
    }
    screen.data->EnableControls();
    kept = screen.data->RecordCount();
  }
  state.SetItemsProcessed(state.iterations() * screen.rows->RowCount());
  state.counters["rows_kept"] = kept;
}
BENCHMARK(DeleteRowByRow)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterContains)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
