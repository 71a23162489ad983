// Window handles after "/P" and "/A" that name no usable window: the root
// window, a window of another client that is being destroyed as the program
// starts, numbers at and beyond the ends of 32 bits. None of them crashes,
// hangs or draws over the desktop:
// - "/P" with a number that fits shows nothing and ends by itself;
// - "/A" with a number that fits asks for the password in a dialog of its own
//   (owned by no window), which the test closes;
// - a number beyond 32 bits gets the toolkit's report of an untrapped failure,
//   "Run-time error '6':" in a message box, which the test closes; then the end.
// Each run leaves nothing behind and changes no password.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/x11/fault_x11.h"
#include "tests/x11/host_x11.h"

using namespace hosttest;
using faulttest::Before;
using testsupport::Args;
using testsupport::Process;
using testsupport::ProgramEnv;
using testsupport::WaitFor;

namespace {

const std::string kRoot = "root";    // stands for the root window's id
const std::string kDying = "dying";  // stands for a window destroyed as the program starts

struct Case {
    std::string mode;    // "/P" or "/A"
    std::string number;  // the text after the mode, or kRoot / kDying
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.mode << " " << c.number; }

bool Overflows(const Case& c) { return c.number == "2147483648" || c.number == "99999999999999999999"; }

class WindowIds : public ::testing::TestWithParam<Case> {
protected:
    testsupport::Xvfb x;
    testsupport::TempDir data;
    Display* d = Connect(x);

    // Our own windows that are on the screen; the test's windows are not.
    std::vector<Window> ProgramsShownWindows(const std::vector<Window>& ours) {
        std::vector<Window> shown;
        for (Window w : ViewableTopLevels(d))
            if (std::find(ours.begin(), ours.end(), w) == ours.end()) shown.push_back(w);
        return shown;
    }
};

TEST_P(WindowIds, NeverCrashNorHangNorShowAnythingButADialogToClose) {
    const Case& c = GetParam();
    faulttest::StorePassword(data);
    Before before(data);
    // The window being destroyed belongs to another client, whose
    // destruction is on its way as the program reads the number.
    Window other = 0;
    Display* chooser = nullptr;
    std::string number = c.number;
    if (c.number == kRoot) number = std::to_string(DefaultRootWindow(d));
    if (c.number == kDying) {
        chooser = XOpenDisplay(x.display().c_str());
        ASSERT_NE(chooser, nullptr);
        other = MakePreviewWindow(chooser, 50, 50, 200, 150);
        number = std::to_string(other);
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        XSync(d, False);
    }
    std::vector<Window> tests = {other};
    Process program(Args({c.mode, number}), ProgramEnv(x, data));
    if (chooser) {
        testsupport::SleepMs(30);
        XDestroyWindow(chooser, other);
        XSync(chooser, False);
        // The chooser's connection stays open until the program has made a
        // window of its own, so that the program cannot take the chooser's
        // place on the server and with it the ids of the chooser's windows:
        // the number then names another client's window that is gone,
        // whichever of the two connects first.
        WaitFor(
            [&] {
                XEvent e;
                while (XCheckTypedEvent(d, CreateNotify, &e))
                    if (!SameClient(d, e.xcreatewindow.window, other)) return true;
                return !program.Running();
            },
            kPatienceMs);
        XSelectInput(d, DefaultRootWindow(d), NoEventMask);
        XCloseDisplay(chooser);
    }

    int status = -1;
    if (c.mode == "/P" && !Overflows(c)) {
        // Nothing to close: the watch finds no window and the preview ends.
        bool shown = false;
        auto start = std::chrono::steady_clock::now();
        while (program.Running() && MsSince(start) < kPatienceMs) {
            shown = shown || !ProgramsShownWindows(tests).empty();
            testsupport::SleepMs(5);
        }
        ASSERT_TRUE(program.Wait(100, &status)) << "still running";
        EXPECT_FALSE(shown) << "a window of the program showed on the desktop";
        EXPECT_EQ(status, 0);
    } else {
        std::vector<Window> boxes;
        ASSERT_TRUE(WaitFor([&] { return !(boxes = ProgramsShownWindows(tests)).empty(); }, kPatienceMs))
            << program.Stderr();
        ASSERT_EQ(boxes.size(), 1u);
        if (Overflows(c)) {
            std::string text = Title(d, boxes[0]) + ": " + faulttest::MessageText(d, boxes[0]);
            EXPECT_EQ(text, "Velmora: Run-time error '6':\n\nOverflow");
        } else {
            EXPECT_EQ(Title(d, boxes[0]), "Change Screen Saver Password");
        }
        testsupport::SleepMs(200);
        EXPECT_TRUE(program.Running()) << "waits for the box to be answered";
        SendDeleteWindow(d, boxes[0]);
        ASSERT_TRUE(program.Wait(kPatienceMs, &status)) << "still running with its box closed";
        EXPECT_EQ(status, Overflows(c) ? 1 : 0);
    }
    EXPECT_EQ(program.Stderr(), "");
    before.ExpectNothingLeftBehind();
}

// A window of the program's own after "/P" is no preview window: the card
// shows nothing and the first look of the watch ends the preview, so that no
// invisible preview lives on and turns every "/S" away. On a quiet server the
// next client gets the connection slot the last one left and makes its
// windows under the same ids in the same order: a first run into a real host
// window tells the ids the next run's hidden form, card and time-stamp window
// (a helper of the layer, in no table of windows) will have.
TEST(OwnWindowIds, APreviewGivenAWindowOfItsOwnEndsAtItsFirstLookAndASaverStartsAfterIt) {
    testsupport::Xvfb x;
    testsupport::TempDir data;
    Display* d = Connect(x);
    Window host = MakePreviewWindow(d, 20, 20, 160, 120);
    Window form = 0, card = 0, stamp = 0;
    {
        Process first(Args({"/P", std::to_string(host)}), ProgramEnv(x, data));
        ASSERT_TRUE(WaitFor(
            [&] {
                auto forms = TopLevelsTitled(d, kCaption);
                auto cards = Children(d, host);
                form = forms.size() == 1 ? forms[0] : 0;
                card = cards.size() == 1 ? cards[0] : 0;
                // The window it reads the server's time through: made before
                // the form, on the root, outside the toolkit's windows.
                stamp = form ? StampWindowOf(d, form) : 0;
                return form && card && stamp;
            },
            kPatienceMs))
            << first.Stderr();
        SendDeleteWindow(d, card);
        ASSERT_TRUE(first.Wait(kPatienceMs)) << "the first preview did not end";
    }

    for (Window own : {form, card, stamp}) {
        SCOPED_TRACE(own == form   ? "the preview's own form"
                     : own == card ? "the preview's own card"
                                   : "the program's own time-stamp window");
        Before before(data);
        Process program(Args({"/P", std::to_string(own)}), ProgramEnv(x, data));
        // The id is the program's indeed: its form bears the caption under it.
        bool predicted = false;
        auto start = std::chrono::steady_clock::now();
        while (program.Running() && MsSince(start) < 5000) {
            auto forms = TopLevelsTitled(d, kCaption);
            predicted = predicted || (forms.size() == 1 && forms[0] == form);
            testsupport::SleepMs(2);
        }
        ASSERT_TRUE(predicted) << "the program's form came under another id this time";
        int status = -1;
        ASSERT_TRUE(program.Wait(0, &status)) << "still running 5 s after its start";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(program.Stderr(), "");
        before.ExpectNothingLeftBehind();
    }

    // Nothing of it keeps a full-screen start away.
    Process saver(Args({"/S"}), ProgramEnv(x, data));
    EXPECT_TRUE(WaitFor(
        [&] {
            for (Window w : TopLevelsTitled(d, kCaption))
                if (Viewable(d, w)) return true;
            return false;
        },
        kPatienceMs))
        << saver.Stderr();
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (std::string mode : {"/P", "/A"})
        for (std::string number : {kRoot, kDying, std::string("2147483647"), std::string("-2147483648"),
                                   std::string("2147483648"), std::string("99999999999999999999")})
            cases.push_back({mode, number});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ids, WindowIds, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    std::string name = info.param.mode.substr(1) + "_" + info.param.number;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
