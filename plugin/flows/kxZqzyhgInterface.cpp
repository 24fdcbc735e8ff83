/*
 * Builds the instruction dialog in code and produces the workbook it offers for download. The
 * constructor fills the dialog from kInstructions and wires the link label; a click asks for a
 * path and hands it to WriteImportTemplate, which settles the question of replacing, builds a
 * fresh book through ImportTemplateBook and saves it. The constant tables drive the book's
 * content, while the instruction text repeats the same layout in words, so a change to the columns
 * has to be made in both.
 */
#include "plugin/flows/kxZqzyhgInterface.h"

#include <filesystem>
#include <memory>

#include "host/kxutils.h"
#include "plugin/shell/service.h"
#include "toolkit/dialogs.h"
#include "toolkit/platform.h"

namespace kx::plugin {

namespace {

constexpr char kTemplateName[] = "债券质押回购结息数据导入模板.xls";
constexpr char kSheetName[] = "债券交易数据";
// An entry's position is its column index in the sheet: the first lands in A and the ninth,
// 初始成交日期, in I. Moving one also shifts what the column indexes below refer to.
constexpr const char* kHeaders[] = {"账套编号", "合同编号",     "交易市场",
                                    "回购方向", "利息截止日期", "结息日期",
                                    "结息金额", "资金账户",     "初始成交日期"};
// Columns E, F, H and I hold dates and fund account numbers such as 20140829, which must stay
// text when a user types them; G holds the amount.
constexpr int kTextColumns[] = {4, 5, 7, 8};
// Zero-based like kTextColumns, where 4 is E; 6 is therefore G, the seventh header.
constexpr int kAmountColumn = 6;
constexpr double kAmountWidth = 12;

constexpr const char* kInstructions[] = {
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

// Windows message box values: 0x04 for the Yes and No buttons plus 0x20 for the question icon; 6
// is what the Yes button answers.
constexpr unsigned kMbYesNoQuestion = 0x24;
constexpr int kIdYes = 6;

}  // namespace

TZqzyhgInterfaceForm::TZqzyhgInterfaceForm(tk::TComponent* AOwner) : TBaseDialogForm(AOwner) {
  SetName("ZqzyhgInterfaceForm");
  SetCaption("导入说明");
  SetClientWidth(560);
  SetClientHeight(420);
  LabelDesc->SetCaption("债券质押回购结息数据导入说明");

  Label7 = Create<tk::TLabel>();
  Label7->SetName("Label7");
  Label7->SetParent(PanelHead);
  Label7->SetCaption("导入模板下载");
  // Leaves 12 units to the right edge, measured after the caption is set; the right anchor then
  // keeps that distance when the panel changes width.
  Label7->SetLeft(PanelHead->Width() - Label7->Width() - 12);
  Label7->SetTop(6);
  Label7->SetAnchors(tk::akTop | tk::akRight);
  Label7->Font().SetColor(tk::clBlue);
  Label7->Font().SetStyle(tk::fsUnderline);
  Label7->SetCursor(tk::crHandPoint);
  Label7->OnClick = [this](tk::TObject* sender) { Label7Click(sender); };

  RichEdit1 = Create<tk::TRichEdit>();
  RichEdit1->SetName("RichEdit1");
  RichEdit1->SetParent(this);
  RichEdit1->SetAlign(tk::alClient);
  RichEdit1->SetReadOnly(true);
  RichEdit1->SetScrollBars(tk::ssVertical);
  for (const char* line : kInstructions) RichEdit1->Lines().Add(line);

  BBtnOK->SetVisible(false);
  BBtnCancel->SetCaption("关闭");
  DoCreate();
}

void TZqzyhgInterfaceForm::Label7Click(tk::TObject*) {
  tk::TSaveDialog dialog(nullptr);
  dialog.Title = "选择文件存放路径";
  dialog.Filter = "Excel文件(*.xls)|*.xls";
  dialog.FileName = kTemplateName;
  // A cancelled dialog or an empty name ends without a message. The result is dropped because
  // WriteImportTemplate reports through its own boxes.
  if (dialog.Execute() && !dialog.FileName.empty()) WriteImportTemplate(dialog.FileName);
}

bool ShowImportInstructions() {
  const auto dialog = std::make_unique<TZqzyhgInterfaceForm>(nullptr);
  return dialog->ShowModal() == tk::mrOk;
}

kx::host::XlsBook ImportTemplateBook() {
  kx::host::XlsBook book;
  kx::host::XlsSheet& sheet = book.AddSheet(kSheetName);
  for (int column : kTextColumns) sheet.SetColumn(column, {.text = true});
  sheet.SetColumn(kAmountColumn, {.width = kAmountWidth});
  for (std::size_t c = 0; c < std::size(kHeaders); ++c)
    sheet.Set(0, c, kx::host::XlsText{kHeaders[c]});
  return book;
}

bool WriteImportTemplate(const std::string& file_name) {
  // The error_code overload does not throw on a file system error; it gives false, so the question
  // is skipped and WriteXls meets the problem and reports it.
  std::error_code error;
  if (std::filesystem::exists(file_name, error) &&
      kx::host::kxMsgBox("该文件已经存在，是否替换？", "提示", kMbYesNoQuestion) != kIdYes)
    return false;
  // The old file stays in place until the new one is complete: WriteXls writes beside it and
  // moves the finished file over it.
  std::string why;
  if (!kx::host::WriteXls(ImportTemplateBook(), file_name, &why)) {
    kx::host::kxMsgBox("模板保存失败\r\n" + why, "系统提示", kMbWarning);
    return false;
  }
  kx::host::kxMsgBox("模板保存成功!\r\n路径：" + file_name, "提示", kMbInformation);
  return true;
}

}  // namespace kx::plugin
