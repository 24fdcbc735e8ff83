// The day-end accrual of an account set running again and again while other sessions book
// flows and enter interest by hand on its contracts, and book and accrue another account set:
// every call is answered as it would be alone, and what is left adds up to the stored flows
// and rates, recomputed here day by day.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/tests/parallel_fixture.h"

namespace kx::server::testing {
namespace {

class ParallelAccrualTest : public ParallelTest {
 protected:
  static constexpr const char* kFrom = "2025-03-03";
  static constexpr const char* kTo = "2025-03-14";

  static std::string AccrualDoc(long long ztbh) {
    return Doc("Param", {{"ztbh", std::to_string(ztbh)}, {"sdate", kFrom}, {"edate", kTo}});
  }

  // A running contract from Monday 2025-03-03 with one rate from its start.
  long long RunningContract(const std::string& xmbh, long long ztbh) {
    const long long bh = AddContract(ContractSpec(xmbh).In(ztbh, 1, 1351).Until("2025-03-31"));
    db_->Exec(
        "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) "
        "VALUES (?, '2025-03-03', ?, 3650000, 365, 'admin')",
        {bh, ztbh});
    return bh;
  }

  // What the accrual should have generated for a contract, from its stored flows, its one rate
  // and the calendar: for each business day of the range without a record of another origin,
  // the balance of every calendar day it carries (up to the next business day) times the rate,
  // summed exactly and rounded half away from zero once.
  std::map<std::string, long long> Expected(long long bh) {
    std::vector<std::string> business;
    db_->ForEach(
        "SELECT d_date FROM calendar_days WHERE l_jyrlx = 1 AND d_date >= ? AND d_date <= "
        "'2025-03-31' ORDER BY d_date",
        {std::string(kFrom)}, {ColumnKind::kDate},
        [&](const DbRow& row) { business.push_back(row.Text(0)); });
    const auto rate = db_->Query("SELECT en_ll, l_jxnts FROM repo_rates WHERE l_bh = ?", {bh},
                                 {ColumnKind::kInt, ColumnKind::kInt});
    std::set<std::string> others;
    db_->ForEach("SELECT d_date FROM repo_interest WHERE l_bh = ? AND l_clbz <> 2", {bh},
                 {ColumnKind::kDate}, [&](const DbRow& row) { others.insert(row.Text(0)); });
    // Calendar days of March 2025 in order: 2025-03-01 .. 2025-03-31.
    auto day_text = [](int d) {
      return std::string("2025-03-") + (d < 10 ? "0" : "") + std::to_string(d);
    };
    auto balance = [&](const std::string& day) {
      return db_
          ->QueryInt(
              "SELECT COALESCE(SUM(CASE vc_type WHEN 'HK' THEN -en_bjbd ELSE en_bjbd END), 0) "
              "FROM repo_flows WHERE l_bh = ? AND vc_type <> 'JX' AND d_date <= ?",
              {bh, day})
          .value_or(0);
    };
    std::map<std::string, long long> out;
    for (std::size_t i = 0; i + 1 < business.size() && business[i] <= kTo; ++i) {
      if (others.count(business[i])) continue;
      __int128 sum = 0;
      for (int d = std::stoi(business[i].substr(8)); day_text(d) < business[i + 1]; ++d) {
        sum += static_cast<__int128>(balance(day_text(d))) * rate.at(0).Int(0);
      }
      const __int128 unit = static_cast<__int128>(100) * 1'000'000 * rate.at(0).Int(1);
      out[business[i]] = static_cast<long long>((sum + unit / 2) / unit);
    }
    return out;
  }
  std::map<std::string, long long> Stored(long long bh, long long origin) {
    std::map<std::string, long long> out;
    db_->ForEach(
        "SELECT d_date, en_lx FROM repo_interest WHERE l_bh = ? AND l_clbz = ? AND d_date >= ? "
        "AND d_date <= ?",
        {bh, origin, std::string(kFrom), std::string(kTo)}, {ColumnKind::kDate, ColumnKind::kInt},
        [&](const DbRow& row) { out[row.Text(0)] = row.Int(1); });
    return out;
  }
};

TEST_P(ParallelAccrualTest, AccrualsBesideBookingsOnTheirAccountSetLeaveOneRecordADay) {
  constexpr int kBookers = 4, kRounds = 8;
  const char* const kDays[] = {"2025-03-04", "2025-03-05", "2025-03-06", "2025-03-07",
                               "2025-03-10", "2025-03-11", "2025-03-12", "2025-03-13"};
  std::vector<long long> contracts;
  for (int i = 0; i < kBookers; ++i)
    contracts.push_back(RunningContract("PA" + std::to_string(i), 1001));
  const long long other = RunningContract("PB0", 2001);
  // Servers 0..kBookers-1 book, kBookers accrues 1001, kBookers + 1 books and accrues 2001.
  auto servers = Servers(kBookers + 2);
  std::latch start(kBookers + 2);
  std::atomic<int> bookers_left{kBookers};
  std::mutex mutex;
  std::vector<std::string> failures;
  std::map<std::pair<long long, std::string>, long long> entered;  // interest answered done
  auto expect_done = [&](const char* what, const Answer& a) {
    if (a.status >= 0) return;
    std::lock_guard<std::mutex> lock(mutex);
    failures.push_back(std::string(what) + ": " + a.error);
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kBookers; ++i) {
    threads.emplace_back([&, i] {
      Server& s = *servers[i];
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; ++r) {
        const std::string day = kDays[(i + r) % 8];
        expect_done("booking", s.Call("admin", "Add_ZQZYHG_HgLS",
                                      FlowDoc(contracts[i], r % 3 == 2 ? "HK" : "ZJ", day,
                                              std::to_string(1000 * (r + 1)) + ".00")));
        const long long units = i * 100 + r + 1, amount = 100 * units;
        const Answer a = s.Call("admin", "GetZqzyhglx_Insert",
                                Doc("param", {{"l_bh", std::to_string(contracts[i])},
                                              {"l_ztbh", "1001"},
                                              {"d_date", kDays[(i + 3 * r) % 8]},
                                              {"en_lx", std::to_string(units) + ".00"}}));
        std::lock_guard<std::mutex> lock(mutex);
        if (a.status >= 0) {
          entered[{contracts[i], kDays[(i + 3 * r) % 8]}] = amount;
        } else if (a.error != std::string("该合同在") + kDays[(i + 3 * r) % 8] +
                                  "已有回购利息记录，请修改该记录") {
          failures.push_back("interest: " + a.error);
        }
      }
      --bookers_left;
    });
  }
  int accruals = 0;
  threads.emplace_back([&] {
    Server& s = *servers[kBookers];
    start.arrive_and_wait();
    // On PostgreSQL again and again until the bookings are done, so that runs overlap them
    // throughout. SQLite's writers take turns anyway, and one that runs back to back with
    // itself would keep the others waiting past their busy timeout.
    const bool overlap = OnPostgres();
    for (int n = 0; n < 3 || (overlap && bookers_left.load() > 0); ++n, ++accruals) {
      expect_done("accrual", s.Call("admin", "VIVIVOD_AccrueInterest", AccrualDoc(1001)));
    }
  });
  threads.emplace_back([&] {
    Server& s = *servers[kBookers + 1];
    start.arrive_and_wait();
    for (int r = 0; r < kRounds; ++r) {
      expect_done("other booking", s.Call("admin", "Add_ZQZYHG_HgLS",
                                          FlowDoc(other, "ZJ", kDays[r], "500.00", 0, "2001")));
      expect_done("other accrual", s.Call("admin", "VIVIVOD_AccrueInterest", AccrualDoc(2001)));
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_GE(accruals, 3);
  // One last run brings the generated records to the final books.
  ASSERT_GE(Call("VIVIVOD_AccrueInterest", AccrualDoc(1001)).status, 0);
  contracts.push_back(other);
  for (long long bh : contracts) {
    SCOPED_TRACE(bh);
    const auto generated = Stored(bh, 2);
    const auto by_hand = Stored(bh, 1);
    std::map<std::string, long long> entered_here;
    for (const auto& [key, amount] : entered) {
      if (key.first == bh) entered_here[key.second] = amount;
    }
    EXPECT_EQ(by_hand, entered_here);
    if (bh != other) {
      EXPECT_EQ(generated, Expected(bh));
      // Every business day of the range holds one record, of one origin or the other.
      EXPECT_EQ(generated.size() + by_hand.size(), 10u);
    }
  }
  // 2001's last accrual ran after its last booking.
  EXPECT_EQ(Stored(other, 2), Expected(other));
  EXPECT_EQ(DerivedBalances(), BalancesFromFlows());
}

KX_SERVER_BACKENDS(ParallelAccrualTest);

}  // namespace
}  // namespace kx::server::testing
