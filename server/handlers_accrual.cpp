// The day-end interest accrual ("VIVIVOD_AccrueInterest"): for one account set and a range of
// business days, one generated record (l_clbz 2) per contract and business day, computed from
// the contracts, flows, rates and segments the screens keep (accrual.h has the rules). The run
// replaces only its own generated records in the range: records entered by hand or made by a
// transfer keep their day. One call is one transaction, so a failure leaves nothing behind.
#include <algorithm>
#include <unordered_map>

#include "server/accrual.h"
#include "server/calendar.h"
#include "server/handlers_flows.h"
#include "server/repo_rules.h"
#include "server/values.h"
#include "server/write_locks.h"

namespace kx::server {

namespace {

constexpr long long kGenerated = 2;  // l_clbz of the records this run makes

// The contracts of the account set that may accrue anything in [from, to]: started by `to` and
// not ended before `from`. Used with the contracts aliased "c" and three parameters: the
// account set, `to` and `from`.
const char* const kAccruedContracts =
    "c.l_ztbh = ? AND c.d_sdate <= ? AND (COALESCE(c.d_tqghr, c.d_edate) IS NULL OR "
    "COALESCE(c.d_tqghr, c.d_edate) > ?)";

struct Contract {
  std::string xmbh;
  AccrualContract accrual;
};

struct Stored {
  long long day;
  long long amount;
  long long clbz;
};

struct Totals {
  long long contracts = 0, inserted = 0, updated = 0, unchanged = 0, deleted = 0, left = 0;
  long long amount = 0;  // of every generated record of the range after the run
  std::string notes;
  // Contracts with days that no rate covered, and every such run of days, one line a contract
  // ("合同HG003：2025-03-03至2025-03-10"): never cut, a scheduler lists them all.
  long long gap_contracts = 0;
  std::string gaps;
};

long long Day(const DbRow& row, std::size_t i) {
  return DayNumber(row.Text(i));
}

// Inserts generated records many rows per statement: a year of a large account set is
// millions of records, and one statement per row would be one round trip per row.
class RecordWriter {
 public:
  RecordWriter(Db& db, long long ztbh, const std::string& user)
      : db_(db), ztbh_(ztbh), user_(user) {}

  void Add(long long bh, long long day, long long amount) {
    pending_.push_back({bh, day, amount});
    if (pending_.size() == kBatch) Flush();
  }
  void Flush() {
    if (pending_.empty()) return;
    std::string sql =
        "INSERT INTO repo_interest (l_bh, d_date, l_ztbh, en_lx, l_clbz, vc_llr) "
        "VALUES ";
    SqlParams params;
    params.reserve(pending_.size() * 5);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      sql += i ? ", (?, ?, ?, ?, 2, ?)" : "(?, ?, ?, ?, 2, ?)";
      params.emplace_back(pending_[i].bh);
      params.emplace_back(DateOfDayNumber(pending_[i].day));
      params.emplace_back(ztbh_);
      params.emplace_back(pending_[i].amount);
      params.emplace_back(user_);
    }
    db_.Exec(sql, params);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kBatch = 200;
  struct Row {
    long long bh, day, amount;
  };
  Db& db_;
  long long ztbh_;
  const std::string& user_;
  std::vector<Row> pending_;
};

std::vector<long long> BusinessDays(Db& db) {
  std::vector<long long> days;
  db.ForEach("SELECT d_date FROM calendar_days WHERE l_jyrlx = 1 ORDER BY d_date", {},
             {ColumnKind::kDate}, [&](const DbRow& r) { days.push_back(Day(r, 0)); });
  return days;
}

// The contracts to accrue with everything their method needs, by contract key.
std::unordered_map<long long, Contract> LoadContracts(Db& db, long long ztbh,
                                                      const std::string& from,
                                                      const std::string& to, bool by_rates) {
  std::unordered_map<long long, Contract> out;
  const SqlParams keys = {ztbh, to, from};
  // The initial trade's total interest is what method 2 spreads; the rate table needs none.
  const char* const total = by_rates ? "0"
                                     : "(SELECT SUM(f.en_lxbd) FROM repo_flows f WHERE "
                                       "f.l_bh = c.l_bh AND f.vc_type = 'MR')";
  db.ForEach(std::string("SELECT c.l_bh, c.vc_xmbh, c.d_sdate, COALESCE(c.d_tqghr, c.d_edate), "
                         "c.l_jxff, ") +
                 total + " FROM repo_contracts c WHERE " + kAccruedContracts,
             keys,
             {ColumnKind::kInt, ColumnKind::kText, ColumnKind::kDate, ColumnKind::kDate,
              ColumnKind::kInt, ColumnKind::kInt},
             [&](const DbRow& r) {
               Contract& c = out[r.Int(0)];
               c.xmbh = r.Text(1);
               AccrualContract& a = c.accrual;
               a.start = Day(r, 2);
               if (!r.IsNull(3)) a.end = Day(r, 3);
               // Under method 2 a contract stored without amortisation "7" shows and keeps "6".
               a.method = by_rates        ? AccrualContract::Method::kRates
                          : r.Int(4) == 7 ? AccrualContract::Method::kSegments
                                          : AccrualContract::Method::kTotal;
               a.total = r.Int(5);
             });
  const std::string joined =
      std::string(" JOIN repo_contracts c ON c.l_bh = x.l_bh WHERE ") + kAccruedContracts;
  if (by_rates) {
    db.ForEach("SELECT x.l_bh, x.d_date, x.vc_type, x.en_bjbd FROM repo_flows x" + joined +
                   " AND x.vc_type IN ('MR', 'ZJ', 'HK') AND x.d_date <= ? ORDER BY x.d_date",
               {ztbh, to, from, to},
               {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kText, ColumnKind::kInt},
               [&](const DbRow& r) {
                 const long long amount = r.Text(2) == "HK" ? -r.Int(3) : r.Int(3);
                 out[r.Int(0)].accrual.changes.push_back({Day(r, 1), amount});
               });
    db.ForEach("SELECT x.l_bh, x.d_date, x.en_ll, x.l_jxnts FROM repo_rates x" + joined +
                   " ORDER BY x.d_date",
               keys, {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt},
               [&](const DbRow& r) {
                 out[r.Int(0)].accrual.rates.push_back({Day(r, 1), r.Int(2), r.Int(3)});
               });
  } else {
    db.ForEach("SELECT x.l_bh, x.d_sdate, x.d_edate, x.en_zlx FROM repo_segments x" + joined +
                   " ORDER BY x.d_sdate",
               keys, {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kInt},
               [&](const DbRow& r) {
                 out[r.Int(0)].accrual.segments.push_back({Day(r, 1), Day(r, 2), r.Int(3)});
               });
  }
  return out;
}

// One contract's interest records in the range, in day order. Read contract by contract, so that
// a long range of a large account set never holds all its records at once.
std::vector<Stored> LoadStored(Db& db, long long bh, const std::string& from,
                               const std::string& to) {
  std::vector<Stored> out;
  db.ForEach(
      "SELECT d_date, en_lx, l_clbz FROM repo_interest WHERE l_bh = ? AND d_date >= ? "
      "AND d_date <= ? ORDER BY d_date",
      {bh, from, to}, {ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt}, [&](const DbRow& r) {
        out.push_back({Day(r, 0), r.Int(1), r.Int(2)});
      });
  return out;
}

// Brings one contract's records of the range to `wanted`, touching only generated ones.
void Reconcile(Db& db, RecordWriter& writer, long long bh, const std::vector<AccruedDay>& wanted,
               const std::vector<Stored>& stored, const std::string& user, Totals& totals) {
  std::size_t s = 0;
  auto remove_generated_before = [&](long long day) {
    for (; s < stored.size() && stored[s].day < day; ++s) {
      if (stored[s].clbz != kGenerated) continue;
      db.Exec("DELETE FROM repo_interest WHERE l_bh = ? AND d_date = ?",
              {bh, DateOfDayNumber(stored[s].day)});
      ++totals.deleted;
    }
  };
  for (const AccruedDay& w : wanted) {
    remove_generated_before(w.day);
    if (s < stored.size() && stored[s].day == w.day) {
      const Stored& have = stored[s++];
      if (have.clbz != kGenerated) {
        ++totals.left;  // a record entered by hand or by a transfer keeps its day
        continue;
      }
      if (have.amount == w.amount) {
        ++totals.unchanged;
      } else {
        db.Exec(
            "UPDATE repo_interest SET en_lx = ?, vc_llr = ?, d_modified = CURRENT_TIMESTAMP "
            "WHERE l_bh = ? AND d_date = ?",
            {w.amount, user, bh, DateOfDayNumber(w.day)});
        ++totals.updated;
      }
    } else {
      writer.Add(bh, w.day, w.amount);
      ++totals.inserted;
    }
    totals.amount += w.amount;
  }
  remove_generated_before(AccrualContract::kOpenEnd);
}

void Note(Totals& totals, const std::string& text) {
  // The answer names the first problems; a long list would only hide them.
  constexpr std::size_t kMaxNotes = 2000;
  if (totals.notes.size() > kMaxNotes) return;
  totals.notes += (totals.notes.empty() ? "" : "；") + text;
  if (totals.notes.size() > kMaxNotes) totals.notes += "……";
}

Answer AccrueInterest(Context& ctx) {
  Params p(ctx.params);
  const long long ztbh = p.Int("ztbh", "账套");
  const std::string from = p.Date("sdate", "开始日期");
  const std::string to = p.Date("edate", "结束日期");
  if (!p.ok()) return Fail(p.error());
  if (to < from) return Fail("结束日期不能小于开始日期");
  if (std::string e = CheckGrant(ctx, ztbh, kGrantEdit); !e.empty()) return Fail(e);
  // The whole account set: every writer of one of its contracts holds it shared, so none of
  // them changes what the run reads (contracts, flows, rates, segments, interest records)
  // until it is done, while other account sets go on. Locking each contract instead would
  // leave out contracts saved while the run goes.
  LockAccountSet(ctx.db, ztbh, true);

  const std::vector<long long> days = BusinessDays(ctx.db);
  // The last business day of the range carries the days up to the next one, which the
  // calendar must know; and every day of the range must be one the calendar holds, or a
  // holiday it has not been told of would carry no interest.
  const auto range = KnownRange(ctx.db, kExchangeCalendar);
  if (days.empty() || days.back() <= DayNumber(to) || !range || range->last <= to) {
    return Fail("交易日历只维护到" + (range ? range->last : std::string("（无）")) + "，请先维护" +
                to + "以后的交易日");
  }
  if (from < range->first) return Fail(UnknownDayText(from, range));

  Totals totals;
  const std::string method = AccountParam(ctx.db, ztbh, kParamInterestMethod, "1");
  if (method == "1" || method == "2") {
    const bool by_rates = method == "1";
    const auto contracts = LoadContracts(ctx.db, ztbh, from, to, by_rates);
    // Generated records of the range that belong to no contract accruing in it any more (its
    // dates were changed) go first.
    totals.deleted += ctx.db.Exec(
        std::string("DELETE FROM repo_interest WHERE l_ztbh = ? AND l_clbz = 2 AND d_date >= ? "
                    "AND d_date <= ? AND l_bh NOT IN (SELECT c.l_bh FROM repo_contracts c "
                    "WHERE ") +
            kAccruedContracts + ")",
        {ztbh, from, to, ztbh, to, from});
    // Contracts in key order, so that the records and the notes come out the same every run.
    std::vector<long long> keys;
    keys.reserve(contracts.size());
    for (const auto& [bh, c] : contracts) keys.push_back(bh);
    std::sort(keys.begin(), keys.end());
    RecordWriter writer(ctx.db, ztbh, ctx.user);
    for (long long bh : keys) {
      const Contract& c = contracts.at(bh);
      ++totals.contracts;
      std::string problem;
      std::vector<DayRange> uncovered;
      const std::vector<AccruedDay> wanted =
          AccrueContract(c.accrual, days, DayNumber(from), DayNumber(to), problem, &uncovered);
      if (!problem.empty()) Note(totals, "合同" + c.xmbh + "：" + problem);
      if (!uncovered.empty()) {
        ++totals.gap_contracts;
        totals.gaps +=
            (totals.gaps.empty() ? "" : "\n") + ("合同" + c.xmbh + "：") + DayRangesText(uncovered);
      }
      Reconcile(ctx.db, writer, bh, wanted, LoadStored(ctx.db, bh, from, to), ctx.user, totals);
    }
    writer.Flush();
  } else {
    Note(totals, "该账套的利息计算方式不计提利息，未作任何改动");
  }

  return Ok(ValuesRowset(
      {{"l_ztbh", OutKind::kInt},
       {"l_contracts", OutKind::kInt},
       {"l_inserted", OutKind::kInt},
       {"l_updated", OutKind::kInt},
       {"l_unchanged", OutKind::kInt},
       {"l_deleted", OutKind::kInt},
       {"l_manual", OutKind::kInt},
       {"en_lx", OutKind::kAmount},
       {"vc_notes", OutKind::kText},
       {"l_gaps", OutKind::kInt},
       {"vc_gaps", OutKind::kText}},
      {{ztbh, totals.contracts, totals.inserted, totals.updated, totals.unchanged, totals.deleted,
        totals.left, totals.amount, totals.notes, totals.gap_contracts, totals.gaps}}));
}

}  // namespace

void RegisterAccrualHandlers(Registry& registry) {
  registry.Add("VIVIVOD_AccrueInterest", Access::kWriteRows, AccrueInterest);
}

}  // namespace kx::server
