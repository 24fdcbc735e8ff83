// Who waits for whom on PostgreSQL, for tests that hold a lock in one session and watch the
// calls of others queue behind it. Only waits that lead to the given session count, since
// other tests may share the database server.
#pragma once

#include "server/db.h"

namespace kx::server::testing {

// The sessions that wait for a lock the session `pid` holds.
inline long long WaitingFor(Db& db, long long pid) {
  return db
      .QueryInt("SELECT COUNT(*) FROM pg_stat_activity WHERE ? = ANY (pg_blocking_pids(pid))",
                {pid})
      .value_or(0);
}

// The sessions that wait for `pid`, or for a session that waits for it.
inline long long WaitingOn(Db& db, long long pid) {
  return db
      .QueryInt(
          "SELECT COUNT(*) FROM pg_stat_activity a WHERE ? = ANY (pg_blocking_pids(a.pid)) OR "
          "EXISTS (SELECT 1 FROM pg_stat_activity b WHERE ? = ANY (pg_blocking_pids(b.pid)) AND "
          "b.pid = ANY (pg_blocking_pids(a.pid)))",
          {pid, pid})
      .value_or(0);
}

}  // namespace kx::server::testing
