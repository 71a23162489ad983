// Shared by the viewer's own X11 tests: the viewer shown in this process on a
// private server (the layer keeps one connection and the viewer one form per
// process; under ctest every test case is a process of its own), the layer's
// loop run for a while, the viewer run in a child process when the case ends
// the process, and what another client sees of the pointer.
#pragma once

#include <gtest/gtest.h>  // these three before Xlib, whose macros (None, Bool, Font) they would trip over
#include "platform/forms.h"
#include "viewer/Form1.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "platform/x11.h"
#include "tests/support/xvfb.h"
#include "tests/x11/host_x11.h"

namespace spinetest {

// A private server and data folder for this process, and the environment
// that points the layer at them.
struct Session {
    Session(int width, int height, bool glx = true) : server(width, height, glx) {
        server.UseForThisProcess();
        setenv("HOME", data.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (data.path() + "/data").c_str(), 1);
        other = hosttest::Connect(server);
    }
    testsupport::Xvfb server;
    testsupport::TempDir data;
    Display* other = nullptr;  // a second client, as another program would be
};

// Runs the layer's loop for ms milliseconds.
inline void Pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) platform::x11::PumpOne(5);
}

// Runs the layer's loop until pred() holds or timeoutMs passes.
template <class Pred>
bool PumpUntil(Pred pred, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        platform::x11::PumpOne(5);
    }
    return true;
}

// Shows the viewer as "/S" does and waits until its Activate has run.
inline Form1& ShowViewer() {
    static char name[] = "velmora";
    static char* argv[] = {name, nullptr};
    platform::App::Init(1, argv);
    Form1& f = TheForm1();
    static bool activated = false;
    f.OnActivate = [handler = f.OnActivate] {
        activated = true;
        handler();
    };
    f.Show();
    EXPECT_TRUE(PumpUntil([] { return activated; }));
    return f;
}

struct ScreenSize {
    int width, height;
};
inline void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.width << " x " << s.height; }

// A case with its own server and the viewer shown on it. A second case in the
// same process is skipped, since the layer and the viewer live once per process.
class ViewerTest : public ::testing::Test {
protected:
    virtual ScreenSize Size() const { return {1024, 768}; }
    void SetUp() override {
        static bool started = false;
        if (started) GTEST_SKIP() << "one viewer per process: run this case on its own";
        started = true;
        session = std::make_unique<Session>(Size().width, Size().height);
        shownAt = std::chrono::steady_clock::now();
        form = &ShowViewer();
    }
    std::unique_ptr<Session> session;
    std::chrono::steady_clock::time_point shownAt;
    Form1* form = nullptr;
};

// The window's place on the screen and its size, as another client sees them.
inline hosttest::Geometry OnScreen(Display* d, Window w) {
    hosttest::Geometry g = hosttest::GeometryOf(d, w);
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
    return g;
}

// Whether the pointer the server shows now is a picture without one visible
// pixel. XFixes is loaded here at run time: nothing else of the tests needs it.
inline bool PointerIsBlank(Display* d) {
    using GetImage = XFixesCursorImage* (*)(Display*);
    static void* lib = dlopen("libXfixes.so.3", RTLD_NOW);
    if (!lib) {
        ADD_FAILURE() << "libXfixes.so.3 is not there";
        return false;
    }
    auto query = reinterpret_cast<Bool (*)(Display*, int*, int*)>(dlsym(lib, "XFixesQueryExtension"));
    auto get = reinterpret_cast<GetImage>(dlsym(lib, "XFixesGetCursorImage"));
    int events, errors;
    if (!query || !get || !query(d, &events, &errors)) return false;
    XFixesCursorImage* image = get(d);
    if (!image) return false;
    bool blank = true;
    for (int i = 0; i < image->width * image->height; ++i)
        if ((image->pixels[i] >> 24) != 0) blank = false;
    XFree(image);
    return blank;
}

// A body run in a child process of this test, with its standard error kept.
// Use it where the case ends the process.
class Child {
public:
    explicit Child(const std::function<void()>& body) {
        char path[] = "/tmp/velmora-spine-XXXXXX";
        int fd = mkstemp(path);
        errPath_ = path;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fd, 2);
            body();
            _exit(99);  // the body came back: the viewer did not end the process
        }
        close(fd);
    }
    ~Child() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        unlink(errPath_.c_str());
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // True when the child ended within timeoutMs; code is its exit status, or
    // 128 + the signal that ended it.
    bool Wait(int timeoutMs, int* code) {
        bool ended = testsupport::WaitFor(
            [&] {
                int status;
                if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return ended_ = true;
            },
            timeoutMs, 5);
        if (ended && code) *code = status_;
        return ended;
    }
    std::string Stderr() const {
        std::ifstream f(errPath_);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
    std::string errPath_;
};

// A UTF-8 text property of a window, empty when there is none.
inline std::string Utf8Property(Display* d, Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, XInternAtom(d, "UTF8_STRING", False),
                           &type, &format, &n, &after, &data) == Success &&
        data)
        value.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return value;
}

}  // namespace spinetest
