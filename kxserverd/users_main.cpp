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
//   kxserverd-users <settings file> history <table> <key>   a record's changes, oldest first,
//                                                          shown as the screens show them
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "data/command_line.h"
#include "kxserverd/passwords.h"
#include "kxserverd/private_files.h"
#include "kxserverd/settings.h"
#include "kxserverd/users.h"
#include "server/audit.h"
#include "server/db.h"
#include "server/history_format.h"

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

const kx::data::CommandHelp kHelp = {
    "kxserverd-users",
    "usage: kxserverd-users <settings file> list\n"
    "       kxserverd-users <settings file> add <user> [<display name>]\n"
    "       kxserverd-users <settings file> passwd <user> [--generate]\n"
    "       kxserverd-users <settings file> disable <user>\n"
    "       kxserverd-users <settings file> enable <user>\n"
    "       kxserverd-users <settings file> grant <user> <account set> <rights>\n"
    "       kxserverd-users <settings file> demo\n"
    "       kxserverd-users <settings file> history <table> <key>\n",
    "The team server's users, on the database its settings file names.\n"
    "  list      every user, enabled or disabled, with or without a password\n"
    "  add       a new user; prints a generated password\n"
    "  passwd    reads the new password from standard input, or generates one and prints it\n"
    "  disable   ends the user's sessions at once; enable allows logins again\n"
    "  grant     rights on an account set: 1 add and edit, 2 delete, 3 both, -1 none\n"
    "  demo      new passwords for admin and operator, printed\n"
    "  history   a record's changes, oldest first, with the screens' captions and formats;\n"
    "            tables repo_contracts, pledged_bonds, repo_rates, repo_segments, repo_flows,\n"
    "            repo_interest; the key is the key columns joined with |, e.g. repo_flows 12,\n"
    "            repo_rates '3|2026-01-05'\n"
    "Exit status: 0 done, 1 refused or failed, 2 a wrong command line.\n"};

int Usage(const std::string& why = "") {
  return kx::data::WrongCommandLine(kHelp, why);
}

// The commands and how many words follow each, so that a mistyped line is answered before the
// database is opened.
bool KnownCommand(const std::string& command, const std::vector<std::string>& args) {
  struct Verb {
    const char* name;
    std::size_t least, most;
  };
  static constexpr Verb kVerbs[] = {{"list", 0, 0},    {"add", 1, 2},    {"passwd", 1, 2},
                                    {"disable", 1, 1}, {"enable", 1, 1}, {"grant", 3, 3},
                                    {"demo", 0, 0},    {"history", 2, 2}};
  if (command == "passwd" && args.size() == 2 && args[1] != "--generate") return false;
  for (const Verb& v : kVerbs) {
    if (command == v.name) return args.size() >= v.least && args.size() <= v.most;
  }
  return false;
}

bool AuditedTable(const std::string& table) {
  for (const kx::server::AuditedTable& t : kx::server::AuditedTables()) {
    if (table == t.name) return true;
  }
  return false;
}

// A record's history, one entry a paragraph: when, who, through which method, what was done,
// then each field with its value (a change: before → after).
void PrintHistory(kx::server::Db& db, const std::string& table, const std::string& key) {
  const std::vector<kx::server::AuditEntry> entries = kx::server::RecordHistory(db, table, key);
  if (entries.empty()) {
    std::printf("%s %s 没有修改记录\n", table.c_str(), key.c_str());
    return;
  }
  kx::server::HistoryNames names(&db);
  for (const kx::server::AuditEntry& e : entries) {
    const kx::server::ShownChange c = kx::server::ShowAuditEntry(table, e, names);
    // The method in the words the screens' history uses, so an administrator reads the same.
    std::printf("%s %s %s %s\n", c.time.c_str(), c.user.c_str(),
                kx::server::MethodWords(c.method).c_str(), c.action.c_str());
    if (!c.ok) {
      // Shown as stored rather than lost.
      std::printf("  （无法读取记录内容）\n  before: %s\n  after:  %s\n", e.before.c_str(),
                  e.after.c_str());
      continue;
    }
    for (const kx::server::ShownField& f : c.fields) {
      if (c.action == "修改") {
        std::printf("  %s：%s → %s\n", f.caption.c_str(),
                    f.before.empty() ? "（空）" : f.before.c_str(),
                    f.after.empty() ? "（空）" : f.after.c_str());
      } else {
        std::printf("  %s：%s\n", f.caption.c_str(),
                    (f.after.empty() ? f.before : f.after).c_str());
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = kx::data::AnswerHelpOrVersion(argc, argv, kHelp)) return *answered;
  if (argc >= 2 && argv[1][0] == '-') return Usage(std::string("没有这个选项：") + argv[1]);
  if (argc < 3) return Usage();
  const std::vector<std::string> args(argv + 3, argv + argc);
  const std::string command = argv[2];
  if (!KnownCommand(command, args)) return Usage("没有这个命令，或参数不对：" + command);
  if (command == "history" && !AuditedTable(args[0])) {
    return Usage("没有这个表的修改记录：" + args[0]);
  }
  if (!InitSecrets()) return Fail("libsodium cannot start");
  const SettingsResult read = ReadSettings(argv[1]);
  if (!read.error.empty()) return Fail(std::string(argv[1]) + ": " + read.error);
  const DaemonSettings& settings = read.settings;

  // A new database file holds the password hashes from its first write.
  std::string error = MakeDatabaseFilePrivate(settings.database);
  if (!error.empty()) return Fail(error);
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
      PrintHistory(*db, args[0], args[1]);
      return 0;
    }
  } catch (const std::exception& e) {
    return Fail(std::string("数据库操作失败：") + e.what());
  }
  return Usage("没有这个命令，或参数不对：" + command);
}
