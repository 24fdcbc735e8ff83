// libkxCommon.so: the host's dictionaries, the database clock and the workbook reader as
// plain C exports. It reaches the server through the connection installed in kxhostlib, so
// the host, this library and the plug-in share one session.
#include "host/kxcommon.h"

#include <exception>

#include "data/paramdoc.h"
#include "host/business.h"
#include "host/kxcommon/isolated_reader.h"
#include "host/kxutils.h"
#include "host/xml.h"

namespace {

using kx::data::FieldDef;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

bool FillRows(const kx::host::workbook::Rows& cells, int columns, bool first_row_names,
              RecordSet& out) {
  out = RecordSet();
  std::size_t first = 0;
  for (int c = 0; c < columns; ++c) {
    std::string name = "F" + std::to_string(c + 1);
    if (first_row_names && !cells.empty() && cells[0][static_cast<std::size_t>(c)] &&
        !cells[0][static_cast<std::size_t>(c)]->empty())
      name = *cells[0][static_cast<std::size_t>(c)];
    FieldDef field{.name = name, .type = FieldType::Text};
    if (!out.AddField(field)) {  // a blank or repeated heading keeps the column's own name
      field.name = "F" + std::to_string(c + 1);
      if (!out.AddField(field)) return false;
    }
  }
  if (first_row_names && !cells.empty()) first = 1;
  for (std::size_t r = first; r < cells.size(); ++r) {
    std::vector<Variant> values;
    values.reserve(static_cast<std::size_t>(columns));
    for (const auto& cell : cells[r]) values.push_back(cell ? Variant(*cell) : Variant());
    if (!out.AddRow(std::move(values))) return false;
  }
  return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int KxCommonAbiVersion() {
  return kx::host::kCommonAbiVersion;
}

__attribute__((visibility("default"))) int FillDictionaryToItems(const char* dictionary,
                                                                 tk::TStrings* codes,
                                                                 tk::TStrings* labels) {
  if (!dictionary || !codes || !labels) return 0;
  try {
    kx::data::ParamDoc doc("Param");
    doc.Set("Name", dictionary);
    std::string result, error;
    // A C string holds no NUL, so the document always writes.
    if (kx::host::BussinessMethod("Host_Dictionary", doc.ToXml().xml, result, error) < 0) {
      if (!error.empty()) kx::host::kxMsgBox(error, "获取字典数据", 0x10);
      return 0;
    }
    std::shared_ptr<RecordSet> rows;
    if (!kx::host::XmlToRecordSet(result, rows)) return 0;
    const int code = rows->FieldIndex("vc_code"), name = rows->FieldIndex("vc_name");
    if (code < 0 || name < 0) return 0;
    tk::TStrings new_codes, new_labels;
    for (int r = 0; r < rows->RowCount(); ++r) {
      new_codes.Add(rows->Value(r, code).AsText());
      new_labels.Add(rows->Value(r, name).AsText());
    }
    codes->Assign(new_codes);
    labels->Assign(new_labels);
    return rows->RowCount();
  } catch (const std::exception&) {
    return 0;
  }
}

__attribute__((visibility("default"))) int GetDatabaseDate(double* value) {
  if (!value) return -1;
  try {
    std::string result, error;
    const int status = kx::host::BussinessMethod("Host_DatabaseDate", "", result, error);
    if (status < 0) return status;
    std::shared_ptr<RecordSet> rows;
    if (!kx::host::XmlToRecordSet(result, rows) || rows->RowCount() == 0) return -1;
    const auto now = rows->Value(0, "d_now").ToDate();
    if (!now) return -1;
    *value = now->value;
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

__attribute__((visibility("default"))) int ReadExcelFile(const char* query, const char* file_name,
                                                         int first_row_names, RecordSet* rows) {
  if (!rows) return 0;
  try {
    *rows = RecordSet();
    if (!query || !file_name || !*file_name) return 0;
    std::string why;
    if (!kx::host::workbook::ParseQuery(query, &why)) return 0;
    kx::host::workbook::Rows cells;
    int columns = 0;
    if (!kx::host::workbook::ReadInSeparateProcess(query, file_name, cells, columns, &why))
      return 0;
    if (!FillRows(cells, columns, first_row_names != 0, *rows)) {
      *rows = RecordSet();
      return 0;
    }
    return 1;
  } catch (const std::exception&) {
    *rows = RecordSet();
    return 0;
  }
}

}  // extern "C"
