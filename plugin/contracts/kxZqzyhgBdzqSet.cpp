/*
 * Lets the user pick one bond and its quantity in a modal dialog. EditPledgedBond loads the
 * market's securities, puts the caller's bond into the controls, and copies the result back only
 * after OK. The combo box holds label and security number, while entries_ holds code and name in
 * the same order, so the selected index ties the two together. LoadSecurities comes before SetBond
 * so that the items are there when the bond's number is selected.
 */
#include "plugin/contracts/kxZqzyhgBdzqSet.h"

#include <memory>

#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

using kx::data::Variant;

namespace {

// Characters, not bytes: a code is padded by what a person sees.
int Utf8Length(std::string_view text) {
  int count = 0;
  for (unsigned char c : text) {
    // UTF-8 continuation bytes have the bit form 10xxxxxx, so the mask leaves 0x80 and they are
    // skipped. A three-byte Chinese character is counted once, at its lead byte.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Removes blanks at both ends only; inner blanks and tabs stay. For " 600000 " first is 1 and last
// is 6, so six characters are copied. Empty or all-blank text gives an empty string.
std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// A vc_scbm that is not null wins even when its text is empty, which gives "()". The fallback -1
// matches no case, so it ends in the default branch, which shows the text of l_sclb.
std::string MarketSuffix(const Variant& scbm, const Variant& sclb) {
  if (!scbm.IsNull()) return "(" + scbm.AsText() + ")";
  switch (sclb.AsInt(-1)) {
    case 1:
      return "(SH)";
    case 2:
      return "(SZ)";
    case 3:
      return "(YH)";
    default:
      return "(" + sclb.AsText() + ")";
  }
}

}  // namespace

SecurityEntry MakeSecurityEntry(const kx::data::RecordSet& rows, int row) {
  const Variant& isin = rows.Value(row, "vc_isin");
  std::string code =
      isin.IsNull() || isin.AsText().empty() ? rows.Value(row, "vc_zqdm").AsText() : isin.AsText();
  const std::string name = rows.Value(row, "vc_zqmc").AsText();
  SecurityEntry entry;
  entry.label = code;
  // "600000" gets two blanks before the name; a twelve-character ISIN gets none, so the name
  // follows it directly.
  for (int n = Utf8Length(code); n < 8; ++n) entry.label += ' ';
  entry.label += name;
  entry.label += MarketSuffix(rows.Value(row, "vc_scbm"), rows.Value(row, "l_sclb"));
  // The list shows code and name apart, taken from the security itself: reading them back out
  // of the label fails for a code of eight or more characters (no blank follows it) and for a
  // market suffix that is not four characters long.
  entry.code = TrimBlanks(code);
  entry.name = TrimBlanks(name);
  return entry;
}

TFrmBdzqSet::TFrmBdzqSet(tk::TComponent* AOwner) : TBaseDialogForm(AOwner) {
  SetName("FrmBdzqSet");
  SetCaption("质押证券_新建");
  SetClientWidth(429);
  SetClientHeight(150);
  LabelTitle->SetCaption("质押证券_新建");
  LabelDesc->SetCaption("维护回购质押证券");

  lblZqdm = new tk::TLabel(this);
  lblZqdm->SetName("lblZqdm");
  lblZqdm->SetParent(this);
  lblZqdm->SetCaption("＊回购质押证券");
  lblZqdm->SetBounds(24, 48, 84, 12);

  cbZqdm = new kx::host::TkxComboBoxValue(this);
  cbZqdm->SetName("cbZqdm");
  cbZqdm->SetParent(this);
  cbZqdm->SetStyle(tk::csDropDownList);
  cbZqdm->SetBounds(116, 44, 289, 20);

  lblSL = new tk::TLabel(this);
  lblSL->SetName("lblSL");
  lblSL->SetParent(this);
  lblSL->SetCaption("＊质押证券数量");
  lblSL->SetBounds(24, 80, 84, 12);

  edtSL = new tk::TCurrencyEdit(this);
  edtSL->SetName("edtSL");
  edtSL->SetParent(this);
  edtSL->SetBounds(116, 76, 160, 20);
  // Whole numbers only. The largest value, shown as 999,999,999, takes 11 characters and so fits
  // the limit of 12.
  edtSL->SetDecimalPlaces(0);
  edtSL->SetDisplayFormat(",0;-,0");
  edtSL->SetMaxLength(12);
  edtSL->SetMaxValue(999999999);

  BBtnOK->OnClick = [this](tk::TObject* sender) { BBtnOKClick(sender); };
  DoCreate();
}

void TFrmBdzqSet::LoadSecurities(std::string_view marketCode) {
  // Both lists are emptied before the request, so a failed reload cannot leave entries of another
  // market behind.
  cbZqdm->ClearAll();
  entries_.clear();
  const ServiceAnswer answer = CallService(
      method::Stock_List_Zqzy2, FillTemplate("<Param sc=\"%s\" />", std::string_view(marketCode)),
      FailureBox::WithText("获取证券列表", kMbWarning));
  if (answer.Failed() || !answer.rows) return;
  const kx::data::RecordSet& rows = *answer.rows;
  cbZqdm->Items().BeginUpdate();
  for (int row = 0; row < rows.RowCount(); ++row) {
    // Every row adds one item and one entry, with none skipped. BBtnOKClick relies on this:
    // filtering or sorting just one of the two would attach the wrong code and name to a security
    // number.
    SecurityEntry entry = MakeSecurityEntry(rows, row);
    cbZqdm->AddItemValue(entry.label, rows.Value(row, "l_zqnm").AsText());
    entries_.push_back(std::move(entry));
  }
  cbZqdm->Items().EndUpdate();
}

void TFrmBdzqSet::SetBond(const PledgedBond& bond) {
  // Copied even when no security is chosen yet, so Bond() returns what was set until OK changes
  // it.
  bond_ = bond;
  if (!bond.zqnm.IsNull()) {
    cbZqdm->SetValue(bond.zqnm.AsText());
    edtSL->SetValue(bond.quantity);
  }
}

void TFrmBdzqSet::BBtnOKClick(tk::TObject*) {
  if (!CheckRequired({cbZqdm, edtSL})) return;
  const int index = cbZqdm->ItemIndex();
  // The combo box returns the number as the text stored by LoadSecurities; going through a Variant
  // turns it back into an integer.
  bond_.zqnm = Variant(Variant(cbZqdm->GetValue()).AsInt());
  // Without a usable index, the code and name given to SetBond stay.
  if (index >= 0 && index < static_cast<int>(entries_.size())) {
    bond_.code = entries_[index].code;
    bond_.name = entries_[index].name;
  }
  bond_.quantity = edtSL->Value();
  SetModalResult(tk::mrOk);
}

bool EditPledgedBond(std::string_view marketCode, PledgedBond& bond) {
  // The dialog has no owner, so the unique_ptr frees it on both return paths. Bond() refers into
  // the dialog and is therefore copied out before the function ends.
  std::unique_ptr<TFrmBdzqSet> dialog(new TFrmBdzqSet(nullptr));
  dialog->LoadSecurities(marketCode);
  dialog->SetBond(bond);
  if (dialog->ShowModal() != tk::mrOk) return false;
  bond = dialog->Bond();
  return true;
}

}  // namespace kx::plugin
