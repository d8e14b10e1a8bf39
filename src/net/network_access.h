// Requests over the network and their replies. The transport is Qt's network access in the module
// "kollage_network" (net/network_library.h), loaded when the first request is sent: the program maps it, and
// the libraries it needs, only once the person does something that reaches the network.
#pragma once

#include "net/network_library.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class KXNetworkAccess;

// The answer to one request, as it arrives. Its signals come on the thread that sent the request; finished()
// comes once, also after abort() (from inside it) and when the request could not be sent at all. Deleting a
// reply ends its transfer.
class KXNetReply : public QObject {
    Q_OBJECT
public:
    ~KXNetReply() override;

    QUrl url() const { return m_url; }
    // The HTTP status, 0 before the answer's head arrived or when there is none.
    int status() const;
    QString reasonPhrase() const;
    // A header of the answer (name in any case); empty when there is none.
    QByteArray header(const QByteArray& name) const;
    // The announced length of the body, -1 when there is none.
    qint64 contentLength() const;
    // A KXNetError value: None, or why the transfer ended.
    int error() const;
    QString errorString() const;
    qint64 bytesAvailable() const;
    // Up to `maximumBytes` of the body not read yet (all of it when negative).
    QByteArray read(qint64 maximumBytes);
    QByteArray readAll() { return read(-1); }
    bool isRunning() const;
    bool isFinished() const;
    // Ends the transfer with KXNetError::OperationCanceled; finished() comes from inside the call.
    void abort();

signals:
    void metaDataChanged();
    void readyRead();
    // Bytes of the body received so far and the announced length (-1 when none).
    void progress(qint64 received, qint64 total);
    void finished();

private:
    friend class KXNetworkAccess;
    KXNetReply(const QUrl& url, QObject* parent);
    KXNetReplyEvents events();
    void failUnsent(const QString& why);

    QUrl m_url;
    const KXNetworkLibrary* m_library = nullptr;
    QPointer<QObject> m_transfer;
    // Set while one of its signals is emitted for the transfer, which must not be deleted from inside it.
    int m_emitting = 0;
    bool m_finished = false;
    int m_error = KXNetError::None;
    QString m_errorString;
};

// Where a thread's requests are sent from: it keeps the connections of its requests for reuse. Loads the
// network module with the first request, not before. Use it on the thread it belongs to.
class KXNetworkAccess : public QObject {
    Q_OBJECT
public:
    explicit KXNetworkAccess(QObject* parent = nullptr);
    ~KXNetworkAccess() override;

    // Sends the request. The reply is a child of this access (it goes with it at the latest); its owner
    // deletes it once done with it. When the network module is missing, the reply finishes later with
    // KXNetError::Unavailable and a sentence saying so.
    KXNetReply* send(const KXNetRequest& request);
    KXNetReply* get(const QUrl& url);

private:
    QObject* m_access = nullptr;
};

// The table of the network module, loaded on the first call (once per process; thread-safe); null, with a
// warning, when the module cannot be found or loaded: nothing can be fetched or sent then.
const KXNetworkLibrary* networkLibrary();
