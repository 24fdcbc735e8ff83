// The daily interest accrual of one contract: which business days get a generated record and
// how much each carries. Pure computation on day numbers (values.h, DayNumber) and scaled
// amounts; the handler (handlers_accrual.cpp) loads the books and writes the records.
//
// Non-business days: the record of a business day carries the interest of that day and of every
// calendar day up to the next business day (a Friday carries Saturday and Sunday), so every
// calendar day of a contract's life is accrued exactly once and the holiday's interest is in the
// books of the last business day before it. A contract whose initial trade lies on a day that
// is not a business day has those first days carried by its first business day.
#pragma once

#include <string>
#include <vector>

namespace kx::server {

struct AccrualContract {
  enum class Method {
    kRates,     // account method "1": balance x the rate in effect / 100 / days per year
    kTotal,     // method "2", amortisation "6": the total interest over the whole term
    kSegments,  // method "2", amortisation "7": each segment's total over its own days
  };
  struct PrincipalChange {
    long long day;
    long long amount;  // hundredths; a buy-back is negative
  };
  struct Rate {
    long long from;           // adjustment date
    long long rate;           // percent in millionths (kRateScale)
    long long days_per_year;  // greater than 0
  };
  struct Segment {
    long long from, to;  // both days included
    long long total;     // hundredths
  };

  Method method = Method::kRates;
  long long start = 0;  // the initial trade date
  // The first day that accrues nothing: the early buy-back date when set, else the buy-back
  // date; kOpenEnd when the contract has neither.
  long long end = kOpenEnd;
  long long total = 0;                   // kTotal
  std::vector<PrincipalChange> changes;  // kRates, by day
  std::vector<Rate> rates;               // kRates, by adjustment date
  std::vector<Segment> segments;         // kSegments

  static constexpr long long kOpenEnd = 1LL << 40;
};

struct AccruedDay {
  long long day;     // a business day
  long long amount;  // hundredths, never 0
};

// Calendar days from..to, both included.
struct DayRange {
  long long from, to;
};

// "2025-03-03至2025-03-10、2025-03-12": each range, or the one date of a range of one day.
std::string DayRangesText(const std::vector<DayRange>& ranges);

// The records of the business days in [from, to] for one contract. `business_days` is the
// calendar in order and must hold a business day after `to` (the handler checks). Amounts are
// rounded half away from zero to the cent once per record; under kTotal and kSegments every
// calendar day carries the total divided by the days, rounded, and the last day what rounding
// left, so a whole term's records add up to the total exactly. `problem` receives a text for
// the user when something kept days from being accrued (no rate in effect, no buy-back date).
// `uncovered`, when given, receives every run of calendar days with a principal balance that
// no rate covered, so that a scheduler can tell the user each one.
std::vector<AccruedDay> AccrueContract(const AccrualContract& contract,
                                       const std::vector<long long>& business_days, long long from,
                                       long long to, std::string& problem,
                                       std::vector<DayRange>* uncovered = nullptr);

}  // namespace kx::server
