// The daily control reports through a real kxserverd, on SQLite and PostgreSQL: the same books
// as the embedded tests, laid out in the daemon's database, and every figure of the answers
// recomputed from that database's records.
#include <gtest/gtest.h>

#include "data/paramdoc.h"
#include "data/rowset.h"
#include "host/remote/remote_connection.h"
#include "kxserverd/testing/daemon_process.h"
#include "server/tests/reports_books.h"

namespace kx::serverd::testing {
namespace {

using namespace kx::server::testing::reports;

// Starts a daemon for each test on the backend the parameter names, then opens that daemon's
// database directly as db_ and seeds the report books there, so a test can compare what a user
// gets through a connection with the records themselves. The postgres case is skipped when the
// start reports no PostgreSQL; any other failed start is an error.
class ReportsRemoteTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    DaemonOptions options;
    options.postgres = GetParam() == "postgres";
    options.demo = kx::server::DemoData::kReference;
    daemon_ = DaemonProcess::Start(options, error);
    if (!daemon_ && error == "no PostgreSQL") GTEST_SKIP() << "KX_TEST_PG is not set";
    ASSERT_NE(daemon_, nullptr) << error;
    db_ = daemon_->OpenDb();
    ASSERT_NE(db_, nullptr);
    SeedReportBooks(*db_);
  }
  std::shared_ptr<kx::host::RemoteServerConnection> Connect(const std::string& user) {
    std::string error;
    auto connection = kx::host::RemoteServerConnection::Connect(
        {daemon_->url(), daemon_->ca_file()}, user,
        [&](const std::string&, const std::string&) -> std::optional<kx::host::Credentials> {
          return kx::host::Credentials{user, daemon_->Password(user)};
        },
        error);
    // EXPECT rather than ASSERT, which cannot return from a function with a result; the caller
    // must check for null itself.
    EXPECT_NE(connection, nullptr) << error;
    return connection;
  }
  static kx::data::RecordSet Rows(const kx::data::Answer& answer) {
    EXPECT_GE(answer.status, 0) << answer.error;
    auto parsed = kx::data::ParseRowset(answer.result);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    return parsed.rs;
  }

  std::unique_ptr<DaemonProcess> daemon_;
  std::unique_ptr<kx::server::Db> db_;
};

TEST_P(ReportsRemoteTest, TheReportsAgreeWithTheRecords) {
  // Read once, so both users are measured against the same records and only the filter in c.sets
  // differs.
  const Books books = ReadBooks(*db_);
  struct Case {
    const char* user;
    SetFilter sets;
  } cases[] = {
      {"admin", [](long long) { return true; }},
      {"operator", [](long long z) { return z == 1001 || z == 1002; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    auto connection = Connect(c.user);
    ASSERT_NE(connection, nullptr);
    kx::data::ParamDoc doc("Param");
    // Both users ask for all three sets. The operator's filter admits only 1001 and 1002, so the
    // expected figures leave out 2001 although the request names it.
    doc.Set("FundID", "1001,1002,2001");
    doc.Set("d_date", kReportDay);
    const std::string xml = doc.ToXml().xml;
    ExpectPosition(Rows(connection->Call("VIVIVOD_ReportPosition", xml)), books, kReportDay,
                   c.sets);
    ExpectLadder(Rows(connection->Call("VIVIVOD_ReportMaturity", xml)), books, kReportDay, c.sets);
    ExpectAccruedSettled(Rows(connection->Call("VIVIVOD_ReportAccruedSettled", xml)), books,
                         kReportDay, c.sets);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportsRemoteTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // The parameter becomes the test's suffix, as in /sqlite, where gtest
                           // accepts only letters, digits and underscores.
                           return info.param;
                         });

}  // namespace
}  // namespace kx::serverd::testing
