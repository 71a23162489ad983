// Test support: a real window manager on a test's private Xvfb (openbox,
// icewm or metacity as Debian ships them), and a panel of the test's own.
//
// Each manager runs with a private HOME and config folders, so it reads none
// of the user's settings and leaves nothing behind; the constructor returns
// only once the manager holds the root's SubstructureRedirect and has set
// _NET_SUPPORTING_WM_CHECK, so what the test does next is managed.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/xvfb.h"

namespace testsupport {

// X windows are plain XIDs here, so that this header needs no Xlib.
enum class Wm { NoManager, Openbox, Icewm, Metacity };

// "none", "openbox", "icewm", "metacity": for test names and messages.
std::string NameOf(Wm wm);
void PrintTo(Wm wm, std::ostream* os);  // GoogleTest's name for a row
// Every row of a window-manager test: no manager first, then the real ones.
std::vector<Wm> AllWindowManagers();

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

class WindowManager {
public:
    // Starts the manager (Wm::NoManager: nothing) and waits until it manages the
    // screen; throws std::runtime_error when it does not within 20 s.
    WindowManager(Xvfb& x, Wm wm);
    ~WindowManager();  // stops it; the windows it framed go back to the root
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    Wm wm() const { return wm_; }
    bool Running();
    std::string Stderr();
    // The panels the manager shows by itself once they are on the screen
    // (icewm's task bar); empty for the others. Waits up to 10 s for them.
    std::vector<Rect> OwnPanels();

private:
    Xvfb& x_;
    Wm wm_;
    TempDir home_;
    std::unique_ptr<Process> process_;
};

// A dock of the test's own, as a desktop's panel is: a mapped window of type
// _NET_WM_WINDOW_TYPE_DOCK with struts, across the top of the screen, in one
// plain colour (0xRRGGBB). Waits until it is viewable in its place.
unsigned long MakeDockPanel(Display* d, int height, unsigned long rgb);

// The top-level (child of the root) that holds `w`: its frame under a
// manager, `w` itself without one. 0 when `w` is gone.
unsigned long FrameOf(Display* d, unsigned long w);

// The server's time now (a zero-length property append and its PropertyNotify).
unsigned long ServerTime(Display* d);

// Asks the manager, as a pager would on the user's behalf, to activate `w`;
// without a manager, gives it the focus directly.
void ActivateAsTheUser(Display* d, unsigned long w, Wm wm);
// The close button: asks the manager to close `w` (_NET_CLOSE_WINDOW), which
// sends it WM_DELETE_WINDOW; without a manager, sends that directly.
void CloseAsTheUser(Display* d, unsigned long w, Wm wm);

}  // namespace testsupport
