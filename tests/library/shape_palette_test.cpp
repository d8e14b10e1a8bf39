/*
 * Tests the shape picker: its bundled images must sort into the order of the shape types that
 * picker indices map to, a press on a cell reports that index to the delegate and the release
 * hides the window, and a click on empty space does neither. It also checks where the window is
 * placed relative to the anchor point and the screen edges, and that deactivation closes it.
 * BuiltInResources points the bundle's main resource path at the source tree for each test's
 * lifetime, so the real shape images are read.
 */
#include "library/shape_palette.h"
#include "platform/foundation/bundle.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets the resource path on construction and clears it on destruction, so a later test does not
// inherit it.
struct BuiltInResources {
    BuiltInResources() { kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources")); }
    ~BuiltInResources() { kx::Bundle::setMainResourcePath({}); }
};

// The picker reports an index; the program turns it into a shape type. The images must sort into the
// order of the types they show, or a click inserts another shape than the one pictured.
TEST(ShapePalette, ImageOrderMatchesTheShapeTypes) {
    BuiltInResources resources;
    // Each entry pairs an image base name with its shape type; the types do not follow the index,
    // e.g. index 0 (line) is type 13 and index 3 (rectangle) is type 1.
    const std::vector<std::pair<const char*, std::uint32_t>> expected = {
        {"00_line", 13},          {"01_curve", 14},          {"02_arrow_line", 15},      {"03_rectangle", 1},
        {"04_rounded_rectangle", 4}, {"05_triangle", 2},     {"06_right_triangle", 3},   {"07_arrow", 5},
        {"08_double_arrow", 6},   {"09_oval", 7},            {"10_speech_bubble", 8},    {"11_lozenge", 9},
        {"12_polygon", 10},       {"13_star", 11}};
    const QStringList paths = KXShapeWindowController::shapeImagePaths();
    ASSERT_EQ(paths.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(QFileInfo(paths[qsizetype(i)]).completeBaseName(), expected[i].first) << i;
        EXPECT_EQ(shapeTypeForPickerIndex(std::int64_t(i)), expected[i].second) << i;
    }
    // Indices past the end (14) or negative (-1) both map to 13, the type of index 0.
    EXPECT_EQ(shapeTypeForPickerIndex(14), 13u);
    EXPECT_EQ(shapeTypeForPickerIndex(-1), 13u);
}

struct PickRecorder : KXShapeWindowControllerDelegate {
    void chooseShapeAtIndex(std::int64_t index) override { picks.push_back(index); }
    std::vector<std::int64_t> picks;
};

void sendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
    // The changed button is always left; a press holds it, while a release reports no buttons
    // held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, {});
    QApplication::sendEvent(widget, &event);
}

TEST(ShapePalette, APickIsReportedThenThePickerCloses) {
    BuiltInResources resources;
    PickRecorder recorder;
    KXShapeWindowController picker(&recorder);
    picker.showShapeWindowWithFrame(QPoint(300, 500));
    QWidget* window = picker.window();
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(picker.shapes().size(), 14u);

    KXShapeImageBroserView* view = picker.ibvShapes();
    // The press alone reports index 3 while the window stays visible; closing waits for the
    // release.
    const QPoint inside = view->cellRect(3).center();
    sendMouse(view->viewport(), QEvent::MouseButtonPress, inside);
    EXPECT_EQ(recorder.picks, std::vector<std::int64_t>({3}));
    EXPECT_TRUE(window->isVisible());
    sendMouse(view->viewport(), QEvent::MouseButtonRelease, inside);
    EXPECT_FALSE(window->isVisible());
    // Clearing the selection reported nothing more.
    EXPECT_EQ(recorder.picks.size(), 1u);
    EXPECT_TRUE(view->selectedItems().empty());
}

TEST(ShapePalette, AClickBetweenItemsReportsNothingAndKeepsThePickerOpen) {
    BuiltInResources resources;
    PickRecorder recorder;
    KXShapeWindowController picker(&recorder);
    picker.showShapeWindowWithFrame(QPoint(300, 500));
    QApplication::processEvents();
    KXShapeImageBroserView* view = picker.ibvShapes();
    // Two pixels in from the viewport's bottom-right corner is taken as empty space, and the
    // assert confirms itemAt gives -1 before clicking.
    const QPoint empty(view->viewport()->width() - 2, view->viewport()->height() - 2);
    ASSERT_EQ(view->itemAt(empty), -1);
    sendMouse(view->viewport(), QEvent::MouseButtonPress, empty);
    sendMouse(view->viewport(), QEvent::MouseButtonRelease, empty);
    EXPECT_TRUE(recorder.picks.empty());
    EXPECT_TRUE(picker.window()->isVisible());
}

TEST(ShapePalette, HangsFromThePointAndClosesWhenAnotherWindowIsActive) {
    BuiltInResources resources;
    KXShapeWindowController picker;
    // The picker is as large as its shapes; the middle of its top edge goes to the point.
    picker.showShapeWindowWithFrame(QPoint(300, 500));
    // The window hangs with its top edge at the point: for a width of 200 its left edge is at 300
    // - 100 = 200.
    EXPECT_EQ(picker.window()->pos(), QPoint(300 - picker.window()->width() / 2, 500));
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(picker.window(), &deactivate);
    EXPECT_FALSE(picker.window()->isVisible());
}

// Near the screen's edges the picker slides along them, or stands above its button, and stays on the screen.
TEST(ShapePalette, StaysOnTheScreenNearItsEdges) {
    BuiltInResources resources;
    KXShapeWindowController picker;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Anchors near the top-left, top-right, bottom middle and the bottom-left corner push the
    // window against each edge in turn.
    const QPoint anchors[] = {{screen.left() + 10, screen.top() + 30}, {screen.right() - 10, screen.top() + 30},
                              {screen.center().x(), screen.bottom() - 5}, {screen.left(), screen.bottom()}};
    for (const QPoint& anchor : anchors) {
        picker.showShapeWindowWithFrame(anchor);
        const QRect placed = picker.window()->frameGeometry();
        EXPECT_TRUE(screen.contains(placed)) << anchor.x() << "," << anchor.y();
        // Hiding between placements makes each show start from a closed picker.
        picker.hideWindow();
    }
}

}  // namespace
