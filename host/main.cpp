#include "host/EkranKoruYordam.h"
#include "platform/failure.h"
#include "platform/forms.h"

int main(int argc, char** argv) {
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
