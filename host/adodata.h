#pragma once
// TpsADOData: a cursor over a record set, as the plug-in uses it to read the fields of a
// loaded record and to find a row by its key. It shares the record set it is given (no
// copy); a read-only record set refuses SetFieldValue.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/recordset.h"
#include "data/status.h"
#include "data/variant.h"

namespace kx::host {

enum TLocateOption : unsigned {
  loCaseInsensitive = 1,  // texts compare without regard to ASCII letter case
  loPartialKey = 2,       // a text matches when it starts with the value looked for
};
using TLocateOptions = unsigned;

class TpsADOData {
 public:
  TpsADOData() = default;
  explicit TpsADOData(std::shared_ptr<kx::data::RecordSet> recordset);

  // Takes the record set and goes to its first row; the index fields are kept.
  void SetRecordset(std::shared_ptr<kx::data::RecordSet> recordset);
  const std::shared_ptr<kx::data::RecordSet>& Recordset() const { return recordset_; }

  // The key fields for Locate, separated by "," or ";" ("L_BH,L_LSBH"). False (and the
  // old index kept) when a name is empty; names missing from the record set make Locate
  // find nothing.
  bool SetIndexFields(std::string_view fields);
  const std::vector<std::string>& IndexFields() const { return index_fields_; }

  // Goes to the first row whose index fields equal the value (for several index fields, an
  // array with one element per field). True when found; otherwise the row stays.
  bool Locate(const kx::data::Variant& value, TLocateOptions options = 0);

  bool Active() const { return recordset_ != nullptr; }
  int RecordCount() const { return recordset_ ? recordset_->RowCount() : 0; }
  // The current row, -1 when there is none.
  int RecNo() const { return row_; }
  bool Eof() const { return row_ < 0 || row_ >= RecordCount(); }
  void First() { row_ = RecordCount() > 0 ? 0 : -1; }
  void Next() {
    if (row_ >= 0 && row_ < RecordCount()) ++row_;
  }
  bool MoveTo(int row);

  bool HasField(std::string_view field) const;
  // The value in the current row; null when there is no row or no such field.
  kx::data::Variant GetFieldValue(std::string_view field) const;
  kx::data::Status SetFieldValue(std::string_view field, const kx::data::Variant& value);

 private:
  std::shared_ptr<kx::data::RecordSet> recordset_;
  std::vector<std::string> index_fields_;
  int row_ = -1;
};

}  // namespace kx::host
