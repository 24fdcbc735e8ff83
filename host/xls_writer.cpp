#include "host/xls_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "host/replace_file.h"
#include "host/unicode.h"

namespace kx::host {
namespace {

// Record numbers of the BIFF8 records written here.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kDateMode = 0x0022,
                   kWindow1 = 0x003D, kFont = 0x0031, kXf = 0x00E0, kStyle = 0x0293,
                   kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C, kDefColWidth = 0x0055,
                   kColInfo = 0x007D, kDimensions = 0x0200, kNumber = 0x0203, kRk = 0x027E,
                   kLabelSst = 0x00FD, kBoolErr = 0x0205, kWindow2 = 0x023E;
constexpr std::size_t kMaxRecordData = 8224;
// Cell formats after the 15 style formats: general, the built-in short date (14) and the
// built-in text format "@" (49).
constexpr uint16_t kGeneralXf = 15, kDateXf = 16, kTextXf = 17;
constexpr uint16_t kDateFormat = 14, kTextFormat = 49;
// The default font's digit is 7 pixels wide and a cell adds 5 pixels of margin; a column of
// the default width, 8.43 characters, is stored as 2340.
constexpr double kDigitPixels = 7, kMarginPixels = 5, kDefaultWidth = 8.43;

void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
void PutDouble(std::string& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Put32(out, static_cast<uint32_t>(bits));
  Put32(out, static_cast<uint32_t>(bits >> 32));
}
void Record(std::string& out, uint16_t type, const std::string& data) {
  Put16(out, type);
  Put16(out, static_cast<uint16_t>(data.size()));
  out += data;
}

std::string Bof(uint16_t kind) {
  std::string d;
  Put16(d, 0x0600);  // BIFF8
  Put16(d, kind);    // 0x0005 workbook globals, 0x0010 worksheet
  Put16(d, 0x0DBB);
  Put16(d, 0x07CC);
  Put32(d, 0x00000041);
  Put32(d, 0x00000006);
  return d;
}

std::string Xf(bool style, uint16_t format) {
  std::string d;
  Put16(d, 0);  // font
  Put16(d, format);
  Put16(d, style ? 0xFFF5 : 0x0001);  // style XF with no parent, or locked cell XF on XF 0
  d += static_cast<char>(0x20);       // bottom aligned
  d += '\0';
  d += '\0';
  d += static_cast<char>(style ? 0x00 : 0xF8);
  Put32(d, 0);
  Put32(d, 0);
  Put16(d, 0x20C0);
  return d;
}

std::string Font() {
  std::string d;
  Put16(d, 200);  // height in twips
  Put16(d, 0);
  Put16(d, 0x7FFF);
  Put16(d, 400);
  Put16(d, 0);
  d += '\0';
  d += '\0';
  d += '\0';
  d += '\0';
  const std::u16string name = u"Arial";
  d += static_cast<char>(name.size());
  d += '\x01';
  for (char16_t c : name) Put16(d, c);
  return d;
}

// The shared string table, split into CONTINUE records where it grows past one record;
// a string cut in two repeats its option byte at the start of the continuation.
void WriteSst(std::string& out, const std::vector<std::u16string>& strings, uint32_t total) {
  std::vector<std::string> records(1);
  Put32(records[0], total);
  Put32(records[0], static_cast<uint32_t>(strings.size()));
  for (const std::u16string& s : strings) {
    if (records.back().size() + 5 > kMaxRecordData) records.emplace_back();
    Put16(records.back(), static_cast<uint16_t>(s.size()));
    records.back() += '\x01';  // uncompressed UTF-16
    for (char16_t c : s) {
      if (records.back().size() + 2 > kMaxRecordData) {
        records.emplace_back();
        records.back() += '\x01';
      }
      Put16(records.back(), c);
    }
  }
  for (std::size_t i = 0; i < records.size(); ++i)
    Record(out, i == 0 ? kSst : kContinue, records[i]);
}

std::string CellHead(uint16_t row, uint16_t col, uint16_t xf) {
  std::string d;
  Put16(d, row);
  Put16(d, col);
  Put16(d, xf);
  return d;
}

struct SheetStream {
  std::string bytes;
};

void WriteColumns(std::string& out, const XlsSheet& sheet) {
  std::string dw;
  Put16(dw, 8);
  Record(out, kDefColWidth, dw);
  for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
    const XlsColumn& look = sheet.columns[c];
    if (look.width <= 0 && !look.text) continue;
    std::string d;
    Put16(d, static_cast<uint16_t>(c));
    Put16(d, static_cast<uint16_t>(c));
    Put16(d, XlsColumnWidthUnits(look.width > 0 ? look.width : kDefaultWidth));
    Put16(d, look.text ? kTextXf : kGeneralXf);
    Put16(d, look.width > 0 ? 0x0002 : 0x0000);  // a width of its own, not the default
    Put16(d, 0);
    Record(out, kColInfo, d);
  }
}

std::string Window2(bool first) {
  std::string d;
  // grid lines, headings, zeros, automatic grid colour, outline symbols; the first sheet is
  // the selected one shown
  Put16(d, static_cast<uint16_t>(0x00B6 | (first ? 0x0600 : 0)));
  Put16(d, 0);     // top row
  Put16(d, 0);     // left column
  Put32(d, 0x40);  // grid colour: the automatic one
  Put16(d, 0);
  Put16(d, 0);
  Put32(d, 0);
  return d;
}

SheetStream WriteSheet(const XlsSheet& sheet, bool first, std::vector<std::u16string>& strings,
                       std::unordered_map<std::u16string, uint32_t>& index, uint32_t& total) {
  SheetStream s;
  Record(s.bytes, kBof, Bof(0x0010));
  WriteColumns(s.bytes, sheet);
  auto text_column = [&](std::size_t c) {
    return c < sheet.columns.size() && sheet.columns[c].text;
  };
  uint16_t columns = 0;
  for (const auto& row : sheet.rows)
    columns = std::max<uint16_t>(columns, static_cast<uint16_t>(row.size()));
  std::string dim;
  Put32(dim, 0);
  Put32(dim, static_cast<uint32_t>(sheet.rows.size()));
  Put16(dim, 0);
  Put16(dim, columns);
  Put16(dim, 0);
  Record(s.bytes, kDimensions, dim);
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
      const auto row = static_cast<uint16_t>(r);
      const auto col = static_cast<uint16_t>(c);
      const XlsCell& cell = sheet.rows[r][c];
      const uint16_t xf = text_column(c) ? kTextXf : kGeneralXf;
      if (const auto* t = std::get_if<XlsText>(&cell)) {
        // An empty text is an empty cell, as spreadsheet programs store it; an empty string
        // in the shared string table also stops FreeXL from reading the workbook.
        if (t->utf8.empty()) continue;
        const std::u16string wide = Utf8ToUtf16(t->utf8);
        auto [it, fresh] = index.try_emplace(wide, static_cast<uint32_t>(strings.size()));
        if (fresh) strings.push_back(wide);
        ++total;
        std::string d = CellHead(row, col, xf);
        Put32(d, it->second);
        Record(s.bytes, kLabelSst, d);
      } else if (const auto* n = std::get_if<XlsNumber>(&cell)) {
        std::string d = CellHead(row, col, xf);
        PutDouble(d, n->value);
        Record(s.bytes, kNumber, d);
      } else if (const auto* i = std::get_if<XlsInteger>(&cell)) {
        if (i->value >= (1 << 29) || i->value < -(1 << 29))
          throw std::invalid_argument("RK whole number out of range");
        std::string d = CellHead(row, col, xf);
        Put32(d, (static_cast<uint32_t>(i->value) << 2) | 0x2);
        Record(s.bytes, kRk, d);
      } else if (const auto* dt = std::get_if<XlsDate>(&cell)) {
        std::string d = CellHead(row, col, kDateXf);
        PutDouble(d, dt->serial);
        Record(s.bytes, kNumber, d);
      } else if (const auto* b = std::get_if<XlsBool>(&cell)) {
        std::string d = CellHead(row, col, xf);
        d += static_cast<char>(b->value ? 1 : 0);
        d += '\0';  // a truth value, not an error code
        Record(s.bytes, kBoolErr, d);
      }
    }
  }
  Record(s.bytes, kWindow2, Window2(first));
  Record(s.bytes, kEof, {});
  return s;
}

std::string Window1() {
  std::string d;
  Put16(d, 0);       // left
  Put16(d, 0);       // top
  Put16(d, 0x3A00);  // width
  Put16(d, 0x2300);  // height
  Put16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
  Put16(d, 0);       // the active sheet
  Put16(d, 0);       // the first tab shown
  Put16(d, 1);       // selected sheets
  Put16(d, 0x0258);  // tab bar width
  return d;
}

// The BIFF stream: globals, then each sheet. Sheet offsets in BOUNDSHEET depend on the
// size of the globals, which is known once the shared strings are collected.
std::string WorkbookStream(const XlsBook& book) {
  if (book.sheets.empty()) throw std::invalid_argument("a workbook needs a sheet");
  std::vector<std::u16string> strings;
  std::unordered_map<std::u16string, uint32_t> index;
  uint32_t total = 0;
  std::vector<SheetStream> sheets;
  std::vector<std::u16string> names;
  for (const XlsSheet& sheet : book.sheets) {
    if (sheet.rows.size() > 65536) throw std::invalid_argument("more than 65536 rows");
    for (const auto& row : sheet.rows)
      if (row.size() > 256) throw std::invalid_argument("more than 256 columns");
    if (sheet.columns.size() > 256) throw std::invalid_argument("more than 256 columns");
    const std::u16string name = Utf8ToUtf16(sheet.name);
    if (name.empty() || name.size() > 31)
      throw std::invalid_argument("sheet name empty or too long");
    for (const std::u16string& other : names)
      if (other == name) throw std::invalid_argument("two sheets of one name");
    names.push_back(name);
    sheets.push_back(WriteSheet(sheet, sheets.empty(), strings, index, total));
  }

  auto globals = [&](const std::vector<uint32_t>& offsets) {
    std::string g;
    Record(g, kBof, Bof(0x0005));
    std::string cp;
    Put16(cp, 1200);  // UTF-16
    Record(g, kCodePage, cp);
    Record(g, kWindow1, Window1());
    std::string dm;
    Put16(dm, 0);  // 1900 date system
    Record(g, kDateMode, dm);
    for (int i = 0; i < 5; ++i) Record(g, kFont, Font());  // font 4 is never used by Excel
    for (int i = 0; i < 15; ++i) Record(g, kXf, Xf(true, 0));
    Record(g, kXf, Xf(false, 0));
    Record(g, kXf, Xf(false, kDateFormat));
    Record(g, kXf, Xf(false, kTextFormat));
    std::string style;
    Put16(style, 0x8000);  // the built-in style "Normal" on style format 0
    style += '\0';
    style += static_cast<char>(0xFF);
    Record(g, kStyle, style);
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
      std::string d;
      Put32(d, offsets[i]);
      d += '\0';  // visible
      d += '\0';  // worksheet
      const std::u16string name = Utf8ToUtf16(book.sheets[i].name);
      d += static_cast<char>(name.size());
      d += '\x01';
      for (char16_t c : name) Put16(d, c);
      Record(g, kBoundSheet, d);
    }
    WriteSst(g, strings, total);
    Record(g, kEof, {});
    return g;
  };

  std::vector<uint32_t> offsets(book.sheets.size(), 0);
  uint32_t offset = static_cast<uint32_t>(globals(offsets).size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    offsets[i] = offset;
    offset += static_cast<uint32_t>(sheets[i].bytes.size());
  }
  std::string stream = globals(offsets);
  for (const SheetStream& s : sheets) stream += s.bytes;
  return stream;
}

constexpr uint32_t kFreeSector = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD,
                   kDifatSector = 0xFFFFFFFC;
// The header lists the first 109 FAT sectors; a DIFAT sector lists 127 more.
constexpr std::size_t kHeaderFatSectors = 109, kDifatEntries = 127;
constexpr std::size_t kSectorSize = 512;

std::string DirectoryEntry(const std::u16string& name, uint8_t type, uint32_t child, uint32_t start,
                           uint32_t size) {
  std::string e;
  for (std::size_t i = 0; i < 32; ++i) Put16(e, i < name.size() ? name[i] : 0);
  Put16(e, name.empty() ? 0 : static_cast<uint16_t>((name.size() + 1) * 2));
  e += static_cast<char>(type);
  e += static_cast<char>(1);  // black
  Put32(e, kFreeSector);      // left sibling: none
  Put32(e, kFreeSector);      // right sibling: none
  Put32(e, child);
  e.append(16 + 4 + 8 + 8, '\0');  // class id, state bits, times
  Put32(e, start);
  Put32(e, size);
  Put32(e, 0);
  return e;
}

constexpr std::size_t kMiniSectorSize = 64, kMiniStreamCutoff = 4096;

std::size_t SectorsFor(std::size_t bytes, std::size_t sector) {
  return (bytes + sector - 1) / sector;
}

// Appends a chain of `count` sectors starting at `first` to a sector table.
void Chain(std::vector<uint32_t>& table, std::size_t first, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    table[first + i] = i + 1 < count ? static_cast<uint32_t>(first + i + 1) : kEndOfChain;
}

// A version 3 compound file with 512-byte sectors holding one stream "Workbook". A stream
// under 4096 bytes lives in the mini stream (64-byte sectors inside the root entry's own
// stream), as every reader of the format expects. Sectors in order: the stream's data (the
// workbook, or the mini stream holding it), one directory sector, the mini FAT if any, the
// DIFAT sectors that list the FAT sectors past the header's 109, the FAT.
std::string CompoundFile(const std::string& workbook) {
  const bool mini = workbook.size() < kMiniStreamCutoff;
  const std::size_t mini_sectors = mini ? SectorsFor(workbook.size(), kMiniSectorSize) : 0;
  const std::size_t data_bytes = mini ? mini_sectors * kMiniSectorSize : workbook.size();
  const std::size_t data_sectors = SectorsFor(data_bytes, kSectorSize);
  const std::size_t dir_sector = data_sectors;
  const std::size_t mini_fat_sectors = SectorsFor(mini_sectors * 4, kSectorSize);
  const std::size_t mini_fat_start = dir_sector + 1;
  const std::size_t difat_start = mini_fat_start + mini_fat_sectors;
  std::size_t fat_sectors = 1, difat_sectors = 0;
  for (;;) {
    difat_sectors = fat_sectors > kHeaderFatSectors
                        ? SectorsFor(fat_sectors - kHeaderFatSectors, kDifatEntries)
                        : 0;
    if (fat_sectors * 128 >= difat_start + difat_sectors + fat_sectors) break;
    ++fat_sectors;
  }
  const std::size_t fat_start = difat_start + difat_sectors;

  std::string header;
  header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.append(16, '\0');
  Put16(header, 0x003E);
  Put16(header, 0x0003);
  Put16(header, 0xFFFE);
  Put16(header, 9);  // 512-byte sectors
  Put16(header, 6);  // 64-byte mini sectors
  header.append(6, '\0');
  Put32(header, 0);  // directory sectors (always 0 in version 3)
  Put32(header, static_cast<uint32_t>(fat_sectors));
  Put32(header, static_cast<uint32_t>(dir_sector));
  Put32(header, 0);
  Put32(header, static_cast<uint32_t>(kMiniStreamCutoff));
  Put32(header, mini ? static_cast<uint32_t>(mini_fat_start) : kEndOfChain);
  Put32(header, static_cast<uint32_t>(mini_fat_sectors));
  Put32(header, difat_sectors ? static_cast<uint32_t>(difat_start) : kEndOfChain);
  Put32(header, static_cast<uint32_t>(difat_sectors));
  for (std::size_t i = 0; i < kHeaderFatSectors; ++i)
    Put32(header, i < fat_sectors ? static_cast<uint32_t>(fat_start + i) : kFreeSector);

  std::string file = header;
  file += workbook;
  file.append(data_sectors * kSectorSize - workbook.size(), '\0');

  std::string dir;
  // The root entry carries the mini stream; the workbook starts at its first (mini) sector.
  dir += DirectoryEntry(u"Root Entry", 5, 1, mini ? 0 : kEndOfChain,
                        static_cast<uint32_t>(mini ? data_bytes : 0));
  dir += DirectoryEntry(u"Workbook", 2, kFreeSector, 0, static_cast<uint32_t>(workbook.size()));
  dir += DirectoryEntry(u"", 0, kFreeSector, 0, 0);
  dir += DirectoryEntry(u"", 0, kFreeSector, 0, 0);
  file += dir;

  if (mini) {
    std::vector<uint32_t> mini_fat(mini_fat_sectors * 128, kFreeSector);
    Chain(mini_fat, 0, mini_sectors);
    for (uint32_t v : mini_fat) Put32(file, v);
  }

  // Each DIFAT sector: 127 further FAT sector numbers, then the next DIFAT sector's.
  for (std::size_t d = 0; d < difat_sectors; ++d) {
    for (std::size_t i = 0; i < kDifatEntries; ++i) {
      const std::size_t fat_index = kHeaderFatSectors + d * kDifatEntries + i;
      Put32(file,
            fat_index < fat_sectors ? static_cast<uint32_t>(fat_start + fat_index) : kFreeSector);
    }
    Put32(file, d + 1 < difat_sectors ? static_cast<uint32_t>(difat_start + d + 1) : kEndOfChain);
  }

  std::vector<uint32_t> fat(fat_sectors * 128, kFreeSector);
  Chain(fat, 0, data_sectors);
  fat[dir_sector] = kEndOfChain;
  Chain(fat, mini_fat_start, mini_fat_sectors);
  for (std::size_t i = 0; i < difat_sectors; ++i) fat[difat_start + i] = kDifatSector;
  for (std::size_t i = 0; i < fat_sectors; ++i) fat[fat_start + i] = kFatSector;
  for (uint32_t v : fat) Put32(file, v);
  return file;
}

}  // namespace

void XlsSheet::Set(std::size_t row, std::size_t column, XlsCell cell) {
  if (rows.size() <= row) rows.resize(row + 1);
  if (rows[row].size() <= column) rows[row].resize(column + 1);
  rows[row][column] = std::move(cell);
}

void XlsSheet::SetColumn(std::size_t column, XlsColumn look) {
  if (columns.size() <= column) columns.resize(column + 1);
  columns[column] = look;
}

uint16_t XlsColumnWidthUnits(double characters) {
  const double pixels = std::floor(characters * kDigitPixels + kMarginPixels);
  return static_cast<uint16_t>(std::clamp(std::floor(pixels / kDigitPixels * 256), 0.0, 65535.0));
}

XlsSheet& XlsBook::AddSheet(std::string name) {
  sheets.push_back(XlsSheet{std::move(name), {}, {}});
  return sheets.back();
}

std::string BuildXls(const XlsBook& book) {
  return CompoundFile(WorkbookStream(book));
}

bool WriteXls(const XlsBook& book, const std::string& path, std::string* why) {
  std::string bytes;
  try {
    bytes = BuildXls(book);
  } catch (const std::exception& e) {
    if (why) *why = e.what();
    return false;
  }
  return WriteFileReplacing(path, bytes, why);
}

XlsBook TextBook(const std::vector<std::vector<std::string>>& rows) {
  XlsBook book;
  XlsSheet& sheet = book.AddSheet("Sheet1");
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) sheet.Set(r, c, XlsText{rows[r][c]});
  return book;
}

}  // namespace kx::host
