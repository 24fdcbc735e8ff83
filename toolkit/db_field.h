#pragma once
// Fields of a data set: one object per column of the rows a data set shows, reading the value
// of the current row (or of any row, for renderers) and turning it into text.
//
// A data set creates its fields when it opens and frees them when it closes, so a TField*
// is valid only while its data set stays open. Fields are read-only views: the screens show
// rows, they do not edit them through fields.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/recordset.h"
#include "data/variant.h"
#include "toolkit/component.h"

namespace tk {

class TDataSet;

// Raised when a data set operation cannot be done: an unknown field name, deleting from an
// empty or closed data set, a filter or sort text that cannot be applied.
class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftBCD, ftBoolean, ftDateTime };

class TField : public TComponent {
 public:
  TField(TDataSet* dataSet, const kx::data::FieldDef& def, int fieldNo, TFieldType type);
  std::string ClassName() const override { return "TField"; }

  TDataSet* DataSet() const { return data_set_; }
  const std::string& FieldName() const { return def_.name; }
  TFieldType DataType() const { return type_; }
  // Position among the data set's fields, 0-based.
  int Index() const { return field_no_; }
  // Characters of a text field, decimal places of a decimal field, else 0.
  int Size() const;
  // The record set's own description of the column (precision and scale included).
  const kx::data::FieldDef& Def() const { return def_; }

  // The caption a grid column takes by default; the field name until set.
  const std::string& DisplayLabel() const {
    return display_label_.empty() ? def_.name : display_label_;
  }
  void SetDisplayLabel(std::string_view label) { display_label_ = label; }
  // The display pattern of numbers (see toolkit/numberformat.h) and dates; text and truth
  // fields ignore it. Setting it tells the grids showing the data set.
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string_view format);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  // The current row's value in the field's own kind; null when there is no current row.
  kx::data::Variant Value() const;
  bool IsNull() const { return Value().IsNull(); }
  // Text without display format: numbers in their general form, dates as yyyy-mm-dd
  // (with the time when there is one), truth values "True"/"False", null "".
  std::string AsString() const { return TextOf(Value(), false); }
  double AsFloat() const { return Value().AsDouble(); }
  std::int64_t AsInteger() const { return Value().AsInt(); }
  kx::data::DateTime AsDateTime() const { return Value().AsDate(); }
  bool AsBoolean() const { return Value().AsBool(); }
  kx::data::Variant AsVariant() const { return Value(); }
  // The text a grid shows: numbers and dates through DisplayFormat.
  std::string DisplayText() const { return TextOf(Value(), true); }

  // The same for the visible row at a 0-based position, without moving the data set (for
  // grids and renderers that draw many rows). Null or "" outside the rows.
  kx::data::Variant ValueAt(int position) const;
  std::string DisplayTextAt(int position) const { return TextOf(ValueAt(position), true); }

  // What this field makes of a value stored in its record-set column.
  virtual kx::data::Variant Convert(const kx::data::Variant& stored) const { return stored; }
  // The text of an already converted value.
  virtual std::string TextOf(const kx::data::Variant& value, bool display) const;

 private:
  TDataSet* data_set_;
  kx::data::FieldDef def_;
  int field_no_;
  TFieldType type_;
  std::string display_label_;
  std::string display_format_;
  bool visible_ = true;
};

class TStringField : public TField {
 public:
  TStringField(TDataSet* dataSet, const kx::data::FieldDef& def, int fieldNo)
      : TField(dataSet, def, fieldNo, ftString) {}
  std::string ClassName() const override { return "TStringField"; }
};

class TNumericField : public TField {
 public:
  using TField::TField;
  std::string ClassName() const override { return "TNumericField"; }
};

class TIntegerField : public TNumericField {
 public:
  TIntegerField(TDataSet* dataSet, const kx::data::FieldDef& def, int fieldNo)
      : TNumericField(dataSet, def, fieldNo, ftInteger) {}
  std::string ClassName() const override { return "TIntegerField"; }
  std::string TextOf(const kx::data::Variant& value, bool display) const override;
};

// Also stands for decimal columns when the data set reads them as floating-point numbers.
class TFloatField : public TNumericField {
 public:
  TFloatField(TDataSet* dataSet, const kx::data::FieldDef& def, int fieldNo)
      : TNumericField(dataSet, def, fieldNo, ftFloat) {}
  std::string ClassName() const override { return "TFloatField"; }
  kx::data::Variant Convert(const kx::data::Variant& stored) const override;
  std::string TextOf(const kx::data::Variant& value, bool display) const override;
};

// A fixed-point decimal field keeps four decimal places, whatever the column's scale: values
// with more places come out rounded (half away from zero). Code that needs the exact value
// of such a column reads the data set's record set (TADODataSet::RecordIndex).
class TBCDField : public TNumericField {
 public:
  static constexpr int kScale = 4;
  TBCDField(TDataSet* dataSet, const kx::data::FieldDef& def, int fieldNo)
      : TNumericField(dataSet, def, fieldNo, ftBCD) {}
  std::string ClassName() const override { return "TBCDField"; }
  kx::data::Variant Convert(const kx::data::Variant& stored) const override;
  std::string TextOf(const kx::data::Variant& value, bool display) const override;
};

class TDateTimeField : public TField {
 public:
  TDateTimeField(TDataSet* dataSet, const kx::data::FieldDef& def, int fieldNo)
      : TField(dataSet, def, fieldNo, ftDateTime) {}
  std::string ClassName() const override { return "TDateTimeField"; }
  std::string TextOf(const kx::data::Variant& value, bool display) const override;
};

class TBooleanField : public TField {
 public:
  TBooleanField(TDataSet* dataSet, const kx::data::FieldDef& def, int fieldNo)
      : TField(dataSet, def, fieldNo, ftBoolean) {}
  std::string ClassName() const override { return "TBooleanField"; }
  std::string TextOf(const kx::data::Variant& value, bool display) const override;
};

}  // namespace tk
