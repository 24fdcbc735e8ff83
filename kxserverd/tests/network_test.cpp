// kxserverd as a process on a free port, over SQLite and over PostgreSQL, reached through the
// desktop's connection and through bare HTTP requests.
#include <gtest/gtest.h>
#include <httplib.h>

#include "data/serverd_protocol.h"
#include "host/remote/remote_connection.h"
#include "kxserverd/passwords.h"
#include "kxserverd/testing/daemon_process.h"
#include "kxserverd/users.h"
#include "server/reference_sheet.h"

namespace kx::serverd::testing {
namespace {

using kx::host::Credentials;
using kx::host::RemoteOptions;
using kx::host::RemoteServerConnection;

// Every test gets a daemon process of its own and runs once for each backend. The tests act
// through a desktop connection or a bare HTTP client, and look at the outcome in the database
// through `db_`, which does not pass through the daemon's calls.
class NetworkTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    DaemonOptions options;
    options.postgres = GetParam() == "postgres";
    daemon_ = DaemonProcess::Start(options, error);
    // Only this one error skips the test; a daemon that fails to start for another reason fails it
    // at the assertion below. Both leave SetUp early, and the test body is then not run.
    if (!daemon_ && error == "no PostgreSQL") GTEST_SKIP() << "KX_TEST_PG is not set";
    ASSERT_NE(daemon_, nullptr) << error;
    db_ = daemon_->OpenDb();
    ASSERT_NE(db_, nullptr);
  }
  RemoteOptions Remote() const { return {daemon_->url(), daemon_->ca_file()}; }
  // A connection whose prompt gives the passwords in `answers` in turn, then cancels; every
  // reason it was asked with is kept in `reasons_`.
  std::shared_ptr<RemoteServerConnection> Connect(std::vector<Credentials> answers,
                                                  std::string* error_out = nullptr) {
    // The answers are shared with the prompt because it is called again after this function has
    // returned, when a session ends in the middle of a call. The prompt also uses the fixture
    // itself, so the connection must not outlive the test.
    auto queue = std::make_shared<std::vector<Credentials>>(std::move(answers));
    std::string error;
    auto connection = RemoteServerConnection::Connect(
        Remote(), "admin",
        [this, queue](const std::string&, const std::string& reason) -> std::optional<Credentials> {
          // Recorded before the queue is looked at, so a prompt that ends in a cancel is counted
          // too.
          reasons_.push_back(reason);
          if (queue->empty()) return std::nullopt;
          Credentials next = queue->front();
          queue->erase(queue->begin());
          return next;
        },
        error);
    if (error_out) *error_out = error;
    return connection;
  }
  // A client without the desktop's login and repeat logic, so that a test can choose the headers
  // itself and see the HTTP status as it was sent. It trusts the daemon's certificate through the
  // same CA file.
  httplib::Client Raw() const {
    httplib::Client client(daemon_->url());
    client.set_ca_cert_path(daemon_->ca_file().c_str());
    client.enable_server_certificate_verification(true);
    return client;
  }
  // Joins two row counts, for example "7/12" for 7 reservations and 12 audit entries. Comparing
  // the text before and after shows whether either table has gained or lost rows.
  std::string Traces() {
    return std::to_string(*db_->QueryInt("SELECT COUNT(*) FROM contract_reservations")) + "/" +
           std::to_string(*db_->QueryInt("SELECT COUNT(*) FROM audit_log"));
  }

  // Members are destroyed in reverse order, so the test's own database connection closes before
  // the daemon object goes. Keep `db_` below `daemon_`.
  std::unique_ptr<DaemonProcess> daemon_;
  std::unique_ptr<kx::server::Db> db_;
  std::vector<std::string> reasons_;
};

TEST_P(NetworkTest, ADesktopLogsInAndCallsAsItsUser) {
  auto connection = Connect({{"operator", daemon_->Password("operator")}});
  ASSERT_NE(connection, nullptr);
  // Connect proposes "admin", but the prompt answered as operator; the session belongs to the user
  // whose password was accepted.
  EXPECT_EQ(connection->UserName(), "operator");
  const kx::data::Answer sets = connection->Call("Host_UserAccountSets", "");
  ASSERT_EQ(sets.status, 0) << sets.error;
  EXPECT_NE(sets.result.find("l_ztbh=\"1001\""), std::string::npos);
  EXPECT_EQ(sets.result.find("l_ztbh=\"2001\""), std::string::npos);
  // A refusal of the server comes back as its status and text, not as a connection failure.
  const kx::data::Answer refused = connection->Call("No_Such_Method", "");
  EXPECT_EQ(refused.status, -1);
  EXPECT_EQ(refused.error, "未知的业务方法：No_Such_Method");
  // One prompt with an empty reason: the first question carries no complaint, and neither the
  // calls nor the refusal led to another.
  EXPECT_EQ(reasons_, std::vector<std::string>{""});
}

// Reference data over the network: an administrator loads and exports, the server refuses
// anybody else.
TEST_P(NetworkTest, AnAdministratorLoadsReferenceDataOverTheNetwork) {
  // Row 1 holds the column headings and row 2 the single broker, hence the one insertion expected
  // below.
  const kx::server::Sheet sheet{"券商",
                                {{1, {"券商编号", "券商名称"}}, {2, {"QS101", "新港证券"}}}};
  const std::string doc = kx::server::SheetDocument("brokers", sheet, false, false);
  auto refused = Connect({{"operator", daemon_->Password("operator")}});
  ASSERT_NE(refused, nullptr);
  // The same document is sent by operator first, so the refusal is due to the user and not to the
  // content. Had it been loaded here, admin's load would not report one insertion.
  EXPECT_EQ(refused->Call("Admin_LoadReference", doc).error, "用户operator没有维护基础数据的权限");
  auto admin = Connect({{"admin", daemon_->Password("admin")}});
  ASSERT_NE(admin, nullptr);
  const kx::data::Answer loaded = admin->Call("Admin_LoadReference", doc);
  ASSERT_EQ(loaded.status, 0) << loaded.error;
  EXPECT_NE(loaded.result.find("l_inserted=\"1\""), std::string::npos) << loaded.result;
  const kx::data::Answer exported =
      admin->Call("Admin_ExportReference", "<Param kind=\"brokers\"/>");
  ASSERT_EQ(exported.status, 0) << exported.error;
  EXPECT_NE(exported.result.find("新港证券"), std::string::npos);
  // Read straight from the table, so the test does not depend on the export agreeing with the
  // load.
  EXPECT_EQ(db_->QueryText("SELECT vc_mc FROM brokers WHERE vc_qsbh = 'QS101'"), "新港证券");
}

TEST_P(NetworkTest, AWrongPasswordIsAskedAgainAndACancelEndsTheLogin) {
  std::string error;
  auto connection = Connect({{"admin", "wrong"}, {"admin", daemon_->Password("admin")}});
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(reasons_, (std::vector<std::string>{"", "用户名或密码不正确"}));
  // Connect appends to this list, so it is emptied to keep the two logins apart.
  reasons_.clear();
  // The only answer is wrong and the second prompt cancels. The login then ends with the reason of
  // the last refusal as its error, not with an empty text.
  EXPECT_EQ(Connect({{"admin", "wrong"}}, &error), nullptr);
  EXPECT_EQ(error, "用户名或密码不正确");
}

TEST_P(NetworkTest, AnEndedSessionAsksForThePasswordAndRepeatsTheCallOnce) {
  // The second password is not valid yet at login. It waits in the queue for the prompt that comes
  // once the password has been changed below.
  auto connection = Connect({{"admin", daemon_->Password("admin")}, {"admin", "new password 9"}});
  ASSERT_NE(connection, nullptr);
  const std::string traces = Traces();
  // Written directly to the database while the session is open; the daemon has to notice it at the
  // next call. An empty text means the change succeeded.
  ASSERT_EQ(SetPasswordHash(*db_, "admin", HashPassword("new password 9")), "");
  const kx::data::Answer id = connection->Call("GetZqzyhg_ID", "");
  EXPECT_GE(id.status, 0) << id.error;
  EXPECT_EQ(reasons_, (std::vector<std::string>{"", "会话已结束，请重新登录"}));
  // Booked once: the refused first try left nothing.
  EXPECT_EQ(*db_->QueryInt("SELECT COUNT(*) FROM contract_reservations"),
            std::stoll(traces.substr(0, traces.find('/'))) + 1);
}

TEST_P(NetworkTest, CallsWithoutAValidSessionAreRefusedAndChangeNothing) {
  httplib::Client raw = Raw();
  auto login =
      raw.Post(protocol::kLoginPath,
               httplib::Params{{"user", "operator"}, {"password", daemon_->Password("operator")}});
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200);
  // The token is the first line of the login's answer.
  const std::string token = login->body.substr(0, login->body.find('\n'));
  std::string forged = token;
  // Swapping the first character for a different one keeps the length and always changes the
  // token, even if it already began with an a.
  forged[0] = forged[0] == 'a' ? 'b' : 'a';
  // Taken after the login, so whatever the login itself wrote is already in the counts.
  const std::string traces = Traces();

  struct Case {
    const char* name;
    httplib::Headers headers;
    // The expected session header: "unknown" for a token the daemon cannot match to a session,
    // "ended" for one that was valid and no longer is.
    const char* session;
  };
  const Case cases[] = {
      {"no login", {}, "unknown"},
      {"forged token", {{"Authorization", "Bearer " + forged}}, "unknown"},
      {"token not as bearer", {{"Authorization", token}}, "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This method reserves a contract when it runs, so a call that was refused but carried out
    // anyway would show in the counts.
    auto r = raw.Post("/call?method=GetZqzyhg_ID", c.headers, "", protocol::kXmlType);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(r->get_header_value(protocol::kSessionHeader), c.session);
  }
  // The token was issued while the user was still enabled, so this asks whether disabling reaches
  // a session that is already open.
  ASSERT_EQ(SetDisabled(*db_, "operator", true), "");
  auto disabled =
      raw.Post("/call?method=GetZqzyhg_ID", httplib::Headers{{"Authorization", "Bearer " + token}},
               "", protocol::kXmlType);
  ASSERT_TRUE(disabled);
  EXPECT_EQ(disabled->status, 401);
  EXPECT_EQ(disabled->get_header_value(protocol::kSessionHeader), "ended");
  EXPECT_EQ(Traces(), traces);

  // The log names the calls and the refusals, never a password or a token.
  const std::string log = daemon_->Log();
  EXPECT_NE(log.find("login user=operator address=127.0.0.1"), std::string::npos) << log;
  EXPECT_NE(log.find("reason=ended"), std::string::npos) << log;
  // The forged token is searched for as well, since it differs from the real one by a single
  // character.
  for (const std::string& secret : {daemon_->Password("operator"), token, forged}) {
    EXPECT_EQ(log.find(secret), std::string::npos);
  }
}

TEST_P(NetworkTest, ACertificateThatIsNotTrustedIsNotTalkedTo) {
  // The system's authorities do not know the demo certificate; a missing file trusts nothing.
  for (const char* ca : {"", "/nonexistent.crt"}) {
    SCOPED_TRACE(ca);
    RemoteOptions options = Remote();
    options.ca_file = ca;
    std::string error;
    auto connection = RemoteServerConnection::Connect(
        options, "admin",
        [&](const std::string&, const std::string&) -> std::optional<Credentials> {
          // The prompt would hand over the right password, so nothing but the certificate check
          // stands between this client and a login.
          return Credentials{"admin", daemon_->Password("admin")};
        },
        error);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(error.rfind("无法连接服务器：", 0), 0u) << error;
  }
  // No login reached the server: the password was never sent.
  EXPECT_EQ(daemon_->Log().find(" login"), std::string::npos);
}

TEST_P(NetworkTest, AServerThatWentAwayFailsTheCallAndTheDesktopLivesOn) {
  auto connection = Connect({{"admin", daemon_->Password("admin")}});
  ASSERT_NE(connection, nullptr);
  // A first successful call leaves a connection open, which is the one the server's end then
  // breaks.
  ASSERT_EQ(connection->Call("Host_DatabaseDate", "").status, 0);
  // The test's own database connection goes first, in the order the fixture would destroy them.
  db_.reset();
  daemon_.reset();
  // The kept connection is gone: writing to it must not end this process.
  const kx::data::Answer lost = connection->Call("Host_DatabaseDate", "");
  EXPECT_EQ(lost.status, kx::host::kConnectionFailed);
  EXPECT_EQ(lost.error.rfind("无法连接服务器：", 0), 0u) << lost.error;
  // Logging out with no server left must simply return; the test passes by getting past this line.
  connection->Logout();
}

// Through the team server as through the embedded one: a record's history and the deleted
// records of an account set the user may not see give him nothing, while admin reads them.
TEST_P(NetworkTest, AHistoryOfAnAccountSetTheUserMayNotSeeGivesNothing) {
  // An existing contract of account set 2001 is picked, so that the refusal comes from the user's
  // rights and not from a record that is missing.
  const auto hidden = db_->QueryInt("SELECT MIN(l_bh) FROM repo_contracts WHERE l_ztbh = 2001");
  ASSERT_TRUE(hidden.has_value());
  const std::string history = "<Param lx=\"hgxx\" l_bh=\"" + std::to_string(*hidden) + "\"/>";
  const std::string deleted = "<Param ztbh=\"2001\" sdate=\"2000-01-01\" edate=\"2099-12-31\"/>";
  auto operator_ = Connect({{"operator", daemon_->Password("operator")}});
  ASSERT_NE(operator_, nullptr);
  const kx::data::Answer refused = operator_->Call("VIVIVOD_History", history);
  EXPECT_LT(refused.status, 0);
  EXPECT_EQ(refused.error, "无权查看该账套的记录历史");
  EXPECT_EQ(refused.result, "");
  const kx::data::Answer list = operator_->Call("VIVIVOD_DeletedList", deleted);
  EXPECT_LT(list.status, 0);
  EXPECT_EQ(list.result, "");

  // The same two documents succeed for admin, which shows that they are well formed and that
  // operator was refused for his rights alone.
  auto admin = Connect({{"admin", daemon_->Password("admin")}});
  ASSERT_NE(admin, nullptr);
  const kx::data::Answer shown = admin->Call("VIVIVOD_History", history);
  ASSERT_EQ(shown.status, 0) << shown.error;
  EXPECT_NE(shown.result.find("演示数据"), std::string::npos);
  EXPECT_EQ(admin->Call("VIVIVOD_DeletedList", deleted).status, 0);
}

// A contract deleted whole comes back through the team server in one call, with every record
// its deletion took, and only for a user with the delete right.
TEST_P(NetworkTest, AContractDeletedWholeIsRestoredThroughTheTeamServer) {
  // Looks for a contract in 1001 with at least one flow of a type other than MR, so that the
  // restore has more than the contract row to bring back. MIN over no match gives no value, which
  // the next line catches.
  const auto bh = db_->QueryInt(
      "SELECT MIN(c.l_bh) FROM repo_contracts c WHERE c.l_ztbh = 1001 AND EXISTS (SELECT 1 FROM "
      "repo_flows f WHERE f.l_bh = c.l_bh AND f.vc_type <> 'MR')");
  ASSERT_TRUE(bh.has_value());
  const std::string key = std::to_string(*bh);
  // Writes the contract's rows from five tables into one text, each row tagged with a letter for
  // its table. Casting to text and padding with empty columns lets the union fit, and the ordering
  // makes two readings comparable whatever order the rows are stored in.
  auto books = [&] {
    std::string out;
    db_->ForEach(
        "SELECT 'F', CAST(l_lsbh AS TEXT), vc_type, CAST(d_date AS TEXT), CAST(en_bjbd AS TEXT) "
        "FROM repo_flows WHERE l_bh = ? UNION ALL SELECT 'I', CAST(d_date AS TEXT), CAST(en_lx AS "
        "TEXT), '', '' FROM repo_interest WHERE l_bh = ? UNION ALL SELECT 'B', CAST(l_zqnm AS "
        "TEXT), "
        "CAST(en_sl AS TEXT), '', '' FROM pledged_bonds WHERE l_bh = ? UNION ALL SELECT 'R', "
        "CAST(d_date AS TEXT), CAST(en_ll AS TEXT), '', '' FROM repo_rates WHERE l_bh = ? UNION "
        "ALL SELECT 'C', vc_xmbh, "
        "CAST(d_sdate AS TEXT), '', '' FROM repo_contracts WHERE l_bh = ? ORDER BY 1, 2, 3",
        {*bh, *bh, *bh, *bh, *bh},
        std::vector<kx::server::ColumnKind>(5, kx::server::ColumnKind::kText),
        [&](const kx::server::DbRow& row) {
          for (std::size_t i = 0; i < row.size(); ++i) out += row.Text(i) + ",";
          out += ";";
        });
    return out;
  };
  const std::string before = books();
  // The tags sort as B, C, F, I, R, so the text begins with "B," exactly when the contract has
  // pledged bonds.
  ASSERT_EQ(before.rfind("B,", 0), 0u) << "a contract with pledged bonds: " << before;
  auto admin = Connect({{"admin", daemon_->Password("admin")}});
  ASSERT_NE(admin, nullptr);
  ASSERT_EQ(admin->Call("Del_ZQZYHG_Hgxx", "<Params ItemID=\"" + key + "\"/>").status, 0);
  // An empty text means the deletion took the rows from all five tables, not just the contract
  // itself.
  ASSERT_EQ(books(), "");
  const kx::data::Answer list = admin->Call(
      "VIVIVOD_DeletedList", "<Param ztbh=\"1001\" sdate=\"2000-01-01\" edate=\"2099-12-31\"/>");
  ASSERT_EQ(list.status, 0) << list.error;
  // The highest id is the newest audit entry for this contract, here the deletion just made; the
  // restore is asked for by that id.
  const auto id = db_->QueryInt(
      "SELECT MAX(l_id) FROM audit_log WHERE vc_table = 'repo_contracts' AND vc_key = ?", {key});
  ASSERT_TRUE(id.has_value());
  EXPECT_NE(list.result.find("回购合同"), std::string::npos) << list.result;
  const std::string restore = "<Param l_id=\"" + std::to_string(*id) + "\"/>";

  // operator may add and edit in 1001, not delete.
  auto operator_ = Connect({{"operator", daemon_->Password("operator")}});
  ASSERT_NE(operator_, nullptr);
  const kx::data::Answer refused = operator_->Call("VIVIVOD_Restore", restore);
  EXPECT_LT(refused.status, 0);
  EXPECT_EQ(refused.error, "您没有账套1001的删除权限");
  EXPECT_EQ(books(), "");

  const kx::data::Answer restored = admin->Call("VIVIVOD_Restore", restore);
  ASSERT_EQ(restored.status, 0) << restored.error;
  // The texts must match in full: a lost flow, bond, rate or interest row, or a changed value in a
  // column read here, would differ.
  EXPECT_EQ(books(), before);
  const kx::data::Answer history =
      admin->Call("VIVIVOD_History", "<Param lx=\"hgxx\" l_bh=\"" + key + "\"/>");
  ASSERT_EQ(history.status, 0) << history.error;
  // The second search starts where the deletion was found, so the restore has to stand after it in
  // the history.
  const std::size_t deleted_at = history.result.find("删除合同");
  EXPECT_NE(deleted_at, std::string::npos);
  EXPECT_NE(history.result.find("恢复已删除记录", deleted_at), std::string::npos);
}

// The parameter doubles as the suffix of the test's name, where GoogleTest takes only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, NetworkTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST(PlainHttpTest, IsSpokenOnlyWithAServerOnThisMachine) {
  int asked = 0;
  // Counts the questions and cancels each one, so a URL that got as far as the prompt would show
  // in `asked`.
  auto prompt = [&](const std::string&, const std::string&) -> std::optional<Credentials> {
    ++asked;
    return std::nullopt;
  };
  for (const char* url : {"http://10.0.0.1:8443", "http://kx.example.lan",
                          "http://127.0.0.1.example.com:80/", "ftp://127.0.0.1"}) {
    SCOPED_TRACE(url);
    std::string error;
    EXPECT_EQ(RemoteServerConnection::Connect({url, ""}, "admin", prompt, error), nullptr);
    EXPECT_NE(error, "");
  }
  EXPECT_EQ(asked, 0);  // refused before any password was asked for

  // The other half of the rule: with TLS off, a daemon on the loopback address is spoken to over
  // plain HTTP, and no CA file is needed.
  DaemonOptions options;
  options.tls = false;
  std::string error;
  auto daemon = DaemonProcess::Start(options, error);
  ASSERT_NE(daemon, nullptr) << error;
  ASSERT_EQ(daemon->url().rfind("http://127.0.0.1:", 0), 0u) << daemon->url();
  auto connection = RemoteServerConnection::Connect(
      {daemon->url(), ""}, "admin",
      [&](const std::string&, const std::string&) -> std::optional<Credentials> {
        return Credentials{"admin", daemon->Password("admin")};
      },
      error);
  ASSERT_NE(connection, nullptr) << error;
  EXPECT_EQ(connection->Call("Host_DatabaseDate", "").status, 0);
}

}  // namespace
}  // namespace kx::serverd::testing
