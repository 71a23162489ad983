/*
 * Runs a real window manager as a child process on a test's Xvfb, with every home and config
 * variable pointed into a private folder, and gives tests helpers that act on X as a desktop or
 * its user would. The constructor starts the process, opens a connection of its own and polls
 * until the manager holds the root and actually frames a fresh probe window. OwnPanels, FrameOf
 * and the dock helper read or build window trees. ServerTime supplies the timestamps that the
 * activate and close requests carry. Helpers open their own short-lived Look connection, while the
 * exported functions use the caller's Display.
 */
#include "tests/support/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace testsupport {

namespace {

// Installed for the whole process by Look: returning 0 lets a failed request, such as a query on a
// window destroyed a moment before, pass instead of Xlib's default handler ending the test
// process.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// A connection of the harness's own for one look, closed when it goes.
class Look {
public:
    explicit Look(const std::string& display) : d(XOpenDisplay(display.c_str())) {
        if (!d) throw std::runtime_error("cannot connect to " + display);
        XSetErrorHandler(IgnoreErrors);
    }
    ~Look() { XCloseDisplay(d); }
    Display* const d;
};

// Gives 0 unless the property holds exactly one value of type WINDOW in format 32; Xlib hands
// format-32 data back as C longs, hence the unsigned long read.
Window WindowProperty(Display* d, Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                           &data) == Success &&
        data && type == XA_WINDOW && format == 32 && n == 1)
        value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
}

// The manager has the root's redirection and names its check window, whose
// own property points back at itself (a stale property of a manager that
// has gone does not).
bool Managing(Display* d) {
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    // all_event_masks is the union over every client, and only one client at a time may select
    // SubstructureRedirect on the root, so the bit means some manager holds it.
    if (!XGetWindowAttributes(d, root, &a) || !(a.all_event_masks & SubstructureRedirectMask)) return false;
    Window check = WindowProperty(d, root, "_NET_SUPPORTING_WM_CHECK");
    // A leftover root property from a manager that has exited names a check window without the
    // self-pointing property (or no window at all), so this comparison fails for it.
    return check && WindowProperty(d, check, "_NET_SUPPORTING_WM_CHECK") == check;
}

// Some managers set their check window early in their start and drop what
// was asked of them before they finish (openbox): a window of the harness's
// own, mapped until the manager takes it (it gets WM_STATE), shows that the
// next window a test maps is managed.
bool ManagesANewWindow(Display* d) {
    Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    Atom wmState = XInternAtom(d, "WM_STATE", False);
    bool managed = false;
    // Up to 40 rounds of 500 ms, about 20 s in all; each round unmaps and maps again so that a map
    // request a starting manager dropped is asked for once more.
    for (int attempt = 0; attempt < 40 && !managed; ++attempt) {
        XUnmapWindow(d, probe);
        XMapWindow(d, probe);
        XSync(d, False);
        managed = WaitFor(
            [&] {
                Atom type = 0;
                int format;
                unsigned long n, after;
                unsigned char* data = nullptr;
                XGetWindowProperty(d, probe, wmState, 0, 2, False, AnyPropertyType, &type, &format, &n, &after, &data);
                if (data) XFree(data);
                // XGetWindowProperty reports type None (0) when the property is absent, so any
                // other type means WM_STATE was set.
                return type != 0;
            },
            500, 5);
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return managed;
}

std::string InPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Using <= also tries the empty entry after a trailing colon: "/usr/bin:" checks
    // "/usr/bin/openbox" and then "/openbox".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    throw std::runtime_error(name + " is not installed (scripts/setup installs it)");
}

// Process starts its command with execve, which does not search PATH, so the first element must be
// a full path; NoManager yields an empty command that the constructor never runs.
std::vector<std::string> CommandOf(Wm wm) {
    switch (wm) {
    case Wm::Openbox: return {InPath("openbox"), "--sm-disable"};
    case Wm::Icewm: return {InPath("icewm")};
    case Wm::Metacity: return {InPath("metacity"), "--sm-disable"};
    case Wm::NoManager: break;
    }
    return {};
}

// Children in the server's stacking order, bottom first; empty when the query fails or there are
// none.
std::vector<Window> Children(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &children, &n) && children) out.assign(children, children + n);
    if (children) XFree(children);
    return out;
}

}  // namespace

std::string NameOf(Wm wm) {
    switch (wm) {
    case Wm::NoManager: return "none";
    case Wm::Openbox: return "openbox";
    case Wm::Icewm: return "icewm";
    case Wm::Metacity: return "metacity";
    }
    return "?";
}

void PrintTo(Wm wm, std::ostream* os) { *os << NameOf(wm); }

std::vector<Wm> AllWindowManagers() { return {Wm::NoManager, Wm::Openbox, Wm::Icewm, Wm::Metacity}; }

WindowManager::WindowManager(Xvfb& x, Wm wm) : x_(x), wm_(wm) {
    // Without a manager no process is made; Running then reports true and Stderr an empty string.
    if (wm == Wm::NoManager) return;
    const std::string& home = home_.path();
    std::map<std::string, std::string> env = {
        {"DISPLAY", x.display()},
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/config"},
        {"XDG_DATA_HOME", home + "/data"},
        {"XDG_CACHE_HOME", home + "/cache"},
        {"XDG_RUNTIME_DIR", home},
        {"XDG_CONFIG_DIRS", "/etc/xdg"},
        {"ICEWM_PRIVCFG", home + "/icewm"},
        // Settings from their built-in defaults, and no session bus to find
        // or start: nothing of the user's desktop is read or left running.
        {"GSETTINGS_BACKEND", "memory"},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"NO_AT_BRIDGE", "1"},
        {"SESSION_MANAGER", ""},
    };
    // Process merges these entries over the test's own environment, so anything not listed here is
    // inherited.
    process_ = std::make_unique<Process>(CommandOf(wm), env);
    Look look(x.display());
    // The wait ends early if the manager exits; started then stays false because it no longer
    // runs, and its standard error goes into the message.
    bool started = WaitFor([&] { return Managing(look.d) || !process_->Running(); }, 20000) &&
                   process_->Running() && ManagesANewWindow(look.d);
    if (!started) throw std::runtime_error(NameOf(wm) + " did not start: " + process_->Stderr());
}

WindowManager::~WindowManager() = default;

bool WindowManager::Running() { return wm_ == Wm::NoManager || (process_ && process_->Running()); }

std::string WindowManager::Stderr() { return process_ ? process_->Stderr() : std::string(); }

// Only icewm is searched. Each viewable top-level is walked at most three levels down for a window
// of class TaskBar, and the top-level's geometry (its frame) is recorded. The scan repeats every
// 20 ms for up to 10 s until one is found, and the result can still be empty.
std::vector<Rect> WindowManager::OwnPanels() {
    std::vector<Rect> panels;
    if (wm_ != Wm::Icewm) return panels;
    Look look(x_.display());
    Display* d = look.d;
    WaitFor(
        [&] {
            panels.clear();
            for (Window top : Children(d, DefaultRootWindow(d))) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(d, top, &a) || a.map_state != IsViewable) continue;
                // The task bar is a client of icewm's own, inside a frame.
                std::vector<Window> level = {top};
                for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
                    std::vector<Window> next;
                    for (Window w : level) {
                        XClassHint hint{};
                        if (XGetClassHint(d, w, &hint)) {
                            bool taskBar = hint.res_class && std::string(hint.res_class) == "TaskBar";
                            if (hint.res_name) XFree(hint.res_name);
                            if (hint.res_class) XFree(hint.res_class);
                            if (taskBar) panels.push_back({a.x, a.y, a.width, a.height});
                        }
                        for (Window c : Children(d, w)) next.push_back(c);
                    }
                    level.swap(next);
                }
            }
            return !panels.empty();
        },
        10000, 20);
    return panels;
}

unsigned long MakeDockPanel(Display* d, int height, unsigned long rgb) {
    Window root = DefaultRootWindow(d);
    int width = DisplayWidth(d, DefaultScreen(d));
    Window w = XCreateSimpleWindow(d, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                   rgb);
    XStoreName(d, w, "test panel");
    Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dock), 1);
    // left, right, top, bottom, then the start and end of each edge's strip.
    long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 12);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
    // Where it is, as a panel says: a manager places other windows itself.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.width = width;
    hints.height = height;
    // USPosition and USSize mark the 0,0 place and size as asked for by the user, so a manager
    // honours them rather than placing the window itself.
    XSetWMNormalHints(d, w, &hints);
    XMapWindow(d, w);
    XSync(d, False);
    // The result is not checked: after 10 s the window is returned wherever it is.
    WaitFor(
        [&] {
            XWindowAttributes a;
            Window child;
            int x = -1, y = -1;
            return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
                   XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child) && x == 0 && y == 0;
        },
        10000);
    return w;
}

unsigned long FrameOf(Display* d, unsigned long w) {
    Window root = DefaultRootWindow(d);
    // Climbs at most 16 parents. For the root itself the parent is None, so the loop ends with 0.
    // A failed query, as for a destroyed window, also gives 0.
    for (int depth = 0; w && depth < 16; ++depth) {
        Window r, parent = 0, *children = nullptr;
        unsigned n;
        if (!XQueryTree(d, w, &r, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        if (parent == root) return w;
        w = parent;
    }
    return 0;
}

unsigned long ServerTime(Display* d) {
    // An InputOnly 1x1 window at -1,-1 shows nothing; the zero-length append changes no data but
    // still makes the server send a PropertyNotify with its time, which XWindowEvent blocks for.
    Window w = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    XSelectInput(d, w, PropertyChangeMask);
    XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(d, w, PropertyChangeMask, &e);
    XDestroyWindow(d, w);
    return e.xproperty.time;
}

namespace {
void AskTheManager(Display* d, unsigned long w, const char* message, long l0, long l1) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, message, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    // Requests to the manager go to the root with both substructure masks, so the client holding
    // SubstructureRedirect receives them.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
}
constexpr long kFromPager = 2;  // a request made on the user's behalf
}  // namespace

void ActivateAsTheUser(Display* d, unsigned long w, Wm wm) {
    // The server time is taken first so that the manager's focus-stealing check sees a current
    // user action.
    long now = static_cast<long>(ServerTime(d));
    if (wm == Wm::NoManager) {
        XSetInputFocus(d, w, RevertToParent, now);
        XSync(d, False);
        return;
    }
    // _NET_ACTIVE_WINDOW carries the source in data.l[0] and the timestamp in data.l[1].
    AskTheManager(d, w, "_NET_ACTIVE_WINDOW", kFromPager, now);
}

void CloseAsTheUser(Display* d, unsigned long w, Wm wm) {
    if (wm == Wm::NoManager) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        // WM_PROTOCOLS messages name the protocol atom in data.l[0] and the time in data.l[1], as
        // a manager's own close would.
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = static_cast<long>(ServerTime(d));
        XSendEvent(d, w, False, NoEventMask, &e);
        XSync(d, False);
        return;
    }
    // _NET_CLOSE_WINDOW orders its fields the other way from activation: the timestamp first, the
    // source second.
    AskTheManager(d, w, "_NET_CLOSE_WINDOW", static_cast<long>(ServerTime(d)), kFromPager);
}

}  // namespace testsupport
