// The toolbar's Background popover in a document window: it edits the background of the page shown and
// nothing else (a page removed or left while the popover or the colour dialog was open), stays while the
// person picks a colour in a well's balloon however slowly the window manager hands the focus on, closes from
// its own button, and is as large as its contents, hanging from that button. Run under AddressSanitizer, a write
// through a background that went with its page fails here.
#include "app/main_window.h"
#include "app/page_commands.h"
#include "app_test_support.h"
#include "canvas/canvas_view.h"
#include "controls/color_panel.h"
#include "controls/color_palette.h"
#include "controls/color_well.h"
#include "controls/image_browser_view.h"
#include "controls/mouse_events.h"
#include "controls/popup_window.h"
#include "controls/segmented_control.h"
#include "inspectors/background_editor_view_controller.h"
#include "model/background.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/undo_manager.h"
#include "support/event_wait.h"

#include <QAction>
#include <QColorDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

const kx::Color kBackgroundRed = kx::Color::srgb(1, 0, 0, 1);
const kx::Color kBackgroundGreen = kx::Color::srgb(0, 1, 0, 1);
const kx::Color kBackgroundBlue = kx::Color::srgb(0, 0, 1, 1);

class BackgroundPopoverTest : public kxtest::WindowTest {
protected:
    void SetUp() override {
        kxtest::WindowTest::SetUp();
        // The removal of a page is confirmed.
        desktop.answerAlertsWith(kx::localized("Confirm"));
        window = openWindow();
        // Each gesture one undo step, as in the running application.
        window->project()->currentCanvas()->undoManager().setGroupsByEvent(true);
        // Three pages of 800 x 600 pixels: red, green, blue.
        KXProject* project = window->project();
        const KXSize size(800, 600, KXSizeUnitPixel, 72);
        project->setPageSize(size);
        project->currentCanvas()->background()->setColor1(kBackgroundRed);
        for (const kx::Color& color : {kBackgroundGreen, kBackgroundBlue}) {
            auto page = std::make_shared<KXCanvas>();
            page->setPageSize(&size);
            page->background()->setColor1(color);
            project->createNewLayerWithCanvas(page);
        }
        window->pageCommands()->projectReplaced();
        window->switchCanvasToIndex(0);
        window->move(300, 200);
        activate(window.get());
    }
    void TearDown() override {
        kx::controls::KXColorPanel::shared().setColorWellTarget(nullptr);
        kx::controls::KXColorPanel::shared().close();
        window.reset();
        kxtest::WindowTest::TearDown();
    }

    // What the window system does when a window takes the focus.
    static void activate(QWidget* which) {
        QApplication::setActiveWindow(which);
        QCoreApplication::processEvents();
    }
    KXCanvas* pageAt(int index) const { return window->project()->canvasAtIndex(index); }
    QWidget* backgroundButton() const { return window->toolbar()->widgetForAction(window->tbiBackground()); }
    KXBackgroundViewController* editor() const { return window->pageCommands()->backgroundVC(); }
    void clickBackgroundButton() { kxtest::click(backgroundButton(), QPointF(5, 5)); }
    // A click on a well's button binds the shared colour dialog to it and brings the dialog up, which then
    // takes the focus.
    void openColourDialogFrom(kx::controls::KXColorWell* well) {
        kxtest::click(well, QRectF(kx::controls::colorWellButtonRect(well->size())).center());
        ASSERT_TRUE(well->isBindingToColorPanel());
        activate(kx::controls::KXColorPanel::shared().dialog());
    }
    // A click in the middle of a segment of the fill types: colour, image, own image.
    void clickSegment(int segment) {
        QWidget* control = editor()->scBackgroundType();
        kxtest::click(control, QPointF(control->width() * (2 * segment + 1) / 6.0, control->height() / 2.0));
        QCoreApplication::processEvents();
        ASSERT_EQ(editor()->scBackgroundType()->selectedSegment(), segment);
    }
    static void pickInColourDialog(const QColor& color) {
        kx::controls::KXColorPanel::shared().dialog()->setCurrentColor(color);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<KXMainWindow> window;
};

TEST_F(BackgroundPopoverTest, TheColourDialogKeepsThePopoverAndEditsOnlyThePageShown) {
    window->btNextPage()->click();
    ASSERT_EQ(window->project()->currentIndex(), 1);
    clickBackgroundButton();
    ASSERT_TRUE(editor()->isWindowVisible());
    EXPECT_EQ(editor()->background(), pageAt(1)->background());

    // While the dialog serves the popover's well the popover stays, and the dialog colours the page shown.
    openColourDialogFrom(editor()->cwColor1());
    EXPECT_TRUE(editor()->isWindowVisible());
    pickInColourDialog(Qt::yellow);
    EXPECT_EQ(pageAt(1)->background()->color1().toQColor(), QColor(Qt::yellow));

    // Another page is shown: the popover goes, the dialog with it, and what it would pick colours no page.
    pageAt(1)->undoManager().removeAllActions();
    window->btNextPage()->click();
    ASSERT_EQ(window->project()->currentIndex(), 2);
    EXPECT_FALSE(editor()->isWindowVisible());
    EXPECT_FALSE(kx::controls::KXColorPanel::shared().isVisible());
    EXPECT_EQ(editor()->background(), nullptr);
    EXPECT_FALSE(editor()->cwColor1()->isBindingToColorPanel());
    pickInColourDialog(Qt::magenta);
    EXPECT_EQ(pageAt(1)->background()->color1().toQColor(), QColor(Qt::yellow));
    EXPECT_FALSE(pageAt(1)->undoManager().canUndo());
    EXPECT_EQ(pageAt(2)->background()->color1(), kBackgroundBlue);

    // Going on from the dialog to the document window hides the popover too.
    clickBackgroundButton();
    ASSERT_TRUE(editor()->isWindowVisible());
    openColourDialogFrom(editor()->cwColor2());
    ASSERT_TRUE(editor()->isWindowVisible());
    activate(window.get());
    EXPECT_FALSE(editor()->isWindowVisible());
    EXPECT_FALSE(kx::controls::KXColorPanel::shared().isVisible());
    EXPECT_FALSE(editor()->cwColor2()->isBindingToColorPanel());

    // A dialog the popover's wells did not open stays when the popover goes.
    clickBackgroundButton();
    ASSERT_TRUE(editor()->isWindowVisible());
    kx::controls::KXColorPanel::shared().orderFront();
    editor()->hideWindow();
    EXPECT_TRUE(kx::controls::KXColorPanel::shared().isVisible());
}

TEST_F(BackgroundPopoverTest, ARemovedPageLeavesNothingForTheColourDialogOrSetAsBackground) {
    window->btNextPage()->click();
    clickBackgroundButton();
    openColourDialogFrom(editor()->cwColor1());
    ASSERT_EQ(editor()->background(), pageAt(1)->background());

    // Page > Remove Page takes the page shown, and its background with it.
    QAction* remove = window->menuBar()->findChild<QAction*>(QStringLiteral("RemovePage"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    ASSERT_EQ(window->project()->canvasCount(), 2);
    pickInColourDialog(Qt::cyan);
    EXPECT_EQ(pageAt(0)->background()->color1(), kBackgroundRed);
    EXPECT_EQ(pageAt(1)->background()->color1(), kBackgroundBlue);

    // Set As Background on the page now shown refreshes the editor, which holds nothing of the page gone.
    auto photo = std::make_shared<KXShape>();
    photo->photo()->setImagePath(QStringLiteral(KX_SOURCE_DIR "/resources/Original.png"));
    window->project()->currentCanvas()->addGraph(photo);
    window->preview()->setSelectedGraphs({photo});
    QAction* setAsBackground = window->menuBar()->findChild<QAction*>(QStringLiteral("SetAsBackground"));
    ASSERT_NE(setAsBackground, nullptr);
    setAsBackground->trigger();
    EXPECT_EQ(window->project()->currentCanvas()->background()->fillType(), KXFillTypeCustomImage);
    pickInColourDialog(Qt::darkGreen);
    EXPECT_EQ(window->project()->currentCanvas()->background()->fillType(), KXFillTypeCustomImage);
}

// On a busy machine the window manager is slow to hand the focus on: as a well's balloon opens, and again as
// it closes with a swatch taken, the program sees no window active for a while. The
// popover stays through every such step and the person goes on in it: seeded roads of those steps, the
// popover and its balloon checked after each.
TEST_F(BackgroundPopoverTest, TheBalloonKeepsThePopoverHoweverSlowlyTheFocusIsHandedOn) {
    kx::controls::KXPopupWindow* popover = nullptr;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // The window manager meanwhile: the window that had the focus lost it, none has it yet.
        const auto dawdle = [&](const std::function<bool()>& stays) {
            for (int step = 1 + int(random() % 3); step > 0; --step) {
                QApplication::setActiveWindow(nullptr);
                ASSERT_TRUE(stays());
            }
        };
        clickBackgroundButton();
        popover = editor()->popupWindow();
        ASSERT_TRUE(popover->isVisible());
        activate(popover);
        kx::controls::KXColorWell* well = random() % 2 ? editor()->cwColor1() : editor()->cwColor2();
        if (!well->isVisible())
            well = editor()->cwColor1();
        well->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), well);
        const QColor before = well->color();

        // Space opens the swatches, which the window manager gives the focus only after its detour.
        QTest::keyClick(well, Qt::Key_Space);
        QWidget* balloon = well->popupWindow();
        ASSERT_TRUE(balloon->isVisible());
        dawdle([&] { return popover->isVisible() && balloon->isVisible(); });
        activate(balloon);
        ASSERT_TRUE(popover->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), well->colorPickerView()->matrix());

        // End (Home when the well has the last colour already) and Return or Space take a swatch; the focus
        // comes back to the well after another detour.
        const bool last = before == well->colorPickerView()->matrix()->colors().back();
        QTest::keyClick(QApplication::focusWidget(), last ? Qt::Key_Home : Qt::Key_End);
        QTest::keyClick(QApplication::focusWidget(), random() % 2 ? Qt::Key_Return : Qt::Key_Space);
        EXPECT_FALSE(balloon->isVisible());
        EXPECT_NE(well->color(), before);
        dawdle([&] { return popover->isVisible(); });
        QCoreApplication::processEvents();
        ASSERT_TRUE(popover->isVisible());
        ASSERT_TRUE(popover->isActiveWindow());
        // A late detour after the popover had the focus back: the document window for a moment.
        if (random() % 2) {
            activate(window.get());
            ASSERT_TRUE(popover->isVisible());
            QCoreApplication::processEvents();
            ASSERT_TRUE(popover->isActiveWindow());
        }
        EXPECT_EQ(QApplication::focusWidget(), well);

        // Escape closes the popover.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(popover->isVisible());
        activate(window.get());
    }
}

// The person leaves the popover while a balloon is open or the focus is on its way back from it: it closes.
TEST_F(BackgroundPopoverTest, LeavingThePopoverFromItsBalloonClosesIt) {
    clickBackgroundButton();
    kx::controls::KXPopupWindow* popover = editor()->popupWindow();
    activate(popover);
    kx::controls::KXColorWell* well = editor()->cwColor1();
    well->setFocus(Qt::TabFocusReason);
    QTest::keyClick(well, Qt::Key_Space);
    QWidget* balloon = well->popupWindow();
    activate(balloon);
    ASSERT_TRUE(balloon->isVisible());
    // The document window taken while the balloon has the keys: the balloon and the popover go.
    window->windowHandle()->requestActivate();
    QCoreApplication::processEvents();
    EXPECT_FALSE(balloon->isVisible());
    EXPECT_FALSE(popover->isVisible());

    // A swatch taken, then a click in the document window before the popover has the focus back.
    activate(window.get());
    clickBackgroundButton();
    activate(popover);
    well->setFocus(Qt::TabFocusReason);
    QTest::keyClick(well, Qt::Key_Space);
    activate(balloon);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(popover->isVisible());
    QApplication::setActiveWindow(window.get());
    kxtest::click(window->centralWidget(), QPointF(20, 20));
    QCoreApplication::processEvents();
    EXPECT_FALSE(popover->isVisible());
}

// The press on the Background button takes the focus from the popover, which hides; the click that follows
// leaves it closed instead of opening it again.
TEST_F(BackgroundPopoverTest, TheBackgroundButtonClosesItsOwnPopover) {
    clickBackgroundButton();
    ASSERT_TRUE(editor()->isWindowVisible());
    activate(editor()->popupWindow());
    kxtest::sendMouse(backgroundButton(), QEvent::MouseButtonPress, QPointF(5, 5));
    activate(window.get());
    EXPECT_FALSE(editor()->isWindowVisible());
    kxtest::sendMouse(backgroundButton(), QEvent::MouseButtonRelease, QPointF(5, 5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor()->isWindowVisible());
    // The next click opens it again, for the page shown.
    clickBackgroundButton();
    EXPECT_TRUE(editor()->isWindowVisible());
    EXPECT_EQ(editor()->background(), window->project()->currentCanvas()->background());
}

// Every section gets the room its controls ask for, the background images show four to a row with two rows
// in sight, and the popover hangs from the middle of its button.
TEST_F(BackgroundPopoverTest, ThePopoverIsAsLargeAsItsContentsAndHangsFromItsButton) {
    clickBackgroundButton();
    ASSERT_TRUE(editor()->isWindowVisible());
    kx::controls::KXPopupWindow* popover = editor()->popupWindow();
    QWidget* content = popover->contentView();
    const QRect button(backgroundButton()->mapToGlobal(QPoint(0, 0)), backgroundButton()->size());
    for (int section : {0, 1, 2}) {
        SCOPED_TRACE(section);
        clickSegment(section);
        ASSERT_TRUE(popover->isVisible());
        EXPECT_GE(content->width(), content->minimumSizeHint().width());
        EXPECT_GE(content->height(), content->minimumSizeHint().height());
        QWidget* types = editor()->scBackgroundType();
        EXPECT_GE(types->width(), types->sizeHint().width());
        // Its top edge under the button, its arrow at the button's middle.
        EXPECT_NEAR(popover->geometry().top(), button.bottom() + 1, 2);
        EXPECT_NEAR(popover->geometry().left() + popover->lastPlacement().arrowX, button.center().x(), 2);
    }
    clickSegment(1);
    kx::ImageBrowserView* images = editor()->ibvBackground();
    const QSize cell = images->cellSize();
    EXPECT_GE(images->viewport()->width() / cell.width(), KXBackgroundViewController::kImageColumns);
    EXPECT_GE(images->viewport()->height() / cell.height(), KXBackgroundViewController::kImageRows);
}

}  // namespace
