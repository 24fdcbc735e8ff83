/*
 * Turns reference workbooks and CSV files into a server sheet and back, with the lower-cased
 * extension deciding the route. Reading hands .xls and .xlsx to a separate process and parses .csv
 * in this one; both routes end in rows numbered from 1. Writing builds an .xlsx in a temporary
 * file with libxlsxwriter, or assembles the whole CSV text in memory and passes it to
 * WriteFileReplacing.
 */
#include "host/reference/reference_files.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/csv.h"
#include "host/export_xlsx.h"
#include "host/kxcommon/isolated_reader.h"
#include "host/replace_file.h"

namespace kx::host {
namespace {

enum class FileKind { kWorkbook, kNewWorkbook, kCsv, kOther };

FileKind KindOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".xls") return FileKind::kWorkbook;
  if (ext == ".xlsx") return FileKind::kNewWorkbook;
  if (ext == ".csv") return FileKind::kCsv;
  return FileKind::kOther;
}

bool WriteWorkbook(const std::string& path, const std::string& sheet_name,
                   const kx::server::Sheet& sheet, std::string& error) {
  std::string temp;
  const int fd = CreateReplacement(path, temp);
  if (fd < 0) {
    error = "无法写入文件 " + path + "：" + std::strerror(errno);
    return false;
  }
  ::close(fd);
  // The library opens the file by name, so the descriptor was closed and only the reserved name is
  // used from here on.
  lxw_workbook* book = workbook_new(temp.c_str());
  lxw_worksheet* ws =
      book ? workbook_add_worksheet(book, WorkbookSheetName(sheet_name).c_str()) : nullptr;
  bool written = ws != nullptr;
  std::size_t columns = 0;
  for (std::size_t r = 0; written && r < sheet.rows.size(); ++r) {
    const auto& cells = sheet.rows[r].cells;
    columns = std::max(columns, cells.size());
    for (std::size_t c = 0; written && c < cells.size(); ++c) {
      if (cells[c].empty()) continue;
      written = worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                       cells[c].c_str(), nullptr) == LXW_NO_ERROR;
    }
  }
  // Without this test a sheet with no cells would make columns - 1 wrap round to a huge unsigned
  // value; with three columns the range is 0 to 2.
  if (written && columns > 0) {
    worksheet_set_column(ws, 0, static_cast<lxw_col_t>(columns - 1), 16, nullptr);
    worksheet_freeze_panes(ws, 1, 0);
  }
  // Closing runs even after a failed cell, since it also frees the workbook; its own result counts
  // because this is where the .xlsx is put together.
  const bool closed = book != nullptr && workbook_close(book) == LXW_NO_ERROR;
  if (!written || !closed) {
    std::remove(temp.c_str());
    error = "无法写入文件 " + path;
    return false;
  }
  return MoveFinishedFile(temp, path, error);
}

}  // namespace

bool ReadReferenceFile(const std::string& path, const std::string& sheet_name,
                       kx::server::Sheet& sheet, std::string& error,
                       workbook::ReadFailure* failure) {
  sheet = kx::server::Sheet();
  // Any failure but the workbook reader's own is of another kind than a missing sheet.
  if (failure) *failure = workbook::ReadFailure::kOther;
  sheet.name = sheet_name.empty() ? std::filesystem::path(path).filename().string() : sheet_name;
  const FileKind kind = KindOf(path);
  if (kind == FileKind::kWorkbook || kind == FileKind::kNewWorkbook) {
    workbook::Cells cells;
    std::string why;
    // The name goes inside the query's brackets, which cannot hold a closing one.
    if (sheet_name.find(']') != std::string::npos) {
      error = "无法读取文件 " + path + "：工作表名不能含有“]”：" + sheet_name;
      return false;
    }
    // A sheet named Prices is asked for as [Prices$], an empty name as [$].
    if (!workbook::ReadInSeparateProcess("select * from [" + sheet_name + "$]", path, cells, &why,
                                         failure)) {
      error = "无法读取文件 " + path + "：" + why;
      return false;
    }
    sheet.rows.resize(cells.rows);
    for (unsigned r = 0; r < cells.rows; ++r) {
      sheet.rows[r].number = r + 1;
      sheet.rows[r].cells.assign(cells.columns, std::string());
    }
    // Cells arrive with zero-based positions, which must lie inside the grid of empty texts sized
    // above; a position that is not listed stays empty.
    for (auto& cell : cells.cells) sheet.rows[cell.row].cells[cell.column] = std::move(cell.text);
    return true;
  }
  if (kind != FileKind::kCsv) {
    error = "只能导入 .xlsx、.xls 或 .csv 文件：" + path;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  // On Linux a directory can be opened as a stream and would then pass for an empty file, so it is
  // refused here.
  if (!in || std::filesystem::is_directory(path)) {
    error = "无法打开文件 " + path;
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  kx::data::CsvResult parsed = kx::data::ParseCsv(std::move(bytes).str());
  if (!parsed.ok) {
    error = "无法读取文件 " + path + "：" + parsed.error;
    return false;
  }
  sheet.rows.reserve(parsed.rows.size());
  for (std::size_t r = 0; r < parsed.rows.size(); ++r)
    sheet.rows.push_back({static_cast<long long>(r + 1), std::move(parsed.rows[r])});
  // Replaces the kOther set at the start; on the workbook route the reader was given the same
  // pointer instead.
  if (failure) *failure = workbook::ReadFailure::kNone;
  return true;
}

bool WriteReferenceFile(const std::string& path, const std::string& sheet_name,
                        const kx::server::Sheet& sheet, std::string& error) {
  switch (KindOf(path)) {
    case FileKind::kNewWorkbook:
      return WriteWorkbook(path, sheet_name, sheet, error);
    case FileKind::kCsv: {
      std::string bytes = "\xEF\xBB\xBF";
      for (const auto& row : sheet.rows) bytes += kx::data::CsvLine(row.cells);
      std::string why;
      if (WriteFileReplacing(path, bytes, &why)) return true;
      error = "无法写入文件 " + path + "：" + why;
      return false;
    }
    default:
      error = "只能导出为 .xlsx 或 .csv 文件：" + path;
      return false;
  }
}

}  // namespace kx::host
