// A record's history as the screens show it: every change of a contract (with its pledged
// bonds, rates, segments, flows and interest), of one flow or of one interest record, oldest
// first, each changed field with the screens' caption and format, and the method in words.
#include "server/audit.h"
#include "server/handler.h"
#include "server/handler_util.h"
#include "server/history_format.h"

namespace kx::server {

namespace {

const char* const kNoRights = "无权查看该账套的记录历史";

// What one audited row is, in the words of the screens that show it.
std::string RecordCaption(const std::string& table, const std::string& key, HistoryNames& names) {
  const std::size_t bar = key.find('|');
  const std::string rest = bar == std::string::npos ? "" : key.substr(bar + 1);
  if (table == "repo_contracts") return "回购信息";
  if (table == "pledged_bonds") return "质押证券 " + names.Security(rest);
  if (table == "repo_rates") return "回购利率 " + rest;
  if (table == "repo_segments") {
    const std::size_t second = rest.find('|');
    return "分段总利息 " + rest.substr(0, second) +
           (second == std::string::npos ? "" : "至" + rest.substr(second + 1));
  }
  if (table == "repo_flows") return "回购流水 " + key;
  if (table == "repo_interest") return "回购利息 " + rest;
  return table + " " + key;
}

struct Found {
  AuditEntry entry;
  std::string table, key;
  std::optional<long long> ztbh;
};

Answer History(Context& ctx) {
  Params p(ctx.params);
  const std::string kind = p.Text("lx");
  std::string where;
  SqlParams params;
  if (kind == "hgxx") {
    const long long bh = p.Int("l_bh", "合同序号");
    if (!p.ok()) return Fail(p.error());
    where = "l_bh = ?";
    params = {bh};
  } else if (kind == "hgls") {
    const long long lsbh = p.Int("l_lsbh", "流水序号");
    if (!p.ok()) return Fail(p.error());
    where = "vc_table = 'repo_flows' AND vc_key = ?";
    params = {std::to_string(lsbh)};
  } else if (kind == "hglx") {
    const long long bh = p.Int("l_bh", "合同序号");
    const std::string day = p.Date("d_date", "日期");
    if (!p.ok()) return Fail(p.error());
    where = "vc_table = 'repo_interest' AND vc_key = ?";
    params = {std::to_string(bh) + "|" + day};
  } else {
    return Fail("历史记录的类别不正确：" + kind);
  }
  std::vector<Found> found;
  ctx.db.ForEach(
      "SELECT d_time, vc_user, vc_method, vc_op, vc_before, vc_after, vc_table, vc_key, l_ztbh "
      "FROM audit_log WHERE " +
          where + " ORDER BY l_id",
      params,
      {ColumnKind::kText, ColumnKind::kText, ColumnKind::kText, ColumnKind::kText,
       ColumnKind::kText, ColumnKind::kText, ColumnKind::kText, ColumnKind::kText,
       ColumnKind::kInt},
      [&](const DbRow& row) {
        Found f{{row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Text(5)},
                row.Text(6),
                row.Text(7),
                std::nullopt};
        if (!row.IsNull(8)) f.ztbh = row.Int(8);
        found.push_back(std::move(f));
      });
  // The whole history or nothing: a record that ever belonged to an account set the user may
  // not see shows none of it, and one whose account set cannot be told is shown to nobody.
  bool known = false;
  for (const Found& f : found) {
    if (!f.ztbh) continue;
    known = true;
    if (!CheckCanSee(ctx, *f.ztbh).empty()) return Fail(kNoRights);
  }
  if (!found.empty() && !known) return Fail(kNoRights);

  HistoryNames names(&ctx.db);
  std::vector<std::vector<SqlValue>> rows;
  long long change = 0;
  for (const Found& f : found) {
    const ShownChange shown = ShowAuditEntry(f.table, f.entry, names);
    // A save that wrote a record again as it was changed nothing a person could see.
    if (shown.ok && shown.fields.empty() && f.entry.op == "UPDATE") continue;
    ++change;
    const std::string record = RecordCaption(f.table, f.key, names);
    auto add = [&](const std::string& field, const std::string& before, const std::string& after) {
      rows.push_back({change, shown.time, shown.user, names.User(shown.user),
                      MethodWords(shown.method), shown.action, record, field, before, after});
    };
    if (!shown.ok || shown.fields.empty()) {
      add(shown.ok ? "" : "（无法读取的记录）", "", "");
      continue;
    }
    for (const ShownField& field : shown.fields) add(field.caption, field.before, field.after);
  }
  return Ok(ValuesRowset({{"l_change", OutKind::kInt},
                          {"d_time", OutKind::kText},
                          {"vc_user", OutKind::kText},
                          {"vc_username", OutKind::kText},
                          {"vc_method", OutKind::kText},
                          {"vc_action", OutKind::kText},
                          {"vc_record", OutKind::kText},
                          {"vc_field", OutKind::kText},
                          {"vc_before", OutKind::kText},
                          {"vc_after", OutKind::kText}},
                         rows));
}

}  // namespace

void RegisterHistoryHandlers(Registry& registry) {
  registry.Add("VIVIVOD_History", Access::kRead, History);
}

}  // namespace kx::server
