// Deleted records and their restore: the flows and interest records of an account set deleted
// in a range of days, as the audit trail kept them, and 恢复, which books one again under the
// rules a new booking meets today, with its own key, in one call (so audited as a restore).
#include "server/audit_json.h"
#include "server/handlers_flows.h"
#include "server/history_format.h"
#include "server/repo_rules.h"

namespace kx::server {

namespace {

const char* const kNotDeleted = "该删除记录不存在，或不属于可恢复的记录，请刷新后再试";
const char* const kAlreadyBack = "该记录已经恢复或已重新录入，不能再次恢复";

// The deletions that can be restored: a flow (never an initial trade, which goes with its
// contract) or an interest record of a contract still in the books, whose key holds no record
// today.
const char* const kRestorable =
    "a.vc_op = 'DELETE' AND EXISTS (SELECT 1 FROM repo_contracts k WHERE k.l_bh = a.l_bh) AND "
    "(a.vc_table = 'repo_interest' AND NOT EXISTS (SELECT 1 FROM "
    "repo_interest i WHERE i.l_bh = a.l_bh AND CAST(i.d_date AS TEXT) = "
    "substr(a.vc_key, length(CAST(a.l_bh AS TEXT)) + 2)) OR a.vc_table = 'repo_flows' AND NOT "
    "EXISTS (SELECT 1 FROM repo_flows f WHERE CAST(f.l_lsbh AS TEXT) = a.vc_key))";

std::string Field(const AuditRow& row, const char* name) {
  const auto found = row.find(name);
  return found == row.end() || !found->second ? std::string() : *found->second;
}

long long Number(const AuditRow& row, const char* name) {
  const std::string text = Field(row, name);
  return text.empty() ? 0 : std::stoll(text);
}

Answer ListDeleted(Context& ctx) {
  Params p(ctx.params);
  const long long ztbh = p.Int("ztbh", "账套");
  const std::string from = p.Date("sdate", "开始日期");
  const std::string to = p.Date("edate", "结束日期");
  if (!p.ok()) return Fail(p.error());
  if (to < from) return Fail("结束日期不能早于开始日期");
  if (std::string e = CheckCanSee(ctx, ztbh); !e.empty()) return Fail(e);
  HistoryNames names(&ctx.db);
  std::vector<std::vector<SqlValue>> rows;
  // The trail keeps times in UTC, to the second; a day runs to its last second.
  ctx.db.ForEach(
      std::string("SELECT a.l_id, a.d_time, a.vc_user, a.vc_method, a.vc_table, a.vc_before, "
                  "a.l_bh, c.vc_xmbh FROM audit_log a LEFT JOIN repo_contracts c ON c.l_bh = "
                  "a.l_bh WHERE a.l_ztbh = ? AND a.d_time >= ? AND a.d_time <= ? AND ") +
          kRestorable + " ORDER BY a.l_id",
      {ztbh, from + " 00:00:00", to + " 23:59:59"},
      {ColumnKind::kInt, ColumnKind::kText, ColumnKind::kText, ColumnKind::kText, ColumnKind::kText,
       ColumnKind::kText, ColumnKind::kInt, ColumnKind::kText},
      [&](const DbRow& row) {
        const std::string table = row.Text(4);
        // An initial trade goes and comes back only with its contract.
        if (const auto before = ParseAuditRow(row.Text(5));
            table == "repo_flows" && before && Field(*before, "vc_type") == "MR") {
          return;
        }
        AuditEntry entry{row.Text(1), row.Text(2), row.Text(3), "DELETE", row.Text(5), ""};
        const ShownChange shown = ShowAuditEntry(table, entry, names);
        std::string fields;
        for (const ShownField& f : shown.fields) {
          fields += (fields.empty() ? "" : "；") + f.caption + "：" + f.before;
        }
        rows.push_back({row.Int(0), row.Text(1), row.Text(2), names.User(row.Text(2)),
                        MethodWords(row.Text(3)),
                        std::string(table == "repo_flows" ? "回购流水" : "回购利息"), row.Int(6),
                        row.IsNull(7) ? SqlValue() : SqlValue(row.Text(7)), fields});
      });
  return Ok(ValuesRowset({{"l_id", OutKind::kInt},
                          {"d_time", OutKind::kText},
                          {"vc_user", OutKind::kText},
                          {"vc_username", OutKind::kText},
                          {"vc_method", OutKind::kText},
                          {"vc_record", OutKind::kText},
                          {"l_bh", OutKind::kInt},
                          {"vc_xmbh", OutKind::kText},
                          {"vc_fields", OutKind::kText}},
                         rows));
}

std::string RestoreFlow(Context& ctx, const RepoContract& contract, const AuditRow& row) {
  FlowValues flow;
  flow.vc_type = Field(row, "vc_type");
  if (flow.vc_type == "MR") return kNotDeleted;
  flow.d_date = Field(row, "d_date");
  flow.en_bjbd = Number(row, "en_bjbd");
  flow.en_lxbd = Number(row, "en_lxbd");
  flow.en_fy = Number(row, "en_fy");
  flow.en_yj = Number(row, "en_yj");
  flow.vc_bfzh = Field(row, "vc_bfzh");
  flow.d_jxrq = Field(row, "d_jxrq");
  if (std::string e = NormaliseFlow(ctx, contract, flow); !e.empty()) return e;
  bool fee_rule = false;
  const long long trade = FlowTradeAmount(ctx, contract, flow, fee_rule);
  // Under its own number, so that its history goes on where the deletion left it.
  ctx.db.Exec(
      "INSERT INTO repo_flows (l_lsbh, l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_lxbd, en_fy, "
      "en_yj, en_cjje, vc_bfzh, d_jxrq, l_jxsfhbfy, l_clbz, vc_llr) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)",
      {Number(row, "l_lsbh"), contract.l_bh, contract.l_ztbh, flow.vc_type, flow.d_date,
       flow.en_bjbd, flow.en_lxbd, flow.en_fy, flow.en_yj, trade, flow.vc_bfzh,
       flow.d_jxrq.empty() ? SqlValue() : SqlValue(flow.d_jxrq), fee_rule ? 1LL : 0LL, ctx.user});
  return BalanceRefusal(ctx.db, contract, flow.vc_type);
}

std::string RestoreInterest(Context& ctx, const RepoContract& contract, const AuditRow& row) {
  const std::string day = Field(row, "d_date");
  // Interest accrues only while the repo runs.
  if (day < contract.d_sdate) return "日期不能早于合同的初始交易日" + contract.d_sdate;
  if (!contract.EndDate().empty() && day > contract.EndDate()) {
    return "日期不能晚于合同的购回日" + contract.EndDate();
  }
  ctx.db.Exec(
      "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, l_clbz, vc_llr) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {contract.l_bh, day, contract.l_ztbh, Number(row, "en_lx"), Number(row, "l_clbz"), ctx.user});
  return {};
}

Answer Restore(Context& ctx) {
  Params p(ctx.params);
  const long long id = p.Int("l_id", "删除记录");
  if (!p.ok()) return Fail(p.error());
  const std::vector<DbRow> found = ctx.db.Query(
      std::string("SELECT a.vc_table, a.vc_before, a.l_ztbh, a.l_bh FROM audit_log a WHERE "
                  "a.l_id = ? AND a.vc_op = 'DELETE' AND a.vc_table IN ('repo_flows', "
                  "'repo_interest')"),
      {id}, {ColumnKind::kText, ColumnKind::kText, ColumnKind::kInt, ColumnKind::kInt});
  if (found.empty() || found[0].IsNull(2)) return Fail(kNotDeleted);
  if (std::string e = CheckGrant(ctx, found[0].Int(2), kGrantDelete); !e.empty()) return Fail(e);
  const std::optional<AuditRow> row = ParseAuditRow(found[0].Text(1));
  if (!row) return Fail(kNotDeleted);
  const auto still = ctx.db.QueryInt(
      std::string("SELECT COUNT(*) FROM audit_log a WHERE a.l_id = ? AND ") + kRestorable, {id});
  if (still.value_or(0) == 0) return Fail(kAlreadyBack);
  const auto contract = LoadRepoContract(ctx.db, found[0].Int(3));
  if (!contract || contract->l_ztbh != found[0].Int(2)) {
    return Fail("该记录所属的合同已删除或已转至其他账套，不能恢复");
  }
  const std::string refused = found[0].Text(0) == "repo_flows"
                                  ? RestoreFlow(ctx, *contract, *row)
                                  : RestoreInterest(ctx, *contract, *row);
  // A refusal rolls back whatever was booked on the way.
  if (!refused.empty()) return Fail(refused);
  return Ok();
}

}  // namespace

void RegisterRestoreHandlers(Registry& registry) {
  registry.Add("VIVIVOD_DeletedList", Access::kRead, ListDeleted);
  registry.Add("VIVIVOD_Restore", Access::kWrite, Restore);
}

}  // namespace kx::server
