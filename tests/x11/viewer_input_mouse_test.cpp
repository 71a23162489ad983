// Mouse look in the running viewer: the real pointer is put back in the
// middle, and a pointer moved with XTest turns the view the way it went.
// link-wrap: _ZN8platform3EndEv _ZN8platform22DefaultFailureHandlingERKNS_7FailureE
#include "tests/x11/viewer_input_x11.h"

#include "viewer/Fare.h"

using namespace viewertest;

namespace {

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

Point PointerOf(Display* d) {
    Window root, child;
    int rx = -1, ry = -1, wx, wy;
    unsigned mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

Point CursorPoint() { return {Fare::CursorPoint.x, Fare::CursorPoint.y}; }

class MouseLookOnScreen : public ViewerTest {
protected:
    spinetest::ScreenSize Size() const override { return {800, 600}; }

    // Moves the real pointer as a mouse would and lets the viewer handle the
    // motion; done when the viewer has read the pointer at its new place.
    void MovePointer(int x, int y) {
        XTestFakeMotionEvent(other(), -1, x, y, CurrentTime);
        XSync(other(), False);
        ASSERT_TRUE(PumpUntil([&] { return CursorPoint() == Point{x, y}; }))
            << "pointer read at " << Fare::CursorPoint.x << "," << Fare::CursorPoint.y;
        Pump(30);
    }
};

TEST_F(MouseLookOnScreen, TheFirstStepPutsThePointerInTheMiddleAndTurnsNothing) {
    Form1& f = *form;
    ASSERT_EQ(CursorPoint(), (Point{0, 0}));  // nothing has moved the pointer over the viewer yet
    f.IdleTicks = 100;
    EXPECT_EQ(FramesOf([&] { f.PictureBox_MouseMove(0, 0, 123, 45); }), 1u);
    EXPECT_EQ(PointerOf(other()), (Point{400, 300}));
    EXPECT_EQ(CursorPoint(), (Point{400, 300}));  // read back from the screen
    EXPECT_EQ(f.LastMouseX, 400.0f);
    EXPECT_EQ(f.LastMouseY, 300.0f);
    EXPECT_EQ(f.RotX, 0.0f);
    EXPECT_EQ(f.RotY, 0.0f);
    EXPECT_EQ(f.IdleTicks, 0);
}

TEST_F(MouseLookOnScreen, APointerInBothMarginsIsPutBackOnce) {
    Form1& f = *form;
    f.LastMouseX = 2;
    f.LastMouseY = 598;
    Fare::CursorPoint = {2, 598};
    f.opengl_hareket(Fare::CursorPoint.x, Fare::CursorPoint.y);
    EXPECT_EQ(PointerOf(other()), (Point{400, 300}));
    EXPECT_EQ(CursorPoint(), (Point{400, 300}));
}

TEST_F(MouseLookOnScreen, APointerMovedRightAndUpTurnsTheViewRightAndUp) {
    Form1& f = *form;
    Display* d = other();
    // Wherever the pointer first comes in, the viewer ends with it read where
    // it is (the first step puts it in the middle).
    XTestFakeMotionEvent(d, -1, 300, 250, CurrentTime);
    XSync(d, False);
    Pump(200);
    Point p = PointerOf(d);
    ASSERT_EQ(CursorPoint(), p);
    float rotX = f.RotX, rotY = f.RotY;
    hosttest::Shot before = WholeScreen(d);

    // The step of a motion event turns by the travel up to the pointer read
    // at the end of the step before, so a second small move brings the
    // first one in.
    MovePointer(p.x + 80, p.y - 40);
    MovePointer(p.x + 81, p.y - 40);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(f.RotY, rotY + 10);  // 80 pixels right
    EXPECT_EQ(f.RotX, rotX - 5);   // 40 pixels up
    hosttest::Shot turned = WholeScreen(d);
    EXPECT_FALSE(turned == before);

    // The same view as ten presses of Right and five of Up.
    f.RotX = rotX;
    f.RotY = rotY;
    for (int i = 0; i < 10; ++i) Key(39);
    for (int i = 0; i < 5; ++i) Key(38);
    EXPECT_TRUE(WholeScreen(d) == turned);
}

}  // namespace
