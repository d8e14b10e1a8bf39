// Undo and redo in a window give back the page exactly as it was shown, as the archive keeps it and as the
// screen shows it: a border switched on, a photo's picture turned, a group turned with the mouse; and a drag
// the canvas refuses leaves the page as it was, with no step to undo.
#include "app_test_support.h"
#include "page_record.h"

#include "canvas/canvas_view.h"
#include "canvas/snapping.h"
#include "canvas/view_events.h"
#include "images/geometry_utilities.h"
#include "model/frame.h"
#include "model/stroke.h"
#include "model/photo.h"
#include "model/tracker.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/undo_manager.h"
#include "platform/foundation/user_defaults.h"

#include <QComboBox>
#include <QSlider>
#include <QPainter>
#include <QPushButton>

#include <numbers>
#include <random>

namespace {

using kxpageroads::differences;
using kxpageroads::recordPage;

class UndoRedrawTest : public kxtest::WindowTest {
protected:
    void SetUp() override {
        kxtest::WindowTest::SetUp();
        kx::UserDefaults::setStandardFilePath(dir.filePath(QStringLiteral("settings.conf")));
        kx::UserDefaults::standard().setValue(KXAutoSnap, false);
        kx::UserDefaults::standard().setValue(KXAutoObjectSnap, false);
        window = openWindow();
        canvas = page(*window);
        canvas->undoManager().setGroupsByEvent(true);
    }
    void TearDown() override {
        window.reset();
        kx::UserDefaults::setStandardFilePath({});
        kxtest::WindowTest::TearDown();
    }
    void settle() {
        for (int i = 0; i < 2; ++i)
            QApplication::processEvents();
    }
    // The undo steps the window's page has.
    int steps() {
        int count = 0;
        kx::UndoManager& undo = canvas->undoManager();
        while (undo.canUndo()) {
            undo.undo();
            ++count;
        }
        for (int i = 0; i < count; ++i)
            undo.redo();
        return count;
    }
    QString picture() {
        QImage image(240, 160, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int x = 0; x < 240; x += 8)
            painter.fillRect(x, 0, 8, 160, QColor::fromHsv(x * 3 % 360, 200, 220));
        painter.end();
        const QString path = dir.filePath(QStringLiteral("stripes.png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The photo and a caption grouped, the group's reflection on (as a fresh page of the window).
    std::shared_ptr<KXGraph> reflectedGroup() {
        EXPECT_TRUE(window->addImageWithPath(picture()));
        const std::shared_ptr<KXGraph> photo = canvas->graphs().back();
        photo->setRelativeRect({0.3, 0.4, 0.25, 0.25});
        window->addTextAction();
        const std::shared_ptr<KXGraph> caption = canvas->graphs().back();
        caption->setRelativeRect({0.3, 0.68, 0.3, 0.08});
        window->preview()->setSelectedGraphs({photo, caption});
        window->groupAction();
        settle();
        const std::shared_ptr<KXGraph> group = canvas->graphs().back();
        group->setReflectionEnabled(true);
        settle();
        return group;
    }
    // The page as it shows with nothing selected; then the group is selected, with its handles drawn.
    kxpageroads::PageRecord recordThenSelect(const std::shared_ptr<KXGraph>& group) {
        canvas->undoManager().removeAllActions();
        window->preview()->setSelectedGraphs({});
        const kxpageroads::PageRecord record = recordPage(*canvas);
        window->preview()->setSelectedGraphs({group});
        // The handles stand where the view last drew them.
        window->preview()->repaint();
        settle();
        return record;
    }
    // Makes the change as one undo step of the page.
    void oneStep(const std::function<void()>& change) {
        canvas->undoManager().beginUndoGrouping();
        change();
        canvas->undoManager().endUndoGrouping();
    }
    // A handle of the graph (0-7 the edges and corners, KXTrackerNodeRotate the turning handle) where the
    // page shows it, turned with the graph.
    static kx::Point handle(const KXGraph& graph, KXTrackerNode node) {
        const kx::Rect frame = graph.frameRect();
        return transformPointAboutCenter(graph.tracker()->positionOfNode(node, frame), frame.center(), graph.angle(),
                                         1, 1);
    }

    std::unique_ptr<KXMainWindow> window;
    KXCanvas* canvas = nullptr;
};

// Switching the border on from the style inspector redraws the object; undoing the switch must redraw it too,
// whatever the object: nothing else asks for it.
TEST_F(UndoRedrawTest, UndoingABorderSwitchRedrawsTheObject) {
    const struct {
        const char* name;
        std::function<void()> add;
    } kinds[] = {{"rectangle", [this] { window->chooseShapeAtIndex(1); }},
                 {"calendar", [this] { window->addCalendarAction(); }},
                 {"line", [this] { window->chooseShapeAtIndex(13); }}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.add();
        const std::shared_ptr<KXGraph> graph = canvas->graphs().back();
        window->preview()->setSelectedGraphs({graph});
        settle();
        auto* strokes = window->findChild<QComboBox*>(QStringLiteral("pubStrokeStyle"));
        ASSERT_NE(strokes, nullptr);
        const int choice = graph->isStrokeEnabled() ? 0 : 2;  // off, or a dashed border
        window->preview()->setSelectedGraphs({});
        const kxpageroads::PageRecord before = recordPage(*canvas);
        window->preview()->setSelectedGraphs({graph});
        settle();
        strokes->setCurrentIndex(choice);
        emit strokes->activated(choice);
        settle();
        window->preview()->setSelectedGraphs({});
        const kxpageroads::PageRecord after = recordPage(*canvas);
        ASSERT_FALSE(differences(before, after).isEmpty()) << "the border did not change";
        window->undoAction();
        settle();
        EXPECT_EQ(differences(before, recordPage(*canvas)).join(u'\n').toStdString(), "");
        window->redoAction();
        settle();
        EXPECT_EQ(differences(after, recordPage(*canvas)).join(u'\n').toStdString(), "");
        window->deleteAction();
        settle();
    }
}

// Rotate Left in the photo inspector gives the turned picture a new crop: undo gives back the crop the photo
// had, exactly, and redo the one the turn chose, in one step each.
TEST_F(UndoRedrawTest, UndoingATurnOfThePictureGivesBackItsCropExactly) {
    ASSERT_TRUE(window->addImageWithPath(picture()));
    const auto shape = std::dynamic_pointer_cast<KXShape>(canvas->graphs().back());
    shape->photo()->setCropRect({0.2, 0.1, 0.5, 0.5});
    settle();
    canvas->undoManager().removeAllActions();
    window->preview()->setSelectedGraphs({});
    const kxpageroads::PageRecord before = recordPage(*canvas);
    window->preview()->setSelectedGraphs({shape});
    settle();
    QPushButton* rotateLeft = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == kx::localized("Rotate Left"))
            rotateLeft = button;
    ASSERT_NE(rotateLeft, nullptr);
    rotateLeft->click();
    settle();
    EXPECT_EQ(shape->photo()->photoRotation(), 90);
    EXPECT_EQ(steps(), 1);
    window->preview()->setSelectedGraphs({});
    const kx::Rect turnedCrop = shape->photo()->cropRect();
    const kxpageroads::PageRecord after = recordPage(*canvas);
    window->undoAction();
    settle();
    EXPECT_EQ(shape->photo()->cropRect(), kx::Rect(0.2, 0.1, 0.5, 0.5));
    EXPECT_EQ(differences(before, recordPage(*canvas)).join(u'\n').toStdString(), "");
    window->redoAction();
    settle();
    EXPECT_EQ(shape->photo()->cropRect(), turnedCrop);
    EXPECT_EQ(differences(after, recordPage(*canvas)).join(u'\n').toStdString(), "");
}

// A photo's border refits its crop to the area left inside it. Switching the border and changing its width,
// from the style inspector or as one step of the page, then undo and redo, give back exactly the page and the
// crop before and after, each in the same step as the border: a photo in a frame of one picture, one in a
// frame of eight pieces, a clip-art.
TEST_F(UndoRedrawTest, UndoingABorderChangeOfAPhotoGivesBackItsCropExactly) {
    const QString stripes = picture();
    const QString balloon = kx::Bundle::main().resourcePath() + QStringLiteral("/Clipart/Celebration/balloon_red.png");
    const QString frames = kx::Bundle::main().resourcePath() + QStringLiteral("/Frame/");
    const struct {
        const char* name;
        QString picture;
        std::function<void(KXPhoto&)> dress;
    } kinds[] = {
        {"single-picture frame", stripes,
         [&](KXPhoto& photo) { photo.setFrame(KXFrame::frameWithName(frames + QStringLiteral("Classic/classic_002.png"))); }},
        {"expandable frame", stripes,
         [&](KXPhoto& photo) { photo.setFrame(KXFrame::frameWithName(frames + QStringLiteral("Ebony/Ebony.png"), 1.4)); }},
        {"clip-art", balloon, [](KXPhoto&) {}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(window->addImageWithPath(kind.picture));
        const auto shape = std::dynamic_pointer_cast<KXShape>(canvas->graphs().back());
        shape->setRelativeRect({0.3, 0.2, 0.3, 0.4});
        kind.dress(*shape->photo());
        shape->photo()->setCropRect({0.2, 0.1, 0.5, 0.5});
        settle();
        const struct {
            const char* name;
            std::function<void()> change;
        } changes[] = {
            {"border on",
             [this] {
                 auto* strokes = window->findChild<QComboBox*>(QStringLiteral("pubStrokeStyle"));
                 ASSERT_NE(strokes, nullptr);
                 strokes->setCurrentIndex(1);
                 emit strokes->activated(1);
             }},
            // The same settings changed as one step of the page by anything but the inspector (the inspector
            // redraws what it changes itself).
            {"border off, one step", [&] { oneStep([&] { shape->setStrokeEnabled(!shape->isStrokeEnabled()); }); }},
            {"border width, one step", [&] { oneStep([&] { shape->stroke()->setWidth(shape->stroke()->width() * 3 + 1); }); }},
            {"border width",
             [this] {
                 auto* settings = window->findChild<QWidget*>(QStringLiteral("strokeSettingView"));
                 ASSERT_NE(settings, nullptr);
                 auto* width = settings->findChild<QSlider*>();
                 ASSERT_NE(width, nullptr);
                 width->setValue(width->value() + 9);
             }},
        };
        for (const auto& change : changes) {
            SCOPED_TRACE(change.name);
            canvas->undoManager().removeAllActions();
            window->preview()->setSelectedGraphs({});
            const kx::Rect cropBefore = shape->photo()->cropRect();
            const kxpageroads::PageRecord before = recordPage(*canvas);
            window->preview()->setSelectedGraphs({shape});
            settle();
            change.change();
            settle();
            EXPECT_EQ(steps(), 1);
            window->preview()->setSelectedGraphs({});
            const kx::Rect cropAfter = shape->photo()->cropRect();
            const kxpageroads::PageRecord after = recordPage(*canvas);
            ASSERT_FALSE(differences(before, after).isEmpty()) << "the border changed nothing";
            window->undoAction();
            settle();
            EXPECT_EQ(shape->photo()->cropRect(), cropBefore);
            EXPECT_EQ(differences(before, recordPage(*canvas)).join(u'\n').toStdString(), "");
            window->redoAction();
            settle();
            EXPECT_EQ(shape->photo()->cropRect(), cropAfter);
            EXPECT_EQ(differences(after, recordPage(*canvas)).join(u'\n').toStdString(), "");
        }
        window->preview()->setSelectedGraphs({shape});
        window->deleteAction();
        settle();
    }
}

// A group turned with its handle and the turn undone shows its reflection where it was before the turn.
TEST_F(UndoRedrawTest, UndoingATurnOfAGroupPutsItsReflectionBack) {
    const std::shared_ptr<KXGraph> group = reflectedGroup();
    const kxpageroads::PageRecord before = recordThenSelect(group);
    const kx::Point from = handle(*group, KXTrackerNodeRotate);
    const kx::Point to = transformPointAboutCenter(from, group->frameRect().center(), 0.5, 1, 1);
    kxtest::sendDragAtPagePoints(*window->preview(), from, to, 5);
    settle();
    ASSERT_NE(group->angle(), 0);
    window->undoAction();
    settle();
    window->preview()->setSelectedGraphs({});
    EXPECT_EQ(differences(before, recordPage(*canvas)).join(u'\n').toStdString(), "");
}

// A turned group resized by a handle shows, after undo and redo, the page the drag left, as it shows when the
// project is opened again: the drag leaves the group's layer where its new frame places it, not between whole
// points where the turned handle took it. Seeded drags of every handle at turns of every kind.
TEST_F(UndoRedrawTest, RedoingAResizeOfATurnedGroupShowsWhatTheDragLeft) {
    const std::shared_ptr<KXGraph> group = reflectedGroup();
    oneStep([&] { group->setShadowEnabled(true); });
    std::mt19937 random(94);
    std::uniform_real_distribution<double> turn(-std::numbers::pi, std::numbers::pi), part(-0.12, 0.16);
    for (int drag = 0; drag < 16; ++drag) {
        const KXTrackerNode node = KXTrackerNode(drag % 8);
        SCOPED_TRACE(testing::Message() << "drag " << drag << " of handle " << node);
        oneStep([&] { group->setAngle(turn(random)); });
        settle();
        const kx::Rect frameBefore = group->frameRect();
        recordThenSelect(group);
        // The handle goes away from the group's centre (or towards it) by a part of its distance.
        const kx::Point from = handle(*group, node);
        const kx::Point centre = frameBefore.center();
        const double by = part(random);
        const kx::Point to{from.x + (from.x - centre.x) * by, from.y + (from.y - centre.y) * by};
        kxtest::sendDragAtPagePoints(*window->preview(), from, to, 5);
        settle();
        if (group->frameRect() == frameBefore)
            continue;  // too short a drag for a whole view pixel
        window->preview()->setSelectedGraphs({});
        const kxpageroads::PageRecord after = recordPage(*canvas);
        window->undoAction();
        settle();
        window->redoAction();
        settle();
        EXPECT_EQ(differences(after, recordPage(*canvas)).join(u'\n').toStdString(), "");
    }
}

// A corner dragged against itself (the width and the height would change in opposite senses) is refused:
// the page stays as it was to the last bit, and leaves no step to undo.
TEST_F(UndoRedrawTest, ADragTheCanvasRefusesLeavesThePageAsItWas) {
    const std::shared_ptr<KXGraph> group = reflectedGroup();
    const kxpageroads::PageRecord before = recordThenSelect(group);
    const kx::Point corner = handle(*group, 4);
    kxtest::sendDragAtPagePoints(*window->preview(), corner, {corner.x + 17.3, corner.y + 9.1}, 5);
    settle();
    window->preview()->setSelectedGraphs({});
    EXPECT_EQ(differences(before, recordPage(*canvas)).join(u'\n').toStdString(), "");
    EXPECT_FALSE(canvas->undoManager().canUndo());
}

}  // namespace
