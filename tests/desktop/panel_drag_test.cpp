// Drags from the document window's own panels onto its page, as a person makes them: the program started
// as a person starts it (welcome window, template chooser, Choose), the pointer pressed on a cell of the
// Photos, Clip Art, Frames or Masks tab, moved over the backdrop beside the page onto the page and let go
// there, under a window manager. What is dragged lands on the bare page as a new object, or goes into an
// empty photo placeholder under the pointer; let go over the backdrop, it places nothing.
#include "desktop/desktop_session.h"
#include "desktop/program_launch.h"
#include "support/outside_tools.h"

#include "app/main_window.h"
#include "canvas/canvas_view.h"
#include "document/document.h"
#include "library/resource_view_controller.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/photo.h"
#include "model/shape.h"
#include "page_layers/canvas_layer.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct DropCase {
    const char* name;
    std::int64_t tab;
    bool ontoPlaceholder;
    bool overBackdrop = false;  // let go beside the page
};

// What the dropped file became on the shape it went to.
bool shapeShows(KXShape& shape, std::int64_t tab, const QString& path) {
    KXPhoto* photo = shape.photo();
    if (!photo)
        return false;
    switch (tab) {
    case KXResourceTagFrame:
        return photo->isFrameEnabled();
    case KXResourceTagMask:
        return photo->isMaskEnabled() && photo->maskName() == path;
    default:
        return photo->imagePath() == path;
    }
}

class PanelDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_DESKTOP_TOOLS();
        ASSERT_TRUE(kxtest::desktopRunning()) << "the X display with its window manager did not start";
        // The photos tab lists the pictures folder.
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        ASSERT_TRUE(QDir().mkpath(pictures));
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(200, 90, 40));
        ASSERT_TRUE(picture.save(pictures + QStringLiteral("/beach.png")));
    }

    kxtest::ProgramLaunch m_program;
};

TEST_F(PanelDragTest, ACellDraggedFromEachTabLandsOnThePageOrInThePlaceholder) {
    const DropCase cases[] = {
        {"photo onto the bare page", KXResourceTagPhoto, false},
        {"clip-art onto the bare page", KXResourceTagClipart, false},
        {"frame onto the bare page", KXResourceTagFrame, false},
        {"mask onto the bare page", KXResourceTagMask, false},
        {"photo into a placeholder", KXResourceTagPhoto, true},
        {"clip-art into a placeholder", KXResourceTagClipart, true},
        {"frame onto a placeholder", KXResourceTagFrame, true},
        {"mask onto a placeholder", KXResourceTagMask, true},
        {"photo let go over the backdrop", KXResourceTagPhoto, false, true},
    };
    std::shared_ptr<KXDocument> document;
    std::string fault;
    KXMainWindow* window = m_program.launchDocumentWindow(&document, &fault);
    ASSERT_TRUE(window) << fault;
    KXPreview* view = window->preview();
    KXResourceViewController* panel = window->resourceVC();
    ASSERT_TRUE(view && panel);

    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        KXCanvas* page = window->project()->currentCanvas();
        // A fresh page: nothing on it, or one empty photo placeholder in its middle.
        while (page->graphCount() > 0)
            page->removeGraph(page->graphs().front().get());
        std::shared_ptr<KXShape> placeholder;
        if (c.ontoPlaceholder) {
            placeholder = std::make_shared<KXShape>();
            placeholder->setText(nullptr);
            placeholder->setRelativeRect({{0.3, 0.3}, {0.4, 0.4}});
            page->addGraph(placeholder);
        }
        QApplication::processEvents();
        const qsizetype before = page->graphCount();

        panel->showViewWithTag(c.tab);
        KXImageBrowserView* browser = c.tab == KXResourceTagPhoto
                                          ? panel->photoBrowser()
                                          : panel->controllerWithTag(c.tab)->imageBrowserView();
        ASSERT_TRUE(kxtest::waitFor([&] { return browser->isVisible() && browser->browserModel().itemCount() > 0; }, 10000));
        browser->scrollToItem(0);
        QApplication::processEvents();
        const QString path = browser->browserModel().items().front().path;
        const QRect cell = browser->cellRect(0);
        ASSERT_TRUE(cell.isValid());

        // The middle of the page as the view shows it, or the middle of the backdrop left of it.
        const kx::Rect bounds = view->canvasLayer()->bounds();
        QPointF target = view->viewPointForPagePoint({bounds.size.width / 2, bounds.size.height / 2});
        const double pageLeft = view->viewPointForPagePoint({0, bounds.size.height / 2}).x();
        ASSERT_GT(pageLeft, 20) << "the page fills the view: a drag would not cross the backdrop";
        if (c.overBackdrop)
            target.setX(pageLeft / 2);
        ASSERT_TRUE(view->rect().contains(target.toPoint()));

        const QStringList from = kxtest::screenPoint(*browser->viewport(), cell.center());
        const QStringList to = kxtest::screenPoint(*view, target.toPoint());
        QStringList input{QStringLiteral("mousemove"), from[0], from[1], QStringLiteral("sleep"), QStringLiteral("0.2"),
                          QStringLiteral("mousedown"), QStringLiteral("1")};
        // The pointer moves in steps, as a hand moves it: the first steps start the drag.
        for (int step = 1; step <= 12; ++step) {
            input << QStringLiteral("mousemove") << QString::number(from[0].toInt() + (to[0].toInt() - from[0].toInt()) * step / 12)
                  << QString::number(from[1].toInt() + (to[1].toInt() - from[1].toInt()) * step / 12)
                  << QStringLiteral("sleep") << QStringLiteral("0.05");
        }
        input << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
        ASSERT_TRUE(kxtest::playInput(input));

        if (c.overBackdrop) {
            // What a drop there would place comes at once; nothing may come.
            QTest::qWait(300);
            EXPECT_EQ(page->graphCount(), before) << "a drop beside the page placed something";
        } else if (c.ontoPlaceholder) {
            EXPECT_TRUE(kxtest::waitFor([&] { return shapeShows(*placeholder, c.tab, path); }))
                << path.toStdString() << " did not go into the placeholder";
            EXPECT_EQ(page->graphCount(), before);
        } else {
            EXPECT_TRUE(kxtest::waitFor([&] { return page->graphCount() == before + 1; }))
                << path.toStdString() << " was not placed on the page";
            if (page->graphCount() == before + 1) {
                auto* placed = dynamic_cast<KXShape*>(page->graphs().back().get());
                ASSERT_TRUE(placed);
                EXPECT_TRUE(shapeShows(*placed, c.tab, path) || c.tab == KXResourceTagFrame || c.tab == KXResourceTagMask);
            }
        }
    }
}

}  // namespace
