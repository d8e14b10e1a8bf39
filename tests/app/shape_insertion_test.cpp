// A shape put on the page through Insert > Shape or the toolbar's shape picker reaches the screen with its
// selection handles, and clicks that move the selection leave the screen as a fresh drawing of the whole view
// would show it.
#include "app/main_window.h"
#include "app_test_support.h"
#include "canvas/canvas_view.h"
#include "page_layers/canvas_layer.h"
#include "library/shape_palette.h"
#include "controls/image_browser_view.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "platform/foundation/geometry.h"
#include "support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

class ShapeInsertionTest : public kxtest::WindowTest {
protected:
    // The window's pixels as last flushed to the screen (the offscreen screen hands out the backing store).
    static QImage flushed(QWidget& window) {
        QWindow* handle = window.windowHandle();
        if (!handle)
            return {};
        return handle->screen()->grabWindow(handle->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Runs the event loop until what the window flushed holds still.
    static QImage settled(QWidget& window) {
        QImage last;
        QImage now = flushed(window);
        kxtest::processEventsUntil(
            [&] {
                for (int i = 0; i < 4; ++i)
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
                last = now;
                now = flushed(window);
                return now == last;
            },
            5000);
        return now;
    }

    // Pixels of the view's area in the flushed window that differ from a drawing of the whole view.
    static int pixelsUnlikeAFullDrawing(KXMainWindow& window) {
        const QImage shown = settled(window);
        KXPreview* view = window.preview();
        const QImage whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint origin = view->mapTo(&window, QPoint(0, 0));
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y);
                const QPoint at = origin + QPoint(x, y);
                if (!shown.rect().contains(at))
                    continue;
                const QRgb b = shown.pixel(at);
                if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                    std::abs(qBlue(a) - qBlue(b)) > 2)
                    ++differing;
            }
        }
        return differing;
    }

    // The corners of the graph's frame in window pixels: where its handles stand.
    static std::vector<QPoint> frameCorners(KXMainWindow& window, const KXGraph& graph) {
        const kx::Rect f = graph.frameRect();
        std::vector<QPoint> corners;
        for (const kx::Point& p : {kx::Point{f.minX(), f.minY()}, kx::Point{f.maxX(), f.minY()},
                                   kx::Point{f.minX(), f.maxY()}, kx::Point{f.maxX(), f.maxY()}}) {
            const QPointF inView = window.preview()->viewPointForPagePoint(p);
            corners.push_back(window.preview()->mapTo(&window, inView.toPoint()));
        }
        return corners;
    }

    static void click(QWidget* widget, const QPoint& at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, {});
            QApplication::sendEvent(widget, &event);
        }
    }
};

TEST_F(ShapeInsertionTest, EveryInsertedShapeReachesTheScreenWithItsHandles) {
    struct Way {
        const char* name;
        std::function<void(KXMainWindow&, int)> insert;
    };
    const Way ways[] = {
        {"Insert > Shape",
         [](KXMainWindow& window, int index) {
             auto* menu = window.findChild<QMenu*>(QStringLiteral("InsertShapeMenu"));
             ASSERT_NE(menu, nullptr);
             auto* item = menu->findChild<QAction*>(QStringLiteral("InsertShape%1").arg(index));
             ASSERT_NE(item, nullptr);
             item->trigger();
         }},
        {"the toolbar's shape picker",
         [](KXMainWindow& window, int index) {
             window.tbiShape()->trigger();
             QApplication::processEvents();
             KXShapeImageBroserView* cells = window.shapeWindowController()->ibvShapes();
             ASSERT_NE(cells, nullptr);
             ASSERT_TRUE(cells->window()->isVisible());
             click(cells->viewport(), cells->cellRect(index).center());
             EXPECT_FALSE(cells->window()->isVisible());
         }},
    };
    for (const Way& way : ways) {
        auto window = openWindow();
        for (int index = 0; index < 14; ++index) {
            SCOPED_TRACE(QStringLiteral("%1, shape %2").arg(QString::fromUtf8(way.name)).arg(index).toStdString());
            const QImage before = settled(*window);
            const std::int64_t count = page(*window)->graphCount();
            way.insert(*window, index);
            ASSERT_EQ(page(*window)->graphCount(), count + 1);
            const auto graph = page(*window)->graphs().back();
            ASSERT_EQ(window->preview()->selectedGraphs(), KXCanvas::GraphList({graph}));
            // The old selection's marks are gone and the new one's are drawn, on the screen as in a full drawing.
            EXPECT_EQ(pixelsUnlikeAFullDrawing(*window), 0);
            // The handles changed the pixels at the frame's corners, even where the shape leaves them empty: all
            // four of a framed shape's, the two ends of a line (the first three shapes are lines).
            const QImage after = settled(*window);
            int marked = 0;
            for (const QPoint& corner : frameCorners(*window, *graph)) {
                const QRect around(corner - QPoint(3, 3), QSize(7, 7));
                marked += before.copy(around) != after.copy(around) ? 1 : 0;
            }
            EXPECT_GE(marked, index < 3 ? 2 : 4);
        }
        // A click on a shape moves the handles to it, a click beside the shapes takes them away; the screen
        // follows, though only the marks' pieces are drawn again.
        const KXCanvas::GraphList graphs = page(*window)->graphs();
        std::vector<QPoint> spots;
        for (std::size_t i : {std::size_t(13), std::size_t(3), std::size_t(8)})
            spots.push_back(window->preview()->viewPointForPagePoint(graphs[i]->frameRect().center()).toPoint());
        // A corner of the page, far from the cascade of shapes in its middle.
        const kx::Rect pageBounds = window->preview()->canvasLayer()->bounds();
        spots.push_back(
            window->preview()->viewPointForPagePoint({pageBounds.minX() + 4, pageBounds.minY() + 4}).toPoint());
        for (const QPoint& spot : spots) {
            SCOPED_TRACE(QStringLiteral("%1, click at %2,%3")
                             .arg(QString::fromUtf8(way.name))
                             .arg(spot.x())
                             .arg(spot.y())
                             .toStdString());
            click(window->preview(), spot);
            EXPECT_EQ(pixelsUnlikeAFullDrawing(*window), 0);
        }
        EXPECT_TRUE(window->preview()->selectedGraphs().empty());
    }
}

}  // namespace
