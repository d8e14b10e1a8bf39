/*
 * Tests when a layer draws its own contents and what it keeps afterwards. Drawing happens only
 * after setNeedsDisplay or setNeedsDisplayInRect marks the layer, or when display() is called
 * directly; renderLayerTree displays marked layers before compositing, and changes made without a
 * mark leave the cached image untouched. PaintingLayer counts its drawInContext calls so a test
 * can tell whether a draw happened, and RectanglesLayer draws a list of rectangles so a partial
 * redisplay can be compared with a whole one. pixelAtYUp reads pixels counting rows up from the
 * bottom, matching the layers' y-up coordinates.
 */
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_renderer.h"
#include "platform/layers/screen_scale.h"
#include "layer_test_support.h"

#include "support/pixel_probe.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kx;
using namespace layertest;
using namespace kxtest::colors;
using kxtest::pixelAtYUp;
using kxtest::Rgba;

namespace {

// Fills a rectangle of its own coordinates with a colour and counts how often it is asked to draw.
class PaintingLayer : public Layer {
public:
    // Counts the call before filling, so draws records every request to draw even when the fill
    // misses the backing entirely.
    void drawInContext(BitmapContext& context) override {
        ++draws;
        context.setFillColor(color);
        context.fillRect(area);
    }
    int draws = 0;
    Color color = Color::srgb(1, 0, 0);
    // Far larger than any bounds used here, so by default the fill covers the whole backing; tests
    // shrink it to paint only part of the layer.
    Rect area = Rect(-1e4, -1e4, 2e4, 2e4);
};

// Fills several rectangles of its own coordinates.
class RectanglesLayer : public Layer {
public:
    void drawInContext(BitmapContext& context) override {
        context.setFillColor(Color::srgb(0, 0.5, 0));
        for (const Rect& r : rects)
            context.fillRect(r);
    }
    // Drawn in order with one green fill; an empty list paints nothing, which leaves the layer
    // with no painted part.
    std::vector<Rect> rects;
};

}  // namespace

// Checks the mark-and-cache cycle: no draw without a mark, one draw per mark, the mark cleared by
// drawing, and the cached image kept until the next mark.
TEST(LayerDisplay, DrawsOnlyAfterSetNeedsDisplayAndReusesTheContents) {
    auto root = makeRoot();
    auto layer = std::make_shared<PaintingLayer>();
    layer->setFrame(Rect(10, 10, 20, 20));
    root->addSublayer(layer);

    renderLayerTree(*root);
    EXPECT_EQ(layer->draws, 0);  // a new layer has nothing to draw until asked
    EXPECT_TRUE(layer->contents().isNull());

    layer->setNeedsDisplay();
    EXPECT_TRUE(layer->needsDisplay());
    // The frame starts at (10, 10) and is 20 points square, so the probe at (15, 15) lies inside
    // the layer.
    QImage first = renderLayerTree(*root).qimage();
    EXPECT_EQ(layer->draws, 1);
    EXPECT_FALSE(layer->needsDisplay());
    EXPECT_EQ(pixelAtYUp(first, 15, 15), kRed);

    layer->color = Color::srgb(0, 0, 1);  // not marked: the cached contents stay
    QImage second = renderLayerTree(*root).qimage();
    EXPECT_EQ(layer->draws, 1);
    EXPECT_EQ(pixelAtYUp(second, 15, 15), kRed);

    layer->setNeedsDisplay();
    // displayIfNeeded draws and clears the mark, so the second call just below finds nothing to do
    // and draws stays at 2.
    layer->displayIfNeeded();
    EXPECT_EQ(layer->draws, 2);
    layer->displayIfNeeded();
    EXPECT_EQ(layer->draws, 2);
    EXPECT_EQ(pixelAtYUp(renderLayerTree(*root).qimage(), 15, 15), kBlue);
}

TEST(LayerDisplay, DrawsInTheLayersOwnYUpSpaceAtItsContentsScale) {
    auto layer = std::make_shared<PaintingLayer>();
    layer->setBounds(Rect(-10, -10, 20.3, 20));
    layer->setContentsScale(2);
    layer->area = Rect(-10, -10, 10, 10);  // the bottom-left quarter
    // display() draws straight away, without a mark; the bounds origin (-10, -10) becomes pixel
    // (0, 0) and each point covers two pixels.
    layer->display();
    const Image contents = layer->contents();
    ASSERT_EQ(contents.width(), 41);  // 20.3 x 2, rounded up
    ASSERT_EQ(contents.height(), 40);
    const QImage pixels = contents.qimage();
    EXPECT_EQ(pixelAtYUp(pixels, 1, 1), kRed);
    EXPECT_EQ(pixelAtYUp(pixels, 19, 19), kRed);
    // Pixel column 20 is point 0 at scale 2, the first column past the filled quarter, which spans
    // columns 0 to 19.
    EXPECT_EQ(pixelAtYUp(pixels, 20, 19), kClear);
    EXPECT_EQ(pixelAtYUp(pixels, 19, 20), kClear);
    EXPECT_EQ(pixelAtYUp(pixels, 30, 30), kClear);
}

TEST(LayerDisplay, PartialRedisplayKeepsTheRestOfTheContents) {
    auto layer = std::make_shared<PaintingLayer>();
    layer->setBounds(Rect(0, 0, 40, 20));
    layer->display();
    layer->color = Color::srgb(0, 0, 1);
    // Only the left half, x 0 to 20, is redrawn, so the blue reaches pixel 5 while pixel 35 keeps
    // the red of the first display.
    layer->setNeedsDisplayInRect(Rect(0, 0, 20, 20));
    layer->displayIfNeeded();
    const QImage pixels = layer->contents().qimage();
    EXPECT_EQ(pixelAtYUp(pixels, 5, 10), kBlue);
    EXPECT_EQ(pixelAtYUp(pixels, 35, 10), kRed);

    // A full mark after a partial one redraws everything.
    layer->color = Color::srgb(0, 1, 0);
    layer->setNeedsDisplayInRect(Rect(0, 0, 5, 5));
    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    // Pixel 35 lies outside the 5 x 5 partial mark, so green there shows that the full mark
    // widened the redraw to the whole layer.
    EXPECT_EQ(pixelAtYUp(layer->contents().qimage(), 35, 10), (Rgba{0, 255, 0, 255}));
}

TEST(LayerDisplay, PartialRedisplayClearsTheAreaBeforeDrawing) {
    auto layer = std::make_shared<PaintingLayer>();
    layer->setBounds(Rect(0, 0, 40, 20));
    layer->display();
    layer->area = Rect(30, 0, 10, 20);  // the drawing no longer covers the left part
    layer->setNeedsDisplayInRect(Rect(0, 0, 20, 20));
    layer->displayIfNeeded();
    // The old red under the dirty half is wiped before drawing, so pixel 5, which the new drawing
    // does not cover, ends up transparent.
    EXPECT_EQ(pixelAtYUp(layer->contents().qimage(), 5, 10), kClear);
}

// By default a size change does not mark the layer; with setNeedsDisplayOnBoundsChange(true) only
// a change of size marks it, not a move.
TEST(LayerDisplay, BoundsChangeRedisplaysOnlyWhenAskedTo) {
    auto layer = std::make_shared<PaintingLayer>();
    layer->setBounds(Rect(0, 0, 10, 10));
    layer->setBounds(Rect(0, 0, 20, 10));
    EXPECT_FALSE(layer->needsDisplay());
    layer->setNeedsDisplayOnBoundsChange(true);
    layer->setBounds(Rect(0, 0, 20, 10).offsetBy(5, 5));  // same size: nothing to redraw
    EXPECT_FALSE(layer->needsDisplay());
    // setFrame changes the width from 20 to 30, which counts as a bounds change and marks the
    // layer.
    layer->setFrame(Rect(0, 0, 30, 10));
    EXPECT_TRUE(layer->needsDisplay());
}

TEST(LayerDisplay, HiddenSubtreesAreNotDisplayedUntilShown) {
    auto root = makeRoot();
    auto group = std::make_shared<Layer>();
    auto layer = std::make_shared<PaintingLayer>();
    layer->setFrame(Rect(0, 0, 10, 10));
    group->addSublayer(layer);
    root->addSublayer(group);
    group->setHidden(true);
    layer->setNeedsDisplay();
    // The group is hidden, so the marked layer inside it is not displayed; its mark stays and is
    // honoured once the group is shown.
    renderLayerTree(*root);
    EXPECT_EQ(layer->draws, 0);
    group->setHidden(false);
    renderLayerTree(*root);
    EXPECT_EQ(layer->draws, 1);
}

TEST(LayerDisplay, DisplayIfNeededLeavesSublayersAlone) {
    auto parent = std::make_shared<PaintingLayer>();
    auto child = std::make_shared<PaintingLayer>();
    parent->setBounds(Rect(0, 0, 10, 10));
    child->setBounds(Rect(0, 0, 10, 10));
    parent->addSublayer(child);
    parent->setNeedsDisplay();
    child->setNeedsDisplay();
    // displayIfNeeded acts on this layer alone: the marked child is neither drawn nor cleared.
    parent->displayIfNeeded();
    EXPECT_EQ(parent->draws, 1);
    EXPECT_EQ(child->draws, 0);
    EXPECT_TRUE(child->needsDisplay());
}

TEST(LayerDisplay, UnmakeableBackingGivesNoContents) {
    // A 1e7-point square, a zero width and a 1e300 width: the first and last are too large for a
    // backing and the second is empty.
    for (const Rect& bounds : {Rect(0, 0, 1e7, 1e7), Rect(0, 0, 0, 10), Rect(0, 0, 1e300, 1)}) {
        auto layer = std::make_shared<PaintingLayer>();
        // Preset contents show that display clears the old image when no backing can be made,
        // rather than leaving it in place.
        layer->setContents(Image(QImage(2, 2, QImage::Format_RGBA8888_Premultiplied)));
        layer->setBounds(bounds);
        layer->display();
        EXPECT_TRUE(layer->contents().isNull()) << stringFromRect(bounds).toStdString();
        EXPECT_EQ(layer->draws, 0);
    }
}

// A 2 x 1 picture stretched over a 40 x 20 frame at (10, 10): the left pixel covers x 10 to 30 and
// the right one x 30 to 50; x 52 is past the frame.
TEST(LayerDisplay, SetContentsStretchesTheImageOverTheBounds) {
    QImage picture(2, 1, QImage::Format_RGBA8888_Premultiplied);
    picture.setPixelColor(0, 0, QColor(255, 0, 0));
    picture.setPixelColor(1, 0, QColor(0, 0, 255));
    auto root = makeRoot();
    auto layer = std::make_shared<Layer>();
    layer->setFrame(Rect(10, 10, 40, 20));
    layer->setContents(Image(picture));
    root->addSublayer(layer);
    const QImage image = renderLayerTree(*root).qimage();
    EXPECT_EQ(pixelAtYUp(image, 12, 12), kRed);
    EXPECT_EQ(pixelAtYUp(image, 48, 28), kBlue);
    EXPECT_EQ(pixelAtYUp(image, 52, 20), kClear);
}

TEST(LayerDisplay, RenderingAtAScaleKeepsThePointSize) {
    auto root = makeRoot();
    root->setBounds(Rect(0, 0, 50, 30));
    auto layer = std::make_shared<Layer>();
    layer->setFrame(Rect(25, 0, 25, 30));
    layer->setBackgroundColor(Color::srgb(1, 0, 0));
    root->addSublayer(layer);
    // At scale 2 the 50 x 30 point root becomes 100 x 60 pixels, and the layer starting at x 25
    // starts at pixel 50, so pixel 49 stays clear.
    const Image image = renderLayerTree(*root, 2);
    ASSERT_EQ(image.width(), 100);
    ASSERT_EQ(image.height(), 60);
    EXPECT_EQ(image.pointSize(), Size(50, 30));
    EXPECT_EQ(pixelAtYUp(image.qimage(), 49, 30), kClear);
    EXPECT_EQ(pixelAtYUp(image.qimage(), 50, 30), kRed);
    // A scale of 0, or a root whose bounds were never set, renders to a null image instead of an
    // empty bitmap.
    EXPECT_TRUE(renderLayerTree(*root, 0).isNull());
    EXPECT_TRUE(renderLayerTree(*std::make_shared<Layer>()).isNull());
}

TEST(LayerDisplay, TheOffscreenTestScreenHasAScaleOfOne) {
    // The offscreen platform used for tests reports a backing scale of 1, so screen-sized renders
    // here are one pixel per point.
    EXPECT_EQ(mainScreenBackingScaleFactor(), 1.0);
}

// The visual extent is the layer's bounds until it is displayed, then the bounding box of what it
// actually painted, in layer coordinates; compositing draws only that part.
TEST(LayerDisplay, OnlyThePaintedPartCountsForDrawingAndForTheVisualExtent) {
    auto root = makeRoot();
    auto layer = std::make_shared<PaintingLayer>();
    layer->area = Rect(30, 20, 10, 5);
    layer->setFrame(Rect(0, 0, 100, 60));
    root->addSublayer(layer);
    layer->setNeedsDisplay();
    EXPECT_EQ(layer->visualExtent(), Rect(0, 0, 100, 60));  // not displayed yet: the bounds
    const QImage image = renderLayerTree(*root).qimage();
    EXPECT_EQ(layer->visualExtent(), Rect(30, 20, 10, 5));
    EXPECT_EQ(pixelAtYUp(image, 30, 20), kRed);
    EXPECT_EQ(pixelAtYUp(image, 39, 24), kRed);
    // The painted area spans x 30 to 40 and y 20 to 25, so pixels 40 across and 25 up are the
    // first ones outside it.
    EXPECT_EQ(pixelAtYUp(image, 40, 24), kClear);
    EXPECT_EQ(pixelAtYUp(image, 35, 25), kClear);
    // The full contents stay what the layer drew.
    EXPECT_EQ(layer->contents().width(), 100);
    // Moved by its bounds' origin, the painted part moves along.
    layer->setBounds(Rect(10, 0, 100, 60));
    // The painted part stays at the same pixels; with the bounds origin at x 10, pixel column 30
    // now maps to layer x 40.
    EXPECT_EQ(layer->visualExtent(), Rect(40, 20, 10, 5));

    // At scale 2 the area is in points.
    auto sharp = std::make_shared<PaintingLayer>();
    sharp->area = Rect(1.5, 2, 3, 4);
    sharp->setContentsScale(2);
    sharp->setFrame(Rect(0, 0, 10, 10));
    root->addSublayer(sharp);
    sharp->setNeedsDisplay();
    renderLayerTree(*root);
    // The area maps to pixels 3 to 9 across and 4 to 12 up at scale 2, and those pixels convert
    // back to the same rectangle in points.
    EXPECT_EQ(sharp->visualExtent(), Rect(1.5, 2, 3, 4));

    // Nothing painted: no extent of its own, nothing drawn; a background colour shows the whole bounds.
    auto blank = std::make_shared<PaintingLayer>();
    blank->area = Rect(500, 500, 1, 1);
    blank->setFrame(Rect(0, 0, 50, 50));
    root->addSublayer(blank);
    blank->setNeedsDisplay();
    renderLayerTree(*root);
    // The fill lies wholly outside the 50 x 50 bounds, so nothing is painted and the extent is
    // null until a background colour fills the bounds.
    EXPECT_TRUE(blank->visualExtent().isNull());
    blank->setBackgroundColor(Color::srgb(0, 0, 1));
    EXPECT_EQ(blank->visualExtent(), Rect(0, 0, 50, 50));
}

TEST(LayerDisplay, PartialRedisplayKeepsThePaintedPartExact) {
    auto root = makeRoot();
    auto layer = std::make_shared<PaintingLayer>();
    layer->area = Rect(10, 10, 10, 10);
    layer->setFrame(Rect(0, 0, 100, 100));
    root->addSublayer(layer);
    layer->setNeedsDisplay();
    renderLayerTree(*root);
    layer->area = Rect(60, 60, 10, 10);
    layer->setNeedsDisplayInRect(Rect(50, 50, 30, 30));
    const QImage image = renderLayerTree(*root).qimage();
    // The first draw painted x 10 to 20 and the partial one paints x 60 to 70; the extent is their
    // union, (10, 10) to (70, 70), because the old pixels stay.
    EXPECT_EQ(layer->visualExtent(), Rect(10, 10, 60, 60));
    EXPECT_EQ(pixelAtYUp(image, 15, 15), kRed);
    EXPECT_EQ(pixelAtYUp(image, 65, 65), kRed);
}

// What layers draw for the screen stays in the format the window's raster engine paints without converting:
// the contents of a displayed layer, a partial redisplay of them and the painted part cut from them.
TEST(LayerDisplay, ContentsAreInTheScreensFormat) {
    auto layer = std::make_shared<PaintingLayer>();
    layer->setBounds(Rect(0, 0, 40, 20));
    layer->area = Rect(5, 5, 30, 10);
    layer->display();
    ASSERT_EQ(layer->contents().format(), Image::Format::Native);
    EXPECT_EQ(layer->contents().qimage().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(pixelAtYUp(layer->contents().qimage(), 10, 10), kRed);
    // pixelColor counts rows from the top: in a 20-row image, row 10 up from the bottom is row 9
    // from the top.
    EXPECT_EQ(layer->contents().pixelColor(10, 9), QColor(255, 0, 0));

    // Half-transparent blue: because the dirty area is cleared first, the result is that blue over
    // transparent, not blue blended onto the old red.
    layer->color = Color::srgb(0, 0, 1, 0.5);
    layer->setNeedsDisplayInRect(Rect(0, 0, 20, 20));
    layer->displayIfNeeded();
    EXPECT_EQ(layer->contents().format(), Image::Format::Native);
    EXPECT_TRUE(kxtest::colorNear(pixelAtYUp(layer->contents().qimage(), 10, 10), Rgba{0, 0, 255, 128}));
    EXPECT_EQ(pixelAtYUp(layer->contents().qimage(), 30, 10), kRed);
    // x 38 lies outside the painted area, which ends at x 35, and outside the dirty rectangle, so
    // it stays clear.
    EXPECT_EQ(pixelAtYUp(layer->contents().qimage(), 38, 10), kClear);
}

// After a partial redisplay the painted part is what a whole display of the same drawing finds, whether
// the redrawn part held the outermost pixels and took them away, pushed a bound out, or cleared it all.
TEST(LayerDisplay, PartialRedisplayFindsThePaintedPartAWholeDisplayFinds) {
    // Four bands, stacked from low y to high, with the 80-wide one at y 50 reaching furthest left
    // and right; each case redraws a dirty rectangle that covers every change it makes.
    const std::vector<Rect> before = {Rect(10, 10, 20, 5), Rect(40, 30, 30, 5), Rect(5, 50, 80, 5),
                                      Rect(20, 70, 10, 10)};
    struct Case {
        const char* what;
        Rect dirty;
        std::vector<Rect> after;
        double scale;
    };
    const Case cases[] = {
        {"the top rectangle taken away", Rect(0, 0, 100, 20), {before[1], before[2], before[3]}, 1},
        {"the widest rectangle taken away", Rect(0, 45, 100, 15), {before[0], before[1], before[3]}, 1},
        {"the bottom rectangle taken away", Rect(15, 65, 20, 20), {before[0], before[1], before[2]}, 1},
        {"a row narrowed from both sides", Rect(0, 45, 100, 15),
         {before[0], before[1], Rect(30, 50, 10, 5), before[3]}, 1},
        {"a rectangle added beyond every bound", Rect(0, 0, 100, 100),
         {before[0], before[1], before[2], before[3], Rect(0, 90, 100, 10)}, 1},
        {"everything taken away", Rect(0, 0, 100, 100), {}, 1},
        {"the widest rectangle taken away at scale 2", Rect(0, 45, 100, 15), {before[0], before[1], before[3]}, 2},
        {"a rectangle moved within its band at scale 2", Rect(0, 25, 100, 15),
         {before[0], Rect(60, 30, 30, 5), before[2], before[3]}, 2},
    };
    for (const Case& c : cases) {
        // Adds the case's description to any failure reported inside this iteration.
        SCOPED_TRACE(c.what);
        auto layer = std::make_shared<RectanglesLayer>();
        layer->setContentsScale(c.scale);
        layer->setBounds(Rect(0, 0, 100, 100));
        layer->rects = before;
        layer->display();
        layer->rects = c.after;
        layer->setNeedsDisplayInRect(c.dirty);
        layer->displayIfNeeded();

        // A second layer that draws the same final rectangles in one whole display gives the
        // expected result.
        auto whole = std::make_shared<RectanglesLayer>();
        whole->setContentsScale(c.scale);
        whole->setBounds(Rect(0, 0, 100, 100));
        whole->rects = c.after;
        whole->display();
        // With nothing left to draw, both extents are required to be null rather than being
        // compared with each other.
        if (c.after.empty()) {
            EXPECT_TRUE(layer->visualExtent().isNull());
            EXPECT_TRUE(whole->visualExtent().isNull());
        } else {
            EXPECT_EQ(layer->visualExtent(), whole->visualExtent());
        }
        // QImage equality compares size, format and every pixel, so the partial redisplay must
        // match the whole display exactly.
        EXPECT_EQ(layer->contents().qimage(), whole->contents().qimage());
    }
}
