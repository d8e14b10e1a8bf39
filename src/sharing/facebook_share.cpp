/*
 * Renders the page for upload and runs the Facebook share flow. The constructor creates the share
 * sheet controller, the progress sheet and the result sheet, and subscribes to four notifications
 * sent by that controller. fbShareCollage presents the sheet and signs in; KXReloadShareImage
 * renders the current page into JPEG data for the sheet. KXProgressBarDid swaps the share sheet
 * for the progress sheet, and KXProgressBarDone stops it and shows either a failure alert or the
 * result sheet. Cancelling the progress sheet aborts the client's requests.
 */
#include "sharing/facebook_share.h"

#include "model/canvas.h"
#include "export/export_dialogs.h"
#include "images/white_flattening.h"
#include "platform/foundation/bundle.h"
#include "sharing/share_view_controller.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDialog>
#include <QImageWriter>

#include <utility>

namespace {

constexpr double kFacebookMaximumSide = 960;

}  // namespace

kx::Size facebookShareImageSize(kx::Size pageSize) {
    // A 1920 by 1080 page becomes 960 by 540; a page within 960 on both sides keeps its size.
    return shareImageSize(pageSize, kFacebookMaximumSide);
}

QByteArray facebookShareImageData(KXCanvas& page) {
    // Uses the same 960 box as facebookShareImageSize, so the rendered image has the announced
    // size.
    QImage image = page.renderOutputImage(shareImageBox(page.pixelSize(), kFacebookMaximumSide)).qimage();
    if (image.isNull())
        return {};
    // JPEG has no alpha: the page goes onto white, as a viewer would show it.
    QImage opaque = kx::flattenOnWhite(std::move(image));
    // The sRGB tag is what puts the colour profile into the JPEG.
    opaque.setColorSpace(QColorSpace::SRgb);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    // A failed encode returns empty data, just as a page that cannot be rendered does.
    if (!writer.write(opaque))
        return {};
    return data;
}

int KXFacebookShareEntry::shareType() const {
    return KXShareTypeFacebook;
}

QString KXFacebookShareEntry::title() const {
    return kx::localized("Facebook");
}

KXFacebookShare::KXFacebookShare(std::function<std::shared_ptr<KXCanvas>()> currentPage, QWidget* mainWindow,
                                 KXFacebookConfig config, QObject* parent)
    : QObject(parent), m_currentPage(std::move(currentPage)), m_mainWindow(mainWindow) {
    m_fbShareCtl = std::make_unique<KXFBShareController>(std::move(config));
    m_fbShareCtl->setSheetParent(mainWindow);
    m_sharePbCtl = std::make_unique<KXShareProgressBarController>();
    m_shareResultCtl = std::make_unique<KXShareResultController>();
    kx::NotificationCenter& center = kx::NotificationCenter::defaultCenter();
    // Only notifications whose object is this share controller reach these handlers.
    const void* sheet = m_fbShareCtl.get();
    m_observations.push_back(
        center.addObserver(KXShareFacebookClose, sheet, [this](const kx::Notification&) { shareFacebookNeedClose(); }));
    m_observations.push_back(
        center.addObserver(KXReloadShareImage, sheet, [this](const kx::Notification&) { reloadShareImage(); }));
    m_observations.push_back(
        center.addObserver(KXProgressBarDid, sheet, [this](const kx::Notification&) { progressBarDid(); }));
    m_observations.push_back(center.addObserver(KXProgressBarDone, sheet, [this](const kx::Notification& note) {
        // A missing "succeeded" entry counts as a failed upload.
        progressBarDone(note.userInfo.count(QStringLiteral("succeeded")) &&
                        note.userInfo.at(QStringLiteral("succeeded")).toBool());
    }));
    // A cancelled upload is stopped on the network too, not only hidden.
    connect(m_sharePbCtl.get(), &KXShareProgressBarController::cancelled, this,
            [this] { m_fbShareCtl->fb()->cancelRequests(); });
}

KXFacebookShare::~KXFacebookShare() {
    m_observations.clear();
}

void KXFacebookShare::fbShareCollage() {
    presentSheet(m_fbShareCtl->window(), m_mainWindow, false);
    m_fbShareCtl->openWebView();
}

void KXFacebookShare::shareFacebookNeedClose() {
    m_fbShareCtl->window()->hide();
}

void KXFacebookShare::reloadShareImage() {
    // With no callback or no page, the sheet gets empty image data.
    std::shared_ptr<KXCanvas> page = m_currentPage ? m_currentPage() : nullptr;
    m_fbShareCtl->setShareImage(page ? facebookShareImageData(*page) : QByteArray());
}

void KXFacebookShare::progressBarDid() {
    // Clears the previous upload's cancel flag, or progressBarDone would treat this upload as
    // cancelled.
    m_sharePbCtl->setIsCancel(false);
    m_fbShareCtl->window()->hide();
    presentSheet(m_sharePbCtl->window(), m_mainWindow, false);
    m_sharePbCtl->start();
}

void KXFacebookShare::progressBarDone(bool succeeded) {
    m_sharePbCtl->stop();
    // A cancelled upload shows neither the alert nor the result sheet; its requests were already
    // aborted by the cancelled signal.
    if (m_sharePbCtl->isCancel())
        return;
    if (!succeeded) {
        runInformationalAlert(m_mainWindow, kx::localized("UploadFailed"), kx::localized("UploadFailedTip"));
        return;
    }
    presentSheet(m_shareResultCtl->window(), m_mainWindow, false);
}
