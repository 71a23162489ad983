// Form1's design, its life cycle (Load, Resize, Activate, the teardown on
// Deactivate/Unload/Terminate), the banner timeout and the wheel zoom.
#include "viewer/Form1.h"

#include "assets/assets.h"
#include "platform/forms.h"
#include "platform/win.h"
#include "viewer/GLinicializace.h"

using namespace platform;

namespace {

FormDesign Form1Design() {
    FormDesign d;
    d.Caption = "Velmora Ekran Koruyucusu";
    d.Border = BorderStyle::None;
    d.State = WindowState::Maximized;
    d.Scale = ScaleMode::Pixels;
    d.AutoRedraw = true;
    d.KeyPreview = true;  // no key handler of the form's own, so this changes nothing
    d.ShowInTaskbar = false;
    d.StartUp = StartUpPosition::CenterScreen;  // Load moves it over the whole screen anyway
    d.ClientWidth = 9600;
    d.ClientHeight = 7200;
    d.BackColor = kColorWindow;
    d.Icon = &assets::Icon();
    return d;
}

// The banners and the panorama holders sit inside Picture1, hidden; Resize
// places the banners, and the holders are only a source for the texture.
PictureBoxDesign HiddenPicture(const Picture& picture, float width, float height, int tabIndex) {
    return PictureBoxDesign{.Width = width, .Height = height, .Visible = false, .Border = true,
                            .Image = &picture, .TabIndex = tabIndex};
}

}  // namespace

Form1::Form1()
    : Form(Form1Design()),
      Timer1(*this, 1, true),
      Picture2(*this, nullptr, HiddenPicture(assets::HelpPicture(), 650, 290, 1)),
      Picture1(*this, nullptr,
               PictureBoxDesign{.Left = 0, .Top = 0, .Width = 640, .Height = 480, .Visible = true,
                                .Border = false, .Scale = ScaleMode::Pixels, .AutoRedraw = false,
                                .HidePointer = true, .TabIndex = 0}),
      Timer2(*this, 5000, true),
      Foto_Orta_Mesaj(*this, &Picture1, HiddenPicture(assets::BannerMedium(), 610, 80, 2)),
      Foto_Dusuk_Mesaj(*this, &Picture1, HiddenPicture(assets::BannerLow(), 610, 80, 3)),
      Foto_Kucuk(*this, &Picture1, HiddenPicture(assets::PanoramaSmall(), 1024, 1024, 4)),
      Foto_Buyuk(*this, &Picture1, HiddenPicture(assets::PanoramaLarge(), 2048, 2048, 5)),
      Label1(*this, nullptr,
             LabelDesign{.Caption = "F1 = Yardım - F10 Çıkış", .Left = 8, .Top = 8, .LabelFont = Font{}, .ForeColor = Rgb(0, 0, 0),
                         .Transparent = true, .AutoSize = true}) {
    OnLoad = [this] { Form_Load(); };
    OnResize = [this] { Form_Resize(); };
    OnActivate = [this] { Form_Activate(); };
    OnDeactivate = [this] { Form_Deactivate(); };
    OnUnload = [this](int16_t& Cancel) { Form_Unload(Cancel); };
    OnTerminate = [this] { Form_Terminate(); };
    Timer1.OnTimer = [this] { Timer1_Timer(); };
    Timer2.OnTimer = [this] { Timer2_Timer(); };
    Picture1.OnPaint = [this] { Picture1_Paint(); };
    for (PictureBox* box : {&Picture1, &Picture2, &Foto_Orta_Mesaj, &Foto_Dusuk_Mesaj, &Foto_Kucuk, &Foto_Buyuk}) {
        box->OnKeyDown = [this](int16_t& KeyCode, int16_t Shift) { PictureBox_KeyDown(KeyCode, Shift); };
        box->OnMouseMove = [this](int16_t Button, int16_t Shift, float X, float Y) {
            PictureBox_MouseMove(Button, Shift, X, Y);
        };
    }
}

Form1::~Form1() {
    // The form object going away is its Terminate; it runs here, while the
    // controls the teardown needs still exist, and ends the process.
    if (Loaded()) {
        try {
            Form_Terminate();
        } catch (const Failure& failure) {
            DefaultFailureHandling(failure);
        }
    }
}

Form1& TheForm1() {
    // Never destroyed: the viewer always ends the process itself.
    static Form1* form = new Form1();
    return *form;
}

void Form1::Form_Load() {
    SetHeight(0);
    SetWidth(0);
    EyeX = 0;
    EyeY = 0;
    EyeZ = 18;
    FieldOfView = 100;
    opengl_ayarlar1();  // shows its message and ends the process when the set-up fails
    HWND surface = Picture1.hWnd();
    GLinicializace::HookWheel(surface);
    App::SetTaskVisible(false);
    ShowCursor(0);
    Move(0, 0, Screen::Width(), Screen::Height());
}

void Form1::Form_Resize() {
    Picture1.SetWidth(ScaleWidth());
    Picture1.SetHeight(ScaleHeight());
    FullRedraw();
    // Both banners, shown or not, so that whichever is in use sits in the
    // middle of the screen. Halves of a pixel are left to the toolkit.
    double left = ScaleWidth() / 2.0 - 305;
    double top = ScaleHeight() / 2.0 - 40;
    for (PictureBox* banner : {&Foto_Dusuk_Mesaj, &Foto_Orta_Mesaj}) {
        banner->SetLeft(static_cast<float>(left));
        banner->SetTop(static_cast<float>(top));
        banner->SetWidth(610);
        banner->SetHeight(80);
    }
}

void Form1::Form_Activate() {
    SetWindowPos(hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Picture1.SetFocus();
}

void Form1::Teardown() {
    HWND surface = Picture1.hWnd();
    GLinicializace::UnhookWheel(surface);
    ShowCursor(1);
    End();
}

void Form1::Form_Deactivate() { Teardown(); }
void Form1::Form_Unload(int16_t&) { Teardown(); }
void Form1::Form_Terminate() { Teardown(); }

void Form1::Timer2_Timer() {
    Foto_Orta_Mesaj.SetVisible(false);
    Foto_Dusuk_Mesaj.SetVisible(false);
    Timer2.SetEnabled(false);
    Picture1.SetFocus();
}

void Form1::scroll_move(const int32_t& wParam) {
    // The sign of wParam is the sign of the wheel delta in its high word; the
    // size of the delta does not matter, every message is one step.
    if (wParam < 0) {  // towards the user: wider
        FieldOfView = FieldOfView + 4;
        if (FieldOfView > 120) FieldOfView = 120;
    } else {  // away from the user: narrower
        FieldOfView = FieldOfView - 4;
        if (FieldOfView < 60) FieldOfView = 60;
    }
    FullRedraw();
}
