// Deleted records and their restore: the contracts deleted whole and the flows and interest
// records of an account set deleted in a range of days, as the audit trail kept them, and 恢复,
// which books one again (a contract with all its deletion took) under the rules a new booking
// meets today, with its own key, in one call (so audited as a restore).
#include <algorithm>

#include "server/audit.h"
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
// today; or a contract deleted whole whose number holds no contract today and that was not
// restored and deleted again since (the later deletion is the one to restore).
const char* const kRestorable =
    "a.vc_op = 'DELETE' AND (EXISTS (SELECT 1 FROM repo_contracts k WHERE k.l_bh = a.l_bh) AND "
    "(a.vc_table = 'repo_interest' AND NOT EXISTS (SELECT 1 FROM "
    "repo_interest i WHERE i.l_bh = a.l_bh AND CAST(i.d_date AS TEXT) = "
    "substr(a.vc_key, length(CAST(a.l_bh AS TEXT)) + 2)) OR a.vc_table = 'repo_flows' AND NOT "
    "EXISTS (SELECT 1 FROM repo_flows f WHERE CAST(f.l_lsbh AS TEXT) = a.vc_key)) OR "
    "a.vc_table = 'repo_contracts' AND NOT EXISTS (SELECT 1 FROM repo_contracts k WHERE k.l_bh = "
    "a.l_bh) AND NOT EXISTS (SELECT 1 FROM audit_log b WHERE b.vc_table = 'repo_contracts' AND "
    "b.vc_key = a.vc_key AND b.l_id > a.l_id))";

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
        const auto before = ParseAuditRow(row.Text(5));
        // A contract deleted whole is no longer in the books: its number is in its deleted row.
        const SqlValue xmbh = !row.IsNull(7) ? SqlValue(row.Text(7))
                              : table == "repo_contracts" && before
                                  ? SqlValue(Field(*before, "vc_xmbh"))
                                  : SqlValue();
        std::string fields;
        for (const ShownField& f : shown.fields) {
          fields += (fields.empty() ? "" : "；") + f.caption + "：" + f.before;
        }
        rows.push_back({row.Int(0), row.Text(1), row.Text(2), names.User(row.Text(2)),
                        MethodWords(row.Text(3)),
                        std::string(table == "repo_flows"       ? "回购流水"
                                    : table == "repo_contracts" ? "回购合同"
                                                                : "回购利息"),
                        row.Int(6), xmbh, fields});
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

// Puts a side table's row back as it was, its inputter the restoring user.
void RestoreSideRow(Context& ctx, const std::string& table, const AuditRow& row) {
  std::string columns, marks;
  SqlParams values;
  for (const AuditedTable& t : AuditedTables()) {
    if (table != t.name) continue;
    for (const char* column : t.columns) {
      if (std::string_view(column) == "d_modified") continue;
      const auto found = row.find(column);
      columns += (columns.empty() ? "" : ", ") + std::string(column);
      marks += marks.empty() ? "?" : ", ?";
      if (std::string_view(column) == "vc_llr") {
        values.push_back(ctx.user);
      } else {
        values.push_back(found == row.end() || !found->second ? SqlValue()
                                                              : SqlValue(*found->second));
      }
    }
  }
  ctx.db.Exec("INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")", values);
}

// A contract deleted whole comes back with everything its deletion took, as one booking: its
// side tables as they were, the contract and its initial trade through the contract's checks,
// its flows through the flow rules in date order and its interest within its term.
std::string RestoreContract(Context& ctx, long long id, const DbRow& deletion) {
  // The rows the same deletion took: same contract, user, method and time, written just
  // before the contract's own row and after any other change of the contract.
  const SqlParams same = {deletion.Int(3), deletion.Text(4), deletion.Text(5), deletion.Text(6)};
  const char* const same_call =
      "a.l_bh = ? AND a.vc_op = 'DELETE' AND COALESCE(a.vc_user, '') = ? AND "
      "COALESCE(a.vc_method, '') = ? AND CAST(a.d_time AS TEXT) = ?";
  const long long since =
      ctx.db
          .QueryInt(std::string("SELECT COALESCE(MAX(b.l_id), 0) FROM audit_log b WHERE b.l_bh = ? "
                                "AND b.l_id < ? AND NOT EXISTS (SELECT 1 FROM audit_log a WHERE "
                                "a.l_id = b.l_id AND ") +
                        same_call + ")",
                    {deletion.Int(3), id, same[0], same[1], same[2], same[3]})
          .value_or(0);
  std::vector<std::pair<std::string, AuditRow>> taken;
  bool readable = true;
  ctx.db.ForEach(std::string("SELECT a.vc_table, a.vc_before FROM audit_log a WHERE ") + same_call +
                     " AND a.l_id > ? AND a.l_id < ? ORDER BY a.l_id",
                 {same[0], same[1], same[2], same[3], since, id},
                 {ColumnKind::kText, ColumnKind::kText}, [&](const DbRow& row) {
                   auto parsed = ParseAuditRow(row.Text(1));
                   if (!parsed)
                     readable = false;
                   else
                     taken.emplace_back(row.Text(0), std::move(*parsed));
                 });
  const std::optional<AuditRow> contract_row = ParseAuditRow(deletion.Text(1));
  const AuditRow* initial_trade = nullptr;
  for (const auto& [table, row] : taken) {
    if (table == "repo_flows" && Field(row, "vc_type") == "MR") initial_trade = &row;
  }
  if (!readable || !contract_row || !initial_trade) return kNotDeleted;
  bool with_segments = false;
  for (const auto& taken_row : taken) with_segments |= taken_row.first == "repo_segments";
  const auto side_tables = [&] {
    for (const char* side : {"pledged_bonds", "repo_rates", "repo_segments"}) {
      for (const auto& [table, row] : taken) {
        if (table == side) RestoreSideRow(ctx, table, row);
      }
    }
  };
  if (std::string e =
          RebookContract(ctx, *contract_row, *initial_trade, with_segments, side_tables);
      !e.empty()) {
    return e;
  }
  const auto contract = LoadRepoContract(ctx.db, deletion.Int(3));
  if (!contract) return kNotDeleted;
  std::vector<const AuditRow*> flows;
  for (const auto& [table, row] : taken) {
    if (table == "repo_flows" && &row != initial_trade) flows.push_back(&row);
  }
  // In date order, so each flow meets the balance the earlier ones leave, as when entered.
  std::stable_sort(flows.begin(), flows.end(), [](const AuditRow* a, const AuditRow* b) {
    return Field(*a, "d_date") < Field(*b, "d_date");
  });
  for (const AuditRow* flow : flows) {
    if (std::string e = RestoreFlow(ctx, *contract, *flow); !e.empty()) return e;
  }
  for (const auto& [table, row] : taken) {
    if (table != "repo_interest") continue;
    if (std::string e = RestoreInterest(ctx, *contract, row); !e.empty()) return e;
  }
  return {};
}

Answer Restore(Context& ctx) {
  Params p(ctx.params);
  const long long id = p.Int("l_id", "删除记录");
  if (!p.ok()) return Fail(p.error());
  const std::vector<DbRow> found = ctx.db.Query(
      std::string("SELECT a.vc_table, a.vc_before, a.l_ztbh, a.l_bh, COALESCE(a.vc_user, ''), "
                  "COALESCE(a.vc_method, ''), CAST(a.d_time AS TEXT) FROM audit_log a WHERE "
                  "a.l_id = ? AND a.vc_op = 'DELETE' AND a.vc_table IN ('repo_flows', "
                  "'repo_interest', 'repo_contracts')"),
      {id},
      {ColumnKind::kText, ColumnKind::kText, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kText,
       ColumnKind::kText, ColumnKind::kText});
  if (found.empty() || found[0].IsNull(2)) return Fail(kNotDeleted);
  if (std::string e = CheckGrant(ctx, found[0].Int(2), kGrantDelete); !e.empty()) return Fail(e);
  const auto still = ctx.db.QueryInt(
      std::string("SELECT COUNT(*) FROM audit_log a WHERE a.l_id = ? AND ") + kRestorable, {id});
  if (still.value_or(0) == 0) return Fail(kAlreadyBack);
  if (found[0].Text(0) == "repo_contracts") {
    // A refusal rolls back whatever was booked on the way.
    if (std::string refused = RestoreContract(ctx, id, found[0]); !refused.empty()) {
      return Fail(refused);
    }
    return Ok();
  }
  const std::optional<AuditRow> row = ParseAuditRow(found[0].Text(1));
  if (!row) return Fail(kNotDeleted);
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
