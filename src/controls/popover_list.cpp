/*
 * Builds the popover lazily: popupView creates the balloon, the table and its model from the rows
 * added so far, and later addRow calls append to that model and resize the table. The window, made
 * on the first popupWindow call, takes the view as its content. The table's pointer notifications
 * move the selection through m_selectedRow. A release or a key both end in choose, which hides the
 * window, clears the selection and then calls the callback.
 */
#include "controls/popover_list.h"

#include "controls/popup_view.h"
#include "controls/popup_window.h"
#include "controls/table_view.h"
#include "controls/window_keys.h"
#include "platform/foundation/bundle.h"

#include <QEvent>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

using kx::controls::KXPopupWindow;

KXPopoverList::KXPopoverList(const QString& name, const QString& tableName, const QString& windowName,
                             std::function<void(int row)> chosen)
    : m_name(name), m_tableName(tableName), m_windowName(windowName), m_chosen(std::move(chosen)) {}

KXPopoverList::~KXPopoverList() {
    m_observers.clear();
    // The view is owned by the popover window once that exists.
    if (!m_popupWindow)
        delete m_popupView;
}

void KXPopoverList::followWindow(QWidget* window) {
    // Only one window is followed at a time; the QPointer is null once that window is deleted, so
    // no filter is removed from a dead object.
    if (m_followed)
        m_followed->removeEventFilter(this);
    m_followed = window;
    if (window)
        window->installEventFilter(this);
}

bool KXPopoverList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_followed && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
        hideWindow();
    // The event is never consumed; hiding the popover is a side effect only.
    return QObject::eventFilter(watched, event);
}

void KXPopoverList::addRow(const QString& title, const QString& imageName, bool enabled) {
    m_rows.push_back({title, imageName, enabled});
    // Before the view exists the row is only stored, and popupView adds all stored rows at once.
    if (m_model) {
        appendToModel(m_rows.back());
        fitTableToRows();
    }
}

void KXPopoverList::fitTableToRows() {
    // At least one row tall, so an empty list still shows. Example: 3 rows of 30 pixels give a
    // 200x94 table.
    const int rows = std::max<int>(1, int(m_rows.size()));
    m_tableView->setFixedSize(200, rows * m_tableView->verticalHeader()->defaultSectionSize() + 4);
    // The view is resized first, then the window around it.
    m_popupView->adjustSize();
    if (m_popupWindow)
        m_popupWindow->adjustSize();
}

void KXPopoverList::appendToModel(const Row& row) {
    auto* item = new QStandardItem(row.title);
    if (!row.imageName.isEmpty()) {
        // The image is looked up as a png in the main bundle; a missing resource leaves the row
        // without an icon.
        const QString icon = kx::Bundle::main().pathForResource(row.imageName, QStringLiteral("png"));
        if (!icon.isEmpty())
            item->setIcon(QIcon(icon));
    }
    item->setEditable(false);
    // A disabled item can be neither selected nor chosen from the keys.
    item->setEnabled(row.enabled);
    m_model->appendRow(item);
}

QWidget* KXPopoverList::popupView() {
    if (m_popupView)
        return m_popupView;
    // The balloon paints the body round the table and the arrow; a window system without a compositor
    // would show the see-through window's bare margins black.
    m_popupView = new kx::controls::KXPopupView;
    m_popupView->setObjectName(m_name);
    auto* layout = new QVBoxLayout(m_popupView);
    layout->setContentsMargins(6, 6, 6, 6);
    m_tableView = new KXTableView(m_popupView);
    m_tableView->setObjectName(m_tableName);
    // The model is a child of the table and is deleted with it.
    m_model = new QStandardItemModel(m_tableView);
    for (const Row& row : m_rows)
        appendToModel(row);
    m_tableView->setModel(m_model);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->setShowGrid(false);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_tableView);
    fitTableToRows();
    auto& centre = kx::NotificationCenter::defaultCenter();
    m_observers.push_back(centre.addObserver(KXTableViewMouseMove, m_tableView, [this](const kx::Notification& n) {
        tableMouseMove(int(n.userInfo.at(QStringLiteral("pointX")).toInteger()),
                       int(n.userInfo.at(QStringLiteral("pointY")).toInteger()));
    }));
    m_observers.push_back(centre.addObserver(KXTableViewMouseExit, m_tableView, [this](const kx::Notification&) { tableMouseExit(); }));
    m_observers.push_back(centre.addObserver(KXTableViewMouseUp, m_tableView, [this](const kx::Notification&) { tableMouseUp(); }));
    // The keys report the current item's row.
    kx::controls::chooseOnKeys(m_tableView, [this](const QModelIndex& item) { choose(item.row()); });
    return m_popupView;
}

KXTableView* KXPopoverList::tableView() {
    // Forces the view into being, so the table and model returned are never null.
    popupView();
    return m_tableView;
}

QStandardItemModel* KXPopoverList::model() {
    popupView();
    return m_model;
}

void KXPopoverList::setTitle(const QString& title) {
    m_title = title;
    if (m_popupWindow)
        m_popupWindow->setWindowTitle(title);
}

KXPopupWindow* KXPopoverList::popupWindow() {
    if (!m_popupWindow) {
        m_popupWindow = std::make_unique<KXPopupWindow>();
        m_popupWindow->setObjectName(m_windowName);
        m_popupWindow->setWindowTitle(m_title);
        // From here on the window holds the view, and the destructor no longer deletes it.
        m_popupWindow->setContentView(popupView());
    }
    return m_popupWindow.get();
}

void KXPopoverList::popupAtPosition(const QPoint& screenPoint) {
    // A zero-size anchor at the point. False means this call hid the popover, or a press had
    // already hidden it, so there is nothing to set up.
    if (!popupWindow()->toggleAt(QRect(screenPoint, QSize(0, 0))))
        return;
    // The keys start on the first row that can be chosen, whatever the last opening left.
    m_tableView->clearSelection();
    // When no row is enabled, nothing is made current.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row)->isEnabled()) {
            m_tableView->setCurrentIndex(m_model->index(row, 0));
            break;
        }
    }
    m_tableView->setFocus(Qt::PopupFocusReason);
}

void KXPopoverList::hideWindow() {
    if (m_popupWindow && m_popupWindow->isVisible())
        m_popupWindow->hide();
}

void KXPopoverList::tableMouseMove(int x, int y) {
    // A point outside every row gives -1; the comparison skips reselecting the same row on every
    // move.
    const int row = tableView()->indexAt(QPoint(x, y)).row();
    if (row == m_selectedRow)
        return;
    m_selectedRow = row;
    m_tableView->clearSelection();
    if (row >= 0)
        m_tableView->selectRow(row);
}

void KXPopoverList::tableMouseExit() {
    m_selectedRow = -1;
    tableView()->clearSelection();
}

void KXPopoverList::tableMouseUp() {
    // Reports the row last hovered, -1 when the pointer left the list or never touched a row.
    choose(m_selectedRow);
}

void KXPopoverList::choose(int row) {
    // Hiding and clearing happen before the callback, so it runs with the popover closed and
    // m_selectedRow already -1; the row is passed by value.
    hideWindow();
    tableMouseExit();
    if (m_chosen)
        m_chosen(row);
}
