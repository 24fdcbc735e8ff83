#pragma once
// Parts the contract and flow editors share: their titles per mode, the chosen account set as
// a number, the account set's interest-calculation method read once per pass of the rules,
// the amortisation drop-down that may hold a code none of its entries carries, the total
// interest's editable state, and the checks and amounts of their OK (business days, segments,
// the trade amount under the account set's fee rule, the fund accounts offered).
//
// Failures: every lookup here that fails is told in a message box where it happens; what it
// then returns is said per function.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

// The largest amount the editors' amount fields take.
inline constexpr double kMaxRepoAmount = 999999999999.99;

// Window caption, title and description of a repo editor in mode 0 view, 1 new or 2 edit.
void SetRepoEditorTitles(TBaseDialogForm& dialog, int mode);

// The chosen account set as a number; 0 when none (or no single one) is chosen.
int ChosenAccountSet(const kx::host::TkxComboBook& chooser);

// Gives a control the focus when a person could give it (shown and enabled on a shown form);
// the editors' checks point at the field they refuse this way.
void FocusIfPossible(tk::TWinControl* control);

// Whether a label carries the required mark "＊": the rules mark a field required by its
// caption, and OK checks what the caption says.
bool MarkedRequired(const tk::TLabel& label);

// The interest-calculation method "VIVIVODLXJSFS" of an account set ("1" rate table, the
// default; "2" total interest; "3" neither). It is asked for when a pass of the rules first
// needs it and kept until Reset, so that a failing lookup is told once, not by every rule.
class TInterestMethod {
 public:
  // "1" without an account set (0): there is nobody to ask.
  const std::string& Get(int accountSet);
  void Reset() { value_.reset(); }

 private:
  std::optional<std::string> value_;
};

// The amortisation choice of an editor ("6" start to maturity, "7" by segments). Under the
// rate-table method it holds the code "1", which no entry carries; that code is kept and
// reported until an entry is chosen.
class TAmortisationChoice {
 public:
  explicit TAmortisationChoice(kx::host::TkxComboBoxValue*& combo) : combo_(combo) {}
  // Chooses a code without raising the change; an empty code chooses nothing.
  void Choose(std::string_view code);
  std::string Code() const;
  // Loads a stored record's fields (`loadFields`) with the choice its interest method gives.
  // Under "2" the stored code ("7" by segments, anything else "6") is chosen first, so the
  // rules the fields start see it; otherwise the fields load first and then "1" (rate table)
  // or nothing is chosen.
  void LoadStored(std::string_view interestMethod, std::string_view storedCode,
                  const std::function<void()>& loadFields);

 private:
  kx::host::TkxComboBoxValue*& combo_;
  std::string unlisted_;
};

// Makes an editor's total interest editable or not, with its calculate button, under
// `caption`; a total that may not be entered is 0.
void SetTotalInterestEditable(TBaseDialogForm& dialog, tk::TCurrencyEdit& total,
                              kx::host::TkxEditButton& calculate, tk::TLabel& label, bool editable,
                              std::string_view caption);

// Whether a day (as "yyyy-mm-dd") is a business day of the exchange calendar. A failed check
// is told in a warning box titled "获取交易日期" and counts as no business day.
bool CheckTradingDay(std::string_view date);
// Whether the day of a picker (none counts as fine) is a business day; when it is not, the
// picker takes the focus if it can and a warning titled `title` says so.
bool CheckPickedTradingDay(kx::host::TkxfDateTimePicker& picker, std::string_view title);
// Whether segments of the total interest are recorded for a contract whose amortisation is by
// segments. When none are, a warning says so and the segment button takes the focus; a failed
// lookup is told and lets the save go on.
bool SegmentsRecorded(int contractNo, tk::TWinControl& segmentButton);

// The fee rule "HGYW_VIVIVODJXSFHBFY" of an account set that the trade amount follows ("1"
// nets fees); "0" without an account set (0).
std::string TradeAmountFeeRule(int accountSet);
// The amount actually paid or received for a principal. When the account set nets fees
// (`feeRule` "1"), a financing repo ("1351", "1361") pays fee and commission out of it and a
// lending repo ("1353", "1363") on top of it; any other direction trades nothing.
double TradeAmount(std::string_view feeRule, std::string_view direction, double amount, double fee,
                   double commission);

// Fills a drop-down with the fund accounts of an account set ("code name"), with an empty
// first entry chosen so that no account is the default.
void LoadFundAccounts(std::string_view accountSet, kx::host::TkxComboBoxValue& target);

}  // namespace kx::plugin
