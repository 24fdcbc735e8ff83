/*
 * Turns request text into checked values, tests the session user's account-set rights, and writes
 * database or computed rows out as rowset XML. Params keeps only the first refusal and its readers
 * still return a value after one, so a handler reads all its fields and then tests ok() before
 * using them. Both rowset paths build their field definitions with FieldsOf and pass every cell
 * through WriteCell, so a column kind comes out the same from a query as from computed rows. Bad
 * input comes back as refusal text, while unreadable stored data or a rejected row throws.
 */
#include "server/handler_util.h"

#include <stdexcept>

#include "data/paramdoc.h"
#include "data/rowset.h"
#include "data/utf8.h"
#include "server/repo_rules.h"

namespace kx::server {

namespace {

// True for "" as well, because find_first_not_of finds nothing in an empty string. Only these four
// ASCII characters count as blank.
bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

ColumnKind ReadKind(OutKind kind) {
  switch (kind) {
    case OutKind::kText:
      return ColumnKind::kText;
    case OutKind::kDate:
      return ColumnKind::kDate;
    // Amounts, rates and quantities are read as their stored scaled integers; the decimal point is
    // placed only when WriteCell writes them.
    default:
      return ColumnKind::kInt;
  }
}

int ScaleOf(OutKind kind) {
  switch (kind) {
    case OutKind::kAmount:
      return kAmountScale;
    case OutKind::kRate:
      return kRateScale;
    case OutKind::kQuantity:
      return kQuantityScale;
    default:
      return 0;
  }
}

std::vector<kx::data::FieldDef> FieldsOf(const std::vector<OutColumn>& columns) {
  std::vector<kx::data::FieldDef> fields;
  fields.reserve(columns.size());
  for (const OutColumn& c : columns) {
    kx::data::FieldDef f;
    f.name = c.name;
    switch (c.kind) {
      case OutKind::kInt:
        f.type = kx::data::FieldType::Integer;
        break;
      case OutKind::kText:
        f.type = kx::data::FieldType::Text;
        break;
      case OutKind::kDate:
        f.type = kx::data::FieldType::Date;
        break;
      default:
        f.type = kx::data::FieldType::Decimal;
        f.precision = 18;
        // The declared scale and the one WriteCell passes to ScaledCell both come from ScaleOf, so
        // the field definition and its cells agree.
        f.scale = ScaleOf(c.kind);
        break;
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

// A stored date as it is kept, yyyy-mm-dd, read without building a DateTime; whether it is a
// calendar day is the writer's check.
bool StoredDay(const std::string& text, kx::data::Ymd& day) {
  // The length test must come first: it keeps every fixed index below inside the text.
  // "2025-03-10" gives parts 2025, 3 and 10.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 5, 8}, ends[3] = {4, 7, 10};
  for (int k = 0; k < 3; ++k) {
    for (int j = starts[k]; j < ends[k]; ++j) {
      if (text[j] < '0' || text[j] > '9') return false;
      parts[k] = parts[k] * 10 + (text[j] - '0');
    }
  }
  day = {parts[0], parts[1], parts[2]};
  return true;
}

// One value of a row straight into the answer, without a Variant: lists write millions.
void WriteCell(kx::data::RowsetWriter& writer, std::size_t i, const SqlValue& value, OutKind kind) {
  // A null writes no cell at all, so it stays distinct from 0 and from empty text.
  if (value.IsNull()) return;
  kx::data::Status status;
  if (value.IsInt()) {
    const long long n = value.Int();
    if (kind == OutKind::kInt) {
      status = writer.IntCell(i, n);
    } else if (kind == OutKind::kText) {
      status = writer.TextCell(i, std::to_string(n));
    } else {
      // The integer already carries its decimals: at a scale of 2, 12345 stands for 123.45.
      // Multiplying it beforehand would scale it twice.
      status = writer.ScaledCell(i, n, ScaleOf(kind));
    }
  } else if (kind == OutKind::kDate) {
    // Dates are stored as yyyy-mm-dd; the database clock answers with a time as well.
    const std::string& text = value.Text();
    // Text of any other shape, such as "2025-03-10 08:30:00", falls through to the slower parser
    // below. Text of this shape that the writer rejects throws at once and is not tried again.
    if (kx::data::Ymd day; StoredDay(text, day)) {
      status = writer.DayCell(i, day);
      if (!status) throw std::runtime_error("unreadable date in the database: " + text);
      return;
    }
    auto d = kx::data::DateTime::ParseIsoDateTime(text);
    if (!d) throw std::runtime_error("unreadable date in the database: " + text);
    status = writer.DateCell(i, *d);
  } else {
    status = writer.TextCell(i, value.Text());
  }
  if (!status) throw std::runtime_error("answer row refused: " + status.error);
}

// `value(i)` gives the row's value of column i.
template <typename ValueOf>
void WriteRowOrThrow(kx::data::RowsetWriter& writer, const std::vector<OutColumn>& columns,
                     const ValueOf& value) {
  writer.BeginRow();
  for (std::size_t i = 0; i < columns.size(); ++i) WriteCell(writer, i, value(i), columns[i].kind);
  kx::data::Status status = writer.EndRow();
  if (!status) throw std::runtime_error("answer row refused: " + status.error);
}

}  // namespace

Answer Fail(std::string text) {
  return Answer{-1, {}, std::move(text)};
}

std::string Echo(std::string_view value) {
  constexpr std::size_t kShown = 64;
  if (value.size() <= kShown) return std::string(value);
  // The limit counts bytes, not characters, and the ellipsis is added on top of it.
  return std::string(kx::data::Utf8Prefix(value, kShown)) + "…";
}

Answer Ok(std::string rowset, int status) {
  return Answer{status, std::move(rowset), {}};
}

// Keeps a reference to the document, which must outlive this object.
Params::Params(const kx::data::ParamDoc& doc) : doc_(doc) {}

bool Params::Has(const char* name) const {
  return doc_.Has(name);
}

std::string Params::Text(const char* name) const {
  return doc_.Get(name);
}

void Params::Refuse(std::string text) {
  // The first refusal wins, so one reader can call another and refuse again without hiding the
  // earlier, more exact text.
  if (error_.empty()) error_ = std::move(text);
}

std::string Params::Text(const char* name, const char* label, std::size_t width) {
  std::string value = doc_.Get(name);
  // Counts characters, not bytes. An overlong value is still returned whole, so ok() is what stops
  // it from being stored.
  if (kx::data::Utf8Length(value) > width) {
    Refuse(std::string("『") + label + "』不能超过" + std::to_string(width) + "个字符");
  }
  return value;
}

std::string Params::Required(const char* name, const char* label, std::size_t width) {
  std::string value = Text(name, label, width);
  if (IsBlank(value)) Refuse(std::string("请输入『") + label + "』");
  return value;
}

long long Params::Int(const char* name, const char* label) {
  const auto value = OptionalInt(name, label);
  // OptionalInt gives nullopt for both missing and malformed text. For "abc" it has already
  // recorded its own refusal, so the text about a missing value is only for a blank field. The 0
  // returned then is a filler, not an input.
  if (!value && ok()) Refuse(std::string("缺少『") + label + "』");
  return value.value_or(0);
}

std::optional<long long> Params::OptionalInt(const char* name, const char* label) {
  const std::string text = doc_.Get(name);
  if (IsBlank(text)) return std::nullopt;
  long long value = 0;
  if (!ParseInt(text, value)) {
    Refuse(std::string("『") + label + "』不是有效的整数：" + Echo(text));
    return std::nullopt;
  }
  return value;
}

std::string Params::Date(const char* name, const char* label) {
  const auto value = OptionalDate(name, label);
  if (!value && ok()) Refuse(std::string("请输入『") + label + "』");
  return value.value_or("");
}

std::optional<std::string> Params::OptionalDate(const char* name, const char* label) {
  const std::string text = doc_.Get(name);
  if (IsBlank(text)) return std::nullopt;
  // A malformed date returns nullopt just as a blank one does; only ok() tells the two apart.
  auto value = ParseDate(text);
  if (!value) Refuse(std::string("『") + label + "』不是有效的日期：" + Echo(text));
  return value;
}

long long Params::Amount(const char* name, const char* label, int scale, bool allow_negative) {
  const std::string text = doc_.Get(name);
  if (IsBlank(text)) return 0;
  long long value = 0;
  // At a scale of 2, "12.34" becomes 1234. Refused input returns 0, the same as a blank field, so
  // the result means nothing until ok() has been checked.
  if (!ParseScaled(text, scale, value)) {
    Refuse(std::string("『") + label + "』不是有效的金额：" + Echo(text));
    return 0;
  }
  if (value < 0 && !allow_negative) {
    Refuse(std::string("『") + label + "』不能为负数");
    return 0;
  }
  return value;
}

bool ParseAccountSets(const std::string& text, std::vector<long long>& out) {
  out.clear();
  std::size_t start = 0;
  // The test is <= so that the empty part after a trailing comma is still parsed: "1001," sets
  // start to 5, equal to the size, and goes round once more. With < the comma would pass
  // unnoticed. On failure, out may already hold the earlier numbers.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long long value = 0;
    if (!ParseInt(part, value)) return false;
    out.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !out.empty();
}

void AppendVisibleAccountSets(Context& ctx, const std::vector<long long>& sets, std::string& where,
                              SqlParams& params) {
  std::string marks;
  for (long long ztbh : sets) {
    // Only a negative grant hides a set; 0 means it may be seen but not changed.
    if (ctx.Rights().Grant(ztbh) < 0) continue;
    // Marks and parameters grow together. Sets 1001, 1002 and 1003 with 1002 hidden give "?, ?"
    // bound to 1001 and 1003. The values go to the end of params, so every placeholder already in
    // the statement must have its value there, and later ones must be bound afterwards.
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(ztbh);
  }
  where += marks.empty() ? " AND 1 = 0" : " AND c.l_ztbh IN (" + marks + ")";
}

std::string CheckCanSee(Context& ctx, long long ztbh) {
  if (ctx.Rights().Grant(ztbh) < 0) {
    return "您没有账套" + std::to_string(ztbh) + "的操作权限";
  }
  return {};
}

std::string CheckGrant(Context& ctx, long long ztbh, long long bit) {
  const long long grant = ctx.Rights().Grant(ztbh);
  // Must come before the bit test: -1 has every bit set, so a user with no rights row would
  // otherwise pass for any bit.
  if (grant < 0) return "您没有账套" + std::to_string(ztbh) + "的操作权限";
  if ((grant & bit) == 0) {
    return "您没有账套" + std::to_string(ztbh) +
           (bit == kGrantDelete ? "的删除权限" : "的新增和修改权限");
  }
  return {};
}

std::string QueryRowset(Db& db, const std::string& sql, const SqlParams& params,
                        const std::vector<OutColumn>& columns) {
  std::string out;
  kx::data::RowsetWriter writer(out, FieldsOf(columns));
  std::vector<ColumnKind> kinds;
  for (const OutColumn& c : columns) kinds.push_back(ReadKind(c.kind));
  // Column i of the SELECT, kinds[i] and columns[i] are matched by position alone, so reordering
  // the SELECT list means reordering columns too.
  db.ForEach(sql, params, kinds, [&](const DbRow& row) {
    WriteRowOrThrow(writer, columns,
                    [&](std::size_t i) -> const SqlValue& { return row.Value(i); });
  });
  writer.Finish();
  return out;
}

std::string ValuesRowset(const std::vector<OutColumn>& columns,
                         const std::vector<std::vector<SqlValue>>& rows) {
  ValuesRowsetWriter writer(columns);
  for (const auto& row : rows) writer.Add(row);
  return writer.Finish();
}

// writer_ writes into out_, which is declared before it and so is already constructed when writer_
// takes it.
ValuesRowsetWriter::ValuesRowsetWriter(const std::vector<OutColumn>& columns)
    : columns_(columns), writer_(out_, FieldsOf(columns)) {}

void ValuesRowsetWriter::Add(const std::vector<SqlValue>& row) {
  // Checked before writing because row[i] below has no bounds check, and a short row would be read
  // past its end.
  if (row.size() != columns_.size()) throw std::logic_error("answer row of the wrong width");
  WriteRowOrThrow(writer_, columns_, [&](std::size_t i) -> const SqlValue& { return row[i]; });
}

std::string ValuesRowsetWriter::Finish() {
  writer_.Finish();
  // Moves the buffer out, so Finish can be called only once per writer.
  return std::move(out_);
}

}  // namespace kx::server
