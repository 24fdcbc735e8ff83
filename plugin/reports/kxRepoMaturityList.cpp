/*
 * Fetches the contracts behind one bar of the maturity chart and shows them in a modal, read-only
 * grid. ShowMaturityContracts combines the ladder's filter with the bar's bucket and direction,
 * calls the server and passes the rows to a dialog that lives on its stack. The dialog's
 * constructor does the rest: it lays out the columns from kColumns, attaches the record set and
 * then formats the amounts. A failed call ends before a dialog is made.
 */
#include "plugin/reports/kxRepoMaturityList.h"

#include "plugin/shell/methods.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

// Codes and labels are comma-separated lists paired by position: with "1351,1353" and "融资,融券", a
// cell holding 1353 shows 融券. Columns without codes show the value itself.
struct Column {
  const char* field;
  const char* title;
  int width;
  tk::TAlignment alignment;
  const char* codes = nullptr;
  const char* labels = nullptr;
};

constexpr Column kColumns[] = {
    {"L_ZTBH", "账套", 60, tk::taLeftJustify},
    {"L_SCLB", "市场", 50, tk::taCenter, "1,2", "上海,深圳"},
    {"L_YWLB", "方向", 50, tk::taCenter, "1351,1353", "融资,融券"},
    {"VC_XMBH", "合同编号", 110, tk::taLeftJustify},
    {"D_SDATE", "初始交易日", 80, tk::taLeftJustify},
    {"D_GHRQ", "购回日", 80, tk::taLeftJustify},
    {"L_SYTS", "剩余天数", 60, tk::taRightJustify},
    {"EN_YE", "未到期本金", 110, tk::taRightJustify},
    {"EN_DJLX", "至到期待计利息", 110, tk::taRightJustify},
    {"L_COUNT", "笔数", 50, tk::taRightJustify},
};

}  // namespace

TFrmRepoMaturityList::TFrmRepoMaturityList(tk::TComponent* AOwner, const std::string& caption,
                                           std::shared_ptr<kx::data::RecordSet> rows)
    : tk::TForm(AOwner) {
  SetName("FrmRepoMaturityList");
  SetCaption(caption);
  SetBounds(0, 0, 820, 420);
  qryContracts = new tk::TADODataSet(this);
  qryContracts->SetName("qryContracts");
  qryContracts->SetEnableBCD(false);
  dsContracts = new tk::TDataSource(this);
  dsContracts->SetDataSet(qryContracts);
  grdContracts = new tk::TDBGridEh(this);
  grdContracts->SetName("grdContracts");
  grdContracts->SetParent(this);
  grdContracts->SetBounds(8, 8, 796, 340);
  grdContracts->SetReadOnly(true);
  for (const Column& c : kColumns) {
    tk::TColumnEh* column = grdContracts->Columns().Add();
    column->SetFieldName(c.field);
    column->Title().SetCaption(c.title);
    column->SetWidth(c.width);
    column->SetAlignment(c.alignment);
    if (c.codes != nullptr) {
      column->KeyList().SetDelimited(c.codes, ',');
      column->PickList().SetDelimited(c.labels, ',');
    }
  }
  grdContracts->SetDataSource(dsContracts);
  // The rows go in before the formats, because the fields are looked up in the loaded data. A
  // field the answer lacks is skipped.
  qryContracts->SetRecordset(std::move(rows));
  for (const char* field : {"EN_YE", "EN_DJLX"}) {
    if (tk::TField* f = qryContracts->FindField(field)) f->SetDisplayFormat(",##0.00");
  }
  // The total under the contracts in bold, as in the ladder.
  grdContracts->OnGetCellParams = [this](tk::TObject*, tk::TColumnEh*, tk::TCellParamsEh& p) {
    // RecNo counts from 1 and ValueAt from 0, so the second row reads position 1. Without an
    // L_LEVEL field no row is bold.
    tk::TField* level = qryContracts->FindField("L_LEVEL");
    if (level != nullptr && level->ValueAt(p.RecNo - 1).AsInt(0) > 0) p.Font.SetBold(true);
  };
  btnClose = new tk::TButton(this);
  btnClose->SetName("btnClose");
  btnClose->SetParent(this);
  btnClose->SetCaption("关闭");
  btnClose->SetBounds(724, 356, 80, 26);
  // Esc works like the button, and the modal result is what ends ShowModal.
  btnClose->SetCancel(true);
  btnClose->SetModalResult(tk::mrCancel);
}

void ShowMaturityContracts(const std::string& document, long long bucket, long long ywlb,
                           const std::string& caption) {
  // Account sets, market and day are copied from the ladder's filter so that the list matches the
  // bar. The direction is the bar's own, 1351 or 1353, even where the ladder was asked for both.
  const std::string request = BuildParams("<Param/>", {{"FundID", ParamValue(document, "FundID")},
                                                       {"sclb", ParamValue(document, "sclb")},
                                                       {"hgfx", std::to_string(ywlb)},
                                                       {"d_date", ParamValue(document, "d_date")},
                                                       {"bucket", std::to_string(bucket)}});
  const ServiceAnswer answer = CallService(method::VIVIVOD_ReportMaturityContracts, request,
                                           FailureBox::Always("获取到期合同明细错误", kMbError));
  if (answer.Failed()) return;
  // A call that succeeds without a record set opens an empty list.
  auto rows = answer.rows ? answer.rows : std::make_shared<kx::data::RecordSet>();
  TFrmRepoMaturityList dialog(nullptr, caption, std::move(rows));
  dialog.ShowModal();
}

}  // namespace kx::plugin
