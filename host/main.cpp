#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/EkranKoruYordam.h"
#include "platform/failure.h"
#include "platform/forms.h"

namespace {

// Standard input, output and error that the caller closed are opened on
// /dev/null (open takes the lowest free number, so each lands on its own).
// Otherwise the X connection or a file could become descriptor 2, and the
// first message meant for standard error would be written into it.
void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) == fd) continue;
        // Said where standard error is still open; any other descriptor is too risky to go on with.
        constexpr char kMessage[] = "Velmora: cannot open /dev/null in place of a closed standard stream\n";
        ssize_t written = write(2, kMessage, sizeof kMessage - 1);
        (void)written;
        _exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardStreams();
    platform::App::Init(argc, argv);
    try {
        EkranKoruYordam::Main();
    } catch (const platform::Failure& failure) {
        // Main traps nothing: e.g. "/P 99999999999" overflows the window
        // handle and gets the toolkit's report, then the process ends.
        platform::DefaultFailureHandling(failure);
    }
    platform::App::RunApplication();
    // No form is left. The process ends as every other road out of it does:
    // at once, leaving the toolkit's fonts, pictures and X connection to go
    // with it.
    platform::End();
}
