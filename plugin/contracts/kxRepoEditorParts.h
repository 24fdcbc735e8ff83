#pragma once
// Parts the contract and flow editors share: their titles per mode, the chosen account set as
// a number, the account set's interest-calculation method read once per pass of the rules,
// and the amortisation drop-down that may hold a code none of its entries carries.
#include <optional>
#include <string>
#include <string_view>

#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "plugin/framework/Base_DlgForm.h"

namespace kx::plugin {

// Window caption, title and description of a repo editor in mode 0 view, 1 new or 2 edit.
void SetRepoEditorTitles(TBaseDialogForm& dialog, int mode);

// The chosen account set as a number; 0 when none (or no single one) is chosen.
int ChosenAccountSet(const kx::host::TkxComboBook& chooser);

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

 private:
  kx::host::TkxComboBoxValue*& combo_;
  std::string unlisted_;
};

}  // namespace kx::plugin
