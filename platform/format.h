// The toolkit's formatting of a number with a pattern, for the patterns the
// program uses: whole numbers, "0" for a digit that is always written (a
// leading zero where the number has none), "#" for one written only when the
// number has it. "000" gives 7 -> "007", 1234 -> "1234", 0 -> "000".
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Rounds to a whole number, halves away from zero as the toolkit's
// formatting does (unlike CInt), and writes every digit of it with at least
// as many digits as the pattern has zeros; a negative number gets a minus
// sign in front. A pattern with anything but '0' and '#', or a value that is
// not a finite number, raises Failure(kInvalidProcedureCall).
std::string FormatNumber(double value, std::string_view pattern);

}  // namespace platform
