#include "server/db.h"

#include <gtest/gtest.h>

#include "server/tests/fixture.h"

namespace kx::server::testing {
namespace {

class DbTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    db_->Exec("CREATE TABLE t (k BIGINT, s TEXT, d " +
              std::string(db_->backend() == Backend::kPostgres ? "DATE" : "TEXT") + ")");
  }
};

// SOCI's dynamic rows read SQLite INTEGER as 32 bits and PostgreSQL NUMERIC as a double; the
// typed reads must keep every digit.
TEST_P(DbTest, KeepsSixtyFourBitIntegersAndTextExactly) {
  const long long big = 9007199254740993LL;  // 2^53 + 1: not representable as a double
  db_->Exec("INSERT INTO t (k, s, d) VALUES (?, ?, ?)",
            {big, std::string("a\"b'c&<债券>"), std::string("2026-02-28")});
  db_->Exec("INSERT INTO t (k, s, d) VALUES (?, ?, ?)", {-5000000000LL, SqlValue(), SqlValue()});
  auto rows = db_->Query("SELECT k, s, d FROM t ORDER BY k DESC", {},
                         {ColumnKind::kInt, ColumnKind::kText, ColumnKind::kDate});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Int(0), big);
  EXPECT_EQ(rows[0].Text(1), "a\"b'c&<债券>");
  EXPECT_EQ(rows[0].Text(2), "2026-02-28");
  EXPECT_EQ(rows[1].Int(0), -5000000000LL);
  EXPECT_TRUE(rows[1].IsNull(1));
  EXPECT_TRUE(rows[1].IsNull(2));
  // A null read after a text in the same column is no text at all.
  EXPECT_EQ(rows[1].Text(1), "");
  EXPECT_EQ(rows[1].Text(2), "");
  // Sums stay integers too (PostgreSQL's SUM of BIGINT is NUMERIC).
  EXPECT_EQ(db_->QueryInt("SELECT SUM(k) FROM t"), big - 5000000000LL);
}

TEST_P(DbTest, FetchesLongResultsInBatchesWithoutLosingRows) {
  DbTransaction tr(*db_, true);
  for (long long i = 0; i < 1300; ++i) db_->Exec("INSERT INTO t (k) VALUES (?)", {i * 3});
  tr.Commit();
  long long count = 0, sum = 0;
  db_->ForEach("SELECT k FROM t WHERE k >= ? ORDER BY k", {0LL}, {ColumnKind::kInt},
               [&](const DbRow& r) {
                 EXPECT_EQ(r.Int(0), count * 3);
                 ++count;
                 sum += r.Int(0);
               });
  EXPECT_EQ(count, 1300);
  EXPECT_EQ(sum, 3 * 1299 * 1300 / 2);
}

// Kept statements are run again with new values: lookups of one row, a few rows and long
// lists, a null where a number was bound before, a statement run again from inside its own
// rows, and a statement that failed.
TEST_P(DbTest, KeptStatementsRunAgainWithNewValues) {
  for (long long i = 1; i <= 20; ++i) {
    db_->Exec("INSERT INTO t (k, s) VALUES (?, ?)", {i, "s" + std::to_string(i)});
  }
  const std::size_t kept = db_->KeptStatements();
  for (long long i = 1; i <= 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(db_->QueryText("SELECT s FROM t WHERE k = ?", {i}), "s" + std::to_string(i));
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM t WHERE k <= ?", {i}), i);
    EXPECT_EQ(db_->Query("SELECT k FROM t WHERE k > ? ORDER BY k", {i}, {ColumnKind::kInt}).size(),
              static_cast<std::size_t>(20 - i));
  }
  EXPECT_EQ(db_->KeptStatements(), kept + 3);
  EXPECT_EQ(db_->QueryText("SELECT s FROM t WHERE k = ?", {99LL}), std::nullopt);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM t WHERE k IS NOT DISTINCT FROM ?", {SqlValue()}),
            0);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM t WHERE k IS NOT DISTINCT FROM ?", {5LL}), 1);

  std::string pairs;
  const std::string inner = "SELECT k FROM t WHERE k < ? ORDER BY k";
  db_->ForEach(inner, {3LL}, {ColumnKind::kInt}, [&](const DbRow& outer) {
    db_->ForEach(inner, {outer.Int(0)}, {ColumnKind::kInt}, [&](const DbRow& r) {
      pairs += std::to_string(outer.Int(0)) + ">" + r.Text(0) + ";";
    });
  });
  EXPECT_EQ(pairs, "2>1;");

  // Past the limit of kept statements the session starts over, but never under a statement
  // still reading its rows.
  long long outer_rows = 0, inner_sum = 0;
  db_->ForEach("SELECT k FROM t WHERE k <= ? ORDER BY k", {2LL}, {ColumnKind::kInt},
               [&](const DbRow& outer) {
                 ++outer_rows;
                 for (int n = 0; n < 600; ++n) {
                   inner_sum +=
                       db_->QueryInt("SELECT k + " + std::to_string(n) + " FROM t WHERE k = ?",
                                     {outer.Int(0)})
                           .value_or(0);
                 }
               });
  EXPECT_EQ(outer_rows, 2);
  EXPECT_EQ(inner_sum, 600 * (1 + 2) + 2 * (599 * 600 / 2));
  EXPECT_GE(db_->KeptStatements(), 512u);
  EXPECT_EQ(db_->QueryInt("SELECT 1"), 1);  // nothing running: the session starts over
  EXPECT_EQ(db_->KeptStatements(), 1u);

  EXPECT_THROW(db_->Exec("INSERT INTO nowhere (k) VALUES (?)", {1LL}), std::exception);
  EXPECT_THROW(db_->ForEach("SELECT k FROM t WHERE k < ?", {5LL}, {ColumnKind::kInt},
                            [](const DbRow&) { throw std::runtime_error("stop"); }),
               std::runtime_error);
  EXPECT_EQ(db_->Query("SELECT k FROM t WHERE k < ?", {5LL}, {ColumnKind::kInt}).size(), 4u);
  {
    DbTransaction tr(*db_, true);
    db_->Exec("DELETE FROM t WHERE k > ?", {10LL});
    tr.Commit();
  }
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM t WHERE k <= ?", {20LL}), 10);
}

TEST_P(DbTest, AReadingTransactionRefusesChanges) {
  {
    DbTransaction tr(*db_, false);
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM t"), 0);
    EXPECT_EQ(db_->QueryInt(" with n AS (SELECT 2 AS k) SELECT k FROM n"), 2);
    EXPECT_THROW(db_->Exec("INSERT INTO t (k) VALUES (?)", {1LL}), DbError);
    EXPECT_THROW(db_->QueryInt("INSERT INTO t (k) VALUES (?) RETURNING k", {1LL}), DbError);
    tr.Commit();
  }
  db_->Exec("INSERT INTO t (k) VALUES (?)", {1LL});
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM t"), 1);
}

TEST_P(DbTest, RollsBackWhatATransactionLeftUncommitted) {
  {
    DbTransaction tr(*db_, true);
    db_->Exec("INSERT INTO t (k) VALUES (1)");
  }
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM t"), 0);
}

// Statements given ahead run before the next statement, in order; a failure among them comes
// out of the call that sends them (at once on SQLite), and rows that stop the caller stop it
// before the next statement hands out any of its own.
TEST_P(DbTest, StatementsGivenAheadRunBeforeTheNextOne) {
  db_->Exec("CREATE TABLE c (k BIGINT CHECK (k > 0))");
  std::vector<std::string> seen;
  auto note = [&](const std::vector<DbRow>& rows) {
    seen.push_back(rows.empty() ? "none" : rows[0].Text(0));
  };
  {
    DbTransaction tr(*db_, true);
    db_->ExecAhead("INSERT INTO t (k) VALUES (?)", {1LL});
    db_->QueryAhead("SELECT COUNT(*) FROM t", {}, {ColumnKind::kInt}, note);
    db_->ExecAhead("INSERT INTO t (k) VALUES (?)", {2LL});
    db_->QueryAhead("SELECT k FROM t WHERE k > ?", {5LL}, {ColumnKind::kInt}, note);
    EXPECT_EQ(db_->QueryInt("SELECT SUM(k) FROM t"), 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "none"}));
    tr.Commit();
  }
  {
    DbTransaction tr(*db_, false);
    EXPECT_THROW(db_->ExecAhead("INSERT INTO t (k) VALUES (?)", {9LL}), DbError);
    bool handed = false;
    EXPECT_THROW(
        {
          db_->QueryAhead("SELECT k FROM t", {}, {ColumnKind::kInt},
                          [](const std::vector<DbRow>&) { throw std::runtime_error("refused"); });
          db_->ForEach("SELECT k FROM t", {}, {ColumnKind::kInt},
                       [&](const DbRow&) { handed = true; });
        },
        std::runtime_error);
    EXPECT_FALSE(handed);
  }
  {
    DbTransaction tr(*db_, true);
    db_->ExecAhead("INSERT INTO t (k) VALUES (?)", {10LL});
    EXPECT_THROW(
        {
          db_->ExecAhead("INSERT INTO c (k) VALUES (?)", {-1LL});
          db_->ExecAhead("INSERT INTO t (k) VALUES (?)", {11LL});
          db_->QueryInt("SELECT COUNT(*) FROM t");
        },
        std::exception);
  }
  // Rows that stop the caller in a writing transaction: whatever went with them rolls back.
  {
    DbTransaction tr(*db_, true);
    EXPECT_THROW(
        {
          db_->QueryAhead("SELECT COUNT(*) FROM t", {}, {ColumnKind::kInt},
                          [](const std::vector<DbRow>&) { throw std::runtime_error("refused"); });
          db_->Exec("INSERT INTO t (k) VALUES (?)", {12LL});
        },
        std::runtime_error);
  }
  // A transaction that ends before anything was sent leaves nothing either.
  {
    DbTransaction tr(*db_, true);
    db_->ExecAhead("INSERT INTO t (k) VALUES (?)", {20LL});
  }
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM t WHERE k >= ?", {10LL}), 0);
  // Flush sends what waits, for other sessions to see.
  db_->ExecAhead("INSERT INTO t (k) VALUES (?)", {30LL});
  db_->Flush();
  EXPECT_EQ(OpenDb()->QueryInt("SELECT SUM(k) FROM t"), 33);
}

// The server runs every statement inside a transaction: past the limit, kept statements are
// freed when the next transaction begins, and a transaction that fails with the store full
// still ends, leaving the session usable.
TEST_P(DbTest, KeptStatementsAreFreedBetweenTransactions) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    DbTransaction tr(*db_, true);
    for (int n = 0; n < 530; ++n) {
      db_->QueryInt("SELECT k + " + std::to_string(n) + " FROM t WHERE k = ?", {1LL});
    }
    if (round == 0) {
      EXPECT_THROW(db_->Exec("INSERT INTO nowhere (k) VALUES (?)", {1LL}), std::exception);
    } else {
      db_->Exec("INSERT INTO t (k) VALUES (?)", {1LL});
      tr.Commit();
    }
  }
  EXPECT_GE(db_->KeptStatements(), 512u);
  {
    DbTransaction tr(*db_, false);
    EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM t"), 1);
    tr.Commit();
  }
  EXPECT_LT(db_->KeptStatements(), 8u);
}

TEST_P(DbTest, QuestionMarksInsideQuotesAreNotParameters) {
  db_->Exec("INSERT INTO t (k, s) VALUES (?, 'what?')", {7LL});
  EXPECT_EQ(db_->QueryText("SELECT s FROM t WHERE k = ?", {7LL}), "what?");
}

KX_SERVER_BACKENDS(DbTest);

TEST(DbOpen, RefusesAnUnsafeSchemaName) {
  std::string error;
  EXPECT_EQ(Db::Open("dbname=x host=/nonexistent", "a;DROP", error), nullptr);
  EXPECT_EQ(error, "数据库模式名不正确：a;DROP");
}

}  // namespace
}  // namespace kx::server::testing
