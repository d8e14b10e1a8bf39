/*
 * Builds usage-analytics hits as percent-encoded form strings and posts each one to the configured
 * collection address, discarding the answer. A single shared client is created once under the
 * application object and reached through defaultObject, which returns null once that client is
 * gone. Event hits collect in a queue that postEvent sends in order without emptying, so
 * trackTemplate clears it first for each template. The client id comes from the user settings and
 * is made anew only when the stored value is not 32 lower-case hexadecimal digits.
 */
#include "net/ga_object.h"

#include "net/network_access.h"
#include "net/reply_bounds.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/web_address.h"
#include "net/secure_address.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

namespace {

QByteArray encoded(const QString& value) { return QUrl::toPercentEncoding(value); }

// The shared client belongs to the application object, so that it ends before the application does.
QPointer<GAObject>& sharedClient() {
    static QPointer<GAObject> client;
    return client;
}
// Set on the first initialisation and never reset, so the shared client is created at most once,
// even if it is later destroyed.
bool sharedClientCreated = false;

// The stored client id, or a new random one stored in its place.
QString clientIDFrom(kx::UserDefaults& defaults) {
    static const QRegularExpression wellFormed(QStringLiteral("^[0-9a-f]{32}$"));
    const QString stored = defaults.stringValue(GAObject::clientIDDefaultsKey);
    if (wellFormed.match(stored).hasMatch())
        return stored;
    // Id128 gives 32 hexadecimal digits without braces or dashes, the form the check above accepts
    // on later starts.
    const QString fresh = QUuid::createUuid().toString(QUuid::Id128);
    defaults.setValue(GAObject::clientIDDefaultsKey, kx::Value(fresh));
    defaults.synchronize();
    return fresh;
}

}  // namespace

const QString GAObject::clientIDDefaultsKey = QStringLiteral("KXAnalyticsClientID");

GAObject::GAObject(kx::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_clientID(clientIDFrom(defaults)), m_network(new KXNetworkAccess(this)) {}

GAObject::GAObject(QObject* parent) : GAObject(kx::UserDefaults::standard(), parent) {}

GAObject::~GAObject() = default;

void GAObject::initializeGATrackerWithID(const QString& trackerID, const QUrl& collectURL) {
    if (sharedClientCreated)
        return;
    sharedClientCreated = true;
    GAObject* client = new GAObject(QCoreApplication::instance());
    client->setTrackerID(trackerID);
    client->setCollectURL(collectURL);
    sharedClient() = client;
}

GAObject* GAObject::defaultObject() { return sharedClient().data(); }

bool GAObject::isEnabled() const {
    return !m_trackerID.isEmpty() && kx::isSecureWebAddress(m_collectURL);
}

QByteArray GAObject::pageViewHit(const QString& pageName) const {
    return "v=1&tid=" + encoded(m_trackerID) + "&cid=" + encoded(m_clientID) +
           "&t=pageview&dh=http://" + encoded(pageName) + "/&dp=/home&dt=homepage&fl=" +
           encoded(QSysInfo::productVersion());
}

QByteArray GAObject::eventHit(const QString& category, const QString& action, const QString& label,
                              int value) const {
    return "v=" + QByteArray::number(1) + "&tid=" + encoded(m_trackerID) + "&cid=" + encoded(m_clientID) +
           "&t=event&ec=" + encoded(category) + "&ea=" + encoded(action) + "&el=" + encoded(label) +
           "&ev=" + QByteArray::number(value);
}

void GAObject::startTrackPage(const QString& pageName) { send(pageViewHit(pageName)); }

void GAObject::trackEventType(const QString& category, const QString& action, const QString& label, int value) {
    m_eventQueue.append(eventHit(category, action, label, value));
}

void GAObject::clearEvent() { m_eventQueue.clear(); }

void GAObject::postEvent() {
    for (const QByteArray& hit : m_eventQueue)
        send(hit);
}

void GAObject::send(const QByteArray& hit) {
    // A disabled client returns before any request is built, so it opens no connection.
    if (!isEnabled())
        return;
    KXNetRequest request;
    request.url = m_collectURL;
    request.method = QByteArrayLiteral("POST");
    request.body = hit;
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Hits go to the configured address only.
    request.redirects = KXRedirectPolicy::Manual;
    // The same limit is set as the transfer time-out and as a deadline over the whole reply.
    request.transferTimeoutMs = int(m_timeout.count());
    KXNetReply* reply = m_network->send(request);
    // A hit is a few hundred bytes: the whole exchange, not only each pause in it, gets the time-out.
    kx::setReplyDeadline(reply, m_timeout);
    // The answer is of no use: stop reading as soon as it starts, and drop the reply when it ends.
    connect(reply, &KXNetReply::readyRead, reply, &KXNetReply::abort);
    connect(reply, &KXNetReply::finished, reply, &QObject::deleteLater);
}

void KXGoogleAnalytics::trackTemplate(GAObject& client, const QString& category, const QString& path) {
    // A template is a folder: its path may end with a separator.
    const QFileInfo info(QDir::cleanPath(path));
    // Clearing first keeps hits of earlier templates, which postEvent leaves in the queue, from
    // being sent again.
    client.clearEvent();
    client.trackEventType(category, QStringLiteral("Template Category"), info.dir().dirName(), 1);
    client.trackEventType(category, QStringLiteral("Template Name"), info.completeBaseName(), 1);
    client.postEvent();
}

void KXGoogleAnalytics::trackTemplateWithPath(const QString& path) {
    if (GAObject* client = GAObject::defaultObject())
        trackTemplate(*client, QStringLiteral("Template"), path);
}

void KXGoogleAnalytics::trackFavoriteTemplateWithPath(const QString& path) {
    if (GAObject* client = GAObject::defaultObject())
        trackTemplate(*client, QStringLiteral("Template Favorite"), path);
}
