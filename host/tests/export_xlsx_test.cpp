// The workbook the export writes, read back by an independent reader: LibreOffice converts it
// to CSV, once with the cells as shown and once with their plain values, so that a number
// written as text would show. Also the format translation and the failure paths.
#include "host/export_xlsx.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/export_backend.h"
#include "host/grid_report.h"
#include "host/testing/command.h"
#include "host/testing/report_grid.h"
#include "host/testing/temp_folder.h"
#include "host/waitform.h"
#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::host {
namespace {

using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;
using testing::TempFolder;
using Table = std::vector<std::vector<std::string>>;

// The LibreOffice program, or empty when it is not installed.
std::string Converter() {
  for (const char* path :
       {"/usr/bin/soffice", "/usr/bin/libreoffice", "/usr/lib/libreoffice/program/soffice"})
    if (access(path, X_OK) == 0) return path;
  return {};
}

// Splits CSV text (comma, double quotes, one record a line).
Table ParseCsv(const std::string& text) {
  Table rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    any = true;
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      row.push_back(field);
      field.clear();
    } else if (ch == '\n' || ch == '\r') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      any = false;
    } else {
      field += ch;
    }
  }
  if (any) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// Converts workbooks to CSV files beside them (a.xlsx -> out/a.csv) in one LibreOffice run;
// `as_shown` writes the cells' shown texts, else their plain values.
bool ConvertToCsv(const std::string& soffice, const TempFolder& folder,
                  const std::vector<std::string>& books, bool as_shown, const std::string& out) {
  const std::string filter =
      std::string("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,") +
      (as_shown ? "true" : "false");
  std::vector<std::string> args = {
      soffice,        "-env:UserInstallation=file://" + folder.File("lo-profile"),
      "--headless",   "--norestore",
      "--convert-to", filter,
      "--outdir",     out};
  args.insert(args.end(), books.begin(), books.end());
  const pid_t pid = fork();
  if (pid == 0) {
    // The reader's own locale is fixed, so its CSV is the same on every machine.
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("HOME", folder.Path().c_str(), 1);
    freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Table ReadCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return ParseCsv(text.str());
}

// What the grid shows, as the reader shows the cells.
const Table kShown = {
    {"债券押式协议回购信息", "", "", "", "", ""},
    {"账套", "合同编号", "业务日期", "金额", "年利率(%)", "编号"},
    {"稳健增利", "HT01", "2024/03/15", "1,234,567.50", "2.125", "10"},
    {"进取", "HT'02, \"乙\"", "2024/01/02", "-0.50", "0.0001234", "20"},
    {"9999", "=HT+1", "", "", "3.50", "30"},
};
// The same cells' plain values: numbers and dates are numbers, not texts of numbers.
const Table kValues = {
    {"债券押式协议回购信息", "", "", "", "", ""},
    {"账套", "合同编号", "业务日期", "金额", "年利率(%)", "编号"},
    {"稳健增利", "HT01", "03/15/2024", "1234567.5", "2.125", "10"},
    {"进取", "HT'02, \"乙\"", "01/02/2024", "-0.5", "0.0001234", "20"},
    {"9999", "=HT+1", "", "", "3.5", "30"},
};

class WorkbookExport : public ::testing::Test {
 protected:
  WorkbookExport() {
    SetReportBackend(std::make_shared<WorkbookReportBackend>(folder.Path().string()));
  }
  ~WorkbookExport() override { SetReportBackend(nullptr); }

  // Exports the grid through the export component, the user choosing `path`.
  bool Export(const std::string& path, const std::string& title = "导出测试") {
    platform->ExpectSaveFile(path);
    TRepExportExcel exporter(nullptr);
    exporter.SetGrid(list.grid);
    exporter.SetTitle(title);
    exporter.SetCaption("债券押式协议回购信息");
    exporter.SetOptions(eoWriteTitle | eoAskFileName);
    const bool ok = exporter.Execute();
    platform->Verify();
    return ok;
  }

  TempFolder folder;
  testing::ReportGrid list;
  tk::testing::ScriptedPlatformScope platform;
};

TEST_F(WorkbookExport, TheReaderSeesTheGridAsShownUnderAnyNumberLocale) {
  const std::string soffice = Converter();
  if (soffice.empty()) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string plain = folder.File("plain.xlsx");
  const std::string comma = folder.File("comma.xlsx");
  ASSERT_TRUE(Export(plain, "债券质押式协议回购信息_1001_A/B_[2024-03-15]"));
  EXPECT_EQ(platform->LastFileRequest()->FileName,
            "债券质押式协议回购信息_1001_A_B_[2024-03-15].xlsx");
  EXPECT_EQ(platform->LastFileRequest()->DefaultExt, "xlsx");
  {
    // A user's locale with a decimal comma must not reach the numbers in the file.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
      GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    const bool ok = Export(comma);
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(ok);
  }
  ASSERT_TRUE(ConvertToCsv(soffice, folder, {plain, comma}, true, folder.File("shown")));
  ASSERT_TRUE(ConvertToCsv(soffice, folder, {plain}, false, folder.File("values")));
  EXPECT_EQ(ReadCsv(folder.File("shown/plain.csv")), kShown);
  EXPECT_EQ(ReadCsv(folder.File("shown/comma.csv")), kShown);
  EXPECT_EQ(ReadCsv(folder.File("values/plain.csv")), kValues);
}

TEST_F(WorkbookExport, ACancelledDialogWritesNothingAndSaysNothing) {
  platform->ExpectSaveFile(std::nullopt);
  TRepExportExcel exporter(nullptr);
  exporter.SetGrid(list.grid);
  exporter.SetTitle("回购信息");
  exporter.SetOptions(eoWriteTitle | eoAskFileName);
  EXPECT_FALSE(exporter.Execute());
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(WorkbookExport, WithoutAskingTheBookGoesToTheDefaultFolderUnderItsTitleWithProgress) {
  std::vector<std::string> waits;
  SetWaitFormHook(
      [&](const std::string& text, bool showing) { waits.push_back(showing ? text : "(closed)"); });
  TRepExportAction action(nullptr);
  action.SetTarget(&list.form);
  action.SetTitle("回购/信息");
  action.SetOptions(eoWriteTitle);
  EXPECT_TRUE(action.Execute());
  SetWaitFormHook(nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("回购_信息.xlsx")));
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.front(), "正在导出到 Excel，请稍候...");
  EXPECT_EQ(waits.back(), "(closed)");
}

// Records the wait window's bar each time the export lets the screen catch up.
class ProgressPlatform : public tk::testing::ScriptedPlatform {
 public:
  void ProcessMessages() override {
    tk::TForm* wait = WaitForm();
    // Messages may also be processed while no wait window is open; such calls are not recorded.
    if (wait == nullptr) return;
    const auto done = wait->GetPropertyValue("ProgressPosition");
    const auto total = wait->GetPropertyValue("ProgressMax");
    if (done && total) seen.emplace_back(done->AsInt(0), total->AsInt(0));
  }
  std::vector<std::pair<int64_t, int64_t>> seen;
};

TEST(WorkbookExportProgress, ALongExportLetsTheScreenShowItsProgress) {
  ProgressPlatform platform;
  // Makes this platform the current one for the test. It is declared after the platform, so it is
  // undone before the platform goes.
  tk::PlatformGuard guard(platform);
  TempFolder folder;
  SetReportBackend(std::make_shared<WorkbookReportBackend>(folder.Path().string()));
  // Enough rows for the export to let the screen catch up at least three times, which the checks
  // below need.
  testing::ReportGrid list(30000);
  TRepExportExcel exporter(nullptr);
  exporter.SetGrid(list.grid);
  exporter.SetTitle("回购信息");
  exporter.SetOptions(eoWriteTitle);
  EXPECT_TRUE(exporter.Execute());
  SetReportBackend(nullptr);
  // Taken from the grid itself, so the bar is measured against what the grid really lists.
  const int64_t rows = list.grid->RowCount();
  // The window opens without a bar, gets one for every row, and ends full.
  ASSERT_GE(platform.seen.size(), 3u);
  EXPECT_EQ(platform.seen[0], std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_EQ(platform.seen[1], std::make_pair(int64_t{0}, rows));
  EXPECT_EQ(platform.seen.back(), std::make_pair(rows, rows));
  for (size_t i = 2; i < platform.seen.size(); ++i)
    EXPECT_GE(platform.seen[i].first, platform.seen[i - 1].first);
}

TEST_F(WorkbookExport, AFailedWriteSaysSoAndLeavesNoFileUnderTheName) {
  struct Case {
    const char* name;
    std::string path;
    const char* says;
  };
  std::filesystem::create_directory(folder.File("taken.xlsx"));
  const Case cases[] = {
      {"a folder that does not exist", folder.File("missing/book.xlsx"), "无法在 "},
      {"a name a folder has", folder.File("taken.xlsx"), "无法保存文件 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform->ExpectSaveFile(c.path);
    TRepExportExcel exporter(nullptr);
    exporter.SetGrid(list.grid);
    exporter.SetTitle("回购信息");
    exporter.SetOptions(eoWriteTitle | eoAskFileName);
    // The box's text names the reason; the scripted platform checks the title and flags.
    WorkbookRequest book{c.path, "回购信息", true, {}};
    std::string error;
    EXPECT_FALSE(WriteGridWorkbook(GridReport(*list.grid), book, nullptr, error));
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    platform->ExpectMessage(error, "导出到Excel", 0x10);
    EXPECT_FALSE(exporter.Execute());
    platform->Verify();
  }
  // Nothing but the folder that took the name: no temporary file is left behind.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"taken.xlsx"});
  EXPECT_TRUE(std::filesystem::is_empty(folder.File("taken.xlsx")));
}

TEST(WorkbookExportLimits, TooManyRowsForASheetLeaveAnOlderFileAsItWas) {
  TempFolder folder;
  const std::string path = folder.Write("book.xlsx", "older");
  tk::TForm form(nullptr);
  auto* data = new tk::TADODataSet(&form);
  auto* source = new tk::TDataSource(&form);
  source->SetDataSet(data);
  auto* grid = new tk::TDBGridEh(&form);
  grid->SetDataSource(source);
  grid->Columns().Add()->SetFieldName("L_BH");
  auto rows = std::make_shared<RecordSet>();
  rows->AddField({"L_BH", FieldType::Integer});
  for (int i = 0; i < 1048576; ++i) rows->AddRow({Variant(i)});
  data->SetRecordset(rows);
  std::string error;
  EXPECT_FALSE(WriteGridWorkbook(GridReport(*grid), {path, "回购信息", true, {}}, nullptr, error));
  EXPECT_EQ(error,
            "导出失败，文件 " + path + " 未写入：列表有 1048576 行，超过一张工作表能容纳的行数");
  EXPECT_EQ(folder.Read("book.xlsx"), "older");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(WorkbookFormats, GridFormatsBecomeTheBooksFormats) {
  struct Case {
    const char* grid;
    const char* book;
  };
  const Case numbers[] = {
      {"", "General"},
      {",##0.00######", "#,##0.00######"},
      {"#,##0.00", "#,##0.00"},
      {",0.00;-,0.00", "#,##0.00;\"-\"#,##0.00"},
      {"0", "0"},
      {"0.00%", "0.00\"%\""},
      {"'￥'#,##0.00;'￥'-#,##0.00;'-'", "\"￥\"#,##0.00;\"￥-\"#,##0.00;\"-\""},
  };
  for (const Case& c : numbers) EXPECT_EQ(WorkbookNumberFormat(c.grid), c.book) << c.grid;
  EXPECT_EQ(WorkbookDateFormat("", false), "yyyy-mm-dd");
  EXPECT_EQ(WorkbookDateFormat("", true), "yyyy-mm-dd hh:mm:ss");
  EXPECT_EQ(WorkbookDateFormat("yyyy-mm-dd hh:nn", false), "yyyy-mm-dd hh:mm");
  EXPECT_EQ(WorkbookDateFormat("yyyy'年'm'月'd'日'", false), "yyyy\"年\"m\"月\"d\"日\"");
  EXPECT_EQ(WorkbookSheetName("债券押式协议回购信息"), "债券押式协议回购信息");
  EXPECT_EQ(WorkbookSheetName("a[1]:b/c"), "a_1__b_c");
  EXPECT_EQ(WorkbookSheetName(""), "Sheet1");
  EXPECT_EQ(WorkbookSheetName(std::string(40 * 3, 'x')).size(), 31u);
  EXPECT_EQ(WorkbookSheetName("债券质押式协议回购信息_1001_稳健增利_[2024-03-01_2024-03-31]"),
            "债券质押式协议回购信息_1001_稳健增利__2024-03-");
}

// A workbook part as text, read with the unzip program.
std::string BookPart(const std::string& book, const std::string& part) {
  return testing::CommandOutput("unzip -p '" + book + "' '" + part + "'");
}

// Whether the sheet's cell (such as "B4") is drawn in a bold font, and whether it holds a
// number, from the sheet's and the styles' XML.
struct StoredCell {
  bool found = false, bold = false, number = false;
};
StoredCell ReadStoredCell(const std::string& book, const std::string& ref) {
  pugi::xml_document sheet, styles;
  EXPECT_TRUE(sheet.load_string(BookPart(book, "xl/worksheets/sheet1.xml").c_str()));
  EXPECT_TRUE(styles.load_string(BookPart(book, "xl/styles.xml").c_str()));
  const pugi::xml_node cell =
      sheet.select_node(("//*[local-name()='c'][@r='" + ref + "']").c_str()).node();
  StoredCell out;
  if (!cell) return out;
  out.found = true;
  out.number = std::string(cell.attribute("t").as_string()) == "" && cell.child("v");
  const int xf = cell.attribute("s").as_int(0);
  const auto xfs = styles.select_nodes("//*[local-name()='cellXfs']/*[local-name()='xf']");
  if (xf >= static_cast<int>(xfs.size())) return out;
  const int font = xfs[static_cast<size_t>(xf)].node().attribute("fontId").as_int(0);
  const auto fonts = styles.select_nodes("//*[local-name()='fonts']/*[local-name()='font']");
  if (font >= static_cast<int>(fonts.size())) return out;
  out.bold = static_cast<bool>(fonts[static_cast<size_t>(font)].node().child("b"));
  return out;
}

TEST_F(WorkbookExport, ARowTheListDrawsInBoldIsBoldInTheBookAndKeepsItsNumbers) {
  // The list draws its second row (a totals row) in bold.
  list.grid->OnGetCellParams = [](tk::TObject*, tk::TColumnEh*, tk::TCellParamsEh& params) {
    if (params.RecNo == 2) params.Font.SetBold(true);
  };
  const std::string path = folder.File("totals.xlsx");
  ASSERT_TRUE(Export(path));
  // Row 1 the heading, row 2 the titles: the grid's rows 1 and 2 are rows 3 and 4.
  struct Case {
    const char* ref;
    bool bold, number;
  } cases[] = {{"B3", false, false}, {"D3", false, true}, {"B4", true, false}, {"D4", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    const StoredCell cell = ReadStoredCell(path, c.ref);
    ASSERT_TRUE(cell.found);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.number, c.number);
  }
}

}  // namespace
}  // namespace kx::host
