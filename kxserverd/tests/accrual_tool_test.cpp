// kxaccrual run as a scheduler runs it: a real process over a SQLite file with the demo books.
#include <gtest/gtest.h>

#include <string>

#include "data/rowset.h"
#include "host/testing/command.h"
#include "host/testing/temp_folder.h"
#include "kxserverd/testing/daemon_process.h"
#include "server/db.h"
#include "server/server.h"
#include "server/values.h"

namespace {

struct ToolRun {
  int code = -1;
  std::string output;
};

ToolRun RunTool(const std::string& args) {
  ToolRun run;
  run.output =
      kx::host::testing::CommandOutput(std::string(KX_ACCRUAL_PATH) + " " + args, &run.code);
  return run;
}

// The run with its two outputs apart: the lines per account set on standard output, warnings
// and refusals on standard error.
kx::host::testing::CommandRun RunApart(const std::string& args) {
  return kx::host::testing::RunCommand(std::string(KX_ACCRUAL_PATH) + " " + args);
}

// Hundredths written as a person writes money, "1,234,567.80", by the test's own plain rule.
std::string Money(long long hundredths) {
  const bool negative = hundredths < 0;
  const long long v = negative ? -hundredths : hundredths;
  std::string whole = std::to_string(v / 100);
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, ",");
  const long long cents = v % 100;
  return (negative ? "-" : "") + whole + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

// The database's today, as kxaccrual reads it.
std::string Today(kx::server::Server& server) {
  const auto today = kx::data::ParseRowset(server.Call("admin", "Host_DatabaseDate", "").result);
  return today.ok && today.rs.RowCount() ? today.rs.Value(0, "d_now").AsText().substr(0, 10) : "";
}

class AccrualToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = folder_.File("kx.db");
    std::string error;
    auto server = kx::server::Server::Open(file_, error);
    ASSERT_NE(server, nullptr) << error;
    const auto today = kx::data::ParseRowset(server->Call("admin", "Host_DatabaseDate", "").result);
    ASSERT_TRUE(today.ok);
    to_ = today.rs.Value(0, "d_now").AsText().substr(0, 10);
    from_ = kx::server::DateOfDayNumber(kx::server::DayNumber(to_) - 60);
    // The demo books come with their interest accrued: without it the run has work to do.
    auto db = kx::server::Db::Open(file_, "", error);
    ASSERT_NE(db, nullptr) << error;
    db->Exec("DELETE FROM repo_interest");
  }

  long long Generated() {
    std::string error;
    auto db = kx::server::Db::Open(file_, "", error);
    return db ? db->QueryInt(
                      "SELECT COUNT(*) FROM repo_interest WHERE l_clbz = 2 AND "
                      "vc_llr = 'operator'")
                    .value_or(-1)
              : -1;
  }

  kx::host::testing::TempFolder folder_;
  std::string file_, from_, to_;
};

TEST_F(AccrualToolTest, RunsEachAccountSetAndReportsARefusal) {
  const std::string base =
      "--database " + file_ + " --user operator --from " + from_ + " --to " + to_;
  // The operator may edit 1001 only: 1002 is refused and 1001 still runs.
  ToolRun run = RunTool(base + " --account-sets 1001,1002");
  EXPECT_EQ(run.code, 1) << run.output;
  EXPECT_NE(run.output.find("1001 " + from_ + ".." + to_ + " 合同"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("1002 " + from_ + ".." + to_ + " 失败：您没有账套1002的新增和修改权限"),
            std::string::npos)
      << run.output;
  const long long generated = Generated();
  EXPECT_GT(generated, 0);

  // Through the team server's settings file, without account sets: those the user may edit.
  // A second run finds nothing to add.
  const std::string settings = folder_.Write("kxserverd.conf", "database = kx.db\ntls = off\n");
  run = RunTool("--settings " + settings + " --user operator --from " + from_ + " --to " + to_);
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("新增0 修改0"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("1002"), std::string::npos) << run.output;
  EXPECT_EQ(Generated(), generated);
}

TEST_F(AccrualToolTest, ADateThatIsNotOneIsAWrongCommandLine) {
  const std::string base = "--database " + file_ + " --user admin ";
  for (const std::string& dates :
       {std::string("--from 2014AB01"), std::string("--from 2024-02-30"),
        std::string("--from 2024-13-01"), std::string("--from 20240230"), std::string("--from ''"),
        "--from " + from_ + " --to 2024-02-30", "--from " + to_ + " --to " + from_}) {
    SCOPED_TRACE(dates);
    const auto run = RunApart(base + dates);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: kxaccrual"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Generated(), 0);
}

TEST_F(AccrualToolTest, DaysAfterTodayNeedFuture) {
  const std::string tomorrow = kx::server::DateOfDayNumber(kx::server::DayNumber(to_) + 1);
  const std::string base =
      "--database " + file_ + " --user operator --account-sets 1001 --from " + to_;
  const auto refused = RunApart(base + " --to " + tomorrow);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("结束日期" + tomorrow + "晚于今天（" + to_ + "）"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--future"), std::string::npos) << refused.err;
  EXPECT_EQ(Generated(), 0);
  // Today itself is no future day.
  EXPECT_EQ(RunApart(base).status, 0);
  const auto allowed = RunApart(base + " --to " + tomorrow + " --future");
  EXPECT_EQ(allowed.status, 0) << allowed.out << allowed.err;
  EXPECT_NE(allowed.out.find("1001 " + to_ + ".." + tomorrow + " 合同"), std::string::npos)
      << allowed.out;
}

TEST_F(AccrualToolTest, RefusesAWrongCommandLine) {
  EXPECT_EQ(RunTool("--user admin --from " + from_).code, 2);
  EXPECT_EQ(RunTool("--database " + file_ + " --user admin").code, 2);
  const ToolRun missing =
      RunTool("--database " + folder_.File("none.db") + " --user admin --from " + from_);
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.output.find("数据库文件不存在"), std::string::npos) << missing.output;
  const ToolRun sets =
      RunTool("--database " + file_ + " --user admin --from " + from_ + " --account-sets 10x1");
  EXPECT_EQ(sets.code, 1);
  EXPECT_NE(sets.output.find("账套须为以逗号分隔的整数"), std::string::npos) << sets.output;
}

// Over a team server's database, SQLite or PostgreSQL, as a scheduler runs it.
class AccrualToolBackendTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !std::getenv("KX_TEST_PG")) GTEST_SKIP() << "KX_TEST_PG is not set";
    kx::serverd::testing::DaemonOptions options;
    options.postgres = GetParam();
    options.tls = false;
    std::string error;
    daemon_ = kx::serverd::testing::DaemonProcess::Start(options, error);
    ASSERT_NE(daemon_, nullptr) << error;
    db_ = daemon_->OpenDb();
    ASSERT_NE(db_, nullptr);
    kx::server::OpenOptions open;
    open.pg_schema = daemon_->Schema();
    open.demo_data = kx::server::DemoData::kNone;
    auto server = kx::server::Server::Open(daemon_->Target(), open, error);
    ASSERT_NE(server, nullptr) << error;
    today_ = Today(*server);
    ASSERT_EQ(today_.size(), 10u);
    base_ = "--settings " + daemon_->settings_file() + " --user admin ";
  }
  // The generated interest of an account set's days from..to, summed by the database.
  long long Stored(long long ztbh, const std::string& from, const std::string& to) {
    return db_
        ->QueryInt(
            "SELECT COALESCE(SUM(en_lx), 0) FROM repo_interest WHERE l_ztbh = ? AND l_clbz = 2 "
            "AND d_date >= ? AND d_date <= ?",
            {ztbh, from, to})
        .value_or(-1);
  }
  void AddContract(long long bh, const std::string& xmbh, const std::string& from,
                   const std::string& to) {
    db_->Exec(
        "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_xmbh, d_sdate, "
        "d_edate, l_jxff, vc_llr) VALUES (?, 1001, 1, 1351, '2202.01.01', ?, ?, ?, 6, 'admin')",
        {bh, xmbh, from, to});
    db_->Exec(
        "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, en_lxbd, en_cjje, "
        "vc_llr) VALUES (?, 1001, 'MR', ?, 100000000, 0, 100000000, 'admin')",
        {bh, from});
  }

  std::unique_ptr<kx::serverd::testing::DaemonProcess> daemon_;
  std::unique_ptr<kx::server::Db> db_;
  std::string today_, base_;
};

TEST_P(AccrualToolBackendTest, TotalsAreAmountsTheStoredRecordsAddUpTo) {
  db_->Exec("DELETE FROM repo_interest");
  const std::string from = kx::server::DateOfDayNumber(kx::server::DayNumber(today_) - 60);
  const auto run = RunApart(base_ + "--account-sets 1001,1002 --from " + from + " --to " + today_);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (long long ztbh : {1001, 1002}) {
    SCOPED_TRACE(ztbh);
    const long long total = Stored(ztbh, from, today_);
    // Large enough to be written with a separator.
    EXPECT_GE(total, 100000);
    EXPECT_NE(run.out.find(std::to_string(ztbh) + " " + from + ".." + today_ + " 合同"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("利息合计" + Money(total) + "\n"), std::string::npos) << run.out;
  }
  // Days without any contract: a total of nothing is still an amount.
  const auto none = RunApart(base_ + "--account-sets 1001 --from 2024-01-02 --to 2024-01-05");
  EXPECT_EQ(none.status, 0) << none.out << none.err;
  EXPECT_NE(none.out.find("合同0 新增0 修改0 未变0 删除0 手工保留0 利息合计0.00\n"),
            std::string::npos)
      << none.out;
}

TEST_P(AccrualToolBackendTest, DaysNoRateCoversAreListedAndFailTheRunUnlessAllowed) {
  // March 2026 has no exchange holidays. HG-GAP1's rate starts on Monday 03-09: the week before
  // (Friday carries the weekend) has none. HG-GAP2 has no rate at all and ends on 03-11.
  AddContract(900001, "HG-GAP1", "2026-03-02", "2026-03-31");
  db_->Exec(
      "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) "
      "VALUES (900001, '2026-03-09', 1001, 3650000, 365, 'admin')");
  AddContract(900002, "HG-GAP2", "2026-03-02", "2026-03-11");
  const std::string args = base_ + "--account-sets 1001 --from 2026-03-02 --to 2026-03-13";
  const std::string gap1 = "合同HG-GAP1：2026-03-02至2026-03-08\n";
  const std::string gap2 = "合同HG-GAP2：2026-03-02至2026-03-10\n";

  const auto warned = RunApart(args);
  EXPECT_EQ(warned.status, 1);
  EXPECT_NE(warned.err.find("警告"), std::string::npos) << warned.err;
  EXPECT_NE(warned.err.find(gap1), std::string::npos) << warned.err;
  EXPECT_NE(warned.err.find(gap2), std::string::npos) << warned.err;
  EXPECT_NE(warned.out.find("1001 2026-03-02..2026-03-13 合同"), std::string::npos) << warned.out;
  // The days a rate covers were still accrued: 100.00 a day from 03-09, and Friday 03-13
  // carries the weekend: seven days.
  EXPECT_EQ(db_->QueryInt("SELECT SUM(en_lx) FROM repo_interest WHERE l_bh = 900001"), 70000);

  const auto allowed = RunApart(args + " --allow-gaps");
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_NE(allowed.err.find(gap1), std::string::npos) << allowed.err;
  EXPECT_NE(allowed.err.find(gap2), std::string::npos) << allowed.err;
}

INSTANTIATE_TEST_SUITE_P(Backends, AccrualToolBackendTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "postgres" : "sqlite"; });

}  // namespace
