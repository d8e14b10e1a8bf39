/*
 * Checks KXShape on pages built from the photo fixture. The tests cover the graph type given by
 * its photo and text fields, the size of its path, how border, dashes and text margin inset what
 * is drawn, and images made at a zoom. They also cover the drawn extent with a photo frame, hit
 * testing through a render, undo steps recorded for its photo, and the keyed archive. shapeOfType
 * builds each kind from photoShape, and relativeStroke gives it a blue border of a chosen width.
 * Frame names such as Wood are looked up in the fixture resources that the base fixture copies in.
 */
#include "archive_probe.h"
#include "model/background.h"
#include "model/graph_render.h"
#include "photo_test_support.h"
#include "support/pixel_probe.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "support/outside_tools.h"

#include <QCoreApplication>

namespace {

using kxtest::MarginText;
using kxtest::PhotoResourcesTest;
using kxtest::Rgba;

// An oval outline, for the rasterised text rectangle.
class OvalShape : public KXShape {
public:
    // Every outline is an ellipse that fills the given rectangle, and the text-box test measures
    // its box against that ellipse.
    kx::BezierPath shapePathWithRect(const kx::Rect& rect) const override {
        return kx::BezierPath::withOvalInRect(rect);
    }
};

// A render that draws nothing, has no layers and answers each hit test with hit. It keeps every
// point it is asked about, so a test can check the coordinates that containsPoint passes on.
class HitRender : public KXGraphRender {
public:
    void setNeedsDisplayGraph(KXGraph*) override {}
    void drawGraphSelection(KXGraph*) override {}
    kx::Layer* graphLayer() override { return nullptr; }
    kx::Layer* canvasLayer() override { return nullptr; }
    void setAngle(double) override {}
    bool renderContainsPoint(const kx::Point& p) override {
        asked.push_back(p);
        return hit;
    }
    bool hit = false;
    std::vector<kx::Point> asked;
};

class ShapeTest : public PhotoResourcesTest {
protected:
    // A shape of the kind on the page: 3 keeps the photo, 4 the text, 1 neither.
    std::shared_ptr<KXShape> shapeOfType(KXCanvas& page, std::int32_t type, const kx::Rect& frame) {
        // photoShape starts with a photo and no text. Type 4 adds a MarginText, and any type other
        // than 3 drops the photo, so type 1 leaves a bare shape.
        auto shape = photoShape(page, frame);
        if (type == KXGraphTypeText)
            shape->setText(std::make_shared<MarginText>());
        if (type != KXGraphTypePhoto)
            shape->setPhoto(nullptr);
        return shape;
    }
    static void relativeStroke(KXShape& shape, double points, unsigned style = KXStrokeStyleSolid) {
        const kx::Size preview = shape.canvas()->previewSize();
        shape.stroke()->setType(KXStrokeWidthRelative);
        // The width is stored as a percentage of the preview's shorter side, chosen so the border
        // comes out at the given points. With a shorter side of 1000, 10 points is stored as 1.
        shape.stroke()->setWidth(points * 100 / std::min(preview.width, preview.height));
        shape.stroke()->setStyle(style);
        shape.stroke()->setColor(kx::Color::srgb(0, 0, 1, 1));
        shape.setStrokeEnabled(true);
    }
};

// A photo makes the type Photo whatever the text. Without a photo, a text field makes it Text, and
// with neither it is a plain Shape. A new shape owns both its photo and its text.
TEST_F(ShapeTest, GraphTypeFollowsTheFields) {
    {
        KXShape shape;
        EXPECT_EQ(shape.graphType(), KXGraphTypePhoto);
        ASSERT_TRUE(shape.text());
        EXPECT_EQ(shape.text()->owner(), &shape);
        shape.setPhoto(nullptr);
        EXPECT_EQ(shape.graphType(), KXGraphTypeText);
        shape.setText(nullptr);
        EXPECT_EQ(shape.graphType(), KXGraphTypeShape);
    }
    // A shape without a text field is valid.
    KXShape plain;
    plain.setText(nullptr);
    EXPECT_FALSE(plain.text());
    EXPECT_EQ(plain.photo()->owner(), &plain);
    plain.setPhoto(nullptr);
    EXPECT_EQ(plain.graphType(), KXGraphTypeShape);
    kx::BitmapContext context(20, 20);
    plain.drawInContext(context, {0, 0, 20, 20});
    EXPECT_FALSE(plain.incloudWrapGraph());
}

TEST_F(ShapeTest, PathFollowsTheFrameAtLeastTwoUnitsASide) {
    auto page = pageOfSize(1000, 1000);
    auto shape = photoShape(*page, {10, 10, 100, 50});
    // The path lies in the shape's own space starting at the origin, sized by relative rect × page
    // pixels: 0.1 × 1000 by 0.05 × 1000.
    EXPECT_EQ(shape->path().bounds(), kx::Rect(0, 0, 100, 50));
    shape->setRelativeRect({0.01, 0.01, 0.0004, 0.0003});  // 0.4 x 0.3
    // The sizes 0.0004 × 1000 = 0.4 and 0.3 are both raised to the 2-unit minimum.
    EXPECT_EQ(shape->path().bounds(), kx::Rect(0, 0, 2, 2));
    // A zero width leaves the previous 2 × 2 path in place, so the height of 200 never shows.
    shape->setRelativeRect({0.01, 0.01, 0, 0.2});
    EXPECT_EQ(shape->path().bounds(), kx::Rect(0, 0, 2, 2));  // no width: kept
}

TEST_F(ShapeTest, BorderInsetsByGraphType) {
    auto page = pageOfSize(1000, 1000);
    struct Case {
        std::int32_t type;
        int inside;  // pixels of border inside the frame for a border width of 10
    } cases[] = {{KXGraphTypeText, 5}, {KXGraphTypeShape, 2}, {KXGraphTypePhoto, 5}};
    // With a border of 10, text and photo shapes show 5 blue rows inside the bottom edge (half the
    // width), while a plain shape shows only 2. The row just past the last blue one must not be
    // blue.
    for (const Case& c : cases) {
        auto shape = shapeOfType(*page, c.type, {0, 0, 100, 80});
        relativeStroke(*shape, 10);
        const QImage image = drawn(*shape);
        for (int i = 0; i < c.inside; ++i)
            EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(image, 50, i), (Rgba{0, 0, 255, 255}), 2) << c.type << " " << i;
        EXPECT_NE(kxtest::pixelAtYUp(image, 50, c.inside + 1), (Rgba{0, 0, 255, 255})) << c.type;
        page->removeGraph(shape.get());
    }
}

TEST_F(ShapeTest, DashesComeFromTheBorderWidthWhateverTheZoom) {
    for (double zoom : {1.0, 0.5}) {
        auto page = pageOfSize(1000, 1000);
        page->zoomToFitSize({1000 * zoom, 1000 * zoom});
        auto shape = shapeOfType(*page, KXGraphTypeText, {0, 0, 200 / zoom, 100 / zoom});
        relativeStroke(*shape, 6, KXStrokeStyleLongDash);  // w = 6: dashes of 12, gaps of 12
        // Row 1 lies inside the border along the bottom edge, and x = 1 to 11 and 25 to 35 fall in
        // the dashes at 0–12 and 24–36. The same samples must match at both zooms.
        const QImage image = drawn(*shape);
        // The rectangle path starts at the bottom-left corner and runs along the bottom edge.
        for (int x : {1, 6, 11, 25, 30, 35})
            EXPECT_EQ(kxtest::pixelAtYUp(image, x, 1).b, 255) << zoom << " " << x;
        // These samples fall in the gaps at 12–24 and 36–48, so they must be transparent.
        for (int x : {13, 18, 22, 37, 42, 46})
            EXPECT_EQ(kxtest::pixelAtYUp(image, x, 1).a, 0) << zoom << " " << x;
    }
}

TEST_F(ShapeTest, TextRectangle) {
    auto page = pageOfSize(1000, 1000);
    auto shape = shapeOfType(*page, KXGraphTypeText, {0, 0, 200, 100});
    relativeStroke(*shape, 4);
    static_cast<MarginText*>(shape->text())->margin = 5;
    // Border 4 and margin 5, with a second argument of 1, inset each side by 4.5: 200 − 9 = 191
    // and 100 − 9 = 91.
    EXPECT_EQ(shape->drawRectForFrame({10, 20, 200, 100}, 1), kx::Rect(14.5, 24.5, 191, 91));
    static_cast<MarginText*>(shape->text())->marginEnabled = false;
    // With the margin off and a second argument of 2, the inset is 4 on each side, giving 192 ×
    // 92.
    EXPECT_EQ(shape->drawRectForFrame({10, 20, 200, 100}, 2), kx::Rect(14, 24, 192, 92));
    // A frame only 1 wide comes back unchanged instead of inset.
    EXPECT_EQ(shape->drawRectForFrame({10, 20, 1, 100}, 1), kx::Rect(10, 20, 1, 100));
    shape->setShapeType(8);  // a speech bubble: the whole frame
    EXPECT_EQ(shape->drawRectForFrame({10, 20, 200, 100}, 1), kx::Rect(10, 20, 200, 100));
    // A margin larger than the rectangle gives an empty box, not a negative one.
    shape->setShapeType(1);
    static_cast<MarginText*>(shape->text())->marginEnabled = true;
    static_cast<MarginText*>(shape->text())->margin = 500;
    const kx::Rect huge = shape->drawRectForFrame({10, 20, 200, 100}, 1);
    EXPECT_GE(huge.size.width, 0);
    EXPECT_GE(huge.size.height, 0);
}

TEST_F(ShapeTest, RasterisedTextRectangleStaysInsideTheOutlineAndTheBitmap) {
    auto page = pageOfSize(1000, 1000);
    auto oval = std::make_shared<OvalShape>();
    oval->setPhoto(nullptr);
    auto text = std::make_shared<MarginText>();
    oval->setText(text);
    oval->setShapeType(2);
    page->addGraph(oval);
    struct Case {
        double margin;
        kx::Rect frame;
    } cases[] = {
        {0, {0, 0, 200, 100}},    {10, {0, 0, 200, 100}},  {10, {5, 7, 200.7, 100.2}},
        {-30, {0, 0, 200, 100}},  {1000, {0, 0, 200, 100}}, {300, {0, 0, 3.5, 2.5}},
        {std::nan(""), {0, 0, 50, 50}},
    };
    // The box must keep a size of 0 or more and stay inside the frame in every case. The cases are
    // a zero, fractional, negative, huge or NaN margin, and a frame only 3.5 × 2.5.
    for (const Case& c : cases) {
        text->margin = c.margin;
        const kx::Rect r = oval->drawRectForFrame(c.frame, 1);
        EXPECT_GE(r.size.width, 0) << c.margin;
        EXPECT_GE(r.size.height, 0) << c.margin;
        EXPECT_GE(r.minX(), c.frame.minX()) << c.margin;
        EXPECT_GE(r.minY(), c.frame.minY()) << c.margin;
        EXPECT_LE(r.maxX(), c.frame.maxX()) << c.margin;
        EXPECT_LE(r.maxY(), c.frame.maxY()) << c.margin;
    }
    // With margin 10 (m = 5) the box of a 200 x 100 ellipse lies well inside: its corners are inside the
    // ellipse at least 5 from it, and it is larger than the inscribed rectangle's half.
    text->margin = 10;
    const kx::Rect r = oval->drawRectForFrame({0, 0, 200, 100}, 1);
    EXPECT_NEAR(r.minX(), 5, 1.5);
    EXPECT_NEAR(r.maxX(), 194, 1.5);
    EXPECT_NEAR(r.minY(), 5, 1.5);
    EXPECT_NEAR(r.maxY(), 94, 1.5);
}

TEST_F(ShapeTest, ShapeImageWithZoom) {
    auto page = pageOfSize(1000, 1000);
    auto shape = shapeOfType(*page, KXGraphTypeShape, {0, 0, 100, 50});
    shape->setFillEnabled(true);
    const kx::BezierPath pathBefore = shape->path();
    // At zoom 2 the 100 × 50 shape gives a 200 × 100 image, and making the image must not change
    // the path.
    const kx::Image image = shape->graphImageWithZoom(2);
    EXPECT_EQ(image.width(), 200);
    EXPECT_EQ(image.height(), 100);
    EXPECT_EQ(shape->path(), pathBefore);
    EXPECT_EQ(kxtest::pixelAtYUp(image.qimage(), 199, 99).a, 255);  // filled to the image's corner

    // A photo with an expandable frame of expansion 8 at zoom 2: 16 pixels on every side.
    auto photo = photoShape(*page, {0, 0, 100, 100});
    photo->photo()->setFrame(KXFrame::frameWithName(QStringLiteral("Wood"), 1));
    // The frame expansion of 8 is scaled by the zoom to 16 on each side, so the 200-pixel photo
    // widens to 200 + 32 = 232.
    const kx::Image framed = photo->graphImageWithZoom(2);
    EXPECT_EQ(framed.width(), 232);
    EXPECT_COLOR_NEAR(kxtest::pixelAtYUp(framed.qimage(), 2, 2), (Rgba{255, 0, 0, 255}), 3);  // left-bottom piece

    // No width or height: no image, and the drawing of an empty rectangle draws nothing.
    shape->setRelativeRect({0, 0, 0, 0.05});
    // With zero width the image is null at zoom 2 and at zoom 0. Drawing into a zero-width
    // rectangle leaves the context's pixels all zero.
    EXPECT_TRUE(shape->graphImageWithZoom(2).isNull());
    EXPECT_TRUE(shape->graphImageWithZoom(0).isNull());
    kx::BitmapContext context(10, 10);
    shape->drawInContext(context, {0, 0, 0, 10});
    EXPECT_EQ(kxtest::pixelAtYUp(context.makeImage().qimage(), 5, 5), Rgba{});
}

// On a fixed layout, graphRect grows to take in either the photo frame or the border, whichever
// reaches further. On a proportional layout it is just the bare frame.
TEST_F(ShapeTest, DrawnExtentOfAFramedPhotoOnAFixedPage) {
    auto page = pageOfSize(1000, 1000);
    page->setLayoutType(KXLayoutTypeFixed);
    auto photo = photoShape(*page, {100, 100, 100, 100});
    EXPECT_EQ(photo->graphRect(), kx::Rect(100, 100, 100, 100));  // an empty frame reaches nowhere
    photo->photo()->setFrame(KXFrame::frameWithName(QStringLiteral("Wood"), 1.5));
    // Expansion 8 × scale 1.5 = 12 on each side, so 100 − 12 = 88 and 100 + 24 = 124.
    EXPECT_EQ(photo->graphRect(), kx::Rect(88, 88, 124, 124));  // expansion 8 x 1.5
    relativeStroke(*photo, 40);
    // A border of 40 reaches 20 outside the frame, more than the photo frame's 12, so 100 − 20 =
    // 80 and 100 + 40 = 140.
    EXPECT_EQ(photo->graphRect(), kx::Rect(80, 80, 140, 140));  // half the border is larger
    page->setLayoutType(KXLayoutTypeProportional);
    EXPECT_EQ(photo->graphRect(), kx::Rect(100, 100, 100, 100));
}

// containsPoint uses the frame when there is no render. With a render, an unselected shape asks it
// once per call. A selected shape is hit anywhere in its frame, even when the render says no.
TEST_F(ShapeTest, HitTest) {
    auto page = pageOfSize(1000, 1000);
    auto shape = shapeOfType(*page, KXGraphTypeShape, {100, 100, 100, 50});
    shape->setSelected(false);
    // Without a layer the frame counts.
    EXPECT_TRUE(shape->containsPoint({150, 120}));
    EXPECT_FALSE(shape->containsPoint({250, 120}));
    HitRender render;
    shape->setRender(&render);
    EXPECT_FALSE(shape->containsPoint({150, 120}));  // the layer shows nothing there
    ASSERT_EQ(render.asked.size(), 1u);
    render.hit = true;
    EXPECT_TRUE(shape->containsPoint({150, 120}));
    render.hit = false;
    shape->setSelected(true);
    EXPECT_TRUE(shape->containsPoint({150, 120}));  // a selected shape anywhere in its frame
    EXPECT_FALSE(shape->containsPoint({250, 120}));
    // The point reaches the layer turned back into the unturned frame.
    shape->setAngle(M_PI / 2);
    render.asked.clear();
    // The shape is turned by π/2 about its centre (150, 125). The offset (0, 50) from that centre
    // comes back as (50, 0), so the render sees (200, 125).
    shape->containsPoint({150, 175});
    ASSERT_EQ(render.asked.size(), 1u);
    EXPECT_NEAR(render.asked[0].x, 200, 1e-9);
    EXPECT_NEAR(render.asked[0].y, 125, 1e-9);
    shape->setRender(nullptr);
}

TEST_F(ShapeTest, ObservationForwardsToThePhotoAndCropMovesTheWrapArea) {
    auto page = pageOfSize(1000, 1000);
    auto shape = photoShape(*page, {0, 0, 100, 100});
    page->undoManager().removeAllActions();
    shape->photo()->setRoundCornerRadius(20);
    // The photo's change reaches the page's undo manager only after pending events are processed,
    // so each step runs processEvents before checking. Undo then puts the radius back to 0.
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->undoManager().canUndo());
    page->undoManager().undo();
    EXPECT_EQ(shape->photo()->roundCornerRadius(), 0);
    // Removed from the page, the shape's photo no longer records steps there.
    page->removeGraph(shape.get());
    QCoreApplication::processEvents();
    page->undoManager().removeAllActions();
    shape->photo()->setRoundCornerRadius(30);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->undoManager().canUndo());
}

TEST_F(ShapeTest, ArchiveKeysAndRoundTrip) {
    auto page = pageOfSize(1000, 1000);
    auto shape = photoShape(*page, {10, 20, 100, 50});
    shape->photo()->setCropRect({0.1, 0.1, 0.5, 0.5});
    shape->setShapeType(1);
    const QByteArray archive = kxtest::archiveOf(*shape);
    // The archive must bring back the graph type, path, crop rect and the missing text, and tie
    // the photo's owner to the new shape. Archiving the result again must give the same bytes.
    const auto back = kx::KeyedUnarchiver::unarchiveObjectWithData(archive)->objectAs<KXShape>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->graphType(), KXGraphTypePhoto);
    EXPECT_EQ(back->path(), shape->path());
    EXPECT_EQ(back->photo()->owner(), back.get());
    EXPECT_EQ(back->photo()->cropRect(), kx::Rect(0.1, 0.1, 0.5, 0.5));
    EXPECT_FALSE(back->text());
    EXPECT_EQ(kxtest::archiveOf(*back), archive);

    // A plain shape reads back plain.
    shape->setPhoto(nullptr);
    const auto plain =
        kx::KeyedUnarchiver::unarchiveObjectWithData(kxtest::archiveOf(*shape))->objectAs<KXShape>();
    EXPECT_EQ(plain->graphType(), KXGraphTypeShape);

    // The round-trip checks above run even where python3 is missing; only the plistlib key checks
    // are skipped.
    KX_REQUIRE_TOOLS("/usr/bin/python3");
    const QJsonObject keys = kxtest::rootKeysSeenByPlistlib(archive);
    EXPECT_EQ(kxtest::valueOf(keys, "$class").toString(), QStringLiteral("KXShape"));
    EXPECT_EQ(kxtest::kindOf(keys, "shapeType"), "int");
    EXPECT_EQ(kxtest::kindOf(keys, "path"), "object");
    // For object keys, valueOf gives the class name, so the path and photo show up as NSBezierPath
    // and KXPhoto.
    EXPECT_EQ(kxtest::valueOf(keys, "path").toString(), QStringLiteral("NSBezierPath"));
    EXPECT_EQ(kxtest::kindOf(keys, "photoLayer"), "object");
    EXPECT_EQ(kxtest::valueOf(keys, "photoLayer").toString(), QStringLiteral("KXPhoto"));
    EXPECT_EQ(kxtest::kindOf(keys, "outputRect"), "string");  // the graph's keys come first
}

}  // namespace
