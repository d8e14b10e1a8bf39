/*
 * Tests a controller that shows a project's pages as a strip of thumbnail items. The tests cover
 * how items are named and versioned as they are rendered, how pages are moved by index and by
 * mouse drag, how selections and moves are reported to a delegate, how pages are removed, and how
 * the popup window is toggled. The fixture builds projects of small pages and reads item names and
 * versions back. Each test builds a strip on its own project and may attach a recording delegate.
 * Tests that drag, remove or select create the view first.
 */
#include "page_layers/canvas_layer.h"
#include "controls/image_browser_view.h"
#include "controls/popup_window.h"
#include "document/project.h"
#include "inspectors/page_strip_view_controller.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps every selection index and every (from, to) move the strip reports, so tests can compare
// the calls afterwards.
class RecordingStripDelegate : public KXMultiPageViewControllerDelegate {
public:
    void multiPageViewControllerSelectPageAtIndex(std::int64_t index) override { selected.push_back(index); }
    void adjustCanvasAtIndex(std::int64_t from, std::int64_t to) override { moves.push_back({from, to}); }
    std::vector<std::int64_t> selected;
    std::vector<std::pair<std::int64_t, std::int64_t>> moves;
};

class PageStripTest : public ::testing::Test {
protected:
    // Runs before each test, so the model classes are registered before any project or canvas is
    // made.
    void SetUp() override { registerModelClasses(); }

    // A project of `pages` small pages.
    static std::unique_ptr<KXProject> projectOf(int pages) {
        auto project = std::make_unique<KXProject>();
        // Clears the layers a new project starts with, so the project holds exactly `pages`
        // canvases.
        project->removeAllCanvasLayers();
        // Each page is 200 by 100 pixels at 72 dpi, and its margin rectangle covers the whole
        // page.
        const KXSize size(200, 100, KXSizeUnitPixel, 72);
        for (int i = 0; i < pages; ++i) {
            auto page = std::make_shared<KXCanvas>();
            page->setPageSize(&size);
            page->setMarginRect({0, 0, 200, 100});
            project->createNewLayerWithCanvas(page);
        }
        return project;
    }
    static std::vector<int> names(const KXMultiPageViewController& strip) {
        std::vector<int> result;
        for (const KXPageItem& item : strip.pageItems())
            result.push_back(item.name);
        return result;
    }
    static std::vector<std::uint64_t> versions(const KXMultiPageViewController& strip) {
        std::vector<std::uint64_t> result;
        for (const KXPageItem& item : strip.pageItems())
            result.push_back(item.version);
        return result;
    }
};

TEST_F(PageStripTest, ItemsAreNamedAndVersionedAsTheyAreRendered) {
    auto project = projectOf(3);
    KXMultiPageViewController strip(project.get());
    EXPECT_EQ(names(strip), (std::vector<int>{1, 2, 3}));
    // Items start at version 100. Each render takes the next value of the strip's counter, so
    // rendering items 0 to 2 in order gives 101, 102 and 103.
    EXPECT_EQ(versions(strip), (std::vector<std::uint64_t>{100, 100, 100}));
    EXPECT_EQ(strip.pageItems()[1].imageTitle(), QStringLiteral("2"));
    for (int i = 0; i < 3; ++i) {
        const KXPageItem* item = strip.imageBrowserItemAtIndex(i);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->image.isNull());
        // A thumbnail is no more than 100 pixels on its longer side.
        EXPECT_LE(std::max(item->image.width(), item->image.height()), 100);
    }
    EXPECT_EQ(versions(strip), (std::vector<std::uint64_t>{101, 102, 103}));
    EXPECT_EQ(strip.versionIdx(), 103);
    // A rendered item is given as it is; one dropped is rendered again.
    strip.imageBrowserItemAtIndex(1);
    // Asking again for an item that is already rendered does not render it again, so the counter
    // stays at 103.
    EXPECT_EQ(strip.versionIdx(), 103);
    // This drops the rendered images, so the next request renders item 1 again and it takes 104.
    strip.updateAllItems();
    strip.imageBrowserItemAtIndex(1);
    EXPECT_EQ(strip.pageItems()[1].version, 104u);
    // Index 3 is past the last of three items, so the result is null.
    EXPECT_EQ(strip.imageBrowserItemAtIndex(3), nullptr);
}

TEST_F(PageStripTest, DraggingAPageToTheEndMovesItAndTellsTheDelegate) {
    auto project = projectOf(3);
    KXMultiPageViewController strip(project.get());
    RecordingStripDelegate delegate;
    strip.setDelegate(&delegate);
    strip.view();
    // With the counter at 110, the move gives every item the next value, 111.
    strip.setVersionIdx(110);
    // Destination 3 is the gap after the last item. The delegate is told (0, 2), the moved page's
    // final index, because the pages after it shift down once it is taken out. Names stay 1, 2, 3
    // because they follow position.
    EXPECT_TRUE(strip.moveItemsAtIndexes({0}, 3));
    EXPECT_EQ(names(strip), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(versions(strip), (std::vector<std::uint64_t>{111, 111, 111}));
    ASSERT_EQ(delegate.moves.size(), 1u);
    EXPECT_EQ(delegate.moves[0], (std::pair<std::int64_t, std::int64_t>{0, 2}));

    // A drop on its own place, right behind itself, or with nothing dragged changes nothing.
    EXPECT_TRUE(strip.moveItemsAtIndexes({1}, 1));
    // A drop on the item's own place, or just behind it, still returns true. An empty or
    // out-of-range index returns false. None of these reach the delegate or move the counter.
    EXPECT_TRUE(strip.moveItemsAtIndexes({1}, 2));
    EXPECT_FALSE(strip.moveItemsAtIndexes({}, 0));
    EXPECT_FALSE(strip.moveItemsAtIndexes({7}, 0));
    EXPECT_EQ(delegate.moves.size(), 1u);
    EXPECT_EQ(strip.versionIdx(), 111);
}

TEST_F(PageStripTest, ADragWithTheMouseReordersAndAClickChoosesAPage) {
    auto project = projectOf(3);
    KXMultiPageViewController strip(project.get());
    RecordingStripDelegate delegate;
    strip.setDelegate(&delegate);
    QWidget* view = strip.view();
    // The view is shown so that the cells get real geometry for cellRect.
    view->resize(600, 170);
    view->show();
    QApplication::processEvents();
    kx::ImageBrowserView* browser = strip.imageBrowser();
    const QRect first = browser->cellRect(0);
    const QRect last = browser->cellRect(2);
    ASSERT_FALSE(first.isEmpty());
    QWidget* viewport = browser->viewport();
    // The point is local to the viewport and is also mapped to global. The left button is reported
    // as held except on release.
    const auto send = [&](QEvent::Type type, const QPoint& at) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, first.center());
    // This drops any selection that the press itself reported, so only what follows is checked.
    delegate.selected.clear();
    // Passing over the other pages chooses none of them.
    for (int item : {1, 2})
        send(QEvent::MouseMove, browser->cellRect(item).center());
    // The release lands near the right edge of the last cell, which drops the page after it. The
    // delegate gets the same (0, 2) as the index-based move.
    send(QEvent::MouseButtonRelease, QPoint(last.right() - 2, last.center().y()));
    EXPECT_TRUE(delegate.selected.empty());
    ASSERT_EQ(delegate.moves.size(), 1u);
    EXPECT_EQ(delegate.moves[0], (std::pair<std::int64_t, std::int64_t>{0, 2}));

    // A click selects: the delegate is told the index.
    delegate.selected.clear();
    send(QEvent::MouseButtonPress, browser->cellRect(1).center());
    send(QEvent::MouseButtonRelease, browser->cellRect(1).center());
    EXPECT_EQ(delegate.selected, (std::vector<std::int64_t>{1}));
    view->hide();
}

TEST_F(PageStripTest, RemovingRenamesTheItemsAndSelectsTheNeighbour) {
    auto project = projectOf(4);
    KXMultiPageViewController strip(project.get());
    strip.view();
    // The last of four pages is selected and removed. The selection falls back to the new last
    // index, 2.
    strip.selectItemAtIndex(3);
    project->removeCanvasLayer(project->canvasLayerAtIndex(3).get());
    strip.removeSelectedItem();
    EXPECT_EQ(names(strip), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(strip.indexOfSelected(), 2);

    auto four = projectOf(4);
    strip.setProject(four.get());
    strip.selectItemAtIndex(1);
    four->removeCanvasLayer(four->canvasLayerAtIndex(1).get());
    strip.removeSelectedItem();
    EXPECT_EQ(names(strip), (std::vector<int>{1, 2, 3}));
    // The removal renames the items and gives every one of them version 101.
    EXPECT_EQ(versions(strip), (std::vector<std::uint64_t>{101, 101, 101}));
    EXPECT_EQ(strip.indexOfSelected(), 1);
    // The remove button is enabled with three pages and disabled once the project has only one.
    EXPECT_TRUE(strip.btRemovePage()->isEnabled());

    auto one = projectOf(1);
    strip.setProject(one.get());
    EXPECT_FALSE(strip.btRemovePage()->isEnabled());
}

TEST_F(PageStripTest, ShowingTheStripTwiceHidesIt) {
    auto project = projectOf(2);
    KXMultiPageViewController strip(project.get());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The first call shows the window, and the second hides it.
    strip.popupAtPosition(centre);
    ASSERT_TRUE(strip.isWindowVisible());
    // The shown strip has its thumbnails.
    EXPECT_FALSE(strip.pageItems()[0].image.isNull());
    EXPECT_FALSE(strip.pageItems()[1].image.isNull());
    // While it is on screen the selected thumbnail is kept.
    strip.selectItemAtIndex(0);
    strip.updateSelectedItem();
    EXPECT_FALSE(strip.pageItems()[0].image.isNull());
    strip.popupAtPosition(centre);
    EXPECT_FALSE(strip.isWindowVisible());
    // Once the window is hidden, updating the selected item drops its thumbnail instead of keeping
    // it.
    strip.updateSelectedItem();
    EXPECT_TRUE(strip.pageItems()[0].image.isNull());
}

}  // namespace
