/*
 * Shows notices through the desktop's notification service over D-Bus. scheduleNotification either
 * delivers at once or arms a single-shot timer that delivers later. deliver sends an asynchronous
 * Notify call, and when the reply arrives it records the service's notice id against the caller's
 * identifier in m_shown. The constructor subscribes to the service's ActionInvoked and
 * NotificationClosed signals, so clicks can be mapped back to identifiers through m_shown and
 * closed notices can be dropped from it. With no connected bus, nothing is subscribed and nothing
 * is sent.
 */
#include "library/user_notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// "default" is the key the service reports when the notice body itself is clicked; "check" is the
// key given to the optional button; actionInvoked matches both.
const QString kDefaultAction = QStringLiteral("default");
const QString kButtonAction = QStringLiteral("check");

}  // namespace

KXDesktopNotifications::KXDesktopNotifications(QObject* parent)
    : KXDesktopNotifications(QDBusConnection::sessionBus(), parent) {}

KXDesktopNotifications::KXDesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : KXUserNotifications(parent), m_bus(bus) {
    // deliver also returns early on a disconnected bus, so skipping the subscriptions here leaves
    // nothing waiting for replies.
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

void KXDesktopNotifications::scheduleNotification(const KXUserNotification& notification) {
    if (notification.deliveryDelay.count() <= 0) {
        deliver(notification);
        return;
    }
    // The lambda holds its own copy of the notification, and the timer is tied to this object, so
    // it does not fire after the object is destroyed.
    QTimer::singleShot(notification.deliveryDelay, this, [this, notification] { deliver(notification); });
}

void KXDesktopNotifications::deliver(const KXUserNotification& notification) {
    if (!m_bus.isConnected())
        return;  // no desktop session: the notice cannot be shown, and nothing else depends on it
    // Actions are key/label pairs: the default action gets an empty label, and the button pair is
    // added only for a non-empty title. For example, "Open" gives {"default", "", "check",
    // "Open"}.
    QStringList actions{kDefaultAction, QString()};
    if (!notification.actionButtonTitle.isEmpty())
        actions << kButtonAction << notification.actionButtonTitle;
    QVariantMap hints;
    if (notification.playsDefaultSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Notify arguments in order: application name, replaced id 0 (a new notice), no icon, summary,
    // body, actions, hints, and expiry -1 (the server's default).
    call << QCoreApplication::applicationName() << uint(0) << QString() << notification.title
         << notification.informativeText << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The identifier is copied out because the reply arrives after this call has returned.
    const QString identifier = notification.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (!reply.isError())
            m_shown.insert(reply.value(), identifier);
        w->deleteLater();
    });
}

void KXDesktopNotifications::actionInvoked(uint id, const QString& actionKey) {
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        return;  // another application's notice
    // Any other action key from our own notice is ignored.
    if (actionKey == kDefaultAction || actionKey == kButtonAction)
        emit notificationActivated(it.value());
}

void KXDesktopNotifications::notificationClosed(uint id, uint) {
    // Removing an id that was never recorded does nothing.
    m_shown.remove(id);
}
