/*
 * Runs the floating shape picker. The controller builds a frameless tool window on first use,
 * fills its browser with one titled thumbnail per image in the Shape resource folder, and sizes
 * the browser so every cell shows without scrolling. Selecting a cell reports its index to the
 * delegate. The browser ends a pick by posting KXCloseShapeWindow, which the controller observes
 * to clear the selection, hide the window and give the focus back. Escape emits dismissed instead,
 * and the window also hides when it stops being active.
 */
#include "library/shape_palette.h"

#include "controls/control_accessibility.h"
#include "controls/control_geometry.h"
#include "controls/image_browser_model.h"
#include "images/image_file_types.h"
#include "platform/foundation/bundle.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Picker index -> shape type: line, curve, arrow line, rectangle, rounded rectangle, equilateral triangle,
// right triangle, single arrow, double arrow, oval, speech bubble, lozenge, polygon, star.
constexpr std::array<std::uint32_t, kShapePickerCount> kShapeTypes = {13, 14, 15, 1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11};
// Localization keys in the same order as kShapeTypes, so index i names the shape type at i.
constexpr std::array<const char*, kShapePickerCount> kShapeTitleKeys = {
    "Line",  "Curve", "Arrow Line", "Rectangle",     "Rounded Rectangle", "Triangle", "Right Triangle",
    "Arrow", "Double Arrow", "Oval", "Speech Bubble", "Lozenge",           "Polygon",  "Star"};

}  // namespace

// Negative indexes, too-large indexes and 0 itself all give the first entry; e.g. 5 gives the
// sixth type, and 14 falls back to the first.
std::uint32_t shapeTypeForPickerIndex(std::int64_t index) {
    if (index <= 0 || index >= std::int64_t(kShapeTypes.size()))
        return kShapeTypes[0];
    return kShapeTypes[size_t(index)];
}

const char* shapeTitleKeyForPickerIndex(std::int64_t index) {
    return index >= 0 && index < std::int64_t(kShapeTitleKeys.size()) ? kShapeTitleKeys[size_t(index)] : nullptr;
}

// Swallowing every mouse move keeps the base browser from starting a drag or a rubber band.
void KXShapeImageBroserView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void KXShapeImageBroserView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        event->accept();
        emit dismissed();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        event->accept();
        // Return acts on the cursor cell rather than the selection, since the arrows only move the
        // cursor; with no current cell nothing is picked and the picker stays open.
        if (const QModelIndex current = currentIndex(); current.isValid()) {
            selectItem(current.data(kx::ImageBrowserModel::ItemIndexRole).toInt());
            // Posting with the browser as object reaches the controller's observer, which clears
            // the selection, hides the window and restores the focus.
            kx::NotificationCenter::defaultCenter().post(KXCloseShapeWindow, this);
        }
        return;
    }
    // The arrows only move: a shape goes on the page when Return picks it.
    static const std::array<std::pair<int, CursorAction>, 6> moves{{{Qt::Key_Left, MoveLeft},
                                                                    {Qt::Key_Right, MoveRight},
                                                                    {Qt::Key_Up, MoveUp},
                                                                    {Qt::Key_Down, MoveDown},
                                                                    {Qt::Key_Home, MoveHome},
                                                                    {Qt::Key_End, MoveEnd}}};
    for (const auto& [moveKey, action] : moves)
        if (key == moveKey) {
            event->accept();
            // NoUpdate moves the cursor without selecting, so no shape reaches the delegate until
            // Return.
            if (const QModelIndex next = moveCursor(action, event->modifiers()); next.isValid())
                selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
            return;
        }
    KXImageBrowserView::keyPressEvent(event);
}

void KXShapeImageBroserView::mouseReleaseEvent(QMouseEvent* event) {
    KXImageBrowserView::mouseReleaseEvent(event);
    // Only a release that left something selected closes the picker; a click on empty space keeps
    // it open.
    if (!selectedItems().empty())
        kx::NotificationCenter::defaultCenter().post(KXCloseShapeWindow, this);
}

KXShapeWindowController::KXShapeWindowController(KXShapeWindowControllerDelegate* delegate) : m_delegate(delegate) {}

KXShapeWindowController::~KXShapeWindowController() {
    // The close observer, whose callback uses this controller, is dropped before the window and
    // its browser are deleted.
    m_closeObserver = {};
    delete m_window;
}

QStringList KXShapeWindowController::shapeImagePaths() {
    return imageFilesInDirectory(kx::Bundle::main().resourcePath() + QStringLiteral("/Shape"), true);
}

QWidget* KXShapeWindowController::window() {
    if (m_window)
        return m_window;
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    m_window->setObjectName(QStringLiteral("ShapeWindow"));
    m_window->setWindowTitle(kx::localized("Shape"));
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(4, 4, 4, 4);
    m_ibvShapes = new KXShapeImageBroserView(m_window);
    m_ibvShapes->setObjectName(QStringLiteral("ibvShapes"));
    m_ibvShapes->setTitlesShown(false);
    m_ibvShapes->setZoomValue(0.05);
    m_ibvShapes->setDragEnabled(false);
    // Every shape is in sight at once: there is nothing to scroll to.
    m_ibvShapes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ibvShapes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_ibvShapes);
    kx::controls::nameListsAfterWindow(m_window);
    m_window->installEventFilter(this);
    connect(m_ibvShapes, &kx::ImageBrowserView::selectionDidChange, this, [this] { selectionChanged(); });
    connect(m_ibvShapes, &KXShapeImageBroserView::dismissed, this, [this] { closeAndReturnFocus(); });
    // The picker sits on a white panel whose arrow points up at what opened it.
    m_panelView = new KXShapePanelView;
    installPanelBackground(m_window, m_panelView);
    loadShapeResource();
    fitWindowToShapes();
    // Registered for notifications from this browser only, so posts from another picker's browser
    // do not close this one.
    m_closeObserver = kx::NotificationCenter::defaultCenter().addObserver(
        KXCloseShapeWindow, m_ibvShapes, [this](const kx::Notification&) {
            resetAndCloseShapeWindow();
            closeAndReturnFocus();
        });
    return m_window;
}

void KXShapeWindowController::loadShapeResource() {
    m_shapes.clear();
    std::vector<kx::ImageBrowserItem> cells;
    for (const QString& path : shapeImagePaths()) {
        KXImageBrowserItem item;
        item.setPath(path);
        // Named as the Insert menu names the shape, not by its file.
        if (const char* key = shapeTitleKeyForPickerIndex(std::int64_t(m_shapes.size())))
            item.setTitle(kx::localized(QString::fromLatin1(key)));
        cells.push_back(item.browserItem());
        m_shapes.push_back(std::move(item));
    }
    m_ibvShapes->setItems(std::move(cells));
}

void KXShapeWindowController::fitWindowToShapes() {
    // As near a square as the shapes allow: as many columns as rows, or one more.
    const int count = std::max(1, int(m_shapes.size()));
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    // The list lays its cells out `spacing` apart and from its edges.
    const QSize cell = m_ibvShapes->cellSize();
    const int spacing = m_ibvShapes->spacing();
    const int frame = 2 * m_ibvShapes->frameWidth();
    m_ibvShapes->setFixedSize(spacing + columns * (cell.width() + spacing) + frame + 1,
                              spacing + rows * (cell.height() + spacing) + frame + 1);
    m_window->adjustSize();
}

void KXShapeWindowController::selectionChanged() {
    // Only the first selected index is reported; an empty selection, as after a reset, reports
    // nothing.
    const std::vector<int> selected = m_ibvShapes->selectedItems();
    if (m_delegate && !selected.empty())
        m_delegate->chooseShapeAtIndex(selected.front());
}

void KXShapeWindowController::showShapeWindowWithFrame(const QPoint& point) {
    QWidget* shown = window();
    // The picker's own widgets are not recorded, so reopening while it is open keeps the control
    // that had the focus before.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() != shown)
        m_returnFocus = focus;
    // Screen coordinates grow downwards: the window hangs from the point, as the popovers do, and stays on
    // the screen that holds it, standing above the point where there is no room below.
    const QRect anchor(point, QSize(0, 0));
    const kx::controls::PopoverPlacement placement = kx::controls::placePopover(
        anchor, shown->size(), kx::controls::PopoverEdge::Below, kx::controls::availableAreaForPoint(point));
    m_panelView->setArrowX(placement.arrowX);
    shown->move(placement.origin);
    shown->show();
    shown->raise();
    shown->activateWindow();
    // The keys go to the shapes, starting at the first.
    m_ibvShapes->setFocus(Qt::PopupFocusReason);
    // The cursor starts on the first shape without selecting it, so Return at once picks that
    // shape; an empty folder leaves no cursor.
    if (m_ibvShapes->model()->rowCount() > 0)
        m_ibvShapes->selectionModel()->setCurrentIndex(m_ibvShapes->model()->index(0, 0),
                                                       QItemSelectionModel::NoUpdate);
}

void KXShapeWindowController::closeAndReturnFocus() {
    hideWindow();
    // The member is cleared before the focus moves, so a later close has nothing to restore; a
    // control deleted or hidden meanwhile is skipped.
    QPointer<QWidget> back = m_returnFocus;
    m_returnFocus = nullptr;
    if (back && back->isVisible()) {
        back->window()->activateWindow();
        back->setFocus(Qt::PopupFocusReason);
    }
}

void KXShapeWindowController::hideWindow() {
    if (m_window && m_window->isVisible())
        m_window->hide();
}

void KXShapeWindowController::resetAndCloseShapeWindow() {
    if (m_ibvShapes)
        m_ibvShapes->clearSelection();
    hideWindow();
}

bool KXShapeWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Deactivation only hides the window: the focus stays where activation went, and the event
    // still goes on to the base filter.
    if (watched == m_window && event->type() == QEvent::WindowDeactivate)
        hideWindow();
    return QObject::eventFilter(watched, event);
}
