// The interest-settlement import driven as a user does: the flow list's 导入 action, the file
// chosen in the open dialog, a real workbook read by the host's reader, the scripted back
// office answering the check, account, contract and booking methods, and every box in order.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/paramdoc.h"
#include "host/testing/temp_folder.h"
#include "host/waitform.h"
#include "host/xls_writer.h"
#include "plugin/flows/kxTrade_ZQZYHGJY_Hgls.h"
#include "plugin/flows/kxZqzyhgImport.h"
#include "plugin/flows/tests/flow_fixture.h"
#include "plugin/shell/kxPubUtils.h"

namespace kx::plugin::testing {
namespace {

constexpr char kCheck[] = "Zqzyhglsjx_Import_Check";
constexpr char kAccounts[] = "AccountCode_List";
constexpr char kContract[] = "Get_HgxxBh_Imp";
constexpr char kBook[] = "Imp_Hgjxls_Zqzyhg";
constexpr char kList[] = "GetTrade_ZQZYHgls_List";
constexpr char kCheckTitle[] = "导入质押式回购结息数据";
constexpr char kBookTitle[] = "导入债券质押回购结息数据";
constexpr char kMissingAccounts[] =
    "以下行号的资金账户信息在系统中不存在（工作表行号，表头为第1行）:\n\r";
std::string Skipped(int count) {
  return "以下" + std::to_string(count) +
         "行结息数据已在系统中登记，未重复导入（工作表行号，表头为第1行）:\n\r";
}

using Row = std::vector<std::string>;

// A data row of account set 1001 for contract 154145 unless changed.
Row Settlement(std::string amount = "1000.00", std::string account = "A1") {
  return {"1001", "154145", "上海", "融资", "20140829", "20140830", amount, account, ""};
}

bool FilterParams(intptr_t user_data, kxTextSink write, void* sink) {
  const auto* document = reinterpret_cast<const std::string*>(user_data);
  if (document->empty()) return false;
  WriteQueryParams(write, sink, *document);
  return true;
}

class ImportTest : public FlowTest {
 protected:
  ImportTest() : form(new tk::TForm(nullptr)) {
    frame = new TFramTrade_ZQZYHGJY_Hgls(
        form.get(), QueryParams(&FilterParams, reinterpret_cast<intptr_t>(&filter)));
    frame->SetParent(form.get());
    form->Show();
    server().On(kCheck, [](const ParamDoc&) { return kx::data::Answer{0, {}, {}}; });
    server().On(kAccounts, [this](const ParamDoc& doc) {
      std::vector<std::vector<Variant>> rows;
      for (const std::string& account : accounts[doc.Get("ztbh")]) rows.push_back({account});
      return kx::data::Answer{
          0, kx::data::WriteRowset(Table({{"vc_zh", FieldType::Text}}, rows)), {}};
    });
    // Contract 154145 is 77 in every account set; the key follows the contract number.
    server().On(kContract, [](const ParamDoc& doc) {
      const int key = doc.Get("sHTBH") == "154145" ? 77 : 88;
      return kx::data::Answer{
          1, kx::data::WriteRowset(Table({{"L_BH", FieldType::Integer}}, {{key}})), {}};
    });
    server().On(kBook, [](const ParamDoc&) { return kx::data::Answer{0, {}, {}}; });
    accounts["1001"] = {"A1", "A2"};
    kx::host::SetWaitFormHook([this](const std::string& text, bool showing) {
      if (showing) waits.push_back(text);
    });
  }
  ~ImportTest() override {
    kx::host::SetWaitFormHook(nullptr);
    form.reset();
  }

  struct Box {
    std::string text;
    std::string title;
    unsigned flags;
  };
  // Writes a workbook of the header and these rows and imports it through the dialog,
  // expecting these boxes in order.
  void Import(const std::vector<Row>& rows, std::vector<Box> boxes = {},
              const std::string& name = "jx.xls") {
    std::vector<Row> sheet = {{"账套编号", "合同编号", "交易市场", "回购方向", "利息截止日期",
                               "结息日期", "结息金额", "资金账户", "初始成交日期"}};
    sheet.insert(sheet.end(), rows.begin(), rows.end());
    ImportFile(folder.Write(name, kx::host::BuildXls(kx::host::TextBook(sheet))), std::move(boxes));
  }
  void ImportFile(const std::string& path, std::vector<Box> boxes = {}) {
    platform->ExpectOpenFile(path);
    for (const Box& box : boxes) platform->ExpectMessage(box.text, box.title, box.flags);
    frame->actImport->Execute();
    platform->Verify();
    EXPECT_FALSE(kx::host::WaitFormShowing());
    EXPECT_EQ(tk::Application().Cursor(), tk::crDefault);
  }
  std::vector<std::string> Booked() const { return office->Documents(kBook); }
  // Calls of the import's own methods.
  std::size_t ImportCalls() const {
    std::size_t n = 0;
    for (const char* method : {kCheck, kAccounts, kContract, kBook})
      n += office->Documents(method).size();
    return n;
  }
  int Refreshes() const { return static_cast<int>(office->Documents(kList).size()); }

  std::string filter = "<Param QueryFlag=\"0\" FundID=\"1001\" d_date=\"2024-03-15\"/>";
  std::map<std::string, std::vector<std::string>> accounts;
  std::vector<std::string> waits;
  kx::host::testing::TempFolder folder;
  std::unique_ptr<tk::TForm> form;
  TFramTrade_ZQZYHGJY_Hgls* frame = nullptr;
};

TEST_F(ImportTest, BooksEveryRowWithTheDocumentsInOrder) {
  Import({Settlement("1000.00"),
          {" 1001 ", "154146", "深圳 ", "融券", "2014/8/2", "20140901", "12.5", "", "20140101"}});
  const auto& request = platform->LastFileRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->Title, "选择导入的债券交易数据文件");
  EXPECT_EQ(request->Filter, "Excel文件|*.xls");
  EXPECT_EQ(request->DefaultExt, "xls");
  EXPECT_EQ(office->Documents(kCheck),
            (std::vector<std::string>{
                R"(<param sHTBH="154145" sZTBH="1001" sclb="1" ywlb="1351" sHTRQ=""/>)",
                R"(<param sHTBH="154146" sZTBH="1001" sclb="2" ywlb="1353" sHTRQ="20140101"/>)"}));
  EXPECT_EQ(office->Documents(kAccounts), std::vector<std::string>{R"(<param ztbh="1001"/>)"});
  EXPECT_EQ(office->Documents(kContract), office->Documents(kCheck));
  EXPECT_EQ(Booked(),
            (std::vector<std::string>{
                R"(<param l_bh="77" l_ztbh="1001" d_date="20140830" en_bj="0" en_lx="1000.00" )"
                R"(ywlb="JX" d_jxrq="20140829" lywlb="1351" bfzh="A1"/>)",
                R"(<param l_bh="88" l_ztbh="1001" d_date="20140901" en_bj="0" en_lx="12.5" )"
                R"(ywlb="JX" d_jxrq="2014/8/2" lywlb="1353" bfzh=""/>)"}));
  EXPECT_EQ(Refreshes(), 1);
  // The wait window said which pass and which row it was at.
  ASSERT_GE(waits.size(), 4u);
  EXPECT_EQ(waits.front(), "读取EXCEL数据开始，请稍候...");
  EXPECT_NE(std::find(waits.begin(), waits.end(),
                      "正在检查债券质押回购结息数据，请稍候...\n第 2 行，共 2 行"),
            waits.end());
  EXPECT_EQ(waits.back(), "正在导入债券质押回购结息数据，请稍候...\n第 2 行，共 2 行");
}

TEST_F(ImportTest, LocalChecksStopBeforeAnythingIsBooked) {
  struct Case {
    const char* name;
    Row row;
    const char* text;
  };
  auto with = [](int column, std::string value) {
    Row row = Settlement();
    row[static_cast<std::size_t>(column)] = std::move(value);
    return row;
  };
  const Case cases[] = {
      {"no account set", with(0, " "), "读取失败：帐套编号不可为空！请重新核对文件后再导入！"},
      {"no contract", with(1, ""), "读取失败：合同编号不可为空！请重新核对文件后再导入！"},
      {"market 上海市", with(2, "上海市"), "读取失败：交易市场不正确！请重新核对文件后再导入！"},
      {"direction code", with(3, "1351"), "读取失败：回购方向不正确！请重新核对文件后再导入！"},
      {"end date 7 characters", with(4, "2014082"),
       "读取失败：利息截止日期格式不正确！请重新核对文件后再导入！"},
      {"settlement date 2014-8-29", with(5, "2014-8-29"),
       "读取失败：结息日期格式不正确！请重新核对文件后再导入！"},
      // eight characters that are no day: refused here, not at the booking of their row
      {"end date 2014AB01", with(4, "2014AB01"),
       "读取失败：利息截止日期格式不正确！请重新核对文件后再导入！"},
      {"end date 30 February", with(4, "20140230"),
       "读取失败：利息截止日期格式不正确！请重新核对文件后再导入！"},
      {"end date before 1900", with(4, "18991231"),
       "读取失败：利息截止日期格式不正确！请重新核对文件后再导入！"},
      {"settlement date month 13", with(5, "20141301"),
       "读取失败：结息日期格式不正确！请重新核对文件后再导入！"},
      {"settlement date 2014.8.2", with(5, "2014.8.2"),
       "读取失败：结息日期格式不正确！请重新核对文件后再导入！"},
      {"settlement date 2014/8-2", with(5, "2014/8-2"),
       "读取失败：结息日期格式不正确！请重新核对文件后再导入！"},
      {"settlement date in full-width digits", with(5, "２０１４０８３０"),
       "读取失败：结息日期格式不正确！请重新核对文件后再导入！"},
      {"settlement date 29 February of a common year", with(5, "2015-2-29"),
       "读取失败：结息日期格式不正确！请重新核对文件后再导入！"},
      {"no amount", with(6, ""), "读取失败：结息金额不可为空！请重新核对文件后再导入！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // the bad row comes second: the first row's server check passed, nothing is booked
    Import({Settlement(), c.row}, {{c.text, kCheckTitle, 0x30}});
    EXPECT_TRUE(Booked().empty());
    EXPECT_TRUE(office->Documents(kAccounts).empty());
  }
  EXPECT_EQ(Refreshes(), 0);
}

TEST_F(ImportTest, TheServersRefusalInTheCheckingPassBooksNothing) {
  int checked = 0;
  server().On(kCheck, [&](const ParamDoc&) {
    return ++checked == 3 ? kx::data::Answer{-1, {}, "合同不存在"} : kx::data::Answer{0, {}, {}};
  });
  Import({Settlement("1"), Settlement("2"), Settlement("3"), Settlement("4")},
         {{"合同不存在", kCheckTitle, 0x30}});
  EXPECT_EQ(checked, 3);
  EXPECT_TRUE(Booked().empty());
  // an empty refusal text is still shown
  checked = 0;
  server().On(kCheck, [](const ParamDoc&) { return kx::data::Answer{-1, {}, {}}; });
  Import({Settlement()}, {{"", kCheckTitle, 0x30}});
  EXPECT_TRUE(Booked().empty());
  EXPECT_EQ(Refreshes(), 0);
}

TEST_F(ImportTest, NothingHappensWithoutAnAccountSetAFileOrAnXlsName) {
  filter = "<Param QueryFlag=\"0\" FundID=\"\"/>";
  frame->actImport->Execute();  // no dialog either
  filter.clear();
  frame->actImport->Execute();
  filter = "<Param QueryFlag=\"0\" FundID=\"1001\"/>";
  platform->ExpectOpenFile(std::nullopt);
  frame->actImport->Execute();
  const std::string xlsx =
      folder.Write("data.xlsx", kx::host::BuildXls(kx::host::TextBook({{"a"}, Settlement()})));
  ImportFile(xlsx);
  EXPECT_EQ(ImportCalls(), 0u);
  // DATA.XLS is accepted
  Import({Settlement()}, {}, "DATA.XLS");
  EXPECT_EQ(Booked().size(), 1u);
}

TEST_F(ImportTest, AHeaderOnlyWorkbookBooksNothingAndSaysNothing) {
  filter = "<Param QueryFlag=\"0\" FundID=\"1001,1002\"/>";
  Import({});
  EXPECT_TRUE(office->Documents(kCheck).empty());
  // the account list is asked for the navigation window's choice, as for any file
  EXPECT_EQ(office->Documents(kAccounts), std::vector<std::string>{R"(<param ztbh="1001,1002"/>)"});
  EXPECT_TRUE(Booked().empty());
  EXPECT_EQ(Refreshes(), 0);
  EXPECT_EQ(platform->MessageCount(), 0);
}

TEST_F(ImportTest, AWorkbookThatCannotBeReadSaysWhy) {
  const std::string good = kx::host::BuildXls(kx::host::TextBook({{"h"}, Settlement()}));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"a text file", "账套编号,合同编号\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    kx::data::RecordSet rows;
    const std::string file = folder.Write("bad.xls", c.bytes);
    ReadWorkbook("select * from [$A1:IU65535]", file, false, rows, {}, &why);
    ImportFile(file, {{"打开文件失败\r\n" + why, "导入账套分类数据", 0x30}});
    EXPECT_EQ(why.rfind("文件不是可读的 Excel 97-2003 工作簿", 0), 0u) << why;
  }
  ImportFile(folder.File("gone.xls"), {{"打开文件失败\r\n文件不存在", "导入账套分类数据", 0x30}});
  EXPECT_EQ(ImportCalls(), 0u);
}

TEST_F(ImportTest, UnknownFundAccountsAreBookedEmptyAndListedTenAtMost) {
  std::vector<Row> rows;
  for (int i = 1; i <= 12; ++i)
    rows.push_back(Settlement(std::to_string(i), "X" + std::to_string(i)));
  rows.push_back(Settlement("13", ""));  // an empty account is never reported
  rows.push_back(Settlement("14", "A2"));
  // named by sheet row: the first data row is row 2
  Import(rows, {{std::string(kMissingAccounts) + "[2],[3],[4],[5],[6],[7],[8],[9],[10],[11]...",
                 kBookTitle, 0x30}});
  const auto booked = Booked();
  ASSERT_EQ(booked.size(), 14u);
  EXPECT_NE(booked[0].find("bfzh=\"\""), std::string::npos);
  EXPECT_NE(booked[12].find("bfzh=\"\""), std::string::npos);
  EXPECT_NE(booked[13].find("bfzh=\"A2\""), std::string::npos);
}

TEST_F(ImportTest, EachRowsFundAccountIsLookedUpInItsOwnAccountSet) {
  accounts["1002"] = {"B1"};
  auto in = [](std::string ztbh, std::string amount, std::string account) {
    Row row = Settlement(std::move(amount), std::move(account));
    row[0] = std::move(ztbh);
    return row;
  };
  // A1 is 1001's and B1 is 1002's: only the rows that name the other set's account are listed
  Import({in("1001", "1", "A1"), in("1002", "2", "B1"), in("1002", "3", "A1"),
          in("1001", "4", "B1"), in("1002", "5", "B1")},
         {{std::string(kMissingAccounts) + "[4],[5]", kBookTitle, 0x30}});
  // each account set asked for once, before anything is booked
  EXPECT_EQ(office->Documents(kAccounts),
            (std::vector<std::string>{R"(<param ztbh="1001"/>)", R"(<param ztbh="1002"/>)"}));
  std::vector<std::string> sent;
  for (const std::string& doc : Booked())
    sent.push_back(kx::data::ParseParamDoc(doc).doc.Get("bfzh"));
  EXPECT_EQ(sent, (std::vector<std::string>{"A1", "B1", "", "", "B1"}));
}

TEST_F(ImportTest, TheAccountListOfALaterAccountSetFailingBooksNothing) {
  server().On(kAccounts, [](const ParamDoc& doc) {
    return doc.Get("ztbh") == "1002" ? kx::data::Answer{-1, {}, "账户表不可用"}
                                     : kx::data::Answer{0, {}, {}};
  });
  Row other = Settlement("2", "B1");
  other[0] = "1002";
  Import({Settlement("1"), other}, {{"账户表不可用", "获取账户信息", 0x10}});
  EXPECT_TRUE(Booked().empty());
  EXPECT_EQ(Refreshes(), 0);
}

// However the booking stops, the rows booked before it with their fund account left empty are
// reported after the failure; the row that failed is not, as nothing of it was booked.
TEST_F(ImportTest, RowsBookedBeforeAFailureAreStillReported) {
  const struct {
    const char* name;
    const char* failing;  // the method whose third call fails
    const char* box;
    const char* title;
  } cases[] = {
      {"the third booking fails", kBook,
       "导入债券质押回购结息数据出错，请检查导入文件：\r业务日期不是交易日", kBookTitle},
      {"the third contract lookup fails", kContract, "业务日期不是交易日", kCheckTitle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    auto answer = [&](const std::string& method, kx::data::Answer ok) {
      if (method == c.failing && ++calls == 3)
        return kx::data::Answer{-1, {}, "业务日期不是交易日"};
      return ok;
    };
    server().On(kContract, [&](const ParamDoc&) {
      return answer(kContract,
                    {1, kx::data::WriteRowset(Table({{"L_BH", FieldType::Integer}}, {{77}})), {}});
    });
    server().On(kBook, [&](const ParamDoc&) { return answer(kBook, {0, {}, {}}); });
    const int refreshes = Refreshes();
    const std::size_t booked = Booked().size();
    // sheet rows 3, 4 and 5 have unknown accounts; row 4 fails, row 5 is never reached
    Import({Settlement("1"), Settlement("2", "X"), Settlement("3", "Y"), Settlement("4", "Z")},
           {{c.box, c.title, 0x30}, {std::string(kMissingAccounts) + "[3]", kBookTitle, 0x30}});
    EXPECT_EQ(calls, 3);
    // the failed booking call counts among the documents sent
    EXPECT_EQ(Booked().size() - booked, std::string(c.failing) == kBook ? 3u : 2u);
    EXPECT_EQ(Refreshes(), refreshes + 1);
  }
}

TEST_F(ImportTest, AContractLookupWithoutAKeyStopsInsteadOfUsingAnotherRowsKey) {
  int calls = 0;
  server().On(kContract, [&](const ParamDoc&) {
    if (++calls == 1)
      return kx::data::Answer{
          1, kx::data::WriteRowset(Table({{"L_BH", FieldType::Integer}}, {{77}})), {}};
    return kx::data::Answer{1, {}, {}};  // found, but no row
  });
  Import({Settlement("1"), Settlement("2")},
         {{"账套1001的合同编号154145未找到对应的回购合同", kCheckTitle, 0x30}});
  EXPECT_EQ(Booked().size(), 1u);
  EXPECT_EQ(Refreshes(), 1);

  server().Fail(kContract, "合同编号154145对应多笔回购合同", 0);
  Import({Settlement("3")}, {{"合同编号154145对应多笔回购合同", kCheckTitle, 0x30}});
  EXPECT_EQ(Booked().size(), 1u);
}

TEST_F(ImportTest, RowsAlreadyBookedAreSkippedAndNamedBySheetRow) {
  // the server knows rows of amounts 2 and 4 already
  server().On(kBook, [](const ParamDoc& doc) {
    const std::string amount = doc.Get("en_lx");
    return kx::data::Answer{amount == "2" || amount == "4" ? 1 : 0, {}, {}};
  });
  // both reports of one run number the rows alike: the sheet's row 3 is the second data row
  Import({Settlement("1"), Settlement("2", "X"), Settlement("3"), Settlement("4")},
         {{std::string(kMissingAccounts) + "[3]", kBookTitle, 0x30},
          {Skipped(2) + "[3],[5]", kBookTitle, 0x40}});
  EXPECT_EQ(Booked().size(), 4u);
  EXPECT_EQ(Refreshes(), 1);

  // nothing new: no refresh
  server().On(kBook, [](const ParamDoc&) { return kx::data::Answer{1, {}, {}}; });
  Import({Settlement("1")}, {{Skipped(1) + "[2]", kBookTitle, 0x40}});
  EXPECT_EQ(Refreshes(), 1);
}

TEST_F(ImportTest, TheAccountListFailingStopsBeforeBooking) {
  server().Fail(kAccounts, "账户表不可用");
  Import({Settlement()}, {{"账户表不可用", "获取账户信息", 0x10}});
  server().Fail(kAccounts, "");
  Import({Settlement()});  // no text, no box
  EXPECT_TRUE(Booked().empty());
}

}  // namespace
}  // namespace kx::plugin::testing
