// Creating and changing a contract. The contract's amounts and fund account live in its
// initial-trade flow (MR), which is booked with the contract and changed with it.
#include <climits>
#include <functional>

#include "server/calendar.h"
#include "server/handler_util.h"
#include "server/handlers_flows.h"
#include "server/repo_rules.h"
#include "server/write_locks.h"

namespace kx::server {

namespace {

// Amounts are whole hundredths: 1234.56 is held as 123456.
constexpr long long kMaxAmount = 99'999'999'999'999LL;  // 999999999999.99

// One contract as AddContract, EditContract and RebookContract fill it. CheckTerms and
// KeepLockedTerms change it in place, so the rows must be written from it only after they have
// run.
struct ContractInput {
  long long l_bh = 0, ztbh = 0, sclb = 0, ywlb = 0;
  std::string mxkm, cjbh, xmbh, sdate;
  std::optional<std::string> edate, tqghr;
  std::string xwdm, qsbh, gddm, bfzh;
  long long csje = 0, fy = 0, yj = 0, zlx = 0;
  // jxff stays set only under interest method 2, as 6 or 7; sfjrjg only for direction 1353.
  // CheckTerms clears them otherwise.
  std::optional<long long> jxff, sfjrjg;
};

// Fields are read first and their values judged afterwards. A refusal is left in p, so the caller
// must test p.ok() before using the result, which may be half filled.
ContractInput ReadInput(Params& p) {
  ContractInput in;
  in.l_bh = p.Int("ItemID", "合同序号");
  in.ztbh = p.Int("ztbh", "账套");
  in.sclb = p.Int("sclb", "交易市场");
  in.ywlb = p.Int("ywlb", "回购方向");
  in.mxkm = p.Required("mxkm", "科目编号", kCodeWidth);
  in.cjbh = p.Text("cjbh", "成交编号", kCodeWidth);
  in.xmbh = p.Required("xmbh", "合同编号", kCodeWidth);
  in.sdate = p.Date("csjyr", "初始交易日");
  in.edate = p.OptionalDate("ghjyr", "购回交易日");
  in.tqghr = p.OptionalDate("tqghr", "提前购回日");
  in.xwdm = p.Text("xwdm", "席位代码", kCodeWidth);
  in.qsbh = p.Text("qsbh", "执行券商", kCodeWidth);
  in.gddm = p.Text("gddm", "股东代码", kCodeWidth);
  in.bfzh = p.Text("bfzh", "资金账户", kCodeWidth);
  in.csje = p.Amount("csje", "初始交易金额");
  in.fy = p.Amount("fy", "手续费");
  in.yj = p.Amount("yj", "佣金");
  in.zlx = p.Amount("zlx", "总利息");
  in.jxff = p.OptionalInt("L_JXFF", "总利息摊销方式");
  in.sfjrjg = p.OptionalInt("l_sfjrjg", "是否为金融机构");
  if (!p.ok()) return in;
  if (in.l_bh <= 0) p.Refuse("合同序号无效：" + Echo(p.Text("ItemID")));
  if (in.sclb != 1 && in.sclb != 2) p.Refuse("交易市场不正确：" + Echo(p.Text("sclb")));
  if (in.ywlb != 1351 && in.ywlb != 1353) p.Refuse("回购方向不正确：" + Echo(p.Text("ywlb")));
  if (in.csje == 0) p.Refuse("请输入『初始交易金额』");
  for (long long amount : {in.csje, in.fy, in.yj, in.zlx}) {
    if (amount > kMaxAmount) p.Refuse("金额不能超过999999999999.99");
  }
  if (in.sfjrjg && *in.sfjrjg != 0 && *in.sfjrjg != 1) {
    p.Refuse("『是否为金融机构』不正确：" + Echo(p.Text("l_sfjrjg")));
  }
  return in;
}

// A contract whose other records already rest on its terms keeps them: only the early
// buy-back date, seat, broker, shareholder code and the financial-institution flag change.
void KeepLockedTerms(Db& db, ContractInput& in) {
  // The stored terms overwrite what was sent, so a change to a locked term is dropped without a
  // message. Account set and market are not fetched, because EditContract has already refused a
  // change to them.
  auto rows = db.Query(
      "SELECT c.l_ywlb, c.vc_mxkm, c.vc_cjbh, c.vc_xmbh, c.d_sdate, c.d_edate, c.l_jxff, "
      "f.en_bjbd, f.en_fy, f.en_yj, f.en_lxbd, f.vc_bfzh FROM repo_contracts c "
      "LEFT JOIN repo_flows f ON f.l_bh = c.l_bh AND f.vc_type = 'MR' WHERE c.l_bh = ?",
      {in.l_bh},
      {ColumnKind::kInt, ColumnKind::kText, ColumnKind::kText, ColumnKind::kText, ColumnKind::kDate,
       ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt,
       ColumnKind::kInt, ColumnKind::kText});
  if (rows.empty()) return;
  const DbRow& r = rows[0];
  in.ywlb = r.Int(0);
  in.mxkm = r.Text(1);
  in.cjbh = r.Text(2);
  in.xmbh = r.Text(3);
  in.sdate = r.Text(4);
  // Null is tested first so that an open buy-back date is written back as NULL.
  in.edate = r.IsNull(5) ? std::nullopt : std::optional<std::string>(r.Text(5));
  in.jxff = r.IsNull(6) ? std::nullopt : std::optional<long long>(r.Int(6));
  in.csje = r.Int(7);
  in.fy = r.Int(8);
  in.yj = r.Int(9);
  in.zlx = r.Int(10);
  in.bfzh = r.Text(11);
}

// The rules that depend on the account set's interest method and on the stored reference data.
// `segments_coming`: the call books the contract's segments right after it (a restore).
std::string CheckTerms(Db& db, ContractInput& in, bool locked, bool segments_coming = false) {
  // Returns the first problem found, or empty text when the terms hold. On the way it adjusts
  // `in`, so the caller must save this same object.
  const std::string method = AccountParam(db, in.ztbh, kParamInterestMethod, "1");
  if (method == "2") {
    if (!in.jxff || (*in.jxff != 6 && *in.jxff != 7)) return "请选择『总利息摊销方式』";
    if (!in.edate) return "请输入『购回交易日』";
    if (*in.jxff == 7) {
      // Without segments the contract would carry no interest, so they must exist already, except
      // in a restore that books them after the contract row.
      in.zlx = 0;  // the segments carry the interest
      if (!segments_coming && !HasSegments(db, in.l_bh)) return kSegmentsMissing;
    } else if (in.zlx == 0 && !locked) {
      return "请输入『总利息』";
    }
  } else {
    // Without the total-interest method the interest comes from the rate table (or nowhere).
    in.zlx = 0;
    in.jxff.reset();
  }
  if (in.ywlb != 1353) in.sfjrjg.reset();

  const std::pair<const char*, const std::optional<std::string>*> days[] = {
      {"初始交易日", nullptr}, {"购回交易日", &in.edate}, {"提前购回日", &in.tqghr}};
  for (const auto& [label, day] : days) {
    const std::string date = day ? day->value_or("") : in.sdate;
    if (date.empty()) continue;
    const DayStatus status = DayStatusOf(db, date);
    // A date the calendar cannot judge is reported with its own text, ahead of the business-day
    // test.
    if (!status.unknown.empty()) return std::string(label) + "：" + status.unknown;
    if (!status.business_day) return label + date + "是非交易日，请重新选择";
  }
  // Dates compare as text. The order kept is initial <= early buy-back <= buy-back, with equal
  // dates allowed: 2024-03-01 for all three passes.
  if (in.edate && *in.edate < in.sdate) return "初始交易日不能大于购回交易日，请重新维护";
  if (in.tqghr && *in.tqghr < in.sdate) return "初始交易日不能大于提前购回日，请重新维护";
  if (in.edate && in.tqghr && *in.edate < *in.tqghr) return "提前购回日不能大于购回交易日，请维护";

  if (!in.bfzh.empty() &&
      db.QueryInt("SELECT COUNT(*) FROM fund_accounts WHERE l_ztbh = ? AND vc_zh = ?",
                  {in.ztbh, in.bfzh})
              .value_or(0) == 0) {
    return "资金账户不存在：" + Echo(in.bfzh);
  }
  // Shared by two checks: l_flag 1 selects seat codes, 0 shareholder codes.
  const char* code_sql =
      "SELECT COUNT(*) FROM trading_codes WHERE l_ztbh = ? AND l_sclb = ? AND l_flag = ? AND "
      "vc_code = ?";
  if (!in.xwdm.empty() &&
      db.QueryInt(code_sql, {in.ztbh, in.sclb, 1LL, in.xwdm}).value_or(0) == 0) {
    return "席位代码不存在：" + Echo(in.xwdm);
  }
  if (!in.gddm.empty() &&
      db.QueryInt(code_sql, {in.ztbh, in.sclb, 0LL, in.gddm}).value_or(0) == 0) {
    return "股东代码不存在：" + Echo(in.gddm);
  }
  // Without a seat, a row for the broker under any seat will do; with one, the pair must exist.
  // The seat is bound twice, for the two placeholders.
  if (!in.qsbh.empty() &&
      db.QueryInt("SELECT COUNT(*) FROM broker_seats WHERE l_ztbh = ? AND l_sclb = ? AND "
                  "vc_qsbh = ? AND (? = '' OR vc_xwdm = ?)",
                  {in.ztbh, in.sclb, in.qsbh, in.xwdm, in.xwdm})
              .value_or(0) == 0) {
    return "执行券商不存在或未绑定该席位：" + Echo(in.qsbh);
  }
  // The number must be unique within account set, market, direction and initial date. The last
  // condition leaves out the contract itself, so an edit that keeps its number passes.
  if (db.QueryInt("SELECT COUNT(*) FROM repo_contracts WHERE l_ztbh = ? AND l_sclb = ? AND "
                  "l_ywlb = ? AND vc_xmbh = ? AND d_sdate = ? AND l_bh <> ?",
                  {in.ztbh, in.sclb, in.ywlb, in.xmbh, in.sdate, in.l_bh})
          .value_or(0) > 0) {
    return "合同编号" + in.xmbh + "在初始交易日" + in.sdate + "已存在";
  }
  return {};
}

SqlValue Optional(const std::optional<std::string>& v) {
  return v ? SqlValue(*v) : SqlValue();
}
SqlValue Optional(const std::optional<long long>& v) {
  return v ? SqlValue(*v) : SqlValue();
}

// Books or rewrites the initial-trade flow from the contract's terms.
void WriteInitialTrade(Context& ctx, const ContractInput& in) {
  // The UPDATE is tried first and the INSERT follows only when it changed no row, so the same call
  // serves a new contract and an edit.
  const bool fee_rule = AccountParam(ctx.db, in.ztbh, kParamFeeRule, "0") == "1";
  const long long trade = TradeAmount(fee_rule, in.ywlb, in.csje, in.fy, in.yj);
  // Order matters: the first nine values follow the column order of both statements, and the
  // tenth, l_bh, fills the WHERE of the UPDATE and the tenth column of the INSERT, which appends
  // the account set as its eleventh.
  const SqlParams values = {in.sdate, in.csje, in.zlx,  in.fy,
                            in.yj,    trade,   in.bfzh, fee_rule ? 1LL : 0LL,
                            ctx.user, in.l_bh};
  const long long changed = ctx.db.Exec(
      "UPDATE repo_flows SET d_date = ?, en_bjbd = ?, en_lxbd = ?, en_fy = ?, en_yj = ?, "
      "en_cjje = ?, vc_bfzh = ?, l_jxsfhbfy = ?, vc_llr = ?, d_modified = CURRENT_TIMESTAMP "
      "WHERE l_bh = ? AND vc_type = 'MR'",
      values);
  if (changed > 0) return;
  ctx.db.Exec(
      "INSERT INTO repo_flows (d_date, en_bjbd, en_lxbd, en_fy, en_yj, en_cjje, vc_bfzh, "
      "l_jxsfhbfy, vc_llr, l_bh, l_ztbh, vc_type, l_clbz) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, 'MR', 1)",
      [&] {
        SqlParams v = values;
        v.push_back(in.ztbh);
        return v;
      }());
}

// A checked contract's own row, entered by the session user.
void InsertContract(Context& ctx, const ContractInput& in) {
  ctx.db.Exec(
      "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_cjbh, vc_xmbh, "
      "d_sdate, d_edate, d_tqghr, vc_xwdm, vc_qsbh, vc_gddm, l_jxff, l_sfjrjg, l_clbz, vc_llr) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)",
      {in.l_bh, in.ztbh, in.sclb, in.ywlb, in.mxkm, in.cjbh, in.xmbh, in.sdate, Optional(in.edate),
       Optional(in.tqghr), in.xwdm, in.qsbh, in.gddm, Optional(in.jxff), Optional(in.sfjrjg),
       ctx.user});
}

// The status is an int: 2147483647 is returned as it is, 2147483648 and above as 0 instead of a
// truncated number.
int StatusOf(long long l_bh) {
  return l_bh <= INT_MAX ? static_cast<int>(l_bh) : 0;
}

// Right to edit, locks, checks, writes, in that order: what the checks find has to stay true until
// the rows are in.
Answer AddContract(Context& ctx) {
  Params p(ctx.params);
  ContractInput in = ReadInput(p);
  if (!p.ok()) return Fail(p.error());
  if (std::string refusal = CheckGrant(ctx, in.ztbh, kGrantEdit); !refusal.empty()) {
    return Fail(refusal);
  }
  // The reservation stands for the contract until it is saved: its rates and segments, and a
  // second save of the same number, wait for this one.
  LockAccountSet(ctx.db, in.ztbh, false);
  const bool reserved = ctx.db.LockReservation(in.l_bh);
  // Tested before the reservation: a first save deletes it, so a repeated save would otherwise be
  // told that its number is invalid and not that the contract exists.
  if (FindContract(ctx.db, in.l_bh))
    return Fail("合同序号" + p.Text("ItemID") + "的回购信息已存在");
  // The number must be one this user reserved for the new contract.
  if (!reserved || ReservedBy(ctx.db, in.l_bh) != ctx.user) {
    return Fail("合同序号无效，请关闭窗口后重新新建");
  }
  // Held while CheckTerms finds the contract number free and until the contract is in.
  LockContractNumber(ctx.db, in.ztbh, in.xmbh);
  if (std::string problem = CheckTerms(ctx.db, in, false); !problem.empty()) return Fail(problem);

  InsertContract(ctx, in);
  WriteInitialTrade(ctx, in);
  // The number now belongs to a saved contract, so its reservation ends.
  ctx.db.Exec("DELETE FROM contract_reservations WHERE l_bh = ?", {in.l_bh});
  return Ok({}, StatusOf(in.l_bh));
}

// The contract is locked before its records are counted, and the count decides which of the sent
// terms are kept.
Answer EditContract(Context& ctx) {
  Params p(ctx.params);
  ContractInput in = ReadInput(p);
  if (!p.ok()) return Fail(p.error());
  const auto stored = LockSavedContract(ctx.db, in.l_bh);
  if (!stored) return Fail("回购信息不存在或已被删除");
  // The grant is checked on the stored account set, not the one sent, so naming another set gives
  // no access.
  if (std::string refusal = CheckGrant(ctx, stored->l_ztbh, kGrantEdit); !refusal.empty()) {
    return Fail(refusal);
  }
  if (in.ztbh != stored->l_ztbh || in.sclb != stored->l_sclb) {
    return Fail("回购信息的账套和交易市场不能修改");
  }
  // A contract with only its MR flow counts 0 + 0 and is free; one later flow or one interest row
  // makes the sum 1 and fixes the terms.
  const bool locked =
      ctx.db
          .QueryInt(
              "SELECT (SELECT COUNT(*) FROM repo_flows WHERE l_bh = ? AND vc_type <> 'MR') "
              "+ (SELECT COUNT(*) FROM repo_interest WHERE l_bh = ?)",
              {in.l_bh, in.l_bh})
          .value_or(0) > 0;
  // Before the next lock, because this can put back the stored contract number, and that is the
  // one to lock and check.
  if (locked) KeepLockedTerms(ctx.db, in);
  LockContractNumber(ctx.db, in.ztbh, in.xmbh);
  if (std::string problem = CheckTerms(ctx.db, in, locked); !problem.empty()) return Fail(problem);

  ctx.db.Exec(
      "UPDATE repo_contracts SET l_ywlb = ?, vc_mxkm = ?, vc_cjbh = ?, vc_xmbh = ?, d_sdate = ?, "
      "d_edate = ?, d_tqghr = ?, vc_xwdm = ?, vc_qsbh = ?, vc_gddm = ?, l_jxff = ?, l_sfjrjg = ?, "
      "vc_llr = ?, d_modified = CURRENT_TIMESTAMP WHERE l_bh = ?",
      {in.ywlb, in.mxkm, in.cjbh, in.xmbh, in.sdate, Optional(in.edate), Optional(in.tqghr),
       in.xwdm, in.qsbh, in.gddm, Optional(in.jxff), Optional(in.sfjrjg), ctx.user, in.l_bh});
  WriteInitialTrade(ctx, in);
  return Ok({}, StatusOf(in.l_bh));
}

}  // namespace

// Books a contract again from its audit rows. Returns empty text on success; on a refusal nothing
// has been written here, as the checks precede the first insert.
std::string RebookContract(Context& ctx, const AuditRow& contract, const AuditRow& initial_trade,
                           bool with_segments, const std::function<void()>& side_tables) {
  auto text = [](const AuditRow& row, const char* name) {
    const auto found = row.find(name);
    return found == row.end() || !found->second ? std::string() : *found->second;
  };
  auto optional_text = [&](const AuditRow& row, const char* name) {
    const std::string value = text(row, name);
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
  };
  // Empty or null becomes 0. The text must be a whole number, amounts included, in hundredths:
  // std::stoll throws when it finds no digits.
  auto number = [&](const AuditRow& row, const char* name) {
    const std::string value = text(row, name);
    return value.empty() ? 0LL : std::stoll(value);
  };
  // Kept apart from `number` so that a stored NULL comes back as NULL and not as 0.
  auto optional_number = [&](const AuditRow& row, const char* name) {
    const std::string value = text(row, name);
    return value.empty() ? std::nullopt : std::optional<long long>(std::stoll(value));
  };
  ContractInput in;
  in.l_bh = number(contract, "l_bh");
  in.ztbh = number(contract, "l_ztbh");
  in.sclb = number(contract, "l_sclb");
  in.ywlb = number(contract, "l_ywlb");
  in.mxkm = text(contract, "vc_mxkm");
  in.cjbh = text(contract, "vc_cjbh");
  in.xmbh = text(contract, "vc_xmbh");
  in.sdate = text(contract, "d_sdate");
  in.edate = optional_text(contract, "d_edate");
  in.tqghr = optional_text(contract, "d_tqghr");
  in.xwdm = text(contract, "vc_xwdm");
  in.qsbh = text(contract, "vc_qsbh");
  in.gddm = text(contract, "vc_gddm");
  in.jxff = optional_number(contract, "l_jxff");
  in.sfjrjg = optional_number(contract, "l_sfjrjg");
  in.csje = number(initial_trade, "en_bjbd");
  in.fy = number(initial_trade, "en_fy");
  in.yj = number(initial_trade, "en_yj");
  in.zlx = number(initial_trade, "en_lxbd");
  in.bfzh = text(initial_trade, "vc_bfzh");
  if (in.l_bh <= 0 || in.sdate.empty()) return "回购信息不完整，不能恢复";
  // Another contract may have been booked under the key meanwhile.
  if (FindContract(ctx.db, in.l_bh)) {
    return "合同序号" + std::to_string(in.l_bh) + "的回购信息已存在";
  }
  // ReadInput is not on this path, so its amount limits are repeated.
  if (in.csje == 0) return "请输入『初始交易金额』";
  for (long long amount : {in.csje, in.fy, in.yj, in.zlx}) {
    if (amount > kMaxAmount) return "金额不能超过999999999999.99";
  }
  // with_segments tells CheckTerms that side_tables will book the segments, which cannot exist
  // yet.
  if (std::string problem = CheckTerms(ctx.db, in, false, with_segments); !problem.empty()) {
    return problem;
  }
  InsertContract(ctx, in);
  // The side tables refer to the contract, so they follow it.
  side_tables();
  // The initial trade under its own number, so that its history goes on where it left off.
  const bool fee_rule = AccountParam(ctx.db, in.ztbh, kParamFeeRule, "0") == "1";
  // WriteInitialTrade cannot be used, as it does not set l_lsbh. The trade amount is worked out
  // from the fee rule now in force, not taken from the audit row.
  ctx.db.Exec(
      "INSERT INTO repo_flows (l_lsbh, l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_lxbd, en_fy, "
      "en_yj, en_cjje, vc_bfzh, l_jxsfhbfy, l_clbz, vc_llr) "
      "VALUES (?, ?, ?, 'MR', ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)",
      {number(initial_trade, "l_lsbh"), in.l_bh, in.ztbh, in.sdate, in.csje, in.zlx, in.fy, in.yj,
       TradeAmount(fee_rule, in.ywlb, in.csje, in.fy, in.yj), in.bfzh, fee_rule ? 1LL : 0LL,
       ctx.user});
  return {};
}

// RebookContract is not registered: it is called directly with its rows and callback.
void RegisterContractSaveHandlers(Registry& registry) {
  registry.Add("ADD_ZQZYHG_Hgxx", Access::kWriteRows, AddContract);
  registry.Add("Edit_ZQZYHG_Hgxx", Access::kWriteRows, EditContract);
}

}  // namespace kx::server
