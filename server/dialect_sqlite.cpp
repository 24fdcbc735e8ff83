// SQLite's dialect: dates are yyyy-mm-dd text, the clock is read through date() and
// strftime(), and the file has one writer at a time.
#include "server/dialect.h"

namespace kx::server {
namespace {

class Sqlite final : public Dialect {
 public:
  const char* TodayQuery() const override { return "SELECT date('now', 'localtime')"; }
  const char* NowQuery() const override {
    return "SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')";
  }
  const char* DayAgo() const override { return "datetime('now', '-1 day')"; }
  std::string CompactDate(const std::string& column) const override {
    return "replace(" + column + ", '-', '')";
  }

  const char* Begin(bool write) const override { return write ? "BEGIN IMMEDIATE" : "BEGIN"; }
  const char* WriteLock(bool) const override { return nullptr; }
  const char* LockContract() const override {
    return "SELECT 1 FROM repo_contracts WHERE l_bh = ?";
  }
  bool WritesSideBySide() const override { return false; }

 protected:
  DdlTypes Types() const override { return {"INTEGER PRIMARY KEY AUTOINCREMENT", "TEXT", "TEXT"}; }
};

}  // namespace

const Dialect& detail::SqliteDialect() {
  static const Sqlite dialect;
  return dialect;
}

}  // namespace kx::server
