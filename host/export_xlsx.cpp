/*
 * Writes a grid report to an .xlsx workbook through libxlsxwriter and translates the grid's number
 * and date formats into the workbook's. WriteGridWorkbook creates a temporary file, WriteBook
 * fills it from top to bottom, and MoveFinishedFile puts it in place of the target only once it is
 * complete, so a failed export leaves no half-written workbook under the requested name. The order
 * inside WriteBook matters, because finished rows go to disk and can't be revisited.
 */
#include "host/export_xlsx.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "host/grid_report.h"
#include "host/replace_file.h"
#include "toolkit/numberformat.h"

namespace kx::host {
namespace {

// The workbook format's limits: rows of a sheet, characters of a cell's text.
constexpr int kMaxSheetRows = 1048576;
constexpr size_t kMaxCellText = 32767;
// The first serial day the workbook format counts like ours; earlier days it counts one off
// (it has a 29 February 1900), so they are written as text.
constexpr double kFirstCommonSerial = 61;

// libxlsxwriter writes doubles with printf: the thread reads and writes them in the "C" form
// for as long as this lives, whatever the process's locale is. Only this thread is touched.
class CNumbers {
 public:
  CNumbers() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
    // If the locale can't be made, the thread keeps the one it has and the destructor does
    // nothing.
    if (c_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(c_);
  }
  ~CNumbers() {
    if (c_ == static_cast<locale_t>(nullptr)) return;
    // Switched back first, because a locale still in use by the thread must not be freed.
    uselocale(previous_);
    freelocale(c_);
  }
  CNumbers(const CNumbers&) = delete;
  CNumbers& operator=(const CNumbers&) = delete;

 private:
  locale_t c_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

// A literal run as the workbook's format language quotes it.
std::string Quoted(const std::string& text) {
  if (text.empty()) return {};
  // With a quote inside, a"b comes out as "a"\""b".
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"')
      out += "\"\\\"\"";  // close, an escaped quote, reopen
    else
      out += ch;
  }
  out += '"';
  return out;
}

// The digit part of a section: integer placeholders (commas anywhere among them group by
// thousands), then the decimal point and its placeholders.
std::string NumberPart(std::string_view integer, bool grouped, std::string_view decimals,
                       bool point) {
  // For ",0.00" the integer part "0" is padded to "###0" and the comma goes after its first place,
  // giving "#,##0.00". Without the padding there would be no thousands place to set the comma
  // behind.
  std::string digits(integer);
  if (grouped) {
    while (digits.size() < 4) digits.insert(digits.begin(), '#');
    digits.insert(1, ",");
  }
  if (point) digits += "." + std::string(decimals);
  return digits;
}

// Quotes everything but the first run of placeholders, so no letter or sign is read as a format
// code. ¥,0.00 becomes "¥"#,##0.00.
std::string NumberSection(std::string_view section) {
  std::string out, literal;
  auto flush = [&] {
    out += Quoted(literal);
    literal.clear();
  };
  // A section holds one number; placeholders after it are literal text, so 0-0 becomes 0"-0".
  bool number_done = false;
  for (size_t i = 0; i < section.size();) {
    const char ch = section[i];
    if (ch == '\'' || ch == '"') {
      const size_t close = section.find(ch, i + 1);
      const size_t end = close == std::string_view::npos ? section.size() : close;
      literal.append(section.substr(i + 1, end - i - 1));
      i = end == section.size() ? end : end + 1;
      continue;
    }
    const bool starts_number = ch == '0' || ch == '#' || ch == ',' || ch == '.';
    if (number_done || !starts_number) {
      literal += ch;
      ++i;
      continue;
    }
    std::string integer;
    bool grouped = false;
    for (; i < section.size() && (section[i] == '0' || section[i] == '#' || section[i] == ',');
         ++i) {
      if (section[i] == ',')
        grouped = true;
      else
        integer += section[i];
    }
    bool point = false;
    std::string decimals;
    if (i < section.size() && section[i] == '.') {
      point = true;
      for (++i; i < section.size() && (section[i] == '0' || section[i] == '#'); ++i)
        decimals += section[i];
    }
    flush();
    out += NumberPart(integer, grouped, decimals, point);
    number_done = true;
  }
  flush();
  return out;
}

// Bytes of the first `count` characters of a UTF-8 text.
size_t Utf8Prefix(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; i < text.size() && n < count; ++n) {
    // Each round takes one lead byte and its continuation bytes (10xxxxxx), so a character is not
    // split.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// A cell's text cut to the format's limit at a character boundary.
std::string_view CellText(std::string_view text) {
  if (text.size() <= kMaxCellText) return text;
  // The limit is applied to bytes, which cuts multi-byte text earlier than its character count
  // would. With three-byte characters byte 32767 lies inside one, so the end steps back to 32766
  // and 10922 whole characters remain.
  size_t end = kMaxCellText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

uint8_t AlignOf(tk::TAlignment alignment) {
  switch (alignment) {
    case tk::taRightJustify:
      return LXW_ALIGN_RIGHT;
    case tk::taCenter:
      return LXW_ALIGN_CENTER;
    default:
      return LXW_ALIGN_LEFT;
  }
}

// The workbook being written, closed (and its file finished) at most once.
class Workbook {
 public:
  explicit Workbook(const std::string& path) {
    lxw_workbook_options options = {};
    // Rows go to disk as they are written: 100,000 rows cost no more memory than ten.
    options.constant_memory = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
  }
  ~Workbook() {
    // Reached with an open book when writing failed: closing also frees the library's memory, and
    // the caller deletes the file.
    if (book_ != nullptr) workbook_close(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_workbook* get() const { return book_; }
  lxw_error Close() {
    // Given up before closing, because workbook_close frees the book even on failure and the
    // destructor must not close it again.
    lxw_workbook* book = std::exchange(book_, nullptr);
    return book == nullptr ? LXW_ERROR_MEMORY_MALLOC_FAILED : workbook_close(book);
  }

  // One format per number format, alignment and weight, made when first asked.
  lxw_format* CellFormat(const std::string& number_format, tk::TAlignment alignment,
                         bool bold = false) {
    // Alignment and weight share one number: doubling leaves the lowest bit for bold, so value 1
    // gives 2 plain and 3 bold. The formats belong to the book and go with it.
    auto key = std::make_pair(number_format, static_cast<int>(alignment) * 2 + (bold ? 1 : 0));
    auto found = formats_.find(key);
    if (found != formats_.end()) return found->second;
    lxw_format* format = workbook_add_format(book_);
    if (number_format != "General") format_set_num_format(format, number_format.c_str());
    format_set_align(format, AlignOf(alignment));
    if (bold) format_set_bold(format);
    formats_.emplace(std::move(key), format);
    return format;
  }

 private:
  lxw_workbook* book_ = nullptr;
  std::map<std::pair<std::string, int>, lxw_format*> formats_;
};

struct ColumnFormats {
  lxw_format* text = nullptr;
  lxw_format* number = nullptr;
  lxw_format* date = nullptr;
  lxw_format* date_time = nullptr;
};

// `formats` holds the plain formats of the column and then the bold ones.
lxw_error WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const ReportCell& cell,
                    const ColumnFormats (&formats)[2]) {
  const ColumnFormats& f = formats[cell.bold ? 1 : 0];
  switch (cell.kind) {
    case ReportKind::Number:
      return worksheet_write_number(sheet, row, col, cell.value, f.number);
    case ReportKind::Date:
      // Serial 61 and later are written as real dates; 60 leaves the switch and is written below
      // as text.
      if (cell.value >= kFirstCommonSerial)
        return worksheet_write_number(sheet, row, col, cell.value,
                                      cell.has_time ? f.date_time : f.date);
      break;
    case ReportKind::Text:
      break;
  }
  if (cell.text.empty()) return LXW_NO_ERROR;
  // A string copy, because the C call needs a terminating zero and a string_view does not promise
  // one.
  const std::string text(CellText(cell.text));
  return worksheet_write_string(sheet, row, col, text.c_str(), f.text);
}

// Writes the whole workbook to `path`; false with the reason.
bool WriteBook(const GridReport& report, const WorkbookRequest& request, const std::string& path,
               const ReportProgressFn& progress, std::string& error) {
  // Declared before the book, so it is destroyed after it: the close in the book's destructor
  // still writes numbers in the "C" form.
  CNumbers c_numbers;
  Workbook book(path);
  if (book.get() == nullptr) {
    error = "无法建立工作簿";
    return false;
  }
  const std::string sheet_name = WorkbookSheetName(request.caption);
  lxw_worksheet* sheet = workbook_add_worksheet(book.get(), sheet_name.c_str());
  // If the library refuses the name, null lets it pick its own.
  if (sheet == nullptr) sheet = workbook_add_worksheet(book.get(), nullptr);
  if (sheet == nullptr) {
    error = "无法建立工作表";
    return false;
  }
  const std::vector<ReportColumn>& columns = report.Columns();
  const auto last_col = static_cast<lxw_col_t>(columns.empty() ? 0 : columns.size() - 1);

  struct Weights {
    ColumnFormats by_weight[2];  // plain, bold
  };
  std::vector<Weights> formats;
  for (size_t c = 0; c < columns.size(); ++c) {
    const ReportColumn& column = columns[c];
    Weights w;
    // Both weights are prepared per column, so a cell's bold flag only picks an index; CellFormat
    // gives columns with equal settings the same format.
    for (int bold = 0; bold < 2; ++bold) {
      ColumnFormats& f = w.by_weight[bold];
      f.text = book.CellFormat("General", column.alignment, bold);
      f.number = book.CellFormat(WorkbookNumberFormat(column.format), column.alignment, bold);
      f.date = book.CellFormat(WorkbookDateFormat(column.format, false), column.alignment, bold);
      f.date_time =
          book.CellFormat(WorkbookDateFormat(column.format, true), column.alignment, bold);
    }
    formats.push_back(w);
    worksheet_set_column_pixels(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                column.width, nullptr);
  }

  lxw_row_t row = 0;
  if (request.write_caption && !request.caption.empty()) {
    // Centred over the table's columns without merging cells, which rows written straight
    // to disk do not allow.
    lxw_format* heading = workbook_add_format(book.get());
    format_set_bold(heading);
    format_set_font_size(heading, 14);
    format_set_align(heading, LXW_ALIGN_CENTER_ACROSS);
    format_set_align(heading, LXW_ALIGN_VERTICAL_CENTER);
    const std::string caption(CellText(request.caption));
    worksheet_set_row(sheet, 0, 21, nullptr);
    lxw_error e = worksheet_write_string(sheet, 0, 0, caption.c_str(), heading);
    // Centring across needs the cells to the right to be blank and to carry the same format.
    for (lxw_col_t c = 1; e == LXW_NO_ERROR && c <= last_col; ++c)
      e = worksheet_write_blank(sheet, 0, c, heading);
    if (e != LXW_NO_ERROR) {
      error = std::string("无法写入标题：") + lxw_strerror(e);
      return false;
    }
    ++row;
  }
  lxw_format* title = workbook_add_format(book.get());
  format_set_bold(title);
  format_set_align(title, LXW_ALIGN_CENTER);
  format_set_bottom(title, LXW_BORDER_THIN);
  for (size_t c = 0; c < columns.size(); ++c) {
    const std::string text(CellText(columns[c].title));
    worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), text.c_str(), title);
  }
  ++row;
  // Keeps everything above the data in view: two rows with a caption, one without.
  worksheet_freeze_panes(sheet, row, 0);

  const int total = report.RowCount();
  // Rows above the data count too: with a caption 1048574 data rows still fit. Widened so that the
  // sum can't overflow.
  if (static_cast<long long>(total) + row > kMaxSheetRows) {
    error = "列表有 " + std::to_string(total) + " 行，超过一张工作表能容纳的行数";
    return false;
  }
  // Rows must go in ascending order, since the constant-memory mode has already written out
  // earlier ones.
  for (int r = 0; r < total; ++r, ++row) {
    for (size_t c = 0; c < columns.size(); ++c) {
      const lxw_error e = WriteCell(sheet, row, static_cast<lxw_col_t>(c),
                                    report.Cell(r, static_cast<int>(c)), formats[c].by_weight);
      if (e != LXW_NO_ERROR) {
        error = "第 " + std::to_string(r + 1) + " 行无法写入：" + lxw_strerror(e);
        return false;
      }
    }
    // 1200 rows report 500 and 1000 here and 1200 after the loop.
    if (progress && (r + 1) % 500 == 0) progress(r + 1, total);
  }
  if (progress) progress(total, total);
  if (!request.picture_png.empty()) {
    // One empty row between the table and the picture.
    const lxw_error e = worksheet_insert_image_buffer(
        sheet, row + 1, 0, reinterpret_cast<const unsigned char*>(request.picture_png.data()),
        request.picture_png.size());
    if (e != LXW_NO_ERROR) {
      error = std::string("无法写入图表：") + lxw_strerror(e);
      return false;
    }
  }

  // Closed here and not left to the destructor, because the package is put together only now and
  // its error must reach the user.
  const lxw_error closed = book.Close();
  if (closed != LXW_NO_ERROR) {
    error = std::string("无法写入文件：") + lxw_strerror(closed);
    if (errno != 0) error += std::string("（") + std::strerror(errno) + "）";
    return false;
  }
  return true;
}

}  // namespace

std::string WorkbookNumberFormat(std::string_view format) {
  if (format.empty()) return "General";
  std::string out;
  bool first = true;
  for (std::string_view section : tk::SplitSections(format)) {
    // Each section is translated alone, so the negative one gets its own digits and quotes:
    // ,0.00;-,0.00 becomes #,##0.00;"-"#,##0.00.
    if (!first) out += ';';
    first = false;
    out += NumberSection(section);
  }
  return out;
}

std::string WorkbookDateFormat(std::string_view format, bool with_time) {
  // with_time chooses only between these defaults; a column's own format serves dates with and
  // without a time.
  if (format.empty()) return with_time ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd";
  std::string out, literal;
  for (size_t i = 0; i < format.size(); ++i) {
    const char ch = format[i];
    if (ch == '\'' || ch == '"') {
      const size_t close = format.find(ch, i + 1);
      const size_t end = close == std::string_view::npos ? format.size() : close;
      out += Quoted(std::string(format.substr(i + 1, end - i - 1)));
      // Lands on the closing quote, which the loop's increment then passes.
      i = end;
    } else if (ch == 'n' || ch == 'N') {
      out += 'm';  // minutes are "n" in the grid's language, "m" after an hour in the book's
    } else if (std::strchr("yYmMdDhHsS:-/ .", ch) != nullptr) {
      out += ch;
    } else {
      out += Quoted(std::string(1, ch));
    }
  }
  return out;
}

std::string WorkbookSheetName(std::string_view caption) {
  std::string name;
  for (char ch : caption) name += std::strchr("[]:*?/\\", ch) != nullptr ? '_' : ch;
  // A name may not start or end with an apostrophe.
  while (!name.empty() && name.front() == '\'') name.erase(name.begin());
  while (!name.empty() && name.back() == '\'') name.pop_back();
  // Cut to 31 characters, not bytes, so 31 Chinese characters of three bytes each, 93 bytes, stay
  // whole.
  name.resize(Utf8Prefix(name, 31));
  return name.empty() ? "Sheet1" : name;
}

bool WriteGridWorkbook(const GridReport& report, const WorkbookRequest& request,
                       const ReportProgressFn& progress, std::string& error) {
  // A path ending in a slash names a folder and has an empty file name.
  if (request.path.empty() || std::filesystem::path(request.path).filename().empty()) {
    error = "没有指定文件名";
    return false;
  }
  std::string temp;
  const int fd = CreateReplacement(request.path, temp);
  if (fd < 0) {
    // Saved first, since building the message may change errno.
    const int code = errno;
    error = "无法在 " + std::filesystem::path(temp).parent_path().string() + " 中写入文件：" +
            std::strerror(code);
    return false;
  }
  ::close(fd);
  // WriteBook adds the system's reason to a failed close whenever errno is not zero, so a value
  // left from earlier must not remain.
  errno = 0;
  if (!WriteBook(report, request, temp, progress, error)) {
    std::remove(temp.c_str());
    error = "导出失败，文件 " + request.path + " 未写入：" + error;
    return false;
  }
  return MoveFinishedFile(temp, request.path, error);
}

bool MoveFinishedFile(const std::string& temp, const std::string& path, std::string& error) {
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  // From here fd and temp are CommitReplacement's to deal with; only a failed open leaves the
  // removal to this method.
  const int code = fd < 0 ? errno : CommitReplacement(fd, temp, path);
  if (code == 0) return true;
  if (fd < 0) std::remove(temp.c_str());
  error = "无法保存文件 " + path + "：" + std::strerror(code);
  return false;
}

}  // namespace kx::host
