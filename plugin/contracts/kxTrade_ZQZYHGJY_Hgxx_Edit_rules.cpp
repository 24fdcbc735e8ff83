// The contract editor's loading and the rules that keep its fields consistent: the lists that
// depend on account set, market and seat, the interest-calculation method, the amortisation
// choice, the repo direction and the lock once other records hang on the contract.
#include <string>
#include <vector>

#include "host/kxutils.h"
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"
#include "plugin/framework/flag_scope.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

constexpr std::string_view kDateFormat = "yyyy-MM-dd";
constexpr std::string_view kLendingDirection = "1353";  // 融券

// Preselects a default so a freshly filled list does not stay unchosen. LoadContract later writes
// the stored values over such defaults; an empty list is left without a choice.
void ChooseFirst(kx::host::TkxComboBoxValue& combo) {
  if (combo.Items().Count() > 0) combo.SetItemIndex(0);
}

// An unticked optional date shows no date text.
void ShowOptionalDate(kx::host::TkxfDateTimePicker& picker, const kx::data::Variant& stored) {
  // Only a null is acted on: the picker is unticked. For a stored date the tick stays as
  // LoadControls left it, and the format then follows the tick.
  if (stored.IsNull()) picker.SetChecked(false);
  picker.SetFormat(picker.Checked() ? kDateFormat : kBlankDateFormat);
}

}  // namespace

int TFrmTrade_ZQZYHGJY_Hgxx_Edit::AccountSet() const {
  return ChosenAccountSet(*cbzt);
}

const std::string& TFrmTrade_ZQZYHGJY_Hgxx_Edit::InterestMethod() {
  return interest_method_.Get(AccountSet());
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::ChooseAccountSet(std::string_view accountSet) {
  // While loading_ is set, cbztChange does nothing, so this call rebuilds no list. The caller has
  // to run RefreshLookups afterwards, or seats, holders, brokers and the interest rules still
  // belong to the previous account set.
  FlagScope programmatic(loading_);
  cbzt->SetValue(accountSet);
}

std::string TFrmTrade_ZQZYHGJY_Hgxx_Edit::AmortisationCode() const {
  return amortisation_.Code();
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::ChooseAmortisation(std::string_view code) {
  amortisation_.Choose(code);
}

// Loads in two passes because the lists depend on account set and market: first those two fields,
// then the lists built from them, then the remaining fields, whose stored values need matching
// entries to be chosen. The pledged bonds are asked for before the record, even for contract
// number 0.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::LoadContract() {
  const std::string document = BuildParams("<Params/>", {{"ItemID", contract_no_}});
  const ServiceAnswer bonds =
      CallService(method::Vivivod_GetZyqList, document, FailureBox::Silent(), AnswerText::kKeep);
  pledged_bonds_read_ = !bonds.Failed();
  if (bonds.Failed()) {
    // Told also without the server's text: the user must know why the list stays closed.
    kx::host::kxMsgBox(bonds.error.empty() ? kPledgedBondsUnread : bonds.error, "获取债券质押列表",
                       kMbWarning);
    if (!bonds.error.empty()) return;
  } else {
    pledged_bonds_ = bonds.xml;
  }
  if (contract_no_ == 0) return;

  const ServiceAnswer record =
      CallService(method::View_ZQZYHG_Hgxx, document,
                  FailureBox::WithText("获取债券质押式回购交易记录", kMbWarning));
  if (record.Failed() || record.RowCount() == 0) return;

  // Holds back the account set and market handlers while the controls are filled; without it they
  // would rebuild the lists a second time, on top of the explicit RefreshLookups below.
  FlagScope loading(loading_);
  LoadControls(record.rows, {"l_ztbh", "l_sclb"}, {cbzt, cbbSc});
  RefreshLookups(lcAccountSet | lcMarket);

  // Fields and controls pair up by position, so an insertion in one list needs the same in the
  // other. Account set and market appear again although the first pass already loaded them. The
  // stored subject code replaces the one RefreshLookups has just looked up.
  const std::vector<std::string> fields = {"l_ztbh",  "l_sclb",  "l_ywlb",  "vc_mxkm", "vc_cjbh",
                                           "vc_xmbh", "d_sdate", "d_edate", "d_tqghr", "vc_xwdm",
                                           "vc_qsbh", "vc_gddm", "en_bjbd", "en_fy",   "en_yj",
                                           "vc_bfzh", "en_lxbd", "l_sfjrjg"};
  const std::vector<tk::TComponent*> controls = {
      cbzt,    cbbSc,   cbbYwlb, edtKmbh,   edtCjbh, edthtxh, dtpCsJyr, dtpGhjyr, dtpTqghr,
      cbbXWDM, cbbqsbh, cbbGDDM, edtCsjyje, edtSxf,  edtYj,   cbbBfzh,  edtZlx,   cbSFJRJG};
  amortisation_.LoadStored(InterestMethod(), record.First("L_JXFF").AsText(),
                           [&] { LoadControls(record.rows, fields, controls); });
  // RefreshLookups applied the amortisation rules to the default code. The stored one may differ,
  // for example "7" where the first entry was preselected, so the total-interest and segment
  // controls are set again.
  cbZlxtxfsChange(cbZlxtxfs);
  ShowOptionalDate(*dtpGhjyr, record.First("D_EDATE"));
  ShowOptionalDate(*dtpTqghr, record.First("D_TQGHR"));
}

// The order matters. The interest method is settled first, and since ApplyInterestMethod chooses a
// code without raising the change, cbZlxtxfsChange is called by hand. Seats come before brokers
// because the broker request carries the seat chosen in cbbXWDM. A change of market alone leaves
// the interest rules and fund accounts untouched.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::RefreshLookups(unsigned changes) {
  if (changes & lcAccountSet) {
    // A new pass of the rules for this account set: its method is asked again, once.
    interest_method_.Reset();
    LoadFundAccounts(cbzt->GetValue(), *cbbBfzh);
    ApplyInterestMethod();
    cbZlxtxfsChange(cbZlxtxfs);
  }
  if (changes & (lcAccountSet | lcMarket)) {
    LoadSubjectCode();
    LoadSeatList();
    LoadHolderList();
    LoadBrokerList();
  }
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::cbztChange(tk::TObject*) {
  if (!loading_ && (mode_ == emNew || mode_ == emEdit)) RefreshLookups(lcAccountSet);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::cbbScChange(tk::TObject*) {
  if (!loading_ && (mode_ == emNew || mode_ == emEdit)) RefreshLookups(lcMarket);
}

// Brokers are bound to a seat, so a new seat needs a new list. Unlike the account set and market
// handlers, this one tests neither loading_ nor the mode.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::cbbXWDMChange(tk::TObject*) {
  LoadBrokerList();
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::LoadSubjectCode() {
  // Viewing keeps the subject code stored with the contract; a lookup here would replace it with
  // the one that applies now.
  if (mode_ != emNew && mode_ != emEdit) return;
  const ServiceAnswer answer =
      CallService(method::GetZqzyhg_Kmbh,
                  FillTemplate("<Param ztbh=\"%s\" sclb=\"%s\" ywlb=\"%s\"/>", cbzt->GetValue(),
                               cbbSc->GetValue(), cbbYwlb->GetValue()),
                  FailureBox::WithText("获取科目编号", kMbWarning));
  if (answer.RowCount() > 0) edtKmbh->SetText(answer.First("KMBH").AsText());
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::LoadTradingCodes(kx::host::TkxComboBoxValue& target,
                                                    std::string_view flag) {
  const std::string market = cbbSc->GetValue(), accountSet = cbzt->GetValue();
  if (market.empty() || accountSet.empty()) return;
  // Cleared before the request, so that a failed lookup leaves an empty list and not the codes of
  // another market or account set.
  target.ClearAll();
  const ServiceAnswer answer = CallService(
      method::Get_GDXWlist,
      FillTemplate("<Param sclb=\"%s\" ztbh=\"%s\"  flag=\"%s\"/>", market, accountSet, flag),
      FailureBox::WithText("获取券商信息", kMbError));
  if (answer.Failed() || !answer.rows) return;
  for (int r = 0; r < answer.rows->RowCount(); ++r) {
    const std::string code = answer.rows->Value(r, "vc_code").AsText();
    target.AddItemValue(code, code);
  }
  ChooseFirst(target);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::LoadSeatList() {
  LoadTradingCodes(*cbbXWDM, "1");
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::LoadHolderList() {
  LoadTradingCodes(*cbbGDDM, "0");
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::LoadBrokerList() {
  const std::string market = cbbSc->GetValue(), accountSet = cbzt->GetValue();
  if (market.empty() || accountSet.empty()) return;
  cbbqsbh->ClearAll();
  const ServiceAnswer answer =
      CallService(method::Qsbh_List2,
                  FillTemplate("<Param sclb=\"%s\" ztbh=\"%s\" vc_bind_seat=\"%s\"/>", market,
                               accountSet, cbbXWDM->GetValue()),
                  FailureBox::WithText("获取执行券商信息", kMbError));
  if (answer.Failed() || !answer.rows) return;
  for (int r = 0; r < answer.rows->RowCount(); ++r) {
    const std::string code = answer.rows->Value(r, "vc_qsbh").AsText();
    // The entry shows code and name, but its value is the code alone; that is what the contract
    // stores and what the save sends as "qsbh".
    cbbqsbh->AddItemValue(code + " " + answer.rows->Value(r, "vc_mc").AsText(), code);
  }
  ChooseFirst(*cbbqsbh);
}

// Has to run before cbZlxtxfsChange, which reads other_record_count_ to decide whether the total
// interest may still be edited. A count of 3, for instance, locks the controls listed here and,
// through that handler, the total interest too.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::LoadOtherRecordCount() {
  if (mode_ != emEdit) return;
  const ServiceAnswer answer =
      CallService(method::kxTradeMng_VIVIVOD_GetOtherRecordCount,
                  FillTemplate("<Param ITEMID=\"%d\"/>", contract_no_),
                  FailureBox::WithText("获取合同回购方向及交易市场信息", kMbError));
  if (answer.Failed()) return;
  if (answer.RowCount() > 0) other_record_count_ = static_cast<int>(answer.First("CN").AsInt(0));
  // The terms the other records rest on; the early buy-back date may still change.
  SetControlsReadOnly(
      {cbbYwlb, btnKmbh, edtCjbh, edthtxh, dtpCsJyr, dtpGhjyr, edtCsjyje, cbbBfzh, edtSxf, edtYj},
      other_record_count_ > 0);
}

// cbSFJRJG applies only to direction "1353". For another direction its choice is emptied as well
// as locked, so no leftover value goes into the save document. The subject code depends on the
// direction too and is looked up again, except while loading or viewing.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::cbbYwlbChange(tk::TObject*) {
  if (cbbYwlb->GetValue() != kLendingDirection) {
    SetControlReadOnly(cbSFJRJG, true);
    cbSFJRJG->SetItemIndex(-1);
  } else {
    SetControlReadOnly(cbSFJRJG, mode_ == emView);
  }
  if (!loading_ && (mode_ == emNew || mode_ == emEdit)) LoadSubjectCode();
}

// The captions are part of the rule: BBtnOKClick asks MarkedRequired about lblGhjyr, so dropping
// its "＊" also drops the check. Method "2" demands a buy-back date and offers the amortisation
// choice, starting at the first entry; "3" clears the code. The last branch takes "1" and whatever
// other value arrives, opens the rate table and keeps code "1", which has no entry in the list.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::ApplyInterestMethod() {
  const std::string interestMethod = InterestMethod();
  if (interestMethod == "2") {
    SetControlReadOnly(btnNll, true);
    lblNll->SetCaption("回购利率");
    lblGhjyr->SetCaption("＊购回交易日");
    SetControlReadOnly(cbZlxtxfs, false);
    lblZlxtxfs->SetCaption("＊总利息摊销方式");
    ChooseAmortisation(cbZlxtxfs->ValueAt(0));
  } else if (interestMethod == "3") {
    SetControlReadOnly(btnNll, true);
    lblNll->SetCaption("回购利率");
    lblGhjyr->SetCaption("购回交易日");
    SetControlReadOnly(cbZlxtxfs, true);
    lblZlxtxfs->SetCaption("总利息摊销方式");
    ChooseAmortisation("");
  } else {
    SetControlReadOnly(btnNll, false);
    lblNll->SetCaption("＊回购利率");
    lblGhjyr->SetCaption("购回交易日");
    SetControlReadOnly(cbZlxtxfs, true);
    lblZlxtxfs->SetCaption("总利息摊销方式");
    ChooseAmortisation("1");
  }
}

// Decides where the total interest comes from. Under method "2" with code "7" it comes from the
// segments, so the amount is closed and the segment button opened; with another code it is typed
// or calculated, unless other records lock it. Under the remaining methods both are closed. The
// "＊" put on a label here is what makes BBtnOKClick demand that input.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::cbZlxtxfsChange(tk::TObject*) {
  const std::string interestMethod = InterestMethod();
  if (interestMethod != "2") {
    SetTotalInterestEditable(*this, *edtZlx, *btnJsZlx, *lblZlx, false, "总利息");
    SetControlReadOnly(tbFDLX, true);
    lblFdzlxwh->SetCaption("分段总利息维护");
  } else if (cbZlxtxfs->GetValue() != "7") {
    const bool locked = mode_ == emEdit && other_record_count_ > 0;
    SetTotalInterestEditable(*this, *edtZlx, *btnJsZlx, *lblZlx, !locked,
                             locked ? "总利息" : "＊总利息");
    SetControlReadOnly(tbFDLX, true);
    lblFdzlxwh->SetCaption("分段总利息维护");
  } else {
    SetTotalInterestEditable(*this, *edtZlx, *btnJsZlx, *lblZlx, false, "总利息");
    SetControlReadOnly(tbFDLX, false);
    lblFdzlxwh->SetCaption("＊分段总利息维护");
  }
  // Comes last because the branches above may just have opened these controls. tbFDLX is not in
  // the list, so segments stay reachable while viewing.
  if (mode_ == emView) SetControlsReadOnly({edtZlx, btnJsZlx, cbZlxtxfs}, true);
}

}  // namespace kx::plugin
