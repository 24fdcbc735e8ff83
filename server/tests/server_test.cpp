/*
 * Drives the server through its call entry points, checks the status and text of each answer, and
 * reads the database to see what the call changed. Where a test needs it, db_ acts as a second
 * session on the same database: it edits users, plants rows or drops a table while the server is
 * running, and the server has to notice by itself. Texts that are the server's own are compared
 * whole, those that end in words of a parser or a database only by their start. The tests written
 * with TEST_P run on the backend given by their parameter and skip what it cannot do; opening a
 * path with blanks stands outside that scheme, and the demo data has its own fixture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "data/rowset.h"
#include "server/tests/fixture.h"

namespace kx::server::testing {
namespace {

using DispatchTest = ServerTest;

// The empty user name gets the same refusal as an invented one, so a call cannot run without
// naming a known user.
TEST_P(DispatchTest, RefusesUnknownMethodsUsersAndMalformedDocuments) {
  EXPECT_EQ(Call("No_Such_Method", "").error, "未知的业务方法：No_Such_Method");
  EXPECT_EQ(Call("No_Such_Method", "").status, -1);
  EXPECT_EQ(Call("Host_UserAccountSets", "", "mallory").error, "用户不存在，拒绝访问：mallory");
  EXPECT_EQ(Call("Host_UserAccountSets", "", "").error, "用户不存在，拒绝访问：");
  const Answer broken = Call("View_ZQZYHG_Hgxx", "<Params ItemID=\"1\"");
  EXPECT_LT(broken.status, 0);
  // Only the start is compared, since the parser's own words follow it. With position 0, rfind can
  // match nowhere but at the start, which makes this a prefix test.
  EXPECT_EQ(broken.error.rfind("参数文档格式不正确：", 0), 0u);
}

// A session call carries an epoch and holds only while that equals the user's l_session_epoch. The
// update moves the user from 0 to 1, so the session with 0 is ended and one with 1 runs.
TEST_P(DispatchTest, ADisabledUserAndAnEndedSessionAreRefused) {
  EXPECT_GE(server_->CallForSession("operator", 0, "GetZqzyhg_ID", "").status, 0);
  db_->Exec("UPDATE users SET l_session_epoch = l_session_epoch + 1 WHERE vc_user = 'operator'");
  // Counted after the first call has reserved its number, so the check at the end covers only the
  // calls that follow.
  const auto reservations = db_->QueryInt("SELECT COUNT(*) FROM contract_reservations");
  const Answer ended = server_->CallForSession("operator", 0, "GetZqzyhg_ID", "");
  EXPECT_EQ(ended.status, kSessionEnded);
  EXPECT_EQ(ended.error, "会话已结束，请重新登录");
  EXPECT_GE(server_->CallForSession("operator", 1, "GetZqzyhg_ID", "").status, 0);

  // Stopping the user ends even a session whose epoch is current. A plain call carries no epoch,
  // so it gets -1 and the text naming the user instead of kSessionEnded.
  db_->Exec("UPDATE users SET l_disabled = 1 WHERE vc_user = 'operator'");
  EXPECT_EQ(server_->CallForSession("operator", 1, "GetZqzyhg_ID", "").status, kSessionEnded);
  const Answer refused = Call("GetZqzyhg_ID", "", "operator");
  EXPECT_EQ(refused.status, -1);
  EXPECT_EQ(refused.error, "用户已停用，拒绝访问：operator");
  // Of the four calls since the count, only the one with epoch 1 reserved a number; the three
  // refused ones left no row.
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM contract_reservations"), *reservations + 1);
}

// The server keeps what it read of a user between calls; every change another session makes
// to the user or the user's rights, as the user tool or a hand-made fix makes it, holds from the
// next call on, for reading and for writing calls alike.
TEST_P(DispatchTest, AChangeToAUserOrTheirRightsHoldsFromTheNextCall) {
  // The reading half of each step. It asks for all three account sets every time, so the answer
  // shows which of them the user may see. The names come as one value joined by commas, and a
  // refusal's text takes their place, so a step needs only one string to compare.
  auto names = [&] {
    const Answer a =
        Call("GetZTMC_List_Trade", Doc("param", {{"ZTBH", "1001,1002,2001"}}), "operator");
    return a.status < 0 ? a.error : Column(Rows(a), "vc_name");
  };
  // The writing half. The error is empty on success, and the call succeeds as long as the user has
  // the edit bit on at least one account set.
  auto reserve = [&] { return Call("GetZqzyhg_ID", "", "operator").error; };
  const std::string n1001 = "稳健增利债券基金", n1002 = "恒信纯债债券基金",
                    n2001 = "远航资产管理计划一号";
  // These two calls make the server read the user before anything changes. Without them the first
  // step would not show that kept data is given up.
  ASSERT_EQ(names(), n1001 + "," + n1002);
  ASSERT_EQ(reserve(), "");
  // The steps build on each other, so their order matters. The right on 2001 is granted as 0, to
  // see but not to edit; after 1001 is taken away, 1002 and 2001 remain visible, and setting 2001
  // alone to 1 is enough to reserve again. When the user is removed, the rows that name the user
  // are deleted first and the user last.
  const struct {
    const char* change;
    std::vector<std::string> statements;
    std::string names, reserve;
  } steps[] = {
      {"a right granted",
       {"INSERT INTO user_account_rights (vc_user, l_ztbh, l_grant) VALUES ('operator', 2001, 0)"},
       n1001 + "," + n1002 + "," + n2001,
       ""},
      {"the edit bit taken away",
       {"UPDATE user_account_rights SET l_grant = 0 WHERE vc_user = 'operator'"},
       n1001 + "," + n1002 + "," + n2001,
       "您没有新建回购信息的权限"},
      {"an account set taken away",
       {"DELETE FROM user_account_rights WHERE vc_user = 'operator' AND l_ztbh = 1001"},
       n1002 + "," + n2001,
       "您没有新建回购信息的权限"},
      {"the edit bit given back",
       {"UPDATE user_account_rights SET l_grant = 1 WHERE vc_user = 'operator' AND l_ztbh = 2001"},
       n1002 + "," + n2001,
       ""},
      {"the user stopped",
       {"UPDATE users SET l_disabled = 1 WHERE vc_user = 'operator'"},
       "用户已停用，拒绝访问：operator",
       "用户已停用，拒绝访问：operator"},
      {"the user started again",
       {"UPDATE users SET l_disabled = 0 WHERE vc_user = 'operator'"},
       n1002 + "," + n2001,
       ""},
      {"the user removed",
       {"DELETE FROM user_account_rights WHERE vc_user = 'operator'",
        "DELETE FROM form_rights WHERE vc_user = 'operator'",
        "DELETE FROM contract_reservations WHERE vc_user = 'operator'",
        "DELETE FROM users WHERE vc_user = 'operator'"},
       "用户不存在，拒绝访问：operator",
       "用户不存在，拒绝访问：operator"},
      {"the user added again, without rights",
       {"INSERT INTO users (vc_user, vc_name) VALUES ('operator', 'x')"},
       "",
       "您没有新建回购信息的权限"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    for (const std::string& sql : step.statements) db_->Exec(sql);
    EXPECT_EQ(names(), step.names);
    EXPECT_EQ(reserve(), step.reserve);
  }
  // Other users' changes and a name change leave the calls as they were.
  db_->Exec("UPDATE users SET vc_name = 'y' WHERE vc_user = 'operator'");
  // Admin loses 2001 here, so the request for 2001 and 1001 below answers with the name of 1001
  // alone. The operator still has no rights and gets an empty list, not an error.
  db_->Exec("DELETE FROM user_account_rights WHERE vc_user = 'admin' AND l_ztbh = 2001");
  EXPECT_EQ(names(), "");
  EXPECT_EQ(
      Column(CallRows("GetZTMC_List_Trade", Doc("param", {{"ZTBH", "2001,1001"}})), "vc_name"),
      n1001);
}

// A change made by a session that searches other schemas (a hand-made fix with the schema
// named) moves the counter beside the changed table, so the server sees it.
TEST_P(DispatchTest, AChangeFromASessionOfAnotherSearchPathIsSeen) {
  if (!OnPostgres()) GTEST_SKIP() << "SQLite has no schemas";
  // Makes the server read the user while still enabled, so the refusal at the end can only come
  // from its noticing the update.
  ASSERT_EQ(Call("GetZqzyhg_ID", "", "operator").error, "");
  std::string error;
  auto elsewhere = Db::Open(target(), "", error);
  ASSERT_NE(elsewhere, nullptr) << error;
  elsewhere->Exec("UPDATE " + Options(DemoData::kNone).pg_schema +
                  ".users SET l_disabled = 1 WHERE vc_user = 'operator'");
  EXPECT_EQ(Call("GetZqzyhg_ID", "", "operator").error, "用户已停用，拒绝访问：operator");
}

// The two calls meet the value differently. An account set has to be an integer, so the whole text
// is refused and quoted back; the seat is free text, so it is compared as it stands and matches no
// row.
TEST_P(DispatchTest, AValueMeantAsSqlIsOnlyAValue) {
  const std::string evil = "1001'); DELETE FROM repo_contracts; --";
  EXPECT_EQ(Call("kxTradeMng_VIVIVOD_GetAccountCode_List", Doc("param", {{"ztbh", evil}})).error,
            "『账套』不是有效的整数：" + evil);
  auto rs =
      CallRows("Qsbh_List2",
               Doc("Param", {{"sclb", "1"}, {"ztbh", "1001"}, {"vc_bind_seat", "' OR '1'='1"}}));
  EXPECT_EQ(rs.RowCount(), 0);
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM account_sets", 1), "3;");
}

TEST_P(DispatchTest, RefusesTextsThatAreNotWhatTheySayWithAReadableText) {
  // Stops inside the xmbh value, so that a case can add its own bytes there and close the element.
  const std::string save =
      "<param ItemID=\"1\" ztbh=\"1001\" sclb=\"1\" ywlb=\"1351\" mxkm=\"2202.01.01\" "
      "csjyr=\"2026-03-02\" csje=\"100\" xmbh=\"";
  // Byte positions in the texts count from 1: the bad byte of "caf\xE9" is the fourth after save,
  // hence save.size() + 4, and 22 bytes stand before \xC0 in the Get_GDXWlist document. A bad byte
  // in a document is refused by its position, while one in a method or user name is quoted as
  // U+FFFD, which keeps the answer itself valid UTF-8.
  struct Case {
    const char* name;
    std::string method, xml, user, error;
  } cases[] = {
      {"a NUL in a value", "ADD_ZQZYHG_Hgxx", save + "A&#x0;B\"/>", "admin",
       "参数文档格式不正确：malformed XML: the character reference &#x0; names no character XML "
       "can carry"},
      {"a Latin-1 byte", "ADD_ZQZYHG_Hgxx", save + "caf\xE9\"/>", "admin",
       "参数文档含有无效的UTF-8字符（第" + std::to_string(save.size() + 4) + "个字节），已拒绝"},
      {"an overlong slash", "Get_GDXWlist", "<Param sclb=\"1\" ztbh=\"\xC0\xAF\"/>", "admin",
       "参数文档含有无效的UTF-8字符（第23个字节），已拒绝"},
      {"a surrogate by reference", "ADD_ZQZYHG_Hgxx", save + "&#xD800;\"/>", "admin",
       "参数文档格式不正确：malformed XML: the character reference &#xD800; names no character "
       "XML can carry"},
      {"a method that is not text", "No\xFF", "", "admin", "未知的业务方法：No\uFFFD"},
      {"a user that is not text", "Host_UserAccountSets", "", "m\xFF",
       "用户不存在，拒绝访问：m\uFFFD"},
      {"text after a business date", "TradeMngPlus_Check_JYR",
       "<Param ywrq=\"2026-12-24 ' OR 1=1 --\"/>", "admin",
       "『业务日期』不是有效的日期：2026-12-24 ' OR 1=1 --"},
      {"text after a list date", "GetTrade_ZQZYHgls_List",
       "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2026-12-24Tgarbage\"/>", "admin",
       "『业务日期』不是有效的日期：2026-12-24Tgarbage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = Call(c.method, c.xml, c.user);
    EXPECT_LT(a.status, 0);
    EXPECT_EQ(a.error, c.error);
  }
  // Three of the cases try to save a contract, and none may have left a row.
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM repo_contracts", 1), "0;");
}

// The limit is 64 bytes, and the cut does not split a UTF-8 character. The date case keeps 11
// bytes of date and blank and 53 of y. In the Han case 11 + 17 * 3 gives 62 bytes; an eighteenth
// character would end at 65, so the quote stops at 62. A value of exactly 64 bytes is quoted
// whole, without the ellipsis.
TEST_P(DispatchTest, RefusalsQuoteOnlyTheStartOfAHugeValue) {
  std::string han;
  for (int i = 0; i < 30; ++i) han += "合";
  struct Case {
    const char* name;
    std::string method, xml, error;
  } cases[] = {
      {"a method name", std::string(100000, 'x'), "",
       "未知的业务方法：" + std::string(64, 'x') + "…"},
      {"a date", "TradeMngPlus_Check_JYR",
       "<Param ywrq=\"2026-12-24 " + std::string(1 << 20, 'y') + "\"/>",
       "『业务日期』不是有效的日期：2026-12-24 " + std::string(53, 'y') + "…"},
      {"cut before a character", "TradeMngPlus_Check_JYR",
       "<Param ywrq=\"2026-12-24X" + han + "\"/>",
       "『业务日期』不是有效的日期：2026-12-24X" + han.substr(0, 17 * 3) + "…"},
      {"exactly the limit", "TradeMngPlus_Check_JYR",
       "<Param ywrq=\"" + std::string(64, 'z') + "\"/>",
       "『业务日期』不是有效的日期：" + std::string(64, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = Call(c.method, c.xml);
    EXPECT_LT(a.status, 0);
    EXPECT_EQ(a.error, c.error);
  }
}

TEST_P(DispatchTest, AFailingStatementRollsTheCallBack) {
  // A handler that books a row and then hits a constraint leaves nothing behind.
  db_->Exec(
      "INSERT INTO repo_contracts (l_bh, l_ztbh, l_sclb, l_ywlb, vc_mxkm, vc_xmbh, d_sdate, "
      "vc_llr) VALUES (7, 1001, 1, 1351, 'x', 'X', '2026-03-02', 'admin')");
  // Without this table one of the delete call's statements fails. Whatever the call had removed by
  // then must come back, so contract 7 is still counted below.
  db_->Exec("DROP TABLE repo_segments");
  const Answer a = Call("Del_ZQZYHG_Hgxx", Doc("Params", {{"ItemID", "7"}}));
  EXPECT_LT(a.status, 0);
  EXPECT_EQ(a.error.rfind("数据库操作失败：", 0), 0u);
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM repo_contracts", 1), "1;");
}

// A call that meets a connection the database dropped (a restart, a fail-over) is answered
// with the interruption text, changes nothing, and the next call runs on a new connection.
TEST_P(DispatchTest, ACallThatMeetsADroppedConnectionIsInterruptedAndTheNextOneRuns) {
  if (!OnPostgres()) GTEST_SKIP() << "an embedded database has no connection to lose";
  // The application name is appended below in key=value form, which a target written as a URI
  // would not take.
  if (target().find("://") != std::string::npos) GTEST_SKIP() << "needs a key=value target";
  // Unique per process, so parallel test processes never drop each other's connections.
  const std::string name = "kxt_reconnect_" + std::to_string(::getpid());
  std::string error;
  // The test opens its own server because the name must mark that server's connections alone: db_
  // has to stay connected to terminate them and to count afterwards.
  auto server =
      Server::Open(target() + " application_name=" + name, Options(DemoData::kReference), error);
  ASSERT_NE(server, nullptr) << error;
  const struct {
    const char* method;
    const char* key;  // a writing call's key, or empty
  } calls[] = {
      {"Host_UserAccountSets", ""},
      {"GetZqzyhg_ID", "0123456789abcdef0123456789abcdef"},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.method);
    // Each round begins with an answered call, so the server surely holds a live connection that
    // can then be dropped.
    ASSERT_GE(server->Call("admin", "Host_UserAccountSets", "").status, 0);
    const auto reservations = db_->QueryInt("SELECT COUNT(*) FROM contract_reservations");
    // Waits until the backend is gone, so the next call surely meets the dropped connection.
    db_->Exec(
        "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE application_name = ?",
        {name});
    const Answer first = server->CallForSession("admin", 0, c.method, "", c.key);
    EXPECT_EQ(first.status, kDatabaseInterrupted);
    EXPECT_EQ(first.error, "数据库连接中断，请重试");
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM contract_reservations"), reservations);
    // The repeat sends the same key as the interrupted attempt, which must not stand in the way of
    // the second one.
    const Answer second = server->CallForSession("admin", 0, c.method, "", c.key);
    EXPECT_GE(second.status, 0) << second.error;
  }
}

TEST(ServerOpen, TakesASqliteFileWhosePathHasBlanks) {
  // getenv gives null for an unset variable; both unset and empty fall back to /tmp. The process
  // number in the directory name keeps parallel runs apart.
  const char* tmp = std::getenv("KX_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                    ("with blanks " + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  {
    // The inner block ends the server's life before the directory is removed, so the file is
    // closed by then.
    auto server = Server::Open((dir / "kx demo.db").string(), error);
    ASSERT_NE(server, nullptr) << error;
    EXPECT_GE(server->Call("admin", "GetZqzyhg_ID", "").status, 0);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "kx demo.db"));
  std::filesystem::remove_all(dir);
  EXPECT_EQ(Server::Open("", error), nullptr);
  EXPECT_EQ(error, "未指定数据库");
}

// Demo() tells the fixture what to fill a new database with; the contracts and flows checked below
// come from the full set.
class DemoDataTest : public ServerTest {
 protected:
  DemoData Demo() const override { return DemoData::kFull; }
};

TEST_P(DemoDataTest, ANewDatabaseOpensWithContractsOutstandingOnItsDay) {
  // The demo contracts are dated back from the day the database was made; the newest one
  // starts on that day.
  const std::string day = Dump("SELECT CAST(MAX(d_sdate) AS TEXT) FROM repo_contracts", 1);
  // The first ten characters are the date as YYYY-MM-DD. The cut also drops the ";" that Dump puts
  // after a row, which must not reach the date parameter.
  auto rs = CallRows("GetTrade_ZQZYHgxx_List_PT", Doc("Param", {{"QueryFlag", "0"},
                                                                {"FundID", "1001,1002,2001"},
                                                                {"sclb", "0"},
                                                                {"hgfx", "0"},
                                                                {"d_date", day.substr(0, 10)}}));
  EXPECT_EQ(Column(rs, "vc_xmbh"), "XY2026001|XY2026002|HX2026001|HX2026002|ZY2026001|ZY2026002");
  // Every contract has its initial trade, and reopening adds nothing twice.
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM repo_contracts c WHERE NOT EXISTS (SELECT 1 FROM "
                 "repo_flows f WHERE f.l_bh = c.l_bh AND f.vc_type = 'MR')",
                 1),
            "0;");
  const std::string before = Dump("SELECT COUNT(*) FROM repo_flows", 1);
  // The first server is closed before the second opens, so the database is met again as after a
  // restart.
  server_.reset();
  server_ = OpenServer(DemoData::kFull);
  ASSERT_NE(server_, nullptr);
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM repo_flows", 1), before);
  // Seven contracts are stored while the list above shows six, so the list does not simply return
  // the whole table.
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM repo_contracts", 1), "7;");
  // The next reserved number follows the demo contracts.
  EXPECT_EQ(Column(CallRows("GetZqzyhg_ID", ""), "l_id"), "8");
}

// A TEST_P suite runs only once it is instantiated, so a new fixture in this file needs its own
// line here.
KX_SERVER_BACKENDS(DispatchTest);
KX_SERVER_BACKENDS(DemoDataTest);

}  // namespace
}  // namespace kx::server::testing
