/*
 * Checks the layer a canvas gives each shape: one content layer beneath it that reaches past the
 * frame by a margin set from the preview size, carries the shape's opacity and, for framed photos,
 * paints only as far as the drawing reaches. Other tests cover repaint areas of a moved shape, hit
 * testing of rotated ovals, masked photos, text boxes and missing images, and that painting leaves
 * undo history and opacity alone. The fixture shows the page at 800 x 600 on white, so preview
 * points are pixels; shapeAt turns frames into relative rects and render paints the whole tree.
 */
#include "page_layers/canvas_layer.h"
#include "page_layers/shape_layer.h"
#include "model/background.h"
#include "model/frame.h"
#include "platform/foundation/bundle.h"
#include "model/photo.h"
#include "model/shape.h"
#include "model/shape_text.h"
#include "model/stroke.h"
#include "platform/layers/layer_host.h"
#include "platform/layers/layer_renderer.h"
#include "support/pixel_probe.h"

#include "model/page_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using kxtest::Rgba;

namespace {

// An oval outline (the parametric shapes build theirs the same way, through shapePathWithRect).
class OvalShape : public KXShape {
public:
    // The only override: the outline is the oval inscribed in the rect, which leaves the frame's
    // corners outside it for the hit test below.
    kx::BezierPath shapePathWithRect(const kx::Rect& rect) const override {
        return kx::BezierPath::withOvalInRect(rect);
    }
};

class ShapeLayerTest : public ::testing::Test {
protected:
    // The white background makes unpainted pixels read (255, 255, 255); an 800 x 600 frame makes
    // the preview size equal the layer size, so a preview point is a pixel.
    void SetUp() override {
        kxtest::registerPageClasses();
        layer = KXCanvasLayer::create();
        page()->background()->setColor1(kx::Color::srgb(1, 1, 1, 1));
        layer->setFrame({0, 0, 800, 600});
        ASSERT_EQ(page()->previewSize(), kx::Size(800, 600));
    }
    KXCanvas* page() { return layer->canvas(); }

    // Text is always removed and the photo only when keepPhoto is false; after adding, the frame
    // is divided by the preview size, so (10, 10, 100, 50) becomes (0.0125, 0.0167, 0.125, 0.083).
    template <class S = KXShape>
    std::shared_ptr<S> shapeAt(const kx::Rect& frame, bool keepPhoto) {
        auto shape = std::make_shared<S>();
        shape->setText(nullptr);
        if (!keepPhoto)
            shape->setPhoto(nullptr);
        page()->addGraph(shape);
        const kx::Size preview = page()->previewSize();
        shape->setRelativeRect({frame.origin.x / preview.width, frame.origin.y / preview.height,
                                frame.size.width / preview.width, frame.size.height / preview.height});
        return shape;
    }
    // Returns null when the graph's render object is not a shape layer; the tests assert on that
    // before using it.
    static KXShapeLayer* layerOf(const KXGraph& graph) { return dynamic_cast<KXShapeLayer*>(graph.render()); }
    QImage render() { return kx::renderLayerTree(*layer).qimage(); }

    // Saves into the temporary directory; a failed save is reported, but the path is still
    // returned and the test goes on.
    QString writeImage(const QString& name, const QImage& image) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Declared before layer, so it is destroyed after it and the image files outlive the layer.
    QTemporaryDir dir;
    std::shared_ptr<KXCanvasLayer> layer;
};

TEST_F(ShapeLayerTest, ShapesPhotosAndTextBoxesGetShapeLayersWithAContentLayer) {
    auto plain = shapeAt({10, 10, 100, 50}, false);
    auto photo = shapeAt({10, 10, 100, 50}, true);
    auto text = std::make_shared<KXShape>();
    text->setPhoto(nullptr);
    text->setText(std::make_shared<KXShapeText>());
    page()->addGraph(text);
    // Each of the three kinds must have exactly one sublayer, the content layer, whose owner
    // points back; masksToBounds stays off so content beyond the bounds is not cut.
    for (KXGraph* graph : {static_cast<KXGraph*>(plain.get()), static_cast<KXGraph*>(photo.get()),
                           static_cast<KXGraph*>(text.get())}) {
        KXShapeLayer* shapeLayer = layerOf(*graph);
        ASSERT_TRUE(shapeLayer) << graph->graphType();
        ASSERT_EQ(shapeLayer->sublayers().size(), 1u);
        EXPECT_EQ(shapeLayer->sublayers()[0].get(), shapeLayer->contentLayer());
        EXPECT_EQ(shapeLayer->contentLayer()->owner(), shapeLayer);
        EXPECT_FALSE(shapeLayer->masksToBounds());
    }
}

TEST_F(ShapeLayerTest, ExpandSizeFromThePreview) {
    auto shape = shapeAt({10, 10, 100, 50}, false);
    KXShapeLayer* shapeLayer = layerOf(*shape);
    // A small preview and a long narrow one both give 100, so neither side alone sets the margin.
    struct Case {
        kx::Size preview;
        double expand;
    } cases[] = {{{800, 600}, 220}, {{1000, 800}, 260}, {{400, 300}, 100}, {{5000, 500}, 100}, {{1005, 1005}, 301}};
    for (const Case& c : cases) {
        page()->setPreviewSize(c.preview);
        EXPECT_EQ(shapeLayer->getExpandSize(), c.expand) << c.preview.width;
    }
    page()->setPreviewSize({1000, 800});
    // Called directly after the preview change: with an expand of 260 the content frame grows by 2
    // x 260 = 520 in each direction and starts at (-260, -260) in the shape layer's space.
    shapeLayer->updateContentLayerFrame();
    const kx::Rect content = shapeLayer->contentLayer()->frame();
    EXPECT_EQ(content.size.width - shapeLayer->bounds().size.width, 520);
    EXPECT_EQ(content.size.height - shapeLayer->bounds().size.height, 520);
    EXPECT_EQ(content.origin, kx::Point(-260, -260));
}

TEST_F(ShapeLayerTest, OpacityFadesTheContentLayerOnly) {
    auto shape = shapeAt({10, 10, 100, 50}, false);
    shape->setFillEnabled(true);
    shape->setOpacity(0.5);
    KXShapeLayer* shapeLayer = layerOf(*shape);
    EXPECT_EQ(shapeLayer->opacity(), 1);
    EXPECT_EQ(shapeLayer->contentLayer()->opacity(), 0.5);
    // Painted at full strength and faded once.
    const QImage image = render();
    const Rgba inside = kxtest::pixelAtYUp(image, 60, 35);
    // The fill's red 55 blended once at 0.5 over white gives (255 + 55) / 2 = 155; fading both the
    // layer and its content would give about 205.
    EXPECT_NEAR(inside.r, (255 + 55) / 2, 3);
    EXPECT_EQ(shape->opacity(), 0.5);
}

TEST_F(ShapeLayerTest, PageRendersABorderBeyondTheFrameAndTheOutlineFollowsTheFrame) {
    auto shape = shapeAt({100, 100, 200, 100}, false);
    shape->setFillEnabled(true);
    shape->background()->setColorType(KXColorTypeSolid);
    shape->background()->setColor1(kx::Color::srgb(1, 0, 0, 1));
    QImage image = render();
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 200, 150), (Rgba{255, 0, 0, 255}), 2);
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 99, 150), (Rgba{255, 255, 255, 255}), 2);

    // processEvents flushes pending work and removeAllActions empties the history, so the single
    // undo below is the resize alone.
    QCoreApplication::processEvents();
    page()->undoManager().removeAllActions();
    shape->setRelativeRect({0.125, 0.25, 0.5, 0.25});  // 400 x 150 at (100, 150)
    QCoreApplication::processEvents();
    // Path bounds are in the shape's own space, so they start at (0, 0) wherever the shape sits.
    EXPECT_EQ(shape->path().bounds(), kx::Rect(0, 0, 400, 150));
    image = render();
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 450, 200), (Rgba{255, 0, 0, 255}), 2);
    // One step: the rectangle; the outline rebuilt by the layer adds none.
    ASSERT_TRUE(page()->undoManager().canUndo());
    page()->undoManager().undo();
    EXPECT_FALSE(page()->undoManager().canUndo());
    // After the undo the outline is back at 200 x 100, with nothing further to undo.
    EXPECT_EQ(shape->path().bounds(), kx::Rect(0, 0, 200, 100));
}

// Collects the union of every repaint rectangle reported to the host; it starts null so the first
// rectangle is taken as is.
class DirtyArea : public kx::LayerHost {
public:
    void layerNeedsRepaint(const kx::Rect& rect) override { area = area.isNull() ? rect : area.united(rect); }
    kx::Rect area = kx::Rect::null();
};

TEST_F(ShapeLayerTest, AMovedShapeRepaintsAroundWhatItPaintsNotItsWholeContentLayer) {
    auto shape = shapeAt({100, 100, 100, 80}, false);
    shape->setFillEnabled(true);
    render();
    DirtyArea dirty;
    // The host is attached only around the move, so the area holds that move's repaints and none
    // from the first render.
    layer->setHost(&dirty);
    shape->setRelativeRect({110 / 800.0, 100 / 600.0, 100 / 800.0, 80 / 600.0});
    layer->setHost(nullptr);
    // The content layer reaches 220 beyond the frame on every side; the repaint covers the old and the new
    // place of the painted rectangle only.
    EXPECT_EQ(layerOf(*shape)->contentLayer()->frame().size.width, 540);
    // The union of the old x range 100 to 200 and the new 110 to 210; (205, 140) lies only in the
    // new place and shows the default fill, (105, 140) only in the old and is white again.
    EXPECT_EQ(dirty.area, kx::Rect(100, 100, 110, 80));
    const QImage image = render();
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 205, 140), (Rgba{55, 159, 216, 255}), 2);
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 105, 140), (Rgba{255, 255, 255, 255}), 2);
}

TEST_F(ShapeLayerTest, ContentLayerPaintsOnlyWhereTheShapeCanReachAndAllOfIt) {
    // An expandable frame of expansion 8 and corner 20: red corners, green edges.
    const QString res = dir.filePath(QStringLiteral("Resources"));
    const QString wood = res + QStringLiteral("/Frame/Wood");
    ASSERT_TRUE(QDir().mkpath(wood + QStringLiteral("/Material")));
    QFile description(wood + QStringLiteral("/Wood.xml"));
    ASSERT_TRUE(description.open(QIODevice::WriteOnly));
    description.write(R"(<plist version="1.0"><dict><key>expansion</key><real>8</real>)"
                      R"(<key>width</key><real>20</real></dict></plist>)");
    description.close();
    // Two-letter names are the corner pieces and are filled red, the longer ones are edges and
    // green, so a probe's colour tells which piece painted it.
    for (const char* piece : {"lb", "lt", "rt", "rb", "bottom", "top", "left", "right"}) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(QString::fromLatin1(piece).size() == 2 ? QColor(255, 0, 0) : QColor(0, 255, 0));
        writeImage(QStringLiteral("Resources/Frame/Wood/Material/%1.png").arg(QLatin1String(piece)), image);
    }
    // Set before frameWithName and reset after rendering, so later tests find no frame resources.
    kx::Bundle::setMainResourcePath(res);
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    auto photo = shapeAt({200, 200, 100, 100}, true);
    photo->photo()->setImagePath(writeImage(QStringLiteral("p.png"), picture));
    photo->photo()->setFrame(KXFrame::frameWithName(QStringLiteral("Wood"), 1));
    const QImage image = render();
    kx::Bundle::setMainResourcePath({});
    KXShapeLayer* shapeLayer = layerOf(*photo);
    ASSERT_TRUE(shapeLayer->drawingReach());
    EXPECT_LT(shapeLayer->contentLayer()->contents().width(), 140);  // not the 540 of its bounds
    // With expansion 8 the frame reaches 8 past the 100 x 100 photo on each side, spanning 192 to
    // 308; (193, 193) and (306, 306) fall in corner pieces, (250, 194) in the bottom edge, and
    // (190, 250) beyond the reach stays white.
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 193, 193), (Rgba{255, 0, 0, 255}), 2);  // outer corner
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 250, 194), (Rgba{0, 255, 0, 255}), 2);  // bottom edge
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 306, 306), (Rgba{255, 0, 0, 255}), 2);
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 250, 250), (Rgba{0, 0, 255, 255}), 2);  // the photo
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 190, 250), (Rgba{255, 255, 255, 255}), 2);

    // A text box may paint anywhere in the margin.
    auto text = shapeAt({500, 100, 100, 100}, false);
    text->setText(std::make_shared<KXShapeText>());
    EXPECT_FALSE(layerOf(*text)->drawingReach());
    EXPECT_EQ(layerOf(*text)->contentLayer()->displayArea(), layerOf(*text)->contentLayer()->bounds());
}

TEST_F(ShapeLayerTest, RotatedOvalCornerIsMissedItsInsideHit) {
    auto oval = shapeAt<OvalShape>({200, 200, 200, 100}, false);
    oval->setFillEnabled(true);
    oval->setAngle(std::numbers::pi / 6);
    oval->setSelected(false);
    // Points given in the unturned frame, turned onto the page as the user sees them.
    auto onPage = [&](double x, double y) {
        // Rotates by the shape's angle about the frame centre (300, 250), so points given in the
        // unturned frame follow the oval as it turns by pi/6.
        const kx::Point c = oval->frameRect().center();
        const double a = oval->angle();
        const double dx = x - c.x, dy = y - c.y;
        return kx::Point{c.x + dx * std::cos(a) - dy * std::sin(a), c.y + dx * std::sin(a) + dy * std::cos(a)};
    };
    EXPECT_FALSE(oval->containsPoint(onPage(205, 205)));  // the frame's empty corner
    EXPECT_FALSE(oval->containsPoint(onPage(395, 295)));
    EXPECT_TRUE(oval->containsPoint(onPage(300, 250)));   // the middle
    EXPECT_TRUE(oval->containsPoint(onPage(210, 250)));   // near the left end
    EXPECT_FALSE(oval->containsPoint(onPage(420, 250)));  // outside the frame
    KXShapeLayer* shapeLayer = layerOf(*oval);
    EXPECT_FALSE(shapeLayer->containsPoint(onPage(205, 205)));
    EXPECT_TRUE(shapeLayer->containsPoint(onPage(300, 250)));
    EXPECT_EQ(page()->selectGraphAtPoint(onPage(205, 205)), nullptr);
    EXPECT_EQ(page()->selectGraphAtPoint(onPage(300, 250)).get(), oval.get());
    // Selected, it is hit anywhere in its frame.
    oval->setSelected(true);
    // Selection changes the hit rule: the corner that missed before now hits.
    EXPECT_TRUE(oval->containsPoint(onPage(205, 205)));
}

TEST_F(ShapeLayerTest, PhotoIsHitWhereItPaintsMoreThanFaintly) {
    // The 20 x 20 mask is scaled onto the 100 x 100 photo at five pixels per mask pixel: its white
    // right half covers local x 50 to 100, and the faint column 5 covers local x 25 to 30.
    QImage mask(20, 20, QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            mask.setPixel(x, y, qRgb(255, 255, 255));
    for (int y = 0; y < 20; ++y)  // a faint column: 8/255
        mask.setPixel(5, y, qRgb(8, 8, 8));
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    auto photo = shapeAt({100, 100, 100, 100}, true);
    photo->photo()->setImagePath(writeImage(QStringLiteral("p.png"), picture));
    photo->photo()->setMaskName(writeImage(QStringLiteral("m.png"), mask));
    photo->setSelected(false);
    KXShapeLayer* shapeLayer = layerOf(*photo);
    // _containsPoint takes points in the shape layer's own space, while the graph's containsPoint
    // takes page points: (120, 150) and (180, 150) are local (20, 50) and (80, 50).
    EXPECT_FALSE(shapeLayer->_containsPoint({20, 50}));   // black half of the mask
    EXPECT_FALSE(shapeLayer->_containsPoint({27, 50}));   // faint
    EXPECT_TRUE(shapeLayer->_containsPoint({80, 50}));
    EXPECT_FALSE(photo->containsPoint({120, 150}));
    EXPECT_TRUE(photo->containsPoint({180, 150}));
    // A text box is hit anywhere in its frame, nowhere outside.
    auto text = shapeAt({400, 100, 100, 100}, false);
    text->setText(std::make_shared<KXShapeText>());
    text->setSelected(false);
    EXPECT_TRUE(text->containsPoint({401, 101}));
    EXPECT_FALSE(text->containsPoint({399, 101}));
}

// A photo whose image file is gone shows the grey placeholder on the page and is hit where it shows it.
TEST_F(ShapeLayerTest, PhotoWithAMissingImageShowsThePlaceholderAndIsHit) {
    auto photo = shapeAt({100, 100, 100, 100}, true);
    photo->photo()->setImagePath(dir.filePath(QStringLiteral("gone.png")));
    photo->setSelected(false);
    const QImage image = render();
    // The placeholder's grey at two places: 233 in the middle and 236 at row 199, just inside the
    // top edge with rows counted from the bottom.
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 150, 150), (Rgba{233, 233, 233, 255}), 2);
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 150, 199), (Rgba{236, 236, 236, 255}), 2);
    EXPECT_TRUE(photo->containsPoint({150, 150}));
    EXPECT_FALSE(photo->containsPoint({250, 150}));
}

TEST_F(ShapeLayerTest, PaintingRecordsNoUndoStepAndLeavesTheOpacity) {
    auto photo = shapeAt({100, 100, 100, 100}, true);
    photo->setOpacity(0.4);
    // Pending work is flushed and the history emptied before painting and hit testing; the second
    // processEvents lets any step they queued reach the undo manager before the check.
    QCoreApplication::processEvents();
    page()->undoManager().removeAllActions();
    render();
    layerOf(*photo)->_containsPoint({50, 50});
    QCoreApplication::processEvents();
    EXPECT_FALSE(page()->undoManager().canUndo());
    EXPECT_EQ(photo->opacity(), 0.4);
    EXPECT_EQ(layerOf(*photo)->contentLayer()->opacity(), 0.4);
}

}  // namespace
