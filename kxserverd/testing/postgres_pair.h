// Test support: two private PostgreSQL clusters, a primary and a streaming standby made from
// it with pg_basebackup, committing synchronously (a commit returns once the standby has the
// change), for fail-over tests. Each listens only on a Unix socket in a folder only its owner
// reaches; the binaries are those scripts/start-postgres.sh finds; as root the clusters run as
// the "postgres" account. Both are stopped and their folder removed when destroyed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::serverd::testing {

class PostgresPair {
 public:
  // Null with `error` set when the clusters cannot be made or the standby does not become
  // the primary's synchronous standby within a minute.
  static std::unique_ptr<PostgresPair> Start(std::string& error);
  // Whether this machine has the PostgreSQL server binaries at all.
  static bool Available();
  ~PostgresPair();
  PostgresPair(const PostgresPair&) = delete;
  PostgresPair& operator=(const PostgresPair&) = delete;

  // Both hosts, the primary first, for the session that takes writes, as an operator writes
  // kxserverd's database setting.
  std::string Target() const;
  // One cluster alone.
  std::string PrimaryTarget() const;
  std::string StandbyTarget() const;

  // Stops the standby and starts it again: while it is away the primary's commits wait for it.
  bool StopStandby(std::string& error);
  bool StartStandby(std::string& error);
  // Kills the primary's postmaster with SIGKILL, as a crash does; false with `error` when it
  // cannot be found.
  bool KillPrimary(std::string& error);
  // Promotes the standby and waits until it takes writes; as the only server left it commits
  // without waiting for a standby of its own.
  bool PromoteStandby(std::string& error);

 private:
  PostgresPair() = default;
  struct Cluster {
    std::string data, socket, log;
    int port = 0;
  };
  // Runs a program of the PostgreSQL binaries, or one named by its absolute path, (as the
  // clusters' owner) with its errors in the
  // folder's log and its output in `out` when given, else in the log too; its exit status, -1
  // when it did not run.
  int Run(const std::string& program, const std::vector<std::string>& args,
          std::string* out = nullptr) const;
  // The first value psql gives for `sql` on a cluster, as the superuser.
  std::string Ask(const Cluster& c, const std::string& sql) const;
  bool StartCluster(const Cluster& c, std::string& error) const;
  bool WaitForSynchronousStandby(std::string& error) const;
  std::string TargetOf(const Cluster& c) const;

  std::string folder_, bindir_, log_;
  bool as_postgres_ = false;
  Cluster primary_, standby_;
};

}  // namespace kx::serverd::testing
