// Many sessions at once numbering and saving new contracts, and writing the rates and segments
// of one number, each its own server and database session: numbers stay distinct and none is
// lost, a contract number is saved once, and what the side tables' editors check (a free day
// for a rate, segments that do not overlap) holds however the calls interleave.
#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/tests/parallel_fixture.h"

namespace kx::server::testing {
namespace {

using ParallelNumberingTest = ParallelTest;

TEST_P(ParallelNumberingTest, ReservationsAndSavesAtOnceKeepEveryNumber) {
  constexpr int kSessions = 12, kRounds = 4;
  const long long first =
      db_->QueryInt("SELECT l_next FROM key_counters WHERE vc_name = 'repo_contract'").value_or(0);
  auto servers = Servers(kSessions);
  std::vector<std::vector<long long>> saved(kSessions);
  std::latch start(kSessions);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i) {
    threads.emplace_back([&, i] {
      Server& s = *servers[i];
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; ++r) {
        // As the editor does: a number, a rate under it, then the save.
        const long long l_bh = Reserve(s);
        const Answer rate = s.Call("admin", "GetZqzyhg_hgllAdd", RateDoc(l_bh, "2026-03-02", "2"));
        EXPECT_GE(rate.status, 0) << rate.error;
        const std::string xmbh = "PN-" + std::to_string(i) + "-" + std::to_string(r);
        const Answer save = s.Call("admin", "ADD_ZQZYHG_Hgxx", NewContractDoc(l_bh, xmbh));
        EXPECT_EQ(save.status, l_bh) << save.error;
        if (save.status == l_bh) saved[i].push_back(l_bh);
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<long long> answered;
  for (const auto& list : saved) answered.insert(list.begin(), list.end());
  // Every number handed out once, in one run from the counter, each a saved contract with its
  // rate and no reservation left.
  std::set<long long> expected;
  for (long long n = first; n < first + kSessions * kRounds; ++n) expected.insert(n);
  EXPECT_EQ(answered, expected);
  std::set<long long> stored;
  db_->ForEach("SELECT l_bh FROM repo_contracts WHERE vc_xmbh LIKE 'PN-%'", {}, {ColumnKind::kInt},
               [&](const DbRow& row) { stored.insert(row.Int(0)); });
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(
      db_->QueryInt("SELECT l_next FROM key_counters WHERE vc_name = 'repo_contract'").value_or(0),
      first + kSessions * kRounds);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM contract_reservations").value_or(-1), 0);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM repo_rates r JOIN repo_contracts c ON c.l_bh = "
                          "r.l_bh WHERE c.vc_xmbh LIKE 'PN-%'")
                .value_or(-1),
            kSessions * kRounds);
}

TEST_P(ParallelNumberingTest, OneContractNumberSavedAtOnceUnderManyNumbersIsSavedOnce) {
  constexpr int kSessions = 10;
  auto servers = Servers(kSessions);
  std::vector<long long> numbers;
  for (auto& s : servers) numbers.push_back(Reserve(*s));
  std::vector<Answer> answers(kSessions);
  std::latch start(kSessions);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      answers[i] =
          servers[i]->Call("admin", "ADD_ZQZYHG_Hgxx", NewContractDoc(numbers[i], "PN-ONE"));
    });
  }
  for (auto& t : threads) t.join();
  int done = 0;
  std::set<long long> kept_reserved;
  for (int i = 0; i < kSessions; ++i) {
    if (answers[i].status >= 0) {
      ++done;
    } else {
      EXPECT_EQ(answers[i].error, "合同编号PN-ONE在初始交易日2026-03-02已存在");
      kept_reserved.insert(numbers[i]);
    }
  }
  EXPECT_EQ(done, 1);
  EXPECT_EQ(
      db_->QueryInt("SELECT COUNT(*) FROM repo_contracts WHERE vc_xmbh = 'PN-ONE'").value_or(-1),
      1);
  // The refused editors keep their numbers for another try.
  std::set<long long> reserved;
  db_->ForEach("SELECT l_bh FROM contract_reservations", {}, {ColumnKind::kInt},
               [&](const DbRow& row) { reserved.insert(row.Int(0)); });
  EXPECT_EQ(reserved, kept_reserved);
}

TEST_P(ParallelNumberingTest, RatesAndSegmentsOfOneNumberSentAtOnceAreRecordedOnce) {
  constexpr int kSessions = 10;
  auto servers = Servers(kSessions);
  const long long saved = Reserve(*servers[0]);
  ASSERT_EQ(servers[0]->Call("admin", "ADD_ZQZYHG_Hgxx", NewContractDoc(saved, "PN-SIDE")).status,
            saved);
  const struct {
    const char* name;
    long long l_bh;
  } numbers[] = {{"a number only reserved", Reserve(*servers[0])}, {"a saved contract", saved}};
  for (const auto& number : numbers) {
    SCOPED_TRACE(number.name);
    // Each session a rate of the same day, and a segment of its own that overlaps all others
    // (2026-03-0d to 2026-03-0(d+5), every one holding 03-06).
    std::vector<Answer> rates(kSessions), segments(kSessions);
    std::latch start(kSessions);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSessions; ++i) {
      threads.emplace_back([&, i] {
        Server& s = *servers[i];
        const int from = 2 + i % 5;
        start.arrive_and_wait();
        rates[i] = s.Call("admin", "GetZqzyhg_hgllAdd",
                          RateDoc(number.l_bh, "2026-03-02", std::to_string(1 + i)));
        segments[i] = s.Call("admin", "VIVIVOD_FdzlxAdd",
                             SegmentDoc(number.l_bh, "2026-03-0" + std::to_string(from),
                                        "2026-03-" + std::to_string(10 + from)));
      });
    }
    for (auto& t : threads) t.join();
    int rates_done = 0, segments_done = 0;
    for (int i = 0; i < kSessions; ++i) {
      if (rates[i].status >= 0) {
        ++rates_done;
      } else {
        // The editor knows this text: the day has a rate already.
        EXPECT_EQ(rates[i].error, "-2");
      }
      if (segments[i].status >= 0) {
        ++segments_done;
      } else {
        EXPECT_EQ(segments[i].error.rfind("分段期间与已有的分段", 0), 0u) << segments[i].error;
      }
    }
    EXPECT_EQ(rates_done, 1);
    EXPECT_EQ(segments_done, 1);
    EXPECT_EQ(
        db_->QueryInt("SELECT COUNT(*) FROM repo_rates WHERE l_bh = ?", {number.l_bh}).value_or(-1),
        1);
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM repo_segments WHERE l_bh = ?", {number.l_bh})
                  .value_or(-1),
              1);
  }
}

KX_SERVER_BACKENDS(ParallelNumberingTest);

}  // namespace
}  // namespace kx::server::testing
