// The import instructions and the template they offer: the dialog as the user sees it, the
// save dialog and its questions, and the template file read back by the host's reader and by
// xlrd, an independent one.

#include <filesystem>
#include <string>
#include <vector>

#include "host/kxcommon.h"
#include "host/libproc.h"
#include "host/testing/command.h"
#include "host/testing/file_size_limit.h"
#include "host/testing/temp_folder.h"
#include "plugin/flows/kxZqzyhgInterface.h"
#include "plugin/flows/tests/flow_fixture.h"

namespace kx::plugin::testing {
namespace {

using kx::host::testing::TempFolder;

// The save dialog must propose this name, and the dialog test saves under the same name inside its
// temporary folder.
constexpr char kTemplateName[] = "债券质押回购结息数据导入模板.xls";

// Compared with the memo as a whole, so order, blank lines and spacing all count. The ninth
// field's line, for one, has no gap after the last colon, while the eight lines above it have two
// spaces there.
const std::vector<std::string> kLines = {
    "债券质押回购结息导入功能仅支持EXCEL文件格式",
    "",
    "一、EXCEL文件",
    "第一字段：账套编号           格式：  1234",
    "第二字段：合同编号           格式：  154145",
    "第三字段：市场类别           格式：  上海",
    "第四字段：回购方向           格式：  融资",
    "第五字段：利息截止日期       格式：  20140829",
    "第六字段：结息日期           格式：  20140829",
    "第七字段：结息金额           格式：  1000.00",
    "第八字段：资金账户           格式：  1234",
    "第九字段：初始成交日期       格式：20140829",
    "",
    "二、详细解释：",
    "第三字段：市场类别       只能为“上海”或“深圳”",
    "第四字段：回购方向       只能为“融资”或“融券”",
    "第五、六字段：日期格式必须为YYYYMMDD",
    "第八字段：资金账户       非必填（除第八、九字段外，其余字段均为必填项！）",
    "第九字段：日期格式必须为YYYYMMDD  非必填（除第八、九字段外，其余字段均为必填项！）",
};

class InstructionsTest : public FlowTest {
 protected:
  // The success message names the full path after a CRLF, so each test builds it from the path it
  // passed in.
  std::string Saved(const std::string& path) { return "模板保存成功!\r\n路径：" + path; }
  TempFolder folder;
};

// The handler given to ExpectModal only runs once ShowImportInstructions opens the dialog near the
// end. Within it, each expected answer is queued before the click that uses it. The link is
// clicked twice: the first save dialog is cancelled and must leave no file, the second names a
// path. No replace question is queued for the second, because the file does not exist yet.
TEST_F(InstructionsTest, TheDialogAsTheUserSeesItAndItsLink) {
  const std::string path = folder.File(kTemplateName);
  platform->ExpectModal("TZqzyhgInterfaceForm", [&](tk::TForm& form) {
    // Casting to a reference throws std::bad_cast if another form was opened, so the checks below
    // cannot run against the wrong type.
    auto& dialog = dynamic_cast<TZqzyhgInterfaceForm&>(form);
    EXPECT_EQ(dialog.Caption(), "导入说明");
    EXPECT_EQ(dialog.LabelDesc->Caption(), "债券质押回购结息数据导入说明");
    EXPECT_EQ(dialog.Label7->Caption(), "导入模板下载");
    EXPECT_EQ(dialog.Label7->Parent(), dialog.PanelHead);
    EXPECT_EQ(dialog.Label7->Font().Color(), tk::clBlue);
    EXPECT_TRUE(dialog.Label7->Font().Style() & tk::fsUnderline);
    EXPECT_GT(dialog.Label7->Left(), dialog.PanelHead->Width() / 2);
    EXPECT_EQ(dialog.RichEdit1->Lines().Items(), kLines);
    EXPECT_TRUE(dialog.RichEdit1->ReadOnly());
    EXPECT_EQ(dialog.RichEdit1->Align(), tk::alClient);
    EXPECT_FALSE(dialog.BBtnOK->Visible());
    EXPECT_EQ(dialog.BBtnCancel->Caption(), "关闭");

    platform->ExpectSaveFile(std::nullopt);  // cancelled: nothing happens
    dialog.Label7->Click();
    // The request is kept even for a cancelled save dialog, which lets the proposed title, filter
    // and name be checked here. If the assertion fails it leaves only this handler, and the
    // closing click is skipped as well.
    const auto& request = platform->LastFileRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Title, "选择文件存放路径");
    EXPECT_EQ(request->Filter, "Excel文件(*.xls)|*.xls");
    EXPECT_EQ(request->FileName, kTemplateName);
    EXPECT_FALSE(std::filesystem::exists(path));

    platform->ExpectSaveFile(path);
    platform->ExpectMessage(Saved(path), "提示", 0x40);
    dialog.Label7->Click();
    EXPECT_TRUE(std::filesystem::exists(path));
    dialog.BBtnCancel->Click();
  });
  // Closing with the cancel button gives false, although a template was saved in the meantime.
  EXPECT_FALSE(ShowImportInstructions());
  platform->Verify();
}

// Answering no must return false without a success message and keep the old bytes. Answering yes
// must leave exactly the bytes BuildXls produces.
TEST_F(InstructionsTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  const std::string path = folder.Write("t.xls", "old");
  platform->ExpectMessage("该文件已经存在，是否替换？", "提示", 0x24, tk::IDNO);
  EXPECT_FALSE(WriteImportTemplate(path));
  EXPECT_EQ(folder.Read("t.xls"), "old");

  platform->ExpectMessage("该文件已经存在，是否替换？", "提示", 0x24, tk::IDYES);
  platform->ExpectMessage(Saved(path), "提示", 0x40);
  EXPECT_TRUE(WriteImportTemplate(path));
  // The book is built a second time here, so this holds only while BuildXls gives the same bytes
  // for the same content.
  EXPECT_EQ(folder.Read("t.xls"), kx::host::BuildXls(ImportTemplateBook()));
  platform->Verify();
}

// The user agreed to replace the file and the save failed: the old file is still there.
TEST_F(InstructionsTest, AFailedSaveLeavesTheOldFileAsItWas) {
  const std::string path = folder.Write("t.xls", "old");
  platform->ExpectMessage("该文件已经存在，是否替换？", "提示", 0x24, tk::IDYES);
  platform->ExpectMessage("模板保存失败\r\n无法写入文件：File too large", "系统提示", 0x30);
  {
    // The template has to be larger than 512 bytes for the write to fail. The braces end the
    // limit's lifetime before the folder is inspected.
    kx::host::testing::FileSizeLimit limit(512);
    EXPECT_FALSE(WriteImportTemplate(path));
  }
  EXPECT_EQ(folder.Read("t.xls"), "old");
  // One entry means that t.xls stands alone: the failed save left no partial or temporary file
  // beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);

  // With the parent folder missing, the failure comes at creating the file and not at writing it,
  // hence the other text. No replace question comes first, since there is no file to replace.
  platform->ExpectMessage("模板保存失败\r\n无法在文件夹中创建文件：No such file or directory",
                          "系统提示", 0x30);
  EXPECT_FALSE(WriteImportTemplate(folder.File("no/such/t.xls")));
  platform->Verify();
}

// The file itself, read by the host's reader and by xlrd: one sheet of that name, the headers,
// the text format of E, F, H and I, the width of G, and no data rows.
TEST_F(InstructionsTest, TheTemplateFileAsOtherReadersSeeIt) {
  const std::string path = folder.File("template.xls");
  platform->ExpectMessage(Saved(path), "提示", 0x40);
  ASSERT_TRUE(WriteImportTemplate(path));

  auto read =
      kx::host::GetLibProc<kx::host::ReadExcelFileFn>(kx::host::kCommonLibrary, "ReadExcelFile");
  ASSERT_NE(read, nullptr);
  kx::data::RecordSet rows;
  ASSERT_EQ(read("select * from [债券交易数据$]", path.c_str(), 0, &rows, nullptr), 1);
  // The reader returns the header line as an ordinary row, so a template without data has one row
  // and its headers are read as the values of row 0.
  ASSERT_EQ(rows.RowCount(), 1);
  std::vector<std::string> headers;
  for (int c = 0; c < rows.FieldCount(); ++c) headers.push_back(rows.Value(0, c).AsText());
  // The third header is 交易市场, while the instructions call that field 市场类别; the two texts are
  // checked separately.
  EXPECT_EQ(headers, (std::vector<std::string>{"账套编号", "合同编号", "交易市场", "回购方向",
                                               "利息截止日期", "结息日期", "结息金额", "资金账户",
                                               "初始成交日期"}));

  // xlrd fills the column, cell format and number format tables only with formatting_info=True.
  // Ten columns are printed, one more than the template has, to show that the formatting stops at
  // I.
  const std::string script = folder.Write("read.py", R"(import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print(book.sheet_names())
s = book.sheet_by_index(0)
print(s.nrows, '|'.join(s.row_values(0)))
fmt = lambda xf: book.format_map[book.xf_list[xf].format_key].format_str
for c in range(10):
    info = s.colinfo_map.get(c)
    print('ABCDEFGHIJ'[c], fmt(info.xf_index) if info else '-', info.width if info else '-')
)");
  // A dash pair marks a column without a record of its own. "@" is Excel's text format, which
  // keeps an entry such as 20140829 as typed. Widths go through XlsColumnWidthUnits because xlrd
  // reports the file's stored units and not characters.
  EXPECT_EQ(
      kx::host::testing::CommandOutput("/usr/bin/python3 " + script + " " + path),
      "['债券交易数据']\n"
      "1 账套编号|合同编号|交易市场|回购方向|利息截止日期|结息日期|结息金额|资金账户|初始成交日期\n"
      "A - -\nB - -\nC - -\nD - -\n"
      "E @ " +
          std::to_string(kx::host::XlsColumnWidthUnits(8.43)) +
          "\n"
          "F @ " +
          std::to_string(kx::host::XlsColumnWidthUnits(8.43)) +
          "\n"
          "G General " +
          std::to_string(kx::host::XlsColumnWidthUnits(12)) +
          "\n"
          "H @ " +
          std::to_string(kx::host::XlsColumnWidthUnits(8.43)) +
          "\n"
          "I @ " +
          std::to_string(kx::host::XlsColumnWidthUnits(8.43)) +
          "\n"
          "J - -\n");
}

}  // namespace
}  // namespace kx::plugin::testing
