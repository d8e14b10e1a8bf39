// What a photo shows keeps its picture in proportion, whoever changes it: the border switched or widened, the
// frame switched or replaced (margins, a mask, eight pieces, none), the mask, the picture and a resize, made on
// the page model as any command makes them and through the photo inspector's menu and keys, on a page shown
// on screen and on one that is not. After each change the picture is drawn at its own aspect; an undo gives
// back the stored photo and the page's pixels exactly, a redo the changed ones.
#include "controls/stepper.h"
#include "controls/widget_events.h"
#include "inspectors/photo_view_controller.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "page_layers/canvas_layer.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/undo_manager.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using PhotoInspector = KXImageViewController;

QString resource(const char* path) {
    return kx::Bundle::main().resourcePath() + QLatin1Char('/') + QLatin1String(path);
}

// A picture whose every part looks different: another crop or a stretch shows in the pixels.
QString writePicture(const QString& path, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int x = 0; x < width; x += 10)
        for (int y = 0; y < height; y += 10)
            painter.fillRect(x, y, 10, 10, QColor::fromHsv((x + 2 * y) % 360, 90 + (x * 7 + y) % 160, 140 + (x + y) % 110));
    painter.end();
    EXPECT_TRUE(picture.save(path));
    return path;
}

class PhotoVisibleAreaTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        registerModelClasses();
        ASSERT_TRUE(dir.isValid());
        pictures = {writePicture(dir.filePath(QStringLiteral("wide.png")), 300, 200),
                    writePicture(dir.filePath(QStringLiteral("tall.png")), 160, 240)};
        page = std::make_shared<KXCanvas>();
        const KXSize size(400, 300, KXSizeUnitPixel, 72);
        page->setPageSize(&size);
        page->zoomToFitSize(page->pixelSize());
        // Shown on screen, the page has a layer for each object; an output copy or a page no window shows has none.
        if (GetParam()) {
            layer = KXCanvasLayer::create(page);
            layer->setFrame({0, 0, 400, 300});
        }
        shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        shape->setFillEnabled(false);
        page->addGraph(shape);
        shape->setRelativeRect({0.2, 0.15, 0.5, 0.6});
        shape->photo()->setImagePath(pictures[0]);
        shape->photo()->setCropRect({0.1, 0.1, 0.8, 0.8});
        shape->photo()->setFrame(KXFrame::frameWithName(resource("Frame/Fun/film_001.png")));
        shape->photo()->setMaskEnabled(false);
        shape->setSelected(false);
        settle();
        page->undoManager().removeAllActions();
        ASSERT_NE(inspector.view(), nullptr);
        inspector.updateUIWithGraph(shape);
    }
    static void settle() {
        for (int i = 0; i < 2; ++i)
            QCoreApplication::processEvents();
    }
    KXPhoto& photo() const { return *shape->photo(); }
    QByteArray archive() const { return kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(shape)); }
    QImage pixels() const { return page->renderOutputImage(page->pixelSize()).qimage(); }

    // The picture is drawn at its own aspect: the whole image placed around the crop has the render image's
    // proportions (a photo with no picture, or a border or margins that leave no area, shows none).
    void expectInProportion(const std::string& trail) const {
        const kx::Image& image = photo().renderImage();
        const kx::Rect visible = photo().visisbleRect();
        if (image.isNull() || !(visible.size.width > 1) || !(visible.size.height > 1))
            return;
        const kx::Rect drawn = photo().fullImageRectForDrawing(shape->frameRect());
        const double shown = drawn.size.width / drawn.size.height;
        const QSize picture = QImage(photo().imagePath()).size();
        const double own = double(picture.width()) / picture.height();
        EXPECT_NEAR(shown / own, 1.0, 1e-6) << trail << ": shown at " << shown << " for a picture of " << own;
    }

    // One change as one command makes it on the page model: one undo step.
    void command(const std::function<void()>& change) {
        kx::UndoManager& undo = page->undoManager();
        undo.beginUndoGrouping();
        change();
        undo.endUndoGrouping();
    }

    QTemporaryDir dir;
    QStringList pictures;
    std::shared_ptr<KXCanvas> page;
    std::shared_ptr<KXCanvasLayer> layer;
    std::shared_ptr<KXShape> shape;
    PhotoInspector inspector;
};

// The faults of a photo with a frame of margins: switched off or replaced by the decoration menu or on the
// model, the picture was drawn squashed to the frame's opening.
TEST_P(PhotoVisibleAreaTest, AFrameSwitchedOffShowsThePictureInProportion) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"No Decoration chosen", [&] {
             inspector.pubOverlay()->setCurrentIndex(PhotoInspector::NoDecoration);
             emit inspector.pubOverlay()->activated(PhotoInspector::NoDecoration);
         }},
        {"Mask chosen", [&] {
             inspector.pubOverlay()->setCurrentIndex(PhotoInspector::Mask);
             emit inspector.pubOverlay()->activated(PhotoInspector::Mask);
         }},
        {"the frame switched off on the model", [&] { command([&] { photo().setFrameEnabled(false); }); }},
        {"an eight-piece frame on the model",
         [&] { command([&] { photo().setFrame(KXFrame::frameWithName(resource("Frame/Ebony/Ebony.png"), 1)); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        photo().setFrameEnabled(true);
        photo().setFrame(KXFrame::frameWithName(resource("Frame/Fun/film_001.png")));
        photo().setMaskEnabled(false);
        shape->setStrokeEnabled(false);
        settle();
        inspector.updateUIWithGraph(shape);
        expectInProportion("framed");
        c.change();
        settle();
        expectInProportion(c.what);
    }
}

// A photo whose crop was never chosen (none is stored until a change needs one) given another picture: the
// undo gives back no crop, not one chosen with the proportions of the picture being taken away.
TEST_P(PhotoVisibleAreaTest, AnUndoneNewPictureGivesBackNoCrop) {
    command([&] { photo().setCropRect({}); });
    settle();
    page->undoManager().removeAllActions();
    const QByteArray before = archive();
    const QImage shownBefore = pixels();
    command([&] { photo().setImagePath(pictures[1]); });
    settle();
    expectInProportion("another picture");
    page->undoManager().undo();
    settle();
    EXPECT_EQ(photo().cropRect(), kx::Rect());
    EXPECT_TRUE(archive() == before);
    EXPECT_TRUE(pixels() == shownBefore);
    expectInProportion("undone");
}

// Seeded roads of changes of what the photo shows, each checked for proportion, then undone and redone.
TEST_P(PhotoVisibleAreaTest, EveryChangeKeepsThePictureInProportionAndUndoesExactly) {
    const QString frames[] = {resource("Frame/Fun/film_001.png"), resource("Frame/Classic/classic_002.png"),
                              resource("Frame/Simple/mat_001.png"), resource("Frame/Classic/classic_001.png")};
    const QString masks[] = {resource("Mask/Circle/circle_001.jpg"), resource("Mask/Circle/circle_002.jpg")};
    std::mt19937 random(102);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    struct Step {
        const char* what;
        std::function<bool()> change;  // false when it does not apply now
    };
    const Step steps[] = {
        {"border switched (model)", [&] { command([&] { shape->setStrokeEnabled(!shape->isStrokeEnabled()); }); return true; }},
        {"border width (model)", [&] { command([&] { shape->stroke()->setWidth(pick(1, 16) / 2.0); }); return true; }},
        {"frame switched (model)", [&] { command([&] { photo().setFrameEnabled(!photo().isFrameEnabled()); }); return true; }},
        {"another frame (model)", [&] {
             const int which = pick(0, 4);
             command([&] {
                 photo().setFrame(which == 4 ? KXFrame::frameWithName(resource("Frame/Ebony/Ebony.png"), 1)
                                             : KXFrame::frameWithName(frames[which]));
             });
             return true;
         }},
        {"mask switched (model)", [&] { command([&] { photo().setMaskEnabled(!photo().isMaskEnabled()); }); return true; }},
        {"another mask (model)", [&] { command([&] { photo().setMaskName(masks[pick(0, 1)]); }); return true; }},
        {"another picture (model)", [&] {
             command([&] { photo().setImagePath(photo().imagePath() == pictures[0] ? pictures[1] : pictures[0]); });
             return true;
         }},
        {"resized (model)", [&] {
             command([&] {
                 shape->setUpdateAspectRatio(true);
                 shape->setRelativeRect({0.1 + pick(0, 10) / 100.0, 0.1, 0.3 + pick(0, 40) / 100.0, 0.3 + pick(0, 50) / 100.0});
             });
             return true;
         }},
        {"decoration menu (inspector)", [&] {
             // A key on the menu moves to the next or the previous decoration, as a person's does.
             QComboBox* menu = inspector.pubOverlay();
             const bool down = menu->currentIndex() == 0 || (menu->currentIndex() < 3 && pick(0, 1));
             kxtest::pressKey(menu, down ? Qt::Key_Down : Qt::Key_Up);
             return true;
         }},
        {"border width typed (inspector)", [&] {
             if (!shape->isStrokeEnabled())
                 return false;
             QLineEdit* field = inspector.borderWidth().field;
             field->selectAll();
             kxtest::typeText(field, QString::number(pick(1, 80)));
             kxtest::pressKey(field, Qt::Key_Return);
             return true;
         }},
        {"border width stepped (inspector)", [&] {
             if (!shape->isStrokeEnabled())
                 return false;
             kxtest::pressKey(inspector.borderWidth().stepper, pick(0, 1) ? Qt::Key_Up : Qt::Key_Down);
             return true;
         }},
    };
    // The first eight steps are the model's, the last three the inspector's. Each road takes every step once,
    // in a seeded order, then more: either kind about as often.
    constexpr int kModelSteps = 8;
    for (int road = 0; road < 2; ++road) {
        std::string trail = "road " + std::to_string(road);
        std::vector<int> order(std::size(steps));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        while (order.size() < 20)
            order.push_back(pick(0, 1) ? pick(0, kModelSteps - 1) : pick(kModelSteps, int(std::size(steps)) - 1));
        for (const int index : order) {
            const Step& step = steps[std::size_t(index)];
            inspector.updateUIWithGraph(shape);
            settle();
            page->undoManager().removeAllActions();
            const QByteArray before = archive();
            const QImage shownBefore = pixels();
            if (!step.change())
                continue;
            trail += std::string(", ") + step.what;
            settle();
            expectInProportion(trail);
            if (!page->undoManager().canUndo())
                continue;  // nothing changed (a menu at its end, a width already held)
            const QByteArray after = archive();
            const QImage shownAfter = pixels();
            page->undoManager().undo();
            settle();
            ASSERT_TRUE(archive() == before) << trail << ": undone";
            ASSERT_TRUE(pixels() == shownBefore) << trail << ": undone";
            EXPECT_FALSE(page->undoManager().canUndo()) << trail << ": more than one step";
            page->undoManager().redo();
            settle();
            ASSERT_TRUE(archive() == after) << trail << ": redone";
            ASSERT_TRUE(pixels() == shownAfter) << trail << ": redone";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PhotoVisibleAreaTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Shown" : "NotShown"; });

}  // namespace
