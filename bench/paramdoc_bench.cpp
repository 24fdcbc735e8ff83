// A parameter document of 1,000 to 1,000,000 attributes: read by ParseParamDoc alone, and
// sent to the team server's service as the pledged-bond save (the one method whose document
// may be large), which reads it and refuses it for its number of parameters before the call
// takes a write turn. Google Benchmark fits the growth; the time per attribute
// (items_per_second) must stay flat from the smallest document to the largest.
//
//   build/default/bin/paramdoc_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "data/paramdoc.h"
#include "kxserverd/call_log.h"
#include "kxserverd/passwords.h"
#include "kxserverd/server_pool.h"
#include "kxserverd/service.h"
#include "kxserverd/users.h"
#include "server/db.h"

namespace {

std::string Document(std::int64_t attributes) {
  std::string xml = "<Params ItemID=\"1\"";
  for (std::int64_t i = 0; i < attributes; ++i) xml += " a" + std::to_string(i) + "=\"x\"";
  return xml + "/>";
}

void BM_ParseParamDoc(benchmark::State& state) {
  const std::string xml = Document(state.range(0));
  for (auto _ : state) {
    kx::data::ParamDocResult r = kx::data::ParseParamDoc(xml);
    if (!r.ok) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_ParseParamDoc)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ServiceRefusesAnOversizedDocument(benchmark::State& state) {
  using namespace kx::serverd;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kx-paramdoc-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string target = (folder / "kx.sqlite").string();
  std::string error;
  if (!InitSecrets()) return state.SkipWithError("libsodium");
  auto pool = ServerPool::Open(target, {}, 2, error);
  auto db = kx::server::Db::Open(target, "", error);
  if (!pool || !db) return state.SkipWithError(error.c_str());
  SetPasswordHash(*db, "admin", HashPassword("bench admin 1"));
  CallLog log("/dev/null");
  Service service(kx::server::Db::Open(target, "", error), std::move(pool),
                  std::chrono::minutes(60), log);
  const LoginResult login = service.Login("admin", "bench admin 1", "127.0.0.1");
  if (login.kind != LoginResult::Kind::kOk) return state.SkipWithError(login.error.c_str());
  const std::string xml = Document(state.range(0));
  for (auto _ : state) {
    const CallResult r = service.Call(login.token, "Update_Zyq_Vivivod", xml, "127.0.0.1");
    if (r.answer.status != -1) state.SkipWithError("the document was not refused");
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ServiceRefusesAnOversizedDocument)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
