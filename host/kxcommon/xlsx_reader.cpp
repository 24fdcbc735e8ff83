/*
 * Reads a .xlsx workbook as a zip archive of XML parts: Zip loads the archive and its directory,
 * LoadXml unpacks and parses one part, and ReadXlsx joins the parts into cells. The path runs from
 * the workbook part to the sheet's relationship id, from there to the name of the sheet part, and
 * then through its cells, which point into the shared strings and styles loaded just before.
 * Zip::Open must succeed before Part is used, because Part looks names up in the directory that
 * Open builds.
 */
#include "host/kxcommon/xlsx_reader.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <vector>

namespace kx::host::workbook {
namespace {

// Limits that keep a hostile file small: the archive itself, one part once inflated, and the
// number of entries.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
constexpr std::size_t kMaxPartBytes = std::size_t{256} << 20;
constexpr std::size_t kMaxEntries = 10000;

// Builds a little-endian number: the bytes 50 4b 05 06 give 0x06054b50. The casts to unsigned char
// keep bytes above 127 from being sign-extended. The caller must make sure that four bytes from
// `at` lie within the string.
std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

struct Entry {
  std::uint16_t method = 0;
  std::uint32_t packed = 0, size = 0, local = 0;
};

// The zip archive's directory, read from its end; parts inflated on request.
class Zip {
 public:
  bool Open(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(why, "文件不存在或无法打开");
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(in.tellg());
    if (size > kMaxFileBytes) return Fail(why, "文件太大");
    in.seekg(0);
    bytes_.resize(size);
    in.read(bytes_.data(), static_cast<std::streamsize>(size));
    if (!in) return Fail(why, "无法读取文件");
    // The end-of-directory record sits in the last 64 KiB + 22 bytes.
    std::size_t end = std::string::npos;
    // Starts at the last place where the 22 fixed bytes fit and moves back over a possible
    // trailing comment. Files under 22 bytes skip the loop, so size - 22 is not computed for them,
    // and the break at 0 keeps `at` from wrapping.
    for (std::size_t at = size >= 22 ? size - 22 : 0; size >= 22; --at) {
      if (U32(bytes_, at) == 0x06054b50) {
        end = at;
        break;
      }
      if (at == 0 || size - at > 65557) break;
    }
    if (end == std::string::npos) return Fail(why, "文件不是可读的 Excel 工作簿（不是 zip 文件）");
    const std::size_t count = U16(bytes_, end + 10);
    const std::size_t dir_size = U32(bytes_, end + 12), dir_at = U32(bytes_, end + 16);
    // `dir_at` is tested first, so the subtraction cannot wrap.
    if (count > kMaxEntries || dir_at > size || dir_size > size - dir_at) {
      return Fail(why, "工作簿已损坏（目录不正确）");
    }
    std::size_t at = dir_at;
    for (std::size_t i = 0; i < count; ++i) {
      if (at + 46 > size || U32(bytes_, at) != 0x02014b50)
        return Fail(why, "工作簿已损坏（目录不正确）");
      Entry e;
      e.method = U16(bytes_, at + 10);
      e.packed = U32(bytes_, at + 20);
      e.size = U32(bytes_, at + 24);
      const std::size_t name_len = U16(bytes_, at + 28), extra = U16(bytes_, at + 30),
                        comment = U16(bytes_, at + 32);
      e.local = U32(bytes_, at + 42);
      if (at + 46 + name_len > size) return Fail(why, "工作簿已损坏（目录不正确）");
      entries_[bytes_.substr(at + 46, name_len)] = e;
      // Name, extra field and comment vary in length. A step past the end of the file is caught by
      // the test at the top of the next round.
      at += 46 + name_len + extra + comment;
    }
    return true;
  }

  // The part's bytes; nullopt-like false with the reason when it is missing or damaged.
  bool Part(const std::string& name, std::string& out, std::string& why) const {
    const auto found = entries_.find(name);
    if (found == entries_.end()) return Fail(why, "工作簿中缺少" + name);
    const Entry& e = found->second;
    const std::size_t at = e.local;
    if (at + 30 > bytes_.size() || U32(bytes_, at) != 0x04034b50) {
      return Fail(why, "工作簿已损坏（" + name + "）");
    }
    // The local header has its own name and extra lengths, which may differ from those in the
    // directory, so the start of the data is worked out from here. The sizes come from the
    // directory.
    const std::size_t data = at + 30 + U16(bytes_, at + 26) + U16(bytes_, at + 28);
    if (data > bytes_.size() || e.packed > bytes_.size() - data) {
      return Fail(why, "工作簿已损坏（" + name + "）");
    }
    if (e.size > kMaxPartBytes) return Fail(why, "工作簿的" + name + "太大");
    if (e.method == 0) {
      if (e.packed != e.size) return Fail(why, "工作簿已损坏（" + name + "）");
      out.assign(bytes_, data, e.size);
      return true;
    }
    if (e.method != 8) return Fail(why, "工作簿使用了不支持的压缩方式");
    out.assign(e.size, '\0');
    z_stream z{};
    // Negative window bits ask zlib for raw deflate data, which is what a zip holds, without a
    // zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Fail(why, "无法解压工作簿");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes_.data() + data));
    z.avail_in = e.packed;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = e.size;
    const int done = inflate(&z, Z_FINISH);
    const bool whole = done == Z_STREAM_END && z.total_out == e.size;
    inflateEnd(&z);
    // The stated size bounds what is inflated: a part that would grow past it is damaged.
    if (!whole) return Fail(why, "工作簿已损坏（" + name + "）");
    return true;
  }

 private:
  static bool Fail(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
  }
  std::string bytes_;
  std::map<std::string, Entry> entries_;
};

bool LoadXml(const Zip& zip, const std::string& name, pugi::xml_document& doc, std::string& why) {
  std::string text;
  if (!zip.Part(name, text, why)) return false;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    why = "工作簿已损坏（" + name + "：" + parsed.description() + "）";
    return false;
  }
  return true;
}

// The text of a string item: its <t>, or the <t> of each run.
std::string ItemText(const pugi::xml_node& item) {
  if (pugi::xml_node t = item.child("t")) return t.text().get();
  std::string out;
  // Only direct "r" children are read, so phonetic text beside them stays out.
  for (pugi::xml_node r : item.children("r")) out += r.child("t").text().get();
  return out;
}

bool IsDateFormat(int id, const std::map<int, std::string>& custom) {
  if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
  const auto found = custom.find(id);
  if (found == custom.end()) return false;
  // A format that shows a year, month or day (outside quoted text and colours) is a date.
  bool quoted = false, bracket = false;
  // Without the bracket test the 'd' in "[Red]0.00" would make a plain number a date; the quote
  // test does the same for a unit such as "days".
  for (char c : found->second) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '[') bracket = true;
    if (!quoted && c == ']') bracket = false;
    if (!quoted && !bracket && (c == 'y' || c == 'Y' || c == 'd' || c == 'D')) return true;
  }
  return false;
}

std::string DateText(double serial) {
  // Day 0 is 1899-12-30 (the workbook's 1900 system, after its leap-day slip).
  const long long days = static_cast<long long>(std::floor(serial));
  // The algorithm counts in eras of 400 years (146097 days) and in years that start in March, so a
  // leap day comes last and January and February need the ++y below. Serial 41880 gives z =
  // 735779, era 5, doe 5294, yoe 14 and y = 2014, then doy 181, mp 5, d = 29 and m = 8:
  // 2014-08-29.
  long long z = days - 25569 + 719468;  // days from 1970-01-01, then the civil algorithm
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", y, m, d);
  std::string text = buf;
  // The fraction of the day in seconds: 41880.5 gives 43200 and the text "2014-08-29 12:00:00". A
  // whole serial gives 0 and shows the date alone.
  const long long seconds = std::llround((serial - std::floor(serial)) * 86400.0);
  if (seconds > 0 && seconds < 86400) {
    std::snprintf(buf, sizeof buf, " %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    text += buf;
  }
  return text;
}

// "A1" as a 0-based column and 1-based row.
bool Ref(std::string_view ref, unsigned& column, unsigned& row) {
  std::size_t i = 0;
  unsigned col = 0;
  // Takes capitals only and allows the larger .xlsx grid, unlike CellRef in the .xls reader.
  // Testing the limits at each character keeps both numbers from overflowing; an empty text leaves
  // them 0 and is refused.
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    col = col * 26 + static_cast<unsigned>(ref[i] - 'A' + 1);
    if (col > 16384) return false;
    ++i;
  }
  unsigned r = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + static_cast<unsigned>(ref[i] - '0');
    if (r > 1048576) return false;
  }
  if (col == 0 || r == 0) return false;
  column = col - 1;
  row = r;
  return true;
}

}  // namespace

// Goes by the content, not by the file's extension. A missing file or one under 4 bytes leaves the
// stream failed and gives false, so Read goes on with FreeXL.
bool IsZipFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 && magic[3] == 4;
}

bool ReadXlsx(const std::string& path, const Query& query, Cells& out, std::string* why,
              ReadFailure* failure) {
  out = Cells();
  if (failure) *failure = ReadFailure::kNone;
  std::string reason;
  auto fail = [&](std::string text, ReadFailure kind = ReadFailure::kOther) {
    if (why) *why = std::move(text);
    if (failure) *failure = kind;
    out = Cells();
    return false;
  };
  Zip zip;
  if (!zip.Open(path, reason)) return fail(reason);
  pugi::xml_document book, rels;
  if (!LoadXml(zip, "xl/workbook.xml", book, reason) ||
      !LoadXml(zip, "xl/_rels/workbook.xml.rels", rels, reason)) {
    return fail("文件不是可读的 Excel 工作簿：" + reason);
  }
  std::string rel_id;
  for (pugi::xml_node sheet : book.child("workbook").child("sheets").children("sheet")) {
    // The name must match exactly, letter case included; an empty one takes the first sheet
    // listed. The id found here is the key into the relationships.
    if (query.sheet.empty() || query.sheet == sheet.attribute("name").value()) {
      rel_id = sheet.attribute("r:id").value();
      break;
    }
  }
  if (rel_id.empty() && query.sheet.empty()) return fail("工作簿中没有工作表");
  if (rel_id.empty()) {
    return fail("工作簿中没有名为“" + query.sheet + "”的工作表", ReadFailure::kNoSuchSheet);
  }
  std::string target;
  for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
    if (rel_id == r.attribute("Id").value()) target = r.attribute("Target").value();
  }
  if (target.empty()) return fail("工作簿已损坏（找不到工作表）");
  // Targets are relative to xl/ unless they start with '/': "worksheets/sheet1.xml" becomes
  // "xl/worksheets/sheet1.xml". Names in the archive have no leading slash, so it is cut off.
  target = target.front() == '/' ? target.substr(1) : "xl/" + target;

  // Workbooks of the 1904 date system count their days from 1904-01-01.
  const double day_shift =
      book.child("workbook").child("workbookPr").attribute("date1904").as_bool() ? 1462 : 0;
  std::vector<std::string> strings;
  pugi::xml_document shared;
  // A failure here does not end the read, as a workbook may have no shared texts. `strings` then
  // stays empty, and a cell that points into it fails the index test.
  if (LoadXml(zip, "xl/sharedStrings.xml", shared, reason)) {
    for (pugi::xml_node si : shared.child("sst").children("si")) strings.push_back(ItemText(si));
  }
  std::vector<bool> date_styles;
  pugi::xml_document styles;
  // Without styles no number counts as a date. The custom formats are gathered first because
  // IsDateFormat looks them up; `date_styles` keeps one entry per "xf" in order, since a cell's
  // "s" attribute is a position in that list.
  if (LoadXml(zip, "xl/styles.xml", styles, reason)) {
    std::map<int, std::string> custom;
    const pugi::xml_node sheet_styles = styles.child("styleSheet");
    for (pugi::xml_node f : sheet_styles.child("numFmts").children("numFmt")) {
      custom[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
    }
    for (pugi::xml_node xf : sheet_styles.child("cellXfs").children("xf")) {
      date_styles.push_back(IsDateFormat(xf.attribute("numFmtId").as_int(), custom));
    }
  }
  pugi::xml_document sheet;
  if (!LoadXml(zip, target, sheet, reason)) return fail(reason);

  for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row")) {
    for (pugi::xml_node c : row.children("c")) {
      unsigned column = 0, r = 0;
      if (!Ref(c.attribute("r").value(), column, r))
        return fail("工作簿已损坏（单元格位置不正确）");
      if (r < query.first_row || r > query.last_row || column < query.first_column ||
          column > query.last_column) {
        continue;
      }
      const std::string type = c.attribute("t").value();
      const char* value = c.child("v").text().get();
      std::string text;
      if (type == "s") {
        // A cell without a value gets the largest index and fails the test below, instead of
        // taking string 0.
        const std::size_t index = c.child("v").text().as_ullong(~0ull);
        if (index >= strings.size()) return fail("工作簿已损坏（共享字符串不正确）");
        text = strings[index];
      } else if (type == "inlineStr") {
        text = ItemText(c.child("is"));
      } else if (type == "str" || type == "e") {
        text = value;
      } else if (type == "b") {
        text = std::string(value) == "1" ? "TRUE" : "FALSE";
      } else if (*value) {
        double number = 0;
        const char* end = value + std::char_traits<char>::length(value);
        // from_chars reads '.' as the decimal point whatever the locale of the process.
        if (std::from_chars(value, end, number).ec != std::errc()) {
          return fail("工作簿已损坏（数值不正确）");
        }
        const std::size_t style = c.attribute("s").as_uint(0);
        // A style beyond the list counts as a plain number. The shift applies to dates alone: in a
        // 1904 workbook serial 0 becomes 1462, shown as 1904-01-01.
        text = style < date_styles.size() && date_styles[style] ? DateText(number + day_shift)
                                                                : NumberText(number);
      }
      // Cells that carry only a format have no text and must not widen the area.
      if (text.empty()) continue;
      const unsigned out_row = r - query.first_row, out_column = column - query.first_column;
      // Cells may come in any order here, so both sizes need the maximum. Testing the area at each
      // cell ends the read before more are stored.
      out.rows = std::max(out.rows, out_row + 1);
      out.columns = std::max(out.columns, out_column + 1);
      if (std::string e = AreaTooLarge(out.rows, out.columns); !e.empty()) return fail(e);
      out.cells.push_back(Cell{out_row, out_column, std::move(text)});
    }
  }
  // Callers take the cells row by row, left to right, as the .xls reader gives them.
  std::stable_sort(out.cells.begin(), out.cells.end(), [](const Cell& a, const Cell& b) {
    // FillRows walks the cells with one forward index, so a cell out of order would keep it from
    // placing the rest.
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return true;
}

}  // namespace kx::host::workbook
