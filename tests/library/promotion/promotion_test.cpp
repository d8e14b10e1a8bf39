// The promotion: the decision to show it, the description's schedule, the buttons and their analytics,
// and the web view on a loopback page.
#include "net/network_access.h"
#include "net/ga_object.h"
#include "controls/mouse_events.h"
#include "controls/web_view.h"
#include "library/promotion.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"
#include "support/http_test_server.h"
#include "support/qt_message_check.h"
#include "support/fresh_process.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;
using kx::Value;
using kx::ValueDictionary;
using kxtest::HttpTestServer;
using kxtest::Response;

namespace {

// Fixed clock handed to every decision and to settings().now, so that schedule dates such as
// kNow.addDays(4) are exact and repeatable. Giving it in UTC keeps them independent of the
// machine's time zone.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Fills in only the four fields the show decision is tested on; every other KXEvent field keeps
// its default.
KXEvent eventOf(std::int64_t version, std::int64_t id, QDateTime begin, QDateTime end) {
    KXEvent event;
    event.version = version;
    event.eventID = id;
    event.beginTime = begin;
    event.endTime = end;
    return event;
}

// One row of the decision table: a label printed on failure, the event, the id stored as last
// shown, and the expected verdict.
struct DecisionCase {
    const char* name;
    KXEvent event;
    std::int64_t lastShown;
    bool shown;
};

// Checks KXShouldShowEvent with a current format of 2, a last-shown id of 4 and the fixed clock.
// By these rows an event is shown only when its version is at least 2, its id is above 4, and kNow
// lies strictly between its begin and end times. Both bounds are exclusive: "ends now" and "begins
// now" are hidden. A default, invalid QDateTime at either end also hides it.
TEST(PromotionDecision, Table) {
    const QDateTime before = kNow.addDays(-1), after = kNow.addDays(1);
    const DecisionCase cases[] = {
        {"due", eventOf(2, 5, before, after), 4, true},
        {"newer format", eventOf(3, 5, before, after), 4, true},
        {"older format", eventOf(1, 5, before, after), 4, false},
        {"same id as last shown", eventOf(2, 4, before, after), 4, false},
        {"older id", eventOf(2, 3, before, after), 4, false},
        {"ended", eventOf(2, 5, kNow.addDays(-3), before), 4, false},
        {"ends now", eventOf(2, 5, before, kNow), 4, false},
        {"not begun", eventOf(2, 5, after, kNow.addDays(3)), 4, false},
        {"begins now", eventOf(2, 5, kNow, after), 4, false},
        {"no end time", eventOf(2, 5, before, QDateTime()), 4, false},
        {"no begin time", eventOf(2, 5, QDateTime(), after), 4, false},
    };
    // The case name is streamed into the failure message so that a failing row can be told apart
    // inside the loop.
    for (const DecisionCase& c : cases)
        EXPECT_EQ(KXShouldShowEvent(c.event, 2, c.lastShown, kNow), c.shown) << c.name;
}

// Maps each description key to its KXEvent field. Width is a float and Height a double, so the
// test shows that both kinds of number land in the double page size. 640.5 is exact in a float, so
// EXPECT_DOUBLE_EQ still holds after widening.
TEST(PromotionDecision, DescriptionFields) {
    const ValueDictionary description{{"Version", 2},
                                      {"Event ID", 7},
                                      {"Event Type", 1},
                                      {"Event Title", "Summer"},
                                      {"Width", Value(640.5f)},
                                      {"Height", Value(480.0)},
                                      {"Event Begin Time", Value(kNow)},
                                      {"Event End Time", Value(kNow.addDays(2))},
                                      {"Event Content URL", "http://127.0.0.1/page.html"},
                                      {"Event Link", "https://example.org/"},
                                      {"Interval Date", 3}};
    const KXEvent event = KXEvent::fromDescription(description);
    EXPECT_EQ(event.version, 2);
    EXPECT_EQ(event.eventID, 7);
    EXPECT_EQ(event.eventType, 1u);
    EXPECT_EQ(event.title, "Summer");
    EXPECT_DOUBLE_EQ(event.pageWidth, 640.5);
    EXPECT_DOUBLE_EQ(event.pageHeight, 480.0);
    EXPECT_EQ(event.beginTime, kNow);
    EXPECT_EQ(event.endTime, kNow.addDays(2));
    EXPECT_EQ(event.contentURL, "http://127.0.0.1/page.html");
    EXPECT_EQ(event.intervalDate, 3);
}

// Fixture for the window controller. Each test gets a settings file in a fresh temporary
// directory, a loopback HTTP server that serves /page.html, and analytics writing to those
// settings. Tests call serve() to publish a description, begin() to start reading it, then
// decide() to wait for the verdict.
class PromotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The web view's renderer runs as a separate process; test machines run as root under Xvfb or the
        // offscreen platform, where its sandbox cannot start.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        // The listening check comes before any route is set, so a failed bind stops the test
        // before anything is served.
        ASSERT_TRUE(server.isListening());
        // The settings file lives in the temporary directory, so KXEventID and KXRequestEventDate
        // start unset in every test and nothing carries over between tests.
        defaults = std::make_unique<kx::UserDefaults>(root.path() + "/settings.conf");
        // Analytics is built on the same defaults; its event queue is what the button tests
        // inspect.
        analytics = std::make_unique<GAObject>(*defaults);
        server.setRoute("/page.html", Response{200, "<html><head><title>Summer packs</title></head>"
                                                    "<body><h1>Summer packs</h1>"
                                                    "<a id='l' href='/redirect'>more</a></body></html>",
                                               "text/html", {}, {}});
        // The shared controller is reset on both sides of each test, because
        // initializeEventWithURL returns null while a controller from an earlier start still
        // exists.
        KXEventWindowController::resetSharedController();
    }
    void TearDown() override { KXEventWindowController::resetSharedController(); }

    // Waits until the window of a due promotion shows its page.
    bool waitForPage(KXEventWindowController* controller) {
        bool shown = false;
        // The connection is made before spinning, but a pageShown sent before this call is missed,
        // so call this right after decide().
        QObject::connect(controller, &KXEventWindowController::pageShown, [&] { shown = true; });
        return kxtest::waitFor([&] { return shown; }, 60s);
    }

    // Builds a version-1 description whose window runs from one day before kNow to one day after.
    // With settings().eventVersion of 1 it is due unless its id is not above the stored KXEventID.
    // intervalDays becomes "Interval Date", the wait before the next read: 4 stores
    // kNow.addDays(4) in the first fixture test.
    ValueDictionary description(int id, int type, int intervalDays = 2) {
        return {{"Version", 1},
                {"Event ID", id},
                {"Event Type", type},
                {"Event Title", "Summer"},
                {"Width", 320},
                {"Height", 200},
                {"Event Begin Time", Value(kNow.addDays(-1))},
                {"Event End Time", Value(kNow.addDays(1))},
                {"Event Content URL", server.baseAddress() + "/page.html"},
                {"Event Link", "https://example.org/summer"},
                {"Interval Date", intervalDays}};
    }
    // Serializes the dictionary as an XML property list served at /event.plist. Calling it again
    // replaces the route, which the button test does once per case.
    void serve(const ValueDictionary& d) {
        server.setRoute("/event.plist", Response{200, kx::writePropertyList(Value(d), kx::PropertyListFormat::Xml),
                                                 "application/x-plist", {}, {}});
    }
    // Settings for every controller: a fixed clock, and two attempts with a 10 ms first pause so
    // the failure test ends quickly. The openURL hook records each link in opened instead of
    // starting a browser.
    KXEventSettings settings() {
        KXEventSettings s;
        s.network = &network;
        s.defaults = defaults.get();
        s.now = [] { return kNow; };
        s.eventVersion = 1;
        s.analytics = analytics.get();
        s.openURL = [this](const QUrl& url) { opened.push_back(url); };
        s.attempts = 2;
        s.firstPause = 10ms;
        return s;
    }
    // Returns null when a controller already exists or when the stored next read date has not yet
    // come.
    KXEventWindowController* begin() {
        return KXEventWindowController::initializeEventWithURL(server.baseAddress() + "/event.plist", settings());
    }
    // Waits for the decision; true when the promotion is to be shown.
    bool decide(KXEventWindowController* controller) {
        std::optional<bool> shown;
        // Connected before waiting so the verdict cannot be missed. If no verdict arrives within
        // waitFor's default time, a failure is recorded and false is returned.
        QObject::connect(controller, &KXEventWindowController::decided, [&](bool s) { shown = s; });
        EXPECT_TRUE(kxtest::waitFor([&] { return shown.has_value(); }));
        return shown.value_or(false);
    }

    // The web engine remarks, once per process, that it runs without a sandbox and without a GPU on the test
    // platform; those notes are not faults of the promotion.
    kxtest::ExpectedQtWarning engineNotes{
        QStringLiteral("^(No suitable graphics backend found|Sandboxing disabled by user\\.?|.*QtWebEngine.*|.*Qt WebEngine.*)\\s*$"), 0};
    QTemporaryDir root;
    HttpTestServer server;
    KXNetworkAccess network;
    std::unique_ptr<kx::UserDefaults> defaults;
    std::unique_ptr<GAObject> analytics;
    // Every URL the openURL hook received, in order.
    std::vector<QUrl> opened;
};

// Event 5 is not shown when 5 is already stored as last shown, and no web view is ever built for
// it. Its interval of 4 stores kNow.addDays(4) as the next read date. So after a reset, a new
// start on the same day still returns null, and the server sees only one request.
TEST_F(PromotionTest, AnAlreadyShownPromotionStaysHiddenAndTheNextReadMovesOn) {
    defaults->setValue(KXEventID, 5);
    serve(description(5, 0, 4));
    // A QPointer is used so the last check can observe that the reset deleted the controller.
    QPointer<KXEventWindowController> controller = begin();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(decide(controller));
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(controller->webView(), nullptr);  // the web engine is not even loaded
    ASSERT_NE(controller->currentEvent(), nullptr);
    EXPECT_EQ(controller->currentEvent()->eventID, 5);
    EXPECT_EQ(defaults->value(KXRequestEventDate).toDate(), kNow.addDays(4));
    // A second start in the same launch does nothing; neither does a later launch before the date.
    EXPECT_EQ(begin(), nullptr);
    KXEventWindowController::resetSharedController();
    EXPECT_EQ(begin(), nullptr);
    EXPECT_EQ(server.requestCount("/event.plist"), 1);
    EXPECT_EQ(controller, nullptr);  // gone with the reset
}

TEST_F(PromotionTest, NoWebAddressNoPromotion) {
    // An empty address, a file address and unparsable text are each refused before any request is
    // sent and without creating a shared controller.
    for (const QString& address : {QString(), QString("file:///etc/passwd"), QString("not an address")}) {
        EXPECT_EQ(KXEventWindowController::initializeEventWithURL(address, settings()), nullptr);
        EXPECT_EQ(KXEventWindowController::sharedController(), nullptr);
    }
    EXPECT_TRUE(server.requests().empty());
}

// With an interval of 0 the stored read date is kNow.addDays(0), today, and a start on that same
// day is not blocked, so the second begin() returns a controller.
TEST_F(PromotionTest, ZeroIntervalReadsAgainAtTheNextLaunch) {
    defaults->setValue(KXEventID, 5);
    serve(description(5, 0, 0));
    ASSERT_TRUE(begin());
    EXPECT_FALSE(decide(KXEventWindowController::sharedController()));
    KXEventWindowController::resetSharedController();
    ASSERT_TRUE(begin());
}

// Both attempts get a 500, so the request count equals settings().attempts, 2. No next read date
// is stored after a failed read.
TEST_F(PromotionTest, UnreachableDescriptionIsRetriedBoundedAndNeverShown) {
    server.setRoute("/event.plist", Response{500, "", "text/plain", {}, {}});
    KXEventWindowController* controller = begin();
    EXPECT_FALSE(decide(controller));
    EXPECT_EQ(server.requestCount("/event.plist"), 2);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(defaults->hasStoredValue(KXRequestEventDate));
}

// Type 0 opens the link through openURL only for an https link; file and javascript links open
// nothing. Type 1 posts KXCheckIAPEventNotification instead, and the unknown type 7 does neither.
// In every case the click stores the event id as last shown and queues one "Check It Now" hit.
TEST_F(PromotionTest, ButtonsOpenTheLinkOrTheStoreRecordTheIdAndCount) {
    struct Case {
        int type;
        QString link;
        bool opensBrowser;
        bool postsStore;
    };
    const Case cases[] = {{0, "https://example.org/summer", true, false},
                          {0, "file:///etc/passwd", false, false},
                          {0, "javascript:alert(1)", false, false},
                          {1, "https://example.org/summer", false, true},
                          {7, "https://example.org/summer", false, false}};
    // Ids start at 11 and rise by one per case, so each description is newer than the id the
    // previous click stored. Reusing an id would leave it hidden as already shown.
    int id = 10;
    for (const Case& c : cases) {
        KXEventWindowController::resetSharedController();
        // Each decided read stores a next read date, kNow.addDays(2) for the default interval.
        // Removing it lets the following begin() read again on the same day.
        defaults->removeValue(KXRequestEventDate);
        opened.clear();
        ValueDictionary d = description(++id, c.type);
        d["Event Link"] = c.link;
        serve(d);
        int storeRequests = 0;
        kx::NotificationToken token = kx::NotificationCenter::defaultCenter().addObserver(
            KXCheckIAPEventNotification, nullptr, [&](const kx::Notification&) { ++storeRequests; });
        KXEventWindowController* controller = begin();
        ASSERT_TRUE(decide(controller));
        controller->openButton()->click();
        EXPECT_EQ(opened.size(), c.opensBrowser ? 1u : 0u) << c.link.toStdString();
        EXPECT_EQ(storeRequests, c.postsStore ? 1 : 0);
        EXPECT_EQ(defaults->integerValue(KXEventID), id);
        ASSERT_EQ(analytics->eventQueue().size(), 1);
        EXPECT_EQ(analytics->eventQueue()[0], analytics->eventHit("Event", "Summer", "Check It Now", 1));
    }
    // The close button is checked once after the table. It stores the id too, but queues a "Close"
    // hit instead of "Check It Now".
    KXEventWindowController::resetSharedController();
    defaults->removeValue(KXRequestEventDate);
    serve(description(++id, 0));
    KXEventWindowController* controller = begin();
    ASSERT_TRUE(decide(controller));
    controller->closeButton()->click();
    EXPECT_EQ(defaults->integerValue(KXEventID), id);
    EXPECT_EQ(analytics->eventQueue()[0], analytics->eventHit("Event", "Summer", "Close", 1));
}

// decide() returns before the page is on screen: isPresenting is already true, and visibility is
// only checked after pageShown. The web view takes the description's 320 by 200 size and the
// window its "Summer" title, while the engine's view carries the page's own title element.
TEST_F(PromotionTest, TheWindowShowsTheLoopbackPageOnceLoaded) {
    serve(description(3, 0));
    KXEventWindowController* controller = begin();
    ASSERT_TRUE(decide(controller));
    EXPECT_TRUE(controller->isPresenting());
    ASSERT_TRUE(waitForPage(controller));
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->windowTitle(), "Summer");
    EXPECT_EQ(controller->webView()->size(), QSize(320, 200));
    EXPECT_EQ(controller->webView()->url(), server.url("/page.html"));
    // The engine's view holds the page's own title.
    EXPECT_EQ(controller->webView()->engineView()->property("title").toString(), "Summer packs");
    QString title;
    bool read = false;
    // runJavaScript answers through its callback later, which is why a flag is set and then waited
    // on.
    controller->webView()->runJavaScript("document.querySelector('h1').textContent", [&](const QVariant& v) {
        title = v.toString();
        read = true;
    });
    ASSERT_TRUE(kxtest::waitFor([&] { return read; }, 20s));
    EXPECT_EQ(title, "Summer packs");
}

// Scans this process's memory map, a Linux file, for a mapping whose path contains the given text.
// It returns false as well when the file cannot be opened.
bool isMapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// Run alone, in a process of its own, by the test below: nothing before it has made a web view there.
TEST_F(PromotionTest, DISABLED_TheBrowserEngineComesWithTheFirstPage) {
    // Before any promotion, neither the web library, the engine core nor Qt Quick may be mapped,
    // which shows they load only with the first page.
    EXPECT_FALSE(isMapped("libkollage_web"));
    EXPECT_FALSE(isMapped("libQt6WebEngineCore")) << "the browser engine is mapped before any web page was shown";
    EXPECT_FALSE(isMapped("libQt6Quick"));
    serve(description(3, 0));
    KXEventWindowController* controller = begin();
    ASSERT_TRUE(decide(controller));
    // The engine loaded this late still shows the page.
    ASSERT_TRUE(waitForPage(controller));
    EXPECT_EQ(controller->webView()->engineView()->property("title").toString(), "Summer packs");
    EXPECT_TRUE(isMapped("libkollage_web"));
    EXPECT_TRUE(isMapped("libQt6WebEngineCore"));
}

// Runs the disabled test above alone in a new process, since any earlier test in this process may
// already have loaded the engine. Passing needs exit code 0 and gtest's line saying exactly one
// test passed, which also proves the name filter matched.
TEST(PromotionEngineTest, AProcessMapsTheBrowserEngineOnlyOnceAPageIsShown) {
    const kxtest::ProgramResult child =
        kxtest::runTestInFreshProcess(QStringLiteral("PromotionTest.DISABLED_TheBrowserEngineComesWithTheFirstPage"));
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput.toStdString() << child.standardError.toStdString();
    EXPECT_TRUE(child.standardOutput.contains("[  PASSED  ] 1 test")) << child.standardOutput.toStdString();
}

// What a page does on its own (a script moving it, a script clicking its link, a pop-up, a frame whose
// address redirects) opens nothing and leaves the promotion's site for nowhere; a person's click on a link
// opens that link in the browser and is counted, and the page stays.
TEST_F(PromotionTest, OnlyALinkAPersonClicksOpensTheBrowser) {
    // Same host on another port counts as another site.
    HttpTestServer elsewhere;  // another port: another site
    ASSERT_TRUE(elsewhere.isListening());
    elsewhere.setDefaultResponse(Response{200, "<html><body>elsewhere</body></html>", "text/html", {}, {}});
    const QString away = elsewhere.baseAddress();
    // The frame's route answers with a raw 302 pointing at the other server, so loading the iframe
    // is a cross-site redirect.
    server.setRoute("/frame", Response{0, {}, {}, {}, "HTTP/1.1 302 Found\r\nLocation: " + away.toUtf8() +
                                                        "/framed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
    // The link is a block 80 pixels high at the page's top-left corner with no margin, so a click
    // at (20, 20) lands on it. The capture-phase mousedown listener counts real presses in
    // window.presses.
    server.setRoute("/page.html",
                    Response{200,
                             ("<html><body style='margin:0'>"
                              "<a id='l' href='" + away + "/clicked' style='display:block;height:80px'>more</a>"
                              "<iframe src='/frame' width='100' height='40'></iframe>"
                              "<script>window.presses = 0;"
                              "document.addEventListener('mousedown', function () { ++window.presses; }, true);"
                              "</script></body></html>").toUtf8(),
                             "text/html", {}, {}});
    serve(description(3, 0));
    KXEventWindowController* controller = begin();
    ASSERT_TRUE(decide(controller));
    std::set<QString> refused;
    // Refused navigations are kept by path in a set, so a repeated refusal does not change the
    // count awaited below.
    QObject::connect(controller, &KXEventWindowController::navigationRefused,
                     [&](const QUrl& url) { refused.insert(url.path()); });
    bool shown = false;
    QObject::connect(controller, &KXEventWindowController::pageShown, [&] { shown = true; });
    ASSERT_TRUE(kxtest::waitFor([&] { return shown; }, 60s));
    // The page's own script moves it, clicks its link and opens a window.
    controller->webView()->runJavaScript("location.href = '" + away + "/scripted';"
                                         "document.getElementById('l').click();"
                                         "window.open('" + away + "/popup');");
    ASSERT_TRUE(kxtest::waitFor([&] { return refused.size() == 3; }, 20s)) << refused.size();
    EXPECT_EQ(refused, (std::set<QString>{"/scripted", "/clicked", "/popup"}));
    EXPECT_TRUE(opened.empty());
    for (const char* path : {"/scripted", "/clicked", "/popup"})
        EXPECT_EQ(elsewhere.requestCount(path), 0) << path;
    EXPECT_EQ(controller->webView()->url(), server.url("/page.html"));

    // A person clicks the link. The engine drops input that comes before it can take it (seen on a loaded
    // machine, though the page had loaded), as a person would see nothing happen: the click is made again
    // until the page has felt a press.
    analytics->clearEvent();
    QWidget* surface = controller->webView()->engineView()->focusProxy();
    ASSERT_NE(surface, nullptr);
    // Asks the page how many presses its listener saw and waits up to 20 s for the answer. A query
    // that never answers counts as no press.
    const auto pressesFelt = [&] {
        std::optional<int> presses;
        controller->webView()->runJavaScript("window.presses", [&](const QVariant& v) { presses = v.toInt(); });
        return kxtest::waitFor([&] { return presses.has_value(); }, 20s) && *presses > 0;
    };
    // At most 10 clicks are made, each followed by up to 2 s waiting for openURL. The loop ends as
    // soon as the page reports a press.
    for (int attempt = 0; attempt < 10 && !pressesFelt(); ++attempt) {
        kxtest::click(surface, QPointF(20, 20));
        kxtest::waitFor([&] { return !opened.empty(); }, 2s);
    }
    ASSERT_TRUE(kxtest::waitFor([&] { return !opened.empty(); }, 20s));
    const QUrl clicked(away + "/clicked");
    // Repeated clicks may hand the link over more than once, so each entry is checked rather than
    // the count.
    for (const QUrl& url : opened)
        EXPECT_EQ(url, clicked);
    ASSERT_EQ(analytics->eventQueue().size(), 1);
    // The hit's label is the clicked address. The other server never sees /clicked, and the view
    // stays on the promotion page: the link goes to openURL and is not loaded in the view.
    EXPECT_EQ(analytics->eventQueue()[0], analytics->eventHit("Event", "Summer", clicked.toString(), 1));
    EXPECT_EQ(elsewhere.requestCount("/clicked"), 0);
    EXPECT_EQ(controller->webView()->url(), server.url("/page.html"));
}

// The content page redirects to another site. The load finishes with false, the window stays
// hidden, nothing is opened, and the other server is never reached.
TEST_F(PromotionTest, APageThatRedirectsAwayIsNeverShownAndOpensNothing) {
    HttpTestServer elsewhere;
    ASSERT_TRUE(elsewhere.isListening());
    elsewhere.setDefaultResponse(Response{200, "<html><body>elsewhere</body></html>", "text/html", {}, {}});
    server.setRoute("/page.html", Response{0, {}, {}, {}, "HTTP/1.1 302 Found\r\nLocation: " +
                                                             elsewhere.baseAddress().toUtf8() +
                                                             "/landing\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
    serve(description(3, 0));
    KXEventWindowController* controller = begin();
    ASSERT_TRUE(decide(controller));
    std::optional<bool> loaded;
    QObject::connect(controller->webView(), &KXWebView::loadFinished, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(kxtest::waitFor([&] { return loaded.has_value(); }, 60s));
    EXPECT_FALSE(*loaded);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(elsewhere.requestCount("/landing"), 0);
}

TEST_F(PromotionTest, ThePromotionIsReadOnlyOverHttps) {
    // Plain http away from the loopback is never asked; a description naming such a page is not shown.
    kxtest::LoopbackProxy proxy;
    ASSERT_TRUE(proxy.isListening());
    // A plain-http description address on a non-loopback host is refused outright. A description
    // read from the loopback that names a plain-http content page is decided false without
    // building a web view, and the proxy's empty log shows that host was never asked.
    EXPECT_EQ(KXEventWindowController::initializeEventWithURL("http://promotion.example.org/event.plist", settings()),
              nullptr);
    ValueDictionary plain = description(3, 0);
    plain["Event Content URL"] = "http://promotion.example.org/page.html";
    serve(plain);
    KXEventWindowController* controller = begin();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(decide(controller));
    EXPECT_EQ(controller->webView(), nullptr);
    EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
