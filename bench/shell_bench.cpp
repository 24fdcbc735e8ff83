// The plug-in's service calls: forming an editor's parameter document from a template and
// through the builder, and one list query of 10,000 rows through the shared call routine
// beside parsing the same answer alone (what the routine adds on top of the codec).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "data/recordset.h"
#include "data/rowset.h"
#include "host/business.h"
#include "host/xml.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace {

using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Builds the answer the two list benchmarks share, outside their timed loops, so
// BM_CallServiceList and BM_ParseAnswerOnly work on identical text and their times can be
// subtracted.
std::string ListAnswer(int rows) {
  RecordSet rs;
  rs.AddField({"L_BH", FieldType::Integer});
  rs.AddField({"VC_XMBH", FieldType::Text});
  rs.AddField({"D_SDATE", FieldType::Date});
  rs.AddField({"EN_CJJE", FieldType::Decimal, 18, 2});
  for (int i = 0; i < rows; ++i) {
    // The number carries <, > and quotes, so the text has characters XML markup also uses. The day
    // 1 + i % 28 stays within 1 to 28 and starts again at 1 for i = 28, so it is a valid January
    // date for any row count. The LL keeps the amount in 64 bits: for i = 9999 the mantissa is
    // 12,344,435,433, too large for a 32-bit int.
    rs.AddRow({Variant(i + 1), Variant("HT<" + std::to_string(i) + ">\"x\""),
               Variant(kx::data::DateTime::FromYmd(2024, 1, 1 + i % 28)),
               Variant(Decimal::FromMantissa(i * 1234567LL, 2))});
  }
  return kx::data::WriteRowset(rs);
}

// Stands in for the server: whatever the service name and parameters, it gives status 0 and the
// text it was built with. No network or database time enters the measurement.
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

// The number holds a quote and an ampersand, neither of which can stand raw in a double-quoted XML
// attribute, so the awkward case is what gets timed.
void BM_TemplateDocument(benchmark::State& state) {
  const std::string number = "HT\"2024&001";
  for (auto _ : state) {
    benchmark::DoNotOptimize(kx::plugin::FillTemplate(
        "<Param l_bh=\"%d\" vc_xmbh=\"%s\" d_date=\"%s\"/>", 123456, number, "2024-03-01"));
  }
}
BENCHMARK(BM_TemplateDocument);

// Takes the same three values as BM_TemplateDocument, so the two times compare the ways of forming
// a document and not their input.
void BM_BuilderDocument(benchmark::State& state) {
  const std::string number = "HT\"2024&001";
  for (auto _ : state) {
    benchmark::DoNotOptimize(kx::plugin::BuildParams(
        "<Params/>", {{"l_bh", 123456}, {"vc_xmbh", number}, {"d_date", "2024-03-01"}}));
  }
}
BENCHMARK(BM_BuilderDocument);

void BM_CallServiceList(benchmark::State& state) {
  const std::string answer = ListAnswer(static_cast<int>(state.range(0)));
  // CallService is given no connection, so the canned one has to be in place in the host before
  // the first pass.
  kx::host::SetServerConnection(std::make_shared<CannedConnection>(answer));
  for (auto _ : state) {
    auto result = kx::plugin::CallService("GetTrade_ZQZYHgxx_List_PT", "<Param QueryFlag=\"0\"/>");
    benchmark::DoNotOptimize(result.rows);
  }
  // Taken out again after the last call, so that the canned answer does not stay behind for
  // benchmarks that run later in this process.
  kx::host::SetServerConnection(nullptr);
  state.counters["answer_bytes"] = static_cast<double>(answer.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CallServiceList)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseAnswerOnly(benchmark::State& state) {
  const std::string answer = ListAnswer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new pointer each pass, so letting the parsed rows go falls inside the timed part, as it
    // does for the result in BM_CallServiceList.
    std::shared_ptr<RecordSet> rows;
    kx::host::XmlToRecordSet(answer, rows);
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseAnswerOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
