// The books of the daily control reports: each contract as the stored contracts, flows, rates,
// segments and interest records say it stands on a report day, and the figures the reports show
// of it. Loaded once per call (report_books.cpp); every amount is an exact integer of hundredths
// (values.h), summed exactly and never through binary floating point.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/accrual.h"

namespace kx::server {

class Db;
struct Context;
class Params;

// One settlement of a contract's interest: a JX flow up to its interest end date, or a buy-back
// that pays interest or is the final one (on or after the contract's early buy-back date, else
// its buy-back date), up to its business date. The period is (the previous settlement's end,
// end].
struct ReportSettlement {
  long long lsbh = 0;
  std::string type;  // "JX" or "HK"
  long long date = 0;
  long long end = 0;
  long long amount = 0;  // the interest settled
};

struct ReportContract {
  long long bh = 0, ztbh = 0, sclb = 0, ywlb = 0;
  std::string xmbh, cjbh, xwdm, gddm, qsbh;
  std::optional<long long> sfjrjg;
  long long start = 0;
  std::optional<long long> edate, tqghr;
  std::string method;  // the account set's interest method, "1", "2" or "3"

  long long balance = 0;                      // MR + ZJ - HK up to the report day
  std::vector<ReportSettlement> settlements;  // flow date up to the report day, by end
  struct Interest {
    long long day, amount;
  };
  std::vector<Interest> interest;  // by day
  AccrualContract terms;           // rates or total interest, as the day-end accrual uses them

  // The buy-back that ends the contract: the early buy-back date when set, else the buy-back
  // date.
  std::optional<long long> End() const { return tqghr ? tqghr : edate; }
  // The end of the last settlement, or nullopt.
  std::optional<long long> LastSettled() const;
  long long SettledToDate() const;
  // Interest records after `after` (exclusive, nullopt: from the first) up to `to` inclusive.
  long long Accrued(std::optional<long long> after, long long to) const;
  // Interest records after the last settlement up to the report day, interest settled to the
  // day, and the rate in effect on it (rate-table account sets; the position reads its rate
  // alone, without its days per year), whichever loader made them.
  long long unsettled = 0;
  long long settled = 0;
  std::optional<AccrualContract::Rate> rate;
};

struct ReportBooks {
  long long day = 0;
  std::vector<ReportContract> contracts;  // by account set, direction, market, number
  std::vector<long long> business_days;   // loaded only when asked for

  // Outstanding on the day: started by it, and either not yet bought back before it or still
  // holding principal in the books (a buy-back not booked shows rather than vanishing).
  static bool Outstanding(const ReportContract& c, long long day);
};

// What a report needs of the interest records: nothing, or every record (each settlement's
// period).
enum class InterestLoad { kNone, kAll };

// Reads the report filter (FundID, sclb, hgfx, d_date) and loads the contracts started by the
// day in the account sets the session user may see; `calendar` also loads the business days.
// "" or the refusal text.
std::string LoadReportBooks(Context& ctx, Params& p, InterestLoad interest, bool calendar,
                            ReportBooks& books);

// The position's books: each contract's codes, dates and figures on the day in one statement
// (balance, settled, unsettled, rate in effect), without its flows, rates or records: a
// position over many contracts reads only what it shows. Settlements follow the rule above.
std::string LoadPositionBooks(Context& ctx, Params& p, ReportBooks& books);

// The interest still to accrue after the report day to the buy-back, from the contract's terms,
// by the day-end accrual's own rules (the records it would generate for the business days after
// the day). 0 for a contract without a buy-back date or under method "3"; nullopt when the
// calendar ends before the buy-back, so nothing is made up for days it does not know.
std::optional<long long> InterestToMaturity(const ReportContract& c, const ReportBooks& books);

// The rate in effect on the day under the rate table (the entry with the latest adjustment
// date not after it), or nullptr.
const AccrualContract::Rate* RateInEffect(const ReportContract& c, long long day);

}  // namespace kx::server
