// kxadmin: the administrator's tool for reference data and the calendar, over a SQLite file or
// the database of a kxserverd settings file. Every load and export is a business method of the
// server, run as the named user, whose administration right the server checks.
//
// Exit codes: 0 done, 1 refused or failed (nothing was written), 2 wrong command line.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/command_line.h"
#include "data/paramdoc.h"
#include "data/rowset.h"
#include "host/reference/reference_files.h"
#include "kxserverd/private_files.h"
#include "kxserverd/settings.h"
#include "server/backup.h"
#include "server/db.h"
#include "server/reference_sheet.h"
#include "server/reference_tables.h"
#include "server/server.h"

namespace {

const kx::data::CommandHelp kHelp = {
    "kxadmin",
    "usage: kxadmin (--settings <file> | --database <SQLite file>) [--user <user>] <command>\n"
    "commands:\n"
    "  grant-admin <user>                  give <user> the right to keep reference data\n"
    "  load <kind> <file.csv|.xls|.xlsx> [--sheet <name>] [--dry-run] [--remove]\n"
    "  load-holidays <file> [--year <yyyy>] [--calendar <type>] [--weekend-work] [--dry-run]\n"
    "  load-opening <file.xls|.xlsx> | <合同.csv> [<流水.csv> ...] [--dry-run]\n"
    "                                      open contracts with their history\n"
    "  export <kind> <file.csv|file.xlsx>\n"
    "  calendar <yyyy> [--calendar <type>]\n"
    "  check-balances [--rebuild]          recompute every contract's balance and rate in effect\n"
    "                                      from its flows and rates; --rebuild mends those that "
    "differ\n"
    "  kinds                               the kinds of reference data, in loading order\n"
    "  backup <file>                       a consistent copy of the books while desktops work\n"
    "  restore <file>                      replace the books whole with a backup's\n",
    "Every command but grant-admin, backup and restore runs as --user, whose right to keep\n"
    "reference data the server checks. Exit status: 0 done, 1 refused or failed (nothing\n"
    "written), 2 a wrong command line.\n"};

int Usage(const std::string& why = "") {
  return kx::data::WrongCommandLine(kHelp, why);
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "kxadmin: %s\n", text.c_str());
  return 1;
}

bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  std::string tail = text.substr(text.size() - end.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == end;
}

// The first row of a successful answer, or false with the refusal in `error`.
bool FirstRow(const kx::data::Answer& a, kx::data::RecordSet& row, std::string& error) {
  if (a.status < 0) {
    error = a.error;
    return false;
  }
  auto parsed = kx::data::ParseRowset(a.result);
  if (!parsed.ok || parsed.rs.RowCount() == 0) {
    error = "应答格式不正确";
    return false;
  }
  row = std::move(parsed.rs);
  return true;
}

// What one run is about: the command line read, and the server opened on its database.
struct Run {
  std::map<std::string, std::string> opts;
  std::vector<std::string> args;  // after the command word
  std::string target, schema, user;
  std::unique_ptr<kx::server::Server> server;

  bool Flag(const char* name) const { return opts.count(name) > 0; }
  std::string Opt(const char* name) const {
    const auto found = opts.find(name);
    return found == opts.end() ? std::string() : found->second;
  }
};

// The first administrator cannot be made through a method that needs one: the tool works on
// the database directly, as kxserverd-users does.
int GrantAdmin(Run& run) {
  std::string error;
  std::unique_ptr<kx::server::Db> db = kx::server::Db::Open(run.target, run.schema, error);
  if (!db) return Fail(error);
  const std::string& user = run.args[0];
  try {
    kx::server::DbTransaction tr(*db, true);
    if (db->QueryInt("SELECT COUNT(*) FROM users WHERE vc_user = ?", {user}).value_or(0) == 0) {
      return Fail("没有这个用户：" + user + "（请先用 kxserverd-users add 添加）");
    }
    db->Exec("DELETE FROM form_rights WHERE vc_user = ? AND vc_form = 'ReferenceData'", {user});
    db->Exec("INSERT INTO form_rights (vc_user, vc_form, l_grant) VALUES (?, 'ReferenceData', 3)",
             {user});
    tr.Commit();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  std::printf("%s 可以维护基础数据\n", user.c_str());
  return 0;
}

// load and load-holidays: one sheet, one method.
int LoadSheet(Run& run, bool holidays) {
  kx::server::Sheet sheet;
  std::string error;
  if (!kx::host::ReadReferenceFile(run.args[holidays ? 0 : 1], run.Opt("sheet"), sheet, error))
    return Fail(error);
  std::vector<std::pair<std::string, std::string>> extra;
  if (run.Flag("year")) extra.emplace_back("year", run.Opt("year"));
  if (run.Flag("calendar")) extra.emplace_back("jyrlx", run.Opt("calendar"));
  if (run.Flag("weekend-work")) extra.emplace_back("weekend_work", "1");
  const std::string doc = kx::server::SheetDocument(holidays ? "holidays" : run.args[0], sheet,
                                                    run.Flag("dry-run"), run.Flag("remove"), extra);
  kx::data::RecordSet rs;
  if (!FirstRow(
          run.server->Call(run.user, holidays ? "Admin_LoadHolidays" : "Admin_LoadReference", doc),
          rs, error)) {
    return Fail(error);
  }
  auto n = [&](const char* f) { return rs.Value(0, f).AsText(); };
  std::printf("%s%s：新增%s 修改%s 未变%s 删除%s\n",
              n("l_dryrun") == "1" ? "（试导入，未写入）" : "", n("vc_sheet").c_str(),
              n("l_inserted").c_str(), n("l_updated").c_str(), n("l_unchanged").c_str(),
              n("l_removed").c_str());
  return 0;
}

// A workbook holds the sheets by name; CSV files are one sheet each, named by the file.
int LoadOpening(Run& run) {
  std::vector<kx::server::Sheet> sheets;
  std::string error;
  const std::string& first = run.args[0];
  if (run.args.size() == 1 && (EndsWith(first, ".xls") || EndsWith(first, ".xlsx"))) {
    for (const char* name : {"合同", "利率", "分段", "质押券", "流水", "利息"}) {
      kx::server::Sheet sheet;
      kx::host::workbook::ReadFailure failure = kx::host::workbook::ReadFailure::kNone;
      if (!kx::host::ReadReferenceFile(first, name, sheet, error, &failure)) {
        // A workbook may leave out the kinds it has none of.
        if (failure == kx::host::workbook::ReadFailure::kNoSuchSheet) continue;
        return Fail(first + "：" + error);
      }
      sheets.push_back(std::move(sheet));
    }
  } else {
    for (const std::string& file : run.args) {
      kx::server::Sheet sheet;
      if (!kx::host::ReadReferenceFile(file, "", sheet, error)) return Fail(error);
      sheet.name = std::filesystem::path(file).stem().string();
      sheets.push_back(std::move(sheet));
    }
  }
  kx::data::RecordSet rs;
  if (!FirstRow(
          run.server->Call(run.user, "Admin_LoadOpening",
                           kx::server::WorkbookDocument("opening", sheets, run.Flag("dry-run"))),
          rs, error)) {
    return Fail(error);
  }
  auto n = [&](const char* f) { return rs.Value(0, f).AsText(); };
  std::printf("%s合同%s（已有%s） 流水%s 利率%s 分段%s 质押券%s 利息%s\n",
              n("l_dryrun") == "1" ? "（试导入，未写入）" : "", n("l_contracts").c_str(),
              n("l_existing").c_str(), n("l_flows").c_str(), n("l_rates").c_str(),
              n("l_segments").c_str(), n("l_bonds").c_str(), n("l_interest").c_str());
  return 0;
}

int Export(Run& run) {
  kx::data::ParamDoc doc("Param");
  doc.Set("kind", run.args[0]);
  const kx::data::Answer a = run.server->Call(run.user, "Admin_ExportReference", doc.ToXml().xml);
  if (a.status < 0) return Fail(a.error);
  kx::server::Sheet sheet;
  std::string error;
  if (!kx::server::SheetOfAnswer(a.result, sheet, error)) return Fail(error);
  if (!kx::host::WriteReferenceFile(run.args[1], run.args[0], sheet, error)) return Fail(error);
  std::printf("%s：%zu行\n", run.args[1].c_str(), sheet.rows.empty() ? 0 : sheet.rows.size() - 1);
  return 0;
}

// A month per line: "." business day, "x" closed, "?" beyond what the calendar holds.
int Calendar(Run& run) {
  kx::data::ParamDoc doc("Param");
  doc.Set("year", run.args[0]);
  if (run.Flag("calendar")) doc.Set("jyrlx", run.Opt("calendar"));
  kx::data::RecordSet rs;
  std::string error;
  if (!FirstRow(run.server->Call(run.user, "Admin_CalendarYear", doc.ToXml().xml), rs, error)) {
    return Fail(error);
  }
  std::string month, line;
  int business = 0;
  for (int r = 0; r < rs.RowCount(); ++r) {
    const std::string day = rs.Value(r, "d_date").AsText().substr(0, 10);
    if (day.substr(0, 7) != month) {
      if (!line.empty()) std::printf("%s\n", line.c_str());
      month = day.substr(0, 7);
      line = month + " ";
    }
    const long long kind = rs.Value(r, "l_jyr").AsInt(-1);
    business += kind == 1;
    line += kind == 1 ? "." : kind == 0 ? "x" : "?";
  }
  if (!line.empty()) std::printf("%s\n", line.c_str());
  const std::string last = rs.Value(0, "d_last").AsText().substr(0, 10);
  std::printf("交易日%d天；交易日历维护到%s\n", business, last.empty() ? "（无）" : last.c_str());
  return 0;
}

// The stored balances and rates in effect against a recomputation from the flows and rates:
// exit 1 while any contract differs, so a scheduler can raise the alarm.
int CheckBalances(Run& run) {
  const kx::data::Answer a = run.server->Call(run.user, "Admin_CheckBalances", "");
  if (a.status < 0) return Fail(a.error);
  const kx::data::RowsetResult parsed = kx::data::ParseRowset(a.result);
  if (!parsed.ok) return Fail("应答格式不正确");
  const kx::data::RecordSet& rs = parsed.rs;
  if (rs.RowCount() == 0) {
    std::printf("回购余额和利率与流水、利率一致\n");
    return 0;
  }
  for (int r = 0; r < rs.RowCount(); ++r) {
    std::printf("合同%s：存有%s段，应有%s段\n", rs.Value(r, "l_bh").AsText().c_str(),
                rs.Value(r, "l_stored").AsText().c_str(),
                rs.Value(r, "l_computed").AsText().c_str());
  }
  if (!run.Flag("rebuild")) {
    std::printf("%d个合同的余额或利率与流水、利率不一致\n", rs.RowCount());
    return 1;
  }
  kx::data::RecordSet rebuilt;
  std::string error;
  if (!FirstRow(run.server->Call(run.user, "Admin_RebuildBalances", ""), rebuilt, error)) {
    return Fail(error);
  }
  std::printf("已重算%s个合同\n", rebuilt.Value(0, "l_rebuilt").AsText().c_str());
  return 0;
}

struct Command {
  const char* name;
  std::size_t min_args, max_args;
  bool needs_user;
  int (*run)(Run&);
};

const Command kCommands[] = {
    {"grant-admin", 1, 1, false, GrantAdmin},
    {"load", 2, 2, true, [](Run& r) { return LoadSheet(r, false); }},
    {"load-holidays", 1, 1, true, [](Run& r) { return LoadSheet(r, true); }},
    {"load-opening", 1, 6, true, LoadOpening},
    {"export", 2, 2, true, Export},
    {"calendar", 1, 1, true, Calendar},
    {"check-balances", 0, 0, true, CheckBalances},
    // Run before the books are opened (see main).
    {"backup", 1, 1, false, nullptr},
    {"restore", 1, 1, false, nullptr},
};

// The options and words of the command line, or the exit status of a wrong one.
std::optional<int> ReadCommandLine(int argc, char** argv, Run& run) {
  static const std::set<std::string> kFlags = {"dry-run", "remove", "weekend-work", "rebuild"};
  static const std::set<std::string> kValued = {"settings", "database", "user",
                                                "sheet",    "year",     "calendar"};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A word with one dash is no file name or kind this tool takes: a mistyped option.
    if (a.size() > 1 && a[0] == '-' && a[1] != '-') return Usage("不认识的选项：" + a);
    if (a.rfind("--", 0) != 0) {
      run.args.push_back(a);
      continue;
    }
    const std::string name = a.substr(2);
    if (kFlags.count(name)) {
      run.opts[name] = "1";
    } else if (!kValued.count(name)) {
      return Usage("不认识的选项：" + a);
    } else if (i + 1 >= argc) {
      return Usage(a + "后须有一个值");
    } else {
      run.opts[name] = argv[++i];
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = kx::data::AnswerHelpOrVersion(argc, argv, kHelp)) return *answered;
  Run run;
  if (const auto wrong = ReadCommandLine(argc, argv, run)) return *wrong;
  if (run.args.empty()) return Usage("缺少命令");
  const std::string command = run.args.front();
  run.args.erase(run.args.begin());
  if (command == "kinds" && run.args.empty()) {
    for (const auto& t : kx::server::ReferenceTables()) std::printf("%s %s\n", t.kind, t.sheet);
    std::printf("calendar 交易日历\n");
    return 0;
  }
  if (run.Flag("settings") == run.Flag("database")) {
    return Usage("须给出 --settings 与 --database 之一");
  }
  const Command* chosen = nullptr;
  for (const Command& c : kCommands) {
    if (command == c.name && run.args.size() >= c.min_args && run.args.size() <= c.max_args) {
      chosen = &c;
    }
  }
  if (!chosen) return Usage("不认识的命令或参数个数不对：" + command);
  if (chosen->needs_user && !run.Flag("user")) return Usage("须用 --user 给出用户");
  run.user = run.Opt("user");

  kx::server::OpenOptions options;
  if (run.Flag("settings")) {
    const kx::serverd::SettingsResult read = kx::serverd::ReadSettings(run.Opt("settings"));
    if (!read.error.empty()) return Fail(run.Opt("settings") + ": " + read.error);
    run.target = read.settings.database;
    run.schema = read.settings.database_schema;
    options = kx::serverd::ServerOptions(read.settings);
  } else {
    run.target = run.Opt("database");
    options.demo_data = kx::server::DemoData::kNone;
  }
  std::string error;
  // Backup and restore work on the database itself, with the rights of whoever may read its
  // settings; a restore must not bring the books it replaces to this schema first.
  if (!chosen->run) {
    kx::server::BackupInfo info;
    if (command == "backup") {
      if (!kx::server::WriteBackup(run.target, run.schema, run.args[0], error, &info))
        return Fail(error);
      std::printf("已备份到 %s（结构版本 %lld，%s）\n", run.args[0].c_str(), info.schema_version,
                  info.created.c_str());
    } else {
      if (!kx::server::RestoreBackup(run.target, run.schema, run.args[0], error, &info))
        return Fail(error);
      std::printf("已恢复 %s 的备份（结构版本 %lld）\n", info.created.c_str(), info.schema_version);
    }
    return 0;
  }
  // A new SQLite file is private before it holds anything, as the daemon makes it.
  error = kx::serverd::MakeDatabaseFilePrivate(run.target);
  if (!error.empty()) return Fail(error);
  run.server = kx::server::Server::Open(run.target, options, error);
  if (!run.server) return Fail(error);
  return chosen->run(run);
}
