/*
 * Runs every image output of a project: saving images or a PDF, setting the desktop wallpaper,
 * sending pages to a photo album folder, and the quick PDF preview. A popover list or the menu
 * picks a kind through exportWithType; each kind runs its own panel or sheet (each made lazily on
 * first use), settles the target path, then queues startRun. startRun copies the pages on the main
 * thread and renders them on a one-thread pool, while m_running keeps a second run from starting.
 * finishRun comes back on the main thread and hands the result to the kind's own ending: the
 * wallpaper change, album cleanup, opening the preview, or the info pane.
 */
#include "app/export_view_controller.h"

#include "controls/popup_window.h"
#include "controls/window_title.h"
#include "controls/table_view.h"
#include "images/app_info.h"
#include "images/file_utilities.h"
#include "model/canvas.h"
#include "export/conversion_info_controller.h"
#include "export/export_accessory_view.h"
#include "export/export_dialogs.h"
#include "export/export_pdf_controller.h"
#include "platform/foundation/desktop.h"
#include "sharing/photo_album_export.h"
#include "sharing/photo_album_sheet.h"
#include "controls/progress_sheet.h"
#include "sharing/wallpaper_export.h"
#include "sharing/wallpaper_sheet.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/thread_handover.h"

#include <QDialog>
#include <QFile>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using kx::controls::KXPopupWindow;

namespace {

// available is passed to the list row as is.
struct KindRow {
    const char* title;
    const char* image;
    bool available;
};

// The list of the popover.
const KindRow kKindRows[] = {
    {"Save as Image", "SaveImage", true},
    {"Save as PDF", "SavePDF", true},
    {"Set as Wallpaper", "SetWallpaper", true},
    {"Send to iPhoto", "SendiPhoto", true},
};

// Gives GenericDataLocation, then the bundle name, then "QuickPreview", for example
// "<data>/<bundle>/QuickPreview".
QString defaultPreviewFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + u'/' + bundleName() + QStringLiteral("/QuickPreview");
}

// Whether an item already at the path keeps the run from writing there: a run never deletes what it finds.
// One file replaces a writable file; numbered files go into a writable folder.
bool targetUnwritable(const QString& path, bool folderRun) {
    // If nothing exists at the path, only the parent folder must be writable. If something exists,
    // a folder run needs a writable folder there, and a single-file run needs a writable file. For
    // example, a single PDF aimed at an existing folder is refused, and so is a numbered-images
    // run aimed at an existing file.
    const QFileInfo existing(path);
    if (!existing.exists())
        return !QFileInfo(existing.absolutePath()).isWritable();
    if (folderRun)
        return !existing.isDir() || !existing.isWritable();
    return existing.isDir() || !existing.isWritable();
}

}  // namespace

KXExportViewController::KXExportViewController(KXExportProject project, QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_previewFolder(defaultPreviewFolder()) {
    // One thread means at most one render job at a time.
    m_pool.setMaxThreadCount(1);
    m_list = std::make_unique<KXPopoverList>(QStringLiteral("popupView"), QStringLiteral("tableView"),
                                             QStringLiteral("exportPopover"), [this](int row) {
                                                 // The row index is used as the export type, so the
                                                 // order of kKindRows must match the export type
                                                 // values. A negative row does nothing.
                                                 if (row >= 0)
                                                     exportWithType(row);
                                             });
    m_list->setTitle(kx::localized("Export"));
    for (const KindRow& row : kKindRows)
        m_list->addRow(kx::localized(row.title), QString::fromLatin1(row.image), row.available);
}

KXExportViewController::~KXExportViewController() {
    // Marking the progress sheet cancelled reaches the running job through its control.
    // waitForDone then blocks until the worker returns, and the queued finishRun finds its
    // QPointer null and does nothing.
    if (m_pbCtl)
        m_pbCtl->setIsCancelled(true);
    m_pool.waitForDone();
    m_observers.clear();
}

void KXExportViewController::setMainWindow(QWidget* window) {
    m_mainWindow = window;
    // The popover list follows the window it is given.
    m_list->followWindow(window);
}

// ---- popover ----

void KXExportViewController::exportWithType(int type) {
    // Unknown types fall through with no effect.
    switch (type) {
    case KXExportTypeImage:
        popupSavePanel();
        break;
    case KXExportTypePDF:
        runExportPdf();
        break;
    case KXExportTypeWallpaper:
        runExportWallpaper();
        break;
    case KXExportTypePhotoLibrary:
        runSendToiPhoto();
        break;
    default:
        break;
    }
}

// ---- image save panel ----

KXExportAccessoryView* KXExportViewController::view() {
    // startRun reads format and quality from this view even for PDF, wallpaper and album runs, so
    // it is created on demand there too.
    if (!m_view)
        m_view = std::make_unique<KXExportAccessoryView>();
    return m_view.get();
}

void KXExportViewController::popupSavePanel() {
    KXExportAccessoryView* accessory = view();
    // The accessory is set up for the current page count before each panel.
    accessory->prepareForPanel(m_project.pageCount());
    KXSavePanelRequest request;
    request.parent = m_mainWindow;
    request.prompt = kx::localized("Save");
    const QString projectPath = m_project.projectPath();
    // An unsaved project has no path, which leaves the panel's starting folder empty.
    request.directory = projectPath.isEmpty() ? QString() : QFileInfo(projectPath).absolutePath();
    request.name = defaultExportName(projectPath, kx::localized("Untitled"));
    request.allowedTypes = accessory->allowedFileTypes();
    request.accessory = accessory;
    const QString path = runSavePanel(request);
    if (!path.isEmpty())
        completionHandler(path);
}

bool KXExportViewController::completionHandler(const QString& path) {
    KXExportAccessoryView* accessory = view();
    // The kind comes from the path's extension. A PDF is always one file, while images become a
    // folder of numbered files when the page choice gives several pages.
    const bool pdf = exportKindForPath(path) == KXExportKind::PDF;
    const bool folderRun = !pdf && exportWritesFolder(accessory->pageChoice(), m_project.pageCount(), accessory->pageNumbers());
    if (targetUnwritable(path, folderRun)) {
        runInformationalAlert(m_mainWindow, kx::localized("Unwritable").arg(path), kx::localized("UnwritableTip"));
        return false;
    }
    if (m_project.recordExport)
        m_project.recordExport(QStringLiteral("Export image"), QFileInfo(path).suffix().toLower());
    // Saving is queued to the next event-loop pass, so it starts only after this returns true.
    QTimer::singleShot(0, this, [this, path] { saveImageToPath(path); });
    return true;
}

// ---- PDF sheet ----

KXExportPdfController* KXExportViewController::exportPdfCtl() {
    if (!m_exportPdfCtl) {
        m_exportPdfCtl = std::make_unique<KXExportPdfController>();
        // window() is called once at creation, so the sheet's window exists before its first run.
        m_exportPdfCtl->window();
    }
    return m_exportPdfCtl.get();
}

void KXExportViewController::runExportPdf() {
    KXExportPdfController* sheet = exportPdfCtl();
    // The PDF name defaults to the window title without its modified mark, or to "Untitled" with
    // no window.
    sheet->setTfName(m_mainWindow ? kx::controls::titleWithoutModifiedMark(m_mainWindow->windowTitle())
                                  : kx::localized("Untitled"));
    if (!sheet->runSheet(m_mainWindow))
        return;
    const QString path = sheet->filePath();
    // sheetInfo is true, so startRun takes the PDF info from this sheet.
    QTimer::singleShot(0, this, [this, path] { startRun(path, allPageIndexes(), RunKind::Export, true); });
    if (m_project.recordExport)
        m_project.recordExport(QStringLiteral("Save PDF"), QStringLiteral("pdf"));
}

// ---- wallpaper ----

void KXExportViewController::setWallpaperDesktops(std::vector<std::unique_ptr<KXWallpaperDesktop>> desktops) {
    m_wallpaperDesktops = std::move(desktops);
    m_wallpaperDesktopsSet = true;
}

KXExportWallpaperCtl* KXExportViewController::exportWallpaperCtl() {
    if (!m_exportWallpaperCtl) {
        m_exportWallpaperCtl = std::make_unique<KXExportWallpaperCtl>();
        m_exportWallpaperCtl->window();
    }
    return m_exportWallpaperCtl.get();
}

void KXExportViewController::runExportWallpaper() {
    if (m_running)
        return;
    // The desktops are looked up once. The flag is set even for an empty list, so an unsupported
    // desktop is not probed again.
    if (!m_wallpaperDesktopsSet)
        setWallpaperDesktops(wallpaperDesktops());
    m_wallpaperDesktop = availableWallpaperDesktop(m_wallpaperDesktops);
    if (!m_wallpaperDesktop) {
        runInformationalAlert(m_mainWindow, kx::localized("WallpaperUnsupported"), kx::localized("WallpaperUnsupportedTip"));
        return;
    }
    KXExportWallpaperCtl* sheet = exportWallpaperCtl();
    // The sheet offers only the scaling and screen options the chosen desktop honours.
    sheet->setDesktopAbilities(m_wallpaperDesktop->honoursScaling(), m_wallpaperDesktop->honoursScreens());
    if (!sheet->runSheet(m_mainWindow))
        return;
    const QString folder = m_wallpaperFolder.isEmpty() ? wallpaperFolder() : m_wallpaperFolder;
    // The folder is created if needed; with no folder, the run does not start.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        runInformationalAlert(m_mainWindow, kx::localized("WallpaperFailed"), kx::localized("WallpaperNoFolder"));
        return;
    }
    const KXWallpaperFiles files = nextWallpaperFiles(folder);
    m_previousWallpaper = files.previous;
    m_wallpaperRequest = {files.target, sheet->scaleType(), sheet->fillColor(), sheet->screenName(), sheet->screenIndex()};
    if (m_project.recordExport)
        m_project.recordExport(QStringLiteral("Save wallpaper"), QStringLiteral("jpg"));
    const int count = m_project.pageCount();
    // The current page is clamped into range. With 5 pages and an index of 7 it becomes 4; with 0
    // pages, max(0, -1) is 0, so it is 0. Without a page-index accessor it is 0.
    const int current = m_project.currentPageIndex ? std::clamp(m_project.currentPageIndex(), 0, std::max(0, count - 1)) : 0;
    const QString target = files.target;
    // Only the current page is rendered, as a JPEG to the target path, after a 100 ms delay.
    QTimer::singleShot(100, this, [this, target, current] { startRun(target, {current}, RunKind::Wallpaper, false); });
}

void KXExportViewController::finishWallpaper(const KXExportResult& result, const QString& path) {
    // A cancelled run is neither Failed nor Written, so it ends here with no alert and no change.
    if (result.outcome == KXExportOutcome::Failed) {
        runInformationalAlert(m_mainWindow, kx::localized("WallpaperFailed"), result.reason);
        return;
    }
    if (result.outcome != KXExportOutcome::Written || !m_wallpaperDesktop)
        return;
    // The path is stored before the desktop call, so it is kept even if setting the wallpaper
    // fails.
    m_wallpaperPath = path;
    QString error;
    if (!m_wallpaperDesktop->setWallpaper(m_wallpaperRequest, &error)) {
        // The new file stays: the previous one may still be the picture on the screen, so it stays too.
        runInformationalAlert(m_mainWindow, kx::localized("WallpaperFailed"), error);
        return;
    }
    // The desktop shows the new file now; the folder keeps that one alone.
    if (!m_previousWallpaper.isEmpty() && m_previousWallpaper != path)
        QFile::remove(m_previousWallpaper);
}

// ---- photo album ----

KXExportiPhoto* KXExportViewController::exportiPhoto() {
    if (!m_exportiPhoto) {
        m_exportiPhoto = std::make_unique<KXExportiPhoto>();
        m_exportiPhoto->window();
    }
    return m_exportiPhoto.get();
}

void KXExportViewController::runSendToiPhoto() {
    if (m_running)
        return;
    // The sheet suggests a name built from the project path, or from "Untitled".
    const QString projectPath = m_project.projectPath();
    KXExportiPhoto* sheet = exportiPhoto();
    if (!sheet->runSheet(m_mainWindow, defaultExportName(projectPath, kx::localized("Untitled"))))
        return;
    const QString folder = m_photoAlbumFolder.isEmpty() ? photoAlbumFolder() : m_photoAlbumFolder;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        exportInfoCtl()->showExportFailedInfo(m_mainWindow, kx::localized("PhotoAlbumNoFolder"));
        return;
    }
    if (m_project.recordExport)
        m_project.recordExport(QStringLiteral("Send to iPhoto"), QStringLiteral("jpg"));
    const std::vector<int> pages = allPageIndexes();
    // One file name per page is worked out before the run, from the folder, the name given in the
    // sheet and the page count.
    const QStringList files = photoAlbumFiles(folder, sheet->name(), int(pages.size()));
    QTimer::singleShot(0, this, [this, folder, pages, files] { startRun(folder, pages, RunKind::PhotoAlbum, false, files); });
}

void KXExportViewController::finishPhotoAlbum(const KXExportResult& result) {
    // Album files are removed on both a cancelled and a failed run.
    if (result.outcome == KXExportOutcome::Written)
        return;
    // A send that did not finish leaves nothing half done in the album.
    for (const QString& file : result.writtenFiles)
        QFile::remove(file);
    if (result.outcome == KXExportOutcome::Failed) {
        // failedPage is 1-based, since startRun reports index + 1. A value of 0 means no
        // particular page, and only the reason is shown.
        const QString detail = result.failedPage > 0
                                   ? kx::localized("ExportedFailedPage").arg(result.failedPage).arg(result.reason)
                                   : result.reason;
        exportInfoCtl()->showExportFailedInfo(m_mainWindow, detail);
    }
}

// ---- export run ----

KXProgressBarController* KXExportViewController::pbCtl() {
    if (!m_pbCtl) {
        m_pbCtl = std::make_unique<KXProgressBarController>();
        m_pbCtl->loadWindow();
        // The cancel observer is registered once, with the progress controller as the sender. A
        // cancel closes the sheet, and the job itself learns of it through its control.
        m_observers.push_back(kx::NotificationCenter::defaultCenter().addObserver(
            KXProgressCanceledNotification, m_pbCtl.get(), [this](const kx::Notification&) { stopProgressbar(); }));
    }
    return m_pbCtl.get();
}

KXConversionInfoController* KXExportViewController::exportInfoCtl() {
    if (!m_exportInfoCtl) {
        m_exportInfoCtl = std::make_unique<KXConversionInfoController>();
        m_exportInfoCtl->window();
        // Closing the info pane leads to openExportPath, which acts only when that pane's result
        // is 1.
        m_observers.push_back(kx::NotificationCenter::defaultCenter().addObserver(
            KXConversionInfoPaneClosed, m_exportInfoCtl.get(), [this](const kx::Notification&) { openExportPath(); }));
    }
    return m_exportInfoCtl.get();
}

void KXExportViewController::presentProgress(int pages) {
    presentRenderingProgress(*pbCtl(), m_mainWindow, pages);
}

void KXExportViewController::stopProgressbar() {
    // Before any run has made the progress controller, there is nothing to close.
    if (!m_pbCtl)
        return;
    closeProgress(*m_pbCtl);
}

std::vector<int> KXExportViewController::allPageIndexes() const {
    // All pages are listed by passing the all-pages choice; the {1, 1} range goes with it.
    return exportPageIndexes(KXExportAllPages, m_project.pageCount(), {1, 1});
}

void KXExportViewController::saveImageToPath(const QString& path) {
    KXExportAccessoryView* accessory = view();
    // A PDF always takes every page, whatever the accessory's page choice.
    const std::vector<int> pages = exportKindForPath(path) == KXExportKind::PDF
                                       ? allPageIndexes()
                                       : exportPageIndexes(accessory->pageChoice(), m_project.pageCount(), accessory->pageNumbers());
    startRun(path, pages, RunKind::Export, false);
}

void KXExportViewController::startRun(const QString& path, const std::vector<int>& pageIndexes, RunKind kind,
                                      bool sheetInfo, const QStringList& files) {
    // While a run is going, new requests are dropped, not queued.
    if (m_running)
        return;
    KXExportJob job;
    job.path = path;
    job.files = files;
    job.format = kind == RunKind::Wallpaper || kind == RunKind::PhotoAlbum ? QStringLiteral("jpg") : view()->exportFormat();
    job.quality = view()->quality();
    // The PDF sheet's info is used only when the run asks for it and the sheet exists; otherwise
    // defaults are built from the path and the bundle name.
    job.pdfInfo = m_exportPdfCtl && sheetInfo ? m_exportPdfCtl->pdfInfo() : defaultPdfInfo(path, applicationBundleName());
    // The sheet shows first: making the copies of many pages takes a while of its own.
    m_running = true;
    presentProgress(int(pageIndexes.size()));
    // The copies are made here, on the thread that owns the pages; the worker renders only them.
    for (int index : pageIndexes) {
        std::shared_ptr<KXCanvas> copy = m_project.outputCopyOfPage(index);
        // A page that cannot be copied ends the run at once through finishRun, which clears
        // m_running and closes the progress sheet, so a later run can start.
        if (!copy) {
            finishRun({KXExportOutcome::Failed, index + 1, QStringLiteral("the page cannot be copied"), {}}, path, kind);
            return;
        }
        job.pages.push_back(std::move(copy));
    }
    // The control is tied to the progress sheet, so the sheet's cancel reaches the worker.
    const KXExportControl control = exportControlOfSheet(*pbCtl());
    QPointer<KXExportViewController> self(this);
    // The job is built before the hand-over is announced, so that everything it holds comes before it.
    std::function<void()> work = [self, job = std::move(job), control, path, kind]() mutable {
        kx::takePoolHandOver();
        const KXExportResult result = runExport(job, control);
        // The copies go with the worker; nothing of them reaches the main thread.
        job.pages.clear();
        QMetaObject::invokeMethod(
            self.data(),
            [self, result, path, kind] {
                if (self)
                    self->finishRun(result, path, kind);
            },
            Qt::QueuedConnection);
    };
    // The hand-over is announced just before the work is given to the pool, and the worker takes
    // it first.
    kx::announcePoolHandOver();
    m_pool.start(std::move(work));
}

void KXExportViewController::finishRun(const KXExportResult& result, const QString& path, RunKind kind) {
    // m_running is cleared first, so any ending below may start a new run. The result is kept for
    // openExportPath.
    m_running = false;
    m_lastResult = result;
    stopProgressbar();
    // Wallpaper and album runs use their own endings and never show the saved-file pane.
    if (kind == RunKind::Wallpaper || kind == RunKind::PhotoAlbum) {
        if (kind == RunKind::Wallpaper)
            finishWallpaper(result, path);
        else
            finishPhotoAlbum(result);
        if (m_delegate)
            m_delegate->exportViewControllerDidExportedImages();
        emit runFinished();
        return;
    }
    if (kind == RunKind::Preview) {
        // A preview counts as current only after a Written run. Whatever file is at the path is
        // opened, even after a failed or cancelled run.
        m_previewUpToDate = result.outcome == KXExportOutcome::Written;
        if (QFileInfo::exists(path))
            openURLString(QUrl::fromLocalFile(path).toString());
        emit runFinished();
        return;
    }
    // A cancelled run shows neither pane.
    if (result.outcome == KXExportOutcome::Written) {
        if (showsExportingTip())
            exportInfoCtl()->showSaveInfoForFile(path, m_mainWindow);
    } else if (result.outcome == KXExportOutcome::Failed) {
        const QString detail = result.failedPage > 0
                                   ? kx::localized("ExportedFailedPage").arg(result.failedPage).arg(result.reason)
                                   : result.reason;
        exportInfoCtl()->showExportFailedInfo(m_mainWindow, detail);
    }
    if (m_delegate)
        m_delegate->exportViewControllerDidExportedImages();
    emit runFinished();
}

void KXExportViewController::openExportPath() {
    // The path is revealed only after a written run and when the pane closed with result 1.
    if (!m_exportInfoCtl || m_lastResult.outcome != KXExportOutcome::Written || m_exportInfoCtl->result() != 1)
        return;
    QString path = m_exportInfoCtl->filePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // For a folder, the first written file is revealed. If no file was recorded, the name that
    // numbered output would give the first page in the current format is used instead.
    if (QFileInfo(path).isDir())
        path = m_lastResult.writtenFiles.isEmpty() ? numberedExportPath(path, 0, view()->exportFormat())
                                                   : m_lastResult.writtenFiles.constFirst();
    if (!kx::desktop().revealFile(path))
        runInformationalAlert(m_mainWindow, kx::localized("FailedShowFile") + path, {});
}

// ---- project preview ----

void KXExportViewController::quickLookWithName(const QString& name, bool changed) {
    if (m_running)
        return;
    if (m_previewPath.isEmpty()) {
        if (m_previewFolder.isEmpty() || !QDir().mkpath(m_previewFolder)) {
            emit runFinished();
            return;
        }
        m_previewPath = uniqueFilePath(m_previewFolder, name, QStringLiteral("pdf"));
    }
    if (changed)
        m_previewUpToDate = false;
    if (m_previewUpToDate && QFileInfo::exists(m_previewPath)) {
        openURLString(QUrl::fromLocalFile(m_previewPath).toString());
        emit runFinished();
        return;
    }
    startRun(m_previewPath, allPageIndexes(), RunKind::Preview, true);
}
