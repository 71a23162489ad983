/*
 * Turns a number into text by a pattern of '0' and '#' characters. The value is rounded to a whole
 * number, padded with leading zeros up to the pattern's count of '0', and signed.
 */
#include "platform/format.h"

#include <cmath>
#include <cstdio>

#include "platform/failure.h"

namespace platform {

std::string FormatNumber(double value, std::string_view pattern) {
    size_t zeros = 0;
    for (char c : pattern) {
        if (c == '0') {
            ++zeros;
        } else if (c != '#') {
            Raise(kInvalidProcedureCall, "Invalid procedure call or argument");
        }
    }
    if (!std::isfinite(value)) Raise(kInvalidProcedureCall, "Invalid procedure call or argument");
    double whole = std::round(std::fabs(value));  // halves away from zero
    char digits[400];
    // The buffer holds every digit of the largest finite double, which has 309 digits.
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    std::string text = digits;
    if (text == "0" && zeros == 0) text.clear();  // "#" writes nothing for zero
    if (text.size() < zeros) text.insert(0, zeros - text.size(), '0');
    // A value that rounds to zero gets no sign: -0.4 with pattern "00" gives "00".
    if (value < 0 && whole != 0) text.insert(0, 1, '-');
    return text;
}

}  // namespace platform
