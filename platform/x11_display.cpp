// The X connection, its error handlers, the scoped error trap, the atoms and
// the visual and colormap that our windows are made with.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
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
    // A server that goes away between XCB's look at the socket and its write
    // would end us by the broken pipe's signal, with no word: ignored, the
    // write fails, and the lost connection is the one line above.
    signal(SIGPIPE, SIG_IGN);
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
    // A window of ours that another client destroyed fails the requests made
    // on it before its DestroyNotify, already on its way, is handled: that is
    // no fault of ours.
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        (IsOurs(static_cast<HWND>(error->resourceid)) || WasSurface(error->resourceid)))
        return 0;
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
    // Nothing to wait for when Failed() synced and no request followed.
    if (NextRequest(display) != syncedBefore_) XSync(display, False);
    innermostTrap = previous_;
}

bool ErrorTrap::Failed() {
    XSync(display, False);
    syncedBefore_ = NextRequest(display);
    return failed_;
}

Atom AtomOf(const char* name) {
    static std::map<std::string, Atom> atoms = [] {
        // The names the layer uses, asked for in one round trip; any other
        // name costs one of its own the first time.
        static const char* const known[] = {
            "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_PID",
            "_NET_WM_PING", "_NET_WM_ICON", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN",
            "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
            "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW",
            "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_MOTIF_WM_HINTS"};
        constexpr int count = static_cast<int>(std::size(known));
        Atom values[count] = {};
        std::map<std::string, Atom> interned;
        if (XInternAtoms(Dpy(), const_cast<char**>(known), count, False, values))
            for (int i = 0; i < count; ++i) interned.emplace(known[i], values[i]);
        return interned;
    }();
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

const XVisualInfo& WindowVisual() {
    // The screen's default visual, as any plain X client uses: asking for it
    // needs no GLX, so windows that draw no GL never load a GL driver.
    static XVisualInfo info = [] {
        XVisualInfo want{};
        want.visualid = XVisualIDFromVisual(DefaultVisual(Dpy(), Screen()));
        int n = 0;
        XVisualInfo* list = XGetVisualInfo(Dpy(), VisualIDMask, &want, &n);
        XVisualInfo found = list[0];
        XFree(list);
        return found;
    }();
    return info;
}

Colormap WindowColormap() { return DefaultColormap(Dpy(), Screen()); }

}  // namespace platform::x11
