// The back office's daily control reports: the position as of a day, the maturity ladder (and
// the contracts of one of its buckets), and the interest accrued against the interest settled.
// Each reads the filter of the lists (FundID, sclb, hgfx) and a report day d_date, sees only the
// account sets the session user may see, and computes every figure from the stored contracts,
// flows, rates, segments and interest records (report_books.h).
//
// Totals rows travel in the same rowset as the details, marked by L_LEVEL: 0 a contract, 1 an
// account set's market and direction, 2 an account set's direction, 3 a direction over every
// account set. Financing (1351) and lending (1353) are never added together.
#include <array>
#include <functional>
#include <string>
#include <unordered_map>

#include "server/handler_util.h"
#include "server/report_books.h"
#include "server/values.h"

namespace kx::server {

namespace {

constexpr long long kDetail = 0, kMarketTotal = 1, kAccountSetTotal = 2, kGrandTotal = 3;

const char* TotalCaption(long long level) {
  switch (level) {
    case kMarketTotal:
      return "小计";
    case kAccountSetTotal:
      return "账套合计";
    case kGrandTotal:
      return "总计";
    default:
      return "";
  }
}

// Sums of one group of rows: the number of contracts (or settlements) and each amount column.
template <std::size_t N>
struct Sums {
  long long count = 0;
  std::array<long long, N> amounts{};
  void Add(const std::array<long long, N>& a) {
    ++count;
    for (std::size_t i = 0; i < N; ++i) amounts[i] += a[i];
  }
};

// Emits the detail rows with their totals rows after each group. Details must arrive ordered
// by account set, direction, market (as the books are loaded). `total_row` makes a totals row
// from its level, keys (ztbh, sclb of the group or nullopt) and sums.
template <std::size_t N>
class TotalsWriter {
 public:
  using TotalRow = std::function<std::vector<SqlValue>(
      long long level, std::optional<long long> ztbh, std::optional<long long> sclb, long long ywlb,
      const Sums<N>& sums)>;
  TotalsWriter(ValuesRowsetWriter& rows, TotalRow total_row)
      : rows_(rows), total_row_(std::move(total_row)) {}

  // The row goes out at once, after the totals of any groups it closes.
  void Add(long long ztbh, long long ywlb, long long sclb, const std::vector<SqlValue>& row,
           const std::array<long long, N>& amounts) {
    if (open_ && (ztbh != ztbh_ || ywlb != ywlb_ || sclb != sclb_)) {
      CloseMarket();
      if (ztbh != ztbh_ || ywlb != ywlb_) CloseAccountSet();
    }
    open_ = true;
    ztbh_ = ztbh;
    ywlb_ = ywlb;
    sclb_ = sclb;
    rows_.Add(row);
    market_.Add(amounts);
    account_set_.Add(amounts);
    (ywlb == 1351 ? financing_ : lending_).Add(amounts);
  }

  // Closes the last groups and writes a grand total for each direction that had rows.
  void Finish() {
    if (open_) {
      CloseMarket();
      CloseAccountSet();
    }
    if (financing_.count) rows_.Add(total_row_(kGrandTotal, {}, {}, 1351, financing_));
    if (lending_.count) rows_.Add(total_row_(kGrandTotal, {}, {}, 1353, lending_));
  }

 private:
  void CloseMarket() {
    rows_.Add(total_row_(kMarketTotal, ztbh_, sclb_, ywlb_, market_));
    market_ = {};
  }
  void CloseAccountSet() {
    rows_.Add(total_row_(kAccountSetTotal, ztbh_, {}, ywlb_, account_set_));
    account_set_ = {};
  }

  ValuesRowsetWriter& rows_;
  TotalRow total_row_;
  bool open_ = false;
  long long ztbh_ = 0, ywlb_ = 0, sclb_ = 0;
  Sums<N> market_, account_set_, financing_, lending_;
};

SqlValue Opt(std::optional<long long> v) {
  return v ? SqlValue(*v) : SqlValue();
}

SqlValue DateOf(std::optional<long long> day) {
  return day ? SqlValue(DateOfDayNumber(*day)) : SqlValue();
}

// ---- Position as of a day.

const std::vector<OutColumn> kPositionColumns = {
    {"L_LEVEL", OutKind::kInt},    {"VC_TOTAL", OutKind::kText}, {"L_ZTBH", OutKind::kInt},
    {"L_SCLB", OutKind::kInt},     {"L_YWLB", OutKind::kInt},    {"L_BH", OutKind::kInt},
    {"VC_XMBH", OutKind::kText},   {"VC_CJBH", OutKind::kText},  {"VC_XWDM", OutKind::kText},
    {"VC_GDDM", OutKind::kText},   {"VC_QSBH", OutKind::kText},  {"L_SFJRJG", OutKind::kInt},
    {"D_SDATE", OutKind::kDate},   {"D_EDATE", OutKind::kDate},  {"D_TQGHR", OutKind::kDate},
    {"EN_YE", OutKind::kAmount},   {"EN_LL", OutKind::kRate},    {"EN_WJLX", OutKind::kAmount},
    {"EN_YJLX", OutKind::kAmount}, {"L_SYTS", OutKind::kInt},    {"L_COUNT", OutKind::kInt},
};

// Amount columns summed in the totals rows: balance, accrued since the last settlement,
// settled to date.
using PositionSums = Sums<3>;

std::vector<SqlValue> PositionTotal(long long level, std::optional<long long> ztbh,
                                    std::optional<long long> sclb, long long ywlb,
                                    const PositionSums& s) {
  return {level,        TotalCaption(level),
          Opt(ztbh),    Opt(sclb),
          ywlb,         {},
          {},           {},
          {},           {},
          {},           {},
          {},           {},
          {},           s.amounts[0],
          {},           s.amounts[1],
          s.amounts[2], {},
          s.count};
}

Answer ReportPosition(Context& ctx) {
  Params p(ctx.params);
  ReportBooks books;
  if (std::string e = LoadPositionBooks(ctx, p, books); !e.empty()) return Fail(e);
  ValuesRowsetWriter rows(kPositionColumns);
  TotalsWriter<3> totals(rows, PositionTotal);
  // One row reused for every contract: its texts keep their buffers from row to row.
  std::vector<SqlValue> row(kPositionColumns.size());
  // The contracts share a few dates: each day's text is made once.
  std::unordered_map<long long, std::string> day_texts;
  auto set_day = [&](SqlValue& v, std::optional<long long> day) {
    if (day) {
      auto [text, added] = day_texts.try_emplace(*day);
      if (added) text->second = DateOfDayNumber(*day);
      v.SetText(text->second);
    } else {
      v.SetNull();
    }
  };
  auto set_int = [](SqlValue& v, std::optional<long long> n) {
    if (n) {
      v.SetInt(*n);
    } else {
      v.SetNull();
    }
  };
  row[0].SetInt(kDetail);
  row[1].SetText("", 0);
  row[20].SetNull();
  for (const ReportContract& c : books.contracts) {
    if (!ReportBooks::Outstanding(c, books.day)) continue;
    const AccrualContract::Rate* rate = c.method == "1" && c.rate ? &*c.rate : nullptr;
    const std::optional<long long> end = c.End();
    row[2].SetInt(c.ztbh);
    row[3].SetInt(c.sclb);
    row[4].SetInt(c.ywlb);
    row[5].SetInt(c.bh);
    row[6].SetText(c.xmbh);
    row[7].SetText(c.cjbh);
    row[8].SetText(c.xwdm);
    row[9].SetText(c.gddm);
    row[10].SetText(c.qsbh);
    set_int(row[11], c.sfjrjg);
    set_day(row[12], c.start);
    set_day(row[13], c.edate);
    set_day(row[14], c.tqghr);
    row[15].SetInt(c.balance);
    set_int(row[16], rate ? std::optional<long long>(rate->rate) : std::nullopt);
    row[17].SetInt(c.unsettled);
    row[18].SetInt(c.settled);
    set_int(row[19], end ? std::optional<long long>(*end - books.day) : std::nullopt);
    totals.Add(c.ztbh, c.ywlb, c.sclb, row, {c.balance, c.unsettled, c.settled});
  }
  totals.Finish();
  return Ok(rows.Finish());
}

// ---- Maturity ladder.

struct Bucket {
  long long code;
  const char* caption;
};
// Counted in calendar days from the report day to the buy-back; "下一交易日" is the next
// business day of the calendar, whatever its distance. A contract past its buy-back date that
// still holds principal, and one without a buy-back date, have buckets of their own so that no
// principal drops out of the ladder.
constexpr Bucket kOverdue{0, "逾期未购回"};
constexpr std::array<Bucket, 7> kBuckets = {{{1, "当日"},
                                             {2, "下一交易日"},
                                             {3, "2-7天"},
                                             {4, "8-30天"},
                                             {5, "31-90天"},
                                             {6, "91-180天"},
                                             {7, "180天以上"}}};
constexpr Bucket kNoEnd{8, "无购回日期"};

long long NextBusinessDay(const ReportBooks& books) {
  for (long long d : books.business_days) {
    if (d > books.day) return d;
  }
  return -1;
}

long long BucketOf(const ReportContract& c, const ReportBooks& books, long long next_business) {
  const std::optional<long long> end = c.End();
  if (!end) return kNoEnd.code;
  const long long days = *end - books.day;
  if (days < 0) return kOverdue.code;
  if (days == 0) return 1;
  if (*end == next_business) return 2;
  if (days <= 7) return 3;
  if (days <= 30) return 4;
  if (days <= 90) return 5;
  if (days <= 180) return 6;
  return 7;
}

const char* BucketCaption(long long code) {
  if (code == kOverdue.code) return kOverdue.caption;
  if (code == kNoEnd.code) return kNoEnd.caption;
  for (const Bucket& b : kBuckets) {
    if (b.code == code) return b.caption;
  }
  return "";
}

struct LadderContract {
  const ReportContract* contract;
  long long bucket;
  long long to_accrue;
};

// The outstanding contracts with their bucket and interest still to accrue, or the refusal.
std::string LadderContracts(Context& ctx, Params& p, ReportBooks& books,
                            std::vector<LadderContract>& out) {
  if (std::string e = LoadReportBooks(ctx, p, InterestLoad::kNone, true, books); !e.empty())
    return e;
  const long long next_business = NextBusinessDay(books);
  for (const ReportContract& c : books.contracts) {
    if (!ReportBooks::Outstanding(c, books.day)) continue;
    const std::optional<long long> to_accrue = InterestToMaturity(c, books);
    if (!to_accrue) {
      return "交易日历只维护到" +
             (books.business_days.empty() ? std::string("（无）")
                                          : DateOfDayNumber(books.business_days.back())) +
             "，合同" + c.xmbh + "的购回日期在其后，请先维护交易日历";
    }
    out.push_back({&c, BucketOf(c, books, next_business), *to_accrue});
  }
  return {};
}

const std::vector<OutColumn> kLadderColumns = {
    {"L_LEVEL", OutKind::kInt},    {"L_BUCKET", OutKind::kInt}, {"VC_BUCKET", OutKind::kText},
    {"L_YWLB", OutKind::kInt},     {"L_COUNT", OutKind::kInt},  {"EN_YE", OutKind::kAmount},
    {"EN_DJLX", OutKind::kAmount},
};

Answer ReportMaturity(Context& ctx) {
  Params p(ctx.params);
  ReportBooks books;
  std::vector<LadderContract> contracts;
  if (std::string e = LadderContracts(ctx, p, books, contracts); !e.empty()) return Fail(e);
  // [direction][bucket 0..8]
  std::array<std::array<Sums<2>, 9>, 2> cells{};
  for (const LadderContract& l : contracts) {
    cells[l.contract->ywlb == 1351 ? 0 : 1][l.bucket].Add({l.contract->balance, l.to_accrue});
  }
  std::vector<std::vector<SqlValue>> rows;
  for (std::size_t d = 0; d < 2; ++d) {
    const long long ywlb = d == 0 ? 1351 : 1353;
    Sums<2> total;
    for (long long b = 0; b <= 8; ++b) {
      const Sums<2>& s = cells[d][b];
      // The fixed buckets always show, so that both directions' charts have the same bars.
      if ((b == kOverdue.code || b == kNoEnd.code) && s.count == 0) continue;
      rows.push_back({kDetail, b, BucketCaption(b), ywlb, s.count, s.amounts[0], s.amounts[1]});
      total.count += s.count;
      total.amounts[0] += s.amounts[0];
      total.amounts[1] += s.amounts[1];
    }
    rows.push_back(
        {kGrandTotal, {}, "合计", ywlb, total.count, total.amounts[0], total.amounts[1]});
  }
  return Ok(ValuesRowset(kLadderColumns, rows));
}

const std::vector<OutColumn> kLadderContractColumns = {
    {"L_LEVEL", OutKind::kInt},  {"L_ZTBH", OutKind::kInt},     {"L_SCLB", OutKind::kInt},
    {"L_YWLB", OutKind::kInt},   {"L_BH", OutKind::kInt},       {"VC_XMBH", OutKind::kText},
    {"D_SDATE", OutKind::kDate}, {"D_GHRQ", OutKind::kDate},    {"L_SYTS", OutKind::kInt},
    {"EN_YE", OutKind::kAmount}, {"EN_DJLX", OutKind::kAmount}, {"L_COUNT", OutKind::kInt},
};

// The contracts of one bar of the ladder: a bucket (L_BUCKET) and, when given, a direction.
Answer ReportMaturityContracts(Context& ctx) {
  Params p(ctx.params);
  const long long bucket = p.Int("bucket", "期限档");
  if (!p.ok()) return Fail(p.error());
  if (bucket < 0 || bucket > 8) return Fail("期限档不正确");
  ReportBooks books;
  std::vector<LadderContract> contracts;
  if (std::string e = LadderContracts(ctx, p, books, contracts); !e.empty()) return Fail(e);
  std::vector<std::vector<SqlValue>> rows;
  std::array<Sums<2>, 2> totals{};
  for (const LadderContract& l : contracts) {
    if (l.bucket != bucket) continue;
    const ReportContract& c = *l.contract;
    const std::optional<long long> end = c.End();
    rows.push_back({kDetail,
                    c.ztbh,
                    c.sclb,
                    c.ywlb,
                    c.bh,
                    c.xmbh,
                    DateOfDayNumber(c.start),
                    DateOf(end),
                    end ? SqlValue(*end - books.day) : SqlValue(),
                    c.balance,
                    l.to_accrue,
                    {}});
    totals[c.ywlb == 1351 ? 0 : 1].Add({c.balance, l.to_accrue});
  }
  for (std::size_t d = 0; d < 2; ++d) {
    if (totals[d].count == 0) continue;
    rows.push_back({kGrandTotal,
                    {},
                    {},
                    d == 0 ? 1351 : 1353,
                    {},
                    "合计",
                    {},
                    {},
                    {},
                    totals[d].amounts[0],
                    totals[d].amounts[1],
                    totals[d].count});
  }
  return Ok(ValuesRowset(kLadderContractColumns, rows));
}

// ---- Accrued against settled.

// A settlement whose amount differs from the accrual of its period by more than this many
// hundredths is marked for the accountant.
constexpr long long kTolerance = 1;

const std::vector<OutColumn> kReconcileColumns = {
    {"L_LEVEL", OutKind::kInt},    {"VC_TOTAL", OutKind::kText},  {"L_ZTBH", OutKind::kInt},
    {"L_SCLB", OutKind::kInt},     {"L_YWLB", OutKind::kInt},     {"L_BH", OutKind::kInt},
    {"VC_XMBH", OutKind::kText},   {"VC_TYPE", OutKind::kText},   {"L_LSBH", OutKind::kInt},
    {"D_DATE", OutKind::kDate},    {"D_FROM", OutKind::kDate},    {"D_TO", OutKind::kDate},
    {"EN_JTLX", OutKind::kAmount}, {"EN_JSLX", OutKind::kAmount}, {"EN_CE", OutKind::kAmount},
    {"EN_WJLX", OutKind::kAmount}, {"L_MARK", OutKind::kInt},
};

// Summed: accrued over the periods, settled, difference, unsettled, marked rows.
std::vector<SqlValue> ReconcileTotal(long long level, std::optional<long long> ztbh,
                                     std::optional<long long> sclb, long long ywlb,
                                     const Sums<5>& s) {
  return {level,        TotalCaption(level),
          Opt(ztbh),    Opt(sclb),
          ywlb,         {},
          {},           {},
          {},           {},
          {},           {},
          s.amounts[0], s.amounts[1],
          s.amounts[2], s.amounts[3],
          s.amounts[4]};
}

Answer ReportAccruedSettled(Context& ctx) {
  Params p(ctx.params);
  ReportBooks books;
  if (std::string e = LoadReportBooks(ctx, p, InterestLoad::kAll, false, books); !e.empty())
    return Fail(e);
  ValuesRowsetWriter rows(kReconcileColumns);
  TotalsWriter<5> totals(rows, ReconcileTotal);
  // One row of a contract: a settlement, or what waits for the next one ("WJ").
  auto add = [&](const ReportContract& c, const char* type, SqlValue lsbh, SqlValue date,
                 long long from, long long to, const std::array<long long, 5>& sums,
                 bool settlement) {
    auto figure = [&](std::size_t i) { return settlement ? SqlValue(sums[i]) : SqlValue(); };
    totals.Add(c.ztbh, c.ywlb, c.sclb,
               {kDetail, "", c.ztbh, c.sclb, c.ywlb, c.bh, c.xmbh, type, std::move(lsbh),
                std::move(date), DateOfDayNumber(from), DateOfDayNumber(to), figure(0), figure(1),
                figure(2), settlement ? SqlValue() : SqlValue(sums[3]), sums[4]},
               sums);
  };
  for (const ReportContract& c : books.contracts) {
    std::optional<long long> previous;
    for (const ReportSettlement& s : c.settlements) {
      const long long accrued = c.Accrued(previous, s.end);
      const long long difference = s.amount - accrued;
      const long long mark = (difference > kTolerance || difference < -kTolerance) ? 1 : 0;
      add(c, s.type.c_str(), s.lsbh, DateOfDayNumber(s.date), previous ? *previous + 1 : c.start,
          s.end, {accrued, s.amount, difference, 0, mark}, true);
      previous = s.end;
    }
    // What has accrued since the last settlement waits for the next one.
    const long long unsettled = c.Accrued(previous, books.day);
    if (unsettled != 0) {
      add(c, "WJ", {}, {}, previous ? *previous + 1 : c.start, books.day, {0, 0, 0, unsettled, 0},
          false);
    }
  }
  totals.Finish();
  return Ok(rows.Finish());
}

}  // namespace

void RegisterReportHandlers(Registry& registry) {
  registry.Add("VIVIVOD_ReportPosition", Access::kRead, ReportPosition);
  registry.Add("VIVIVOD_ReportMaturity", Access::kRead, ReportMaturity);
  registry.Add("VIVIVOD_ReportMaturityContracts", Access::kRead, ReportMaturityContracts);
  registry.Add("VIVIVOD_ReportAccruedSettled", Access::kRead, ReportAccruedSettled);
}

}  // namespace kx::server
