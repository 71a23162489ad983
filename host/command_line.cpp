// The screen-saver command line: "/S", "/C", "/P <window>", "/A <window>".
#include <algorithm>
#include <string>

#include "host/EkranKoruYordam.h"

namespace EkranKoruYordam {

Mode ChooseMode(std::string_view argumentText) {
    // Only the first two characters count, so "/Saver" and "/S extra" are
    // "/S". Upper-casing is ASCII only: the four modes are ASCII, and a
    // locale's rules (a Turkish i) must not make "/c" or "/p" anything else.
    std::string mode(argumentText.substr(0, 2));
    for (char& c : mode)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (mode.empty()) mode = "/S";

    if (mode == "/C") return Mode::Settings;
    if (mode == "/S") return Mode::Saver;
    if (mode == "/P") return Mode::Preview;
    if (mode == "/A") return Mode::Password;
    return Mode::None;
}

int32_t ReadWindowHandle(std::string_view argumentText) {
    std::string_view number = argumentText.substr(std::min<size_t>(2, argumentText.size()));
    return platform::CLng(platform::Val(number));
}

}  // namespace EkranKoruYordam
