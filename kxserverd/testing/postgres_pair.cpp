/*
 * Builds a primary and its standby with PostgreSQL's own programs, started through Run, and
 * questions them through Ask, which runs psql over a cluster's socket. The order in Start matters:
 * the primary runs and has its role and database before the base backup copies it, and synchronous
 * commits are demanded only once the standby runs. A fail-over is KillPrimary followed by
 * PromoteStandby. The destructor stops the clusters that still have a postmaster.pid and then
 * removes the common folder.
 */
#include "kxserverd/testing/postgres_pair.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kx::serverd::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRole = "kxtest";
constexpr const char* kDatabase = "kxtest";
// Used in three places that must agree: the standby's application_name, the primary's
// synchronous_standby_names, and the query that waits for the standby.
constexpr const char* kStandbyName = "standby1";

// The newest /usr/lib/postgresql/<version>/bin with an initdb, as scripts/start-postgres.sh
// chooses it.
std::string FindBinaries() {
  std::error_code ec;
  std::string best;
  int best_version = -1;
  // With the error code given, a missing folder yields no entries instead of an exception, and
  // Available then answers false.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    // Compared as numbers, so 10 beats 9, which the order of the names would not give.
    const int version = std::atoi(name.c_str());
    const fs::path bin = entry.path() / "bin";
    if (version > best_version && ::access((bin / "initdb").c_str(), X_OK) == 0) {
      best_version = version;
      best = bin.string();
    }
  }
  return best;
}

std::string NewFolder(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  std::string pattern = (root / "pgpair-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void Append(const std::string& file, const std::string& text) {
  // PostgreSQL takes the last of several lines for one setting, so appended text overrides what
  // initdb or the base backup put in the file.
  std::ofstream(file, std::ios::app) << text;
}

// A value for a PostgreSQL configuration file, in single quotes.
std::string Quoted(const std::string& value) {
  std::string out = "'";
  // A quote inside is doubled: it's becomes 'it''s'.
  for (char c : value) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int PostgresPair::Run(const std::string& program, const std::vector<std::string>& args,
                      std::string* out) const {
  std::vector<std::string> argv;
  if (as_postgres_) {
    // Found before the fork: the child of a process with threads (the load tool) may only
    // call what is safe there, which a search of PATH is not.
    std::string runuser;
    for (const char* candidate : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"}) {
      if (runuser.empty() && ::access(candidate, X_OK) == 0) runuser = candidate;
    }
    if (runuser.empty()) return -1;
    // The "--" ends runuser's own options, so that a following -D or -w reaches the program.
    argv = {runuser, "-u", "postgres", "--"};
  }
  argv.push_back(program[0] == '/' ? program : bindir_ + "/" + program);
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers lead into argv's strings, so argv must not change from here on.
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  if (out && ::pipe(pipe_fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before runuser changes the account, so the program writes through the inherited
    // descriptor and needs no rights on the file. The original descriptor closes at exec; the
    // copies on the standard streams stay.
    const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log >= 0) {
      ::dup2(log, STDERR_FILENO);
      if (!out) ::dup2(log, STDOUT_FILENO);
    }
    if (out) {
      ::dup2(pipe_fds[1], STDOUT_FILENO);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
    }
    // The postgres account may not reach the test's working folder.
    if (::chdir("/") != 0) ::_exit(126);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  if (out) {
    ::close(pipe_fds[1]);
    // Read to the end before waiting for the child: a program that fills the pipe would otherwise
    // block while the parent waits for its exit.
    char buffer[512];
    ssize_t n = 0;
    while (pid > 0 && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, n);
    ::close(pipe_fds[0]);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A program that cannot be executed gives 127 and one ended by a signal -1; the callers only
  // tell 0 from the rest.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PostgresPair::Ask(const Cluster& c, const std::string& sql) const {
  // The options leave out psql's start-up file, headings and padding, so the answer can be
  // compared with a bare "sync" or "f". A failed query leaves an empty string, with psql's message
  // in the programs' log.
  std::string out;
  Run("psql",
      {"-X", "-q", "-tA", "-h", c.socket, "-p", std::to_string(c.port), "-U", "postgres", "-d",
       "postgres", "-c", sql},
      &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool PostgresPair::StartCluster(const Cluster& c, std::string& error) const {
  // With -w pg_ctl returns once the server accepts connections, or fails after 60 seconds, so
  // callers may query the cluster right away.
  if (Run("pg_ctl", {"-D", c.data, "-l", c.log, "-w", "-t", "60", "start"}) != 0) {
    error = "pg_ctl start failed for " + c.data + ", see " + c.log;
    return false;
  }
  return true;
}

bool PostgresPair::Available() {
  return !FindBinaries().empty();
}

std::unique_ptr<PostgresPair> PostgresPair::Start(std::string& error) {
  std::unique_ptr<PostgresPair> pair(new PostgresPair());
  pair->bindir_ = FindBinaries();
  if (pair->bindir_.empty()) {
    error = "no PostgreSQL server binaries found";
    return nullptr;
  }
  // The server refuses to run as root.
  pair->as_postgres_ = ::geteuid() == 0;
  // Stays null unless running as root, so the tests of this pointer below also decide whether
  // folders need a new owner.
  const passwd* postgres = pair->as_postgres_ ? ::getpwnam("postgres") : nullptr;
  if (pair->as_postgres_ && !postgres) {
    error = "running as root but there is no postgres account";
    return nullptr;
  }
  const char* tmp = std::getenv("KX_TEST_TMP");
  // The postgres account may not reach a folder under a private home: then /tmp.
  for (const fs::path& root : {fs::path(tmp && *tmp ? tmp : "/tmp"), fs::path("/tmp")}) {
    pair->folder_ = NewFolder(root);
    if (pair->folder_.empty()) continue;
    ::chmod(pair->folder_.c_str(), 0700);
    if (postgres && ::chown(pair->folder_.c_str(), postgres->pw_uid, postgres->pw_gid) != 0) {
      pair->folder_.clear();
      continue;
    }
    // Set before the next line because Run sends the program's errors to this file.
    pair->log_ = pair->folder_ + "/programs.log";
    // Tries the folder as the postgres account itself: a parent folder closed to that account
    // makes it unusable even though the folder is its own.
    if (!postgres || pair->Run("/usr/bin/test", {"-w", pair->folder_}) == 0) break;
    std::error_code ec;
    fs::remove_all(pair->folder_, ec);
    pair->folder_.clear();
  }
  if (pair->folder_.empty()) {
    error = "no folder the PostgreSQL server can use";
    return nullptr;
  }
  // Makes the folder and socket folder of one cluster, but not the data folder, which initdb or
  // pg_basebackup creates. A failed chown gives a Cluster with empty data, which is checked after
  // both calls.
  auto cluster = [&](const char* name, int port) {
    Cluster c;
    const std::string base = pair->folder_ + "/" + name;
    c.data = base + "/data";
    c.socket = base + "/sock";
    c.log = base + "/server.log";
    c.port = port;
    fs::create_directories(c.socket);
    ::chmod(base.c_str(), 0700);
    ::chmod(c.socket.c_str(), 0700);
    if (postgres) {
      for (const std::string& path : {base, c.socket}) {
        if (::chown(path.c_str(), postgres->pw_uid, postgres->pw_gid) != 0) return Cluster{};
      }
    }
    return c;
  };
  // Each listens on a socket of its own folder, so the port numbers only name the sockets.
  pair->primary_ = cluster("p", 5433);
  pair->standby_ = cluster("s", 5434);
  if (pair->primary_.data.empty() || pair->standby_.data.empty()) {
    error = "cannot give the postgres account the clusters' folders";
    return nullptr;
  }
  const Cluster& p = pair->primary_;
  const Cluster& s = pair->standby_;
  // Trust authentication lets psql, the base backup and the test role connect without a password;
  // the 0700 folders limit who reaches the socket.
  if (pair->Run("initdb", {"-D", p.data, "-U", "postgres", "-A", "trust", "-E", "UTF8",
                           "--locale=C.UTF-8"}) != 0) {
    error = "initdb failed, see " + pair->log_;
    return nullptr;
  }
  // fsync off: a killed postmaster leaves its writes in the operating system, which is all a
  // fail-over test kills.
  Append(p.data + "/postgresql.conf",
         "\nlisten_addresses = ''\nunix_socket_directories = " + Quoted(p.socket) +
             "\nport = " + std::to_string(p.port) +
             "\nfsync = off\nwal_level = replica\nmax_wal_senders = 4\nsynchronous_commit = on\n");
  if (!pair->StartCluster(p, error)) return nullptr;
  // Made before the commits wait for the standby, which does not exist yet.
  pair->Ask(p, std::string("CREATE ROLE ") + kRole + " LOGIN");
  // Sent in a call of its own, since CREATE DATABASE cannot run in a transaction block and psql
  // sends one -c text with several statements as one transaction.
  pair->Ask(p, std::string("CREATE DATABASE ") + kDatabase + " OWNER " + kRole);

  // -R makes it a standby of the primary; the application name it connects with is the one
  // the primary waits for.
  if (pair->Run("pg_basebackup", {"-D", s.data, "-R", "-X", "stream", "-c", "fast", "-h", p.socket,
                                  "-p", std::to_string(p.port), "-U", "postgres", "-d",
                                  std::string("application_name=") + kStandbyName}) != 0) {
    error = "pg_basebackup failed, see " + pair->log_;
    return nullptr;
  }
  // The copy has the primary's settings: its own socket and port instead, and no synchronous
  // standby of its own, so that once promoted it commits alone.
  Append(s.data + "/postgresql.conf", "\nunix_socket_directories = " + Quoted(s.socket) +
                                          "\nport = " + std::to_string(s.port) +
                                          "\nsynchronous_standby_names = ''\n");
  if (!pair->StartCluster(s, error)) return nullptr;
  // ALTER SYSTEM writes to the primary's own data folder, after the copy was taken, so the standby
  // does not inherit it. It too needs a call of its own, outside a transaction block.
  pair->Ask(p, std::string("ALTER SYSTEM SET synchronous_standby_names = '") + kStandbyName + "'");
  pair->Ask(p, "SELECT pg_reload_conf()");
  // The reload is only requested above and takes effect a little later, hence the polling.
  if (!pair->WaitForSynchronousStandby(error)) return nullptr;
  return pair;
}

bool PostgresPair::WaitForSynchronousStandby(std::string& error) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until) {
    // The answer is empty while the standby is not connected and "async" before the primary has
    // taken up the new setting; only "sync" means that commits wait for it.
    if (Ask(primary_, std::string("SELECT sync_state FROM pg_stat_replication WHERE "
                                  "application_name = '") +
                          kStandbyName + "'") == "sync") {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error = "the standby did not become synchronous, see " + standby_.log;
  return false;
}

PostgresPair::~PostgresPair() {
  for (const Cluster* c : {&standby_, &primary_}) {
    // The data path is empty when Start failed early. A killed primary leaves its postmaster.pid
    // behind; the stop then fails, and its status is ignored.
    if (!c->data.empty() && fs::exists(c->data + "/postmaster.pid")) {
      // An immediate stop skips the shutdown checkpoint, which would be wasted on data about to be
      // deleted.
      Run("pg_ctl", {"-D", c->data, "-m", "immediate", "-w", "-t", "30", "stop"});
    }
  }
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::string PostgresPair::TargetOf(const Cluster& c) const {
  // libpq takes a host that begins with a slash as a socket folder, and the port picks the socket
  // file in it.
  return "host=" + c.socket + " port=" + std::to_string(c.port) + " dbname=" + kDatabase +
         " user=" + kRole;
}

std::string PostgresPair::Target() const {
  // libpq pairs hosts and ports by position and tries them in order. A standby in recovery does
  // not count as read-write, so the same string finds the primary first and, after a fail-over,
  // the promoted standby.
  return "host=" + primary_.socket + "," + standby_.socket +
         " port=" + std::to_string(primary_.port) + "," + std::to_string(standby_.port) +
         " dbname=" + kDatabase + " user=" + kRole + " target_session_attrs=read-write";
}

std::string PostgresPair::PrimaryTarget() const {
  return TargetOf(primary_);
}

std::string PostgresPair::StandbyTarget() const {
  return TargetOf(standby_);
}

bool PostgresPair::StopStandby(std::string& error) {
  // A fast stop ends the sessions but shuts down cleanly, leaving data that StartStandby can start
  // from. The primary's settings still name the standby.
  if (Run("pg_ctl", {"-D", standby_.data, "-m", "fast", "-w", "-t", "60", "stop"}) != 0) {
    error = "the standby did not stop, see " + standby_.log;
    return false;
  }
  return true;
}

bool PostgresPair::StartStandby(std::string& error) {
  // Running is not enough: the standby has to stream again before it confirms the primary's
  // commits.
  return StartCluster(standby_, error) && WaitForSynchronousStandby(error);
}

bool PostgresPair::KillPrimary(std::string& error) {
  std::ifstream pid_file(primary_.data + "/postmaster.pid");
  pid_t pid = 0;
  // The file's first line is the postmaster's process id. Zero or less is refused, because kill
  // would then signal a whole group of processes.
  if (!(pid_file >> pid) || pid <= 0 || ::kill(pid, SIGKILL) != 0) {
    error = "no primary postmaster to kill";
    return false;
  }
  return true;
}

bool PostgresPair::PromoteStandby(std::string& error) {
  // pg_ctl waits for the promotion, and the query confirms it: "f" means recovery is over and
  // writes are accepted. A failed query gives an empty answer and so counts as not promoted.
  if (Run("pg_ctl", {"-D", standby_.data, "-w", "-t", "60", "promote"}) != 0 ||
      Ask(standby_, "SELECT pg_is_in_recovery()") != "f") {
    error = "the standby was not promoted, see " + standby_.log;
    return false;
  }
  return true;
}

}  // namespace kx::serverd::testing
