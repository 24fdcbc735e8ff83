// Stored values as the screens show them, for texts the server side makes for people: a
// record's history (kxserverd-users history, and a history screen built on the same rules) and
// the day-end accrual's totals. Amounts are scaled integers (values.h) turned into text digit by
// digit, so no value passes through a binary floating point.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/audit.h"
#include "server/db.h"

namespace kx::server {

// Money in hundredths with thousands separators and two decimals ("#,##0.00"):
// 123456780 gives "1,234,567.80", -5 gives "-0.05".
std::string FormatAmount(long long hundredths);
// A rate in millionths of a percent, in percent with two to six decimals (",##0.00####"):
// 2500000 gives "2.50", 2123456 gives "2.123456".
std::string FormatRate(long long millionths);
// A pledged quantity in hundredths, whole with separators (",0"); a fraction, which the
// screens cannot enter, keeps its digits so that nothing stored is hidden: "1,000", "1,000.5".
std::string FormatQuantity(long long hundredths);
// A whole number with thousands separators: 365, "1,234".
std::string FormatWhole(long long value);

// How one stored column of an audited table is shown.
enum class FieldKind {
  kText,        // as stored
  kWhole,       // a count such as the days per year
  kKey,         // a record's number, without separators
  kAmount,      // hundredths
  kRate,        // millionths of a percent
  kQuantity,    // hundredths of a unit
  kDate,        // yyyy-mm-dd
  kCode,        // a code shown by its label
  kAccountSet,  // "1001_稳健增利债券基金", as the account-set lists show it
  kUser,        // the user's name
  kSecurity,    // "019547 16国债19"
};

struct FieldFormat {
  const char* column;
  const char* caption;  // the screens' caption, without the required-field mark
  FieldKind kind;
  const char* codes = "";   // kCode: "1,2"
  const char* labels = "";  // kCode: "上海,深圳"
};

// The columns of an audited table in the order the screens show them; empty for a table that
// is not audited. Columns missing here (the modification time) are shown by their names.
const std::vector<FieldFormat>& HistoryFields(std::string_view table);

// The names behind codes kept in other tables (account sets, users, securities), read once
// each from the database. Without a database the codes are shown as stored.
class HistoryNames {
 public:
  explicit HistoryNames(Db* db) : db_(db) {}
  std::string AccountSet(const std::string& code);
  std::string User(const std::string& login);
  std::string Security(const std::string& code);

 private:
  // The name `sql` reads for `code` ("" when there is none), asked once per code.
  std::string Cached(std::map<std::string, std::string>& cache, const std::string& code,
                     const char* sql, bool numeric_key);
  Db* db_;
  std::map<std::string, std::string> sets_, users_, securities_;
};

// A stored value (as the audit trail's JSON gives it) shown the way `field` is shown; an empty
// text for a null.
std::string ShowStoredValue(const FieldFormat& field, const std::string& stored,
                            HistoryNames& names);

// One field of a change: its caption and the value before and after as shown ("" for none).
struct ShownField {
  std::string caption, before, after;
};

// One entry of a record's history as a person reads it.
struct ShownChange {
  std::string time, user, method;
  std::string action;  // "新增", "修改" or "删除"
  // A new or deleted record: every field with a value; a change: only the fields that changed.
  std::vector<ShownField> fields;
  bool ok = true;  // false when a stored row could not be read; `fields` is then empty
};

// The business method that made a change, in words ("新建合同", "导入结息"); a change made
// outside the server's calls has no method and reads "直接修改数据库"; a method this table does
// not know keeps its name.
std::string MethodWords(const std::string& method);

ShownChange ShowAuditEntry(const std::string& table, const AuditEntry& entry, HistoryNames& names);

}  // namespace kx::server
