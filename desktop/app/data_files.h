#pragma once
// The host's files on disk. The books are for the user who keeps them alone: the folders the
// host makes for its database are 0700, and the database file and its -wal, -shm and -journal
// files 0600. SQLite gives the side files it makes the mode of the database file, so making
// that file private first keeps them private too.
#include <optional>
#include <string>

#include "desktop/app/host_options.h"

namespace kx::desktop {

// Makes the missing folders of an SQLite database path (0700 each), creates the database file
// when missing (0600), and takes group and other access away from the database and its side
// files when they are this user's. ":memory:" needs nothing. False with the reason in `error`.
bool PreparePrivateDatabase(const std::string& path, std::string& error);

// The database the screenshots run on, so that they never change the user's data: a private
// copy (0600) of the SQLite database in the temporary folder, or a fresh name there when there
// is no database yet or it is a PostgreSQL one. Nothing, with the reason in `error`, when the
// database cannot be examined or copied.
std::optional<std::string> ScratchDatabase(const HostOptions& options, std::string& error);

}  // namespace kx::desktop
