// The automatic tour's phases, counted in ticks of Timer1 since the last input.
#include "viewer/tour.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// FieldOfView starts at 100, the value the zoom cases assume when they do not set it.
struct View {
    int32_t FieldOfView = 100;
    float RotX = 0, RotY = 0;
};

// What the view was when a frame was asked for.
struct Frame {
    tour::Redraw kind;
    int32_t fieldOfView;
    float rotX, rotY;
};

// The count, the phases and the wrap of one tick of Timer1, recording frames.
struct Tour {
    View view;
    // int16_t, like the count it drives. The wrap in Tick keeps it in range: a pass never goes
    // past tick 3500.
    int16_t IdleTicks = 0;
    std::vector<Frame> frames;

    // The order is count, then run the phases for the new count, then wrap. This is why tick 3500
    // still runs its last phase before the count drops to 300, so the following tick is 301.
    void Tick() {
        IdleTicks = static_cast<int16_t>(IdleTicks + 1);
        // The view is copied each time a redraw is asked for. A tick that runs two phases
        // therefore leaves two frames showing the state between them and after them.
        tour::RunPhases(IdleTicks, view, [&](tour::Redraw r) {
            frames.push_back({r, view.FieldOfView, view.RotX, view.RotY});
        });
        if (IdleTicks >= tour::kWrapAt) IdleTicks = tour::kWrapTo;
    }
};

using tour::Redraw;

// Ticks 1 to 249 ask for no frame and change nothing in the view.
TEST(Tour, TheFirst249TicksLeaveTheViewAlone) {
    Tour t;
    for (int i = 1; i <= 249; ++i) t.Tick();
    EXPECT_TRUE(t.frames.empty());
    EXPECT_EQ(t.view.FieldOfView, 100);
    EXPECT_EQ(t.view.RotX, 0.0f);
    EXPECT_EQ(t.view.RotY, 0.0f);
}

// At tick 275 the widening phase asks for a frame at 120 (121 is held at 120), and then a
// narrowing phase gives 119. At tick 300, 95 narrows to 94 with a full redraw, and then the left
// turn takes 0.2 from RotY with a redraw from the list.
TEST(Tour, TheZoomTicksRunTheirPhasesInTableOrder) {
    // Each frame as (kind, field of view, RotY) when it was asked for.
    struct Case {
        int tick;
        int32_t fieldOfView;
        std::vector<Frame> frames;
    } cases[] = {
        {250, 100, {{Redraw::Full, 101, 0, 0}}},
        {275, 120, {{Redraw::Full, 120, 0, 0}, {Redraw::Full, 119, 0, 0}}},  // 121 held at 120
        {276, 120, {{Redraw::Full, 119, 0, 0}}},
        {300, 95, {{Redraw::Full, 94, 0, 0}, {Redraw::FromList, 94, 0, -0.2f}}},
    };
    for (const Case& c : cases) {
        Tour t;
        t.view.FieldOfView = c.fieldOfView;
        // Setting the count one below the tick makes the single Tick land exactly on that tick.
        t.IdleTicks = static_cast<int16_t>(c.tick - 1);
        t.Tick();
        ASSERT_EQ(t.frames.size(), c.frames.size()) << c.tick;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(t.frames[i].kind, c.frames[i].kind) << c.tick << " frame " << i;
            EXPECT_EQ(t.frames[i].fieldOfView, c.frames[i].fieldOfView) << c.tick << " frame " << i;
            EXPECT_EQ(t.frames[i].rotY, c.frames[i].rotY) << c.tick << " frame " << i;
        }
    }
}

// At these ticks two phases overlap, and each changes one angle and asks for its own redraw from
// the list. For example, at tick 600 RotY goes from 20 to 19.8, then RotX from 10 to 9.8.
TEST(Tour, EachSharedTickRunsBothPhasesWithAFrameEach) {
    // (tick, first change, second change) as (dRotX, dRotY) pairs.
    struct Case {
        int tick;
        double x1, y1, x2, y2;
    } cases[] = {
        {600, 0, -0.2, -0.2, 0},  {900, -0.2, 0, 0, 0.1},  {1200, 0, 0.1, 0, 0.1},
        {1500, 0, 0.1, -0.2, 0},  {1800, -0.2, 0, -0.1, 0}, {2100, -0.1, 0, 0, 0.2},
        {2400, 0, 0.2, 0.4, 0},   {2900, 0.4, 0, 0, 0.4},
    };
    for (const Case& c : cases) {
        Tour t;
        t.view.RotX = 10;
        t.view.RotY = 20;
        t.IdleTicks = static_cast<int16_t>(c.tick - 1);
        t.Tick();
        ASSERT_EQ(t.frames.size(), 2u) << c.tick;
        EXPECT_EQ(t.frames[0].kind, Redraw::FromList) << c.tick;
        EXPECT_EQ(t.frames[1].kind, Redraw::FromList) << c.tick;
        EXPECT_EQ(t.frames[0].rotX, float(10 + c.x1)) << c.tick;
        EXPECT_EQ(t.frames[0].rotY, float(20 + c.y1)) << c.tick;
        // The second expectation adds to the float-rounded first result, matching angles that
        // accumulate in float.
        EXPECT_EQ(t.frames[1].rotX, float(float(10 + c.x1) + c.x2)) << c.tick;
        EXPECT_EQ(t.frames[1].rotY, float(float(20 + c.y1) + c.y2)) << c.tick;
    }
}

TEST(Tour, Tick3500RunsTheLastPhaseThenTheCountWrapsTo300) {
    Tour t;
    t.IdleTicks = 3499;
    t.Tick();
    ASSERT_EQ(t.frames.size(), 1u);
    EXPECT_EQ(t.frames[0].rotY, 0.4f);
    EXPECT_EQ(t.IdleTicks, 300);

    // The next tick is 301: the left turn alone, no zoom and no double step.
    t.frames.clear();
    t.Tick();
    EXPECT_EQ(t.IdleTicks, 301);
    ASSERT_EQ(t.frames.size(), 1u);
    EXPECT_EQ(t.frames[0].kind, Redraw::FromList);
    EXPECT_EQ(t.frames[0].rotY, float(0.4f - 0.2));
}

// The zoom widens one step per tick up to 120 and then narrows. From 80 it peaks at 106 after 26
// steps and returns to 80. From 100, 120 or 94 it ends at 94.
TEST(Tour, TheZoomPeaksAt120AndEndsAtTheNarrowerOfTheStartAnd94) {
    struct Case {
        int32_t start, widest, end;
    } cases[] = {{100, 120, 94}, {120, 120, 94}, {94, 120, 94}, {80, 106, 80}, {60, 86, 60}};
    for (const Case& c : cases) {
        Tour t;
        t.view.FieldOfView = c.start;
        int32_t widest = 0;
        for (int i = 1; i <= 300; ++i) {
            t.Tick();
            for (const Frame& f : t.frames) widest = std::max(widest, f.fieldOfView);
        }
        EXPECT_EQ(widest, c.widest) << c.start;
        EXPECT_EQ(t.view.FieldOfView, c.end) << c.start;
    }
}

// Starting at 100, the field of view reaches 120 after tick 269, holds there until tick 274, drops
// to 119 at tick 275 and reaches 94 at tick 300.
TEST(Tour, From100TheFieldOfViewHolds120FromTick269To274) {
    Tour t;
    std::vector<int32_t> after(301);
    for (int i = 1; i <= 300; ++i) {
        t.Tick();
        after[i] = t.view.FieldOfView;
    }
    EXPECT_EQ(after[268], 119);
    for (int i = 269; i <= 274; ++i) EXPECT_EQ(after[i], 120) << i;
    EXPECT_EQ(after[275], 119);
    EXPECT_EQ(after[300], 94);
}

TEST(Tour, TheFirstPassEndsWithTheSinglePrecisionSums) {
    Tour t;
    int frames = 0;
    // The exact float sums below hold only while the steps are added one tick at a time in this
    // order and in single precision.
    for (int i = 1; i <= 3500; ++i) {
        t.Tick();
        frames += static_cast<int>(t.frames.size());
        t.frames.clear();
    }
    EXPECT_EQ(t.view.RotY, 300.59729f);
    EXPECT_EQ(t.view.RotX, 49.899487f);
    EXPECT_EQ(t.view.FieldOfView, 94);
    // 52 zoom frames, 301 for each of phases 3 to 9, 501 and 601 for 10 and 11.
    EXPECT_EQ(frames, 52 + 7 * 301 + 501 + 601);
}

TEST(Tour, LaterPassesNeverBringTheAnglesBackIntoOneTurn) {
    Tour t;
    // Each later pass runs from tick 301 to tick 3500, which is 3200 ticks, so this is the first
    // pass plus two more. Each pass adds about 300.8 to RotY and 49.9 to RotX, and nothing reduces
    // them.
    for (int i = 1; i <= 3500 + 3200 * 2; ++i) t.Tick();
    EXPECT_EQ(t.IdleTicks, 300);
    EXPECT_NEAR(t.view.RotY, 300.6 + 2 * 300.8, 0.05);
    EXPECT_NEAR(t.view.RotX, 3 * 49.9, 0.05);
}

// The first nonzero answer is stored in first and returns false. Until then a zero answer arms
// nothing. After arming, any answer that differs, zero included, returns true and leaves first
// unchanged.
TEST(ActiveWindowWatch, ArmsOnTheFirstWindowAndEndsOnAnyOther) {
    platform::HWND first = 0;
    EXPECT_FALSE(tour::ActiveWindowChanged(first, 0));  // another program active: stays unarmed
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(tour::ActiveWindowChanged(first, 0x400005));  // arms, compares nothing
    EXPECT_EQ(first, 0x400005);
    EXPECT_FALSE(tour::ActiveWindowChanged(first, 0x400005));
    EXPECT_TRUE(tour::ActiveWindowChanged(first, 0));         // another program took over
    EXPECT_TRUE(tour::ActiveWindowChanged(first, 0x400009));  // another window of ours
    EXPECT_EQ(first, 0x400005);                               // never re-armed
}

// Tick by tick, what GetActiveWindow answered and when (milliseconds since the
// first tick), and at which tick the program ends, if ever.
TEST(ActiveWindowWatch, EndsAViewerThatNoTickFoundActiveOnceTheWaitIsOver) {
    constexpr platform::HWND kViewer = 0x400002, kOurOther = 0x400009, kNone = 0;
    // The cases are written as offsets from this wait, so they hold whatever its value is.
    constexpr int64_t kWait = tour::kKeyboardWaitMs;
    struct Tick {
        int64_t ms;
        platform::HWND answer;
    };
    struct Case {
        const char* what;
        std::vector<Tick> ticks;
        int endsAt;  // index into ticks; -1: runs on
    } cases[] = {
        {"the window manager hands the keyboard over a moment after the map",
         {{0, kNone}, {400, kNone}, {900, kViewer}, {kWait, kViewer}, {10 * kWait, kViewer}}, -1},
        {"the keyboard comes at the last tick of the wait",
         {{0, kNone}, {kWait - 1, kViewer}, {3 * kWait, kViewer}}, -1},
        {"another program kept the keyboard from the start",
         {{0, kNone}, {kWait / 2, kNone}, {kWait - 1, kNone}, {kWait, kNone}}, 3},
        {"another program took it back before the first tick; the first late tick after the wait",
         {{0, kNone}, {kWait + 2000, kNone}}, 1},
        {"the viewer had it at the first tick and lost it",
         {{0, kViewer}, {30, kViewer}, {60, kNone}}, 2},
        {"armed, another window of ours became active",
         {{0, kNone}, {200, kViewer}, {kWait + 1, kOurOther}}, 2},
        {"armed before the wait ended, it never ends by the wait",
         {{0, kViewer}, {kWait, kViewer}, {100 * kWait, kViewer}}, -1},
    };
    // Each case starts unarmed and stops at the first tick that WatchEnds reports. An unarmed
    // watch ends at a tick of kWait or later, while a tick at kWait - 1 can still arm it.
    for (const Case& c : cases) {
        platform::HWND first = 0;
        int ended = -1;
        for (size_t i = 0; i < c.ticks.size() && ended < 0; ++i)
            if (tour::WatchEnds(first, c.ticks[i].answer, c.ticks[i].ms)) ended = static_cast<int>(i);
        EXPECT_EQ(ended, c.endsAt) << c.what;
    }
}

}  // namespace
