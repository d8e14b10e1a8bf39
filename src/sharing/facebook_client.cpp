/*
 * Signs in to the Graph service and sends Graph requests with the access token it gets. A token
 * request uses the token in memory, or else reads the token store asynchronously, and shows the
 * login page when neither token fits. loginURL, isLoginSuccessURL and loginAnswer build the login
 * address and read its redirect, and setAccessToken takes the outcome. notifyDelegateForToken
 * saves any token it holds and tells the delegate whether one is valid. sendRequest builds the
 * address, and for POST a multipart body, and keeps each reply in m_replies until finished hands
 * the answer to the delegate or cancelRequests aborts it.
 */
#include "sharing/facebook_client.h"

#include "export/export_dialogs.h"
#include "sharing/facebook_login_sheet.h"
#include "sharing/facebook_token_store.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "net/network_access.h"
#include "net/reply_bounds.h"
#include "platform/foundation/web_address.h"
#include "net/secure_address.h"

#include <QBuffer>
#include <QDialog>
#include <QImageWriter>
#include <QProgressBar>
#include <QUrlQuery>

namespace {

QString infoString(const char* key) {
    return kx::Bundle::main().infoValue(QString::fromLatin1(key)).toString();
}

// Percent-encodes every character but the unreserved ones, so that "&", "=", "+" and "#" in a value stay
// part of it.
QString encoded(const QString& text) {
    // Only letters, digits and -._~ stay unencoded, so a+b=c becomes a%2Bb%3Dc.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The query of `url` with the pairs added, keys and values fully encoded.
void addEncodedItems(QUrl& url, const QList<QPair<QString, QString>>& pairs) {
    QUrlQuery query(url);
    for (const auto& [key, value] : pairs)
        query.addQueryItem(encoded(key), encoded(value));
    url.setQuery(query);
}

bool isFileValue(const QVariant& value) {
    // Images and raw byte arrays are the file parameters. They are kept out of the URL and sent as
    // file parts of a POST body.
    return value.typeId() == QMetaType::QImage || value.typeId() == QMetaType::QByteArray;
}

QByteArray tiffData(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1);  // LZW
    writer.write(image);
    return bytes;
}

// Quotes a multipart parameter, leaving out the characters that would end it.
QByteArray quotedField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // A quote or a line break inside the value would end the field or the header, so each becomes
    // its percent escape: a"b gives "a%22b".
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

}  // namespace

// ---- configuration and token ----

KXFacebookConfig KXFacebookConfig::fromInfo() {
    KXFacebookConfig config;
    config.webAddress = QUrl(infoString("FacebookWebAddress"));
    config.graphAddress = QUrl(infoString("FacebookGraphAddress"));
    config.appID = infoString("FacebookAppID");
    return config;
}

bool KXFacebookConfig::isComplete() const {
    return kx::isSecureWebAddress(webAddress) && kx::isSecureWebAddress(graphAddress) && !appID.isEmpty();
}

PhAuthenticationToken::PhAuthenticationToken(QString token, qint64 secondsToExpiry, QString permissions)
    : m_token(std::move(token)), m_permissions(std::move(permissions)) {
    // A secondsToExpiry of 0 leaves m_expiry invalid, which acceptStoredToken treats as never
    // expiring. A negative value puts the expiry in the past.
    if (secondsToExpiry != 0)
        m_expiry = QDateTime::currentDateTimeUtc().addSecs(secondsToExpiry);
}

// ---- client ----

PhFacebook::PhFacebook(const QString& appID, PhFacebookDelegate* delegate, KXFacebookConfig config, QObject* parent)
    : QObject(parent),
      m_appID(appID),
      m_delegate(delegate),
      m_config(std::move(config)),
      m_store(std::make_unique<KXFacebookTokenStore>()),
      m_network(new KXNetworkAccess(this)) {}

PhFacebook::~PhFacebook() {
    cancelRequests();
}

void PhFacebook::setTokenStore(std::unique_ptr<KXFacebookTokenStore> store) {
    if (store)
        m_store = std::move(store);
}

bool PhFacebook::isSignInFacebook() const {
    return m_store->hasStoredToken();
}

void PhFacebook::getAccessTokenForPermissions(const QStringList& permissions, bool cached) {
    const QString requested = permissions.join(QLatin1Char(','));
    // Each call increases m_tokenRequest. A store answer that arrives after a newer call, or after
    // invalidateCachedToken, carries an older number and is dropped.
    const quint64 request = ++m_tokenRequest;
    // The store is read only when cached is asked for and no token is held. Otherwise the held
    // token is judged at once.
    if (cached && !m_token) {
        QPointer<PhFacebook> self(this);
        m_store->load([self, permissions, requested, request](std::optional<KXStoredFacebookToken> stored) {
            if (!self || request != self->m_tokenRequest)
                return;
            if (stored && !self->m_token) {
                // No stored expiry: a token that does not expire; a past one stays in the past.
                qint64 seconds = 0;
                // A stored expiry 3600 s ahead gives 3600. One already past would give 0 or less,
                // and 0 would mean no expiry, so it becomes -1 and stays expired.
                if (stored->expiry.isValid()) {
                    seconds = QDateTime::currentDateTimeUtc().secsTo(stored->expiry);
                    if (seconds <= 0)
                        seconds = -1;
                }
                self->m_token = std::make_unique<PhAuthenticationToken>(stored->token, seconds, stored->permissions);
            }
            // This runs even when nothing was stored, and then it leads to the login.
            self->acceptStoredToken(permissions, requested);
        });
        return;
    }
    acceptStoredToken(permissions, requested);
}

void PhFacebook::acceptStoredToken(const QStringList& permissions, const QString& requested) {
    Q_UNUSED(permissions);
    // A held token is reused only when its permission text equals the requested comma-joined list,
    // ignoring case; the order of the permissions must match too.
    if (m_token && m_token->permissions().compare(requested, Qt::CaseInsensitive) == 0) {
        const QDateTime expiry = m_token->expiry();
        // A token with no expiry, or one still ahead, is reported at once. While m_isOpen is
        // false, a held token with matching permissions is reported whatever its expiry.
        if (!expiry.isValid() || expiry > QDateTime::currentDateTimeUtc() || !m_isOpen) {
            notifyDelegateForToken({});
            return;
        }
    }
    // Any other case drops the token and shows the login.
    m_token.reset();
    showLogin(requested);
}

QUrl PhFacebook::redirectURL() const {
    QUrl url = m_config.webAddress;
    url.setPath(QStringLiteral("/connect/login_success.html"));
    return url;
}

QUrl PhFacebook::loginURL(const QString& permissions) const {
    QUrl url = m_config.webAddress;
    url.setPath(QStringLiteral("/dialog/oauth"));
    // response_type token asks for the token in the redirect's fragment, which is where
    // loginAnswer reads it.
    addEncodedItems(url, {{QStringLiteral("client_id"), m_appID},
                          {QStringLiteral("redirect_uri"), redirectURL().toString(QUrl::FullyEncoded)},
                          {QStringLiteral("scope"), permissions},
                          {QStringLiteral("response_type"), QStringLiteral("token")}});
    return url;
}

bool PhFacebook::isLoginSuccessURL(const QUrl& url) const {
    const QUrl success = redirectURL();
    // Scheme, host, port and path must all match, with case ignored except in the port. Query and
    // fragment are not compared, as they carry the answer. port(-1) lets an absent port match only
    // another absent one.
    return url.isValid() && url.scheme().compare(success.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(success.host(), Qt::CaseInsensitive) == 0 &&
           url.port(-1) == success.port(-1) && url.path().compare(success.path(), Qt::CaseInsensitive) == 0;
}

KXFacebookLoginAnswer PhFacebook::loginAnswer(const QUrl& url) {
    // The token comes in the fragment; an error may come in either part.
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    const QUrlQuery query(url);
    auto value = [&](const QString& key) {
        const QString inFragment = fragment.queryItemValue(key, QUrl::FullyDecoded);
        // A non-empty value in the fragment wins over one in the query.
        return inFragment.isEmpty() ? query.queryItemValue(key, QUrl::FullyDecoded) : inFragment;
    };
    KXFacebookLoginAnswer answer;
    // The token is taken only from the fragment.
    answer.accessToken = fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    bool ok = false;
    const qint64 expires = fragment.queryItemValue(QStringLiteral("expires_in")).toLongLong(&ok);
    // A missing, unreadable or non-positive expires_in gives 0, which the token reads as no
    // expiry. A value of 5184000 is kept as it is.
    answer.expiresIn = ok && expires > 0 ? expires : 0;
    answer.errorDescription = value(QStringLiteral("error_description"));
    return answer;
}

void PhFacebook::showLogin(const QString& permissions) {
    const QUrl url = loginURL(permissions);
    // A delegate that answers true handles the login itself, and no sheet is made.
    if (m_delegate && m_delegate->needsAuthentication(url, permissions))
        return;
    // The sheet is made once and reused for later logins.
    if (!m_webViewController)
        m_webViewController = std::make_unique<PhWebViewController>(this);
    PhWebViewController* sheet = m_webViewController.get();
    sheet->setSheetParent(m_sheetParent);
    // The sheet is presented, with its progress bar, only while m_isOpen is set. Otherwise the
    // page is only loaded.
    if (m_isOpen) {
        sheet->setIsShow(true);
        presentSheet(sheet->window(), m_sheetParent, false);
        sheet->progress()->show();
    }
    sheet->setPermissions(permissions);
    sheet->load(url);
}

void PhFacebook::closeFacebookWeb() {
    if (m_webViewController)
        m_webViewController->cancel();
}

bool PhFacebook::webViewVisible() const {
    return m_webViewController && m_webViewController->isVisible();
}

void PhFacebook::setAccessToken(const QString& token, qint64 expiresIn, const QString& permissions, const QString& error) {
    // An empty token clears any held one, so the delegate hears valid false along with the error
    // text.
    if (token.isEmpty())
        m_token.reset();
    else
        m_token = std::make_unique<PhAuthenticationToken>(token, expiresIn, permissions);
    notifyDelegateForToken(error);
}

void PhFacebook::notifyDelegateForToken(const QString& error) {
    if (m_token) {
        // Every report of a held token saves it again, even a token that was just loaded from the
        // store.
        m_store->save({m_token->authenticationToken(), m_token->expiry(), m_token->permissions()});
        if (m_delegate)
            m_delegate->tokenResult({{QStringLiteral("valid"), true}});
        return;
    }
    QVariantMap result{{QStringLiteral("valid"), false}};
    // The error entry is added only when there is text.
    if (!error.isEmpty())
        result.insert(QStringLiteral("error"), error);
    if (m_delegate)
        m_delegate->tokenResult(result);
}

void PhFacebook::invalidateCachedToken() {
    // Increasing the counter also drops any store load still pending.
    ++m_tokenRequest;
    m_token.reset();
    m_store->clear();
    if (m_webViewController)
        m_webViewController->deleteCookies();
}

// ---- requests ----

QUrl PhFacebook::serializeURL(const QUrl& base, const KXGraphParams& params, const QString& httpMethod) {
    QList<QPair<QString, QString>> pairs;
    for (const auto& [key, value] : params) {
        // File values never go into the URL. With GET they are only logged and then lost.
        if (isFileValue(value)) {
            if (httpMethod == QLatin1String("GET"))
                qInfo("can not use GET to upload a file");
            continue;
        }
        // Only string values go into the URL; values of other types are left out.
        if (value.typeId() == QMetaType::QString)
            pairs.append({key, value.toString()});
    }
    QUrl url = base;
    addEncodedItems(url, pairs);
    return url;
}

QByteArray PhFacebook::generatePostBody(const KXGraphParams& params) {
    // Each part starts with "--" and the boundary, and the body ends with the boundary followed by
    // "--". The boundary must not occur inside any part.
    const QByteArray boundary = "--" + kFacebookBoundary;
    QByteArray body;
    // All text parts come before all file parts, each group in the order params iterates.
    for (const auto& [key, value] : params) {
        if (isFileValue(value))
            continue;
        body += boundary + "\r\n";
        body += "Content-Disposition: form-data; name=" + quotedField(key) + "\r\n\r\n";
        // Text values go in as raw UTF-8, with no escaping.
        body += value.toString().toUtf8() + "\r\n";
    }
    for (const auto& [key, value] : params) {
        if (!isFileValue(value))
            continue;
        QByteArray data;
        QByteArray type = "content/unknown";
        QString fileName = key;
        if (value.typeId() == QMetaType::QImage) {
            data = tiffData(value.value<QImage>());
            type = "image/tiff";
            fileName += QStringLiteral(".tiff");
        } else {
            data = value.toByteArray();
            // Bytes that begin with the JPEG start marker are sent as JPEG. Other bytes stay
            // content/unknown, with the bare key as the file name.
            if (data.startsWith("\xFF\xD8\xFF")) {
                type = "image/jpeg";
                fileName += QStringLiteral(".jpg");
            }
        }
        body += boundary + "\r\n";
        body += "Content-Disposition: form-data; name=" + quotedField(key) + "; filename=" + quotedField(fileName) +
                "\r\n";
        body += "Content-Type: " + type + "\r\n\r\n";
        body += data + "\r\n";
    }
    body += boundary + "--\r\n";
    return body;
}

QUrl PhFacebook::requestURL(const QString& path, const KXGraphParams& params, bool usePostRequest) const {
    QUrl url = m_config.graphAddress;
    // A path may bring its own query ("me/photos?limit=5").
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    // "me/photos?limit=5" gives the path /me/photos and the query limit=5.
    QString basePath = mark < 0 ? path : path.left(mark);
    if (!basePath.startsWith(QLatin1Char('/')))
        basePath.prepend(QLatin1Char('/'));
    url.setPath(basePath);
    if (mark >= 0)
        url.setQuery(path.mid(mark + 1));
    const QString token = m_token ? m_token->authenticationToken() : QString();
    // String params go into the URL for POST as well as into the body. Only the place of
    // access_token differs: after them for POST, before them for GET.
    if (usePostRequest) {
        url = serializeURL(url, params, QStringLiteral("POST"));
        addEncodedItems(url, {{QStringLiteral("access_token"), token}});
    } else {
        addEncodedItems(url, {{QStringLiteral("access_token"), token}});
        url = serializeURL(url, params, QStringLiteral("GET"));
    }
    return url;
}

void PhFacebook::sendRequest(const QString& path) {
    sendRequest(path, {}, false);
}

void PhFacebook::sendRequest(const QString& path, const KXGraphParams& params, bool usePostRequest) {
    // Without a token the call does nothing: no request is sent and the delegate gets no answer.
    if (!m_token)
        return;
    KXNetRequest request;
    request.url = requestURL(path, params, usePostRequest);
    request.transferTimeoutMs = m_config.requestTimeoutSeconds * 1000;
    request.alwaysNetwork = true;
    request.setHeader("User-Agent", "FacebookConnect");
    // Redirects are followed only to secure addresses.
    kx::followOnlySecureRedirects(request);
    if (usePostRequest) {
        request.method = QByteArrayLiteral("POST");
        request.setHeader("Content-Type", "multipart/form-data; boundary=" + kFacebookBoundary);
        request.body = generatePostBody(params);
    }
    KXNetReply* reply = m_network->send(request);
    // Beyond the transfer timeout, the reply gets an overall deadline and a size limit from the
    // config.
    kx::setReplyDeadline(reply, m_config.requestDeadline);
    kx::limitReplySize(reply, m_config.maximumAnswerBytes);
    m_replies.append(reply);
    // path is captured so that the answer names its request, and this as context ends the
    // connection along with the client.
    connect(reply, &KXNetReply::finished, this, [this, reply, path] { finished(reply, path); });
    // Every request sent posts KXDownLoadAlbums, whatever its path.
    kx::NotificationCenter::defaultCenter().post(KXDownLoadAlbums, this);
}

void PhFacebook::cancelRequests() {
    // exchange empties m_replies first, so nothing run during an abort sees those replies.
    // Disconnecting first keeps finished from running for an aborted reply.
    const QList<KXNetReply*> replies = std::exchange(m_replies, {});
    for (KXNetReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PhFacebook::finished(KXNetReply* reply, const QString& path) {
    m_replies.removeOne(reply);
    // deleteLater keeps the reply alive while it is read below.
    reply->deleteLater();
    const int status = reply->status();
    // An HTTP error keeps its body: the service explains there what went wrong (an expired token, say). A
    // reply cut off on the way (refused, timed out, or given up for its size) brings no answer at all, not
    // the part of one that had arrived.
    const int error = reply->error();
    // Only errors numbered between None and FirstProxyError count as cut off. Replies with any
    // other error keep their body.
    const bool cutOff = error > KXNetError::None && error < KXNetError::FirstProxyError;
    // No more than maximumAnswerBytes is read.
    const QByteArray raw = cutOff ? QByteArray() : reply->read(m_config.maximumAnswerBytes);
    if (error != KXNetError::None) {
        // The reply's own error text names the address, and with it the token: only the path and the
        // status go to the log.
        qInfo("Graph request %s failed (HTTP status %d)", qPrintable(path), status);
    }
    if (!m_delegate)
        return;
    // result holds the body as text and raw holds the same bytes. sender lets a delegate that
    // serves several clients tell them apart.
    m_delegate->requestResult({{QStringLiteral("result"), QString::fromUtf8(raw)},
                               {QStringLiteral("request"), path},
                               {QStringLiteral("raw"), raw},
                               {QStringLiteral("status"), status},
                               {QStringLiteral("sender"), QVariant::fromValue<QObject*>(this)}});
}
