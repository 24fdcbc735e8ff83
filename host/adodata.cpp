/*
 * Keeps a current row over a shared record set and serves reads, writes and key searches through
 * it. SetIndexFields stores the key names as text; Locate turns them into columns of the record
 * set in force at each call, scans the rows and, on a hit, moves the row that GetFieldValue and
 * SetFieldValue work on. Key names therefore outlive a change of record set, while the row does
 * not.
 */
#include "host/adodata.h"

namespace kx::host {
namespace {

// The prefix test needs text on both sides; other pairs fall through to full equality even with
// loPartialKey. With both options set, stored "ABC12" matches wanted "abc".
bool Matches(const kx::data::Variant& stored, const kx::data::Variant& wanted,
             TLocateOptions options) {
  const bool fold = (options & loCaseInsensitive) != 0;
  if ((options & loPartialKey) && stored.IsText() && wanted.IsText()) {
    const std::string& s = *stored.TextPtr();
    const std::string& w = *wanted.TextPtr();
    if (s.size() < w.size()) return false;
    return fold ? kx::data::EqualsIgnoreCase(std::string_view(s).substr(0, w.size()), w)
                : s.compare(0, w.size(), w) == 0;
  }
  return kx::data::Equals(stored, wanted, {.caseInsensitive = fold});
}

}  // namespace

TpsADOData::TpsADOData(std::shared_ptr<kx::data::RecordSet> recordset) {
  SetRecordset(std::move(recordset));
}

void TpsADOData::SetRecordset(std::shared_ptr<kx::data::RecordSet> recordset) {
  recordset_ = std::move(recordset);
  // First reads the row count through recordset_, so it must follow the assignment.
  First();
}

bool TpsADOData::SetIndexFields(std::string_view fields) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // The <= gives a trailing separator one more pass: for "A," start becomes 2, the size, the name
  // is empty and the text is refused.
  while (start <= fields.size()) {
    const auto end = fields.find_first_of(",;", start);
    std::string_view name = fields.substr(start, end == std::string_view::npos ? end : end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return false;
    names.emplace_back(name);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  index_fields_ = std::move(names);
  return true;
}

bool TpsADOData::Locate(const kx::data::Variant& value, TLocateOptions options) {
  if (!recordset_ || index_fields_.empty()) return false;
  std::vector<int> columns;
  for (const std::string& name : index_fields_) {
    const int col = recordset_->FieldIndex(name);
    if (col < 0) return false;
    columns.push_back(col);
  }
  const bool several = columns.size() > 1;
  if (several && (!value.IsArray() || value.Size() != columns.size())) return false;
  // One key field also takes a one-element array, as a key list of one name gives.
  const kx::data::Variant& single =
      !several && value.IsArray() && value.Size() == 1 ? value[0] : value;
  // Starts at the top, not at the current row, so with duplicate keys a repeated call finds the
  // same first row.
  for (int row = 0; row < recordset_->RowCount(); ++row) {
    bool all = true;
    for (std::size_t k = 0; k < columns.size() && all; ++k)
      all = Matches(recordset_->Value(row, columns[k]), several ? value[k] : single, options);
    if (all) {
      row_ = row;
      return true;
    }
  }
  return false;
}

bool TpsADOData::MoveTo(int row) {
  if (row < 0 || row >= RecordCount()) return false;
  row_ = row;
  return true;
}

bool TpsADOData::HasField(std::string_view field) const {
  return recordset_ && recordset_->FieldIndex(field) >= 0;
}

kx::data::Variant TpsADOData::GetFieldValue(std::string_view field) const {
  // Eof also holds once Next has stepped past the last row, where row_ equals RecordCount().
  if (!recordset_ || Eof()) return {};
  return recordset_->Value(row_, field);
}

kx::data::Status TpsADOData::SetFieldValue(std::string_view field, const kx::data::Variant& value) {
  if (!recordset_) return kx::data::Status::Error("no record set");
  if (Eof()) return kx::data::Status::Error("no current row");
  if (recordset_->FieldIndex(field) < 0)
    return kx::data::Status::Error("no field " + std::string(field));
  return recordset_->SetValue(row_, field, value);
}

}  // namespace kx::host
