/*
 * Tests layer geometry under the anchor-point model: a layer's bounds, anchor point, position and
 * affine transform decide its frame in the parent and where the renderer paints it. makeLayer
 * builds a layer from those four values, and pointNear compares points within a tolerance and
 * prints both when they differ. The TurnedBar suite checks hand-worked frames for a 60 x 20 bar
 * and probes the rendered pixels at the frame's corners and just past its edges. The conversion
 * tests map points and rects between layers in one tree, through their nearest common ancestor,
 * and between separate trees.
 */
#include "platform/layers/layer.h"
#include "platform/layers/layer_renderer.h"
#include "layer_test_support.h"

#include "support/pixel_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kx;
using namespace layertest;
using namespace kxtest::colors;

namespace {

constexpr double kPi = std::numbers::pi;

// Returns a layer with no parent; the transform defaults to the identity, so untransformed layers
// need only bounds, anchor and position.
std::shared_ptr<Layer> makeLayer(const Rect& bounds, const Point& anchor, const Point& position,
                                 const AffineTransform& transform = AffineTransform()) {
    auto layer = std::make_shared<Layer>();
    layer->setBounds(bounds);
    layer->setAnchorPoint(anchor);
    layer->setPosition(position);
    layer->setAffineTransform(transform);
    return layer;
}

::testing::AssertionResult pointNear(const Point& actual, const Point& expected, double tolerance = 1e-9) {
    // Both coordinates must lie within the tolerance; exact cases use the 1e-9 default, and round
    // trips through far-off points use 1e-7.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not near (" << expected.x
                                         << ", " << expected.y << ")";
}

}  // namespace

TEST(LayerGeometry, DefaultsPutTheAnchorAtTheCentre) {
    Layer layer;
    EXPECT_EQ(layer.anchorPoint(), Point(0.5, 0.5));
    EXPECT_TRUE(layer.affineTransform().isIdentity());
    EXPECT_EQ(layer.opacity(), 1.0);
    EXPECT_EQ(layer.shadowOpacity(), 0.0);
    EXPECT_EQ(layer.shadowRadius(), 3.0);
    EXPECT_EQ(layer.shadowOffset(), Size(0, -3));
    EXPECT_EQ(layer.shadowColor(), Color::srgb(0, 0, 0, 1));
    layer.setBounds(Rect(0, 0, 40, 20));
    layer.setPosition(Point(100, 50));
    // The anchor (0.5, 0.5) puts the centre at the position: 100 - 40/2 = 80 and 50 - 20/2 = 40.
    EXPECT_EQ(layer.frame(), Rect(80, 40, 40, 20));
}

TEST(LayerGeometry, SetFramePlacesTheAnchorAndKeepsTheBoundsOrigin) {
    auto layer = makeLayer(Rect(5, 7, 1, 1), Point(0.25, 1), Point());
    // The bounds origin (5, 7) stays and only the size changes; the position becomes the frame
    // origin plus anchor times size: 10 + 0.25 x 80 = 30, 20 + 1 x 40 = 60.
    layer->setFrame(Rect(10, 20, 80, 40));
    EXPECT_EQ(layer->bounds(), Rect(5, 7, 80, 40));
    EXPECT_EQ(layer->position(), Point(30, 60));
    EXPECT_EQ(layer->frame(), Rect(10, 20, 80, 40));
}

// A 60 x 20 bar turned about different anchor points: the frame and the painted pixels must both land where the
// anchor-point model puts them. Expected frames are worked out by hand from the corners of the bar.
struct TurnedBarCase {
    const char* name;
    Point anchor;
    Point position;
    AffineTransform transform;
    // The axis-aligned box around the transformed bar, in the root's coordinates.
    Rect expectedFrame;
};

// gtest uses this to name a failing parameter, showing the case name instead of raw bytes.
void PrintTo(const TurnedBarCase& c, std::ostream* os) {
    *os << c.name;
}

class TurnedBar : public ::testing::TestWithParam<TurnedBarCase> {};

TEST_P(TurnedBar, LandsWhereTheAnchorModelPutsIt) {
    const TurnedBarCase& c = GetParam();
    auto root = makeLayer(Rect(0, 0, 200, 200), Point(0, 0), Point());
    auto bar = makeLayer(Rect(0, 0, 60, 20), c.anchor, c.position, c.transform);
    bar->setBackgroundColor(Color::srgb(1, 0, 0));
    root->addSublayer(bar);

    EXPECT_TRUE(rectNear(bar->frame(), c.expectedFrame, 1e-9));

    const QImage image = renderLayerTree(*root).qimage();
    ASSERT_EQ(image.size(), QSize(200, 200));
    const Rect f = c.expectedFrame;
    // x1 and y1 are the last pixel rows and columns inside the frame, since the pixel at maxX or
    // maxY already lies outside; for Rect(80, 100, 20, 60) that is columns 80 to 99 and rows 100
    // to 159.
    const int x0 = int(f.minX()), x1 = int(f.maxX()) - 1, y0 = int(f.minY()), y1 = int(f.maxY()) - 1;
    // Every corner pixel of the expected frame is painted, and the pixels just past each edge are not.
    EXPECT_EQ(kxtest::pixelAtYUp(image, x0, y0), kRed);
    EXPECT_EQ(kxtest::pixelAtYUp(image, x1, y0), kRed);
    EXPECT_EQ(kxtest::pixelAtYUp(image, x0, y1), kRed);
    EXPECT_EQ(kxtest::pixelAtYUp(image, x1, y1), kRed);
    const int midX = int(f.midX()), midY = int(f.midY());
    EXPECT_EQ(kxtest::pixelAtYUp(image, x0 - 1, midY), kClear);
    EXPECT_EQ(kxtest::pixelAtYUp(image, x1 + 1, midY), kClear);
    EXPECT_EQ(kxtest::pixelAtYUp(image, midX, y0 - 1), kClear);
    EXPECT_EQ(kxtest::pixelAtYUp(image, midX, y1 + 1), kClear);
}

// Worked case: anchor (0, 0) sits at (100, 100); a counter-clockwise quarter turn sends the corner
// (60, 0) to (0, 60) and (0, 20) to (-20, 0), so the frame spans x 80 to 100 and y 100 to 160.
INSTANTIATE_TEST_SUITE_P(
    AnchorsAndTurns, TurnedBar,
    ::testing::Values(
        TurnedBarCase{"BottomLeftAnchorQuarterTurn", Point(0, 0), Point(100, 100),
                      AffineTransform::makeRotation(kPi / 2), Rect(80, 100, 20, 60)},
        TurnedBarCase{"RightMiddleAnchorQuarterTurn", Point(1, 0.5), Point(100, 100),
                      AffineTransform::makeRotation(kPi / 2), Rect(90, 40, 20, 60)},
        TurnedBarCase{"TopLeftAnchorClockwiseQuarterTurn", Point(0, 1), Point(50, 150),
                      AffineTransform::makeRotation(-kPi / 2), Rect(30, 90, 20, 60)},
        TurnedBarCase{"QuarterAlongBottomHalfTurn", Point(0.25, 0), Point(100, 60),
                      AffineTransform::makeRotation(kPi), Rect(55, 40, 60, 20)},
        TurnedBarCase{"LeftMiddleAnchorMirrored", Point(0, 0.5), Point(100, 100),
                      AffineTransform::makeScale(-1, 1), Rect(40, 90, 60, 20)},
        TurnedBarCase{"BottomMiddleAnchorMirroredVertically", Point(0.5, 0), Point(100, 100),
                      AffineTransform::makeScale(1, -1), Rect(70, 80, 60, 20)},
        TurnedBarCase{"TranslatingTransformAddsToThePosition", Point(0, 0), Point(20, 30),
                      AffineTransform::makeTranslation(10, 5), Rect(30, 35, 60, 20)}),
    [](const ::testing::TestParamInfo<TurnedBarCase>& info) { return std::string(info.param.name); });

TEST(LayerGeometry, EighthTurnAboutTheCornerPaintsTheTurnedBarOnly) {
    auto root = makeLayer(Rect(0, 0, 200, 200), Point(0, 0), Point());
    auto bar = makeLayer(Rect(0, 0, 60, 20), Point(0, 0), Point(100, 50), AffineTransform::makeRotation(kPi / 4));
    bar->setBackgroundColor(Color::srgb(1, 0, 0));
    root->addSublayer(bar);
    const double h = std::sqrt(0.5);
    // Turned 45 degrees about (100, 50), the corners land at offsets 0, (60h, 60h), (-20h, 20h)
    // and (40h, 80h), with h = sqrt(0.5), giving a box 80h wide and 80h tall.
    EXPECT_TRUE(rectNear(bar->frame(), Rect(100 - 20 * h, 50, 80 * h, 80 * h), 1e-9));

    const QImage image = renderLayerTree(*root).qimage();
    // Inside: 30 along the bar, 10 across it.
    EXPECT_EQ(kxtest::pixelAtYUp(image, int(100 + 20 * h), int(50 + 40 * h)), kRed);
    // Inside the frame's box but outside the turned bar (the box's lower right corner).
    EXPECT_EQ(kxtest::pixelAtYUp(image, 138, 53), kClear);
    // Near the box's top left corner, about 14 points left of the corner (0, 20) of the turned bar
    // and outside the bar.
    EXPECT_EQ(kxtest::pixelAtYUp(image, 88, 100), kClear);
}

TEST(LayerGeometry, BoundsOriginShiftsWhereSublayersAppear) {
    auto root = makeLayer(Rect(0, 0, 200, 200), Point(0, 0), Point());
    auto parent = makeLayer(Rect(10, 10, 60, 20), Point(0, 0), Point(100, 100));
    auto child = makeLayer(Rect(0, 0, 4, 4), Point(0, 0), Point(10, 10));
    child->setBackgroundColor(Color::srgb(1, 0, 0));
    parent->addSublayer(child);
    root->addSublayer(parent);
    // A child at (10, 10) in the parent sits on the parent's bounds origin, which is drawn at the
    // parent's position (100, 100).
    EXPECT_EQ(child->convertPointToLayer(Point(0, 0), root.get()), Point(100, 100));
    const QImage image = renderLayerTree(*root).qimage();
    EXPECT_EQ(kxtest::pixelAtYUp(image, 101, 101), kRed);
    EXPECT_EQ(kxtest::pixelAtYUp(image, 111, 111), kClear);
}

TEST(LayerConversion, MapsThroughPositionAnchorAndTransform) {
    auto root = makeLayer(Rect(0, 0, 300, 300), Point(0, 0), Point());
    auto layer = makeLayer(Rect(0, 0, 60, 20), Point(1, 0.5), Point(100, 100), AffineTransform::makeRotation(kPi / 2));
    root->addSublayer(layer);
    // The anchor point lands on the position; the bar's left end points down after a quarter turn.
    EXPECT_TRUE(pointNear(layer->convertPointToLayer(Point(60, 10), root.get()), Point(100, 100)));
    EXPECT_TRUE(pointNear(layer->convertPointToLayer(Point(0, 10), root.get()), Point(100, 40)));
    EXPECT_TRUE(pointNear(layer->convertPointToLayer(Point(60, 20), root.get()), Point(90, 100)));
    EXPECT_TRUE(pointNear(root->convertPointToLayer(Point(100, 40), layer.get()), Point(0, 10)));
    // A null layer stands for the root.
    EXPECT_TRUE(pointNear(layer->convertPointToLayer(Point(0, 10), nullptr), Point(100, 40)));
    EXPECT_TRUE(pointNear(layer->convertPointFromLayer(Point(100, 40), nullptr), Point(0, 10)));
    // The corners of the converted rect land at (110, 40) and (90, 70), and the result is their
    // axis-aligned box.
    EXPECT_TRUE(rectNear(layer->convertRectToLayer(Rect(0, 0, 30, 20), root.get()), Rect(90, 40, 20, 30)));
}

TEST(LayerConversion, RoundTripsUnderRotationsAndFlips) {
    auto root = makeLayer(Rect(0, 0, 500, 400), Point(0, 0), Point());
    auto a = makeLayer(Rect(5, -3, 80, 60), Point(0.2, 0.7), Point(50, 40), AffineTransform::makeRotation(0.52));
    auto b = makeLayer(Rect(0, 0, 40, 30), Point(0.5, 0.5), Point(30, 20),
                       AffineTransform::concat(AffineTransform::makeScale(-1, 1), AffineTransform::makeRotation(1.1)));
    auto c = makeLayer(Rect(-10, 4, 25, 35), Point(1, 0), Point(7, 9),
                       AffineTransform::concat(AffineTransform::makeScale(1, -1), AffineTransform::makeRotation(-1.3)));
    auto d = makeLayer(Rect(0, 0, 100, 50), Point(0, 1), Point(300, 200),
                       AffineTransform::concat(AffineTransform::makeScale(-2, 2), AffineTransform::makeRotation(2.1)));
    auto e = makeLayer(Rect(3, 3, 10, 10), Point(0.3, 0.9), Point(-20, 15), AffineTransform::makeScale(0.5, -1.5));
    root->addSublayer(a);
    a->addSublayer(b);
    b->addSublayer(c);
    root->addSublayer(d);
    d->addSublayer(e);

    const std::vector<Layer*> layers{root.get(), a.get(), b.get(), c.get(), d.get(), e.get()};
    const std::vector<Point> points{Point(0, 0), Point(12.5, -7.25), Point(-300, 140), Point(1e4, 3e3)};
    // Every ordered pair of layers across both branches, including a layer with itself, must
    // round-trip each point, and convertPointFromLayer must agree with convertPointToLayer in the
    // other direction.
    for (Layer* from : layers) {
        for (Layer* to : layers) {
            for (const Point& p : points) {
                const Point there = from->convertPointToLayer(p, to);
                EXPECT_TRUE(pointNear(to->convertPointToLayer(there, from), p, 1e-7));
                EXPECT_TRUE(pointNear(to->convertPointFromLayer(p, from), there, 1e-7));
                EXPECT_TRUE(pointNear(from->convertPointFromLayer(there, to), p, 1e-7));
            }
        }
    }
    // A flip keeps distances and reverses the turning sense: three points keep their order reversed.
    const Point p0 = c->convertPointToLayer(Point(0, 0), root.get());
    const Point p1 = c->convertPointToLayer(Point(1, 0), root.get());
    const Point p2 = c->convertPointToLayer(Point(0, 1), root.get());
    // The transforms in c's chain scale by plus or minus 1 only, so a unit step stays one unit
    // long in the root.
    EXPECT_NEAR(std::hypot(p1.x - p0.x, p1.y - p0.y), 1.0, 1e-9);
    const double cross = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    // A cross product of +1 means orientation is kept and -1 means it is reversed; b's chain has
    // one flip and c's has two.
    EXPECT_NEAR(cross, 1.0, 1e-9);  // two flips (b and c) cancel
    const Point q1 = b->convertPointToLayer(Point(1, 0), root.get());
    const Point q2 = b->convertPointToLayer(Point(0, 1), root.get());
    const Point q0 = b->convertPointToLayer(Point(0, 0), root.get());
    EXPECT_NEAR((q1.x - q0.x) * (q2.y - q0.y) - (q1.y - q0.y) * (q2.x - q0.x), -1.0, 1e-9);
}

// a's point (1, 2) is (6, 7) in the squashed layer; b is turned half a turn about (20, 5), so that
// point becomes (20 - 6, 5 - 7) = (14, -2) in b without passing through the root.
TEST(LayerConversion, GoesThroughTheNearestCommonAncestorOnly) {
    // An ancestor squashed to nothing cannot be inverted; siblings below it still convert between themselves.
    auto root = makeLayer(Rect(0, 0, 100, 100), Point(0, 0), Point());
    auto squashed = makeLayer(Rect(0, 0, 50, 50), Point(0, 0), Point(10, 10), AffineTransform::makeScale(0, 0));
    auto a = makeLayer(Rect(0, 0, 10, 10), Point(0, 0), Point(5, 5));
    auto b = makeLayer(Rect(0, 0, 10, 10), Point(0, 0), Point(20, 5), AffineTransform::makeRotation(kPi));
    root->addSublayer(squashed);
    squashed->addSublayer(a);
    squashed->addSublayer(b);
    EXPECT_TRUE(pointNear(a->convertPointToLayer(Point(1, 2), b.get()), Point(14, -2)));
}

TEST(LayerConversion, SeparateTreesShareTheirRootsSpaces) {
    auto rootA = makeLayer(Rect(0, 0, 100, 100), Point(0, 0), Point(500, 500));
    auto rootB = makeLayer(Rect(0, 0, 100, 100), Point(0, 0), Point(-70, 3));
    auto a = makeLayer(Rect(0, 0, 10, 10), Point(0, 0), Point(5, 6));
    auto b = makeLayer(Rect(0, 0, 10, 10), Point(0, 0), Point(20, 30));
    rootA->addSublayer(a);
    rootB->addSublayer(b);
    // The two roots' positions do not enter the result: a's origin is (5, 6) in rootA's space, and
    // (5 - 20, 6 - 30) = (-15, -24) in b.
    EXPECT_TRUE(pointNear(a->convertPointToLayer(Point(0, 0), b.get()), Point(-15, -24)));
}

TEST(LayerGeometry, ContainsPointUsesTheLayersOwnBounds) {
    auto layer = makeLayer(Rect(-5, -5, 10, 10), Point(0, 0), Point(100, 100));
    // Points are taken in the layer's own bounds coordinates: the minimum edge counts as inside,
    // the maximum edge at x 5 does not, and the position (100, 100) plays no part.
    EXPECT_TRUE(layer->containsPoint(Point(-5, -5)));
    EXPECT_TRUE(layer->containsPoint(Point(4.9, 0)));
    EXPECT_FALSE(layer->containsPoint(Point(5, 0)));
    EXPECT_FALSE(layer->containsPoint(Point(100, 100)));
}
