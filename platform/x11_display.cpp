// The X connection, its error handlers, the scoped error trap, the atoms and
// the one visual and colormap that all our windows share.
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/x11_internal.h"

namespace platform::x11 {

namespace {

::Display* display = nullptr;
ErrorTrap* innermostTrap = nullptr;

// The server going away mid-run leaves nothing to save: one line, and out
// without running destructors or atexit handlers that would talk to it again.
int IoErrorHandler(::Display*) {
    static const char text[] = "Velmora: lost the connection to the X display\n";
    ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    (void)written;
    _exit(1);
}

// Whether the server has closed our connection: the socket is at its end
// or broken. Safe inside a signal handler.
bool ConnectionLost() {
    if (!display) return false;
    int fd = ConnectionNumber(display);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) return true;
    char byte;
    ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Mesa's GLX talks to the server through XCB behind Xlib's back; when the
// server goes away in the middle of a GLX request it can follow a reply that
// never came and fault before Xlib notices anything. That is the lost
// connection as well: the same one line and status. Any other fault goes to
// the handler that was there before (the default, or a sanitizer's).
struct sigaction previousSegv, previousBus;
void FaultHandler(int signal, siginfo_t*, void*) {
    if (ConnectionLost()) IoErrorHandler(display);
    sigaction(signal, signal == SIGSEGV ? &previousSegv : &previousBus, nullptr);  // the fault comes again, there
}

::Display* Open() {
    if (display) return display;
    // Both handlers are the process's, not the connection's: set before the
    // connection is made, they also serve a server that goes away while
    // XOpenDisplay is still setting it up.
    XSetErrorHandler(TrapHandler);
    XSetIOErrorHandler(IoErrorHandler);
    display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    struct sigaction fault {};
    fault.sa_sigaction = FaultHandler;
    fault.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGSEGV, &fault, &previousSegv);
    sigaction(SIGBUS, &fault, &previousBus);
    // Held keys repeat as presses only, so a repeat is told apart from a
    // new press by the key still being down.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    return display;
}

}  // namespace

// Installed for the whole connection. Inside a trap the error is the trap's;
// outside, an error is a fault of ours worth one line, not the end of the run.
int TrapHandler(::Display* dpy, XErrorEvent* error) {
    for (ErrorTrap* trap = innermostTrap; trap; trap = trap->previous_) {
        if (error->serial >= trap->firstSerial_) {
            trap->failed_ = true;
            return 0;
        }
    }
    char text[160] = "";
    XGetErrorText(dpy, error->error_code, text, sizeof text);
    std::fprintf(stderr, "Velmora: X error: %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
                 error->minor_code, error->resourceid);
    return 0;
}

::Display* DisplayIfOpen() { return display; }

bool HaveDisplay() { return Open() != nullptr; }

::Display* Dpy() {
    if (Open()) return display;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        std::fprintf(stderr, "Velmora: no X display to show on (DISPLAY is not set)\n");
    else
        std::fprintf(stderr, "Velmora: cannot open the X display \"%s\"\n", name);
    std::exit(1);
}

int Screen() { return DefaultScreen(Dpy()); }
::Window Root() { return RootWindow(Dpy(), Screen()); }

ErrorTrap::ErrorTrap() : previous_(innermostTrap), firstSerial_(NextRequest(Dpy())) { innermostTrap = this; }

ErrorTrap::~ErrorTrap() {
    XSync(display, False);
    innermostTrap = previous_;
}

bool ErrorTrap::Failed() {
    XSync(display, False);
    return failed_;
}

Atom AtomOf(const char* name) {
    static std::map<std::string, Atom> atoms;
    auto found = atoms.find(name);
    if (found != atoms.end()) return found->second;
    Atom atom = XInternAtom(Dpy(), name, False);
    atoms.emplace(name, atom);
    return atom;
}

bool WindowManagerRunning() {
    // EWMH: the root names a check window that names itself back; a stale
    // property of a window manager that has gone fails this test.
    auto checkWindow = [](Window w) -> Window {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        Window result = 0;
        if (XGetWindowProperty(Dpy(), w, AtomOf("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data && type == XA_WINDOW && format == 32 && count == 1)
            result = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
        if (data) XFree(data);
        return result;
    };
    ErrorTrap trap;
    Window check = checkWindow(Root());
    if (!check) return false;
    Window self = checkWindow(check);
    return !trap.Failed() && self == check;
}

bool HaveGlx() {
    static int known = -1;
    if (known < 0) {
        int errorBase, eventBase;
        known = glXQueryExtension(Dpy(), &errorBase, &eventBase) ? 1 : 0;
    }
    return known == 1;
}

namespace {

struct ChosenVisual {
    XVisualInfo info{};
    Colormap colormap = 0;
};

int ConfigValue(GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(Dpy(), config, attribute, &value);
    return value;
}

// The best frame-buffer configuration for the viewer: a 24-bit depth buffer
// before a deeper one, an opaque 24-bit visual before a 32-bit one (which a
// compositor would blend with what lies behind), nothing unasked-for
// (stencil, multisampling) before extras.
bool ChooseGlxVisual(XVisualInfo* out) {
    static const int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                     GLX_RGBA_BIT, GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_RED_SIZE, 8,
                                     GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, GLX_DOUBLEBUFFER, True,
                                     None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(Dpy(), Screen(), attributes, &count);
    bool found = false;
    long bestScore = 0;
    for (int i = 0; i < count; ++i) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(Dpy(), configs[i]);
        if (!visual) continue;
        long score = 0;
        int depthBits = ConfigValue(configs[i], GLX_DEPTH_SIZE);
        score += depthBits == 24 ? 0 : depthBits > 24 ? 1000 : 2000;
        score += visual->depth == 24 ? 0 : 500;
        score += ConfigValue(configs[i], GLX_STENCIL_SIZE) ? 10 : 0;
        score += ConfigValue(configs[i], GLX_SAMPLES) * 20;
        score += ConfigValue(configs[i], GLX_ACCUM_RED_SIZE) ? 5 : 0;
        if (!found || score < bestScore) {
            *out = *visual;
            bestScore = score;
            found = true;
        }
        XFree(visual);
    }
    if (configs) XFree(configs);
    if (found) return true;
    // A GLX 1.2 server without frame-buffer configurations.
    int legacy[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                    GLX_DEPTH_SIZE, 16, None};
    XVisualInfo* visual = glXChooseVisual(Dpy(), Screen(), legacy);
    if (!visual) return false;
    *out = *visual;
    XFree(visual);
    return true;
}

const ChosenVisual& Chosen() {
    static ChosenVisual chosen = [] {
        ChosenVisual c;
        if (!HaveGlx() || !ChooseGlxVisual(&c.info)) {
            XVisualInfo want{};
            want.visualid = XVisualIDFromVisual(DefaultVisual(Dpy(), Screen()));
            int n = 0;
            XVisualInfo* list = XGetVisualInfo(Dpy(), VisualIDMask, &want, &n);
            c.info = list[0];
            XFree(list);
        }
        if (c.info.visual == DefaultVisual(Dpy(), Screen()))
            c.colormap = DefaultColormap(Dpy(), Screen());
        else
            c.colormap = XCreateColormap(Dpy(), Root(), c.info.visual, AllocNone);
        return c;
    }();
    return chosen;
}

}  // namespace

const XVisualInfo& WindowVisual() { return Chosen().info; }
Colormap WindowColormap() { return Chosen().colormap; }

}  // namespace platform::x11
