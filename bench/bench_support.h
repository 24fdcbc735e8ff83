#pragma once
// What the screen benchmarks share: the process's peak memory, record sets written inline, and
// a server connection that answers each business method at once with a fixed answer.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/recordset.h"
#include "data/rowset.h"
#include "host/business.h"
#include "host/testing/scripted_server.h"
#include "plugin/shell/query_params.h"
#include "toolkit/forms.h"

namespace kx::bench {

inline double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

inline kx::data::RecordSet Table(std::vector<kx::data::FieldDef> fields,
                                 std::vector<std::vector<kx::data::Variant>> rows) {
  kx::data::RecordSet rs;
  for (auto& f : fields) rs.AddField(std::move(f));
  for (auto& r : rows) rs.AddRow(std::move(r));
  return rs;
}

// Answers each method with a fixed rowset; other methods with no rows.
class CannedServer : public kx::host::ServerConnection {
 public:
  void Set(const std::string& method, const kx::data::RecordSet& rows, int status = 0) {
    answers_[method] = {status, kx::data::WriteRowset(rows), {}};
  }
  void SetXml(const std::string& method, std::string xml) { answers_[method] = {0, xml, {}}; }
  kx::data::Answer Call(const std::string& method, const std::string&) override {
    ++calls;
    const auto found = answers_.find(method);
    return found == answers_.end() ? kx::data::Answer{} : found->second;
  }
  std::string UserName() const override { return "bench"; }
  long calls = 0;

 private:
  std::map<std::string, kx::data::Answer> answers_;
};

// The filter of a plain query of one business day of account set 1001.
inline bool PlainDayParams(intptr_t, kxTextSink write, void* sink) {
  kx::plugin::WriteQueryParams(write, sink,
                               "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2024-03-15\"/>");
  return true;
}

// One refresh of a list frame per iteration, from the query to the grid, with the server
// answering `method` with the rowset `xml` of state.range(0) rows.
template <class Frame>
void RunListRefresh(benchmark::State& state, const std::string& method, std::string xml) {
  auto server = std::make_shared<CannedServer>();
  server->SetXml(method, std::move(xml));
  kx::host::testing::ScopedServerConnection guard(server);
  tk::TForm form(nullptr);
  form.SetBounds(0, 0, 1000, 600);
  auto* list = new Frame(&form, kx::plugin::QueryParams(&PlainDayParams, 0));
  list->SetParent(&form);
  list->SetAlign(tk::alClient);
  form.Show();
  for (auto _ : state) {
    list->RefreshList();
    benchmark::DoNotOptimize(list->DBGridEh1->RowCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

}  // namespace kx::bench
