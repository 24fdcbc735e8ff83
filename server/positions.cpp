#include "server/positions.h"

namespace kx::server {

namespace {

// The signed principal a flow `f` moves.
const char* const kMoved = "CASE f.vc_type WHEN 'HK' THEN -f.en_bjbd ELSE f.en_bjbd END";

// The rows the books give for the contracts whose flows satisfy `flows` (alias f) and whose
// rates satisfy `rates` (alias r): one per day a principal flow or a rate carries. Interest
// settlements move no principal and start no row. Rates of a number that is only reserved wait
// for the contract. `in` qualifies the tables (empty for the session's own). Written without
// WITH and without '?' or ':' so that it serves in trigger bodies on both back ends: SQLite
// refuses WITH inside a trigger, and the statement layer would take '?' and ':' for parameters.
//
// Each contract's flows and rates are read once and folded per day; the running sum gives the
// balance, the next day ends the row, and the count of rate days so far names the rate in
// effect, so a rewrite costs a sort of the days it reads instead of a search for each day.
// `opening`, when not empty, adds per contract a day that starts no row of its own but carries
// the balance and rate in effect before the first day read (columns l_bh, d_date, en_ye,
// en_ll), so that only the days from a change on need reading.
std::string Folded(const std::string& flows, const std::string& rates, const std::string& in,
                   const std::string& opening = "") {
  return "SELECT v.l_bh, v.d_date, v.d_until, v.en_ye, v.en_ll FROM (SELECT w.l_bh, w.d_date, "
         "w.d_until, w.en_ye, w.n_items, MAX(w.en_ll) OVER (PARTITION BY w.l_bh, w.n_rates) AS "
         "en_ll FROM (SELECT d.l_bh, d.d_date, d.n_items, LEAD(d.d_date) OVER (PARTITION BY "
         "d.l_bh ORDER BY d.d_date) AS d_until, SUM(d.en_bjbd) OVER (PARTITION BY d.l_bh ORDER "
         "BY d.d_date ROWS UNBOUNDED PRECEDING) AS en_ye, COUNT(d.en_ll) OVER (PARTITION BY "
         "d.l_bh ORDER BY d.d_date ROWS UNBOUNDED PRECEDING) AS n_rates, d.en_ll FROM (SELECT "
         "e.l_bh, e.d_date, SUM(e.n_items) AS n_items, SUM(e.en_bjbd) AS en_bjbd, "
         // A rate of the opening day itself comes after the one in effect before it.
         "COALESCE(MAX(e.en_ll), MAX(e.opening_ll)) AS en_ll FROM (SELECT f.l_bh, f.d_date, "
         "COUNT(*) AS n_items, SUM(" +
         std::string(kMoved) +
         ") AS en_bjbd, CAST(NULL AS BIGINT) AS en_ll, CAST(NULL AS BIGINT) AS opening_ll FROM " +
         in + "repo_flows f WHERE f.vc_type <> 'JX' AND " + flows +
         " GROUP BY f.l_bh, f.d_date UNION ALL SELECT r.l_bh, r.d_date, 1, 0, r.en_ll, NULL FROM " +
         in + "repo_rates r JOIN " + in + "repo_contracts c ON c.l_bh = r.l_bh WHERE " + rates +
         (opening.empty() ? std::string()
                          : " UNION ALL SELECT o.l_bh, o.d_date, 0, o.en_ye, NULL, o.en_ll FROM (" +
                                opening + ") o") +
         ") e GROUP BY e.l_bh, e.d_date) d) w) v WHERE v.n_items > 0";
}

const char* const kColumns = "l_bh, d_date, d_until, en_ye, en_ll";

// The statements that rewrite the rows of contract `key` from day `from` on (see
// Dialect::PositionsRewrite). The balance and rate before the day come from the books, not
// from the stored row before it, so a rewrite is right whatever that row says.
std::vector<std::string> RewriteFrom(const std::string& key, const std::string& from,
                                     const std::string& in) {
  const std::string opening =
      "SELECT c.l_bh, " + from + " AS d_date, (SELECT COALESCE(SUM(" + kMoved + "), 0) FROM " + in +
      "repo_flows f WHERE f.l_bh = c.l_bh AND f.vc_type <> 'JX' AND f.d_date < " + from +
      ") AS en_ye, (SELECT r.en_ll FROM " + in +
      "repo_rates r WHERE r.l_bh = c.l_bh AND r.d_date < " + from +
      " ORDER BY r.d_date DESC LIMIT 1) AS en_ll FROM " + in +
      "repo_contracts c WHERE c.l_bh = " + key;
  const std::string table = in + "contract_positions";
  return {
      "DELETE FROM " + table + " WHERE l_bh = " + key + " AND d_date >= " + from,
      "INSERT INTO " + table + " (" + kColumns + ") " +
          Folded("f.l_bh = " + key + " AND f.d_date >= " + from,
                 "r.l_bh = " + key + " AND r.d_date >= " + from, in, opening),
      "UPDATE " + table + " SET d_until = (SELECT MIN(n.d_date) FROM " + table +
          " n WHERE n.l_bh = " + key + " AND n.d_date >= " + from + ") WHERE l_bh = " + key +
          " AND d_date = (SELECT MAX(p.d_date) FROM " + table + " p WHERE p.l_bh = " + key +
          " AND p.d_date < " + from + ")",
  };
}

// The same rows found day by day with a search of the contract's flows and rates for each:
// slow, but plain, so that the check compares the stored rows with a computation that is not
// the triggers' own.
std::string Reference(const std::string& flows, const std::string& rates) {
  return "SELECT k.l_bh, k.d_date, "
         "(SELECT MIN(n.d_date) FROM (SELECT f2.d_date FROM repo_flows f2 WHERE f2.l_bh = k.l_bh "
         "AND f2.vc_type <> 'JX' AND f2.d_date > k.d_date UNION ALL SELECT r2.d_date FROM "
         "repo_rates r2 WHERE r2.l_bh = k.l_bh AND r2.d_date > k.d_date) n), "
         "(SELECT COALESCE(SUM(CASE f3.vc_type WHEN 'HK' THEN -f3.en_bjbd ELSE f3.en_bjbd END), "
         "0) FROM repo_flows f3 WHERE f3.l_bh = k.l_bh AND f3.vc_type <> 'JX' AND f3.d_date <= "
         "k.d_date), "
         "(SELECT r3.en_ll FROM repo_rates r3 WHERE r3.l_bh = k.l_bh AND r3.d_date <= k.d_date "
         "ORDER BY r3.d_date DESC LIMIT 1) "
         "FROM (SELECT f.l_bh, f.d_date FROM repo_flows f WHERE f.vc_type <> 'JX' AND " +
         flows +
         " UNION SELECT r.l_bh, r.d_date FROM repo_rates r JOIN repo_contracts c ON c.l_bh = "
         "r.l_bh WHERE " +
         rates + ") k";
}

}  // namespace

std::vector<std::string> PositionTriggersSchema(const Dialect& dialect) {
  std::vector<std::string> out;
  for (const char* table : {"repo_flows", "repo_rates", "repo_contracts"}) {
    for (const char* op : {"insert", "update", "delete"}) {
      out.push_back(dialect.DropTrigger(std::string(table) + "_positions_" + op, table));
    }
  }
  for (std::string& trigger : dialect.PositionTriggers(RewriteFrom)) {
    out.push_back(std::move(trigger));
  }
  return out;
}

std::vector<std::string> PositionsSchema(const Dialect& dialect) {
  // Made anew from the books each time it runs, so that running it on a database that has the
  // table already (one taken back to an older version by hand) leaves it right.
  std::vector<std::string> out = {"DROP TABLE IF EXISTS contract_positions"};
  out.push_back(dialect.Ddl(std::string(R"(CREATE TABLE contract_positions (
               l_bh BIGINT NOT NULL REFERENCES repo_contracts (l_bh) ON DELETE CASCADE,
               d_date )") + "{DATE} NOT NULL, d_until {DATE}, en_ye BIGINT NOT NULL, en_ll "
                            "BIGINT, PRIMARY KEY (l_bh, d_date))") +
                dialect.KeyOrderedTable());
  for (std::string& trigger : PositionTriggersSchema(dialect)) out.push_back(std::move(trigger));
  // The books as they stand when the table is made.
  out.push_back(std::string("INSERT INTO contract_positions (") + kColumns + ") " +
                Folded("1 = 1", "1 = 1", ""));
  return out;
}

std::vector<PositionDifference> CheckPositions(Db& db) {
  const std::string stored = std::string("SELECT ") + kColumns + " FROM contract_positions";
  const std::string computed = Reference("1 = 1", "1 = 1");
  std::vector<PositionDifference> out;
  db.ForEach("SELECT d.l_bh, SUM(d.s), SUM(d.c) FROM (SELECT x.l_bh, 1 AS s, 0 AS c FROM (" +
                 stored + " EXCEPT " + computed +
                 ") x UNION ALL SELECT y.l_bh, 0 AS s, 1 AS c FROM (" + computed + " EXCEPT " +
                 stored + ") y) d GROUP BY d.l_bh ORDER BY d.l_bh",
             {}, {ColumnKind::kInt, ColumnKind::kInt, ColumnKind::kInt}, [&](const DbRow& r) {
               out.push_back({r.Int(0), r.Int(1), r.Int(2)});
             });
  return out;
}

long long RebuildPositions(Db& db) {
  const std::vector<PositionDifference> differences = CheckPositions(db);
  for (const PositionDifference& d : differences) {
    db.Exec("DELETE FROM contract_positions WHERE l_bh = ?", {d.l_bh});
    db.Exec(std::string("INSERT INTO contract_positions (") + kColumns + ") " +
                Reference("f.l_bh = ?", "r.l_bh = ?"),
            {d.l_bh, d.l_bh});
  }
  return static_cast<long long>(differences.size());
}

}  // namespace kx::server
