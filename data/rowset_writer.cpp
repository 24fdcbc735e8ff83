/*
 * Writes a rowset as text while the rows arrive. The constructor puts the header and the schema
 * into target_, rows are appended behind them, and Finish adds the closing tags. A row comes whole
 * through WriteRow, which converts values, cell by cell between BeginRow and EndRow, which demands
 * the exact field type, or from a record set through WriteRows. A refused row is cut off again by
 * shrinking the text to where the row began. With a sink, the text leaves in chunks between rows;
 * with a caller's string it simply grows there.
 */
#include "data/rowset_writer.h"

#include <cstdint>
#include <string>
#include <unordered_map>

#include "data/recordset_access.h"
#include "data/rowset_uris.h"
#include "data/textnum.h"
#include "data/xmlescape.h"

namespace kx::data {

using rowset_detail::kUriDt;
using rowset_detail::kUriRs;
using rowset_detail::kUriSchema;
using rowset_detail::kUriZ;

std::string RowsetTypeName(const FieldDef& field) {
  switch (field.type) {
    case FieldType::Integer:
      // Ten digits or fewer, or an unstated precision of 0, give "int". The reader turns an "i8"
      // without a precision back into 19, so the wide type survives a round trip.
      return field.precision > 10 ? "i8" : "int";
    case FieldType::Float:
      return "float";
    case FieldType::Decimal:
      return "number";
    case FieldType::Text:
      return "string";
    case FieldType::Date:
      return "dateTime";
    case FieldType::Boolean:
      return "boolean";
  }
  return "string";
}

namespace {

// The name goes out unescaped and has to be a plain attribute name; the leading space parts it
// from what stands before.
void AppendNumberAttr(std::string& out, const char* name, int value) {
  out += ' ';
  out += name;
  out += "=\"";
  detail::AppendInt64(out, value);
  out += '"';
}

// Decimal::ToString without its temporary strings: a writer formats millions of these. Stored
// amounts are 64-bit and take the 64-bit arithmetic, which is many times faster than 128-bit.
template <typename Magnitude, typename Signed>
void AppendScaledAs(std::string& out, Signed value, int scale) {
  const bool negative = value < 0;
  // The magnitude without overflowing on the most negative value.
  Magnitude m =
      negative ? Magnitude(0) - static_cast<Magnitude>(value) : static_cast<Magnitude>(value);
  // Zeros at the end of the fraction are dropped: 12500 at scale 3 becomes 125 at scale 1, written
  // 12.5. Zero itself comes down to scale 0 and is written 0.
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  int written = 0;
  // Digits are laid down backwards from the end of the buffer. For -5 at scale 2 the loop writes
  // 5, then a padding 0, then the point as two places are done; the steps after it put 0 before
  // the point and then the sign, giving -0.05.
  do {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
    if (++written == scale) *--p = '.';
  } while (m != 0 || written < scale);
  if (*p == '.') *--p = '0';
  if (negative) *--p = '-';
  out.append(p, end);
}

void AppendScaled(std::string& out, std::int64_t m, int scale) {
  AppendScaledAs<std::uint64_t>(out, m, scale);
}

void AppendScaled128(std::string& out, Decimal::Mantissa m, int scale) {
  AppendScaledAs<unsigned __int128>(out, m, scale);
}

void AppendDecimal(std::string& out, const Decimal& d) {
  const Decimal::Mantissa m = d.mantissa();
  // Both paths give the same text; the narrower one is taken whenever the mantissa fits 64 bits.
  if (m >= INT64_MIN && m <= INT64_MAX) {
    AppendScaled(out, static_cast<std::int64_t>(m), d.scale());
  } else {
    AppendScaled128(out, m, d.scale());
  }
}

// yyyy-mm-ddThh:mm:ss, written in one piece.
void AppendDate(std::string& out, const Ymd& d, const Hms& t) {
  char text[19];
  // Writes two digits at a fixed position, which is why the year goes out in halves: 2024 as 20
  // and 24.
  auto two = [&](int at, int v) {
    text[at] = static_cast<char>('0' + v / 10 % 10);
    text[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, d.year / 100);
  two(2, d.year % 100);
  text[4] = '-';
  two(5, d.month);
  text[7] = '-';
  two(8, d.day);
  text[10] = 'T';
  two(11, t.hour);
  text[13] = ':';
  two(14, t.minute);
  text[16] = ':';
  two(17, t.second);
  out.append(text, sizeof text);
}

void AppendDate(std::string& out, DateTime dt) {
  AppendDate(out, dt.ToYmd(), dt.ToHms());
}

// The kind has to be matched before the value pointer is read. Numbers, dates and booleans contain
// no markup characters and go out directly, while text is escaped.
void AppendCellText(std::string& out, const Variant& v) {
  switch (v.Kind()) {
    case VariantKind::Int:
      detail::AppendInt64(out, *v.IntPtr());
      break;
    case VariantKind::Float:
      detail::AppendDouble(out, *v.FloatPtr());
      break;
    case VariantKind::Decimal:
      AppendDecimal(out, *v.DecimalPtr());
      break;
    case VariantKind::Text:
      AppendEscaped(out, *v.TextPtr());
      break;
    case VariantKind::Date:
      AppendDate(out, *v.DatePtr());
      break;
    case VariantKind::Bool:
      out += *v.BoolPtr() ? "True" : "False";
      break;
    default:
      AppendEscaped(out, v.AsText());
      break;
  }
}

constexpr std::size_t kChunk = 64 * 1024;

// A value ConvertForField would hand back unchanged: its kind is the field's type (a decimal
// at no more places than the field keeps).
bool IsOfFieldType(const Variant& v, const FieldDef& field) {
  switch (field.type) {
    case FieldType::Integer:
      return v.Kind() == VariantKind::Int;
    case FieldType::Float:
      return v.Kind() == VariantKind::Float;
    case FieldType::Decimal:
      // In a field of scale 2, a decimal of scale 1 passes and one of scale 3 goes to conversion.
      // A field scale of 0 or less sets no limit here.
      return v.Kind() == VariantKind::Decimal &&
             (field.scale <= 0 || v.DecimalPtr()->scale() <= field.scale);
    case FieldType::Text:
      return v.Kind() == VariantKind::Text;
    case FieldType::Date:
      return v.Kind() == VariantKind::Date;
    case FieldType::Boolean:
      return v.Kind() == VariantKind::Bool;
  }
  return false;
}

}  // namespace

RowsetWriter::RowsetWriter(Sink sink, std::vector<FieldDef> fields)
    : sink_(std::move(sink)), fields_(std::move(fields)) {
  // Sized once: a chunk and the row that passes its end.
  buffer_.reserve(2 * kChunk);
  // The header only lands in the buffer here; the sink is first called by a later flush.
  Begin();
}

// Straight into `out`: no chunk is copied from a buffer into it, and a small answer takes no
// chunk-sized buffer.
RowsetWriter::RowsetWriter(std::string& out, std::vector<FieldDef> fields)
    : fields_(std::move(fields)), target_(&out) {
  // Text already in the string stays in front of the document. The string has to outlive the
  // writer, whose destructor may still append the closing tags.
  Begin();
}

void RowsetWriter::Begin() {
  // Attribute names: the field name when it can be one, else c1, c2... with the real name
  // in rs:name, as the dialect does for names that are not XML names.
  auto usable = [](const std::string& name) {
    // Names beginning with "xml" in any case are reserved in XML, and CellReader passes over
    // unknown names that start with "xmlns", so such fields get an alias.
    return IsXmlName(name) && !EqualsIgnoreCase(std::string_view(name).substr(0, 3), "xml");
  };
  attrNames_.reserve(fields_.size());
  attrOpen_.reserve(fields_.size());
  // The names taken, needed only when an alias must be found: nearly every answer names its
  // fields with XML names, and builds no set for it.
  std::unordered_map<std::string, int> used;
  bool aliases = false;
  for (const FieldDef& f : fields_) aliases = aliases || !usable(f.name);
  if (aliases) {
    // All usable names are collected before the first alias is chosen, so that an alias cannot
    // clash with a field further on.
    for (const FieldDef& f : fields_) {
      if (usable(f.name)) used[f.name] = 1;
    }
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::string& name = fields_[i].name;
    if (usable(name)) {
      attrNames_.push_back(name);
      continue;
    }
    // With the fields "Order No" and "c1", the first would become c1, finds that taken and becomes
    // c1_. The alias is then marked as taken too.
    std::string alias = "c" + std::to_string(i + 1);
    while (used.count(alias)) alias += '_';
    used[alias] = 1;
    attrNames_.push_back(std::move(alias));
  }

  // Space, name, equals sign and opening quote are joined once here, so that a cell needs a single
  // append before its value.
  for (const std::string& name : attrNames_) attrOpen_.push_back(" " + name + "=\"");

  std::string& out = *target_;
  // The header and the schema of the fields, grown once.
  out.reserve(out.size() + 640 + 200 * fields_.size());
  // The prefixes are declared on the root alone, so each row can use z: without declaring it
  // again.
  out += "<xml xmlns:s=\"";
  out += kUriSchema;
  out += "\" xmlns:dt=\"";
  out += kUriDt;
  out += "\" xmlns:rs=\"";
  out += kUriRs;
  out += "\" xmlns:z=\"";
  out += kUriZ;
  out +=
      "\">\n<s:Schema id=\"RowsetSchema\">\n"
      "<s:ElementType name=\"row\" content=\"eltOnly\" rs:updatable=\"true\">\n";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldDef& f = fields_[i];
    out += "<s:AttributeType name=\"";
    AppendEscaped(out, attrNames_[i]);
    out += '"';
    // The real name is written only beside an alias; ReadField takes it as the field's name and
    // keeps the alias for matching attributes.
    if (attrNames_[i] != f.name) {
      out += " rs:name=\"";
      AppendEscaped(out, f.name);
      out += '"';
    }
    AppendNumberAttr(out, "rs:number", static_cast<int>(i + 1));
    if (f.nullable) out += " rs:nullable=\"true\"";
    out += " rs:writeunknown=\"true\">\n<s:datatype dt:type=\"";
    out += RowsetTypeName(f);
    out += '"';
    if (f.type == FieldType::Decimal) out += " rs:dbtype=\"numeric\"";
    // A length of 0 means that none is stated, and ReadField reads a missing one back as 0.
    if (f.type == FieldType::Text && f.maxLength > 0)
      AppendNumberAttr(out, "dt:maxLength", f.maxLength);
    if (f.type != FieldType::Date && f.type != FieldType::Boolean && f.type != FieldType::Text &&
        f.precision > 0) {
      AppendNumberAttr(out, "rs:precision", f.precision);
    }
    if (f.type == FieldType::Decimal) AppendNumberAttr(out, "rs:scale", f.scale);
    // A field that takes no nulls has to say so, because ReadField counts a field without either
    // property as nullable.
    if (!f.nullable) out += " rs:maybenull=\"false\"";
    out += "/>\n</s:AttributeType>\n";
  }
  // The data element stays open for the rows; Finish closes it.
  out += "<s:extends type=\"rs:rowbase\"/>\n</s:ElementType>\n</s:Schema>\n<rs:data>\n";
}

RowsetWriter::~RowsetWriter() {
  // A writer dropped without Finish still completes its document, so the sink may be called from
  // here.
  Finish();
}

void RowsetWriter::Flush() {
  // A caller's string is never flushed. For the buffer, clearing makes earlier positions in it
  // meaningless, so a flush comes only after a finished row or the closing tags.
  if (target_ != &buffer_ || buffer_.empty()) return;
  if (sink_) sink_(buffer_);
  buffer_.clear();
}

Status RowsetWriter::WriteRow(std::span<const Variant> values) {
  if (finished_) return Status::Error("the rowset is already finished");
  if (values.size() != fields_.size()) {
    return Status::Error("a row needs " + std::to_string(fields_.size()) + " values, not " +
                         std::to_string(values.size()));
  }
  // Written in place; a value that does not convert takes the row back out.
  const std::size_t start = target_->size();
  *target_ += "<z:row";
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Variant& value = values[i];
    // A null writes no attribute at all, which sets it apart from an empty text, written as an
    // attribute with nothing between its quotes.
    if (value.IsNull()) continue;
    *target_ += attrOpen_[i];
    // Values already of the field's type are written without the copy a conversion would make.
    if (IsOfFieldType(value, fields_[i])) {
      AppendCellText(*target_, value);
    } else if (std::optional<Variant> v = ConvertForField(value, fields_[i])) {
      AppendCellText(*target_, *v);
    } else {
      // The text is again as it was before the call and the row is not counted, so the caller can
      // go on with the next one.
      target_->resize(start);
      return Status::Error("field " + fields_[i].name + ": " + KindName(value.Kind()) + " '" +
                           value.AsText() + "' is not " + TypeWithArticle(fields_[i].type));
    }
    *target_ += '"';
  }
  *target_ += "/>\n";
  // The size is looked at only after the whole row, so a chunk may pass 64 KiB by part of a row
  // but does not end inside one.
  if (target_->size() >= kChunk) Flush();
  ++rows_;
  return Status::Ok();
}

void RowsetWriter::BeginRow() {
  in_row_ = true;
  // On a finished rowset the row starts out refused: its cells are turned away, nothing is
  // written, and EndRow gives the reason.
  row_refused_ = finished_;
  next_field_ = 0;
  row_start_ = target_->size();
  if (!finished_) *target_ += "<z:row";
}

Status RowsetWriter::OpenCell(std::size_t field, FieldType type) {
  if (!in_row_ || row_refused_) return Status::Error("no row is open");
  // Fields have to come in rising order, and one left out is a null. After field 2 the next has to
  // be 3 or higher, which also rules out writing an attribute twice, something CellReader refuses.
  if (field < next_field_ || field >= fields_.size() || fields_[field].type != type) {
    // One bad cell refuses the whole row: later cells fail as well, and EndRow takes the text back
    // out.
    row_refused_ = true;
    return Status::Error(field < fields_.size() ? "field " + fields_[field].name +
                                                      ": a cell out of order or of "
                                                      "another type"
                                                : "no field " + std::to_string(field));
  }
  next_field_ = field + 1;
  *target_ += attrOpen_[field];
  return Status::Ok();
}

Status RowsetWriter::IntCell(std::size_t field, std::int64_t value) {
  Status status = OpenCell(field, FieldType::Integer);
  if (!status) return status;
  // OpenCell has written up to the opening quote, so each cell method adds its value and the
  // closing quote.
  detail::AppendInt64(*target_, value);
  *target_ += '"';
  return status;
}

Status RowsetWriter::ScaledCell(std::size_t field, std::int64_t mantissa, int scale) {
  // Nothing is rounded here. In a field of scale 2, 1250 at scale 2 is written as 12.5, while
  // 12500 at scale 3 is refused although its last digit is zero.
  if (field < fields_.size() && fields_[field].scale > 0 &&
      (scale > fields_[field].scale || scale < 0)) {
    row_refused_ = true;
    return Status::Error("field " + fields_[field].name + " keeps " +
                         std::to_string(fields_[field].scale) + " places, not " +
                         std::to_string(scale));
  }
  Status status = OpenCell(field, FieldType::Decimal);
  if (!status) return status;
  AppendScaled(*target_, mantissa, scale);
  *target_ += '"';
  return status;
}

Status RowsetWriter::TextCell(std::size_t field, std::string_view text) {
  Status status = OpenCell(field, FieldType::Text);
  if (!status) return status;
  AppendEscaped(*target_, text);
  *target_ += '"';
  return status;
}

Status RowsetWriter::DateCell(std::size_t field, DateTime value) {
  Status status = OpenCell(field, FieldType::Date);
  if (!status) return status;
  AppendDate(*target_, value);
  *target_ += '"';
  return status;
}

Status RowsetWriter::DayCell(std::size_t field, const Ymd& day) {
  // The parts are plain numbers that AppendDate would print whatever they are, so a day such as
  // February 30 has to be stopped before it.
  if (!DateTime::IsValidYmd(day.year, day.month, day.day)) {
    row_refused_ = true;
    return Status::Error("not a calendar day: " + std::to_string(day.year) + "-" +
                         std::to_string(day.month) + "-" + std::to_string(day.day));
  }
  Status status = OpenCell(field, FieldType::Date);
  if (!status) return status;
  AppendDate(*target_, day, Hms{});
  *target_ += '"';
  return status;
}

Status RowsetWriter::EndRow() {
  if (!in_row_) return Status::Error("no row is open");
  // Cleared for a refused row too, so that BeginRow can start the next one.
  in_row_ = false;
  if (row_refused_) {
    target_->resize(row_start_);
    return Status::Error(finished_ ? "the rowset is already finished" : "the row was refused");
  }
  *target_ += "/>\n";
  if (target_->size() >= kChunk) Flush();
  ++rows_;
  return Status::Ok();
}

Status RowsetWriter::WriteRows(const RecordSet& rs) {
  if (finished_) return Status::Error("the rowset is already finished");
  const std::vector<FieldDef>& theirs = rs.Fields();
  // Number, order, type and name, ignoring case, have to agree, as cells are written by position.
  // Precision, scale and nullability are not compared.
  bool same = theirs.size() == fields_.size();
  for (std::size_t i = 0; same && i < theirs.size(); ++i) {
    same = theirs[i].type == fields_[i].type && EqualsIgnoreCase(theirs[i].name, fields_[i].name);
  }
  if (!same) return Status::Error("the record set's fields differ from the rowset's");
  for (int r = 0; r < rs.RowCount(); ++r) {
    // The record set already holds values of the field types: no conversion needed.
    *target_ += "<z:row";
    // Counts nulls as well, since it picks the attribute name that belongs to the cell's column.
    std::size_t i = 0;
    for (const Variant& v : rs.Row(r)) {
      if (!v.IsNull()) {
        *target_ += attrOpen_[i];
        AppendCellText(*target_, v);
        *target_ += '"';
      }
      ++i;
    }
    *target_ += "/>\n";
    if (target_->size() >= kChunk) Flush();
    ++rows_;
  }
  return Status::Ok();
}

void RowsetWriter::Finish() {
  if (finished_) return;
  // Set first, so a second call, or the destructor after an explicit Finish, adds no second set of
  // closing tags.
  finished_ = true;
  // A row begun and never ended is not part of the document.
  if (in_row_) target_->resize(row_start_);
  in_row_ = false;
  *target_ += "</rs:data>\n</xml>\n";
  // Sends whatever is left, however far below a full chunk.
  Flush();
}

std::string WriteRowset(const RecordSet& rs) {
  std::string out;
  {
    // The inner block ends the writer before the string is returned; its destructor is what adds
    // the closing tags. The fields are the record set's own, so the comparison in WriteRows holds.
    RowsetWriter writer(out, rs.Fields());
    writer.WriteRows(rs);
  }
  return out;
}

}  // namespace kx::data
