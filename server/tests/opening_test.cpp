// Opening positions from a migration workbook: booked through the screens' methods, so a
// migrated contract equals one entered by hand.
#include "data/csv.h"
#include "data/paramdoc.h"
#include "data/rowset.h"
#include "server/reference_sheet.h"
#include "server/tests/contract_fixture.h"
#include "server/tests/sheet_fixture.h"

namespace kx::server::testing {
namespace {

// Nineteen columns, and data rows must match them by position. The rows below end in two commas
// because the last two columns are left empty.
constexpr const char* kContractHead =
    "账套编号,交易市场,回购方向,合同编号,成交编号,初始交易日,购回交易日,提前购回日,科目代码,"
    "席位代码,券商编号,股东代码,资金账号,初始交易金额,手续费,佣金,总利息,总利息摊销方式,"
    "是否为金融机构\n";
constexpr const char* kFlowHead =
    "账套编号,合同编号,业务类别,业务日期,本金,利息,手续费,佣金,资金账号,结息截止日期\n";

// One week's financing repo in 1001 with a top-up, a settlement and its buy-back.
struct Workbook {
  // The members are complete CSV sheets that agree with each other through account set 1001 and
  // contract MIG-1. Tests change single sheets, so a new contract number has to be carried through
  // all five.
  std::string contracts = std::string(kContractHead) +
                          "1001,上海,融资回购,MIG-1,CJ1,2026-03-02,2026-03-09,,2202.01.01,23801,"
                          "QS001,B882001001,310501613600001001,1000000.5,12.34,5.66,0,,\n";
  std::string rates =
      "账套编号,合同编号,调整日期,利率(%),年计息天数\n1001,MIG-1,2026-03-02,3.65,365\n";
  std::string bonds = "账套编号,合同编号,证券代码,数量\n1001,MIG-1,019723,1000\n";
  // The principal closes exactly: 1,000,000.50 at the start plus 500,000 on 03-04 is the
  // 1,500,000.50 bought back on 03-09. A change to one amount needs the others changed too, or the
  // buy-back no longer matches the balance.
  std::string flows = std::string(kFlowHead) +
                      "1001,MIG-1,追加本金,2026-03-04,500000,0,0,0,,\n"
                      "1001,MIG-1,回购结息,2026-03-06,0,100,0,0,,2026-03-06\n"
                      "1001,MIG-1,购回,2026-03-09,1500000.5,0,1,0,,\n";
  // 88.88 is deliberately different from the 100.00 the accrual would compute for 03-03, so an
  // overwritten entry shows up in the comparison.
  std::string interest = "账套编号,合同编号,日期,应计利息\n1001,MIG-1,2026-03-03,88.88\n";

  std::string Document(bool dry_run = false) const {
    return WorkbookDocument(
        "opening",
        {SheetOf("合同", contracts), SheetOf("利率", rates), SheetOf("质押券", bonds),
         SheetOf("流水", flows), SheetOf("利息", interest)},
        dry_run);
  }
};

// Adds to the contract fixture what the comparison needs: a contract's stored rows as one text,
// its number looked up by its code, and an accrual over the whole life of the workbook's contract.
class OpeningTest : public ContractTest {
 protected:
  // A contract's own records without its number, for comparing two contracts.
  std::string Records(long long l_bh) {
    const std::string id = std::to_string(l_bh);
    // The last argument of each Dump is the number of columns selected, and has to change with the
    // query. Flows, interest and audit entries are sorted so that the order of booking does not
    // matter; rates and bonds are unsorted, which suffices while a contract here has one of each.
    return Dump(
               "SELECT vc_type, CAST(d_date AS TEXT), CAST(en_bjbd AS TEXT), CAST(en_lxbd AS "
               "TEXT), CAST(en_fy AS TEXT), CAST(en_yj AS TEXT), CAST(en_cjje AS TEXT), vc_bfzh, "
               "CAST(d_jxrq AS TEXT), vc_llr FROM repo_flows WHERE l_bh = " +
                   id + " ORDER BY d_date, vc_type",
               10) +
           "|" +
           Dump(
               "SELECT CAST(d_date AS TEXT), CAST(en_lx AS TEXT), CAST(l_clbz AS TEXT) FROM "
               "repo_interest WHERE l_bh = " +
                   id + " ORDER BY d_date",
               3) +
           "|" +
           Dump(
               "SELECT CAST(d_date AS TEXT), CAST(en_ll AS TEXT), CAST(l_jxnts AS TEXT) FROM "
               "repo_rates WHERE l_bh = " +
                   id,
               3) +
           "|" +
           Dump(
               "SELECT CAST(l_zqnm AS TEXT), CAST(en_sl AS TEXT) FROM pledged_bonds WHERE l_bh "
               "= " +
                   id,
               2) +
           "|" +
           Dump("SELECT vc_table, vc_op, vc_user FROM audit_log WHERE vc_key LIKE '" + id +
                    "%' AND vc_table <> 'repo_contracts' ORDER BY vc_table, vc_op",
                3);
  }
  // Gives 0 when no contract has this code, which the caller checks before using the number.
  long long Number(const std::string& xmbh) {
    return db_->QueryInt("SELECT l_bh FROM repo_contracts WHERE vc_xmbh = ?", {xmbh}).value_or(0);
  }
  std::string Accrue() {
    const Answer a =
        Call("VIVIVOD_AccrueInterest",
             Doc("Param", {{"ztbh", "1001"}, {"sdate", "2026-03-02"}, {"edate", "2026-03-09"}}));
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_GE(a.status, 0) << a.error;
    return a.error;
  }
};

// The same contract entered through the screens' methods and migrated from the workbook
// leaves the same records, the same audit trail and the same accrual.
TEST_P(OpeningTest, AMigratedContractEqualsOneEnteredByHand) {
  const long long hand = AddContract({{"xmbh", "HAND-1"}, {"L_JXFF", ""}});
  ASSERT_GT(hand, 0);
  const std::string id = std::to_string(hand);
  // A fatal failure inside EnterRate would only leave EnterRate; this wrapper makes it stop the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(EnterRate(hand, "2026-03-02", "3.65"));
  // Books one flow on the contract entered by hand. The arguments are those in which the three
  // flows differ; the rest is the same for all of them.
  auto flow = [&](const char* type, const char* day, const char* csje, const char* zlx,
                  const char* fy, const char* jxrq) {
    const Answer a = Call("Add_ZQZYHG_HgLS", Doc("param", {{"ItemID", "0"},
                                                           {"ztbh", "1001"},
                                                           {"HTXXID", id},
                                                           {"ywlb", "1351"},
                                                           {"sclb", "1"},
                                                           {"ywrq", day},
                                                           {"vc_type", type},
                                                           {"csje", csje},
                                                           {"zlx", zlx},
                                                           {"fy", fy},
                                                           {"yj", "0"},
                                                           {"bfzh", ""},
                                                           {"jxrq", jxrq},
                                                           {"L_JXFF", ""}}));
    ASSERT_GE(a.status, 0) << a.error;
  };
  // The same three flows as in the workbook's sheet, in the same order: ZJ for 追加本金, JX for 回购结息
  // and HK for 购回. Amounts and days must stay equal to the sheet's, or the records differ.
  flow("ZJ", "2026-03-04", "500000", "0", "0", "");
  flow("JX", "2026-03-06", "0", "100", "0", "2026-03-06");
  flow("HK", "2026-03-09", "1500000.5", "0", "1", "");
  ASSERT_GE(Call("GetZqzyhglx_Insert", Doc("Param", {{"l_bh", id},
                                                     {"l_ztbh", "1001"},
                                                     {"d_date", "2026-03-03"},
                                                     {"en_lx", "88.88"},
                                                     {"ywlb", "1351"}}))
                .status,
            0);
  // The screen's method takes the bond by its internal number 1, while the workbook gives the code
  // 019723. The comparison of records below holds only if the load resolves the code to the same
  // number.
  kx::data::RecordSet bonds;
  bonds.AddField({"l_zqnm", kx::data::FieldType::Integer});
  bonds.AddField({"en_sl", kx::data::FieldType::Text});
  bonds.AddRow({kx::data::Variant(std::int64_t{1}), kx::data::Variant(std::string("1000"))});
  // The rows carry only bond and quantity; the contract they belong to is named by the ItemID
  // attribute on the root.
  ASSERT_GE(Call("Update_Zyq_Vivivod",
                 kx::data::SetRootAttribute(kx::data::WriteRowset(bonds), "ItemID", id).xml)
                .status,
            0);

  const Answer a = Call("Admin_LoadOpening", Workbook().Document());
  ASSERT_GE(a.status, 0) << a.error;
  const auto totals = Rows(a);
  EXPECT_EQ(totals.Value(0, "l_contracts").AsInt(), 1);
  EXPECT_EQ(totals.Value(0, "l_flows").AsInt(), 3);
  const long long migrated = Number("MIG-1");
  ASSERT_GT(migrated, 0);
  // Compared before any accrual, so that a difference made by the load itself is not mixed up with
  // one made by the accrual.
  EXPECT_EQ(Records(migrated), Records(hand));
  // Two empty texts would also be equal; this shows that the audit trail was really read and that
  // the load logged its flows under the calling user.
  EXPECT_NE(Records(migrated).find("repo_flows,INSERT,admin"), std::string::npos);

  // One run covers both contracts, since both belong to account set 1001. The hand-entered 88.88
  // must survive it in each.
  Accrue();
  EXPECT_EQ(Records(migrated), Records(hand));
  // 3.65% a year: 100.00005 a day on 1,000,000.50 to 03-03 (03-03 is the hand-entered day),
  // then 150.00005 on 1,500,000.50 from 03-04; Friday 03-06 carries the weekend.
  EXPECT_EQ(Dump("SELECT CAST(d_date AS TEXT), CAST(en_lx AS TEXT) FROM repo_interest WHERE "
                 "l_bh = " +
                     std::to_string(migrated) + " ORDER BY d_date",
                 2),
            "2026-03-02,10000;2026-03-03,8888;2026-03-04,15000;2026-03-05,15000;2026-03-06,"
            "45000;");
}

TEST_P(OpeningTest, ADryRunWritesNothingAndASecondLoadChangesNothing) {
  // Everything() is taken as text before and after, so the test notices a change without naming
  // the tables concerned.
  const std::string before = Everything();
  const Answer dry = Call("Admin_LoadOpening", Workbook().Document(true));
  ASSERT_GE(dry.status, 0) << dry.error;
  // The dry run still reports the contract it would load; only the unchanged snapshot shows that
  // nothing was kept.
  EXPECT_EQ(Rows(dry).Value(0, "l_contracts").AsInt(), 1);
  EXPECT_EQ(Everything(), before);
  ASSERT_GE(Call("Admin_LoadOpening", Workbook().Document()).status, 0);
  const std::string after = Everything();
  const Answer again = Call("Admin_LoadOpening", Workbook().Document());
  ASSERT_GE(again.status, 0) << again.error;
  // The contract is recognised from the first load and counted as existing, not as loaded, so
  // repeating a load neither duplicates its flows nor adds audit entries that the snapshot would
  // show.
  EXPECT_EQ(Rows(again).Value(0, "l_existing").AsInt(), 1);
  EXPECT_EQ(Rows(again).Value(0, "l_contracts").AsInt(), 0);
  EXPECT_EQ(Everything(), after);
}

TEST_P(OpeningTest, ABadWorkbookIsRefusedWithItsPlacesAndChangesNothing) {
  struct Case {
    const char* name;
    // Gets a valid workbook and damages it, so each case holds only the difference that leads to
    // its error.
    std::function<void(Workbook&)> spoil;
    const char* error;
  };
  // Sheet rows are counted from the heading as row 1. A flow appended to the three valid ones is
  // therefore row 5, and a second contract or bond is row 3.
  const Case cases[] = {
      {"flows overdraw the contract",
       [](Workbook& w) {
         // Replaces all flows, leaving a buy-back of 2,000,000 against a balance of 1,000,000.50.
         w.flows = std::string(kFlowHead) + "1001,MIG-1,购回,2026-03-09,2000000,0,0,0,,\n";
       },
       "工作表『流水』第2行：购回本金不能大于合同本金余额（2026-03-09）"},
      {"a flow of no contract in the file",
       [](Workbook& w) { w.flows += "1001,MIG-9,追加本金,2026-03-04,1,0,0,0,,\n"; },
       "工作表『流水』第5行：合同工作表中没有账套1001的合同MIG-9"},
      {"a holiday and an unknown bond",
       [](Workbook& w) {
         // Two independent mistakes in two sheets: both must be reported in one answer, the bond's
         // before the contract's.
         w.contracts +=
             "1001,上海,融资回购,MIG-2,CJ2,2026-10-01,2026-10-09,,2202.01.01,23801,QS001,"
             "B882001001,,100,0,0,0,,\n";
         w.bonds += "1001,MIG-1,999999,1\n";
       },
       "工作表『质押券』第3行：没有这个证券：999999\n"
       "工作表『合同』第3行：初始交易日2026-10-01是非交易日，请重新选择"},
      {"a wrong heading and no contracts",
       [](Workbook& w) {
         w.contracts = std::string(kContractHead);
         // This sheet has no data rows either, yet only its wrong heading is expected in the
         // answer.
         w.rates = "账套,合同编号,调整日期,利率(%),年计息天数\n";
       },
       "工作表『合同』：只有标题行，没有数据\n"
       "工作表『利率』第1行第1列：标题应为『账套编号』，文件中为『账套』"},
      {"a bad amount",
       [](Workbook& w) {
         // The unquoted comma splits 1,000 into two fields, 1 and 000. The row then has five
         // fields under four headings, so the error names column 5 and not the amount.
         w.interest = "账套编号,合同编号,日期,应计利息\n1001,MIG-1,2026-03-03,1,000\n";
       },
       "工作表『利息』第2行第5列：多余的列，该列没有标题"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook w;
    c.spoil(w);
    const std::string before = Everything();
    const Answer a = Call("Admin_LoadOpening", w.Document());
    // The whole message is compared, so an extra problem, a missing one or another order fails the
    // case.
    EXPECT_EQ(a.error, std::string("文件未导入，请改正以下问题后重新导入：\n") + c.error);
    // Parts of the damaged workbooks are still valid, such as contract MIG-1 beside a bad bond;
    // none of it may be stored.
    EXPECT_EQ(Everything(), before);
  }
}

KX_SERVER_BACKENDS(OpeningTest);

}  // namespace
}  // namespace kx::server::testing
