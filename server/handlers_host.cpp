// Methods the host's own libraries call (account-set chooser, dictionaries, database clock,
// window rights), the account-set system parameters and the account-set names of the export.
#include "server/handler_util.h"
#include "server/repo_rules.h"

namespace kx::server {

namespace {

// The session user's account sets with the rights bits, for the account-set chooser.
Answer UserAccountSets(Context& ctx) {
  return Ok(QueryRowset(ctx.db,
                        "SELECT a.l_ztbh, a.vc_name, a.vc_kind, r.l_grant FROM account_sets a "
                        "JOIN user_account_rights r ON r.l_ztbh = a.l_ztbh "
                        "WHERE r.vc_user = ? ORDER BY a.l_ztbh",
                        {ctx.user},
                        {{"l_ztbh", OutKind::kInt},
                         {"vc_name", OutKind::kText},
                         {"vc_kind", OutKind::kText},
                         {"l_grant", OutKind::kInt}}));
}

// Codes and names of one host dictionary.
Answer Dictionary(Context& ctx) {
  Params p(ctx.params);
  const std::string name = p.Required("Name", "字典名称", kCodeWidth);
  if (!p.ok()) return Fail(p.error());
  const std::vector<OutColumn> columns = {{"vc_code", OutKind::kText}, {"vc_name", OutKind::kText}};
  // Account-set dictionaries list only what the session user may see.
  const std::string sets =
      "SELECT CAST(a.l_ztbh AS TEXT), a.vc_name FROM account_sets a "
      "JOIN user_account_rights r ON r.l_ztbh = a.l_ztbh WHERE r.vc_user = ? ";
  if (name == "用户账套") {
    return Ok(QueryRowset(ctx.db, sets + "ORDER BY a.l_ztbh", {ctx.user}, columns));
  }
  if (name == "基金账套" || name == "管理账套") {
    const std::string kind = name == "基金账套" ? "fund" : "managed";
    return Ok(QueryRowset(ctx.db, sets + "AND a.vc_kind = ? ORDER BY a.l_ztbh", {ctx.user, kind},
                          columns));
  }
  if (name == "用户列表") {
    return Ok(
        QueryRowset(ctx.db, "SELECT vc_user, vc_name FROM users ORDER BY vc_user", {}, columns));
  }
  return Fail("未知的字典：" + Echo(name));
}

// The database's clock, so that every workstation dates its records alike.
Answer DatabaseDate(Context& ctx) {
  const std::string now = ctx.db.QueryText(ctx.db.dialect().NowQuery()).value_or("");
  return Ok(ValuesRowset({{"d_now", OutKind::kDate}}, {{SqlValue(now)}}));
}

// The session user's rights bits on one window; 0 when none are recorded.
Answer FormGrant(Context& ctx) {
  Params p(ctx.params);
  const std::string form = p.Required("FormID", "窗口", kCodeWidth);
  if (!p.ok()) return Fail(p.error());
  // A row for the window itself wins over the user's row for every window ("*").
  const long long grant =
      ctx.db
          .QueryInt(
              "SELECT l_grant FROM form_rights WHERE vc_user = ? AND vc_form IN (?, '*') "
              "ORDER BY CASE WHEN vc_form = '*' THEN 1 ELSE 0 END LIMIT 1",
              {ctx.user, form})
          .value_or(0);
  return Ok(ValuesRowset({{"l_grant", OutKind::kInt}}, {{SqlValue(grant)}}));
}

// One system parameter of an account set: the stored value, else the default sent.
Answer AccountSysParam(Context& ctx) {
  Params p(ctx.params);
  const long long ztbh = p.Int("FundID", "账套");
  const std::string name = p.Required("Param", "参数名称", kCodeWidth);
  if (!p.ok()) return Fail(p.error());
  if (std::string refusal = CheckCanSee(ctx, ztbh); !refusal.empty()) return Fail(refusal);
  const std::string value = AccountParam(ctx.db, ztbh, name, p.Text("Default"));
  return Ok(ValuesRowset({{"vc_value", OutKind::kText}}, {{SqlValue(value)}}));
}

// The names of the chosen account sets for an export title: one row whose vc_name joins the
// names in the order given; account sets the user may not see are left out.
Answer AccountSetNames(Context& ctx) {
  Params p(ctx.params);
  std::vector<long long> sets;
  const std::string chosen = p.Text("ZTBH");
  const bool none = chosen.find_first_not_of(" ,") == std::string::npos;
  if (!none && !ParseAccountSets(chosen, sets)) return Fail("账套编号不正确：" + Echo(chosen));
  std::string names;
  for (long long ztbh : sets) {
    if (ctx.Rights().Grant(ztbh) < 0) continue;
    const auto name = ctx.db.QueryText("SELECT vc_name FROM account_sets WHERE l_ztbh = ?", {ztbh});
    if (!name) continue;
    if (!names.empty()) names += ",";
    names += *name;
  }
  std::vector<std::vector<SqlValue>> rows;
  if (!names.empty()) rows.push_back({SqlValue(names)});
  return Ok(ValuesRowset({{"vc_name", OutKind::kText}}, rows));
}

}  // namespace

void RegisterHostHandlers(Registry& registry) {
  registry.Add("Host_UserAccountSets", Access::kRead, UserAccountSets);
  registry.Add("Host_Dictionary", Access::kRead, Dictionary);
  registry.Add("Host_DatabaseDate", Access::kRead, DatabaseDate);
  registry.Add("Host_FormGrant", Access::kRead, FormGrant);
  registry.Add("Get_Account_SysParam", Access::kRead, AccountSysParam);
  registry.Add("GetZTMC_List_Trade", Access::kRead, AccountSetNames);
}

}  // namespace kx::server
