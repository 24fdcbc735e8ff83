// The administrator's check of the stored balances and rates in effect (positions.h) against
// the flows and rates they are derived from, and their rebuild.
#include "server/handler_util.h"
#include "server/positions.h"

namespace kx::server {

namespace {

// The check reads every account set's contracts, whatever the user's account-set rights, so it
// is for the user whose window rights cover every window with both bits.
std::string CheckAdministrator(Context& ctx) {
  const long long grant = ctx.db
                              .QueryInt(
                                  "SELECT l_grant FROM form_rights WHERE vc_user = ? AND "
                                  "vc_form = '*'",
                                  {ctx.user})
                              .value_or(0);
  return (grant & 3) == 3 ? std::string() : "只有系统管理员可以核对回购余额和利率";
}

Answer CheckBalances(Context& ctx) {
  if (std::string refusal = CheckAdministrator(ctx); !refusal.empty()) return Fail(refusal);
  std::vector<std::vector<SqlValue>> rows;
  for (const PositionDifference& d : CheckPositions(ctx.db)) {
    rows.push_back({SqlValue(d.l_bh), SqlValue(d.stored_rows), SqlValue(d.computed_rows)});
  }
  return Ok(ValuesRowset(
      {{"l_bh", OutKind::kInt}, {"l_stored", OutKind::kInt}, {"l_computed", OutKind::kInt}}, rows));
}

Answer RebuildBalances(Context& ctx) {
  if (std::string refusal = CheckAdministrator(ctx); !refusal.empty()) return Fail(refusal);
  const long long rebuilt = RebuildPositions(ctx.db);
  return Ok(ValuesRowset({{"l_rebuilt", OutKind::kInt}}, {{SqlValue(rebuilt)}}));
}

}  // namespace

void RegisterPositionHandlers(Registry& registry) {
  registry.Add("Admin_CheckBalances", Access::kRead, CheckBalances);
  registry.Add("Admin_RebuildBalances", Access::kWrite, RebuildBalances);
}

}  // namespace kx::server
