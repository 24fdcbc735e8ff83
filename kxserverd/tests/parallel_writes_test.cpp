// Writers of several desktops at once through kxserverd: the writers that lock only what they
// change (bookings, rates, numbering and saves of contracts) take no turn in the daemon, so
// those of different contracts go on beside each other, while a writer of the whole schema
// still runs alone. Nothing here asserts a time.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "data/rowset.h"
#include "host/remote/remote_connection.h"
#include "kxserverd/testing/daemon_process.h"
#include "server/tests/editor_docs.h"
#include "server/tests/lock_waits.h"

namespace kx::serverd::testing {
namespace {

using kx::host::RemoteServerConnection;
using kx::server::testing::NewContractDoc;
using kx::server::testing::RateDoc;
using kx::server::testing::WaitingFor;
using kx::server::testing::WaitingOn;

// A top-up of 1.00 on Tuesday 2026-03-03.
std::string TopUpDoc(long long l_bh) {
  return kx::server::testing::FlowDoc(l_bh, "ZJ", "2026-03-03", "1.00");
}

class ParallelWritesTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    DaemonOptions options;
    options.postgres = GetParam() == "postgres";
    options.demo = kx::server::DemoData::kReference;
    std::string error;
    daemon_ = DaemonProcess::Start(options, error);
    if (!daemon_ && error == "no PostgreSQL") GTEST_SKIP() << "KX_TEST_PG is not set";
    ASSERT_NE(daemon_, nullptr) << error;
    db_ = daemon_->OpenDb();
    ASSERT_NE(db_, nullptr);
  }

  std::shared_ptr<RemoteServerConnection> LogIn() {
    std::string error;
    auto connection = daemon_->Desktop("admin", error);
    EXPECT_NE(connection, nullptr) << error;
    return connection;
  }

  // Reserves a number and saves a contract under it; the number, or 0.
  static long long NewContract(RemoteServerConnection& desktop, const std::string& xmbh) {
    const kx::data::Answer reserved = desktop.Call("GetZqzyhg_ID", "");
    EXPECT_GE(reserved.status, 0) << reserved.error;
    auto rows = kx::data::ParseRowset(reserved.result);
    if (!rows.ok || rows.rs.RowCount() != 1) return 0;
    const long long l_bh = rows.rs.Value(0, "l_id").AsInt();
    const kx::data::Answer saved = desktop.Call("ADD_ZQZYHG_Hgxx", NewContractDoc(l_bh, xmbh));
    EXPECT_EQ(saved.status, l_bh) << saved.error;
    return saved.status == l_bh ? l_bh : 0;
  }

  // Polls until `done` holds; false if it never does (bounded, so that a lock that is never
  // released fails the test instead of hanging it).
  static bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 6000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::unique_ptr<DaemonProcess> daemon_;
  std::unique_ptr<kx::server::Db> db_;
};

TEST_P(ParallelWritesTest, DesktopsNumberSaveAndBookTheirOwnContractsAtOnce) {
  constexpr int kDesktops = 4, kTopUps = 10;
  std::vector<std::shared_ptr<RemoteServerConnection>> desktops;
  for (int i = 0; i < kDesktops; ++i) desktops.push_back(LogIn());
  for (const auto& d : desktops) ASSERT_NE(d, nullptr);
  std::vector<long long> contracts(kDesktops);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDesktops; ++i) {
    threads.emplace_back([&, i] {
      contracts[i] = NewContract(*desktops[i], "KX-" + std::to_string(i));
      if (contracts[i] == 0) return;
      EXPECT_GE(desktops[i]->Call("GetZqzyhg_hgllAdd", RateDoc(contracts[i], "2026-03-02")).status,
                0);
      for (int n = 0; n < kTopUps; ++n) {
        const kx::data::Answer a = desktops[i]->Call("Add_ZQZYHG_HgLS", TopUpDoc(contracts[i]));
        EXPECT_GT(a.status, 0) << a.error;
      }
    });
  }
  for (auto& t : threads) t.join();
  for (long long l_bh : contracts) {
    SCOPED_TRACE(l_bh);
    ASSERT_GT(l_bh, 0);
    // 1,000.00 and ten top-ups of 1.00, added up here from the stored flows, and the balance
    // the contract list reads agrees.
    EXPECT_EQ(
        db_->QueryInt("SELECT SUM(en_bjbd) FROM repo_flows WHERE l_bh = ?", {l_bh}).value_or(-1),
        100000 + kTopUps * 100);
    EXPECT_EQ(db_->QueryInt("SELECT en_ye FROM contract_positions WHERE l_bh = ? AND d_date = "
                            "'2026-03-03'",
                            {l_bh})
                  .value_or(-1),
              100000 + kTopUps * 100);
  }
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(DISTINCT l_bh) FROM repo_contracts").value_or(-1),
            kDesktops);
}

TEST_P(ParallelWritesTest, AWholeSchemaWriterRunsAloneAndTheOthersTakeNoTurn) {
  if (GetParam() != "postgres") GTEST_SKIP() << "SQLite writers hold the whole file";
  auto first = LogIn(), second = LogIn(), third = LogIn(), fourth = LogIn();
  ASSERT_TRUE(first && second && third && fourth);
  const long long a = NewContract(*first, "KX-A"), b = NewContract(*first, "KX-B");
  ASSERT_TRUE(a > 0 && b > 0);
  // A session of another program holds contract a as a booking on it would.
  auto holder = daemon_->OpenDb();
  ASSERT_NE(holder, nullptr);
  const long long holder_pid = holder->QueryInt("SELECT pg_backend_pid()").value_or(0);
  holder->Begin(true, false);
  ASSERT_TRUE(holder->LockContract(a));
  // A booking on a waits in the database, holding no turn in the daemon...
  auto on_a =
      std::async(std::launch::async, [&] { return first->Call("Add_ZQZYHG_HgLS", TopUpDoc(a)); });
  EXPECT_TRUE(Eventually([&] { return WaitingFor(*db_, holder_pid) == 1; }));
  // ...so a rate of b, a number and a booking on b from another desktop go through meanwhile.
  EXPECT_GE(second->Call("GetZqzyhg_hgllAdd", RateDoc(b, "2026-03-02")).status, 0);
  EXPECT_GE(second->Call("GetZqzyhg_ID", "").status, 0);
  EXPECT_GT(second->Call("Add_ZQZYHG_HgLS", TopUpDoc(b)).status, 0);
  // A whole-schema writer waits for every writer in flight and, while it waits, a booking on
  // b waits for it.
  auto whole =
      std::async(std::launch::async, [&] { return third->Call("Admin_RebuildBalances", ""); });
  EXPECT_TRUE(Eventually([&] { return WaitingFor(*db_, holder_pid) == 2; }));
  auto on_b =
      std::async(std::launch::async, [&] { return fourth->Call("Add_ZQZYHG_HgLS", TopUpDoc(b)); });
  EXPECT_TRUE(Eventually([&] { return WaitingOn(*db_, holder_pid) == 3; }));
  holder->Commit();
  const kx::data::Answer booked_a = on_a.get(), rebuilt = whole.get(), booked_b = on_b.get();
  EXPECT_GT(booked_a.status, 0) << booked_a.error;
  EXPECT_GE(rebuilt.status, 0) << rebuilt.error;
  EXPECT_GT(booked_b.status, 0) << booked_b.error;
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM repo_flows WHERE vc_type = 'ZJ'").value_or(-1), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, ParallelWritesTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kx::serverd::testing
