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
// that pays interest or ends the contract, up to its business date. The period is
// (the previous settlement's end, end].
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
  // Accrued since the last settlement up to the report day.
  long long Unsettled(long long day) const { return Accrued(LastSettled(), day); }
};

struct ReportBooks {
  long long day = 0;
  std::vector<ReportContract> contracts;  // by account set, direction, market, number
  std::vector<long long> business_days;   // loaded only when asked for

  // Outstanding on the day: started by it, and either not yet bought back before it or still
  // holding principal in the books (a buy-back not booked shows rather than vanishing).
  static bool Outstanding(const ReportContract& c, long long day);
};

// Reads the report filter (FundID, sclb, hgfx, d_date) and loads the contracts started by the
// day in the account sets the session user may see. `interest_to_day` limits the interest
// records to the day; `calendar` also loads the business days. "" or the refusal text.
std::string LoadReportBooks(Context& ctx, Params& p, bool interest_to_day, bool calendar,
                            ReportBooks& books);

// The interest still to accrue after the report day to the buy-back, from the contract's terms,
// by the day-end accrual's own rules (the records it would generate for the business days after
// the day). 0 for a contract without a buy-back date or under method "3"; nullopt when the
// calendar ends before the buy-back, so nothing is made up for days it does not know.
std::optional<long long> InterestToMaturity(const ReportContract& c, const ReportBooks& books);

// The rate in effect on the day under the rate table (the entry with the latest adjustment
// date not after it), or nullptr.
const AccrualContract::Rate* RateInEffect(const ReportContract& c, long long day);

}  // namespace kx::server
