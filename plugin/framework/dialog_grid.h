#pragma once
// TDialogGrid places the controls of an editor on a grid of two columns, each a label and
// its control, one row every 30 pixels below the head band. The editors lay themselves out
// through it, so their fields line up the same way and a required-field message finds the
// label to the left of its control.
//
// Ownership: every control it makes is owned by the dialog and parented to it.
#include <string_view>

#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "toolkit/forms.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

class TDialogGrid {
 public:
  static constexpr int kRowTop = 40;
  static constexpr int kRowPitch = 30;
  static constexpr int kLabelLeft[2] = {16, 330};
  static constexpr int kControlLeft[2] = {112, 426};
  static constexpr int kControlWidth = 180;
  static constexpr int kControlHeight = 20;
  static constexpr int kAmountWidth = 148;
  static constexpr int kCurrencyWidth = 28;
  static constexpr int kSmallButtonWidth = 21;
  static constexpr int kAmountMaxLength = 18;

  explicit TDialogGrid(tk::TForm& form) : form_(form) {}

  static int RowTop(int row) { return kRowTop + row * kRowPitch; }

  tk::TLabel* Label(const char* name, std::string_view caption, int row, int column);
  // Names, parents and places a control in a cell; a width below 0 is the cell's width.
  void Place(tk::TControl* control, const char* name, int row, int column, int width = -1);
  kx::host::TkxComboBoxValue* Combo(const char* name, int row, int column);
  // The session user's account-set chooser, one account set at a time.
  kx::host::TkxComboBook* AccountSetChooser(const char* name, int row, int column);
  tk::TEdit* Edit(const char* name, int row, int column, int width = -1);
  kx::host::TkxfDateTimePicker* Date(const char* name, int row, int column, bool checkBox);
  // An amount edit with its display format and at most 18 characters, and at the cell's
  // right end the small box that shows its currency.
  tk::TCurrencyEdit* Amount(const char* name, const char* currencyName, tk::TEdit*& currency,
                            int row, int column, std::string_view format);
  // The small "..." button, at `left` in the cell's row.
  kx::host::TkxEditButton* SmallButton(const char* name, int row, int column, int left);
  tk::TButton* Button(const char* name, std::string_view caption, int row, int column);

 private:
  tk::TForm& form_;
};

}  // namespace kx::plugin
