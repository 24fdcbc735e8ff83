/*
 * Turns the values stored in a record set's columns into typed values and text. A field holds no
 * value itself: it asks its data set for the stored value by field number, at the current row or a
 * given position, and passes it through the virtual Convert. TextOf then expects that converted
 * value, so calling it with a raw stored value can skip a step such as rounding.
 */
#include "toolkit/db_field.h"

#include "toolkit/db_dataset.h"
#include "toolkit/numberformat.h"

namespace tk {

using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::Variant;

TField::TField(TDataSet* dataSet, const kx::data::FieldDef& def, int fieldNo, TFieldType type)
    : TComponent(dataSet), data_set_(dataSet), def_(def), field_no_(fieldNo), type_(type) {}

int TField::Size() const {
  if (def_.type == FieldType::Text) return def_.maxLength;
  if (def_.type == FieldType::Decimal) return def_.scale;
  return 0;
}

void TField::SetDisplayFormat(std::string_view format) {
  // Setting the same pattern again stops here, so the linked controls are not told of a change.
  if (display_format_ == format) return;
  display_format_ = format;
  if (data_set_) data_set_->DisplayChanged();
}

Variant TField::Value() const {
  return data_set_ ? Convert(data_set_->StoredValue(field_no_)) : Variant();
}

Variant TField::ValueAt(int position) const {
  return data_set_ ? Convert(data_set_->StoredValueAt(position, field_no_)) : Variant();
}

std::string TField::TextOf(const Variant& value, bool /*display*/) const {
  return value.AsText();
}

std::string TIntegerField::TextOf(const Variant& value, bool display) const {
  if (value.IsNull()) return {};
  std::string digits = std::to_string(value.AsInt());
  // Through the exact decimal path, so integers beyond 2^53 keep every digit.
  if (display && !DisplayFormat().empty()) return FormatDecimalText(DisplayFormat(), digits);
  return digits;
}

Variant TFloatField::Convert(const Variant& stored) const {
  if (stored.IsNull() || stored.FloatPtr()) return stored;
  // A stored value that has no floating-point reading comes out as null rather than raising.
  if (auto d = stored.ToDouble()) return *d;
  return {};
}

std::string TFloatField::TextOf(const Variant& value, bool display) const {
  if (value.IsNull()) return {};
  double d = value.AsDouble();
  return display ? FormatFloat(DisplayFormat(), d) : FloatToStr(d);
}

Variant TBCDField::Convert(const Variant& stored) const {
  if (stored.IsNull()) return stored;
  // Rounding happens here, before any text is made, so AsString is limited to four places too: a
  // stored 2.34565 reads as 2.3457 with or without a display format.
  if (auto d = stored.ToDecimal()) return d->Round(kScale);
  return {};
}

std::string TBCDField::TextOf(const Variant& value, bool display) const {
  if (value.IsNull()) return {};
  std::string exact = value.AsDecimal().ToString();
  return display ? FormatDecimalText(DisplayFormat(), exact) : exact;
}

std::string TDateTimeField::TextOf(const Variant& value, bool display) const {
  if (value.IsNull()) return {};
  auto date = value.ToDate();
  // A value that cannot be read as a date is shown as its plain text instead of being dropped.
  if (!date) return value.AsText();
  return FormatDateTime(display ? DisplayFormat() : std::string_view(), *date);
}

std::string TBooleanField::TextOf(const Variant& value, bool /*display*/) const {
  if (value.IsNull()) return {};
  return value.AsBool() ? "True" : "False";
}

}  // namespace tk
