// The .ico reader that gives every window its icon: any bytes either give a
// picture of the size the header promised, or are refused; nothing is read
// outside the bytes given (AddressSanitizer sees each read, libFuzzer hands
// in a buffer of exactly the input's size).
#include <cstdint>
#include <span>

#include "fuzz/fuzz.h"
#include "platform/image_io.h"
#include "platform/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    platform::IconImage image;
    bool decoded = platform::DecodeIcon(bytes, &image);
    int width = 0, height = 0;
    bool sized = platform::imageio::ReadIconSize(bytes, &width, &height);
    if (decoded) {
        FUZZ_CHECK(sized);
        FUZZ_CHECK(image.width == width && image.height == height);
        FUZZ_CHECK(width >= 1 && width <= 256 && height >= 1 && height <= 256);
        FUZZ_CHECK(image.rgba.size() == static_cast<size_t>(width) * height * 4);
    }
    return 0;
}
