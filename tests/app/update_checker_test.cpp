/*
 * Tests the update checker: how a property-list feed is read, how the description's placeholder is
 * filled, and how the controller runs automatic and manual checks against a local HTTP server that
 * records each request. Each fixture test points the standard defaults at a settings file in its
 * own temporary directory and initializes the app delegate. It also installs a bundle without
 * string tables, so alert texts are their keys. Checkers come from checker(), whose clock is the
 * fixture's m_now, and finish() pumps events until a check reports it has finished. The last test
 * reruns one disabled test in a separate process placed away from the modules.
 */
#include "app/update_checker.h"

#include "app/app_delegate.h"
#include "net/collect_server.h"
#include "images/app_info.h"
#include "images/test_bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"
#include "support/qt_message_check.h"
#include "support/fresh_process.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using kxtest::CollectServer;

// Builds an XML property-list feed with format version 3, an interval of 7 and a description
// holding a %@ placeholder; the product version goes inside an integer element, and `extra` is
// spliced in as raw XML just before the dictionary closes, so a test can add padding or a second
// URL key after the first.
QByteArray feed(const QString& productVersion, const QString& extra = {}) {
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
            "<key>Version</key><integer>3</integer>"
            "<key>Product Version</key><integer>" + productVersion + "</integer>"
            "<key>Interval</key><real>7</real>"
            "<key>Title</key><string>Kollage 2 is out</string>"
            "<key>Description</key><string>You have %@; this one is better.</string>"
            "<key>Notes</key><string>Faster.\nSafer.</string>"
            "<key>URL</key><string>https://download.example.org/</string>" + extra +
            "</dict></plist>").toUtf8();
}

QByteArray answer(const QByteArray& body, int status = 200) {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    // The path is set before the delegate is initialized, so each test reads and writes only the
    // settings file in its own fresh directory.
    void SetUp() override {
        kx::UserDefaults::setStandardFilePath(m_dir.filePath(QStringLiteral("settings.conf")));
        AppDelegate::initialize();
        // A bundle without string tables: alerts show their keys.
        m_bundle.emplace("<key>CFBundleName</key><string>Kollage</string>");
    }
    void TearDown() override {
        // The bundle goes first, then the defaults path is cleared so no later test writes into
        // this test's directory, which is removed with the fixture.
        m_bundle.reset();
        kx::UserDefaults::setStandardFilePath(QString());
    }
    // A checker of the server's feed at build 120, version "1.2", whose clock reads `m_now`.
    std::unique_ptr<KXUpdateWindowController> checker(const CollectServer& server) {
        // The clock lambda reads m_now on each call, so moving m_now changes the time seen by
        // checkers made earlier as well as by new ones.
        auto made = std::make_unique<KXUpdateWindowController>(server.url("/feed.plist"), [this] { return m_now; });
        // Build 120 is the bar for "newer": a feed announcing 121 offers an update, while one
        // announcing 120 is up to date.
        made->setInstalledVersion(120, QStringLiteral("1.2"));
        return made;
    }
    // Returns false when the wait gives up before any checkFinished arrives, so callers assert on
    // it before looking at results.
    static bool finish(KXUpdateWindowController& c) {
        int finished = 0;
        // Disconnected on the way out: the checker outlives this call and reports later checks too.
        const QMetaObject::Connection counting =
            QObject::connect(&c, &KXUpdateWindowController::checkFinished, [&] { ++finished; });
        // Processes events directly: a nested event loop would return at once once an earlier test of the
        // program has asked the application to quit.
        const bool done = kxtest::processEventsUntil([&] { return finished > 0; });
        QObject::disconnect(counting);
        return done;
    }

    QTemporaryDir m_dir;
    std::optional<TestBundle> m_bundle;
    // A fixed UTC instant, so next-check dates can be compared exactly with m_now.addDays(n).
    QDateTime m_now = QDateTime(QDate(2026, 12, 11), QTime(12, 0), Qt::UTC);
    kxtest::DesktopDouble m_desktop;
    // The alerts the checker showed, in order.
    std::vector<kx::Alert>& m_alerts = m_desktop.alerts;
    // The alerts saying that an address could not be opened (their key: the bundle has no string tables).
    int openAlerts() const {
        return int(std::count_if(m_desktop.alerts.begin(), m_desktop.alerts.end(), [](const kx::Alert& alert) {
            return alert.message == QStringLiteral("FailedOpenURL");
        }));
    }
};

// Covers both encodings and the refusals: an XML feed, a binary list whose numbers are strings
// ("122" reads as 122, "2.5" as 2.5), and input that is not a property list, whose root is not a
// dictionary, or that is too large.
TEST(UpdateFeed, ReadsTheAnnouncementAndRefusesWhatIsNoDictionary) {
    const std::optional<KXUpdateInfo> info = KXUpdateInfo::fromFeed(feed("121"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, 3);
    EXPECT_EQ(info->productVersion, 121);
    EXPECT_DOUBLE_EQ(info->interval, 7);
    EXPECT_EQ(info->title, "Kollage 2 is out");
    EXPECT_EQ(info->notes, "Faster.\nSafer.");
    EXPECT_EQ(info->productURL, "https://download.example.org/");
    // The same in a binary property list, with the numbers written as strings.
    kx::ValueDictionary dictionary{{"Product Version", kx::Value(QStringLiteral("122"))},
                                   {"Interval", kx::Value(QStringLiteral("2.5"))}};
    const std::optional<KXUpdateInfo> binary =
        KXUpdateInfo::fromFeed(kx::writePropertyList(kx::Value(dictionary), kx::PropertyListFormat::Binary));
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->productVersion, 122);
    EXPECT_DOUBLE_EQ(binary->interval, 2.5);
    EXPECT_EQ(binary->version, 0);  // missing keys read as 0 or empty
    EXPECT_TRUE(binary->title.isEmpty());
    EXPECT_FALSE(updateIsAvailable(KXUpdateInfo{}, 0));  // no "Product Version": never an update

    EXPECT_FALSE(KXUpdateInfo::fromFeed("<html>not a feed</html>"));
    EXPECT_FALSE(KXUpdateInfo::fromFeed("<plist version=\"1.0\"><array/></plist>"));
    // The padding alone is kMaximumFeedBytes characters, so the whole feed is larger than the
    // limit, and parsing must fail even though the XML is well formed.
    EXPECT_FALSE(KXUpdateInfo::fromFeed(feed("121", "<key>Pad</key><string>" +
                                                    QString(KXUpdateWindowController::kMaximumFeedBytes, u'x') +
                                                    "</string>")));
}

// Only the first %@ is replaced, and the inserted text is taken literally: a %@ inside the version
// stays as written, and other printf-style markers are left untouched.
TEST(UpdateFeed, TheDescriptionFillsOnlyItsFirstPlaceholderLiterally) {
    EXPECT_EQ(updateDescription("%@%@%n", "1.2"), "1.2%@%n");
    EXPECT_EQ(updateDescription("Version %@ is old", "%@ 9"), "Version %@ 9 is old");
    EXPECT_EQ(updateDescription("no placeholder %s %d", "1.2"), "no placeholder %s %d");
}

// With empty settings an automatic check is due at once; each pass uses a new server and checker,
// and only the build-121 feed shows the update window.
TEST_F(UpdateCheckerTest, ASilentCheckShowsTheWindowOnlyForANewerBuild) {
    for (const char* announced : {"121", "120"}) {
        SCOPED_TRACE(announced);
        CollectServer server(answer(feed(announced)));
        auto c = checker(server);
        c->startAutomaticCheckIfDue();
        ASSERT_TRUE(finish(*c));
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].method, "GET");
        EXPECT_EQ(server.requests()[0].path, "/feed.plist");
        const bool newer = QByteArray(announced) == "121";
        EXPECT_EQ(c->isVisible(), newer);
        EXPECT_FALSE(c->checkWindow()->isVisible());
        EXPECT_TRUE(m_alerts.empty());  // silent checks report nothing else
        if (newer) {
            EXPECT_EQ(c->titleField()->text(), "Kollage 2 is out");
            // The %@ of the feed's description is filled with the installed version string "1.2".
            EXPECT_EQ(c->contentField()->text(), "You have 1.2; this one is better.");
            EXPECT_EQ(c->notesView()->toPlainText(), "Faster.\nSafer.");
        }
    }
}

// A manual check shows its progress window and reports checking() before any event is processed;
// the window closes once the answer is known.
TEST_F(UpdateCheckerTest, AManualCheckWhenUpToDateShowsItsWindowThenTheAlertAndFetchesOnce) {
    CollectServer server(answer(feed("120")));
    auto c = checker(server);
    c->checkUpdates(true);
    EXPECT_TRUE(c->checkWindow()->isVisible());
    EXPECT_TRUE(c->checking());
    ASSERT_TRUE(finish(*c));
    EXPECT_FALSE(c->checking());
    EXPECT_FALSE(c->checkWindow()->isVisible());
    ASSERT_EQ(m_alerts.size(), 1u);
    EXPECT_EQ(m_alerts[0].message, "You're up to date!");
    EXPECT_EQ(m_alerts[0].informative, "You already have the newest version of 1.2.");
    // A second manual check answers from the feed already read.
    c->checkUpdates(true);
    EXPECT_EQ(m_alerts.size(), 2u);
    EXPECT_EQ(server.requests().size(), 1u);
}

// Skipping sets the next automatic check to now plus the feed's interval (7 days). The inner block
// destroys the first checker before the stored date is read. Six days later no fetch starts; at
// seven days one does.
TEST_F(UpdateCheckerTest, SkippingWaitsTheFeedsIntervalBeforeTheNextAutomaticCheck) {
    CollectServer server(answer(feed("121")));
    {
        auto c = checker(server);
        c->startAutomaticCheckIfDue();
        ASSERT_TRUE(finish(*c));
        c->skipAction();
        EXPECT_FALSE(c->isVisible());
    }
    EXPECT_EQ(kx::UserDefaults::standard().value(KXCheckUpdateDate).toDate(), m_now.addDays(7));
    m_now = m_now.addDays(6);
    auto early = checker(server);
    early->startAutomaticCheckIfDue();
    EXPECT_FALSE(early->checking());  // within the interval: nothing fetched
    m_now = m_now.addDays(1);
    auto due = checker(server);
    due->startAutomaticCheckIfDue();
    ASSERT_TRUE(finish(*due));
    EXPECT_EQ(server.requests().size(), 2u);
    // With automatic checks off nothing is fetched, due or not.
    kx::UserDefaults::standard().setValue(KXCheckUpdateAutomaticlly, false);
    auto off = checker(server);
    off->startAutomaticCheckIfDue();
    EXPECT_FALSE(off->checking());
}

// The feed's second URL key replaces the first, as the opened address shows. Only the https
// address is opened; the file address gets one FailedOpenURL alert. In both cases the window
// closes and the next check moves 7 days out.
TEST_F(UpdateCheckerTest, UpdateOpensOnlyAWebDownloadPageAndPostponesTheNextCheck) {
    for (const char* address : {"https://download.example.org/", "file:///etc/passwd"}) {
        SCOPED_TRACE(address);
        m_desktop.openedAddresses.clear();
        m_desktop.alerts.clear();
        CollectServer server(answer(feed("121", QStringLiteral("<key>URL</key><string>%1</string>").arg(address))));
        auto c = checker(server);
        c->checkUpdates(false);
        ASSERT_TRUE(finish(*c));
        c->updateAction();
        const bool web = QByteArray(address).startsWith("https");
        EXPECT_EQ(m_desktop.openedAddressTexts(), web ? QStringList{address} : QStringList{});
        EXPECT_EQ(openAlerts(), web ? 0 : 1);
        EXPECT_FALSE(c->isVisible());
        EXPECT_EQ(kx::UserDefaults::standard().value(KXCheckUpdateDate).toDate(), m_now.addDays(7));
    }
}

// A 500 answer leaves the silent check quiet. The failure is not kept, so the manual check fetches
// again and reports the failure keys, with its progress window closed.
TEST_F(UpdateCheckerTest, AFailedFetchIsReportedToAManualCheckAndTriedAgainLater) {
    CollectServer server(answer("<html>error</html>", 500));
    auto c = checker(server);
    c->checkUpdates(false);
    ASSERT_TRUE(finish(*c));
    EXPECT_TRUE(m_alerts.empty());  // silent: quiet
    c->checkUpdates(true);
    ASSERT_TRUE(finish(*c));
    EXPECT_EQ(server.requests().size(), 2u);  // fetched again
    ASSERT_EQ(m_alerts.size(), 1u);
    EXPECT_EQ(m_alerts[0].message, "UpdateFailed");
    EXPECT_EQ(m_alerts[0].informative, "UpdateFailedTip");
    EXPECT_FALSE(c->checkWindow()->isVisible());
}

// The manual request joins the silent fetch already running: one request is made, and it is
// answered with the up-to-date alert.
TEST_F(UpdateCheckerTest, AManualCheckDuringASilentOneIsAnsweredWhenTheFetchEnds) {
    CollectServer server(answer(feed("120")));
    auto c = checker(server);
    c->checkUpdates(false);
    c->checkUpdates(true);  // while the silent fetch runs
    ASSERT_TRUE(finish(*c));
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_EQ(m_alerts.size(), 1u);
    EXPECT_EQ(m_alerts[0].message, "You're up to date!");
    EXPECT_FALSE(c->checkWindow()->isVisible());
}

// An empty URL, a file URL and plain http to a non-loopback host each fail the manual check with
// an alert, and none reaches the proxy.
TEST_F(UpdateCheckerTest, OnlyAWebFeedAddressIsFetched) {
    // Plain http goes only to the loopback; the proxy stands in for the network and must hear nothing.
    kxtest::LoopbackProxy proxy;
    ASSERT_TRUE(proxy.isListening());
    for (const QUrl& feedURL : {QUrl(), QUrl(QStringLiteral("file:///etc/hostname")),
                                QUrl(QStringLiteral("http://updates.example.org/feed.plist"))}) {
        KXUpdateWindowController c(feedURL, [this] { return m_now; });
        c.checkUpdates(true);
        ASSERT_TRUE(finish(c));
    }
    // One alert per address; only the last one's key is checked.
    ASSERT_EQ(m_alerts.size(), 3u);
    EXPECT_EQ(m_alerts[2].message, "UpdateFailed");
    EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(UpdateCheckerTest, AnOversizedAnswerIsAFailedCheck) {
    // A body ten bytes over the limit fails the check even though its Content-Length is exact.
    const QByteArray big(KXUpdateWindowController::kMaximumFeedBytes + 10, 'x');
    CollectServer server(answer(big));
    auto c = checker(server);
    c->checkUpdates(true);
    ASSERT_TRUE(finish(*c));
    ASSERT_EQ(m_alerts.size(), 1u);
    EXPECT_EQ(m_alerts[0].message, "UpdateFailed");
}

// Run by the test below in a copy of this program outside the build tree, where no network module is found.
TEST_F(UpdateCheckerTest, DISABLED_WithoutTheNetworkModuleACheckSendsNothingAndFails) {
    // The guard expects the loader's warning for the missing module, so the warning does not count
    // as an unexpected message.
    const kxtest::ExpectedQtWarning missing(QStringLiteral("\"kollage_network\" could not be loaded"));
    CollectServer server(answer(feed("121")));
    // A listening server means the empty request list shows that the checker sent nothing, not
    // that the server was unreachable.
    ASSERT_TRUE(server.isListening());
    auto c = checker(server);
    c->checkUpdates(true);
    ASSERT_TRUE(finish(*c));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(c->isVisible());
    ASSERT_EQ(m_alerts.size(), 1u);
    EXPECT_EQ(m_alerts[0].message, "UpdateFailed");
    EXPECT_EQ(m_alerts[0].informative, "UpdateFailedTip");
}

TEST(NetworkModuleTest, AProgramWithoutItsNetworkModuleSaysSoWhenAskedToCheckForUpdates) {
    // The child passes only if its one selected test passes; its output is attached to the failure
    // message.
    const kxtest::ProgramResult child =
        kxtest::runTestAwayFromTheModules(QStringLiteral("UpdateCheckerTest."
                                                         "DISABLED_WithoutTheNetworkModuleACheckSendsNothingAndFails"));
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.toStdString() << child.standardError.toStdString();
    EXPECT_TRUE(child.standardOutput.contains("[  PASSED  ] 1 test")) << child.standardOutput.toStdString();
}

}  // namespace
