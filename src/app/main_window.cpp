#include "app/main_window.h"

#include "app/save_alerts.h"

#include "app/app_delegate.h"
#include "app/crop_commands.h"
#include "app/first_window.h"
#include "app/menu_mnemonics.h"
#include "app/page_commands.h"
#include "app/welcome_window.h"
#include "app/window_panels.h"
#include "app/window_regions.h"
#include "net/ga_object.h"
#include "canvas/canvas_drop.h"
#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "controls/control_geometry.h"
#include "controls/focus_ring.h"
#include "controls/keys_home.h"
#include "controls/tab_bar.h"
#include "app/project_tracking.h"
#include "images/failure_alert.h"
#include "images/file_utilities.h"
#include "inspectors/inspector_support.h"
#include "inspectors/photo_view_controller.h"
#include "inspectors/setting_view_controller.h"
#include "library/resource_view_controller.h"
#include "library/save_template.h"
#include "model/canvas.h"
#include "app/export_view_controller.h"
#include "sharing/share_view_controller.h"
#include "export/print_controller.h"
#include "controls/progress_sheet.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/undo_manager.h"
#include "platform/layers/layer_transaction.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <utility>

using kx::localized;

namespace {

// How long an untitled document's window waits for its chooser's first picture before it is built anyway.
constexpr int kChooserFirstBuildLimitMs = 1000;

// Width of each side-panel container.
constexpr int kSidePanelWidth = 220;

// A side panel's tab bar with one button per title key, in tag order; the bar selects its first button.
KXTabbar* makeTabbar(const char* name, std::initializer_list<const char*> titleKeys, QWidget* parent) {
    auto* bar = new KXTabbar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setFixedWidth(kSidePanelWidth);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    for (const char* key : titleKeys) {
        auto* button = new KXTabButton(localized(key), QIcon(), bar);
        button->setObjectName(QString::fromLatin1(key));
        button->setToolTip(localized(key));
        // One point smaller than the window's text, so that four titles fit the panel's width.
        QFont small = button->font();
        small.setPointSizeF(small.pointSizeF() - 1);
        button->setFont(small);
        row->addWidget(button, 1);
    }
    bar->awakeFromNib();
    return bar;
}

// A side panel: its tab bar over its container.
QWidget* sidePanelColumn(KXTabbar* bar, QWidget* container, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    bar->setParent(column);
    container->setParent(column);
    stack->addWidget(bar);
    stack->addWidget(container, 1);
    return column;
}

}  // namespace

KXMainWindow::KXMainWindow(AppDelegate* delegate, QWidget* parent)
    : QMainWindow(parent), m_pbCtl(std::make_unique<KXProgressBarController>()) {
    setObjectName(QStringLiteral("MainWindow"));
    buildLayout();
    buildMenus(delegate);
    buildToolbar();
    buildInsertCommands();
    buildFormatMenu();
    m_pageCommands = std::make_unique<KXPageCommands>(*this);
    // The page menu's Set as Background acts on one photo holding a picture.
    if (auto* pageMenu = menuBar()->findChild<QMenu*>(QStringLiteral("PageMenu"))) {
        if (QAction* background = pageMenu->findChild<QAction*>(QStringLiteral("SetAsBackground")))
            background->setProperty(kMenuTagProperty, KXMenuTagPhoto);
    }
    buildEditCommands();
    installMenuKeyboardAccess(*this);
    m_windowRegions = new KXWindowRegions(
        this, {m_toolbar, m_tbResource, m_resourceView, m_scrollArea, m_bottomMidView, m_tbSetting, m_settingView});
    // The keyboard starts on the page, and comes back to it when a panel hides the control that has it.
    m_preview->setFocus(Qt::OtherFocusReason);
    kx::controls::setKeysHome(this, m_preview);
    updateWindowTitle();
    validateMenuItems();
}

KXMainWindow::~KXMainWindow() {
    // The runs on worker threads stop first: a print view being built waits on this window's progress sheet
    // and reads its flags, and the sheet goes before the controllers would.
    m_printCtl.reset();
    m_shareCtl.reset();
    m_exportCtl.reset();
    m_observers.clear();
    m_pageCommands.reset();
    // The settings panel lets go of the page before the project goes.
    m_settingVC.reset();
    m_progressCancelObserver.reset();
    if (m_templateWC)
        m_templateWC->setDelegate(nullptr);
    m_templateWC.reset();
    // The document no longer follows a page of this window's project.
    if (m_document && m_project && m_project->currentCanvas() &&
        m_document->undoManager() == &m_project->currentCanvas()->undoManager())
        m_document->setUndoManager(nullptr);
    if (m_sheetReady)
        m_pbCtl->window()->hide();
    // The view lets go of the shown page before the project and its pages go.
    if (m_preview)
        m_preview->switchToCanvasLayer(nullptr);
}

void KXMainWindow::buildLayout() {
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left: the resource panel's container under its tab bar.
    m_resourceView = new QFrame(central);
    m_resourceView->setObjectName(QStringLiteral("resourceView"));
    m_resourceView->setFixedWidth(kSidePanelWidth);
    m_tbResource = makeTabbar("tbResource", {"TabPhotos", "TabClipart", "TabFrames", "TabMasks"}, central);
    row->addWidget(sidePanelColumn(m_tbResource, m_resourceView, central));

    // Middle: the canvas over the bar with the page buttons and the zoom control.
    auto* middle = new QWidget(central);
    auto* column = new QVBoxLayout(middle);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scrollArea = new QScrollArea(middle);
    m_scrollArea->setObjectName(QStringLiteral("canvasScrollView"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_preview = new KXPreview;
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setScrollArea(m_scrollArea);
    // The page view takes the keys (and Tab steps through its objects); the scroll area around it is no
    // stop of its own. The ring round the part of the page on screen shows that the page has the focus.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    kx::controls::addFocusRing(m_preview, m_scrollArea->viewport(), 0);
    column->addWidget(m_scrollArea, 1);

    m_bottomMidView = new QWidget(middle);
    m_bottomMidView->setObjectName(QStringLiteral("bottomMidView"));
    auto* bar = new QHBoxLayout(m_bottomMidView);
    bar->setContentsMargins(8, 4, 8, 4);
    m_btPreviousPage = new QPushButton(QStringLiteral("\u25C0"), m_bottomMidView);
    m_btPreviousPage->setObjectName(QStringLiteral("btPreviousPage"));
    m_btPreviousPage->setToolTip(localized("PreviousPage"));
    m_btPreviousPage->setAccessibleName(m_btPreviousPage->toolTip());
    m_tfPageTip = new QLabel(m_bottomMidView);
    m_tfPageTip->setObjectName(QStringLiteral("tfPageTip"));
    m_tfPageTip->setAlignment(Qt::AlignCenter);
    m_tfPageTip->setMinimumWidth(60);
    m_btNextPage = new QPushButton(QStringLiteral("\u25B6"), m_bottomMidView);
    m_btNextPage->setObjectName(QStringLiteral("btNextPage"));
    m_btNextPage->setToolTip(localized("NextPage"));
    m_btNextPage->setAccessibleName(m_btNextPage->toolTip());
    m_zoom = new KXZoomPopUp(m_bottomMidView);
    m_zoom->setObjectName(QStringLiteral("pubZoom"));
    // A pop-up reads as what it chooses, not as the choice it shows.
    m_zoom->setAccessibleName(localized(QStringLiteral("ZoomPopUpName")));
    bar->addStretch(1);
    bar->addWidget(m_btPreviousPage);
    bar->addWidget(m_tfPageTip);
    bar->addWidget(m_btNextPage);
    bar->addStretch(1);
    bar->addWidget(m_zoom);
    column->addWidget(m_bottomMidView);
    row->addWidget(middle, 1);

    // Right: the settings hub's container under its tab bar.
    m_settingView = new QFrame(central);
    m_settingView->setObjectName(QStringLiteral("settingView"));
    m_settingView->setFixedWidth(kSidePanelWidth);
    m_tbSetting = makeTabbar("tbSetting", {"TabProperty", "TabPage"}, central);
    row->addWidget(sidePanelColumn(m_tbSetting, m_settingView, central));

    setCentralWidget(central);
    connect(m_btPreviousPage, &QPushButton::clicked, this, [this] { previousPageAction(); });
    connect(m_btNextPage, &QPushButton::clicked, this, [this] { nextPageAction(); });

    m_preview->setPubZoom(m_zoom);
    m_preview->awakeFromNib();
    buildSidePanels();
    buildFloatingPanels();
    // Until the window manager has framed the window, its title bar is reckoned at the style's height.
    fitIntoScreen(QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 0, 0));
}

void KXMainWindow::fitIntoScreen(const QMargins& decoration) {
    // 1280 x 860 where the screen has room; on a smaller or scaled screen as much as fits, so that the
    // inspector, the page buttons and the zoom are on the screen from the start.
    m_fittedGeometry = kx::controls::windowRectInArea(QSize(1280, 860), minimumSizeHint(),
                                                      screen()->availableGeometry(), decoration);
    setGeometry(m_fittedGeometry);
}

void KXMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_fittedToFrame || event->spontaneous() || geometry() != m_fittedGeometry)
        return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins decoration(client.left() - frame.left(), client.top() - frame.top(),
                              frame.right() - client.right(), frame.bottom() - client.bottom());
    // No frame yet: the window manager frames it later, and the first estimate stands.
    if (decoration.isNull())
        return;
    m_fittedToFrame = true;
    if (!screen()->availableGeometry().contains(frame))
        fitIntoScreen(decoration);
}

bool KXMainWindow::focusNextPrevChild(bool next) {
    if (m_windowRegions && m_windowRegions->focusNextPrev(next))
        return true;
    return QMainWindow::focusNextPrevChild(next);
}

void KXMainWindow::buildSidePanels() {
    // A click on the selected tab shows its view again (which the panel ignores) rather than leaving no
    // tab selected.
    m_tbResource->setSelectType(0);
    m_tbResource->setDelegate(this);
    m_resourceVC = new KXResourceViewController(this, m_resourceView);
    auto* resources = new QVBoxLayout(m_resourceView);
    resources->setContentsMargins(0, 0, 0, 0);
    resources->addWidget(m_resourceVC);

    // The settings panel has no page until the first page switch binds one.
    m_settingVC = std::make_unique<KXSettingViewController>(nullptr);
    auto* fill = new QVBoxLayout(m_settingView);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_settingVC->view());
    m_tbSetting->setSelectType(0);
    m_tbSetting->setDelegate(this);
    // A new window opens on the page tab.
    m_tbSetting->selectTabButtonAtIndex(KXSettingTagPage);
    m_settingVC->showViewWithTag(KXSettingTagPage);
}

void KXMainWindow::tabbarSelectionChanged(KXTabbar* tabbar) {
    if (tabbar == m_tbResource) {
        m_resourceTabIndex = tabbar->indexOfSelectedTabButton();
        m_resourceVC->showViewWithTag(m_resourceTabIndex);
    }
    else if (tabbar == m_tbSetting && m_settingVC)
        m_settingVC->showViewWithTag(tabbar->indexOfSelectedTabButton());
}

int KXMainWindow::settingTabIndex() const {
    return int(m_tbSetting->indexOfSelectedTabButton());
}

void KXMainWindow::saveAsTemplateAction() {
    // The sheet names the template (asking before it replaces one); a template that cannot be written
    // leaves the own-templates folder as it was, and the alert says why. A cancelled sheet says nothing.
    if (!m_project)
        return;
    QString error;
    const QString name = m_document ? m_document->displayName() : localized("Untitled");
    if (saveProjectAsTemplate(this, *m_project, name, &error))
        showPhotosNotStoredAlert(this, m_project->photosNotStored(), KXSavedAs::Template);
    else if (!error.isEmpty())
        showAlert(localized("SaveTemplateFailed"), error);
}

void KXMainWindow::buildMenus(AppDelegate* delegate) {
    QMenu* appMenu = menuBar()->addMenu(bundleNameForMenu());
    if (delegate) {
        delegate->addApplicationActions(appMenu);
        appMenu->addSeparator();
    }
    QAction* quit = appMenu->addAction(localized("Quit"));
    quit->setObjectName(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    QMenu* file = menuBar()->addMenu(localized("File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    QAction* save = file->addAction(localized("Save"));
    save->setObjectName(QStringLiteral("Save"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &KXMainWindow::saveAction);
    QAction* saveAs = file->addAction(localized("SaveAs"));
    saveAs->setObjectName(QStringLiteral("SaveAs"));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveAs, &QAction::triggered, this, &KXMainWindow::saveAsAction);
    QAction* saveAsTemplate = file->addAction(localized("SaveAsTemplate"));
    saveAsTemplate->setObjectName(QStringLiteral("SaveAsTemplate"));
    connect(saveAsTemplate, &QAction::triggered, this, &KXMainWindow::saveAsTemplateAction);
    file->addSeparator();
    QAction* print = file->addAction(localized("Print"));
    print->setObjectName(QStringLiteral("Print"));
    print->setShortcut(QKeySequence::Print);
    connect(print, &QAction::triggered, this, &KXMainWindow::printAction);

    QMenu* edit = menuBar()->addMenu(localized("Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    m_undoItem = edit->addAction(localized("Undo"));
    m_undoItem->setObjectName(QStringLiteral("Undo"));
    m_undoItem->setShortcut(QKeySequence::Undo);
    connect(m_undoItem, &QAction::triggered, this, &KXMainWindow::undoAction);
    m_redoItem = edit->addAction(localized("Redo"));
    m_redoItem->setObjectName(QStringLiteral("Redo"));
    m_redoItem->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(m_redoItem, &QAction::triggered, this, &KXMainWindow::redoAction);
    connect(edit, &QMenu::aboutToShow, this, &KXMainWindow::validateUndoItems);
    validateUndoItems();
    // The pen tool: the next click on the page starts a free outline.
    QAction* penTool = edit->addAction(localized("Pen Tool"));
    penTool->setObjectName(QStringLiteral("PenTool"));
    penTool->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    connect(penTool, &QAction::triggered, m_preview, &KXPreview::enterDrawMode);
    QAction* crop = m_windowPanels->cropCommands()->cropAction();
    crop->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    edit->addAction(crop);

    QMenu* view = menuBar()->addMenu(localized("View"));
    QAction* zoomIn = view->addAction(localized("ZoomIn"));
    zoomIn->setObjectName(QStringLiteral("ZoomIn"));
    zoomIn->setData(KXMenuTagZoomIn);
    zoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(zoomIn, &QAction::triggered, m_preview, &KXPreview::zoomInAction);
    QAction* zoomOut = view->addAction(localized("ZoomOut"));
    zoomOut->setObjectName(QStringLiteral("ZoomOut"));
    zoomOut->setData(KXMenuTagZoomOut);
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    connect(zoomOut, &QAction::triggered, m_preview, &KXPreview::zoomOutAction);
    QAction* actual = view->addAction(localized("ActualSize"));
    actual->setObjectName(QStringLiteral("ActualSize"));
    actual->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(actual, &QAction::triggered, m_preview, &KXPreview::actualSizeAction);
    QAction* fit = view->addAction(localized("FitPage"));
    fit->setObjectName(QStringLiteral("FitPageAction"));
    connect(fit, &QAction::triggered, m_preview, &KXPreview::fitPageSizeAction);
    view->addSeparator();
    QAction* quickLook = view->addAction(localized("QuickLook"));
    quickLook->setObjectName(QStringLiteral("QuickLookAction"));
    connect(quickLook, &QAction::triggered, this, &KXMainWindow::quickLookAction);
    addPanelMenuItems(view);
    view->addSeparator();
    QAction* previous = view->addAction(localized("PreviousPage"));
    previous->setObjectName(QStringLiteral("PreviousPageAction"));
    previous->setShortcut(QKeySequence(Qt::Key_PageUp));
    connect(previous, &QAction::triggered, this, &KXMainWindow::previousPageAction);
    QAction* next = view->addAction(localized("NextPage"));
    next->setObjectName(QStringLiteral("NextPageAction"));
    next->setShortcut(QKeySequence(Qt::Key_PageDown));
    connect(next, &QAction::triggered, this, &KXMainWindow::nextPageAction);
}

void KXMainWindow::buildToolbar() {
    m_toolbar = addToolBar(QStringLiteral("toolbar"));
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The commands behind the shape and background items come with the shape picker and the background
    // editor; until then those items are shown disabled.
    // Each item's tip says what it does, so that a listener hears more than its name twice.
    const auto item = [this](const char* key, const char* tip, const char* name) {
        QAction* action = m_toolbar->addAction(localized(key));
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(localized(tip));
        action->setEnabled(false);
        return action;
    };
    m_tbiShape = item("Shape", "ShapeItemTip", "tbiShape");
    m_tbiBackground = item("Background", "BackgroundItemTip", "tbiBackground");
    m_toolbar->addSeparator();
    m_tbiShare = item("Share", "ShareItemTip", "tbiShare");
    m_tbiExport = item("Export", "ExportItemTip", "tbiExport");
    m_tbiExport->setEnabled(true);
    connect(m_tbiExport, &QAction::triggered, this, &KXMainWindow::exportAction);
    m_tbiShare->setEnabled(true);
    connect(m_tbiShare, &QAction::triggered, this, &KXMainWindow::shareAction);
    // The toolbar's buttons act on the page: a click leaves the focus (and its frame) where it was. Only
    // Tab and F6 bring the keyboard to them.
    for (QAction* action : m_toolbar->actions())
        if (QWidget* button = m_toolbar->widgetForAction(action); button && !action->isSeparator())
            button->setFocusPolicy(Qt::TabFocus);
}

KXShareViewController* KXMainWindow::shareViewController() {
    if (!m_shareCtl) {
        // The share road reaches the project as the export road does.
        m_shareCtl = std::make_unique<KXShareViewController>(exportViewController()->exportProject());
        m_shareCtl->setMainWindow(this);
    }
    return m_shareCtl.get();
}

void KXMainWindow::shareAction() {
    QWidget* button = m_toolbar->widgetForAction(m_tbiShare);
    const QPoint below = button ? button->mapToGlobal(QPoint(button->width() / 2, button->height()))
                                : mapToGlobal(QPoint(width() / 2, 0));
    shareViewController()->popover()->popupAtPosition(below);
}

KXExportViewController* KXMainWindow::exportViewController() {
    if (!m_exportCtl) {
        KXExportProject project;
        project.pageCount = [this] { return m_project ? int(m_project->canvasCount()) : 0; };
        project.outputCopyOfPage = [this](int index) -> std::shared_ptr<KXCanvas> {
            KXCanvas* page = m_project ? m_project->canvasAtIndex(index) : nullptr;
            return page ? page->outputCopy() : nullptr;
        };
        project.projectPath = [this] { return m_project ? m_project->path() : QString(); };
        project.recordExport = [this](const QString& action, const QString& label) {
            if (GAObject* analytics = GAObject::defaultObject()) {
                analytics->clearEvent();
                analytics->trackEventType(QStringLiteral("Export"), action, label, 1);
                // The project's description follows the export's own event, and posting sends them together.
                if (m_project)
                    trackProject(*m_project, *analytics);
                else
                    analytics->postEvent();
            }
        };
        project.currentPageIndex = [this] { return m_project ? int(m_project->currentIndex()) : 0; };
        project.recordShare = [this](const QString& action) {
            if (GAObject* analytics = GAObject::defaultObject()) {
                analytics->clearEvent();
                analytics->trackEventType(QStringLiteral("Share"), action, QString(), 1);
                if (m_project)
                    trackProject(*m_project, *analytics);
                else
                    analytics->postEvent();
            }
        };
        m_exportCtl = std::make_unique<KXExportViewController>(std::move(project));
        m_exportCtl->setMainWindow(this);
        // Without a usable data folder there is no place for previews, and none is made.
        m_exportCtl->setPreviewFolder(AppDelegate::quickPreviewFolder());
    }
    return m_exportCtl.get();
}

QPoint KXMainWindow::popoverAnchorOfItem(QAction* item) const {
    QWidget* button = m_toolbar->widgetForAction(item);
    return button ? button->mapToGlobal(QPoint(button->width() / 2, button->height()))
                  : mapToGlobal(QPoint(width() / 2, 0));
}

void KXMainWindow::exportAction() {
    exportViewController()->popupAtPosition(popoverAnchorOfItem(m_tbiExport));
}

void KXMainWindow::quickLookAction() {
    QString name = m_document ? m_document->displayName() : QString();
    if (name.isEmpty())
        name = localized("Untitled");
    exportViewController()->quickLookWithName(name, m_previewChanged);
    // The controller remembers a preview that did not finish, so the flag only says what changed since.
    m_previewChanged = false;
}

QString KXMainWindow::bundleNameForMenu() {
    const QString name = kx::Bundle::main().infoValue(QStringLiteral("CFBundleName")).toString();
    return name.isEmpty() ? QStringLiteral("Kollage") : name;
}

void KXMainWindow::initWindowWidthDocument(KXDocument* document, const std::function<void()>& block) {
    m_document = document;
    bool opened = false;
    if (m_document && !m_document->projPath().isEmpty())
        opened = openProjectWithPath(m_document->projPath());
    else if (m_document && !m_document->templatePath().isEmpty())
        opened = openTemplateWithPath(m_document->templatePath(), m_document->pageIndex());
    // The window always holds a project: one that could not be opened leaves an empty one, in an untitled
    // document, so that saving never puts the empty project in place of the file that failed to open.
    if (!opened) {
        if (m_document && !m_document->projPath().isEmpty()) {
            m_document->setProjPath(QString());
            m_document->setFileURL(QString());
        }
        initEmptyProject();
    }
    if (KXCanvas* page = m_project->currentCanvas()) {
        page->undoManager().removeAllActions();
        if (m_document)
            m_document->setUndoManager(&page->undoManager());
    }
    validateUndoItems();
    updateWindowTitle();
    registerObservers();
    if (block)
        block();
}

void KXMainWindow::registerObservers() {
    m_observers.clear();
    auto& center = kx::NotificationCenter::defaultCenter();
    const auto add = [&](const QString& name, const void* sender, kx::NotificationCallback callback) {
        m_observers.push_back(center.addObserver(name, sender, std::move(callback)));
    };
    add(kx::UndoManagerDidUndoChangeNotification, nullptr, [this](const kx::Notification& n) { undoManagerDidChange(n); });
    add(kx::UndoManagerDidRedoChangeNotification, nullptr, [this](const kx::Notification& n) { undoManagerDidChange(n); });
    add(KXGraphSelectionChange, nullptr, [this](const kx::Notification& n) {
        if (n.sender == static_cast<const void*>(m_preview))
            graphSelectionChange();
    });
    add(KXFloatingNeedUpdate, nullptr, [this](const kx::Notification&) { m_windowPanels->updateFloatingPanel(); });
    add(KXHideAllFloatingPanel, nullptr, [this](const kx::Notification& n) {
        // Only this window's canvas hides this window's panels.
        if (n.sender == static_cast<const void*>(m_preview))
            m_windowPanels->hideAllFloatingPanel();
    });
    if (m_document)
        add(KXDocumentChanged, static_cast<const void*>(m_document), [this](const kx::Notification&) { documentChanged(); });
    add(KXRemoveEmptyPhoto, nullptr, [this](const kx::Notification& n) { removeEmptyPhoto(n); });
    // A mask or frame dropped on this window's canvas made empty photo frames.
    add(KXNewEmptyPhoto, static_cast<const void*>(m_preview), [this](const kx::Notification&) { updateCanFillRandomly(); });
    add(KXExitObjectMode, nullptr, [this](const kx::Notification&) { exitCropAndTextEditMode(); });
    // The photo inspector of this window gave a photo a frame or a mask: the resource panel shows that list.
    add(KXSelectFrameResources, static_cast<const void*>(static_cast<QWidget*>(this)),
        [this](const kx::Notification&) { showResourceTab(KXResourceTagFrame); });
    add(KXSelectMaskResources, static_cast<const void*>(static_cast<QWidget*>(this)),
        [this](const kx::Notification&) { showResourceTab(KXResourceTagMask); });
    // Undo and Redo follow every step recorded, undone or redone on the page shown here.
    for (const QString& name : {kx::UndoManagerDidCloseUndoGroupNotification, kx::UndoManagerDidOpenUndoGroupNotification,
                                kx::UndoManagerCheckpointNotification}) {
        add(name, nullptr, [this](const kx::Notification& n) {
            if (n.sender && n.sender == static_cast<const void*>(currentUndoManager()))
                validateMenuItems();
        });
    }
}

kx::UndoManager* KXMainWindow::currentUndoManager() const {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    return page ? &page->undoManager() : nullptr;
}

namespace {

// "Undo" or "Undo <step>" (the same for Redo), from the localised texts.
QString undoItemTitle(const char* plainKey, const char* namedKey, const QString& stepName) {
    return stepName.isEmpty() ? localized(plainKey) : localized(namedKey).arg(stepName);
}

}  // namespace

void KXMainWindow::validateUndoItems() {
    if (!m_undoItem)
        return;
    kx::UndoManager* undo = currentUndoManager();
    // A drag on the canvas keeps its undo group open until the mouse is released: no undo in between.
    const bool idle = undo && !undo->isUndoing() && !undo->isRedoing() && !m_preview->isEditing() &&
                      undo->groupingLevel() <= 1;
    m_undoItem->setEnabled(idle && undo->canUndo());
    m_redoItem->setEnabled(idle && undo->canRedo());
    m_undoItem->setText(undoItemTitle("Undo", "UndoActionName", idle ? undo->undoActionName() : QString()));
    m_redoItem->setText(undoItemTitle("Redo", "RedoActionName", idle ? undo->redoActionName() : QString()));
}

void KXMainWindow::runUndoStep(QAction* item, void (kx::UndoManager::*step)()) {
    // The items' state may lag behind the model by one event: it is checked again first.
    validateUndoItems();
    if (!item->isEnabled())
        return;
    (currentUndoManager()->*step)();
    validateUndoItems();
}

void KXMainWindow::undoAction() {
    runUndoStep(m_undoItem, &kx::UndoManager::undo);
}

void KXMainWindow::redoAction() {
    runUndoStep(m_redoItem, &kx::UndoManager::redo);
}

void KXMainWindow::undoManagerDidChange(const kx::Notification& notification) {
    // Only an undo or redo on the page shown here concerns this window.
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    if (!page || notification.sender != static_cast<const void*>(&page->undoManager()))
        return;
    updateCanFillRandomly();
    // An undone or redone lock, move or removal leaves the floating panels over the wrong object otherwise.
    if (m_windowPanels)
        m_windowPanels->updateFloatingPanel();
    validateMenuItems();
}

void KXMainWindow::graphSelectionChange() {
    m_windowPanels->updateFloatingPanel();
    validateMenuItems();
    // The settings panel follows the selection: the object tab for a selection, the page tab without one.
    if (!m_settingView->isHidden()) {
        KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
        const bool selection = page && !page->selectedGraphs().empty();
        m_tbSetting->selectTabButtonAtIndex(selection ? KXSettingTagProperty : KXSettingTagPage);
    }
}

void KXMainWindow::exitCropAndTextEditMode() {
    if (m_windowPanels)
        m_windowPanels->exitCropAndTextEditMode();
}

void KXMainWindow::documentChanged() {
    // The page strip's thumbnail of the current page is refreshed here, unless a page command has just
    // rebuilt the strip itself.
    if (m_pageCommands)
        m_pageCommands->documentChanged(m_lockChangeCount);
    m_lockChangeCount = false;
    m_previewChanged = true;
    validateMenuItems();
}

void KXMainWindow::removeEmptyPhoto(const kx::Notification& notification) {
    // Posted before the empty frame leaves its page: that frame is still counted.
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    const auto layer = m_project ? m_project->currentCanvasLayer() : nullptr;
    if (!page || notification.sender != static_cast<const void*>(layer.get()))
        return;
    setCanFillRandomly(page->emptyPhotos().size() > 1);
}

void KXMainWindow::updateCanFillRandomly() {
    KXCanvas* page = m_project ? m_project->currentCanvas() : nullptr;
    setCanFillRandomly(page && !page->emptyPhotos().empty());
}

void KXMainWindow::setCanFillRandomly(bool can) {
    m_canFillRandomly = can;
    if (m_resourceVC)
        m_resourceVC->setCanFillRandomly(can);
}

void KXMainWindow::showAlert(const QString& message, const QString& informative) {
    showFailureAlert(this, {message, QString(), informative});
}

// ---- KXDocumentWindowController ----

KXDocumentWindowController::KXDocumentWindowController(AppDelegate* delegate) : m_delegate(delegate) {}

KXDocumentWindowController::~KXDocumentWindowController() {
    if (m_chooserShownFirst)
        m_chooserShownFirst->setDelegate(nullptr);
}

void KXDocumentWindowController::initWindowWidthDocument(KXDocument* document, std::function<void()> block) {
    const bool untitled = document && document->projPath().isEmpty() && document->templatePath().isEmpty();
    std::unique_ptr<KXTemplateChooser> chooser = untitled && !m_window ? KXTemplateChooser::templateWC() : nullptr;
    if (!chooser) {
        m_window = std::make_unique<KXMainWindow>(m_delegate);
        m_window->initWindowWidthDocument(document, block);
        return;
    }
    // The chooser is all the person sees of a new document: it goes on the screen before the window it
    // belongs to is built, and the window follows right after the chooser's first picture.
    m_pendingDocument = document;
    m_pendingBlock = std::move(block);
    m_chooserShownFirst = std::move(chooser);
    m_chooserShownFirst->setDelegate(this);
    m_chooserShownFirst->setCanOpenProject(true);
    m_chooserShownBeforeWindow = true;
    m_chooserShownFirst->showWindow();
    if (m_delegate)
        m_delegate->documentWindowDidShow();
    // A chooser answered as it came up has had the window built already.
    if (m_window)
        return;
    m_waiting = std::make_shared<int>(0);
    const std::weak_ptr<int> waiting = m_waiting;
    const auto build = [this, waiting] {
        if (!waiting.expired())
            buildWindow();
    };
    callWhenFirstWindowShown(*qApp, build, KXWelcomeController::isWelcomeWindow);
    // Where no window is ever exposed (no screen to show it on), the window is built all the same.
    QTimer::singleShot(kChooserFirstBuildLimitMs, qApp, build);
}

void KXDocumentWindowController::buildWindow() {
    if (m_window)
        return;
    m_waiting.reset();
    m_window = std::make_unique<KXMainWindow>(m_delegate);
    if (m_chooserShownFirst) {
        m_chooserShownFirst->setDelegate(nullptr);
        m_window->adoptTemplateChooser(std::move(m_chooserShownFirst));
    }
    m_window->initWindowWidthDocument(std::exchange(m_pendingDocument, nullptr), std::exchange(m_pendingBlock, {}));
}

void KXDocumentWindowController::templateWindowControllerOpenPorject(KXTemplateChooser* chooser, const QString& path) {
    buildWindow();
    m_window->templateWindowControllerOpenPorject(chooser, path);
}

void KXDocumentWindowController::templateWindowControllerOpenTemplate(KXTemplateChooser* chooser,
                                                                      const QString& folder, std::int64_t pageIndex) {
    buildWindow();
    m_window->templateWindowControllerOpenTemplate(chooser, folder, pageIndex);
}

void KXDocumentWindowController::templateWindowControllerDidCancel(KXTemplateChooser* chooser) {
    buildWindow();
    m_window->templateWindowControllerDidCancel(chooser);
}

bool KXDocumentWindowController::saveProjectToPath(const QString& path, KXSaveOperation operation, QString* error) {
    buildWindow();
    return m_window->saveProjectToPath(path, operation, error);
}

void KXDocumentWindowController::showTemplates(bool ownWindow) {
    // The chooser shown before the window was built is on the screen (or has answered) already: it is not
    // shown again.
    const bool shownAlready = ownWindow && std::exchange(m_chooserShownBeforeWindow, false);
    buildWindow();
    if (!shownAlready)
        m_window->showTemplates(ownWindow);
    if (m_delegate)
        m_delegate->documentWindowDidShow();
}

void KXDocumentWindowController::showWindow() {
    buildWindow();
    m_window->makeKeyAndOrderFront();
    if (m_delegate)
        m_delegate->documentWindowDidShow();
}

void KXDocumentWindowController::close() {
    if (m_window) {
        m_window->hide();
        return;
    }
    // The document went before its window was built: the window never will be, and the chooser goes.
    m_waiting.reset();
    m_pendingDocument = nullptr;
    m_pendingBlock = {};
    m_chooserShownBeforeWindow = false;
    if (m_chooserShownFirst)
        m_chooserShownFirst->setDelegate(nullptr);
    m_chooserShownFirst.reset();
}

KXTemplateChooser* KXDocumentWindowController::chooser() const {
    if (m_chooserShownFirst)
        return m_chooserShownFirst.get();
    return m_window ? m_window->templateWC() : nullptr;
}

bool KXDocumentWindowController::waitsAtChooser() const {
    const KXTemplateChooser* shown = chooser();
    return shown && shown->isShown() && (!m_window || !m_window->isVisible());
}

void KXDocumentWindowController::bringChooserToFront() {
    if (KXTemplateChooser* shown = chooser(); shown && waitsAtChooser())
        shown->showWindow();
}

QObject* KXDocumentWindowController::documentWindow() const {
    return m_window.get();
}

void KXDocumentWindowController::documentEditedChanged(bool edited) {
    if (m_window)
        m_window->setWindowModified(edited);
}
