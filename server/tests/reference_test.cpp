// Reference data and the calendar as an administrator keeps them: loads from sheets, checked
// whole, exports in the same layout, and the calendar built from the shipped holiday list.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data/csv.h"
#include "server/demo_data.h"
#include "server/reference_sheet.h"
#include "server/tests/contract_fixture.h"
#include "server/tests/sheet_fixture.h"

namespace kx::server::testing {
namespace {

std::string ShippedHolidays() {
  std::ifstream in(std::string(KX_SHARE_DIR) + "/calendar/sse_szse_holidays.csv", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a new back office loads, in order, to book contract HT-1 of the contract tests.
const std::pair<const char*, const char*> kGoingLive[] = {
    {"account_sets", "账套编号,账套名称,账套类型\n1001,稳健增利债券基金,基金账套\n"},
    {"account_params",
     "账套编号,参数名称,参数值\n1001,VIVIVODLXJSFS,1\n1001,HGYW_VIVIVODJXSFHBFY,0\n"},
    {"fund_accounts", "账套编号,资金账号,账户名称\n1001,310501613600001001,托管户\n"},
    {"trading_codes",
     "账套编号,交易市场,类别,代码\n1001,上海,席位,23801\n1001,上海,股东代码,B882001001\n"},
    {"brokers", "券商编号,券商名称\nQS001,\"东岳证券, 上海\"\n"},
    {"broker_seats", "账套编号,交易市场,席位代码,券商编号\n1001,上海,23801,QS001\n"},
    {"subject_codes", "账套编号,交易市场,回购方向,科目代码\n1001,上海,融资回购,2202.01.01\n"},
    {"securities",
     "交易市场,证券代码,证券名称,ISIN,市场编码,证券类别\n上海,019723,23国债20,CN0019723028,SH,"
     "债券类\n上海,600000,示例股份,,,stock\n"},
};

class ReferenceTest : public ContractTest {
 protected:
  DemoData Demo() const override { return DemoData::kNone; }

  void SetUp() override {
    ContractTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The first administrator, as kxserverd-users add and kxadmin grant-admin make them.
    db_->Exec("INSERT INTO users (vc_user, vc_name) VALUES ('admin', '管理员'), ('li', '李')");
    db_->Exec("INSERT INTO form_rights (vc_user, vc_form, l_grant) VALUES ('admin', '*', 3)");
  }

  Answer Load(const std::string& kind, const std::string& csv, bool dry_run = false,
              bool remove = false, const std::string& user = "admin") {
    return Call("Admin_LoadReference", SheetDocument(kind, SheetOf("表1", csv), dry_run, remove),
                user);
  }
  // "inserted/updated/unchanged/removed" of a load that must succeed.
  std::string Counts(const Answer& a) {
    EXPECT_GE(a.status, 0) << a.error;
    if (a.status < 0) return a.error;
    const auto rs = Rows(a);
    return rs.Value(0, "l_inserted").AsText() + "/" + rs.Value(0, "l_updated").AsText() + "/" +
           rs.Value(0, "l_unchanged").AsText() + "/" + rs.Value(0, "l_removed").AsText();
  }
  Answer LoadHolidays(const std::string& csv, const std::string& year = "") {
    std::vector<std::pair<std::string, std::string>> extra;
    if (!year.empty()) extra.emplace_back("year", year);
    return Call("Admin_LoadHolidays",
                SheetDocument("holidays", SheetOf("节假日", csv), false, false, extra));
  }
  void GoLive() {
    // The security kind "债券类" is the house's own and pledgeable.
    ASSERT_EQ(Counts(Load("security_kinds", "类别代码,类别名称,可质押\n债券类,债券,是\n")),
              "1/0/0/0");
    for (const auto& [kind, csv] : kGoingLive) {
      SCOPED_TRACE(kind);
      const Answer a = Load(kind, csv);
      ASSERT_GE(a.status, 0) << a.error;
    }
    ASSERT_GE(LoadHolidays(ShippedHolidays()).status, 0);
  }
  std::string Export(const std::string& kind) {
    const Answer a = Call("Admin_ExportReference", Doc("Param", {{"kind", kind}}));
    EXPECT_GE(a.status, 0) << a.error;
    Sheet sheet;
    std::string error, csv;
    EXPECT_TRUE(SheetOfAnswer(a.result, sheet, error)) << error;
    for (const auto& row : sheet.rows) csv += kx::data::CsvLine(row.cells);
    return csv;
  }
  // Every reference table and the calendar, for before-and-after comparisons.
  std::string Reference() {
    const std::pair<const char*, const char*> tables[] = {
        {"account_sets", "l_ztbh, vc_name, vc_kind"},
        {"account_params", "l_ztbh, vc_param, vc_value"},
        {"fund_accounts", "l_ztbh, vc_zh, vc_mc"},
        {"trading_codes", "l_ztbh, l_sclb, l_flag, vc_code"},
        {"brokers", "vc_qsbh, vc_mc"},
        {"broker_seats", "l_ztbh, l_sclb, vc_xwdm, vc_qsbh"},
        {"subject_codes", "l_ztbh, l_sclb, l_ywlb, vc_kmbh"},
        {"security_kinds", "vc_zqlb, vc_name, l_pledge"},
        {"securities", "l_zqnm, l_sclb, vc_zqdm, vc_zqmc, vc_isin, vc_scbm, vc_zqlb"},
        {"calendar_range", "l_jyrlx, d_first, d_last"},
        {"calendar_days", "l_jyrlx, d_date"}};
    std::string out;
    for (const auto& [table, columns] : tables) {
      std::string cast;
      std::size_t n = 0;
      std::stringstream list(columns);
      for (std::string c; std::getline(list, c, ',');) {
        cast += std::string(n++ ? ", " : "") + "CAST(" + c + " AS TEXT)";
      }
      out += std::string(table) + ":" +
             Dump("SELECT " + cast + " FROM " + table + " ORDER BY " + columns, n) + "\n";
    }
    return out;
  }
};

// From an empty database: the loads in order, then a contract booked and accrued as the
// screens do, and a second load of the same files changes nothing.
TEST_P(ReferenceTest, AnEmptyDatabaseGoesLiveAndBooks) {
  ASSERT_NO_FATAL_FAILURE(GoLive());
  db_->Exec("INSERT INTO user_account_rights (vc_user, l_ztbh, l_grant) VALUES ('admin', 1001, 3)");
  const long long l_bh = AddContract({{"bfzh", "310501613600001001"}});
  ASSERT_GT(l_bh, 0);
  ASSERT_GE(Call("Update_Zyq_Vivivod",
                 "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                 "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema' "
                 "ItemID='" +
                     std::to_string(l_bh) +
                     "'><s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
                     "<s:AttributeType name='l_zqnm'><s:datatype dt:type='int' "
                     "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'/></s:AttributeType>"
                     "<s:AttributeType name='en_sl'><s:datatype dt:type='string' "
                     "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'/></s:AttributeType>"
                     "</s:ElementType></s:Schema><rs:data><z:row l_zqnm='1' en_sl='100'/>"
                     "</rs:data></xml>")
                .status,
            0);
  // 3.65% a year on 1,000,000.50: 100.00005 a calendar day; Friday carries the weekend.
  ASSERT_NO_FATAL_FAILURE(EnterRate(l_bh, "2026-03-02", "3.65"));
  const Answer accrual =
      Call("VIVIVOD_AccrueInterest",
           Doc("Param", {{"ztbh", "1001"}, {"sdate", "2026-03-02"}, {"edate", "2026-03-06"}}));
  ASSERT_GE(accrual.status, 0) << accrual.error;
  EXPECT_EQ(Rows(accrual).Value(0, "l_inserted").AsInt(), 5);
  EXPECT_EQ(Dump("SELECT CAST(d_date AS TEXT), CAST(en_lx AS TEXT) FROM repo_interest ORDER BY "
                 "d_date",
                 2),
            "2026-03-02,10000;2026-03-03,10000;2026-03-04,10000;2026-03-05,10000;2026-03-06,"
            "30000;");

  for (const auto& [kind, csv] : kGoingLive) {
    SCOPED_TRACE(kind);
    const int rows = static_cast<int>(std::count(csv, csv + std::strlen(csv), '\n')) - 1;
    EXPECT_EQ(Counts(Load(kind, csv)), "0/0/" + std::to_string(rows) + "/0");
  }
  EXPECT_EQ(
      Counts(Call("Admin_LoadHolidays",
                  SheetDocument("holidays", SheetOf("节假日", ShippedHolidays()), false, false))),
      "0/0/1096/0");
}

// An export is the layout a load reads: exported, edited and loaded again it round-trips.
TEST_P(ReferenceTest, AnExportLoadsBackAndAnEditedOneUpdates) {
  ASSERT_NO_FATAL_FAILURE(GoLive());
  EXPECT_EQ(Export("securities"),
            "交易市场,证券代码,证券名称,ISIN,市场编码,证券类别\r\n"
            "上海,019723,23国债20,CN0019723028,SH,债券类\r\n"
            "上海,600000,示例股份,,,stock\r\n");
  EXPECT_EQ(Export("brokers"), "券商编号,券商名称\r\nQS001,\"东岳证券, 上海\"\r\n");
  for (const auto& [kind, csv] : kGoingLive) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(Counts(Load(kind, Export(kind))).substr(0, 4), "0/0/");
  }
  const std::string calendar = Export("calendar");
  const std::string start = "日历类型,日期,是否交易日\r\n1,2024-01-01,否\r\n1,2024-01-02,是\r\n";
  EXPECT_EQ(calendar.substr(0, start.size()), start);
  EXPECT_EQ(Counts(Load("calendar", calendar)), "0/0/1096/0");

  std::string edited = Export("securities");
  edited.replace(edited.find("23国债20"), std::string("23国债20").size(), "23附息国债20");
  EXPECT_EQ(Counts(Load("securities", edited, true)), "0/1/1/0");
  EXPECT_EQ(Dump("SELECT vc_zqmc FROM securities WHERE vc_zqdm = '019723'", 1), "23国债20;");
  EXPECT_EQ(Counts(Load("securities", edited)), "0/1/1/0");
  EXPECT_EQ(Dump("SELECT vc_zqmc FROM securities WHERE vc_zqdm = '019723'", 1), "23附息国债20;");
}

// The calendar built from the shipped list is the exchanges' published one: the business days
// of each year, counted independently, and day by day the list the demo calendar was written
// from.
TEST_P(ReferenceTest, TheShippedHolidaysBuildThePublishedExchangeCalendar) {
  const Answer a = LoadHolidays(ShippedHolidays());
  ASSERT_GE(a.status, 0) << a.error;
  // Weekdays of the year less the weekday closures the exchanges announced.
  const std::pair<const char*, int> counts[] = {
      {"2024", 262 - 20}, {"2025", 261 - 18}, {"2026", 261 - 19}};
  for (const auto& [year, count] : counts) {
    SCOPED_TRACE(year);
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM calendar_days WHERE l_jyrlx = 1 AND d_date >= "
                            "? AND d_date <= ?",
                            {std::string(year) + "-01-01", std::string(year) + "-12-31"}),
              count);
  }
  std::string demo;
  for (const std::string& day : DemoBusinessDays()) {
    if (day <= "2026-12-31") demo += day + ";";
  }
  EXPECT_EQ(Dump("SELECT CAST(d_date AS TEXT) FROM calendar_days ORDER BY d_date", 1), demo);
  // The calendar view's year: business days, holidays, and what lies beyond.
  const auto year = CallRows("Admin_CalendarYear", Doc("Param", {{"year", "2026"}}));
  ASSERT_EQ(year.RowCount(), 365);
  EXPECT_EQ(year.Value(45, "d_date").AsText() + " " + year.Value(45, "l_jyr").AsText() + " " +
                year.Value(46, "l_jyr").AsText() + " " + year.Value(0, "d_last").AsText(),
            "2026-02-15 0 0 2026-12-31");
  EXPECT_EQ(Column(CallRows("Admin_CalendarYear", Doc("Param", {{"year", "2027"}})), "l_jyr")
                .substr(0, 6),
            "-1|-1|");
  // Working weekends do not open the exchange.
  EXPECT_EQ(Call("TradeMngPlus_Check_JYR", Doc("Param", {{"ywrq", "2026-02-14"}})).status, 0);
  EXPECT_EQ(Call("TradeMngPlus_Check_JYR", Doc("Param", {{"ywrq", "2026-02-13"}})).status, 1);
  // A calendar that works on them opens them.
  const Answer bank =
      Call("Admin_LoadHolidays", SheetDocument("holidays", SheetOf("节假日", ShippedHolidays()),
                                               false, false, {{"jyrlx", "2"}, {"year", "2026"}}));
  ASSERT_GE(bank.status, 0) << bank.error;
  EXPECT_EQ(
      Call("TradeMngPlus_Check_JYR", Doc("Param", {{"jyrlx", "2"}, {"ywrq", "2026-02-14"}})).status,
      1);
}

// A day beyond the calendar is refused with the last day known, wherever a date is used.
TEST_P(ReferenceTest, ADayBeyondTheCalendarIsRefusedNamingTheLastDayKnown) {
  ASSERT_NO_FATAL_FAILURE(GoLive());
  db_->Exec("INSERT INTO user_account_rights (vc_user, l_ztbh, l_grant) VALUES ('admin', 1001, 3)");
  const std::string beyond =
      "交易日历只维护到2026-12-31，不能确定2027-01-04是否为交易日，请先维护以后的交易日";
  EXPECT_EQ(Call("TradeMngPlus_Check_JYR", Doc("Param", {{"ywrq", "2027-01-04"}})).error, beyond);
  EXPECT_EQ(Call("TradeMngPlus_Check_JYR", Doc("Param", {{"ywrq", "2023-12-29"}})).error,
            "交易日历从2024-01-01起维护，不能确定2023-12-29是否为交易日，请先维护以前的交易日");
  const long long l_bh = Reserve();
  EXPECT_EQ(
      Call("ADD_ZQZYHG_Hgxx", SaveDoc(l_bh, {{"csjyr", "2026-12-28"}, {"ghjyr", "2027-01-04"}}))
          .error,
      "购回交易日：" + beyond);
  EXPECT_EQ(Call("VIVIVOD_AccrueInterest",
                 Doc("Param", {{"ztbh", "1001"}, {"sdate", "2026-12-28"}, {"edate", "2026-12-31"}}))
                .error,
            "交易日历只维护到2026-12-31，请先维护2026-12-31以后的交易日");
  // Next year's list, once published, extends it.
  ASSERT_GE(LoadHolidays("日期,类别,名称\n2027-01-01,休市,元旦\n").status, 0);
  EXPECT_EQ(Call("TradeMngPlus_Check_JYR", Doc("Param", {{"ywrq", "2027-01-04"}})).status, 1);
  EXPECT_EQ(Call("TradeMngPlus_Check_JYR", Doc("Param", {{"ywrq", "2027-01-01"}})).status, 0);
}

// A bad file is refused whole with every problem's place, and changes nothing.
TEST_P(ReferenceTest, BadFilesAreRefusedWithTheirPlaceAndChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(GoLive());
  struct Case {
    const char* name;
    const char* kind;
    const char* csv;
    const char* error;
  };
  const std::string head = "文件未导入，请改正以下问题后重新导入：\n";
  const Case cases[] = {
      {"wrong heading", "fund_accounts", "账套,资金账号,账户名称\n1001,1,a\n",
       "工作表『表1』第1行第1列『账套编号』：标题应为『账套编号』，文件中为『账套』"},
      {"unknown account set and a bad market", "trading_codes",
       "账套编号,交易市场,类别,代码\n1001,上海,席位,23809\n9999,北京,席位,1\n",
       "工作表『表1』第3行第1列『账套编号』：没有这个账套：9999\n"
       "工作表『表1』第3行第2列『交易市场』：应为上海或深圳：北京"},
      {"a comma left unquoted", "brokers", "券商编号,券商名称\nQS009,东岳证券, 上海\n",
       "工作表『表1』第2行第3列：多余的列，该列没有标题：上海"},
      {"duplicate key", "brokers", "券商编号,券商名称\nQS009,甲\nQS009,乙\n",
       "工作表『表1』第3行：与第2行重复"},
      {"bad number and blank name", "account_sets", "账套编号,账套名称,账套类型\n10a1,,基金账套\n",
       "工作表『表1』第2行第1列『账套编号』：不是整数：10a1\n"
       "工作表『表1』第2行第2列『账套名称』：不能为空"},
      {"unknown parameter value", "account_params",
       "账套编号,参数名称,参数值\n1001,VIVIVODLXJSFS,4\n",
       "工作表『表1』第2行第3列『参数值』：应为1（利率表）、2（总利息）或3（不计息）：4"},
      {"empty sheet", "brokers", "", "工作表『表1』：是空的，没有标题行和数据"},
      {"a blank inside a code", "fund_accounts", "账套编号,资金账号,账户名称\n1001,3105 01,甲\n",
       "工作表『表1』第2行第2列『资金账号』：代码中不能有空格：3105 01"},
      {"headings only", "brokers", "券商编号,券商名称\n", "工作表『表1』：只有标题行，没有数据"},
      {"calendar with a gap", "calendar",
       "日历类型,日期,是否交易日\n1,2027-01-01,否\n1,2027-01-03,否\n",
       "工作表『表1』：日历类型1的日期2027-01-01至2027-01-03不连续，每一天都须列出"},
      {"calendar apart from the held days", "calendar",
       "日历类型,日期,是否交易日\n1,2028-01-03,是\n",
       "工作表『表1』：日历类型1已维护2024-01-01至2026-12-31，导入的2028-01-03至2028-01-03与之不"
       "相接"},
      {"calendar bad date", "calendar", "日历类型,日期,是否交易日\n1,2027-02-30,是\n",
       "工作表『表1』第2行第2列『日期』：不是有效的日期：2027-02-30"},
  };
  const std::string before = Reference();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.kind, c.csv).error, head + c.error);
    EXPECT_EQ(Reference(), before);
  }
  EXPECT_EQ(LoadHolidays("日期,类别,名称\n2027-01-01,休息,元旦\n2027-01-04,调休上班,x\n").error,
            head +
                "工作表『节假日』第2行第2列『类别』：应为休市或调休上班：休息\n"
                "工作表『节假日』第3行第2列『类别』：2027-01-04不是周末，无须调休上班");
  EXPECT_EQ(Reference(), before);
}

// A load removes only when asked, only in the account sets it names, and never a row that
// business records use; a dry run counts and writes nothing.
TEST_P(ReferenceTest, RemovalIsAskedForAndSparesWhatIsInUse) {
  ASSERT_NO_FATAL_FAILURE(GoLive());
  db_->Exec("INSERT INTO user_account_rights (vc_user, l_ztbh, l_grant) VALUES ('admin', 1001, 3)");
  ASSERT_GT(AddContract(), 0);
  const std::string only_stock =
      "交易市场,证券代码,证券名称,ISIN,市场编码,证券类别\n上海,600000,示例股份,,,stock\n";
  EXPECT_EQ(Counts(Load("securities", only_stock)), "0/0/1/0");
  EXPECT_EQ(Counts(Load("securities", only_stock, true, true)), "0/0/1/1");
  EXPECT_EQ(Counts(Load("securities", only_stock, false, true)), "0/0/1/1");
  EXPECT_EQ(Dump("SELECT vc_zqdm FROM securities", 1), "600000;");
  // An account set nothing uses goes; the other account set's fund accounts stay when a file
  // of 1001's is loaded with removal.
  EXPECT_EQ(Counts(Load("account_sets",
                        "账套编号,账套名称,账套类型\n1001,稳健增利债券基金,基金账套\n"
                        "2001,远航一号,管理账套\n1002,恒信,基金账套\n")),
            "2/0/1/0");
  EXPECT_EQ(Counts(Load("fund_accounts", "账套编号,资金账号,账户名称\n1002,X1,甲\n")), "1/0/0/0");
  EXPECT_EQ(
      Counts(Load("fund_accounts", "账套编号,资金账号,账户名称\n1001,310501613600001001,托管户\n",
                  false, true)),
      "0/0/1/0");
  EXPECT_EQ(Dump("SELECT vc_zh FROM fund_accounts ORDER BY vc_zh", 1), "310501613600001001;X1;");
  EXPECT_EQ(Counts(Load(
                "account_sets",
                "账套编号,账套名称,账套类型\n1001,稳健增利债券基金,基金账套\n1002,恒信,基金账套\n",
                false, true)),
            "0/0/2/1");
  EXPECT_EQ(Dump("SELECT CAST(l_ztbh AS TEXT) FROM account_sets ORDER BY l_ztbh", 1), "1001;1002;");
  // The seat a contract uses stays, and so does the whole load.
  const std::string before = Reference();
  EXPECT_EQ(Load("trading_codes", "账套编号,交易市场,类别,代码\n1001,上海,股东代码,B882001001\n",
                 false, true)
                .error,
            "文件未导入，请改正以下问题后重新导入：\n"
            "工作表『表1』：要删除的1001 上海 席位 23801仍被业务记录或其他基础数据使用，不能删除");
  EXPECT_EQ(Reference(), before);
}

TEST_P(ReferenceTest, OnlyAnAdministratorLoadsAndExports) {
  const std::string refused = "用户li没有维护基础数据的权限";
  EXPECT_EQ(Call("Admin_ExportReference", Doc("Param", {{"kind", "brokers"}}), "li").error,
            refused);
  EXPECT_EQ(Call("Admin_CalendarYear", Doc("Param", {{"year", "2026"}}), "li").error, refused);
  // A right to look is not a right to load.
  db_->Exec(
      "INSERT INTO form_rights (vc_user, vc_form, l_grant) VALUES ('li', 'ReferenceData', 0)");
  EXPECT_EQ(Load("brokers", "券商编号,券商名称\nQS001,甲\n", false, false, "li").error, refused);
  EXPECT_GE(Call("Admin_ExportReference", Doc("Param", {{"kind", "brokers"}}), "li").status, 0);
  EXPECT_EQ(Dump("SELECT vc_qsbh FROM brokers", 1), "");
}

KX_SERVER_BACKENDS(ReferenceTest);

}  // namespace
}  // namespace kx::server::testing
