// The audit trail: every change to a business record (contracts and their side tables, flows,
// interest) is kept in audit_log with the method, the user, the time, the record's key and the
// row before and after, so that a record's history can be shown.
//
// Database triggers write the rows, so no handler can forget one, and take the user, the method
// and the time from the writing transaction's settings (NameChangesToCome), so a row is complete
// when it is written and nothing ever updates it. Other triggers refuse any UPDATE or DELETE of
// audit_log, and on PostgreSQL the program's role holds neither right on it.
#pragma once

#include <string>
#include <vector>

#include "server/db.h"

namespace kx::server {

// One audited table: its name, the columns of its key (joined with '|' in vc_key) and all its
// columns (SQLite's triggers must list them; a test compares them with the table).
struct AuditedTable {
  const char* name;
  std::vector<const char*> key;
  std::vector<const char*> columns;
};
const std::vector<AuditedTable>& AuditedTables();

// The statements that first created audit_log and its triggers (a schema migration: databases
// of every age went through them).
std::vector<std::string> AuditSchema(const Dialect& dialect);
// The statements that made the first triggers name rows from the transaction's settings where
// they did not yet.
std::vector<std::string> AuditNamingSchema(const Dialect& dialect);
// The statements that make the triggers name every row from the transaction's settings and
// seal audit_log against UPDATE and DELETE.
std::vector<std::string> AuditSealSchema(const Dialect& dialect);

// Names the changes the current transaction makes from now on: the triggers write `user`,
// `method` and the time of this call into every audit row. Changes made in a transaction that
// was not named keep their time and no user or method.
void NameChangesToCome(Db& db, const std::string& user, const std::string& method);

struct AuditEntry {
  std::string time;  // yyyy-mm-dd hh:mm:ss (UTC)
  std::string user;
  std::string method;
  std::string op;      // INSERT, UPDATE or DELETE
  std::string before;  // the row as JSON, empty for an insert
  std::string after;   // the row as JSON, empty for a delete
};

// The history of one record, oldest first, changes made outside the server's calls included. `key`
// is the key columns' values joined with '|' (dates as yyyy-mm-dd), for example "12" for contract
// 12 or "12|2025-03-03" for its rate of that day.
std::vector<AuditEntry> RecordHistory(Db& db, const std::string& table, const std::string& key);

}  // namespace kx::server
