// Business rules shared by the contract, flow, interest and import handlers.
#pragma once

#include <optional>
#include <string>

namespace kx::server {

class Db;

// Names of the account-set system parameters the screens read.
inline constexpr const char* kParamInterestMethod = "VIVIVODLXJSFS";  // "1" rates, "2" total, "3"
inline constexpr const char* kParamFeeRule = "HGYW_VIVIVODJXSFHBFY";  // "1" nets fees

// The stored value of an account set's parameter, or `fallback` when none is stored.
std::string AccountParam(Db& db, long long ztbh, const std::string& name,
                         const std::string& fallback);

// Trade amount of a flow in scaled units: with the fee rule on, a financing repo (1351, 1361)
// nets fees and commission and a lending repo (1353, 1363) adds them; with it off the trade
// amount is the principal; any other direction gives 0.
long long TradeAmount(bool fee_rule, long long ywlb, long long principal, long long fee,
                      long long commission);

// Whether a date is a business day: calendar.h (DayStatusOf, DayStatusAhead), which also tells
// a day beyond the calendar from a holiday.

inline constexpr long long kGrantEdit = 1;
inline constexpr long long kGrantDelete = 2;

// The keys of a saved contract.
struct ContractRef {
  long long l_bh = 0;
  long long l_ztbh = 0;
  long long l_sclb = 0;
  long long l_ywlb = 0;
  std::string d_sdate;  // yyyy-mm-dd
};
std::optional<ContractRef> FindContract(Db& db, long long l_bh);

// Whether a contract has segments of its total interest: a contract amortised by segments
// ("7") carries its interest only in them, so no save may leave it without one.
bool HasSegments(Db& db, long long l_bh);
inline constexpr const char* kSegmentsMissing = "请维护分段总利息";

// The user who reserved a number that is not (yet) a saved contract, or nullopt.
std::optional<std::string> ReservedBy(Db& db, long long l_bh);

// Interest accrued for one day on a principal at a yearly rate in percent (both scaled as
// stored), rounded half away from zero to the amount scale.
long long DailyInterest(long long principal, long long rate, long long days_per_year);

}  // namespace kx::server
