/*
 * Joins a list model of items and group headers to a delegate that sizes and paints each row, all
 * sized from one zoom value. imageBrowserCellSide turns the zoom into a picture side, which the
 * model gets as its thumbnail size and which cellSize and the delegate use for layout. setItems
 * and zoom changes ask for every thumbnail, and each paint first asks for the cells on screen.
 * Mouse presses become item-level signals, with overlays tested before selection. Headers take
 * rows too, so the model maps between item indexes and rows, with negative values for none.
 */
#include "controls/image_browser_view.h"

#include "controls/focus_ring.h"
#include "controls/window_keys.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {
// Height kept under the picture for one title line, only while titles are shown; cellSize and the
// delegate's title rectangle both use it.
constexpr int kTitleHeight = 20;
// Space between the cell's edge and its picture, on every side.
constexpr int kCellPadding = 6;
}  // namespace

// Maps zoom linearly onto 32 to 320 pixels after clamping to [0,1]: 0.5 gives 32 + 144 = 176. NaN
// and infinities fall back to 0.5, so they also give 176.
int imageBrowserCellSide(double zoom) {
    if (!std::isfinite(zoom))
        zoom = 0.5;
    return int(std::lround(32 + std::clamp(zoom, 0.0, 1.0) * 288));
}

ImageBrowserView::ImageBrowserView(QWidget* parent)
    : FocusHeardView<QListView>(parent),
      m_background(palette().color(QPalette::Base)),
      m_title(palette().color(QPalette::Text)),
      m_selection(palette().color(QPalette::Highlight)) {
    // Icon mode with wrapping and Adjust lays cells out left to right and wraps them again on
    // resize; Static movement keeps cells from being rearranged, while drags still leave as
    // copies.
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(false);
    setSpacing(4);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The delegate is parented to the view, so the view owns it.
    setItemDelegate(new ImageBrowserDelegate(this));
    setModel(&m_model);
    // The model gets the side for the starting zoom of 0.5 (176) before any items arrive.
    m_model.setThumbnailSize(imageBrowserCellSide(m_zoom));
    // The selection ranges are dropped; listeners read selectedItems() again.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit selectionDidChange(); });
    // A thumbnail that arrives repaints its cell through the model's dataChanged.
}

void ImageBrowserView::setItems(std::vector<ImageBrowserItem> items, std::vector<ImageBrowserGroup> groups) {
    // Without headers every row is a cell of one size: the layout need not ask each row for its size.
    setUniformItemSizes(groups.empty());
    m_model.setItems(std::move(items), std::move(groups));
    // The cells on screen are asked for first, at their first paint; the rest follow.
    m_model.requestAllThumbnails();
}

void ImageBrowserView::appendItems(std::vector<ImageBrowserItem> items) {
    m_model.appendItems(std::move(items));
    // The repaint runs askForVisibleThumbnails, which asks for the appended cells that are on
    // screen.
    viewport()->update();
}

void ImageBrowserView::setZoomValue(double zoom) {
    // Non-finite values are ignored here, whereas imageBrowserCellSide would fall back to 0.5.
    if (!std::isfinite(zoom))
        return;
    zoom = std::clamp(zoom, 0.0, 1.0);
    // The comparison is made after clamping, so asking for 1.7 while already at 1.0 does nothing.
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // The model gets the new side before every thumbnail is asked for again.
    m_model.setThumbnailSize(imageBrowserCellSide(zoom));
    scheduleDelayedItemsLayout();
    m_model.requestAllThumbnails();
    viewport()->update();
}

void ImageBrowserView::setAllowsMultipleSelection(bool allows) {
    setSelectionMode(allows ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// cellSize adds kTitleHeight only while titles are shown, so every cell changes height and the
// layout must run again.
void ImageBrowserView::setTitlesShown(bool shown) {
    m_titlesShown = shown;
    scheduleDelayedItemsLayout();
}

void ImageBrowserView::setCellColors(const QColor& background, const QColor& title, const QColor& selection) {
    m_background = background;
    m_title = title;
    m_selection = selection;
    // The background goes into the palette's Base role, which the viewport fills with; the title
    // and selection colours are read by the delegate at paint time.
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    setPalette(p);
    viewport()->update();
}

std::vector<int> ImageBrowserView::selectedItems() const {
    std::vector<int> items;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (const int item = m_model.itemForRow(index.row()); item >= 0)
            items.push_back(item);
    // Selected indexes come in no particular order, and header rows map to negative items, which
    // are dropped above.
    std::sort(items.begin(), items.end());
    return items;
}

void ImageBrowserView::selectItem(int item) {
    const int row = m_model.rowForItem(item);
    if (row < 0)
        return;
    // ClearAndSelect replaces the whole selection, even in multiple-selection mode.
    selectionModel()->select(m_model.index(row), QItemSelectionModel::ClearAndSelect);
    // The keys go on from the cell selected, at once or once the browser has the focus.
    setHeldCurrentIndex(m_model.index(row));
}

// Cells that map to no item, such as headers, are ignored and `chosen` is not run; `chosen` may be
// empty.
void ImageBrowserView::selectCurrentOnKeys(std::function<void()> chosen) {
    controls::chooseOnKeys(this, [this, chosen = std::move(chosen)](const QModelIndex& cell) {
        const int item = m_model.itemForRow(cell.row());
        if (item < 0)
            return;
        selectItem(item);
        if (chosen)
            chosen();
    });
}

void ImageBrowserView::scrollToItem(int item) {
    const int row = m_model.rowForItem(item);
    if (row >= 0)
        scrollTo(m_model.index(row));
}

int ImageBrowserView::itemAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    return index.isValid() ? m_model.itemForRow(index.row()) : -1;
}

QRect ImageBrowserView::cellRect(int item) const {
    const int row = m_model.rowForItem(item);
    // For an unknown item this returns an empty rectangle, so overlayAt finds no point inside it.
    return row < 0 ? QRect() : visualRect(m_model.index(row));
}

std::vector<CellOverlay> ImageBrowserView::overlaysOf(int item) const {
    if (!m_overlays || item < 0 || item >= m_model.itemCount())
        return {};
    // The provider gets the current cell size, so overlays can be placed to suit the zoom and
    // whether titles are shown.
    return m_overlays(item, cellSize());
}

int ImageBrowserView::overlayAt(int item, const QPoint& point) const {
    const QRect cell = cellRect(item);
    if (!cell.contains(point))
        return -1;
    // Example: a cell at (100,50) and a point at (120,60) give (20,10), which is tested against
    // the overlay rectangles in cell coordinates.
    const QPoint inCell = point - cell.topLeft();
    // The last drawn lies on top.
    const std::vector<CellOverlay> overlays = overlaysOf(item);
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if (it->rect.contains(inCell))
            return it->id;
    return -1;
}

QSize ImageBrowserView::cellSize() const {
    const int side = imageBrowserCellSide(m_zoom);
    // At zoom 0.5 with titles shown: 176 + 12 = 188 wide and 188 + 20 = 208 tall.
    return {side + 2 * kCellPadding, side + 2 * kCellPadding + (m_titlesShown ? kTitleHeight : 0)};
}

void ImageBrowserView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int item = itemAt(point);
    if (item >= 0) {
        // Only a left press on an overlay is taken; other buttons on an overlay fall through to
        // the cases below.
        if (const int overlay = overlayAt(item, point); overlay >= 0 && event->button() == Qt::LeftButton) {
            emit overlayClicked(item, overlay);
            event->accept();
            return;
        }
        if (event->button() == Qt::RightButton) {
            // A right press reports the cell without changing the selection.
            emit cellWasRightClicked(item, event->globalPosition().toPoint());
            event->accept();
            return;
        }
    } else if (!m_allowsEmptySelection && !selectionModel()->selectedIndexes().isEmpty()) {
        // A click beside the cells keeps the selection.
        event->accept();
        return;
    }
    // Everything else, including presses on a cell's picture, goes to the base class for selection
    // and drag start.
    QListView::mousePressEvent(event);
}

void ImageBrowserView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int item = itemAt(point);
    if (item >= 0 && event->button() == Qt::LeftButton && overlayAt(item, point) < 0) {
        emit cellWasDoubleClicked(item);
        event->accept();
        return;
    }
    // A double click is always taken and never reaches the base class, so the base class's own
    // double-click handling never runs; a double click on an overlay does nothing.
    event->accept();
}

void ImageBrowserView::paintEvent(QPaintEvent* event) {
    // The visible cells are asked for, with the flag set, before the base class paints them.
    askForVisibleThumbnails();
    QListView::paintEvent(event);
    // The focused list shows its ring around the current cell (see the delegate), or round the whole list
    // while no cell is current.
    if (hasFocus() && !currentIndex().isValid()) {
        QPainter painter(viewport());
        controls::paintFocusRing(painter, *this, viewport()->rect(), 4);
    }
}

void ImageBrowserView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Headers span the width: the layout follows it.
    scheduleDelayedItemsLayout();
}

void ImageBrowserView::askForVisibleThumbnails() {
    const QRect visible = viewport()->rect();
    // Cells run in rows: start at the first cell on screen and stop at the first below it.
    QModelIndex first = indexAt(visible.topLeft() + QPoint(spacing() + 1, spacing() + 1));
    int row = first.isValid() ? first.row() : 0;
    for (; row < m_model.rowCount(); ++row) {
        const QRect rect = visualRect(m_model.index(row));
        // Rows are assumed to run top to bottom, so the first row below the viewport ends the
        // scan.
        if (rect.top() > visible.bottom())
            break;
        if (rect.intersects(visible))
            if (const int item = m_model.itemForRow(row); item >= 0 && !m_model.hasThumbnail(item))
                m_model.requestThumbnail(item, true);
    }
}

ImageBrowserDelegate::ImageBrowserDelegate(ImageBrowserView* view) : QStyledItemDelegate(view), m_view(view) {}

QSize ImageBrowserDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (index.data(ImageBrowserModel::IsHeaderRole).toBool()) {
        // A header is as wide as the viewport minus the spacing on both sides and one pixel, so it
        // sits alone on its row and forces a wrap. With an 800-pixel viewport and spacing 4 that
        // gives 791, and never less than one cell's width.
        const int width = m_view->viewport()->width() - 2 * m_view->spacing() - 1;
        return {std::max(width, m_view->cellSize().width()), m_view->headerHeight()};
    }
    return m_view->cellSize();
}

void ImageBrowserDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // Each branch restores the painter; the header branch does so before its early return.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cell = option.rect;
    if (index.data(ImageBrowserModel::IsHeaderRole).toBool()) {
        painter->setPen(m_view->titleColor());
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() + 1);
        painter->setFont(font);
        painter->drawText(cell.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight,
                                                            cell.width() - 20));
        painter->restore();
        return;
    }

    const int side = imageBrowserCellSide(m_view->zoomValue());
    // The picture is centred across the cell and kCellPadding down from its top. A 188-wide cell
    // with side 176 puts it 6 pixels in.
    const QRect picture(cell.left() + (cell.width() - side) / 2, cell.top() + kCellPadding, side, side);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->setPen(QPen(m_view->selectionColor(), 3));
        painter->setBrush(Qt::NoBrush);
        // The 3-pixel pen is inset by 1.5 so the stroke stays inside the cell.
        painter->drawRoundedRect(QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
    const QImage thumbnail = index.data(Qt::DecorationRole).value<QImage>();
    if (thumbnail.isNull() || thumbnail.width() <= 0 || thumbnail.height() <= 0) {
        // The placeholder: a quiet frame where the picture will be.
        painter->setPen(QPen(QColor(128, 128, 128, 110), 1, Qt::DashLine));
        painter->setBrush(QColor(128, 128, 128, 40));
        // The frame is inset by a tenth of the side on each edge: 17.6 pixels at side 176.
        painter->drawRoundedRect(QRectF(picture).adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1), 4, 4);
    } else {
        // Example: a 400×200 thumbnail fitted into 176×176 becomes 176×88, drawn 44 pixels down
        // from the picture's top.
        const QSize fitted = thumbnail.size().scaled(picture.size(), Qt::KeepAspectRatio);
        const QRect target(picture.left() + (picture.width() - fitted.width()) / 2,
                           picture.top() + (picture.height() - fitted.height()) / 2, fitted.width(),
                           fitted.height());
        painter->drawImage(target, thumbnail);
    }
    if (m_view->titlesShown()) {
        const QRect title(cell.left() + 2, picture.bottom() + 2, cell.width() - 4, kTitleHeight);
        painter->setPen(m_view->titleColor());
        painter->drawText(title, Qt::AlignHCenter | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, title.width()));
    }
    const int item = index.data(ImageBrowserModel::ItemIndexRole).toInt();
    // Overlays are drawn last, in the provider's order, moved from cell coordinates into the
    // viewport's; overlayAt searches the same list from the end.
    for (const CellOverlay& overlay : m_view->overlaysOf(item))
        if (!overlay.image.isNull())
            painter->drawImage(overlay.rect.translated(cell.topLeft()), overlay.image);
    // The ring goes round the current cell only while the view has the focus; paintEvent draws a
    // ring round the whole list when no cell is current.
    if ((option.state & QStyle::State_HasFocus) && m_view->hasFocus())
        controls::paintFocusRing(*painter, *m_view, QRectF(cell).adjusted(1, 1, -1, -1), 6);
    painter->restore();
}

}  // namespace kx
