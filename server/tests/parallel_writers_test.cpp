// Many sessions writing one database at once, each its own server and database session: the
// rules the handlers check before they write (a buy-back against the balance, the derived
// balances, every booking answered done stored once) hold however the calls interleave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "server/tests/parallel_fixture.h"

namespace kx::server::testing {
namespace {

using ParallelWritersTest = ParallelTest;

TEST_P(ParallelWritersTest, BuyBacksOnOneContractAtOnceNeverOverdrawIt) {
  // 1,000,000.00 on the books; 12 sessions ask twice each for 100,000.00 back on one day, so
  // exactly ten buy-backs fit.
  const long long bh = AddContract(ContractSpec("PW001").Until("2025-03-17"));
  auto servers = Servers(12);
  std::atomic<int> done{0};
  std::vector<std::string> refusals;
  std::mutex refusals_mutex;
  std::vector<std::thread> threads;
  for (auto& server : servers) {
    threads.emplace_back([&, s = server.get()] {
      for (int i = 0; i < 2; ++i) {
        const Answer a =
            s->Call("admin", "Add_ZQZYHG_HgLS", FlowDoc(bh, "HK", "2025-03-11", "100000.00"));
        if (a.status > 0) {
          ++done;
        } else {
          std::lock_guard<std::mutex> lock(refusals_mutex);
          refusals.push_back(a.error);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(done.load(), 10);
  ASSERT_EQ(refusals.size(), 14u);
  for (const std::string& e : refusals) EXPECT_EQ(e, "购回本金不能大于合同本金余额（2025-03-11）");
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM repo_flows WHERE l_bh = ? AND vc_type = 'HK'", {bh})
                .value_or(-1),
            10);
  const auto balances = BalancesFromFlows();
  EXPECT_EQ(balances.at({bh, "2025-03-11"}), 0);
  EXPECT_EQ(DerivedBalances(), balances);
}

TEST_P(ParallelWritersTest, EditsAndDeletesOfOneContractAtOnceKeepItsBalance) {
  // 1,000,000.00 with two top-ups of 100,000.00 and a buy-back of 1,050,000.00 leave 150,000.00.
  // Deleting a top-up or raising the buy-back by 100,000.00 each fits alone; any two of them
  // overdraw the contract, so of the three sent at once exactly one goes through. A few
  // contracts in turn, since one round rarely interleaves the three.
  auto servers = Servers(3);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const long long bh =
        AddContract(ContractSpec("PW2" + std::to_string(round)).Until("2025-03-17"));
    const long long zj1 = AddFlowRow(bh, 1001, "ZJ", "2025-03-05", 10000000);
    const long long zj2 = AddFlowRow(bh, 1001, "ZJ", "2025-03-06", 10000000);
    const long long hk = AddFlowRow(bh, 1001, "HK", "2025-03-10", 105000000);
    const std::string calls[3][2] = {
        {"Del_ZQZYHG_HgLS", Template("<param ItemID=\"%d\"/>", {std::to_string(zj1)})},
        {"Del_ZQZYHG_HgLS", Template("<param ItemID=\"%d\"/>", {std::to_string(zj2)})},
        {"Edit_ZQZYHG_HgLS", FlowDoc(bh, "HK", "2025-03-10", "1150000.00", hk)},
    };
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([&, i] {
        if (servers[i]->Call("admin", calls[i][0], calls[i][1]).status >= 0) ++done;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(BalancesFromFlows().at({bh, "2025-03-10"}), 5000000);
  }
  EXPECT_EQ(DerivedBalances(), BalancesFromFlows());
}

TEST_P(ParallelWritersTest, BookingsOnManyContractsAtOnceEachLandOnce) {
  // Eight sessions, each booking on a contract of its own and on one they all share.
  constexpr int kSessions = 8, kRounds = 6;
  std::vector<long long> own;
  for (int i = 0; i < kSessions; ++i) {
    own.push_back(AddContract(ContractSpec("PW1" + std::to_string(i)).Until("2025-03-17")));
  }
  const long long shared = AddContract(ContractSpec("PW199").Until("2025-03-17"));
  auto servers = Servers(kSessions);
  std::vector<std::vector<long long>> answered(kSessions);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i) {
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        for (long long bh : {own[i], shared}) {
          const Answer a = servers[i]->Call(
              "admin", "Add_ZQZYHG_HgLS",
              FlowDoc(bh, r % 2 ? "HK" : "ZJ", "2025-03-1" + std::to_string(r % 4), "1000.00"));
          EXPECT_GT(a.status, 0) << a.error;
          if (a.status > 0) answered[i].push_back(a.status);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  std::multiset<long long> stored;
  db_->ForEach("SELECT l_lsbh FROM repo_flows WHERE vc_type <> 'MR'", {}, {ColumnKind::kInt},
               [&](const DbRow& row) { stored.insert(row.Int(0)); });
  std::multiset<long long> all;
  for (const auto& list : answered) all.insert(list.begin(), list.end());
  EXPECT_EQ(stored, all);
  EXPECT_EQ(all.size(), std::size_t{kSessions * kRounds * 2});
  const auto balances = BalancesFromFlows();
  EXPECT_EQ(balances.at({shared, "2025-03-13"}), 100000000);
  EXPECT_EQ(DerivedBalances(), balances);
}

TEST_P(ParallelWritersTest, InterestOfOneDaySentAtOnceIsRecordedOnce) {
  const long long bh = AddContract(ContractSpec("PW004").Until("2025-03-17"));
  auto servers = Servers(10);
  std::vector<Answer> answers(servers.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    threads.emplace_back([&, i] {
      answers[i] = servers[i]->Call("admin", "GetZqzyhglx_Insert",
                                    Doc("param", {{"l_bh", std::to_string(bh)},
                                                  {"l_ztbh", "1001"},
                                                  {"d_date", "2025-03-11"},
                                                  {"en_lx", std::to_string(100 + i) + ".00"}}));
    });
  }
  for (auto& t : threads) t.join();
  int done = 0;
  long long stored_by = -1;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (answers[i].status >= 0) {
      ++done;
      stored_by = static_cast<long long>(i);
    } else {
      EXPECT_EQ(answers[i].error, "该合同在2025-03-11已有回购利息记录，请修改该记录");
    }
  }
  EXPECT_EQ(done, 1);
  // The one record is the amount of the call that was answered done.
  EXPECT_EQ(db_->QueryInt("SELECT en_lx FROM repo_interest WHERE l_bh = ? AND d_date = "
                          "'2025-03-11'",
                          {bh})
                .value_or(-1),
            (100 + stored_by) * 100);
}

TEST_P(ParallelWritersTest, ImportsOfOneSettlementAtOnceBookItOnce) {
  // Ten sessions import the same workbook row at once: one books it, the others find it booked.
  const long long bh = AddContract(ContractSpec("PW006").Until("2025-03-17"));
  auto servers = Servers(10);
  std::vector<Answer> answers(servers.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    threads.emplace_back([&, i] {
      answers[i] = servers[i]->Call("admin", "Imp_Hgjxls_Zqzyhg",
                                    Doc("param", {{"l_bh", std::to_string(bh)},
                                                  {"l_ztbh", "1001"},
                                                  {"d_date", "2025-03-10"},
                                                  {"en_bj", "0"},
                                                  {"en_lx", "1000.00"},
                                                  {"ywlb", "JX"},
                                                  {"d_jxrq", "2025-03-09"},
                                                  {"lywlb", "1351"},
                                                  {"bfzh", ""}}));
    });
  }
  for (auto& t : threads) t.join();
  std::multiset<int> statuses;
  for (const Answer& a : answers) {
    EXPECT_GE(a.status, 0) << a.error;
    statuses.insert(a.status);
  }
  EXPECT_EQ(statuses.count(0), 1u);
  EXPECT_EQ(statuses.count(1), 9u);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM repo_flows WHERE l_bh = ? AND vc_type = 'JX'", {bh})
                .value_or(-1),
            1);
}

TEST_P(ParallelWritersTest, PledgedBondsReplacedAtOnceAreOneOfTheListsSent) {
  const long long bh = AddContract(ContractSpec("PW007").Until("2025-03-17"));
  std::vector<long long> pledgeable;
  db_->ForEach(
      "SELECT l_zqnm FROM securities WHERE l_sclb = 1 AND vc_zqlb IN (SELECT vc_zqlb FROM "
      "security_kinds WHERE l_pledge = 1) ORDER BY l_zqnm",
      {}, {ColumnKind::kInt}, [&](const DbRow& row) { pledgeable.push_back(row.Int(0)); });
  ASSERT_GE(pledgeable.size(), 3u);
  // Session i pledges two bonds, (i+1) x 100 of each: every list differs from the others.
  auto servers = Servers(10);
  std::vector<std::set<std::pair<long long, long long>>> sent(servers.size());
  std::vector<Answer> answers(servers.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    std::vector<std::pair<long long, std::string>> bonds;
    for (std::size_t k : {i, i + 1}) {
      const long long zqnm = pledgeable[k % pledgeable.size()];
      bonds.push_back({zqnm, std::to_string(100 * (i + 1))});
      sent[i].insert({zqnm, static_cast<long long>(10000 * (i + 1))});
    }
    const std::string doc = PledgedBondsDoc(bh, bonds);
    threads.emplace_back(
        [&, i, doc] { answers[i] = servers[i]->Call("admin", "Update_Zyq_Vivivod", doc); });
  }
  for (auto& t : threads) t.join();
  for (const Answer& a : answers) EXPECT_GE(a.status, 0) << a.error;
  std::set<std::pair<long long, long long>> stored;
  db_->ForEach("SELECT l_zqnm, en_sl FROM pledged_bonds WHERE l_bh = ?", {bh},
               {ColumnKind::kInt, ColumnKind::kInt}, [&](const DbRow& row) {
                 stored.insert({row.Int(0), row.Int(1)});
               });
  EXPECT_NE(std::find(sent.begin(), sent.end(), stored), sent.end())
      << "the stored bonds are no list that was sent: " << stored.size() << " rows";
}

// A booking that PostgreSQL picks as the victim of a deadlock runs again and is answered done,
// stored once. The other side of the deadlock is a session that holds the contract the booking
// needs and then asks for the whole schema.
TEST_P(ParallelWritersTest, ABookingAbortedAsADeadlockRunsOnceMore) {
  if (!OnPostgres()) GTEST_SKIP() << "SQLite writers hold the whole file: nothing to deadlock";
  const long long bh = AddContract(ContractSpec("PW003").Until("2025-03-17"));
  auto holder = OpenDb();
  ASSERT_NE(holder, nullptr);
  const long long holder_pid = holder->QueryInt("SELECT pg_backend_pid()").value_or(0);
  holder->Begin(true, false);
  ASSERT_TRUE(holder->LockContract(bh));
  Answer answer;
  std::thread booking([&] {
    answer = server_->Call("admin", "Add_ZQZYHG_HgLS", FlowDoc(bh, "ZJ", "2025-03-11", "5.00"));
  });
  // Until the booking waits for the contract the holder has.
  bool waiting = false;
  for (int i = 0; i < 4000 && !waiting; ++i) {
    waiting = WaitingFor(*db_, holder_pid) > 0;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(waiting);
  // The booking holds the schema shared and waits for the contract; the holder now waits for
  // the schema. PostgreSQL ends the transaction of whichever session looks for a deadlock first,
  // a second after it began waiting: the holder begins well after the booking, so that on a
  // loaded machine too it is the booking's look that finds the circle.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string holder_error;
  try {
    holder->Exec("SELECT pg_advisory_xact_lock(hashtext(current_schema()))");
    holder->Commit();
  } catch (const std::exception& e) {
    holder_error = e.what();
    holder->Rollback();
  }
  booking.join();
  ASSERT_EQ(holder_error, "") << "the holder, not the booking, was ended";
  ASSERT_GT(answer.status, 0) << answer.error;
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM repo_flows WHERE l_bh = ? AND vc_type = 'ZJ'", {bh})
                .value_or(-1),
            1);
}

// A call sent again under its key while the first is still running (a client that gave up
// waiting) waits for the first and is answered as it was: one booking. Both wait at first for
// a session that holds the contract, so they are under way at the same time.
TEST_P(ParallelWritersTest, ACallRepeatedWhileTheFirstRunsBooksOnce) {
  if (!OnPostgres()) GTEST_SKIP() << "SQLite writers hold the whole file: one runs at a time";
  const long long bh = AddContract(ContractSpec("PW005").Until("2025-03-17"));
  auto servers = Servers(2);
  auto holder = OpenDb();
  ASSERT_NE(holder, nullptr);
  const long long holder_pid = holder->QueryInt("SELECT pg_backend_pid()").value_or(0);
  holder->Begin(true, false);
  ASSERT_TRUE(holder->LockContract(bh));
  const std::string key = "0123456789abcdef0123456789abcdef";
  std::vector<Answer> answers(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      answers[i] = servers[i]->CallForSession("admin", 0, "Add_ZQZYHG_HgLS",
                                              FlowDoc(bh, "ZJ", "2025-03-11", "5.00"), key);
    });
  }
  bool both_waiting = false;
  for (int i = 0; i < 4000 && !both_waiting; ++i) {
    both_waiting = WaitingOn(*db_, holder_pid) == 2;
    if (!both_waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(both_waiting);
  holder->Commit();
  for (auto& t : threads) t.join();
  ASSERT_GT(answers[0].status, 0) << answers[0].error;
  EXPECT_EQ(answers[1].status, answers[0].status) << answers[1].error;
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM repo_flows WHERE l_bh = ? AND vc_type = 'ZJ'", {bh})
                .value_or(-1),
            1);
}

KX_SERVER_BACKENDS(ParallelWritersTest);

}  // namespace
}  // namespace kx::server::testing
