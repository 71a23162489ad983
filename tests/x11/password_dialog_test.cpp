// The password provider's dialogs on a real X server: "/A" runs the real
// program, whose dialog is typed into with XTest; the password test
// (VerifyScreenSavePwd), which no mode of the program calls, runs in a child
// of the test.
#include <gtest/gtest.h>  // before Xlib, whose macros it would trip over
#include <X11/extensions/XTest.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/password.h"
#include "tests/support/xvfb.h"
#include "tests/x11/host_x11.h"

namespace {

constexpr const char* kChangeTitle = "Change Screen Saver Password";
constexpr const char* kVerifyTitle = "Screen Saver Password";

class PasswordDialog : public ::testing::Test {
protected:
    testsupport::Xvfb x;
    testsupport::TempDir data;
    Display* d = hosttest::Connect(x);
    std::map<std::string, std::string> env = testsupport::ProgramEnv(x, data);

    // This process reads and writes the same password file as the program.
    void SetUp() override { setenv("XDG_CONFIG_HOME", env["XDG_CONFIG_HOME"].c_str(), 1); }

    std::string Stored() {
        std::ifstream f(platform::ScreenSavePasswordFile(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // The dialog once it is on the screen and has the keyboard.
    Window Dialog(const char* title) {
        Window found = 0;
        testsupport::WaitFor(
            [&] {
                auto windows = hosttest::TopLevelsTitled(d, title);
                if (windows.size() != 1 || !hosttest::Viewable(d, windows[0])) return false;
                Window focus;
                int revert;
                XGetInputFocus(d, &focus, &revert);
                found = focus == windows[0] ? focus : 0;
                return found != 0;
            },
            20000);
        return found;
    }

    void Tap(KeySym sym, bool shift = false) {
        KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L), key = XKeysymToKeycode(d, sym);
        ASSERT_NE(key, 0) << "no key for keysym " << sym;
        if (shift) XTestFakeKeyEvent(d, shiftKey, True, CurrentTime);
        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XTestFakeKeyEvent(d, key, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(d, shiftKey, False, CurrentTime);
        XSync(d, False);
    }
    // Letters and digits; Tab between fields is "\t", Return "\n".
    void Type(const std::string& text) {
        for (char c : text) {
            if (c == '\t') {
                Tap(XK_Tab);
            } else if (c == '\n') {
                Tap(XK_Return);
            } else {
                Tap(static_cast<KeySym>(std::tolower(static_cast<unsigned char>(c))), std::isupper(c));
            }
        }
    }

    // Runs the password test of the provider in a child process; its exit
    // status is the answer (0 or 1), 99 when it did not end in time.
    pid_t StartVerify() {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", x.display().c_str(), 1);
            _exit(platform::VerifyScreenSavePwd(0) ? 1 : 0);
        }
        return pid;
    }
    // What the process's /proc status says on one line ("VmLck:" ...), as a number.
    static long StatusValue(pid_t pid, const std::string& key) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
        }
        return -1;
    }

    // A key or a click as another client makes it up: XSendEvent to the window.
    void SendKey(Window w, KeySym sym) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = d;
            e.xkey.window = w;
            e.xkey.root = DefaultRootWindow(d);
            e.xkey.keycode = XKeysymToKeycode(d, sym);
            e.xkey.same_screen = True;
            XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        XSync(d, False);
    }
    void SendClick(Window w, int x, int y) {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.display = d;
            e.xbutton.window = w;
            e.xbutton.root = DefaultRootWindow(d);
            e.xbutton.button = Button1;
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.same_screen = True;
            XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        XSync(d, False);
    }

    // Whether a client of the test could take the keyboard now (it lets go at once).
    bool KeyboardFree() {
        int result = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (result == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        return result == GrabSuccess;
    }
    // The window manager is told where the dialog is and that its size is fixed.
    void ExpectFixedSizeAt(Window dialog, const hosttest::Geometry& g) {
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(d, dialog, &hints, &supplied));
        EXPECT_TRUE(hints.flags & (USPosition | PPosition));
        EXPECT_EQ(hints.x, g.x);
        EXPECT_EQ(hints.y, g.y);
        ASSERT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
        EXPECT_EQ(hints.min_width, g.width);
        EXPECT_EQ(hints.max_width, g.width);
        EXPECT_EQ(hints.min_height, g.height);
        EXPECT_EQ(hints.max_height, g.height);
    }
    // Pixels of the dialog in its message colour: a message is shown.
    long MessagePixels(Window dialog) {
        auto g = hosttest::GeometryOf(d, dialog);
        return hosttest::Shot(d, g.x, g.y, g.width, g.height)
            .Count(0, 0, g.width, g.height, [](hosttest::Rgb p) { return p.r > 120 && p.g < 40 && p.b < 40; });
    }

    int WaitChild(pid_t pid) {
        int status = 0;
        bool ended = testsupport::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return 99;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }
};

TEST_F(PasswordDialog, AFirstPasswordTypedTwiceIsStoredAsAHashAndTheProgramEnds) {
    testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
    Window dialog = Dialog(kChangeTitle);
    ASSERT_NE(dialog, 0u) << program.Stderr();
    Window owner = 0;
    EXPECT_FALSE(XGetTransientForHint(d, dialog, &owner)) << "5678 names no window, so the dialog has no owner";
    EXPECT_TRUE(hosttest::TopLevelsTitled(d, hosttest::kCaption).empty()) << "the dialog must not keep /S away";

    Type("Abc123\tAbc123\n");
    int code = -1;
    ASSERT_TRUE(program.Wait(20000, &code)) << "the program goes on after the dialog closed";
    EXPECT_EQ(code, 0);
    std::string stored = Stored();
    EXPECT_EQ(stored.rfind("$y$", 0), 0u);
    EXPECT_EQ(stored.find("Abc123"), std::string::npos);
    EXPECT_TRUE(platform::CheckScreenSavePassword("Abc123"));
    EXPECT_FALSE(platform::CheckScreenSavePassword("abc123"));
    EXPECT_EQ(program.Stderr().find("Abc123"), std::string::npos);
    EXPECT_EQ(program.Stdout().find("Abc123"), std::string::npos);
}

TEST_F(PasswordDialog, AMismatchStoresNothingAndTheDialogAsksAgain) {
    testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
    ASSERT_NE(Dialog(kChangeTitle), 0u) << program.Stderr();
    Type("abc\tabd\n");
    Type("xyz9\txyz9\n");
    ASSERT_TRUE(program.Wait(20000));
    EXPECT_TRUE(platform::CheckScreenSavePassword("xyz9"));
    EXPECT_FALSE(platform::CheckScreenSavePassword("abc"));
    EXPECT_FALSE(platform::CheckScreenSavePassword("abd"));
}

TEST_F(PasswordDialog, AWrongOldPasswordChangesNothingTheRightOneChangesIt) {
    ASSERT_TRUE(platform::SetScreenSavePassword("old1"));
    testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
    ASSERT_NE(Dialog(kChangeTitle), 0u) << program.Stderr();
    Type("bad\tnew1\tnew1\n");  // refused: the dialog stays, its fields emptied
    Type("old1\tnew2\tnew2\n");
    ASSERT_TRUE(program.Wait(20000)) << "the right old password was refused";
    EXPECT_TRUE(platform::CheckScreenSavePassword("new2"));
    EXPECT_FALSE(platform::CheckScreenSavePassword("new1"));
}

TEST_F(PasswordDialog, CancelEscapeOrTheCloseBoxChangeNothing) {
    ASSERT_TRUE(platform::SetScreenSavePassword("old1"));
    const std::string before = Stored();
    for (const char* how : {"Escape", "close box"}) {
        testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
        Window dialog = Dialog(kChangeTitle);
        ASSERT_NE(dialog, 0u) << program.Stderr();
        Type("old1\tnew1\tnew1");
        if (std::string(how) == "Escape") {
            Tap(XK_Escape);
        } else {
            hosttest::SendDeleteWindow(d, dialog);
        }
        ASSERT_TRUE(program.Wait(20000)) << how;
        EXPECT_EQ(Stored(), before) << how;
    }
}

TEST_F(PasswordDialog, IsAFixedSizeDialogCentredOverTheTopLevelWindowOfItsOwner) {
    Window owner = hosttest::MakePreviewWindow(d, 100, 80, 600, 400);
    Window inside = XCreateSimpleWindow(d, owner, 10, 10, 100, 100, 0, 0, 0);
    XMapWindow(d, inside);
    XSync(d, False);
    struct Case {
        const char* what;
        Window given, transientFor;
        int centreX, centreY;
    } cases[] = {
        {"a window inside a top-level window", inside, owner, 100 + 300, 80 + 200},
        {"a number that names no window", 5678, 0, 1024 / 2, 768 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Process program(testsupport::Args({"/A", std::to_string(c.given)}), env);
        Window dialog = Dialog(kChangeTitle);
        ASSERT_NE(dialog, 0u) << program.Stderr();
        Window transientFor = 0;
        XGetTransientForHint(d, dialog, &transientFor);
        EXPECT_EQ(transientFor, c.transientFor);
        auto g = hosttest::GeometryOf(d, dialog);
        EXPECT_NEAR(g.x + g.width / 2, c.centreX, 2);
        EXPECT_NEAR(g.y + g.height / 2, c.centreY, 2);
        ExpectFixedSizeAt(dialog, g);
        Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), got = None;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, dialog, type, 0, 1, False, XA_ATOM, &got, &format, &count, &after, &data);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(*reinterpret_cast<Atom*>(data), XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False));
        XFree(data);
        Tap(XK_Escape);
        EXPECT_TRUE(program.Wait(20000));
    }
}

TEST_F(PasswordDialog, ShowsOneBulletPerCharacterNeverTheCharacters) {
    testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
    Window dialog = Dialog(kChangeTitle);
    ASSERT_NE(dialog, 0u) << program.Stderr();
    auto g = hosttest::GeometryOf(d, dialog);
    auto shot = [&] { return hosttest::Shot(d, g.x, g.y, g.width, g.height); };
    // Wait for the first drawing to settle.
    ASSERT_TRUE(testsupport::WaitFor([&] { return shot() == shot() && shot().Count(0, 0, g.width, g.height, hosttest::IsWhite) > 0; }, 5000));
    hosttest::Shot empty = shot();

    Type("aaaaa");
    // The field as it stays once all five are drawn, not as it is after the first.
    hosttest::Shot five = empty;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        hosttest::Shot before = shot();
        testsupport::SleepMs(200);
        five = shot();
        return !(five == empty) && five == before;
    }, 5000)) << "typing shows nothing";
    for (int i = 0; i < 5; ++i) Tap(XK_BackSpace);
    ASSERT_TRUE(testsupport::WaitFor([&] { return shot() == empty; }, 5000)) << "BackSpace does not take them back";
    Type("Q7mzX");
    EXPECT_TRUE(testsupport::WaitFor([&] { return shot() == five; }, 5000))
        << "other characters look different: the field shows them, not bullets";
    Tap(XK_Escape);
    EXPECT_TRUE(program.Wait(20000));
}

TEST_F(PasswordDialog, ThePasswordTestAcceptsTheRightPasswordOnly) {
    ASSERT_TRUE(platform::SetScreenSavePassword("s3cret"));
    struct Case {
        const char* typed;
        KeySym closing;
        int answer;
    } cases[] = {{"s3cret", XK_Return, 1}, {"s3cre", XK_Return, 0}, {"", XK_Return, 0}, {"s3cret", XK_Escape, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.closing == XK_Return ? " Return" : " Escape"));
        pid_t child = StartVerify();
        ASSERT_NE(Dialog(kVerifyTitle), 0u);
        Type(c.typed);
        Tap(c.closing);
        EXPECT_EQ(WaitChild(child), c.answer);
        ASSERT_TRUE(testsupport::WaitFor([&] { return hosttest::TopLevelsTitled(d, kVerifyTitle).empty(); }, 5000));
    }
}

}  // namespace

TEST_F(PasswordDialog, KeysAndClicksMadeUpByAnotherClientAreNotTaken) {
    testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
    Window dialog = Dialog(kChangeTitle);
    ASSERT_NE(dialog, 0u) << program.Stderr();
    auto g = hosttest::GeometryOf(d, dialog);
    for (char c : std::string("evil")) SendKey(dialog, static_cast<KeySym>(c));
    SendKey(dialog, XK_Tab);
    for (char c : std::string("evil")) SendKey(dialog, static_cast<KeySym>(c));
    SendKey(dialog, XK_Return);
    // OK is the left one of the two buttons at the bottom right.
    for (int x = g.width - 20; x > g.width / 2; x -= 10) SendClick(dialog, x, g.height - 20);
    EXPECT_FALSE(program.Wait(1000)) << "made-up keys or clicks closed the dialog";
    EXPECT_FALSE(platform::ScreenSavePasswordSet());

    Type("Abc123\tAbc123\n");
    ASSERT_TRUE(program.Wait(20000)) << "the keyboard's own keys were not taken";
    EXPECT_TRUE(platform::CheckScreenSavePassword("Abc123")) << "made-up keys went into the fields";
}

TEST_F(PasswordDialog, ItsWindowTakenDownByAnotherClientIsCancel) {
    ASSERT_TRUE(platform::SetScreenSavePassword("old1"));
    const std::string before = Stored();
    struct Case {
        const char* how;
        void (*takeDown)(Display*, Window);
    } cases[] = {
        {"XDestroyWindow", [](Display* d, Window w) { XDestroyWindow(d, w); }},
        {"XKillClient", [](Display* d, Window w) { XKillClient(d, w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
        Window dialog = Dialog(kChangeTitle);
        ASSERT_NE(dialog, 0u) << program.Stderr();
        Type("old1\tnew1\tnew1");
        c.takeDown(d, dialog);
        XSync(d, False);
        ASSERT_TRUE(program.Wait(20000)) << "the process waits for a window that is gone";
        EXPECT_EQ(Stored(), before);
        EXPECT_TRUE(hosttest::TopLevelsTitled(d, kChangeTitle).empty());
    }
}

TEST_F(PasswordDialog, WhileItIsOpenTheProcessCannotBeDumpedAndTheFieldsAreLockedInMemory) {
    // The provider in a child of the test: on SIGUSR1 it tells through a pipe
    // whether it is dumpable (prctl answers for the whole process).
    static int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGUSR1, [](int) {
            char dumpable = static_cast<char>('0' + prctl(PR_GET_DUMPABLE));
            ssize_t n = write(answer[1], &dumpable, 1);
            (void)n;
        });
        setenv("DISPLAY", x.display().c_str(), 1);
        raise(SIGUSR1);  // before: as the process started
        platform::PwdChangePasswordA("SCRSAVE", 0, 0, nullptr);
        raise(SIGUSR1);  // after: as it was before
        _exit(0);
    }
    auto read = [&] {
        char c = '?';
        return ::read(answer[0], &c, 1) == 1 ? c : '?';
    };
    EXPECT_EQ(read(), '1');
    ASSERT_NE(Dialog(kChangeTitle), 0u);
    kill(child, SIGUSR1);
    EXPECT_EQ(read(), '0') << "a core dump or another process of the account could read what is typed";
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer makes mlock do nothing
    rlimit lockable{};
    getrlimit(RLIMIT_MEMLOCK, &lockable);
    if (lockable.rlim_cur >= static_cast<rlim_t>(sysconf(_SC_PAGESIZE))) {
        EXPECT_GT(StatusValue(child, "VmLck:"), 0) << "the fields can be swapped out";
    }
#endif
    Tap(XK_Escape);
    EXPECT_EQ(read(), '1');
    EXPECT_EQ(WaitChild(child), 0);
    close(answer[0]);
    close(answer[1]);
}

TEST_F(PasswordDialog, WithoutADisplayTheChangeSaysWhyAndFails) {
    for (const char* display : {"", "nowhere"}) {
        SCOPED_TRACE(std::string("DISPLAY=") + display);
        auto noDisplay = env;
        noDisplay["DISPLAY"] = display;
        testsupport::Process program(testsupport::Args({"/A", "5678"}), noDisplay);
        int code = 0;
        ASSERT_TRUE(program.Wait(20000, &code));
        EXPECT_NE(code, 0);
        EXPECT_NE(program.Stderr().find("no X display"), std::string::npos) << program.Stderr();
        EXPECT_FALSE(platform::ScreenSavePasswordSet());
    }
}

TEST_F(PasswordDialog, HoldsTheKeyboardWhileItHasTheFocusAndIsShown) {
    testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
    Window dialog = Dialog(kChangeTitle);
    ASSERT_NE(dialog, 0u) << program.Stderr();
    EXPECT_TRUE(testsupport::WaitFor([&] { return !KeyboardFree(); }, 5000))
        << "another program can take the keyboard and see every key typed";
    XUnmapWindow(d, dialog);
    XSync(d, False);
    EXPECT_TRUE(testsupport::WaitFor([&] { return KeyboardFree(); }, 5000)) << "a hidden dialog keeps the keyboard";
    XMapWindow(d, dialog);
    XSync(d, False);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !KeyboardFree(); }, 5000)) << "shown again, it does not take it back";
    EXPECT_EQ(MessagePixels(dialog), 0) << "a message while all is well";
    Tap(XK_Escape);
    ASSERT_TRUE(program.Wait(20000));
    EXPECT_TRUE(KeyboardFree());
}

TEST_F(PasswordDialog, SaysSoWhileAnotherProgramHoldsTheKeyboard) {
    ASSERT_EQ(XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
    Window dialog = Dialog(kChangeTitle);
    ASSERT_NE(dialog, 0u) << program.Stderr();
    int heightBefore = hosttest::GeometryOf(d, dialog).height;
    EXPECT_TRUE(testsupport::WaitFor([&] { return MessagePixels(dialog) > 0; }, 10000))
        << "the dialog pretends the keys are safe";
    EXPECT_GT(hosttest::GeometryOf(d, dialog).height, heightBefore) << "the dialog has no room for what it says";
    ExpectFixedSizeAt(dialog, hosttest::GeometryOf(d, dialog));

    XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !KeyboardFree(); }, 5000)) << "the keyboard let go is not taken";
    EXPECT_TRUE(testsupport::WaitFor([&] { return MessagePixels(dialog) == 0; }, 5000)) << "the message stays";
    EXPECT_EQ(hosttest::GeometryOf(d, dialog).height, heightBefore);
    Type("Abc123\tAbc123\n");
    ASSERT_TRUE(program.Wait(20000));
    EXPECT_TRUE(platform::CheckScreenSavePassword("Abc123"));
}

TEST_F(PasswordDialog, TwoChangesAtOnceTheSecondIsAskedForThePasswordTheFirstSet) {
    // Two "/A" with no password set. The first holds the keyboard, so what is
    // typed goes to it while the second waits for the keyboard.
    testsupport::Process first(testsupport::Args({"/A", "5678"}), env);
    ASSERT_NE(Dialog(kChangeTitle), 0u) << first.Stderr();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !KeyboardFree(); }, 5000));
    testsupport::Process second(testsupport::Args({"/A", "5678"}), env);
    ASSERT_TRUE(testsupport::WaitFor([&] { return hosttest::TopLevelsTitled(d, kChangeTitle).size() == 2; }, 20000));
    Type("first1\tfirst1\n");
    ASSERT_TRUE(first.Wait(20000)) << first.Stderr();
    ASSERT_TRUE(platform::CheckScreenSavePassword("first1"));

    Window opened = Dialog(kChangeTitle);
    ASSERT_NE(opened, 0u) << second.Stderr();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !KeyboardFree(); }, 5000)) << "the second never gets the keyboard";
    int heightOpened = hosttest::GeometryOf(d, opened).height;
    Type("second1\tsecond1\n");  // it opened with no old-password field
    Window reopened = 0;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            auto windows = hosttest::TopLevelsTitled(d, kChangeTitle);
            reopened = windows.size() == 1 && windows[0] != opened ? Dialog(kChangeTitle) : 0;
            return reopened != 0;
        },
        20000))
        << "no dialog with the old password's field";
    EXPECT_GT(hosttest::GeometryOf(d, reopened).height, heightOpened);
    EXPECT_TRUE(testsupport::WaitFor([&] { return MessagePixels(reopened) > 0; }, 5000)) << "it does not say why";
    EXPECT_TRUE(platform::CheckScreenSavePassword("first1")) << "a password it did not know was written over";
    ASSERT_TRUE(testsupport::WaitFor([&] { return !KeyboardFree(); }, 5000));
    Type("first1\tsecond2\tsecond2\n");
    ASSERT_TRUE(second.Wait(20000)) << second.Stderr();
    EXPECT_TRUE(platform::CheckScreenSavePassword("second2"));
}

TEST_F(PasswordDialog, AStoredPasswordThatCannotBeReadIsSaidAndItsFileNamed) {
    std::string file = platform::ScreenSavePasswordFile();
    ASSERT_TRUE(platform::SetScreenSavePassword("old1"));
    std::ofstream(file) << "not a hash\n";
    testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
    Window dialog = Dialog(kChangeTitle);
    ASSERT_NE(dialog, 0u) << program.Stderr();
    EXPECT_TRUE(testsupport::WaitFor([&] { return MessagePixels(dialog) > 0; }, 5000)) << "the dialog says nothing";
    EXPECT_TRUE(testsupport::WaitFor([&] { return program.Stderr().find(file) != std::string::npos; }, 5000))
        << program.Stderr();
    Type("old1\tnew1\tnew1\n");
    int early = -1;
    EXPECT_FALSE(program.Wait(1000, &early))
        << "a password that cannot be read was changed; status " << early << ", " << program.Stderr();
    EXPECT_EQ(Stored(), "not a hash\n");
    EXPECT_TRUE(testsupport::WaitFor([&] { return MessagePixels(dialog) > 0; }, 5000));

    // The file named removed, the same dialog starts again from no password.
    int heightWithOld = hosttest::GeometryOf(d, dialog).height;
    unlink(file.c_str());
    Tap(XK_Return);
    Window again = 0;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (again = Dialog(kChangeTitle)) != 0 && again != dialog; }, 20000));
    EXPECT_LT(hosttest::GeometryOf(d, again).height, heightWithOld) << "still three fields";
    Type("new1\tnew1\n");
    int code = -1;
    ASSERT_TRUE(program.Wait(20000, &code)) << program.Stderr();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(platform::CheckScreenSavePassword("new1"));
}
