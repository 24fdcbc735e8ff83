// Numbered schema migrations of the server's database.
#pragma once

#include <functional>
#include <stdexcept>

namespace kx::server {

class Db;

// A database this program must not open: another program's, or one of a newer schema version.
// The text is for the user; the database was left as it was.
struct SchemaError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// In one transaction: applies every migration the database has not seen yet, records each in
// schema_migrations, marks the database as ours with its schema version, and on a new
// (empty) database runs `fill_new` (the demo data); so it does on one whose first start an
// earlier version did not finish (our tables, but no user and no account set). Returns true
// when it ran `fill_new`.
// Throws SchemaError for a database that holds anything and is not ours, or whose version is
// newer than LatestSchemaVersion(); throws on a database failure. Nothing is kept when it
// throws. `up_to` (tests of a migration) stops after that migration, 0 applies all.
bool ApplyMigrations(Db& db, const std::function<void()>& fill_new = {}, int up_to = 0);

// The highest migration number this build knows.
int LatestSchemaVersion();

}  // namespace kx::server
