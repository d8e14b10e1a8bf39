// Desktop notices over D-Bus, against a notification service of the test's own on a private message bus.
#include "library/user_notifications.h"
#include "support/event_wait.h"
#include "support/outside_tools.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Serves events for a while.
void serveEvents(std::chrono::milliseconds time) {
    // The deadline is fixed once, so the predicate turns true only when the clock passes it:
    // events are pumped for the whole span and no earlier condition can end the wait.
    const auto end = std::chrono::steady_clock::now() + time;
    kxtest::processEventsUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

// A stand-in for the desktop's notification service: records each Notify call and answers with an id.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Only the arguments the tests check are kept; the replaced id, icon and timeout of each
    // Notify call are dropped.
    struct Call {
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    std::vector<Call> calls;

public slots:
    // The parameters follow the notification interface's Notify method in order; the three unnamed
    // ones are the replaced id, the icon and the expiry timeout.
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        calls.push_back({appName, summary, body, actions, hints});
        // The first call is answered with 41, the id the first test later uses in its
        // ActionInvoked and NotificationClosed signals.
        return uint(calls.size()) + 40;
    }
};

class UserNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_TOOLS("dbus-daemon");
        // `--nofork` keeps the daemon a child of this QProcess so TearDown can kill it, and
        // `--print-address` makes its first output line the bus address.
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon.waitForStarted());
        // The code waits for a whole line, so `readLine` never returns a partial address.
        ASSERT_TRUE(kxtest::processEventsUntil([&] { return daemon.canReadLine(); }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        service = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "kx-test-service"));
        ASSERT_TRUE(service->isConnected());
        // Owning the well-known name makes calls addressed to the notification service reach this
        // connection and so the fake.
        ASSERT_TRUE(service->registerService("org.freedesktop.Notifications"));
        // `ExportAllSlots` exposes `Notify` as a D-Bus method, under the interface name taken from
        // `Q_CLASSINFO`.
        ASSERT_TRUE(service->registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("kx-test-service");
        QDBusConnection::disconnectFromBus("kx-test-client");
        daemon.kill();
        daemon.waitForFinished();
    }
    // Qt reuses a connection by its name, so TearDown can close it with
    // `disconnectFromBus("kx-test-client")`.
    QDBusConnection client() { return QDBusConnection::connectToBus(address, "kx-test-client"); }
    void emitSignal(const char* name, const QVariantList& arguments) {
        // The signals use the path and interface a real notification service would emit from.
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", name);
        signal.setArguments(arguments);
        ASSERT_TRUE(service->send(signal));
    }

    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> service;
    FakeNotificationService fake;
};

TEST_F(UserNotificationsTest, ANoticeReachesTheServiceAndItsActivationComesBack) {
    KXDesktopNotifications notices(client());
    std::vector<QString> activated;
    QObject::connect(&notices, &KXUserNotifications::notificationActivated,
                     [&](const QString& identifier) { activated.push_back(identifier); });
    KXUserNotification notice;
    notice.identifier = "news-7";
    notice.title = "New packs";
    notice.informativeText = "Have a look";
    notice.actionButtonTitle = "Check";
    notice.deliveryDelay = 50ms;
    notices.scheduleNotification(notice);
    serveEvents(20ms);
    EXPECT_TRUE(fake.calls.empty());  // not before its delay
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return !fake.calls.empty(); }));
    EXPECT_EQ(fake.calls[0].summary, "New packs");
    EXPECT_EQ(fake.calls[0].body, "Have a look");
    // Actions come in key/label pairs: a "default" entry with an empty label, then the button's
    // key and its title.
    EXPECT_EQ(fake.calls[0].actions, (QStringList{"default", "", "check", "Check"}));
    EXPECT_TRUE(fake.calls[0].hints.contains("sound-name"));
    // The library can match id 41 to "news-7" only after Notify's reply arrives, so it is given
    // time before any signal is sent.
    serveEvents(50ms);  // the answer with the notice's id

    // Another application's notice, then ours (id 41) clicked.
    emitSignal("ActionInvoked", {uint(99), QString("default")});
    // The id 99 was never issued here, so only the second signal may activate a notice.
    emitSignal("ActionInvoked", {uint(41), QString("check")});
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return !activated.empty(); }));
    serveEvents(50ms);
    EXPECT_EQ(activated, std::vector<QString>{"news-7"});

    // Once closed, the id means nothing any more.
    emitSignal("NotificationClosed", {uint(41), uint(2)});
    // Once the id is closed it maps to no notice; the 100ms wait lets this signal arrive, and the
    // count staying at 1 shows it was ignored.
    emitSignal("ActionInvoked", {uint(41), QString("default")});
    serveEvents(100ms);
    EXPECT_EQ(activated.size(), 1u);
}

TEST_F(UserNotificationsTest, ANoticeWithoutButtonOrSoundAndNoBusAtAll) {
    KXDesktopNotifications notices(client());
    KXUserNotification notice;
    notice.identifier = "Summer";
    notice.title = "Installed";
    notice.playsDefaultSound = false;
    notices.scheduleNotification(notice);
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return !fake.calls.empty(); }));
    // With no button title, only the "default" pair is sent.
    EXPECT_EQ(fake.calls[0].actions, (QStringList{"default", ""}));
    EXPECT_FALSE(fake.calls[0].hints.contains("sound-name"));
    // Without a bus a notice is dropped quietly.
    KXDesktopNotifications unconnected(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "kx-none"));
    unconnected.scheduleNotification(notice);
    serveEvents(20ms);
    // The fake still holds only the first call, so nothing from the unconnected instance reached
    // the bus.
    EXPECT_EQ(fake.calls.size(), 1u);
    // TearDown closes only the service and client connections, so this named connection is closed
    // here.
    QDBusConnection::disconnectFromBus("kx-none");
}

}  // namespace

#include "user_notifications_test.moc"
