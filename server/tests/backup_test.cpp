// Backup and restore of the books: a copy taken while a writer books flows restores to exactly
// the books of one moment between two bookings, and a file that is damaged, not ours, of the
// other back end or of a newer schema is refused without touching the books.
#include "server/backup.h"

#include <openssl/evp.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "data/rowset.h"
#include "server/schema.h"
#include "server/tests/contract_fixture.h"

namespace kx::server::testing {
namespace {

namespace fs = std::filesystem;

// Every table of the database, each row as its columns' text (nulls marked), rows sorted: read
// with plain SQL, apart from anything the backup code does.
using Books = std::map<std::string, std::vector<std::string>>;

Books ReadBooks(Db& db) {
  const bool pg = db.backend() == Backend::kPostgres;
  std::vector<std::string> tables;
  db.ForEach(
      pg ? "SELECT tablename FROM pg_tables WHERE schemaname = current_schema()"
         : "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
      {}, {ColumnKind::kText}, [&](const DbRow& r) { tables.push_back(r.Text(0)); });
  Books books;
  for (const auto& table : tables) {
    std::vector<std::string> columns;
    db.ForEach(pg ? "SELECT column_name FROM information_schema.columns WHERE table_schema = "
                    "current_schema() AND table_name = ? ORDER BY ordinal_position"
                  : "SELECT name FROM pragma_table_info(?) ORDER BY cid",
               {table}, {ColumnKind::kText}, [&](const DbRow& r) { columns.push_back(r.Text(0)); });
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? " || '|' || " : "") + std::string("COALESCE(CAST(") + columns[i] +
             " AS TEXT), '<null>')";
    }
    sql += " FROM " + table;
    auto& rows = books[table];
    db.ForEach(sql, {}, {ColumnKind::kText}, [&](const DbRow& r) { rows.push_back(r.Text(0)); });
    std::sort(rows.begin(), rows.end());
  }
  return books;
}

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  std::ostringstream hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex << "0123456789abcdef"[digest[i] >> 4] << "0123456789abcdef"[digest[i] & 15];
  }
  return hex.str();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

class BackupTest : public ContractTest {
 protected:
  DemoData Demo() const override { return DemoData::kFull; }

  void SetUp() override {
    ContractTest::SetUp();
    if (IsSkipped()) return;
    const char* tmp = std::getenv("KX_TEST_TMP");
    dir_ = fs::path(tmp && *tmp ? tmp : fs::temp_directory_path().string()) /
           ("backup_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    contract_ = std::to_string(AddContract());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ContractTest::TearDown();
  }

  std::string PgSchema() const { return Options(Demo()).pg_schema; }

  // An additional principal flow on the writer's contract, as the flow editor books one.
  static std::string AddFlowDoc(const std::string& contract, int n) {
    return Doc("param", {{"ItemID", "0"},
                         {"ztbh", "1001"},
                         {"HTXXID", contract},
                         {"ywlb", "1351"},
                         {"ywrq", "2026-03-04"},
                         {"vc_type", "ZJ"},
                         {"csje", std::to_string(n)},
                         {"sclb", "1"},
                         {"fy", "0"},
                         {"yj", "0"},
                         {"bfzh", ""},
                         {"zlx", "0"},
                         {"jxrq", ""},
                         {"L_JXFF", "6"},
                         {"cjje", "1"},
                         {"vivivodjxsfhbfy", "0"}});
  }

  fs::path dir_;
  std::string contract_;
};

TEST_P(BackupTest, ACopyTakenWhileAWriterBooksRestoresTheBooksOfOneMoment) {
  // The writer books flows one after another in a session of its own and, after each booking,
  // reads the books it left: those are the only states a consistent copy can hold.
  std::mutex mutex;
  std::vector<Books> states = {ReadBooks(*db_)};
  std::atomic<bool> stop{false};
  std::atomic<int> booked{0};
  std::string writer_error;
  std::thread writer([&] {
    std::string error;
    auto server = Server::Open(target(), Options(Demo()), error);
    auto db = OpenDb();
    if (!server || !db) {
      writer_error = "cannot open: " + error;
      return;
    }
    for (int n = 1; n <= 400 && !stop; ++n) {
      const Answer a = server->Call("admin", "Add_ZQZYHG_HgLS", AddFlowDoc(contract_, n));
      if (a.status < 0) {
        writer_error = a.error;
        return;
      }
      Books books = ReadBooks(*db);
      std::lock_guard<std::mutex> lock(mutex);
      states.push_back(std::move(books));
      ++booked;
    }
  });
  auto wait_for = [&](int count) {
    while (booked < count && writer_error.empty() && booked < 400) std::this_thread::yield();
  };
  wait_for(3);
  const int before = booked;
  const fs::path file = dir_ / "books.kxbackup";
  std::string error;
  BackupInfo written;
  const bool ok = WriteBackup(target(), PgSchema(), file.string(), error, &written);
  const int after = booked;
  wait_for(after + 3);
  stop = true;
  writer.join();
  ASSERT_TRUE(writer_error.empty()) << writer_error;
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(written.schema_version, LatestSchemaVersion());
  EXPECT_EQ(written.backend, OnPostgres() ? "postgresql" : "sqlite");

  // The writer's last bookings are in the books now; the restore takes them back whole.
  ASSERT_GT(states.back()["repo_flows"].size(), states[after]["repo_flows"].size());
  ASSERT_TRUE(RestoreBackup(target(), PgSchema(), file.string(), error)) << error;
  auto reader = OpenDb();
  ASSERT_NE(reader, nullptr);
  const Books restored = ReadBooks(*reader);
  int moment = -1;
  for (int i = before; i <= after + 1 && i < static_cast<int>(states.size()); ++i) {
    if (states[i] == restored) moment = i;
  }
  EXPECT_GE(moment, 0) << "the restored books equal none of the states from booking " << before
                       << " to " << after + 1;
  EXPECT_GT(restored.at("audit_log").size(), 0u);

  // The restored books work: the server opens them and books again.
  std::string open_error;
  auto again = Server::Open(target(), Options(Demo()), open_error);
  ASSERT_NE(again, nullptr) << open_error;
  EXPECT_GE(again->Call("admin", "Add_ZQZYHG_HgLS", AddFlowDoc(contract_, 999)).status, 0);
}

TEST_P(BackupTest, ADamagedForeignOrNewerFileIsRefusedAndChangesNothing) {
  const fs::path good = dir_ / "good.kxbackup";
  std::string error;
  ASSERT_TRUE(WriteBackup(target(), PgSchema(), good.string(), error)) << error;
  // Books that differ from the backup's, so that a restore that went ahead would show.
  ASSERT_GE(Call("Add_ZQZYHG_HgLS", AddFlowDoc(contract_, 7)).status, 0);
  const Books before = ReadBooks(*db_);

  const std::string data = ReadFile(good);
  const std::size_t body = data.find("\n\n") + 2;
  const std::size_t sha_line = data.find("sha256: ");
  ASSERT_NE(sha_line, std::string::npos);
  // A header rewritten with a valid checksum: a file a newer or another build would write.
  auto resigned = [&](const std::string& from, const std::string& to) {
    std::string header = data.substr(0, sha_line);
    header.replace(header.find(from), from.size(), to);
    const std::string payload = data.substr(body);
    return header + "sha256: " + Sha256Hex(header + payload) + "\n\n" + payload;
  };
  std::string flipped = data;
  flipped[body + (data.size() - body) / 2] ^= 0x20;
  const std::string version = "schema-version: " + std::to_string(LatestSchemaVersion());
  const std::string other_backend = OnPostgres() ? "backend: sqlite" : "backend: postgresql";
  struct Case {
    const char* name;
    std::string contents;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a byte changed", flipped, "is damaged"},
      {"cut short", data.substr(0, data.size() - 100), "is damaged"},
      {"version edited by hand",
       std::string(data).replace(data.find(version), version.size(), "schema-version: 1"),
       "is damaged"},
      {"not a backup", "name,amount\nHG001,100\n", "is not a backup of the books"},
      {"empty", "", "is not a backup of the books"},
      {"the database itself", data.substr(body), "is not a backup of the books"},
      {"newer schema",
       resigned(version, "schema-version: " + std::to_string(LatestSchemaVersion() + 1)),
       "newer than this program's"},
      {"other back end",
       resigned(OnPostgres() ? "backend: postgresql" : "backend: sqlite", other_backend),
       "is a backup of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / "bad.kxbackup";
    WriteFile(file, c.contents);
    EXPECT_FALSE(RestoreBackup(target(), PgSchema(), file.string(), error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    auto reader = OpenDb();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(ReadBooks(*reader) == before);
  }
  // The good file still restores, which shows the cases above were refused for what they are.
  EXPECT_TRUE(RestoreBackup(target(), PgSchema(), good.string(), error)) << error;
  auto reader = OpenDb();
  EXPECT_FALSE(ReadBooks(*reader) == before);
}

TEST_P(BackupTest, BooksOfAnotherProgramAreNeitherBackedUpNorOverwritten) {
  const fs::path good = dir_ / "good.kxbackup";
  std::string error;
  ASSERT_TRUE(WriteBackup(target(), PgSchema(), good.string(), error)) << error;
  // Another program's data: a SQLite file, or on PostgreSQL a schema of its own.
  const std::string other_target = OnPostgres() ? target() : (dir_ / "other.db").string();
  const std::string other_schema = OnPostgres() ? "kxf_" + std::to_string(::getpid()) : "";
  std::string open_error;
  auto other = Db::Open(other_target, other_schema, open_error);
  ASSERT_NE(other, nullptr) << open_error;
  other->Exec("CREATE TABLE notes (t TEXT)");
  other->Exec("INSERT INTO notes VALUES ('keep me')");
  auto notes = [&] { return other->QueryText("SELECT t FROM notes"); };
  EXPECT_FALSE(WriteBackup(other_target, other_schema, (dir_ / "x.kxbackup").string(), error));
  EXPECT_NE(error.find("does not hold our books"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir_ / "x.kxbackup"));
  EXPECT_FALSE(RestoreBackup(other_target, other_schema, good.string(), error));
  EXPECT_NE(error.find("our books"), std::string::npos) << error;
  EXPECT_EQ(other->QueryInt("SELECT COUNT(*) FROM notes").value_or(-1), 1);
  EXPECT_EQ(notes().value_or(""), "keep me");
  if (OnPostgres()) other->Exec("DROP SCHEMA " + other_schema + " CASCADE");
}

KX_SERVER_BACKENDS(BackupTest);

// The embedded database's copies before a migration: only books of an older schema get one,
// the copy holds the books as they were, and the newest `keep` copies stay.
TEST(BackupBeforeMigrationTest, CopiesOlderBooksAndKeepsTheNewestFew) {
  const char* tmp = std::getenv("KX_TEST_TMP");
  const fs::path dir = fs::path(tmp && *tmp ? tmp : fs::temp_directory_path().string()) /
                       ("migration_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "books.sqlite").string();
  const std::string folder = (dir / "copies").string();
  std::string error;
  std::string written;
  // No database yet, and books of the current schema: nothing to copy.
  EXPECT_TRUE(BackupBeforeMigration(file, folder, 2, error, &written)) << error;
  {
    auto server = Server::Open(file, error);
    ASSERT_NE(server, nullptr) << error;
  }
  EXPECT_TRUE(BackupBeforeMigration(file, folder, 2, error, &written)) << error;
  EXPECT_EQ(written, "");
  EXPECT_FALSE(fs::exists(folder));

  // Books that an older program left: the last migration not applied yet.
  const int older = LatestSchemaVersion() - 1;
  std::vector<std::string> made;
  for (int i = 0; i < 3; ++i) {
    {
      auto db = Db::Open(file, "", error);
      ASSERT_NE(db, nullptr) << error;
      db->Exec("DELETE FROM schema_migrations WHERE version > ?", {older});
      db->Exec("UPDATE account_sets SET vc_name = ? WHERE l_ztbh = 1001",
               {"copy " + std::to_string(i)});
    }
    ASSERT_TRUE(BackupBeforeMigration(file, folder, 2, error, &written)) << error;
    ASSERT_NE(written, "");
    made.push_back(written);
    BackupInfo info;
    ASSERT_TRUE(CheckBackup(written, info, error)) << error;
    EXPECT_EQ(info.schema_version, older);
  }
  // Three copies made, the oldest removed.
  EXPECT_FALSE(fs::exists(made[0]));
  EXPECT_TRUE(fs::exists(made[1]));
  EXPECT_TRUE(fs::exists(made[2]));
  std::size_t copies = 0;
  for (const auto& entry : fs::directory_iterator(folder)) copies += entry.is_regular_file();
  EXPECT_EQ(copies, 2u);
  // The newest copy restores the books as they were before it.
  const std::string restored = (dir / "restored.sqlite").string();
  ASSERT_TRUE(RestoreBackup(restored, "", made[2], error)) << error;
  auto db = Db::Open(restored, "", error);
  ASSERT_NE(db, nullptr) << error;
  EXPECT_EQ(db->QueryText("SELECT vc_name FROM account_sets WHERE l_ztbh = 1001").value_or(""),
            "copy 2");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kx::server::testing
