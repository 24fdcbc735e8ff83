// Helpers every handler uses: answers, parameter reading with readable errors, the session
// user's rights, and writing query results as the answer's rowset.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/rowset_writer.h"
#include "server/db.h"
#include "server/handler.h"
#include "server/values.h"

namespace kx::server {

// A failure with a text for the user (status -1); nothing the call did is kept.
Answer Fail(std::string text);
// Success with an optional rowset and status.
Answer Ok(std::string rowset = {}, int status = 0);
// A value the caller sent, as a refusal quotes it: at most 64 bytes, cut before a character,
// then "…", so a huge value does not come back as a huge error text.
std::string Echo(std::string_view value);

// Reads the parameter document's attributes (names are exact, letter case included). Every
// reader records the first problem it meets, naming the field by `label`; check ok() once after
// reading everything:
//
//   Params p(ctx.params);
//   long long bh = p.Int("ItemID", "合同序号");
//   std::string day = p.Date("d_date", "业务日期");
//   if (!p.ok()) return Fail(p.error());
class Params {
 public:
  explicit Params(const kx::data::ParamDoc& doc);

  bool Has(const char* name) const;
  // The attribute's text, "" when missing; for texts that are read, not stored.
  std::string Text(const char* name) const;
  // A text for a column of `width` characters: a longer one is refused ("『label』不能超过
  // width个字符"), so what is stored is what every screen shows whole.
  std::string Text(const char* name, const char* label, std::size_t width);
  // A text that must not be empty (blanks alone count as empty): "请输入『label』", and is
  // bounded by its column as above.
  std::string Required(const char* name, const char* label, std::size_t width);

  // A whole number that must be present.
  long long Int(const char* name, const char* label);
  // Missing or empty gives nullopt; anything else must be a whole number.
  std::optional<long long> OptionalInt(const char* name, const char* label);

  // A date that must be present (yyyy-mm-dd, yyyymmdd, yyyy/m/d, time part ignored).
  std::string Date(const char* name, const char* label);
  // Missing or empty gives nullopt; anything else must be a date.
  std::optional<std::string> OptionalDate(const char* name, const char* label);

  // An amount scaled to `scale` (values.h); missing or empty gives 0. Must not be negative
  // unless allow_negative.
  long long Amount(const char* name, const char* label, int scale = kAmountScale,
                   bool allow_negative = false);

  // Records a problem of the caller's own (kept only when no earlier one was recorded).
  void Refuse(std::string text);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const kx::data::ParamDoc& doc_;
  std::string error_;
};

// The width, in characters, of every text column a client writes: contract and trade numbers,
// subject codes, seats, brokers, shareholder codes and fund accounts.
inline constexpr std::size_t kCodeWidth = 50;

// Account-set numbers of a FundID-style text ("1001" or "1001,1002"); false when a part is not
// a whole number or nothing is given.
bool ParseAccountSets(const std::string& text, std::vector<long long>& out);

// Appends " AND c.l_ztbh IN (...)" with the account sets of `sets` the session user may see,
// as the account-set chooser shows them; " AND 1 = 0" when the user may see none of them.
void AppendVisibleAccountSets(Context& ctx, const std::vector<long long>& sets, std::string& where,
                              SqlParams& params);

// Rights of the session user. Each returns "" when allowed, otherwise the refusal text.
// See repo_rules.h for the bits; seeing an account set needs only a rights row.
std::string CheckCanSee(Context& ctx, long long ztbh);
std::string CheckGrant(Context& ctx, long long ztbh, long long bit);

// The answer columns of a query. Amount kinds read the stored scaled integer and write the
// exact decimal; kDate reads yyyy-mm-dd and writes a date.
enum class OutKind { kInt, kText, kDate, kAmount, kRate, kQuantity };
struct OutColumn {
  std::string name;
  OutKind kind;
};

// Runs the query (one selected column per OutColumn, same order) and streams every row into
// rowset XML with data/'s writer.
std::string QueryRowset(Db& db, const std::string& sql, const SqlParams& params,
                        const std::vector<OutColumn>& columns);
// Rowset XML of rows computed in the handler (values as SqlValue: null, integer, text; amount
// kinds take the scaled integer, dates yyyy-mm-dd text).
std::string ValuesRowset(const std::vector<OutColumn>& columns,
                         const std::vector<std::vector<SqlValue>>& rows);

// The same rowset written row by row as the handler computes it, so that a report over many
// contracts never holds all its rows at once. `columns` must outlive the writer.
class ValuesRowsetWriter {
 public:
  explicit ValuesRowsetWriter(const std::vector<OutColumn>& columns);
  ValuesRowsetWriter(const ValuesRowsetWriter&) = delete;
  ValuesRowsetWriter& operator=(const ValuesRowsetWriter&) = delete;
  // One value per column; a row of another width is a programming error.
  void Add(const std::vector<SqlValue>& row);
  // The whole document; nothing may be added after it.
  std::string Finish();

 private:
  const std::vector<OutColumn>& columns_;
  std::string out_;
  kx::data::RowsetWriter writer_;
};

}  // namespace kx::server
