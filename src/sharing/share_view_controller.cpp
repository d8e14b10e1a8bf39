/*
 * Drives sharing from a document window. A popover lists e-mail and the services handed in, and a
 * row release reaches shareImageByType through rowType. E-mail runs the options sheet and copies
 * every page. It then renders attachments on a one-thread pool under the progress sheet and, back
 * on the main thread, hands the files to the mail program. A service gets the current page
 * rendered as one image. m_running keeps a second run from starting, and each run clears it and
 * emits runFinished when its result arrives. Worker results come back through queued calls that
 * check a QPointer to the controller.
 */
#include "sharing/share_view_controller.h"

#include "controls/popup_window.h"
#include "controls/table_view.h"
#include "images/app_info.h"
#include "model/canvas.h"
#include "export/export_dialogs.h"
#include "sharing/facebook_share.h"
#include "platform/foundation/desktop.h"
#include "sharing/mail_attachments.h"
#include "sharing/mail_handoff.h"
#include "sharing/mail_options_sheet.h"
#include "controls/progress_sheet.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/thread_handover.h"

#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

using kx::controls::KXPopupWindow;

namespace {

// The row of the e-mail road comes first; the desktop's services follow.
constexpr int kEmailRow = 0;

}  // namespace

kx::Size shareImageBox(kx::Size pageSize, double maximumSide) {
    // A page that fits in the square keeps its own size. A page with any side over the limit gets
    // the full square: 3000 x 1500 gets a 2000 x 2000 box, and outputSizeOfPage fits the page into
    // it.
    if (pageSize.width <= maximumSide && pageSize.height <= maximumSide)
        return pageSize;
    return {maximumSide, maximumSide};
}

kx::Size shareImageSize(kx::Size pageSize, double maximumSide) {
    return KXCanvas::outputSizeOfPage(pageSize, shareImageBox(pageSize, maximumSide));
}

QString shareAnalyticsAction(int type) {
    static const char* const actions[] = {"Share Email",    "Share iMessage", "Share AirDrop",
                                          "Share Twitter", "Share Facebook", "Share Flickr"};
    // Any value outside 0 to 5 gets an empty action.
    if (type < 0 || type > 5)
        return {};
    return QString::fromLatin1(actions[type]);
}

KXShareViewController::KXShareViewController(KXExportProject project, QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_nameList{kx::localized("Email")} {
    // With a single worker thread, renders run one after another.
    m_pool.setMaxThreadCount(1);
    // A row is turned into a share kind before sharing. A row outside the list gives -1, which
    // still records and renders but matches no service.
    m_list = std::make_unique<KXPopoverList>(QStringLiteral("ShareView"), QStringLiteral("shareTableView"),
                                             QStringLiteral("sharePopover"),
                                             [this](int row) { shareImageByType(rowType(row)); });
    m_list->setTitle(kx::localized("Share"));
    m_list->addRow(m_nameList.constFirst(), QStringLiteral("Email"));
    // The entry is added only when its configuration is complete.
    if (KXFacebookConfig::fromInfo().isComplete())
        addSharingService(std::make_shared<KXFacebookShareEntry>());
}

KXShareViewController::~KXShareViewController() {
    // A render in progress is cancelled so waitForDone does not wait out a full run. The worker
    // uses m_pbCtl through a raw pointer, so the pool must finish before the members are
    // destroyed.
    if (m_pbCtl)
        m_pbCtl->setIsCancelled(true);
    m_pool.waitForDone();
}

void KXShareViewController::setMainWindow(QWidget* window) {
    m_mainWindow = window;
    m_list->followWindow(window);
}

void KXShareViewController::addSharingService(std::shared_ptr<KXSharingService> service) {
    if (!service)
        return;
    m_services.push_back(std::move(service));
    // Titles are appended in the same order as m_services, so row n + 1 is service n, as rowType
    // expects.
    m_nameList.append(m_services.back()->title());
    m_list->addRow(m_nameList.back());
}

// When several services share a kind, the first one added wins.
KXSharingService* KXShareViewController::serviceOfType(int type) const {
    for (const auto& service : m_services)
        if (service->shareType() == type)
            return service.get();
    return nullptr;
}

int KXShareViewController::rowType(int row) const {
    if (row == kEmailRow)
        return KXShareTypeEmail;
    // Rows 1 to the service count map to m_services[row - 1].
    if (row > 0 && row <= int(m_services.size()))
        return m_services[size_t(row - 1)]->shareType();
    return -1;
}

// ---- sharing ----

void KXShareViewController::shareImageByType(int type) {
    // The event is recorded before the kind is checked, so unknown kinds are recorded with an
    // empty action.
    if (m_project.recordShare)
        m_project.recordShare(shareAnalyticsAction(type));
    if (type == KXShareTypeEmail) {
        runExportEmail();
        return;
    }
    // Without a service of kind 4, that kind falls to shareImageToType, which renders the page and
    // then finds no service to perform it.
    if (type == KXShareTypeFacebook && serviceOfType(type)) {
        fbShareCollage();
        return;
    }
    shareImageToType(type);
}

KXExportEmailController* KXShareViewController::exportEmailCtl() {
    if (!m_exportEmailCtl) {
        m_exportEmailCtl = std::make_unique<KXExportEmailController>();
        // The dialog is built now so the sheet's controls exist before any option is read.
        m_exportEmailCtl->window();
    }
    return m_exportEmailCtl.get();
}

KXProgressBarController* KXShareViewController::pbCtl() {
    if (!m_pbCtl) {
        m_pbCtl = std::make_unique<KXProgressBarController>();
        m_pbCtl->loadWindow();
    }
    return m_pbCtl.get();
}

void KXShareViewController::presentProgress(int pages) {
    presentRenderingProgress(*pbCtl(), m_mainWindow, pages);
}

void KXShareViewController::fbShareCollage() {
    // The share object is made once. Each time it asks for the page, it gets a fresh copy of the
    // current page.
    if (!m_facebook)
        m_facebook = std::make_unique<KXFacebookShare>([this] { return currentPageCopy(); }, m_mainWindow);
    m_facebook->fbShareCollage();
}

std::shared_ptr<KXCanvas> KXShareViewController::currentPageCopy() const {
    // Missing project callbacks count as page 0 of no pages, so the index check fails and the
    // result is null.
    const int index = m_project.currentPageIndex ? m_project.currentPageIndex() : 0;
    const int count = m_project.pageCount ? m_project.pageCount() : 0;
    return m_project.outputCopyOfPage && index >= 0 && index < count ? m_project.outputCopyOfPage(index) : nullptr;
}

void KXShareViewController::stopProgressbar() {
    if (!m_pbCtl)
        return;
    closeProgress(*m_pbCtl);
}

void KXShareViewController::runExportEmail() {
    // A request during a run is ignored.
    if (m_running)
        return;
    KXExportEmailController* sheet = exportEmailCtl();
    // When the sheet is cancelled nothing runs and runFinished is not emitted.
    if (!sheet->runSheet(m_mainWindow))
        return;
    const int count = m_project.pageCount ? m_project.pageCount() : 0;
    // The sheet shows first: making the copies of many pages takes a while of its own.
    m_running = true;
    presentProgress(count);
    std::vector<std::shared_ptr<KXCanvas>> pages;
    // Pages whose copy is null are skipped, so there can be fewer attachments than pages.
    for (int i = 0; i < count; ++i)
        if (std::shared_ptr<KXCanvas> copy = m_project.outputCopyOfPage(i))
            pages.push_back(std::move(copy));
    const KXExportControl control = exportControlOfSheet(*pbCtl());
    QPointer<KXShareViewController> self(this);
    // A folder set with setMailFolder wins over the default attachment folder.
    const QString folder = m_mailFolder.isEmpty() ? mailAttachmentFolder() : m_mailFolder;
    // The worker captures everything it needs by value. Only `self`, a QPointer, leads back to the
    // controller.
    std::function<void()> work = [self, pages = std::move(pages), options = sheet->options(), folder,
                                  control]() mutable {
        kx::takePoolHandOver();
        const QStringList files = saveEmailImageAsFiles(pages, options, folder, control);
        const bool cancelled = control.isCancelled();
        // The page copies are released on the worker before the result is reported.
        pages.clear();
        // The result is queued to the controller's thread, and `self` is checked again because the
        // controller may be destroyed before the call runs.
        QMetaObject::invokeMethod(
            self.data(),
            [self, files, cancelled] {
                if (self)
                    self->mailFilesWritten(files, cancelled);
            },
            Qt::QueuedConnection);
    };
    kx::announcePoolHandOver();
    m_pool.start(std::move(work));
}

void KXShareViewController::mailFilesWritten(const QStringList& files, bool cancelled) {
    // m_running is cleared and the files are kept even after a cancel, so lastAttachments lists
    // whatever was written.
    m_running = false;
    m_lastAttachments = files;
    stopProgressbar();
    if (cancelled) {
        emit runFinished();
        return;
    }
    QPointer<KXShareViewController> self(this);
    // `failed` may run after this method returns, so it checks `self` before showing the alert.
    // The first attachment's folder is then revealed, or an alert shows its path when revealing
    // fails.
    sendMailWithAttachmentFiles(files, this, [self] {
        if (self)
            runInformationalAlert(self->m_mainWindow, kx::localized("NoMailAccount"), kx::localized("NoMailAccountTip"));
    });
    // A mail program may take the message but drop its attachments (a plain mailto handler does, and still
    // reports success): the person is shown where the pictures are, so nothing depends on the handler.
    if (!files.isEmpty() && !kx::desktop().revealFile(files.constFirst()))
        runInformationalAlert(m_mainWindow, kx::localized(QStringLiteral("FailedShowFile")) + QFileInfo(files.constFirst()).path(), {});
    emit runFinished();
}

void KXShareViewController::shareImageToType(int type) {
    if (m_running)
        return;
    std::shared_ptr<KXCanvas> page = currentPageCopy();
    // With no current page nothing starts, and runFinished is emitted at once.
    if (!page) {
        emit runFinished();
        return;
    }
    m_running = true;
    presentProgress(1);
    KXProgressBarController* pb = pbCtl();
    QPointer<KXShareViewController> self(this);
    const QString text = QStringLiteral("Created by %1").arg(bundleName());
    // The worker holds the progress controller as a raw pointer. The destructor's waitForDone
    // keeps that pointer valid while the work runs.
    std::function<void()> work = [self, page = std::move(page), pb, type, text]() mutable {
        kx::takePoolHandOver();
        // The worker waits out a pause before rendering. A cancel leaves the image null, and then
        // nothing is shared.
        pb->waitWhilePausing();
        QImage image;
        // The render uses the default 2000-pixel limit of shareImageBox.
        if (!pb->isCancelled())
            image = page->renderOutputImage(shareImageBox(page->pixelSize())).qimage();
        // The page copy is released on the worker before the result is queued back.
        page.reset();
        QMetaObject::invokeMethod(
            self.data(),
            [self, image, type, text] {
                if (!self)
                    return;
                // The service is looked up again: it belongs to the main thread.
                KXSharingService* target = self->serviceOfType(type);
                // A null image, a cancel, or no service of the kind skips perform. The run still
                // clears m_running and emits runFinished.
                if (target && !image.isNull() && !self->m_pbCtl->isCancelled())
                    target->perform(image, text);
                self->m_running = false;
                self->stopProgressbar();
                emit self->runFinished();
            },
            Qt::QueuedConnection);
    };
    kx::announcePoolHandOver();
    m_pool.start(std::move(work));
}
