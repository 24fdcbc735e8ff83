// Test support of the daily control reports: a small set of books laid out directly in the
// tables (three account sets, both markets and directions, rate table and total interest,
// early and partial buy-backs, a contract bought back on the report day, one past its buy-back
// without a booking), and the reports' figures recomputed from plain reads of the stored
// contracts, flows, rates, segments, interest records and calendar with this file's own
// arithmetic. Used embedded (server/tests) and through a real kxserverd (kxserverd/tests).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "data/decimal.h"
#include "data/recordset.h"
#include "server/db.h"
#include "server/values.h"

namespace kx::server::testing::reports {

// Fills the tables with a fixed set of contracts, then checks report answers against figures
// worked out a second time from those tables. SeedReportBooks writes the records, ReadBooks loads
// them into Books, Compute turns one contract into Figures for a day, and the Expect functions
// compare an answer's rows with them. Seeding must come before reading, and Books must outlive the
// Figures taken from it, whose settlements point into its flows. Amounts are whole hundredths and
// rates whole millionths; dates are ISO text, so comparing strings compares days.
inline constexpr const char* kReportDay = "2025-06-18";  // a Wednesday

inline long long D(const std::string& iso) {
  return DayNumber(iso);
}

// Amounts are in hundredths, so a principal of 100000000 is 1,000,000.00. A jxff of 0 is stored as
// null, and ReadBooks turns it back into 0.
struct SeedContract {
  long long bh, ztbh, sclb, ywlb;
  const char* xmbh;
  const char* sdate;
  const char* edate;
  const char* tqghr;  // nullptr: none
  long long principal;
  long long total_interest;  // MR flow's en_lxbd (total-interest account set)
  long long jxff;
};

// Direction 1351 financing, 1353 lending; 1001 and 2001 use the rate table, 1002 total
// interest (the reference data's account parameters).
inline const std::vector<SeedContract>& SeedContracts() {
  // On the report day 9104 and 9107 are not outstanding: the first was bought back in full on
  // 2025-06-12, the second starts two days later. 9106 is listed because its end has passed with
  // the balance still open, and 9102 is listed with a zero balance because it ends that very day.
  // Changing a date or principal here can move a contract to another ladder bucket or drop it from
  // the position.
  static const std::vector<SeedContract> contracts = {
      {9101, 1001, 1, 1351, "R-SH-1", "2025-06-02", "2025-07-02", nullptr, 100000000, 0, 0},
      {9102, 1001, 1, 1353, "R-SH-TODAY", "2025-05-20", "2025-06-18", nullptr, 50000000, 0, 0},
      {9103, 1001, 2, 1351, "R-SZ-NEXT", "2025-06-16", "2025-06-19", nullptr, 30000000, 0, 0},
      {9104, 1001, 1, 1351, "R-SH-EARLY", "2025-05-05", "2025-08-05", "2025-06-12", 40000000, 0, 0},
      {9105, 1001, 1, 1351, "R-SH-LONG", "2025-06-10", "2026-03-10", nullptr, 90000000, 0, 0},
      {9106, 1001, 2, 1353, "R-SZ-LATE", "2025-05-01", "2025-06-16", nullptr, 20000000, 0, 0},
      {9107, 1001, 1, 1351, "R-SH-FUTURE", "2025-06-20", "2025-07-20", nullptr, 10000000, 0, 0},
      {9108, 1002, 1, 1353, "T-SH-1", "2025-06-09", "2025-07-09", nullptr, 60000000, 300000, 6},
      {9109, 1002, 2, 1353, "T-SZ-SEG", "2025-06-02", "2025-09-30", nullptr, 70000000, 0, 7},
      {9110, 2001, 1, 1351, "M-SH-1", "2025-06-11", "2025-06-24", nullptr, 25000000, 0, 0},
  };
  return contracts;
}

inline std::vector<std::string> BusinessDays(Db& db) {
  // The order matters to the callers: Compute pairs each day with its successor and ExpectLadder
  // searches the list by bisection.
  std::vector<std::string> days;
  db.ForEach("SELECT d_date FROM calendar_days WHERE l_jyrlx = 1 ORDER BY d_date", {},
             {ColumnKind::kDate}, [&](const DbRow& r) { days.push_back(r.Text(0)); });
  return days;
}

inline long long SumInterest(Db& db, long long bh, const std::string& after,
                             const std::string& to) {
  // The period excludes its first date and includes its last, so adjoining periods never count a
  // record twice. A period without records gives 0, not null.
  return db
      .QueryInt(
          "SELECT COALESCE(SUM(en_lx), 0) FROM repo_interest WHERE l_bh = ? AND d_date > ? AND "
          "d_date <= ?",
          {bh, after, to})
      .value_or(0);
}

// Lays the books out. Interest records are arbitrary but fixed amounts on the business days a
// contract runs up to the report day (and one after it, which the position must not count);
// the settlements are set against them: exact, 0.01 off (not marked), 0.05 and -0.03 off
// (marked).
inline void SeedReportBooks(Db& db) {
  // The principal is written twice, as the flow's principal and as its en_cjje. Without a jxrq the
  // column stays null, and ReadBooks then takes the flow's own date in its place.
  auto flow = [&](long long bh, long long ztbh, const char* type, const std::string& day,
                  long long principal, long long interest, const char* jxrq = nullptr) {
    db.Exec(
        "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_lxbd, en_cjje, "
        "d_jxrq, vc_llr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'admin')",
        {bh, ztbh, type, day, principal, interest, principal, jxrq ? SqlValue(jxrq) : SqlValue()});
  };
  auto rate = [&](long long bh, long long ztbh, const char* day, long long ll, long long days) {
    db.Exec(
        "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) "
        "VALUES (?, ?, ?, ?, ?, 'admin')",
        {bh, day, ztbh, ll, days});
  };
  // The calendar must be filled before this runs, because interest records are written for its
  // days alone.
  const std::vector<std::string> calendar = BusinessDays(db);
  for (const SeedContract& c : SeedContracts()) {
    db.Exec(
        "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_xmbh, vc_cjbh, "
        "d_sdate, d_edate, d_tqghr, vc_xwdm, vc_gddm, vc_qsbh, l_jxff, l_sfjrjg, vc_llr) "
        "VALUES (?, ?, ?, ?, '2202.01.01', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'admin')",
        {c.bh, c.ztbh, c.sclb, c.ywlb, c.xmbh, std::string("CJ") + c.xmbh, c.sdate, c.edate,
         c.tqghr ? SqlValue(c.tqghr) : SqlValue(), "XW" + std::to_string(c.sclb),
         "GD" + std::to_string(c.bh), "QS" + std::to_string(c.ztbh),
         c.jxff ? SqlValue(c.jxff) : SqlValue(), c.bh % 2});
    flow(c.bh, c.ztbh, "MR", c.sdate, c.principal, c.total_interest);
    // The end day itself earns nothing, so records stop the day before the buy-back, or on the
    // report day if that comes first. An early buy-back date replaces the agreed one: 9104 stops
    // at 2025-06-11 and 9102 at 2025-06-17.
    const std::string last =
        std::min<std::string>(kReportDay, DateOfDayNumber(D(c.tqghr ? c.tqghr : c.edate) - 1));
    for (const std::string& day : calendar) {
      if (day < c.sdate || day > last) continue;
      // The amount depends on contract and day alone and lies between 10.00 and 18.99, so it
      // differs from what the rates would give. A report that recomputed interest instead of
      // reading the records would show up.
      db.Exec(
          "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, vc_llr) "
          "VALUES (?, ?, ?, ?, 'admin')",
          {c.bh, day, c.ztbh, 1000 + (c.bh * 131 + D(day)) % 900});
    }
  }
  rate(9101, 1001, "2025-06-02", 2000000, 365);
  rate(9101, 1001, "2025-06-20", 2500000, 365);  // after the day: only the ladder sees it
  rate(9102, 1001, "2025-05-20", 1900000, 365);
  rate(9103, 1001, "2025-06-16", 1800000, 360);
  rate(9104, 1001, "2025-05-05", 2200000, 365);
  rate(9105, 1001, "2025-06-10", 3000000, 365);
  rate(9106, 1001, "2025-05-01", 2100000, 365);
  rate(9107, 1001, "2025-06-20", 2000000, 365);
  rate(9110, 2001, "2025-06-11", 1500000, 365);
  // Both ends of a segment are included, and the second one stops on 2025-09-29, the day before
  // 9109 is bought back.
  db.Exec(
      "INSERT INTO repo_segments (l_bh, d_sdate, d_edate, en_zlx, vc_llr) VALUES "
      "(9109, '2025-06-02', '2025-07-31', 500000, 'admin'), (9109, '2025-08-01', '2025-09-29', "
      "400000, 'admin')");
  // These flows must follow the interest loop above, because the settled amounts are summed from
  // the records it has written. The 20000000 raises the balance of 9101 to 120000000.
  flow(9101, 1001, "ZJ", "2025-06-05", 20000000, 0);
  flow(9101, 1001, "JX", "2025-06-10", 0, SumInterest(db, 9101, "2000-01-01", "2025-06-10"),
       "2025-06-10");
  flow(9102, 1001, "HK", kReportDay, 50000000, SumInterest(db, 9102, "2000-01-01", kReportDay) + 5);
  flow(9104, 1001, "HK", "2025-06-12", 40000000,
       SumInterest(db, 9104, "2000-01-01", "2025-06-12") + 1);
  flow(9105, 1001, "HK", "2025-06-13", 30000000, 0);  // a partial buy-back settles nothing
  flow(9108, 1002, "JX", "2025-06-13", 0, SumInterest(db, 9108, "2000-01-01", "2025-06-13") - 3,
       "2025-06-13");
  // A record after the report day.
  db.Exec(
      "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, vc_llr) "
      "VALUES (9101, '2025-06-19', 1001, 777, 'admin')");
}

// ---- The independent recomputation.

struct Flow {
  // For a JX flow, jxrq is the day up to which interest is settled, which may differ from the day
  // the flow was booked.
  std::string type, date, jxrq;
  // The number lsbh is not set when seeding; it is read back from the table and identifies the
  // flow in the accrued and settled report.
  long long lsbh, bjbd, lxbd;
};
struct Rate {
  std::string from;
  long long ll, days;
};
struct Segment {
  std::string from, to;
  long long total;
};
struct Books {
  struct Contract {
    long long bh, ztbh, sclb, ywlb, jxff;
    // The end is the early buy-back date where there is one, otherwise the agreed date. The method
    // is the account set's parameter value, with 1, the rate table, where the set has none.
    std::string xmbh, sdate, end, method;
    std::vector<Flow> flows;
    std::vector<Rate> rates;
    std::vector<Segment> segments;
    std::map<std::string, long long> interest;
  };
  std::map<long long, Contract> contracts;
  std::vector<std::string> calendar;
};

inline Books ReadBooks(Db& db) {
  Books b;
  // The contracts are read first, and the later queries attach their rows by contract number.
  // Those lookups would create an empty contract for a number that has none in repo_contracts.
  db.ForEach(
      "SELECT c.l_bh, c.l_ztbh, c.l_sclb, c.l_ywlb, COALESCE(c.l_jxff, 0), c.vc_xmbh, "
      "c.d_sdate, COALESCE(c.d_tqghr, c.d_edate), COALESCE(p.vc_value, '1') FROM repo_contracts c "
      "LEFT JOIN account_params p ON p.l_ztbh = c.l_ztbh AND p.vc_param = 'VIVIVODLXJSFS'",
      {},
      {ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt,
       ColumnKind::kText, ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kText},
      [&](const DbRow& r) {
        Books::Contract& c = b.contracts[r.Int(0)];
        c.bh = r.Int(0);
        c.ztbh = r.Int(1);
        c.sclb = r.Int(2);
        c.ywlb = r.Int(3);
        c.jxff = r.Int(4);
        c.xmbh = r.Text(5);
        c.sdate = r.Text(6);
        c.end = r.Text(7);
        c.method = r.Text(8);
      });
  // Date order with the flow number as tie-break fixes the sequence of same-day flows, which the
  // stable sort in Compute then keeps.
  db.ForEach(
      "SELECT l_bh, vc_type, d_date, COALESCE(d_jxrq, d_date), l_lsbh, en_bjbd, en_lxbd FROM "
      "repo_flows ORDER BY d_date, l_lsbh",
      {},
      {ColumnKind::kInt, ColumnKind::kText, ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kInt,
       ColumnKind::kInt, ColumnKind::kInt},
      [&](const DbRow& r) {
        b.contracts[r.Int(0)].flows.push_back(
            {r.Text(1), r.Text(2), r.Text(3), r.Int(4), r.Int(5), r.Int(6)});
      });
  // Compute takes the last rate that has started, so it needs them in date order.
  db.ForEach("SELECT l_bh, d_date, en_ll, l_jxnts FROM repo_rates ORDER BY d_date", {},
             {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt},
             [&](const DbRow& r) {
               b.contracts[r.Int(0)].rates.push_back({r.Text(1), r.Int(2), r.Int(3)});
             });
  db.ForEach("SELECT l_bh, d_sdate, d_edate, en_zlx FROM repo_segments ORDER BY d_sdate", {},
             {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kInt},
             [&](const DbRow& r) {
               b.contracts[r.Int(0)].segments.push_back({r.Text(1), r.Text(2), r.Int(3)});
             });
  db.ForEach("SELECT l_bh, d_date, en_lx FROM repo_interest", {},
             {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kInt},
             [&](const DbRow& r) { b.contracts[r.Int(0)].interest[r.Text(1)] = r.Int(2); });
  b.calendar = BusinessDays(db);
  return b;
}

// Half away from zero, of num / den (den > 0).
inline long long RoundDiv(__int128 num, __int128 den) {
  // Doubling both sides turns the added half into a whole number: 5 / 2 becomes (10 + 2) / 4 = 3,
  // and -5 / 2 gives -3 because the sign is put back last.
  const __int128 q = (num < 0 ? -num : num) * 2 + den;
  const __int128 r = q / (2 * den);
  return static_cast<long long>(num < 0 ? -r : r);
}

struct Settlement {
  // Points into the flows of the Books passed to Compute, so it is valid only while those vectors
  // stay unchanged.
  const Flow* flow;
  std::string end;
};

// The figures of one contract on the day, each from the records.
struct Figures {
  long long balance = 0, settled = 0, unsettled = 0, to_accrue = 0;
  std::optional<Rate> rate;
  std::vector<Settlement> settlements;  // by end
  bool listed = false;                  // outstanding on the day
};

inline Figures Compute(const Books& books, const Books::Contract& c, const std::string& day) {
  Figures f;
  long long running = 0;
  for (const Flow& fl : c.flows) {
    // Flows after the day are left out, so the same books can be computed for an earlier day.
    if (fl.date > day) continue;
    if (fl.type == "MR" || fl.type == "ZJ") running += fl.bjbd;
    if (fl.type == "HK") running -= fl.bjbd;
    if (fl.type == "JX" || fl.type == "HK") f.settled += fl.lxbd;
    if (fl.type == "JX") f.settlements.push_back({&fl, fl.jxrq});
    // A buy-back closes an interest period if it pays interest or falls on or after the end. The
    // partial one of 9105, with no interest and before the end, lowers the balance to 60000000 and
    // settles nothing.
    if (fl.type == "HK" && (fl.lxbd != 0 || fl.date >= c.end))
      f.settlements.push_back({&fl, fl.date});
  }
  // Flows come in booking order, but periods are cut by the date settled up to, so they are sorted
  // again by that.
  std::stable_sort(f.settlements.begin(), f.settlements.end(),
                   [](const Settlement& a, const Settlement& b) { return a.end < b.end; });
  f.balance = running;
  // A contract stays listed through its end day even at zero balance, and beyond it for as long as
  // something is left to buy back.
  f.listed = c.sdate <= day && (c.end >= day || f.balance != 0);
  // With no settlement this is the empty string, which sorts before any date, so all records up to
  // the day count as unsettled.
  const std::string last = f.settlements.empty() ? "" : f.settlements.back().end;
  for (const auto& [d, amount] : c.interest) {
    if (d > last && d <= day) f.unsettled += amount;
  }
  if (c.method == "1") {
    for (const Rate& r : c.rates) {
      if (r.from <= day) f.rate = r;
    }
  }
  // Still to accrue: the daily records of the business days after the day up to the buy-back,
  // each carrying the calendar days to the next business day, rounded once per record.
  const long long first = D(day) + 1, stop = D(c.end);  // stop accrues nothing
  // Per calendar day amounts of the total-interest methods, in hundredths.
  std::map<long long, long long> daily;
  // The last day takes what rounding leaves, so the days add up to the total. For 500000 over the
  // 60 days from 2025-06-02 to 2025-07-31, 59 days get 8333 and the last gets 500000 - 491647 =
  // 8353. The range must hold at least one day, or the division is by zero.
  auto spread = [&](long long from, long long to, long long total) {  // both included
    const long long n = to - from + 1;
    const long long each = RoundDiv(total, n);
    for (long long t = from; t <= to; ++t) daily[t] = t == to ? total - each * (n - 1) : each;
  };
  if (c.method == "2" && c.jxff == 7) {
    for (const Segment& s : c.segments) spread(D(s.from), D(s.to), s.total);
  } else if (c.method == "2") {
    long long total = 0;
    for (const Flow& fl : c.flows) {
      if (fl.type == "MR") total += fl.lxbd;
    }
    // The total runs from the start to the day before the end: for 9108, 300000 over 30 days is
    // 10000 a day.
    spread(D(c.sdate), stop - 1, total);
  }
  // The last calendar day has no successor to measure against and is left out. Writing the bound
  // as i + 1 also keeps an empty calendar from wrapping around.
  for (std::size_t i = 0; i + 1 < books.calendar.size(); ++i) {
    const long long b = D(books.calendar[i]);
    if (b < first || b >= stop) continue;
    // The final record is cut at the buy-back. If 19, 20 and 23 June are business days, 9110,
    // ending on the 24th, has records of 1, 3 and 1 days: 1027 + 3082 + 1027 = 5136, where
    // rounding once over all five days would give 5137.
    const long long next = std::min(D(books.calendar[i + 1]), stop);
    if (c.method == "1") {
      // Exact over one denominator for every rate of the contract.
      long long lcm = 1;
      // A common multiple of the day bases lets rates on different bases share one integer sum,
      // for example 26280 for 360 and 365. A base of 0 would make the divisor zero.
      for (const Rate& r : c.rates) lcm = std::lcm(lcm, r.days);
      __int128 num = 0;
      for (long long t = b; t < next; ++t) {
        const Rate* in_effect = nullptr;
        // The rate is looked up for each calendar day, so a change over a weekend splits the
        // record. Days before the first rate add nothing.
        for (const Rate& r : c.rates) {
          if (D(r.from) <= t) in_effect = &r;
        }
        if (in_effect) {
          num += static_cast<__int128>(f.balance) * in_effect->ll * (lcm / in_effect->days);
        }
      }
      // The balance is in hundredths and the rate in millionths of a percent, so dividing by 100,
      // 1000000 and the common day base gives hundredths again.
      f.to_accrue += RoundDiv(num, static_cast<__int128>(100) * 1000000 * lcm);
    } else if (c.method == "2") {
      for (long long t = b; t < next; ++t) f.to_accrue += daily.count(t) ? daily[t] : 0;
    }
  }
  return f;
}

// The filter a report is asked with: which account sets count.
using SetFilter = std::function<bool(long long ztbh)>;

// An answer's amount as hundredths (or a rate as millionths), exactly from its text.
inline long long Scaled(const kx::data::RecordSet& rs, int row, const std::string& field,
                        int scale = 2) {
  const std::string text = rs.Value(row, field).AsText();
  // An empty amount counts as zero, so a blank cell and 0.00 compare alike.
  if (text.empty()) return 0;
  const auto d = kx::data::Decimal::Parse(text);
  EXPECT_TRUE(d.has_value()) << field << " " << text;
  if (!d) return 0;
  return static_cast<long long>(d->Round(scale).mantissa());
}
inline long long Int(const kx::data::RecordSet& rs, int row, const std::string& field) {
  return rs.Value(row, field).AsInt();
}

using GroupKey = std::tuple<long long, long long, long long, long long>;  // level, set, mkt, dir

// Expected totals rows of a report: sums per level, keyed as the answer keys them.
template <std::size_t N>
struct ExpectedTotals {
  std::map<GroupKey, std::array<long long, N>> sums;
  void Add(long long ztbh, long long sclb, long long ywlb, const std::array<long long, N>& a) {
    // One contract feeds three totals: its set, market and direction, then set and direction, then
    // direction alone. The -1 marks a column summed over and matches what KeyOf gives for a null.
    for (const GroupKey& k :
         {GroupKey{1, ztbh, sclb, ywlb}, GroupKey{2, ztbh, -1, ywlb}, GroupKey{3, -1, -1, ywlb}}) {
      auto& s = sums[k];
      for (std::size_t i = 0; i < N; ++i) s[i] += a[i];
    }
  }
};

// Level and direction are read directly, while set and market may be null in the wider totals and
// then become -1.
inline GroupKey KeyOf(const kx::data::RecordSet& rs, int r) {
  auto opt = [&](const char* f) { return rs.Value(r, f).IsNull() ? -1 : Int(rs, r, f); };
  return {Int(rs, r, "L_LEVEL"), opt("L_ZTBH"), opt("L_SCLB"), Int(rs, r, "L_YWLB")};
}

// The position answer row by row against the recomputation.
inline void ExpectPosition(const kx::data::RecordSet& rs, const Books& books,
                           const std::string& day, const SetFilter& sets) {
  std::map<long long, int> detail;
  ExpectedTotals<3> totals;
  for (int r = 0; r < rs.RowCount(); ++r) {
    if (Int(rs, r, "L_LEVEL") == 0) detail[Int(rs, r, "L_BH")] = r;
  }
  std::size_t listed = 0;
  for (const auto& [bh, c] : books.contracts) {
    if (!sets(c.ztbh)) continue;
    const Figures f = Compute(books, c, day);
    if (!f.listed) {
      EXPECT_EQ(detail.count(bh), 0u) << c.xmbh << " is not outstanding";
      continue;
    }
    ++listed;
    SCOPED_TRACE(c.xmbh);
    ASSERT_EQ(detail.count(bh), 1u);
    const int r = detail[bh];
    EXPECT_EQ(Int(rs, r, "L_ZTBH"), c.ztbh);
    EXPECT_EQ(Int(rs, r, "L_SCLB"), c.sclb);
    EXPECT_EQ(Int(rs, r, "L_YWLB"), c.ywlb);
    EXPECT_EQ(rs.Value(r, "VC_XMBH").AsText(), c.xmbh);
    EXPECT_EQ(Scaled(rs, r, "EN_YE"), f.balance);
    EXPECT_EQ(Scaled(rs, r, "EN_WJLX"), f.unsettled);
    EXPECT_EQ(Scaled(rs, r, "EN_YJLX"), f.settled);
    // Negative once the end has passed: -2 for 9106 on the report day.
    EXPECT_EQ(Int(rs, r, "L_SYTS"), D(c.end) - D(day));
    if (f.rate) {
      EXPECT_EQ(Scaled(rs, r, "EN_LL", 6), f.rate->ll);
    } else {
      EXPECT_TRUE(rs.Value(r, "EN_LL").IsNull());
    }
    totals.Add(c.ztbh, c.sclb, c.ywlb, {f.balance, f.unsettled, f.settled});
  }
  // Catches detail rows that belong to no expected contract, including those of account sets the
  // filter leaves out.
  EXPECT_EQ(detail.size(), listed);
  std::size_t total_rows = 0;
  for (int r = 0; r < rs.RowCount(); ++r) {
    if (Int(rs, r, "L_LEVEL") == 0) continue;
    ++total_rows;
    const GroupKey key = KeyOf(rs, r);
    // The key is checked first, because the lookup below would add a missing one and distort the
    // final count.
    ASSERT_EQ(totals.sums.count(key), 1u) << "unexpected totals row " << r;
    const auto& s = totals.sums[key];
    EXPECT_EQ(Scaled(rs, r, "EN_YE"), s[0]) << r;
    EXPECT_EQ(Scaled(rs, r, "EN_WJLX"), s[1]) << r;
    EXPECT_EQ(Scaled(rs, r, "EN_YJLX"), s[2]) << r;
  }
  EXPECT_EQ(total_rows, totals.sums.size());
}

// Bucket of a buy-back `days` calendar days after the day; `next` is the next business day.
inline long long ExpectedBucket(const std::string& end, const std::string& day,
                                const std::string& next) {
  // The next business day is tested before the 7-day limit, so from a Friday a buy-back on Monday
  // is bucket 2 although it is 3 days off. On the report day 9110 is 6 days away and falls in
  // bucket 3, 9109 is 104 days away and falls in 6, and 9105, at 265 days, falls in 7.
  const long long days = D(end) - D(day);
  if (days < 0) return 0;
  if (days == 0) return 1;
  if (end == next) return 2;
  const long long limits[] = {7, 30, 90, 180};
  for (int i = 0; i < 4; ++i) {
    if (days <= limits[i]) return 3 + i;
  }
  return 7;
}

inline void ExpectLadder(const kx::data::RecordSet& rs, const Books& books, const std::string& day,
                         const SetFilter& sets) {
  // The calendar must reach past the day, since the result is used without checking for the end of
  // the list.
  const std::string next = *std::upper_bound(books.calendar.begin(), books.calendar.end(), day);
  std::map<std::pair<long long, long long>, std::array<long long, 3>> cells;  // dir, bucket
  for (const auto& [bh, c] : books.contracts) {
    if (!sets(c.ztbh)) continue;
    const Figures f = Compute(books, c, day);
    if (!f.listed) continue;
    // Each contract counts in its own bucket and again under -1, the key used for its direction's
    // total row.
    for (long long key : {ExpectedBucket(c.end, day, next), -1LL}) {
      auto& cell = cells[{c.ywlb, key}];
      cell[0] += 1;
      cell[1] += f.balance;
      cell[2] += f.to_accrue;
    }
  }
  std::size_t nonzero_seen = 0;
  for (int r = 0; r < rs.RowCount(); ++r) {
    const long long bucket = Int(rs, r, "L_LEVEL") == 3 ? -1 : Int(rs, r, "L_BUCKET");
    const auto it = cells.find({Int(rs, r, "L_YWLB"), bucket});
    // The answer may carry rows for buckets without contracts, but they must show zeros.
    const std::array<long long, 3> want =
        it == cells.end() ? std::array<long long, 3>{} : it->second;
    if (it != cells.end()) ++nonzero_seen;
    SCOPED_TRACE(rs.Value(r, "VC_BUCKET").AsText() + " " + rs.Value(r, "L_YWLB").AsText());
    EXPECT_EQ(Int(rs, r, "L_COUNT"), want[0]);
    EXPECT_EQ(Scaled(rs, r, "EN_YE"), want[1]);
    EXPECT_EQ(Scaled(rs, r, "EN_DJLX"), want[2]);
  }
  // Every expected cell must have been met by a row. A cell counts as soon as it holds a contract,
  // even with zero balance, as 9102 does.
  EXPECT_EQ(nonzero_seen, cells.size());
}

inline void ExpectAccruedSettled(const kx::data::RecordSet& rs, const Books& books,
                                 const std::string& day, const SetFilter& sets) {
  // Expected detail rows as text, keyed by contract and flow ("WJ" for the unsettled row).
  std::map<std::pair<long long, long long>, std::array<long long, 5>> want;
  ExpectedTotals<5> totals;
  for (const auto& [bh, c] : books.contracts) {
    // Contracts no longer outstanding still belong here: 9104 is gone from the position but its
    // settlement is listed.
    if (!sets(c.ztbh) || c.sdate > day) continue;
    const Figures f = Compute(books, c, day);
    std::string previous;
    for (const Settlement& s : f.settlements) {
      long long accrued = 0;
      for (const auto& [d, amount] : c.interest) {
        // Each settlement is held against the records after the previous one, up to and including
        // its own end.
        if (d > previous && d <= s.end) accrued += amount;
      }
      const long long diff = s.flow->lxbd - accrued;
      // A difference of 0.01 either way is tolerated: 9104 at +1 is unmarked, while 9102 at +5 and
      // 9108 at -3 are marked. In the totals the marks add up to the number of marked rows.
      const long long mark = diff > 1 || diff < -1 ? 1 : 0;
      want[{bh, s.flow->lsbh}] = {accrued, s.flow->lxbd, diff, 0, mark};
      totals.Add(c.ztbh, c.sclb, c.ywlb, {accrued, s.flow->lxbd, diff, 0, mark});
      previous = s.end;
    }
    // Unsettled interest gets a row of its own under flow number -1, matching a null L_LSBH in the
    // answer. With nothing unsettled no row is expected.
    if (f.unsettled != 0) {
      want[{bh, -1}] = {0, 0, 0, f.unsettled, 0};
      totals.Add(c.ztbh, c.sclb, c.ywlb, {0, 0, 0, f.unsettled, 0});
    }
  }
  std::size_t details = 0, total_rows = 0;
  for (int r = 0; r < rs.RowCount(); ++r) {
    const std::array<long long, 5> got = {Scaled(rs, r, "EN_JTLX"), Scaled(rs, r, "EN_JSLX"),
                                          Scaled(rs, r, "EN_CE"), Scaled(rs, r, "EN_WJLX"),
                                          Int(rs, r, "L_MARK")};
    if (Int(rs, r, "L_LEVEL") == 0) {
      ++details;
      const long long flow = rs.Value(r, "L_LSBH").IsNull() ? -1 : Int(rs, r, "L_LSBH");
      const auto it = want.find({Int(rs, r, "L_BH"), flow});
      ASSERT_NE(it, want.end()) << "unexpected row " << r;
      EXPECT_EQ(got, it->second) << rs.Value(r, "VC_XMBH").AsText() << " flow " << flow;
    } else {
      ++total_rows;
      const auto it = totals.sums.find(KeyOf(rs, r));
      ASSERT_NE(it, totals.sums.end()) << "unexpected totals row " << r;
      EXPECT_EQ(got, it->second) << "totals row " << r;
    }
  }
  EXPECT_EQ(details, want.size());
  EXPECT_EQ(total_rows, totals.sums.size());
}

}  // namespace kx::server::testing::reports
