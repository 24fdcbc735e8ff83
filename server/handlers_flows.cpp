// The repo flow methods: the two list queries, view, delete, create and edit of a flow, and the
// contract lookups of the flow editor.
#include "server/handlers_flows.h"

#include <climits>

#include "server/repo_rules.h"
#include "server/values.h"
#include "server/write_locks.h"

namespace kx::server {

namespace {

const std::vector<OutColumn>& FlowListColumns() {
  static const std::vector<OutColumn> columns = {
      {"L_BH", OutKind::kInt},     {"L_LSBH", OutKind::kInt},     {"L_ZTBH", OutKind::kInt},
      {"L_YWLB", OutKind::kInt},   {"VC_TYPE", OutKind::kText},   {"vc_xmbh", OutKind::kText},
      {"d_date", OutKind::kDate},  {"en_bjbd", OutKind::kAmount}, {"en_lxbd", OutKind::kAmount},
      {"en_fy", OutKind::kAmount}, {"en_yj", OutKind::kAmount},   {"vc_bfzh", OutKind::kText},
      {"L_CLBZ", OutKind::kInt},   {"vc_llr", OutKind::kText},
  };
  return columns;
}

// Normal query: the flows of the business date. Advanced query: every flow of the contracts
// whose initial trade date (rqflag 0) or buy-back date (1) lies in the range.
Answer ListFlows(Context& ctx, bool advanced) {
  Params p(ctx.params);
  // The always-true condition lets each later filter simply append " AND ..." without knowing
  // whether it is the first.
  std::string where = " WHERE 1 = 1";
  SqlParams params;
  // The placeholders are positional: the filter's values must enter params before the date values
  // below, in the order their conditions are appended to the text.
  if (std::string e = AppendListFilter(ctx, p, where, params); !e.empty()) return Fail(e);
  if (!advanced) {
    // d_date is read only on this branch, so an advanced query is not refused for lacking a
    // business date.
    const std::string day = p.Date("d_date", "业务日期");
    if (!p.ok()) return Fail(p.error());
    where += " AND f.d_date = ?";
    params.push_back(day);
  } else {
    if (std::string e = AppendContractDateRange(p, where, params); !e.empty()) return Fail(e);
  }
  return Ok(QueryRowset(ctx.db,
                        "SELECT f.l_bh, f.l_lsbh, f.l_ztbh, c.l_ywlb, f.vc_type, c.vc_xmbh, "
                        "f.d_date, f.en_bjbd, f.en_lxbd, f.en_fy, f.en_yj, f.vc_bfzh, f.l_clbz, "
                        "f.vc_llr FROM repo_flows f JOIN repo_contracts c ON c.l_bh = f.l_bh" +
                            where + " ORDER BY f.d_date, f.l_ztbh, c.vc_xmbh, f.l_lsbh",
                        params, FlowListColumns()));
}

struct StoredFlow {
  long long l_lsbh = 0;
  long long l_bh = 0;
  long long l_ztbh = 0;
  std::string vc_type;
};

std::optional<StoredFlow> LoadFlow(Db& db, long long l_lsbh) {
  auto rows =
      db.Query("SELECT l_lsbh, l_bh, l_ztbh, vc_type FROM repo_flows WHERE l_lsbh = ?", {l_lsbh},
               {ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kText});
  if (rows.empty()) return std::nullopt;
  return StoredFlow{rows[0].Int(0), rows[0].Int(1), rows[0].Int(2), rows[0].Text(3)};
}

// A stored flow with its account set (shared) and contract locked: read again once the locks
// are held, since a write of the same contract may have changed or deleted it while this call
// waited. A flow keeps its contract and account set, so the ones read first are the ones to lock.
std::optional<StoredFlow> LoadFlowLocked(Db& db, long long l_lsbh) {
  const auto seen = LoadFlow(db, l_lsbh);
  if (!seen) return std::nullopt;
  LockAccountSet(db, seen->l_ztbh, false);
  if (!db.LockContract(seen->l_bh)) return std::nullopt;
  return LoadFlow(db, l_lsbh);
}

const char* const kFlowMissing = "该回购流水不存在或已被删除，请刷新后再试";
const char* const kContractMissing = "合同编号不存在或不正确，请先维护合同编号！";

Answer DeleteFlow(Context& ctx) {
  Params p(ctx.params);
  const long long lsbh = p.Int("ItemID", "流水号");
  const std::optional<long long> bh = p.OptionalInt("L_BH", "合同序号");
  if (!p.ok()) return Fail(p.error());
  const auto flow = LoadFlowLocked(ctx.db, lsbh);
  if (!flow || (bh && *bh != flow->l_bh)) return Fail(kFlowMissing);
  if (std::string e = CheckGrant(ctx, flow->l_ztbh, kGrantDelete); !e.empty()) return Fail(e);
  // The initial trade carries the contract's own amounts and goes with the contract.
  if (flow->vc_type == "MR") return Fail("初始交易流水随回购信息维护，不能单独删除");
  ctx.db.Exec("DELETE FROM repo_flows WHERE l_lsbh = ?", {lsbh});
  if (std::string day = FirstOverdrawnDay(ctx.db, flow->l_bh); !day.empty()) {
    return Fail("删除该流水后合同在" + day + "的本金余额将小于0，不能删除");
  }
  return Ok();
}

Answer ViewFlow(Context& ctx) {
  Params p(ctx.params);
  const long long lsbh = p.Int("ItemID", "流水号");
  if (!p.ok()) return Fail(p.error());
  const auto flow = LoadFlow(ctx.db, lsbh);
  if (!flow) return Fail(kFlowMissing);
  const bool for_edit = p.Text("ActionName") == "esEdit";
  if (std::string e =
          for_edit ? CheckGrant(ctx, flow->l_ztbh, kGrantEdit) : CheckCanSee(ctx, flow->l_ztbh);
      !e.empty()) {
    return Fail(e);
  }
  return Ok(QueryRowset(
      ctx.db,
      "SELECT f.l_ztbh, f.d_date, c.l_sclb, c.l_ywlb, f.vc_type, f.l_bh, f.en_bjbd, f.vc_bfzh, "
      "f.en_fy, f.en_yj, f.d_jxrq, f.en_lxbd, CASE WHEN f.vc_type = 'MR' THEN c.l_jxff END "
      "FROM repo_flows f JOIN repo_contracts c ON c.l_bh = f.l_bh WHERE f.l_lsbh = ?",
      {lsbh},
      {{"l_ztbh", OutKind::kInt},
       {"d_date", OutKind::kDate},
       {"l_sclb", OutKind::kInt},
       {"l_ywlb", OutKind::kInt},
       {"vc_type", OutKind::kText},
       {"l_bh", OutKind::kInt},
       {"en_bjbd", OutKind::kAmount},
       {"vc_bfzh", OutKind::kText},
       {"en_fy", OutKind::kAmount},
       {"en_yj", OutKind::kAmount},
       {"d_jxrq", OutKind::kDate},
       {"en_lxbd", OutKind::kAmount},
       {"L_JXFF", OutKind::kInt}}));
}

// The contract a flow editor chose, visible to the session user.
std::optional<RepoContract> VisibleContract(Context& ctx, const char* name, std::string& error) {
  // On failure the result is nullopt and error holds the refusal text, so callers test the result
  // and pass error on. The parameter name is an argument because the editor's lookups send the
  // contract number under different names.
  Params p(ctx.params);
  const long long bh = p.Int(name, "合同编号");
  if (!p.ok()) {
    error = p.error();
    return std::nullopt;
  }
  auto contract = LoadRepoContract(ctx.db, bh);
  if (!contract) {
    error = kContractMissing;
    return std::nullopt;
  }
  // Visibility can be judged only once the contract is loaded, since its account set comes from
  // the row and not from the request.
  error = CheckCanSee(ctx, contract->l_ztbh);
  if (!error.empty()) return std::nullopt;
  return contract;
}

// These are the two codes that ReadFlowDocument later compares with the ywlb and sclb sent on
// saving.
Answer ContractDirectionAndMarket(Context& ctx) {
  std::string error;
  const auto c = VisibleContract(ctx, "XMXXBH", error);
  if (!c) return Fail(error);
  return Ok(ValuesRowset({{"l_ywlb", OutKind::kInt}, {"l_sclb", OutKind::kInt}},
                         {{SqlValue(c->l_ywlb), SqlValue(c->l_sclb)}}));
}

// The contract's term in days, by which the initial trade's total interest is computed.
Answer ContractTermDays(Context& ctx) {
  std::string error;
  const auto c = VisibleContract(ctx, "ItemID", error);
  if (!c) return Fail(error);
  if (c->EndDate().empty()) return Fail("该合同未维护购回交易日，无法计算计息天数");
  // EndDate prefers the early buy-back date. A start on the 1st with buy-back on the 8th of the
  // same month gives 7 days; an early buy-back on the 5th makes it 4. Only one of the two end days
  // is counted.
  const long long days = DayNumber(c->EndDate()) - DayNumber(c->d_sdate);
  return Ok(ValuesRowset({{"days", OutKind::kInt}}, {{SqlValue(days)}}));
}

Answer ContractList(Context& ctx) {
  Params p(ctx.params);
  const long long ztbh = p.Int("ztbh", "账套");
  if (!p.ok()) return Fail(p.error());
  if (std::string e = CheckCanSee(ctx, ztbh); !e.empty()) return Fail(e);
  return Ok(QueryRowset(
      ctx.db,
      "SELECT vc_xmbh, d_sdate, l_bh FROM repo_contracts WHERE l_ztbh = ? "
      "ORDER BY d_sdate DESC, vc_xmbh, l_bh",
      {ztbh}, {{"vc_xmbh", OutKind::kText}, {"d_sdate", OutKind::kDate}, {"l_bh", OutKind::kInt}}));
}

// The editor's save document, read into a flow. The direction and market sent must be the
// contract's (the editor shows them read-only); the trade amount sent is recomputed.
std::string ReadFlowDocument(Params& p, const RepoContract& contract, FlowValues& flow) {
  // The type is not read here: AddFlow takes it from the request and EditFlow from the stored row,
  // and either must set it before NormaliseFlow runs.
  flow.d_date = p.Date("ywrq", "业务日期");
  flow.en_bjbd = p.Amount("csje", "本金");
  flow.en_fy = p.Amount("fy", "手续费");
  flow.en_yj = p.Amount("yj", "佣金");
  flow.en_lxbd = p.Amount("zlx", "利息");
  flow.vc_bfzh = p.Text("bfzh", "资金账户", kCodeWidth);
  const std::optional<std::string> jxrq = p.OptionalDate("jxrq", "结息截止日期");
  const std::optional<long long> ywlb = p.OptionalInt("ywlb", "回购方向");
  const std::optional<long long> sclb = p.OptionalInt("sclb", "交易市场");
  // One test after all the reads is enough because p keeps the error. It must come before the
  // values are used.
  if (!p.ok()) return p.error();
  // A missing settlement date becomes empty text, which NormaliseFlow refuses for JX and clears
  // for the other types.
  flow.d_jxrq = jxrq.value_or("");
  // A direction or market that is not sent is accepted; only a value that contradicts the contract
  // is refused.
  if (ywlb && *ywlb != contract.l_ywlb) return "回购方向与合同不一致";
  if (sclb && *sclb != contract.l_sclb) return "交易市场与合同不一致";
  return {};
}

Answer AddFlow(Context& ctx) {
  Params p(ctx.params);
  const long long ztbh = p.Int("ztbh", "账套");
  const long long bh = p.Int("HTXXID", "合同编号");
  FlowValues flow;
  flow.vc_type = p.Required("vc_type", "业务类别", kCodeWidth);
  if (!p.ok()) return Fail(p.error());
  if (std::string e = CheckGrant(ctx, ztbh, kGrantEdit); !e.empty()) return Fail(e);
  if (flow.vc_type == "MR") return Fail("初始交易流水随回购信息新建，不能单独新增");
  // The account set shared, so that an accrual of it waits for this booking and this booking
  // for it; a contract of another account set is refused below.
  LockAccountSet(ctx.db, ztbh, false);
  if (!ctx.db.LockContract(bh)) return Fail(kContractMissing);
  const auto contract = LoadRepoContract(ctx.db, bh);
  if (!contract || contract->l_ztbh != ztbh) return Fail(kContractMissing);
  if (std::string e = ReadFlowDocument(p, *contract, flow); !e.empty()) return Fail(e);
  if (std::string e = NormaliseFlow(ctx, *contract, flow); !e.empty()) return Fail(e);
  const long long lsbh = InsertFlow(ctx, *contract, flow);
  if (lsbh <= 0 || lsbh > INT_MAX) return Fail("回购流水号已用尽，请联系系统管理员");
  if (std::string e = BalanceRefusal(ctx.db, *contract, flow.vc_type); !e.empty()) {
    return Fail(e);
  }
  return Ok({}, static_cast<int>(lsbh));
}

// Moving an initial trade moves the contract's start; the contract's other dates, flows,
// accrued interest and number must still fit.
std::string MoveContractStart(Context& ctx, RepoContract& contract, const std::string& day) {
  if (day == contract.d_sdate) return {};
  if (!contract.d_edate.empty() && contract.d_edate < day) {
    return "初始交易日不能大于购回交易日，请重新维护";
  }
  if (!contract.d_tqghr.empty() && contract.d_tqghr < day) {
    return "初始交易日不能大于提前购回日，请重新维护";
  }
  if (ctx.db
          .QueryInt("SELECT COUNT(*) FROM repo_flows WHERE l_bh = ? AND vc_type <> 'MR' AND "
                    "d_date < ?",
                    {contract.l_bh, day})
          .value_or(0) > 0) {
    return "初始交易日不能晚于该合同其他流水的业务日期";
  }
  // Interest accrues only while the repo runs, so a later start may not leave any behind.
  if (ctx.db
          .QueryInt("SELECT COUNT(*) FROM repo_interest WHERE l_bh = ? AND d_date < ?",
                    {contract.l_bh, day})
          .value_or(0) > 0) {
    return "初始交易日不能晚于该合同已有回购利息的日期";
  }
  if (ctx.db
          .QueryInt("SELECT COUNT(*) FROM repo_contracts WHERE l_ztbh = ? AND l_sclb = ? AND "
                    "l_ywlb = ? AND vc_xmbh = ? AND d_sdate = ? AND l_bh <> ?",
                    {contract.l_ztbh, contract.l_sclb, contract.l_ywlb, contract.vc_xmbh, day,
                     contract.l_bh})
          .value_or(0) > 0) {
    return "该账套已有初始交易日为" + day + "的同一合同编号";
  }
  ctx.db.Exec(
      "UPDATE repo_contracts SET d_sdate = ?, vc_llr = ?, d_modified = CURRENT_TIMESTAMP "
      "WHERE l_bh = ?",
      {day, ctx.user, contract.l_bh});
  contract.d_sdate = day;
  return {};
}

// The initial trade's amortisation choice lives on the contract; it only means something under
// the total-interest method.
std::string UpdateContractAmortisation(Context& ctx, const RepoContract& contract, Params& p) {
  if (AccountParam(ctx.db, contract.l_ztbh, kParamInterestMethod, "1") != "2") return {};
  long long jxff = 0;
  if (!ParseInt(p.Text("L_JXFF"), jxff) || (jxff != 6 && jxff != 7)) {
    return "请选择『总利息摊销方式』";
  }
  // The editor checks the segments too, but lets the save through when that check fails.
  if (jxff == 7 && !HasSegments(ctx.db, contract.l_bh)) return kSegmentsMissing;
  ctx.db.Exec(
      "UPDATE repo_contracts SET l_jxff = ?, vc_llr = ?, d_modified = CURRENT_TIMESTAMP "
      "WHERE l_bh = ?",
      {jxff, ctx.user, contract.l_bh});
  return {};
}

Answer EditFlow(Context& ctx) {
  Params p(ctx.params);
  const long long lsbh = p.Int("ItemID", "流水号");
  const std::optional<long long> ztbh = p.OptionalInt("ztbh", "账套");
  const std::optional<long long> bh = p.OptionalInt("HTXXID", "合同编号");
  const std::string type = p.Text("vc_type");
  if (!p.ok()) return Fail(p.error());
  const auto stored = LoadFlowLocked(ctx.db, lsbh);
  if (!stored) return Fail(kFlowMissing);
  if (std::string e = CheckGrant(ctx, stored->l_ztbh, kGrantEdit); !e.empty()) return Fail(e);
  if ((ztbh && *ztbh != stored->l_ztbh) || (bh && *bh != stored->l_bh) ||
      (!type.empty() && type != stored->vc_type)) {
    return Fail("修改回购流水时不能更改账套、合同编号或业务类别");
  }
  auto contract = LoadRepoContract(ctx.db, stored->l_bh);
  if (!contract) return Fail(kContractMissing);
  FlowValues flow;
  flow.vc_type = stored->vc_type;
  if (std::string e = ReadFlowDocument(p, *contract, flow); !e.empty()) return Fail(e);
  if (std::string e = NormaliseFlow(ctx, *contract, flow); !e.empty()) return Fail(e);
  if (flow.vc_type == "MR") {
    if (std::string e = MoveContractStart(ctx, *contract, flow.d_date); !e.empty()) {
      return Fail(e);
    }
    if (std::string e = UpdateContractAmortisation(ctx, *contract, p); !e.empty()) {
      return Fail(e);
    }
  }
  bool fee_rule = false;
  const long long trade = FlowTradeAmount(ctx, *contract, flow, fee_rule);
  ctx.db.Exec(
      "UPDATE repo_flows SET d_date = ?, en_bjbd = ?, en_lxbd = ?, en_fy = ?, en_yj = ?, "
      "en_cjje = ?, vc_bfzh = ?, d_jxrq = ?, l_jxsfhbfy = ?, vc_llr = ?, "
      "d_modified = CURRENT_TIMESTAMP WHERE l_lsbh = ?",
      {flow.d_date, flow.en_bjbd, flow.en_lxbd, flow.en_fy, flow.en_yj, trade, flow.vc_bfzh,
       flow.d_jxrq.empty() ? SqlValue() : SqlValue(flow.d_jxrq), fee_rule ? 1LL : 0LL, ctx.user,
       lsbh});
  if (std::string e = BalanceRefusal(ctx.db, *contract, flow.vc_type); !e.empty()) {
    return Fail(e);
  }
  return Ok();
}

}  // namespace

void RegisterFlowHandlers(Registry& registry) {
  registry.Add("GetTrade_ZQZYHgls_List", Access::kRead,
               [](Context& ctx) { return ListFlows(ctx, false); });
  registry.Add("GetTrade_ZQZYHgls_List_GJCX", Access::kRead,
               [](Context& ctx) { return ListFlows(ctx, true); });
  registry.Add("Del_ZQZYHG_HgLS", Access::kWriteRows, DeleteFlow);
  registry.Add("View_ZQZYHG_HgLS", Access::kRead, ViewFlow);
  registry.Add("kxTradeMng_ZQZYHG_GetXMXX", Access::kRead, ContractDirectionAndMarket);
  registry.Add("kxTradMng_ZQZYHG_GetZQZYHGLSJXTS", Access::kRead, ContractTermDays);
  registry.Add("Get_Htbhlist", Access::kRead, ContractList);
  registry.Add("Add_ZQZYHG_HgLS", Access::kWriteRows, AddFlow);
  registry.Add("Edit_ZQZYHG_HgLS", Access::kWriteRows, EditFlow);
}

}  // namespace kx::server
