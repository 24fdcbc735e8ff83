// The side tables of a contract that save at once: segmented total interest and repo rates.
// Both may be recorded under a number that is only reserved, while its new contract is being
// entered; only the user who reserved the number reaches them then.
#include "server/handler_util.h"
#include "server/repo_rules.h"
#include "server/write_locks.h"

namespace kx::server {

namespace {

constexpr long long kMaxRate = 999'999'900LL;  // 999.9999 percent at the rate scale

struct Owner {
  bool known = false;  // a saved contract, or a number this user reserved
  bool saved = false;
  long long ztbh = 0;  // account set of a saved contract
};

// Who may reach the side tables of a number. Reads of an unknown number see nothing; changes
// need the edit right on a saved contract's account set, or the reservation. A change first
// locks what stands for the contract (write_locks.h), so two changes of one number take turns
// and what this call checks stays as it found it.
std::string CheckOwner(Context& ctx, long long l_bh, bool write, Owner& owner) {
  std::optional<ContractRef> contract;
  if (write) {
    const NumberLock locked = LockNumber(ctx.db, l_bh);
    if (locked.state == LockedNumber::kNone) {
      owner = {};
      return "回购信息不存在或已被删除";
    }
    contract = locked.contract;
  } else {
    contract = FindContract(ctx.db, l_bh);
  }
  if (contract) {
    owner = {true, true, contract->l_ztbh};
    return write ? CheckGrant(ctx, contract->l_ztbh, kGrantEdit)
                 : CheckCanSee(ctx, contract->l_ztbh);
  }
  const auto reserver = ReservedBy(ctx.db, l_bh);
  owner = {reserver.has_value(), false, 0};
  if (reserver && *reserver != ctx.user) return "该合同序号正由其他用户新建，不能维护";
  if (write && !owner.known) return "回购信息不存在或已被删除";
  return {};
}

// ---- segmented total interest ----

const std::vector<OutColumn>& SegmentColumns() {
  static const std::vector<OutColumn> columns = {{"d_sdate", OutKind::kDate},
                                                 {"d_edate", OutKind::kDate},
                                                 {"en_zlx", OutKind::kAmount},
                                                 {"l_bh", OutKind::kInt}};
  return columns;
}

Answer ListSegments(Context& ctx) {
  Params p(ctx.params);
  const long long l_bh = p.Int("l_bh", "合同序号");
  if (!p.ok()) return Fail(p.error());
  Owner owner;
  if (std::string refusal = CheckOwner(ctx, l_bh, false, owner); !refusal.empty()) {
    return Fail(refusal);
  }
  return Ok(QueryRowset(ctx.db,
                        "SELECT d_sdate, d_edate, en_zlx, l_bh FROM repo_segments WHERE l_bh = ? "
                        "ORDER BY d_sdate, d_edate",
                        {l_bh}, SegmentColumns()));
}

struct SegmentKey {
  long long l_bh = 0;
  std::string from, to;
};

SegmentKey ReadSegmentKey(Params& p) {
  SegmentKey key;
  key.l_bh = p.Int("l_bh", "合同序号");
  key.from = p.Date("sdate", "开始日期");
  key.to = p.Date("edate", "结束日期");
  return key;
}

bool SegmentExists(Db& db, const SegmentKey& key) {
  return db.QueryInt(
               "SELECT COUNT(*) FROM repo_segments WHERE l_bh = ? AND d_sdate = ? AND "
               "d_edate = ?",
               {key.l_bh, key.from, key.to})
             .value_or(0) > 0;
}

Answer SegmentItem(Context& ctx) {
  Params p(ctx.params);
  const SegmentKey key = ReadSegmentKey(p);
  if (!p.ok()) return Fail(p.error());
  Owner owner;
  if (std::string refusal = CheckOwner(ctx, key.l_bh, false, owner); !refusal.empty()) {
    return Fail(refusal);
  }
  if (!SegmentExists(ctx.db, key)) return Fail("分段总利息不存在或已被删除");
  return Ok(QueryRowset(ctx.db,
                        "SELECT d_sdate, d_edate, en_zlx, l_bh FROM repo_segments WHERE l_bh = ? "
                        "AND d_sdate = ? AND d_edate = ?",
                        {key.l_bh, key.from, key.to}, SegmentColumns()));
}

Answer SaveSegment(Context& ctx, bool add) {
  Params p(ctx.params);
  const SegmentKey key = ReadSegmentKey(p);
  const long long total = p.Amount("en_zlx", "总利息", kAmountScale, true);
  if (!p.ok()) return Fail(p.error());
  if (key.to < key.from) return Fail("结束日期不能小于开始日期");
  if (total <= 0) return Fail("请输入回购分段总利息");
  Owner owner;
  if (std::string refusal = CheckOwner(ctx, key.l_bh, true, owner); !refusal.empty()) {
    return Fail(refusal);
  }
  if (add) {
    // Overlapping periods would amortise the same days twice.
    auto overlap = ctx.db.Query(
        "SELECT d_sdate, d_edate FROM repo_segments WHERE l_bh = ? AND d_sdate <= ? AND "
        "d_edate >= ? ORDER BY d_sdate",
        {key.l_bh, key.to, key.from}, {ColumnKind::kDate, ColumnKind::kDate});
    if (!overlap.empty()) {
      return Fail("分段期间与已有的分段" + overlap[0].Text(0) + "至" + overlap[0].Text(1) + "重叠");
    }
    ctx.db.Exec(
        "INSERT INTO repo_segments (l_bh, d_sdate, d_edate, en_zlx, vc_llr) "
        "VALUES (?, ?, ?, ?, ?)",
        {key.l_bh, key.from, key.to, total, ctx.user});
    return Ok();
  }
  if (ctx.db.Exec("UPDATE repo_segments SET en_zlx = ?, vc_llr = ?, d_modified = "
                  "CURRENT_TIMESTAMP WHERE l_bh = ? AND d_sdate = ? AND d_edate = ?",
                  {total, ctx.user, key.l_bh, key.from, key.to}) == 0) {
    return Fail("分段总利息不存在或已被删除");
  }
  return Ok();
}

Answer AddSegment(Context& ctx) {
  return SaveSegment(ctx, true);
}
Answer EditSegment(Context& ctx) {
  return SaveSegment(ctx, false);
}

Answer DeleteSegment(Context& ctx) {
  Params p(ctx.params);
  const SegmentKey key = ReadSegmentKey(p);
  if (!p.ok()) return Fail(p.error());
  Owner owner;
  if (std::string refusal = CheckOwner(ctx, key.l_bh, true, owner); !refusal.empty()) {
    return Fail(refusal);
  }
  if (ctx.db.Exec("DELETE FROM repo_segments WHERE l_bh = ? AND d_sdate = ? AND d_edate = ?",
                  {key.l_bh, key.from, key.to}) == 0) {
    return Fail("分段总利息不存在或已被删除");
  }
  return Ok();
}

// The number of a request that drops every row of a side table (a new contract abandoned in
// its editor). False with `answer` set when the caller may not, or when nothing was ever
// recorded under the number, which is nothing to do.
bool NumberToDrop(Context& ctx, const char* name, long long& l_bh, Owner& owner, Answer& answer) {
  Params p(ctx.params);
  l_bh = p.Int(name, "合同序号");
  if (!p.ok()) {
    answer = Fail(p.error());
    return false;
  }
  const std::string refusal = CheckOwner(ctx, l_bh, true, owner);
  answer = owner.known && !refusal.empty() ? Fail(refusal) : Ok();
  return owner.known && refusal.empty();
}

Answer DeleteAllSegments(Context& ctx) {
  long long l_bh = 0;
  Owner owner;
  Answer answer;
  if (!NumberToDrop(ctx, "ItemID", l_bh, owner, answer)) return answer;
  ctx.db.Exec("DELETE FROM repo_segments WHERE l_bh = ?", {l_bh});
  return Ok();
}

// ---- repo rates ----

Answer ListRates(Context& ctx) {
  Params p(ctx.params);
  const long long l_bh = p.Int("l_bh", "合同序号");
  if (!p.ok()) return Fail(p.error());
  Owner owner;
  if (std::string refusal = CheckOwner(ctx, l_bh, false, owner); !refusal.empty()) {
    return Fail(refusal);
  }
  return Ok(QueryRowset(ctx.db,
                        "SELECT " + ctx.db.dialect().CompactDate("d_date") +
                            ", d_date, en_ll, l_jxnts, l_bh, l_ztbh FROM repo_rates "
                            "WHERE l_bh = ? ORDER BY d_date",
                        {l_bh},
                        {{"VC_DATE", OutKind::kText},
                         {"D_DATE", OutKind::kDate},
                         {"EN_LL", OutKind::kRate},
                         {"L_JXNTS", OutKind::kInt},
                         {"L_BH", OutKind::kInt},
                         {"L_ZTBH", OutKind::kInt}}));
}

Answer RateItem(Context& ctx) {
  Params p(ctx.params);
  const long long l_bh = p.Int("l_bh", "合同序号");
  const std::string day = p.Date("d_date", "调整日期");
  if (!p.ok()) return Fail(p.error());
  Owner owner;
  if (std::string refusal = CheckOwner(ctx, l_bh, false, owner); !refusal.empty()) {
    return Fail(refusal);
  }
  std::string rows = QueryRowset(
      ctx.db, "SELECT d_date, en_ll, l_ztbh, l_jxnts FROM repo_rates WHERE l_bh = ? AND d_date = ?",
      {l_bh, day},
      {{"d_date", OutKind::kDate},
       {"EN_LL", OutKind::kRate},
       {"l_ztbh", OutKind::kInt},
       {"L_JXNTS", OutKind::kInt}});
  if (ctx.db.QueryInt("SELECT COUNT(*) FROM repo_rates WHERE l_bh = ? AND d_date = ?", {l_bh, day})
          .value_or(0) == 0) {
    return Fail("该日期的利率不存在或已被删除");
  }
  return Ok(std::move(rows));
}

Answer SaveRate(Context& ctx, bool add) {
  Params p(ctx.params);
  const long long l_bh = p.Int("l_bh", "合同序号");
  const std::string day = p.Date("d_date", "调整日期");
  const long long ztbh = p.Int("l_ztbh", "账套");
  const long long rate = p.Amount("en_ll", "利率(%)", kRateScale, true);
  const long long days = p.Amount("en_njxts", "年计息天数", 0, true);
  if (!p.ok()) return Fail(p.error());
  if (rate <= 0) return Fail("请输入回购利率");
  if (rate > kMaxRate) return Fail("回购利率不能超过999.9999");
  if (days <= 0) return Fail("请输入年计息天数");
  if (days > 999) return Fail("年计息天数不能超过999");
  Owner owner;
  if (std::string refusal = CheckOwner(ctx, l_bh, true, owner); !refusal.empty()) {
    return Fail(refusal);
  }
  if (owner.saved && owner.ztbh != ztbh) return Fail("账套与回购信息的账套不一致");
  if (!owner.saved) {
    if (std::string refusal = CheckGrant(ctx, ztbh, kGrantEdit); !refusal.empty()) {
      return Fail(refusal);
    }
  }
  const bool exists =
      ctx.db.QueryInt("SELECT COUNT(*) FROM repo_rates WHERE l_bh = ? AND d_date = ?", {l_bh, day})
          .value_or(0) > 0;
  if (add) {
    // The editor recognises this exact text and tells the user the date already has a rate.
    if (exists) return Fail("-2");
    ctx.db.Exec(
        "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {l_bh, day, ztbh, rate, days, ctx.user});
    return Ok();
  }
  if (!exists) return Fail("该日期的利率不存在或已被删除");
  ctx.db.Exec(
      "UPDATE repo_rates SET en_ll = ?, l_jxnts = ?, vc_llr = ?, d_modified = "
      "CURRENT_TIMESTAMP WHERE l_bh = ? AND d_date = ?",
      {rate, days, ctx.user, l_bh, day});
  return Ok();
}

Answer AddRate(Context& ctx) {
  return SaveRate(ctx, true);
}
Answer EditRate(Context& ctx) {
  return SaveRate(ctx, false);
}

Answer DeleteRate(Context& ctx) {
  Params p(ctx.params);
  const long long l_bh = p.Int("l_bh", "合同序号");
  const std::string day = p.Date("d_date", "调整日期");
  if (!p.ok()) return Fail(p.error());
  Owner owner;
  if (std::string refusal = CheckOwner(ctx, l_bh, true, owner); !refusal.empty()) {
    return Fail(refusal);
  }
  if (ctx.db.Exec("DELETE FROM repo_rates WHERE l_bh = ? AND d_date = ?", {l_bh, day}) == 0) {
    return Fail("该日期的利率不存在或已被删除");
  }
  return Ok();
}

// Drops the rates of a number. For a number that was only reserved this is the editor's last
// word on an abandoned new contract, so the number is released with everything recorded under
// it, its segments included (which the editor leaves behind when a save had failed before).
Answer DeleteAllRates(Context& ctx) {
  long long l_bh = 0;
  Owner owner;
  Answer answer;
  if (!NumberToDrop(ctx, "l_bh", l_bh, owner, answer)) return answer;
  ctx.db.Exec("DELETE FROM repo_rates WHERE l_bh = ?", {l_bh});
  if (!owner.saved) {
    ctx.db.Exec("DELETE FROM repo_segments WHERE l_bh = ?", {l_bh});
    ctx.db.Exec("DELETE FROM contract_reservations WHERE l_bh = ?", {l_bh});
  }
  return Ok();
}

}  // namespace

void RegisterSideTableHandlers(Registry& registry) {
  registry.Add("VIVIVOD_FdzlxList", Access::kRead, ListSegments);
  registry.Add("VIVIVOD_FdzlxItem", Access::kRead, SegmentItem);
  registry.Add("VIVIVOD_FdzlxAdd", Access::kWriteRows, AddSegment);
  registry.Add("VIVIVOD_FdzlxEdit", Access::kWriteRows, EditSegment);
  registry.Add("VIVIVOD_FdzlxDel", Access::kWriteRows, DeleteSegment);
  registry.Add("Del_VIVIVOD_FdzlxList", Access::kWriteRows, DeleteAllSegments);
  registry.Add("GetZqzyhg_hgllList", Access::kRead, ListRates);
  registry.Add("GetZqzyhg_hgllItem", Access::kRead, RateItem);
  registry.Add("GetZqzyhg_hgllAdd", Access::kWriteRows, AddRate);
  registry.Add("GetZqzyhg_hgllEdit", Access::kWriteRows, EditRate);
  registry.Add("GetZqzyhg_hgllDel", Access::kWriteRows, DeleteRate);
  registry.Add("GetZqzyhg_Deletell", Access::kWriteRows, DeleteAllRates);
}

}  // namespace kx::server
