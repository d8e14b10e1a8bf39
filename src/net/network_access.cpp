/*
 * Wraps the network module's function table in Qt objects. KXNetworkAccess loads the table and
 * creates the module's access on its first send; each KXNetReply then forwards its queries to its
 * transfer through that table. The module reports progress through KXNetReplyEvents callbacks that
 * the reply builds; they re-emit the reply's signals and count the nesting in m_emitting. That
 * count tells the destructor whether deleting the transfer now would pull it out from under its
 * own signal. Before a transfer exists, or when the module is missing, the reply answers from its
 * own fields.
 */
#include "net/network_access.h"

#include "images/program_modules.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

// A function-local static is initialized once, with the language's thread-safe initialization, so
// the lookup and any warning happen on the first call only; a failed load stays null for the rest
// of the process.
const KXNetworkLibrary* networkLibrary() {
    static const KXNetworkLibrary* const library =
        programModuleTable<KXNetworkLibrary>("network", kNetworkLibrarySymbol, "nothing can be fetched or sent");
    return library;
}

KXNetReply::KXNetReply(const QUrl& url, QObject* parent) : QObject(parent), m_url(url) {}

KXNetReply::~KXNetReply() {
    QObject* transfer = m_transfer;
    if (!transfer)
        return;
    // Nothing of the transfer may reach this half-destroyed reply; deleting the transfer ends it, unless it is
    // inside one of its own signals, where it goes once that returns.
    QObject::disconnect(transfer, nullptr, nullptr, nullptr);
    // abort stops the transfer at once, because deleteLater waits for the event loop; since the
    // transfer was just disconnected, the finished() that abort emits reaches no one.
    if (m_emitting > 0) {
        m_library->abort(transfer);
        transfer->deleteLater();
    } else {
        delete transfer;
    }
}

KXNetReplyEvents KXNetReply::events() {
    // Each event is the reply's own signal, counted so that a reply deleted from a handler leaves the
    // transfer whole until its signal returns.
    const auto relay = [this](auto emitIt) {
        return [this, emitIt] {
            ++m_emitting;
            const QPointer<KXNetReply> alive(this);
            emitIt(this);
            if (alive)
                --m_emitting;
        };
    };
    KXNetReplyEvents events;
    events.metaDataChanged = relay([](KXNetReply* reply) { emit reply->metaDataChanged(); });
    events.readyRead = relay([](KXNetReply* reply) { emit reply->readyRead(); });
    // Written out rather than through relay, whose callbacks take no arguments.
    events.progress = [this](qint64 received, qint64 total) {
        ++m_emitting;
        const QPointer<KXNetReply> alive(this);
        emit progress(received, total);
        if (alive)
            --m_emitting;
    };
    events.finished = relay([](KXNetReply* reply) {
        // Kept so isFinished still answers true once the transfer itself is gone.
        reply->m_finished = true;
        emit reply->finished();
    });
    return events;
}

// finished() is queued so the caller of send can connect to it after send returns; the error
// fields are set now, and with no transfer error() and errorString() report them.
void KXNetReply::failUnsent(const QString& why) {
    m_error = KXNetError::Unavailable;
    m_errorString = why;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_finished = true;
            emit finished();
        },
        Qt::QueuedConnection);
}

// Each query asks the live transfer and falls back to a neutral value otherwise: status 0, length
// -1, empty data.
int KXNetReply::status() const {
    return m_transfer ? m_library->status(m_transfer) : 0;
}

QString KXNetReply::reasonPhrase() const {
    return m_transfer ? m_library->reasonPhrase(m_transfer) : QString();
}

QByteArray KXNetReply::header(const QByteArray& name) const {
    return m_transfer ? m_library->header(m_transfer, name) : QByteArray();
}

qint64 KXNetReply::contentLength() const {
    return m_transfer ? m_library->contentLength(m_transfer) : -1;
}

int KXNetReply::error() const {
    return m_transfer ? m_library->error(m_transfer) : m_error;
}

QString KXNetReply::errorString() const {
    return m_transfer ? m_library->errorString(m_transfer) : m_errorString;
}

qint64 KXNetReply::bytesAvailable() const {
    return m_transfer ? m_library->bytesAvailable(m_transfer) : 0;
}

QByteArray KXNetReply::read(qint64 maximumBytes) {
    return m_transfer ? m_library->read(m_transfer, maximumBytes) : QByteArray();
}

bool KXNetReply::isRunning() const {
    return m_transfer && m_library->isRunning(m_transfer);
}

bool KXNetReply::isFinished() const {
    return m_transfer ? m_library->isFinished(m_transfer) : m_finished;
}

void KXNetReply::abort() {
    if (m_transfer)
        m_library->abort(m_transfer);
}

KXNetworkAccess::KXNetworkAccess(QObject* parent) : QObject(parent) {}

KXNetworkAccess::~KXNetworkAccess() {
    // The replies go first: each ends its own transfer, which the module's access owns.
    const QList<KXNetReply*> replies = findChildren<KXNetReply*>(Qt::FindDirectChildrenOnly);
    // The list is copied before any deletion, so removing children does not disturb the loop.
    qDeleteAll(replies);
    delete m_access;
}

KXNetReply* KXNetworkAccess::send(const KXNetRequest& request) {
    auto* reply = new KXNetReply(request.url, this);
    const KXNetworkLibrary* library = networkLibrary();
    if (!library) {
        reply->failUnsent(QCoreApplication::translate("KXNetworkAccess",
                                                      "The program's network module is missing: nothing can be "
                                                      "fetched or sent."));
        return reply;
    }
    // The access is created only once something is sent, as a child of this, and is deleted
    // explicitly after the replies in the destructor.
    if (!m_access)
        m_access = library->createAccess(this);
    reply->m_library = library;
    // The table promises no event fires from inside send, so m_library and m_transfer are set
    // before any callback runs.
    reply->m_transfer = library->send(m_access, request, reply->events());
    return reply;
}

KXNetReply* KXNetworkAccess::get(const QUrl& url) {
    KXNetRequest request;
    request.url = url;
    return send(request);
}
