// The numeric reading of text (window handles after "/P" and "/A", the
// password setting) and the conversions of its value to whole numbers.
// Beyond not crashing: blanks in front and a sign behave as a reader of
// numbers expects, rounding goes to the nearest whole number with halves to
// the even one, and a conversion either fits or is an overflow Failure.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/fuzz.h"
#include "platform/failure.h"
#include "platform/numbers.h"

namespace {

// The conversion of a value to Int: the rounded value when it fits, else an
// overflow Failure and nothing else.
template <class Int, class Convert>
void CheckWhole(double value, double rounded, Convert convert) {
    bool fits = rounded >= std::numeric_limits<Int>::min() && rounded <= std::numeric_limits<Int>::max();
    try {
        Int whole = convert(value);
        FUZZ_CHECK(fits);
        FUZZ_CHECK(static_cast<double>(whole) == rounded);
    } catch (const platform::Failure& failure) {
        FUZZ_CHECK(failure.Number == platform::kOverflow);
        FUZZ_CHECK(!fits);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    double value = platform::Val(text);
    FUZZ_CHECK(!std::isnan(value));

    // Blanks in front are passed over.
    FUZZ_CHECK(platform::Val(" \t" + std::string(text)) == value);
    // A text that does not begin with a minus sign never reads below 0, and
    // a minus sign put in front of a number turns it round.
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '-') {
        FUZZ_CHECK(value >= 0);
        if (first != std::string_view::npos && text[first] != '+')
            FUZZ_CHECK(platform::Val("-" + std::string(text.substr(first))) == -value);
    }

    double rounded = platform::RoundHalfEven(value);
    if (std::isfinite(value)) {
        FUZZ_CHECK(rounded == std::floor(rounded));
        FUZZ_CHECK(std::fabs(rounded - value) <= 0.5);
        if (std::fabs(rounded - value) == 0.5) FUZZ_CHECK(std::fmod(rounded, 2.0) == 0.0);
    }
    CheckWhole<int32_t>(value, rounded, platform::CLng);
    CheckWhole<int16_t>(value, rounded, platform::CInt);
    return 0;
}
