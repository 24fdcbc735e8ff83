// Lookups of the contract editor: contract numbers, business days, fund accounts, seats,
// shareholder codes, brokers, subject codes and the bonds that can be pledged.
#include "server/calendar.h"
#include "server/handler_util.h"
#include "server/repo_rules.h"

namespace kx::server {

namespace {

// Market and account set of the editor's lookups; both must be given.
bool ReadMarketAndAccountSet(Params& p, Context& ctx, long long& sclb, long long& ztbh) {
  sclb = p.Int("sclb", "交易市场");
  ztbh = p.Int("ztbh", "账套");
  if (p.ok() && sclb != 1 && sclb != 2) p.Refuse("交易市场不正确：" + Echo(p.Text("sclb")));
  if (p.ok()) p.Refuse(CheckCanSee(ctx, ztbh));
  return p.ok();
}

// Releases the numbers reserved more than a day ago that never became a contract (an editor
// closed by a crash or a kill never says it gave up), with the rates and segments recorded
// under them. Each reservation is locked before its rows go, so a writer still recording
// under it finishes first and nothing it wrote stays behind without its number.
void ReleaseStaleReservations(Db& db) {
  const std::string stale =
      std::string("SELECT r.l_bh FROM contract_reservations r WHERE r.d_reserved < ") +
      db.dialect().DayAgo() +
      " AND NOT EXISTS (SELECT 1 FROM repo_contracts c WHERE c.l_bh = r.l_bh) ORDER BY r.l_bh";
  std::vector<long long> numbers;
  db.ForEach(stale, {}, {ColumnKind::kInt},
             [&](const DbRow& row) { numbers.push_back(row.Int(0)); });
  for (long long l_bh : numbers) {
    // Saved or given up meanwhile: nothing to release.
    if (!db.LockReservation(l_bh) || FindContract(db, l_bh)) continue;
    for (const char* table : {"repo_rates", "repo_segments", "contract_reservations"}) {
      db.Exec(std::string("DELETE FROM ") + table + " WHERE l_bh = ?", {l_bh});
    }
  }
}

// Reserves a fresh contract number. The counter row is updated first, so its row lock keeps
// every other reservation waiting until this call commits: no two sessions can get the same
// number, and other writers need not wait. Stale reservations are released under that lock
// too, so two reservations never release the same ones at once.
Answer ReserveContractNumber(Context& ctx) {
  if (!ctx.Rights().AnyGrants(kGrantEdit)) return Fail("您没有新建回购信息的权限");
  long long id = 0;
  for (bool first = true;; first = false) {
    ctx.db.Exec("UPDATE key_counters SET l_next = l_next + 1 WHERE vc_name = 'repo_contract'");
    if (first) ReleaseStaleReservations(ctx.db);
    id = ctx.db.QueryInt("SELECT l_next - 1 FROM key_counters WHERE vc_name = 'repo_contract'")
             .value_or(0);
    if (id <= 0) return Fail("合同序号计数器缺失，请检查数据库");
    // Numbers written by other means (an import, a restore) are skipped, never reused.
    const long long taken = ctx.db
                                .QueryInt(
                                    "SELECT (SELECT COUNT(*) FROM repo_contracts WHERE l_bh = ?) + "
                                    "(SELECT COUNT(*) FROM contract_reservations WHERE l_bh = ?)",
                                    {id, id})
                                .value_or(0);
    if (taken == 0) break;
  }
  ctx.db.Exec("INSERT INTO contract_reservations (l_bh, vc_user) VALUES (?, ?)", {id, ctx.user});
  return Ok(ValuesRowset({{"l_id", OutKind::kInt}}, {{SqlValue(id)}}));
}

// How many records besides its initial trade hang on a contract (flows and accrued interest);
// the editor locks the contract's terms while there are any.
Answer OtherRecordCount(Context& ctx) {
  Params p(ctx.params);
  const long long l_bh = p.Int("ITEMID", "合同序号");
  if (!p.ok()) return Fail(p.error());
  const auto contract = FindContract(ctx.db, l_bh);
  if (!contract) return Fail("回购信息不存在或已被删除");
  if (std::string refusal = CheckCanSee(ctx, contract->l_ztbh); !refusal.empty()) {
    return Fail(refusal);
  }
  const long long count =
      ctx.db
          .QueryInt(
              "SELECT (SELECT COUNT(*) FROM repo_flows WHERE l_bh = ? AND vc_type <> 'MR') "
              "+ (SELECT COUNT(*) FROM repo_interest WHERE l_bh = ?)",
              {l_bh, l_bh})
          .value_or(0);
  return Ok(ValuesRowset({{"CN", OutKind::kInt}}, {{SqlValue(count)}}));
}

// The status is the answer: 1 for a business day, 0 otherwise; a day the calendar does not
// hold is refused with a text naming the last day known, so the editors warn instead of taking
// it for a holiday.
Answer CheckBusinessDay(Context& ctx) {
  Params p(ctx.params);
  const long long kind = p.OptionalInt("jyrlx", "交易日类型").value_or(1);
  const std::string day = p.Date("ywrq", "业务日期");
  if (!p.ok()) return Fail(p.error());
  const DayStatus status = DayStatusOf(ctx.db, day, kind);
  if (!status.unknown.empty()) return Fail(status.unknown);
  return Ok({}, status.business_day ? 1 : 0);
}

Answer FundAccounts(Context& ctx) {
  Params p(ctx.params);
  const long long ztbh = p.Int("ztbh", "账套");
  if (p.ok()) p.Refuse(CheckCanSee(ctx, ztbh));
  if (!p.ok()) return Fail(p.error());
  return Ok(QueryRowset(ctx.db,
                        "SELECT vc_zh, vc_mc FROM fund_accounts WHERE l_ztbh = ? ORDER BY vc_zh",
                        {ztbh}, {{"vc_zh", OutKind::kText}, {"vc_mc", OutKind::kText}}));
}

// Seats (flag 1) or shareholder codes (flag 0) of an account set in a market.
Answer SeatsOrHolders(Context& ctx) {
  Params p(ctx.params);
  long long sclb = 0, ztbh = 0;
  ReadMarketAndAccountSet(p, ctx, sclb, ztbh);
  const long long flag = p.Int("flag", "类别");
  if (p.ok() && flag != 0 && flag != 1) p.Refuse("类别不正确：" + Echo(p.Text("flag")));
  if (!p.ok()) return Fail(p.error());
  return Ok(QueryRowset(ctx.db,
                        "SELECT vc_code FROM trading_codes WHERE l_ztbh = ? AND l_sclb = ? AND "
                        "l_flag = ? ORDER BY vc_code",
                        {ztbh, sclb, flag}, {{"vc_code", OutKind::kText}}));
}

Answer SubjectCode(Context& ctx) {
  Params p(ctx.params);
  long long sclb = 0, ztbh = 0;
  ReadMarketAndAccountSet(p, ctx, sclb, ztbh);
  const long long ywlb = p.Int("ywlb", "回购方向");
  if (!p.ok()) return Fail(p.error());
  return Ok(QueryRowset(ctx.db,
                        "SELECT vc_kmbh FROM subject_codes WHERE l_ztbh = ? AND l_sclb = ? AND "
                        "l_ywlb = ?",
                        {ztbh, sclb, ywlb}, {{"KMBH", OutKind::kText}}));
}

// Brokers bound to the chosen seat; without a seat, those bound to any seat of the market.
Answer Brokers(Context& ctx) {
  Params p(ctx.params);
  long long sclb = 0, ztbh = 0;
  ReadMarketAndAccountSet(p, ctx, sclb, ztbh);
  if (!p.ok()) return Fail(p.error());
  const std::string seat = p.Text("vc_bind_seat");
  return Ok(QueryRowset(ctx.db,
                        "SELECT b.vc_qsbh, b.vc_mc FROM brokers b WHERE b.vc_qsbh IN ("
                        "SELECT s.vc_qsbh FROM broker_seats s WHERE s.l_ztbh = ? AND "
                        "s.l_sclb = ? AND (? = '' OR s.vc_xwdm = ?)) ORDER BY b.vc_qsbh",
                        {ztbh, sclb, seat, seat},
                        {{"vc_qsbh", OutKind::kText}, {"vc_mc", OutKind::kText}}));
}

// The bonds of one market that can be pledged.
Answer PledgeableBonds(Context& ctx) {
  Params p(ctx.params);
  const long long sclb = p.Int("sc", "交易市场");
  if (p.ok() && sclb != 1 && sclb != 2) p.Refuse("交易市场不正确：" + Echo(p.Text("sc")));
  if (!p.ok()) return Fail(p.error());
  return Ok(QueryRowset(ctx.db,
                        "SELECT l_zqnm, vc_isin, vc_zqdm, vc_zqmc, vc_scbm, l_sclb FROM securities "
                        "WHERE l_sclb = ? AND vc_zqlb IN (SELECT vc_zqlb FROM security_kinds WHERE "
                        "l_pledge = 1) ORDER BY vc_zqdm",
                        {sclb},
                        {{"l_zqnm", OutKind::kInt},
                         {"vc_isin", OutKind::kText},
                         {"vc_zqdm", OutKind::kText},
                         {"vc_zqmc", OutKind::kText},
                         {"vc_scbm", OutKind::kText},
                         {"l_sclb", OutKind::kInt}}));
}

}  // namespace

void RegisterLookupHandlers(Registry& registry) {
  registry.Add("GetZqzyhg_ID", Access::kWriteRows, ReserveContractNumber);
  registry.Add("kxTradeMng_VIVIVOD_GetOtherRecordCount", Access::kRead, OtherRecordCount);
  registry.Add("TradeMngPlus_Check_JYR", Access::kRead, CheckBusinessDay);
  registry.Add("kxTradeMng_VIVIVOD_GetAccountCode_List", Access::kRead, FundAccounts);
  registry.Add("Get_GDXWlist", Access::kRead, SeatsOrHolders);
  registry.Add("GetZqzyhg_Kmbh", Access::kRead, SubjectCode);
  registry.Add("Qsbh_List2", Access::kRead, Brokers);
  registry.Add("Stock_List_Zqzy2", Access::kRead, PledgeableBonds);
}

}  // namespace kx::server
