// Fixture of the tests with many writers at once: servers of their own on the test's database
// (each its own database session, as the sessions of kxserverd are), the editors' documents,
// and the figures the tests recompute from the stored rows to check what the writers left.
#pragma once

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/tests/editor_docs.h"
#include "server/tests/flows_fixture.h"
#include "server/tests/lock_waits.h"

namespace kx::server::testing {

class ParallelTest : public RepoBooksTest {
 protected:
  // `count` servers on this test's database, opened one after another before any thread runs.
  std::vector<std::unique_ptr<Server>> Servers(int count) {
    std::vector<std::unique_ptr<Server>> out;
    for (int i = 0; i < count; ++i) {
      std::string error;
      out.push_back(Server::Open(target(), Options(DemoData::kReference), error));
      EXPECT_NE(out.back(), nullptr) << error;
    }
    return out;
  }

  // A number reserved by the contract editor of `server`.
  static long long Reserve(Server& server) {
    const Answer a = server.Call("admin", "GetZqzyhg_ID", "");
    EXPECT_GE(a.status, 0) << a.error;
    auto parsed = kx::data::ParseRowset(a.result);
    return parsed.ok && parsed.rs.RowCount() == 1 ? parsed.rs.Value(0, "l_id").AsInt() : 0;
  }

  // The principal balance of every contract at the end of every day a principal flow carries,
  // added up here from the stored flows, and the same as the derived table holds it.
  std::map<std::pair<long long, std::string>, long long> BalancesFromFlows() {
    std::map<std::pair<long long, std::string>, long long> moves;
    db_->ForEach("SELECT l_bh, d_date, vc_type, en_bjbd FROM repo_flows WHERE vc_type <> 'JX'", {},
                 {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kText, ColumnKind::kInt},
                 [&](const DbRow& row) {
                   const long long amount = row.Text(2) == "HK" ? -row.Int(3) : row.Int(3);
                   moves[{row.Int(0), row.Text(1)}] += amount;
                 });
    long long running = 0, contract = -1;
    for (auto& [key, amount] : moves) {
      if (key.first != contract) running = 0, contract = key.first;
      running += amount;
      amount = running;
    }
    return moves;
  }
  std::map<std::pair<long long, std::string>, long long> DerivedBalances() {
    std::map<std::pair<long long, std::string>, long long> out;
    db_->ForEach("SELECT l_bh, d_date, en_ye FROM contract_positions", {},
                 {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kInt}, [&](const DbRow& row) {
                   out[{row.Int(0), row.Text(1)}] = row.Int(2);
                 });
    return out;
  }
};

}  // namespace kx::server::testing
