/*
 * Tests a settings panel that holds a property tab and a page tab and is bound to one page at a
 * time. The fixture puts two pages in canvas views, binds the panel to the first and counts each
 * refresh of the property tab, noting whether undo registration was on during it. The tests check
 * tag lookups and tab swaps, the margins and page size copied when the panel switches pages, and
 * that undo, redo and selection changes refresh the panel only for its bound page. They also check
 * the text size a dropped text shows, that a hidden panel holds off until it is updated, and that
 * a panel with no page refreshes with an empty selection.
 */
#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "controls/tab_bar.h"
#include "controls/tab_view.h"
#include "inspectors/graph_view_controller.h"
#include "inspectors/page_view_controller.h"
#include "inspectors/property_view_controller.h"
#include "inspectors/setting_view_controller.h"
#include "inspectors/text_view_controller.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A canvas view showing one page, as a window has it.
struct ShownPage {
    // The scroll area and zoom pop-up are handed to the view before awakeFromNib; the layer
    // switched in last supplies the page that page() returns.
    ShownPage() {
        scroll = std::make_unique<QScrollArea>();
        zoom = std::make_unique<KXZoomPopUp>();
        view = new KXPreview;
        view->setScrollArea(scroll.get());
        view->setPubZoom(zoom.get());
        view->awakeFromNib();
        scroll->resize(400, 300);
        layer = KXCanvasLayer::create();
        view->switchToCanvasLayer(layer);
    }
    // The view is detached from its layer first, then destroyed along with the scroll area that
    // owns it; the layer member is released after both.
    ~ShownPage() {
        view->switchToCanvasLayer(nullptr);
        scroll.reset();
    }
    KXCanvas* page() const { return layer->canvas(); }
    // An object on the page, which the view then selects.
    std::shared_ptr<KXGraph> addSelected() {
        auto shape = std::make_shared<KXShape>();
        page()->addGraph(shape);
        // Selecting through the view, not the model, sends the selection change through a view of
        // the page, which the selection tests count as refreshes.
        view->setSelectedGraphs({shape});
        return shape;
    }

    std::unique_ptr<QScrollArea> scroll;
    std::unique_ptr<KXZoomPopUp> zoom;
    KXPreview* view = nullptr;  // owned by the scroll area
    std::shared_ptr<KXCanvasLayer> layer;
};

// One step that undoes and redoes itself, recorded on the undo manager.
void recordStep(kx::UndoManager& undo) {
    // The undo handler registers the same handler again, so undoing records a redo and redoing
    // records another undo, with no change to any model; the manager is captured by reference and
    // must outlive the step.
    struct Step {
        static void record(kx::UndoManager& manager) {
            manager.registerUndo(&manager, [&manager] { record(manager); });
        }
    };
    // The grouping makes the registration a single undo step.
    undo.beginUndoGrouping();
    Step::record(undo);
    undo.endUndoGrouping();
}

class SettingViewControllerTest : public ::testing::Test {
protected:
    // The panel is bound to the first page; the second page is there for the tests to show that
    // its changes are ignored.
    void SetUp() override {
        registerModelClasses();
        shown = std::make_unique<ShownPage>();
        other = std::make_unique<ShownPage>();
        hub = std::make_unique<KXSettingViewController>(shown->page());
        hub->view()->resize(220, 500);
        QObject::connect(hub->propertyVC(), &KXPropertyViewController::uiUpdated, [this] {
            ++refreshes;
            registrationDuringRefresh = hub->canvas()->undoManager().isUndoRegistrationEnabled();
        });
    }
    // The panel is destroyed before either page, so no page is destroyed while the panel is still
    // bound to it.
    void TearDown() override {
        hub.reset();
        other.reset();
        shown.reset();
    }

    std::unique_ptr<ShownPage> shown;
    std::unique_ptr<ShownPage> other;
    std::unique_ptr<KXSettingViewController> hub;
    int refreshes = 0;
    // This starts true, so a false value can only come from a refresh that ran with registration
    // off.
    bool registrationDuringRefresh = true;
};

TEST_F(SettingViewControllerTest, TheTabsHaveTheirTagsAndSwapWithoutAnimation) {
    QWidget* property = hub->propertyVC()->view();
    QWidget* page = hub->pageVC()->view();
    EXPECT_EQ(hub->viewWithTag(KXSettingTagProperty), property);
    EXPECT_EQ(hub->viewWithTag(KXSettingTagPage), page);
    // Only the two known tags map to views; 2, -1 and KXTabNotFound all give null.
    for (std::int64_t tag : {std::int64_t(2), std::int64_t(-1), KXTabNotFound})
        EXPECT_EQ(hub->viewWithTag(tag), nullptr) << tag;
    EXPECT_EQ(hub->tagOfView(property), KXSettingTagProperty);
    EXPECT_EQ(hub->tagOfView(page), KXSettingTagPage);
    // A view that is not one of the tabs, and a null view, both give KXTabNotFound.
    EXPECT_EQ(hub->tagOfView(hub->view()), KXTabNotFound);
    EXPECT_EQ(hub->tagOfView(nullptr), KXTabNotFound);
    EXPECT_EQ(hub->nextResponder(), hub->propertyVC());
    EXPECT_EQ(property->objectName(), QStringLiteral("PropertyView"));
    EXPECT_EQ(page->objectName(), QStringLiteral("PageView"));

    hub->showViewWithTag(KXSettingTagPage);
    EXPECT_EQ(hub->tabView()->currentView(), page);
    hub->showViewWithTag(KXSettingTagProperty);
    EXPECT_EQ(hub->tabView()->currentView(), property);
    // The swap is immediate, and the tab that is not shown is taken out of the widget tree.
    EXPECT_FALSE(hub->tabView()->isSliding());
    EXPECT_EQ(page->parentWidget(), nullptr);
    // The tag shown, no tag and an unknown tag change nothing.
    for (std::int64_t tag : {std::int64_t(KXSettingTagProperty), KXTabNotFound, std::int64_t(5)}) {
        hub->showViewWithTag(tag);
        EXPECT_EQ(hub->tabView()->currentView(), property) << tag;
        EXPECT_EQ(property->parentWidget(), hub->tabView()) << tag;
    }
}

TEST_F(SettingViewControllerTest, SwitchingPagesShowsTheNewPagesMarginsFromItsEdges) {
    KXCanvas* page = other->page();
    const KXSize size(1000, 800, KXSizeUnitPixel, 72);
    page->setPageSize(&size);
    page->setMarginRect({50, 40, 900, 700});
    page->setClipMargin(true);
    hub->switchToCanvas(page);
    EXPECT_EQ(hub->canvas(), page);
    const KXPageViewController& setup = *hub->pageVC();
    // The margin rect's y counts from the bottom: with a height of 800, top is 800 - 40 - 700 = 60
    // and bottom is 40; left is 50 and right is 1000 - 50 - 900 = 50.
    EXPECT_DOUBLE_EQ(setup.marginTop(), 60);
    EXPECT_DOUBLE_EQ(setup.marginBottom(), 40);
    EXPECT_DOUBLE_EQ(setup.marginLeft(), 50);
    EXPECT_DOUBLE_EQ(setup.marginRight(), 50);
    EXPECT_TRUE(setup.clipMargin());
    ASSERT_NE(setup.pageSize(), nullptr);
    EXPECT_EQ(setup.pageSize()->pixelSize(), kx::Size(1000, 800));
    // The page tab keeps its own copy of the page size, not the page's pointer.
    EXPECT_NE(setup.pageSize(), page->pageSize());
    // The property tab is left as it was.
    EXPECT_EQ(refreshes, 0);
}

TEST_F(SettingViewControllerTest, UndoAndRedoRefreshOnlyForTheBoundPage) {
    const auto graph = shown->addSelected();
    shown->page()->setAllGrpahsSelection(false);
    graph->setSelected(true);
    refreshes = 0;
    kx::UndoManager& mine = shown->page()->undoManager();
    kx::UndoManager& theirs = other->page()->undoManager();
    mine.removeAllActions();
    recordStep(mine);
    recordStep(theirs);

    // An undo and a redo on the unbound page's manager must not reach the panel.
    theirs.undo();
    theirs.redo();
    EXPECT_EQ(refreshes, 0);

    mine.undo();
    EXPECT_EQ(refreshes, 1);
    // The refresh runs with undo registration off, and the manager has it on again afterwards.
    EXPECT_FALSE(registrationDuringRefresh);
    EXPECT_TRUE(mine.isUndoRegistrationEnabled());
    EXPECT_EQ(hub->propertyVC()->graphs(), KXCanvas::GraphList{graph});
    mine.redo();
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(mine.isUndoRegistrationEnabled());

    // Bound to the other page, the panel follows that page only.
    hub->switchToCanvas(other->page());
    // After the switch, undoing on the first page is ignored and undoing on the second page
    // refreshes the panel.
    mine.undo();
    EXPECT_EQ(refreshes, 2);
    theirs.undo();
    EXPECT_EQ(refreshes, 3);
}

TEST_F(SettingViewControllerTest, SelectionChangesRefreshOnlyFromAViewOfTheBoundPage) {
    const auto graph = shown->addSelected();
    // One selection may refresh the panel more than once, so only a lower bound is checked.
    EXPECT_GE(refreshes, 1);
    EXPECT_EQ(hub->propertyVC()->graphs(), KXCanvas::GraphList{graph});
    EXPECT_FALSE(registrationDuringRefresh);

    refreshes = 0;
    other->addSelected();
    other->view->deselectAllGraphs();
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(hub->propertyVC()->graphs(), KXCanvas::GraphList{graph});

    shown->view->deselectAllGraphs();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(hub->propertyVC()->graphs().empty());
}

// A text dropped on the page shows its size in the text inspector at once, at every zoom; selecting it again
// shows the same size.
TEST_F(SettingViewControllerTest, ADroppedTextShowsTheSameSizeAtOnceAndWhenSelectedAgain) {
    const KXSize size(800, 600, KXSizeUnitPixel, 72);
    shown->page()->setPageSize(&size);
    shown->scroll->show();
    hub->view()->show();
    hub->propertyVC()->view();
    auto* inspector =
        dynamic_cast<KXTextViewController*>(hub->propertyVC()->graphVC()->objectInspector(KXGraphTypeText));
    ASSERT_TRUE(inspector);
    const struct {
        const char* name;
        int entry;
    } zooms[] = {{"100 %", KXZoomEntryActualSize}, {"200 %", KXZoomEntryFirstLevel + 6}};
    for (const auto& z : zooms) {
        SCOPED_TRACE(z.name);
        shown->zoom->setCurrentIndex(z.entry);
        shown->view->zoomChanged();
        QApplication::processEvents();
        QMimeData data;
        data.setText(QStringLiteral("Dropped words"));
        const QPointF at = shown->view->viewPointForPagePoint({200, 150});
        // A drag move goes before the drop, as in a real drag.
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // QWidget::event is protected, but QObject::event is public, so the call goes through the
        // base class and still dispatches virtually.
        static_cast<QObject*>(shown->view)->event(&move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject*>(shown->view)->event(&drop);
        ASSERT_TRUE(drop.isAccepted());
        QApplication::processEvents();
        const KXCanvas::GraphList selected = shown->view->selectedGraphs();
        ASSERT_EQ(selected.size(), 1u);
        auto* text = dynamic_cast<KXAdvancedText*>(dynamic_cast<KXShape*>(selected.front().get())->text());
        ASSERT_TRUE(text);
        ASSERT_EQ(inspector->text(), text);
        const QString shown_ = inspector->tfTextSize()->text();
        // The size shown is the text's font scale times kSizePerScale, formatted by sizeText.
        EXPECT_EQ(shown_, KXTextViewController::sizeText(text->fontScale() * KXTextViewController::kSizePerScale));
        shown->view->deselectAllGraphs();
        // Selecting the same graphs again must show the same size text as the drop did.
        shown->view->setSelectedGraphs(selected);
        EXPECT_EQ(inspector->tfTextSize()->text(), shown_);
    }
}

TEST_F(SettingViewControllerTest, AHiddenPanelIsLeftAloneUntilItIsShownAgain) {
    // The panel sits in a container of a window, as in the document window.
    QWidget window;
    auto* container = new QWidget(&window);
    hub->view()->setParent(container);
    // With its container hidden, the panel is not visible, and undo does not refresh it.
    container->hide();
    const auto graph = shown->addSelected();
    graph->setSelected(true);
    kx::UndoManager& undo = shown->page()->undoManager();
    // Only the test's own step is undone, not the object's insertion.
    undo.removeAllActions();
    recordStep(undo);
    undo.undo();
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(hub->propertyVC()->graphs().empty());

    container->show();
    // Showing the container is not relied on to refresh; updateSettingUI is called, and it
    // refreshes once with the page's current selection.
    hub->updateSettingUI();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(hub->propertyVC()->graphs(), KXCanvas::GraphList{graph});
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    // Detaching the panel's view keeps it from being deleted along with the window's children when
    // the window goes out of scope.
    hub->view()->setParent(nullptr);
}

TEST_F(SettingViewControllerTest, APanelWithoutPageRefreshesWithNothing) {
    // A panel built with no page ignores every page's changes, and updating it gives an empty
    // selection.
    KXSettingViewController empty(nullptr);
    int emptyRefreshes = 0;
    QObject::connect(empty.propertyVC(), &KXPropertyViewController::uiUpdated, [&] { ++emptyRefreshes; });
    shown->addSelected();
    EXPECT_EQ(emptyRefreshes, 0);
    empty.updateSettingUI();
    EXPECT_EQ(emptyRefreshes, 1);
    EXPECT_TRUE(empty.propertyVC()->graphs().empty());
}

}  // namespace
