// Reading and writing the values of parameter documents: whole numbers, exact scaled amounts
// and calendar dates. Pure functions; nothing here touches the database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kx::server {

// Scales of the stored amounts: money in hundredths, rates (percent) in millionths, pledged
// quantities in hundredths.
constexpr int kAmountScale = 2;
constexpr int kRateScale = 6;
constexpr int kQuantityScale = 2;

// Largest magnitude accepted for any amount before scaling (the editors allow 999999999999.99).
constexpr long long kMaxAmountUnits = 1'000'000'000'000'000LL;  // 1e15 in scaled units

// Parses a decimal number ("12", "-3.5", "1234.5678", "1e-05", surrounding blanks allowed)
// into its value times 10^scale, rounded half away from zero. Digits are handled as text, so
// nothing passes through a binary floating point. False for anything else or when the scaled
// magnitude reaches kMaxAmountUnits.
bool ParseScaled(std::string_view text, int scale, long long& out);

// The shortest exact decimal text of value / 10^scale: 123450 at scale 2 gives "1234.5",
// -5 gives "-0.05", 0 gives "0".
std::string FormatScaled(long long value, int scale);

// Parses a whole number (optional sign, digits, surrounding blanks); false on overflow.
bool ParseInt(std::string_view text, long long& out);

// Reads a date in the forms the clients send: yyyy-mm-dd (one-digit month and day allowed),
// yyyy/mm/dd, yyyymmdd, optionally followed by a time of day ("T" or a blank, then h:mm,
// h:mm:ss or h:mm:ss.fff, optionally "Z" or an offset), which is dropped. Gives yyyy-mm-dd;
// nullopt when the text is not a real calendar date or holds anything else.
std::optional<std::string> ParseDate(std::string_view text);

// Days since 1970-01-01 of a yyyy-mm-dd text as produced by ParseDate.
long long DayNumber(const std::string& iso);
// The yyyy-mm-dd text of a day number.
std::string DateOfDayNumber(long long days);
// 0 Monday ... 6 Sunday.
int Weekday(const std::string& iso);

}  // namespace kx::server
