#include "host/EkranKoruYordam.h"

namespace EkranKoruYordam {
int32_t ApiResult = 0;
int32_t PreviewParent = 0;
int16_t TwipsPerPixelX = 0;
int16_t TwipsPerPixelY = 0;

void Main() {}
}  // namespace EkranKoruYordam
