#include "host/EkranKoruYordam.h"
#include "platform/forms.h"

int main(int argc, char** argv) {
    platform::App::Init(argc, argv);
    EkranKoruYordam::Main();
    platform::App::RunApplication();
    return 0;
}
