/*
 * Fills a new database with demo data at one of several levels. The reference tables come first:
 * account sets with their parameters, users and rights, the exchange calendar, accounts, seats,
 * brokers, subject codes and securities. The full level then adds contracts, which look up rows
 * written in the first step, so the order is fixed. One list of business days, made from the
 * calendar bounds, the weekends and a holiday table, serves both steps. The constant tables depend
 * on each other by value: account set numbers, seats, broker codes and positions in the securities
 * table recur in the contracts.
 */
#include "server/demo_data.h"

#include <algorithm>
#include <set>
#include <vector>

#include "server/calendar.h"
#include "server/db.h"
#include "server/repo_rules.h"
#include "server/values.h"

namespace kx::server {

// Defined in demo_contracts.cpp and declared by hand here, so a change to the parameters there
// must be repeated here or the program will not link.
void LoadDemoContracts(Db& db, const std::vector<std::string>& business_days,
                       const std::string& today);

namespace {

// The two settings are stored as account parameters, not as columns of the account set. The
// contract loader reads the fee rule back to work out trade amounts.
struct AccountSet {
  long long id;
  const char* name;
  const char* kind;
  const char* interest_method;  // VIVIVODLXJSFS
  const char* fee_rule;         // HGYW_VIVIVODJXSFHBFY
};

// Both interest methods and both fee rules are represented.
const AccountSet kAccountSets[] = {
    {1001, "稳健增利债券基金", "fund", "1", "0"},
    {1002, "恒信纯债债券基金", "fund", "2", "1"},
    {2001, "远航资产管理计划一号", "managed", "1", "1"},
};

// Having no row differs from having a row with grant 0: the first hides the account set, the
// second still lets the user look at it.
struct UserRight {
  const char* user;
  long long ztbh;
  long long grant;
};

// "admin" may do everything everywhere; "operator" may add and edit in 1001, only look at 1002
// and does not see 2001 at all.
const UserRight kRights[] = {
    {"admin", 1001, 3},    {"admin", 1002, 3},    {"admin", 2001, 3},
    {"operator", 1001, 1}, {"operator", 1002, 0},
};

// Exchange holidays that fall on weekdays (weekends are closed anyway), as published for the
// Shanghai and Shenzhen exchanges.
const char* const kHolidays[] = {
    // 2024
    "2024-01-01",
    "2024-02-09",
    "2024-02-12",
    "2024-02-13",
    "2024-02-14",
    "2024-02-15",
    "2024-02-16",
    "2024-04-04",
    "2024-04-05",
    "2024-05-01",
    "2024-05-02",
    "2024-05-03",
    "2024-06-10",
    "2024-09-16",
    "2024-09-17",
    "2024-10-01",
    "2024-10-02",
    "2024-10-03",
    "2024-10-04",
    "2024-10-07",
    // 2025
    "2025-01-01",
    "2025-01-28",
    "2025-01-29",
    "2025-01-30",
    "2025-01-31",
    "2025-02-03",
    "2025-02-04",
    "2025-04-04",
    "2025-05-01",
    "2025-05-02",
    "2025-05-05",
    "2025-06-02",
    "2025-10-01",
    "2025-10-02",
    "2025-10-03",
    "2025-10-06",
    "2025-10-07",
    "2025-10-08",
    // 2026
    "2026-01-01",
    "2026-01-02",
    "2026-02-16",
    "2026-02-17",
    "2026-02-18",
    "2026-02-19",
    "2026-02-20",
    "2026-02-23",
    "2026-04-06",
    "2026-05-01",
    "2026-05-04",
    "2026-05-05",
    "2026-06-19",
    "2026-09-25",
    "2026-10-01",
    "2026-10-02",
    "2026-10-05",
    "2026-10-06",
    "2026-10-07",
    // 2027 (January only: the rest of the year's schedule is not published yet)
    "2027-01-01",
};

struct FundAccount {
  long long ztbh;
  const char* zh;
  const char* mc;
};

// The demo contracts name these numbers as text in their flows, and nothing here checks the match,
// so a number changed here must be changed there too.
const FundAccount kFundAccounts[] = {
    {1001, "310501613600001001", "稳健增利托管户"},
    {1001, "310501613600001002", "稳健增利备付金户"},
    {1002, "110060149018001002", "恒信纯债托管户"},
    {1002, "110060149018002002", "恒信纯债保证金户"},
    {2001, "440101088800002001", "远航一号托管户"},
};

// Seats and shareholder codes share one table, and `flag` alone tells them apart.
struct TradingCode {
  long long ztbh;
  long long sclb;
  long long flag;  // 1 seat, 0 shareholder code
  const char* code;
};

// Each demo contract takes its seat and its holder from the rows with its own account set and
// `sclb`; for 1001 with `sclb` 2 these are 071201 and 0899001001.
const TradingCode kTradingCodes[] = {
    {1001, 1, 1, "23801"},      {1001, 1, 1, "23802"},      {1001, 2, 1, "071201"},
    {1001, 1, 0, "B882001001"}, {1001, 2, 0, "0899001001"}, {1002, 1, 1, "23811"},
    {1002, 2, 1, "071211"},     {1002, 2, 1, "071212"},     {1002, 1, 0, "B882001002"},
    {1002, 2, 0, "0899001002"}, {2001, 1, 1, "23821"},      {2001, 2, 1, "071221"},
    {2001, 1, 0, "B882002001"}, {2001, 2, 0, "0899002001"},
};

const std::pair<const char*, const char*> kBrokers[] = {
    {"QS001", "东岳证券"},
    {"QS002", "南湖证券"},
    {"QS003", "西岭证券"},
    {"QS004", "北塘证券"},
};

// Links a seat to a broker within one account set and `sclb`. The relation is not one to one: seat
// 23801 has both QS001 and QS002.
struct BrokerSeat {
  long long ztbh;
  long long sclb;
  const char* seat;
  const char* broker;
};

// The seat and broker of every demo contract form a pair listed here, such as 23802 with QS003.
const BrokerSeat kBrokerSeats[] = {
    {1001, 1, "23801", "QS001"},  {1001, 1, "23801", "QS002"}, {1001, 1, "23802", "QS003"},
    {1001, 2, "071201", "QS001"}, {1002, 1, "23811", "QS002"}, {1002, 2, "071211", "QS003"},
    {1002, 2, "071212", "QS004"}, {2001, 1, "23821", "QS004"}, {2001, 2, "071221", "QS001"},
};

struct Security {
  const char* code;
  const char* name;
  const char* isin;    // may be null
  const char* market;  // vc_scbm, may be null
  long long sclb;
  const char* kind;
};

// A row's position becomes its l_zqnm, and the demo contracts pledge bonds by that number. New
// securities therefore belong at the end: a row inserted at the top would turn number 1 into
// another security. Some rows lack the ISIN, the market or both, so the data covers those cases
// too.
const Security kSecurities[] = {
    {"019723", "23国债20", "CN0019723028", "SH", 1, "bond"},
    {"019727", "23国债24", "CN0019727029", "SH", 1, "bond"},
    {"019733", "24国债02", "CN0019733027", nullptr, 1, "bond"},
    {"019737", "24国债06", nullptr, nullptr, 1, "bond"},
    {"019742", "24特国01", "CN0019742028", "SH", 1, "bond"},
    {"019745", "24国债13", nullptr, "SH", 1, "bond"},
    {"019750", "24国债17", "CN0019750021", nullptr, 1, "bond"},
    {"019758", "24国债21", nullptr, nullptr, 1, "bond"},
    {"019766", "25国债03", "CN0019766027", "SH", 1, "bond"},
    {"019773", "25特国02", nullptr, nullptr, 1, "bond"},
    {"113052", "兴岳转债", nullptr, nullptr, 1, "bond"},
    {"155621", "19南湖01", "CN0155621019", "SH", 1, "bond"},
    {"163210", "20东岳02", nullptr, nullptr, 1, "bond"},
    {"175813", "21西岭G1", "CN0175813016", nullptr, 1, "bond"},
    {"188456", "21北塘01", nullptr, "SH", 1, "bond"},
    {"240812", "24城投05", "CN0240812014", nullptr, 1, "bond"},
    {"600000", "示例股份", nullptr, nullptr, 1, "stock"},
    {"101901", "国债1901", "CN0101901016", "SZ", 2, "bond"},
    {"101903", "国债1903", nullptr, nullptr, 2, "bond"},
    {"101915", "国债1915", "CN0101915016", nullptr, 2, "bond"},
    {"102001", "国债2001", nullptr, "SZ", 2, "bond"},
    {"102012", "国债2012", "CN0102012011", "SZ", 2, "bond"},
    {"102104", "国债2104", nullptr, nullptr, 2, "bond"},
    {"108602", "国开1702", "CN0108602013", nullptr, 2, "bond"},
    {"108610", "国开2010", nullptr, nullptr, 2, "bond"},
    {"112750", "18南湖01", "CN0112750014", "SZ", 2, "bond"},
    {"114523", "19东岳债", nullptr, nullptr, 2, "bond"},
    {"127013", "岳阳转债", nullptr, "SZ", 2, "bond"},
    {"133412", "22西岭01", "CN0133412015", nullptr, 2, "bond"},
    {"149876", "22北塘G2", nullptr, nullptr, 2, "bond"},
    {"000001", "示例银行", nullptr, nullptr, 2, "stock"},
};

// Uses plain inserts and does not look for rows already there, so it expects empty tables.
void LoadReferenceData(Db& db, const std::vector<std::string>& business_days) {
  for (const auto& a : kAccountSets) {
    db.Exec("INSERT INTO account_sets (l_ztbh, vc_name, vc_kind) VALUES (?, ?, ?)",
            {a.id, std::string(a.name), std::string(a.kind)});
    db.Exec("INSERT INTO account_params (l_ztbh, vc_param, vc_value) VALUES (?, ?, ?)",
            {a.id, std::string(kParamInterestMethod), std::string(a.interest_method)});
    // Must be stored before the contracts are loaded: a set without this row would be treated as
    // having rule "0", which is wrong for 1002 and 2001.
    db.Exec("INSERT INTO account_params (l_ztbh, vc_param, vc_value) VALUES (?, ?, ?)",
            {a.id, std::string(kParamFeeRule), std::string(a.fee_rule)});
  }
  db.Exec("INSERT INTO users (vc_user, vc_name) VALUES ('admin', '系统管理员')");
  db.Exec("INSERT INTO users (vc_user, vc_name) VALUES ('operator', '业务操作员')");
  for (const auto& r : kRights) {
    db.Exec("INSERT INTO user_account_rights (vc_user, l_ztbh, l_grant) VALUES (?, ?, ?)",
            {std::string(r.user), r.ztbh, r.grant});
  }
  db.Exec(
      "INSERT INTO form_rights (vc_user, vc_form, l_grant) VALUES "
      "('admin', '*', 3), ('operator', 'TFrmTrade_ZQZYHGJY', 1)");
  // The list holds open days only, so the calendar's bounds are passed with it to give the range
  // it covers.
  WriteCalendar(db, kExchangeCalendar, kCalendarFirstDay, kCalendarLastDay, business_days);
  for (const auto& f : kFundAccounts) {
    db.Exec("INSERT INTO fund_accounts (l_ztbh, vc_zh, vc_mc) VALUES (?, ?, ?)",
            {f.ztbh, std::string(f.zh), std::string(f.mc)});
  }
  for (const auto& t : kTradingCodes) {
    db.Exec("INSERT INTO trading_codes (l_ztbh, l_sclb, l_flag, vc_code) VALUES (?, ?, ?, ?)",
            {t.ztbh, t.sclb, t.flag, std::string(t.code)});
  }
  for (const auto& [code, name] : kBrokers) {
    db.Exec("INSERT INTO brokers (vc_qsbh, vc_mc) VALUES (?, ?)",
            {std::string(code), std::string(name)});
  }
  for (const auto& b : kBrokerSeats) {
    db.Exec("INSERT INTO broker_seats (l_ztbh, l_sclb, vc_xwdm, vc_qsbh) VALUES (?, ?, ?, ?)",
            {b.ztbh, b.sclb, std::string(b.seat), std::string(b.broker)});
  }
  // Subject codes: financing repos are liabilities (2202), lending repos assets (1202).
  for (const auto& a : kAccountSets) {
    // Every account set gets all four combinations, so the contract loader finds a subject code
    // for each of its contracts.
    for (long long sclb : {1LL, 2LL}) {
      for (long long ywlb : {1351LL, 1353LL}) {
        // The code depends on the market and the business type, not on the account set: `sclb` 2
        // with `ywlb` 1353 gives 1202.02.01.
        const std::string code =
            std::string(ywlb == 1351 ? "2202" : "1202") + ".0" + std::to_string(sclb) + ".01";
        db.Exec("INSERT INTO subject_codes (l_ztbh, l_sclb, l_ywlb, vc_kmbh) VALUES (?, ?, ?, ?)",
                {a.id, sclb, ywlb, code});
      }
    }
  }
  // Counts from 1 in table order and goes up after each insert, which makes the numbers
  // predictable enough for the contracts to use as constants.
  long long zqnm = 1;
  for (const auto& s : kSecurities) {
    // A missing ISIN or market has to be tested first, because building a std::string from a null
    // pointer is undefined; such a value is stored as null.
    db.Exec(
        "INSERT INTO securities (l_zqnm, vc_zqdm, vc_zqmc, vc_isin, vc_scbm, l_sclb, "
        "vc_zqlb) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {zqnm++, std::string(s.code), std::string(s.name),
         s.isin ? SqlValue(std::string(s.isin)) : SqlValue(),
         s.market ? SqlValue(std::string(s.market)) : SqlValue(), s.sclb, std::string(s.kind)});
  }
}

}  // namespace

// With kNone the database is left untouched. `today` affects the contracts only; the reference
// data is the same on any day.
void LoadDemoData(Db& db, DemoData level, const std::string& today) {
  if (level == DemoData::kNone) return;
  const std::vector<std::string> days = DemoBusinessDays();
  LoadReferenceData(db, days);
  if (level == DemoData::kFull) LoadDemoContracts(db, days, today);
}

// The days come out in ascending order without duplicates, which the binary searches of the
// contract loader rely on.
std::vector<std::string> DemoBusinessDays() {
  const std::set<std::string> holidays(std::begin(kHolidays), std::end(kHolidays));
  std::vector<std::string> days;
  // Both bounds belong to the calendar, hence the inclusive comparison.
  for (long long n = DayNumber(kCalendarFirstDay); n <= DayNumber(kCalendarLastDay); ++n) {
    const std::string day = DateOfDayNumber(n);
    // A day is kept if it is Monday to Friday and not in the holiday table. Friday 2026-01-02 is
    // dropped as a holiday and the next two days as a weekend, so 2026-01-05 opens that year. A
    // weekday holiday absent from the table counts as a business day.
    if (Weekday(day) < 5 && !holidays.count(day)) days.push_back(day);
  }
  return days;
}

}  // namespace kx::server
