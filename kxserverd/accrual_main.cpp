// kxaccrual: the day-end interest accrual from the command line, for a scheduler. Runs the
// server's accrual method once per account set, each in its own transaction, as the named
// user (whose edit right on each account set is checked and who is named in the audit trail).
//
//   kxaccrual --settings <kxserverd settings file> --user <user> --from <date> [--to <date>]
//             [--account-sets 1001,1002]
//   kxaccrual --database <SQLite file> --user ...
//
// Without --account-sets it runs every account set the user may edit. Prints a line per
// account set; the exit code is 0 when every run succeeded, 1 when one failed (the others
// still ran), 2 for a wrong command line. A PostgreSQL database is named through the settings
// file, so that its password is never on a command line.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/paramdoc.h"
#include "data/rowset.h"
#include "kxserverd/settings.h"
#include "server/server.h"

namespace {

int Usage() {
  std::fputs(
      "usage: kxaccrual (--settings <file> | --database <SQLite file>) --user <user> "
      "--from <yyyy-mm-dd> [--to <yyyy-mm-dd>] [--account-sets <n,n,...>]\n",
      stderr);
  return 2;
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
  const kx::server::Answer a = server.Call(user, "Host_UserAccountSets", "");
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
  std::map<std::string, std::string> opts;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name.rfind("--", 0) != 0 || i + 1 >= argc) return Usage();
    opts[name.substr(2)] = argv[++i];
  }
  for (const auto& [name, value] : opts) {
    if (name != "settings" && name != "database" && name != "user" && name != "from" &&
        name != "to" && name != "account-sets") {
      return Usage();
    }
  }
  if (opts.count("settings") == opts.count("database") || !opts.count("user") ||
      !opts.count("from")) {
    return Usage();
  }
  const std::string user = opts["user"];
  const std::string from = opts["from"];
  const std::string to = opts.count("to") ? opts["to"] : from;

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
  std::string error;
  std::unique_ptr<kx::server::Server> server = kx::server::Server::Open(target, options, error);
  if (!server) return Fail(error);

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
    const kx::server::Answer a = server->Call(user, "VIVIVOD_AccrueInterest", doc.ToXml().xml);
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
    std::printf("%lld %s..%s 合同%s 新增%s 修改%s 未变%s 删除%s 手工保留%s 利息合计%s%s%s\n", ztbh,
                from.c_str(), to.c_str(), n("l_contracts").c_str(), n("l_inserted").c_str(),
                n("l_updated").c_str(), n("l_unchanged").c_str(), n("l_deleted").c_str(),
                n("l_manual").c_str(), n("en_lx").c_str(), n("vc_notes").empty() ? "" : " ",
                n("vc_notes").c_str());
  }
  return code;
}
