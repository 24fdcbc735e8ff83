/*
 * Creates an editor's controls at places computed from a row and column number. The factory
 * methods for input controls and buttons create the control on the form and pass it to Place,
 * which names, parents and sizes it; they then adjust what differs from the standard cell. The
 * column indexes two-element arrays, so it must be 0 or 1.
 */
#include "plugin/framework/dialog_grid.h"

namespace kx::plugin {

tk::TLabel* TDialogGrid::Label(const char* name, std::string_view caption, int row, int column) {
  auto* label = form_.Create<tk::TLabel>();
  label->SetName(name);
  label->SetParent(&form_);
  label->SetCaption(caption);
  // Four pixels below the row top, so the 12-pixel label is centred on the 20-pixel control beside
  // it.
  label->SetBounds(kLabelLeft[column], RowTop(row) + 4, 90, 12);
  return label;
}

void TDialogGrid::Place(tk::TControl* control, const char* name, int row, int column, int width) {
  control->SetName(name);
  control->SetParent(&form_);
  // Row 2, column 1 puts a control at left 426, top 40 + 2 * 30 = 100.
  control->SetBounds(kControlLeft[column], RowTop(row), width < 0 ? kControlWidth : width,
                     kControlHeight);
}

kx::host::TkxComboBoxValue* TDialogGrid::Combo(const char* name, int row, int column) {
  auto* combo = form_.Create<kx::host::TkxComboBoxValue>();
  Place(combo, name, row, column);
  return combo;
}

kx::host::TkxComboBook* TDialogGrid::AccountSetChooser(const char* name, int row, int column) {
  auto* chooser = form_.Create<kx::host::TkxComboBook>();
  Place(chooser, name, row, column);
  chooser->SetBookType(kx::host::kBookTypeUser);
  chooser->SetMultiSelect(false);
  return chooser;
}

tk::TEdit* TDialogGrid::Edit(const char* name, int row, int column, int width) {
  auto* edit = form_.Create<tk::TEdit>();
  Place(edit, name, row, column, width);
  return edit;
}

kx::host::TkxfDateTimePicker* TDialogGrid::Date(const char* name, int row, int column,
                                                bool checkBox) {
  auto* date = form_.Create<kx::host::TkxfDateTimePicker>();
  Place(date, name, row, column);
  date->SetShowCheckbox(checkBox);
  return date;
}

tk::TCurrencyEdit* TDialogGrid::Amount(const char* name, const char* currencyName,
                                       tk::TEdit*& currency, int row, int column,
                                       std::string_view format) {
  auto* amount = form_.Create<tk::TCurrencyEdit>();
  Place(amount, name, row, column, kAmountWidth);
  amount->SetDisplayFormat(format);
  amount->SetMaxLength(kAmountMaxLength);
  currency = Edit(currencyName, row, column, kCurrencyWidth);
  // Edit put the box at the cell's left edge, on top of the amount; this moves it to the right
  // end. In column 0 it starts at 112 + 180 - 28 = 264, four pixels after the amount ends at 260.
  currency->SetLeft(kControlLeft[column] + kControlWidth - kCurrencyWidth);
  return amount;
}

kx::host::TkxEditButton* TDialogGrid::SmallButton(const char* name, int row, int column, int left) {
  auto* button = form_.Create<kx::host::TkxEditButton>();
  Place(button, name, row, column, kSmallButtonWidth);
  // `left` is a position on the form, not an offset within the cell, and replaces the one the
  // column gave.
  button->SetLeft(left);
  button->SetCaption("...");
  return button;
}

tk::TButton* TDialogGrid::Button(const char* name, std::string_view caption, int row, int column) {
  auto* button = form_.Create<tk::TButton>();
  Place(button, name, row, column, 110);
  // Must follow Place, which sets the standard height of 20.
  button->SetHeight(24);
  button->SetCaption(caption);
  return button;
}

}  // namespace kx::plugin
