/*
 * Runs the daemon's binary as a child process for tests. Start fills a database and sets the
 * passwords; Launch then writes the settings file, forks, and learns the URL from the child's
 * first output line. StartBeside skips the filling and borrows the first instance's database,
 * schema and passwords, and Restart goes through Launch again with the folder and options kept.
 * Every instance removes its own folder, but only one made by Start drops the schema, so it has to
 * outlive the daemons started beside it.
 */
#include "kxserverd/testing/daemon_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kxserverd/passwords.h"
#include "kxserverd/users.h"

namespace kx::serverd::testing {

namespace {

std::string NewFolder() {
  const char* base = std::getenv("KX_TEST_TMP");
  std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(root);
  // mkdtemp replaces the six X in place, so the pattern itself becomes the folder's name; an empty
  // string tells the caller it failed.
  std::string pattern = (root / "kxserverd-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// Reads the daemon's first line ("kxserverd: listening on <url>") within `seconds`.
std::string ReadListeningLine(int fd, int seconds) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of 200 ms, so the deadline is checked even while the daemon stays silent.
    if (::poll(&p, 1, 200) <= 0) continue;
    char c = 0;
    // End of file comes here when the child exits before it listens; a line cut short that way is
    // dropped and the result is empty.
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

}  // namespace

std::unique_ptr<DaemonProcess> DaemonProcess::Start(const DaemonOptions& options,
                                                    std::string& error) {
  // Together with the process id this keeps schema names apart, both within one test program and
  // between programs sharing a server: process 4711 makes kxd_4711_0, then kxd_4711_1.
  static std::atomic<int> counter{0};
  // Has to come before RandomPassword and HashPassword, as libsodium must be initialised before it
  // is used.
  if (!InitSecrets()) {
    error = "libsodium cannot start";
    return nullptr;
  }
  // From here on a failing return destroys the object, and its destructor removes whatever exists
  // by then; pid_ is still -1, so no process is signalled.
  std::unique_ptr<DaemonProcess> d(new DaemonProcess());
  d->folder_ = NewFolder();
  if (d->folder_.empty()) {
    error = "no temporary folder";
    return nullptr;
  }
  if (options.postgres) {
    const char* pg = std::getenv("KX_TEST_PG");
    if (options.database.empty() && (!pg || !*pg)) {
      error = "no PostgreSQL";
      return nullptr;
    }
    d->target_ = options.database.empty() ? pg : options.database;
    d->schema_ = "kxd_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  } else {
    d->target_ = d->folder_ + "/kx.sqlite";
  }

  // The database with its demo data and the passwords, as the demo set-up makes them.
  kx::server::OpenOptions open;
  open.demo_data = options.demo;
  open.pg_schema = d->schema_;
  // The opened server is not kept: this call is here for creating and filling the database, which
  // OpenDb then opens again for the passwords.
  if (!kx::server::Server::Open(d->target_, open, error)) return nullptr;
  std::unique_ptr<kx::server::Db> db = d->OpenDb();
  if (!db) {
    error = "cannot open the database again";
    return nullptr;
  }
  // The database gets only the hash; the plain password stays in passwords_, where Password and
  // Desktop find it.
  for (const char* user : {"admin", "operator"}) {
    d->passwords_[user] = RandomPassword();
    const std::string failed = SetPasswordHash(*db, user, HashPassword(d->passwords_[user]));
    if (!failed.empty()) {
      error = failed;
      return nullptr;
    }
  }

  d->options_ = options;
  if (!d->Launch(error)) return nullptr;
  return d;
}

std::unique_ptr<DaemonProcess> DaemonProcess::StartBeside(const DaemonProcess& first,
                                                          std::string& error) {
  std::unique_ptr<DaemonProcess> d(new DaemonProcess());
  d->folder_ = NewFolder();
  if (d->folder_.empty()) {
    error = "no temporary folder";
    return nullptr;
  }
  d->target_ = first.target_;
  d->schema_ = first.schema_;
  // Otherwise destroying this instance would drop the schema while the first daemon still works in
  // it.
  d->owns_schema_ = false;
  d->passwords_ = first.passwords_;
  d->options_ = first.options_;
  // One certificate for both, as for daemons behind one name: a desktop trusts either.
  std::error_code ec;
  // Copied before Launch, which makes a new certificate only when ca_file() does not exist.
  for (const char* file : {"/kxserverd.crt", "/kxserverd.key"}) {
    if (!first.options_.tls) break;
    std::filesystem::copy_file(first.folder_ + file, d->folder_ + file, ec);
    if (ec) {
      error = "cannot copy the certificate: " + ec.message();
      return nullptr;
    }
  }
  if (!d->Launch(error)) return nullptr;
  return d;
}

bool DaemonProcess::Restart(std::string& error) {
  Stop();
  return Launch(error);
}

void DaemonProcess::Stop() {
  // Makes a second call harmless, such as the destructor's after an explicit Stop. It also keeps
  // -1 away from kill, which would take it as every process the caller may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Once waited for, the process id may be given to another process, so it must not be kept.
  pid_ = -1;
}

bool DaemonProcess::Launch(std::string& error) {
  const DaemonOptions& options = options_;
  // A restart keeps its certificate, so desktops that trust it go on trusting it.
  if (options.tls && !std::filesystem::exists(ca_file()) &&
      std::system((std::string(KX_MAKE_CERT_PATH) + " '" + folder_ + "' >/dev/null").c_str()) !=
          0) {
    error = "scripts/make-cert.sh failed";
    return false;
  }
  {
    // The block closes the stream, which puts the whole text in the file before the child reads
    // it.
    std::ofstream settings(settings_file());
    settings << "database = " << target_ << "\n"
             << "database_schema = " << schema_ << "\n"
             << "address = 127.0.0.1\nport = 0\n"
             << "tls = " << (options.tls ? "on" : "off") << "\n"
             << "certificate = kxserverd.crt\nprivate_key = kxserverd.key\n"
             << "pool = " << options.pool << "\nthreads = " << options.threads << "\n"
             << "session_minutes = " << options.session_minutes << "\n"
             << "log = kxserverd.log\n";
    // At 0 the line is left out, so the daemon's own default applies.
    if (options.connections_per_address > 0) {
      settings << "connections_per_address = " << options.connections_per_address << "\n";
    }
    if (options.request_seconds > 0)
      settings << "request_seconds = " << options.request_seconds << "\n";
  }
  std::filesystem::permissions(
      settings_file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  int out[2];
  if (::pipe(out) != 0) {
    error = "pipe";
    return false;
  }
  // Both strings are built before the fork, so the child only passes on pointers to them.
  const std::string program = KX_SERVERD_PATH;
  const std::string settings = settings_file();
  pid_ = ::fork();
  if (pid_ == 0) {
    // A test that dies leaves no daemon behind.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(program.c_str(), program.c_str(), settings.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent's copy of the write end is closed by now, so a child that dies early gives end of
  // file at once instead of a wait of 60 seconds.
  const std::string line = ReadListeningLine(out[0], 60);
  ::close(out[0]);
  const std::string prefix = "kxserverd: listening on ";
  // Searching at position 0 only makes this a prefix test, which an empty line fails too. pid_
  // stays set on failure, so Stop or the destructor still ends and reaps the child.
  if (line.rfind(prefix, 0) != 0) {
    error = "kxserverd did not start: " + Log();
    return false;
  }
  url_ = line.substr(prefix.size());
  return true;
}

DaemonProcess::~DaemonProcess() {
  // The daemon goes first, so that its sessions hold no locks on the schema about to be dropped.
  Stop();
  // On SQLite schema_ is empty and the database file goes with the folder.
  if (owns_schema_ && !schema_.empty()) {
    std::string error;
    if (auto db = kx::server::Db::Open(target_, "", error)) {
      try {
        // The name was made here from digits and letters only.
        db->Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
      } catch (const std::exception&) {
      }
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string DaemonProcess::RunUserTool(const std::string& arguments, int& status) const {
  // The two paths are quoted here while the arguments reach the shell as given. Empty input keeps
  // the tool from waiting for someone to type, and its errors are joined to the output.
  const std::string command = std::string("'") + KX_SERVERD_USERS_PATH + "' '" + settings_file() +
                              "' " + arguments + " </dev/null 2>&1";
  std::string out;
  status = -1;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int raw = ::pclose(pipe);
    // An exit with code 2 gives 2; a tool ended by a signal gives -1.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return out;
}

std::string DaemonProcess::Log() const {
  std::ifstream in(log_file());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::shared_ptr<kx::host::RemoteServerConnection> DaemonProcess::Desktop(const std::string& user,
                                                                         std::string& error) const {
  const std::string password = Password(user);
  return kx::host::RemoteServerConnection::Connect(
      {url_, ca_file()}, user,
      [&](const std::string&, const std::string& reason) -> std::optional<kx::host::Credentials> {
        // A reason means that an earlier attempt was refused: giving no credentials then ends the
        // login instead of repeating the same password.
        if (!reason.empty()) return std::nullopt;
        return kx::host::Credentials{user, password};
      },
      error);
}

std::unique_ptr<kx::server::Db> DaemonProcess::OpenDb() const {
  std::string error;
  // The error text is dropped here, so null is the caller's only sign of failure.
  return kx::server::Db::Open(target_, schema_, error);
}

}  // namespace kx::serverd::testing
