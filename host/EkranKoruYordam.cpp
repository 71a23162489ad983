#include "host/EkranKoruYordam.h"

#include "host/FrmAyarlar.h"
#include "host/FrmOnizleme.h"
#include "platform/forms.h"
#include "platform/password.h"
#include "viewer/Form1.h"

namespace EkranKoruYordam {

int32_t ApiResult = 0;
int32_t PreviewParent = 0;
int16_t TwipsPerPixelX = 0;
int16_t TwipsPerPixelY = 0;

void Main() {
    // Every mode reads these, before any form is loaded: the preview form's
    // Load handler turns its host window's pixels into twips with them.
    TwipsPerPixelX = platform::CInt(platform::Screen::TwipsPerPixelX());
    TwipsPerPixelY = platform::CInt(platform::Screen::TwipsPerPixelY());

    const std::string& command = platform::App::Command();
    switch (ChooseMode(command)) {
    case Mode::Settings:
        TheFrmAyarlar().Show();
        break;
    case Mode::Saver:
        // Our own preview form and dialog bear the caption too, so a running
        // "/P" or "/C" instance also keeps a full-screen start away.
        if (NoInstanceRunning(kCaption) == platform::kFalse) return;
        TheForm1().Show();
        break;
    case Mode::Preview:
        PreviewParent = ReadWindowHandle(command);
        TheFrmÖnizleme().Load();  // loaded, never shown: only its card is seen
        break;
    case Mode::Password:
        ChangePassword();
        break;
    case Mode::None:
        break;
    }
}

platform::VbBool NoInstanceRunning(const std::string& title) {
    platform::HWND h = platform::FindWindowA(nullptr, title.c_str());
    return platform::ToVbBool(h == 0);
}

void ChangePassword() {
    PreviewParent = ReadWindowHandle(platform::App::Command());
    ApiResult = platform::PwdChangePasswordA("SCRSAVE", PreviewParent, 0, nullptr);
}

}  // namespace EkranKoruYordam
