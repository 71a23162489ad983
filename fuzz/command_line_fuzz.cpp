// The screen-saver command line as Main reads it: the mode from the first two
// characters, the window handle from the rest. Any argument text a screen-saver
// host (or anyone) passes must give a mode, and a handle or an overflow
// Failure, never anything else.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz.h"
#include "host/EkranKoruYordam.h"
#include "platform/failure.h"

using EkranKoruYordam::ChooseMode;
using EkranKoruYordam::Mode;
using EkranKoruYordam::ReadWindowHandle;

namespace {

// The handle into *handle; false when the number overflows 32 bits.
bool Handle(std::string_view text, int32_t* handle) {
    try {
        *handle = ReadWindowHandle(text);
        return true;
    } catch (const platform::Failure& failure) {
        FUZZ_CHECK(failure.Number == platform::kOverflow);
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    Mode mode = ChooseMode(text);
    // Only the first two characters count, in either case (ASCII only).
    FUZZ_CHECK(mode == ChooseMode(text.substr(0, 2)));
    std::string upper(text.substr(0, 2));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    FUZZ_CHECK(mode == ChooseMode(upper));
    if (text.empty()) FUZZ_CHECK(mode == Mode::Saver);

    int32_t handle = 0;
    bool fits = Handle(text, &handle);
    if (text.size() <= 2) FUZZ_CHECK(fits && handle == 0);
    // A blank between the mode and the number changes nothing.
    std::string spaced = std::string(text.substr(0, 2)) + " " + std::string(text.substr(std::min<size_t>(2, size)));
    int32_t again = 0;
    if (text.size() > 2) {
        FUZZ_CHECK(Handle(spaced, &again) == fits);
        if (fits) FUZZ_CHECK(again == handle);
    }
    return 0;
}
