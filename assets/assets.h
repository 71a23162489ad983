// The pictures and the icon carried inside the program.
#pragma once

#include "platform/picture.h"

namespace assets {

const platform::Picture& PanoramaLarge();   // 2048 x 2048 JPEG
const platform::Picture& PanoramaSmall();   // 1024 x 1024 JPEG
const platform::Picture& BannerMedium();    // 610 x 80 JPEG, medium quality in use
const platform::Picture& BannerLow();       // 610 x 80 JPEG, low quality in use
const platform::Picture& HelpPicture();     // 650 x 286 progressive JPEG
const platform::Picture& Icon();            // 48 x 48 .ico, one 24-bit image

}  // namespace assets
