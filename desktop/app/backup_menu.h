// The host's 数据库 menu: a backup of the books it works on (its own SQLite file, or the
// PostgreSQL schema it was started on) into a file, and a restore from one, which replaces the
// books whole or, for a damaged, foreign or newer file, not at all.
#pragma once

#include <functional>
#include <string>

class QMenuBar;

namespace kx::desktop {

// Adds the menu to `bar`. `restored` runs after a restore, so that what the windows show is
// read again.
void AddBackupMenu(QMenuBar& bar, const std::string& database, std::function<void()> restored);

// The books of `database` (a SQLite file) before this program brings them to its schema: the
// newest few copies are kept in a folder beside the file. False with `error` set when the copy
// cannot be made, and then the books must not be opened.
bool KeepCopyBeforeMigration(const std::string& database, std::string& error);

}  // namespace kx::desktop
