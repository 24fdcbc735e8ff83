// The exports of libkxCommon.so and libkxSkin.so, reached the way the plug-in reaches them:
// by name through GetLibProcAddress.
#include "host/kxcommon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "host/libproc.h"
#include "host/testing/scripted_server.h"
#include "host/testing/temp_folder.h"
#include "host/xls_writer.h"
#include "toolkit/extctrls.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::host {
namespace {

using kx::data::RecordSet;
using testing::TempFolder;

// Column IU is 9 * 26 + 21 = 255, so this asks for 255 columns by 65535 rows. It names no sheet,
// which selects the first one.
constexpr const char* kWholeSheet = "select * from [$A1:IU65535]";

// Looks the export up by name, so a test depends on the exported symbol and the function type, not
// on a directly linked function.
ReadExcelFileFn Reader() {
  auto fn = GetLibProc<ReadExcelFileFn>(kCommonLibrary, "ReadExcelFile");
  EXPECT_NE(fn, nullptr);
  return fn;
}

// Every cell of a record set as text, "<null>" for null.
std::vector<std::vector<std::string>> Cells(const RecordSet& rs) {
  // Null gets a text of its own, so an empty cell and a cell holding empty text do not compare
  // equal.
  std::vector<std::vector<std::string>> out;
  for (int r = 0; r < rs.RowCount(); ++r) {
    auto& row = out.emplace_back();
    for (int c = 0; c < rs.FieldCount(); ++c)
      row.push_back(rs.Value(r, c).IsNull() ? "<null>" : rs.Value(r, c).AsText());
  }
  return out;
}

// A settlement workbook as the import expects it: a header, then rows of mixed cells.
XlsBook SettlementBook() {
  XlsBook book;
  // Rows and columns count from 0 here, while the queries use sheet addresses: Set(1, 1, ...)
  // fills cell B2.
  XlsSheet& sheet = book.AddSheet("结息");
  const char* header[] = {"账套编号",     "合同编号", "交易市场", "回购方向",
                          "利息截止日期", "结息日期", "结息金额"};
  for (int c = 0; c < 7; ++c) sheet.Set(0, c, XlsText{header[c]});
  sheet.Set(1, 0, XlsInteger{1234});
  sheet.Set(1, 1, XlsText{"154145"});
  // The trailing blank is deliberate: the reader has to hand it on untrimmed.
  sheet.Set(1, 2, XlsText{"上海 "});
  sheet.Set(1, 3, XlsText{"融资"});
  sheet.Set(1, 4, XlsInteger{20140829});   // a whole number as Excel stores it
  sheet.Set(1, 5, XlsNumber{20140830.0});  // the same as a floating-point cell
  sheet.Set(1, 6, XlsNumber{1000.5});
  // Negative zero has to come out as "0", without the sign.
  sheet.Set(2, 0, XlsNumber{-0.0});
  sheet.Set(2, 4, XlsDate{41880});  // 2014-08-29 shown as a date
  // In binary floating point this sum is slightly above 0.3; the expected text is the short "0.3"
  // a cell shows.
  sheet.Set(2, 6, XlsNumber{0.1 + 0.2});
  sheet.Set(4, 0, std::monostate{});  // formatted but empty rows at the end
  // Added last, when the sheet reference above is no longer used, so nothing here depends on
  // whether adding a sheet moves the earlier ones.
  book.AddSheet("说明").Set(0, 0, XlsText{"第二张表"});
  return book;
}

TEST(ReadExcelFile, GivesEveryRowAsTheCellsShowThem) {
  TempFolder folder;
  const std::string file = folder.Write("import.xls", BuildXls(SettlementBook()));
  RecordSet rows;
  // The third argument 0 means that the first row is data: the headings come back as row 0 and the
  // fields are named F1 to F7. The function returns 1 for success.
  ASSERT_EQ(Reader()(kWholeSheet, file.c_str(), 0, &rows, nullptr), 1);
  ASSERT_EQ(rows.FieldCount(), 7);
  EXPECT_EQ(rows.Field(0).name, "F1");
  EXPECT_EQ(rows.Field(6).name, "F7");
  // Three rows are expected although the book touches row index 4: the empty rows at the end are
  // dropped. Cells never set in a kept row are null. The integer 20140829 stays plain digits,
  // while day number 41880 in a date cell becomes "2014-08-29".
  const std::vector<std::vector<std::string>> expected = {
      {"账套编号", "合同编号", "交易市场", "回购方向", "利息截止日期", "结息日期", "结息金额"},
      {"1234", "154145", "上海 ", "融资", "20140829", "20140830", "1000.5"},
      {"0", "<null>", "<null>", "<null>", "2014-08-29", "<null>", "0.3"},
  };
  EXPECT_EQ(Cells(rows), expected);
}

TEST(ReadExcelFile, SheetNameRangeAndHeadingNames) {
  TempFolder folder;
  const std::string file = folder.Write("import.xls", BuildXls(SettlementBook()));
  RecordSet rows;
  // Keywords may be in upper case, and a sheet name ending in $ without a range takes the whole
  // sheet.
  ASSERT_EQ(Reader()("SELECT * FROM [说明$]", file.c_str(), 0, &rows, nullptr), 1);
  EXPECT_EQ(Cells(rows), (std::vector<std::vector<std::string>>{{"第二张表"}}));

  // B2:C9 starts at row index 1 and column index 1. Of its eight rows only the first has values in
  // B or C, so one row comes back.
  ASSERT_EQ(Reader()("select * from [$B2:C9]", file.c_str(), 0, &rows, nullptr), 1);
  EXPECT_EQ(Cells(rows), (std::vector<std::vector<std::string>>{{"154145", "上海 "}}));

  // With 1 as the third argument the first row supplies the field names, so the three rows of the
  // sheet become two.
  ASSERT_EQ(Reader()(kWholeSheet, file.c_str(), 1, &rows, nullptr), 1);
  EXPECT_EQ(rows.Field(1).name, "合同编号");
  EXPECT_EQ(rows.RowCount(), 2);
  EXPECT_EQ(rows.Value(0, "合同编号").AsText(), "154145");
}

TEST(ReadExcelFile, HeaderOnlyGivesOneRow) {
  TempFolder folder;
  const std::string file = folder.Write("h.xls", BuildXls(TextBook({{"账套编号", "合同编号"}})));
  RecordSet rows;
  ASSERT_EQ(Reader()(kWholeSheet, file.c_str(), 0, &rows, nullptr), 1);
  // The heading counts as data here, so a workbook without entries still gives one row and differs
  // from a failed read.
  EXPECT_EQ(rows.RowCount(), 1);
}

TEST(ReadExcelFile, ReportsFailureForWhatItCannotRead) {
  TempFolder folder;
  const std::string good = BuildXls(SettlementBook());
  // The first group varies the file: none, plain text, then three cuts of a valid workbook, down
  // to its last 512 bytes missing. The other three cases keep the workbook intact, so that only
  // the query can be the reason.
  const struct {
    const char* name;
    std::string query;
    std::string bytes;  // written to the file; empty: no file
    std::string reason;
  } cases[] = {
      {"missing file", kWholeSheet, "", "文件不存在"},
      {"text file", kWholeSheet, "账套编号,合同编号\n1,2\n", "文件不是可读的 Excel 97-2003 工作簿"},
      {"header of a compound file only", kWholeSheet, good.substr(0, 512),
       "文件不是可读的 Excel 97-2003 工作簿"},
      {"cut in the middle", kWholeSheet, good.substr(0, good.size() / 2),
       "文件不是可读的 Excel 97-2003 工作簿"},
      {"cut by one sector", kWholeSheet, good.substr(0, good.size() - 512),
       "文件不是可读的 Excel 97-2003 工作簿"},
      {"not the supported query", "select a from [$A1:B2]", good,
       "只支持“select * from [工作表$区域]”形式的查询"},
      {"no such sheet", "select * from [Sheet9$]", good, "工作簿中没有名为“Sheet9”的工作表"},
      {"bad range", "select * from [$B2:A1]", good, "单元格区域的终点在起点之前"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = folder.File("case.xls");
    // Removes what the previous case left, so that empty bytes mean "no file" wherever the entry
    // stands in the table.
    std::filesystem::remove(file);
    if (!c.bytes.empty()) folder.Write("case.xls", c.bytes);
    RecordSet rows;
    // The stale field and the stale text show that a failure empties the record set and replaces
    // the reason, rather than leaving old results behind.
    rows.AddField({.name = "stale"});
    std::string why = "stale";
    EXPECT_EQ(Reader()(c.query.c_str(), file.c_str(), 0, &rows, &why), 0);
    EXPECT_EQ(rows.FieldCount(), 0);
    // Compared as a prefix, so the reader may add details behind the expected text.
    EXPECT_EQ(why.substr(0, c.reason.size()), c.reason);
    // the caller need not ask why
    EXPECT_EQ(Reader()(c.query.c_str(), file.c_str(), 0, &rows, nullptr), 0);
  }
  RecordSet rows;
  std::string why;
  // A null and an empty name give the same reason.
  EXPECT_EQ(Reader()(kWholeSheet, nullptr, 0, &rows, &why), 0);
  EXPECT_EQ(why, "没有文件名");
  EXPECT_EQ(Reader()(kWholeSheet, "", 0, &rows, &why), 0);
  EXPECT_EQ(why, "没有文件名");
  // The file does not exist either, yet the reason names the record set: that argument is checked
  // before the file.
  EXPECT_EQ(Reader()(kWholeSheet, folder.File("x.xls").c_str(), 0, nullptr, &why), 0);
  EXPECT_EQ(why, "没有存放结果的记录集");
}

// A FIFO would block the reader until its time runs out, a folder or a device is no
// workbook: the path is refused before the reader starts.
TEST(ReadExcelFile, RefusesWhatIsNotARegularFile) {
  TempFolder folder;
  const std::string fifo = folder.File("pipe.xls");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One path of each kind: a FIFO, a folder and a character device.
  for (const std::string& path : {fifo, folder.Path().string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    RecordSet rows;
    std::string why;
    EXPECT_EQ(Reader()(kWholeSheet, path.c_str(), 0, &rows, &why), 0);
    EXPECT_EQ(why, "不是普通文件");
  }
  // a link to a workbook is read as the workbook
  const std::string book = folder.Write("book.xls", BuildXls(TextBook({{"a"}})));
  // The check for a regular file therefore has to look at the target of a link, not at the link
  // itself.
  std::filesystem::create_symlink(book, folder.File("link.xls"));
  RecordSet rows;
  EXPECT_EQ(Reader()(kWholeSheet, folder.File("link.xls").c_str(), 0, &rows, nullptr), 1);
  EXPECT_EQ(rows.RowCount(), 1);
}

// Only cells that hold a value travel: a value far down a narrow sheet gives every row up to
// it, and one whose area would need millions of empty cells is refused with the reason.
TEST(ReadExcelFile, SparseSheets) {
  TempFolder folder;
  XlsBook narrow;
  narrow.AddSheet("Sheet1").Set(0, 0, XlsText{"top"});
  // Row index 65534 is sheet row 65535, the last one the query covers. The area is 65535 * 9 =
  // 589815 cells, well under the limit of 4194240.
  narrow.sheets[0].Set(65534, 8, XlsText{"bottom"});
  RecordSet rows;
  ASSERT_EQ(Reader()(kWholeSheet, folder.Write("narrow.xls", BuildXls(narrow)).c_str(), 0, &rows,
                     nullptr),
            1);
  ASSERT_EQ(rows.RowCount(), 65535);
  ASSERT_EQ(rows.FieldCount(), 9);
  EXPECT_EQ(rows.Value(0, 0).AsText(), "top");
  EXPECT_TRUE(rows.Value(0, 8).IsNull());
  // A cell in the middle of the gap: rows without values still exist and read as null.
  EXPECT_TRUE(rows.Value(30000, 4).IsNull());
  EXPECT_EQ(rows.Value(65534, 8).AsText(), "bottom");

  XlsBook corner;
  // Column index 254 is IU, so this one cell stretches the area to 65535 * 255 = 16711425 cells,
  // above the limit.
  corner.AddSheet("Sheet1").Set(65534, 254, XlsText{"IU65535"});
  std::string why;
  // rows still holds the narrow sheet as well; the refusal has to empty all of it.
  rows.AddField({.name = "stale"});
  EXPECT_EQ(
      Reader()(kWholeSheet, folder.Write("corner.xls", BuildXls(corner)).c_str(), 0, &rows, &why),
      0);
  EXPECT_EQ(rows.FieldCount(), 0);
  EXPECT_EQ(why, "工作表的数据区域过大（65535 行 × 255 列），最多可读 4194240 个单元格");
}

// Headings name the fields; one that is blank or already taken keeps a free name of its own.
TEST(ReadExcelFile, HeadingNamesStayUnique) {
  TempFolder folder;
  const std::string file = folder.Write(
      "h.xls",
      BuildXls(TextBook({{"F2", "", "合同编号", "合同编号", "F4"}, {"1", "2", "3", "4", "5"}})));
  RecordSet rows;
  std::string why;
  ASSERT_EQ(Reader()(kWholeSheet, file.c_str(), 1, &rows, &why), 1) << why;
  std::vector<std::string> names;
  for (const auto& field : rows.Fields()) names.push_back(field.name);
  // Column by column: "F2" is free and kept; the blank second heading would become F2, which is
  // taken, so it gets F2_2; the repeated 合同编号 in column 4 falls back to F4; the real heading "F4"
  // in column 5 then finds its name taken and becomes F5.
  EXPECT_EQ(names, (std::vector<std::string>{"F2", "F2_2", "合同编号", "F4", "F5"}));
  ASSERT_EQ(rows.RowCount(), 1);
  EXPECT_EQ(rows.Value(0, "F2_2").AsText(), "2");
  EXPECT_EQ(rows.Value(0, "F4").AsText(), "4");
  EXPECT_EQ(rows.Value(0, "F5").AsText(), "5");
}

// Damaged files of every kind: the reader answers for each and the caller lives on.
TEST(ReadExcelFile, DamagedFilesNeverBringTheCallerDown) {
  TempFolder folder;
  const std::string good = BuildXls(SettlementBook());
  int read = 0, refused = 0;
  // Starts behind the first 512 bytes, the header of the compound file. As 61 shares no factor
  // with 512, the damaged bytes fall at varying places within the sectors.
  for (std::size_t at = 512; at < good.size(); at += 61) {
    std::string bytes = good;
    // XOR with a value other than zero changes the byte whatever it was, so each pass works on a
    // really damaged copy.
    bytes[at] = static_cast<char>(bytes[at] ^ 0xA5);
    const std::string file = folder.Write("damaged.xls", bytes);
    RecordSet rows;
    const int ok = Reader()(kWholeSheet, file.c_str(), 0, &rows, nullptr);
    // Both answers are allowed, since a changed byte may lie where the reader does not notice it.
    // What counts is that the call returns with one of the two.
    ASSERT_TRUE(ok == 0 || ok == 1);
    (ok ? read : refused)++;
  }
  // Guards against a loop that hardly runs: more than 50 passes need a workbook of more than 3562
  // bytes (512 + 50 * 61).
  EXPECT_GT(read + refused, 50);
}

// Builds a server reply with one row for each entry, the code in the first column and its label in
// the second.
RecordSet Dictionary(const std::vector<std::pair<std::string, std::string>>& entries) {
  RecordSet rs;
  rs.AddField({.name = "vc_code"});
  rs.AddField({.name = "vc_name"});
  for (const auto& [code, name] : entries)
    rs.AddRow({kx::data::Variant(code), kx::data::Variant(name)});
  return rs;
}

// Tests queue the server's replies and the expected messages first, because the export makes its
// server call and shows its message before it returns.
class CommonServer : public ::testing::Test {
 protected:
  testing::ScriptedSession session_;
  tk::testing::ScriptedPlatformScope platform_;
};

TEST_F(CommonServer, FillDictionaryToItemsFillsBothListsPairwise) {
  session_.server->Expect("Host_Dictionary")
      .Document("<Param Name=\"用户账套\"/>")
      .Rows(Dictionary({{"1", "A"}, {"3", "基金C"}}));
  auto fill = GetLibProc<FillDictionaryToItemsFn>(kCommonLibrary, "FillDictionaryToItems");
  ASSERT_NE(fill, nullptr);
  // Both lists start filled, so the comparison below also shows that old entries are replaced and
  // not appended to.
  tk::TStrings codes{"old"}, labels{"old"};
  EXPECT_EQ(fill("用户账套", &codes, &labels), 2);
  EXPECT_EQ(codes.Items(), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(labels.Items(), (std::vector<std::string>{"A", "基金C"}));
}

TEST_F(CommonServer, FillDictionaryToItemsFailureShowsTextAndKeepsLists) {
  session_.server->Expect("Host_Dictionary").Fail(-1, "未知的字典：x");
  // The message carries the server's own text; only the caption comes from the host.
  platform_->ExpectMessage("未知的字典：x", "获取字典数据", 0x10);
  auto fill = GetLibProc<FillDictionaryToItemsFn>(kCommonLibrary, "FillDictionaryToItems");
  tk::TStrings codes{"9"}, labels{"old"};
  // 0 is the failure result here, and the lists keep their entries, so a control filled earlier
  // would not lose its choices.
  EXPECT_EQ(fill("x", &codes, &labels), 0);
  EXPECT_EQ(codes.Items(), (std::vector<std::string>{"9"}));
  EXPECT_EQ(labels.Items(), (std::vector<std::string>{"old"}));
}

TEST_F(CommonServer, GetDatabaseDateGivesTheServersClockOrFails) {
  RecordSet now;
  now.AddField({.name = "d_now", .type = kx::data::FieldType::Date});
  now.AddRow({kx::data::Variant(kx::data::DateTime::FromYmdHms(2014, 8, 29, 18, 30, 0))});
  // Two replies are queued: the first call of the export takes the clock, the second the failure.
  session_.server->Expect("Host_DatabaseDate").Document("").Rows(now);
  session_.server->Expect("Host_DatabaseDate").Fail(-1, "数据库不可用");
  auto date = GetLibProc<GetDatabaseDateFn>(kCommonLibrary, "GetDatabaseDate");
  ASSERT_NE(date, nullptr);
  // -7 is a marker: it has to be overwritten on success and to survive a failure.
  double value = -7;
  // 0 means success for this export and a negative value failure, unlike ReadExcelFile, where 1 is
  // success and 0 failure.
  ASSERT_EQ(date(&value), 0);
  EXPECT_EQ(kx::data::DateTime(value), kx::data::DateTime::FromYmdHms(2014, 8, 29, 18, 30, 0));
  value = -7;
  EXPECT_LT(date(&value), 0);
  EXPECT_EQ(value, -7);
}

TEST(SkinDialogForm, GivesTheHeadBandItsLook) {
  auto skin = GetLibProc<SkinDialogFormFn>(kSkinLibrary, "SkinDialogForm");
  ASSERT_NE(skin, nullptr);
  tk::TForm form(nullptr);
  auto* head = new tk::TPanel(&form);
  // The panel is recognised by this name. It starts red, so the white expected below can only come
  // from the skin call.
  head->SetName("PanelHead");
  head->SetParent(&form);
  head->SetColor(tk::clRed);
  skin(&form, 0);
  EXPECT_EQ(head->Color(), tk::clWhite);
  // A null form has to be accepted without a crash.
  skin(nullptr, 0);
}

}  // namespace
}  // namespace kx::host
