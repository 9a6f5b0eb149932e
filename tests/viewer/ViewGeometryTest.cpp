// The picture's geometry without a window: the fit-to-window scale, the
// mapping between view and framebuffer, the frame's placement and the scroll
// bars, and the scroll steps of the edge and wheel-button modes.
#include <gtest/gtest.h>

#include "viewer/core/ScrollSteps.h"
#include "viewer/core/ViewGeometry.h"

namespace rurovaz::viewer::test {
namespace {

// Checks the viewer's geometry as plain arithmetic: sizes, points and rectangles go in, and the
// results are compared with values worked out by hand. Tables of cases feed the parameterized
// tests for fitting, edge scrolling and wheel scrolling, while the single tests cover mapping,
// frame placement and scroll bars. No state passes from one test to another, so they can run in
// any order. Rectangles are written as x, y, width, height, and y grows downwards.
struct FitCase {
    // Becomes the end of the test's name, so it must be unique within the table and made of
    // letters and digits.
    const char* name;
    Size framebuffer;
    Size available;
    // Framebuffer pixels first, view pixels second: {7, 4} turns a width of 1920 into 1920 x 4 / 7
    // = 1097.1, which the view size rounds up to 1098.
    Scale scale;
    Size view;
};

class FitScaleTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitScaleTest, FindsTheSmallestFittingPercentage) {
    const FitCase& c = GetParam();
    const Scale scale = fitScale(c.framebuffer, c.available);
    EXPECT_EQ(scale, c.scale);
    // Uses the computed scale, not the expected one, so this checks the two functions as they work
    // in sequence.
    EXPECT_EQ(viewSize(c.framebuffer, scale), c.view);
}

// In the last row no percentage can make 800 pixels fit a width of 0, so the expected answer is 1
// : 1 with the picture's full size.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitScaleTest,
    ::testing::Values(
        // Half size: p = 200, 200 : 100 in lowest terms.
        FitCase{"FullHdIntoQuarter", {1920, 1080}, {960, 540}, {2, 1}, {960, 540}},
        // Never more than twice enlarged, and the ratio is kept as 100 : 200.
        FitCase{"SmallDesktopEnlargedTwiceOnly", {640, 480}, {1600, 1200}, {100, 200}, {1280, 960}},
        // The start value 1080 x 100 / 700 = 154 leaves 1920 x 100 / 154 = 1247 too wide; p climbs to 175.
        FitCase{"WidthDecidesAfterTheStart", {1920, 1080}, {1100, 700}, {7, 4}, {1098, 618}},
        // 1366 x 100 / 1000 = 136 fits at once (1005 x 565 rounded up): 136 : 100 = 34 : 25.
        FitCase{"OddSizeLowestTerms", {1366, 768}, {1005, 600}, {34, 25}, {1005, 565}},
        FitCase{"SameSize", {800, 600}, {800, 600}, {1, 1}, {800, 600}},
        FitCase{"NoRoomKeepsOneToOne", {800, 600}, {0, 600}, {1, 1}, {800, 600}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(ViewMappingTest, ThreeQuartersMapsBothWays) {
    // A point is passed as a rectangle without size: 400 x 3 / 4 = 300 and 300 x 3 / 4 = 225. The
    // next line takes the same numbers back.
    EXPECT_EQ(toView(Rect{400, 300, 0, 0}, Point{}, scales::kThreeQuarters), (Rect{300, 225, 0, 0}));
    EXPECT_EQ(toFramebuffer(Point{300, 225}, Point{}, scales::kThreeQuarters), (Point{400, 300}));
    // An area is widened outwards: 1..4 of the framebuffer covers 0.75..3 of the view.
    EXPECT_EQ(toView(Rect{1, 1, 3, 3}, Point{}, scales::kThreeQuarters), (Rect{0, 0, 3, 3}));
}

TEST(ViewMappingTest, UnscaledSubtractsAndAddsTheScrollPosition) {
    EXPECT_EQ(toFramebuffer(Point{10, 10}, Point{}, scales::kActual), (Point{10, 10}));
    // The scroll position is the part of the picture hidden to the left and above, so it is added
    // on the way to the framebuffer and subtracted on the way back.
    EXPECT_EQ(toFramebuffer(Point{10, 10}, Point{100, 40}, scales::kActual), (Point{110, 50}));
    EXPECT_EQ(toView(Rect{110, 50, 20, 10}, Point{100, 40}, scales::kActual), (Rect{10, 10, 20, 10}));
}

TEST(ViewMappingTest, NegativePositionsBecomeZero) {
    EXPECT_EQ(toFramebuffer(Point{-5, -1}, Point{}, scales::kHalf), (Point{0, 0}));
    // The limit applies after the scroll position is added: -5 + 2 = -3 becomes 0, whereas
    // limiting first would give 0 + 2 = 2. Each axis is limited separately, so y stays 7.
    EXPECT_EQ(toFramebuffer(Point{-5, 7}, Point{2, 0}, scales::kActual), (Point{0, 7}));
}

TEST(ViewMappingTest, InvalidAreasWidenToWholeScaleSteps) {
    // Three view pixels stand for four framebuffer pixels, so view edges on multiples of 3 fall on
    // whole framebuffer pixels: 3 x 4 / 3 = 4, but 4 x 4 / 3 = 5.33.
    const Scale quarter{4, 3};
    // 4..8 x 2..5 widens to multiples of 3: 3..9 x 0..6, which is framebuffer 4..12 x 0..8.
    const Rect widened = widenToScaleSteps(Rect{4, 2, 4, 3}, Point{}, quarter);
    EXPECT_EQ(widened, (Rect{3, 0, 6, 6}));
    EXPECT_EQ(framebufferAreaOf(widened, Point{}, quarter), (Rect{4, 0, 8, 8}));
    // With d = 1 nothing changes.
    EXPECT_EQ(widenToScaleSteps(Rect{5, 7, 3, 2}, Point{}, scales::kHalf), (Rect{5, 7, 3, 2}));
}

// With these metrics the expected frames are 8 pixels wider and 32 pixels higher than the picture,
// before any scroll bar is added.
constexpr FrameMetrics kMetrics{4, 4, 23, 17, 17};

TEST(PlaceFrameTest, AddsTheDecorationAndCentresInTheWorkArea) {
    const Rect frame = placeFrame(Size{800, 600}, Rect{0, 0, 1920, 1040}, kMetrics, false);
    EXPECT_EQ(frame, (Rect{(1920 - 808) / 2, (1040 - 632) / 2, 808, 632}));
}

// A cut side takes the work area's full length, and the other side is centred with the bar
// included: (1280 - 825) / 2 = 227 after dropping the half pixel. The work area's own top, 30, is
// kept as the frame's y.
TEST(PlaceFrameTest, ACutSideGetsRoomForItsScrollBar) {
    // Too wide for 1280: cut, and the height has room for the horizontal bar.
    EXPECT_EQ(placeFrame(Size{1920, 600}, Rect{0, 0, 1280, 1000}, kMetrics, false),
              (Rect{0, (1000 - 649) / 2, 1280, 632 + 17}));
    // Too tall: the vertical bar's width is added.
    EXPECT_EQ(placeFrame(Size{800, 1200}, Rect{0, 30, 1280, 1000}, kMetrics, false), (Rect{227, 30, 808 + 17, 1000}));
}

// The metrics are passed but must not count: with the decoration the frame would be 1032 x 800 and
// no longer fit the screen.
TEST(PlaceFrameTest, FullScreenHasNoDecoration) {
    EXPECT_EQ(placeFrame(Size{1024, 768}, Rect{0, 0, 1024, 768}, kMetrics, true), (Rect{0, 0, 1024, 768}));
}

// The order matters: 900 > 600 brings the vertical bar, which leaves 800 - 17 = 783 for a width of
// 790, so the horizontal bar follows and leaves 600 - 17 = 583.
TEST(ScrollBarsTest, ABarThatTakesRoomCanBringTheOtherOne) {
    // Only taller at first; the vertical bar's 17 pixels make it wider than the room too.
    const ScrollBars bars = chooseScrollBars(Size{790, 900}, Size{800, 600}, 17, 17, true);
    EXPECT_TRUE(bars.vertical);
    EXPECT_TRUE(bars.horizontal);
    EXPECT_EQ(bars.available, (Size{783, 583}));
    EXPECT_FALSE(chooseScrollBars(Size{790, 590}, Size{800, 600}, 17, 17, true).vertical);
    // With the last argument false there are no bars and no room is taken, however large the
    // picture is.
    const ScrollBars none = chooseScrollBars(Size{1900, 1900}, Size{800, 600}, 17, 17, false);
    EXPECT_FALSE(none.vertical || none.horizontal);
    EXPECT_EQ(none.available, (Size{800, 600}));
}

TEST(ScrollBarsTest, ASmallViewIsCentredALargeOneFillsTheRoom) {
    EXPECT_EQ(placeView(Size{640, 480}, Size{800, 600}), (Rect{80, 60, 640, 480}));
    EXPECT_EQ(placeView(Size{1920, 480}, Size{800, 600}), (Rect{0, 60, 800, 480}));
    // The largest scroll position is the view minus the visible part, 1920 - 800 = 1120, and the
    // smallest is 0.
    EXPECT_EQ(clampScroll(Point{2000, -3}, Size{1920, 1080}, Size{800, 600}), (Point{1120, 0}));
}

TEST(ScrollStepsTest, ScrollingStaysInsideAndStopsWhileScaled) {
    // x would become 10 - 12 = -2 and stops at 0. The last argument marks a scaled view, which
    // leaves the position unchanged on the next line.
    EXPECT_EQ(scrollBy(Point{10, 10}, Point{-12, 12}, Size{1000, 1000}, Size{800, 600}, false), (Point{0, 22}));
    EXPECT_EQ(scrollBy(Point{0, 0}, Point{12, 12}, Size{1000, 1000}, Size{800, 600}, true), (Point{0, 0}));
    EXPECT_EQ(scrollPage(600), 150);
}

struct EdgeCase {
    const char* name;
    // Measured within the visible 800 x 600, not within the whole view.
    Point pointer;
    Point scroll;
    // A change to the scroll position, not the new position. Zero means no scrolling.
    Point step;
};

class AutoScrollTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(AutoScrollTest, MovesEightPixelsTowardsANearEdge) {
    // The values are positional and all bool, so reordering the fields of AutoScrollState would
    // change this state without a compile error.
    const AutoScrollState on{true, true, false, false, true};
    const EdgeCase& c = GetParam();
    EXPECT_EQ(autoScrollStep(on, c.pointer, c.scroll, Size{1920, 1080}, Size{800, 600}), c.step);
}

// The corner row is 30 pixels from both edges and still scrolls. At scroll position 0 the left
// edge gives no step, since there is nothing further left to show.
INSTANTIATE_TEST_SUITE_P(Edges, AutoScrollTest,
                         ::testing::Values(EdgeCase{"Middle", {400, 300}, {0, 0}, {0, 0}},
                                           EdgeCase{"RightEdge", {790, 300}, {0, 0}, {8, 0}},
                                           EdgeCase{"BottomRightCorner", {770, 570}, {0, 0}, {8, 8}},
                                           EdgeCase{"LeftEdgeAtZero", {5, 300}, {0, 0}, {0, 0}},
                                           EdgeCase{"LeftEdgeScrolled", {5, 20}, {16, 16}, {-8, -8}},
                                           EdgeCase{"OutsideTheView", {-1, 300}, {16, 0}, {0, 0}}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST(AutoScrollConditionsTest, EachConditionStopsIt) {
    const Point edge{795, 595};
    const Size view{1920, 1080};
    const Size visible{800, 600};
    const AutoScrollState on{true, true, false, false, true};
    // Proves that this pointer scrolls when all conditions hold. Without it, the zero steps below
    // could have another cause.
    ASSERT_EQ(autoScrollStep(on, edge, {}, view, visible), (Point{8, 8}));
    // Each round changes one flag in a fresh copy, so a zero step can be put down to that flag
    // alone.
    for (bool AutoScrollState::*condition :
         {&AutoScrollState::enabled, &AutoScrollState::firstUpdateSeen, &AutoScrollState::focused}) {
        AutoScrollState off = on;
        off.*condition = false;
        EXPECT_EQ(autoScrollStep(off, edge, {}, view, visible), (Point{}));
    }
    for (bool AutoScrollState::*condition : {&AutoScrollState::wheelScrollActive, &AutoScrollState::ctrlAndAltHeld}) {
        AutoScrollState off = on;
        off.*condition = true;
        EXPECT_EQ(autoScrollStep(off, edge, {}, view, visible), (Point{}));
    }
    // View and visible part are equal, so the scroll range is 800 - 800 = 0 and even a corner
    // pointer gives no step.
    EXPECT_EQ(autoScrollStep(on, edge, {}, Size{800, 600}, visible), (Point{})) << "wholly visible";
}

struct WheelCase {
    const char* name;
    Point offset;
    // Empty means that there is no step at all, which differs from a step of zero.
    std::optional<Point> delta;
    // Compared only when a step is expected, so the 0 in the resting row is never checked.
    int cursor;
};

class WheelScrollTest : public ::testing::TestWithParam<WheelCase> {};

TEST_P(WheelScrollTest, FollowsTheAngleSectorAndTheDistance) {
    const WheelCase& c = GetParam();
    const auto step = wheelScrollStep(c.offset);
    // Must stop the test on a mismatch, because the expected delta is dereferenced below.
    ASSERT_EQ(step.has_value(), c.delta.has_value());
    if (step) {
        EXPECT_EQ(step->delta, *c.delta);
        EXPECT_EQ(step->cursor, c.cursor);
    }
}

// The distance divided by 32, without its fraction and at most 3, multiplies the step: 12 pixels
// on a straight direction, 8 on each axis of a diagonal. {-100, 5} is 100.1 away, so 3 x 12 = 36.
INSTANTIATE_TEST_SUITE_P(Sectors, WheelScrollTest,
                         ::testing::Values(WheelCase{"AtRest", {20, 20}, std::nullopt, 0},  // 28 pixels away
                                           WheelCase{"RightSlow", {40, 0}, Point{12, 0}, 202},
                                           WheelCase{"RightTwice", {70, 10}, Point{24, 0}, 202},  // 70.7 / 32 = 2
                                           WheelCase{"RightAtMostThrice", {400, 0}, Point{36, 0}, 202},
                                           WheelCase{"DownRight", {40, 40}, Point{8, 8}, 203},  // 45 degrees
                                           WheelCase{"Down", {5, 50}, Point{0, 12}, 204},
                                           WheelCase{"UpTwice", {0, -64}, Point{0, -24}, 208},
                                           WheelCase{"DownLeft", {-40, 30}, Point{-8, 8}, 205},  // 143 degrees
                                           WheelCase{"UpLeft", {-40, -30}, Point{-8, -8}, 207},
                                           WheelCase{"UpRight", {30, -40}, Point{8, -8}, 209},  // 53 degrees
                                           WheelCase{"Left", {-100, 5}, Point{-36, 0}, 206}),
                         [](const ::testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::viewer::test
