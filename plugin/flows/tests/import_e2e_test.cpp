// The settlement import end to end: real workbooks (the project's template filled in, one saved
// by LibreOffice from a CSV) imported through the flow list against the reference server in
// this process, on a database file; and an import stopped half way, then run again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/inprocess/inprocess_connection.h"
#include "host/testing/command.h"
#include "host/testing/scripted_server.h"
#include "host/testing/temp_folder.h"
#include "host/xls_writer.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/flows/kxZqzyhgInterface.h"
#include "server/db.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin {
namespace {

using kx::host::XlsInteger;
using kx::host::XlsNumber;
using kx::host::XlsText;

constexpr char kContract[] = "XY2026001";  // a demo contract of 1001, 上海, 融资
constexpr char kAccount[] = "310501613600001001";
constexpr char kBookTitle[] = "导入债券质押回购结息数据";

bool ListParams(intptr_t user_data, kxTextSink write, void* sink) {
  WriteQueryParams(write, sink, *reinterpret_cast<const std::string*>(user_data));
  return true;
}

// Passes every call on, except that the booking number `fail_at` fails as a dropped
// connection would.
class Interrupted : public kx::host::ServerConnection {
 public:
  Interrupted(std::shared_ptr<kx::host::ServerConnection> inner, int fail_at)
      : inner_(std::move(inner)), fail_at_(fail_at) {}
  kx::data::Answer Call(const std::string& method, const std::string& params) override {
    if (method == "Imp_Hgjxls_Zqzyhg" && ++bookings_ == fail_at_)
      return {-1, {}, "与服务器的连接已断开"};
    return inner_->Call(method, params);
  }
  std::string UserName() const override { return inner_->UserName(); }

 private:
  std::shared_ptr<kx::host::ServerConnection> inner_;
  int fail_at_;
  int bookings_ = 0;
};

class ImportEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    connection = kx::host::InProcessServerConnection::Open(folder.File("kx.db"), "admin", error);
    ASSERT_NE(connection, nullptr) << error;
    guard = std::make_unique<kx::host::testing::ScopedServerConnection>(connection);
    db = kx::server::Db::Open(folder.File("kx.db"), "", error);
    ASSERT_NE(db, nullptr) << error;
    // The contract's first day is a business day on which a settlement may be booked.
    const auto start = db->QueryText("SELECT d_sdate FROM repo_contracts WHERE vc_xmbh = ?",
                                     {std::string(kContract)});
    ASSERT_TRUE(start);
    day = start->substr(0, 4) + start->substr(5, 2) + start->substr(8, 2);
    demo_settlements = AllSettlements().size();
    filter =
        "<Param QueryFlag=\"0\" FundID=\"1001\" sclb=\"0\" hgfx=\"0\" d_date=\"" + *start + "\"/>";

    form = std::make_unique<tk::TForm>(nullptr);
    list = new TFramTrade_ZQZYHGJY_Hgls(
        form.get(), QueryParams(&ListParams, reinterpret_cast<intptr_t>(&filter)));
    list->SetParent(form.get());
    form->Show();
  }
  void TearDown() override {
    form.reset();
    guard.reset();
  }

  // Imports the file through the dialog, expecting one box (none when `box` is empty).
  void Import(const std::string& file, const std::string& box = {}, unsigned flags = 0x40) {
    platform->ExpectOpenFile(file);
    if (!box.empty()) platform->ExpectMessage(box, kBookTitle, flags);
    list->actImport->Execute();
    platform->Verify();
  }
  // The amounts of the contract's settlements booked since the test began, in hundredths,
  // in the order booked.
  std::vector<long long> Settlements() {
    std::vector<long long> all = AllSettlements();
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(demo_settlements));
    return all;
  }
  std::vector<long long> AllSettlements() {
    std::vector<long long> out;
    db->ForEach(
        "SELECT f.en_lxbd FROM repo_flows f JOIN repo_contracts c ON c.l_bh = f.l_bh "
        "WHERE c.vc_xmbh = ? AND f.vc_type = 'JX' AND f.l_clbz = 1 ORDER BY f.l_lsbh",
        {std::string(kContract)}, {kx::server::ColumnKind::kInt},
        [&](const kx::server::DbRow& row) { out.push_back(row.Int(0)); });
    return out;
  }
  // A workbook of settlements of the demo contract on its first day, one per amount.
  std::string Workbook(const std::vector<std::string>& amounts, const std::string& name) {
    return Write(Book(amounts), name);
  }
  std::string Write(const kx::host::XlsBook& book, const std::string& name) {
    const std::string file = folder.File(name);
    EXPECT_TRUE(kx::host::WriteXls(book, file));
    return file;
  }
  kx::host::XlsBook Book(const std::vector<std::string>& amounts) {
    kx::host::XlsBook book = ImportTemplateBook();
    kx::host::XlsSheet& sheet = book.sheets[0];
    for (std::size_t i = 0; i < amounts.size(); ++i) {
      const std::size_t r = i + 1;
      sheet.Set(r, 0, XlsInteger{1001});
      sheet.Set(r, 1, XlsText{kContract});
      sheet.Set(r, 2, XlsText{"上海"});
      sheet.Set(r, 3, XlsText{"融资"});
      sheet.Set(r, 4, XlsText{day});
      sheet.Set(r, 5, XlsText{day});
      sheet.Set(r, 6, XlsText{amounts[i]});
      sheet.Set(r, 7, XlsText{kAccount});
    }
    return book;
  }

  kx::host::testing::TempFolder folder;
  std::shared_ptr<kx::host::InProcessServerConnection> connection;
  std::unique_ptr<kx::host::testing::ScopedServerConnection> guard;
  std::unique_ptr<kx::server::Db> db;
  tk::testing::ScriptedPlatformScope platform;
  std::unique_ptr<tk::TForm> form;
  TFramTrade_ZQZYHGJY_Hgls* list = nullptr;
  std::string day;  // YYYYMMDD
  std::string filter;
  std::size_t demo_settlements = 0;
};

// The project's template, filled in from row 2 as a user types into it (text in the text
// columns, numbers elsewhere), imports as it is.
TEST_F(ImportEndToEndTest, ATemplateFilledFromRow2Imports) {
  kx::host::XlsBook book = ImportTemplateBook();
  kx::host::XlsSheet& sheet = book.sheets[0];
  const std::vector<double> amounts = {1000.5, 250};
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    sheet.Set(i + 1, 0, XlsInteger{1001});
    sheet.Set(i + 1, 1, XlsText{kContract});
    sheet.Set(i + 1, 2, XlsText{"上海"});
    sheet.Set(i + 1, 3, XlsText{"融资"});
    sheet.Set(i + 1, 4, XlsText{day});
    sheet.Set(i + 1, 5, XlsText{day});
    sheet.Set(i + 1, 6, XlsNumber{amounts[i]});
    sheet.Set(i + 1, 7, XlsText{kAccount});
  }
  const std::string file = folder.File("filled.xls");
  ASSERT_TRUE(kx::host::WriteXls(book, file));
  Import(file);
  EXPECT_EQ(platform->MessageCount(), 0);
  EXPECT_EQ(Settlements(), (std::vector<long long>{100050, 25000}));
  // the list was refreshed and shows them
  int shown = 0;
  for (int r = 1; r <= list->DataSet()->RecordCount(); ++r) {
    list->DataSet()->SetRecNo(r);
    shown += list->DataSet()->FieldByName("vc_xmbh")->AsString() == kContract &&
             list->DataSet()->FieldByName("VC_TYPE")->AsString() == "JX";
  }
  EXPECT_GE(shown, 2);
}

// A CSV of settlement rows opened and saved as .xls by LibreOffice, the dates and the fund
// account read as text as a careful user would import them.
TEST_F(ImportEndToEndTest, AWorkbookSavedByLibreOfficeImports) {
  const std::string csv = folder.Write(
      "rows.csv",
      "账套编号,合同编号,交易市场,回购方向,利息截止日期,结息日期,结息金额,资金账户,初始成交日期\n"
      "1001," +
          std::string(kContract) + ",上海,融资," + day + "," + day + ",1000.00," + kAccount +
          ",\n"
          "1001," +
          std::string(kContract) + ",上海 ,融资," + day + "," + day + ",12.34,,\n");
  // comma separated, UTF-8, from line 1; E, F, H and I as text
  const std::string command =
      "HOME='" + folder.Path().string() +
      "' soffice --headless --norestore "
      "-env:UserInstallation=file://" +
      folder.File("lo-profile") +
      " --infilter=CSV:44,34,76,1,5/2/6/2/8/2/9/2 --convert-to xls:'MS Excel 97' --outdir '" +
      folder.Path().string() + "' '" + csv + "'";
  int status = 0;
  const std::string said = kx::host::testing::CommandOutput(command, &status);
  ASSERT_EQ(status, 0) << said;
  const std::string xls = folder.File("rows.xls");
  ASSERT_TRUE(std::filesystem::exists(xls)) << said;

  Import(xls);
  EXPECT_EQ(platform->MessageCount(), 0);
  EXPECT_EQ(Settlements(), (std::vector<long long>{100000, 1234}));
}

// An import that stopped after two of five rows, run again: the first two are skipped and
// named by sheet row, the other three booked, nothing twice.
TEST_F(ImportEndToEndTest, ARerunAfterAnInterruptionBooksExactlyTheRest) {
  const std::string file = Workbook({"1.00", "2.00", "3.00", "4.00", "5.00"}, "five.xls");
  {
    kx::host::testing::ScopedServerConnection cut(std::make_shared<Interrupted>(connection, 3));
    Import(file, "导入债券质押回购结息数据出错，请检查导入文件：\r与服务器的连接已断开", 0x30);
  }
  EXPECT_EQ(Settlements(), (std::vector<long long>{100, 200}));

  Import(file, "以下2行结息数据已在系统中登记，未重复导入（工作表行号，表头为第1行）:\n\r[2],[3]");
  EXPECT_EQ(Settlements(), (std::vector<long long>{100, 200, 300, 400, 500}));

  // and the whole file once more books nothing
  Import(file,
         "以下5行结息数据已在系统中登记，未重复导入（工作表行号，表头为第1行）:\n\r[2],[3],[4],[5],"
         "[6]");
  EXPECT_EQ(Settlements().size(), 5u);
}

// A settlement date of eight characters that names no day, in the fourth data row: the file is
// refused in the checking pass, so not even the rows before it reach the books.
TEST_F(ImportEndToEndTest, AFileWithADateThatIsNoDayBooksNothing) {
  for (const char* bad : {"2014AB01", "20250230"}) {
    SCOPED_TRACE(bad);
    kx::host::XlsBook book = Book({"1.00", "2.00", "3.00", "4.00"});
    book.sheets[0].Set(4, 5, XlsText{bad});  // sheet row 5, the settlement date
    platform->ExpectOpenFile(Write(book, "bad-date.xls"));
    platform->ExpectMessage("读取失败：结息日期格式不正确！请重新核对文件后再导入！",
                            "导入质押式回购结息数据", 0x30);
    list->actImport->Execute();
    platform->Verify();
    EXPECT_TRUE(Settlements().empty());
  }
}

TEST_F(ImportEndToEndTest, ARowRepeatedInOneFileIsBookedOnce) {
  Import(Workbook({"7.00", "8.00", "7.00"}, "twice.xls"),
         "以下1行结息数据已在系统中登记，未重复导入（工作表行号，表头为第1行）:\n\r[4]");
  EXPECT_EQ(Settlements(), (std::vector<long long>{700, 800}));
}

}  // namespace
}  // namespace kx::plugin
