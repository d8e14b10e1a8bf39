/*
 * Tests a client for a graph web service, PhFacebook, against the fixture's loopback server.
 * Requests carry the access token in their address, photo posts are built as multipart bodies,
 * login addresses are built, the success page's address is parsed, and answers are capped in size
 * and time. Each client reports back to a recording delegate whose requests, tokens and logins
 * lists the tests inspect after waiting with waitFor or serveEvents. A token store keeps the token
 * and its permissions in a secret store or a fallback file. The client consults that store when
 * asked for a token for a set of permissions.
 */
#include "sharing/facebook_client.h"

#include "sharing/facebook_token_store.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "support/environment_override.h"
#include "support/outside_tools.h"
#include "facebook_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutex>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace fbtest;
using kxtest::waitFor;

// Encodes a solid image of the given size as JPEG, used as a file-valued parameter; identify later
// checks that its dimensions arrive unchanged.
QByteArray jpegBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return data;
}

// Records every Qt message while alive, then lets the previous handler see it too.
class MessageLog {
public:
    // The previous handler is kept so the destructor can restore it. s_log holds one log at a
    // time, so a second MessageLog would take its place.
    MessageLog() {
        s_log = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog() {
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }
    // Returns a copy taken under the mutex, because Qt calls the handler on whichever thread logs
    // the message.
    QStringList messages() const {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

private:
    // Appends first and then forwards, so the test output still shows every message.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (s_log) {
            QMutexLocker lock(&s_log->m_mutex);
            s_log->m_messages.append(text);
        }
        if (s_log && s_log->m_previous)
            s_log->m_previous(type, context, text);
    }
    static inline MessageLog* s_log = nullptr;
    QtMessageHandler m_previous = nullptr;
    // Mutable so that the const messages() can lock it.
    mutable QMutex m_mutex;
    QStringList m_messages;
};

class FacebookClientTest : public FacebookTestBase {
protected:
    // The client id is "4711" and loopbackConfig points every address at m_server; the token store
    // is set before any sign-in, so tokens saved during a test go to that store.
    void SetUp() override {
        FacebookTestBase::SetUp();
        m_client = std::make_unique<PhFacebook>(QStringLiteral("4711"), &m_delegate, loopbackConfig(m_server));
        m_client->setTokenStore(fileStore());
    }
    // Expiry 0 means no expiry, as the expiry test shows, and the error is empty, so the client is
    // signed in without a login round trip.
    void signIn(const QString& permissions = kPermissions) {
        m_client->setAccessToken(kToken, 0, permissions, {});
    }

    RecordingDelegate m_delegate;
    std::unique_ptr<PhFacebook> m_client;
};

TEST_F(FacebookClientTest, AlbumsAreAskedForWithTheEncodedTokenAndTheAnswerGoesToTheDelegate) {
    signIn();
    m_server.setRoute("/me/albums", kxtest::Response::json(R"({"data":[{"id":"1","name":"Ä"}]})"));
    int started = 0;
    kx::NotificationToken observation = kx::NotificationCenter::defaultCenter().addObserver(
        KXDownLoadAlbums, m_client.get(), [&](const kx::Notification&) { ++started; });
    m_client->sendRequest(QStringLiteral("me/albums"));
    // Counted right after sendRequest returns and before any event is served, so the notification
    // is posted synchronously.
    EXPECT_EQ(started, 1);
    ASSERT_TRUE(waitFor([&] { return !m_delegate.requests.empty(); }));
    ASSERT_EQ(m_server.requests().size(), 1u);
    const kxtest::Request& request = m_server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    // The token's reserved characters are percent-escaped, so an "&" or "=" inside it cannot end
    // the parameter.
    EXPECT_EQ(request.path, "/me/albums?access_token=EAAB%2Btok%2Fen%26x%3D1");
    EXPECT_EQ(request.headers.at("user-agent"), "FacebookConnect");
    const QVariantMap& result = m_delegate.requests[0];
    EXPECT_EQ(result.value("request").toString(), "me/albums");
    // The non-ASCII name survives, so the answer body reaches the delegate decoded as UTF-8.
    EXPECT_EQ(result.value("result").toString(), QString::fromUtf8(R"({"data":[{"id":"1","name":"Ä"}]})"));
    EXPECT_EQ(result.value("status").toInt(), 200);
    EXPECT_EQ(result.value("sender").value<QObject*>(), m_client.get());
}

// With no token, no request reaches the server and no callback comes, even after 200 ms of served
// events.
TEST_F(FacebookClientTest, NothingIsSentWithoutAToken) {
    m_client->sendRequest(QStringLiteral("me/albums"));
    kxtest::serveEvents(std::chrono::milliseconds(200));
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_TRUE(m_delegate.requests.empty());
}

TEST_F(FacebookClientTest, PhotoPostCarriesEscapedFieldsInTheAddressAndAWellFormedMultipartBody) {
    // Skipped unless python3 and identify are present; the multipart parser and the image check
    // run through them.
    KX_REQUIRE_TOOLS("/usr/bin/python3", "identify");
    signIn();
    m_server.setRoute("/me/photos", kxtest::Response::json(R"({"id":"99"})"));
    // The caption holds characters that need escaping in a query ("&", "=", "+", "#") and in a
    // body (quotes, non-ASCII, a newline).
    const QString caption = QStringLiteral("Tom & Jerry = friends + more, \"quoted\" #1 é\nline two");
    m_client->sendRequest(QStringLiteral("me/photos"),
                          {{"format", QStringLiteral("json")}, {"picture", jpegBytes({64, 48})}, {"caption", caption}},
                          true);
    ASSERT_TRUE(waitFor([&] { return !m_delegate.requests.empty(); }));
    ASSERT_EQ(m_server.requests().size(), 1u);
    const kxtest::Request& request = m_server.requests()[0];
    EXPECT_EQ(request.method, "POST");

    // The address: the string fields escaped ("&" as %26, "=" as %3D), then the token.
    const QByteArray target = request.path;
    EXPECT_TRUE(target.startsWith("/me/photos?format=json&caption=Tom%20%26%20Jerry%20%3D%20friends%20%2B%20more"))
        << target.constData();
    // Byte-array fields stay out of the address and go only into the body.
    EXPECT_FALSE(target.contains("picture"));
    // The decoded caption must equal the original exactly, so "+" must have been escaped and not
    // read back as a space.
    const QUrlQuery query(QUrl::fromEncoded("http://h" + target));
    EXPECT_EQ(query.queryItemValue("caption", QUrl::FullyDecoded), caption);
    EXPECT_EQ(query.queryItemValue("access_token", QUrl::FullyDecoded), kToken);
    // The token appears once, after the string fields, and is not duplicated.
    EXPECT_EQ(query.allQueryItemValues("access_token").size(), 1);

    // The body, read by a real multipart parser.
    EXPECT_EQ(request.headers.at("content-type"), "multipart/form-data; boundary=" + kFacebookBoundary);
    const Multipart parts = parseMultipart(request.headers.at("content-type"), request.body, m_dir.path());
    EXPECT_TRUE(parts.multipart);
    EXPECT_TRUE(parts.defects.isEmpty()) << parts.defects.join(", ").toStdString();
    EXPECT_EQ(parts.fields.value("format").toString(), "json");
    EXPECT_EQ(parts.fields.value("caption").toString(), caption);
    ASSERT_EQ(parts.files.size(), 1u);
    EXPECT_EQ(parts.files[0].value("name").toString(), "picture");
    EXPECT_EQ(parts.files[0].value("type").toString(), "image/jpeg");
    // identify prints format, width and height; "JPEG 64 48" shows the picture's bytes passed
    // through unchanged.
    EXPECT_EQ(identify(parts.files[0].value("path").toString()), "JPEG 64 48");
    EXPECT_EQ(m_delegate.requests[0].value("request").toString(), "me/photos");
}

TEST_F(FacebookClientTest, AnImageParameterIsSentAsLzwTiffAndTheBodyEndsWithTheClosingBoundary) {
    KX_REQUIRE_TOOLS("/usr/bin/python3", "identify");
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // generatePostBody is static, so no client or token is needed to build a body.
    const QByteArray body = PhFacebook::generatePostBody({{"picture", image}, {"message", QStringLiteral("hi")}});
    // A multipart body must end with the closing delimiter: two dashes, the boundary, two dashes,
    // CRLF.
    EXPECT_TRUE(body.endsWith("--" + kFacebookBoundary + "--\r\n"));
    const Multipart parts =
        parseMultipart("multipart/form-data; boundary=" + kFacebookBoundary, body, m_dir.path());
    EXPECT_TRUE(parts.defects.isEmpty()) << parts.defects.join(", ").toStdString();
    EXPECT_EQ(parts.fields.value("message").toString(), "hi");
    ASSERT_EQ(parts.files.size(), 1u);
    EXPECT_EQ(parts.files[0].value("type").toString(), "image/tiff");
    // The format string asks for format, width, height and compression, so the result shows that
    // QImage values are encoded as LZW-compressed TIFF.
    EXPECT_EQ(identify(parts.files[0].value("path").toString(), "%m %w %h %C"), "TIFF 30 20 LZW");
}

// The string parameter is appended after the existing limit=5 and the byte-array one is dropped;
// "/", "?" and "#" are escaped as well as "&", "=" and "+".
TEST_F(FacebookClientTest, SerializedAddressesKeepFilesOutAndEncodeEveryValue) {
    const QUrl base(QStringLiteral("https://graph.example.org/me/photos?limit=5"));
    const QUrl url = PhFacebook::serializeURL(
        base, {{"caption", QStringLiteral("a&b=c+d/e?f#g")}, {"picture", QByteArray("xx")}}, QStringLiteral("POST"));
    EXPECT_EQ(url.toEncoded(), "https://graph.example.org/me/photos?limit=5&caption=a%26b%3Dc%2Bd%2Fe%3Ff%23g");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("caption", QUrl::FullyDecoded), "a&b=c+d/e?f#g");
}

TEST_F(FacebookClientTest, AStoredTokenWithOtherPermissionsLeadsToTheEncodedLoginAddress) {
    // Stored by an earlier sign-in that asked for less.
    m_client->tokenStore().save({kToken, {}, QStringLiteral("user_photos")});
    // Lets the asynchronous save finish before the token is asked for.
    kxtest::serveEvents(std::chrono::milliseconds(50));
    // With fewer permissions stored than asked for, the login is shown even though no login may be
    // shown for an expired token (see the next test).
    m_client->setIsOpen(false);
    m_client->getAccessTokenForPermissions(
        {QStringLiteral("user_photos"), QStringLiteral("read_stream"), QStringLiteral("publish_stream")}, true);
    // The delegate gets a login address and no token, and authToken stays null.
    ASSERT_TRUE(waitFor([&] { return !m_delegate.logins.empty(); }));
    EXPECT_TRUE(m_delegate.tokens.empty());
    EXPECT_EQ(m_client->authToken(), nullptr);
    const QUrl login = m_delegate.logins[0];
    EXPECT_EQ(login.host(), "127.0.0.1");
    EXPECT_EQ(login.port(), m_server.port());
    EXPECT_EQ(login.path(), "/dialog/oauth");
    const QByteArray encoded = login.toEncoded();
    // The permissions are joined with commas, and the commas are escaped as %2C.
    EXPECT_TRUE(encoded.contains("scope=user_photos%2Cread_stream%2Cpublish_stream")) << encoded.constData();
    EXPECT_TRUE(encoded.contains("redirect_uri=http%3A%2F%2F127.0.0.1%3A")) << encoded.constData();
    const QUrlQuery query(login);
    EXPECT_EQ(query.queryItemValue("client_id"), "4711");
    EXPECT_EQ(query.queryItemValue("response_type"), "token");
    // The redirect target is the loopback server's own success page, the only page
    // isLoginSuccessURL accepts.
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), m_server.url("/connect/login_success.html").toString());
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), kPermissions);
}

TEST_F(FacebookClientTest, StoredTokensAreUsedOrRefusedByPermissionsAndExpiry) {
    struct Case {
        const char* name;
        QString permissions;
        qint64 secondsLeft;  // 0: no expiry
        bool isOpen;
        bool valid;
    };
    // Permissions compare without regard to case. An expired token is refused only while isOpen is
    // true; with it false, the token is still handed out. Fewer permissions are refused either
    // way.
    const Case cases[] = {
        {"same permissions, no expiry", kPermissions, 0, true, true},
        {"permissions in other case", kPermissions.toUpper(), 3600, true, true},
        {"expired while a login may be shown", kPermissions, -60, true, false},
        {"expired but no login may be shown", kPermissions, -60, false, true},
        {"fewer permissions", QStringLiteral("user_photos"), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDelegate delegate;
        // A fresh client and delegate per case keep callbacks from mixing; the store's clear() at
        // the end of each case leaves the next one empty.
        PhFacebook client(QStringLiteral("4711"), &delegate, loopbackConfig(m_server));
        client.setTokenStore(fileStore());
        client.tokenStore().save(
            {kToken, c.secondsLeft ? QDateTime::currentDateTimeUtc().addSecs(c.secondsLeft) : QDateTime(), c.permissions});
        kxtest::serveEvents(std::chrono::milliseconds(20));
        client.setIsOpen(c.isOpen);
        client.getAccessTokenForPermissions(kPermissions.split(','), true);
        // Waits for either outcome; the checks below then require exactly one of them.
        ASSERT_TRUE(waitFor([&] { return !delegate.tokens.empty() || !delegate.logins.empty(); }));
        EXPECT_EQ(!delegate.tokens.empty(), c.valid);
        EXPECT_EQ(!delegate.logins.empty(), !c.valid);
        if (c.valid) {
            EXPECT_TRUE(delegate.tokens[0].value("valid").toBool());
            ASSERT_NE(client.authToken(), nullptr);
            EXPECT_EQ(client.authToken()->authenticationToken(), kToken);
        }
        client.tokenStore().clear();
    }
}

TEST_F(FacebookClientTest, TheSuccessAddressIsReadFromItsFragment) {
    struct Case {
        const char* address;
        QString token;
        qint64 expiresIn;
        QString error;
    };
    // The token and expires_in are read from the fragment in either order; a missing or
    // non-numeric expires_in gives 0; a token found only in the query is ignored;
    // error_description is read from the query and decoded.
    const Case cases[] = {
        {"#access_token=AB%2BC%26D&expires_in=5183944", "AB+C&D", 5183944, {}},
        {"#expires_in=5183944&access_token=XYZ", "XYZ", 5183944, {}},
        {"#access_token=XYZ", "XYZ", 0, {}},
        {"#access_token=XYZ&expires_in=soon", "XYZ", 0, {}},
        {"?access_token=INQUERY", {}, 0, {}},
        {"?error=access_denied&error_description=Permissions%20error%20%26%20more", {}, 0, "Permissions error & more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl url = m_server.url(QStringLiteral("/connect/login_success.html") + QString::fromLatin1(c.address));
        // Every address is on the server's success page, so it counts whatever its fragment or
        // query holds.
        ASSERT_TRUE(m_client->isLoginSuccessURL(url));
        const KXFacebookLoginAnswer answer = PhFacebook::loginAnswer(url);
        EXPECT_EQ(answer.accessToken, c.token);
        EXPECT_EQ(answer.expiresIn, c.expiresIn);
        EXPECT_EQ(answer.errorDescription, c.error);
    }
}

TEST_F(FacebookClientTest, OnlyTheWebHostsOwnSuccessPageCounts) {
    const QString port = QString::number(m_server.port());
    // Refused: another host, another port, https, a longer path, and the success path appearing
    // only inside another address's query.
    const QString addresses[] = {
        "http://127.0.0.2:" + port + "/connect/login_success.html#access_token=X",
        "http://127.0.0.1:" + QString::number(m_server.port() + 1) + "/connect/login_success.html#access_token=X",
        "https://127.0.0.1:" + port + "/connect/login_success.html#access_token=X",
        "http://127.0.0.1:" + port + "/connect/login_success.html.evil#access_token=X",
        "http://evil.example/?next=127.0.0.1:" + port + "/connect/login_success.html#access_token=X",
    };
    for (const QString& address : addresses)
        EXPECT_FALSE(m_client->isLoginSuccessURL(QUrl(address))) << address.toStdString();
}

TEST_F(FacebookClientTest, ExpiresInGivesAnExpiryAboutSixtyDaysAheadAndNoneGivesNoExpiry) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    m_client->setAccessToken(QStringLiteral("T1"), 5183944, kPermissions, {});
    ASSERT_NE(m_client->authToken(), nullptr);
    const double days = before.secsTo(m_client->authToken()->expiry()) / 86400.0;
    // 5183944 seconds is 56 seconds short of 5184000, so it gives 59.99935 days, within 0.01 of
    // 60.
    EXPECT_NEAR(days, 60.0, 0.01);
    ASSERT_EQ(m_delegate.tokens.size(), 1u);
    EXPECT_TRUE(m_delegate.tokens[0].value("valid").toBool());

    m_client->setAccessToken(QStringLiteral("T2"), 0, kPermissions, {});
    // An expires_in of 0 leaves the expiry invalid, meaning no expiry.
    EXPECT_FALSE(m_client->authToken()->expiry().isValid());

    // An empty token with an error clears authToken and sends a third callback with valid false
    // and the error text.
    m_client->setAccessToken({}, 0, kPermissions, QStringLiteral("denied"));
    EXPECT_EQ(m_client->authToken(), nullptr);
    ASSERT_EQ(m_delegate.tokens.size(), 3u);
    EXPECT_FALSE(m_delegate.tokens[2].value("valid").toBool());
    EXPECT_EQ(m_delegate.tokens[2].value("error").toString(), "denied");
}

TEST_F(FacebookClientTest, CancellingAbortsTheRequestAndDeliversNothing) {
    signIn();
    // A silent server takes the request but never answers, so the request stays in flight until it
    // is cancelled.
    m_server.setSilent(true);
    m_client->sendRequest(QStringLiteral("me/photos"), {{"picture", jpegBytes({32, 32})}}, true);
    ASSERT_TRUE(waitFor([&] { return m_server.requestCount("/me/photos") == 1; }));
    EXPECT_EQ(m_client->requestsInFlight(), 1);
    m_client->cancelRequests();
    // The count drops to 0 as soon as cancelRequests returns, and the server then sees its
    // connection closed.
    EXPECT_EQ(m_client->requestsInFlight(), 0);
    EXPECT_TRUE(waitFor([&] { return m_server.closedConnections() >= 1; }));
    kxtest::serveEvents(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_delegate.requests.empty());
}

TEST_F(FacebookClientTest, FailedRequestsNeverLogTheToken) {
    signIn();
    m_server.setRoute("/me/albums", kxtest::Response{500, "oops", "text/plain", {}, {}});
    // Created before the request, so messages logged while the request fails are caught.
    MessageLog log;
    m_client->sendRequest(QStringLiteral("me/albums"));
    ASSERT_TRUE(waitFor([&] { return m_delegate.requests.size() == 1; }));
    // A 500 answer still reaches the delegate with its status and body.
    EXPECT_EQ(m_delegate.requests[0].value("status").toInt(), 500);
    EXPECT_EQ(m_delegate.requests[0].value("result").toString(), "oops");

    // A host that refuses the connection.
    KXFacebookConfig closed = loopbackConfig(m_server);
    closed.graphAddress = refusingAddress();
    ASSERT_TRUE(closed.graphAddress.isValid());
    PhFacebook refused(QStringLiteral("4711"), &m_delegate, closed);
    refused.setTokenStore(fileStore());
    refused.setAccessToken(kToken, 0, kPermissions, {});
    refused.sendRequest(QStringLiteral("me/albums"));
    ASSERT_TRUE(waitFor([&] { return m_delegate.requests.size() == 2; }));
    // A refused connection is reported with an empty result.
    EXPECT_EQ(m_delegate.requests[1].value("result").toString(), "");

    const QStringList messages = log.messages();
    EXPECT_GE(messages.size(), 2);
    for (const QString& message : messages) {
        // Neither the token's text nor the parameter name may appear in any message logged for
        // either failure.
        EXPECT_FALSE(message.contains("tok")) << message.toStdString();
        EXPECT_FALSE(message.contains("access_token")) << message.toStdString();
    }
}

TEST_F(FacebookClientTest, AnswersAreBoundedInSizeAndTime) {
    signIn();
    // 5000 bytes of padding make the body five times the 1000-byte cap set below.
    const QByteArray long_ = R"({"data":")" + QByteArray(5000, 'x') + R"("})";
    m_server.setRoute("/announced", kxtest::Response::json(long_));
    kxtest::Response unannounced;
    // The raw response has no length header and closes the connection, so its size is known only
    // while it is read.
    unannounced.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + long_;
    m_server.setRoute("/unannounced", unannounced);
    kxtest::Response trickling = kxtest::Response::json(R"({"data":[]})");
    trickling.trickle = std::chrono::milliseconds(20);
    m_server.setRoute("/trickle", trickling);
    m_server.setRoute("/short", kxtest::Response::json(R"({"data":[]})"));

    KXFacebookConfig config = loopbackConfig(m_server);
    config.maximumAnswerBytes = 1000;
    config.requestDeadline = std::chrono::milliseconds(400);
    PhFacebook client(QStringLiteral("4711"), &m_delegate, config);
    client.setTokenStore(fileStore());
    client.setAccessToken(kToken, 0, kPermissions, {});
    for (const char* path : {"announced", "unannounced", "trickle", "short"})
        client.sendRequest(QString::fromLatin1(path));
    ASSERT_TRUE(waitFor([&] { return m_delegate.requests.size() == 4; }));
    // Keyed by request name, because the four requests may finish in any order.
    std::map<QString, QString> answers;
    for (const QVariantMap& result : m_delegate.requests)
        answers[result.value("request").toString()] = result.value("result").toString();
    // Both oversized answers come back empty whether or not their size was announced; the trickled
    // one outlasts the 400 ms deadline and is also empty.
    EXPECT_EQ(answers["announced"], "");
    EXPECT_EQ(answers["unannounced"], "");
    EXPECT_EQ(answers["trickle"], "");
    EXPECT_EQ(answers["short"], R"({"data":[]})");
}

// ---- token store ----

TEST_F(FacebookClientTest, WithoutASecretStoreTheTokenGoesToAFileOnlyTheUserMayRead) {
    // The secret-store library answers through GLib's main loop: the thread-checking run replaces Qt's GLib
    // event dispatcher with its own, so the answer would never come there.
    if (qEnvironmentVariableIsSet("QT_NO_GLIB"))
        GTEST_SKIP() << "the secret store answers through GLib's main loop, which QT_NO_GLIB turns off";
    // No session bus: the desktop's secret store cannot answer.
    kxtest::EnvironmentOverride bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kx-test-bus");
    // With the session bus pointing at a nonexistent socket, save reports false for the secret
    // store and writes the fallback file instead.
    KXFacebookTokenStore store(m_dir.filePath("private/token"));
    std::optional<bool> inSecretStore;
    store.save({kToken, {}, kPermissions}, [&](bool secret) { inSecretStore = secret; });
    ASSERT_TRUE(waitFor([&] { return inSecretStore.has_value(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(*inSecretStore);

    QFile file(store.fallbackFile());
    ASSERT_TRUE(file.exists());
    // Once the user bits are masked out, only owner read and write may remain: no group or other
    // access.
    EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), kToken);
    file.close();

    // The general settings file knows the permissions, never the token.
    kx::UserDefaults::standard().synchronize();
    QFile settings(kx::UserDefaults::standard().filePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsText = settings.readAll();
    // The settings file may hold the permissions but never the token text.
    EXPECT_FALSE(settingsText.contains("tok"));
    EXPECT_TRUE(store.hasStoredToken());

    // The outer optional is set once the callback has run; the inner one is empty when no token
    // was loaded.
    std::optional<std::optional<KXStoredFacebookToken>> loaded;
    store.load([&](std::optional<KXStoredFacebookToken> token) { loaded = token; });
    ASSERT_TRUE(waitFor([&] { return loaded.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->token, kToken);
    EXPECT_EQ((*loaded)->permissions, kPermissions);

    store.clear();
    // clear() removes the fallback file before it returns.
    EXPECT_FALSE(QFile::exists(store.fallbackFile()));
    EXPECT_FALSE(store.hasStoredToken());
}

TEST_F(FacebookClientTest, ATokenFileOthersCanReadIsNotTrusted) {
    auto store = fileStore();
    bool saved = false;
    store->save({kToken, {}, kPermissions}, [&](bool) { saved = true; });
    ASSERT_TRUE(waitFor([&] { return saved; }));
    // Adding read access for others makes load refuse the file, so the callback gets no token.
    ASSERT_TRUE(QFile::setPermissions(store->fallbackFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ReadOther));
    std::optional<std::optional<KXStoredFacebookToken>> loaded;
    store->load([&](std::optional<KXStoredFacebookToken> token) { loaded = token; });
    ASSERT_TRUE(waitFor([&] { return loaded.has_value(); }));
    EXPECT_FALSE(loaded->has_value());
}

TEST_F(FacebookClientTest, SigningOutForgetsTheStoredTokenAndTheNextSignInShowsTheLogin) {
    signIn();
    // Lets the save started by signIn run before signing out.
    kxtest::serveEvents(std::chrono::milliseconds(50));
    EXPECT_TRUE(m_client->isSignInFacebook());
    // Signing out drops authToken and deletes the fallback file.
    m_client->invalidateCachedToken();
    EXPECT_FALSE(m_client->isSignInFacebook());
    EXPECT_EQ(m_client->authToken(), nullptr);
    EXPECT_FALSE(QFile::exists(m_client->tokenStore().fallbackFile()));
    m_client->setIsOpen(true);
    m_client->getAccessTokenForPermissions(kPermissions.split(','), true);
    ASSERT_TRUE(waitFor([&] { return !m_delegate.logins.empty(); }));
    // The login is shown and no second token callback comes; the one recorded is from signIn.
    EXPECT_EQ(m_delegate.tokens.size(), 1u);  // only the first sign-in's
}

}  // namespace
