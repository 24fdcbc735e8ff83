#include "server/tests/fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kx::server::testing {

namespace {

std::string UniqueSuffix() {
  static std::atomic<int> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(now % 1000000007);
}

}  // namespace

void BackendTest::SetUp() {
  if (OnPostgres()) {
    const char* pg = std::getenv("KX_TEST_PG");
    if (!pg || !*pg) GTEST_SKIP() << "KX_TEST_PG is not set; PostgreSQL cases skipped";
    target_ = pg;
    schema_ = "kxt_" + UniqueSuffix();
  } else {
    const char* tmp = std::getenv("KX_TEST_TMP");
    std::filesystem::path dir = tmp && *tmp ? tmp : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    file_ = (dir / ("server_" + UniqueSuffix() + ".db")).string();
    target_ = file_;
  }
}

void BackendTest::TearDown() {
  if (!schema_.empty()) {
    std::string error;
    if (auto db = Db::Open(target_, "", error)) {
      try {
        db->Exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
      } catch (...) {
      }
    }
  }
  if (!file_.empty()) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::filesystem::remove(file_ + suffix, ec);
    }
  }
}

OpenOptions BackendTest::Options(DemoData demo) const {
  OpenOptions options;
  options.demo_data = demo;
  options.pg_schema = schema_;
  return options;
}

std::unique_ptr<Server> BackendTest::OpenServer(DemoData demo) {
  std::string error;
  auto server = Server::Open(target_, Options(demo), error);
  EXPECT_NE(server, nullptr) << error;
  return server;
}

std::unique_ptr<Db> BackendTest::OpenDb() {
  std::string error;
  auto db = Db::Open(target_, schema_, error);
  EXPECT_NE(db, nullptr) << error;
  return db;
}

}  // namespace kx::server::testing
