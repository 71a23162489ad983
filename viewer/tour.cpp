#include "viewer/Form1.h"

void Form1::Timer1_Timer() {}
