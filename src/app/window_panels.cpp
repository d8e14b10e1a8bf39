/*
 * Keeps one document window's floating panels (the normal toolbar, the crop panel and the lock
 * panel) placed under the single selected object, and hidden when they do not apply. All three
 * panels are children of the canvas scroll area's viewport. KXWindowPanels filters the window's
 * events. Resizes are debounced by a single-shot timer into will/did live-resize calls, a
 * full-screen change reuses that timer, and moving, deactivation and minimising hide the panels.
 * Hooks the window supplies run on close, minimise and full screen. A file-wide list of document
 * windows, plus the one active last, decides whose panels are current while a popover holds the
 * focus. KXMainWindow builds its KXWindowPanels, wires the toolbar buttons and hooks, and adds
 * View menu items.
 */
#include "app/window_panels.h"

#include "app/app_delegate.h"
#include "app/crop_commands.h"
#include "app/main_window.h"
#include "app/page_commands.h"
#include "app/export_view_controller.h"
#include "controls/popover_list.h"
#include "sharing/share_view_controller.h"
#include "inspectors/setting_view_controller.h"
#include "platform/foundation/bundle.h"
#include "canvas/canvas_view.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/user_defaults.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <utility>

namespace {

// The document windows with floating panels, and the one of them that was active last. The popovers and the
// shape picker are windows of their own that take the focus; they belong to the document window the person
// opened them from, which is the document window active last.
std::vector<const QWidget*>& documentWindows() {
    static std::vector<const QWidget*> windows;
    return windows;
}

// Set on activation, and at construction when the window is already active; cleared when that
// window's panels are destroyed.
const QWidget*& lastActiveDocumentWindow() {
    static const QWidget* window = nullptr;
    return window;
}

}  // namespace

// The window is the QObject parent, so the panels object goes with it. The panels are parented to
// the viewport, so they are positioned in viewport coordinates.
KXWindowPanels::KXWindowPanels(KXPreview* preview, QScrollArea* scrollArea, QWidget* window)
    : QObject(window), m_preview(preview), m_scrollArea(scrollArea), m_window(window) {
    QWidget* viewport = scrollArea->viewport();
    m_normal = new KXFloatingWindowController(viewport);
    m_crop = new KXCropWindowController(viewport);
    m_lock = new KXLockFloatingWindowController(viewport);
    m_cropCommands = new KXCropCommands(this, preview);
    // The timer is restarted by each resize and fires kLiveResizeSettleMs after the last one.
    m_liveResize.setSingleShot(true);
    m_liveResize.setInterval(kLiveResizeSettleMs);
    connect(&m_liveResize, &QTimer::timeout, this, [this] { windowDidSettle(); });
    window->installEventFilter(this);
    documentWindows().push_back(window);
    if (window->isActiveWindow())
        lastActiveDocumentWindow() = window;
    // Scrolling moves the object under the panels.
    for (QScrollBar* bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            // Repositions only while a panel is showing, so a panel hidden by a move stays hidden
            // while scrolling.
            if (m_normal->isVisible() || m_crop->isVisible() || m_lock->isVisible())
                updateFloatingPanel();
        });
}

KXWindowPanels::~KXWindowPanels() {
    m_window->removeEventFilter(this);
    // std::erase removes every entry equal to this window.
    std::erase(documentWindows(), m_window);
    if (lastActiveDocumentWindow() == m_window)
        lastActiveDocumentWindow() = nullptr;
}

bool KXWindowPanels::isCurrentWindow() const {
    // When m_isCurrent is set, its answer replaces the lookup below.
    if (m_isCurrent)
        return m_isCurrent();
    const QWidget* active = QApplication::activeWindow();
    // When a registered document window is active, only that window is current.
    if (active && std::find(documentWindows().begin(), documentWindows().end(), active) != documentWindows().end())
        return active == m_window;
    // A tool window, a dialog or another program has the focus: the document window active last is current.
    const QWidget* last = lastActiveDocumentWindow();
    // For example, while focus is in a popover opened from window A, which was active last, A's
    // panels update and B's do not. When no document window has been recorded, every window counts
    // as current.
    return !last || last == m_window;
}

KXCanvas* KXWindowPanels::page() const {
    // Returns nullptr when there is no preview or no canvas.
    return m_preview ? m_preview->canvas() : nullptr;
}

QRectF KXWindowPanels::viewRectOfGraph(KXGraph* graph) const {
    // Maps two corners of the page rectangle into viewport coordinates. normalized() gives a
    // positive size whichever way the page axes point.
    const kx::Rect g = graph->graphRect();
    const QPointF lowerLeft = m_preview->viewPointForPagePoint(g.origin);
    const QPointF upperRight =
        m_preview->viewPointForPagePoint({g.origin.x + g.size.width, g.origin.y + g.size.height});
    QWidget* viewport = m_scrollArea->viewport();
    return QRectF(m_preview->mapTo(viewport, lowerLeft), m_preview->mapTo(viewport, upperRight)).normalized();
}

QPointF KXWindowPanels::anchorOfGraph(KXGraph* graph, double gap) const {
    const QRectF rect = viewRectOfGraph(graph);
    const double visibleBottom = m_scrollArea->viewport()->height();
    // The anchor is the object's left edge, just below its bottom, with the bottom clamped to the
    // viewport. For example, viewport height 600, object bottom 750 and gap 8 give y = 608.
    return {rect.left(), std::min(visibleBottom, rect.bottom()) + gap};
}

void KXWindowPanels::hideAllFloatingPanel() {
    m_normal->hide();
    m_crop->hide();
    m_lock->hide();
}

void KXWindowPanels::updateFloatingPanel() {
    // A window that is not current leaves its panels as they are; deactivation has already hidden
    // them.
    if (!isCurrentWindow())
        return;
    KXCanvas* canvas = page();
    const KXCanvas::GraphList selected = canvas ? canvas->selectedGraphs() : KXCanvas::GraphList{};
    // All panels are hidden when the setting is off, when there is no canvas, or when zero or
    // several objects are selected.
    if (!kx::UserDefaults::standard().boolValue(KXShowFloatingPanel) || selected.size() != 1) {
        hideAllFloatingPanel();
        return;
    }
    KXGraph* graph = selected.front().get();
    // A locked object gets only the lock panel, whatever its type.
    if (graph->isLocked()) {
        m_normal->hide();
        m_crop->hide();
        showLockFloatingPanel(graph);
        return;
    }
    // Calendar, text and photo objects keep their own type; every other type is treated as a
    // shape.
    switch (graph->graphType()) {
    case KXGraphTypeCalendar:
    case KXGraphTypeText:
    case KXGraphTypePhoto:
        updateSelectFloatingPanel(graph, graph->graphType());
        break;
    default:
        updateSelectFloatingPanel(graph, KXGraphTypeShape);
        break;
    }
}

void KXWindowPanels::showLockFloatingPanel(KXGraph* graph) {
    if (!graph)
        return;
    m_lock->showRelativeToPoint(anchorOfGraph(graph, 0), viewRectOfGraph(graph));
}

void KXWindowPanels::updateSelectFloatingPanel(KXGraph* graph, int type) {
    if (!graph)
        return;
    // A photo is looked up only for photo-type objects.
    KXPhoto* photo = type == KXGraphTypePhoto ? photoOf(graph) : nullptr;
    const QPointF anchor = anchorOfGraph(graph, kToolbarGap);
    // A photo not in normal render mode gets the crop panel: render mode 2 passes 1 to
    // synchronizeCropModeWithType, and any other mode passes 0.
    if (photo && photo->renderMode() != KXPhotoRenderModeNormal) {
        m_crop->synchronizeCropModeWithType(photo->renderMode() == 2 ? 1 : 0);
        m_crop->showRelativeToPoint(anchor, viewRectOfGraph(graph));
        m_normal->hide();
        updateCropValueWithPhoto(*m_crop, photo);
    } else {
        // The third argument is true only for a photo that is not empty.
        m_normal->showRelativeToPoint(anchor, viewRectOfGraph(graph), photo && !photo->isEmpty());
        m_crop->hide();
    }
    m_lock->hide();
    // Forward and backward enablement is refreshed on the normal and crop paths, not on the lock
    // path.
    updateLayoutState();
}

void KXWindowPanels::updateLayoutState() {
    KXCanvas* canvas = page();
    // Without a canvas, both arrange buttons are disabled.
    m_normal->objectForwardSetEnabel(canvas && canvas->selectedGraphsCanGoForward());
    m_normal->objectBackwardSetEnable(canvas && canvas->selectedGraphsCanGoBack());
}

void KXWindowPanels::exitCropAndTextEditMode() {
    if (!isCurrentWindow())
        return;
    m_preview->exitCropAndDrawModes();
    updateFloatingPanel();
}

void KXWindowPanels::showHideFloatingPanel() {
    auto& defaults = kx::UserDefaults::standard();
    // The setting is shared by all windows, but only the current window updates now; the others
    // update on their next activation.
    defaults.setValue(KXShowFloatingPanel, !defaults.boolValue(KXShowFloatingPanel));
    updateFloatingPanel();
}

void KXWindowPanels::windowWillStartLiveResize() {
    // Undone by windowDidEndLiveResize once the timer fires.
    hideAllFloatingPanel();
    m_preview->removeCropLayer();
    m_preview->setGraphsEditing(true);
}

void KXWindowPanels::windowDidEndLiveResize() {
    updateFloatingPanel();
    m_preview->setGraphsEditing(false);
}

void KXWindowPanels::windowWillChangeFullScreen(bool entering) {
    if (entering && m_hooks.willEnterFullScreen)
        m_hooks.willEnterFullScreen();
    // In a window that is not current this returns early, but setGraphsEditing still runs.
    exitCropAndTextEditMode();
    m_preview->setGraphsEditing(true);
}

void KXWindowPanels::windowDidChangeFullScreen(bool entering) {
    if (entering && m_hooks.didEnterFullScreen)
        m_hooks.didEnterFullScreen();
    updateFloatingPanel();
    m_preview->setGraphsEditing(false);
}

void KXWindowPanels::windowDidSettle() {
    // std::exchange reads the pending change and resets it. The settle right after a full-screen
    // change therefore ends that change, and later settles end ordinary resizes.
    const FullScreenChange change = std::exchange(m_fullScreenChange, FullScreenChange::None);
    if (change == FullScreenChange::None)
        windowDidEndLiveResize();
    else
        windowDidChangeFullScreen(change == FullScreenChange::Entering);
}

bool KXWindowPanels::eventFilter(QObject* watched, QEvent* event) {
    // Only this window's events are handled, and none is consumed.
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        // Only a window already on screen is being resized by its user.
        if (m_window->isVisible()) {
            // The first resize of a burst starts the live resize; every resize restarts the timer,
            // so the end runs once, after the last one.
            if (!m_liveResize.isActive())
                windowWillStartLiveResize();
            m_liveResize.start();
        }
        break;
    case QEvent::Move:
        // A move hides the panels without bringing them back; they return on the next update, such
        // as a scroll, an activation or a selection change.
        hideAllFloatingPanel();
        break;
    case QEvent::ActivationChange:
        if (m_window->isActiveWindow()) {
            lastActiveDocumentWindow() = m_window;
            updateFloatingPanel();
        } else {
            hideAllFloatingPanel();
        }
        break;
    case QEvent::WindowStateChange: {
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const Qt::WindowStates now = m_window->windowState();
        const bool wasFull = old.testFlag(Qt::WindowFullScreen);
        const bool isFull = now.testFlag(Qt::WindowFullScreen);
        // A full-screen change records its direction and starts the timer, so the settle runs
        // did-change instead of did-end-live-resize. Resizes during the transition only restart
        // the timer.
        if (wasFull != isFull) {
            // The modes are left now; the panels come back once the window has its new size.
            m_fullScreenChange = isFull ? FullScreenChange::Entering : FullScreenChange::Leaving;
            windowWillChangeFullScreen(isFull);
            m_liveResize.start();
        }
        // Acts only on the change into the minimised state.
        if (now.testFlag(Qt::WindowMinimized) && !old.testFlag(Qt::WindowMinimized)) {
            hideAllFloatingPanel();
            if (m_hooks.willMiniaturize)
                m_hooks.willMiniaturize();
        }
        break;
    }
    case QEvent::Close:
        // Sent before the window closes (a window being destroyed gets none). Should the close be refused,
        // the popovers are gone all the same, as after any click elsewhere.
        if (m_hooks.willClose)
            m_hooks.willClose();
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// The document window's floating panels

void KXMainWindow::buildFloatingPanels() {
    // Must run after m_preview and m_scrollArea exist, since the constructor reads the scroll
    // area's viewport.
    m_windowPanels = new KXWindowPanels(m_preview, m_scrollArea, this);
    KXFloatingWindowController* toolbar = m_windowPanels->normalFloatingPanel();
    // Runs a canvas reordering member and then refreshes the forward and backward buttons; it does
    // nothing without a canvas.
    const auto arrange = [this](void (KXCanvas::*move)()) {
        KXCanvas* page = m_preview->canvas();
        if (!page)
            return;
        (page->*move)();
        m_windowPanels->updateLayoutState();
    };
    connect(toolbar->btMoveObjectForward(), &QPushButton::clicked, this,
            [arrange] { arrange(&KXCanvas::selectedGraphsGoForward); });
    connect(toolbar->btMoveObjectBackward(), &QPushButton::clicked, this,
            [arrange] { arrange(&KXCanvas::selectedGraphsGoBackward); });
    connect(toolbar->btDelete(), &QPushButton::clicked, this, [this] { m_preview->removeSelectedGrpahs(); });

    KXWindowPanels::WindowHooks hooks;
    hooks.willClose = [this] {
        if (m_shapeWC)
            m_shapeWC->hideWindow();
    };
    hooks.willMiniaturize = [this] {
        if (m_shapeWC)
            m_shapeWC->hideWindow();
        if (m_pageCommands) {
            m_pageCommands->backgroundVC()->hideWindow();
            if (KXMultiPageViewController* strip = m_pageCommands->multiPageVC())
                strip->hideWindow();
        }
        if (m_shareCtl)
            m_shareCtl->popover()->hideWindow();
    };
    // Coming back to the window leaves the project preview alone: it was handed to an outside viewer whose
    // state is unknown here, so it is made again only when the person asks (View > Quick Look).
    // A chooser asked for while the window goes into full screen waits for the change to end.
    hooks.willEnterFullScreen = [this] { m_openTemplateAfterfullScreen = true; };
    // Clears the waiting flag that willEnterFullScreen set, then shows the chooser only when
    // m_canOpenProject is set.
    hooks.didEnterFullScreen = [this] {
        m_openTemplateAfterfullScreen = false;
        if (m_canOpenProject)
            showTemplates(true);
    };
    // The hooks are handed over only after every one of them is set.
    m_windowPanels->setWindowHooks(std::move(hooks));
}

void KXMainWindow::addPanelMenuItems(QMenu* view) {
    view->addSeparator();
    // Each key serves both as the localized-string key and as the action's object name.
    const struct {
        const char* key;
        void (KXMainWindow::*toggle)();
    } items[] = {{"ShowHideResourcePanel", &KXMainWindow::showHideResourcePanel},
                 {"ShowHideSettingPanel", &KXMainWindow::showHideSettingPanel}};
    for (const auto& item : items) {
        const QString key = QString::fromUtf8(item.key);
        QAction* action = view->addAction(kx::Bundle::main().localizedString(key));
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, item.toggle);
    }
    QAction* floating = view->addAction(kx::Bundle::main().localizedString(QStringLiteral("ShowHideFloatingPanel")));
    floating->setObjectName(QStringLiteral("ShowHideFloatingPanel"));
    connect(floating, &QAction::triggered, this, [this] { m_windowPanels->showHideFloatingPanel(); });
}

namespace {

// Shows or hides a side panel's column (its tab bar over its container). The window's layout gives the
// room to the canvas scroll area and the bar under it, and takes it back exactly when the panel returns.
// Answers whether the panel is shown now.
bool toggleSidePanel(QWidget* container, QWidget* window) {
    // The column, which is the container's parent, is toggled. Both layouts are activated at once
    // so that sizes read afterwards are current.
    QWidget* column = container->parentWidget();
    const bool show = column->isHidden();
    column->setVisible(show);
    window->layout()->activate();
    if (QWidget* central = column->parentWidget(); central && central->layout())
        central->layout()->activate();
    return show;
}

}  // namespace

void KXMainWindow::showHideResourcePanel() {
    toggleSidePanel(m_resourceView, this);
    // Toggling a side panel changes the viewport, so the floating panel is placed again.
    m_windowPanels->updateFloatingPanel();
}

void KXMainWindow::showHideSettingPanel() {
    if (toggleSidePanel(m_settingView, this)) {
        // Only when the panel is now shown: its view is resized to the container and its settings
        // refreshed.
        m_settingVC->view()->resize(m_settingView->size());
        m_settingVC->updateSettingUI();
    }
    m_windowPanels->updateFloatingPanel();
}
