#pragma once
// The reference server for the screens' end-to-end tests: in process on a SQLite file of its
// own, or ("postgres") a schema of its own in the PostgreSQL server KX_TEST_PG names, dropped
// again afterwards; or ("kxserverd_sqlite", "kxserverd_postgres") the same behind a kxserverd
// process reached over HTTPS as admin. A test of a PostgreSQL case is skipped when KX_TEST_PG
// is not set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/inprocess/inprocess_connection.h"
#include "host/remote/remote_connection.h"
#include "host/testing/scripted_server.h"
#include "host/testing/temp_folder.h"
#include "kxserverd/testing/daemon_process.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "server/db.h"
#include "server/server.h"
#include "toolkit/forms.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin::testing {

class ReferenceBackend {
 public:
  ~ReferenceBackend() { Close(); }

  // Opens the server with the reference data on `backend` ("sqlite" or "postgres") and makes
  // it the host's connection; the schema name starts with `prefix`. Call with
  // ASSERT_NO_FATAL_FAILURE and return when the test was skipped.
  void Open(const std::string& backend, const char* prefix) {
    if (backend.rfind("kxserverd_", 0) == 0) {
      ASSERT_NO_FATAL_FAILURE(OpenDaemon(backend == "kxserverd_postgres"));
      return;
    }
    kx::server::OpenOptions options;
    options.demo_data = kx::server::DemoData::kReference;
    std::string target = folder_.File("kx.db");
    if (backend == "postgres") {
      const char* pg = std::getenv("KX_TEST_PG");
      if (pg == nullptr || *pg == '\0') GTEST_SKIP() << "KX_TEST_PG is not set";
      static std::atomic<int> counter{0};
      target = pg;
      schema_ = prefix + std::to_string(getpid()) + "_" + std::to_string(counter++);
      options.pg_schema = schema_;
      pg_target_ = target;
    }
    target_ = target;
    std::string error;
    std::shared_ptr<kx::server::Server> server = kx::server::Server::Open(target, options, error);
    ASSERT_NE(server, nullptr) << error;
    connection = std::make_shared<kx::host::InProcessServerConnection>(server, "admin");
    guard_ = std::make_unique<kx::host::testing::ScopedServerConnection>(connection);
  }

  void Close() {
    guard_.reset();
    connection.reset();
    daemon_.reset();
    if (schema_.empty()) return;
    std::string error;
    if (auto db = kx::server::Db::Open(pg_target_, "", error))
      db->Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    schema_.clear();
  }

  std::shared_ptr<kx::host::ServerConnection> connection;

  // A session of its own on the database the connection serves, for laying out books directly.
  std::unique_ptr<kx::server::Db> OpenDb() {
    if (daemon_) return daemon_->OpenDb();
    std::string error;
    auto db = kx::server::Db::Open(target_, schema_, error);
    EXPECT_NE(db, nullptr) << error;
    return db;
  }

 private:
  void OpenDaemon(bool postgres) {
    kx::serverd::testing::DaemonOptions options;
    options.postgres = postgres;
    options.demo = kx::server::DemoData::kReference;
    std::string error;
    daemon_ = kx::serverd::testing::DaemonProcess::Start(options, error);
    if (!daemon_ && error == "no PostgreSQL") GTEST_SKIP() << "KX_TEST_PG is not set";
    ASSERT_NE(daemon_, nullptr) << error;
    const std::string password = daemon_->Password("admin");
    connection = kx::host::RemoteServerConnection::Connect(
        {daemon_->url(), daemon_->ca_file()}, "admin",
        [password](const std::string&,
                   const std::string& reason) -> std::optional<kx::host::Credentials> {
          if (!reason.empty()) return std::nullopt;
          return kx::host::Credentials{"admin", password};
        },
        error);
    ASSERT_NE(connection, nullptr) << error;
    guard_ = std::make_unique<kx::host::testing::ScopedServerConnection>(connection);
  }

  std::unique_ptr<kx::serverd::testing::DaemonProcess> daemon_;
  kx::host::testing::TempFolder folder_;
  std::string schema_, pg_target_, target_;
  std::unique_ptr<kx::host::testing::ScopedServerConnection> guard_;
};

// The backends every end-to-end test of the screens runs on, each test named after its backend.
inline const auto kEveryBackend =
    ::testing::Values("sqlite", "postgres", "kxserverd_sqlite", "kxserverd_postgres");
inline std::string BackendName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

// The fixture of a list screen's end-to-end test: the backend of the test's parameter as the
// host's connection, a scripted platform, the filter the lists read and the form they are put
// on, freed before the backend closes.
class ScreensEndToEndTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The schema is named after `prefix`. Call with ASSERT_NO_FATAL_FAILURE and return when the
  // test was skipped.
  void OpenBackend(const char* prefix) {
    ASSERT_NO_FATAL_FAILURE(backend.Open(GetParam(), prefix));
    connection = backend.connection;
  }
  void TearDown() override {
    form.reset();
    backend.Close();
  }

  ReferenceBackend backend;
  std::shared_ptr<kx::host::ServerConnection> connection;
  tk::testing::ScriptedPlatformScope platform;
  Filter filter;
  std::unique_ptr<tk::TForm> form;
};

}  // namespace kx::plugin::testing
