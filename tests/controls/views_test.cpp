// The background views: where the popover balloon is grey and its arrow white, on either edge and shifted;
// the translucent pane, the banner and the white view.
#include "controls/background_views.h"
#include "controls/popup_view.h"

#include "support/pixel_probe.h"
#include "rendered_widget.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace kxtest::colors;

namespace kx::controls {
namespace {

// The colour expected in the balloon body.
const kxtest::Rgba kBody{226, 229, 232, 255};

TEST(PopupView, GreyBodyWhiteArrowPointingAtTheAnchor) {
    struct Case {
        const char* name;
        KXPopupView::ArrowEdge edge;
        std::optional<int> tipX;
        // Points sampled in a 200 x 120 view with a 15-high arrow: one inside the arrow near its
        // tip, one on the arrow's edge but outside the arrow, and one in the body.
        QPoint inArrow, besideArrow, inBody;
    };
    using E = KXPopupView::ArrowEdge;
    const Case cases[] = {
        // 200 x 120: the arrow is 15 high, 30 wide at its base.
        {"top, middle", E::Top, std::nullopt, {100, 10}, {60, 10}, {100, 60}},
        {"top, shifted left", E::Top, 40, {40, 10}, {100, 10}, {100, 60}},
        {"bottom, shifted right", E::Bottom, 170, {170, 110}, {100, 110}, {100, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXPopupView view;
        view.resize(200, 120);
        view.setArrow(c.edge, c.tipX);
        const QImage image = kxtest::renderedWidget(view);
        // Tolerances of 2, 0 and 1 per channel: the arrow and body allow for antialiasing, and
        // outside the arrow the view must be fully clear.
        EXPECT_COLOR_NEAR(kxtest::pixelAt(image, c.inArrow.x(), c.inArrow.y()), kWhite, 2);
        EXPECT_COLOR_NEAR(kxtest::pixelAt(image, c.besideArrow.x(), c.besideArrow.y()), kClear, 0);
        EXPECT_COLOR_NEAR(kxtest::pixelAt(image, c.inBody.x(), c.inBody.y()), kBody, 1);
    }
}

TEST(PopupView, ContentsKeepClearOfTheArrow) {
    KXPopupView view;
    view.resize(200, 120);
    // The arrow's 15-pixel strip is kept out of the contents on whichever edge the arrow is on;
    // Top with no tip position moves it back to the top.
    EXPECT_EQ(view.contentsRect(), QRect(0, 15, 200, 105));
    view.setArrow(KXPopupView::ArrowEdge::Bottom, 50);
    EXPECT_EQ(view.contentsRect(), QRect(0, 0, 200, 105));
    view.setArrow(KXPopupView::ArrowEdge::Top);
    EXPECT_EQ(view.contentsRect(), QRect(0, 15, 200, 105));
}

TEST(PopupView, BodyCornersAreRounded) {
    KXPopupView view;
    view.resize(200, 120);
    const QImage image = kxtest::renderedWidget(view);
    // Sampled at the body's own corners, below the arrow strip: both corners are fully
    // transparent, while a point 6 pixels in is body grey.
    EXPECT_EQ(kxtest::pixelAt(image, 0, 15).a, 0);
    EXPECT_EQ(kxtest::pixelAt(image, 199, 119).a, 0);
    EXPECT_COLOR_NEAR(kxtest::pixelAt(image, 6, 21), kBody, 1);
}

TEST(BackgroundViews, RoundPaneBannerAndWhite) {
    KXRoundPaneView pane;
    pane.resize(60, 40);
    const QImage paneImage = kxtest::renderedWidget(pane);
    // The pane fills with black at alpha 179 and leaves its corner transparent.
    EXPECT_COLOR_NEAR(kxtest::pixelAt(paneImage, 30, 20), (kxtest::Rgba{0, 0, 0, 179}), 1);
    EXPECT_EQ(kxtest::pixelAt(paneImage, 0, 0).a, 0);

    KXBannerView banner;
    banner.resize(100, 30);
    const QImage bannerImage = kxtest::renderedWidget(banner);
    // The grey lines are at rows 2 and 27 and at column 0, while row 0 shows the fill colour.
    EXPECT_COLOR_NEAR(kxtest::pixelAt(bannerImage, 50, 15), (kxtest::Rgba{249, 246, 241, 255}), 0);
    EXPECT_COLOR_NEAR(kxtest::pixelAt(bannerImage, 50, 2), (kxtest::Rgba{132, 132, 132, 255}), 0);
    EXPECT_COLOR_NEAR(kxtest::pixelAt(bannerImage, 50, 27), (kxtest::Rgba{132, 132, 132, 255}), 0);
    EXPECT_COLOR_NEAR(kxtest::pixelAt(bannerImage, 0, 15), (kxtest::Rgba{132, 132, 132, 255}), 0);
    EXPECT_COLOR_NEAR(kxtest::pixelAt(bannerImage, 50, 0), (kxtest::Rgba{249, 246, 241, 255}), 0);

    KXWhiteView white;
    white.resize(10, 10);
    EXPECT_COLOR_NEAR(kxtest::pixelAt(kxtest::renderedWidget(white), 5, 5), kWhite, 0);
}

}  // namespace
}  // namespace kx::controls
