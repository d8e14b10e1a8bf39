/*
 * Tests the geometry helpers: angle conversion, transforms about a centre, fitting and filling
 * sizes, rounding, line and segment intersection, projecting a point to a rectangle's edge, and
 * cubic curves. Many cases pin down results on degenerate input such as zero sides, infinities,
 * NaN, and parallel or coincident lines. On such input the results are finite wherever these tests
 * check, and NaN passes through only in the rounding case. Expected numbers are worked out in
 * comments beside the cases.
 */
#include "images/geometry_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kx::AffineTransform;
using kx::Point;
using kx::Rect;
using kx::Size;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each coordinate is compared on its own; the default tolerance is 1e-9.
void expectPointNear(Point actual, Point expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}
}  // namespace

TEST(Angles, ConvertBothWays) {
    // Exact equality: 180 degrees must convert to kPi with no rounding error.
    EXPECT_EQ(degreesToRadians(180), kPi);
    EXPECT_EQ(radiansToDegrees(kPi), 180);
    EXPECT_DOUBLE_EQ(degreesToRadians(90), kPi / 2);
}

TEST(TransformAboutCenter, IdentityAndCentreAreFixed) {
    // An angle of 0 with scales of 1 leaves any point where it is, and the centre stays fixed
    // under any angle and scale.
    EXPECT_EQ(transformPointAboutCenter(Point(3, 4), Point(10, 10), 0, 1, 1), Point(3, 4));
    for (double angle : {0.3, 1.0, -2.5})
        expectPointNear(transformPointAboutCenter(Point(10, 10), Point(10, 10), angle, 2, 0.5), Point(10, 10));
}

TEST(TransformAboutCenter, RotatesCounterClockwiseThenScalesAlongPageAxes) {
    // (12, 10) is 2 right of the centre; a quarter turn puts it 2 above; then y is scaled by 3.
    expectPointNear(transformPointAboutCenter(Point(12, 10), Point(10, 10), kPi / 2, 1, 3), Point(10, 16));
    // Scaling x after the rotation does not touch the now-vertical offset.
    expectPointNear(transformPointAboutCenter(Point(12, 10), Point(10, 10), kPi / 2, 5, 1), Point(10, 12));
}

TEST(TransformAboutCenter, BaseTransformAppliesLast) {
    // Turning (2, 1) by kPi about (1, 1) gives (0, 1); only then does the translation of 100 in x
    // apply, giving (100, 1).
    const AffineTransform t = makeTransformAboutCenter(Point(1, 1), kPi, 1, 1, AffineTransform::makeTranslation(100, 0));
    expectPointNear(t.apply(Point(2, 1)), Point(100, 1));
}

TEST(TransformAboutCenter, RectangleGivesBoundingBox) {
    // The 2 by 2 square centred on (5, 5), turned an eighth of a turn, is bounded by a square as
    // wide as its diagonal, 2√2, with the same centre.
    const Rect r = transformRectAboutCenter(Point(5, 5), kPi / 4, 1, 1, Rect(4, 4, 2, 2));
    EXPECT_NEAR(r.width(), 2 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.midX(), 5, 1e-9);
    EXPECT_NEAR(r.midY(), 5, 1e-9);
}

// One case: the input size and bound, with the expected fit and fill; PrintTo names the case when
// it fails.
struct SizeCase {
    Size size, bound, fit, fill;
    friend void PrintTo(const SizeCase& c, std::ostream* os) {
        *os << c.size.width << "x" << c.size.height << " in " << c.bound.width << "x" << c.bound.height;
    }
};

class AspectSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(AspectSizes, FitAndFill) {
    const SizeCase c = GetParam();
    EXPECT_EQ(aspectFitSize(c.size, c.bound), c.fit);
    EXPECT_EQ(aspectFillSize(c.size, c.bound), c.fill);
}

// For example, 200 x 100 in 50 x 50: fit takes the smaller scale, min(0.25, 0.5), giving 50 x 25,
// and fill takes the larger, 0.5, giving 100 x 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, AspectSizes,
    ::testing::Values(SizeCase{{200, 100}, {50, 50}, {50, 25}, {100, 50}},
                      SizeCase{{100, 200}, {50, 50}, {25, 50}, {50, 100}},
                      SizeCase{{10, 10}, {400, 400}, {400, 400}, {400, 400}},  // scales up; ties take height
                      SizeCase{{0, 0}, {400, 400}, {0, 0}, {0, 0}},
                      SizeCase{{10, 20}, {0, 0}, {0, 0}, {0, 0}},
                      // Degenerate: one zero side gives finite sizes, never NaN.
                      SizeCase{{0, 10}, {50, 50}, {0, 50}, {50, 0}},
                      SizeCase{{10, 0}, {50, 0}, {0, 0}, {0, 0}},
                      SizeCase{{10, 0}, {0, 50}, {0, 0}, {0, 50}}));

// Every one of the 1296 combinations of the six values, non-finite ones included, must give finite
// sizes; the first failure stops the test and prints its four inputs.
TEST(AspectSizes, NeverNaN) {
    const double values[] = {0, 1, 7, 1e308, kInf, kNaN};
    for (double w : values)
        for (double h : values)
            for (double bw : values)
                for (double bh : values) {
                    const Size fit = aspectFitSize(Size(w, h), Size(bw, bh));
                    const Size fill = aspectFillSize(Size(w, h), Size(bw, bh));
                    ASSERT_TRUE(std::isfinite(fit.width) && std::isfinite(fit.height)) << w << " " << h << " " << bw << " " << bh;
                    ASSERT_TRUE(std::isfinite(fill.width) && std::isfinite(fill.height)) << w << " " << h << " " << bw << " " << bh;
                }
}

TEST(CompareSizeToSize, WiderOrTallerIsOne) {
    // Equal widths with a smaller height give -1; either side larger than the other size's gives
    // 1.
    EXPECT_EQ(compareSizeToSize(Size(400, 300), Size(400, 400)), -1);
    EXPECT_EQ(compareSizeToSize(Size(401, 10), Size(400, 400)), 1);
    EXPECT_EQ(compareSizeToSize(Size(10, 401), Size(400, 400)), 1);
}

TEST(AspectFitRect, CentresInBoundAndHandlesZeroSides) {
    // 200 x 100 fitted in 100 x 100 gives 100 x 50, centred: y = 20 + (100 − 50) / 2 = 45. The
    // source rectangle's origin plays no part.
    EXPECT_EQ(aspectFitRect(Rect(7, 7, 200, 100), Rect(10, 20, 100, 100)), Rect(10, 45, 100, 50));
    // A zero size becomes a point at the bound's centre.
    EXPECT_EQ(aspectFitRect(Rect(0, 0, 0, 0), Rect(0, 0, 100, 50)), Rect(50, 25, 0, 0));
    const Rect thin = aspectFitRect(Rect(0, 0, 0, 10), Rect(0, 0, 100, 50));
    EXPECT_EQ(thin, Rect(50, 0, 0, 50));
}

TEST(RoundRectComponents, HalvesGoToEvenAndSinglePrecisionIsUsed) {
    // Halves go to the even neighbour: 2.5 → 2, 3.5 → 4, −2.5 → −2; 0.4999 goes to 0.
    EXPECT_EQ(roundRectComponents(Rect(2.5, 3.5, -2.5, 0.4999)), Rect(2, 4, -2, 0));
    // 0.49999999 is 0.5 in single precision, which rounds to even 0; 1.49999999 becomes 1.5 -> 2.
    EXPECT_EQ(roundRectComponents(Rect(0.49999999, 1.49999999, 0, 0)), Rect(0, 2, 0, 0));
    // Beyond single precision's range: still a defined whole number.
    EXPECT_EQ(roundRectComponents(Rect(1e300, -1e300, 0, 0)).origin.x, 1e300);
    // NaN is passed through unchanged.
    EXPECT_TRUE(std::isnan(roundRectComponents(Rect(kNaN, 0, 0, 0)).origin.x));
}

TEST(RectForPointsWithMargin, SpansPointsPlusOne) {
    // Taking (10, 20) and (4, 8) as the two points: the origin is each smaller coordinate less 1,
    // (3, 7), and each side is the span plus 2, 6 + 2 = 8 and 12 + 2 = 14.
    EXPECT_EQ(rectForPointsWithMargin(10, 20, 4, 8), Rect(3, 7, 8, 14));
}

TEST(LineIntersectionPoint, WholeNumbers) {
    EXPECT_EQ(lineIntersectionPoint(Point(0, 0), Point(2, 2), Point(0, 2), Point(2, 0)), Point(1, 1));
    // (0,0)-(3,1) meets x = 2 at y = 2/3: truncated to 0.
    const Point p = lineIntersectionPoint(Point(0, 0), Point(3, 1), Point(2, -5), Point(2, 5));
    EXPECT_EQ(p, Point(2, 0));
    // The result is always truncated to a whole number.
    EXPECT_EQ(std::trunc(p.x), p.x);
}

TEST(LineIntersectionPoint, DegenerateInputsAreDefined) {
    // Parallel: infinite quotients saturate; coincident lines: 0/0 gives 0.
    const Point parallel = lineIntersectionPoint(Point(0, 0), Point(1, 0), Point(0, 1), Point(1, 1));
    EXPECT_TRUE(std::isfinite(parallel.x) && std::isfinite(parallel.y));
    // Coincident lines give the origin.
    EXPECT_EQ(lineIntersectionPoint(Point(0, 0), Point(1, 1), Point(2, 2), Point(3, 3)), Point(0, 0));
    // Huge and non-finite coordinates.
    const Point huge = lineIntersectionPoint(Point(1e300, 0), Point(0, 1e300), Point(kInf, 1), Point(kNaN, 2));
    EXPECT_TRUE(std::isfinite(huge.x) && std::isfinite(huge.y));
    // Even from huge or non-finite inputs, the coordinates are bounded by 2^31 in magnitude.
    EXPECT_LE(std::fabs(huge.x), 2147483648.0);
}

TEST(SegmentsIntersect, Cases) {
    EXPECT_TRUE(segmentsIntersect(Point(0, 0), Point(2, 2), Point(0, 2), Point(2, 0)));
    // The lines would meet at (3, 3), outside both segments.
    EXPECT_FALSE(segmentsIntersect(Point(0, 0), Point(1, 1), Point(3, 0), Point(3, 5)));
    // Collinear segments always answer yes, even when disjoint.
    EXPECT_TRUE(segmentsIntersect(Point(0, 0), Point(1, 0), Point(5, 0), Point(6, 0)));
    // Crossing lines whose crossing lies outside the first segment.
    EXPECT_FALSE(segmentsIntersect(Point(0, 0), Point(1, 1), Point(0, 10), Point(10, 0)));
    // Non-finite coordinates give a defined answer: a segment with an end that is not a number meets none.
    EXPECT_FALSE(segmentsIntersect(Point(kNaN, 0), Point(kInf, 1), Point(-kInf, 2), Point(1e300, 3)));
    // A NaN end on the second segment also gives false.
    EXPECT_FALSE(segmentsIntersect(Point(0, 0), Point(2, 2), Point(kNaN, 2), Point(2, 0)));
}

// Worked example: (90, 30) is (40, 5) from the centre; scaling that by 51/40 takes x to 50 + 51 =
// 101, one past the right edge.
TEST(ProjectPointToRectEdge, MovesAlongRayBeyondEdge) {
    const Rect r(0, 0, 100, 50);  // centre (50, 25), half extents + 1 = (51, 26)
    // Closer to the right edge than to the top: goes to the vertical edge.
    expectPointNear(projectPointToRectEdge(Point(90, 30), r), Point(101, 25 + 5.0 * 51 / 40));
    // Closer to the top: goes to the horizontal edge.
    expectPointNear(projectPointToRectEdge(Point(60, 45), r), Point(50 + 10.0 * 26 / 20, 51));
    // Lower-left quadrant.
    expectPointNear(projectPointToRectEdge(Point(10, 20), r), Point(-1, 25 - 5.0 * 51 / 40));
}

TEST(ProjectPointToRectEdge, OutsideAndMaximumEdgesAreUnchanged) {
    const Rect r(0, 0, 100, 50);
    // Points beyond the rectangle, or exactly on its right or bottom edge, come back unchanged.
    EXPECT_EQ(projectPointToRectEdge(Point(150, 10), r), Point(150, 10));
    EXPECT_EQ(projectPointToRectEdge(Point(100, 10), r), Point(100, 10));
    EXPECT_EQ(projectPointToRectEdge(Point(10, 50), r), Point(10, 50));
}

TEST(ProjectPointToRectEdge, AxisPointsAndCentreAreDefined) {
    const Rect r(0, 0, 20, 100);  // tall: from the centre line the top is far away
    // A point on the vertical centre line moves straight to y = 101, one past the bottom edge, and
    // one on the horizontal centre line moves to x = 21. The centre itself takes the vertical
    // direction.
    expectPointNear(projectPointToRectEdge(Point(10, 60), r), Point(10, 101));
    expectPointNear(projectPointToRectEdge(Point(15, 50), r), Point(21, 50));
    expectPointNear(projectPointToRectEdge(Point(10, 50), r), Point(10, 101));
}

TEST(CubicCurves, EndPointsAndHandleRoundTrip) {
    EXPECT_EQ(cubicBezierValue(3, 9, 100, -50, 0), 3);
    EXPECT_EQ(cubicBezierValue(3, 9, 100, -50, 1), 9);
    EXPECT_NEAR(cubicBezierValue(0, 1, 0, 1, 0.5), 0.5, 1e-7);
    // At t = 0.68 with controls (0, 0, 1, 0), only the third term remains: 3 × 0.32 × 0.4624 =
    // 0.443904. The next two lines are (1 − t)³ + 3(1 − t)²t = 0.241664 and t³ = 0.314432.
    EXPECT_NEAR(curvePointAtHandleParam(0, 0, 1), 0.443904, 1e-6);
    EXPECT_NEAR(curvePointAtHandleParam(1, 0, 0), 0.241664, 1e-6);
    EXPECT_NEAR(curvePointAtHandleParam(0, 1, 0), 0.314432, 1e-6);
    for (double p : {-40.0, 0.0, 12.5, 300.0}) {
        // The handle found for each point, including points outside the range from start to end,
        // must give that point back to within 1e-9.
        const double h = curveHandleThroughPoint(10, 200, p);
        EXPECT_NEAR(curvePointAtHandleParam(10, 200, h), p, 1e-9);
    }
    // The one-handle curve is the cubic with controls (start, handle) at t = 0.68.
    EXPECT_NEAR(curvePointAtHandleParam(10, 200, 77), cubicBezierValue(10, 200, 10, 77, 0.68), 1e-5);
}

TEST(SplitCubicBezier, ControlPointsOfBothHalves) {
    // A straight cubic from 0 to 3 with controls at 1 and 2 splits at t = 0.5 into halves with
    // controls (0.5, 1) and (2, 2.5). The list holds just those four, without the ends or the
    // split point, as "{x, y}" strings.
    const QStringList parts = splitCubicBezier(Point(0, 0), Point(3, 0), Point(1, 0), Point(2, 0), 0.5);
    EXPECT_EQ(parts, QStringList({"{0.5, 0}", "{1, 0}", "{2, 0}", "{2.5, 0}"}));
    const QStringList quarter = splitCubicBezier(Point(0, 0), Point(4, 8), Point(0, 4), Point(4, 4), 0.25);
    ASSERT_EQ(quarter.size(), 4);
    // At t = 0.25 the first control is a quarter of the way from (0, 0) to (0, 4), and the last a
    // quarter of the way from (4, 4) to (4, 8).
    EXPECT_EQ(kx::pointFromString(quarter[0]), Point(0, 1));
    EXPECT_EQ(kx::pointFromString(quarter[3]), Point(4, 5));
}
