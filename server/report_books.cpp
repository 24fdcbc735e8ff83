#include "server/report_books.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "server/db.h"
#include "server/handler_util.h"
#include "server/handlers_flows.h"
#include "server/repo_rules.h"
#include "server/values.h"

namespace kx::server {

std::optional<long long> ReportContract::LastSettled() const {
  if (settlements.empty()) return std::nullopt;
  return settlements.back().end;
}

long long ReportContract::SettledToDate() const {
  long long sum = 0;
  for (const ReportSettlement& s : settlements) sum += s.amount;
  return sum;
}

long long ReportContract::Accrued(std::optional<long long> after, long long to) const {
  long long sum = 0;
  for (const Interest& i : interest) {
    if ((!after || i.day > *after) && i.day <= to) sum += i.amount;
  }
  return sum;
}

bool ReportBooks::Outstanding(const ReportContract& c, long long day) {
  if (c.start > day) return false;
  const std::optional<long long> end = c.End();
  return !end || *end >= day || c.balance != 0;
}

namespace {

long long Day(const DbRow& row, std::size_t i) {
  return DayNumber(row.Text(i));
}

// The contracts of the report: the list filter, started by the day. "" or the refusal.
std::string ReportFilter(Context& ctx, Params& p, std::string& where, SqlParams& params,
                         std::string& day) {
  where = " WHERE 1 = 1";
  if (std::string e = AppendListFilter(ctx, p, where, params); !e.empty()) return e;
  day = p.Date("d_date", "报表日期");
  if (!p.ok()) return p.error();
  where += " AND c.d_sdate <= ?";
  params.push_back(day);
  return {};
}

// The interest method of each account set among the contracts, applied to them.
void ApplyMethods(Db& db, std::vector<ReportContract>& contracts) {
  std::map<long long, std::string> methods;
  for (const ReportContract& c : contracts) methods.emplace(c.ztbh, "");
  for (auto& [ztbh, method] : methods) method = AccountParam(db, ztbh, kParamInterestMethod, "1");
  for (ReportContract& c : contracts) {
    c.method = methods[c.ztbh];
    if (c.method == "1") c.terms.method = AccrualContract::Method::kRates;
  }
}

// Per contract (aliased c), the interest records after the end of its last settlement up to
// the day (two parameters, the day twice): each contract's through its own keys. A settlement
// as ReportSettlement says: a JX flow up to its interest end date, a buy-back that pays
// interest or is the final one up to its date.
const char* const kUnsettledSql =
    "(SELECT SUM(x.en_lx) FROM repo_interest x WHERE x.l_bh = c.l_bh AND x.d_date <= ? AND "
    "x.d_date > COALESCE((SELECT MAX(CASE WHEN f.vc_type = 'JX' THEN COALESCE(f.d_jxrq, "
    "f.d_date) ELSE f.d_date END) FROM repo_flows f WHERE f.l_bh = c.l_bh AND f.d_date <= ? AND "
    "(f.vc_type = 'JX' OR (f.vc_type = 'HK' AND (f.en_lxbd <> 0 OR f.d_date >= "
    "COALESCE(c.d_tqghr, c.d_edate))))), '0001-01-01'))";

// The contract columns every loader reads first, in this order.
const char* const kContractColumns =
    "c.l_bh, c.l_ztbh, c.l_sclb, c.l_ywlb, c.vc_xmbh, c.vc_cjbh, c.vc_xwdm, c.vc_gddm, "
    "c.vc_qsbh, c.l_sfjrjg, c.d_sdate, c.d_edate, c.d_tqghr, c.l_jxff";
const std::vector<ColumnKind> kContractKinds = {
    ColumnKind::kInt,  ColumnKind::kInt,  ColumnKind::kInt,  ColumnKind::kInt,  ColumnKind::kText,
    ColumnKind::kText, ColumnKind::kText, ColumnKind::kText, ColumnKind::kText, ColumnKind::kInt,
    ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kInt};
const char* const kContractOrder = " ORDER BY c.l_ztbh, c.l_ywlb, c.l_sclb, c.vc_xmbh, c.l_bh";

// The day numbers of the date texts met so far: the contracts of a report share a few dates,
// each read once.
class ContractDays {
 public:
  long long Of(const DbRow& r, std::size_t i) {
    const std::string& text = r.Text(i);
    if (const auto known = days_.find(text); known != days_.end()) return known->second;
    return days_.emplace(text, DayNumber(text)).first->second;
  }
  std::optional<long long> OptionalOf(const DbRow& r, std::size_t i) {
    if (r.IsNull(i)) return std::nullopt;
    return Of(r, i);
  }

 private:
  std::unordered_map<std::string, long long> days_;
};

void ReadContract(const DbRow& r, ContractDays& days, ReportContract& c) {
  c.bh = r.Int(0);
  c.ztbh = r.Int(1);
  c.sclb = r.Int(2);
  c.ywlb = r.Int(3);
  c.xmbh = r.Text(4);
  c.cjbh = r.Text(5);
  c.xwdm = r.Text(6);
  c.gddm = r.Text(7);
  c.qsbh = r.Text(8);
  if (!r.IsNull(9)) c.sfjrjg = r.Int(9);
  c.start = days.Of(r, 10);
  c.edate = days.OptionalOf(r, 11);
  c.tqghr = days.OptionalOf(r, 12);
  c.terms.start = c.start;
  if (const auto end = c.End()) c.terms.end = *end;
  c.terms.method =
      r.Int(13) == 7 ? AccrualContract::Method::kSegments : AccrualContract::Method::kTotal;
}

}  // namespace

std::string LoadPositionBooks(Context& ctx, Params& p, ReportBooks& books) {
  std::string where, day;
  SqlParams params;
  if (std::string e = ReportFilter(ctx, p, where, params, day); !e.empty()) return e;
  books.day = DayNumber(day);
  SqlParams q(5, day);
  q.insert(q.end(), params.begin(), params.end());
  std::vector<ColumnKind> kinds = kContractKinds;
  kinds.insert(kinds.end(), 4, ColumnKind::kInt);
  constexpr std::size_t kFigures = 14;
  const std::string latest_rate =
      " FROM repo_rates r WHERE r.l_bh = c.l_bh AND r.d_date <= ? ORDER BY r.d_date DESC LIMIT 1)";
  // Each contract is read into blocks that never move and is sorted by a compact key, then
  // moves once, into its place: a growing list would move every contract again at each growth,
  // and a sort of the contracts themselves at every step.
  constexpr std::size_t kBlock = 4096;
  std::vector<std::vector<ReportContract>> blocks;
  struct Key {
    long long ztbh, ywlb, sclb;
    // The contract number's first eight bytes, big-endian and padded with zeros: ordered as
    // the texts are, so the text itself is read only where they are equal.
    std::uint64_t head;
    std::string_view xmbh;  // the contract's own, which stays where it is
    long long bh;
    ReportContract* contract;
  };
  const auto head = [](std::string_view text) {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < 8; ++i)
      h = h << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return h;
  };
  std::vector<Key> keys;
  ContractDays days;
  ctx.db.ForEach(
      std::string("SELECT ") + kContractColumns +
          ", (SELECT SUM(CASE WHEN f.vc_type = 'HK' THEN -f.en_bjbd WHEN f.vc_type IN ('MR', "
          "'ZJ') THEN f.en_bjbd ELSE 0 END) FROM repo_flows f WHERE f.l_bh = c.l_bh AND "
          "f.d_date <= ?), (SELECT SUM(f.en_lxbd) FROM repo_flows f WHERE f.l_bh = c.l_bh AND "
          "f.d_date <= ? AND f.vc_type IN ('JX', 'HK')), " +
          kUnsettledSql + ", (SELECT r.en_ll" + latest_rate + " FROM repo_contracts c" + where,
      q, kinds, [&](const DbRow& r) {
        if (blocks.empty() || blocks.back().size() == kBlock) blocks.emplace_back().reserve(kBlock);
        ReportContract& c = blocks.back().emplace_back();
        ReadContract(r, days, c);
        c.balance = r.Int(kFigures);
        c.settled = r.Int(kFigures + 1);
        c.unsettled = r.Int(kFigures + 2);
        if (!r.IsNull(kFigures + 3)) c.rate = AccrualContract::Rate{0, r.Int(kFigures + 3), 0};
        keys.push_back({c.ztbh, c.ywlb, c.sclb, head(c.xmbh), c.xmbh, c.bh, &c});
      });
  // Sorted here rather than by the database, which would carry every figure through its sort.
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return std::tie(a.ztbh, a.ywlb, a.sclb, a.head, a.xmbh, a.bh) <
           std::tie(b.ztbh, b.ywlb, b.sclb, b.head, b.xmbh, b.bh);
  });
  books.contracts.reserve(keys.size());
  for (const Key& k : keys) books.contracts.push_back(std::move(*k.contract));
  ApplyMethods(ctx.db, books.contracts);
  return {};
}

std::string LoadReportBooks(Context& ctx, Params& p, InterestLoad interest, bool calendar,
                            ReportBooks& books) {
  std::string where, day;
  SqlParams params;
  if (std::string e = ReportFilter(ctx, p, where, params, day); !e.empty()) return e;
  books.day = DayNumber(day);

  std::unordered_map<long long, std::size_t> index;
  ContractDays days;
  ctx.db.ForEach(
      std::string("SELECT ") + kContractColumns + " FROM repo_contracts c" + where + kContractOrder,
      params, kContractKinds, [&](const DbRow& r) {
        index.emplace(r.Int(0), books.contracts.size());
        ReadContract(r, days, books.contracts.emplace_back());
      });
  if (books.contracts.empty()) return {};
  ApplyMethods(ctx.db, books.contracts);

  const std::string joined = " JOIN repo_contracts c ON c.l_bh = x.l_bh" + where;
  // Flows up to the day in booking order.
  ctx.db.ForEach(
      "SELECT x.l_bh, x.l_lsbh, x.vc_type, x.d_date, x.en_bjbd, x.en_lxbd, x.d_jxrq FROM "
      "repo_flows x" +
          joined + " AND x.d_date <= ? ORDER BY x.l_bh, x.d_date, x.l_lsbh",
      [&] {
        SqlParams q = params;
        q.push_back(day);
        return q;
      }(),
      {ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kText, ColumnKind::kDate, ColumnKind::kInt,
       ColumnKind::kInt, ColumnKind::kDate},
      [&](const DbRow& r) {
        ReportContract& c = books.contracts[index.at(r.Int(0))];
        const std::string& type = r.Text(2);
        const long long date = Day(r, 3);
        const long long principal = r.Int(4);
        const long long interest = r.Int(5);
        if (type == "MR" || type == "ZJ") {
          c.balance += principal;
          c.terms.changes.push_back({date, principal});
          if (type == "MR") c.terms.total += interest;
        } else if (type == "HK") {
          c.balance -= principal;
          c.terms.changes.push_back({date, -principal});
          if (interest != 0 || (c.End() && date >= *c.End())) {
            c.settlements.push_back({r.Int(1), type, date, date, interest});
          }
        } else if (type == "JX") {
          const long long end = r.IsNull(6) ? date : Day(r, 6);
          c.settlements.push_back({r.Int(1), type, date, end, interest});
        }
      });
  for (ReportContract& c : books.contracts) {
    std::stable_sort(
        c.settlements.begin(), c.settlements.end(),
        [](const ReportSettlement& a, const ReportSettlement& b) { return a.end < b.end; });
  }
  ctx.db.ForEach(
      "SELECT x.l_bh, x.d_date, x.en_ll, x.l_jxnts FROM repo_rates x" + joined +
          " ORDER BY x.l_bh, x.d_date",
      params, {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt},
      [&](const DbRow& r) {
        books.contracts[index.at(r.Int(0))].terms.rates.push_back({Day(r, 1), r.Int(2), r.Int(3)});
      });
  ctx.db.ForEach("SELECT x.l_bh, x.d_sdate, x.d_edate, x.en_zlx FROM repo_segments x" + joined +
                     " ORDER BY x.l_bh, x.d_sdate",
                 params, {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kInt},
                 [&](const DbRow& r) {
                   books.contracts[index.at(r.Int(0))].terms.segments.push_back(
                       {Day(r, 1), Day(r, 2), r.Int(3)});
                 });
  // Rows arrive by contract: the last one found is usually the next one's.
  ReportContract* last = nullptr;
  auto contract = [&](long long bh) -> ReportContract& {
    if (last == nullptr || last->bh != bh) last = &books.contracts[index.at(bh)];
    return *last;
  };
  if (interest == InterestLoad::kAll) {
    ctx.db.ForEach("SELECT x.l_bh, x.d_date, x.en_lx FROM repo_interest x" + joined +
                       " ORDER BY x.l_bh, x.d_date",
                   params, {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kInt},
                   [&](const DbRow& r) {
                     contract(r.Int(0)).interest.push_back({Day(r, 1), r.Int(2)});
                   });
    for (ReportContract& c : books.contracts) c.unsettled = c.Accrued(c.LastSettled(), books.day);
  }
  for (ReportContract& c : books.contracts) {
    c.settled = c.SettledToDate();
    if (const AccrualContract::Rate* rate = RateInEffect(c, books.day)) c.rate = *rate;
  }
  if (calendar) {
    ctx.db.ForEach("SELECT d_date FROM calendar_days WHERE l_jyrlx = 1 ORDER BY d_date", {},
                   {ColumnKind::kDate},
                   [&](const DbRow& r) { books.business_days.push_back(Day(r, 0)); });
  }
  return {};
}

std::optional<long long> InterestToMaturity(const ReportContract& c, const ReportBooks& books) {
  const std::optional<long long> end = c.End();
  if (!end || c.method == "3" || (c.method != "1" && c.method != "2")) return 0;
  const long long from = books.day + 1;
  const long long to = *end - 1;
  if (to < from) return 0;
  // The accrual needs a business day after the range; past the calendar nothing is known.
  if (books.business_days.empty() || books.business_days.back() <= to) return std::nullopt;
  std::string problem;
  long long sum = 0;
  for (const AccruedDay& d : AccrueContract(c.terms, books.business_days, from, to, problem)) {
    sum += d.amount;
  }
  return sum;
}

const AccrualContract::Rate* RateInEffect(const ReportContract& c, long long day) {
  const AccrualContract::Rate* found = nullptr;
  for (const AccrualContract::Rate& r : c.terms.rates) {
    if (r.from <= day) found = &r;
  }
  return found;
}

}  // namespace kx::server
