// The keyboard commands' view changes, their bounds and the help box's place.
#include "viewer/keys.h"

#include <gtest/gtest.h>

namespace {

using keys::Then;

// Tests keys::ChangeView and keys::HelpBoxPlace. ChangeView applies a key's command to a view's
// field of view, zoom scale and rotations, and answers which redraw or action should follow.
// HelpBoxPlace centres the help box on the form. View holds just the four fields ChangeView
// touches, with starting values the expected results assume. Its equality and printing let gtest
// compare and report whole views. The tests cover every command, the bounds on field of view and
// scale, rotation without wrapping, and the box's place.
struct View {
    int32_t FieldOfView = 100;
    float ZoomScale = 0.6f;
    float RotX = 10, RotY = 20;
    bool operator==(const View&) const = default;
};

std::ostream& operator<<(std::ostream& os, const View& v) {
    return os << "{fov " << v.FieldOfView << ", scale " << v.ZoomScale << ", x " << v.RotX << ", y " << v.RotY << "}";
}

TEST(Keys, EveryCommandOfTheTable) {
    struct Case {
        int16_t key;
        Then then;
        // An empty after means the view is left as it began. F2 sets field of view 120 and scale
        // 0.00321 together. The page keys move the field of view by 3, Home and End scale by 1.1
        // and 0.9, and the arrows turn by 1.
        View after;  // from {100, 0.6, 10, 20}
    } cases[] = {
        {112, Then::ShowHelp, {}},
        {27, Then::EscapeKey, {}},
        {120, Then::HideHelp, {}},
        {121, Then::Teardown, {}},
        {113, Then::FullRedraw, {120, 0.00321f, 10, 20}},
        {34, Then::FullRedraw, {103, 0.6f, 10, 20}},
        {33, Then::FullRedraw, {97, 0.6f, 10, 20}},
        {36, Then::RedrawFromList, {100, float(0.6f * 1.1), 10, 20}},
        {35, Then::RedrawFromList, {100, float(0.6f * 0.9), 10, 20}},
        {38, Then::RedrawFromList, {100, 0.6f, 9, 20}},
        {40, Then::RedrawFromList, {100, 0.6f, 11, 20}},
        {37, Then::RedrawFromList, {100, 0.6f, 10, 19}},
        {39, Then::RedrawFromList, {100, 0.6f, 10, 21}},
        {114, Then::Lighting, {}}, {115, Then::Lighting, {}}, {116, Then::Lighting, {}},
        {117, Then::Lighting, {}}, {118, Then::Lighting, {}}, {119, Then::Lighting, {}},
        // No command: Enter, Space, A, F11, F12, Insert, Delete, Shift, Ctrl.
        {13, Then::Nothing, {}}, {32, Then::Nothing, {}}, {65, Then::Nothing, {}},
        {122, Then::Nothing, {}}, {123, Then::Nothing, {}}, {45, Then::Nothing, {}},
        {46, Then::Nothing, {}}, {16, Then::Nothing, {}}, {17, Then::Nothing, {}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh default view, so results never carry over from one case to
        // the next.
        View view;
        EXPECT_EQ(keys::ChangeView(c.key, view), c.then) << c.key;
        EXPECT_EQ(view, c.after) << c.key;
    }
}

TEST(Keys, TheFieldOfViewStaysWithin60And120) {
    // Results past a bound are clamped to it: 62 - 3 gives 59, held at 60, and 118 + 3 gives 121,
    // held at 120. At a bound the key still answers FullRedraw.
    struct Case {
        int16_t key;
        int32_t before, after;
    } cases[] = {
        {33, 60, 60}, {33, 62, 60}, {33, 63, 60}, {33, 64, 61},
        {34, 117, 120}, {34, 118, 120}, {34, 120, 120}, {34, 116, 119},
    };
    for (const Case& c : cases) {
        View view;
        view.FieldOfView = c.before;
        EXPECT_EQ(keys::ChangeView(c.key, view), Then::FullRedraw);  // also at the bound
        EXPECT_EQ(view.FieldOfView, c.after) << c.key << " at " << c.before;
    }
}

TEST(Keys, HomeReachesTheLargestScaleExactlyOnThe30thPress) {
    View view;
    // 29 presses give 0.6 times 1.1 to the 29th power. The 30th press would overshoot to about
    // 10.47, so the scale is held at the limit, and later presses still answer RedrawFromList.
    for (int i = 0; i < 29; ++i) keys::ChangeView(keys::vbKeyHome, view);
    EXPECT_EQ(view.ZoomScale, 9.5178566f);  // each product in double, stored in single precision
    EXPECT_EQ(keys::ChangeView(keys::vbKeyHome, view), Then::RedrawFromList);
    EXPECT_EQ(double(view.ZoomScale), 9.9999904632568359375);
    EXPECT_EQ(keys::ChangeView(keys::vbKeyHome, view), Then::RedrawFromList);  // at the limit
    EXPECT_EQ(double(view.ZoomScale), 9.9999904632568359375);
}

TEST(Keys, EndReachesTheSmallestScaleExactlyOnThe50thPress) {
    View view;
    // 49 presses of 0.9 from 0.6 leave 0.00343584921. The 50th press would fall to about 0.00309,
    // so the scale is held at the smallest value, 0.00321 in single precision.
    for (int i = 0; i < 49; ++i) keys::ChangeView(keys::vbKeyEnd, view);
    EXPECT_EQ(view.ZoomScale, 0.00343584921f);
    keys::ChangeView(keys::vbKeyEnd, view);
    EXPECT_EQ(double(view.ZoomScale), 0.00320999999530613422393798828125);
    EXPECT_EQ(keys::ChangeView(keys::vbKeyEnd, view), Then::RedrawFromList);
    EXPECT_EQ(double(view.ZoomScale), 0.00320999999530613422393798828125);
}

TEST(Keys, F2ThenEndStaysAtTheSmallestScale) {
    View view;
    // F2 has already put the scale at its minimum, so End holds it there and leaves F2's field of
    // view unchanged.
    keys::ChangeView(keys::vbKeyF2, view);
    keys::ChangeView(keys::vbKeyEnd, view);
    EXPECT_EQ(double(view.ZoomScale), 0.00320999999530613422393798828125);
    EXPECT_EQ(view.FieldOfView, 120);
}

TEST(Keys, ArrowsTurnWithoutWrapping) {
    View view{100, 0.6f, 0, 0};
    // Rotations are not reduced to any range: 400 presses of Up reach -400, and 370 presses of
    // Right reach 370.
    for (int i = 0; i < 400; ++i) keys::ChangeView(keys::vbKeyUp, view);
    EXPECT_EQ(view.RotX, -400.0f);
    for (int i = 0; i < 370; ++i) keys::ChangeView(keys::vbKeyRight, view);
    EXPECT_EQ(view.RotY, 370.0f);
}

TEST(Keys, TheHelpBoxIsCentredOnTheForm) {
    struct Case {
        float width, height, left, top;
    } cases[] = {{1024, 768, 187, 239}, {640, 480, -5, 95}, {1025, 769, 187.5f, 239.5f}};
    for (const Case& c : cases) {
        // Left is (width - 650) / 2 and Top is (height - 290) / 2. 1024 by 768 gives 187 and 239,
        // a 640-wide form gives -5, and odd sizes keep the half.
        keys::Place place = keys::HelpBoxPlace(c.width, c.height);
        EXPECT_EQ(place.Left, c.left) << c.width;
        EXPECT_EQ(place.Top, c.top) << c.height;
    }
    EXPECT_EQ(keys::kHelpWidth, 650);
    EXPECT_EQ(keys::kHelpHeight, 290);
}

}  // namespace
