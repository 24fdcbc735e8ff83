// The reference data an administrator loads and exports: one table per kind, walked by the
// load and export methods (handlers_reference.cpp). Each column names its heading in the file,
// its column in the database, how a cell is read and whether it is part of the key; a kind
// also says which business records still use a row, so that a removal never takes one away.
#pragma once

#include <string>
#include <vector>

namespace kx::server {

enum class CellKind {
  kInt,        // a whole number
  kCode,       // a code: no blanks inside, at most kCodeWidth characters
  kUpperCode,  // a code stored in capitals (the names the screens ask parameters by)
  kText,       // a name: at most 200 characters
  kMarket,     // 上海 / 深圳 (or 1 / 2) -> l_sclb
  kChoice,     // one of `choices` ("stored=shown|...") -> the stored value
  kYesNo,      // 是 / 否 -> 1 / 0
};

struct RefColumn {
  const char* heading;
  const char* column;
  CellKind kind;
  bool key = false;
  bool required = true;
  const char* choices = nullptr;
  // A COUNT query on the cell's value (with the row's account set first when `with_set`)
  // that must find a row, and what to say when it does not.
  const char* refers = nullptr;
  const char* unknown = nullptr;
  bool with_set = false;
};

struct RefTable {
  const char* kind;   // the method's `kind`
  const char* sheet;  // the sheet's name in a workbook of all reference data
  const char* table;
  std::vector<RefColumn> columns;
  // A COUNT query on the key columns that finds the business records or other
  // reference rows still using a row; such a row is never removed.
  const char* in_use = nullptr;
  // A key column whose value the server assigns to a new row (MAX + 1).
  const char* generated = nullptr;
  const char* order_by = "";
  // The key columns (by position) bound to the `?`s of `in_use`, in order.
  std::vector<int> in_use_keys;
};

// Every kind, in the order a new database loads them.
const std::vector<RefTable>& ReferenceTables();
const RefTable* FindReferenceTable(const std::string& kind);

}  // namespace kx::server
