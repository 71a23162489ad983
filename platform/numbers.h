// Numbers that behave in a particular way: rounding half to even into 16- and
// 32-bit integers (a result out of range is an overflow Failure), single
// precision storage, 16-bit truth values and the numeric reading of text.
// Use these everywhere; never re-derive them inline.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// 16-bit truth values: true is -1, false is 0.
using VbBool = int16_t;
inline constexpr VbBool kTrue = -1;
inline constexpr VbBool kFalse = 0;
inline constexpr VbBool ToVbBool(bool b) { return b ? kTrue : kFalse; }

// Nearest integer, exact halves to the even neighbour (12.5 -> 12, 13.5 -> 14).
double RoundHalfEven(double value);

// Conversions to whole numbers: round half to even, then a result outside
// the target's range raises Failure(kOverflow). NaN is an overflow as well.
int16_t CInt(double value);
int32_t CLng(double value);

// Stores a double as single precision, nearest value.
inline float CSng(double value) { return static_cast<float>(value); }

// The numeric value of a text: leading blanks (spaces, tabs, line breaks) are
// passed over, then an optional sign, decimal digits and one optional decimal
// point with further digits are read; the first character that cannot go on
// with the number ends the reading; a text that begins with no number gives 0.
double Val(std::string_view text);

}  // namespace platform
