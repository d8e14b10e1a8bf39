/*
 * These tests cover the overlay layer that draws over a page layer: selection handles, path and
 * line nodes, guide lines, the marquee, the margin mask and box, crop nodes and the highlight of a
 * layer being replaced. The fixture builds a 500 x 400 root holding a page layer at (50, 40) and
 * an overlay covering the whole root, and links page and overlay to each other. Graphs are placed
 * by frames in the 400 x 300 preview, which add() turns into relative rects. The overlay is
 * painted into a fresh 500 x 400 bitmap and probed point by point, with y counted up from the
 * bottom. Other tests watch the repaint requests that reach a LayerHost and check that the
 * overlay's links to graphs, photos and layers clear themselves when those objects go away.
 */
#include "page_layers/auxiliary_layer.h"
#include "page_layers/canvas_layer.h"
#include "page_layers/graph_layer.h"
#include "page_layers/shape_layer.h"
#include "model/background.h"
#include "model/photo.h"
#include "model/shape.h"
#include "model/tracker.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer_host.h"
#include "model/shapes/symbol_shape.h"
#include "support/pixel_probe.h"

#include "model/page_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using kxtest::Rgba;

namespace {

// A pen-drawn path shape of a given number of straight segments, built for any frame.
class PathShape : public KXShape {
public:
    // The segment count is fixed at construction; the path itself is rebuilt for whatever rect it
    // is asked for.
    explicit PathShape(int segments) : m_segments(segments) { setShapeType(0); }
    // It starts 10 in from the rect's origin, and each segment steps 25 to the right, 20 further
    // on for odd steps and back for even ones; in the overlay rect at (150, 140) this gives (160,
    // 150), (185, 170) and (210, 150), one element more than the segment count.
    kx::BezierPath shapePathWithRect(const kx::Rect& rect) const override {
        kx::BezierPath path;
        path.moveTo({rect.origin.x + 10, rect.origin.y + 10});
        for (int i = 1; i <= m_segments; ++i)
            path.lineTo({rect.origin.x + 10 + 25.0 * i, rect.origin.y + 10 + (i % 2 ? 20 : 0)});
        return path;
    }

private:
    int m_segments;
};

// Counts repaint reports and ignores the rects they cover.
class CountingHost : public kx::LayerHost {
public:
    void layerNeedsRepaint(const kx::Rect&) override { ++reports; }
    int reports = 0;
};

// The page (800 x 600 pixels) shown at half size at (50, 40) of a 500 x 400 root; the overlay covers the root.
class AuxiliaryLayerTest : public ::testing::Test {
protected:
    // The page and overlay each get a pointer to the other; the assertion pins the 400 x 300
    // preview size that add() divides by.
    void SetUp() override {
        kxtest::registerPageClasses();
        root = std::make_shared<kx::Layer>();
        root->setFrame({0, 0, 500, 400});
        page = KXCanvasLayer::create();
        overlay = std::make_shared<KXAuxiliaryLayer>();
        root->addSublayer(page);
        root->addSublayer(overlay);
        page->setFrame({50, 40, 400, 300});
        overlay->setFrame({0, 0, 500, 400});
        page->setAuxiliaryLayer(overlay.get());
        overlay->setCanvasLayer(page.get());
        ASSERT_EQ(canvas()->previewSize(), kx::Size(400, 300));
    }
    // The margin-box setting lives in the shared standard defaults, so it is turned off after each
    // test to keep the next one from drawing the box.
    void TearDown() override { kx::UserDefaults::standard().setValue(KXShowMarginBox, false); }
    KXCanvas* canvas() { return page->canvas(); }

    // The graph joins the canvas before its rect is set; (100, 100, 100, 50) in the preview
    // becomes (0.25, 0.333, 0.25, 0.167).
    template <class G>
    std::shared_ptr<G> add(std::shared_ptr<G> graph, const kx::Rect& previewFrame) {
        canvas()->addGraph(graph);
        graph->setRelativeRect({previewFrame.origin.x / 400, previewFrame.origin.y / 300,
                                previewFrame.size.width / 400, previewFrame.size.height / 300});
        return graph;
    }
    // A shape with its text and photo cleared, placed by its preview frame.
    std::shared_ptr<KXShape> plainShape(const kx::Rect& frame) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        shape->setPhoto(nullptr);
        return add(shape, frame);
    }
    // Paints the overlay directly into a new context the size of the root, so what is checked is
    // this paint and not any cached contents.
    QImage paint() {
        kx::BitmapContext context(500, 400);
        overlay->paint(context);
        return context.makeImage().qimage();
    }
    // Fractional points are floored: 99.9 reads pixel 99 and 100.2 reads pixel 100, which lets the
    // margin test probe either side of the box's edge at x 100.
    static Rgba at(const QImage& image, double x, double y) {
        return kxtest::pixelAtYUp(image, int(std::floor(x)), int(std::floor(y)));
    }
    // Yellow is bright red and green with little blue and more than faint alpha; clear means fully
    // transparent.
    static bool isYellow(const Rgba& c) { return c.a > 60 && c.r > 200 && c.g > 200 && c.b < 60; }
    static bool isClear(const Rgba& c) { return c.a == 0; }

    std::shared_ptr<kx::Layer> root;
    std::shared_ptr<KXCanvasLayer> page;
    std::shared_ptr<KXAuxiliaryLayer> overlay;
};

// The selection fill colour, 24, 231, 161 out of 255, is also the colour expected on a line's
// active end handle.
TEST_F(AuxiliaryLayerTest, StartsInNormalModeWithNoDraggedNodeAndTheHandleColours) {
    EXPECT_EQ(overlay->draggingNode(), KXTrackerNodeNone);
    EXPECT_EQ(overlay->drawMode(), KXAuxiliaryDrawModeNormal);
    EXPECT_EQ(overlay->draggingGraph(), nullptr);
    EXPECT_FALSE(overlay->hasLine());
    EXPECT_TRUE(overlay->selectionFrame().isEmpty());
    EXPECT_FALSE(overlay->cropTracker1().hasRotateNode());
    const kx::Color sel = overlay->selFillColor();
    EXPECT_NEAR(sel.red() * 255, 24, 0.01);
    EXPECT_NEAR(sel.green() * 255, 231, 0.01);
    EXPECT_NEAR(sel.blue() * 255, 161, 0.01);
    // No bitmap is cached for the overlay: it is painted directly.
    overlay->displayIfNeeded();
    // Even after displayIfNeeded the overlay keeps no contents and has nothing left to display.
    EXPECT_TRUE(overlay->contents().isNull());
    EXPECT_FALSE(overlay->needsDisplay());
}

// Only the locked shape shows the yellow edge, and only the unlocked one shows a white node.
TEST_F(AuxiliaryLayerTest, LockedGraphShowsAYellowOutlineWithoutNodes) {
    // Frame (100, 100, 100, 50) on the page: (150, 140, 100, 50) in the overlay; its top middle node is at
    // (200, 190).
    struct Case {
        bool locked;
        bool yellowEdge;
        bool whiteNode;
    } cases[] = {{true, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        auto shape = plainShape({100, 100, 100, 50});
        shape->setLocked(c.locked);
        // Clears every graph's selection so only this shape carries handles.
        canvas()->setAllGrpahsSelection(false);
        shape->setSelected(true);
        const QImage image = paint();
        SCOPED_TRACE(c.locked ? "locked" : "unlocked");
        EXPECT_EQ(isYellow(at(image, 175, 190)), c.yellowEdge) << at(image, 175, 190);
        const Rgba node = at(image, 200, 192);
        EXPECT_EQ(node.a == 255 && node.r == 255 && node.g == 255 && node.b == 255, c.whiteNode) << node;
        // Removed so that the next case paints a single shape.
        canvas()->removeGraph(shape.get());
    }
}

// A path of 1 segment has 2 elements and shows its nodes without the rectangle's corner node; with
// 2 segments, 3 elements, the corner at (150, 140) is drawn opaque.
TEST_F(AuxiliaryLayerTest, PathNodesShowWithoutASelectionRectangleUntilThePathHasMoreThanTwoElements) {
    // The frame's bottom-left corner node would be at (150, 140); path nodes sit at (160, 150) and
    // (185, 170).
    for (int segments : {1, 2}) {
        auto path = add(std::make_shared<PathShape>(segments), {100, 100, 100, 50});
        path->setText(nullptr);
        path->setPhoto(nullptr);
        canvas()->setAllGrpahsSelection(false);
        path->setSelected(true);
        ASSERT_EQ(path->path().elementCount(), segments + 1);
        const QImage image = paint();
        SCOPED_TRACE(segments);
        EXPECT_COLOR_NEAR(at(image, 160, 150), (Rgba{255, 255, 255, 255}), 0);
        EXPECT_COLOR_NEAR(at(image, 185, 170), (Rgba{255, 255, 255, 255}), 0);
        const Rgba corner = at(image, 150, 140);
        if (segments == 1)
            EXPECT_TRUE(isClear(corner)) << corner;
        else
            EXPECT_EQ(corner.a, 255) << corner;
        canvas()->removeGraph(path.get());
    }
}

// setPointElement(1) makes the end point active, so the end handle takes the selection colour
// while the start stays white.
TEST_F(AuxiliaryLayerTest, LinesShowOnlyTheirEndHandlesTheActiveOneInTheActiveColour) {
    auto line = KXSymbolShape::symbolShapeWithType(KXShapeTypeLine, {0.1, 0.1, 0.2, 0.2});
    line->setText(nullptr);
    line->setPhoto(nullptr);
    add(line, {100, 100, 100, 50});
    canvas()->setAllGrpahsSelection(false);
    line->setSelected(true);
    line->setPointElement(1);
    const kx::Rect f = line->frameRect();
    ASSERT_GE(line->path().elementCount(), 2);
    const kx::Point start = line->path().elementAtIndex(0).points[0];
    const kx::Point end = line->path().elementAtIndex(1).points[0];
    const QImage image = paint();
    // A path point is made into overlay coordinates by adding the page's offset (50, 40) and the
    // line's frame origin.
    const Rgba first = at(image, 50 + f.origin.x + start.x, 40 + f.origin.y + start.y);
    const Rgba second = at(image, 50 + f.origin.x + end.x, 40 + f.origin.y + end.y);
    EXPECT_COLOR_NEAR(first, (Rgba{255, 255, 255, 255}), 0);
    EXPECT_COLOR_NEAR(second, (Rgba{24, 231, 161, 255}), 1);
    // No selection rectangle: the middle of the frame's edges is clear.
    EXPECT_TRUE(isClear(at(image, 200, 190)));
    EXPECT_TRUE(isClear(at(image, 150, 165)));
}

// The margin is in page pixels: (100, 100, 600, 400) at half size plus the offset (50, 40) is
// (100, 90, 300, 200) in the overlay, so (60, 60) and (440, 330) lie on the page outside it and
// come out white.
TEST_F(AuxiliaryLayerTest, MarginClipMasksThePageOutsideTheMarginInWhite) {
    canvas()->setMarginRect({100, 100, 600, 400});  // (100, 90, 300, 200) in the overlay
    canvas()->setClipMargin(true);
    QImage image = paint();
    EXPECT_COLOR_NEAR(at(image, 60, 60), (Rgba{255, 255, 255, 255}), 0);
    EXPECT_COLOR_NEAR(at(image, 440, 330), (Rgba{255, 255, 255, 255}), 0);
    EXPECT_TRUE(isClear(at(image, 200, 150)));
    EXPECT_TRUE(isClear(at(image, 20, 20)));  // outside the page
    // The margin box shows only with the setting on, in blue.
    EXPECT_TRUE(isClear(at(image, 100.2, 150)));
    kx::UserDefaults::standard().setValue(KXShowMarginBox, true);
    canvas()->setClipMargin(false);
    image = paint();
    const Rgba edge = at(image, 99.9, 150);
    EXPECT_GT(edge.a, 0);
    EXPECT_EQ(edge.r, 0);
    EXPECT_GT(edge.b, 200);
    EXPECT_TRUE(isClear(at(image, 60, 60)));
}

// The frame sits on half pixels, so its one-pixel stroke covers row 250; inside, the faint fill
// has alpha 51, and x 290 is outside the frame.
TEST_F(AuxiliaryLayerTest, MarqueeIsStrokedGreyAndFilledFaintly) {
    overlay->setSelectionFrame({300.5, 250.5, 80, 50});
    const QImage image = paint();
    EXPECT_COLOR_NEAR(at(image, 340, 275), (Rgba{170, 182, 189, 51}), 2);
    EXPECT_COLOR_NEAR(at(image, 340, 250), (Rgba{191, 191, 191, 255}), 3);
    EXPECT_TRUE(isClear(at(image, 290, 275)));
}

// Painted twice to show that drawing a guide does not use it up; only clearLine removes it.
TEST_F(AuxiliaryLayerTest, GuideLinesStayUntilClearedNotUntilDrawn) {
    overlay->addLine(KXLine(20, 10.5, 480, 10.5));
    for (int paints = 0; paints < 2; ++paints)
        EXPECT_TRUE(isYellow(at(paint(), 240, 10))) << paints;
    EXPECT_TRUE(overlay->hasLine());
    overlay->clearLine();
    EXPECT_TRUE(isClear(at(paint(), 240, 10)));
}

// A repaint of part of the view draws the guides there exactly as a paint of the whole overlay does.
TEST_F(AuxiliaryLayerTest, GuideLinesDrawTheSameInAPartOfTheOverlay) {
    overlay->addLine(KXLine(20, 10.5, 480, 10.5));
    overlay->addLine(KXLine(250.5, 395, 250.5, 5));
    overlay->addLine(KXLine(30, 30, 300, 200));
    const QImage whole = paint();
    // The vertical guide is stroked in pieces: it shows the same on every row, with no seam between them
    // (rows 220-245 are where the slanted guide crosses it).
    for (int y = 20; y <= 380; ++y) {
        // Rows 220 to 245 are skipped.
        if (y >= 220 && y <= 245)
            continue;
        ASSERT_EQ(whole.pixel(249, y), whole.pixel(249, 200)) << y;
        ASSERT_EQ(whole.pixel(250, y), whole.pixel(250, 200)) << y;
    }
    const kx::Rect parts[] = {{100, 0, 80, 60}, {230, 150, 50, 50}, {0, 300, 40, 40}, {245, 380, 30, 20}};
    // Each part is painted with a clip and compared with the same area of the whole paint; with y
    // counted up, part (100, 0, 80, 60) is image rows 340 to 399.
    for (const kx::Rect& part : parts) {
        kx::BitmapContext context(500, 400);
        context.clipToRect(part);
        overlay->paint(context);
        const QRect rows(int(part.minX()), 400 - int(part.maxY()), int(part.width()), int(part.height()));
        EXPECT_EQ(context.makeImage().qimage().copy(rows), whole.copy(rows))
            << part.minX() << ", " << part.minY();
    }
}

// With the shape at (150, 140, 100, 50) in the overlay, its top middle node lies near (200, 190)
// and node 2 is the top-right corner at (250, 190), probed one pixel inside.
TEST_F(AuxiliaryLayerTest, DraggedNodeAloneIsDrawnWhileDragging) {
    auto shape = plainShape({100, 100, 100, 50});
    shape->setSelected(true);
    overlay->addLine(KXLine(20, 10.5, 480, 10.5));
    overlay->setDraggingGraph(shape.get());
    // The body: no handle at all; guide lines still show.
    overlay->setDraggingNode(KXTrackerNodeNone);
    QImage image = paint();
    EXPECT_TRUE(isClear(at(image, 250, 190)));
    EXPECT_TRUE(isClear(at(image, 200, 192)));
    EXPECT_TRUE(isYellow(at(image, 240, 10)));
    // The top-right corner (node 2): that node only.
    overlay->setDraggingNode(2);
    image = paint();
    EXPECT_COLOR_NEAR(at(image, 249, 189), (Rgba{255, 255, 255, 255}), 0);
    EXPECT_TRUE(isClear(at(image, 200, 192)));
    EXPECT_TRUE(isClear(at(image, 150, 140)));
}

// The crop corner comes from the photo's full image rect in preview coordinates plus the (50, 40)
// offset, and is probed one pixel to the right and one below.
TEST_F(AuxiliaryLayerTest, CropHandlesOnlyInCropRenderMode) {
    auto shape = std::make_shared<KXShape>();
    shape->setText(nullptr);
    add(shape, {100, 100, 100, 50});
    ASSERT_TRUE(shape->photo());
    KXPhoto* photo = shape->photo();
    overlay->setCroppingPhoto(photo);
    ASSERT_EQ(overlay->croppingPhoto(), photo);
    const kx::Rect image = photo->fullImageRectForDrawing(shape->frameRect());
    const kx::Point corner(50 + image.origin.x, 40 + image.maxY());  // node 0, top-left
    photo->setRenderMode(0);
    EXPECT_TRUE(isClear(at(paint(), corner.x + 1, corner.y - 1)));
    EXPECT_EQ(overlay->cropTrackNodeAtPoint({image.origin.x, image.maxY()}), KXTrackerNodeNone);
    EXPECT_EQ(overlay->angleOfCropTrackNode(0), 0);
    // In render mode 1 the nodes are drawn in yellow, and hit-testing finds node 0 at the top-left
    // and node 4 at (maxX, origin.y); in mode 0 neither happens.
    photo->setRenderMode(1);
    const Rgba node = at(paint(), corner.x + 1, corner.y - 1);
    EXPECT_COLOR_NEAR(node, (Rgba{255, 255, 0, 255}), 0);
    EXPECT_EQ(overlay->cropTrackNodeAtPoint({image.origin.x, image.maxY()}), 0u);
    EXPECT_EQ(overlay->cropTrackNodeAtPoint({image.maxX(), image.origin.y}), 4u);
    // Painting the crop nodes leaves the photo's crop rect as it was.
    const kx::Rect before = photo->cropRect();
    paint();
    EXPECT_EQ(photo->cropRect(), before);
    // Removing any graph ends the crop display.
    auto other = plainShape({10, 10, 10, 10});
    canvas()->removeGraph(other.get());
    EXPECT_EQ(overlay->croppingPhoto(), nullptr);
}

// While the display is locked, setNeedsDisplay on the overlay or on the page neither marks the
// overlay nor reaches the host; after unlocking, a request does both.
TEST_F(AuxiliaryLayerTest, RedrawsAreIgnoredWhileLocked) {
    plainShape({100, 100, 100, 50})->setSelected(true);
    CountingHost host;
    root->setHost(&host);
    overlay->displayIfNeeded();
    overlay->lockDisplay();
    overlay->setNeedsDisplay();
    page->setNeedsDisplay();
    EXPECT_FALSE(overlay->needsDisplay());
    const int reports = host.reports;
    overlay->setNeedsDisplay();
    EXPECT_EQ(host.reports, reports);
    overlay->unlockDisplay();
    overlay->setNeedsDisplay();
    EXPECT_TRUE(overlay->needsDisplay());
    EXPECT_GT(host.reports, reports);
    root->setHost(nullptr);
}

// Posting KXShowMarginBoxChanged marks the overlay dirty whether the setting is turned on or off.
TEST_F(AuxiliaryLayerTest, MarginBoxSettingChangeRedraws) {
    canvas()->setMarginRect({100, 100, 600, 400});
    overlay->displayIfNeeded();
    kx::UserDefaults::standard().setValue(KXShowMarginBox, true);
    kx::NotificationCenter::defaultCenter().post(KXShowMarginBoxChanged, nullptr);
    EXPECT_TRUE(overlay->needsDisplay());
    // Turning it off again repaints where the box was painted.
    paint();
    overlay->displayIfNeeded();
    kx::UserDefaults::standard().setValue(KXShowMarginBox, false);
    kx::NotificationCenter::defaultCenter().post(KXShowMarginBoxChanged, nullptr);
    EXPECT_TRUE(overlay->needsDisplay());
}

// Areas joins every reported rect into one.
TEST_F(AuxiliaryLayerTest, RedisplayReportsAroundTheMarksNotTheWholeView) {
    class Areas : public kx::LayerHost {
    public:
        void layerNeedsRepaint(const kx::Rect& rect) override { area = area.isNull() ? rect : area.united(rect); }
        kx::Rect area = kx::Rect::null();
    } host;
    // The old place (150, 140, 100, 50), widened by 7 on each side and given 24 more in height for
    // the rotate node, is (143, 133, 114, 88); the new place (160, 146) gives (153, 139, 114, 88).
    auto shape = plainShape({100, 100, 100, 50});  // (150, 140, 100, 50) in the overlay
    shape->setSelected(true);
    paint();
    overlay->setHost(&host);  // what the overlay itself reports
    host.area = kx::Rect::null();
    // Moving a selected graph (as an inspector or a nudge does) redraws its handles by itself.
    shape->setRelativeRect({110 / 400.0, 106 / 300.0, 100 / 400.0, 50 / 300.0});  // (160, 146, 100, 50)
    // Both the old and the new place of the handles, with the rotate node above; not the whole overlay.
    EXPECT_TRUE(host.area.contains(kx::Rect(143, 133, 114, 88)));
    EXPECT_TRUE(host.area.contains(kx::Rect(153, 139, 114, 88)));
    // The area must stay under a quarter of the 500 x 400 overlay, 50000.
    EXPECT_LT(host.area.size.width * host.area.size.height, 0.25 * 500 * 400);
    EXPECT_FALSE(host.area.contains(kx::Point(20, 380)));
    overlay->setHost(nullptr);
}

// Setting the same layer a second time does not mark the overlay; the highlight fills the outline
// in white at alpha 102.
TEST_F(AuxiliaryLayerTest, ReplacingHighlightRedrawsOnChangeAndFillsTheOutline) {
    auto shape = plainShape({100, 100, 100, 50});
    auto* target = dynamic_cast<KXShapeLayer*>(shape->render());
    ASSERT_TRUE(target);
    overlay->displayIfNeeded();
    overlay->setReplacingLayer(target);
    EXPECT_TRUE(overlay->needsDisplay());
    overlay->displayIfNeeded();
    overlay->setReplacingLayer(target);
    EXPECT_FALSE(overlay->needsDisplay());
    EXPECT_COLOR_NEAR(at(paint(), 200, 165), (Rgba{255, 255, 255, 102}), 2);
}

// Removing the graph clears the replacing layer, freeing a loose shape clears the dragged graph
// and the cropping photo, and freeing either side of the page-overlay pair clears the other's
// pointer, with paints and redisplays after each step going through without them.
TEST_F(AuxiliaryLayerTest, LinksToGraphsPhotosAndLayersAreWeak) {
    auto shape = plainShape({100, 100, 100, 50});
    auto photoShape = std::make_shared<KXShape>();
    photoShape->setText(nullptr);
    add(photoShape, {200, 100, 50, 50});
    overlay->setReplacingLayer(dynamic_cast<KXShapeLayer*>(photoShape->render()));
    ASSERT_NE(overlay->replacingLayer(), nullptr);
    // The photo's layer goes with its graph's removal.
    canvas()->removeGraph(photoShape.get());
    EXPECT_EQ(overlay->replacingLayer(), nullptr);
    // Graphs and photos released elsewhere are no longer linked.
    auto loose = std::make_shared<KXShape>();
    overlay->setDraggingGraph(loose.get());
    overlay->setDraggingNode(2);
    overlay->setCroppingPhoto(loose->photo());
    loose->photo()->setRenderMode(1);
    ASSERT_EQ(overlay->draggingGraph(), loose.get());
    ASSERT_EQ(overlay->croppingPhoto(), loose->photo());
    loose.reset();
    EXPECT_EQ(overlay->draggingGraph(), nullptr);
    EXPECT_EQ(overlay->croppingPhoto(), nullptr);
    paint();
    // So is the page layer, and the page layer's link to the overlay.
    page->removeFromSuperlayer();
    std::weak_ptr<KXCanvasLayer> weakPage = page;
    page.reset();
    EXPECT_TRUE(weakPage.expired());
    EXPECT_EQ(overlay->canvasLayer(), nullptr);
    paint();
    auto other = KXCanvasLayer::create();
    other->setAuxiliaryLayer(overlay.get());
    overlay->removeFromSuperlayer();
    overlay.reset();
    EXPECT_EQ(other->auxiliaryLayer(), nullptr);
    other->setNeedsDisplay();
}

}  // namespace
