// Numbered schema migrations of the server's database.
#pragma once

namespace kx::server {

class Db;

// Applies every migration the database has not seen yet, each in its own transaction, and
// records it in schema_migrations. Returns true when the database had no tables before (a new
// database, which the caller then fills with demo data). Throws on a database failure.
bool ApplyMigrations(Db& db);

// The highest migration number this build knows.
int LatestSchemaVersion();

}  // namespace kx::server
