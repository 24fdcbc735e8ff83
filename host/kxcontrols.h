#pragma once
// The host's edit controls on the toolkit: value drop-downs whose labels pair with codes,
// a text edit with a kind, a date picker that stands for "no date" when unticked, a month
// calendar, and the small search button beside a field. Each publishes "ReadOnly", so the
// plug-in's dialogs lock them by property name like any other control.
//
// Read-only means a person cannot change the value (opening a list, choosing, typing,
// ticking are refused; copying still works); the program still can.
#include <string>
#include <string_view>

#include "data/variant.h"
#include "toolkit/comctrls.h"
#include "toolkit/stdctrls.h"

namespace kx::host {

// The base of the host's drop-downs: a value and a read-only lock. Its value is its text;
// derived drop-downs give it their own meaning (a code, account-set numbers).
class TkxCustomComboBox : public tk::TComboBox {
 public:
  explicit TkxCustomComboBox(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TkxCustomComboBox"; }
  const tk::PropertyInfo* FindProperty(std::string_view name) const override;

  virtual std::string GetValue() const;
  virtual void SetValue(std::string_view value);
  // Whether it holds a value (the empty text is none).
  bool HasValue() const { return !GetValue().empty(); }

  bool ReadOnly() const { return read_only_; }
  virtual void SetReadOnly(bool value);

 protected:
  bool UserCanChoose() const override { return !read_only_; }
  void KeyPressDefault(char32_t& key) override;
  void KeyDownDefault(tk::Word& key, tk::TShiftState shift) override;

 private:
  bool read_only_ = false;
};

// A drop-down list whose visible Items pair by position with codes in Values. The value is
// the chosen item's code: empty when nothing is chosen or the item has no code. Setting a
// code chooses the first item with that code, or clears the choice when none has it (an
// empty code clears it too); only a real change of the choice raises OnChange.
class TkxComboBoxValue : public TkxCustomComboBox {
 public:
  explicit TkxComboBoxValue(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TkxComboBoxValue"; }

  tk::TStrings& Values() { return values_; }
  const tk::TStrings& Values() const { return values_; }

  std::string GetValue() const override;
  void SetValue(std::string_view code) override;
  // The code of item `index`; empty beyond the end of Values.
  std::string ValueAt(int index) const;
  // First item with that code, or -1.
  int IndexOfValue(std::string_view code) const;

  void AddItemValue(std::string_view item, std::string_view code);
  // Fills both lists from comma-separated codes and labels ("1351,1353", "融资,融券").
  void SetItemsValues(std::string_view codes, std::string_view labels);
  // Empties Items and Values and the choice.
  void ClearAll();

 protected:
  void UserChose(int index) override;

 private:
  tk::TStrings values_;
};

enum THEKind { heString, heInteger, heFloat };

// A text edit with a kind: heString takes any text, heInteger digits with a leading minus,
// heFloat a decimal number; a typed character that cannot belong to the kind is refused.
// With AllowEmpty false an empty text is not valid (IsValid), for the checks of a screen.
class TKxEdit : public tk::TEdit {
 public:
  explicit TKxEdit(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TKxEdit"; }

  THEKind Kind() const { return kind_; }
  void SetKind(THEKind kind) { kind_ = kind; }
  bool AllowEmpty() const { return allow_empty_; }
  void SetAllowEmpty(bool value) { allow_empty_ = value; }
  // The text fits the kind, and is not empty unless that is allowed.
  bool IsValid() const;

 protected:
  void KeyPressDefault(char32_t& key) override;
  bool AcceptsPaste(std::string& text) const override;

 private:
  // Whether the text stays on the way to the kind with `insert` in place of the selection.
  bool Fits(std::string_view insert) const;
  THEKind kind_ = heString;
  bool allow_empty_ = true;
};

// A date picker whose value is a variant: null when it shows a check box that is unticked
// ("no date"), else its date. Setting null unticks it (when it has a box); setting a date
// ticks it. A program's setting raises no event, as the toolkit's picker.
class TkxfDateTimePicker : public tk::TDateTimePicker {
 public:
  explicit TkxfDateTimePicker(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TkxfDateTimePicker"; }
  const tk::PropertyInfo* FindProperty(std::string_view name) const override;

  // The day, or null for no date.
  kx::data::Variant GetDate() const;
  // The date and time, or null for no date.
  kx::data::Variant GetDateTimeValue() const;
  using tk::TDateTimePicker::SetDate;
  using tk::TDateTimePicker::SetDateTime;
  // A value that is neither null nor a date (nor a text reading as one) changes nothing.
  void SetDate(const kx::data::Variant& value);
  void SetDateTime(const kx::data::Variant& value);
  void SetFormat(std::string_view format) { tk::TDateTimePicker::SetFormat(format); }

  // While read-only the picker refuses every user verb (ticking, picking a date, the
  // space key), whatever pointer the caller holds it by.
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);

 protected:
  bool UserCanChange() const override { return !read_only_; }

 private:
  bool Apply(const kx::data::Variant& value, bool keep_time);
  bool read_only_ = false;
};

// A month calendar with a variant value and a read-only lock.
class TkxfMonthCalendar : public tk::TMonthCalendar {
 public:
  explicit TkxfMonthCalendar(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TkxfMonthCalendar"; }
  const tk::PropertyInfo* FindProperty(std::string_view name) const override;

  kx::data::Variant GetDate() const { return kx::data::Variant(Date()); }
  using tk::TMonthCalendar::SetDate;
  // Null or a value that is not a date changes nothing.
  void SetDate(const kx::data::Variant& value);

  // While read-only choosing a day is refused.
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }

 protected:
  bool UserCanChange() const override { return !read_only_; }

 private:
  bool read_only_ = false;
};

// The small "..." button beside a field that opens a search or a calculation.
class TkxEditButton : public tk::TButton {
 public:
  explicit TkxEditButton(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TkxEditButton"; }
};

}  // namespace kx::host
