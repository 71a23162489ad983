#include "viewer/Form1.h"

void Form1::key_isle(int16_t&) {}
void Form1::PictureBox_KeyDown(int16_t& KeyCode, int16_t) { key_isle(KeyCode); }
