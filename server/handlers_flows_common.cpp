/*
 * Turns contract rows into RepoContract values, builds the WHERE conditions of the list queries,
 * and checks and books flows of a contract. A flow goes through its checks first, which also zero
 * the amounts its type does not carry, and only then through the trade amount and the insert. The
 * balance check comes last because it sums what is already in repo_flows. Refusals travel as text,
 * with an empty string meaning success, so callers must test each result before going on.
 */
#include <vector>

#include "server/calendar.h"
#include "server/handlers_flows.h"
#include "server/repo_rules.h"
#include "server/values.h"

namespace kx::server {

// The order here is a contract: RepoContractKinds lists the kinds in the same order and
// RepoContractOf reads by position, so a column added or moved must change in all three places.
const char* const kRepoContractColumns =
    "c.l_bh, c.l_ztbh, c.l_sclb, c.l_ywlb, c.vc_xmbh, c.d_sdate, c.d_edate, c.d_tqghr, c.l_jxff";

const std::vector<ColumnKind>& RepoContractKinds() {
  static const std::vector<ColumnKind> kinds = {
      ColumnKind::kInt,  ColumnKind::kInt,  ColumnKind::kInt,  ColumnKind::kInt, ColumnKind::kText,
      ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kInt};
  return kinds;
}

RepoContract RepoContractOf(const DbRow& r) {
  RepoContract c;
  c.l_bh = r.Int(0);
  c.l_ztbh = r.Int(1);
  c.l_sclb = r.Int(2);
  c.l_ywlb = r.Int(3);
  c.vc_xmbh = r.Text(4);
  c.d_sdate = r.Text(5);
  c.d_edate = r.Text(6);
  c.d_tqghr = r.Text(7);
  // A NULL stays an empty optional, so a contract with no choice stored differs from one that
  // holds 0.
  if (!r.IsNull(8)) c.l_jxff = r.Int(8);
  return c;
}

std::optional<RepoContract> LoadRepoContract(Db& db, long long l_bh) {
  auto rows = db.Query(
      std::string("SELECT ") + kRepoContractColumns + " FROM repo_contracts c WHERE c.l_bh = ?",
      {l_bh}, RepoContractKinds());
  if (rows.empty()) return std::nullopt;
  return RepoContractOf(rows[0]);
}

namespace {

// "0", empty or missing means every code; otherwise the code must be one of `allowed`.
std::string ReadCodeFilter(Params& p, const char* name, std::initializer_list<long long> allowed,
                           const char* refusal, std::optional<long long>& out) {
  // `out` is set only when a listed code matches; in the cases that mean every code it stays empty
  // and the caller adds no condition.
  std::string text = p.Text(name);
  long long code = 0;
  if (text.find_first_not_of(' ') == std::string::npos) return {};
  if (!ParseInt(text, code)) return refusal;
  if (code == 0) return {};
  for (long long a : allowed) {
    if (a == code) {
      out = code;
      return {};
    }
  }
  return refusal;
}

}  // namespace

// Placeholders are matched by position, so each condition must be appended to `where` in the same
// step as its value to `params`. On a refusal both may already be partly extended and should be
// dropped.
std::string AppendListFilter(Context& ctx, Params& p, std::string& where, SqlParams& params) {
  const std::string fund_text = p.Text("FundID");
  std::vector<long long> sets;
  // No account set chosen yet: an empty list, not an error box on every refresh.
  if (fund_text.find_first_not_of(" ,") == std::string::npos) {
    where += " AND 1 = 0";
    return {};
  }
  if (!ParseAccountSets(fund_text, sets)) return "账套编号不正确：" + Echo(fund_text);
  AppendVisibleAccountSets(ctx, sets, where, params);

  std::optional<long long> sclb, hgfx;
  if (std::string e = ReadCodeFilter(p, "sclb", {1, 2}, "交易市场不正确", sclb); !e.empty()) {
    return e;
  }
  if (std::string e = ReadCodeFilter(p, "hgfx", {1351, 1353}, "回购方向不正确", hgfx); !e.empty()) {
    return e;
  }
  if (sclb) {
    where += " AND c.l_sclb = ?";
    params.emplace_back(std::in_place_type<long long>, *sclb);
  }
  if (hgfx) {
    where += " AND c.l_ywlb = ?";
    params.emplace_back(std::in_place_type<long long>, *hgfx);
  }
  return {};
}

std::string AppendContractDateRange(Params& p, std::string& where, SqlParams& params) {
  const long long rqflag = p.OptionalInt("rqflag", "日期类型").value_or(0);
  const std::string from = p.Date("sdate", "开始日期");
  const std::string to = p.Date("edate", "结束日期");
  if (!p.ok()) return p.error();
  // Comparing the dates as text works because yyyy-mm-dd sorts in calendar order; equal dates pass
  // and select that single day.
  if (from > to) return "开始日期不能大于结束日期";
  if (rqflag != 0 && rqflag != 1) return "日期类型不正确";
  where += rqflag == 0 ? " AND c.d_sdate BETWEEN ? AND ?" : " AND c.d_edate BETWEEN ? AND ?";
  // BETWEEN includes both ends. Under rqflag 1 the planned d_edate is compared, not an early
  // buy-back date in d_tqghr, and a contract whose d_edate is NULL matches no range.
  params.push_back(from);
  params.push_back(to);
  return {};
}

std::string AskFlowLookups(Context& ctx, long long ztbh, const FlowValues& flow, FlowLookups& out) {
  const std::string& t = flow.vc_type;
  if (t != "MR" && t != "ZJ" && t != "JX" && t != "HK") return "业务类别不正确：" + Echo(t);
  DayStatusAhead(ctx.db, flow.d_date, out.day);
  // A flow without a fund account asks nothing, and known_account keeps its default of true, so
  // CheckFlow lets it pass.
  if (!flow.vc_bfzh.empty()) {
    ctx.db.CountAhead("SELECT COUNT(*) FROM fund_accounts WHERE l_ztbh = ? AND vc_zh = ?",
                      {ztbh, flow.vc_bfzh}, out.known_account);
  }
  return {};
}

std::string NormaliseFlow(Context& ctx, const RepoContract& contract, FlowValues& flow) {
  // Both lookups go to the database together: one round trip on PostgreSQL. What waits ahead
  // of them (a caller's own lookup) goes too.
  FlowLookups lookups;
  if (std::string e = AskFlowLookups(ctx, contract.l_ztbh, flow, lookups); !e.empty()) return e;
  // The answers reach `lookups` only with this flush; without it CheckFlow would judge by the
  // default values.
  ctx.db.Flush();
  return CheckFlow(contract, flow, lookups);
}

// Changes `flow` as it checks, even when it then refuses. Clearing comes before the maximum check,
// so an oversized amount in a field the type does not carry is zeroed rather than refused: a ZJ
// keeps only its principal, a JX only its interest, while MR and HK keep all four amounts.
std::string CheckFlow(const RepoContract& contract, FlowValues& flow, const FlowLookups& lookups) {
  const std::string& t = flow.vc_type;
  const DayStatus& day = lookups.day;
  if (!day.unknown.empty()) return "业务日期" + flow.d_date + "：" + day.unknown;
  if (!day.business_day) {
    return "业务日期" + flow.d_date + "不是交易日，请重新选择";
  }
  // The initial trade defines the contract's start; everything else follows it.
  if (t != "MR" && flow.d_date < contract.d_sdate) {
    return "业务日期不能早于合同的初始交易日" + contract.d_sdate;
  }
  if (t == "JX") {
    // A settlement moves interest only, whatever the editor's hidden principal field holds.
    flow.en_bjbd = flow.en_fy = flow.en_yj = 0;
    if (flow.en_lxbd <= 0) return "请输入『结息金额』";
    if (flow.d_jxrq.empty()) return "请输入『结息截止日期』";
  } else {
    // Only a JX has an interest cut-off date; emptied here, it is stored as NULL.
    flow.d_jxrq.clear();
    if (flow.en_bjbd <= 0) {
      if (t == "MR") return "请输入『初始交易金额』";
      if (t == "ZJ") return "请输入『追加本金』";
      return "请输入『购回本金』";
    }
    if (t == "ZJ") flow.en_fy = flow.en_yj = flow.en_lxbd = 0;
  }
  for (long long amount : {flow.en_bjbd, flow.en_lxbd, flow.en_fy, flow.en_yj}) {
    // Amounts are in hundredths, so 99999999999999 still passes and 100000000000000, one trillion
    // even, is refused.
    if (amount > kMaxFlowAmount) return "金额不能超过999999999999.99";
  }
  if (!lookups.known_account) return "资金账户" + flow.vc_bfzh + "不是该账套的资金账户";
  return {};
}

long long FlowTradeAmount(Context& ctx, const RepoContract& contract, const FlowValues& flow,
                          bool& fee_rule) {
  fee_rule = AccountParam(ctx.db, contract.l_ztbh, kParamFeeRule, "0") == "1";
  return TradeAmount(fee_rule, contract.l_ywlb, flow.en_bjbd, flow.en_fy, flow.en_yj);
}

namespace {

// Thirteen placeholders for fourteen columns, since l_clbz is the literal 1; FlowInsertValues must
// keep the same order. There is no RETURNING here because only InsertFlow needs the number and
// adds it.
constexpr char kInsertFlow[] =
    "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_lxbd, en_fy, en_yj, "
    "en_cjje, vc_bfzh, d_jxrq, l_jxsfhbfy, l_clbz, vc_llr) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)";

// The account set is taken from the contract, so a flow cannot be booked under a different one.
// The fee rule is stored beside the trade amount it produced.
SqlParams FlowInsertValues(Context& ctx, const RepoContract& contract, const FlowValues& flow,
                           bool fee_rule) {
  const long long trade =
      TradeAmount(fee_rule, contract.l_ywlb, flow.en_bjbd, flow.en_fy, flow.en_yj);
  return {contract.l_bh,
          contract.l_ztbh,
          flow.vc_type,
          flow.d_date,
          flow.en_bjbd,
          flow.en_lxbd,
          flow.en_fy,
          flow.en_yj,
          trade,
          flow.vc_bfzh,
          flow.d_jxrq.empty() ? SqlValue() : SqlValue(flow.d_jxrq),
          fee_rule ? 1LL : 0LL,
          ctx.user};
}

}  // namespace

long long InsertFlow(Context& ctx, const RepoContract& contract, const FlowValues& flow) {
  const bool fee_rule = AccountParam(ctx.db, contract.l_ztbh, kParamFeeRule, "0") == "1";
  // Without a returned row the result is 0, which AddFlow refuses as an unusable number.
  return ctx.db
      .QueryInt(std::string(kInsertFlow) + " RETURNING l_lsbh",
                FlowInsertValues(ctx, contract, flow, fee_rule))
      .value_or(0);
}

void InsertFlowAhead(Context& ctx, const RepoContract& contract, const FlowValues& flow,
                     bool fee_rule) {
  ctx.db.ExecAhead(kInsertFlow, FlowInsertValues(ctx, contract, flow, fee_rule));
}

// Call it after the flow is written, so that the sum includes it. An HK is told that it repays
// more than the balance; for other types the text points to the buy-back flows to adjust first.
std::string BalanceRefusal(Db& db, const RepoContract& contract, const std::string& type) {
  const std::string day = FirstOverdrawnDay(db, contract.l_bh);
  if (day.empty()) return {};
  if (type == "HK") return "购回本金不能大于合同本金余额（" + day + "）";
  return "修改后合同在" + day + "的本金余额将小于0，请先调整购回流水";
}

// Keeps a running balance over daily sums, which needs the ORDER BY. With MR 1000 on day one, HK
// 600 on day two and HK 500 on day three, it goes 1000, 400, -100 and day three is returned. Flows
// of one day are netted first, so a ZJ and an HK on the same day may offset each other in either
// order.
std::string FirstOverdrawnDay(Db& db, long long l_bh) {
  std::string overdrawn;
  long long balance = 0;
  db.ForEach(
      "SELECT d_date, SUM(CASE vc_type WHEN 'HK' THEN -en_bjbd WHEN 'JX' THEN 0 "
      "ELSE en_bjbd END) FROM repo_flows WHERE l_bh = ? GROUP BY d_date ORDER BY d_date",
      {l_bh}, {ColumnKind::kDate, ColumnKind::kInt}, [&](const DbRow& row) {
        balance += row.Int(1);
        // Later days may be negative too, or recover; the empty test keeps the first one.
        if (balance < 0 && overdrawn.empty()) overdrawn = row.Text(0);
      });
  return overdrawn;
}

}  // namespace kx::server
