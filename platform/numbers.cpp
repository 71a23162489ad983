#include "platform/numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/failure.h"

namespace platform {

double RoundHalfEven(double value) {
    // nearbyint follows the current rounding mode, which is round to nearest,
    // ties to even, unless someone changed it; do it explicitly instead.
    double floor = std::floor(value);
    double diff = value - floor;
    if (diff < 0.5) return floor;
    if (diff > 0.5) return floor + 1.0;
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

namespace {
template <class Int>
Int ToWhole(double value) {
    if (std::isnan(value)) Raise(kOverflow, "Overflow");
    double r = RoundHalfEven(value);
    if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
        r > static_cast<double>(std::numeric_limits<Int>::max()))
        Raise(kOverflow, "Overflow");
    return static_cast<Int>(r);
}
}  // namespace

int16_t CInt(double value) { return ToWhole<int16_t>(value); }
int32_t CLng(double value) { return ToWhole<int32_t>(value); }

double Val(std::string_view text) {
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < text.size() && blank(text[i])) ++i;
    // Copy the longest prefix that reads as [sign] digits [. digits] and let
    // strtod turn it into the nearest double.
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    bool point = false;
    bool digits = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += c;
    }
    if (!digits) return 0.0;
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace platform
