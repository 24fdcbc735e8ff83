/*
 * Answers the small questions the handlers share: parameter, contract, segment and reservation
 * lookups by key, and two pieces of integer arithmetic on scaled amounts. The lookups keep nothing
 * between calls, so each reads the database again.
 */
#include "server/repo_rules.h"

#include "server/db.h"
#include "server/values.h"

namespace kx::server {

std::string AccountParam(Db& db, long long ztbh, const std::string& name,
                         const std::string& fallback) {
  return db
      .QueryText("SELECT vc_value FROM account_params WHERE l_ztbh = ? AND vc_param = ?",
                 {ztbh, name})
      .value_or(fallback);
}

long long TradeAmount(bool fee_rule, long long ywlb, long long principal, long long fee,
                      long long commission) {
  // With principal 100000, fee 30 and commission 20 under the fee rule, 1351 gives 99950 and 1353
  // gives 100050.
  if (ywlb == 1351 || ywlb == 1361) return fee_rule ? principal - fee - commission : principal;
  if (ywlb == 1353 || ywlb == 1363) return fee_rule ? principal + fee + commission : principal;
  return 0;
}

std::optional<ContractRef> FindContract(Db& db, long long l_bh) {
  auto rows = db.Query(
      "SELECT l_bh, l_ztbh, l_sclb, l_ywlb, d_sdate FROM repo_contracts WHERE l_bh = ?", {l_bh},
      {ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kDate});
  if (rows.empty()) return std::nullopt;
  // Read by position: the SELECT list, the column kinds and ContractRef's fields must keep the
  // same order.
  return ContractRef{rows[0].Int(0), rows[0].Int(1), rows[0].Int(2), rows[0].Int(3),
                     rows[0].Text(4)};
}

bool HasSegments(Db& db, long long l_bh) {
  return db.QueryInt("SELECT COUNT(*) FROM repo_segments WHERE l_bh = ?", {l_bh}).value_or(0) > 0;
}

std::optional<std::string> ReservedBy(Db& db, long long l_bh) {
  return db.QueryText("SELECT vc_user FROM contract_reservations WHERE l_bh = ?", {l_bh});
}

long long DailyInterest(long long principal, long long rate, long long days_per_year) {
  if (days_per_year <= 0) return 0;
  // principal (cents) * rate (1e-6 percent) / (100 percent * 1e6 * days)
  const __int128 num = static_cast<__int128>(principal) * rate;
  const __int128 den = static_cast<__int128>(100) * 1'000'000 * days_per_year;
  __int128 q = num / den;
  const __int128 r = num % den;
  // Division truncates toward zero and r takes the sign of num, so at most one of these
  // adjustments applies: a quotient of 2.5 becomes 3, and -2.5 becomes -3.
  if (r * 2 >= den) ++q;
  if (-r * 2 >= den) --q;
  return static_cast<long long>(q);
}

}  // namespace kx::server
