// Editing on the canvas through real mouse and key events at page points: crop mode (enter, pan, scale from
// the image's handles, leave, undo), drags of shape handles and line ends, arrow-key nudges with their guides
// and undo steps, Delete, cursor feedback and the context menu.
#include "page_layers/crop_layer.h"
#include "editing_rig.h"
#include "model/photo.h"
#include "model/stroke.h"
#include "model/shape.h"
#include "model/tracker.h"
#include "platform/foundation/notification_center.h"
#include "platform/layers/layer_renderer.h"
#include "model/shapes/custom_shape.h"
#include "model/shapes/shape_path_builders.h"
#include "model/shapes/parametric_shape.h"
#include "model/shapes/symbol_shape.h"
#include "support/environment_override.h"
#include "support/qt_message_check.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

namespace {

using kx::Point;
using kx::Rect;
using Kind = KXPreview::CursorKind;

constexpr double kPi = std::numbers::pi;
// Sentinel codes for the panning table's expected origins. Both are negative, so they cannot be
// mistaken for a real crop origin, which the test requires to be at least zero.
constexpr double kFar = -1, kMid = -2;

// Frames go through page-relative fractions: equal up to rounding.
void expectFrame(const Rect& actual, const Rect& expected) {
    // Each component is compared on its own with a tolerance of 1e-9 points, so a failure names
    // the edge or size that drifted rather than reporting two unequal rectangles.
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

// Fixture that builds shapes on the rig's canvas at page frames and holds a temporary directory
// for the picture files that photo shapes load.
class CanvasEditingTest : public kxtest::EditingRig {
protected:
    // A photo shape at a page frame showing a picture of the size.
    std::shared_ptr<KXShape> photo(const Rect& frame, QSize pictureSize) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        canvas()->addGraph(shape);
        shape->setRelativeRect(relative(frame));
        QImage picture(pictureSize, QImage::Format_RGB32);
        picture.fill(QColor(20, 120, 220));
        // The file name holds the picture's size, so two photos of equal size in one test share a
        // file; its contents are the same solid colour either way.
        const QString path = dir.filePath(QStringLiteral("p%1x%2.png").arg(pictureSize.width()).arg(pictureSize.height()));
        // EXPECT rather than ASSERT: a failed save is reported, but the shape is still returned to
        // the caller.
        EXPECT_TRUE(picture.save(path));
        shape->photo()->setImagePath(path);
        kx::renderLayerTree(*page);
        settle();
        return shape;
    }
    // A frame with neither text nor photo, used as a plain object to select, move and delete.
    std::shared_ptr<KXShape> plain(const Rect& frame) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        shape->setPhoto(nullptr);
        canvas()->addGraph(shape);
        shape->setRelativeRect(relative(frame));
        settle();
        return shape;
    }
    // The frame goes to the factory and is set again after addGraph, matching the order used in
    // plain.
    std::shared_ptr<KXSpecialShape> special(std::uint32_t type, const Rect& frame) {
        auto shape = KXSpecialShape::shapeWithType(type, relative(frame));
        shape->setText(nullptr);
        shape->setPhoto(nullptr);
        canvas()->addGraph(shape);
        shape->setRelativeRect(relative(frame));
        settle();
        return shape;
    }
    // A pen path through page points (straight segments), in its bounding frame.
    std::shared_ptr<KXCustomShape> penPath(const std::vector<Point>& nodes) {
        double x0 = nodes[0].x, y0 = nodes[0].y, x1 = x0, y1 = y0;
        for (const Point& p : nodes) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        const Rect b(x0, y0, x1 - x0, y1 - y0);
        KXPathPointArray points;
        for (const Point& p : nodes) {
            const Point u((p.x - b.origin.x) / b.size.width, (p.y - b.origin.y) / b.size.height);
            // Giving all three points of a KXPathPoint the same value leaves no control offset, so
            // each segment is straight.
            points.push_back(std::make_shared<KXPathPoint>(u, u, u));
        }
        auto shape = KXCustomShape::customShapeWithRelativeRect(relative(b));
        shape->setText(nullptr);
        shape->setPhoto(nullptr);
        shape->setCustomPointsArray(points);
        canvas()->addGraph(shape);
        // The path is built in the box's own coordinates, with origin 0,0 and the box's size,
        // while the page position comes from the relative frame given to the factory.
        shape->setPath(customPathWithPoints(points, {0, 0, b.size.width, b.size.height}));
        settle();
        return shape;
    }
    // Reads the whole info dictionary, or an empty one if the shape has none, changes one key and
    // writes the dictionary back, so any other keys already in the info are kept.
    static void setInfo(KXSpecialShape& shape, const QString& key, const kx::Value& value) {
        kx::ValueDictionary info = shape.shapeInfo().value_or(kx::ValueDictionary());
        info[key] = value;
        shape.setShapeInfo(info);
    }
    // The rectangle of the whole picture, cropped parts included, as laid out for drawing in the
    // shape's current frame; the crop tests take image handle positions from it.
    static Rect fullImage(KXShape& shape) { return shape.photo()->fullImageRectForDrawing(shape.frameRect()); }
    // Each edge of inner may stick out by up to 1e-6 points, so rounding in the crop arithmetic
    // does not count as uncovering.
    static bool covers(const Rect& outer, const Rect& inner) {
        constexpr double e = 1e-6;
        return outer.minX() <= inner.minX() + e && outer.minY() <= inner.minY() + e &&
               outer.maxX() >= inner.maxX() - e && outer.maxY() >= inner.maxY() - e;
    }
    // Holds the picture files for the life of each test; QTemporaryDir removes the directory when
    // the fixture is destroyed.
    QTemporaryDir dir;
};

// ---- crop mode ----

TEST_F(CanvasEditingTest, DoubleClickTogglesCropModeOnlyForOneSelectedPhotoWithAnImage) {
    // The photo frame spans 100 to 220 by 60 to 180, and the second frame spans 260 to 340 by 60
    // to 140. The second keeps its photo object but is never given an image.
    auto shape = photo({100, 60, 120, 120}, {200, 100});
    auto empty = std::make_shared<KXShape>();
    empty->setText(nullptr);
    canvas()->addGraph(empty);
    empty->setRelativeRect(relative({260, 60, 80, 80}));
    // Starting with nothing selected shows that the double click itself selects the photo before
    // entering crop mode.
    view()->setSelectedGraphs({});
    settle();
    doubleClick({300, 100});
    EXPECT_FALSE(view()->isCroppingPhoto()) << "an empty photo frame";
    doubleClick({160, 120});
    ASSERT_EQ(view()->selectedGraphs(), (KXCanvas::GraphList{shape}));
    ASSERT_FALSE(shape->photo()->isEmpty());
    EXPECT_TRUE(view()->isCroppingPhoto());
    // renderMode is 1 while cropping and back to 0 once crop mode ends.
    EXPECT_EQ(shape->photo()->renderMode(), 1);
    ASSERT_NE(view()->cropLayer(), nullptr);
    EXPECT_EQ(view()->cropLayer()->superlayer(), page.get());
    doubleClick({160, 120});
    EXPECT_FALSE(view()->isCroppingPhoto());
    EXPECT_EQ(shape->photo()->renderMode(), 0);
    EXPECT_EQ(view()->cropLayer(), nullptr);
    // Inside a multiple selection a double click crops nothing.
    view()->setSelectedGraphs({shape, empty});
    // Only the double-click press and a release are sent, with no preceding single click that
    // could change the two-object selection.
    kxtest::sendMouseAtPagePoint(*view(), QEvent::MouseButtonDblClick, {160, 120});
    release({160, 120});
    EXPECT_FALSE(view()->isCroppingPhoto());
}

// Each case starts a fresh 120-point square photo in crop mode and drags from inside the window,
// in most cases far enough to reach the limit on the dragged axis.
TEST_F(CanvasEditingTest, PanningPastTheEdgeStopsWithTheImageEdgeOnTheWindowEdge) {
    struct Case {
        QSize picture;
        Point drag;
        // Expected crop origin: kFar for "1 - size" (the far edge), kMid for the centred crop it started with.
        double x, y;
    } cases[] = {
        {{200, 100}, {300, 0}, 0, 0},      {{200, 100}, {-300, 0}, kFar, 0}, {{200, 100}, {0, 300}, kMid, 0},
        {{100, 200}, {0, 300}, 0, 0},      {{100, 200}, {0, -300}, 0, kFar}, {{100, 200}, {-300, 0}, 0, kMid},
        {{200, 100}, {-300, -300}, kFar, 0}, {{200, 100}, {37, 0}, kMid, 0},
    };
    // Turns a code into an origin for the crop's size on that axis. For a size of 0.5, kFar gives
    // 0.5 and kMid gives 0.25; any other value, such as 0, is returned as it is.
    const auto expected = [](double code, double size) {
        return code == kFar ? 1 - size : code == kMid ? (1 - size) / 2 : code;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " drag " << c.drag.x
                                        << ", " << c.drag.y);
        // A new photo for each case, removed at the end of the loop, so one case's crop never
        // carries into the next.
        auto shape = photo({140, 90, 120, 120}, c.picture);
        view()->setSelectedGraphs({shape});
        view()->beginCropPhoto(shape->photo());
        ASSERT_TRUE(view()->isCroppingPhoto());
        const Rect start = fullImage(*shape);
        // The drag starts at 200,150, inside the window and away from the image handles, so it
        // pans rather than scales.
        drag({200, 150}, {200 + c.drag.x, 150 + c.drag.y});
        const Rect crop = shape->photo()->cropRect();
        EXPECT_GE(crop.origin.x, 0);
        EXPECT_GE(crop.origin.y, 0);
        // The 37-point case stays within the room, so it is checked by how far the image moved
        // rather than by a clamped origin.
        if (c.drag.x == 37) {
            // Within the room: the image follows the mouse.
            EXPECT_NEAR(fullImage(*shape).origin.x - start.origin.x, 37, 1e-3);
        } else {
            EXPECT_NEAR(crop.origin.x, expected(c.x, crop.size.width), 1e-6);
        }
        EXPECT_NEAR(crop.origin.y, expected(c.y, crop.size.height), 1e-6);
        // Whatever the case, the whole image must still cover the visible window.
        EXPECT_TRUE(covers(fullImage(*shape), shape->photo()->visisbleRect()));
        view()->exitCropMode();
        canvas()->removeGraph(shape.get());
        settle();
    }
}

TEST_F(CanvasEditingTest, AnImageSmallerThanItsWindowKeepsItsPlaceWhenPanned) {
    auto shape = photo({140, 90, 120, 120}, {200, 100});
    shape->photo()->setCropRect({0, 0, 2, 1});  // half as wide as the window
    settle();
    view()->setSelectedGraphs({shape});
    view()->beginCropPhoto(shape->photo());
    const Rect before = shape->photo()->cropRect();
    // Pressed away from the handles of the small image (which spans x 140 to 200 of the window).
    for (const Point& d : {Point(40, 0), Point(-40, 0), Point(0, 30)}) {
        // Each drag starts from the same point, right of the image but inside the window, and the
        // checks hold after every one of the three.
        drag({235, 125}, {235 + d.x, 125 + d.y});
        // With nothing to clamp against horizontally, the x origin must come out unchanged, and
        // the y origin a finite number no less than zero.
        const Rect crop = shape->photo()->cropRect();
        EXPECT_EQ(crop.origin.x, before.origin.x);
        EXPECT_TRUE(std::isfinite(crop.origin.y));
        EXPECT_GE(crop.origin.y, 0);
        EXPECT_EQ(crop.size, before.size);
    }
}

// A border wider than the frame leaves the crop window no area: pans and scales have nothing to measure by
// and leave the crop as it was, never a value that is not a number.
TEST_F(CanvasEditingTest, ACropWindowWithNoAreaLeavesTheCropAsItWas) {
    // Runs once as a pan from inside the window and once from the image's node 2 handle, with a
    // fresh photo each time.
    for (const bool onHandle : {false, true}) {
        SCOPED_TRACE(onHandle ? "handle" : "pan");
        auto shape = photo({140, 90, 120, 120}, {200, 100});
        // The border is off while the press lands, so the press finds a window with area. It is
        // turned on between the press and the first move, leaving the moves with a window of none.
        shape->setStrokeEnabled(false);
        view()->setSelectedGraphs({shape});
        view()->beginCropPhoto(shape->photo());
        settle();
        const Point from = onHandle ? KXTracker().positionOfNode(2, fullImage(*shape)) : Point(200, 150);
        press(from);
        // Half a border of 50 % of the page's shorter side (300) is 75 points on each side of a 120-point frame.
        shape->setStrokeEnabled(true);
        shape->stroke()->setWidth(50);
        // Written as "not greater than zero" so that a width that is not a number also counts as
        // no area.
        ASSERT_FALSE(shape->photo()->visisbleRect().size.width > 0);
        const Rect before = shape->photo()->cropRect();
        // Two moves and a release, so both a first and a later move step are checked against the
        // stored crop.
        move({from.x + 15, from.y + 10});
        move({from.x + 30, from.y + 20});
        release({from.x + 30, from.y + 20});
        EXPECT_EQ(shape->photo()->cropRect(), before);
        view()->exitCropMode();
        canvas()->removeGraph(shape.get());
        settle();
    }
}

// Three outcomes are checked. "same" means the crop is unchanged bit for bit; "grow" means the
// image got more than a point wider with its aspect ratio kept; "cover" means only that the window
// stays covered, a check every case makes at the end.
TEST_F(CanvasEditingTest, ImageHandlesScaleAboutTheOppositeCornerAndNeverUncoverTheWindow) {
    struct Case {
        KXTrackerNode node;
        Point drag;
        const char* expect;  // "same", "grow", "cover"
    } cases[] = {
        {2, {20, -20}, "same"}, {2, {-20, 20}, "same"}, {6, {20, -20}, "same"},
        {2, {20, 20}, "grow"},  {6, {-20, -20}, "grow"}, {0, {-20, 20}, "grow"}, {4, {20, -20}, "grow"},
        {3, {20, 0}, "grow"},   {1, {0, 20}, "grow"},    {7, {-20, 0}, "grow"}, {5, {0, -20}, "grow"},
        {2, {-150, -150}, "cover"}, {6, {150, 150}, "cover"}, {3, {-150, 0}, "cover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.node << " drag " << c.drag.x << ", " << c.drag.y);
        auto shape = photo({150, 100, 100, 80}, {300, 200});
        view()->setSelectedGraphs({shape});
        view()->beginCropPhoto(shape->photo());
        // Zoom in a little first so the image has room to shrink.
        const Rect start = fullImage(*shape);
        KXTracker tracker;
        const Point handle = tracker.positionOfNode(c.node, start);
        const Rect cropBefore = shape->photo()->cropRect();
        drag(handle, {handle.x + c.drag.x, handle.y + c.drag.y});
        const Rect after = fullImage(*shape);
        const std::string expect = c.expect;
        if (expect == "same") {
            EXPECT_EQ(shape->photo()->cropRect(), cropBefore);
        } else if (expect == "grow") {
            EXPECT_GT(after.size.width, start.size.width + 1);
            EXPECT_NEAR(after.size.width / after.size.height, start.size.width / start.size.height, 1e-6);
            // The fixed corner stays: the opposite of the dragged handle.
            const Point fixedBefore = tracker.positionOfNode((c.node + 4) % 8, start);
            const Point fixedAfter = tracker.positionOfNode((c.node + 4) % 8, after);
            // Only even nodes are checked for a fixed opposite point; for odd nodes, growth and
            // aspect are the whole check.
            if (c.node % 2 == 0) {
                EXPECT_NEAR(fixedAfter.x, fixedBefore.x, 1e-6);
                EXPECT_NEAR(fixedAfter.y, fixedBefore.y, 1e-6);
            }
        }
        EXPECT_TRUE(covers(after, shape->photo()->visisbleRect())) << after.origin.x << " " << after.size.width;
        view()->exitCropMode();
        canvas()->removeGraph(shape.get());
        settle();
    }
}

// Two edits in crop mode, each undone on its own: a pan, then a handle drag. Both move by
// fractional distances, so an inexact restore would fail EXPECT_EQ.
TEST_F(CanvasEditingTest, UndoOfACropDragRestoresTheCropExactlyAndLeavesCropMode) {
    auto shape = photo({140, 90, 120, 120}, {200, 100});
    doubleClick({200, 150});
    ASSERT_TRUE(view()->isCroppingPhoto());
    settle();
    const Rect before = shape->photo()->cropRect();
    drag({200, 150}, {213.7, 150});
    ASSERT_NE(shape->photo()->cropRect(), before);
    const KXTrackerNode node2 = 2;
    const Point handle = KXTracker().positionOfNode(node2, fullImage(*shape));
    const Rect middle = shape->photo()->cropRect();
    drag(handle, {handle.x + 17.3, handle.y + 9.1});
    ASSERT_NE(shape->photo()->cropRect(), middle);
    // The first undo reverts only the handle drag, and it also ends crop mode.
    undo().undo();
    EXPECT_EQ(shape->photo()->cropRect(), middle);
    EXPECT_FALSE(view()->isCroppingPhoto());
    EXPECT_EQ(shape->photo()->renderMode(), 0);
    // The second undo, made outside crop mode, reverts the pan to the crop from before the first
    // edit.
    undo().undo();
    EXPECT_EQ(shape->photo()->cropRect(), before);
}

// The arrow keys move the cropped photo as they move any object; crop mode, the crop and the ghost stay with it.
TEST_F(CanvasEditingTest, ArrowKeysWhileCroppingNudgeThePhotoAndKeepCropMode) {
    auto shape = photo({140, 90, 120, 120}, {200, 100});
    doubleClick({200, 150});
    ASSERT_TRUE(view()->isCroppingPhoto());
    settle();
    const Rect crop = shape->photo()->cropRect();
    const Rect image = fullImage(*shape);
    // The window moves its floating panels (here the crop panel) when the view asks.
    int panelUpdates = 0;
    // Counts each floating-panel update posted by this view; the token held in panels keeps the
    // observer for the rest of the test.
    const kx::NotificationToken panels = kx::NotificationCenter::defaultCenter().addObserver(
        KXFloatingNeedUpdate, view(), [&](const kx::Notification&) { ++panelUpdates; });
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    keyUp(Qt::Key_Up);
    // One update per press; the key release adds none.
    EXPECT_EQ(panelUpdates, 2);
    EXPECT_TRUE(view()->isCroppingPhoto());
    EXPECT_EQ(shape->photo()->renderMode(), 1);
    ASSERT_NE(view()->cropLayer(), nullptr);
    EXPECT_EQ(view()->cropLayer()->superlayer(), page.get());
    // Right adds one to x and Up adds one to y at this page's settings, so the frame goes from
    // 140,90 to 141,91. The crop, relative to the frame, stays as it was.
    expectFrame(shape->frameRect(), Rect(141, 91, 120, 120));
    EXPECT_EQ(shape->photo()->cropRect(), crop);
    expectFrame(fullImage(*shape), image.offsetBy(1, 1));
    // A drag inside the window still pans the image after the nudges.
    drag({201, 151}, {211, 151});
    EXPECT_TRUE(view()->isCroppingPhoto());
    EXPECT_NE(shape->photo()->cropRect().origin.x, crop.origin.x);
    // Each press was its own step, then the drag (undo leaves crop mode, as always).
    EXPECT_EQ(undoSteps(), 3);
}

TEST_F(CanvasEditingTest, AClickOutsideThePhotoLeavesCropModeAndSelectsAsUsual) {
    auto shape = photo({140, 90, 120, 120}, {120, 100});
    auto other = plain({320, 200, 40, 40});
    view()->setSelectedGraphs({shape});
    view()->beginCropPhoto(shape->photo());
    // The click at 340,220 lands inside the other frame, which spans 320 to 360 by 200 to 240,
    // outside the photo.
    click({340, 220});
    EXPECT_FALSE(view()->isCroppingPhoto());
    EXPECT_EQ(view()->selectedGraphs(), (KXCanvas::GraphList{other}));
    EXPECT_FALSE(shape->isSelected());
}

// Leaving the editing modes from outside the view (after an inspector's edit): crop mode and the pen tool.
TEST_F(CanvasEditingTest, LeavingFromOutsideEndsCropModeAndThePenTool) {
    auto shape = photo({140, 90, 120, 120}, {120, 100});
    view()->setSelectedGraphs({shape});
    view()->beginCropPhoto(shape->photo());
    ASSERT_TRUE(view()->isCroppingPhoto());
    // One call ends whichever of the two modes is on; each mode is checked alone.
    view()->exitCropAndDrawModes();
    EXPECT_FALSE(view()->isCroppingPhoto());
    EXPECT_EQ(shape->photo()->renderMode(), 0);
    view()->enterDrawMode();
    ASSERT_TRUE(view()->isCustomDrawMode());
    view()->exitCropAndDrawModes();
    EXPECT_FALSE(view()->isCustomDrawMode());
}

// ---- shape handles and line ends ----

TEST_F(CanvasEditingTest, DraggingAStarsPointHandleChangesItsCountInOneUndoStep) {
    auto star = special(KXShapeTypeStar, {100, 80, 120, 120});
    view()->setSelectedGraphs({star});
    settle();
    // The star's handle numbered 2 sets its point count in the shape info under the key point. Its
    // hit square is in shape coordinates, so the frame origin 100,80 is added.
    const auto handles = star->handles(false);
    const auto count = std::find_if(handles.begin(), handles.end(), [](const auto& h) { return h.number == 2; });
    ASSERT_NE(count, handles.end());
    const Point local = count->hitSquare->center();
    const Point from(100 + local.x, 80 + local.y);
    const double before = star->shapeInfoForKey(QStringLiteral("point")).toDouble();
    // A quarter turn clockwise about the centre (160, 140).
    const Point to = Point(160 + (from.y - 140), 140 - (from.x - 160));
    drag(from, to);
    const double after = star->shapeInfoForKey(QStringLiteral("point")).toDouble();
    EXPECT_NE(after, before);
    // The frame stays put, and the whole drag, however many moves it holds, is one undo step.
    EXPECT_EQ(star->frameRect(), Rect(100, 80, 120, 120));
    EXPECT_EQ(undoSteps(), 1);
    undo().undo();
    EXPECT_EQ(star->shapeInfoForKey(QStringLiteral("point")).toDouble(), before);
}

TEST_F(CanvasEditingTest, DraggingARoundedCornerHandleChangesTheRadiusByTheDrag) {
    auto box = special(KXShapeTypeRoundedRectangle, {100, 100, 100, 60});
    setInfo(*box, QStringLiteral("radius"), kx::Value(10.0));
    view()->setSelectedGraphs({box});
    settle();
    // The frame spans 100 to 200 by 100 to 160, so the press at 110,160 sits on the bottom edge
    // ten points from the left corner, matching the radius of 10. The mouse moves 12 to the right,
    // and the radius goes from 10 to 22; the 2-point vertical move leaves no trace.
    drag({110, 160}, {122, 162});
    EXPECT_NEAR(box->shapeInfoForKey(QStringLiteral("radius")).toDouble(), 22, 1e-4);
    // Pressing where the handle now is and dragging far right is clamped at 30, half of the
    // 60-point height.
    drag({122, 160}, {400, 160});
    EXPECT_NEAR(box->shapeInfoForKey(QStringLiteral("radius")).toDouble(), 30, 1e-4) << "at most half the shorter side";
}

TEST_F(CanvasEditingTest, ALineEndFollowsTheMouse) {
    auto line = KXSymbolShape::symbolShapeWithType(KXShapeTypeLine, relative({100, 100, 100, 100}));
    line->setText(nullptr);
    line->setPhoto(nullptr);
    canvas()->addGraph(line);
    line->setRelativeRect(relative({100, 100, 100, 100}));
    view()->setSelectedGraphs({line});
    settle();
    const std::vector<Point> nodes = line->nodePoints();
    ASSERT_GE(nodes.size(), 2u);
    // Node points are in the line's frame coordinates, so page positions add the frame origin: 100
    // before the drag, and the moved frame's origin after it.
    const Point end(100 + nodes[1].x, 100 + nodes[1].y);
    drag(end, {end.x + 47, end.y - 31});
    const Rect f = line->frameRect();
    const std::vector<Point> moved = line->nodePoints();
    // The dragged end must land within half a point of the mouse, and the other end keeps its x,
    // whatever the frame became.
    EXPECT_NEAR(f.origin.x + moved[1].x, end.x + 47, 0.5);
    EXPECT_NEAR(f.origin.y + moved[1].y, end.y - 31, 0.5);
    EXPECT_NEAR(f.origin.x + moved[0].x, 100 + nodes[0].x, 0.5);
}

// ---- keys ----

TEST_F(CanvasEditingTest, MoveIncrementIsOnePagePixelOrAHundredthOfAnInch) {
    // Inch pages step by a hundredth of an inch in page pixels times the zoom: 0.24 x 300 / 100 =
    // 0.72, and 1.0 x 72 / 100 = 0.72. Centimeter and pixel pages step by one page pixel, which is
    // the zoom itself.
    struct Case {
        KXSizeUnit unit;
        std::int64_t dpi;
        double zoom, expected;
    } cases[] = {
        {KXSizeUnitInch, 300, 0.24, 0.72},       {KXSizeUnitCentimeter, 300, 0.24, 0.24},
        {KXSizeUnitPixel, 300, 0.24, 0.24},      {KXSizeUnitMillimeter, 300, 0.24, 0.24 * 0.011811023578047752 * 300},
        {KXSizeUnitInch, 72, 1.0, 0.72},         {KXSizeUnitPixel, 72, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        const KXSize size(3000, 2000, c.unit, c.dpi);
        // Each case resets the page size and zoom before reading the increment, and the failure
        // message names the unit and resolution.
        canvas()->setPageSize(&size);
        canvas()->setZoomValue(c.zoom);
        EXPECT_NEAR(view()->moveIncrement(), c.expected, 1e-12) << int(c.unit) << " " << c.dpi;
    }
}

TEST_F(CanvasEditingTest, ArrowKeysNudgeEachPressAsItsOwnStepWithGuidesUntilTheRealRelease) {
    // Centred across the page: the vertical centre guide shows while a nudge keeps it there.
    auto a = plain({175, 100, 50, 50});
    // Selected together with a, the locked frame must stay where it is at every nudge.
    auto locked = plain({20, 20, 30, 30});
    locked->setLocked(true);
    view()->setSelectedGraphs({a, locked});
    settle();
    // Each press moves a by one point; Up adds to y, so 100 becomes 101.
    key(Qt::Key_Up);
    expectFrame(a->frameRect(), Rect(175, 101, 50, 50));
    expectFrame(locked->frameRect(), Rect(20, 20, 30, 30));
    EXPECT_TRUE(view()->auxiliaryLayer()->hasLine());
    // X11 repeats a held key as release-press pairs marked as repeats: the guides stay.
    keyUp(Qt::Key_Up, true);
    EXPECT_TRUE(view()->auxiliaryLayer()->hasLine());
    // Two repeats after the first press move a to 103. The releases between them, marked as
    // repeats, do not hide the guides.
    key(Qt::Key_Up, {}, {}, true);
    keyUp(Qt::Key_Up, true);
    key(Qt::Key_Up, {}, {}, true);
    EXPECT_TRUE(view()->auxiliaryLayer()->hasLine());
    expectFrame(a->frameRect(), Rect(175, 103, 50, 50));
    // The real release hides the guides.
    keyUp(Qt::Key_Up);
    EXPECT_FALSE(view()->auxiliaryLayer()->hasLine());
    // Left, Down and Right bring a to 174,103, then 174,102, then 175,102.
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    expectFrame(a->frameRect(), Rect(175, 102, 50, 50));
    // Six steps: the first Up, its two repeats, and the three later presses. One undo reverts only
    // the Right.
    EXPECT_EQ(undoSteps(), 6);
    undo().undo();
    expectFrame(a->frameRect(), Rect(174, 102, 50, 50));
}

TEST_F(CanvasEditingTest, DeleteRemovesTheActivePathNodeOnlyOrTheUnlockedSelection) {
    auto path = penPath({{100, 100}, {200, 100}, {200, 180}, {100, 180}});
    view()->setSelectedGraphs({path});
    settle();
    // A click on a node makes it the path's active node.
    click({200, 180});
    // customPointElement is -1 when no node is active, so the click must have set one.
    ASSERT_NE(path->customPointElement(), -1);
    const std::size_t nodes = path->customPointsArray().size();
    key(Qt::Key_Delete);
    EXPECT_EQ(path->customPointsArray().size(), nodes - 1);
    // The path loses one node and stays on the canvas as its first graph.
    EXPECT_EQ(canvas()->indexOfGraph(path.get()), 0);

    auto a = plain({20, 20, 30, 30});
    auto b = plain({60, 20, 30, 30});
    auto locked = plain({100, 20, 30, 30});
    locked->setLocked(true);
    view()->setSelectedGraphs({a, b, locked});
    // Backspace deletes as Delete does: the two unlocked frames go and the locked one stays. The
    // path is no longer selected, so it is kept too.
    key(Qt::Key_Backspace);
    EXPECT_EQ(canvas()->indexOfGraph(a.get()), -1);
    EXPECT_EQ(canvas()->indexOfGraph(b.get()), -1);
    EXPECT_GE(canvas()->indexOfGraph(locked.get()), 0);
    EXPECT_GE(canvas()->indexOfGraph(path.get()), 0);
}

TEST_F(CanvasEditingTest, NudgingAPathNodeMovesTheNodeAndNeverAnElementBeforeTheFirst) {
    auto path = penPath({{100, 100}, {200, 100}, {200, 180}, {100, 180}});
    view()->setSelectedGraphs({path});
    settle();
    // The click makes the node at 200,180, on the path's right edge, the active one.
    click({200, 180});
    ASSERT_TRUE(view()->handerInfo());
    const Rect frame = path->frameRect();
    key(Qt::Key_Right);
    // Moving that node right by one widens the frame by one and keeps the origin, since the node
    // lies on the right edge.
    EXPECT_EQ(path->frameRect(), Rect(frame.origin.x, frame.origin.y, frame.size.width + 1, frame.size.height));
    // A first control handle of the first element has no node before it: nothing moves, nothing breaks.
    view()->setHanderInfo(kx::ValueDictionary{{QStringLiteral("element"), kx::Value(0)},
                                              {QStringLiteral("changeType"), kx::Value(3)}});
    // Every node's point3 is kept so the loop below can show that nothing moved at all.
    const KXPathPointArray before = path->customPointsArray();
    const Rect frameBefore = path->frameRect();
    key(Qt::Key_Left);
    EXPECT_EQ(path->frameRect(), frameBefore);
    ASSERT_EQ(path->customPointsArray().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(path->customPointsArray()[i]->point3(), before[i]->point3());
}

TEST_F(CanvasEditingTest, EscapeLeavesThePenToolAndOtherKeysStopAtTheView) {
    view()->enterDrawMode();
    // Escape ends the pen tool.
    key(Qt::Key_Escape, {}, QStringLiteral("\x1b"));
    EXPECT_FALSE(view()->isCustomDrawMode());
    auto a = plain({20, 20, 30, 30});
    view()->setSelectedGraphs({a});
    settle();
    // F5 is sent already ignored. The view must accept it, so it goes no further, and it must
    // neither move the selection nor record an undo step.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    f5.ignore();
    QApplication::sendEvent(view(), &f5);
    EXPECT_TRUE(f5.isAccepted());
    EXPECT_EQ(a->frameRect(), Rect(20, 20, 30, 30));
    EXPECT_FALSE(undo().canUndo());
}

// ---- cursors ----

TEST_F(CanvasEditingTest, CursorOfADirectionFollowsTheEighthsOfATurn) {
    // e is an eighth of a half turn, π/8. The table pins angles on and between these steps, plus a
    // whole turn and a negative angle, to the kinds listed.
    const double e = kPi / 8;
    const struct {
        double angle;
        Kind kind;
    } cases[] = {
        {0, Kind::UpDown},         {e * 0.5, Kind::UpDown},    {e, Kind::TrToBl},        {3 * e, Kind::TrToBl},
        {3.5 * e, Kind::LeftRight}, {5 * e, Kind::Arrow},      {5.5 * e, Kind::TlToBr},  {7 * e, Kind::Arrow},
        {8 * e, Kind::UpDown},     {9 * e, Kind::TrToBl},      {12 * e, Kind::LeftRight}, {13 * e, Kind::Arrow},
        {14 * e, Kind::TlToBr},    {15 * e, Kind::TlToBr},     {2 * kPi, Kind::UpDown},  {-0.1, Kind::Arrow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KXPreview::cursorOfAngle(c.angle), c.kind) << c.angle / e << " eighths";
}

TEST_F(CanvasEditingTest, TheCursorTellsWhatADragWouldDo) {
    auto box = plain({100, 100, 100, 50});
    auto star = special(KXShapeTypeStar, {250, 100, 100, 100});
    // Box and star are both selected, so the box's tracker handles and the star's own handles are
    // on screen together.
    view()->setSelectedGraphs({box, star});
    settle();
    const Rect f = box->frameRect();
    const KXTracker& tracker = *box->tracker();
    const struct {
        Point at;
        Kind kind;
    } cases[] = {
        {tracker.positionOfNode(KXTrackerNodeRotate, f), Kind::Rotate},
        {tracker.positionOfNode(1, f), Kind::UpDown},
        {tracker.positionOfNode(2, f), Kind::TrToBl},
        {tracker.positionOfNode(3, f), Kind::LeftRight},
        {tracker.positionOfNode(4, f), Kind::TlToBr},
        {{150, 125}, Kind::Arrow},
        {{20, 20}, Kind::Arrow},
    };
    for (const auto& c : cases) {
        // Hover moves the mouse with no button pressed. The kind is read after each move,
        // including over the box's inside and over empty page, both of which give Arrow.
        hover(c.at);
        EXPECT_EQ(view()->cursorKind(), c.kind) << c.at.x << ", " << c.at.y;
    }
    const auto handles = star->handles(false);
    ASSERT_FALSE(handles.empty());
    // The star's first handle, in shape coordinates, is offset by the frame origin 250,100. Over
    // it the cursor is Drag, drawn from a bitmap.
    const Point h = handles.front().hitSquare->center();
    hover({250 + h.x, 100 + h.y});
    EXPECT_EQ(view()->cursorKind(), Kind::Drag);
    EXPECT_EQ(view()->cursor().shape(), Qt::BitmapCursor);
    // In the pen tool the cursor is Pen even over empty page; leaving the tool returns both the
    // kind and the Qt cursor to the arrow.
    view()->enterDrawMode();
    hover({20, 20});
    EXPECT_EQ(view()->cursorKind(), Kind::Pen);
    view()->exitDrawMode();
    EXPECT_EQ(view()->cursorKind(), Kind::Arrow);
    EXPECT_EQ(view()->cursor().shape(), Qt::ArrowCursor);
}

// With the desktop's cursors at 48 points, the rotate and corner cursors are 48 points too, drawn from the
// double-sized images, their hot spot in the middle.
TEST_F(CanvasEditingTest, ImageCursorsTakeTheDesktopsCursorSize) {
    // XCURSOR_SIZE holds 48 for the scope of the override named size.
    const kxtest::EnvironmentOverride size("XCURSOR_SIZE", "48");
    auto box = plain({100, 100, 100, 50});
    view()->setSelectedGraphs({box});
    settle();
    const Rect f = box->frameRect();
    const KXTracker& tracker = *box->tracker();
    for (const auto& [at, kind] : {std::pair(tracker.positionOfNode(KXTrackerNodeRotate, f), Kind::Rotate),
                                   std::pair(tracker.positionOfNode(2, f), Kind::TrToBl)}) {
        hover(at);
        ASSERT_EQ(view()->cursorKind(), kind);
        const QCursor cursor = view()->cursor();
        const QPixmap image = cursor.pixmap();
        // The pixmap carries device pixels, 48 times the device pixel ratio, while its
        // device-independent size is 48 and the hot spot sits at 24,24 in the middle.
        EXPECT_EQ(QSizeF(image.size()), QSizeF(48, 48) * view()->devicePixelRatioF());
        EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(48, 48));
        EXPECT_EQ(cursor.hotSpot(), QPoint(24, 24));
        // Hovering empty page between the two handles ends each cursor before the next one is
        // read.
        hover({20, 20});
    }
}

TEST_F(CanvasEditingTest, InCropModeTheCursorShowsTheImageHandles) {
    auto shape = photo({150, 100, 100, 80}, {300, 200});
    view()->setSelectedGraphs({shape});
    view()->beginCropPhoto(shape->photo());
    // Handle positions come from the whole image, not the frame, because in crop mode the handles
    // belong to the image.
    const Rect image = fullImage(*shape);
    KXTracker tracker;
    hover(tracker.positionOfNode(3, image));
    EXPECT_EQ(view()->cursorKind(), Kind::LeftRight);
    hover(tracker.positionOfNode(0, image));
    EXPECT_EQ(view()->cursorKind(), Kind::TlToBr);
    // 200,140 is inside the window but on no handle, so the cursor is the plain arrow.
    hover({200, 140});
    EXPECT_EQ(view()->cursorKind(), Kind::Arrow);
}

// ---- context menu ----

TEST_F(CanvasEditingTest, RightClickSelectsAndShowsTheItemsThatFitTheSelection) {
    kxtest::ExpectedQtWarning noGrab(QStringLiteral("does not support grabbing"), 0);
    QMenu menu;
    // The photo items carry a menu tag in their data; Group, Ungroup and Copy carry none.
    QAction* group = menu.addAction(QStringLiteral("Group"));
    QAction* ungroup = menu.addAction(QStringLiteral("Ungroup"));
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* crop = menu.addAction(QStringLiteral("Crop"));
    crop->setData(KXMenuTagPhotoCommand);
    QAction* unlocked = menu.addAction(QStringLiteral("Replace"));
    unlocked->setData(KXMenuTagUnlockedPhoto);
    QAction* effect = menu.addAction(QStringLiteral("Effect"));
    effect->setData(KXMenuTagPhoto);
    view()->setContextMenu(&menu);
    auto picture = photo({40, 40, 80, 80}, {100, 100});
    auto a = plain({200, 40, 60, 60});
    auto b = plain({300, 40, 60, 60});
    // Sends a context menu event at the view point for the page point, finishes the event's work
    // and closes the menu, so each call can read the items' visibility afterward.
    const auto rightClick = [&](const Point& p) {
        const QPoint at = view()->viewPointForPagePoint(p).toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view()->mapToGlobal(at));
        QApplication::sendEvent(view(), &event);
        kxtest::endEvent();
        menu.close();
    };
    view()->setSelectedGraphs({a, b});
    // A right click on the photo, outside the a and b selection, replaces the selection with the
    // photo. It shows Copy and the three photo items but not the arrangement items.
    rightClick({80, 80});
    EXPECT_EQ(view()->selectedGraphs(), (KXCanvas::GraphList{picture}));
    EXPECT_FALSE(group->isVisible() || ungroup->isVisible());
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(crop->isVisible() && unlocked->isVisible() && effect->isVisible());
    rightClick({230, 70});
    EXPECT_EQ(view()->selectedGraphs(), (KXCanvas::GraphList{a}));
    // On the plain frame the photo items hide.
    EXPECT_FALSE(crop->isVisible() || unlocked->isVisible() || effect->isVisible());
    // On an object of a multiple selection the selection stays, and the arrangement items show.
    view()->setSelectedGraphs({a, b});
    rightClick({330, 70});
    EXPECT_EQ(view()->selectedGraphs().size(), 2u);
    EXPECT_TRUE(group->isVisible() && ungroup->isVisible());
    // During a drag's edit a right click does nothing.
    view()->setSelectedGraphs({a});
    // The press and move leave a drag's edit open, so the right click on the photo is ignored
    // until the release.
    press({230, 70});
    move({240, 75});
    rightClick({80, 80});
    EXPECT_EQ(view()->selectedGraphs(), (KXCanvas::GraphList{a}));
    release({240, 75});
}

}  // namespace
