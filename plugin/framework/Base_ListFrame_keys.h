#pragma once
// Reading row keys of a list frame's data set without moving it, and the canonical text of a
// key that lets selections and searches over many rows use hashing.
#include <string>
#include <vector>

#include "data/variant.h"
#include "toolkit/db.h"

namespace kx::plugin::detail {

// Resolves the key fields once and reads the key of any visible row. Keys come from the
// record set behind the data set when `fromRecordset` is set (exact decimals, columns
// without a field), otherwise from the fields. A single key field gives its value, several an
// array in field order. Not valid (every key null) without an open data set or key fields.
class KeyReader {
 public:
  KeyReader(tk::TDataSet* dataSet, const std::vector<std::string>& keyFields, bool fromRecordset);
  bool Valid() const { return valid_; }
  kx::data::Variant At(int position) const;

 private:
  tk::TDataSet* data_set_ = nullptr;
  const kx::data::RecordSet* recordset_ = nullptr;
  std::vector<tk::TField*> fields_;
  std::vector<int> columns_;  // record-set columns when reading from the record set
  bool valid_ = false;
};

// The same text for keys that are the same row key: numbers by value whatever their kind,
// texts exactly or, with ignoreCase, with ASCII letters folded.
std::string CanonicalKey(const kx::data::Variant& key, bool ignoreCase);

}  // namespace kx::plugin::detail
