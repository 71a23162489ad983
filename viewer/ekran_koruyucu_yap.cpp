// Installs the program as a screen saver: a copy of it named <name>.scr in
// the system folder. Nothing in the running program calls it.
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/system.h"
#include "viewer/Form1.h"

void Form1::ekran_koruyucu_yap() {
    char buffer[145] = {};
    platform::UINT n = platform::GetSystemDirectoryA(buffer, sizeof buffer);
    // Without a system folder (0), or with one too long for the buffer (the
    // answer is then the size it would need), the target would be a file in
    // the root folder or a path cut short: refuse as a missing path instead.
    if (n == 0 || n >= sizeof buffer) platform::Raise(platform::kPathNotFound, "Path not found");
    std::string directory(buffer, n);

    // Programs here carry no ".exe": the program's file is its plain name in
    // its folder, so a program started under another name (say a .scr copy)
    // has no such file and the copy fails, as it would on Windows.
    std::string name = platform::App::ExeName();
    std::string source = platform::App::Path() + "/" + name;
    std::string target = directory + "/" + name + ".scr";
    platform::FileCopy(source, target);
}
