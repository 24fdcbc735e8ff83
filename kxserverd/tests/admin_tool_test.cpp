// kxadmin as an administrator runs it: a real process over a new SQLite file with no demo
// data, taken to a calendar and reference data from files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/testing/command.h"
#include "host/testing/temp_folder.h"
#include "host/xls_writer.h"
#include "server/db.h"
#include "server/server.h"

namespace {

// The code starts at -1, so a run that never set its status cannot pass for exit 0, 1 or 2.
struct ToolRun {
  int code = -1;
  std::string output;
};

// Standard error is folded into the output by 2>&1, so results and refusals are searched in one
// string. The arguments reach the shell as they stand: a caller quotes whatever the shell would
// split.
ToolRun RunAdmin(const std::string& args) {
  ToolRun run;
  run.output = kx::host::testing::CommandOutput(std::string(KX_ADMIN_PATH) + " " + args + " 2>&1",
                                                &run.code);
  return run;
}

// Binary mode keeps BOM and CRLF as written, which the exact comparisons below rely on. A file
// that cannot be opened gives an empty string, not an error.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// googletest builds a new fixture for each test, so no test sees the books another one changed.
class AdminToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = folder_.File("books.db");
    std::string error;
    kx::server::OpenOptions options;
    options.demo_data = kx::server::DemoData::kNone;
    // The server has to open the file first, as that creates the tables the INSERT below needs.
    // Its result is not kept; the tool later opens the file in a process of its own.
    ASSERT_NE(kx::server::Server::Open(file_, options, error), nullptr) << error;
    auto db = kx::server::Db::Open(file_, "", error);
    ASSERT_NE(db, nullptr) << error;
    // li is entered with no rights, which lets a test see the refusal before grant-admin.
    db->Exec("INSERT INTO users (vc_user, vc_name) VALUES ('li', '李')");
    // The trailing space is part of the contract: tests append the command directly.
    base_ = "--database " + file_ + " --user li ";
  }

  kx::host::testing::TempFolder folder_;
  std::string file_, base_;
};

// The commands' shared --help, --version and wrong-option answers are in commands_test; here
// the command lines only kxadmin can get wrong, each refused with its reason and the usage.
TEST_F(AdminToolTest, WrongCommandLinesAreRefusedWithTheirReason) {
  struct Case {
    const char* args;
    const char* reason;
  };
  // Some lines have two mistakes and fix which is reported. The first lacks both --user and a file
  // name, and the answer is about the command and its argument count; with the count right, as in
  // the second, the missing --user is named. The last has neither user nor command and is told of
  // the command.
  const Case cases[] = {
      {"--database x.db load brokers", "kxadmin: 不认识的命令或参数个数不对：load"},
      {"--database x.db export brokers b.csv", "kxadmin: 须用 --user 给出用户"},
      {"--user li export brokers b.csv", "kxadmin: 须给出 --settings 与 --database 之一"},
      {"--database x.db --user li frobnicate", "kxadmin: 不认识的命令或参数个数不对：frobnicate"},
      {"--database", "kxadmin: --database后须有一个值"},
      {"--database x.db", "kxadmin: 缺少命令"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // RunCommand instead of RunAdmin, because the two output streams must be told apart here.
    const kx::host::testing::CommandRun run =
        kx::host::testing::RunCommand(std::string(KX_ADMIN_PATH) + " " + c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The reason is the first line and the usage follows it. Without a newline find gives npos,
    // and substr then compares the whole text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.reason);
    EXPECT_NE(run.err.find("usage: kxadmin"), std::string::npos) << run.err;
  }
  // SQLite creates a missing file on opening it, so a leftover x.db in the working directory would
  // mean the tool had opened the database before refusing.
  EXPECT_FALSE(std::filesystem::exists("x.db"));
}

// The right first, then the calendar from the shipped list and the account sets from a
// spreadsheet's GB18030 CSV; a refused load leaves the file byte for byte as it was.
TEST_F(AdminToolTest, GoesLiveFromFilesAndARefusedLoadLeavesTheFileAlone) {
  ToolRun run =
      RunAdmin(base_ + "load-holidays " + KX_SHARE_DIR + "/calendar/sse_szse_holidays.csv");
  // Status 1, not 2: the command line is well formed, but the user may not do this.
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.output.find("用户li没有维护基础数据的权限"), std::string::npos) << run.output;
  // Run without --user, since li is the sole user of these books and has no right yet that could
  // be checked.
  run = RunAdmin("--database " + file_ + " grant-admin li");
  ASSERT_EQ(run.code, 0) << run.output;

  run = RunAdmin(base_ + "load-holidays " + KX_SHARE_DIR + "/calendar/sse_szse_holidays.csv");
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("新增1096 修改0 未变0 删除0"), std::string::npos) << run.output;
  run = RunAdmin(base_ + "calendar 2026");
  ASSERT_EQ(run.code, 0) << run.output;
  // One character for each day of the month, x for a closed day: 1 February is a Sunday, 7 and 8
  // are a weekend, 14 to 23 are the long holiday and 28 is a Saturday, 28 characters in all.
  EXPECT_NE(run.output.find("2026-02 x.....xx.....xxxxxxxxxx....x"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("交易日242天；交易日历维护到2026-12-31"), std::string::npos)
      << run.output;

  // "账套编号,账套名称,账套类型" / "1001,稳健,基金账套" as a spreadsheet saves it in GB18030.
  const std::string gb =
      "\xD5\xCB\xCC\xD7\xB1\xE0\xBA\xC5,\xD5\xCB\xCC\xD7\xC3\xFB\xB3\xC6,\xD5\xCB\xCC\xD7\xC0"
      "\xE0\xD0\xCD\r\n1001,\xCE\xC8\xBD\xA1,\xBB\xF9\xBD\xF0\xD5\xCB\xCC\xD7\r\n";
  const std::string sets = folder_.Write("sets.csv", gb);
  run = RunAdmin(base_ + "load account_sets " + sets + " --dry-run");
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("（试导入，未写入）sets.csv：新增1"), std::string::npos) << run.output;
  run = RunAdmin(base_ + "load account_sets " + sets);
  ASSERT_EQ(run.code, 0) << run.output;
  const std::string out = folder_.File("sets-out.csv");
  run = RunAdmin(base_ + "export account_sets " + out);
  ASSERT_EQ(run.code, 0) << run.output;
  // The rows went in as GB18030 and come out as UTF-8 with a BOM and CRLF, so a match proves both
  // conversions.
  EXPECT_EQ(Bytes(out), "\xEF\xBB\xBF账套编号,账套名称,账套类型\r\n1001,稳健,基金账套\r\n");
  run = RunAdmin(base_ + "export account_sets " + folder_.File("sets.xlsx"));
  EXPECT_EQ(run.code, 0) << run.output;
  // The same command writes a workbook when the name ends in .xlsx; such a file is a ZIP archive,
  // which begins with PK.
  EXPECT_EQ(Bytes(folder_.File("sets.xlsx")).substr(0, 2), "PK");
  // The workbook an export wrote loads back as it stands.
  run = RunAdmin(base_ + "load account_sets " + folder_.File("sets.xlsx"));
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("新增0 修改0 未变1 删除0"), std::string::npos) << run.output;

  // Every open stamps the file's 100-byte header (its change counter); the pages after it
  // are the books.
  const std::string before = Bytes(file_).substr(100);
  // Row 2 is valid and row 3 is not, so 1002 would show up in the pages if rows were written
  // before the whole file had been checked. The header counts as row 1 in the message.
  const std::string bad =
      folder_.Write("bad.csv", "账套编号,账套名称,账套类型\n1002,新,基金账套\n10x3,,\n");
  run = RunAdmin(base_ + "load account_sets " + bad);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.output.find("工作表『bad.csv』第3行第1列『账套编号』：不是整数：10x3"),
            std::string::npos)
      << run.output;
  // These four bytes begin the signature of an OLE compound file, the container of .xls, so the
  // content looks like a workbook until it is read further.
  const std::string damaged = folder_.Write("damaged.xls", "\xD0\xCF\x11\xE0 not a workbook");
  run = RunAdmin(base_ + "load account_sets " + damaged);
  EXPECT_EQ(run.code, 1) << run.output;
  // EXPECT_TRUE on the comparison keeps a failure from printing two whole databases.
  EXPECT_TRUE(Bytes(file_).substr(100) == before);
}

// Open contracts from a workbook of named sheets, as a house moving its books would fill it.
TEST_F(AdminToolTest, LoadsOpeningPositionsFromAWorkbook) {
  // A second file with reference data, as the rows below name codes such as broker QS001 and the
  // load runs as admin, while file_ has li alone.
  const std::string books = folder_.File("demo.db");
  std::string error;
  kx::server::OpenOptions options;
  options.demo_data = kx::server::DemoData::kReference;
  ASSERT_NE(kx::server::Server::Open(books, options, error), nullptr) << error;
  kx::host::XlsBook book;
  const std::vector<std::vector<std::string>> contracts = {
      {"账套编号", "交易市场", "回购方向", "合同编号", "成交编号", "初始交易日", "购回交易日",
       "提前购回日", "科目代码", "席位代码", "券商编号", "股东代码", "资金账号", "初始交易金额",
       "手续费", "佣金", "总利息", "总利息摊销方式", "是否为金融机构"},
      {"1001", "上海", "融资回购", "MIG-7", "CJ7", "2026-03-02", "2026-03-09", "", "2202.01.01",
       "23801", "QS001", "B882001001", "", "1000", "0", "0", "0", "", ""}};
  // The flow belongs to its contract by account set and contract number, 1001 and MIG-7. It repays
  // the full 1000 on the contract's own repurchase date, 2026-03-09.
  const std::vector<std::vector<std::string>> flows = {
      {"账套编号", "合同编号", "业务类别", "业务日期", "本金", "利息", "手续费", "佣金", "资金账号",
       "结息截止日期"},
      {"1001", "MIG-7", "购回", "2026-03-09", "1000", "0", "0", "0", "", ""}};
  for (const auto& [name, rows] :
       {std::make_pair("合同", contracts), std::make_pair("流水", flows)}) {
    auto& sheet = book.AddSheet(name);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        // Empty values leave the cell unset, as in a sheet filled by hand, instead of storing
        // empty text.
        if (!rows[r][c].empty()) sheet.Set(r, c, kx::host::XlsText{rows[r][c]});
      }
    }
  }
  const std::string xls = folder_.File("opening.xls");
  ASSERT_TRUE(kx::host::WriteXls(book, xls, &error)) << error;
  const std::string base = "--database " + books + " --user admin load-opening " + xls;
  ToolRun run = RunAdmin(base + " --dry-run");
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output, "（试导入，未写入）合同1（已有0） 流水1 利率0 分段0 质押券0 利息0\n");
  run = RunAdmin(base);
  ASSERT_EQ(run.code, 0) << run.output;
  run = RunAdmin(base);
  ASSERT_EQ(run.code, 0) << run.output;
  // Loading the same workbook twice must not book twice: MIG-7 is counted as already there, and
  // its flow is not added again.
  EXPECT_EQ(run.output, "合同0（已有1） 流水0 利率0 分段0 质押券0 利息0\n");
  auto db = kx::server::Db::Open(books, "", error);
  ASSERT_NE(db, nullptr) << error;
  // The workbook's 购回 is stored as type HK, and the flow hangs on the contract through l_bh.
  EXPECT_EQ(db->QueryText("SELECT vc_type FROM repo_flows f JOIN repo_contracts c ON c.l_bh = "
                          "f.l_bh WHERE c.vc_xmbh = 'MIG-7' AND f.vc_type = 'HK'"),
            "HK");
}

}  // namespace

// The stored balances against the flows: agreeing books pass, a row changed behind the
// triggers' back is found (exit 1) and mended with --rebuild.
TEST_F(AdminToolTest, CheckBalancesFindsAndMendsWhatDiffersFromTheFlows) {
  const std::string file = folder_.File("demo.db");
  std::string error;
  ASSERT_NE(kx::server::Server::Open(file, {}, error), nullptr) << error;
  const std::string base = "--database " + file + " --user admin ";
  ToolRun run = RunAdmin(base + "check-balances");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output, "回购余额和利率与流水、利率一致\n");

  auto db = kx::server::Db::Open(file, "", error);
  ASSERT_NE(db, nullptr) << error;
  // Needs at least one stored position, which the default options bring; on an empty table MIN
  // would give NULL and there would be no number to take.
  const long long l_bh = *db->QueryInt("SELECT MIN(l_bh) FROM contract_positions");
  // The flows stay in place, so the deleted rows can be worked out again from them.
  db->Exec("DELETE FROM contract_positions WHERE l_bh = ?", {l_bh});
  // Closes this connection before the tool checks and rewrites the file.
  db.reset();
  run = RunAdmin(base + "check-balances");
  EXPECT_EQ(run.code, 1) << run.output;
  EXPECT_NE(run.output.find("合同" + std::to_string(l_bh) + "：存有0段"), std::string::npos)
      << run.output;
  run = RunAdmin(base + "check-balances --rebuild");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("已重算1个合同"), std::string::npos) << run.output;
  // A plain check after the rebuild shows that the mended rows were really stored, not just
  // reported.
  run = RunAdmin(base + "check-balances");
  EXPECT_EQ(run.code, 0) << run.output;

  run = RunAdmin("--database " + file + " --user operator check-balances");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.output.find("用户operator没有维护基础数据的权限"), std::string::npos) << run.output;
}

// backup and restore from the command line: the copy restores the books as they were; a
// damaged or foreign file is refused with exit status 1 and the books keep what they hold.
TEST_F(AdminToolTest, BackupAndRestoreTheBooks) {
  const std::string backup = folder_.File("books.kxbackup");
  const std::string db_base = "--database " + file_ + " ";
  ToolRun run = RunAdmin(db_base + "backup " + backup);
  ASSERT_EQ(run.code, 0) << run.output;
  // rfind at position 0 tests for a prefix; the text goes on with a schema version the test leaves
  // open.
  EXPECT_EQ(run.output.rfind("已备份到 " + backup + "（结构版本 ", 0), 0u) << run.output;

  std::string error;
  auto db = kx::server::Db::Open(file_, "", error);
  ASSERT_NE(db, nullptr) << error;
  // Added after the backup, so the books and the copy differ: "li wang " against "li ".
  db->Exec("INSERT INTO users (vc_user, vc_name) VALUES ('wang', '王')");
  // Reads through the connection opened above, which stays open across the restores and must see
  // their effect.
  auto users = [&] {
    std::string names;
    db->ForEach("SELECT vc_user FROM users ORDER BY vc_user", {}, {kx::server::ColumnKind::kText},
                [&](const kx::server::DbRow& r) { names += r.Text(0) + " "; });
    return names;
  };
  const std::string changed = users();

  std::string damaged = Bytes(backup);
  // Flips a single bit in the middle. Length and beginning stay as they were, so the damage has to
  // be found in the content.
  damaged[damaged.size() / 2] ^= 0x04;
  const std::string bad = folder_.File("damaged.kxbackup");
  // The temporary stream closes at the end of the statement, so the file is complete before
  // restore reads it.
  std::ofstream(bad, std::ios::binary) << damaged;
  const std::string foreign = folder_.File("notes.csv");
  std::ofstream(foreign) << "日期,类别\n";
  for (const std::string& file : {bad, foreign}) {
    SCOPED_TRACE(file);
    run = RunAdmin(db_base + "restore " + file);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.output.rfind("kxadmin: " + file, 0), 0u) << run.output;
    EXPECT_EQ(users(), changed);
  }

  run = RunAdmin(db_base + "restore " + backup);
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output.rfind("已恢复 ", 0), 0u) << run.output;
  // wang is gone: a restore replaces the books and does not merge the copy into them.
  EXPECT_EQ(users(), "li ");
}
