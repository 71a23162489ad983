// Mouse look on an 800 x 600 form: the turn, the edge margins and the
// re-centring of the pointer.
#include "viewer/mouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds just the fields mouselook::Step reads and writes. Brace initialisation follows the
// declaration order, so View{5, 10, 400, 300} means RotX 5, RotY 10 and a last position of (400,
// 300).
struct View {
    float RotX = 0, RotY = 0;
    float LastMouseX = 0, LastMouseY = 0;
};

// One placing of the pointer. The defaulted equality lets whole vectors of placings be compared.
struct Moved {
    int32_t x, y;
    bool operator==(const Moved&) const = default;
};

// One step with the pointer read at (x, y); returns where the pointer was put.
std::vector<Moved> Step(View& view, int32_t& x, int32_t& y, float width = 800, float height = 600) {
    std::vector<Moved> moves;
    // The callback records each position Step asks the pointer to be put at, instead of moving it.
    // Step also writes the new position back through x and y, which the tests then read.
    mouselook::Step(view, x, y, width, height, [&](int32_t cx, int32_t cy) { moves.push_back({cx, cy}); });
    return moves;
}

// The pointer is read at (0, 0) and the last position is also (0, 0), so there is no travel. The
// corner lies in the margin, so the pointer goes to (800/2, 600/2).
TEST(MouseLook, TheFirstStepTurnsNothingAndCentresThePointer) {
    View view;
    int32_t x = 0, y = 0;
    auto moves = Step(view, x, y);
    EXPECT_EQ(moves, (std::vector<Moved>{{400, 300}}));
    EXPECT_EQ(view.RotX, 0.0f);
    EXPECT_EQ(view.RotY, 0.0f);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);
    EXPECT_EQ(view.LastMouseX, 400.0f);
    EXPECT_EQ(view.LastMouseY, 300.0f);
}

// The turn is the travel divided by eight: x travel goes into RotY and y travel into RotX. For
// example, (300, 500) from (400, 300) gives 10 - 100/8 = -2.5 and 5 + 200/8 = 30.
TEST(MouseLook, AnEighthOfADegreePerPixelTheWayThePointerWent) {
    struct Case {
        int32_t x, y;
        float rotY, rotX;
    } cases[] = {
        {416, 292, 12.0f, 4.0f},     // right 16, up 8: +2 and -1
        {400, 300, 10.0f, 5.0f},     // stayed: nothing
        {403, 301, 10.375f, 5.125f}, // fractions of a degree
        {300, 500, -2.5f, 30.0f},
    };
    for (const Case& c : cases) {
        // Every case starts from the centre, and every position is at least five pixels from each
        // edge, so no placing is expected.
        View view{5.0f, 10.0f, 400, 300};
        int32_t x = c.x, y = c.y;
        EXPECT_TRUE(Step(view, x, y).empty()) << c.x << "," << c.y;
        EXPECT_EQ(view.RotY, c.rotY) << c.x << "," << c.y;
        EXPECT_EQ(view.RotX, c.rotX) << c.x << "," << c.y;
        EXPECT_EQ(view.LastMouseX, float(c.x));
        EXPECT_EQ(view.LastMouseY, float(c.y));
    }
}

// The margin is five pixels. On 800 x 600, a coordinate of 4 or less, or 796 (596) or more, is
// re-centred, while 5 and 795 (595) are not. Positions off the form count as inside the margin.
TEST(MouseLook, ThePointerIsCentredOnlyInsideTheEdgeMargins) {
    struct Case {
        int32_t x, y;
        bool recentred;
    } cases[] = {
        {4, 300, true},    {5, 300, false},   {796, 300, true},  {795, 300, false},
        {400, 4, true},    {400, 5, false},   {400, 596, true},  {400, 595, false},
        {-20, 300, true},  {900, 300, true},  {0, 0, true},      {799, 599, true},
    };
    for (const Case& c : cases) {
        // Making the last position equal to the one read gives zero travel, so only the margin
        // rule can change anything.
        View view{0, 0, float(c.x), float(c.y)};  // no travel: only the margins act
        int32_t x = c.x, y = c.y;
        auto moves = Step(view, x, y);
        EXPECT_EQ(moves.size(), c.recentred ? 1u : 0u) << c.x << "," << c.y;
        EXPECT_EQ(x, c.recentred ? 400 : c.x) << c.x << "," << c.y;
        EXPECT_EQ(y, c.recentred ? 300 : c.y) << c.x << "," << c.y;
        EXPECT_EQ(view.LastMouseX, float(x));
        EXPECT_EQ(view.LastMouseY, float(y));
        // The turn uses the position before the re-centring.
        EXPECT_EQ(view.RotY, 0.0f);
    }
}

// (2, 598) is in the left and the bottom margin at once, yet only one placing is recorded.
TEST(MouseLook, BothMarginsAtOnceCentreThePointerOnce) {
    View view{0, 0, 2, 598};
    int32_t x = 2, y = 598;
    EXPECT_EQ(Step(view, x, y), (std::vector<Moved>{{400, 300}}));
}

TEST(MouseLook, OnAFormUnderTenPixelsHighTheCentreItselfIsInTheMargin) {
    View view{0, 0, 2, 4};
    int32_t x = 2, y = 4;
    // On a form 8 high the centre row is 8/2 = 4, which still lies in the margin. After the first
    // placing at (400, 4), the pointer is placed at the same point a second time.
    EXPECT_EQ(Step(view, x, y, 800, 8), (std::vector<Moved>{{400, 4}, {400, 4}}));
}

// Only y is in the margin here, but the placing writes both centre coordinates, so an x of 401
// still ends as 400.
TEST(MouseLook, TheTopMarginAloneWritesBothCoordinates) {
    for (int32_t startX : {400, 401}) {
        View view{0, 0, float(startX), 2};
        int32_t x = startX, y = 2;
        EXPECT_EQ(Step(view, x, y), (std::vector<Moved>{{400, 300}}));
        EXPECT_EQ(x, 400);
        EXPECT_EQ(y, 300);
    }
}

// Travel from 400 to 796 is 396 pixels, and 396/8 = 49.5. The turn is taken before the
// re-centring, and the last position becomes the centre, so the next read at (400, 300) has no
// travel.
TEST(MouseLook, TheTurnIntoTheMarginCountsThenTheJumpBackTurnsNothing) {
    View view{0, 0, 400, 300};
    int32_t x = 796, y = 300;
    Step(view, x, y);
    EXPECT_EQ(view.RotY, 49.5f);  // 396 pixels to the right
    // The pointer was left at the centre: the next step turns nothing.
    x = 400;
    y = 300;
    EXPECT_TRUE(Step(view, x, y).empty());
    EXPECT_EQ(view.RotY, 49.5f);
}

// 801/2 = 400.5 becomes 400, and 803/2 = 401.5 becomes 402: halves go to the even neighbour.
TEST(MouseLook, TheCentreOfAnOddWidthRoundsHalfToEven) {
    struct Case {
        float width;
        int32_t centreX;
    } cases[] = {{801, 400}, {803, 402}, {800, 400}};
    for (const Case& c : cases) {
        View view;
        int32_t x = 0, y = 0;
        EXPECT_EQ(Step(view, x, y, c.width, 600), (std::vector<Moved>{{c.centreX, 300}})) << c.width;
        EXPECT_EQ(x, c.centreX);
    }
}

// 359.5 + (8 - 0)/8 = 360.5. RotY is not reduced to the range of one turn.
TEST(MouseLook, AnglesGrowPastAWholeTurn) {
    View view{0, 359.5f, 0, 300};
    int32_t x = 8, y = 300;
    Step(view, x, y);
    EXPECT_EQ(view.RotY, 360.5f);
}

}  // namespace
