// The balance and rate in effect of every saved contract, kept in `contract_positions` so that
// the lists read them instead of adding up flows and searching rates for each contract.
//
// A contract's row for `d_date` holds, from that day until the day before `d_until` (no end
// when NULL), the principal balance (MR + ZJ - HK of the flows up to the day) and the rate of
// the latest adjustment on or before the day (NULL without one). Before its first row a
// contract has balance 0 and no rate. A row starts on every day a principal flow or a rate of
// the contract carries.
//
// Database triggers on flows, rates and contracts rewrite a contract's rows in the transaction
// of the change, whatever writes it, so no handler can forget them; only the rows from the
// earliest day a change touched on are rewritten, so that a booking on a contract with many
// flows costs about the days after it. The rows are figures
// derived from the books, not business changes: they have no audit trail and no history.
#pragma once

#include <string>
#include <vector>

#include "server/db.h"

namespace kx::server {

// The statements that create `contract_positions`, its triggers, and fill it from the books.
std::vector<std::string> PositionsSchema(const Dialect& dialect);

// The statements that make the triggers of `contract_positions` anew on a database that has
// them, leaving its rows as they are.
std::vector<std::string> PositionTriggersSchema(const Dialect& dialect);

// A contract whose stored rows differ from what its flows and rates give now.
struct PositionDifference {
  long long l_bh = 0;
  long long stored_rows = 0;    // its rows that the books do not give
  long long computed_rows = 0;  // rows the books give that are not stored
};

// Recomputes every contract's rows from its flows and rates and lists the contracts whose
// stored rows differ, by key.
std::vector<PositionDifference> CheckPositions(Db& db);

// Rewrites the stored rows of every contract from its flows and rates; answers how many
// contracts' rows changed.
long long RebuildPositions(Db& db);

}  // namespace kx::server
