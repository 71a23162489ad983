// Shared by the tests of the layer's X11 core: one private X server per test
// process (the layer opens its connection once per process; under ctest each
// test case is a process of its own), a second X client standing for another
// program, and a window procedure that records every message it sees.
#pragma once

#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) it would trip over
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <vector>

#include "platform/x11.h"
#include "tests/support/xvfb.h"

namespace platformtest {

using namespace platform;

inline testsupport::Xvfb& Server() {
    static testsupport::Xvfb server;
    static bool used = (server.UseForThisProcess(), true);
    (void)used;
    return server;
}

// Another client on the same server.
inline ::Display* Other() {
    static ::Display* other = Server().Connect();
    return other;
}

struct Message {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Message>& Recorded() {
    static std::vector<Message> messages;
    return messages;
}

inline LRESULT Recorder(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Recorded().push_back({hWnd, message, wParam, lParam});
    return 0;
}

inline std::vector<Message> RecordedOf(UINT message) {
    std::vector<Message> found;
    for (const Message& m : Recorded())
        if (m.message == message) found.push_back(m);
    return found;
}

// Runs the layer's loop until pred() holds or timeoutMs passes.
template <class Pred>
bool PumpUntil(Pred pred, int timeoutMs = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        x11::PumpOne(20);
    }
    return true;
}

// Drains what the server has sent so far.
inline void PumpPending() {
    XSync(x11::Dpy(), False);
    while (x11::PumpOne(0)) {
    }
}

// Maps a window of ours and waits until it has been painted once.
inline void MapAndWait(HWND hWnd) {
    XMapWindow(x11::Dpy(), static_cast<Window>(hWnd));
    ASSERT_TRUE(PumpUntil([&] {
        for (const Message& m : Recorded())
            if (m.hWnd == hWnd && m.message == WM_PAINT) return true;
        return false;
    }));
}

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server();
        Recorded().clear();
    }
    void TearDown() override {
        for (HWND hWnd : made_) x11::DestroyWindowX(hWnd);
        Recorded().clear();
    }
    HWND Make(HWND parent, int x, int y, int w, int h, WNDPROC procedure = Recorder) {
        HWND hWnd = x11::CreateWindowX(parent, x, y, w, h, procedure);
        if (!parent) made_.push_back(hWnd);
        return hWnd;
    }
    // A top-level window of another client, not mapped.
    Window Foreign(const char* title, int w = 300, int h = 200) {
        Window window = XCreateSimpleWindow(Other(), DefaultRootWindow(Other()), 10, 10, w, h, 0, 0, 0);
        if (title) XStoreName(Other(), window, title);
        XSync(Other(), False);
        return window;
    }

private:
    std::vector<HWND> made_;
};

}  // namespace platformtest
