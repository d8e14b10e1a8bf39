// The content store against a loopback catalogue server: caching, version checks, pack image folders,
// news notices, image fetches, retries, the failed state and the download rows.
#include "net/network_access.h"
#include "controls/hover_table_view.h"
#include "controls/table_cell_view.h"
#include "images/failure_alert.h"
#include "images/file_utilities.h"
#include "library/store_controller.h"
#include "library/template_alerts.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"
#include "library/user_notifications.h"
#include "support/desktop_double.h"
#include "support/http_test_server.h"
#include "support/qt_message_check.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using kx::Value;
using kx::ValueArray;
using kx::ValueDictionary;
using kxtest::HttpTestServer;
using kxtest::Response;

namespace {

// Records every scheduled notice in delivery order instead of showing it, so tests can count
// notices and read their fields; the inherited notificationActivated signal is still emitted by
// hand to simulate a click.
class FakeNotifications : public KXUserNotifications {
public:
    void scheduleNotification(const KXUserNotification& notification) override { delivered.push_back(notification); }
    std::vector<KXUserNotification> delivered;
};

// Starts nothing: it keeps each pack's callbacks so a test can drive progress and the finished
// outcome itself, and records the order and addresses of the starts.
class FakePackFetcher : public KXPackFetcher {
public:
    void start(const QString& identifier, const QUrl& url, Callbacks callbacks) override {
        started.push_back(identifier);
        urls.push_back(url);
        running[identifier] = std::move(callbacks);
    }
    // Cancelling forgets the callbacks, so a later running[identifier] would create an empty entry
    // rather than reach the cancelled fetch.
    void cancel(const QString& identifier) override { running.erase(identifier); }
    std::vector<QString> started;
    std::vector<QUrl> urls;
    std::map<QString, Callbacks> running;
};

// Encodes a 4×4 image of one colour as PNG; the colour lets a test tell which logo or preview
// ended up on screen.
QByteArray pngBytes(QColor color) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Always answers 200 with the dictionary as a property list; XML unless the caller asks for
// another encoding.
Response plist(const ValueDictionary& dictionary, kx::PropertyListFormat format = kx::PropertyListFormat::Xml) {
    return {200, kx::writePropertyList(Value(dictionary), format), "application/x-plist", {}, {}};
}

class StoreTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary root holding the data folder, the boxes folder and the
    // settings file, and a fixed clock at noon UTC that tests move by hand.
    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        dataFolder = root.path() + "/Data";
        boxesFolder = root.path() + "/Boxes";
        QDir().mkpath(dataFolder);
        QDir().mkpath(boxesFolder);
        defaults = std::make_unique<kx::UserDefaults>(root.path() + "/settings.conf");
        clock = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
        // Three image routes are served by default; the winter preview has none, so tests that
        // need it add it themselves.
        server.setRoute("/logo/summer/logo.png", Response{200, pngBytes(Qt::red), "image/png", {}, {}});
        server.setRoute("/logo/winter/logo.png", Response{200, pngBytes(Qt::blue), "image/png", {}, {}});
        server.setRoute("/logo/summer/preview.png", Response{200, pngBytes(Qt::green), "image/png", {}, {}});
        // Every alert is answered at once with the first button, and its message and informative
        // text are joined with " | "; DownloadRowsShowProgressAndOutcome compares against that
        // joined form.
        desktop.answerAlert = [this](const kx::Alert& alert) {
            alerts.push_back(alert.message + " | " + alert.informative);
            return kx::AlertAnswer{0, false};
        };
    }

    // The logo and preview addresses come from logoFolder, not from the name, so two products can
    // share one image folder. Their parent segment, such as "summer", is the folder the store
    // caches them in under the data folder.
    ValueDictionary product(const QString& identifier, const QString& name, const QString& logoFolder, int version = 1) {
        return {{"Name", name},
                {"Description", "About " + name},
                {"Identifier", identifier},
                {"Content URL", server.baseAddress() + "/packs/" + name + ".zip"},
                {"Logo URL", server.baseAddress() + "/logo/" + logoFolder + "/logo.png"},
                {"Preview URL", server.baseAddress() + "/logo/" + logoFolder + "/preview.png"},
                {"Version", version}};
    }
    // The news key is only added for a non-empty identifier, so a list built without news carries
    // no announcement.
    ValueDictionary productList(ValueArray products, const QString& news = {}) {
        ValueDictionary list{{"Products", Value(std::move(products))}};
        if (!news.isEmpty())
            list["IAPNewsIdentifier"] = news;
        return list;
    }
    // Serves the version document as XML and the list as binary.
    // FreshInstallFetchesVersionThenListAndWritesCache uses the binary form to show that the cache
    // holds the bytes as received. The interval is in seconds: 3600 moves the next check to clock
    // + 1 hour.
    void serveCatalogue(int version, const ValueDictionary& list, int interval = 3600) {
        server.setRoute("/version.plist",
                        plist({{"Version", version}, {"URL", server.baseAddress() + "/list/products.plist"},
                               {"Interval", interval}}));
        server.setRoute("/list/products.plist", plist(list, kx::PropertyListFormat::Binary));
    }
    KXStoreSettings settings() {
        KXStoreSettings s;
        s.catalogue.network = &network;
        s.catalogue.defaults = defaults.get();
        s.catalogue.notifications = &notices;
        // Reads the member on every call, so moving clock between stores changes what the store
        // sees as now.
        s.catalogue.now = [this] { return clock; };
        s.catalogue.dataFolder = dataFolder;
        s.catalogue.versionURL = server.url("/version.plist");
        // Three attempts, with a first pause of 20 ms and the default timer.
        // AFailedCatalogueShowsRetryThatLoadsIt counts those three list requests.
        s.catalogue.retry = {3, 20ms, {}};
        s.boxesFolder = boxesFolder;
        s.packFetcher = &fetcher;
        return s;
    }
    // Showing the window starts the load, so every wait and every server route that a test relies
    // on must be in place before this call.
    std::unique_ptr<KXStoreController> openStore() {
        auto store = std::make_unique<KXStoreController>(settings());
        store->showWindow();
        return store;
    }
    // True once at least one row is present; an empty list can never satisfy it.
    bool waitShown(KXStoreController& store) {
        return kxtest::waitFor([&] { return !store.tableContents().empty(); });
    }
    // The retry button exists only in the failed state, so its presence is the signal that loading
    // gave up.
    bool waitFailed(KXStoreController& store) {
        return kxtest::waitFor([&] { return store.retryButton() != nullptr; });
    }
    // Puts a cached list on disk as a previous run would have left it.
    void cacheList(const ValueDictionary& list, int version, QDateTime updateTime) {
        // Records the list address, the version and the next update time, in the same three
        // settings that a successful fetch writes.
        defaults->setValue(KXProductsListURL, server.baseAddress() + "/list/products.plist");
        defaults->setValue(KXProductsListVersion, version);
        defaults->setValue(KXProductsListUpdateTime, Value(updateTime));
        QFile file(dataFolder + "/products.plist");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kx::writePropertyList(Value(list), kx::PropertyListFormat::Xml));
    }
    std::vector<QByteArray> requestPaths() const {
        std::vector<QByteArray> paths;
        for (const auto& request : server.requests())
            paths.push_back(request.path);
        return paths;
    }

    // The offscreen test platform cannot bring a window to the front and says so; Qt 6.4 words that notice
    // as one about reparenting.
    kxtest::ExpectedQtWarning frontNotice{QStringLiteral("^This plugin does not support setParent!$"), 0};
    // Members are destroyed in reverse order, so the temporary root and server outlive the network
    // access, fakes and alert record that stores use.
    QTemporaryDir root;
    HttpTestServer server;
    KXNetworkAccess network;
    QString dataFolder, boxesFolder;
    std::unique_ptr<kx::UserDefaults> defaults;
    QDateTime clock;
    FakeNotifications notices;
    FakePackFetcher fetcher;
    std::vector<QString> alerts;
    kxtest::DesktopDouble desktop;
};

TEST_F(StoreTest, FreshInstallFetchesVersionThenListAndWritesCache) {
    const ValueDictionary list = productList({product("p1", "Summer", "summer"), product("p2", "Winter", "winter")});
    serveCatalogue(3, list);
    auto store = openStore();
    // Before the list arrives, the loading view is up and "Download All" is disabled; both change
    // once rows exist.
    EXPECT_NE(store->loadingView(), nullptr);
    EXPECT_FALSE(store->downloadAllItem()->isEnabled());
    ASSERT_TRUE(waitShown(*store));
    // The version document must come first and the list second; later requests are image fetches.
    ASSERT_GE(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].path, "/version.plist");
    EXPECT_EQ(server.requests()[1].path, "/list/products.plist");
    QFile cached(dataFolder + "/products.plist");
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), kx::writePropertyList(Value(list), kx::PropertyListFormat::Binary));
    EXPECT_EQ(defaults->integerValue(KXProductsListVersion), 3);
    // The next check is the fixed clock plus the served interval: 12:00 + 3600 s = 13:00.
    EXPECT_EQ(defaults->value(KXProductsListUpdateTime).toDate(), clock.addSecs(3600));
    EXPECT_EQ(store->loadingView(), nullptr);
    EXPECT_TRUE(store->downloadAllItem()->isEnabled());
    ASSERT_EQ(store->tableContents().size(), 2u);
    // Rows follow the list's order, so row 1 is the second product, Winter.
    EXPECT_EQ(store->cellForRow(1)->titleTextField()->text(), "Winter");
    EXPECT_EQ(store->cellForRow(1)->descriptionTextField()->text(), "About Winter");
    // The logos arrive, are shown and cached in each pack's folder.
    ASSERT_TRUE(kxtest::waitFor([&] { return !store->tableContents()[1]->logoImage().isNull(); }));
    EXPECT_TRUE(QFile::exists(dataFolder + "/winter/logo.png"));
    EXPECT_FALSE(store->cellForRow(1)->imageView()->pixmap().isNull());
    // It fades in.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(store->cellForRow(1)->imageView()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(kxtest::waitFor([&] { return fade->opacity() == 1.0; }));
}

TEST_F(StoreTest, WithinTheIntervalNoRequestIsMade) {
    // The update time is a minute ahead of now, so the cached list is still current and no version
    // check is due.
    cacheList(productList({product("p1", "Summer", "summer")}), 3, clock.addSecs(60));
    QDir().mkpath(dataFolder + "/summer");
    QFile logo(dataFolder + "/summer/logo.png");
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.write(pngBytes(Qt::red));
    logo.close();
    // Matches the product's version 1, so the prepared summer logo folder is not treated as out of
    // date and is kept.
    defaults->setValue(KXStoreSettingsKey("p1"), 1);
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    // Lets any late requests arrive before checking that none did.
    kxtest::serveEvents(100ms);
    // The streamed message is only built when the expectation fails, so front() is only read when
    // there is a request.
    EXPECT_TRUE(server.requests().empty()) << server.requests().front().path.toStdString();
    EXPECT_FALSE(store->tableContents()[0]->logoImage().isNull());
}

struct VersionCase {
    const char* name;
    int storedVersion;
    int publishedVersion;
    bool listFetched;
};

class StoreVersionTest : public StoreTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(StoreVersionTest, IntervalPassedChecksTheVersion) {
    const VersionCase& c = GetParam();
    const ValueDictionary oldList = productList({product("p1", "Summer", "summer")});
    const ValueDictionary newList = productList({product("p1", "Summer", "summer"), product("p2", "Winter", "winter")});
    // The update time is one second in the past, so the interval has passed and the version
    // document must be asked for.
    cacheList(oldList, c.storedVersion, clock.addSecs(-1));
    serveCatalogue(c.publishedVersion, newList, 7200);
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    EXPECT_EQ(server.requestCount("/version.plist"), 1);
    EXPECT_EQ(server.requestCount("/list/products.plist"), c.listFetched ? 1 : 0);
    EXPECT_EQ(store->tableContents().size(), c.listFetched ? 2u : 1u);
    // The stored version becomes the published one in every case. In StoredHigher that means 5
    // drops to 3 without the list being fetched.
    EXPECT_EQ(defaults->integerValue(KXProductsListVersion), c.publishedVersion);
    // Even with no new list, the next check moves to now + 7200 s.
    EXPECT_EQ(defaults->value(KXProductsListUpdateTime).toDate(), clock.addSecs(7200));
    QFile cached(dataFolder + "/products.plist");
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    const auto onDisk = kx::readPropertyList(cached.readAll());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, Value(c.listFetched ? newList : oldList));
}

// Equal (3→3) and StoredHigher (5→3) keep the cached single-row list; only Rise (2→3) fetches the
// two-row one.
INSTANTIATE_TEST_SUITE_P(Versions, StoreVersionTest,
                         ::testing::Values(VersionCase{"Equal", 3, 3, false}, VersionCase{"Rise", 2, 3, true},
                                           VersionCase{"StoredHigher", 5, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, UnreachableVersionDocumentUsesTheCache) {
    cacheList(productList({product("p1", "Summer", "summer")}), 3, clock.addSecs(-1));
    // A failing version document with a cached list still shows the cached rows, not the failed
    // state.
    server.setRoute("/version.plist", Response{500, "no", "text/plain", {}, {}});
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    EXPECT_EQ(store->tableContents().size(), 1u);
}

// Both packs have a stored version of 1. Summer is published at 2, so only its folder is cleared;
// Winter's stays.
TEST_F(StoreTest, APackVersionRiseRemovesOnlyItsImageFolder) {
    for (const char* folder : {"summer", "winter"}) {
        QDir().mkpath(dataFolder + "/" + folder);
        QFile file(dataFolder + "/" + folder + "/old.png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    defaults->setValue(KXStoreSettingsKey("p1"), 1);
    defaults->setValue(KXStoreSettingsKey("p2"), 1);
    serveCatalogue(1, productList({product("p1", "Summer", "summer", 2), product("p2", "Winter", "winter", 1)}));
    server.setSilent(false);
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    EXPECT_FALSE(QFile::exists(dataFolder + "/summer/old.png"));
    EXPECT_TRUE(QFile::exists(dataFolder + "/winter/old.png"));
    // The cached list sits beside the pack folders and must survive the clearing.
    EXPECT_TRUE(QFile::exists(dataFolder + "/products.plist"));
    // After clearing, each pack's stored version follows the published one.
    EXPECT_EQ(defaults->integerValue(KXStoreSettingsKey("p1")), 2);
    EXPECT_EQ(defaults->integerValue(KXStoreSettingsKey("p2")), 1);
}

TEST_F(StoreTest, HostileLogoAddressesDeleteNothingOutsideTheDataFolder) {
    // A folder beside the data folder, and a link inside it that points at that folder.
    const QString outside = root.path() + "/victim";
    QDir().mkpath(outside);
    QFile precious(outside + "/precious.txt");
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    // A symbolic link inside the data folder pointing at the outside folder, so removing "linked"
    // as a pack folder must remove only the link.
    ASSERT_TRUE(QFile::link(outside, dataFolder + "/linked"));
    const QString base = server.baseAddress();
    // Addresses whose parent segment is "..", an encoded dot or separator, empty, hidden,
    // non-http, a link, or contains a NUL. Each one checks that clearing a pack folder never
    // reaches beyond the data folder.
    const std::vector<QString> logos = {
        base + "/../victim/logo.png", base + "/%2E%2E/logo.png",    base + "/a/..%2Fvictim/logo.png",
        base + "/logo.png",            base + "/.hidden/logo.png",  "file:///" + root.path() + "/victim/logo.png",
        base + "/linked/logo.png",     base + "/a%5C..%5Cvictim/logo.png", base + "/a%00b/logo.png"};
    for (const QString& logo : logos) {
        // A stored version of 0 and a check against 5 count as a rise, so each entry tries to
        // clear the folder named by its logo address.
        KXProductResourceEntity entry(dataFolder, defaults.get());
        entry.productIdentifier = "hostile";
        entry.setLogoURL(logo);
        defaults->setValue(KXStoreSettingsKey("hostile"), 0);
        entry.checkVersion(5);
        EXPECT_TRUE(QFile::exists(outside + "/precious.txt")) << logo.toStdString();
        EXPECT_TRUE(QFileInfo(root.path()).isDir());
    }
    // The link itself went; what it pointed at stayed.
    EXPECT_FALSE(QFileInfo(dataFolder + "/linked").isSymLink());
    EXPECT_TRUE(QFile::exists(outside + "/precious.txt"));
    EXPECT_TRUE(QFileInfo(dataFolder).isDir());
}

// Plain names are non-empty, are not "." or "..", do not start with a dot, and contain no slash,
// backslash or NUL.
TEST_F(StoreTest, NamesFromAddressesAreRefused) {
    for (const QString& name : {QString(""), QString("."), QString(".."), QString("a/b"), QString("a\\b"),
                                QString("a") + QChar(0) + "b", QString(".hidden")})
        EXPECT_FALSE(isPlainFileName(name)) << name.toStdString();
    EXPECT_TRUE(isPlainFileName("Summer Pack"));
    const QString base = "http://127.0.0.1/";
    EXPECT_EQ(KXStoreFileNameForURL(base + "list/products.plist"), "products.plist");
    // A trailing slash, a dot segment (plain or percent-encoded), an encoded backslash, or a
    // non-http scheme all give an empty name, which callers treat as no file.
    EXPECT_EQ(KXStoreFileNameForURL(base + "list/"), "");
    EXPECT_EQ(KXStoreFileNameForURL(base + "list/.."), "");
    EXPECT_EQ(KXStoreFileNameForURL(base + "list/%2E%2E"), "");
    EXPECT_EQ(KXStoreFileNameForURL(base + "list/a%5Cb"), "");
    EXPECT_EQ(KXStoreFileNameForURL("ftp://127.0.0.1/products.plist"), "");
    EXPECT_EQ(KXStoreParentFolderNameForURL(base + "packs/summer/logo.png"), "summer");
    // A file at the server root has no parent folder name, so no pack folder is derived from it.
    EXPECT_EQ(KXStoreParentFolderNameForURL(base + "logo.png"), "");
    EXPECT_EQ(KXStoreParentFolderNameForURL(base + "packs/%2E/logo.png"), "");
}

// The list address ends in an encoded "..", so it has no plain file name. The store never requests
// it, does not record the address, and ends in the failed state.
TEST_F(StoreTest, HostileListAddressWritesNothingOutside) {
    server.setRoute("/version.plist",
                    plist({{"Version", 1}, {"URL", server.baseAddress() + "/list/%2E%2E"}, {"Interval", 60}}));
    auto store = openStore();
    ASSERT_TRUE(waitFailed(*store));
    EXPECT_EQ(server.requestCount("/list/%2E%2E"), 0);
    EXPECT_TRUE(defaults->stringValue(KXProductsListURL).isEmpty());
}

// Remote identifiers are escaped so that each key has exactly one slash, after the group name.
// Distinct identifiers stay distinct, and none can overwrite a top-level setting. That holds even
// for an identifier spelled like the KXProductsListURL key.
TEST_F(StoreTest, RemoteIdentifiersAreEscapedUnderOneGroup) {
    defaults->setValue(KXProductsListURL, "kept");
    const QStringList identifiers = {KXProductsListURL, "../x", "a/b", "KXStoreRemoteKeys/other", "a%2Fb", "=[]"};
    for (const QString& identifier : identifiers) {
        const QString key = KXStoreSettingsKey(identifier);
        EXPECT_TRUE(key.startsWith(KXStoreRemoteKeysGroup + "/")) << key.toStdString();
        EXPECT_EQ(key.count('/'), 1) << key.toStdString();
    }
    QSet<QString> keys;
    for (const QString& identifier : identifiers)
        keys.insert(KXStoreSettingsKey(identifier));
    EXPECT_EQ(keys.size(), identifiers.size());
    for (int i = 0; i < identifiers.size(); ++i)
        defaults->setValue(KXStoreSettingsKey(identifiers[i]), i + 10);
    EXPECT_EQ(defaults->stringValue(KXProductsListURL), "kept");
    for (int i = 0; i < identifiers.size(); ++i)
        EXPECT_EQ(defaults->integerValue(KXStoreSettingsKey(identifiers[i])), i + 10);
}

TEST_F(StoreTest, TheNewsNoticeComesOncePerIdentifier) {
    serveCatalogue(1, productList({product("p1", "Summer", "summer")}, "news/1"));
    {
        auto store = openStore();
        ASSERT_TRUE(waitShown(*store));
    }
    ASSERT_EQ(notices.delivered.size(), 1u);
    EXPECT_EQ(notices.delivered[0].identifier, "news/1");
    // The announcement is scheduled 30 s after delivery and is marked as seen under its escaped
    // identifier.
    EXPECT_EQ(notices.delivered[0].deliveryDelay, 30000ms);
    EXPECT_EQ(notices.delivered[0].title, kx::localized("NewIAP"));
    EXPECT_FALSE(notices.delivered[0].actionButtonTitle.isEmpty());
    EXPECT_TRUE(defaults->boolValue(KXStoreSettingsKey("news/1")));
    // The same announcement in a newer list: no second notice; a new one: one more.
    for (const auto& [version, news, expected] : {std::tuple{2, "news/1", 1u}, std::tuple{3, "news/2", 2u}}) {
        serveCatalogue(version, productList({product("p1", "Summer", "summer")}, news));
        clock = clock.addDays(1);
        auto store = openStore();
        ASSERT_TRUE(waitShown(*store));
        EXPECT_EQ(notices.delivered.size(), expected) << news;
    }
    // Activating a notice brings the store to the front.
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    store->hide();
    // Activating the notice shows the hidden store window again.
    emit notices.notificationActivated("news/2");
    EXPECT_TRUE(store->isVisible());
}

TEST_F(StoreTest, TwoRowsWithTheSameLogoMakeOneRequest) {
    // The 150 ms delay keeps the first logo request in flight while the second row asks for the
    // same address, so the second must join it.
    server.setRoute("/logo/summer/logo.png", Response{200, pngBytes(Qt::red), "image/png", 150ms, {}});
    serveCatalogue(1, productList({product("p1", "Summer", "summer"), product("p2", "Summer 2", "summer")}));
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    ASSERT_TRUE(kxtest::waitFor([&] {
        return !store->tableContents()[0]->logoImage().isNull() && !store->tableContents()[1]->logoImage().isNull();
    }));
    EXPECT_EQ(server.requestCount("/logo/summer/logo.png"), 1);
}

// A pack's logo that is a damaged PNG whose text chunk claims nearly two gigabytes (it once held the reader for
// half a minute on the main thread) shows no picture, at once; the other rows' logos come as ever.
TEST_F(StoreTest, ALogoWithAnEndlessTextChunkShowsNoPictureAtOnce) {
    // The file is read as raw bytes and served as the winter logo, held 100 ms by the server.
    QFile fixture(QStringLiteral(KX_SOURCE_DIR "/tests/images/fixtures/text_chunk_stall.png"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray stalling = fixture.readAll();
    server.setRoute("/logo/winter/logo.png", Response{200, stalling, "image/png", 100ms, {}});
    serveCatalogue(1, productList({product("p1", "Summer", "summer"), product("p2", "Winter", "winter")}));
    // This timer shadows the fixture's clock inside this test only.
    QElapsedTimer clock;
    clock.start();
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    ASSERT_TRUE(kxtest::waitFor([&] {
        return !store->tableContents()[0]->logoImage().isNull() && server.requestCount("/logo/winter/logo.png") == 1;
    }));
    // Time for the damaged logo's answer (held 100 ms by the server) to come and be read.
    kxtest::waitFor([] { return false; }, 300ms);
    EXPECT_LT(clock.elapsed(), 4000);  // a guard far above what the store needs to show
    EXPECT_TRUE(store->tableContents()[1]->logoImage().isNull());
    // The loader itself returns a null image for these bytes, not only the store's row.
    EXPECT_TRUE(KXStoreImageLoader::readImage(stalling).isNull());
}

TEST_F(StoreTest, AtMostEightFetchesRunAtOnce) {
    // One attempt and a 10 ms first pause, so every fetch here is a single request.
    KXStoreFetchQueue queue(&network, {1, 10ms, {}});
    int done = 0;
    for (int i = 0; i < 12; ++i) {
        const QByteArray path = "/slow/" + QByteArray::number(i);
        server.setRoute(path, Response{200, "x", "text/plain", 100ms, {}});
        // Each fetch allows bodies of up to 100 bytes, and "x" is one byte.
        queue.fetch(server.url(QString::fromLatin1(path)), 100, [&](bool ok, const QByteArray&) { done += ok; });
    }
    // With twelve fetches queued and a cap of kMaxConcurrent, which is eight, 12 − 8 = 4 wait for
    // a slot.
    EXPECT_EQ(queue.waitingCount(), 4);
    ASSERT_TRUE(kxtest::waitFor([&] { return done == 12; }));
    EXPECT_EQ(queue.highestConcurrency(), KXStoreFetchQueue::kMaxConcurrent);
}

TEST_F(StoreTest, FailedFetchesAreRetriedABoundedNumberOfTimesWithPauses) {
    server.setRoute("/flaky", Response{503, "", "text/plain", {}, {}});
    // The pauses are counted, not waited out: each one's retry runs on the next turn of the event loop.
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<int> requestsBeforePause;
    // Three attempts, with a first pause of 60 ms. The injected timer records each pause and how
    // many requests had been made before it.
    KXStoreRetryPolicy policy{3, 60ms, {}};
    policy.timer = [&](std::chrono::milliseconds pause, QObject* context, std::function<void()> then) {
        pauses.push_back(pause);
        requestsBeforePause.push_back(server.requestCount("/flaky"));
        QTimer::singleShot(0, context, std::move(then));
    };
    KXStoreFetchQueue queue(&network, policy);
    bool finished = false, result = true;
    queue.fetch(server.url("/flaky"), 100, [&](bool ok, const QByteArray&) { finished = true, result = ok; });
    ASSERT_TRUE(kxtest::waitFor([&] { return finished; }));
    EXPECT_FALSE(result);
    EXPECT_EQ(server.requestCount("/flaky"), 3);
    // A pause after each failed attempt but the last, doubling: 60 then 120 ms.
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{60ms, 120ms}));
    EXPECT_EQ(requestsBeforePause, (std::vector<int>{1, 2}));
    // A body over the limit is not fetched again.
    server.setRoute("/large", Response{200, QByteArray(500, 'x'), "text/plain", {}, {}});
    finished = false;
    queue.fetch(server.url("/large"), 100, [&](bool ok, const QByteArray&) { finished = true, result = ok; });
    ASSERT_TRUE(kxtest::waitFor([&] { return finished; }));
    EXPECT_FALSE(result);
    EXPECT_EQ(server.requestCount("/large"), 1);
}

TEST_F(StoreTest, FetchesNeedHttpsAwayFromTheLoopbackAndEndByADeadline) {
    // Any request that went out through this proxy would show up in its record; the final check
    // expects none.
    kxtest::LoopbackProxy proxy;
    ASSERT_TRUE(proxy.isListening());
    Response trickling{200, QByteArray(50, 'x'), "text/plain", {}, {}};
    trickling.trickle = 20ms;
    server.setRoute("/trickle", trickling);
    // A raw 302 answer that sends the client to a plain-http address away from the loopback.
    server.setRoute("/away", Response{0, {}, {}, {}, "HTTP/1.1 302 Found\r\nLocation: http://store.example.org/list.plist"
                                                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
    KXStoreFetchQueue queue(&network, {1, 10ms, {}});
    // The deadline caps each fetch at 300 ms, so the trickled answer must end as a failure.
    queue.setDeadline(300ms);
    std::map<QString, bool> results;
    for (const QString& address : {QString("http://store.example.org/list/products.plist"),
                                   server.url("/trickle").toString(), server.url("/away").toString()})
        queue.fetch(QUrl(address), 100, [&results, address](bool ok, const QByteArray&) { results[address] = ok; });
    ASSERT_TRUE(kxtest::waitFor([&] { return results.size() == 3; }));
    for (const auto& [address, ok] : results)
        EXPECT_FALSE(ok) << address.toStdString();
    EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(StoreTest, AFailedCatalogueShowsRetryThatLoadsIt) {
    server.setRoute("/version.plist",
                    plist({{"Version", 1}, {"URL", server.baseAddress() + "/list/products.plist"}, {"Interval", 60}}));
    server.setRoute("/list/products.plist", Response{500, "", "text/plain", {}, {}});
    auto store = openStore();
    ASSERT_TRUE(waitFailed(*store));
    // The list's 500 answers used all three attempts from settings() before the store gave up.
    EXPECT_EQ(server.requestCount("/list/products.plist"), 3);
    EXPECT_NE(store->loadingView(), nullptr);
    EXPECT_FALSE(store->downloadAllItem()->isEnabled());
    // The version was not recorded for a list that never arrived.
    EXPECT_EQ(defaults->integerValue(KXProductsListVersion), 0);
    serveCatalogue(1, productList({product("p1", "Summer", "summer")}));
    // The retry reloads from the start against the newly served catalogue.
    store->retryButton()->click();
    ASSERT_TRUE(waitShown(*store));
    EXPECT_EQ(store->loadingView(), nullptr);
    EXPECT_EQ(store->retryButton(), nullptr);
}

TEST_F(StoreTest, UnreachableStoreWithoutCacheShowsTheFailedState) {
    // Without a cache or any route, the version document is asked for once before the failed
    // state, unlike the three list attempts above.
    auto store = openStore();  // no routes: every answer is 404
    ASSERT_TRUE(waitFailed(*store));
    EXPECT_EQ(server.requestCount("/version.plist"), 1);
    EXPECT_TRUE(store->tableContents().empty());
}

TEST_F(StoreTest, PreviewFollowsTheSelection) {
    // Winter's preview is held 300 ms, so it arrives after the selection has moved on to Summer.
    server.setRoute("/logo/winter/preview.png", Response{200, pngBytes(Qt::blue), "image/png", 300ms, {}});
    serveCatalogue(1, productList({product("p1", "Summer", "summer"), product("p2", "Winter", "winter")}));
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    store->tvProducts()->selectRow(1);
    // While a selected row's preview is loading, the progress indicator is shown over the preview
    // view.
    EXPECT_TRUE(store->piPreview()->isVisibleTo(store->ivPreview()));
    store->tvProducts()->selectRow(0);
    ASSERT_TRUE(kxtest::waitFor([&] { return !store->tableContents()[0]->previewImage().isNull(); }));
    ASSERT_TRUE(kxtest::waitFor([&] { return !store->tableContents()[1]->previewImage().isNull(); }));
    // The late winter preview did not replace summer's.
    const QImage shown = store->ivPreview()->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // The centre pixel is green, Summer's preview colour, so the late blue one did not overwrite
    // the view.
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::green));
    EXPECT_FALSE(store->piPreview()->isVisibleTo(store->ivPreview()));
    EXPECT_TRUE(QFile::exists(dataFolder + "/summer/preview.png"));
}

TEST_F(StoreTest, DownloadRowsShowProgressAndOutcome) {
    // A Winter folder in the boxes folder counts as installed, so that row offers Restore instead
    // of load.
    QDir().mkpath(boxesFolder + "/Winter");
    serveCatalogue(1, productList({product("p1", "Summer", "summer"), product("p2", "Winter", "winter")}));
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    KXTableCellView* summer = store->cellForRow(0);
    EXPECT_EQ(summer->downloadButton()->text(), kx::localized("load"));
    EXPECT_EQ(store->cellForRow(1)->downloadButton()->text(), kx::localized("Restore"));

    summer->downloadButton()->click();
    summer->downloadButton()->click();  // ignored while the first runs
    ASSERT_EQ(fetcher.started.size(), 1u);
    EXPECT_EQ(fetcher.urls[0], QUrl(server.baseAddress() + "/packs/Summer.zip"));
    EXPECT_FALSE(summer->downloadButton()->isEnabled());
    QProgressBar* bar = summer->downloadProgressIndicator();
    EXPECT_TRUE(bar->isVisibleTo(summer));
    // A maximum of 0 makes the bar busy. A total of −1, for an unknown length, keeps it busy.
    EXPECT_EQ(bar->maximum(), 0);  // busy until a length is known
    fetcher.running["p1"].progress(10, -1);
    EXPECT_EQ(bar->maximum(), 0);
    fetcher.running["p1"].progress(250, 1000);
    EXPECT_GT(bar->maximum(), 0);
    // 250 of 1000 bytes puts the bar at a quarter of its maximum, and the row keeps 1000 as the
    // expected length.
    EXPECT_EQ(bar->value(), bar->maximum() / 4);
    EXPECT_EQ(store->tableContents()[0]->expectedLength, 1000);

    // "Download All" starts the others and leaves the running one alone.
    store->downloadAllItem()->trigger();
    // Only p2 is started; p1 is already running and is not started twice.
    EXPECT_EQ(fetcher.started, (std::vector<QString>{"p1", "p2"}));

    // The installed folder must exist before completion, so the row switches to Restore.
    QDir().mkpath(boxesFolder + "/Summer");
    KXPackFetchResult ok{KXPackFetchResult::Status::Installed, {}, "Summer"};
    fetcher.running["p1"].finished(ok);
    EXPECT_FALSE(store->isDownloadingIdentifier("p1"));
    EXPECT_TRUE(summer->downloadButton()->isEnabled());
    EXPECT_EQ(summer->downloadButton()->text(), kx::localized("Restore"));
    EXPECT_FALSE(bar->isVisibleTo(summer));
    // A success brings a notice and no alert; the failure below brings an alert and no notice.
    ASSERT_EQ(notices.delivered.size(), 1u);
    EXPECT_EQ(notices.delivered[0].title, kx::localized("DownloadSuccessful").arg("Summer"));
    EXPECT_TRUE(alerts.empty());

    KXPackFetchResult failed{KXPackFetchResult::Status::DownloadFailed, "Connection refused", "Winter"};
    fetcher.running["p2"].finished(failed);
    ASSERT_TRUE(kxtest::waitFor([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts[0], kx::localized("DownloadFailed").arg("Winter") + " | Error: Connection refused");
    EXPECT_EQ(notices.delivered.size(), 1u);
    EXPECT_TRUE(store->downloadingIdentifiers().isEmpty());
}

TEST_F(StoreTest, APackWithoutADownloaderOrWebAddressFailsWithAnAlert) {
    ValueDictionary local = product("p1", "Summer", "summer");
    // A file address has no fetcher path, so providing content fails before anything starts and
    // the row is enabled again.
    local["Content URL"] = "file:///etc/passwd";
    serveCatalogue(1, productList({local}));
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    store->provideContent("p1");
    EXPECT_TRUE(fetcher.started.empty());
    ASSERT_TRUE(kxtest::waitFor([&] { return !alerts.empty(); }));
    EXPECT_TRUE(alerts[0].startsWith(kx::localized("DownloadFailed").arg("Summer"))) << alerts[0].toStdString();
    EXPECT_FALSE(store->isDownloadingIdentifier("p1"));
    EXPECT_TRUE(store->cellForRow(0)->downloadButton()->isEnabled());
}

TEST_F(StoreTest, LookupsByIdentifierAndContentAddress) {
    serveCatalogue(1, productList({product("p1", "Summer", "summer"), product("p2", "Winter", "winter")}));
    auto store = openStore();
    ASSERT_TRUE(waitShown(*store));
    EXPECT_EQ(store->rowOfProductWithIdentifier("p2"), 1);
    EXPECT_EQ(store->rowOfProductWithIdentifier("none"), -1);
    // Looked up by the path part of the content address alone, without the server's base.
    EXPECT_EQ(store->productIdentifierWithContentURL("/packs/Winter.zip"), "p2");
    // An empty identifier finds no product and gives an empty dictionary.
    EXPECT_TRUE(store->dictionaryWithIdentifier(QString()).empty());
    EXPECT_FALSE(store->isInstalledOfIdentifier("none"));
}

}  // namespace

namespace {

TEST_F(StoreTest, AStoreDestroyedMidFetchStopsItsRequests) {
    // With the server silent, the version request stays open, so destroying the store happens
    // while it is in flight.
    server.setSilent(true);
    auto store = openStore();
    ASSERT_TRUE(kxtest::waitFor([&] { return server.requests().size() == 1; }));
    store.reset();
    // Destroying the store must close its open connection; the server counts that close.
    ASSERT_TRUE(kxtest::waitFor([&] { return server.closedConnections() >= 1; }));
}

}  // namespace
