// The module "kollage_network": Qt's network access manager and its replies, as the table the program reaches
// them through.
#include "net/network_library.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

#include <utility>

namespace {

// Each assertion pins a KXNetError number to Qt's enumerator, so error() passes Qt's int through
// untranslated; a mismatch stops the build here.
static_assert(int(QNetworkReply::NoError) == KXNetError::None);
static_assert(int(QNetworkReply::ConnectionRefusedError) == KXNetError::ConnectionRefused);
static_assert(int(QNetworkReply::RemoteHostClosedError) == KXNetError::RemoteHostClosed);
static_assert(int(QNetworkReply::HostNotFoundError) == KXNetError::HostNotFound);
static_assert(int(QNetworkReply::TimeoutError) == KXNetError::Timeout);
static_assert(int(QNetworkReply::OperationCanceledError) == KXNetError::OperationCanceled);
static_assert(int(QNetworkReply::TooManyRedirectsError) == KXNetError::TooManyRedirects);
static_assert(int(QNetworkReply::InsecureRedirectError) == KXNetError::InsecureRedirect);
static_assert(int(QNetworkReply::ProxyConnectionRefusedError) == KXNetError::FirstProxyError);
// The transport has no failure of this number; it is the reply's own.
static_assert(KXNetError::Unavailable > int(QNetworkReply::InsecureRedirectError) &&
              KXNetError::Unavailable < int(QNetworkReply::UnknownNetworkError));

// Every transfer that send returns is a QNetworkReply, which is what makes this unchecked cast
// hold; any other object passed in is undefined behaviour.
QNetworkReply* asReply(QObject* transfer) {
    return static_cast<QNetworkReply*>(transfer);
}

const QNetworkReply* asReply(const QObject* transfer) {
    return static_cast<const QNetworkReply*>(transfer);
}

// Each request's policy attribute, set in send, overrides this manager default.
QObject* createAccess(QObject* parent) {
    auto* access = new QNetworkAccessManager(parent);
    // Each request says which redirects it follows.
    access->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return access;
}

// Any value not listed falls to NoLessSafe, the same as the request's default.
QNetworkRequest::RedirectPolicy qtPolicy(KXRedirectPolicy policy) {
    switch (policy) {
    case KXRedirectPolicy::SameOrigin:
        return QNetworkRequest::SameOriginRedirectPolicy;
    case KXRedirectPolicy::Manual:
        return QNetworkRequest::ManualRedirectPolicy;
    case KXRedirectPolicy::NoLessSafe:
        break;
    }
    return QNetworkRequest::NoLessSafeRedirectPolicy;
}

QObject* send(QObject* accessObject, const KXNetRequest& request, KXNetReplyEvents events) {
    auto* access = static_cast<QNetworkAccessManager*>(accessObject);
    QNetworkRequest qtRequest(request.url);
    // setRawHeader replaces an earlier value of the same name, so a header added twice keeps its
    // last value.
    for (const auto& [name, value] : request.headers)
        qtRequest.setRawHeader(name, value);
    qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, qtPolicy(request.redirects));
    // A negative count leaves Qt's own bound in place, as the request's comment says of -1.
    if (request.maximumRedirects >= 0)
        qtRequest.setMaximumRedirectsAllowed(request.maximumRedirects);
    // Zero or negative leaves the transfer timeout unset.
    if (request.transferTimeoutMs > 0)
        qtRequest.setTransferTimeout(request.transferTimeoutMs);
    if (request.alwaysNetwork)
        qtRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = nullptr;
    // GET and HEAD send no body; every verb other than GET, HEAD, POST and PUT goes through
    // sendCustomRequest with the body.
    if (request.method == "GET")
        reply = access->get(qtRequest);
    else if (request.method == "HEAD")
        reply = access->head(qtRequest);
    else if (request.method == "POST")  // so that redirects of a post are followed as posts are
        reply = access->post(qtRequest, request.body);
    else if (request.method == "PUT")
        reply = access->put(qtRequest, request.body);
    else
        reply = access->sendCustomRequest(qtRequest, request.method, request.body);
    // Each callback uses the reply as its context, so it runs on the reply's thread and is dropped
    // with the reply; an empty std::function is skipped rather than connected.
    if (events.metaDataChanged)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, std::move(events.metaDataChanged));
    if (events.readyRead)
        QObject::connect(reply, &QNetworkReply::readyRead, reply, std::move(events.readyRead));
    if (events.progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, std::move(events.progress));
    if (events.finished)
        QObject::connect(reply, &QNetworkReply::finished, reply, std::move(events.finished));
    return reply;
}

int status(const QObject* transfer) {
    // Before the answer's head arrives the attribute is invalid and toInt gives 0, which is the
    // status documented for that case.
    return asReply(transfer)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString reasonPhrase(const QObject* transfer) {
    return asReply(transfer)->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
}

QByteArray header(const QObject* transfer, const QByteArray& name) {
    return asReply(transfer)->rawHeader(name);
}

qint64 contentLength(const QObject* transfer) {
    const QVariant length = asReply(transfer)->header(QNetworkRequest::ContentLengthHeader);
    // Without a Content-Length header the variant is invalid, giving -1; otherwise, for example, a
    // header of 2048 gives 2048.
    return length.isValid() ? length.toLongLong() : -1;
}

int error(const QObject* transfer) {
    return int(asReply(transfer)->error());
}

QString errorString(const QObject* transfer) {
    return asReply(transfer)->errorString();
}

qint64 bytesAvailable(const QObject* transfer) {
    return asReply(transfer)->bytesAvailable();
}

QByteArray read(QObject* transfer, qint64 maximumBytes) {
    QNetworkReply* reply = asReply(transfer);
    // Reading a reply that is no longer open gives an empty array instead of a read on a closed
    // device.
    if (!reply->isOpen())
        return {};
    // A negative bound means the whole unread body.
    return maximumBytes < 0 ? reply->readAll() : reply->read(maximumBytes);
}

bool isRunning(const QObject* transfer) {
    return asReply(transfer)->isRunning();
}

bool isFinished(const QObject* transfer) {
    return asReply(transfer)->isFinished();
}

void abort(QObject* transfer) {
    asReply(transfer)->abort();
}

// The initializers must follow the field order of KXNetworkLibrary; the version comes first so the
// loading side can compare it with kVersion before using the rest.
const KXNetworkLibrary table{KXNetworkLibrary::kVersion,
                             createAccess,
                             send,
                             status,
                             reasonPhrase,
                             header,
                             contentLength,
                             error,
                             errorString,
                             bytesAvailable,
                             read,
                             isRunning,
                             isFinished,
                             abort};

}  // namespace

// extern "C" and default visibility export the symbol unmangled, so the program can find it by the
// name kNetworkLibrarySymbol; the pointer is to a namespace-scope table that lives as long as the
// module stays loaded.
extern "C" __attribute__((visibility("default"))) const KXNetworkLibrary* kxNetworkLibrary() {
    return &table;
}
