// Geometry of the controls as plain numbers: segment frames and dividers, the hover arrow of a pop-pane
// button, popover placement at every screen edge and the choice of screen.
#include "controls/control_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx::controls {
namespace {

// One row of the segment table: a set width of 0 asks for a share, widths are the computed widths,
// and drawnX and drawnWidths are the frames after each but the last is widened over the 3-point
// gap that follows it.
struct SegmentCase {
    const char* name;
    std::vector<double> setWidths;
    double frameWidth;
    std::vector<double> widths;
    std::vector<double> drawnX;
    std::vector<double> drawnWidths;
};

class SegmentLayoutTest : public ::testing::TestWithParam<SegmentCase> {};

// Each segment's computed width and drawn frame are compared in order, and every drawn frame takes
// the full 24-point height of the frame passed in.
TEST_P(SegmentLayoutTest, WidthsAndDrawnFrames) {
    const SegmentCase& c = GetParam();
    const SegmentLayout layout = layoutSegments(c.setWidths, QRectF(0, 0, c.frameWidth, 24));
    ASSERT_EQ(layout.widths.size(), c.widths.size());
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
        EXPECT_DOUBLE_EQ(layout.widths[i], c.widths[i]) << "segment " << i;
        EXPECT_DOUBLE_EQ(layout.drawRects[i].x(), c.drawnX[i]) << "segment " << i;
        EXPECT_DOUBLE_EQ(layout.drawRects[i].width(), c.drawnWidths[i]) << "segment " << i;
        EXPECT_DOUBLE_EQ(layout.drawRects[i].height(), 24) << "segment " << i;
    }
}

// Four zero widths in 300 leave 300 - 3 gaps x 3 = 291, so each gets 291 / 4 = 72.75; drawn, the
// first three are 75.75 wide at x 0, 75.75 and 151.5, and the last stays 72.75 and ends at 300.
// With {50, 0, 0} in 200 each share is (200 - 6) / 3 and the 50 is kept as set.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentLayoutTest,
    ::testing::Values(
        SegmentCase{"FourEqualIn300", {0, 0, 0, 0}, 300, {72.75, 72.75, 72.75, 72.75}, {0, 75.75, 151.5, 227.25},
                    {75.75, 75.75, 75.75, 72.75}},
        SegmentCase{"SetWidthKeptOthersShare", {50, 0, 0}, 200, {50, 194.0 / 3, 194.0 / 3},
                    {0, 53, 53 + (194.0 / 3 + 3)}, {53, 194.0 / 3 + 3, 194.0 / 3}},
        SegmentCase{"AllSet", {40, 60}, 500, {40, 60}, {0, 43}, {43, 60}},
        SegmentCase{"OneSegmentTakesAll", {0}, 120, {120}, {0}, {120}},
        SegmentCase{"None", {}, 120, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentGeometry, DividersSitAtTheEndOfEachDrawnFrameButTheLast) {
    const SegmentLayout layout = layoutSegments({0, 0, 0, 0}, QRectF(0, 0, 300, 24));
    // round(x + width - 1) - 1 of each drawn frame, one point below its top, 2 points less high.
    const double expectedX[] = {74, 150, 225};
    // First frame: round(0 + 75.75 - 1) - 1 = 74; second: round(75.75 + 75.75 - 1) = round(150.5)
    // = 151, less 1 gives 150.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(segmentDividerRect(layout, i), QRectF(expectedX[i], 1, 2, 22)) << "divider " << i;
    // The last segment has no divider after it, and an index past the end gives a null rect.
    EXPECT_TRUE(segmentDividerRect(layout, 3).isNull());
    EXPECT_TRUE(segmentDividerRect(layout, 9).isNull());
}

TEST(SegmentGeometry, HitTestingUsesTheDrawnFrames) {
    const SegmentLayout layout = layoutSegments({0, 0, 0, 0}, QRectF(0, 0, 300, 24));
    // A drawn frame covers its x up to but not including x plus width: 75.7 is still segment 0,
    // 75.75 is already segment 1, and -0.5 and 300 lie outside every frame, giving -1.
    const std::pair<double, int> cases[] = {{-0.5, -1}, {0, 0},     {75.7, 0},  {75.75, 1},
                                            {151.4, 1}, {151.5, 2}, {299.9, 3}, {300, -1}};
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(segmentAt(layout, x), expected) << "x " << x;
}

TEST(PopPaneArrow, SitsThreePointsInFromTheFittedImagesRightAndBottomEdges) {
    struct Case {
        QRectF bounds;
        QSizeF image;
        QRectF expected;
    };
    // The image is scaled to fit the bounds with its proportions kept and centred, and the 11 x 11
    // arrow ends 3 points in from the fitted image's right and bottom: in the first case x = 40 -
    // 3 - 11 = 26 and y = 30 - 3 - 11 = 16.
    const Case cases[] = {
        // A wide image fitted into a square: 40 x 20 centred, from y 10 to 30.
        {{0, 0, 40, 40}, {20, 10}, {26, 16, 11, 11}},
        // A tall image: 20 x 40 centred, from x 10 to 30.
        {{0, 0, 40, 40}, {10, 20}, {16, 26, 11, 11}},
        // Same proportions as the bounds, offset bounds.
        {{5, 5, 32, 32}, {64, 64}, {23, 23, 11, 11}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clickArrowRect(c.bounds, c.image, QSizeF(11, 11)), c.expected) << c.bounds.width();
}

// Origin is the popover's top-left in screen coordinates, edge the side of the anchor it ends up
// on, and arrowX the arrow's x measured from the popover's left edge.
struct PlacementCase {
    const char* name;
    QRect anchor;
    QSize size;
    PopoverEdge preferred;
    QRect available;
    QPoint origin;
    PopoverEdge edge;
    int arrowX;
};

class PopoverPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PopoverPlacementTest, StaysOnTheAnchorsScreen) {
    const PlacementCase& c = GetParam();
    const PopoverPlacement p = placePopover(c.anchor, c.size, c.preferred, c.available);
    EXPECT_EQ(p.origin, c.origin);
    EXPECT_EQ(p.edge, c.edge);
    EXPECT_EQ(p.arrowX, c.arrowX);
    // Whatever the case, a window that fits on the screen lies wholly inside its available area.
    if (c.size.width() <= c.available.width() && c.size.height() <= c.available.height())
        EXPECT_TRUE(c.available.contains(QRect(p.origin, c.size))) << QRect(p.origin, c.size).x();
}

// kScreenWithTopBar starts at y 32, and kLeftScreen lies wholly at negative x.
const QRect kScreen(0, 0, 1920, 1080);
const QRect kScreenWithTopBar(0, 32, 1920, 1048);
const QRect kRightScreen(1920, 0, 1280, 1024);
const QRect kLeftScreen(-1280, 0, 1280, 1024);
constexpr auto kBelow = PopoverEdge::Below;
constexpr auto kAbove = PopoverEdge::Above;

// The popover is centred on the anchor's x and slid into the area; arrowX is the anchor's x less
// the origin, kept 20 from either side: anchor 5 gives 5, raised to 20, and anchor 1915 with width
// 300 gives 295, lowered to 280. Vertically the other edge is used when the preferred one does not
// fit. With 150 points on either side, the first neither-fits case expects Below although Above
// was preferred, and its origin rises from 150 to 300 - 200 = 100.
INSTANTIATE_TEST_SUITE_P(
    Edges, PopoverPlacementTest,
    ::testing::Values(
        PlacementCase{"MiddleHangsBelowCentred",
                      {960, 500, 0, 0}, {200, 100}, kBelow, kScreen, {860, 500}, kBelow, 100},
        PlacementCase{"MiddleStandsAboveCentred",
                      {960, 500, 0, 0}, {200, 100}, kAbove, kScreen, {860, 400}, kAbove, 100},
        PlacementCase{"LeftEdgeSlidesRightArrowFollows",
                      {30, 500, 0, 0}, {200, 100}, kBelow, kScreen, {0, 500}, kBelow, 30},
        PlacementCase{"LeftEdgeArrowKeepsItsMargin",
                      {5, 500, 0, 0}, {200, 100}, kBelow, kScreen, {0, 500}, kBelow, 20},
        PlacementCase{"RightEdgeSlidesLeft",
                      {1900, 500, 0, 0}, {200, 100}, kBelow, kScreen, {1720, 500}, kBelow, 180},
        PlacementCase{"BottomEdgeFlipsAbove",
                      {960, 1050, 0, 0}, {200, 100}, kBelow, kScreen, {860, 950}, kAbove, 100},
        PlacementCase{"BottomEdgeStandsOnTheAnchorsTop",
                      {900, 1040, 60, 20}, {200, 100}, kBelow, kScreen, {830, 940}, kAbove, 100},
        PlacementCase{"TopEdgeFlipsBelow",
                      {960, 30, 0, 0}, {200, 100}, kAbove, kScreen, {860, 30}, kBelow, 100},
        PlacementCase{"TopBarPushesDown",
                      {960, 10, 0, 0}, {200, 100}, kAbove, kScreenWithTopBar, {860, 32}, kBelow, 100},
        PlacementCase{"BottomRightCorner",
                      {1915, 1075, 0, 0}, {300, 200}, kBelow, kScreen, {1620, 875}, kAbove, 280},
        PlacementCase{"TopLeftOfASecondScreen",
                      {1930, 10, 0, 0}, {300, 200}, kBelow, kRightScreen, {1920, 10}, kBelow, 20},
        PlacementCase{"RightEdgeOfAScreenLeftOfTheOrigin",
                      {-10, 500, 0, 0}, {200, 100}, kBelow, kLeftScreen, {-200, 500}, kBelow, 180},
        PlacementCase{"LargerThanTheScreen",
                      {960, 500, 0, 0}, {2000, 1200}, kBelow, kScreen, {0, 0}, kBelow, 960},
        PlacementCase{"NeitherSideFitsTakesTheRoomierAndStaysOn",
                      {400, 150, 0, 0}, {200, 200}, kAbove, {0, 0, 800, 300}, {300, 100}, kBelow, 100},
        PlacementCase{"NeitherSideFitsAboveIsRoomier",
                      {400, 200, 0, 0}, {200, 250}, kBelow, {0, 0, 800, 300}, {300, 0}, kAbove, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PopoverScreen, AnAnchorPointAtAScreensEdgeBelongsToThatScreen) {
    // Each ScreenArea pairs a screen's full geometry with its available area, and the lookups
    // return the available one.
    const std::vector<ScreenArea> screens = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}},
    };
    // The anchor point is x + width / 2 and y + height / 2 in whole numbers, so 100 + 30 = 130 and
    // 40 + 21 / 2 = 50; a zero-size anchor at x 1920 stays there, which is on the second screen
    // since the first ends at 1919.
    EXPECT_EQ(popoverAnchorPoint(QRect(1920, 0, 0, 0)), QPoint(1920, 0));
    EXPECT_EQ(availableAreaForPoint(popoverAnchorPoint(QRect(1920, 0, 0, 0)), screens), screens[1].available);
    EXPECT_EQ(popoverAnchorPoint(QRect(100, 40, 60, 21)), QPoint(130, 50));
}

TEST(PopoverScreen, TheScreenHoldingThePointOrElseTheNearestOne) {
    const std::vector<ScreenArea> screens = {
        {{0, 0, 1920, 1080}, {0, 27, 1920, 1053}},
        {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}},
    };
    // (2500, 1050) lies below the second screen's 1024 rows, so it is on no screen; the second
    // screen is 26 points away and the first 581, so the second is chosen.
    const std::pair<QPoint, QRect> cases[] = {
        {{100, 100}, screens[0].available},
        {{1919, 1079}, screens[0].available},
        {{1920, 0}, screens[1].available},
        {{2000, 500}, screens[1].available},
        // Off every screen: the nearest.
        {{5000, 100}, screens[1].available},
        {{-50, -50}, screens[0].available},
        {{2500, 1050}, screens[1].available},
    };
    for (const auto& [point, expected] : cases)
        EXPECT_EQ(availableAreaForPoint(point, screens), expected) << point.x() << "," << point.y();
    // With no screens at all the result is a null rect.
    EXPECT_TRUE(availableAreaForPoint(QPoint(1, 1), {}).isNull());
}

// A new window on screens of 1920 x 1200 pixels with a 27-pixel panel, at scale 1, 1.5 and 2, with a 30-pixel
// title bar and 1-pixel borders.
TEST(NewWindowPlacement, FitsTheAvailableAreaWithItsDecorationAndIsCentredInIt) {
    // Margins are left 1, top 30, right 1, bottom 1, so the frame adds 2 to the width and 31 to
    // the height.
    const QMargins decoration(1, 30, 1, 1);
    struct Case {
        QRect available;
        QSize minimum;
        QRect expected;
    };
    // First case: the framed window is 1282 x 891, so x = (1920 - 1282) / 2 + 1 = 320 and y = 27 +
    // (1173 - 891) / 2 + 30 = 198. At scale 1.5 the size shrinks to the area less the frame, 1280
    // - 2 by 782 - 31. On the second screen (1000 - 891) / 2 = 54 in whole pixels, plus 30, gives
    // 84.
    const Case cases[] = {
        // Room enough: the size asked, centred.
        {{0, 27, 1920, 1173}, {700, 500}, {{320, 198}, QSize(1280, 860)}},
        // 1.5: 1280 x 782 logical pixels.
        {{0, 18, 1280, 782}, {700, 500}, {{1, 48}, QSize(1278, 751)}},
        // 2: 960 x 586.
        {{0, 14, 960, 586}, {700, 500}, {{1, 44}, QSize(958, 555)}},
        // A window whose minimum is larger than the area keeps its top-left corner in it.
        {{0, 14, 960, 586}, {1000, 600}, {{1, 44}, QSize(1000, 600)}},
        // On a second screen.
        {{1920, 0, 1280, 1000}, {700, 500}, {{1921, 84}, QSize(1278, 860)}},
    };
    for (const Case& c : cases) {
        // Every case asks for the same 1280 x 860, and the minimum is a floor that may exceed the
        // area.
        const QRect placed = windowRectInArea(QSize(1280, 860), c.minimum, c.available, decoration);
        EXPECT_EQ(placed, c.expected) << c.available.width() << "x" << c.available.height();
        // Containment is checked only when the minimum width fits, since a larger minimum is kept
        // at full size and spills past the area.
        if (c.minimum.width() <= c.available.width())
            EXPECT_TRUE(c.available.contains(placed.marginsAdded(decoration)));
    }
}

}  // namespace
}  // namespace kx::controls
