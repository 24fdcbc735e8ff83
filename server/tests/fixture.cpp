/*
 * Gives each test a private database and removes it afterwards. BackendTest::SetUp chooses a
 * target, either a new SQLite file or a PostgreSQL schema name, and the open helpers and TearDown
 * work from those stored names. The derived fixtures run that step first, stop if it skipped, and
 * then open their sessions or server. The remaining helpers turn answers and query results into
 * text that tests can compare.
 */
#include "server/tests/fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "data/paramdoc.h"
#include "data/rowset.h"

namespace kx::server::testing {

namespace {

// The process id separates parallel runs, the counter separates calls within one process, and the
// clock helps when a process id comes round again. Digits and underscores alone keep the result
// usable in an unquoted schema name.
std::string UniqueSuffix() {
  static std::atomic<int> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(now % 1000000007);
}

}  // namespace

// A skip returns before schema_ is set, so TearDown finds both names empty and does nothing.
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

// Runs before the fixture's members are destroyed, so db_ and server_ may still be open; a
// transaction left open on the schema's tables would make the drop wait.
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
    // SQLite may leave these companion files beside the database; with ec, a failed removal does
    // not throw.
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

// EXPECT is used because ASSERT cannot return from a function with a result; callers must check
// for null.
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

void SessionTest::SetUp() {
  BackendTest::SetUp();
  if (IsSkipped()) return;
  db_ = OpenDb();
  ASSERT_NE(db_, nullptr);
}

void ServerTest::SetUp() {
  BackendTest::SetUp();
  if (IsSkipped()) return;
  server_ = OpenServer(Demo());
  ASSERT_NE(server_, nullptr);
  db_ = OpenDb();
  ASSERT_NE(db_, nullptr);
}

kx::data::RecordSet ServerTest::Rows(const Answer& answer) {
  EXPECT_GE(answer.status, 0) << answer.error;
  auto parsed = kx::data::ParseRowset(answer.result);
  EXPECT_TRUE(parsed.ok) << parsed.error;
  return parsed.rs;
}

std::string ServerTest::Doc(const char* root,
                            std::initializer_list<std::pair<const char*, std::string>> attributes) {
  kx::data::ParamDoc doc(root);
  for (const auto& [name, value] : attributes) doc.Set(name, value);
  return doc.ToXml().xml;
}

std::string ServerTest::FieldNames(const kx::data::RecordSet& rs) {
  std::string names;
  for (const auto& f : rs.Fields()) names += (names.empty() ? "" : ",") + f.name;
  return names;
}

std::string ServerTest::Column(const kx::data::RecordSet& rs, const std::string& field) {
  std::string out;
  for (int r = 0; r < rs.RowCount(); ++r) out += (r ? "|" : "") + rs.Value(r, field).AsText();
  return out;
}

// Each row ends with ";", so rows (1,2) and (3,4) give "1,2;3,4;". Comparisons need an ORDER BY in
// the query.
std::string ServerTest::Dump(const std::string& sql, std::size_t columns) {
  std::string out;
  db_->ForEach(sql, {}, std::vector<ColumnKind>(columns, ColumnKind::kText), [&](const DbRow& row) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + row.Text(i);
    out += ";";
  });
  return out;
}

}  // namespace kx::server::testing
