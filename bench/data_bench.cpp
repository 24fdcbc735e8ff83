// Speed of data/ over a contract-list sized answer: 100,000 rows of 20 fields.
//   - parsing the rowset document (MB/s), beside pugixml's bare parse of the same bytes;
//   - writing it with the streaming writer;
//   - sorting by a text and by a number column, filtering with a LIKE text.
// Memory: the heap the parsed record set holds, reported as counters of the parse benchmark.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <pugixml.hpp>
#include <string>

#include "data/recordset.h"
#include "data/rowset.h"

namespace {

using kx::data::DateTime;
using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// Also the divisor of bytes_per_row, the row count the parse is checked against and the item count
// of the sort and filter rates.
constexpr int kRows = 100000;

// Values go in by position, 20 for the 20 fields. For r = 13 a row gets account set 6, number
// R2023100013, type 1351, start 2020-01-14 and end 14 days later, and no remark, since 13 % 10 is
// not 0.
RecordSet MakeContracts() {
  RecordSet rs;
  rs.AddField({"L_BH", FieldType::Integer, 10, 0, false});
  rs.AddField({"L_ZTBH", FieldType::Integer});
  rs.AddField({"VC_XMBH", FieldType::Text, 0, 0, true, 30});
  rs.AddField({"VC_CJBH", FieldType::Text, 0, 0, true, 30});
  rs.AddField({"L_SCLB", FieldType::Integer});
  rs.AddField({"VC_YWLB", FieldType::Text, 0, 0, true, 10});
  rs.AddField({"D_SDATE", FieldType::Date});
  rs.AddField({"D_EDATE", FieldType::Date});
  rs.AddField({"EN_JE", FieldType::Decimal, 18, 2});
  rs.AddField({"EN_LL", FieldType::Decimal, 18, 6});
  rs.AddField({"EN_LX", FieldType::Decimal, 18, 2});
  rs.AddField({"EN_ZLX", FieldType::Decimal, 18, 6});
  rs.AddField({"VC_MXKM", FieldType::Text});
  rs.AddField({"VC_XWDM", FieldType::Text});
  rs.AddField({"VC_GDDM", FieldType::Text});
  rs.AddField({"VC_QSBH", FieldType::Text});
  rs.AddField({"L_CLBZ", FieldType::Integer});
  rs.AddField({"VC_LLR", FieldType::Text});
  rs.AddField({"VC_FHR", FieldType::Text});
  rs.AddField({"VC_BZ", FieldType::Text});
  // A fixed linear congruential sequence: the same document on every run.
  std::uint64_t seed = 12345;
  // The unsigned product wraps modulo 2^64, which is well defined. Shifting by 33 keeps the upper
  // 31 bits, so the result is never negative and each remainder taken from it below is zero or
  // more.
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>(seed >> 33);
  };
  const DateTime start = DateTime::FromYmd(2020, 1, 1);
  for (int i = 0; i < kRows; ++i) {
    // One draw feeds several columns, so they are tied together: an odd r gives L_SCLB 2, type
    // 1351 and a VC_FHR, and a remark appears only with an even r.
    const std::int64_t r = next();
    // Starts run from 2020-01-01 to 2024-02-08, the latter for a remainder of 1499.
    const DateTime sdate = start.AddDays(static_cast<int>(r % 1500));
    // A braced list is evaluated from left to right, so the five further draws of a row reach the
    // same columns with every compiler. Adding or moving a draw changes all the data after it.
    rs.AddRow({
        i + 1,
        static_cast<int>(r % 8) + 1,
        "R" + std::to_string(2020 + r % 5) + std::to_string(100000 + r % 900000),
        "CJ" + std::to_string(next() % 100000000),
        static_cast<int>(r % 2) + 1,
        r % 2 ? "1351" : "1353",
        sdate,
        sdate.AddDays(static_cast<int>(1 + r % 28)),
        Decimal::FromMantissa(next() % 10000000000LL, 2),
        Decimal::FromMantissa(1000000 + next() % 4000000, 6),
        Decimal::FromMantissa(next() % 100000000, 2),
        Decimal::FromMantissa(next() % 10000000000LL, 6),
        "1102" + std::to_string(r % 100),
        std::to_string(20000 + r % 100),
        "B88" + std::to_string(1000000 + r % 1000000),
        "QS" + std::to_string(r % 50),
        static_cast<int>(r % 3) + 1,
        "张三",
        r % 2 ? Variant("李四") : Variant(),
        r % 10 == 0 ? Variant("质押式回购 备注 & <note> " + std::to_string(i)) : Variant(),
    });
  }
  return rs;
}

// Built on the first call and kept until the program ends. The benchmarks call it ahead of their
// loops, so the building is not timed, and the reference stays valid throughout.
const std::string& Document() {
  static const std::string xml = kx::data::WriteRowset(MakeContracts());
  return xml;
}

// The first call also builds the document if nothing has asked for it yet. The set is shared by
// the write, sort and filter benchmarks, so one that changes rows must work on a copy, as Sort
// does.
const RecordSet& Parsed() {
  static const RecordSet rs = kx::data::ParseRowset(Document()).rs;
  return rs;
}

void BM_ParseRowset(benchmark::State& state) {
  const std::string& xml = Document();
  std::size_t heldBytes = 0;
  for (auto _ : state) {
    const struct mallinfo2 before = mallinfo2();
    kx::data::RowsetResult r = kx::data::ParseRowset(xml);
    const struct mallinfo2 after = mallinfo2();
    // Large blocks are mapped outside the heap proper and counted in hblkhd, so both figures are
    // needed. The second reading comes while r is still alive; after its destruction the
    // difference would no longer show what the record set holds.
    heldBytes = (after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd);
    if (!r.ok || r.rs.RowCount() != kRows) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
  state.counters["doc_MB"] = static_cast<double>(xml.size()) / 1e6;
  state.counters["held_MB"] = static_cast<double>(heldBytes) / 1e6;
  // With 60,000,000 bytes held this would give 600 per row. The figure is that of the last
  // iteration.
  state.counters["bytes_per_row"] = static_cast<double>(heldBytes) / kRows;
}
BENCHMARK(BM_ParseRowset)->Unit(benchmark::kMillisecond);

void BM_PugixmlBareParse(benchmark::State& state) {
  const std::string& xml = Document();
  for (auto _ : state) {
    pugi::xml_document doc;
    // load_buffer parses a copy of its own and leaves the shared document as it was; the in-place
    // variant would overwrite it. The time of that copy is part of the result.
    const pugi::xml_parse_result r =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) state.SkipWithError(r.description());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_PugixmlBareParse)->Unit(benchmark::kMillisecond);

void BM_WriteRowsetStreaming(benchmark::State& state) {
  const RecordSet& rs = Parsed();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Reset on each pass, so that after the loop it holds the size of one document, which is then
    // multiplied by the iterations. The sink only counts, and no output text is kept here.
    bytes = 0;
    kx::data::RowsetWriter writer([&bytes](std::string_view chunk) { bytes += chunk.size(); },
                                  rs.Fields());
    writer.WriteRows(rs);
    writer.Finish();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteRowsetStreaming)->Unit(benchmark::kMillisecond);

// Every iteration sorts a fresh copy in the original order; sorting the same set again would time
// input that is already sorted. Cloning and freeing happen while the clock is stopped.
void Sort(benchmark::State& state, const char* sortText) {
  for (auto _ : state) {
    state.PauseTiming();
    RecordSet rs = Parsed().Clone(false);
    // Row 0 already has 1 in this field, so the write leaves the data as it was.
    rs.SetValue(0, 0, 1);  // takes its own copy of the rows outside the timing
    state.ResumeTiming();
    const kx::data::Status s = rs.Sort(sortText);
    if (!s) state.SkipWithError(s.error.c_str());
    benchmark::DoNotOptimize(rs);
    state.PauseTiming();
    // Dropping the rows here keeps their release out of the timing.
    rs = RecordSet();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SortByText(benchmark::State& state) {
  Sort(state, "VC_XMBH ASC");
}
BENCHMARK(BM_SortByText)->Unit(benchmark::kMillisecond);

void BM_SortByNumber(benchmark::State& state) {
  Sort(state, "EN_JE DESC");
}
BENCHMARK(BM_SortByNumber)->Unit(benchmark::kMillisecond);

// Matches need an odd r and 2023 somewhere in the number, which is about a tenth of the rows. The
// text may also arise across the year and the serial: R2020230000 contains it. The data is the
// same on every run, so a changed "matched" points to a change in the filter or the data.
void BM_FilterLike(benchmark::State& state) {
  const RecordSet& rs = Parsed();
  std::size_t matched = 0;
  for (auto _ : state) {
    kx::data::FilterRows rows = rs.Filter("VC_XMBH LIKE '%2023%' AND VC_YWLB = '1351'");
    if (!rows.ok) state.SkipWithError(rows.error.c_str());
    matched = rows.rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_FilterLike)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
