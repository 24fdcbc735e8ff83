#pragma once

// Number display formats in the pattern language the screens describe their amount columns
// and edits with (",##0.00######", "#,##0.00", ",0.00;-,0.00").
//
// A format has up to three sections separated by ";": positive, negative and zero values.
// In a section "0" is a digit that is always shown, "#" a digit shown only when significant,
// the first "." the decimal point, a "," anywhere before the decimal point groups the integer
// part by thousands, text in single or double quotes and any other character is copied.
// With a negative section the sign comes only from that section's own text; without one a
// leading "-" is written. An empty negative or zero section falls back to the positive one.
// Scientific notation ("E+00") is not part of this language here; "E" is copied as text.
//
// Rounding is half away from zero at the number of decimal placeholders, applied to the
// shortest decimal text that reads back as the same double. So 2.675 with "0.00" shows 2.68,
// as a person reading the number expects, although the binary value lies just below 2.675.
//
// None of these functions throw; a malformed format still yields text.

#include <string>
#include <string_view>
#include <vector>

#include "data/datetime.h"

namespace tk {

// Formats a double with a display format. An empty format gives FloatToStr's text.
// NaN and infinities show as "NAN", "INF" and "-INF".
std::string FormatFloat(std::string_view format, double value);

// Formats an exact decimal written as text ("-1234.5678", "12", "0.125", "1.5E3").
// Text that is not a number gives an empty string.
std::string FormatDecimalText(std::string_view format, std::string_view decimalText);

// The general form of a double: at most 15 significant digits, no trailing zeros,
// scientific ("1E-5", "1.5E20") below 0.0001 and from 1E15 on.
std::string FloatToStr(double value);

// The sections of a number format, split at the ";" that stand outside quotes.
std::vector<std::string_view> SplitSections(std::string_view format);

// Formats a date with "yyyy", "yy", "mm", "m", "dd", "d", "hh", "h", "nn", "n", "ss", "s"
// (any letter case) and quoted or other literal text. An "m" right after an hour means
// minutes, as in "hh:mm". An empty format gives "yyyy-mm-dd", with " hh:nn:ss" when the
// value has a time of day.
std::string FormatDateTime(std::string_view format, kx::data::DateTime value);

}  // namespace tk
