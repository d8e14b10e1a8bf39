/*
 * Tests the editing handles of parametric palette shapes. Shapes are built by type number and
 * frame on a fresh page; the tests first probe where handles can be hit, then call the drag
 * methods directly and read back the shape-info parameters and the frame. Handle positions are
 * checked with two queries: `elementAt` (the info query) and `hitTestEditableAtPoint`, each with
 * its own square size. The drag tests pin clamping, refused degenerate or NaN steps, frame growth
 * and shrinkage, and undo.
 */
#include "images/geometry_utilities.h"
#include "platform/foundation/undo_manager.h"
#include "shape_page_support.h"

#include <cmath>
#include <limits>

namespace {

using kx::Point;
using kx::Rect;
using kx::Value;
using kx::ValueDictionary;
using kxtest::elementAt;
using kxtest::expectRect;
using kxtest::num;
using kxtest::paletteShape;
using kxtest::shapePage;

// Returns the first point of path element `i`, for handles whose centre comes from the path
// geometry rather than a literal.
Point handleOnPath(const KXSpecialShape& s, int i) {
    return s.path().elementAtIndex(i).points[0];
}

// The pointer at `degrees` from the +y axis toward +x, `distance` from the frame's centre.
Point pointerAt(const KXSpecialShape& s, double degrees, double distance = 40) {
    // Angle 0 gives (c.x, c.y + 40) and 90 gives (c.x + 40, c.y), because sin drives x and cos
    // drives y.
    const Point c = s.frameRect().center();
    const double a = degreesToRadians(degrees);
    return {c.x + distance * std::sin(a), c.y + distance * std::cos(a)};
}

// gtest builds a new fixture for each test, so every test starts from its own page and undo
// manager.
class SpecialHandlesTest : public ::testing::Test {
protected:
    std::shared_ptr<KXCanvas> page = shapePage();
};

TEST_F(SpecialHandlesTest, ShapesWithoutParametersHaveNoHandles) {
    // Samples points every 2.5 units, both outside and inside each frame; neither query may find
    // anything at any of them.
    for (std::uint32_t type : {1u, 2u, 3u, 7u, 9u, 12u}) {
        auto shape = paletteShape(*page, type, {10, 10, 100, 80});
        for (double x = -5; x <= 105; x += 2.5)
            for (double y = -5; y <= 85; y += 2.5) {
                EXPECT_FALSE(shape->hitTestEditableAtPoint({x, y})) << type;
                EXPECT_FALSE(shape->handlerInfoAtPoint({x, y})) << type;
            }
    }
}

// `infoSide` is the side of the square the info query accepts around `centre`, and `hitSide` the
// side for the hit test.
struct HandleCase {
    std::uint32_t type;
    int handle;
    Point centre;
    double infoSide;
    double hitSide;  // 0: the hit test ignores the handle
};

TEST_F(SpecialHandlesTest, HandlesStandWhereTheirParametersPutThemWithTheirSquares) {
    auto rounded = paletteShape(*page, 4, {0, 0, 100, 60});
    auto single = paletteShape(*page, 5, {0, 0, 100, 60});
    auto twin = paletteShape(*page, 6, {0, 0, 100, 60});
    auto speech = paletteShape(*page, 8, {0, 0, 200, 100});
    auto polygon = paletteShape(*page, 10, {0, 0, 100, 100});
    auto star = paletteShape(*page, 11, {0, 0, 100, 100});
    // Body rect and tail values put into the helper directly; the assertion fixes its square at 6
    // so the speech handle-1 case below can use side 6.
    const Rect tailBase = KXSpecialShape::bubbleArrowRect({0, 25, 200, 75}, 10, {0, 0}, 30);
    ASSERT_EQ(tailBase.size, kx::Size(6, 6));
    const HandleCase cases[] = {
        {4, 0, {7.5, 60}, 10, 10},
        {5, 0, handleOnPath(*single, 0), 6, 6},
        {5, 1, {0, 30}, 6, 0},
        {5, 2, {100, 30}, 6, 0},
        {6, 0, {65, 0.67 * 30}, 6, 6},
        {6, 1, {0, 30}, 6, 0},
        {6, 2, {100, 30}, 6, 0},
        {8, 0, {30, 100}, 10, 6},
        {8, 1, tailBase.center(), 6, 6},
        {8, 2, {0, 0}, 10, 6},
        {10, 1, {50, 25}, 6, 6},
        {11, 1, handleOnPath(*star, 1), 6, 6},
        {11, 2, {50 + 25 * std::sin(degreesToRadians(150)), 50 + 25 * std::cos(degreesToRadians(150))}, 6, 6},
    };
    // Maps each case's type to its shape so one loop can check all cases.
    const std::map<std::uint32_t, KXSpecialShape*> shapes{{4, rounded.get()}, {5, single.get()}, {6, twin.get()},
                                                           {8, speech.get()}, {10, polygon.get()}, {11, star.get()}};
    for (const HandleCase& c : cases) {
        const KXSpecialShape& s = *shapes.at(c.type);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " handle " << c.handle);
        EXPECT_EQ(elementAt(s, c.centre), c.handle);
        // Half the square's side; each probe sits 0.01 inside or outside an edge.
        const double in = c.infoSide / 2;
        // A point just inside the left and bottom edges must still find the handle.
        EXPECT_EQ(elementAt(s, {c.centre.x - in + 0.01, c.centre.y + in - 0.01}), c.handle);
        EXPECT_NE(elementAt(s, {c.centre.x - in - 0.01, c.centre.y}), std::optional<int>(c.handle));
        EXPECT_NE(elementAt(s, {c.centre.x, c.centre.y + in + 0.01}), std::optional<int>(c.handle));
        // Where the centre is exact (no rotation or single-precision parameter): the lower edges are inside the square, the upper edges outside.
        if (c.type == 4 || c.type == 5 || c.type == 8) {
            EXPECT_EQ(elementAt(s, {c.centre.x - in, c.centre.y - in}), c.handle);
            EXPECT_NE(elementAt(s, {c.centre.x + in, c.centre.y}), std::optional<int>(c.handle));
            EXPECT_NE(elementAt(s, {c.centre.x, c.centre.y + in}), std::optional<int>(c.handle));
        }
        // A zero `hitSide` means the hit test must not report the handle even at its exact centre.
        EXPECT_EQ(s.hitTestEditableAtPoint(c.centre), c.hitSide > 0);
        // With speech handle 0 (hit 6, info 10), x + 4 lies beyond the hit half-side 3 but within
        // the info half-side 5, so only the info query hits.
        if (c.hitSide > 0 && c.hitSide < c.infoSide)
            EXPECT_FALSE(s.hitTestEditableAtPoint({c.centre.x + c.hitSide / 2 + 1, c.centre.y}));
    }
    // Four pixels from the bubble's tail tip: the info query hits, the hit test does not.
    EXPECT_EQ(elementAt(*speech, {4, 0}), 2);
    EXPECT_FALSE(speech->hitTestEditableAtPoint({4, 0}));
}

TEST_F(SpecialHandlesTest, TailBaseSquareOfATailInsideTheBodyIsEmpty) {
    // A tail point (50, 50) inside the body rect gives an empty square from the helper.
    EXPECT_EQ(KXSpecialShape::bubbleArrowRect({0, 0, 100, 100}, 10, {50, 50}, 10), Rect());
    auto speech = paletteShape(*page, 8, {0, 0, 200, 100});
    // `bubbleRect` and `arrowPoint` are fractions of the frame; here the tip (0.5, 0.5) lies
    // inside the unit body, so no tail-base handle appears at the origin.
    speech->setShapeInfo(ValueDictionary{{"bubbleRadius", Value(30.0f)}, {"arrowRadius", Value(10.0f)},
                                         {"bubbleRect", Value(Rect(0, 0, 1, 1))}, {"arrowPoint", Value(Point(0.5, 0.5))}});
    EXPECT_FALSE(elementAt(*speech, {0, 0}));
}

TEST_F(SpecialHandlesTest, NodeTableOfTheBubbleTail) {
    // Pins the static lookup for four codes at positions 3, 2 and 4; code 7 gives 7 at all three.
    const int codes[] = {0, 1, 4, 7};
    const std::uint32_t expected[4][3] = {{6, 0, 7}, {4, 2, 3}, {5, 1, 9}, {7, 7, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(KXSpecialShape::nodeAtPositionX(codes[i], 3), expected[i][0]);
        EXPECT_EQ(KXSpecialShape::nodeAtPositionX(codes[i], 2), expected[i][1]);
        EXPECT_EQ(KXSpecialShape::nodeAtPositionX(codes[i], 4), expected[i][2]);
    }
}

// ---- drags ----

TEST_F(SpecialHandlesTest, RoundedRadiusIsBoundedBelowAndByHalfTheShorterSide) {
    // At zoom 0.5 a drag offset counts double: dx 4 adds 8, taking 15 to 23, while dy 99 has no
    // effect.
    page->setZoomValue(0.5);
    auto shape = paletteShape(*page, 4, {0, 0, 100, 60});
    EXPECT_FLOAT_EQ(num(*shape, "radius"), 15);
    shape->dragCircularSpecialNode(0, 4, 99);
    EXPECT_FLOAT_EQ(num(*shape, "radius"), 23);
    shape->dragCircularSpecialNode(0, -1000, 0);
    // The radius is clamped below at 1 / zoom = 2 and above at half the shorter side (30) / zoom =
    // 60.
    EXPECT_FLOAT_EQ(num(*shape, "radius"), 2);  // 1 / zoom
    shape->dragCircularSpecialNode(0, 1000, 0);
    EXPECT_FLOAT_EQ(num(*shape, "radius"), 60);  // 30 / zoom
}

TEST_F(SpecialHandlesTest, StarCountMovesOneStepAtATimeWithinThreeToEleven) {
    auto star = paletteShape(*page, 11, {100, 100, 100, 100});
    // The point count follows the pointer angle in 30-degree steps; 185 degrees sets 6, while 275
    // would set 9 and is ignored.
    star->dragStarSpecialNode(2, pointerAt(*star, 185));
    EXPECT_EQ(num(*star, "point"), 6);
    star->dragStarSpecialNode(2, pointerAt(*star, 275));
    EXPECT_EQ(num(*star, "point"), 6);  // a jump to 9 is ignored
    // The downward sweep brings the count to 3, and 10 degrees does not take it below 3.
    for (double deg : {245.0, 215.0, 185.0, 155.0, 125.0, 95.0, 10.0, 10.0})
        star->dragStarSpecialNode(2, pointerAt(*star, deg));
    EXPECT_EQ(num(*star, "point"), 3);
    // Sweeps 95 to 425 degrees in 30-degree steps; the count climbs one per step and stops at 11.
    for (int step = 0; step < 12; ++step)
        star->dragStarSpecialNode(2, pointerAt(*star, 95 + 30 * step));
    EXPECT_EQ(num(*star, "point"), 11);

    auto polygon = paletteShape(*page, 10, {100, 100, 100, 100});
    polygon->dragPolygonSpecialNode(1, pointerAt(*polygon, 215));
    EXPECT_EQ(num(*polygon, "sider"), 7);
    // A pointer on the centre has no direction.
    polygon->dragPolygonSpecialNode(1, polygon->frameRect().center());
    EXPECT_EQ(num(*polygon, "sider"), 7);
}

TEST_F(SpecialHandlesTest, StarInnerRadiusStaysWithinATenthAndOne) {
    auto star = paletteShape(*page, 11, {100, 100, 200, 100});
    // Frame centre (200, 150): the inner radius clamps to its minimum of 0.1.
    star->dragStarSpecialNode(1, star->frameRect().center());
    EXPECT_FLOAT_EQ(num(*star, "radius"), 0.1f);
    // 200 to the right of the centre clamps the ratio at 1.
    star->dragStarSpecialNode(1, {150 + 200, 150});
    EXPECT_FLOAT_EQ(num(*star, "radius"), 1);
    // 40 along x of a frame twice as wide as high counts as 20.
    star->dragStarSpecialNode(1, {200 + 40, 150});
    // 0.4 is 20 over 50, half the frame's height.
    EXPECT_FLOAT_EQ(num(*star, "radius"), 0.4f);
}

TEST_F(SpecialHandlesTest, BubbleTailHalfAngleNeverExceedsFortyFive) {
    auto speech = paletteShape(*page, 8, {50, 50, 200, 100});
    // Body centre in page coordinates: frame origin plus body centre (100, 25 + 75 / 2).
    const Point bc(50 + 100, 50 + 62.5);
    // Relative to bc the tail tip at the frame origin lies at (-100, -62.5); this pointer (62.5,
    // -100) is perpendicular to it, so the half-angle clamps at 45.
    speech->dragBubbleSpecialNode(1, 0, 0, {bc.x + 62.5, bc.y - 100});
    EXPECT_FLOAT_EQ(num(*speech, "arrowRadius"), 45);
    // (-50, -31.25) is halfway along the line to the tail tip, so the half-angle is 0.
    speech->dragBubbleSpecialNode(1, 0, 0, {bc.x - 50, bc.y - 31.25});
    EXPECT_NEAR(num(*speech, "arrowRadius"), 0, 1e-3);
    // A pointer on the body's centre gives no angle: the half-angle stays.
    speech->dragBubbleSpecialNode(1, 0, 0, bc);
    EXPECT_NEAR(num(*speech, "arrowRadius"), 0, 1e-3);
}

TEST_F(SpecialHandlesTest, BubbleTailGrowsTheFrameOutwardAndShrinksItBackToTheBody) {
    auto speech = paletteShape(*page, 8, {100, 100, 200, 100});
    // Dragging the tip 30 left moves the frame's left edge to 70 and widens it to 230; the tip
    // stays at the frame origin.
    speech->dragBubbleSpecialNode(2, -30, 0, {});
    expectRect(speech->frameRect(), Rect(70, 100, 230, 100));
    const Rect body = speech->shapeInfoForKey("bubbleRect").toRect();
    // The body's fractional rect is rescaled so that it still starts at page x 100 and stays 200
    // wide.
    EXPECT_NEAR(70 + body.origin.x * 230, 100, 1e-9);  // the body stays where it was on the page
    EXPECT_NEAR(body.size.width * 230, 200, 1e-9);
    EXPECT_EQ(speech->shapeInfoForKey("arrowPoint").toPoint(), Point(0, 0));

    // The tip moves to page x 130, inside the body's x range 100–300, so the frame shrinks back to
    // the body and the tip becomes 30 / 200 = 0.15.
    speech->dragBubbleSpecialNode(2, 60, 0, {});
    expectRect(speech->frameRect(), Rect(100, 100, 200, 100));
    EXPECT_NEAR(speech->shapeInfoForKey("arrowPoint").toPoint().x, 0.15, 1e-9);
    EXPECT_NEAR(speech->shapeInfoForKey("bubbleRect").toRect().origin.x, 0, 1e-9);
}

TEST_F(SpecialHandlesTest, SingleArrowTipKeepsTheHeadAndTurnsAllHeadWhenTooShort) {
    auto arrow = paletteShape(*page, 5, {100, 100, 100, 60});
    EXPECT_FLOAT_EQ(num(*arrow, "triangle"), 50);
    // Node 2 widens the frame to 200 while the head keeps 50 units, so `arrow` becomes 50 / 200 =
    // 0.25.
    arrow->dragSingleArrowSpecialNode(2, 100, 0);
    expectRect(arrow->frameRect(), Rect(100, 100, 200, 60));
    EXPECT_FLOAT_EQ(num(*arrow, "arrow"), 0.25);
    // The new width 40 is shorter than the 50-unit head, so the whole arrow becomes head and
    // `arrow` is 1.
    arrow->dragSingleArrowSpecialNode(1, 160, 0);  // tail: the maxX side stays
    expectRect(arrow->frameRect(), Rect(260, 100, 40, 60));
    EXPECT_FLOAT_EQ(num(*arrow, "arrow"), 1);
    // Width 40 − 39.5 = 0.5 is below 1, so the whole step is refused and the frame is unchanged.
    arrow->dragSingleArrowSpecialNode(2, -39.5, 0);  // below 1 wide: refused
    expectRect(arrow->frameRect(), Rect(260, 100, 40, 60));
}

TEST_F(SpecialHandlesTest, SingleArrowHeadBaseStaysWithinTheFrame) {
    auto arrow = paletteShape(*page, 5, {0, 0, 100, 60});
    // dx 10 shortens the head from 50 to 40 (`arrow` 0.4), and dy 3 widens the shaft by 6 around
    // its starting 0.67 of the height.
    arrow->dragSingleArrowSpecialNode(0, 10, 3);
    EXPECT_FLOAT_EQ(num(*arrow, "arrow"), 0.4f);
    EXPECT_FLOAT_EQ(num(*arrow, "width"), float((0.67f * 60 + 6) / 60));
    EXPECT_FLOAT_EQ(num(*arrow, "triangle"), 40);
    // Extremes clamp `arrow` to 0.01 and the shaft to one unit, 1 / 60 of the height.
    arrow->dragSingleArrowSpecialNode(0, 1000, -1000);
    EXPECT_FLOAT_EQ(num(*arrow, "arrow"), 0.01f);
    EXPECT_FLOAT_EQ(num(*arrow, "width"), float(1.0 / 60));
    arrow->dragSingleArrowSpecialNode(0, -1000, 1000);
    EXPECT_FLOAT_EQ(num(*arrow, "arrow"), 1);
    EXPECT_FLOAT_EQ(num(*arrow, "width"), 1);
}

TEST_F(SpecialHandlesTest, DoubleArrowNeverNarrowerThanOneAndItsShaftStaysInside) {
    auto arrow = paletteShape(*page, 6, {100, 100, 100, 60});
    // Both scales clamp: `widthScale` at 1 and `breadthScale` at 0.
    arrow->dragDoubleArrowSpecialNode(0, 1000, -1000);
    EXPECT_FLOAT_EQ(num(*arrow, "widthScale"), 1);
    EXPECT_FLOAT_EQ(num(*arrow, "breadthScale"), 0);
    // Node 1 moves the left edge; a 500 step would leave no width, so the frame is kept 1 wide
    // with its right edge at 200.
    arrow->dragDoubleArrowSpecialNode(1, 500, 0);
    EXPECT_EQ(arrow->frameRect().size.width, 1);
    EXPECT_EQ(arrow->frameRect().origin.x + 1, 200);  // the maxX side stays
    EXPECT_LE(num(*arrow, "widthScale"), 1);
    // Node 2 moves the right edge from 200 to 299.
    arrow->dragDoubleArrowSpecialNode(2, 99, 0);
    expectRect(arrow->frameRect(), Rect(199, 100, 100, 60));
}

// Drag steps that could only give sizes or parameters without a value leave the shape as it was.
TEST_F(SpecialHandlesTest, DragsThatWouldGiveNoNumberChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    // Every drag method is tried on every type, whether or not that type has the dragged handle,
    // with NaN in each argument position.
    for (std::uint32_t type : {4u, 5u, 6u, 8u, 11u}) {
        auto shape = paletteShape(*page, type, {100, 100, 100, 60});
        const auto info = shape->shapeInfo();
        const Rect frame = shape->frameRect();
        for (int node = 0; node < 3; ++node) {
            shape->dragCircularSpecialNode(node, fnan, 0);
            shape->dragSingleArrowSpecialNode(node, nan, 0);
            shape->dragSingleArrowSpecialNode(node, 0, nan);
            shape->dragDoubleArrowSpecialNode(node, fnan, 0);
            shape->dragBubbleSpecialNode(node, fnan, 0, {nan, nan});
            shape->dragStarSpecialNode(1, {nan, 0});
        }
        // Dictionary and frame must both compare equal to the copies taken before the drags.
        EXPECT_EQ(shape->shapeInfo(), info) << type;
        EXPECT_EQ(shape->frameRect(), frame) << type;
    }
    // A frame without height or width.
    for (std::uint32_t type : {4u, 5u, 6u, 8u, 11u}) {
        // Zero height makes any ratio to the height undefined; the drags must leave the info
        // unchanged and every numeric entry finite.
        auto shape = paletteShape(*page, type, {100, 100, 100, 0});
        const auto info = shape->shapeInfo();
        shape->dragCircularSpecialNode(0, 5, 0);
        shape->dragSingleArrowSpecialNode(0, 5, 5);
        shape->dragDoubleArrowSpecialNode(0, 5, 5);
        shape->dragBubbleSpecialNode(2, 5, 5, {});
        shape->dragStarSpecialNode(1, {0, 0});
        EXPECT_EQ(shape->shapeInfo(), info) << type;
        // `value_or` covers a shape that returns no dictionary at all.
        for (const auto& [key, value] : shape->shapeInfo().value_or(ValueDictionary()))
            if (value.isNumber())
                EXPECT_TRUE(std::isfinite(value.toDouble())) << type << key.toStdString();
    }
}

TEST_F(SpecialHandlesTest, EachDragStepIsOneUndoableDictionaryChange) {
    auto star = paletteShape(*page, 11, {100, 100, 100, 100});
    const auto before = star->shapeInfo();
    kx::UndoManager& undo = page->undoManager();
    // Clears the actions recorded while the shape was created, so the single undo below reverts
    // only the drag.
    undo.removeAllActions();
    undo.beginUndoGrouping();
    // One drag step inside one group; undoing it must restore the whole dictionary.
    star->dragStarSpecialNode(1, star->frameRect().center());
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(star->shapeInfo(), before);
}

}  // namespace
