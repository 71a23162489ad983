// Form1: the full-screen panorama viewer. One borderless topmost form whose
// picture box Picture1 is the OpenGL surface; the panorama lies on the inside
// of a sphere around the eye. The view state below is read and written only by
// the viewer's own code.
//
// Where things live:
//   Form1.cpp            design, Load/Resize/Activate, the teardown, banner timeout, wheel zoom
//   GLinicializace.cpp   wheel hook, pixel format, fatal message, palette
//   opengl_setup.cpp     opengl_ayarlar1, LoadGLTextures
//   sphere.cpp           Objekt, Picture1 Paint, otoc, Pohled, kamera, RedrawFromList
//   tour.cpp             Timer1: automatic tour and active-window watch
//   mouse.cpp            mouse-move handlers and opengl_hareket
//   keys.cpp             key_isle, the KeyDown handlers and the lighting presets
//   ekran_koruyucu_yap.cpp  copy of the program into the system folder
#pragma once

#include <cstdint>
#include <vector>

#include "platform/forms.h"

class Form1 : public platform::Form {
public:
    Form1();
    // Destroying a loaded Form1 raises its Terminate (the teardown) while the
    // controls still exist.
    ~Form1() override;

    // Controls, in the order of the design (containers first).
    platform::Timer Timer1;       // 1 ms: tour and active-window watch
    platform::PictureBox Picture2;  // help picture, hidden until F1 / Escape
    platform::PictureBox Picture1;  // the OpenGL surface, fills the form
    platform::Timer Timer2;       // 5000 ms: banner timeout
    platform::PictureBox Foto_Orta_Mesaj;   // medium-quality banner (2048 x 2048 panorama in use)
    platform::PictureBox Foto_Dusuk_Mesaj;  // low-quality banner (1024 x 1024 panorama in use)
    platform::PictureBox Foto_Kucuk;  // holds the 1024 x 1024 panorama, never shown
    platform::PictureBox Foto_Buyuk;  // holds the 2048 x 2048 panorama, never shown
    platform::Label Label1;           // key hint, lies under Picture1

    // View state. All zero when the form is created.
    float LastMouseX = 0, LastMouseY = 0;  // pixels, pointer at the previous mouse-look step
    int16_t IdleTicks = 0;                 // ticks of Timer1 since the last key or mouse move, 0..3500
    int32_t FieldOfView = 0;               // whole degrees, 60..120 once loaded
    std::vector<int32_t> TextureIds;       // [0] the panorama texture, [1] unused
    float ZoomScale = 0;                   // uniform scale of the sphere, 0.00321..9.99999
    float RotX = 0, RotY = 0, RotZ = 0;    // degrees; RotZ stays 0
    uint8_t GlReady = 0;                   // 1 after the OpenGL set-up; nothing reads it
    uint8_t FrameDrawn = 0;                // 1 after every frame; nothing reads it
    float EyeX = 0, EyeY = 0, EyeZ = 0;    // the camera's eye, (0, 0, 18) from Load on
    float CenterX = 0, CenterY = 0, CenterZ = 0;  // the point looked at, never set

    // Operations, in the order of their slots.
    void ekran_koruyucu_yap();
    void key_isle(int16_t& KeyCode);
    void Objekt();
    void opengl_hareket(int32_t& X, int32_t& Y);
    void opengl_ayarlar1();
    int16_t LoadGLTextures();
    void otoc();
    void Pohled();
    void kamera();
    void scroll_move(const int32_t& wParam);

    // The quick redraw: model-view from the view state, replay of list 1, present.
    void RedrawFromList();
    // The full redraw: otoc, Pohled, Picture1_Paint.
    void FullRedraw();
    // Wheel hook off Picture1, pointer shown again, process ended.
    [[noreturn]] void Teardown();

    // Event handlers.
    void Form_Load();
    void Form_Resize();
    void Form_Activate();
    void Form_Deactivate();
    void Form_Unload(int16_t& Cancel);
    void Form_Terminate();
    void Timer1_Timer();
    void Timer2_Timer();
    void Picture1_Paint();
    // The six picture boxes share one mouse-move body and one key-down body.
    void PictureBox_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void PictureBox_KeyDown(int16_t& KeyCode, int16_t Shift);
};

// The program's one viewer form, created on first use (not loaded).
Form1& TheForm1();
