#include "viewer/Form1.h"

void Form1::PictureBox_MouseMove(int16_t, int16_t, float, float) {}
void Form1::opengl_hareket(int32_t&, int32_t&) {}
