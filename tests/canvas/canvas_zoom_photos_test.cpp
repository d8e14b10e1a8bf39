// Zooming a page of shadowed photos with the zoom command: the first paint at the new zoom shows the smaller
// pictures scaled while the larger ones are decoded on the workers; the repaint that shows the sharp pictures
// takes the shadows made by the first paint (an opaque photo's outline, and so its shadow, is the same whatever
// picture fills it), and the view then shows what a rendering that keeps nothing shows.
#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "images/photo_filter.h"
#include "model/canvas.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_renderer.h"
#include "view_events.h"

#include "model/page_test_support.h"
#include "support/photo_decodes.h"
#include "support/pixel_probe.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Photo {
    std::shared_ptr<KXShape> shape;
    bool shadow = false;
};

class CanvasZoomPhotos : public ::testing::Test {
protected:
    void SetUp() override { kxtest::registerPageClasses(); }

    // A picture file of `size` pixels: a colour with a lighter disc, opaque everywhere.
    QString picture(int index, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40 + 50 * index, 120, 200 - 30 * index));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(240, 220, 90));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.25, size.width() * 0.4, size.height() * 0.5));
        painter.end();
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(index));
        EXPECT_TRUE(image.save(path, "JPEG", 90));
        return path;
    }

    // A 1200 x 800 pixel page of four photos from 2400 x 1600 pixel files, three with a shadow, one of them
    // colour-filtered, and one with a rounded border.
    std::shared_ptr<KXCanvasLayer> makePage() {
        auto layer = KXCanvasLayer::create();
        const KXSize size(1200, 800, KXSizeUnitPixel, 72);
        layer->canvas()->setPageSize(&size);
        for (int i = 0; i < 4; ++i) {
            auto shape = std::make_shared<KXShape>();
            shape->setText(nullptr);
            layer->canvas()->addGraph(shape);
            shape->setRelativeRect({0.05 + (i % 2) * 0.5, 0.05 + (i / 2) * 0.5, 0.4, 0.4});
            KXPhoto& photo = *shape->photo();
            photo.setImagePath(picture(i, {2400, 1600}));
            if (i == 1)
                photo.variableFilter()->setSaturation(0.3f);
            if (i == 3) {
                photo.setRoundCornerRadius(30);
                shape->stroke()->setWidth(2);
                shape->stroke()->setColor(kx::Color::srgb(1, 1, 1, 1));
                shape->setStrokeEnabled(true);
            }
            const bool shadow = i != 3;
            if (shadow) {
                shape->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
                shape->setShadowEnabled(true);
            }
            shape->setSelected(false);
            photos.push_back({shape, shadow});
        }
        return layer;
    }

    QTemporaryDir dir;
    std::vector<Photo> photos;
};

TEST_F(CanvasZoomPhotos, TheSharpRepaintAfterAZoomStepReusesTheShadowsAndDrawsAsAFreshRendering) {
    const std::shared_ptr<KXCanvasLayer> layer = makePage();
    kxtest::ViewRig rig({700, 500});
    rig.view->switchToCanvasLayer(layer);
    ASSERT_TRUE(kxtest::waitUntilSharp(*layer->canvas()));

    struct Step {
        const char* name;
        int entry;
        int percent;
    };
    const Step steps[] = {{"fit page to 200 %", KXZoomEntryFirstLevel + 6, 200},
                          {"200 % to 400 %", KXZoomEntryLastLevel, 400}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::vector<double> widths;
        std::uint64_t firstPaintBlurs = 0;
        {
            kxtest::DecodeGate gate;
            for (const Photo& p : photos)
                widths.push_back(p.shape->photo()->renderImage().width());
            const std::uint64_t before = kx::renderedShadowBlurCount();
            rig.choose(step.entry);
            QApplication::processEvents();
            ASSERT_EQ(rig.view->zoomPercentage(), step.percent);
            firstPaintBlurs = kx::renderedShadowBlurCount() - before;
            EXPECT_GT(firstPaintBlurs, 0u) << "the first paint at the new zoom shows the shadows at their new size";
            gate.release();
        }
        const std::uint64_t beforeSharp = kx::renderedShadowBlurCount();
        ASSERT_TRUE(kxtest::waitUntilSharp(*layer->canvas()));
        int sharper = 0, sharperWithShadow = 0;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            if (photos[i].shape->photo()->renderImage().width() > widths[i]) {
                ++sharper;
                sharperWithShadow += photos[i].shadow ? 1 : 0;
            }
        }
        ASSERT_GT(sharperWithShadow, 0) << "a shadowed photo got a sharper picture";
        // A photo whose picture edge lies inside its outline by a fraction of a pixel covers a few edge pixels
        // differently at another picture size, and its shadow is blurred again; the others take theirs as kept.
        EXPECT_LT(kx::renderedShadowBlurCount() - beforeSharp, std::uint64_t(sharperWithShadow))
            << sharper << " photos repainted sharp, " << sharperWithShadow << " of them shadowed";

        const QImage shown = rig.view->grab().toImage();
        kx::setLayerPictureCacheEnabled(false);
        const QImage fresh = rig.view->grab().toImage();
        kx::setLayerPictureCacheEnabled(true);
        EXPECT_EQ(kxtest::maxChannelDifference(shown, fresh), 0);
    }
}

// The work a zoom step makes (each photo drawn at its new size, each shadow blurred at its new scale, the
// backdrops behind the page redrawn) is shared out to other threads while the window's thread waits: none of it is done there, in the first paint at the new
// zoom nor in the repaint that shows the sharp pictures.
TEST_F(CanvasZoomPhotos, AZoomStepDrawsThePhotosAndBlursTheirShadowsOnOtherThreads) {
    const std::shared_ptr<KXCanvasLayer> layer = makePage();
    kxtest::ViewRig rig({900, 700});
    rig.view->switchToCanvasLayer(layer);
    ASSERT_TRUE(kxtest::waitUntilSharp(*layer->canvas()));

    const struct {
        const char* name;
        int entry;
        int percent;
    } steps[] = {{"fit page to 100 %", KXZoomEntryFirstLevel + 3, 100},
                 {"100 % to 150 %", KXZoomEntryFirstLevel + 5, 150},
                 {"150 % to fit page", KXZoomEntryFitPage, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const std::uint64_t blurs = kx::renderedShadowBlurCount();
        const std::uint64_t windowBlurs = kx::mainThreadShadowBlurCount();
        const std::uint64_t displays = kx::Layer::concurrentDisplayCount();
        rig.choose(step.entry);
        ASSERT_TRUE(kxtest::waitUntilSharp(*layer->canvas()));
        if (step.percent > 0)
            ASSERT_EQ(rig.view->zoomPercentage(), step.percent);
        EXPECT_GT(kx::renderedShadowBlurCount() - blurs, 0u) << "the shadows at their new size";
        EXPECT_EQ(kx::mainThreadShadowBlurCount() - windowBlurs, 0u) << "none blurred on the window's thread";
        // The workspace's backdrop, the page's shadow and its background are drawn beside the photos too.
        EXPECT_GE(kx::Layer::concurrentDisplayCount() - displays, photos.size() + 3)
            << "every photo and the page's backdrops drawn at their new size on other threads";
    }
    const QImage shown = rig.view->grab().toImage();
    kx::setLayerPictureCacheEnabled(false);
    const QImage fresh = rig.view->grab().toImage();
    kx::setLayerPictureCacheEnabled(true);
    EXPECT_EQ(kxtest::maxChannelDifference(shown, fresh), 0);
}

}  // namespace
