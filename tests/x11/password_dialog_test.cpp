// The password provider's dialogs on a real X server: "/A" runs the real
// program, whose dialog is typed into with XTest; the password test
// (VerifyScreenSavePwd), which no mode of the program calls, runs in a child
// of the test.
#include <gtest/gtest.h>  // before Xlib, whose macros it would trip over
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/password.h"
#include "tests/support/xvfb.h"
#include "tests/x11/host_x11.h"

namespace {

constexpr const char* kChangeTitle = "Change Screen Saver Password";
constexpr const char* kVerifyTitle = "Screen Saver Password";

// "/A" as a user starts it from a shell, with this umask: when the tests run
// as root, without root's power to read and write past a file's mode (a user
// has none, so a folder of mode 0000 or 0300 is closed to its own owner).
std::vector<std::string> AsAUser(const char* umask, std::initializer_list<std::string> args) {
    std::string command = std::string("umask ") + umask + " && exec " +
                          (geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search -- " : "") + "\"$@\"";
    std::vector<std::string> argv{"/bin/sh", "-c", command, "sh", testsupport::VelmoraBinary()};
    argv.insert(argv.end(), args);
    return argv;
}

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

    // Keys as a Turkish or a Russian layout gives them: each keysym that no
    // key gives yet is bound to a key that gives nothing, and the test waits
    // until the server has taken the new mapping (XkbMapNotify, which Xlib
    // clients get in place of MappingNotify). Programs started afterwards
    // read the new mapping when they start.
    void BindKeys(const std::vector<KeySym>& syms) {
        int xkbEvent = 0, error = 0, opcode = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        ASSERT_TRUE(XkbQueryExtension(d, &opcode, &xkbEvent, &error, &major, &minor));
        XkbSelectEventDetails(d, XkbUseCoreKbd, XkbMapNotify, XkbKeySymsMask, XkbKeySymsMask);
        int min = 0, max = 0, perKey = 0;
        XDisplayKeycodes(d, &min, &max);
        KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &perKey);
        std::vector<KeyCode> spare;
        for (int k = min; k <= max; ++k) {
            bool empty = true;
            for (int i = 0; i < perKey; ++i) empty = empty && map[(k - min) * perKey + i] == NoSymbol;
            if (empty) spare.push_back(static_cast<KeyCode>(k));
        }
        XFree(map);
        for (KeySym sym : syms) {
            if (XKeysymToKeycode(d, sym)) continue;
            ASSERT_FALSE(spare.empty()) << "no key left for keysym " << sym;
            XChangeKeyboardMapping(d, spare.back(), 1, &sym, 1);
            spare.pop_back();
            XSync(d, False);
            ASSERT_TRUE(testsupport::WaitFor(
                [&] {
                    XEvent e;
                    while (XCheckTypedEvent(d, xkbEvent, &e)) {}  // Xlib takes in the new mapping
                    return XKeysymToKeycode(d, sym) != 0;
                },
                20000))
                << "the server did not take keysym " << sym;
        }
    }
    // Keys by keysym, as the keyboard types them.
    void TapAll(const std::vector<KeySym>& syms) {
        for (KeySym sym : syms) Tap(sym);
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

    // What the dialog shows, once it has drawn all it was given and waits:
    // its picture shows its fields and stays the same for a while. Not `from`
    // when given: what it showed before the last keys were typed.
    hosttest::Shot Settled(Window dialog, const hosttest::Shot* from = nullptr) {
        auto picture = [&] {
            auto g = hosttest::GeometryOf(d, dialog);
            return hosttest::Shot(d, g.x, g.y, g.width, g.height);
        };
        hosttest::Shot settled = picture();
        bool ok = testsupport::WaitFor(
            [&] {
                hosttest::Shot first = picture();
                if ((from && first == *from) || first.Count(0, 0, 1 << 16, 1 << 16, hosttest::IsWhite) == 0) return false;
                testsupport::SleepMs(300);
                settled = picture();
                return settled == first;
            },
            20000);
        EXPECT_TRUE(ok) << "the dialog never settles";
        return settled;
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
    const std::vector<KeySym> twoByteLetters = {XK_scedilla, XK_gbreve, XK_idotless, XK_Cyrillic_pe, XK_Cyrillic_zhe};
    BindKeys(twoByteLetters);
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
    for (int i = 0; i < 5; ++i) Tap(XK_BackSpace);
    ASSERT_TRUE(testsupport::WaitFor([&] { return shot() == empty; }, 5000));
    // Five letters of two bytes each in UTF-8: five bullets, and five BackSpaces take them all back.
    TapAll(twoByteLetters);
    EXPECT_TRUE(testsupport::WaitFor([&] { return shot() == five; }, 5000)) << "not one bullet per letter";
    for (int i = 0; i < 5; ++i) Tap(XK_BackSpace);
    EXPECT_TRUE(testsupport::WaitFor([&] { return shot() == empty; }, 5000)) << "BackSpace takes less than a letter";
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
        hosttest::Shot empty = Settled(dialog);
        Type("old1\tnew1\tnew1");
        // Taken down once the dialog has drawn every key and waits, not while
        // it draws (a drawing that fails would end it as well).
        Settled(dialog, &empty);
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
    // The test's own looks take the keyboard for a moment: shown again, the
    // dialog may have found it taken and said so, until it held it.
    EXPECT_TRUE(testsupport::WaitFor([&] { return MessagePixels(dialog) == 0; }, 5000)) << "a message while all is well";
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

TEST_F(PasswordDialog, LettersOfAnyLayoutAreStoredAsTypedAndAcceptedAsTheOldPasswordLater) {
    // Each password is typed as the new one, then as the old one in the next
    // change. The first was stored by an earlier version of the program (its
    // letters are all Latin-1, which it took too): the hash of the UTF-8 of
    // "çöüß1". BackSpace after a two-byte letter takes the whole letter.
    std::string file = platform::ScreenSavePasswordFile();
    ASSERT_TRUE(platform::SetScreenSavePassword("placeholder"));  // makes the folder as the program does
    std::ofstream(file, std::ios::trunc) << "$y$j9T$B6yGgyrnN.6pYzMXGCMyC/$7W7NZcNuxZnM3bPSDS5RCssglEvj5Rd/OIBRU6IECi1\n";
    ASSERT_TRUE(platform::CheckScreenSavePassword("çöüß1"));
    struct Password {
        const char* layout;
        std::vector<KeySym> keys;
        std::string text;  // UTF-8
    } passwords[] = {
        {"Latin-1", {XK_ccedilla, XK_odiaeresis, XK_udiaeresis, XK_ssharp, XK_1}, "çöüß1"},
        {"Turkish",
         {XK_a, XK_scedilla, XK_k, XK_gbreve, XK_idotless, XK_idotless, XK_BackSpace, XK_ccedilla, XK_1},
         "aşkğıç1"},
        {"Cyrillic",
         {XK_Cyrillic_pe, XK_Cyrillic_a, XK_Cyrillic_er, XK_Cyrillic_o, XK_Cyrillic_el, XK_Cyrillic_softsign,
          XK_Cyrillic_softsign, XK_BackSpace, XK_7},
         "пароль7"},
        {"ASCII", {XK_x, XK_1}, "x1"},
    };
    for (const Password& p : passwords) BindKeys(p.keys);
    for (size_t i = 1; i < std::size(passwords); ++i) {
        const Password &old = passwords[i - 1], &now = passwords[i];
        SCOPED_TRACE(std::string(old.layout) + " to " + now.layout);
        testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
        ASSERT_NE(Dialog(kChangeTitle), 0u) << program.Stderr();
        for (const auto* keys : {&old.keys, &now.keys, &now.keys}) {
            TapAll(*keys);
            Tap(XK_Tab);
        }
        Tap(XK_Return);
        int code = -1;
        ASSERT_TRUE(program.Wait(20000, &code)) << "the old password typed was refused";
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(platform::CheckScreenSavePassword(now.text)) << "not stored as typed";
        EXPECT_FALSE(platform::CheckScreenSavePassword(old.text));
    }
}

TEST_F(PasswordDialog, AClientThatHidesItAndTakesTheKeyboardIsSaidAtOnce) {
    // Another program hides the dialog, takes the keyboard, shows the dialog
    // again and lets go within half a second, over and over, reading what is
    // typed. Only the very first grab after the dialog first shows is tried
    // quietly for a moment, so the dialog says so while the keyboard is
    // still taken: within 450 ms from the moment the dialog was shown again.
    // (Before that moment ends the warning cannot come from that quiet
    // moment, which lasts 500 ms from when the dialog takes the focus, after
    // it was shown.) A busy machine may be slower than that once; the attack
    // is tried a few times.
    testsupport::Process program(testsupport::Args({"/A", "5678"}), env);
    Window dialog = Dialog(kChangeTitle);
    ASSERT_NE(dialog, 0u) << program.Stderr();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !KeyboardFree(); }, 20000));
    using Clock = std::chrono::steady_clock;
    bool said = false;
    for (int attempt = 0; attempt < 5 && !said; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        XUnmapWindow(d, dialog);
        XSync(d, False);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                         GrabSuccess; },
            20000))
            << "the hidden dialog keeps the keyboard";
        XSync(d, False);
        // The dialog takes the focus once it has seen itself shown; the
        // moment counts from before the last look that found it elsewhere.
        Clock::time_point shown = Clock::now();
        XMapWindow(d, dialog);
        XSync(d, False);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                Clock::time_point asked = Clock::now();
                Window focus;
                int revert;
                XGetInputFocus(d, &focus, &revert);
                if (focus != dialog) shown = asked;
                return focus == dialog;
            },
            20000))
            << "shown again, the dialog does not take the focus";
        while (!said && Clock::now() < shown + std::chrono::milliseconds(450)) said = MessagePixels(dialog) > 0;
        XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !KeyboardFree(); }, 20000)) << "the keyboard let go is not taken";
        ASSERT_TRUE(testsupport::WaitFor([&] { return MessagePixels(dialog) == 0; }, 20000)) << "the message stays";
    }
    EXPECT_TRUE(said) << "the dialog let another program hold the keyboard without a word";
    Tap(XK_Escape);
    EXPECT_TRUE(program.Wait(20000));
}

TEST_F(PasswordDialog, UnderAnyUmaskItsFolderAndFileAreMadeClosedAndStayUsable) {
    if (geteuid() == 0) {
        // The users' side of the test holds only if root's power over modes is gone.
        std::string closed = data.path() + "/closed";
        std::ofstream(closed) << "x";
        chmod(closed.c_str(), 0);
        testsupport::Process reader({"/bin/sh", "-c", "exec setpriv --bounding-set=-dac_override,-dac_read_search -- "
                                                      "/bin/sh -c 'test ! -r \"$0\"' \"$0\"",
                                     closed},
                                    env);
        int code = -1;
        ASSERT_TRUE(reader.Wait(20000, &code));
        ASSERT_EQ(code, 0) << "a file of mode 0000 is still read: " << reader.Stderr();
    }
    for (const char* umask : {"0777", "0477"}) {
        SCOPED_TRACE(std::string("umask ") + umask);
        testsupport::TempDir home;
        auto userEnv = testsupport::ProgramEnv(x, home);
        setenv("XDG_CONFIG_HOME", userEnv["XDG_CONFIG_HOME"].c_str(), 1);
        // The first run makes the folders and the file, the second finds them.
        struct Run {
            const char* typed;
            const char* stored;
        } runs[] = {{"abc1\tabc1\n", "abc1"}, {"abc1\txyz2\txyz2\n", "xyz2"}};
        for (const Run& run : runs) {
            testsupport::Process program(AsAUser(umask, {"/A", "5678"}), userEnv);
            ASSERT_NE(Dialog(kChangeTitle), 0u) << program.Stderr();
            Type(run.typed);
            int code = -1;
            ASSERT_TRUE(program.Wait(20000, &code)) << "the password was not stored: " << program.Stderr();
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(platform::CheckScreenSavePassword(run.stored));
        }
        struct Made {
            std::string path;
            mode_t mode;
        } made[] = {{userEnv["XDG_CONFIG_HOME"], S_IFDIR | 0700},
                    {userEnv["XDG_CONFIG_HOME"] + "/velmora", S_IFDIR | 0700},
                    {platform::ScreenSavePasswordFile(), S_IFREG | 0600}};
        for (const Made& m : made) {
            struct stat st {};
            ASSERT_EQ(lstat(m.path.c_str(), &st), 0) << m.path;
            EXPECT_EQ(st.st_mode & (S_IFMT | 07777), m.mode) << m.path;
        }
    }
}

TEST_F(PasswordDialog, StartedWithStandardStreamsClosedItShowsItsDialogAndEnds) {
    // A stored password that cannot be read: the program names its file on
    // standard error while its connection to the X server is open.
    std::string file = platform::ScreenSavePasswordFile();
    ASSERT_TRUE(platform::SetScreenSavePassword("old1"));
    std::ofstream(file) << "not a hash\n";
    for (const char* closing : {"2>&-", "<&- >&- 2>&-", ">&- 2>&-"}) {
        SCOPED_TRACE(closing);
        testsupport::Process program(
            {"/bin/sh", "-c", std::string("exec \"$@\" ") + closing, "sh", testsupport::VelmoraBinary(), "/A", "5678"},
            env);
        Window dialog = Dialog(kChangeTitle);
        ASSERT_NE(dialog, 0u) << "no dialog";
        EXPECT_TRUE(testsupport::WaitFor([&] { return MessagePixels(dialog) > 0; }, 20000)) << "the dialog says nothing";
        Tap(XK_Escape);
        int code = -1;
        ASSERT_TRUE(program.Wait(20000, &code)) << "Escape does not end it";
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(testsupport::WaitFor([&] { return hosttest::TopLevelsTitled(d, kChangeTitle).empty(); }, 20000));
    }
    EXPECT_EQ(Stored(), "not a hash\n");
}
