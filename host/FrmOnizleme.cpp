#include "host/FrmOnizleme.h"

#include "assets/assets.h"
#include "host/EkranKoruYordam.h"

using namespace EkranKoruYordam;

namespace {

constexpr platform::Color kBlack = platform::Rgb(0, 0, 0);
constexpr platform::Color kWhite = platform::Rgb(255, 255, 255);
constexpr platform::Color kRed = platform::Rgb(255, 0, 0);

// Not "Design": inside the constructor that name is Form::Design().
platform::FormDesign FrmÖnizlemeDesign() {
    return {
        .Caption = kCaption,
        .Border = platform::BorderStyle::None,
        .MaxButton = false,
        .MinButton = false,
        .Scale = platform::ScaleMode::Twips,
        .BackColor = kBlack,
        .ForeColor = platform::kColorWindowText,
        .FormFont = {.Name = "MS Sans Serif", .Size = 9.75f, .Bold = true, .Charset = 162},
        .Icon = &assets::Icon(),
    };
}

// Load replaces this place and size with the preview window's client area.
platform::PictureBoxDesign CardDesign() {
    return {.Left = 120, .Top = 0, .Width = 2055, .Height = 1680, .Border = false,
            .Scale = platform::ScaleMode::Twips, .BackColor = kBlack, .ForeColor = platform::kColorWindowText};
}

// Places in twips from the container's top-left corner; Times New Roman,
// Turkish character set, transparent, sized to the text.
platform::LabelDesign Text(std::string caption, float left, float top, platform::Color colour, float points,
                           bool bold = false, bool italic = false) {
    return {.Caption = std::move(caption), .Left = left, .Top = top,
            .LabelFont = {.Name = "Times New Roman", .Size = points, .Bold = bold, .Italic = italic, .Charset = 162},
            .ForeColor = colour, .Transparent = true, .AutoSize = true};
}

}  // namespace

FrmÖnizleme::FrmÖnizleme()
    : platform::Form(FrmÖnizlemeDesign()),
      Timer1(*this, 400, true),
      Picture1(*this, nullptr, CardDesign()),
      Label1{{
          {*this, &Picture1, Text("Vel", 480, 0, kWhite, 14.25f)},
          {*this, &Picture1, Text("mora", 480, 240, kWhite, 14.25f)},
          {*this, nullptr, Text("", 0, 0, kWhite, 14.25f, true, true)},
          {*this, &Picture1, Text("Ekran Koruyucu", 480, 720, kWhite, 9.75f)},
          {*this, &Picture1, Text("Velmora", 240, 1320, kRed, 14.25f, true)},
          {*this, &Picture1, Text("( Ver.1.0.0.3 )", 600, 960, kWhite, 9.75f)},
      }} {
    OnLoad = [this] { Form_Load(); };
    OnUnload = [this](int16_t& Cancel) { Form_Unload(Cancel); };
    Timer1.OnTimer = [this] { Timer1_Timer(); };
}

void FrmÖnizleme::Form_Load() {
    // Hooked before the card enters the preview window, so a WM_CLOSE from
    // the host can never reach the card's own procedure, which would destroy it.
    HookPreview(Picture1.hWnd());

    // Neither a window that is gone, nor the desktop, nor a window of our own
    // gets the card: given to the desktop (and "no window" means the desktop
    // to SetParent) it would be a black window over everything that nothing
    // ever closes, and a window of ours never goes while the preview runs.
    // The card then stays 0 x 0 in the hidden form, and the first tick ends
    // the preview.
    const bool usable = IsPreviewWindow(PreviewParent);
    if (usable) ApiResult = platform::GetClientRect(PreviewParent, &PreviewRect);

    // The client size in pixels, in the form's twips. Nothing follows later
    // changes of the preview window's size.
    int64_t width = int64_t{PreviewRect.right} - PreviewRect.left;
    int64_t height = int64_t{PreviewRect.bottom} - PreviewRect.top;
    Picture1.Move(0, 0, static_cast<float>(platform::CLng(static_cast<double>(width * TwipsPerPixelX))),
                  static_cast<float>(platform::CLng(static_cast<double>(height * TwipsPerPixelY))));

    // A child keeps its place relative to its parent's client area: the card
    // now covers the preview window from its top-left corner.
    if (usable) ApiResult = platform::SetParent(Picture1.hWnd(), PreviewParent);
    // A window that exists may still refuse the card (an input-only window
    // cannot hold one that is drawn): the card then stays in the hidden form,
    // and the first tick ends the preview as for a window that is not there.
    PreviewEmbedded = platform::ToVbBool(usable && ApiResult != 0);
}

void FrmÖnizleme::Timer1_Timer() {
    bool previewWindowThere = IsPreviewWindow(PreviewParent);  // asked on every tick
    if (PreviewEmbedded == platform::kTrue && previewWindowThere) return;
    Unload();
}

void FrmÖnizleme::Form_Unload(int16_t& Cancel) { UnhookPreview(Picture1.hWnd()); }

FrmÖnizleme& TheFrmÖnizleme() {
    static FrmÖnizleme* form = new FrmÖnizleme;  // lives until the process ends
    return *form;
}
