// Filter texts of the record-set filter syntax (the value combo boxes and the contract
// number box of the host's list write them), read by our own small parser:
//
//   VC_XMBH LIKE '%a''b%' AND (EN_JE >= 100 OR L_SCLB = '1') AND NOT D_DATE < #2024-01-02#
//
// A condition is a field name, an operator (= <> != < > <= >= LIKE, NOT LIKE, IS [NOT] NULL)
// and one literal: a quoted text ('' is a quote inside it), a number, a date between # signs
// (#yyyy-mm-dd# or #yyyy-mm-dd hh:mm:ss#), TRUE, FALSE or NULL. A field name may be written
// [in brackets] when it has blanks. Conditions combine with AND, OR, NOT and parentheses;
// AND binds tighter than OR. Keywords ignore letter case.
//
// Every value is a literal: the text is never run or looked up, so a hostile filter is either
// a literal that matches nothing or a parse error.
//
// Matching: a literal is converted to the field's type before comparison (an unconvertible
// literal is an error when the filter is bound to a record set). Texts compare without regard
// to ASCII letter case, so that typing "ht1" into a value combo box offers "HT1". LIKE takes %
// or * for any run of characters, anywhere in the pattern; every other character stands for
// itself ("_" and "?" too), and
// [*] or [%] is a literal star or percent sign. LIKE applies to the field's text form.
// Filters are two-valued: NOT (A = 1) is true for a row where A is null.
// A null field meets only IS NULL (and "= NULL"); every other comparison with null is false.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"
#include "data/variant.h"

namespace kx::data {

class RecordSet;

enum class FilterOp { Eq, Ne, Lt, Le, Gt, Ge, Like, NotLike, IsNull, IsNotNull };

struct FilterNode {
  enum class Kind { Condition, And, Or, Not };
  Kind kind = Kind::Condition;
  // Condition
  std::string field;
  FilterOp op = FilterOp::Eq;
  Variant literal;           // null for IS [NOT] NULL
  std::size_t position = 0;  // where the condition starts in the text
  // And, Or: two or more; Not: one
  std::vector<std::shared_ptr<const FilterNode>> children;
};

struct FilterResult {
  bool ok = false;
  std::string error;
  std::size_t position = 0;                // byte offset of the error in the text
  std::shared_ptr<const FilterNode> expr;  // null for an empty filter (every row matches)
};

FilterResult ParseFilter(std::string_view text);

// A parsed filter tied to one record set's fields, ready to test rows.
class BoundFilter {
 public:
  // An empty filter (null expression) matches every row.
  static BoundFilter Bind(const std::shared_ptr<const FilterNode>& expr, const RecordSet& rs,
                          Status* status, std::size_t* position = nullptr);

  bool Matches(const RecordSet& rs, int row) const;

  BoundFilter();
  ~BoundFilter();
  BoundFilter(BoundFilter&&) noexcept;
  BoundFilter& operator=(BoundFilter&&) noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A LIKE pattern test on its own (as above, ASCII letter case folded).
bool LikeMatch(std::string_view text, std::string_view pattern);

}  // namespace kx::data
