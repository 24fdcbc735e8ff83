#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/audit.h"
#include "server/tests/contract_fixture.h"

namespace kx::server::testing {
namespace {

class PositionsTest : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    if (IsSkipped()) return;
    // A: 2026-03-02 .. 2026-03-09, 1,000,000.50 from the editor; B: from 2026-03-04.
    a_ = AddContract({{"xmbh", "A"}});
    b_ = AddContract({{"xmbh", "B"}, {"csjyr", "2026-03-04"}, {"ghjyr", "2026-03-20"}});
  }

  static std::string Day(int d) {
    return "2026-03-" + std::string(d < 10 ? "0" : "") + std::to_string(d);
  }

  // For every contract and every day of March 2026, the balance and rate worked out here from
  // the contract's flows and rates, beside what the stored rows say for that day.
  void ExpectStoredRowsFollowTheBooks() {
    std::string expected, stored;
    db_->ForEach(
        "SELECT l_bh FROM repo_contracts ORDER BY l_bh", {}, {ColumnKind::kInt},
        [&](const DbRow& c) {
          const long long bh = c.Int(0);
          std::multimap<std::string, std::pair<std::string, long long>> flows;
          db_->ForEach("SELECT d_date, vc_type, en_bjbd FROM repo_flows WHERE l_bh = ?", {bh},
                       {ColumnKind::kDate, ColumnKind::kText, ColumnKind::kInt},
                       [&](const DbRow& f) {
                         flows.insert({f.Text(0), {f.Text(1), f.Int(2)}});
                       });
          std::map<std::string, long long> rates;
          db_->ForEach("SELECT d_date, en_ll FROM repo_rates WHERE l_bh = ?", {bh},
                       {ColumnKind::kDate, ColumnKind::kInt},
                       [&](const DbRow& r) { rates[r.Text(0)] = r.Int(1); });
          for (int d = 1; d <= 31; ++d) {
            const std::string day = Day(d);
            long long balance = 0;
            for (const auto& [when, flow] : flows) {
              if (when > day) continue;
              if (flow.first == "MR" || flow.first == "ZJ") balance += flow.second;
              if (flow.first == "HK") balance -= flow.second;
            }
            std::string rate = "none";
            for (const auto& [when, value] : rates) {
              if (when <= day) rate = std::to_string(value);
            }
            expected +=
                std::to_string(bh) + " " + day + " " + std::to_string(balance) + " " + rate + ";";
            std::string got = std::to_string(bh) + " " + day + " 0 none;";
            int matches = 0;
            db_->ForEach(
                "SELECT en_ye, en_ll FROM contract_positions WHERE l_bh = ? AND d_date <= ? AND "
                "(d_until IS NULL OR d_until > ?)",
                {bh, day, day}, {ColumnKind::kInt, ColumnKind::kInt}, [&](const DbRow& p) {
                  ++matches;
                  got = std::to_string(bh) + " " + day + " " + std::to_string(p.Int(0)) + " " +
                        (p.IsNull(1) ? "none" : std::to_string(p.Int(1))) + ";";
                });
            if (matches > 1) got += "(" + std::to_string(matches) + " rows)";
            stored += got;
          }
        });
    EXPECT_EQ(stored, expected);
    const kx::data::RecordSet check = CallRows("Admin_CheckBalances", "");
    EXPECT_EQ(check.RowCount(), 0) << Column(check, "l_bh");
  }

  long long a_ = 0, b_ = 0;
};

// Changes made by another program straight in the tables, one after the other, each followed
// by the comparison: the triggers keep the rows whatever writes the books.
TEST_P(PositionsTest, StoredRowsFollowEveryChangeOfFlowsAndRates) {
  const std::string a = std::to_string(a_), b = std::to_string(b_);
  const char* const flow =
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) VALUES ";
  const char* const rate =
      "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) VALUES ";
  const std::string changes[] = {
      std::string(flow) + "(" + a + ", 1001, 'ZJ', '2026-03-04', 2000000, 'x')",
      std::string(flow) + "(" + a + ", 1001, 'JX', '2026-03-05', 777, 'x')",
      std::string(rate) + "(" + a + ", '2026-03-03', 1001, 2500000, 365, 'x'), (" + a +
          ", '2026-03-06', 1001, 2750000, 365, 'x'), (" + b + ", '2026-03-01', 1001, 1, 360, 'x')",
      // several contracts in one statement, and a buy-back on the same day as a top-up
      std::string(flow) + "(" + a + ", 1001, 'HK', '2026-03-09', 102000050, 'x'), (" + b +
          ", 1001, 'ZJ', '2026-03-09', 5, 'x'), (" + b + ", 1001, 'HK', '2026-03-09', 3, 'x')",
      "UPDATE repo_flows SET en_bjbd = en_bjbd + 100 WHERE vc_type = 'ZJ'",
      "UPDATE repo_flows SET d_date = '2026-03-07' WHERE vc_type = 'ZJ' AND l_bh = " + a,
      // a settlement that becomes a top-up, and a top-up moved to the other contract
      "UPDATE repo_flows SET vc_type = 'ZJ' WHERE vc_type = 'JX'",
      "UPDATE repo_flows SET l_bh = " + b + " WHERE d_date = '2026-03-07' AND l_bh = " + a,
      "UPDATE repo_rates SET en_ll = 3000000, d_date = '2026-03-05' WHERE d_date = '2026-03-06'",
      "DELETE FROM repo_rates WHERE l_bh = " + a + " AND d_date = '2026-03-03'",
      "DELETE FROM repo_flows WHERE vc_type = 'HK'",
      "DELETE FROM repo_rates",
  };
  ExpectStoredRowsFollowTheBooks();
  for (const std::string& change : changes) {
    SCOPED_TRACE(change);
    db_->Exec(change);
    ExpectStoredRowsFollowTheBooks();
  }
}

// The editor's save, edit and delete go through the business methods; the rows follow, and they
// appear in no audit trail and no record's history.
TEST_P(PositionsTest, BusinessMethodsKeepTheRowsOutOfTheAuditTrail) {
  const auto history_a = RecordHistory(*db_, "repo_contracts", std::to_string(a_)).size();
  ASSERT_GE(Call("Edit_ZQZYHG_Hgxx", SaveDoc(a_, {{"xmbh", "A"},
                                                  {"csjyr", "2026-03-03"},
                                                  {"csje", "2000000"},
                                                  {"cjje", "2000000"}}))
                .status,
            0);
  ExpectStoredRowsFollowTheBooks();
  const long long rate_contract = AddContract({{"xmbh", "R"}, {"csjyr", "2026-03-05"}});
  ExpectStoredRowsFollowTheBooks();
  ASSERT_GE(Call("Del_ZQZYHG_Hgxx", Doc("Param", {{"ItemID", std::to_string(b_)}})).status, 0);
  ExpectStoredRowsFollowTheBooks();
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM contract_positions WHERE l_bh = ?", {b_}), 0);
  EXPECT_GT(
      db_->QueryInt("SELECT COUNT(*) FROM contract_positions WHERE l_bh = ?", {rate_contract}), 0);
  EXPECT_EQ(db_->QueryInt("SELECT COUNT(*) FROM audit_log WHERE vc_table = 'contract_positions'"),
            0);
  // The edit is the contract's one new entry; nothing derived was added to its history.
  EXPECT_EQ(RecordHistory(*db_, "repo_contracts", std::to_string(a_)).size(), history_a + 1);
}

// The rows every contract should have, worked out here from its flows and rates read back,
// beside the stored rows, both as "l_bh d_date..d_until balance rate;" lines in key order.
std::pair<std::string, std::string> StoredAndExpectedRows(Db& db) {
  std::string expected, stored;
  db.ForEach(
      "SELECT l_bh FROM repo_contracts ORDER BY l_bh", {}, {ColumnKind::kInt}, [&](const DbRow& c) {
        const long long bh = c.Int(0);
        std::multimap<std::string, long long> moves;  // principal moved per flow, by day
        db.ForEach("SELECT d_date, vc_type, en_bjbd FROM repo_flows WHERE l_bh = ?", {bh},
                   {ColumnKind::kDate, ColumnKind::kText, ColumnKind::kInt}, [&](const DbRow& f) {
                     if (f.Text(1) == "JX") return;
                     moves.insert({f.Text(0), f.Text(1) == "HK" ? -f.Int(2) : f.Int(2)});
                   });
        std::map<std::string, long long> rates;
        db.ForEach("SELECT d_date, en_ll FROM repo_rates WHERE l_bh = ?", {bh},
                   {ColumnKind::kDate, ColumnKind::kInt},
                   [&](const DbRow& r) { rates[r.Text(0)] = r.Int(1); });
        std::set<std::string> days;
        for (const auto& [day, move] : moves) days.insert(day);
        for (const auto& [day, rate] : rates) days.insert(day);
        for (auto day = days.begin(); day != days.end(); ++day) {
          long long balance = 0;
          for (const auto& [when, move] : moves) balance += when <= *day ? move : 0;
          std::string rate = "none";
          for (const auto& [when, value] : rates) {
            if (when <= *day) rate = std::to_string(value);
          }
          const auto next = std::next(day);
          expected += std::to_string(bh) + " " + *day + ".." +
                      (next == days.end() ? std::string("open") : *next) + " " +
                      std::to_string(balance) + " " + rate + ";";
        }
      });
  db.ForEach(
      "SELECT l_bh, d_date, d_until, en_ye, en_ll FROM contract_positions ORDER BY l_bh, "
      "d_date",
      {},
      {ColumnKind::kInt, ColumnKind::kDate, ColumnKind::kDate, ColumnKind::kInt, ColumnKind::kInt},
      [&](const DbRow& p) {
        stored += std::to_string(p.Int(0)) + " " + p.Text(1) + ".." +
                  (p.IsNull(2) ? std::string("open") : p.Text(2)) + " " + std::to_string(p.Int(3)) +
                  " " + (p.IsNull(4) ? std::string("none") : std::to_string(p.Int(4))) + ";";
      });
  return {stored, expected};
}

// A contract with many flows of every type and many rates, several on one day, written and
// changed at random (a fixed sequence) by single and by many-row statements: after each change
// the stored rows are exactly the rows worked out from the books.
TEST_P(PositionsTest, ALongContractsRowsFollowChangesAnywhereInItsDays) {
  auto day = [](int offset) {  // days from 2026-02-20 on
    const std::chrono::year_month_day d{std::chrono::sys_days{std::chrono::year{2026} / 2 / 20} +
                                        std::chrono::days{offset}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return std::string(text);
  };
  unsigned long long seed = 20260303;
  auto next = [&](int below) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % static_cast<unsigned long long>(below));
  };
  const char* const types[] = {"MR", "ZJ", "HK", "JX"};
  const std::string a = std::to_string(a_), b = std::to_string(b_);
  auto flow_values = [&](const std::string& bh, int offset) {
    return "(" + bh + ", 1001, '" + types[next(4)] + "', '" + day(offset) + "', " +
           std::to_string(1 + next(100000)) + ", 'x')";
  };
  // A rate a week before the contract's first flow, then many flows in one statement, four
  // of them on each of a few days, on both contracts.
  db_->Exec("INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) VALUES (" + a +
            ", '" + day(3) + "', 1001, 2100000, 365, 'x')");
  std::string many;
  for (int i = 0; i < 120; ++i) {
    many += (i ? ", " : "") + flow_values(i % 5 == 0 ? b : a, i < 16 ? 20 + i % 4 : next(60));
  }
  db_->Exec("INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) VALUES " +
            many);
  std::string rates;
  for (int i = 0; i < 12; ++i) {
    rates += std::string(i ? ", " : "") + "(" + a + ", '" + day(5 * i + 1) + "', 1001, " +
             std::to_string(1000000 + 50000 * i) + ", 365, 'x')";
  }
  db_->Exec("INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) VALUES " +
            rates);
  {
    const auto [stored, expected] = StoredAndExpectedRows(*db_);
    ASSERT_EQ(stored, expected);
  }
  auto some_flow = [&] {
    const long long flows = db_->QueryInt("SELECT COUNT(*) FROM repo_flows").value_or(0);
    return std::to_string(db_->QueryInt("SELECT l_lsbh FROM repo_flows ORDER BY l_lsbh LIMIT 1 "
                                        "OFFSET " +
                                        std::to_string(next(static_cast<int>(flows))))
                              .value_or(0));
  };
  auto some_rate_day = [&] {
    const long long count = db_->QueryInt("SELECT COUNT(*) FROM repo_rates").value_or(0);
    return db_
        ->QueryText("SELECT " + db_->dialect().CompactDate("d_date") +
                    " FROM repo_rates ORDER BY l_bh, d_date LIMIT 1 OFFSET " +
                    std::to_string(next(static_cast<int>(count))))
        .value_or("");
  };
  for (int step = 0; step < 60; ++step) {
    std::string change;
    switch (next(9)) {
      case 0:
        change = "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) VALUES " +
                 flow_values(next(3) ? a : b, next(70) - 5);
        break;
      case 1:  // across others, before the first day and after the last one too
        change = "UPDATE repo_flows SET d_date = '" + day(next(75) - 8) +
                 "' WHERE l_lsbh = " + some_flow();
        break;
      case 2:
        change = "UPDATE repo_flows SET en_bjbd = " + std::to_string(next(100000)) +
                 " WHERE l_lsbh = " + some_flow();
        break;
      case 3:
        change = std::string("UPDATE repo_flows SET vc_type = '") + types[next(4)] +
                 "' WHERE l_lsbh = " + some_flow();
        break;
      case 4:
        change = "DELETE FROM repo_flows WHERE l_lsbh = " + some_flow();
        break;
      case 5: {  // a day of its own or one that has a rate already: the latter is refused
        const std::string rate_day = day(next(70) - 10);
        if (db_->QueryInt("SELECT COUNT(*) FROM repo_rates WHERE l_bh = ? AND d_date = ?",
                          {a_, rate_day})
                .value_or(0) > 0) {
          continue;
        }
        change = "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) VALUES (" +
                 a + ", '" + rate_day + "', 1001, " + std::to_string(1 + next(5000000)) +
                 ", 365, 'x')";
        break;
      }
      case 6: {
        const std::string from = some_rate_day(), to = day(next(70) - 10);
        if (db_->QueryInt("SELECT COUNT(*) FROM repo_rates WHERE l_bh = ? AND d_date = ?", {a_, to})
                .value_or(0) > 0) {
          continue;
        }
        change = "UPDATE repo_rates SET d_date = '" + to + "' WHERE l_bh = " + a + " AND " +
                 db_->dialect().CompactDate("d_date") + " = '" + from + "'";
        break;
      }
      case 7:
        change = "DELETE FROM repo_rates WHERE " + db_->dialect().CompactDate("d_date") + " = '" +
                 some_rate_day() + "'";
        break;
      default:  // many rows of both contracts in one statement
        change = "UPDATE repo_flows SET d_date = '" + day(next(60)) +
                 "' WHERE l_lsbh % 7 = " + std::to_string(next(7));
        break;
    }
    SCOPED_TRACE(change);
    db_->Exec(change);
    const auto [stored, expected] = StoredAndExpectedRows(*db_);
    ASSERT_EQ(stored, expected);
  }
  EXPECT_EQ(CallRows("Admin_CheckBalances", "").RowCount(), 0);
}

TEST_P(PositionsTest, TheCheckFindsRowsThatDifferAndTheRebuildMendsThem) {
  ExpectStoredRowsFollowTheBooks();
  // As if a program had written the books with the triggers off.
  db_->Exec("UPDATE contract_positions SET en_ye = en_ye + 1 WHERE l_bh = ?", {a_});
  db_->Exec("DELETE FROM contract_positions WHERE l_bh = ?", {b_});
  const kx::data::RecordSet check = CallRows("Admin_CheckBalances", "");
  EXPECT_EQ(Column(check, "l_bh"), std::to_string(a_) + "|" + std::to_string(b_));
  EXPECT_EQ(Column(check, "l_stored"), "1|0");
  EXPECT_EQ(Column(check, "l_computed"), "1|1");

  struct Refusal {
    const char* method;
  } refusals[] = {{"Admin_CheckBalances"}, {"Admin_RebuildBalances"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.method);
    const Answer a = Call(r.method, "", "operator");
    EXPECT_LT(a.status, 0);
    EXPECT_EQ(a.error, "用户operator没有维护基础数据的权限");
  }
  EXPECT_EQ(CallRows("Admin_CheckBalances", "").RowCount(), 2);

  EXPECT_EQ(Column(CallRows("Admin_RebuildBalances", ""), "l_rebuilt"), "2");
  ExpectStoredRowsFollowTheBooks();
  EXPECT_EQ(Column(CallRows("Admin_RebuildBalances", ""), "l_rebuilt"), "0");
}

// A database of the version before the stored rows gets them from its books when it opens.
TEST_P(PositionsTest, TheUpgradeFillsTheRowsOfExistingBooks) {
  db_->Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) VALUES "
      "(?, 1001, 'ZJ', '2026-03-05', 300, 'x')",
      {a_});
  db_->Exec(
      "INSERT INTO repo_rates (l_bh, d_date, l_ztbh, en_ll, l_jxnts, vc_llr) VALUES "
      "(?, '2026-03-06', 1001, 1800000, 365, 'x')",
      {b_});
  for (const char* table : {"repo_flows", "repo_rates", "repo_contracts"}) {
    for (const char* op : {"insert", "update", "delete"}) {
      db_->Exec(std::string("DROP TRIGGER IF EXISTS ") + table + "_positions_" + op +
                (OnPostgres() ? std::string(" ON ") + table : std::string()));
    }
  }
  db_->Exec("DROP TABLE contract_positions");
  if (OnPostgres()) db_->Exec("UPDATE kxrepo_schema SET l_version = 6");
  db_->Exec("DELETE FROM schema_migrations WHERE version = 7");
  server_.reset();
  server_ = OpenServer();
  ASSERT_NE(server_, nullptr);
  ExpectStoredRowsFollowTheBooks();
  EXPECT_GT(db_->QueryInt("SELECT COUNT(*) FROM contract_positions"), 0);
}

// A database whose stored rows were kept by the triggers of an earlier version gets the
// current ones when it opens, with its rows as they were, and they follow its next changes.
TEST_P(PositionsTest, TheUpgradeReplacesTheTriggersAndKeepsTheRows) {
  db_->Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) VALUES "
      "(?, 1001, 'ZJ', '2026-03-05', 300, 'x'), (?, 1001, 'HK', '2026-03-07', 100, 'x')",
      {a_, a_});
  const std::string before = StoredAndExpectedRows(*db_).first;
  ASSERT_EQ(before, StoredAndExpectedRows(*db_).second);
  // Without triggers the version before would not follow the next change either.
  for (const char* table : {"repo_flows", "repo_rates", "repo_contracts"}) {
    for (const char* op : {"insert", "update", "delete"}) {
      db_->Exec(db_->dialect().DropTrigger(std::string(table) + "_positions_" + op, table));
    }
  }
  // The migration that brings the triggers of one pass per rewrite.
  const long long one_pass_triggers = 11;
  db_->Exec("DELETE FROM schema_migrations WHERE version = ?", {one_pass_triggers});
  server_.reset();
  server_ = OpenServer();
  ASSERT_NE(server_, nullptr);
  EXPECT_EQ(StoredAndExpectedRows(*db_).first, before);
  db_->Exec(
      "INSERT INTO repo_flows (l_bh, l_ztbh, vc_type, d_date, en_bjbd, vc_llr) VALUES "
      "(?, 1001, 'ZJ', '2026-03-06', 50, 'x')",
      {a_});
  db_->Exec("UPDATE repo_flows SET d_date = '2026-03-04' WHERE vc_type = 'HK' AND l_bh = ?", {a_});
  const auto [stored, expected] = StoredAndExpectedRows(*db_);
  EXPECT_EQ(stored, expected);
  ExpectStoredRowsFollowTheBooks();
}

KX_SERVER_BACKENDS(PositionsTest);

}  // namespace
}  // namespace kx::server::testing
