// The audit trail: every change to a business record (contracts and their side tables, flows,
// interest) is kept in audit_log with the method, the user, the time, the record's key and the
// row before and after, so that a record's history can be shown.
//
// Database triggers write the rows, so no handler can forget one; they leave the user and the
// method empty, and the server names them inside the call's transaction once the handler
// succeeded (NameAuditedChanges). Rows of other transactions are invisible until committed and
// committed ones are already named, so each call names only its own rows.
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

// The statements that create audit_log and its triggers on `backend`.
std::vector<std::string> AuditSchema(Backend backend);

// Gives the changes the current transaction made so far its user and method.
void NameAuditedChanges(Db& db, const std::string& user, const std::string& method);

// On PostgreSQL, names the changes the current transaction is about to make as the triggers
// write them, so that NameAuditedChanges finds nothing left to name; on SQLite, nothing.
void NameChangesToCome(Db& db, const std::string& user, const std::string& method);
// The statements that make the PostgreSQL triggers name rows as they write them.
std::vector<std::string> AuditNamingSchema(Backend backend);

struct AuditEntry {
  std::string time;  // yyyy-mm-dd hh:mm:ss (UTC)
  std::string user;
  std::string method;
  std::string op;      // INSERT, UPDATE or DELETE
  std::string before;  // the row as JSON, empty for an insert
  std::string after;   // the row as JSON, empty for a delete
};

// The history of one record, oldest first. `key` is the key columns' values joined with '|'
// (dates as yyyy-mm-dd), for example "12" for contract 12 or "12|2025-03-03" for its rate of
// that day.
std::vector<AuditEntry> RecordHistory(Db& db, const std::string& table, const std::string& key);

}  // namespace kx::server
