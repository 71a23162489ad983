// The embedded pictures (assets.S) as platform::Picture objects. Each is made
// on first use and lives until the process ends; it holds only a view of the
// bytes in the program's read-only data.
#include "assets/assets.h"

#include <cstdint>

#define VELMORA_ASSET(name)                      \
    extern "C" const uint8_t velmora_##name##_start[]; \
    extern "C" const uint8_t velmora_##name##_end[];
VELMORA_ASSET(panorama_2048)
VELMORA_ASSET(panorama_1024)
VELMORA_ASSET(banner_medium)
VELMORA_ASSET(banner_low)
VELMORA_ASSET(help)
VELMORA_ASSET(icon)
#undef VELMORA_ASSET

namespace assets {
namespace {

std::span<const uint8_t> Span(const uint8_t* start, const uint8_t* end) {
    return {start, static_cast<size_t>(end - start)};
}

}  // namespace

#define VELMORA_PICTURE(function, kind, name)                                                   \
    const platform::Picture& function() {                                                      \
        static const platform::Picture picture(platform::Picture::Kind::kind,                  \
                                               Span(velmora_##name##_start, velmora_##name##_end)); \
        return picture;                                                                         \
    }

VELMORA_PICTURE(PanoramaLarge, Jpeg, panorama_2048)
VELMORA_PICTURE(PanoramaSmall, Jpeg, panorama_1024)
VELMORA_PICTURE(BannerMedium, Jpeg, banner_medium)
VELMORA_PICTURE(BannerLow, Jpeg, banner_low)
VELMORA_PICTURE(HelpPicture, Jpeg, help)
VELMORA_PICTURE(Icon, Icon, icon)

#undef VELMORA_PICTURE

}  // namespace assets
