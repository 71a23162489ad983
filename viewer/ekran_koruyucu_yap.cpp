#include "viewer/Form1.h"

void Form1::ekran_koruyucu_yap() {}
