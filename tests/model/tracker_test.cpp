/*
 * Exercises KXTracker, a set of nodes around a rectangular frame: eight frame nodes plus a rotate
 * node on a stalk. The tests cover node positions and squares, hit testing in the frame's rotated
 * space, per-node angles, and drawing into a bitmap context that is checked pixel by pixel.
 * Coordinates grow upwards, so node 0 at the top-left has the larger y, and pixels are read
 * through a y-up probe. Every test builds its own tracker and sets a frame before asking for
 * positions, hits or drawing, since a default tracker's frame is empty.
 */
#include "model/tracker.h"

#include "platform/gfx/bitmap_context.h"
#include "platform/gfx/image.h"
#include "support/pixel_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Used by the angle cases, whose expectations are fractions of π.
constexpr double kPi = std::numbers::pi;
// Spans x 100..180 and y 50..90 with centre (140, 70); most expected positions below derive from
// it.
const kx::Rect kFrame(100, 50, 80, 40);

// A default tracker has white nodes, black outline and lines, and a green rotate node. Every kind
// of node is on, line type 0 is solid, the stalk is rooted at node 1, there is no rotation and the
// frame is empty.
TEST(TrackerTest, StartsWithEveryNodeAndTheDefaultLook) {
    const KXTracker tracker;
    EXPECT_EQ(tracker.nodeColor(), kx::Color::srgb(1, 1, 1, 1));
    EXPECT_EQ(tracker.strokeColor(), kx::Color::srgb(0, 0, 0, 1));
    EXPECT_EQ(tracker.lineColor(), kx::Color::srgb(0, 0, 0, 1));
    EXPECT_EQ(tracker.rotateColor(), kx::Color::srgb(0, 1, 0, 1));
    EXPECT_TRUE(tracker.hasCornerNode());
    EXPECT_TRUE(tracker.hasMidNode());
    EXPECT_TRUE(tracker.hasRotateNode());
    EXPECT_EQ(tracker.lineType(), 0);
    EXPECT_EQ(tracker.rotateRootNode(), 1);
    EXPECT_EQ(tracker.angle(), 0);
    EXPECT_EQ(tracker.strokeWidth(), 1.0);
    // Size 8 yields the 8-wide node squares checked in NodePositionsAndSquares.
    EXPECT_EQ(tracker.nodeRadius(), 8);
    EXPECT_EQ(tracker.frame(), kx::Rect());
}

// The frame is rounded on storage with halves going to the even neighbour: 0.5 → 0, 1.5 → 2, 2.5 →
// 2 and −3.5 → −4, while 99.5 → 100. Width and height are rounded too, a negative height included.
TEST(TrackerTest, FrameIsStoredRounded) {
    struct Case {
        kx::Rect given, stored;
    };
    const Case cases[] = {
        {{10.4, 20.6, 99.5, 50.2}, {10, 21, 100, 50}},
        {{0.5, 1.5, 2.5, -3.5}, {0, 2, 2, -4}},
        {{-10.6, 3, 4, 5}, {-11, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        KXTracker tracker;
        tracker.setFrame(c.given);
        EXPECT_EQ(tracker.frame(), c.stored);
        // In each of these cases nodesBound equals the stored frame.
        EXPECT_EQ(tracker.nodesBound(), c.stored);
    }
}

TEST(TrackerTest, NodePositionsAndSquares) {
    KXTracker tracker;
    tracker.setFrame(kFrame);
    // Nodes run clockwise from the top-left with y growing upwards: 0 (100, 90), 1 top middle, 2
    // top-right, 3 right middle, 4 bottom-right, 5 bottom middle, 6 bottom-left, 7 left middle.
    // Node 8, the rotate node, sits 24 above the top middle (90 + 24 = 114), and 9 stands for no
    // node at (0, 0).
    const kx::Point expected[] = {{100, 90}, {140, 90}, {180, 90}, {180, 70}, {180, 50},
                                  {140, 50}, {100, 50}, {100, 70}, {140, 114}, {0, 0}};
    for (KXTrackerNode node = 0; node <= 9; ++node) {
        EXPECT_EQ(tracker.positionOfNode(node), expected[node]) << node;
        const kx::Rect square = tracker.nodeRectInRect(kFrame, node);
        // Each square is centred on its node with sides of nodeRadius: 8 gives (96, 86, 8, 8) for
        // node 0.
        EXPECT_EQ(square, kx::Rect(expected[node].x - 4, expected[node].y - 4, 8, 8)) << node;
    }
    // Rooted at the bottom middle, the rotate node moves 24 below it: 50 − 24 = 26.
    tracker.setRotateRootNode(5);
    EXPECT_EQ(tracker.positionOfNode(KXTrackerNodeRotate), kx::Point(140, 26));
    // A root of 3 puts the rotate node at (0, 0), as for no node.
    tracker.setRotateRootNode(3);
    EXPECT_EQ(tracker.positionOfNode(KXTrackerNodeRotate), kx::Point(0, 0));
    // Another rectangle is measured on its own.
    tracker.setRotateRootNode(1);
    // Node 3 of (0, 0, 10, 20) is that rectangle's right middle: x = 0 + 10 and y = 0 + 20 / 2.
    EXPECT_EQ(tracker.positionOfNode(3, kx::Rect(0, 0, 10, 20)), kx::Point(10, 10));
    tracker.setNodeRadius(12);
    // With 12, node 0's square starts at 100 − 6 and 90 − 6 and is 12 wide.
    EXPECT_EQ(tracker.nodeRectInRect(kFrame, 0), kx::Rect(94, 84, 12, 12));
}

TEST(TrackerTest, NodeKinds) {
    for (KXTrackerNode node = 0; node <= 10; ++node) {
        // Nodes 0 to 7 resize, and only the even ones among them are corners; 8, 9 and 10 are
        // neither.
        EXPECT_EQ(KXTracker::isResizeNode(node), node <= 7) << node;
        EXPECT_EQ(KXTracker::isCornerNode(node), node == 0 || node == 2 || node == 4 || node == 6) << node;
    }
}

TEST(TrackerTest, HitTestOnTheUnrotatedFrame) {
    struct Case {
        const char* name;
        bool corners, mids, rotate;
        kx::Point point;
        KXTrackerNode expected;
    };
    // A square holds its minimum edges but not its maximum ones, so (96, 86) hits node 0 while
    // (104, 94) hits nothing. The rotate node also answers only while middle nodes are on.
    const Case cases[] = {
        {"top-left corner", true, true, true, {100, 90}, 0},
        {"edge of a square (min edge is inside)", true, true, true, {96, 86}, 0},
        {"past a square's max edge", true, true, true, {104, 94}, 9},
        {"top middle", true, true, true, {141, 91}, 1},
        {"right middle", true, true, true, {183, 70}, 3},
        {"bottom-right", true, true, true, {180, 50}, 4},
        {"bottom middle", true, true, true, {140, 47}, 5},
        {"bottom-left", true, true, true, {99, 51}, 6},
        {"left middle", true, true, true, {100, 70}, 7},
        {"rotate node", true, true, true, {140, 114}, 8},
        {"inside the frame", true, true, true, {140, 70}, 9},
        {"rotate node switched off", true, true, false, {140, 114}, 9},
        {"corners switched off", false, true, true, {100, 90}, 9},
        {"middles switched off", true, false, true, {140, 90}, 9},
        {"rotate node refused with middles off", true, false, true, {140, 114}, 9},
        {"corner still on with middles off", true, false, true, {180, 90}, 2},
    };
    for (const Case& c : cases) {
        KXTracker tracker;
        tracker.setFrame(kFrame);
        tracker.setHasCornerNode(c.corners);
        tracker.setHasMidNode(c.mids);
        tracker.setHasRotateNode(c.rotate);
        // The stored-frame and explicit-frame overloads must agree in every case.
        EXPECT_EQ(tracker.nodeAtPoint(c.point), c.expected) << c.name;
        EXPECT_EQ(tracker.nodeAtPoint(c.point, kFrame), c.expected) << c.name;
    }
}

TEST(TrackerTest, FirstSquareDecidesEvenWhenItsNodeIsOff) {
    // On a tiny frame the squares of nodes 0 and 1 overlap; with the corners off, a point in both answers 9.
    KXTracker tracker;
    const kx::Rect tiny(0, 0, 4, 4);
    tracker.setHasCornerNode(false);
    // Node 0's square spans x −4..4 and y 0..8, and node 1's spans x −2..6, so (2, 4) lies in
    // both. The search stops at node 0, the first square holding the point, and answers none
    // instead of moving on to node 1.
    EXPECT_EQ(tracker.nodeAtPoint({2, 4}, tiny), KXTrackerNodeNone);
    tracker.setHasCornerNode(true);
    EXPECT_EQ(tracker.nodeAtPoint({2, 4}, tiny), 0u);
    // A node square of no size holds no point.
    tracker.setNodeRadius(0);
    // Even node 0's own position (0, 4) misses a square of size zero.
    EXPECT_EQ(tracker.nodeAtPoint({0, 4}, tiny), KXTrackerNodeNone);
}

TEST(TrackerTest, HitTestFollowsTheRotation) {
    KXTracker tracker;
    tracker.setFrame(kFrame);  // centre (140, 70)
    tracker.setAngle(kPi / 2);
    // Turned a quarter counter-clockwise, the top-left corner (100, 90) lies at (120, 30).
    const kx::Point turned(120, 30);
    // The point is turned back about the centre: (120, 30) is (−20, −40) from it, and a quarter
    // turn clockwise maps that to (−40, 20), which is the corner (100, 90).
    const kx::Point back = tracker.convertPointToRenderSpace(turned);
    EXPECT_NEAR(back.x, 100, 1e-9);
    EXPECT_NEAR(back.y, 90, 1e-9);
    EXPECT_EQ(tracker.nodeAtPoint(turned), 0u);
    // The unrotated corner position misses, so hit testing goes through the rotation and not the
    // stored frame alone.
    EXPECT_EQ(tracker.nodeAtPoint(kx::Point(100, 90)), KXTrackerNodeNone);
    // The rotate node, 44 above the centre, turns to 44 left of it.
    EXPECT_EQ(tracker.nodeAtPoint(kx::Point(96, 70)), KXTrackerNodeRotate);
    // A NaN angle is not treated as no rotation: the unrotated corner still misses.
    tracker.setAngle(std::nan(""));
    EXPECT_EQ(tracker.nodeAtPoint(kx::Point(100, 90)), KXTrackerNodeNone);
}

// At owner angle 0 each node maps to a multiple of π/4 clockwise from the top middle. The top
// middle takes 2π rather than 0, as does the rotate node. The owner angle is then subtracted: node
// 7 at owner π gives 3π/2 − π = π/2, and node 3 at owner π/2 gives 0, reported as 2π.
TEST(TrackerTest, ResizeDirections) {
    struct Case {
        KXTrackerNode node;
        double ownerAngle, expected;
    };
    const Case cases[] = {
        {1, 0, 2 * kPi},          {0, 0, 7 * kPi / 4},     {2, 0, kPi / 4},      {3, 0, kPi / 2},
        {4, 0, 3 * kPi / 4},      {5, 0, kPi},             {6, 0, 5 * kPi / 4},  {7, 0, 3 * kPi / 2},
        {8, 0, 2 * kPi},          {3, kPi / 2, 2 * kPi},   {7, kPi, kPi / 2},    {5, -kPi, 2 * kPi},
        {0, 5 * kPi, 3 * kPi / 4}, {1, 5 * kPi, -3 * kPi + 2 * kPi},  // one correction only
    };
    // Node 1 at owner 5π ends at −π, because 2π − 5π = −3π takes a single added 2π and stays below
    // zero.
    for (const Case& c : cases)
        EXPECT_NEAR(KXTracker::angleOfNode(c.node, c.ownerAngle), c.expected, 1e-12)
            << "node " << c.node << " owner " << c.ownerAngle;
}

// Draws the tracker on a white canvas of 300 x 200.
kx::Image trackerDrawn(const KXTracker& tracker) {
    kx::BitmapContext context(300, 200);
    // The white fill makes untouched pixels opaque white for isWhite; contexts left unfilled
    // further down read alpha 0 instead.
    context.setFillColor(kx::Color::srgb(1, 1, 1, 1));
    context.fillRect(kx::Rect(0, 0, 300, 200));
    tracker.drawInContext(context);
    return context.makeImage();
}

kxtest::Rgba pixel(const kx::Image& image, double x, double y) {
    // The probe counts y from the bottom, matching the tracker's coordinates; fractional
    // coordinates are truncated to whole pixels.
    return kxtest::pixelAtYUp(image.qimage(), int(x), int(y));
}

bool isGreen(const kxtest::Rgba& c) {
    // Thresholds on 0..255 channels leave room for antialiased pixels.
    return c.g > 200 && c.r < 60 && c.b < 60;
}
bool isDark(const kxtest::Rgba& c) {
    return c.r < 90 && c.g < 90 && c.b < 90 && c.a > 200;
}
// Any ink on white, the half-covered pixels of a one-point outline included.
bool isInk(const kxtest::Rgba& c) {
    return c.r < 200 && c.g < 200 && c.b < 200 && c.a > 200;
}
bool isWhite(const kxtest::Rgba& c) {
    // Alpha is ignored here, so the check only means something on a canvas filled white first.
    return c.r > 240 && c.g > 240 && c.b > 240;
}

// With node size 12 and a stroke of 2, nodes are painted filled over the outline, so the corner
// (180, 50) reads white. (180, 44), 6 below that corner, falls on the node's rim.
TEST(TrackerTest, DrawsOutlineNodesAndRotateStalk) {
    KXTracker tracker;
    tracker.setFrame(kFrame);
    tracker.setNodeRadius(12);
    tracker.setStrokeWidth(2);
    const kx::Image image = trackerDrawn(tracker);
    EXPECT_TRUE(isDark(pixel(image, 120, 50))) << "bottom edge";
    EXPECT_TRUE(isDark(pixel(image, 180, 60))) << "right edge";
    EXPECT_TRUE(isWhite(pixel(image, 140, 70))) << "inside stays clear";
    EXPECT_TRUE(isGreen(pixel(image, 140, 114))) << "rotate node";
    // (140, 100) lies on the stalk between the top middle at y 90 and the rotate node at 114.
    EXPECT_TRUE(isDark(pixel(image, 140, 100))) << "stalk";
    EXPECT_TRUE(isWhite(pixel(image, 180, 50))) << "corner node filled white";
    EXPECT_TRUE(isInk(pixel(image, 180, 44))) << "node outline";
    EXPECT_TRUE(isWhite(pixel(image, 100, 70))) << "mid node filled white";
}

TEST(TrackerTest, SwitchedOffPartsAreNotDrawn) {
    KXTracker tracker;
    tracker.setFrame(kFrame);
    tracker.setNodeRadius(12);
    tracker.setHasRotateNode(false);
    tracker.setHasCornerNode(false);
    const kx::Image image = trackerDrawn(tracker);
    EXPECT_TRUE(isWhite(pixel(image, 140, 114))) << "no rotate node";
    // The stalk disappears together with its rotate node.
    EXPECT_TRUE(isWhite(pixel(image, 140, 105))) << "no stalk";
    EXPECT_TRUE(isWhite(pixel(image, 180, 44))) << "no corner node outline";
    // (186, 70), 6 right of the right-middle node, is on its rim, so middle nodes still draw with
    // the corners and the rotate node off.
    EXPECT_TRUE(isInk(pixel(image, 186, 70))) << "mid node outline";
}

TEST(TrackerTest, RotateStalkHangsBelowWithRootFive) {
    KXTracker tracker;
    tracker.setFrame(kFrame);
    tracker.setRotateRootNode(5);
    tracker.setStrokeWidth(2);
    const kx::Image image = trackerDrawn(tracker);
    // The rotate node is at 50 − 24 = 26 and the stalk passes through 38 on its way up to the
    // bottom edge, while nothing is drawn above the top.
    EXPECT_TRUE(isGreen(pixel(image, 140, 26)));
    EXPECT_TRUE(isDark(pixel(image, 140, 38)));
    EXPECT_TRUE(isWhite(pixel(image, 140, 105)));
}

TEST(TrackerTest, DashedOutlineForLineTypeOne) {
    // Along the bottom edge a dash of 5 and a gap of 4 repeat from the lower-left corner.
    KXTracker tracker;
    tracker.setFrame(kFrame);
    tracker.setHasRotateNode(false);
    tracker.setHasMidNode(false);
    // With every node off, only the outline marks the bottom edge.
    tracker.setHasCornerNode(false);
    tracker.setStrokeWidth(2);
    tracker.setLineType(1);
    const kx::Image dashed = trackerDrawn(tracker);
    // Dashes cover 100..105 and 109..114 with a gap over 105..109, so 102 and 111 are inked and
    // 106 stays clear.
    EXPECT_TRUE(isDark(pixel(dashed, 102, 50)));
    EXPECT_TRUE(isWhite(pixel(dashed, 106, 50)));
    EXPECT_TRUE(isDark(pixel(dashed, 111, 50)));
    tracker.setLineType(0);
    // Line type 0 draws the same spot solid.
    EXPECT_TRUE(isDark(pixel(trackerDrawn(tracker), 106, 50)));
}

TEST(TrackerTest, DrawsOneNodeInAGivenSquare) {
    struct Case {
        KXTrackerNode node;
        const char* expected;  // "white", "green" or "none"
    };
    // Each node is drawn into (10, 10, 40, 40), whose centre is (30, 30). (12, 12) lies inside
    // that square but outside its inscribed circle, so keeping blue there shows the node is round;
    // (30, 10) lies on the circle's rim.
    for (const Case& c : {Case{0, "white"}, Case{5, "white"}, Case{8, "green"}, Case{9, "none"}}) {
        KXTracker tracker;
        kx::BitmapContext context(60, 60);
        context.setFillColor(kx::Color::srgb(0, 0, 1, 1));
        context.fillRect(kx::Rect(0, 0, 60, 60));
        tracker.drawInContext(context, c.node, kx::Rect(10, 10, 40, 40));
        const kx::Image image = context.makeImage();
        const kxtest::Rgba centre = pixel(image, 30, 30);
        const kxtest::Rgba rim = pixel(image, 30, 10);
        const kxtest::Rgba outside = pixel(image, 12, 12);  // square corner, off the circle
        EXPECT_EQ(outside.b, 255) << c.node;
        if (std::string(c.expected) == "white") {
            EXPECT_TRUE(isWhite(centre)) << c.node;
            EXPECT_TRUE(isInk(rim)) << c.node;
        } else if (std::string(c.expected) == "green") {
            EXPECT_TRUE(isGreen(centre)) << c.node;
        } else {
            // Node 9 draws nothing and leaves the blue.
            EXPECT_EQ(centre.b, 255) << c.node;
        }
    }
    // On the frame, one node at its own square.
    KXTracker tracker;
    tracker.setFrame(kFrame);
    tracker.setNodeRadius(12);
    kx::BitmapContext context(300, 200);
    // Without a square the node is drawn at its own square on the frame. This context is not
    // filled, so untouched pixels keep alpha 0.
    tracker.drawInContext(context, KXTrackerNodeRotate);
    const kx::Image image = context.makeImage();
    EXPECT_TRUE(isGreen(pixel(image, 140, 114)));
    EXPECT_EQ(pixel(image, 100, 90).a, 0) << "nothing else trackerDrawn";
}

// The frame is stroked in yellow at the context's own line width; a width of 6 reaches 3 inside
// the edge, so (140, 52) is covered. The interior stays unpainted and the context's stroke colour
// comes back unchanged.
TEST(TrackerTest, LockLineIsYellowAtTheContextsLineWidth) {
    KXTracker tracker;
    tracker.setFrame(kFrame);
    kx::BitmapContext context(300, 200);
    context.setLineWidth(6);
    context.setStrokeColor(kx::Color::srgb(0, 0, 1, 1));
    tracker.drawLockLineInContext(context);
    const kx::Image image = context.makeImage();
    const kxtest::Rgba edge = pixel(image, 140, 52);  // 2 inside the bottom edge, within the 6 width
    EXPECT_GT(edge.r, 240);
    EXPECT_GT(edge.g, 240);
    EXPECT_LT(edge.b, 20);
    EXPECT_EQ(pixel(image, 140, 70).a, 0);
    EXPECT_EQ(context.strokeColor(), kx::Color::srgb(0, 0, 1, 1)) << "the context's state is kept";
}

}  // namespace
