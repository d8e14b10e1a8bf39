// A tree whose root knows the part a view shows keeps drawn only that part of each layer (with a margin), and
// what it shows is what a drawing of every layer whole would show.
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_host.h"
#include "platform/layers/layer_renderer.h"
#include "layer_test_support.h"

#include "support/pixel_probe.h"

#include <QRegion>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kx;
using namespace layertest;

namespace {

// Draws rings and stripes over its whole bounds (antialiased edges at fractional places, so that a drawing
// on another pixel grid would differ) and counts its drawings.
class PatternLayer : public Layer {
public:
    void drawInContext(BitmapContext& context) override {
        ++draws;
        const Rect b = bounds();
        for (double x = b.minX() + 3.3; x < b.maxX(); x += 37.7) {
            context.setFillColor(Color::srgb(std::fmod(x, 255) / 255, 0.4, 0.8, 1));
            context.fillRect(Rect(x, b.minY(), 11.45, b.height()));
        }
        for (double y = b.minY() + 5.6; y < b.maxY(); y += 53.1) {
            context.setFillColor(Color::srgb(0.9, std::fmod(y, 255) / 255, 0.1, 0.7));
            context.fillEllipseInRect(Rect(b.minX() + std::fmod(y * 3.7, b.width()), y, 40.3, 23.7));
        }
    }
    int draws = 0;
};

// A 2400 x 1800 layer placed at (-1000.5, -700.25) of a 600 x 400 root, and a shadowed 300 x 200 layer
// well outside the view whose shadow falls into it.
struct Scene {
    std::shared_ptr<Layer> root = makeRoot(600, 400);
    std::shared_ptr<PatternLayer> big = std::make_shared<PatternLayer>();
    std::shared_ptr<Layer> caster = std::make_shared<Layer>();
    std::shared_ptr<PatternLayer> casterContent = std::make_shared<PatternLayer>();

    explicit Scene(double scale = 1) {
        big->setFrame(Rect(-1000.5, -700.25, 2400, 1800));
        big->setContentsScale(scale);
        root->addSublayer(big);
        caster->setFrame(Rect(-700, 150, 300, 200));
        caster->setShadowOpacity(1);
        caster->setShadowRadius(6);
        caster->setShadowOffset(Size(500, -40));
        casterContent->setFrame(Rect(0, 0, 300, 200));
        casterContent->setContentsScale(scale);
        caster->addSublayer(casterContent);
        root->addSublayer(caster);
        big->setNeedsDisplay();
        casterContent->setNeedsDisplay();
    }
};

QImage renderWholeTree(Layer& root, double scale = 1) {
    return renderLayerTree(root, scale).qimage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// The part of the root a view shows, drawn as the view draws it: into a context of that part only.
QImage renderPart(Layer& root, const Rect& part) {
    BitmapContext context(int(part.width()), int(part.height()));
    context.translate(-part.minX(), -part.minY());
    root.renderInContext(context);
    return context.makeImage().qimage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

}  // namespace

TEST(LayerVisibleArea, ALimitedTreeDrawsOnlyWhatShowsAndShowsWhatTheWholeDrawingShows) {
    for (const double scale : {1.0, 2.0}) {
        Scene whole(scale);
        const QImage expected = renderWholeTree(*whole.root, scale);
        EXPECT_EQ(whole.big->contents().width(), int(2400 * scale));

        Scene limited(scale);
        limited.root->setVisibleArea(Rect(0, 0, 600, 400));
        const QImage shown = renderWholeTree(*limited.root, scale);
        EXPECT_EQ(kxtest::maxChannelDifference(shown, expected), 0) << scale;
        // The big layer holds the view's part of it and a margin, not its 2400 x 1800 points.
        const Rect drawn = limited.big->displayedArea();
        EXPECT_TRUE(drawn.contains(Rect(1000.5, 700.25, 600, 400))) << stringFromRect(drawn).toStdString();
        // Its bitmaps: the view's part with the margin, against the whole layer's.
        const double kept = (600 + 2 * 256 + 2) * (400 + 2 * 256 + 2) * 4 * scale * scale;
        EXPECT_LE(double(limited.big->backingBytes()), kept) << stringFromRect(drawn).toStdString();
        EXPECT_GE(double(whole.big->backingBytes()), 2400 * 1800 * 4 * scale * scale);
    }
}

TEST(LayerVisibleArea, ScrollingPastTheDrawnPartDrawsTheNewPartAndLetsFarLayersGo) {
    Scene scene;
    auto far = std::make_shared<PatternLayer>();
    far->setFrame(Rect(1000, 800, 200, 200));
    scene.root->setBounds(Rect(0, 0, 2000, 1500));  // a view scrolled over a large document
    scene.root->addSublayer(far);
    far->setNeedsDisplay();
    scene.root->setVisibleArea(Rect(0, 0, 600, 400));
    renderPart(*scene.root, Rect(0, 0, 600, 400));
    EXPECT_EQ(scene.big->draws, 1);
    EXPECT_EQ(far->draws, 0);
    EXPECT_EQ(far->backingBytes(), 0);

    // Within the margin nothing is drawn anew.
    scene.root->setVisibleArea(Rect(100, 80, 600, 400));
    renderPart(*scene.root, Rect(100, 80, 600, 400));
    EXPECT_EQ(scene.big->draws, 1);

    // Beyond it the big layer draws its new part, on the grid of its whole drawing; the far one shows too.
    const Rect view(700, 600, 600, 400);
    scene.root->setVisibleArea(view);
    const QImage shown = renderPart(*scene.root, view);
    EXPECT_EQ(scene.big->draws, 2);
    EXPECT_EQ(far->draws, 1);
    scene.root->setVisibleArea(Rect::null());
    EXPECT_EQ(kxtest::maxChannelDifference(shown, renderPart(*scene.root, view)), 0);
    EXPECT_EQ(scene.big->draws, 3);  // without a limit, the whole layer

    // Back at the start, the far layer lets its drawing go.
    scene.root->setVisibleArea(Rect(0, 0, 600, 400));
    renderPart(*scene.root, Rect(0, 0, 600, 400));
    EXPECT_EQ(far->backingBytes(), 0);
    EXPECT_TRUE(far->needsDisplay());
}

TEST(LayerVisibleArea, ARenderingBeyondTheVisibleAreaDrawsWhatItCovers) {
    Scene whole;
    Scene limited;
    limited.root->setVisibleArea(Rect(0, 0, 100, 100));
    EXPECT_EQ(kxtest::maxChannelDifference(renderWholeTree(*limited.root), renderWholeTree(*whole.root)), 0);
}

namespace {

// The areas reported, as whole pixels.
class RepaintAreaHost : public LayerHost {
public:
    void layerNeedsRepaint(const Rect& rect) override { area += rect.toQt().toAlignedRect(); }
    QRegion area;
};

}  // namespace

// A layer drawn in part paints, once moved, wherever its whole drawing would: the view is told to paint
// all of that, also where the part it held does not reach.
TEST(LayerVisibleArea, AMoveOfAPartlyDrawnLayerRepaintsWhereverItCanPaint) {
    auto root = makeRoot(600, 400);
    auto big = std::make_shared<PatternLayer>();
    big->setFrame(Rect(300, -100, 2400, 1800));  // only its left 300 points show
    root->addSublayer(big);
    big->setNeedsDisplay();
    root->setVisibleArea(Rect(0, 0, 600, 400));
    renderPart(*root, Rect(0, 0, 600, 400));
    ASSERT_LT(big->displayedArea().maxX(), 600);
    RepaintAreaHost host;
    root->setHost(&host);
    big->setPosition(Point(big->position().x - 1000, big->position().y));
    root->setHost(nullptr);
    EXPECT_TRUE(QRegion(0, 0, 600, 400).subtracted(host.area).isEmpty());
}
