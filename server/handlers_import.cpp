// The methods of the interest-settlement import: checking a workbook row, the fund accounts of
// an account set, finding the row's contract and booking its settlement flow.
#include <optional>
#include <string>
#include <vector>

#include "server/handlers_flows.h"
#include "server/repo_rules.h"
#include "server/values.h"
#include "server/write_locks.h"

namespace kx::server {

namespace {

// The one contract a workbook row names: account set, contract number, market, direction and,
// when given, initial trade date. A row that matches several contracts is refused rather than
// booked on a guess. Returns the contract's key, or 0 with `error` set.
long long FindRowContract(Context& ctx, std::string& error) {
  Params p(ctx.params);
  const long long ztbh = p.Int("sZTBH", "账套编号");
  const std::string xmbh = p.Required("sHTBH", "合同编号", kCodeWidth);
  const long long sclb = p.Int("sclb", "交易市场");
  const long long ywlb = p.Int("ywlb", "回购方向");
  const std::optional<std::string> start = p.OptionalDate("sHTRQ", "初始成交日期");
  if (!p.ok()) {
    error = p.error();
    return 0;
  }
  if (sclb != 1 && sclb != 2) {
    error = "交易市场不正确";
    return 0;
  }
  if (ywlb != 1351 && ywlb != 1353) {
    error = "回购方向不正确";
    return 0;
  }
  // Looked up before the rights are asked for, so that on PostgreSQL the lookup goes with the
  // check of the user in one round trip; the rows count only once the rights allow.
  std::string sql =
      "SELECT l_bh FROM repo_contracts WHERE l_ztbh = ? AND vc_xmbh = ? AND l_sclb = ? AND "
      "l_ywlb = ?";
  SqlParams params = {ztbh, xmbh, sclb, ywlb};
  if (start) {
    sql += " AND d_sdate = ?";
    params.push_back(*start);
  }
  // Two rows are enough to tell one contract from several; which key comes first does not
  // matter, since several are refused.
  const auto rows = ctx.db.Query(sql + " LIMIT 2", params, {ColumnKind::kInt});
  error = CheckGrant(ctx, ztbh, kGrantEdit);
  if (!error.empty()) return 0;
  if (rows.size() == 1) return rows[0].Int(0);
  const std::string row_name = "账套" + std::to_string(ztbh) + "的合同编号" + xmbh;
  if (rows.empty()) {
    error = row_name + (start ? "（初始成交日期" + *start + "）" : std::string()) +
            "在系统中不存在，请检查交易市场、回购方向和初始成交日期";
    return 0;
  }
  error = row_name + "对应多笔回购合同，请填写初始成交日期";
  return 0;
}

Answer CheckRow(Context& ctx) {
  std::string error;
  if (FindRowContract(ctx, error) == 0) return Fail(error);
  return Ok();
}

// Found: status 1 and the contract's key in L_BH.
Answer RowContract(Context& ctx) {
  std::string error;
  const long long bh = FindRowContract(ctx, error);
  if (bh == 0) return Fail(error);
  return Ok(ValuesRowset({{"L_BH", OutKind::kInt}}, {{SqlValue(bh)}}), 1);
}

// The fund accounts of one account set, or of several joined by ",": a workbook holding only
// its header row asks for those of the navigation window's choice, which may name several.
Answer FundAccounts(Context& ctx) {
  Params p(ctx.params);
  const std::string text = p.Required("ztbh", "账套编号", kCodeWidth);
  if (!p.ok()) return Fail(p.error());
  std::vector<long long> sets;
  if (!ParseAccountSets(text, sets)) return Fail("账套编号不正确：" + Echo(text));
  std::string marks;
  SqlParams params;
  for (long long ztbh : sets) {
    if (std::string e = CheckCanSee(ctx, ztbh); !e.empty()) return Fail(e);
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(ztbh);
  }
  return Ok(QueryRowset(
      ctx.db,
      "SELECT vc_zh FROM fund_accounts WHERE l_ztbh IN (" + marks + ") ORDER BY l_ztbh, vc_zh",
      params, {{"vc_zh", OutKind::kText}}));
}

// Status of a booking that found the same settlement already in the books and booked nothing:
// importing a workbook again, or re-running an import that stopped half way, must not book
// its rows twice.
constexpr int kAlreadyBooked = 1;

// The contract of a booking with what its checks ask besides, in one statement: whether the
// fund account is the account set's, how many flows of the contract already hold this
// settlement (an interest-settlement flow of the same business date, interest end date and
// amount), the account set's fee rule, and what the calendar holds of the business date. The
// account set asked is the row's, which the booking then finds to be the contract's before
// anything counts.
constexpr char kBookingLookup[] =
    ", (SELECT COUNT(*) FROM fund_accounts WHERE l_ztbh = ? AND vc_zh = ?), "
    "(SELECT COUNT(*) FROM repo_flows f WHERE f.l_bh = c.l_bh AND f.vc_type = 'JX' AND "
    "f.d_date = ? AND f.d_jxrq = ? AND f.en_lxbd = ?), "
    "(SELECT vc_value FROM account_params WHERE l_ztbh = ? AND vc_param = ?), "
    "(SELECT COUNT(*) FROM calendar_days WHERE l_jyrlx = ? AND d_date = ?), "
    "(SELECT d_first FROM calendar_range WHERE l_jyrlx = ?), "
    "(SELECT d_last FROM calendar_range WHERE l_jyrlx = ?) "
    "FROM repo_contracts c WHERE c.l_bh = ?";

struct BookingLookup {
  std::optional<RepoContract> contract;
  FlowLookups flow;
  bool booked = false;
  bool fee_rule = false;  // no stored value is the rule's default, "0"
};

BookingLookup LookUpBooking(Db& db, long long bh, long long ztbh, const FlowValues& flow) {
  std::vector<ColumnKind> kinds = RepoContractKinds();
  const std::size_t at = kinds.size();
  kinds.insert(kinds.end(), {ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kText,
                             ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kDate});
  const auto rows = db.Query(
      std::string("SELECT ") + kRepoContractColumns + kBookingLookup,
      {ztbh, flow.vc_bfzh, flow.d_date, flow.d_jxrq, flow.en_lxbd, ztbh, std::string(kParamFeeRule),
       kExchangeCalendar, flow.d_date, kExchangeCalendar, kExchangeCalendar, bh},
      kinds);
  BookingLookup out;
  if (rows.empty()) return out;
  const DbRow& r = rows[0];
  out.contract = RepoContractOf(r);
  // No fund account is no account to check.
  out.flow.known_account = flow.vc_bfzh.empty() || r.Int(at) > 0;
  out.booked = r.Int(at + 1) > 0;
  out.fee_rule = r.Text(at + 2) == "1";
  std::optional<CalendarRange> range;
  if (!r.IsNull(at + 4)) range = CalendarRange{r.Text(at + 4), r.Text(at + 5)};
  out.flow.day = DayStatusFrom(flow.d_date, r.Int(at + 3) > 0, range);
  return out;
}

// Books one settlement row as an interest-settlement flow entered by the session user: status
// 0 when booked, kAlreadyBooked when the same settlement is in the books already. The question
// whether it is booked is decided in the booking's own write transaction, which holds its
// account set's lock, so two imports of one file at the same time cannot both find nothing and
// both book.
//
// On PostgreSQL the booking costs two round trips: its one lookup goes with the call's BEGIN,
// write lock and check of the user, the insert with the commit.
Answer BookSettlement(Context& ctx) {
  Params p(ctx.params);
  const long long bh = p.Int("l_bh", "合同序号");
  const long long ztbh = p.Int("l_ztbh", "账套编号");
  const long long direction = p.Int("lywlb", "回购方向");
  FlowValues flow;
  flow.vc_type = p.Required("ywlb", "业务类别", kCodeWidth);
  flow.d_date = p.Date("d_date", "结息日期");
  flow.d_jxrq = p.Date("d_jxrq", "利息截止日期");
  const long long principal = p.Amount("en_bj", "本金");
  flow.en_lxbd = p.Amount("en_lx", "结息金额");
  flow.vc_bfzh = p.Text("bfzh", "资金账户", kCodeWidth);
  if (!p.ok()) return Fail(p.error());
  if (flow.vc_type != "JX") return Fail("导入的业务类别只能是回购结息");
  if (principal != 0) return Fail("回购结息不能变动本金");
  // The checks leave a settlement's dates and amount as sent, so the question whether it is
  // booked already can be asked before them. The whole account set is locked first: two
  // imports of one file at once take turns, and an accrual of the set waits for the booking.
  LockAccountSet(ctx.db, ztbh, true);
  // Sends everything that waits; whatever it found counts only once the rights allow.
  const BookingLookup found = LookUpBooking(ctx.db, bh, ztbh, flow);
  if (std::string e = CheckGrant(ctx, ztbh, kGrantEdit); !e.empty()) return Fail(e);
  const auto& contract = found.contract;
  if (!contract || contract->l_ztbh != ztbh) return Fail("合同不存在或不属于该账套");
  if (contract->l_ywlb != direction) return Fail("回购方向与合同不一致");
  if (std::string e = CheckFlow(*contract, flow, found.flow); !e.empty()) return Fail(e);
  if (found.booked) return Ok({}, kAlreadyBooked);
  InsertFlowAhead(ctx, *contract, flow, found.fee_rule);
  return Ok();
}

}  // namespace

void RegisterImportHandlers(Registry& registry) {
  registry.Add("Zqzyhglsjx_Import_Check", Access::kRead, CheckRow);
  registry.Add("AccountCode_List", Access::kRead, FundAccounts);
  registry.Add("Get_HgxxBh_Imp", Access::kRead, RowContract);
  registry.Add("Imp_Hgjxls_Zqzyhg", Access::kWriteRows, BookSettlement);
}

}  // namespace kx::server
