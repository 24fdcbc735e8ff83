/*
 * Takes a row writer's locks by name or by row, the account set before the contract, and reports
 * what the number stood for.
 */
#include "server/write_locks.h"

#include "server/db.h"

namespace kx::server {

void LockAccountSet(Db& db, long long ztbh, bool whole_set) {
  db.LockNameAhead("account_set:" + std::to_string(ztbh), whole_set);
}

void LockContractNumber(Db& db, long long ztbh, const std::string& xmbh) {
  db.LockNameAhead("contract_number:" + std::to_string(ztbh) + ":" + xmbh, true);
}

std::optional<ContractRef> LockSavedContract(Db& db, long long l_bh) {
  const auto seen = FindContract(db, l_bh);
  if (!seen) return std::nullopt;
  LockAccountSet(db, seen->l_ztbh, false);
  // The contract may have been deleted since FindContract read it, so only this lock settles that
  // it exists.
  if (!db.LockContract(l_bh)) return std::nullopt;
  return seen;
}

NumberLock LockNumber(Db& db, long long l_bh) {
  // The second look finds a contract saved while LockReservation waited; when both looks find
  // nothing, the state is kNone.
  for (int look = 0; look < 2; ++look) {
    if (auto contract = LockSavedContract(db, l_bh)) return {LockedNumber::kSaved, contract};
    if (db.LockReservation(l_bh)) return {LockedNumber::kReserved, std::nullopt};
  }
  return {};
}

}  // namespace kx::server
