// The drawn panel backgrounds: where each puts its body and its arrow, probed pixel by pixel, and how a
// window takes one as its background.
#include "canvas/arrow_panel_views.h"
#include "support/pixel_probe.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using kxtest::pixelAt;
using kxtest::Rgba;
using namespace kxtest::colors;

// Renders the view and its children into a transparent image of the view's size, so a pixel the
// panel leaves unpainted reads with alpha 0, which is what the kClear probes expect.
QImage render(QWidget& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The alpha is always set to 255, so a palette or view colour is compared as an opaque pixel
// whatever alpha it carries.
Rgba rgba(const QColor& color) {
    return {color.red(), color.green(), color.blue(), 255};
}

// One pixel to check and the colour it must have; `expected` is a function, so a colour taken from
// the palette or the view is read only when the probe is checked.
struct Probe {
    int x, y;
    std::function<Rgba()> expected;
    const char* what;
};

// A view to build, the size to give it before rendering, and the pixels to check in it.
struct ViewCase {
    const char* name;
    std::function<std::unique_ptr<KXArrowPanelView>()> make;
    QSize size;
    std::vector<Probe> probes;
};

// The Window colour of a fresh plain widget's palette, which the page view's body and arrow are
// expected to be filled with.
Rgba windowColour() {
    return rgba(QWidget().palette().color(QPalette::Window));
}

// The parameter is an index into viewCases().
class ArrowPanelDrawing : public ::testing::TestWithParam<int> {};

// Built once. In the even-width shape panel the apex sits at the middle, x 100, and the arrow's
// base runs from 85, that is 100 - 15; with width 61 the middle is 30.5 and the corner is floored
// to 15. The image-mask view puts its apex at 58 instead, and the page view turns the arrow down
// onto the bottom band.
const std::vector<ViewCase>& viewCases() {
    static const std::vector<ViewCase> cases = {
        {"shape panel, even width",
         [] { return std::make_unique<KXShapePanelView>(); },
         {200, 100},
         {{100, 3, [] { return kWhite; }, "just under the apex, at the middle"},
          {86, 14, [] { return kWhite; }, "left end of the arrow's base (left corner at 85)"},
          {83, 10, [] { return kClear; }, "left of the arrow, in the top band"},
          {117, 10, [] { return kClear; }, "right of the arrow, in the top band"},
          {20, 5, [] { return kClear; }, "far left of the top band"},
          {100, 60, [] { return kWhite; }, "the body"},
          {0, 15, [] { return kClear; }, "the body's rounded top-left corner"},
          {199, 99, [] { return kClear; }, "the body's rounded bottom-right corner"},
          {3, 60, [] { return kWhite; }, "the body's left edge, below the corner"}}},
        {"shape panel, odd width: the corner is floored",
         [] { return std::make_unique<KXShapePanelView>(); },
         {61, 50},
         {{16, 14, [] { return kWhite; }, "left corner at floor(30.5 - 15) = 15"},
          {14, 12, [] { return kClear; }, "left of the arrow"},
          {30, 2, [] { return kWhite; }, "under the apex at 30"}}},
        {"image-mask view",
         [] { return std::make_unique<KXImageMaskView>(); },
         {200, 100},
         {{58, 3, [] { return kWhite; }, "under the apex at 58"},
          {44, 14, [] { return kWhite; }, "left end of the arrow's base at 43"},
          {40, 8, [] { return kClear; }, "left of the arrow"},
          {100, 5, [] { return kClear; }, "the middle of the top band carries no arrow"},
          {100, 30, [] { return kWhite; }, "upper half of the body"},
          {100, 80, [] { return rgba(KXImageMaskView::lowerHalfColor()); }, "lower half of the view"},
          {100, 51, [] { return rgba(KXImageMaskView::lowerHalfColor()); }, "just below the middle"},
          {100, 48, [] { return kWhite; }, "just above the middle"},
          {0, 99, [] { return kClear; }, "the grey stays inside the rounded corner"}}},
        {"page view",
         [] { return std::make_unique<KXPageView>(); },
         {200, 100},
         {{0, 0, windowColour, "the body's top-left corner is square"},
          {199, 84, windowColour, "the body's bottom-right corner is square"},
          {100, 50, windowColour, "the body"},
          {100, 97, windowColour, "just above the apex on the bottom edge"},
          {87, 86, windowColour, "left end of the arrow's base at 85"},
          {83, 92, [] { return kClear; }, "left of the arrow, in the bottom band"},
          {20, 95, [] { return kClear; }, "far left of the bottom band"}}},
    };
    return cases;
}

// Each probe may differ from its expected colour by up to 3 in each channel.
TEST_P(ArrowPanelDrawing, ProbesLandOnTheBodyTheArrowOrNothing) {
    const ViewCase& c = viewCases()[std::size_t(GetParam())];
    SCOPED_TRACE(c.name);
    std::unique_ptr<KXArrowPanelView> view = c.make();
    view->resize(c.size);
    const QImage image = render(*view);
    for (const Probe& probe : c.probes) {
        SCOPED_TRACE(probe.what);
        EXPECT_COLOR_NEAR(pixelAt(image, probe.x, probe.y), probe.expected(), 3);
    }
}

// The range's end must equal the number of cases in viewCases(), 4 here; a new case needs a larger
// bound.
INSTANTIATE_TEST_SUITE_P(Views, ArrowPanelDrawing, ::testing::Range(0, 4));

// Column 100 at row 4 lies in the arrow and row 60 in the body, while x 20 and x 180 in the top
// band lie beside the arrow and must be left out.
TEST(ArrowPanelViews, TheOutlineRegionCoversTheArrowAndNotTheBandBesideIt) {
    KXShapePanelView view;
    view.resize(200, 100);
    const QRegion region = view.outlineRegion();
    EXPECT_TRUE(region.contains(QPoint(100, 4)));
    EXPECT_TRUE(region.contains(QPoint(100, 60)));
    EXPECT_FALSE(region.contains(QPoint(20, 5)));
    EXPECT_FALSE(region.contains(QPoint(180, 5)));
}

// installPanelBackground is expected to make the view a child filling the window, to add the
// arrow's height to the layout's top margin and to turn on the window's translucent background.
TEST(ArrowPanelViews, AWindowTakesThePanelAsItsBackgroundAndKeepsItsContentOffTheArrow) {
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* content = new QLabel(QStringLiteral("content"), &window);
    layout->addWidget(content);
    window.resize(260, 236);
    auto* background = new KXShapePanelView;
    installPanelBackground(&window, background);

    EXPECT_EQ(background->parentWidget(), &window);
    EXPECT_EQ(background->geometry(), window.rect());
    // The top margin of 4 grows by kArrowHeight, so the content starts below the arrow band.
    EXPECT_EQ(layout->contentsMargins(), QMargins(4, 4 + int(KXArrowPanelView::kArrowHeight), 4, 4));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));

    // The background follows the window's size, also a size given while the window was hidden.
    window.resize(300, 200);
    window.show();
    // The 300 x 200 size was set while the window was hidden, and the background has taken it by
    // the time the window is shown.
    EXPECT_EQ(background->geometry(), QRect(0, 0, 300, 200));
    window.resize(320, 210);
    EXPECT_EQ(background->geometry(), QRect(0, 0, 320, 210));

    // It lies under the content.
    layout->activate();
    // childAt returning the label at its own centre shows the background lies beneath the content
    // and does not cover it.
    EXPECT_GE(content->geometry().top(), int(KXArrowPanelView::kArrowHeight));
    EXPECT_EQ(window.childAt(content->geometry().center()), content);
}

}  // namespace
