// What a writer that runs beside others (Access::kWriteRows) locks before it reads what it
// checks, so that the rules it checks still hold when it writes.
//
// On PostgreSQL such a call holds the schema's lock shared from its start; then, always in this
// order and never the other way round:
//   1. a call key (a repeated call waits for the first and gets its kept answer),
//   2. an account set: shared by every writer of one of its contracts, exclusive by a writer
//      of the whole set (the accrual, the settlement import's booking), so a writer of the
//      whole set excludes the writers of its contracts and nothing else,
//   3. one contract: its row, or for a number only reserved the reservation's row,
//   4. a contract number (vc_xmbh) of an account set, while a save checks it is free.
// Numbering takes the key counter's row instead of 1 and 2 (its UPDATE comes first), then the
// reservations it releases as stale.
// Any of them may be left out. Names are locked by their hash, so two names that hash alike
// only make one writer wait for the other. PostgreSQL ends a deadlock that a wrong order (or
// such a pair) would still make, and the server runs the call once more (DbConflict). On SQLite a
// write holds the whole file, so these lock nothing and only find what they are asked to.
#pragma once

#include <optional>
#include <string>

#include "server/repo_rules.h"

namespace kx::server {

class Db;

// Takes an account set's lock; `whole_set` exclusive, else shared. Goes with the next statement.
void LockAccountSet(Db& db, long long ztbh, bool whole_set);

// Takes the lock of a contract number of an account set, exclusive. Goes with the next statement.
void LockContractNumber(Db& db, long long ztbh, const std::string& xmbh);

// Locks a saved contract with its account set (shared) before it: the account set is read
// first, which is sound since a contract never moves to another account set. The contract as
// read before the locks, whose account set and market no edit changes (its direction and
// start may have changed while this call waited: read them again under the lock), or nullopt
// when there is no such contract (any more).
std::optional<ContractRef> LockSavedContract(Db& db, long long l_bh);

// What a number stands for once it is locked, and the saved contract as read under its lock.
enum class LockedNumber { kNone, kSaved, kReserved };
struct NumberLock {
  LockedNumber state = LockedNumber::kNone;
  std::optional<ContractRef> contract;  // kSaved only
};

// Locks whatever stands for the contract of a number: the saved contract (as LockSavedContract
// does) or else its reservation. A save that was under way meanwhile turned the reservation
// into the contract, so a writer that waited for the reservation looks for the contract again.
NumberLock LockNumber(Db& db, long long l_bh);

}  // namespace kx::server
