#include "host/FrmAyarlar.h"

#include "assets/assets.h"
#include "host/EkranKoruYordam.h"

namespace {

// Not "Design": inside the constructor that name is Form::Design().
platform::FormDesign FrmAyarlarDesign() {
    return {
        .Caption = EkranKoruYordam::kCaption,
        .Border = platform::BorderStyle::FixedSingle,
        .MaxButton = false,
        .MinButton = false,
        .StartUp = platform::StartUpPosition::CenterScreen,
        .ClientWidth = 9750,  // twips: 650 x 241 pixels at 15 twips per pixel
        .ClientHeight = 3615,
        .BackColor = platform::Rgb(255, 255, 255),
        // Nothing on the dialog draws text; the font is the design's all the same.
        .FormFont = {.Name = "Times New Roman", .Size = 14.25f, .Bold = true, .Italic = true, .Charset = 162},
        .Icon = &assets::Icon(),
    };
}

// 15 twips narrower than the form, so a one-pixel strip of white stays on the
// right. The 650 x 286 picture is larger than the box's inside: its last
// columns and lowest rows are cut off.
platform::PictureBoxDesign Picture1Design() {
    return {.Left = 0, .Top = 0, .Width = 9735, .Height = 3615, .Border = true,
            .BackColor = platform::kColorWindow, .Image = &assets::HelpPicture()};
}

}  // namespace

FrmAyarlar::FrmAyarlar() : platform::Form(FrmAyarlarDesign()), Picture1(*this, nullptr, Picture1Design()) {}

FrmAyarlar& TheFrmAyarlar() {
    static FrmAyarlar* form = new FrmAyarlar;  // lives until the process ends
    return *form;
}
