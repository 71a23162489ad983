// Placeholder until the embedded pictures land.
#include "assets/assets.h"
