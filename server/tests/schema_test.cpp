// Opening databases: a new one is made whole or not at all, and a database that is not ours,
// or is of a newer schema version, is refused and left exactly as it was.
#include "server/schema.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "server/db.h"
#include "server/tests/fixture.h"

namespace kx::server::testing {
namespace {

constexpr const char* kForeign =
    "该数据库属于其他程序或已有其他数据，不是回购业务系统的数据库，未作任何改动";

class SchemaTest : public SessionTest {
 protected:
  // What a refused open must not change: the SQLite file's bytes, or every table and column of
  // the PostgreSQL schema.
  std::string Snapshot() {
    if (!OnPostgres()) {
      std::ifstream in(target(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string out;
    db_->ForEach(
        "SELECT table_name || '.' || column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() ORDER BY 1",
        {}, {ColumnKind::kText}, [&](const DbRow& r) { out += r.Text(0) + ";"; });
    return out;
  }

  // Forgets the database and opens the session on a new, empty one.
  void StartAfresh() {
    db_.reset();
    if (OnPostgres()) {
      std::string error;
      auto db = Db::Open(target(), "", error);
      ASSERT_NE(db, nullptr) << error;
      db->Exec("DROP SCHEMA " + Options(DemoData::kNone).pg_schema + " CASCADE");
    } else {
      for (const char* suffix : {"", "-wal", "-shm"}) std::remove((target() + suffix).c_str());
    }
    db_ = OpenDb();
  }

  std::string OpenError() {
    std::string error;
    auto server = Server::Open(target(), Options(DemoData::kReference), error);
    return server ? "" : error;
  }
};

TEST_P(SchemaTest, MigrationsRunOnceAndReportANewDatabase) {
  EXPECT_TRUE(ApplyMigrations(*db_));
  EXPECT_FALSE(ApplyMigrations(*db_));
  EXPECT_EQ(db_->QueryInt("SELECT MAX(version) FROM schema_migrations"), LatestSchemaVersion());
  EXPECT_EQ(db_->QueryInt("SELECT l_next FROM key_counters WHERE vc_name = 'repo_contract'"), 1);
}

TEST_P(SchemaTest, AFirstStartThatDiesHalfWayLeavesTheDatabaseNewForTheNext) {
  // The demo data fails after the schema and some rows are written, as a kill would stop it.
  EXPECT_THROW(ApplyMigrations(*db_,
                               [&] {
                                 db_->Exec(
                                     "INSERT INTO users (vc_user, vc_name) VALUES "
                                     "('admin', 'x')");
                                 throw std::runtime_error("killed");
                               }),
               std::runtime_error);
  EXPECT_ANY_THROW(db_->QueryInt("SELECT COUNT(*) FROM users"));  // no such table
  std::string error;
  auto server = Server::Open(target(), Options(DemoData::kReference), error);
  ASSERT_NE(server, nullptr) << error;
  EXPECT_GE(server->Call("operator", "Host_UserAccountSets", "").status, 0);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM users"), 2);
}

TEST_P(SchemaTest, AFirstStartAnEarlierVersionDidNotFinishIsFinished) {
  // Earlier versions committed the migration log, then each migration, then the demo data, and
  // did not mark the database; a kill between them left one of these.
  struct Case {
    const char* name;
    bool tables;  // the migrations had run, the demo data had not
  } cases[] = {{"only the migration log", false}, {"tables without users", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tables) {
      ASSERT_TRUE(ApplyMigrations(*db_));
      db_->Exec(OnPostgres() ? "DROP TABLE kxrepo_schema" : "PRAGMA application_id = 0");
    } else {
      db_->Exec(
          db_->dialect().Ddl("CREATE TABLE schema_migrations (version BIGINT PRIMARY KEY, "
                             "d_applied {TIMESTAMP} NOT NULL DEFAULT CURRENT_TIMESTAMP)"));
    }
    EXPECT_EQ(OpenError(), "");
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM users"), 2);
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM account_sets"), 3);
    // Once finished it is an ordinary database of ours: opening again adds nothing.
    EXPECT_EQ(OpenError(), "");
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM users"), 2);
    StartAfresh();
  }
}

TEST_P(SchemaTest, ADatabaseThatIsNotOursIsRefusedAndLeftAsItWas) {
  struct Case {
    const char* name;
    const char* sql;
  } cases[] = {
      {"someone else's tables", "CREATE TABLE notes (id BIGINT PRIMARY KEY, body TEXT)"},
      {"a table named like one of ours", "CREATE TABLE users (login TEXT, password TEXT)"},
      {"another migration log", "CREATE TABLE schema_migrations (version TEXT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db_->Exec(c.sql);
    const std::string before = Snapshot();
    EXPECT_EQ(OpenError(), kForeign);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_P(SchemaTest, AnEmptyFileMarkedByAnotherProgramIsNotANewDatabase) {
  if (OnPostgres()) GTEST_SKIP() << "only SQLite files carry an application id";
  db_->Exec("PRAGMA application_id = 305419896");
  const std::string before = Snapshot();
  EXPECT_EQ(OpenError(), kForeign);
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(SchemaTest, ADatabaseOfANewerVersionIsRefusedAndLeftAsItWas) {
  ASSERT_EQ(OpenError(), "");
  const long long newer = LatestSchemaVersion() + 1;
  db_->Exec("INSERT INTO schema_migrations (version) VALUES (?)", {newer});
  if (OnPostgres()) db_->Exec("UPDATE kxrepo_schema SET l_version = ?", {newer});
  const std::string before = Snapshot();
  EXPECT_EQ(OpenError(), "数据库的结构版本为" + std::to_string(newer) + "，比本程序支持的版本" +
                             std::to_string(LatestSchemaVersion()) +
                             "新，请使用新版程序打开；数据库未作任何改动");
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(SchemaTest, ADatabaseMadeBeforeTheMarkOpensAndIsMarked) {
  ASSERT_EQ(OpenError(), "");
  if (OnPostgres()) {
    db_->Exec("DROP TABLE kxrepo_schema");
  } else {
    db_->Exec("PRAGMA application_id = 0");
  }
  EXPECT_EQ(OpenError(), "");
  if (OnPostgres()) {
    EXPECT_EQ(db_->QueryInt("SELECT l_version FROM kxrepo_schema"), LatestSchemaVersion());
  } else {
    EXPECT_EQ(db_->QueryInt("PRAGMA application_id"), 0x4B585250);
  }
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM users"), 2);
}

// A database of the version before the access counter opens, gets the counter, and from then
// on every change to users and rights moves it.
TEST_P(SchemaTest, ADatabaseOfTheVersionBeforeTheAccessCounterGetsIt) {
  ASSERT_EQ(OpenError(), "");
  if (OnPostgres()) {
    db_->Exec("DROP TRIGGER users_access ON users");
    db_->Exec("DROP TRIGGER user_account_rights_access ON user_account_rights");
    db_->Exec("DROP FUNCTION kx_access_changed()");
    db_->Exec("UPDATE kxrepo_schema SET l_version = 3");
  } else {
    for (const char* table : {"users", "user_account_rights"}) {
      for (const char* op : {"insert", "update", "delete"}) {
        db_->Exec(std::string("DROP TRIGGER ") + table + "_access_" + op);
      }
    }
  }
  db_->Exec("DROP TABLE access_version");
  // What the later migrations made goes too, so the database is the older version throughout.
  db_->Exec("DROP TABLE calendar_range");
  db_->Exec("DROP TABLE security_kinds");
  // The audit trail's sealing (8) stays: it is tried on an older database of its own.
  db_->Exec("DELETE FROM schema_migrations WHERE version BETWEEN 4 AND 7");

  EXPECT_EQ(OpenError(), "");
  EXPECT_EQ(db_->QueryInt("SELECT MAX(version) FROM schema_migrations"), LatestSchemaVersion());
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM users"), 2);
  long long version = *db_->QueryInt("SELECT l_version FROM access_version");
  for (const char* change :
       {"UPDATE users SET l_session_epoch = l_session_epoch + 1 WHERE vc_user = 'operator'",
        "UPDATE users SET l_disabled = 1 WHERE vc_user = 'operator'",
        "INSERT INTO users (vc_user, vc_name) VALUES ('newcomer', 'n')",
        "INSERT INTO user_account_rights (vc_user, l_ztbh, l_grant) VALUES ('newcomer', 1001, 1)",
        "UPDATE user_account_rights SET l_grant = 3 WHERE vc_user = 'newcomer'",
        "DELETE FROM user_account_rights WHERE vc_user = 'newcomer'",
        "DELETE FROM users WHERE vc_user = 'newcomer'"}) {
    SCOPED_TRACE(change);
    db_->Exec(change);
    const long long now = *db_->QueryInt("SELECT l_version FROM access_version");
    EXPECT_GT(now, version);
    version = now;
  }
  db_->Exec("UPDATE users SET vc_name = 'y' WHERE vc_user = 'operator'");
  EXPECT_EQ(db_->QueryInt("SELECT l_version FROM access_version"), version);
}

KX_SERVER_BACKENDS(SchemaTest);

}  // namespace
}  // namespace kx::server::testing
