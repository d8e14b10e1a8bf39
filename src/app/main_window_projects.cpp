// The main window's projects: adopting, opening and saving a project or template, the opening sheet and its
// progress, the template chooser's answers, and closing the window.
#include "app/main_window.h"

#include "app/app_delegate.h"
#include "app/crop_commands.h"
#include "app/page_commands.h"
#include "app/save_alerts.h"
#include "app/window_panels.h"
#include "net/ga_object.h"
#include "canvas/canvas_drop.h"
#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "controls/control_geometry.h"
#include "controls/tab_bar.h"
#include "document/project_statistics.h"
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

using kx::localized;

void KXMainWindow::adoptProject(std::unique_ptr<KXProject> project, std::int64_t pageIndex) {
    // The old project goes only after the view shows a page of the new one.
    std::unique_ptr<KXProject> old = std::move(m_project);
    m_project = std::move(project);
    if (pageIndex < 0 || pageIndex >= m_project->canvasCount())
        pageIndex = 0;
    if (m_pageCommands)
        m_pageCommands->projectReplaced();
    switchCanvasToIndex(pageIndex);
    if (KXCanvas* page = m_project->currentCanvas())
        page->undoManager().removeAllActions();
    old.reset();
    validateUndoItems();
}

std::unique_ptr<KXProject> KXMainWindow::loadProjectOrAlert(const QString& file, const QString& shownPath) {
    QString error;
    std::unique_ptr<KXProject> loaded = KXProject::initWithPath(file, &error);
    if (loaded && loaded->canvasCount() >= 1)
        return loaded;
    showOpenFailure(shownPath, error);
    return nullptr;
}

bool KXMainWindow::openProjectWithPath(const QString& path) {
    std::unique_ptr<KXProject> loaded = loadProjectOrAlert(path, path);
    if (!loaded)
        return false;
    // An autosaved copy (of an untitled document, or a duplicate) is no file of the document's own.
    if (m_document && m_document->fileURL().isEmpty() && !kx::isSameFile(path, m_document->autosavedContentsFileURL()))
        m_document->setFileURL(path);
    adoptProject(std::move(loaded), 0);
    updateWindowTitle();
    showMissingFilesLater();
    return true;
}

QString KXMainWindow::templateFileInFolder(const QString& folder) {
    if (folder.isEmpty())
        return {};
    // The template file itself may be given in place of its folder.
    if (QFileInfo(folder).isFile())
        return folder;
    QStringList files = filesInFolder(folder, QStringLiteral("tpl"), false);
    files.sort();
    for (const QString& file : files) {
        if (QFileInfo(file).isFile())
            return file;
    }
    return folder + QStringLiteral("/info.xml");
}

bool KXMainWindow::openTemplateWithPath(const QString& folder, std::int64_t pageIndex) {
    if (folder.isEmpty())
        return false;
    return openTemplateFile(folder, templateFileInFolder(folder), pageIndex);
}

void KXMainWindow::initEmptyProject() {
    adoptProject(std::make_unique<KXProject>(), 0);
}

void KXMainWindow::showOpenFailure(const QString& path, const QString& error) {
    // The alert replaces the opening sheet, if one is up.
    stopProgressbar();
    // The sentence says why in a person's words; the reader's own words go under Show Details.
    const QFileInfo file(path);
    const char* why = !file.exists() ? "OpenFailedMissing" : !file.isReadable() ? "OpenFailedUnreadable"
                      : error.isEmpty()  ? "OpenFailedNoPages"
                                         : "OpenFailedDamaged";
    showAlert(localized(why).arg(file.fileName()), error);
}

void KXMainWindow::showMissingFilesNow() {
    if (m_project)
        m_project->showMissingFilesInWindow(this);
}

void KXMainWindow::showMissingFilesLater() {
    KXProject* project = m_project.get();
    QTimer::singleShot(1000, this, [this, project] {
        // Only for the project that is still open.
        if (m_project.get() == project)
            m_project->showMissingFilesInWindow(this);
    });
}

bool KXMainWindow::switchCanvasToIndex(std::int64_t index) {
    if (!m_project || index < 0 || index >= m_project->canvasCount())
        return false;
    m_project->setCurrentIndex(index);
    {
        kx::LayerTransaction transaction;
        m_preview->switchToCanvasLayer(m_project->currentCanvasLayer());
        m_settingVC->switchToCanvas(m_project->currentCanvas());
        updateCanFillRandomly();
        if (m_pageCommands)
            m_pageCommands->pageSwitched(index);
        updateMultiPageUIWithPageIndex(index);
    }
    if (m_document) {
        if (KXCanvas* page = m_project->currentCanvas())
            m_document->setUndoManager(&page->undoManager());
    }
    validateMenuItems();
    return true;
}

void KXMainWindow::updateMultiPageUIWithPageIndex(std::int64_t index) {
    const std::int64_t count = m_project ? m_project->canvasCount() : 0;
    m_btPreviousPage->setEnabled(index > 0);
    m_btNextPage->setEnabled(index < count - 1);
    m_tfPageTip->setText(QStringLiteral("%1/%2").arg(index + 1).arg(count));
}

void KXMainWindow::previousPageAction() {
    if (m_project)
        switchCanvasToIndex(m_project->currentIndex() - 1);
}

void KXMainWindow::nextPageAction() {
    if (m_project)
        switchCanvasToIndex(m_project->currentIndex() + 1);
}

bool KXMainWindow::saveProjectToPath(const QString& path, KXSaveOperation operation, QString* error) {
    if (!m_project)
        return false;
    // A save the user asked for shows the sheet; autosaves run unseen.
    const bool userSave = operation == KXSaveOperationSave || operation == KXSaveOperationSaveAs ||
                          operation == KXSaveOperationSaveTo;
    if (userSave) {
        progressSheet();
        m_pbCtl->setIndeterminate(true);
        m_pbCtl->setCanCancel(false);
        m_pbCtl->setIsCancelled(false);
        m_pbCtl->setTip(localized("Saving..."));
        // Painted at once: the event loop is not run during the save, so nothing can close the window, and
        // nothing needs blocking.
        presentProgressSheet(SheetBlocking::None);
    }
    m_photosNotStored.clear();
    const bool ok = saveProjectForOperation(*m_project, path, operation, error);
    if (userSave) {
        m_pbCtl->stopAnimation();
        m_pbCtl->window()->hide();
        if (ok)
            m_photosNotStored = m_project->photosNotStored();
    }
    // Only a save or save as puts everything into the document's own file; a save to writes a copy.
    if (ok && m_document && (operation == KXSaveOperationSave || operation == KXSaveOperationSaveAs))
        m_document->updateChangeCount(kx::ChangeCleared);
    return ok;
}

void KXMainWindow::showPhotosNotStoredNow() {
    const std::vector<KXPhotoNotStored> photos = std::move(m_photosNotStored);
    m_photosNotStored.clear();
    showPhotosNotStoredAlert(this, photos);
}

void KXMainWindow::waiting() {
    m_pbCtl->waitWhilePausing();
}

KXProgressBarController& KXMainWindow::progressSheet() {
    if (!m_sheetReady) {
        m_sheetReady = true;
        m_pbCtl->loadWindow();
        m_pbCtl->window()->setParent(this, m_pbCtl->window()->windowFlags() | Qt::Sheet);
        // A confirmed cancel closes the sheet.
        m_progressCancelObserver = kx::NotificationCenter::defaultCenter().addObserver(
            KXProgressCanceledNotification, m_pbCtl.get(), [this](const kx::Notification&) { stopProgressbar(); });
    }
    return *m_pbCtl;
}

void KXMainWindow::showProgressbarWithTitle(const QString& tip, SheetBlocking blocking) {
    KXProgressBarController& sheet = progressSheet();
    sheet.setIndeterminate(true);
    sheet.setCanCancel(true);
    sheet.setIsCancelled(false);
    sheet.setTip(tip);
    presentProgressSheet(blocking);
    sheet.window()->raise();
}

void KXMainWindow::presentProgressSheet(SheetBlocking blocking) {
    QDialog* window = progressSheet().window();
    // A window takes its modality when it is shown.
    if (!window->isVisible())
        window->setWindowModality(blocking == SheetBlocking::Window ? Qt::WindowModal : Qt::NonModal);
    window->show();
    window->repaint();
}

void KXMainWindow::stopProgressbar() {
    if (!m_sheetReady)
        return;
    m_pbCtl->stopAnimation();
    m_pbCtl->window()->hide();
}

// ---- the template chooser ----

void KXMainWindow::makeKeyAndOrderFront() {
    show();
    raise();
    activateWindow();
}

void KXMainWindow::adoptTemplateChooser(std::unique_ptr<KXTemplateChooser> chooser) {
    if (m_templateWC || !chooser)
        return;
    m_templateWC = std::move(chooser);
    m_templateWC->setDelegate(this);
}

void KXMainWindow::showTemplates(bool ownWindow) {
    if (!m_templateWC) {
        m_templateWC = KXTemplateChooser::templateWC();
        if (m_templateWC)
            m_templateWC->setDelegate(this);
    }
    if (!m_templateWC) {
        // No chooser in this build: the window itself is what the user starts from.
        makeKeyAndOrderFront();
        return;
    }
    m_templateWC->setCanOpenProject(ownWindow);
    m_canOpenProject = ownWindow;
    // A window on its way into full screen shows the chooser when it gets there.
    if (m_openTemplateAfterfullScreen)
        return;
    if (ownWindow)
        m_templateWC->showWindow();
    else
        m_templateWC->beginSheet(this);
    m_canOpenProject = false;
}

bool KXMainWindow::mayReplaceProject() {
    // Unsaved edits are saved, thrown away or kept, as when the window closes.
    const bool may = !m_document || m_document->canCloseDocument();
    showPhotosNotStoredNow();
    return may;
}

void KXMainWindow::templateWindowControllerOpenPorject(KXTemplateChooser*, const QString& path) {
    // A project open in a window already is shown there, as File > Open does: two windows on one file would
    // each save over the other's work.
    if (const std::shared_ptr<kx::Document> open = kx::DocumentController::shared().documentForURL(path)) {
        if (open.get() == static_cast<kx::Document*>(m_document))
            makeKeyAndOrderFront();
        else
            open->showWindows();
        return;
    }
    // The keys come back to the page of the project opened, not to a control of the old one.
    if (m_preview)
        m_preview->setFocus(Qt::OtherFocusReason);
    makeKeyAndOrderFront();
    if (!mayReplaceProject())
        return;
    // A template package is only a starting point: the document stays untitled so that no save writes over
    // the template. A project another process has open is opened only as the person chooses.
    const bool templatePackage = QFileInfo(path).suffix().compare(QLatin1String("vrtpkg"), Qt::CaseInsensitive) == 0;
    auto access = std::make_shared<kx::FileAccess>();
    if (!templatePackage) {
        std::optional<kx::FileAccess> granted = kx::DocumentController::shared().accessFile(path);
        if (!granted)
            return;
        *access = std::move(*granted);
    }
    showProgressbarWithTitle(localized("Opening..."), SheetBlocking::None);
    // The sheet is drawn before the load starts.
    QTimer::singleShot(0, this, [this, path, templatePackage, access] {
        openChosenProject(templatePackage ? QString() : path, path, std::move(*access));
    });
}

void KXMainWindow::openChosenProject(const QString& fileURL, const QString& path, kx::FileAccess access) {
    std::unique_ptr<KXProject> loaded = loadProjectOrAlert(path, path);
    if (!loaded)
        return;
    adoptProject(std::move(loaded), 0);
    if (m_document) {
        // The document now holds what its file holds.
        m_document->setFileURL(fileURL, std::move(access));
        m_document->updateChangeCount(kx::ChangeCleared);
    }
    updateWindowTitle();
    stopProgressbar();
    // The page strip (not built yet) would take the new project here.
    showMissingFilesNow();
}

void KXMainWindow::templateWindowControllerOpenTemplate(KXTemplateChooser*, const QString& folder,
                                                        std::int64_t pageIndex) {
    // The keys come back to the page the template brings, not to the control that had them before the
    // chooser, which the new page may hide.
    if (!folder.isEmpty() && m_preview)
        m_preview->setFocus(Qt::OtherFocusReason);
    makeKeyAndOrderFront();
    if (folder.isEmpty())
        return;
    const bool insert = m_newPage && m_project;
    if (!insert && !mayReplaceProject())
        return;
    KXGoogleAnalytics::trackTemplateWithPath(folder);
    showProgressbarWithTitle(localized("Opening..."), SheetBlocking::None);
    const QString file = templateFileInFolder(folder);
    if (insert) {
        m_newPage = false;
        // Crop and pen modes would be left here; the canvas view leaves them when it shows another page.
        QTimer::singleShot(0, this, [this, folder, file] { insertTemplatePages(folder, file); });
    } else {
        QTimer::singleShot(0, this, [this, folder, file, pageIndex] {
            if (!openTemplateFile(folder, file, pageIndex) || !m_document)
                return;
            // A new project from a template belongs to no file yet (also after the old project was saved into
            // one just before), and holds nothing to save.
            m_document->setFileURL(QString());
            m_document->updateChangeCount(kx::ChangeCleared);
            updateWindowTitle();
        });
    }
}

bool KXMainWindow::openTemplateFile(const QString& folder, const QString& file, std::int64_t pageIndex) {
    std::unique_ptr<KXProject> loaded = loadProjectOrAlert(file, folder);
    if (!loaded)
        return false;
    adoptProject(std::move(loaded), pageIndex);
    updateWindowTitle();
    stopProgressbar();
    showMissingFilesLater();
    return true;
}

void KXMainWindow::insertTemplatePages(const QString& folder, const QString& file) {
    const std::int64_t before = m_project->canvasCount();
    const std::int64_t current = m_project->currentIndex();
    QString error;
    if (!m_project->insertCanvasLayerWithPath(file, current, &error)) {
        showOpenFailure(folder, error);
        return;
    }
    switchCanvasToIndex(current);
    const std::int64_t added = m_project->canvasCount() - before;
    if (added > 0) {
        // The page strip gets one item per new page here, so the change that follows must not refresh it
        // again.
        if (m_pageCommands)
            m_pageCommands->pagesInserted(current, added);
        m_lockChangeCount = true;
        switchCanvasToIndex(current + 1);
        if (m_document)
            m_document->updateChangeCount(kx::ChangeDone);
        // The keys go on with the page just added, not with whatever control the window last had.
        if (m_preview)
            m_preview->setFocus(Qt::OtherFocusReason);
    }
    stopProgressbar();
    showMissingFilesNow();
}

void KXMainWindow::templateWindowControllerDidCancel(KXTemplateChooser*) {
    makeKeyAndOrderFront();
}

void KXMainWindow::saveAction() {
    if (!m_document)
        return;
    m_document->saveDocumentPresentingError();
    updateWindowTitle();
    showPhotosNotStoredNow();
}

void KXMainWindow::saveAsAction() {
    if (!m_document)
        return;
    m_document->saveDocumentPresentingError(true);
    updateWindowTitle();
    showPhotosNotStoredNow();
}

void KXMainWindow::closeEvent(QCloseEvent* event) {
    if (!m_document || m_document->isClosed()) {
        event->accept();
        return;
    }
    // Unsaved changes: the user saves them, throws them away, or keeps the window (which also stops a quit).
    // The question stands on this window, which comes to the front for it: a quit closes the windows behind
    // the one in front too.
    if (m_document->isDocumentEdited())
        makeKeyAndOrderFront();
    const bool mayClose = m_document->canCloseDocument();
    showPhotosNotStoredNow();
    if (!mayClose) {
        updateWindowTitle();
        event->ignore();
        return;
    }
    event->accept();
    // The document (and with it this window) goes once the close event is over.
    const std::weak_ptr<kx::Document> weak = m_document->weak_from_this();
    QTimer::singleShot(0, qApp, [weak] {
        if (const auto document = weak.lock())
            document->close();
    });
}

void KXMainWindow::updateWindowTitle() {
    QString name = m_document ? m_document->displayName() : QString();
    if (name.isEmpty())
        name = localized("Untitled");
    // The desktop's mark of unsaved changes shows where "[*]" stands while the window is modified.
    setWindowTitle(name + QStringLiteral("[*]"));
    // The project the window shows: dialogs opened from it start beside it.
    setWindowFilePath(m_document ? m_document->fileURL() : QString());
}
