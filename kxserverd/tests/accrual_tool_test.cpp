// kxaccrual run as a scheduler runs it: a real process over a SQLite file with the demo books.
#include <gtest/gtest.h>

#include <string>

#include "data/rowset.h"
#include "host/testing/command.h"
#include "host/testing/temp_folder.h"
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

}  // namespace
