#include "server/accrual.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "data/decimal.h"
#include "server/values.h"

namespace kx::server {

namespace {

using Wide = __int128;
using kx::data::Decimal;

// num / den in whole hundredths, rounded half away from zero.
long long RoundedQuotient(Wide num, Wide den) {
  const auto q = Decimal::Divide(Decimal::FromMantissa(num, 0), Decimal::FromMantissa(den, 0), 0);
  return q ? static_cast<long long>(q->mantissa()) : 0;
}

// A total spread over the days from..to (both included): every day `each`, the last `last`.
struct Spread {
  long long from, to, each, last;
};

std::vector<Spread> Spreads(const AccrualContract& c, std::string& problem) {
  std::vector<Spread> out;
  auto add = [&](long long from, long long to, long long total) {
    if (to < from || total == 0) return;
    const long long days = to - from + 1;
    const long long each = RoundedQuotient(total, days);
    out.push_back({from, to, each, total - each * (days - 1)});
  };
  if (c.method == AccrualContract::Method::kTotal) {
    if (c.end == AccrualContract::kOpenEnd) {
      problem = "没有购回日，无法摊销总利息";
      return out;
    }
    add(c.start, c.end - 1, c.total);
  } else {
    // A segment that reaches outside the contract's life is spread over the days inside it.
    for (const AccrualContract::Segment& s : c.segments) {
      add(std::max(s.from, c.start), std::min(s.to, c.end - 1), s.total);
    }
    if (c.segments.empty()) problem = "没有分段总利息";
  }
  return out;
}

long long SpreadShare(const std::vector<Spread>& spreads, long long day) {
  long long share = 0;
  for (const Spread& s : spreads) {
    if (day >= s.from && day <= s.to) share += day == s.to ? s.last : s.each;
  }
  return share;
}

// Interest of a run of days under the rate table, summed exactly before the one rounding:
// balance (hundredths) x rate (millionths of a percent) / (100 x 10^6 x days per year).
class RateAccumulator {
 public:
  void Add(long long balance, long long rate, long long days_per_year) {
    const Wide term = static_cast<Wide>(balance) * rate;
    for (auto& [days, sum] : sums_) {
      if (days == days_per_year) {
        sum += term;
        return;
      }
    }
    sums_.emplace_back(days_per_year, term);
  }
  long long Rounded() const {
    Wide common = 1;
    for (const auto& [days, sum] : sums_) common = std::lcm(static_cast<long long>(common), days);
    Wide num = 0;
    for (const auto& [days, sum] : sums_) num += sum * (common / days);
    return RoundedQuotient(num, static_cast<Wide>(100'000'000) * common);
  }

 private:
  std::vector<std::pair<long long, Wide>> sums_;
};

}  // namespace

std::string DayRangesText(const std::vector<DayRange>& ranges) {
  std::string out;
  for (const DayRange& r : ranges) {
    out += (out.empty() ? "" : "、") + DateOfDayNumber(r.from);
    if (r.to != r.from) out += "至" + DateOfDayNumber(r.to);
  }
  return out;
}

std::vector<AccruedDay> AccrueContract(const AccrualContract& c,
                                       const std::vector<long long>& business_days, long long from,
                                       long long to, std::string& problem,
                                       std::vector<DayRange>* uncovered) {
  std::vector<AccruedDay> out;
  const bool by_rates = c.method == AccrualContract::Method::kRates;
  const std::vector<Spread> spreads = by_rates ? std::vector<Spread>{} : Spreads(c, problem);
  if (!by_rates && spreads.empty()) return out;

  // Pointers into the principal changes and the rates move forward with the days.
  std::size_t next_change = 0, next_rate = 0;
  long long balance = 0;
  const AccrualContract::Rate* rate = nullptr;
  std::vector<DayRange> missing;  // days with a balance and no rate, in runs

  const auto& days = business_days;
  auto it = std::lower_bound(days.begin(), days.end(), std::max(from, c.start));
  for (; it != days.end() && *it <= to && *it < c.end; ++it) {
    const bool first_of_contract = it == days.begin() || *(it - 1) < c.start;
    const long long lo = first_of_contract ? c.start : *it;
    const long long next = it + 1 != days.end() ? *(it + 1) : *it + 1;
    const long long hi = std::min(next, c.end) - 1;
    long long amount = 0;
    if (by_rates) {
      RateAccumulator sum;
      for (long long d = lo; d <= hi; ++d) {
        while (next_change < c.changes.size() && c.changes[next_change].day <= d) {
          balance += c.changes[next_change++].amount;
        }
        while (next_rate < c.rates.size() && c.rates[next_rate].from <= d) {
          rate = &c.rates[next_rate++];
        }
        if (balance <= 0) continue;
        if (rate == nullptr) {
          if (!missing.empty() && missing.back().to == d - 1) {
            missing.back().to = d;
          } else {
            missing.push_back({d, d});
          }
          continue;
        }
        sum.Add(balance, rate->rate, rate->days_per_year);
      }
      amount = sum.Rounded();
    } else {
      for (long long d = lo; d <= hi; ++d) amount += SpreadShare(spreads, d);
    }
    if (amount != 0) out.push_back({*it, amount});
  }
  if (!missing.empty()) problem = DayRangesText(missing) + "没有生效的回购利率，未计提";
  if (uncovered) *uncovered = std::move(missing);
  return out;
}

}  // namespace kx::server
