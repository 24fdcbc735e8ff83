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

// The field names: F1, F2, ... in column order, or with `headings` the heading texts, where
// a blank or already taken heading keeps its column's own name, or when even that is taken
// (a heading "F2" in A with a blank B) the first free "F<n>_<k>".
std::vector<std::string> FieldNames(unsigned columns,
                                    const std::vector<const std::string*>& headings) {
  std::vector<std::string> names;
  RecordSet taken;
  auto take = [&](const std::string& name) {
    return !name.empty() && taken.AddField({.name = name}).ok;
  };
  for (unsigned c = 0; c < columns; ++c) {
    const std::string own = "F" + std::to_string(c + 1);
    std::string name = c < headings.size() && headings[c] ? *headings[c] : own;
    if (!take(name)) {
      name = own;
      for (int k = 2; !take(name); ++k) name = own + "_" + std::to_string(k);
    }
    names.push_back(std::move(name));
  }
  return names;
}

bool FillRows(const kx::host::workbook::Cells& cells, bool first_row_names, RecordSet& out) {
  out = RecordSet();
  std::vector<const std::string*> headings;
  std::size_t next = 0;  // the first cell not yet used
  if (first_row_names) {
    headings.assign(cells.columns, nullptr);
    for (; next < cells.cells.size() && cells.cells[next].row == 0; ++next)
      headings[cells.cells[next].column] = &cells.cells[next].text;
  }
  for (std::string& name : FieldNames(cells.columns, headings))
    if (!out.AddField({.name = std::move(name), .type = FieldType::Text})) return false;
  for (unsigned r = first_row_names ? 1 : 0; r < cells.rows; ++r) {
    const int row = out.AddRow();
    if (row < 0) return false;
    for (; next < cells.cells.size() && cells.cells[next].row == r; ++next) {
      const auto& cell = cells.cells[next];
      if (!out.SetValue(row, static_cast<int>(cell.column), Variant(cell.text))) return false;
    }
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
                                                         int first_row_names, RecordSet* rows,
                                                         std::string* why) {
  std::string reason;
  auto fail = [&](std::string text) {
    if (rows) *rows = RecordSet();
    if (why) *why = std::move(text);
    return 0;
  };
  if (!rows) return fail("没有存放结果的记录集");
  try {
    *rows = RecordSet();
    if (!query) return fail("没有查询");
    if (!file_name || !*file_name) return fail("没有文件名");
    if (!kx::host::workbook::ParseQuery(query, &reason)) return fail(reason);
    kx::host::workbook::Cells cells;
    if (!kx::host::workbook::ReadInSeparateProcess(query, file_name, cells, &reason))
      return fail(reason);
    if (!FillRows(cells, first_row_names != 0, *rows))
      return fail("无法把工作簿的单元格放入记录集");
    if (why) why->clear();
    return 1;
  } catch (const std::exception&) {
    return fail("内存不足，无法读取工作簿");
  }
}

}  // extern "C"
