#include "server/positions.h"

namespace kx::server {

namespace {

// The rows the books give for the contracts whose flows satisfy `flows` (alias f) and whose
// rates satisfy `rates` (alias r): one per day a principal flow or a rate carries. Interest
// settlements move no principal and start no row. Rates of a number that is only reserved wait
// for the contract. `in` qualifies the tables (empty for the session's own). Written without
// WITH and without '?' or ':' so that it serves in trigger bodies on both back ends.
std::string Computed(const std::string& flows, const std::string& rates,
                     const std::string& in = "") {
  const std::string f = in + "repo_flows ";
  const std::string r = in + "repo_rates ";
  return "SELECT k.l_bh, k.d_date, "
         "(SELECT MIN(n.d_date) FROM (SELECT f2.d_date FROM " +
         f +
         "f2 WHERE f2.l_bh = k.l_bh AND f2.vc_type <> 'JX' AND f2.d_date > k.d_date UNION ALL "
         "SELECT r2.d_date FROM " +
         r + "r2 WHERE r2.l_bh = k.l_bh AND r2.d_date > k.d_date) n), " +
         "(SELECT COALESCE(SUM(CASE f3.vc_type WHEN 'HK' THEN -f3.en_bjbd ELSE f3.en_bjbd END), "
         "0) FROM " +
         f + "f3 WHERE f3.l_bh = k.l_bh AND f3.vc_type <> 'JX' AND f3.d_date <= k.d_date), " +
         "(SELECT r3.en_ll FROM " + r +
         "r3 WHERE r3.l_bh = k.l_bh AND r3.d_date <= k.d_date ORDER BY r3.d_date DESC LIMIT 1) " +
         "FROM (SELECT f.l_bh, f.d_date FROM " + f + "f WHERE f.vc_type <> 'JX' AND " + flows +
         " UNION SELECT r.l_bh, r.d_date FROM " + r + "r JOIN " + in +
         "repo_contracts c ON c.l_bh = r.l_bh WHERE " + rates + ") k";
}

const char* const kColumns = "l_bh, d_date, d_until, en_ye, en_ll";

// Rewrites the rows of the contract `key` (an expression such as NEW.l_bh): SQLite trigger
// statements.
std::string SqliteRefresh(const std::string& key) {
  return "DELETE FROM contract_positions WHERE l_bh = " + key +
         "; INSERT INTO contract_positions (" + kColumns + ") " +
         Computed("f.l_bh = " + key, "r.l_bh = " + key) + ";";
}

// PostgreSQL: one statement-level trigger per table and event, with the changed rows as a
// transition table `kx_changed` (on update `kx_old` and `kx_new`). Only the contracts touched
// are rewritten, and a statement that changed only interest settlements rewrites nothing. The
// tables are those of the schema of the table that changed, whatever the session searches.
std::string PostgresFunction() {
  const std::string in = "%1$I.";
  std::string insert = std::string("INSERT INTO ") + in + "contract_positions (" + kColumns + ") " +
                       Computed("f.l_bh = ANY ($1)", "r.l_bh = ANY ($1)", in);
  for (std::size_t at = insert.find('\''); at != std::string::npos;
       at = insert.find('\'', at + 2)) {
    insert.insert(at, 1, '\'');  // quoted again inside format's text
  }
  return R"(CREATE OR REPLACE FUNCTION kx_positions_changed() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  keys BIGINT[];
BEGIN
  IF TG_TABLE_NAME = 'repo_flows' AND TG_OP = 'UPDATE' THEN
    SELECT array_agg(u.l_bh) INTO keys FROM (SELECT l_bh FROM kx_old WHERE vc_type <> 'JX'
      UNION SELECT l_bh FROM kx_new WHERE vc_type <> 'JX') u;
  ELSIF TG_TABLE_NAME = 'repo_flows' THEN
    SELECT array_agg(DISTINCT l_bh) INTO keys FROM kx_changed WHERE vc_type <> 'JX';
  ELSIF TG_OP = 'UPDATE' THEN
    SELECT array_agg(u.l_bh) INTO keys FROM (SELECT l_bh FROM kx_old
      UNION SELECT l_bh FROM kx_new) u;
  ELSE
    SELECT array_agg(DISTINCT l_bh) INTO keys FROM kx_changed;
  END IF;
  IF keys IS NOT NULL THEN
    EXECUTE format('DELETE FROM )" +
         in + R"(contract_positions WHERE l_bh = ANY ($1)', TG_TABLE_SCHEMA) USING keys;
    EXECUTE format(')" +
         insert + R"(', TG_TABLE_SCHEMA)
      USING keys;
  END IF;
  RETURN NULL;
END
$$)";
}

}  // namespace

std::vector<std::string> PositionsSchema(Backend backend) {
  const bool pg = backend == Backend::kPostgres;
  // Made anew from the books each time it runs, so that running it on a database that has the
  // table already (one taken back to an older version by hand) leaves it right.
  std::vector<std::string> out;
  for (const char* table : {"repo_flows", "repo_rates", "repo_contracts"}) {
    for (const char* op : {"insert", "update", "delete"}) {
      out.push_back(std::string("DROP TRIGGER IF EXISTS ") + table + "_positions_" + op +
                    (pg ? std::string(" ON ") + table : std::string()));
    }
  }
  out.push_back("DROP TABLE IF EXISTS contract_positions");
  out.insert(out.end(),
             {
                 std::string(R"(CREATE TABLE contract_positions (
               l_bh BIGINT NOT NULL REFERENCES repo_contracts (l_bh) ON DELETE CASCADE,
               d_date )") +
                     (pg ? "DATE" : "TEXT") + " NOT NULL, d_until " + (pg ? "DATE" : "TEXT") +
                     ", en_ye BIGINT NOT NULL, en_ll BIGINT, PRIMARY KEY (l_bh, d_date))" +
                     (pg ? "" : " WITHOUT ROWID"),
             });
  if (pg) {
    out.push_back(PostgresFunction());
    for (const char* table : {"repo_flows", "repo_rates", "repo_contracts"}) {
      const std::string name = table;
      const std::string tail = " FOR EACH STATEMENT EXECUTE FUNCTION kx_positions_changed()";
      out.push_back("CREATE TRIGGER " + name + "_positions_insert AFTER INSERT ON " + name +
                    " REFERENCING NEW TABLE AS kx_changed" + tail);
      if (name == "repo_contracts") continue;
      out.push_back("CREATE TRIGGER " + name + "_positions_update AFTER UPDATE ON " + name +
                    " REFERENCING OLD TABLE AS kx_old NEW TABLE AS kx_new" + tail);
      out.push_back("CREATE TRIGGER " + name + "_positions_delete AFTER DELETE ON " + name +
                    " REFERENCING OLD TABLE AS kx_changed" + tail);
    }
  } else {
    const char* const principal = " WHEN NEW.vc_type <> 'JX'";
    out.push_back("CREATE TRIGGER repo_flows_positions_insert AFTER INSERT ON repo_flows" +
                  std::string(principal) + " BEGIN " + SqliteRefresh("NEW.l_bh") + " END");
    out.push_back(
        "CREATE TRIGGER repo_flows_positions_update AFTER UPDATE OF l_bh, vc_type, d_date, "
        "en_bjbd ON repo_flows WHEN OLD.vc_type <> 'JX' OR NEW.vc_type <> 'JX' BEGIN " +
        SqliteRefresh("OLD.l_bh") + " " + SqliteRefresh("NEW.l_bh") + " END");
    out.push_back(
        "CREATE TRIGGER repo_flows_positions_delete AFTER DELETE ON repo_flows WHEN "
        "OLD.vc_type <> 'JX' BEGIN " +
        SqliteRefresh("OLD.l_bh") + " END");
    out.push_back("CREATE TRIGGER repo_rates_positions_insert AFTER INSERT ON repo_rates BEGIN " +
                  SqliteRefresh("NEW.l_bh") + " END");
    out.push_back(
        "CREATE TRIGGER repo_rates_positions_update AFTER UPDATE OF l_bh, d_date, en_ll ON "
        "repo_rates BEGIN " +
        SqliteRefresh("OLD.l_bh") + " " + SqliteRefresh("NEW.l_bh") + " END");
    out.push_back("CREATE TRIGGER repo_rates_positions_delete AFTER DELETE ON repo_rates BEGIN " +
                  SqliteRefresh("OLD.l_bh") + " END");
    out.push_back(
        "CREATE TRIGGER repo_contracts_positions_insert AFTER INSERT ON repo_contracts BEGIN " +
        SqliteRefresh("NEW.l_bh") + " END");
  }
  // The books as they stand when the table is made.
  out.push_back(std::string("INSERT INTO contract_positions (") + kColumns + ") " +
                Computed("1 = 1", "1 = 1"));
  return out;
}

std::vector<PositionDifference> CheckPositions(Db& db) {
  const std::string stored = std::string("SELECT ") + kColumns + " FROM contract_positions";
  const std::string computed = Computed("1 = 1", "1 = 1");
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
                Computed("f.l_bh = ?", "r.l_bh = ?"),
            {d.l_bh, d.l_bh});
  }
  return static_cast<long long>(differences.size());
}

}  // namespace kx::server
