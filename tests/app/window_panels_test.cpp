// The document window's floating panels: which one the selection gets, where it goes, and how the panels
// follow the window's events and the crop mode.
#include "app/app_delegate.h"
#include "app/main_window.h"
#include "app/window_panels.h"
#include "app/crop_commands.h"
#include "app_test_support.h"
#include "app/page_commands.h"
#include "document/template_chooser.h"
#include "images/app_info.h"
#include "inspectors/background_editor_view_controller.h"
#include "inspectors/page_strip_view_controller.h"
#include "library/shape_palette.h"
#include "app/export_view_controller.h"
#include "platform/foundation/undo_manager.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"
#include "canvas/arrow_panel_views.h"
#include "canvas/canvas_view.h"
#include "controls/mouse_events.h"
#include "canvas/view_events.h"
#include "document/document.h"
#include "inspectors/inspector_support.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMoveEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using kxtest::expectRectNear;

// Each test gets a shown 1280 by 860 main window on a new document, with the floating panel
// setting on. TearDown removes the setting so that later tests see its default again.
class WindowPanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerModelClasses();
        registerDocumentClasses();
        // The window is built with the fixture, before SetUp, but it gets its document only
        // afterwards, when the setting is already on.
        kx::UserDefaults::standard().setValue(KXShowFloatingPanel, true);
        window.initWindowWidthDocument(document.get());
        // A fixed size keeps the computed positions the same from run to run; settle waits for the
        // resize to finish.
        window.resize(1280, 860);
        window.show();
        settle();
    }
    void TearDown() override { kx::UserDefaults::standard().removeValue(KXShowFloatingPanel); }

    // Short ways to the current page and to the three floating panels the window owns: toolbar,
    // crop panel and lock badge.
    KXCanvas& page() { return *window.project()->currentCanvas(); }
    KXWindowPanels& panels() { return *window.windowPanels(); }
    KXFloatingWindowController& toolbar() { return *panels().normalFloatingPanel(); }
    KXCropWindowController& crop() { return *panels().cropFloatingPanel(); }
    KXLockFloatingWindowController& badge() { return *panels().lockFloatingPanel(); }

    // Runs the event loop until a resize of the window has settled.
    void settle() {
        // Runs at least one round of events, then keeps going in 5 ms steps while the panels
        // report a live resize, for up to ten seconds; panel positions are read only after this.
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        } while (panels().isInLiveResize() && clock.elapsed() < 10000);
        ASSERT_FALSE(panels().isInLiveResize());
    }

    // A new shape has both a photo and a text, so the unwanted one is removed. The shape is on the
    // page before its rectangle is set, and the rectangle is relative to the page, e.g. {0.2, 0.3,
    // 0.3, 0.25}.
    std::shared_ptr<KXShape> shapeAt(const kx::Rect& relative, bool photo, bool text) {
        auto shape = std::make_shared<KXShape>();
        if (!photo)
            shape->setPhoto(nullptr);
        if (!text)
            shape->setText(nullptr);
        page().addGraph(shape);
        shape->setRelativeRect(relative);
        return shape;
    }
    std::shared_ptr<KXShape> picture(const kx::Rect& relative) {
        auto shape = shapeAt(relative, true, false);
        // A 64 by 48 image is saved to the temporary folder and set as the photo's image path.
        // Only such a photo can be cropped, unlike the empty frame that shapeAt makes with a
        // photo.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        EXPECT_TRUE(image.save(path));
        shape->photo()->setImagePath(path);
        return shape;
    }
    void select(const KXCanvas::GraphList& graphs) {
        window.preview()->setSelectedGraphs(graphs);
        // The panels are told directly, so these tests do not depend on the selection notification
        // reaching them.
        panels().updateFloatingPanel();
    }
    // The graph's rectangle in the canvas viewport, worked out from the canvas view's own conversion.
    QRectF viewportRect(KXGraph& graph) {
        const kx::Rect g = graph.graphRect();
        KXPreview* view = window.preview();
        QWidget* viewport = window.scrollArea()->viewport();
        // Both corners go through the view's page-to-view conversion and into viewport
        // coordinates; normalized() keeps the width and height positive whichever way the page's y
        // axis runs.
        const QPointF a = view->mapTo(viewport, view->viewPointForPagePoint(g.origin));
        const QPointF b = view->mapTo(
            viewport, view->viewPointForPagePoint({g.origin.x + g.size.width, g.origin.y + g.size.height}));
        return QRectF(a, b).normalized();
    }
    // Ranges from 0 to 3; the tests expect at most one panel at a time.
    int shownPanels() { return int(toolbar().isVisible()) + int(crop().isVisible()) + int(badge().isVisible()); }

    QTemporaryDir dir;
    std::shared_ptr<KXDocument> document = std::make_shared<KXDocument>();
    KXMainWindow window;
};

// An image in the photo is what brings crop: only that case can be cropped and gets the wider
// toolbar, while the empty frame, the text and the plain shape get the narrow one. Each case
// starts from an empty page.
TEST_F(WindowPanelsTest, OnePhotoGetsTheToolbarWithCropUnderItAndAnEmptyFrameGetsItWithout) {
    struct Case {
        const char* name;
        bool photo, image, text;
        double width;
    } cases[] = {{"photo", true, true, false, KXFloatingWindowController::kWidthWithCrop},
                 {"empty frame", true, false, false, KXFloatingWindowController::kWidthWithoutCrop},
                 {"text", false, false, true, KXFloatingWindowController::kWidthWithoutCrop},
                 {"plain shape", false, false, false, KXFloatingWindowController::kWidthWithoutCrop}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection is cleared before the page is emptied, so no removed graph stays selected.
        window.preview()->setSelectedGraphs({});
        while (!page().graphs().empty())
            page().removeGraphAtIndex(0);
        auto graph = c.image ? picture({0.2, 0.3, 0.3, 0.25}) : shapeAt({0.2, 0.3, 0.3, 0.25}, c.photo, c.text);
        select({graph});
        ASSERT_TRUE(toolbar().isVisible());
        EXPECT_FALSE(crop().isVisible());
        EXPECT_FALSE(badge().isVisible());
        EXPECT_EQ(toolbar().canCrop(), c.image);
        const QRectF object = viewportRect(*graph);
        EXPECT_DOUBLE_EQ(toolbar().frame().width(), c.width);
        // The toolbar's centre lines up with the object's, and its top sits kToolbarGap below the
        // object's bottom.
        EXPECT_DOUBLE_EQ(toolbar().frame().center().x(), object.center().x());
        EXPECT_DOUBLE_EQ(toolbar().frame().top(), object.bottom() + KXWindowPanels::kToolbarGap);
    }
}

// Where hanging below would take the toolbar past the bottom of the canvas in sight, it stands above the
// object instead, the same gap away from the rotate handle over the object's top edge: above the object near the
// bottom, and above the visible area's bottom for an object reaching below it. Either way the whole toolbar
// shows, and so does the rotate handle's green knob.
TEST_F(WindowPanelsTest, AToolbarWithNoRoomBelowStandsAboveTheObjectInSight) {
    // The visible bottom, in viewport coordinates like the frames compared below.
    const double bottom = window.scrollArea()->viewport()->height();
    const double gap = KXWindowPanels::kToolbarGap;
    // The rotate handle's 24-point stalk and half its 8-point knob.
    const double handle = 28;
    // The knob's pixels in the visible canvas as drawn, panels and all.
    auto greenPixels = [&] {
        QCoreApplication::processEvents();
        const QImage shown = window.scrollArea()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                count += c.green() > 200 && c.red() < 60 && c.blue() < 60;
            }
        return count;
    };
    // The page-relative y that puts an object's bottom `above` pixels over the visible bottom: the view maps
    // page y to viewport y linearly, so two probes give the line.
    auto graph = shapeAt({0.1, 0.0, 0.3, 0.2}, false, true);
    const double atZero = viewportRect(*graph).bottom();
    graph->setRelativeRect({0.1, 0.5, 0.3, 0.2});
    const double atHalf = viewportRect(*graph).bottom();
    // Two probes of the bottom, at relative y 0 and 0.5, fix the line. For example, with bottoms
    // at 200 and 500, a wanted bottom of 600 gives 0.5 × 400 / 300 ≈ 0.667.
    auto relativeYForBottom = [&](double y) { return 0.5 * (y - atZero) / (atHalf - atZero); };
    struct Case {
        const char* name;
        double relativeY;
        bool reachesBelow;
    } cases[] = {{"just above the visible bottom", relativeYForBottom(bottom - 10), false},
                 {"reaching below the visible area", -0.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.preview()->setSelectedGraphs({});
        graph->setRelativeRect({0.1, c.relativeY, 0.3, 0.2});
        select({graph});
        ASSERT_TRUE(toolbar().isVisible());
        const QRectF object = viewportRect(*graph);
        ASSERT_EQ(object.bottom() > bottom, c.reachesBelow);
        // In both cases the toolbar would not fit below, so it must take the place above;
        // otherwise the case would test nothing.
        ASSERT_GT(object.bottom() + gap + KXFloatingWindowController::kHeight, bottom);
        const QRectF frame = toolbar().frame();
        const bool topInSight = object.top() < bottom;
        // With the top in sight the toolbar also clears the handle: a top at 700 in a viewport 800
        // high gives a bottom at 700 − 28 − gap. When the top itself is below 800, the visible
        // bottom stands in and no handle is counted: 800 − gap.
        EXPECT_DOUBLE_EQ(frame.bottom(), std::min(object.top(), bottom) - (topInSight ? handle : 0) - gap);
        EXPECT_DOUBLE_EQ(frame.center().x(), object.center().x());
        // The frame must lie wholly inside the viewport.
        EXPECT_TRUE(QRectF(window.scrollArea()->viewport()->rect()).contains(frame)) << frame.y();
        // The knob is drawn only when the object's top is in sight; some of its green pixels must
        // still show past the toolbar.
        if (topInSight)
            EXPECT_GT(greenPixels(), 0);
    }
}

// Two selected objects show no panel. showHideFloatingPanel writes the setting: turning it off
// stores false and hides everything, and a second call turns it on and shows the toolbar for the
// same selection.
TEST_F(WindowPanelsTest, TwoSelectedOrTheSettingOffHideEveryPanel) {
    auto first = shapeAt({0.1, 0.1, 0.2, 0.2}, false, true);
    auto second = shapeAt({0.5, 0.5, 0.2, 0.2}, false, true);
    select({first});
    ASSERT_EQ(shownPanels(), 1);
    select({first, second});
    EXPECT_EQ(shownPanels(), 0);
    select({first});
    ASSERT_TRUE(toolbar().isVisible());
    panels().showHideFloatingPanel();
    EXPECT_FALSE(kx::UserDefaults::standard().boolValue(KXShowFloatingPanel));
    EXPECT_EQ(shownPanels(), 0);
    panels().showHideFloatingPanel();
    EXPECT_TRUE(toolbar().isVisible());
}

// Locking goes through the page, not through select, so the panels learn of it only from
// KXFloatingNeedUpdate. The badge is centred under the object with its top on the object's bottom,
// without the toolbar's gap.
TEST_F(WindowPanelsTest, ALockedObjectShowsOnlyTheBadgeAndUnlockingSwapsItForTheToolbar) {
    auto graph = picture({0.2, 0.2, 0.4, 0.3});
    select({graph});
    page().lockSelectedGraphs();
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, nullptr);
    EXPECT_TRUE(badge().isVisible());
    EXPECT_FALSE(toolbar().isVisible());
    EXPECT_FALSE(crop().isVisible());
    const QRectF object = viewportRect(*graph);
    EXPECT_DOUBLE_EQ(badge().frame().center().x(), object.center().x());
    EXPECT_DOUBLE_EQ(badge().frame().top(), object.bottom());

    page().unlockSelectedGraphs();
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, nullptr);
    EXPECT_FALSE(badge().isVisible());
    EXPECT_TRUE(toolbar().isVisible());
}

// The first shape added is the bottom one, at the front of the graph list, so at first it can only
// go forward.
TEST_F(WindowPanelsTest, StackingButtonsFollowThePageEvenAfterTheSettingWasOff) {
    auto bottom = shapeAt({0.1, 0.1, 0.2, 0.2}, false, true);
    auto top = shapeAt({0.5, 0.5, 0.2, 0.2}, false, true);
    select({bottom});
    EXPECT_TRUE(toolbar().canForward());
    EXPECT_FALSE(toolbar().canBackward());
    // The order changes while the panels are off; showing them again reads the page afresh.
    panels().showHideFloatingPanel();
    page().selectedGraphsGoForward();
    panels().showHideFloatingPanel();
    EXPECT_FALSE(toolbar().canForward());
    EXPECT_TRUE(toolbar().canBackward());
    // The toolbar's own button moves the object and updates both buttons.
    toolbar().btMoveObjectBackward()->click();
    // The front of the graph list is the bottom of the stack, so the object is back down.
    EXPECT_EQ(page().graphs().front(), bottom);
    EXPECT_TRUE(toolbar().canForward());
    EXPECT_FALSE(toolbar().canBackward());
}

// The toolbar's crop button enters crop mode and swaps the panels. The panel's mode is 1 for a
// photo whose render mode is 2, and 0 otherwise. KXExitObjectMode ends crop mode and swaps back.
TEST_F(WindowPanelsTest, CropModeSwapsTheToolbarForTheCropPanelAndLeavingItSwapsBack) {
    auto graph = picture({0.2, 0.2, 0.4, 0.3});
    select({graph});
    ASSERT_TRUE(toolbar().canCrop());
    toolbar().btCrop()->click();
    ASSERT_TRUE(window.preview()->isCroppingPhoto());
    EXPECT_TRUE(crop().isVisible());
    EXPECT_FALSE(toolbar().isVisible());
    EXPECT_EQ(crop().cropMode(), graph->photo()->renderMode() == 2 ? 1 : 0);
    const QRectF object = viewportRect(*graph);
    EXPECT_DOUBLE_EQ(crop().frame().center().x(), object.center().x());

    kx::NotificationCenter::defaultCenter().post(KXExitObjectMode, nullptr);
    EXPECT_FALSE(window.preview()->isCroppingPhoto());
    EXPECT_FALSE(crop().isVisible());
    EXPECT_TRUE(toolbar().isVisible());
}

// setCurrentWindowTest replaces the panels' check of whether this window is current. While it
// answers false, neither a selection change nor KXFloatingNeedUpdate shows a panel. Answering true
// again shows nothing by itself until there is a selection and a notification arrives.
TEST_F(WindowPanelsTest, AWindowThatIsNotCurrentIgnoresTheNotifications) {
    auto graph = shapeAt({0.2, 0.2, 0.4, 0.3}, false, true);
    window.preview()->setSelectedGraphs({});
    ASSERT_EQ(shownPanels(), 0);
    panels().setCurrentWindowTest([] { return false; });
    window.preview()->setSelectedGraphs({graph});
    EXPECT_EQ(shownPanels(), 0);
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, nullptr);
    EXPECT_EQ(shownPanels(), 0);
    window.preview()->setSelectedGraphs({});
    panels().setCurrentWindowTest([] { return true; });
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, nullptr);
    EXPECT_EQ(shownPanels(), 0);
    window.preview()->setSelectedGraphs({graph});
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, nullptr);
    EXPECT_EQ(shownPanels(), 1);
}

// A move event hides the panels until updateFloatingPanel runs, and losing activation hides them
// until the window gets it back. A resize starts a live resize at once and hides them; once it
// settles, the toolbar is centred on the object again.
TEST_F(WindowPanelsTest, MovingDeactivatingAndResizingHideThePanelsUntilTheWindowSettles) {
    auto graph = shapeAt({0.2, 0.2, 0.4, 0.3}, false, true);
    select({graph});
    ASSERT_TRUE(toolbar().isVisible());

    QMoveEvent move(QPoint(10, 10), QPoint(0, 0));
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_EQ(shownPanels(), 0);

    panels().updateFloatingPanel();
    ASSERT_TRUE(toolbar().isVisible());
    // Another window becomes the active one, and then this one again.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.isActiveWindow());
    EXPECT_EQ(shownPanels(), 0);
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.isActiveWindow());
    EXPECT_TRUE(toolbar().isVisible());

    window.resize(1100, 800);
    EXPECT_TRUE(panels().isInLiveResize());
    EXPECT_EQ(shownPanels(), 0);
    settle();
    EXPECT_TRUE(toolbar().isVisible());
    const QRectF object = viewportRect(*graph);
    EXPECT_DOUBLE_EQ(toolbar().frame().center().x(), object.center().x());
}

// Going full screen ends crop mode on its own, and once the change has settled the toolbar is
// shown again.
TEST_F(WindowPanelsTest, GoingFullScreenLeavesCropModeAndPlacesTheToolbar) {
    auto graph = picture({0.2, 0.2, 0.4, 0.3});
    select({graph});
    window.preview()->beginCropPhoto(graph->photo());
    ASSERT_TRUE(window.preview()->isCroppingPhoto());
    window.setWindowState(window.windowState() | Qt::WindowFullScreen);
    settle();
    EXPECT_FALSE(window.preview()->isCroppingPhoto());
    EXPECT_TRUE(toolbar().isVisible());
}

// The room is the width of each side panel's parent. Hiding the panel widens the canvas and the
// bottom bar by exactly that much and keeps the bar's height; showing it again restores both
// geometries exactly.
TEST_F(WindowPanelsTest, HidingAndShowingASidePanelGivesTheCanvasItsRoomAndThenItsExactGeometry) {
    struct Case {
        const char* name;
        void (KXMainWindow::*toggle)();
        QWidget* container;
        bool left;
    } cases[] = {{"resources", &KXMainWindow::showHideResourcePanel, window.resourceView(), true},
                 {"settings", &KXMainWindow::showHideSettingPanel, window.settingView(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect canvas = window.scrollArea()->geometry();
        const QRect bar = window.bottomMidView()->geometry();
        const int room = c.container->parentWidget()->width();
        ASSERT_GT(room, 0);
        (window.*c.toggle)();
        // Either the container is hidden itself, or it is not visible within the window because an
        // ancestor is hidden.
        EXPECT_TRUE(c.container->isHidden() || !c.container->isVisibleTo(&window));
        const QRect wider = window.scrollArea()->geometry();
        EXPECT_EQ(wider.width(), canvas.width() + room);
        EXPECT_EQ(window.bottomMidView()->geometry().width(), bar.width() + room);
        EXPECT_EQ(window.bottomMidView()->geometry().height(), bar.height());
        (window.*c.toggle)();
        EXPECT_TRUE(c.container->isVisibleTo(&window));
        EXPECT_EQ(window.scrollArea()->geometry(), canvas);
        EXPECT_EQ(window.bottomMidView()->geometry(), bar);
    }
}

// The View menu action is found by its object name. Triggering it does what showHideFloatingPanel
// does: it writes the setting and hides or shows the toolbar.
TEST_F(WindowPanelsTest, TheViewMenuTogglesTheFloatingToolbarSetting) {
    auto graph = shapeAt({0.2, 0.2, 0.4, 0.3}, false, true);
    select({graph});
    ASSERT_TRUE(toolbar().isVisible());
    auto* item = window.findChild<QAction*>(QStringLiteral("ShowHideFloatingPanel"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_FALSE(kx::UserDefaults::standard().boolValue(KXShowFloatingPanel));
    EXPECT_EQ(shownPanels(), 0);
    item->trigger();
    EXPECT_TRUE(toolbar().isVisible());
}

// ---------------------------------------------------------------------------------------------------------
// The crop commands on the window's selection

class CropCommandsTest : public WindowPanelsTest {
protected:
    // The crop commands belong to the window's panels.
    KXCropCommands& commands() { return *panels().cropCommands(); }
    // Closes the undo group of the current event, so that the next command is a step of its own.
    static void nextEvent() { QCoreApplication::processEvents(); }
    // A selected photo cropped to the rectangle, in crop mode with its crop panel up.
    std::shared_ptr<KXShape> croppedPhoto(const kx::Rect& cropRect) {
        // The crop rectangle is set before selecting, so crop mode starts from it; nextEvent then
        // closes the undo group of the setup.
        auto graph = picture({0.3, 0.3, 0.2, 0.2});
        graph->photo()->setCropRect(cropRect);
        select({graph});
        commands().beginCrop();
        EXPECT_TRUE(window.preview()->isCroppingPhoto());
        EXPECT_TRUE(crop().isVisible());
        nextEvent();
        return graph;
    }
};

// The slider reads 1 minus the crop width and works around the centre. A width of 0.5 gives 0.5. A
// slider value of 750, i.e. 0.75, leaves a width of 0.25 at origin 0.5 − 0.125 = 0.375. The max
// button's 0.9 leaves 0.1 at 0.45, and the min button shows the whole image.
TEST_F(CropCommandsTest, EnteringCropModeFillsTheSliderAndMovingItZoomsAroundTheCentre) {
    auto graph = croppedPhoto({0.25, 0.25, 0.5, 0.5});
    EXPECT_NEAR(crop().minCropValue(), 0.0, 1e-3);
    EXPECT_NEAR(crop().cropValue(), 0.5, 1e-3);

    crop().slCropImage()->setValue(750);
    expectRectNear(graph->photo()->cropRect(), {0.375, 0.375, 0.25, 0.25}, 1e-6);

    crop().btMaxCrop()->click();
    EXPECT_NEAR(crop().cropValue(), 0.9, 1e-3);
    expectRectNear(graph->photo()->cropRect(), {0.45, 0.45, 0.1, 0.1}, 1e-6);

    crop().btMinCrop()->click();
    EXPECT_NEAR(crop().cropValue(), 0.0, 1e-3);
    expectRectNear(graph->photo()->cropRect(), {0, 0, 1, 1}, 1e-6);
}

// Panning the image under the frame, up to and against its edges, keeps the image's size: the slider's knob
// stays where it was, and the slider still opens the crop to the whole image.
TEST_F(CropCommandsTest, PanningTheImageLeavesTheSliderWhereItWas) {
    auto graph = croppedPhoto({0.25, 0.25, 0.5, 0.5});
    const QSlider* slider = crop().slCropImage();
    const int value = slider->value(), minimum = slider->minimum(), maximum = slider->maximum();
    const kx::Point centre = graph->frameRect().center();
    // One small drag, then two large ones that push the image against its edges; each must move
    // the crop yet keep its width and the slider's value and range.
    for (const kx::Point by : {kx::Point{5, 3}, kx::Point{400, 0}, kx::Point{0, -400}}) {
        SCOPED_TRACE(by.x);
        const kx::Rect before = graph->photo()->cropRect();
        kxtest::sendDragAtPagePoints(*window.preview(), centre, {centre.x + by.x, centre.y + by.y});
        nextEvent();
        ASSERT_NE(graph->photo()->cropRect(), before) << "the drag pans the image";
        EXPECT_NEAR(graph->photo()->cropRect().size.width, 0.5, 1e-6);
        EXPECT_EQ(slider->value(), value);
        EXPECT_EQ(slider->minimum(), minimum);
        EXPECT_EQ(slider->maximum(), maximum);
    }
    // After the pans, the min button still opens the crop to the whole image.
    crop().btMinCrop()->click();
    expectRectNear(graph->photo()->cropRect(), {0, 0, 1, 1}, 1e-6);
}

// With the slider held down, four values over four events make one undo step. The last value, 700,
// leaves a width of 0.3 at origin 0.35, and one undo brings back the rectangle from before the
// drag.
TEST_F(CropCommandsTest, ADragOfTheSliderIsOneUndoStep) {
    auto graph = croppedPhoto({0.25, 0.25, 0.5, 0.5});
    QSlider* slider = crop().slCropImage();
    slider->setSliderDown(true);
    for (int value : {550, 600, 650, 700}) {
        slider->setValue(value);
        nextEvent();
    }
    slider->setSliderDown(false);
    nextEvent();
    expectRectNear(graph->photo()->cropRect(), {0.35, 0.35, 0.3, 0.3}, 1e-6);
    page().undoManager().undo();
    EXPECT_EQ(graph->photo()->cropRect(), kx::Rect(0.25, 0.25, 0.5, 0.5));
}

// A centred crop of 0.5 shows half the image each way, so the reset doubles the frame around its
// centre and sets the aspect ratio to the new frame's.
TEST_F(CropCommandsTest, ResettingACentredCropDoublesTheGraphAroundWhatWasVisibleAsOneStep) {
    auto graph = croppedPhoto({0.25, 0.25, 0.5, 0.5});
    const kx::Rect before = graph->frameRect();
    crop().btResetCrop()->click();
    EXPECT_EQ(graph->photo()->cropRect(), kx::Rect(0, 0, 1, 1));
    const kx::Rect after = graph->frameRect();
    EXPECT_NEAR(after.size.width, 2 * before.size.width, 1e-6);
    EXPECT_NEAR(after.size.height, 2 * before.size.height, 1e-6);
    EXPECT_NEAR(after.origin.x + after.size.width / 2, before.origin.x + before.size.width / 2, 1e-6);
    EXPECT_NEAR(after.origin.y + after.size.height / 2, before.origin.y + before.size.height / 2, 1e-6);
    EXPECT_NEAR(graph->aspectRatio(), after.size.width / after.size.height, 1e-6);
    // Crop mode is over and the toolbar is back.
    EXPECT_FALSE(window.preview()->isCroppingPhoto());
    EXPECT_TRUE(toolbar().isVisible());
    EXPECT_FALSE(crop().isVisible());

    // nextEvent closes the group first; one undo then brings back both the crop and the frame, so
    // the reset was a single step.
    nextEvent();
    page().undoManager().undo();
    EXPECT_EQ(graph->photo()->cropRect(), kx::Rect(0.25, 0.25, 0.5, 0.5));
    expectRectNear(graph->frameRect(), before, 1e-6);
}

// Before the flip, 0.1 of the image is hidden left of the crop and 0.4 right of it. With a frame
// 100 wide the image is 200 wide, so the frame grows 80 to the left and 20 to the right.
TEST_F(CropCommandsTest, AMirroredGraphGrowsOnTheSideTheHiddenPartIsShownOn) {
    auto graph = picture({0.3, 0.3, 0.2, 0.2});
    graph->setFlipX(-1);
    graph->photo()->setCropRect({0.1, 0.25, 0.5, 0.5});
    select({graph});
    nextEvent();
    const kx::Rect before = graph->frameRect();
    commands().resetCrop();
    const kx::Rect after = graph->frameRect();
    const double imageWidth = before.size.width / 0.5;
    // Mirrored, the hidden 0.4 of the image lies on the left of what is seen and 0.1 on its right (the
    // graph's frame keeps to whole page pixels).
    EXPECT_NEAR(after.origin.x, before.origin.x - 0.4 * imageWidth, 1.0);
    EXPECT_NEAR(after.origin.x + after.size.width, before.origin.x + before.size.width + 0.1 * imageWidth, 1.0);
    EXPECT_EQ(graph->photo()->cropRect(), kx::Rect(0, 0, 1, 1));
}

// A crop of zero height stops the slider, the max button and the reset: nothing moves, and after
// the event closes the undo stack can do no more than before.
TEST_F(CropCommandsTest, ACropWithoutHeightOrAWrongSelectionChangesNothing) {
    auto graph = croppedPhoto({0.25, 0.25, 0.5, 0.5});
    graph->photo()->setCropRect({0.25, 0.25, 0.5, 0});
    nextEvent();
    const kx::Rect frame = graph->frameRect();
    const bool couldUndo = page().undoManager().canUndo();
    crop().slCropImage()->setValue(800);
    commands().maxCropRect();
    commands().resetCrop();
    EXPECT_EQ(graph->photo()->cropRect(), kx::Rect(0.25, 0.25, 0.5, 0));
    EXPECT_EQ(graph->frameRect(), frame);
    nextEvent();
    EXPECT_EQ(page().undoManager().canUndo(), couldUndo);

    // Two selected objects: the slider and the reset leave the photo alone.
    graph->photo()->setCropRect({0.25, 0.25, 0.5, 0.5});
    // With two objects selected, the same commands leave the photo and its frame as they were.
    auto other = shapeAt({0.6, 0.6, 0.1, 0.1}, false, true);
    window.preview()->setSelectedGraphs({graph, other});
    commands().maxCropRect();
    commands().resetCrop();
    EXPECT_EQ(graph->photo()->cropRect(), kx::Rect(0.25, 0.25, 0.5, 0.5));
    EXPECT_EQ(graph->frameRect(), frame);
}

// The item lives in the Edit menu. It is enabled only for one unlocked photo with an image, and
// triggering it enters crop mode only then.
TEST_F(CropCommandsTest, TheCropMenuItemCropsOneUnlockedPhotoThatShowsAnImage) {
    QAction* item = window.findChild<QAction*>(QStringLiteral("CropAction"));
    ASSERT_NE(item, nullptr);
    auto* edit = window.menuBar()->findChild<QMenu*>(QStringLiteral("EditMenu"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->actions().contains(item));

    auto photo = picture({0.2, 0.2, 0.3, 0.3});
    auto empty = shapeAt({0.6, 0.2, 0.2, 0.2}, true, false);
    struct Case {
        const char* name;
        KXCanvas::GraphList selection;
        bool locked;
        bool enabled;
    } cases[] = {{"one photo", {photo}, false, true},
                 {"an empty frame", {empty}, false, false},
                 {"a locked photo", {photo}, true, false},
                 {"two objects", {photo, empty}, false, false},
                 {"nothing", {}, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lock is set on the photo directly in each case and cleared again for the others.
        photo->setLocked(c.locked);
        select(c.selection);
        // A change of selection validates the item at once, as for every item, so its shortcut obeys too.
        if (!c.locked)
            EXPECT_EQ(item->isEnabled(), c.enabled) << "before any menu opened";
        // The locked case is checked only after validateCropAction.
        commands().validateCropAction();
        EXPECT_EQ(item->isEnabled(), c.enabled);
        item->trigger();
        EXPECT_EQ(window.preview()->isCroppingPhoto(), c.enabled);
        if (c.enabled) {
            EXPECT_TRUE(crop().isVisible());
            // Quitting through the crop panel leaves crop mode and brings the toolbar back for the
            // next case.
            crop().btQuitCrop()->click();
            EXPECT_FALSE(window.preview()->isCroppingPhoto());
            EXPECT_TRUE(toolbar().isVisible());
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The window's own events beyond the floating panels

TEST_F(WindowPanelsTest, ATemplateChooserAskedForDuringTheChangeIntoFullScreenShowsWhenItEnds) {
    // A chooser that only counts how often it is shown as a window; its other calls do nothing.
    struct Log {
        int shownAsWindow = 0;
    } log;
    class Chooser : public KXTemplateChooser {
    public:
        explicit Chooser(Log& log) : m_log(log) {}
        void setDelegate(KXTemplateWindowControllerDelegate*) override {}
        void setCanOpenProject(bool) override {}
        void showWindow() override { ++m_log.shownAsWindow; }
        void beginSheet(QWidget*) override {}

    private:
        Log& m_log;
    };
    kxtest::ChooserHost host([&log] { return std::make_unique<Chooser>(log); });
    window.setWindowState(window.windowState() | Qt::WindowFullScreen);
    // During the change into full screen the window remembers a wanted chooser instead of showing
    // it. showTemplates shows nothing yet and canOpenProject stays on; once the change settles,
    // the chooser shows once and the flag clears.
    EXPECT_TRUE(window.openTemplateAfterfullScreen());
    window.showTemplates(true);
    EXPECT_EQ(log.shownAsWindow, 0);
    EXPECT_TRUE(window.canOpenProject());
    settle();
    EXPECT_FALSE(window.openTemplateAfterfullScreen());
    EXPECT_EQ(log.shownAsWindow, 1);
    EXPECT_FALSE(window.canOpenProject());
    // Leaving full screen shows nothing.
    window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
    EXPECT_FALSE(window.openTemplateAfterfullScreen());
    settle();
    EXPECT_EQ(log.shownAsWindow, 1);
}

// Opens the shape picker, the background popover and the multi-page popover; minimising hides all
// three and the floating panels too.
TEST_F(WindowPanelsTest, MinimisingHidesThePopoversAndClosingHidesTheShapePicker) {
    auto graph = shapeAt({0.2, 0.2, 0.4, 0.3}, false, true);
    select({graph});
    QWidget* picker = window.shapeWindowController()->window();
    const auto popoversShown = [&] {
        return int(picker->isVisible()) + int(window.pageCommands()->backgroundVC()->isWindowVisible()) +
               int(window.pageCommands()->multiPageVC()->isWindowVisible());
    };
    const auto showPopovers = [&] {
        window.shapeAction();
        window.pageCommands()->backgroundAction();
        window.pageCommands()->multiPageVC()->popupAtPosition(QPoint(300, 300));
    };
    showPopovers();
    ASSERT_EQ(popoversShown(), 3);
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(popoversShown(), 0);
    EXPECT_EQ(shownPanels(), 0);

    // Once restored and settled, the picker can be opened again for the close check.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    settle();
    window.shapeAction();
    ASSERT_TRUE(picker->isVisible());
    // A window whose document is closed closes without asking.
    document->close();
    EXPECT_TRUE(window.close());
    // Closing the window takes its shape picker down with it.
    EXPECT_FALSE(picker->isVisible());
}

// With the window against the screen's left edge the picker under the toolbar's Shape button slides right to
// stay on the screen; its arrow stays over the button's middle.
TEST_F(WindowPanelsTest, TheShapePickersArrowPointsAtTheShapeButtonWhereverThePickerSlid) {
    // The window is moved to the top-left of the available area, so the button lies near the
    // screen's left edge.
    const QRect available = window.screen()->availableGeometry();
    window.move(available.topLeft());
    settle();
    QWidget* button = window.toolbar()->widgetForAction(window.findChild<QAction*>(QStringLiteral("tbiShape")));
    ASSERT_NE(button, nullptr);
    kxtest::click(button, QPointF(button->width() / 2.0, button->height() / 2.0));
    QWidget* picker = window.shapeWindowController()->window();
    ASSERT_TRUE(picker->isVisible());
    QApplication::processEvents();
    const int buttonMiddle = button->mapToGlobal(QPoint(button->width() / 2, 0)).x();
    ASSERT_GT(buttonMiddle - available.left(), 0);
    // Preconditions: the button's middle is on the screen and closer to the left edge than half
    // the picker's width, so a centred picker would stick out past the edge.
    ASSERT_LT(buttonMiddle - available.left(), picker->width() / 2) << "the picker need not slide";
    // The picker is clamped to the left edge.
    EXPECT_EQ(picker->x(), available.left());
    // The arrow as drawn: the painted pixels of a row near its apex lie round the button's middle.
    const QImage shown = picker->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const double ratio = shown.devicePixelRatio();
    // Row 4 in logical pixels, scaled by the device pixel ratio, lies near the arrow's apex.
    const int row = int(4 * ratio);
    int first = -1;
    int last = -1;
    // Finds the first and last fully opaque pixel of that row.
    for (int x = 0; x < shown.width(); ++x) {
        if (qAlpha(shown.pixel(x, row)) == 255) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    ASSERT_GE(first, 0) << "no arrow drawn";
    // The apex is the middle of the opaque run in logical pixels. For example, first 20 and last
    // 29 at ratio 2 give (20 + 29 + 1) / 2 / 2 = 12.5 past the picker's left edge; the +1 counts
    // the last pixel's own width.
    const double apex = picker->x() + (first + last + 1) / 2.0 / ratio;
    EXPECT_NEAR(apex, buttonMiddle, 2) << "arrow from " << first / ratio << " to " << last / ratio;
}

// The project preview goes to an outside viewer whose state is unknown here: coming back to the window
// neither renders it again nor starts the viewer; View > Quick Look does, once the project changed.
TEST_F(WindowPanelsTest, BecomingActiveAgainLeavesThePreviewToThePerson) {
    kxtest::DesktopDouble desktop;
    const std::vector<QUrl>& opened = desktop.openedAddresses;
    // Previews are written under the test's temporary folder.
    window.exportViewController()->setPreviewFolder(dir.filePath(QStringLiteral("QuickPreview")));
    QWidget other;
    other.show();
    const auto activate = [&](QWidget* which) {
        QApplication::setActiveWindow(which);
        QCoreApplication::processEvents();
    };
    QAction* quickLook = window.findChild<QAction*>(QStringLiteral("QuickLookAction"));
    ASSERT_NE(quickLook, nullptr);
    // The first QuickLookAction opens the preview once.
    quickLook->trigger();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return opened.size() == 1; }));

    // The project changes while the person is in another window, then comes back.
    shapeAt({0.2, 0.2, 0.3, 0.3}, false, true);
    QCoreApplication::processEvents();
    // The added shape marks the preview as changed.
    ASSERT_TRUE(window.previewChanged());
    activate(&other);
    activate(&window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isActiveWindow());
    // Coming back opened nothing and kept the mark, so the next QuickLookAction still renders
    // again.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(window.previewChanged());

    quickLook->trigger();
    // That next trigger opens the preview a second time and clears the mark.
    EXPECT_TRUE(kxtest::processEventsUntil([&] { return opened.size() == 2; }));
    EXPECT_FALSE(window.previewChanged());
}

// A tool window that takes the focus (the shape picker, a popover) belongs to the document window it was
// opened from: that window still follows the selection and leaves crop mode; another document window that
// becomes active takes over.
TEST_F(WindowPanelsTest, AToolWindowWithTheFocusLeavesItsDocumentWindowCurrent) {
    const auto activate = [](QWidget* which) {
        QApplication::setActiveWindow(which);
        QCoreApplication::processEvents();
    };
    auto photo = picture({0.2, 0.2, 0.4, 0.3});
    auto text = shapeAt({0.6, 0.6, 0.2, 0.2}, false, true);
    activate(&window);
    window.preview()->setSelectedGraphs({});
    // Starts with no selection and no panels; the notifications here name the window's preview as
    // their sender.
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, window.preview());
    ASSERT_EQ(shownPanels(), 0);

    window.shapeAction();
    QWidget* picker = window.shapeWindowController()->window();
    ASSERT_TRUE(picker->isVisible());
    // With the picker active the document window is not active, yet its panels still follow the
    // selection and KXExitObjectMode still ends its crop mode.
    activate(picker);
    ASSERT_FALSE(window.isActiveWindow());
    window.preview()->setSelectedGraphs({photo});
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, window.preview());
    EXPECT_TRUE(toolbar().isVisible());
    window.preview()->beginCropPhoto(photo->photo());
    ASSERT_TRUE(window.preview()->isCroppingPhoto());
    kx::NotificationCenter::defaultCenter().post(KXExitObjectMode, nullptr);
    EXPECT_FALSE(window.preview()->isCroppingPhoto());

    // The background popover of the same window, likewise.
    window.pageCommands()->backgroundAction();
    ASSERT_TRUE(window.pageCommands()->backgroundVC()->isWindowVisible());
    // The background popover's window takes the focus in the same way.
    activate(window.pageCommands()->backgroundVC()->popupWindow());
    window.preview()->setSelectedGraphs({text});
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, window.preview());
    EXPECT_TRUE(toolbar().isVisible());

    // Another document window becomes active: this one leaves its panels alone from now on.
    auto otherDocument = std::make_shared<KXDocument>();
    KXMainWindow other;
    other.initWindowWidthDocument(otherDocument.get());
    other.show();
    activate(&other);
    // Once another document window is active, this window's panels are hidden, and neither the
    // selection notification nor KXExitObjectMode acts on it.
    panels().hideAllFloatingPanel();
    window.preview()->setSelectedGraphs({photo});
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, window.preview());
    EXPECT_EQ(shownPanels(), 0);
    window.preview()->beginCropPhoto(photo->photo());
    kx::NotificationCenter::defaultCenter().post(KXExitObjectMode, nullptr);
    EXPECT_TRUE(window.preview()->isCroppingPhoto());
    // Ends crop and draw modes directly before the test returns.
    window.preview()->exitCropAndDrawModes();
}

// For both answers of setCurrentWindowTest, draw mode and crop mode are both on before
// exitCropAndTextEditMode runs. It ends both only when the window is current, and leaves both on
// otherwise.
TEST_F(WindowPanelsTest, LeavingTheEditingModesEndsThePenToolAndCropModeOnlyForTheCurrentWindow) {
    auto graph = picture({0.2, 0.2, 0.4, 0.3});
    select({graph});
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "current window" : "another window is current");
        panels().setCurrentWindowTest([current] { return current; });
        // Draw mode is entered only when it is off, because the first round leaves it on.
        if (!window.preview()->isDrawMode())
            window.preview()->enterDrawMode();
        // Starting crop mode again would end it.
        if (!window.preview()->isCroppingPhoto())
            window.preview()->beginCropPhoto(graph->photo());
        ASSERT_TRUE(window.preview()->isCroppingPhoto());
        ASSERT_TRUE(window.preview()->isDrawMode());
        panels().exitCropAndTextEditMode();
        EXPECT_EQ(window.preview()->isCroppingPhoto(), !current);
        EXPECT_EQ(window.preview()->isDrawMode(), !current);
    }
}

}  // namespace
