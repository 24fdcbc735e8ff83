// kxserverd-users: the team server's user administration, on the database its settings name.
//
//   kxserverd-users <settings file> list
//   kxserverd-users <settings file> add <user> [<display name>]   prints a generated password
//   kxserverd-users <settings file> passwd <user>      reads the new password from standard input
//   kxserverd-users <settings file> passwd <user> --generate       prints a generated password
//   kxserverd-users <settings file> disable <user>     ends the user's sessions at once
//   kxserverd-users <settings file> enable <user>
//   kxserverd-users <settings file> grant <user> <account set> <rights>   1 edit, 2 delete, -1 none
//   kxserverd-users <settings file> demo     new passwords for admin and operator, printed
//   kxserverd-users <settings file> history <table> <key>   a record's changes, oldest first
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "kxserverd/passwords.h"
#include "kxserverd/settings.h"
#include "kxserverd/users.h"
#include "server/audit.h"
#include "server/db.h"

using namespace kx::serverd;

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "kxserverd-users: %s\n", text.c_str());
  return 1;
}

// One line of standard input; without echo when it is a terminal.
std::string ReadSecretLine(const char* prompt) {
  const bool tty = ::isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    std::fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Hashes and stores a password; prints it when it was generated.
int StorePassword(kx::server::Db& db, const std::string& user, std::string password, bool print) {
  const std::string hash = HashPassword(password);
  if (hash.empty()) return Fail("无法计算密码的散列");
  const std::string error = SetPasswordHash(db, user, hash);
  if (!error.empty()) return Fail(error);
  if (print) std::printf("%s %s\n", user.c_str(), password.c_str());
  Wipe(password);
  return 0;
}

int Usage() {
  std::fputs(
      "usage: kxserverd-users <settings file> list | add <user> [<name>] | passwd <user> "
      "[--generate] | disable <user> | enable <user> | grant <user> <account set> <rights> | "
      "demo | history <table> <key>\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::vector<std::string> args(argv + 3, argv + argc);
  const std::string command = argv[2];
  if (!InitSecrets()) return Fail("libsodium cannot start");
  const SettingsResult read = ReadSettings(argv[1]);
  if (!read.error.empty()) return Fail(std::string(argv[1]) + ": " + read.error);
  const DaemonSettings& settings = read.settings;

  std::string error;
  // Opening a server first brings the schema up to date (and fills a new database), as the
  // daemon would.
  if (!kx::server::Server::Open(settings.database, ServerOptions(settings), error)) {
    return Fail(error);
  }
  std::unique_ptr<kx::server::Db> db =
      kx::server::Db::Open(settings.database, settings.database_schema, error);
  if (!db) return Fail(error);

  try {
    if (command == "list" && args.empty()) {
      for (const UserRecord& u : ListUsers(*db)) {
        std::printf("%-16s %-8s %-12s %s\n", u.user.c_str(), u.disabled ? "disabled" : "enabled",
                    u.hash.empty() ? "no-password" : "password", u.name.c_str());
      }
      return 0;
    }
    if (command == "add" && (args.size() == 1 || args.size() == 2)) {
      std::string password = RandomPassword();
      const std::string hash = HashPassword(password);
      if (hash.empty()) return Fail("无法计算密码的散列");
      error = AddUser(*db, args[0], args.size() == 2 ? args[1] : "", hash);
      if (!error.empty()) return Fail(error);
      std::printf("%s %s\n", args[0].c_str(), password.c_str());
      Wipe(password);
      return 0;
    }
    if (command == "passwd" && args.size() == 2 && args[1] == "--generate") {
      return StorePassword(*db, args[0], RandomPassword(), true);
    }
    if (command == "passwd" && args.size() == 1) {
      std::string password = ReadSecretLine("新密码：");
      if (password.size() < 8) return Fail("密码至少 8 个字符");
      return StorePassword(*db, args[0], std::move(password), false);
    }
    if ((command == "disable" || command == "enable") && args.size() == 1) {
      error = SetDisabled(*db, args[0], command == "disable");
      return error.empty() ? 0 : Fail(error);
    }
    if (command == "grant" && args.size() == 3) {
      long long account_set = 0, rights = 0;
      auto number = [](const std::string& text, long long& out) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size();
      };
      if (!number(args[1], account_set) || !number(args[2], rights) || rights < -1 || rights > 3) {
        return Fail("账套须为整数，权限须为 -1 到 3");
      }
      error = SetAccountRights(*db, args[0], account_set, rights);
      return error.empty() ? 0 : Fail(error);
    }
    if (command == "demo" && args.empty()) {
      for (const char* user : {"admin", "operator"}) {
        if (const int code = StorePassword(*db, user, RandomPassword(), true)) return code;
      }
      return 0;
    }
    if (command == "history" && args.size() == 2) {
      for (const kx::server::AuditEntry& e : kx::server::RecordHistory(*db, args[0], args[1])) {
        std::printf("%s %s %s %s\n  before: %s\n  after:  %s\n", e.time.c_str(), e.user.c_str(),
                    e.method.c_str(), e.op.c_str(), e.before.c_str(), e.after.c_str());
      }
      return 0;
    }
  } catch (const std::exception& e) {
    return Fail(std::string("数据库操作失败：") + e.what());
  }
  return Usage();
}
