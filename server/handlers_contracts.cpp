// The contract list, one contract's record, its pledged bonds, and deleting a contract.
#include <set>

#include "data/rowset.h"
#include "server/handler_util.h"
#include "server/repo_rules.h"
#include "server/write_locks.h"

namespace kx::server {

namespace {

// Columns of the contract list, in the list's order after the key.
const std::vector<OutColumn>& ListColumns() {
  static const std::vector<OutColumn> columns = {
      {"L_BH", OutKind::kInt},     {"L_ZTBH", OutKind::kInt},   {"L_SCLB", OutKind::kInt},
      {"vc_cjbh", OutKind::kText}, {"vc_xmbh", OutKind::kText}, {"L_YWLB", OutKind::kInt},
      {"d_sdate", OutKind::kDate}, {"d_edate", OutKind::kDate}, {"d_tqghr", OutKind::kDate},
      {"en_nll", OutKind::kRate},  {"en_ye", OutKind::kAmount}, {"vc_mxkm", OutKind::kText},
      {"vc_xwdm", OutKind::kText}, {"vc_gddm", OutKind::kText}, {"vc_qsbh", OutKind::kText},
      {"l_sfjrjg", OutKind::kInt}, {"vc_hgdm", OutKind::kText}, {"L_CLBZ", OutKind::kInt},
      {"vc_llr", OutKind::kText},
  };
  return columns;
}

// The balance and rate in effect on the business date are read from the contract's stored
// row of that day (positions.h); a contract without one (the day is before its first flow and
// rate) has balance 0 and no rate. The day is taken twice before the list's own filter.
constexpr const char* kBalanceAndRateColumns = "p.en_ll, COALESCE(p.en_ye, 0)";
constexpr const char* kBalanceAndRateJoin =
    " LEFT JOIN contract_positions p ON p.l_bh = c.l_bh AND p.d_date <= ? AND "
    "(p.d_until IS NULL OR p.d_until > ?)";

// The filters every list shares: account sets (only those the user may see), market and
// direction ("0" for all). Appends to the WHERE clause and the parameters.
bool AddListFilters(Context& ctx, Params& p, std::string& where, SqlParams& params,
                    bool& nothing_chosen) {
  std::vector<long long> sets;
  const std::string fund = p.Text("FundID");
  nothing_chosen = fund.find_first_not_of(" ,") == std::string::npos;
  if (nothing_chosen) return true;
  if (!ParseAccountSets(fund, sets)) {
    p.Refuse("账套编号不正确：" + Echo(fund));
    return false;
  }
  AppendVisibleAccountSets(ctx, sets, where, params);
  const long long sclb = p.OptionalInt("sclb", "交易市场").value_or(0);
  const long long hgfx = p.OptionalInt("hgfx", "回购方向").value_or(0);
  if (sclb != 0) {
    where += " AND c.l_sclb = ?";
    params.push_back(sclb);
  }
  if (hgfx != 0) {
    where += " AND c.l_ywlb = ?";
    params.push_back(hgfx);
  }
  return p.ok();
}

Answer ListContracts(Context& ctx, bool advanced) {
  Params p(ctx.params);
  std::string where = " WHERE 1 = 1";
  SqlParams filter;
  bool nothing_chosen = false;
  if (!AddListFilters(ctx, p, where, filter, nothing_chosen)) return Fail(p.error());

  std::string day;  // the business date the balance and rate are taken on
  if (advanced) {
    const long long kind = p.OptionalInt("rqflag", "日期类型").value_or(0);
    const std::string from = p.Date("sdate", "开始日期");
    const std::string to = p.Date("edate", "结束日期");
    day = p.OptionalDate("d_date", "业务日期").value_or(to);
    if (p.ok() && kind != 0 && kind != 1) p.Refuse("日期类型不正确：" + Echo(p.Text("rqflag")));
    if (p.ok() && from > to) p.Refuse("开始日期不能大于结束日期");
    if (!p.ok()) return Fail(p.error());
    where += kind == 0 ? " AND c.d_sdate >= ? AND c.d_sdate <= ?"
                       : " AND c.d_edate >= ? AND c.d_edate <= ?";
    filter.push_back(from);
    filter.push_back(to);
  } else {
    day = p.Date("d_date", "业务日期");
    if (!p.ok()) return Fail(p.error());
    // Outstanding: traded on or before the day and not yet bought back before it.
    where +=
        " AND c.d_sdate <= ? AND (COALESCE(c.d_tqghr, c.d_edate) IS NULL OR "
        "COALESCE(c.d_tqghr, c.d_edate) >= ?)";
    filter.push_back(day);
    filter.push_back(day);
  }
  if (nothing_chosen) return Ok(ValuesRowset(ListColumns(), {}));

  SqlParams params = {day, day};
  params.insert(params.end(), filter.begin(), filter.end());
  const std::string sql =
      "SELECT c.l_bh, c.l_ztbh, c.l_sclb, c.vc_cjbh, c.vc_xmbh, c.l_ywlb, c.d_sdate, c.d_edate, "
      "c.d_tqghr, " +
      std::string(kBalanceAndRateColumns) +
      ", c.vc_mxkm, c.vc_xwdm, c.vc_gddm, c.vc_qsbh, c.l_sfjrjg, c.vc_hgdm, c.l_clbz, c.vc_llr "
      "FROM repo_contracts c" +
      kBalanceAndRateJoin + where + " ORDER BY c.l_ztbh, c.d_sdate, c.l_bh";
  return Ok(QueryRowset(ctx.db, sql, params, ListColumns()));
}

Answer ListOutstanding(Context& ctx) {
  return ListContracts(ctx, false);
}
Answer ListAdvanced(Context& ctx) {
  return ListContracts(ctx, true);
}

// A saved contract the session user may see; fills `refusal` otherwise.
std::optional<ContractRef> VisibleContract(Context& ctx, long long l_bh, std::string& refusal) {
  auto contract = FindContract(ctx.db, l_bh);
  if (!contract) {
    refusal = "回购信息不存在或已被删除";
    return std::nullopt;
  }
  refusal = CheckCanSee(ctx, contract->l_ztbh);
  if (!refusal.empty()) return std::nullopt;
  return contract;
}

// One contract with the amounts of its initial trade, for the editor.
Answer ViewContract(Context& ctx) {
  Params p(ctx.params);
  const long long l_bh = p.Int("ItemID", "合同序号");
  if (!p.ok()) return Fail(p.error());
  std::string refusal;
  if (!VisibleContract(ctx, l_bh, refusal)) return Fail(refusal);
  return Ok(QueryRowset(
      ctx.db,
      "SELECT c.l_bh, c.l_ztbh, c.l_sclb, c.l_ywlb, c.vc_mxkm, c.vc_cjbh, c.vc_xmbh, c.d_sdate, "
      "c.d_edate, c.d_tqghr, c.vc_xwdm, c.vc_qsbh, c.vc_gddm, f.en_bjbd, f.en_fy, f.en_yj, "
      "f.vc_bfzh, f.en_lxbd, f.en_cjje, c.l_jxff, c.l_sfjrjg, c.vc_hgdm, c.l_clbz, c.vc_llr "
      "FROM repo_contracts c LEFT JOIN repo_flows f ON f.l_bh = c.l_bh AND f.vc_type = 'MR' "
      "WHERE c.l_bh = ?",
      {l_bh},
      {{"l_bh", OutKind::kInt},       {"l_ztbh", OutKind::kInt},     {"l_sclb", OutKind::kInt},
       {"l_ywlb", OutKind::kInt},     {"vc_mxkm", OutKind::kText},   {"vc_cjbh", OutKind::kText},
       {"vc_xmbh", OutKind::kText},   {"d_sdate", OutKind::kDate},   {"d_edate", OutKind::kDate},
       {"d_tqghr", OutKind::kDate},   {"vc_xwdm", OutKind::kText},   {"vc_qsbh", OutKind::kText},
       {"vc_gddm", OutKind::kText},   {"en_bjbd", OutKind::kAmount}, {"en_fy", OutKind::kAmount},
       {"en_yj", OutKind::kAmount},   {"vc_bfzh", OutKind::kText},   {"en_lxbd", OutKind::kAmount},
       {"en_cjje", OutKind::kAmount}, {"L_JXFF", OutKind::kInt},     {"l_sfjrjg", OutKind::kInt},
       {"vc_hgdm", OutKind::kText},   {"L_CLBZ", OutKind::kInt},     {"vc_llr", OutKind::kText}}));
}

const std::vector<OutColumn>& BondColumns() {
  static const std::vector<OutColumn> columns = {{"l_zqnm", OutKind::kInt},
                                                 {"vc_zqdm", OutKind::kText},
                                                 {"vc_zqjc", OutKind::kText},
                                                 {"en_sl", OutKind::kQuantity}};
  return columns;
}

// The pledged bonds of a contract; a number that is not a saved contract (0 for a new one, or
// a number just reserved) has none.
Answer PledgedBonds(Context& ctx) {
  Params p(ctx.params);
  const long long l_bh = p.Int("ItemID", "合同序号");
  if (!p.ok()) return Fail(p.error());
  if (auto contract = FindContract(ctx.db, l_bh)) {
    if (std::string refusal = CheckCanSee(ctx, contract->l_ztbh); !refusal.empty()) {
      return Fail(refusal);
    }
  }
  return Ok(QueryRowset(ctx.db,
                        "SELECT b.l_zqnm, s.vc_zqdm, s.vc_zqmc, b.en_sl FROM pledged_bonds b "
                        "JOIN securities s ON s.l_zqnm = b.l_zqnm WHERE b.l_bh = ? "
                        "ORDER BY s.vc_zqdm",
                        {l_bh}, BondColumns()));
}

// Replaces a contract's pledged bonds with the rows of the rowset document sent.
Answer ReplacePledgedBonds(Context& ctx) {
  Params p(ctx.params);
  const long long l_bh = p.Int("ItemID", "合同序号");
  if (!p.ok()) return Fail(p.error());
  const auto contract = LockSavedContract(ctx.db, l_bh);
  if (!contract) return Fail("回购信息不存在或已被删除，不能保存质押券");
  if (std::string refusal = CheckGrant(ctx, contract->l_ztbh, kGrantEdit); !refusal.empty()) {
    return Fail(refusal);
  }
  kx::data::RowsetResult parsed = kx::data::ParseRowset(ctx.xml);
  if (!parsed.ok) return Fail("质押券列表格式不正确：" + parsed.error);
  const kx::data::RecordSet& rs = parsed.rs;
  const int zqnm_col = rs.FieldIndex("l_zqnm");
  const int sl_col = rs.FieldIndex("en_sl");
  if (rs.RowCount() > 0 && (zqnm_col < 0 || sl_col < 0)) {
    return Fail("质押券列表缺少证券内码或证券数量");
  }

  ctx.db.Exec("DELETE FROM pledged_bonds WHERE l_bh = ?", {l_bh});
  std::set<long long> seen;
  for (int row = 0; row < rs.RowCount(); ++row) {
    const auto zqnm = rs.Value(row, zqnm_col).ToInt();
    long long quantity = 0;
    const std::string quantity_text = rs.Value(row, sl_col).AsText();
    if (!zqnm) return Fail("第" + std::to_string(row + 1) + "行的证券内码不正确");
    if (!ParseScaled(quantity_text, kQuantityScale, quantity) || quantity <= 0) {
      return Fail("第" + std::to_string(row + 1) + "行的质押证券数量必须大于0");
    }
    if (!seen.insert(*zqnm).second) {
      return Fail("证券重复，选择的证券已经存在于质押券列表中，请重新录入。");
    }
    const long long usable =
        ctx.db
            .QueryInt(
                "SELECT COUNT(*) FROM securities WHERE l_zqnm = ? AND l_sclb = ? AND "
                "vc_zqlb IN (SELECT vc_zqlb FROM security_kinds WHERE l_pledge = 1)",
                {*zqnm, contract->l_sclb})
            .value_or(0);
    if (usable == 0) {
      return Fail("第" + std::to_string(row + 1) + "行的证券不是本交易市场可质押的债券");
    }
    ctx.db.Exec("INSERT INTO pledged_bonds (l_bh, l_zqnm, en_sl) VALUES (?, ?, ?)",
                {l_bh, *zqnm, quantity});
  }
  return Ok();
}

// Deletes a contract and everything recorded under it.
Answer DeleteContract(Context& ctx) {
  Params p(ctx.params);
  const long long l_bh = p.Int("ItemID", "合同序号");
  if (!p.ok()) return Fail(p.error());
  const auto contract = LockSavedContract(ctx.db, l_bh);
  if (!contract) return Fail("回购信息不存在或已被删除");
  if (std::string refusal = CheckGrant(ctx, contract->l_ztbh, kGrantDelete); !refusal.empty()) {
    return Fail(refusal);
  }
  for (const char* table : {"repo_flows", "repo_interest", "pledged_bonds", "repo_rates",
                            "repo_segments", "contract_reservations", "repo_contracts"}) {
    ctx.db.Exec(std::string("DELETE FROM ") + table + " WHERE l_bh = ?", {l_bh});
  }
  return Ok();
}

}  // namespace

void RegisterContractHandlers(Registry& registry) {
  registry.Add("GetTrade_ZQZYHgxx_List_PT", Access::kRead, ListOutstanding);
  registry.Add("GetTrade_ZQZYHgxx_List_Gjcx", Access::kRead, ListAdvanced);
  registry.Add("View_ZQZYHG_Hgxx", Access::kRead, ViewContract);
  registry.Add("Vivivod_GetZyqList", Access::kRead, PledgedBonds);
  registry.Add("Update_Zyq_Vivivod", Access::kWriteRows, ReplacePledgedBonds);
  registry.Add("Del_ZQZYHG_Hgxx", Access::kWriteRows, DeleteContract);
}

}  // namespace kx::server
