// The administrator's check of the stored balances and rates in effect (positions.h) against
// the flows and rates they are derived from, and their rebuild.
#include "server/handler_util.h"
#include "server/positions.h"
#include "server/reference_load.h"

namespace kx::server {

namespace {

// The check reads every account set's contracts, whatever the user's account-set rights, so it
// is the administrator's, with the same right as the reference data; the rebuild writes.
Answer CheckBalances(Context& ctx) {
  if (std::string refusal = CheckReferenceAdmin(ctx, false); !refusal.empty()) return Fail(refusal);
  std::vector<std::vector<SqlValue>> rows;
  for (const PositionDifference& d : CheckPositions(ctx.db)) {
    rows.push_back({SqlValue(d.l_bh), SqlValue(d.stored_rows), SqlValue(d.computed_rows)});
  }
  return Ok(ValuesRowset(
      {{"l_bh", OutKind::kInt}, {"l_stored", OutKind::kInt}, {"l_computed", OutKind::kInt}}, rows));
}

Answer RebuildBalances(Context& ctx) {
  if (std::string refusal = CheckReferenceAdmin(ctx, true); !refusal.empty()) return Fail(refusal);
  const long long rebuilt = RebuildPositions(ctx.db);
  return Ok(ValuesRowset({{"l_rebuilt", OutKind::kInt}}, {{SqlValue(rebuilt)}}));
}

}  // namespace

void RegisterPositionHandlers(Registry& registry) {
  registry.Add("Admin_CheckBalances", Access::kRead, CheckBalances);
  registry.Add("Admin_RebuildBalances", Access::kWrite, RebuildBalances);
}

}  // namespace kx::server
