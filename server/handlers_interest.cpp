// The accrued-interest methods: the list, one record, create, edit and delete, and the contract
// direction lookup of the interest editor.
#include "server/calendar.h"
#include "server/handlers_flows.h"
#include "server/repo_rules.h"
#include "server/write_locks.h"

namespace kx::server {

namespace {

const char* const kRecordMissing = "该回购利息记录不存在或已被删除，请刷新后再试";
const char* const kContractMissing = "合同序号不存在或不正确，请先维护回购信息";

// Flag "0": the records of the business date. Otherwise, as the flow list's advanced query:
// every record of the contracts whose initial trade date (rqflag 0) or buy-back date (1) lies
// in the range, which is what the navigation window's advanced query asks of all its lists.
Answer ListInterest(Context& ctx) {
  Params p(ctx.params);
  std::string where = " WHERE 1 = 1";
  SqlParams params;
  if (std::string e = AppendListFilter(ctx, p, where, params); !e.empty()) return Fail(e);
  if (p.Text("QueryFlag") == "0") {
    const std::string day = p.Date("d_date", "业务日期");
    if (!p.ok()) return Fail(p.error());
    where += " AND i.d_date = ?";
    params.push_back(day);
  } else {
    if (std::string e = AppendContractDateRange(p, where, params); !e.empty()) return Fail(e);
  }
  return Ok(QueryRowset(ctx.db,
                        "SELECT i.l_bh, i.l_ztbh, c.vc_xmbh, i.d_date, i.en_lx, c.l_ywlb, "
                        "i.l_clbz FROM repo_interest i JOIN repo_contracts c ON c.l_bh = i.l_bh" +
                            where + " ORDER BY i.d_date, i.l_ztbh, c.vc_xmbh, i.l_bh",
                        params,
                        {{"L_BH", OutKind::kInt},
                         {"L_ZTBH", OutKind::kInt},
                         {"vc_xmbh", OutKind::kText},
                         {"d_date", OutKind::kDate},
                         {"en_lx", OutKind::kAmount},
                         {"L_YWLB", OutKind::kInt},
                         {"L_CLBZ", OutKind::kInt}}));
}

// The largest accrued interest the editor accepts, 9999999999.99, in hundredths.
constexpr long long kMaxInterest = 999'999'999'999LL;

// The account set of a stored record, or nullopt.
std::optional<long long> RecordAccountSet(Db& db, long long l_bh, const std::string& day) {
  return db.QueryInt("SELECT l_ztbh FROM repo_interest WHERE l_bh = ? AND d_date = ?", {l_bh, day});
}

// Reads the key of a stored record (contract and day, under the given attribute names) and
// checks that it exists and that the session user holds `grant` on its account set (0: may see
// it). Returns "" or the refusal.
std::string FindRecord(Context& ctx, Params& p, const char* bh_name, const char* day_name,
                       long long grant, long long& bh, std::string& day) {
  bh = p.Int(bh_name, "合同序号");
  day = p.Date(day_name, "日期");
  if (!p.ok()) return p.error();
  // A change (any grant) locks the contract before it looks, so the record it found stays as it
  // was until the change is done; a record has no contract only when it does not exist.
  if (grant != 0 && !LockSavedContract(ctx.db, bh)) return kRecordMissing;
  const auto ztbh = RecordAccountSet(ctx.db, bh, day);
  if (!ztbh) return kRecordMissing;
  return grant == 0 ? CheckCanSee(ctx, *ztbh) : CheckGrant(ctx, *ztbh, grant);
}

Answer DeleteInterest(Context& ctx) {
  Params p(ctx.params);
  long long bh = 0;
  std::string day;
  if (std::string e = FindRecord(ctx, p, "id", "rq", kGrantDelete, bh, day); !e.empty()) {
    return Fail(e);
  }
  ctx.db.Exec("DELETE FROM repo_interest WHERE l_bh = ? AND d_date = ?", {bh, day});
  return Ok();
}

Answer InterestItem(Context& ctx) {
  Params p(ctx.params);
  long long bh = 0;
  std::string day;
  if (std::string e = FindRecord(ctx, p, "l_bh", "d_date", 0, bh, day); !e.empty()) {
    return Fail(e);
  }
  return Ok(QueryRowset(ctx.db,
                        "SELECT i.l_ztbh, i.l_bh, i.d_date, i.en_lx, c.l_ywlb FROM repo_interest i "
                        "JOIN repo_contracts c ON c.l_bh = i.l_bh "
                        "WHERE i.l_bh = ? AND i.d_date = ?",
                        {bh, day},
                        {{"l_ztbh", OutKind::kInt},
                         {"l_bh", OutKind::kInt},
                         {"d_date", OutKind::kDate},
                         {"en_lx", OutKind::kAmount},
                         {"l_ywlb", OutKind::kInt}}));
}

// The amount of a save document, within the editor's maximum.
long long ReadInterestAmount(Params& p) {
  const long long amount = p.Amount("en_lx", "应计利息");
  if (amount > kMaxInterest) p.Refuse("『应计利息』不能超过9999999999.99");
  return amount;
}

// The direction sent by the editor must be the contract's (it shows it read-only).
std::string CheckDirection(Params& p, const RepoContract& contract) {
  const std::optional<long long> ywlb = p.OptionalInt("ywlb", "业务类别");
  if (!p.ok()) return p.error();
  if (ywlb && *ywlb != contract.l_ywlb) return "业务类别与合同的回购方向不一致";
  return {};
}

Answer InsertInterest(Context& ctx) {
  Params p(ctx.params);
  const long long bh = p.Int("l_bh", "合同序号");
  const long long ztbh = p.Int("l_ztbh", "账套");
  const std::string day = p.Date("d_date", "日期");
  const long long amount = ReadInterestAmount(p);
  if (!p.ok()) return Fail(p.error());
  if (std::string e = CheckGrant(ctx, ztbh, kGrantEdit); !e.empty()) return Fail(e);
  // Locked before the free day is checked: two records of one day sent at once take turns.
  LockAccountSet(ctx.db, ztbh, false);
  if (!ctx.db.LockContract(bh)) return Fail(kContractMissing);
  const auto contract = LoadRepoContract(ctx.db, bh);
  if (!contract || contract->l_ztbh != ztbh) return Fail(kContractMissing);
  if (std::string e = CheckDirection(p, *contract); !e.empty()) return Fail(e);
  // Interest accrues only while the repo runs.
  if (day < contract->d_sdate) return Fail("日期不能早于合同的初始交易日" + contract->d_sdate);
  if (!contract->EndDate().empty() && day > contract->EndDate()) {
    return Fail("日期不能晚于合同的购回日" + contract->EndDate());
  }
  // A day the calendar does not hold yet may turn out to be a holiday, whose interest the
  // accrual puts on the business day before it: the record would count it twice.
  if (const DayStatus status = DayStatusOf(ctx.db, day); !status.unknown.empty()) {
    return Fail(status.unknown);
  }
  if (RecordAccountSet(ctx.db, bh, day)) {
    return Fail("该合同在" + day + "已有回购利息记录，请修改该记录");
  }
  ctx.db.Exec(
      "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, l_clbz, vc_llr) "
      "VALUES (?, ?, ?, ?, 1, ?)",
      {bh, day, ztbh, amount, ctx.user});
  return Ok();
}

Answer EditInterest(Context& ctx) {
  Params p(ctx.params);
  const long long amount = ReadInterestAmount(p);
  long long bh = 0;
  std::string day;
  if (std::string e = FindRecord(ctx, p, "l_bh", "d_date", kGrantEdit, bh, day); !e.empty()) {
    return Fail(e);
  }
  const auto contract = LoadRepoContract(ctx.db, bh);
  if (!contract) return Fail(kContractMissing);
  if (std::string e = CheckDirection(p, *contract); !e.empty()) return Fail(e);
  // A record changed by hand is the user's from now on: the day-end accrual replaces only its
  // own records, so a corrected generated amount survives the next run.
  ctx.db.Exec(
      "UPDATE repo_interest SET en_lx = ?, l_clbz = 1, vc_llr = ?, "
      "d_modified = CURRENT_TIMESTAMP WHERE l_bh = ? AND d_date = ?",
      {amount, ctx.user, bh, day});
  return Ok();
}

Answer ContractDirection(Context& ctx) {
  Params p(ctx.params);
  const long long bh = p.Int("XMXXBH", "合同序号");
  if (!p.ok()) return Fail(p.error());
  const auto contract = LoadRepoContract(ctx.db, bh);
  if (!contract) return Fail(kContractMissing);
  if (std::string e = CheckCanSee(ctx, contract->l_ztbh); !e.empty()) return Fail(e);
  return Ok(ValuesRowset({{"l_ywlb", OutKind::kInt}}, {{SqlValue(contract->l_ywlb)}}));
}

}  // namespace

void RegisterInterestHandlers(Registry& registry) {
  registry.Add("GetZqzyhglx_List", Access::kRead, ListInterest);
  registry.Add("GetGpzyhg_Delhglx", Access::kWriteRows, DeleteInterest);
  registry.Add("GetZqzyhglx_Item", Access::kRead, InterestItem);
  registry.Add("GetZqzyhglx_Insert", Access::kWriteRows, InsertInterest);
  registry.Add("GetZqzyhglx_Edit", Access::kWriteRows, EditInterest);
  registry.Add("GetGpzyhglx_GetXMXX", Access::kRead, ContractDirection);
}

}  // namespace kx::server
