/*
 * Downloads one URL into a file. start() refuses an insecure address or a missing manager, opens a
 * kx::FileWriter, then sends a request with redirect, timeout and deadline bounds and connects
 * three reply signals. onMetaDataChanged checks the announced length, and onReadyRead streams each
 * chunk into the writer within the size limit. fail() keeps the first error text and aborts the
 * reply. onFinished drains the last bytes, picks one error, then commits or cancels the file and
 * emits finished(). cancel() disconnects and tears everything down with no signal.
 */
#include "net/url_download.h"

#include "net/network_access.h"
#include "platform/foundation/atomic_file.h"
#include "net/reply_bounds.h"
#include "platform/foundation/web_address.h"
#include "net/secure_address.h"

#include <QMetaObject>

KXURLDownload::KXURLDownload(KXNetworkAccess* manager,
                             const QUrl& url,
                             const QString& destinationPath,
                             QObject* parent)
    : QObject(parent), m_manager(manager), m_url(url), m_destination(destinationPath) {}

KXURLDownload::~KXURLDownload() {
    // Destroying a download mid-transfer aborts the reply and discards the scratch file, so the
    // destination is left as it was.
    cancel();
}

// Setting m_done makes a later start() return at once, so a refused download cannot be started
// again.
void KXURLDownload::finishLater(bool ok, const QString& errorText) {
    m_done = true;
    // The call is queued so finished() never fires from inside start(). Because `this` is the
    // context object, Qt drops the call if the object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, ok, errorText] {
            // A cancel() between queueing and delivery silences the signal.
            if (!m_cancelled)
                emit finished(ok, errorText);
        },
        Qt::QueuedConnection);
}

void KXURLDownload::start() {
    // A live reply, or a download that has ended or been cancelled, stops here, so finished()
    // comes at most once.
    if (m_reply || m_done)
        return;
    m_received = 0;
    m_total = -1;
    m_error.clear();
    // The refusal comes before any file is opened, so the destination is never touched.
    if (!kx::isSecureWebAddress(m_url)) {
        finishLater(false, tr("Only https addresses can be downloaded (\"%1\").").arg(m_url.toDisplayString()));
        return;
    }
    if (!m_manager) {
        finishLater(false, tr("There is no network access."));
        return;
    }
    // The file is opened before anything is sent, so an unwritable destination fails without
    // network traffic.
    m_file = std::make_unique<kx::FileWriter>(m_destination);
    if (QString reason; !m_file->open(&reason)) {
        // The writer is dropped so that neither onFinished nor cancel() acts on a file that never
        // opened.
        m_file.reset();
        finishLater(false, tr("The download cannot be saved: %1").arg(reason));
        return;
    }
    KXNetRequest request;
    request.url = m_url;
    kx::followOnlySecureRedirects(request);
    request.maximumRedirects = m_maximumRedirects;
    request.transferTimeoutMs = m_timeout;
    // The body is saved as it is: no compressed transfer whose length would differ from the announced one.
    request.setHeader("Accept-Encoding", "identity");
    // `Send` must return a reply here, since it is used at once and m_manager was checked non-null
    // above.
    m_reply = m_manager->send(request);
    // The deadline bounds the whole transfer, unlike transferTimeoutMs, which only bounds a stall.
    kx::setReplyDeadline(m_reply, std::chrono::milliseconds(m_deadline));
    connect(m_reply, &KXNetReply::metaDataChanged, this, &KXURLDownload::onMetaDataChanged);
    connect(m_reply, &KXNetReply::readyRead, this, &KXURLDownload::onReadyRead);
    connect(m_reply, &KXNetReply::finished, this, &KXURLDownload::onFinished);
}

void KXURLDownload::cancel() {
    m_done = true;
    m_cancelled = true;
    // The reply is detached and disconnected first, so nothing abort() emits can reach onFinished
    // and emit finished(). deleteLater is used because this may run inside one of the reply's
    // signals.
    if (KXNetReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->cancel();
        m_file.reset();
    }
}

void KXURLDownload::fail(const QString& errorText) {
    // The first error wins. For example, after the size limit aborts the reply, the abort's own
    // error does not replace the size message.
    if (m_error.isEmpty())
        m_error = errorText;
    // The abort ends the transfer; the recorded text is then what onFinished reports.
    if (m_reply)
        m_reply->abort();
}

bool KXURLDownload::successfulStatus() const {
    const int status = m_reply->status();
    // A status of 0 counts as success, as does 200–299: 204 passes, while 301 and 404 do not.
    return status == 0 || (status >= 200 && status < 300);
}

void KXURLDownload::onMetaDataChanged() {
    // Only a successful answer's length matters; a redirect's or error page's Content-Length says
    // nothing about the file.
    if (!m_reply || !successfulStatus())
        return;
    m_total = m_reply->contentLength();
    // With the default limit of 2^30 bytes, an announced 2^31 fails before any body byte is
    // written. A missing length (-1) never fails here.
    if (m_total > m_maximumSize)
        fail(tr("The download is %1 bytes long, more than the %2 allowed.").arg(m_total).arg(m_maximumSize));
}

void KXURLDownload::onReadyRead() {
    // Once an error is recorded, any bytes still arriving before the abort takes effect are
    // ignored.
    if (!m_reply || !m_file || !m_error.isEmpty())
        return;
    // The body of a redirect or of an error answer is not the file.
    const int status = m_reply->status();
    if (!successfulStatus() || (status >= 300 && status < 400)) {
        // The bytes are read and thrown away, so the reply's buffer does not hold them.
        m_reply->readAll();
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    // The check comes before the write, so the file never exceeds the limit. With a limit of 1000,
    // 900 received and a chunk of 200, 1100 > 1000 fails and none of the chunk is written.
    if (m_received + chunk.size() > m_maximumSize) {
        fail(tr("The download is larger than the %1 bytes allowed.").arg(m_maximumSize));
        return;
    }
    if (!m_file->write(chunk)) {
        fail(tr("The download cannot be saved: %1").arg(m_file->errorString()));
        return;
    }
    m_received += chunk.size();
    // total stays -1 when no length was announced.
    emit progress(m_received, m_total);
}

void KXURLDownload::onFinished() {
    KXNetReply* reply = m_reply;
    if (!reply)
        return;
    // This collects bytes still buffered that no readyRead delivered.
    onReadyRead();
    // The reply is detached first, so a later cancel() (from the destructor, say) does not abort a
    // reply that has already ended.
    m_reply = nullptr;
    reply->deleteLater();
    m_done = true;
    QString error = m_error;
    // Precedence: the error recorded by this object, then too many redirects, an insecure
    // redirect, a non-2xx status, OperationCanceled (given a timeout message, since an abort by
    // fail() already left its own text) and lastly any other reply error.
    if (error.isEmpty()) {
        const int status = reply->status();
        if (reply->error() == KXNetError::TooManyRedirects) {
            error = tr("The server redirected the download more than %1 times.").arg(m_maximumRedirects);
        } else if (reply->error() == KXNetError::InsecureRedirect) {
            error = tr("The server sent the download on to an address that is not https, which is refused.");
        } else if (status != 0 && (status < 200 || status >= 300)) {
            const QString reason = reply->reasonPhrase();
            error = tr("The server answered %1 %2 for \"%3\".").arg(status).arg(reason, m_url.toDisplayString());
        } else if (reply->error() == KXNetError::OperationCanceled) {
            error = tr("The server did not answer in time.");
        } else if (reply->error() != KXNetError::None) {
            error = tr("The download failed: %1").arg(reply->errorString());
        }
    }
    // Commit runs only when nothing failed; a commit that fails becomes the error.
    if (QString reason; error.isEmpty() && !m_file->commit(&reason))
        error = tr("The download cannot be saved: %1").arg(reason);
    // On any error the scratch file is discarded, which leaves an earlier destination file intact.
    if (!error.isEmpty() && m_file)
        m_file->cancel();
    m_file.reset();
    // The signal is emitted directly: this runs from the reply's signal, not from start(), and
    // cancel() disconnects so it cannot reach here after a cancel.
    emit finished(error.isEmpty(), error);
}
