// kxaccrual: the day-end interest accrual from the command line, for a scheduler. Runs the
// server's accrual method once per account set, each in its own transaction, as the named
// user (whose edit right on each account set is checked and who is named in the audit trail).
//
//   kxaccrual --settings <kxserverd settings file> --user <user> --from <date> [--to <date>]
//             [--account-sets 1001,1002] [--allow-gaps] [--future]
//   kxaccrual --database <SQLite file> --user ...
//
// Without --account-sets it runs every account set the user may edit. Prints a line per
// account set; the exit code is 0 when every run succeeded, 1 when one failed (the others
// still ran) or left days of a contract without interest because no rate covered them (unless
// --allow-gaps), 2 for a wrong command line (a date that is not one, days after today without
// --future). A PostgreSQL database is named through the settings file, so that its password is
// never on a command line.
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
#include "kxserverd/private_files.h"
#include "kxserverd/settings.h"
#include "server/history_format.h"
#include "server/server.h"
#include "server/values.h"

namespace {

const kx::data::CommandHelp kHelp = {
    "kxaccrual",
    "usage: kxaccrual (--settings <file> | --database <SQLite file>) --user <user>\n"
    "                 --from <yyyy-mm-dd> [--to <yyyy-mm-dd>] [--account-sets <n,n,...>]\n"
    "                 [--allow-gaps] [--future]\n",
    "The day-end interest accrual: the generated interest records of the business days from\n"
    "--from to --to (default --from), one run per account set as the named user, by default on\n"
    "every account set the user may edit. One line per account set.\n"
    "  --settings      a kxserverd settings file (its database, SQLite or PostgreSQL)\n"
    "  --database      a SQLite file made by kxhost or kxserverd\n"
    "  --allow-gaps    days of a contract that no rate covers are listed as a warning and the\n"
    "                  run still exits 0\n"
    "  --future        allows days after today (the database's date)\n"
    "Exit status: 0 done; 1 an account set failed, or days without a rate (see --allow-gaps);\n"
    "2 a wrong command line.\n"};

int Usage(const std::string& why = "") {
  return kx::data::WrongCommandLine(kHelp, why);
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "kxaccrual: %s\n", text.c_str());
  return 1;
}

std::vector<long long> SplitSets(const std::string& text, bool& ok) {
  std::vector<long long> out;
  ok = true;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    try {
      std::size_t used = 0;
      out.push_back(std::stoll(part, &used));
      if (used != part.size()) ok = false;
    } catch (const std::exception&) {
      ok = false;
    }
    at = comma + 1;
  }
  return out;
}

// The account sets the user may edit (bit 1), in the server's order.
std::vector<long long> EditableSets(kx::server::Server& server, const std::string& user,
                                    std::string& error) {
  std::vector<long long> out;
  const kx::data::Answer a = server.Call(user, "Host_UserAccountSets", "");
  if (a.status < 0) {
    error = a.error;
    return out;
  }
  const auto parsed = kx::data::ParseRowset(a.result);
  for (int r = 0; parsed.ok && r < parsed.rs.RowCount(); ++r) {
    if (parsed.rs.Value(r, "l_grant").AsInt(0) & 1) {
      out.push_back(parsed.rs.Value(r, "l_ztbh").AsInt(0));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = kx::data::AnswerHelpOrVersion(argc, argv, kHelp)) return *answered;
  static const std::set<std::string> kValued = {"settings", "database", "user",
                                                "from",     "to",       "account-sets"};
  static const std::set<std::string> kFlags = {"allow-gaps", "future"};
  std::map<std::string, std::string> opts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2) : "";
    if (kFlags.count(name)) {
      opts[name] = "";
    } else if (kValued.count(name)) {
      if (i + 1 >= argc) return Usage(arg + " 缺少取值");
      opts[name] = argv[++i];
    } else {
      return Usage("没有这个选项：" + arg);
    }
  }
  if (opts.count("settings") == opts.count("database")) {
    return Usage("须给出 --settings 或 --database 之一");
  }
  if (!opts.count("user")) return Usage("缺少 --user");
  if (!opts.count("from")) return Usage("缺少 --from");
  // The server would refuse a wrong date too, but per account set and as a failed run: a
  // mistyped date is the command line's fault.
  const std::optional<std::string> from_date = kx::server::ParseDate(opts["from"]);
  if (!from_date) return Usage("--from 不是日期：" + opts["from"]);
  const std::optional<std::string> to_date =
      opts.count("to") ? kx::server::ParseDate(opts["to"]) : from_date;
  if (!to_date) return Usage("--to 不是日期：" + opts["to"]);
  if (*to_date < *from_date) return Usage("--to 不能早于 --from");
  const std::string user = opts["user"];
  const std::string from = *from_date;
  const std::string to = *to_date;
  const bool allow_gaps = opts.count("allow-gaps") > 0;

  std::string target;
  kx::server::OpenOptions options;
  if (opts.count("settings")) {
    const kx::serverd::SettingsResult read = kx::serverd::ReadSettings(opts["settings"]);
    if (!read.error.empty()) return Fail(opts["settings"] + ": " + read.error);
    target = read.settings.database;
    options = kx::serverd::ServerOptions(read.settings);
  } else {
    target = opts["database"];
    // A scheduler that names a file that is not there has a wrong path: making a new database
    // there would only hide it.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(target, ec)) return Fail("数据库文件不存在：" + target);
    options.demo_data = kx::server::DemoData::kNone;
  }
  // A settings file may name a SQLite file that is not there yet: it is made private, as the
  // daemon makes it, before the accrual fills it with the books.
  std::string error = kx::serverd::MakeDatabaseFilePrivate(target);
  if (!error.empty()) return Fail(error);
  std::unique_ptr<kx::server::Server> server = kx::server::Server::Open(target, options, error);
  if (!server) return Fail(error);

  // Interest of days to come depends on rates and flows that may still change: a run into the
  // future is a deliberate choice.
  if (!opts.count("future")) {
    const auto today = kx::data::ParseRowset(server->Call(user, "Host_DatabaseDate", "").result);
    const std::string now =
        today.ok && today.rs.RowCount() ? today.rs.Value(0, "d_now").AsText().substr(0, 10) : "";
    if (now.empty()) return Fail("无法读取数据库的日期");
    if (to > now)
      return Usage("结束日期" + to + "晚于今天（" + now + "）；计提以后的日期须加 --future");
  }

  std::vector<long long> sets;
  if (opts.count("account-sets")) {
    bool ok = false;
    sets = SplitSets(opts["account-sets"], ok);
    if (!ok) return Fail("账套须为以逗号分隔的整数：" + opts["account-sets"]);
  } else {
    sets = EditableSets(*server, user, error);
    if (!error.empty()) return Fail(error);
    if (sets.empty()) return Fail("用户" + user + "没有可修改的账套");
  }

  int code = 0;
  for (long long ztbh : sets) {
    kx::data::ParamDoc doc("Param");
    doc.Set("ztbh", std::to_string(ztbh));
    doc.Set("sdate", from);
    doc.Set("edate", to);
    const kx::data::Answer a = server->Call(user, "VIVIVOD_AccrueInterest", doc.ToXml().xml);
    if (a.status < 0) {
      std::printf("%lld %s..%s 失败：%s\n", ztbh, from.c_str(), to.c_str(), a.error.c_str());
      code = 1;
      continue;
    }
    const auto parsed = kx::data::ParseRowset(a.result);
    if (!parsed.ok || parsed.rs.RowCount() == 0) {
      std::printf("%lld %s..%s 完成\n", ztbh, from.c_str(), to.c_str());
      continue;
    }
    const auto& rs = parsed.rs;
    auto n = [&](const char* field) { return rs.Value(0, field).AsText(); };
    long long total = 0;
    const std::string total_text =
        kx::server::ParseScaled(n("en_lx"), kx::server::kAmountScale, total)
            ? kx::server::FormatAmount(total)
            : n("en_lx");
    std::printf("%lld %s..%s 合同%s 新增%s 修改%s 未变%s 删除%s 手工保留%s 利息合计%s%s%s\n", ztbh,
                from.c_str(), to.c_str(), n("l_contracts").c_str(), n("l_inserted").c_str(),
                n("l_updated").c_str(), n("l_unchanged").c_str(), n("l_deleted").c_str(),
                n("l_manual").c_str(), total_text.c_str(), n("vc_notes").empty() ? "" : " ",
                n("vc_notes").c_str());
    if (const long long gaps = rs.Value(0, "l_gaps").AsInt(0); gaps > 0) {
      std::fprintf(
          stderr,
          "kxaccrual: 警告：账套%lld有%lld个合同的以下日期没有生效的回购利率，未计提：\n%s\n", ztbh,
          gaps, n("vc_gaps").c_str());
      if (!allow_gaps) code = 1;
    }
  }
  return code;
}
