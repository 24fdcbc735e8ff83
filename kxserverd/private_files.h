// The files kxserverd writes hold every record of the team's books and the password hashes:
// they are kept from other users of the machine.
#pragma once

#include <string>

namespace kx::serverd {

// Creates a missing SQLite file with mode 0600 and takes group and other access away from an
// existing one and from its -wal, -shm and -journal files (SQLite gives those the database
// file's mode when it makes them). Files of another owner, links and special files are left
// alone. An error text, or empty.
std::string MakeDatabasePrivate(const std::string& path);

// What every program does before it opens the database a setting or a command line names: a
// SQLite file is made private (MakeDatabasePrivate) before SQLite could create it with the
// process's umask; a PostgreSQL connection string and ":memory:" need nothing. An error text,
// or empty.
std::string MakeDatabaseFilePrivate(const std::string& database);

// Takes from a file of this user every access beyond `allowed` (0640: the owner writes, the
// group reads). An error text, or empty; a missing file is fine.
std::string RestrictFile(int fd, const std::string& path, unsigned allowed);

}  // namespace kx::serverd
