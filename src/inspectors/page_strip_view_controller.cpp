/*
 * Runs a popover strip of page thumbnails for a project and lets the user choose and reorder
 * pages. It keeps one KXPageItem per canvas (page number, version, cached image) and turns them
 * into ImageBrowserView cells whose ids combine number and version. Changing either one makes the
 * browser treat the cell as new. setProject builds the list, and insertItem, removeSelectedItem
 * and moveItemsAtIndexes edit and renumber it. Thumbnails render lazily and only while the popup
 * window is visible. m_selecting suppresses delegate calls while the code itself changes the
 * selection. User picks go to the delegate, and so do drag reorders, which the viewport event
 * filter detects.
 */
#include "inspectors/page_strip_view_controller.h"

#include "page_layers/canvas_layer.h"
#include "controls/image_browser_view.h"
#include "controls/popup_view.h"
#include "controls/popup_window.h"
#include "document/project.h"
#include "inspectors/inspector_support.h"
#include "model/canvas.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using kx::localized;

namespace {

constexpr int kStripWidth = 520;
constexpr int kStripHeight = 170;

}  // namespace

// Before the view is loaded, reloadData returns at once because there is no browser yet, so this
// only fills m_pageItems.
KXMultiPageViewController::KXMultiPageViewController(KXProject* project) {
    setProject(project);
}

// The delegate is cleared first so that teardown triggers no callbacks into it, and the filter on
// the viewport is removed before this object goes away.
KXMultiPageViewController::~KXMultiPageViewController() {
    m_delegate = nullptr;
    if (m_imageBrowser)
        m_imageBrowser->viewport()->removeEventFilter(this);
    // The popover owns the strip's view: it goes first, with the view.
    m_popupWindow.reset();
}

QWidget* KXMultiPageViewController::loadView() {
    // The popover's balloon, with its arrow pointing at the Pages button.
    auto* view = new kx::controls::KXPopupView;
    view->setObjectName(QStringLiteral("MultiPageView"));
    view->setMinimumSize(kStripWidth, kStripHeight);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    m_imageBrowser = new kx::ImageBrowserView(view);
    m_imageBrowser->setObjectName(QStringLiteral("imageBrowser"));
    m_imageBrowser->setWrapping(false);
    m_imageBrowser->setFlow(QListView::LeftToRight);
    m_imageBrowser->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_imageBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Pages are reordered inside the strip; nothing is dragged out of it.
    m_imageBrowser->setDragEnabled(false);
    m_imageBrowser->setAllowsEmptySelection(false);
    m_imageBrowser->setZoomValue(0.25);
    column->addWidget(m_imageBrowser, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_btRemovePage = new QPushButton(localized("RemovePage"), view);
    m_btRemovePage->setObjectName(QStringLiteral("btRemovePage"));
    row->addWidget(m_btRemovePage);
    column->addLayout(row);
    // The menu starts empty and is filled through editMenu(); a right-click pops it up only once
    // it has entries.
    m_editMenu = new QMenu(view);
    m_editMenu->setObjectName(QStringLiteral("editMenu"));
    return view;
}

// Signals and the event filter are hooked up before the data loads, so the first selection already
// runs through them. That selection is made with m_selecting set, so the delegate is not told.
void KXMultiPageViewController::viewDidLoad() {
    updateRemoveButton();
    QObject::connect(m_imageBrowser, &kx::ImageBrowserView::selectionDidChange, this,
                     [this] { imageBrowserSelectionDidChange(); });
    QObject::connect(m_imageBrowser, &kx::ImageBrowserView::cellWasRightClicked, this,
                     [this](int, const QPoint& global) {
                         if (m_editMenu && !m_editMenu->isEmpty())
                             m_editMenu->popup(global);
                     });
    m_imageBrowser->viewport()->installEventFilter(this);
    // The arrows go from page to page; Return, Enter or Space closes the strip on the page they are on.
    m_imageBrowser->selectCurrentOnKeys([this] { hideWindow(); });
    reloadData();
    if (m_project)
        selectItemAtIndex(m_project->currentIndex());
}

// view() is called first so that loadView has run and the member is set before it is returned; the
// two accessors below do the same.
kx::ImageBrowserView* KXMultiPageViewController::imageBrowser() {
    view();
    return m_imageBrowser;
}

QPushButton* KXMultiPageViewController::btRemovePage() {
    view();
    return m_btRemovePage;
}

QMenu* KXMultiPageViewController::editMenu() {
    view();
    return m_editMenu;
}

// Removing is allowed only with more than one page, so the strip can never remove the last page.
void KXMultiPageViewController::updateRemoveButton() {
    if (m_btRemovePage)
        m_btRemovePage->setEnabled(m_project && m_project->canvasCount() > 1);
}

// Rebuilds the items as pages 1 to count. Each insert appends, so its renumbering touches nothing.
// Without a project the list is left empty.
void KXMultiPageViewController::setProject(KXProject* project) {
    m_project = project;
    m_pageItems.clear();
    const std::int64_t count = project ? project->canvasCount() : 0;
    for (std::int64_t i = 0; i < count; ++i) {
        KXPageItem item;
        item.name = std::int32_t(i + 1);
        insertItem(item, i);
    }
    reloadData();
}

void KXMultiPageViewController::insertItem(const KXPageItem& item, std::int64_t index) {
    // Out-of-range positions are clamped: -3 becomes 0, and 10 into a list of 4 appends at 4.
    index = std::clamp<std::int64_t>(index, 0, std::int64_t(m_pageItems.size()));
    m_pageItems.insert(m_pageItems.begin() + index, item);
    // Items after the new one are renumbered by position: inserting at 1 into pages 1,2,3 gives
    // names 1,new,3,4. The inserted item keeps the name it came with.
    updateItemFromIndex(index + 1);
    reloadData();
    updateRemoveButton();
}

// Names each item from its position (1-based) and stamps it with the current m_versionIdx, which
// changes the uid of every touched cell; a negative start counts as 0.
void KXMultiPageViewController::updateItemFromIndex(std::int64_t index) {
    for (std::size_t i = std::size_t(std::max<std::int64_t>(index, 0)); i < m_pageItems.size(); ++i) {
        m_pageItems[i].name = std::int32_t(i + 1);
        m_pageItems[i].version = std::uint64_t(m_versionIdx);
    }
}

void KXMultiPageViewController::removeSelectedItem() {
    const std::int64_t i = indexOfSelected();
    if (i < 0 || i >= std::int64_t(m_pageItems.size()))
        return;
    // Selection moves to the item that now holds the same position, or to the new last item when
    // the last was removed; removing index 3 of 4 selects 2.
    const bool wasLast = i == std::int64_t(m_pageItems.size()) - 1;
    m_pageItems.erase(m_pageItems.begin() + i);
    // Following pages move down one number, and every version is bumped so that all cell ids
    // change and the browser refreshes each cell.
    for (std::size_t k = std::size_t(i); k < m_pageItems.size(); ++k)
        m_pageItems[k].name -= 1;
    for (KXPageItem& item : m_pageItems)
        item.version += 1;
    reloadData();
    if (!m_pageItems.empty())
        selectItemAtIndex(wasLast ? i - 1 : i);
    updateRemoveButton();
}

// Drops the selected page's cached thumbnail so that the next render makes a fresh one; while the
// strip is on screen the image is kept.
void KXMultiPageViewController::updateSelectedItem() {
    const std::int64_t i = indexOfSelected();
    if (i < 0 || i >= std::int64_t(m_pageItems.size()) || isWindowVisible())
        return;
    m_pageItems[std::size_t(i)].image = kx::Image();
}

void KXMultiPageViewController::updateAllItems() {
    for (KXPageItem& item : m_pageItems)
        item.image = kx::Image();
}

// m_selecting is raised around the calls so that imageBrowserSelectionDidChange ignores this
// selection and does not report it to the delegate.
void KXMultiPageViewController::selectItemAtIndex(std::int64_t index) {
    if (!m_imageBrowser || index < 0 || index >= std::int64_t(m_pageItems.size()))
        return;
    m_selecting = true;
    m_imageBrowser->selectItem(int(index));
    m_imageBrowser->scrollToItem(int(index));
    m_selecting = false;
}

std::int64_t KXMultiPageViewController::indexOfSelected() const {
    if (!m_imageBrowser)
        return -1;
    const std::vector<int> selected = m_imageBrowser->selectedItems();
    return selected.empty() ? -1 : selected.front();
}

// A cached image is returned as it is. Otherwise the canvas is rendered as a kThumbnailSide
// square, and the item gets a new version, so its cell id changes. Without a project or canvas the
// image stays null and the next call tries again.
const KXPageItem* KXMultiPageViewController::imageBrowserItemAtIndex(std::int64_t index) {
    if (index < 0 || index >= std::int64_t(m_pageItems.size()))
        return nullptr;
    KXPageItem& item = m_pageItems[std::size_t(index)];
    if (!item.image.isNull())
        return &item;
    m_versionIdx += 1;
    KXCanvas* page = m_project ? m_project->canvasAtIndex(index) : nullptr;
    if (page)
        item.image = page->outputImageWithSize({kThumbnailSide, kThumbnailSide});
    item.version = std::uint64_t(m_versionIdx);
    return &item;
}

void KXMultiPageViewController::reloadData() {
    if (!m_imageBrowser)
        return;
    // Thumbnails are rendered only for a strip on screen; a hidden one renders them when it is shown.
    const bool render = isWindowVisible();
    std::vector<kx::ImageBrowserItem> items;
    items.reserve(m_pageItems.size());
    for (std::size_t i = 0; i < m_pageItems.size(); ++i) {
        const KXPageItem& item = render ? *imageBrowserItemAtIndex(std::int64_t(i)) : m_pageItems[i];
        kx::ImageBrowserItem cell;
        // With name 3 and version 7 the uid is "page 3 v7".
        cell.uid = QStringLiteral("page %1 v%2").arg(item.name).arg(item.version);
        cell.version = item.version;
        cell.title = item.imageTitle();
        const QString pageName = localized("PageItemName");
        // The accessible name is set only when the localized text has a %1 for the page title.
        cell.accessibleName = pageName.contains(QLatin1String("%1")) ? pageName.arg(item.imageTitle()) : QString();
        cell.subtitle = item.imageTitle();
        cell.image = item.image;
        items.push_back(std::move(cell));
    }
    // The selection is read before setItems and restored afterwards, clamped to the last item; a
    // selection at 5 with 4 items becomes 3.
    const std::int64_t selected = indexOfSelected();
    m_selecting = true;
    m_imageBrowser->setItems(std::move(items));
    m_selecting = false;
    if (selected >= 0)
        selectItemAtIndex(std::min<std::int64_t>(selected, std::int64_t(m_pageItems.size()) - 1));
}

// Only selections made by the user reach the delegate.
void KXMultiPageViewController::imageBrowserSelectionDidChange() {
    if (m_selecting || !m_delegate)
        return;
    const std::int64_t index = indexOfSelected();
    if (index >= 0 && index < std::int64_t(m_pageItems.size()))
        m_delegate->multiPageViewControllerSelectPageAtIndex(index);
}

// Only the last of the given indexes is moved. dropIndex is a gap between cells (0 to count).
// Moving s 1 to gap 3 in four items removes it first, so it is inserted at 2. The delegate gets
// the adjusted pair, here (1, 2).
bool KXMultiPageViewController::moveItemsAtIndexes(const std::vector<std::int64_t>& indexes, std::int64_t dropIndex) {
    if (indexes.empty())
        return false;
    const std::int64_t count = std::int64_t(m_pageItems.size());
    const std::int64_t s = indexes.back();
    if (s < 0 || s >= count)
        return false;
    std::int64_t d = std::clamp<std::int64_t>(dropIndex, 0, count);
    if (d == s)
        return true;
    const KXPageItem moved = m_pageItems[std::size_t(s)];
    m_pageItems.erase(m_pageItems.begin() + s);
    if (s < d)
        d -= 1;
    m_pageItems.insert(m_pageItems.begin() + d, moved);
    // Dropped right behind itself: nothing moved, and the project is left alone.
    if (d == s) {
        reloadData();
        return true;
    }
    m_versionIdx += 1;
    // Every item is renumbered by its new position and given the new version.
    updateItemFromIndex(0);
    reloadData();
    selectItemAtIndex(d);
    if (m_delegate)
        m_delegate->adjustCanvasAtIndex(s, d);
    return true;
}

// Returns the first cell whose centre lies right of the point, or count past the last centre; a
// point between the centres of cells 1 and 2 drops into gap 2.
std::int64_t KXMultiPageViewController::dropIndexAt(const QPoint& point) const {
    const int count = int(m_pageItems.size());
    for (int i = 0; i < count; ++i) {
        const QRect cell = m_imageBrowser->cellRect(i);
        if (point.x() < cell.center().x())
            return i;
    }
    return count;
}

// Drag reordering is done here by hand: a press records the cell and the point, and a release far
// enough away moves that cell to the gap under the pointer.
bool KXMultiPageViewController::eventFilter(QObject* watched, QEvent* event) {
    if (!m_imageBrowser || watched != m_imageBrowser->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_dragFrom = m_imageBrowser->itemAt(mouse->position().toPoint());
            m_pressPoint = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove:
        // While a thumbnail is dragged the selection stays on it: the pages passed over are not chosen.
        if (m_dragFrom >= 0 && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
            return true;
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The drag state is reset on every release, whether or not it ends in a move.
        const int from = std::exchange(m_dragFrom, -1);
        const QPoint at = mouse->position().toPoint();
        // Movement shorter than the platform's drag distance counts as a plain click and passes
        // through to the browser.
        if (mouse->button() == Qt::LeftButton && from >= 0 &&
            (at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            moveItemsAtIndexes({from}, dropIndexAt(at));
            return true;
        }
        break;
    }
    default: break;
    }
    return false;
}

bool KXMultiPageViewController::isWindowVisible() const {
    return m_popupWindow && m_popupWindow->isVisible();
}

// The window is made once and owns the view from then on. toggleAt opens or closes it, and only
// when the strip opens do thumbnails render, the current page gets selected and the keys go to the
// browser.
void KXMultiPageViewController::popupAtPosition(const QPoint& point) {
    if (!m_popupWindow) {
        m_popupWindow = std::make_unique<kx::controls::KXPopupWindow>();
        m_popupWindow->setObjectName(QStringLiteral("pageStripWindow"));
        m_popupWindow->setWindowTitle(kx::localized("Pages"));
        m_popupWindow->setMovableByBackground(false);
        m_popupWindow->setContentView(view());
    }
    // The strip sits above the point, with the point under the middle of its lower edge.
    const bool shown = m_popupWindow->toggleAt(QRect(point, QSize(0, 0)), kx::controls::PopoverEdge::Above);
    if (shown) {
        reloadData();
        if (m_project)
            selectItemAtIndex(m_project->currentIndex());
        m_imageBrowser->setFocus(Qt::PopupFocusReason);
    }
}

void KXMultiPageViewController::hideWindow() {
    if (isWindowVisible())
        m_popupWindow->hide();
}
