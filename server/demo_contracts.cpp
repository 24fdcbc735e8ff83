// The demo contracts: a handful of repos with their flows, rates, segments, pledged bonds and
// interest, dated around the day the database is created.
#include <algorithm>
#include <string>
#include <vector>

#include "server/accrual.h"
#include "server/db.h"
#include "server/repo_rules.h"
#include "server/values.h"

namespace kx::server {

namespace {

// `zqnm` is the l_zqnm given to a security when the reference data is loaded, which is its
// position in that table counted from 1. So 1 is the first security listed and 18 the first one
// with `sclb` 2; reordering that table would pledge other bonds here.
struct Bond {
  long long zqnm;
  const char* quantity;
};

// Both days are offsets from the actual start, so the dates move with the contract and are not
// shifted to business days. In HX2026002 the first segment ends on day 29 and the next begins on
// day 30, leaving no gap or overlap.
struct Segment {
  int from_day;  // calendar days after the initial trade date
  int to_day;
  const char* total_interest;
};

// Dates are held as distances, not as dates, so that the same table fits whatever day the database
// is created. Amounts stay text until Scaled turns them into integers, which keeps floating point
// out of them.
struct DemoContract {
  long long ztbh, sclb, ywlb;
  const char* xmbh;
  const char* cjbh;
  int start_back;  // business days before the anchor day
  int term_days;   // calendar days to the buy-back date (moved to the next business day)
  int early_days;  // days to the early buy-back date, 0 when none
  const char* amount;
  const char* fee;
  const char* commission;
  const char* total_interest;  // only under the total-interest method with jxff 6
  long long jxff;              // 0: none
  long long sfjrjg;            // -1: none
  const char* seat;
  const char* broker;
  const char* holder;
  const char* fund_account;
  const char* hgdm;
  // Null also decides how interest is found: with a rate the contract accrues by rates and can be
  // settled, without one `jxff` picks the method.
  const char* rate;  // first rate table entry (percent), null when none
  long long days_per_year;
  std::vector<Bond> bonds;
  std::vector<Segment> segments;
};

// Built on the first call and shared afterwards. The order matters: LoadDemoContracts numbers the
// contracts from 1 in this order, and the top-up is tied to number 1.
const std::vector<DemoContract>& Contracts() {
  static const std::vector<DemoContract> contracts = {
      {1001,
       1,
       1351,
       "XY2026001",
       "CJ0001",
       20,
       91,
       0,
       "50000000.00",
       "500.00",
       "1000.00",
       "0",
       0,
       -1,
       "23801",
       "QS001",
       "B882001001",
       "310501613600001001",
       "XYHG091",
       "2.15",
       365,
       {{1, "300000"}, {4, "200000"}},
       {}},
      {1001,
       2,
       1353,
       "XY2026002",
       "CJ0002",
       5,
       14,
       0,
       "20000000.00",
       "200.00",
       "300.00",
       "0",
       0,
       1,
       "071201",
       "QS001",
       "0899001001",
       "310501613600001002",
       "XYHG014",
       "1.95",
       360,
       {{18, "150000"}},
       {}},
      {1001,
       1,
       1351,
       "XY2026003",
       "CJ0003",
       40,
       28,
       0,
       "10000000.00",
       "100.00",
       "150.00",
       "0",
       0,
       -1,
       "23802",
       "QS003",
       "B882001001",
       "310501613600001001",
       "XYHG028",
       "2.05",
       365,
       {{2, "80000"}},
       {}},
      {1002,
       1,
       1351,
       "HX2026001",
       "CJ1001",
       15,
       63,
       0,
       "30000000.00",
       "300.00",
       "600.00",
       "123456.78",
       6,
       -1,
       "23811",
       "QS002",
       "B882001002",
       "110060149018001002",
       "HXHG063",
       nullptr,
       0,
       {{9, "250000"}, {10, "100000"}},
       {}},
      {1002,
       2,
       1353,
       "HX2026002",
       "CJ1002",
       8,
       60,
       45,
       "15000000.00",
       "150.00",
       "220.00",
       "0",
       7,
       0,
       "071211",
       "QS003",
       "0899001002",
       "110060149018002002",
       "HXHG060",
       nullptr,
       0,
       {{24, "120000"}},
       {{0, 29, "36000.00"}, {30, 45, "18500.50"}}},
      {2001,
       1,
       1353,
       "ZY2026001",
       "CJ2001",
       3,
       7,
       0,
       "8000000.00",
       "80.00",
       "0",
       "0",
       0,
       1,
       "23821",
       "QS004",
       "B882002001",
       "440101088800002001",
       "ZYHG007",
       "1.80",
       365,
       {{5, "90000"}},
       {}},
      {2001,
       2,
       1351,
       "ZY2026002",
       "CJ2002",
       0,
       182,
       0,
       "12000000.00",
       "120.00",
       "240.00",
       "0",
       0,
       -1,
       "071221",
       "QS001",
       "0899002001",
       "440101088800002001",
       "ZYHG182",
       "2.30",
       365,
       {{20, "200000"}, {26, "50000"}},
       {}},
  };
  return contracts;
}

// Turns a decimal text of the table into the integer form that the database columns and the
// interest functions take; `scale` tells amounts, quantities and rates apart.
long long Scaled(const char* text, int scale) {
  long long v = 0;
  ParseScaled(text, scale, v);
  return v;
}

// The first business day on or after `day` (the day itself when the calendar ends before it).
std::string BusinessDayFrom(const std::vector<std::string>& days, const std::string& day) {
  // The binary search needs `days` in ascending order, and ISO dates sort as text in date order.
  // Saturday 2026-01-03 gives Monday 2026-01-05.
  auto it = std::lower_bound(days.begin(), days.end(), day);
  return it == days.end() ? day : *it;
}

// Going through day numbers carries over month and year ends, and `n` may be negative, as for the
// last interest day before a buy-back.
std::string AddDays(const std::string& day, int n) {
  return DateOfDayNumber(DayNumber(day) + n);
}

// Writes one cash flow. `trade` comes ready from the caller, who works it out with the same
// `fee_rule` that is stored in the row, so the two have to agree. `jxrq` is null except on the
// interest flow.
void BookFlow(Db& db, long long l_bh, long long ztbh, const char* type, const std::string& day,
              long long principal, long long interest, long long fee, long long commission,
              long long trade, bool fee_rule, const std::string& fund_account,
              const SqlValue& jxrq) {
  db.Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_lxbd, en_fy, "
      "en_yj, en_cjje, vc_bfzh, d_jxrq, l_jxsfhbfy, l_clbz, vc_llr) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 'admin')",
      {l_bh, ztbh, std::string(type), day, principal, interest, fee, commission, trade,
       fund_account, jxrq, fee_rule ? 1LL : 0LL});
}

}  // namespace

// Needs the reference data in place, since it reads the fee rule and subject code of each account
// set and refers to securities by number. `days` must be ascending.
void LoadDemoContracts(Db& db, const std::vector<std::string>& days, const std::string& today) {
  // Without this check, days[anchor] below would read past the end of an empty list.
  if (days.empty()) return;
  // Anchor: the last business day on or before today, kept inside the calendar.
  auto it = std::upper_bound(days.begin(), days.end(), today);
  // upper_bound finds the first day after today, so the one before it is wanted. For Sunday
  // 2026-01-04 it finds 2026-01-05 and the anchor is 2025-12-31. If today precedes the calendar
  // there is nothing to step back to, and the first day is used.
  const std::size_t anchor =
      it == days.begin() ? 0 : static_cast<std::size_t>(it - days.begin()) - 1;

  // The accrual works on day numbers, so the calendar is converted once for all contracts.
  std::vector<long long> day_numbers;
  day_numbers.reserve(days.size());
  for (const std::string& day : days) day_numbers.push_back(DayNumber(day));

  long long l_bh = 0;
  for (const DemoContract& c : Contracts()) {
    ++l_bh;
    // The indexes are unsigned, so a subtraction below zero would wrap to a huge value. With the
    // anchor at 100 and `start_back` 20 the start is day 80; with the anchor at 12 it is day 0.
    const std::size_t start_index =
        anchor >= static_cast<std::size_t>(c.start_back) ? anchor - c.start_back : 0;
    const std::string start = days[start_index];
    const std::string end = BusinessDayFrom(days, AddDays(start, c.term_days));
    // A null date marks a contract without early buy-back, and the accrual end below depends on
    // that.
    const SqlValue early =
        c.early_days ? SqlValue(BusinessDayFrom(days, AddDays(start, c.early_days))) : SqlValue();
    const bool fee_rule = AccountParam(db, c.ztbh, kParamFeeRule, "0") == "1";
    const long long amount = Scaled(c.amount, kAmountScale);
    const long long fee = Scaled(c.fee, kAmountScale);
    const long long commission = Scaled(c.commission, kAmountScale);
    std::string subject = db.QueryText(
                                "SELECT vc_kmbh FROM subject_codes WHERE l_ztbh = ? AND "
                                "l_sclb = ? AND l_ywlb = ?",
                                {c.ztbh, c.sclb, c.ywlb})
                              .value_or("");

    // The values must follow the column order. Zero in `jxff` becomes null, but in `sfjrjg` zero
    // is a real value, which is why -1 stands for none there.
    db.Exec(
        "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_cjbh, vc_xmbh, "
        "d_sdate, d_edate, d_tqghr, vc_xwdm, vc_qsbh, vc_gddm, l_jxff, l_sfjrjg, vc_hgdm, "
        "l_clbz, vc_llr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 'admin')",
        {l_bh, c.ztbh, c.sclb, c.ywlb, subject, std::string(c.cjbh), std::string(c.xmbh), start,
         end, early, std::string(c.seat), std::string(c.broker), std::string(c.holder),
         c.jxff ? SqlValue(c.jxff) : SqlValue(), c.sfjrjg >= 0 ? SqlValue(c.sfjrjg) : SqlValue(),
         std::string(c.hgdm)});
    // The opening flow carries the principal and both charges; its interest is zero unless the
    // contract has an agreed total.
    BookFlow(db, l_bh, c.ztbh, "MR", start, amount, Scaled(c.total_interest, kAmountScale), fee,
             commission, TradeAmount(fee_rule, c.ywlb, amount, fee, commission), fee_rule,
             c.fund_account, SqlValue());

    for (const Bond& b : c.bonds) {
      db.Exec("INSERT INTO pledged_bonds (l_bh, l_zqnm, en_sl) VALUES (?, ?, ?)",
              {l_bh, b.zqnm, Scaled(b.quantity, kQuantityScale)});
    }
    for (const Segment& s : c.segments) {
      db.Exec(
          "INSERT INTO repo_segments (l_bh, d_sdate, d_edate, en_zlx, vc_llr) "
          "VALUES (?, ?, ?, ?, 'admin')",
          {l_bh, AddDays(start, s.from_day), AddDays(start, s.to_day),
           Scaled(s.total_interest, kAmountScale)});
    }

    // The first contract was topped up halfway.
    std::string top_up_day = "9999-12-31";
    const long long top_up = Scaled("10000000.00", kAmountScale);
    // The step is ten business days, not calendar days. With 20 business days behind the contract,
    // the top-up falls ten before the anchor; if the calendar is too short for that, it is left
    // out.
    if (l_bh == 1 && start_index + 10 <= anchor) {
      top_up_day = days[start_index + 10];
      BookFlow(db, l_bh, c.ztbh, "ZJ", top_up_day, top_up, 0, 0, 0,
               TradeAmount(fee_rule, c.ywlb, top_up, 0, 0), fee_rule, c.fund_account, SqlValue());
    }

    // Accrued interest up to the anchor or the end, as the day-end accrual makes it.
    AccrualContract accrual;
    accrual.start = DayNumber(start);
    // An early buy-back date takes the place of the planned end, so interest stops there.
    accrual.end = DayNumber(early.IsText() ? early.Text() : end);
    // Provisional: a contract with a rate switches to the rates method further down.
    accrual.method =
        c.jxff == 7 ? AccrualContract::Method::kSegments : AccrualContract::Method::kTotal;
    accrual.total = Scaled(c.total_interest, kAmountScale);
    for (const Segment& s : c.segments) {
      accrual.segments.push_back({accrual.start + s.from_day, accrual.start + s.to_day,
                                  Scaled(s.total_interest, kAmountScale)});
    }
    if (c.rate) {
      const long long rate = Scaled(c.rate, kRateScale);
      db.Exec(
          "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) "
          "VALUES (?, ?, ?, ?, ?, 'admin')",
          {l_bh, start, c.ztbh, rate, c.days_per_year});
      accrual.method = AccrualContract::Method::kRates;
      // Each change holds the amount added that day, not the new balance: 50,000,000.00 at the
      // start, then 10,000,000.00 for the top-up.
      accrual.changes.push_back({accrual.start, amount});
      if (top_up_day != "9999-12-31") accrual.changes.push_back({DayNumber(top_up_day), top_up});
      accrual.rates.push_back({accrual.start, rate, c.days_per_year});
      // A contract that matured before the anchor has been settled and bought back.
      if (end <= days[anchor]) {
        // The placeholder 9999-12-31 is later than any end date, so a contract without a top-up
        // pays back just its opening amount.
        const long long principal = end > top_up_day ? amount + top_up : amount;
        // One day's interest times the calendar days from start to end, counting the start day but
        // not the end day: 28 days for a 28-day term that was not moved.
        const long long interest =
            DailyInterest(principal, rate, c.days_per_year) * (DayNumber(end) - DayNumber(start));
        // Paid on the end date, while the last day it covers is the day before.
        BookFlow(db, l_bh, c.ztbh, "JX", end, 0, interest, 0, 0, 0, fee_rule, c.fund_account,
                 SqlValue(AddDays(end, -1)));
        // The buy-back returns the principal and charges the fee a second time, without
        // commission. Interest is left out because the flow above has it.
        BookFlow(db, l_bh, c.ztbh, "HK", end, principal, 0, fee, 0,
                 TradeAmount(fee_rule, c.ywlb, principal, fee, 0), fee_rule, c.fund_account,
                 SqlValue());
      }
    }
    std::string problem;
    if (c.rate || c.jxff) {
      for (const AccruedDay& d :
           AccrueContract(accrual, day_numbers, accrual.start, DayNumber(days[anchor]), problem)) {
        db.Exec(
            "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, l_clbz, vc_llr) "
            "VALUES (?, ?, ?, ?, 2, 'admin')",
            {l_bh, DateOfDayNumber(d.day), c.ztbh, d.amount});
      }
    }
  }
  // The numbers above were assigned directly, without the counter. After seven contracts it is set
  // to 8, so that the next contract does not get a number already in use.
  db.Exec("UPDATE key_counters SET l_next = ? WHERE vc_name = 'repo_contract'", {l_bh + 1});
}

}  // namespace kx::server
