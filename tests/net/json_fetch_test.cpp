/*
 * Tests dictionaryWithContentsOfJSONURLString and valueWithJSONData against JsonHttpServer, a
 * loopback HTTP server that lives on the test's own thread. Each test builds the server with one
 * canned response and fetches its url. It then checks either the parsed kx::Value or that nothing
 * comes back, for bad bodies, error statuses, size overruns, bad addresses and a silent server
 * past its time-out. Two tests run the fetch on a std::thread while the test thread turns events
 * with kxtest::processEventsUntil, so that the server can answer; the result comes back through
 * atomics.
 */
#include "net/json_fetch.h"
#include "support/event_wait.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A one-answer HTTP server on 127.0.0.1: every request gets the same prepared response, or none at all
// when it is silent. It runs on the test's thread, whose event loop the fetch keeps turning.
class JsonHttpServer {
public:
    // The proxy settings are process-wide, so they stay in force for every later test in the
    // process, not just while this server lives.
    explicit JsonHttpServer(QByteArray response, bool silent = false)
        : m_response(std::move(response)), m_silent(silent) {
        // Requests must reach this server directly, whatever proxy the environment names.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
        // Port 0 lets the system choose a free port, which url() reads back through serverPort();
        // if listening fails, m_listening stays false and tests that assert isListening() stop
        // there.
        m_listening = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_listening; }
    QString url(const char* path = "/data.json") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }
    int requests() const { return m_requests; }

    // Builds a whole raw HTTP response: for a body "{}" the header says "Content-Length: 2". With
    // announceLength false, the body's end is known only from the connection closing, which
    // "Connection: close" and the server's disconnect provide.
    static QByteArray ok(const QByteArray& body, bool announceLength = true) {
        QByteArray r = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (announceLength)
            r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return r + "\r\n" + body;
    }

private:
    // Drains every pending connection; each socket gets its own shared buffer, so a request split
    // over several readyRead signals builds up in one place.
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                *request += socket->readAll();
                // A request counts only once its blank line ending the headers has arrived; any
                // body is not waited for.
                if (!request->contains("\r\n\r\n"))
                    return;
                // Counted before the silent check, so a silent server still shows that the request
                // reached it, which the time-out test waits on.
                ++m_requests;
                if (m_silent)
                    return;
                socket->write(m_response);
                // The write comes before the disconnect so that the whole response is queued
                // before the socket begins closing.
                socket->disconnectFromHost();
            });
            // A silent server never disconnects, so such sockets stay open until the client drops
            // them or the server goes.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    QByteArray m_response;
    bool m_silent = false;
    bool m_listening = false;
    int m_requests = 0;
};

// Every JSON kind maps to its own Value type: 3 stays an Integer rather than a Real, null becomes
// nil, and a mixed array keeps its order. One fetch makes exactly one request.
TEST(JSONFetch, ReadsADictionaryWithTypedValues) {
    JsonHttpServer server(JsonHttpServer::ok(
        R"({"name": "photos", "count": 3, "ratio": 0.5, "on": true, "none": null, "list": [1, "two"]})"));
    ASSERT_TRUE(server.isListening());
    const auto value = dictionaryWithContentsOfJSONURLString(server.url());
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->type(), kx::Value::Type::Dictionary);
    const kx::ValueDictionary& d = value->toDictionary();
    EXPECT_EQ(d.at(QStringLiteral("name")), kx::Value("photos"));
    EXPECT_EQ(d.at(QStringLiteral("count")).type(), kx::Value::Type::Integer);
    EXPECT_EQ(d.at(QStringLiteral("count")).toInteger(), 3);
    EXPECT_EQ(d.at(QStringLiteral("ratio")).type(), kx::Value::Type::Real);
    EXPECT_DOUBLE_EQ(d.at(QStringLiteral("ratio")).toDouble(), 0.5);
    EXPECT_EQ(d.at(QStringLiteral("on")), kx::Value(true));
    EXPECT_TRUE(d.at(QStringLiteral("none")).isNil());
    EXPECT_EQ(d.at(QStringLiteral("list")), kx::Value(kx::ValueArray{kx::Value(1), kx::Value("two")}));
    EXPECT_EQ(server.requests(), 1);
}

// A top-level array is accepted too, despite the function's name, and comes back as an Array
// Value.
TEST(JSONFetch, ReadsATopLevelArray) {
    JsonHttpServer server(JsonHttpServer::ok(R"([{"a": 1}, 2])"));
    const auto value = dictionaryWithContentsOfJSONURLString(server.url());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type(), kx::Value::Type::Array);
    EXPECT_EQ(value->toArray().size(), 2u);
}

// Each body is refused both when fetched and when parsed directly: a truncated object, HTML, a
// bare number, a bare string and an empty body.
TEST(JSONFetch, RefusesWhatIsNotAJSONObjectOrArray) {
    for (const QByteArray& body : {QByteArray("{\"a\": "), QByteArray("<html>404</html>"), QByteArray("42"),
                                  QByteArray("\"text\""), QByteArray("")}) {
        JsonHttpServer server(JsonHttpServer::ok(body));
        EXPECT_FALSE(dictionaryWithContentsOfJSONURLString(server.url()).has_value()) << body.constData();
        EXPECT_FALSE(valueWithJSONData(body).has_value()) << body.constData();
    }
    // The direct parser does accept a valid array, so the refusals above are not the parser
    // refusing everything.
    EXPECT_EQ(valueWithJSONData("[1, 2.5]")->toArray().size(), 2u);
}

TEST(JSONFetch, HttpErrorStatusIsAFailedRead) {
    // The body "{}" is valid JSON with a matching length of 2, so only the 404 status can make
    // this read fail.
    JsonHttpServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    EXPECT_FALSE(dictionaryWithContentsOfJSONURLString(server.url()).has_value());
    // A single request shows that the error status is not retried.
    EXPECT_EQ(server.requests(), 1);
}

TEST(JSONFetch, RefusesBodiesOverTheSizeLimit) {
    // The body is 202 bytes: a bracket, two hundred digits and a bracket.
    const QByteArray body = "[" + QByteArray(200, '1') + "]";
    JSONFetchLimits limits;
    limits.maximumBytes = 100;
    // The limit is checked both against an announced Content-Length and against the bytes counted
    // as they arrive.
    for (bool announced : {true, false}) {
        JsonHttpServer server(JsonHttpServer::ok(body, announced));
        EXPECT_FALSE(dictionaryWithContentsOfJSONURLString(server.url(), limits).has_value()) << announced;
    }
    // A limit equal to the body's 202 bytes, with no length announced, still succeeds, so the
    // limit itself is allowed.
    limits.maximumBytes = body.size();
    JsonHttpServer exact(JsonHttpServer::ok(body, false));
    EXPECT_TRUE(dictionaryWithContentsOfJSONURLString(exact.url(), limits).has_value());
}

// The time-out is measured on a clock the test moves: the fetch still waits when the clock stands just short of
// it, and gives up once the clock reaches it.
TEST(JSONFetch, GivesUpOnASilentServerAtTheTimeOut) {
    // A silent server takes the request and never answers, so only the time-out can end the fetch.
    JsonHttpServer server(QByteArray(), /*silent=*/true);
    std::atomic<long long> nowMs{1000};
    std::atomic<int> clockReads{0};
    JSONFetchLimits limits;
    limits.timeout = 300ms;
    // The fake clock counts its reads, which lets the test tell that the fetch has looked at the
    // time again after it was moved.
    limits.clock = [&] {
        ++clockReads;
        return std::chrono::milliseconds(nowMs.load());
    };
    std::atomic<bool> done{false};
    std::optional<kx::Value> result;
    const QString url = server.url();
    // The fetch blocks, so it runs on a worker while this thread turns events to let the server
    // accept the request.
    std::thread worker([&] {
        result = dictionaryWithContentsOfJSONURLString(url, limits);
        done.store(true);
    });
    const bool asked = kxtest::processEventsUntil([&] { return server.requests() == 1; });
    nowMs = 1299;
    // Two more looks at the clock: the fetch has seen the time just short of its time-out.
    const int reads = clockReads.load();
    const bool looked = kxtest::processEventsUntil([&] { return clockReads.load() >= reads + 2 || done.load(); });
    // Captured before the clock reaches 1300, so a fetch that gave up at 1299 shows as ending
    // early.
    const bool endedEarly = done.load();
    nowMs = 1300;
    const bool ended = kxtest::processEventsUntil([&] { return done.load(); });
    // Joined before any ASSERT can return, because destroying a joinable std::thread terminates
    // the process.
    worker.join();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(looked);
    EXPECT_FALSE(endedEarly);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(result.has_value());
}

TEST(JSONFetch, BadAddressesGiveNothing) {
    // None of these needs a server: an empty string, a non-URL, a relative path, an unsupported
    // scheme, and port 1, where nothing listens.
    for (const char* address : {"", "not a url", "/relative/path.json", "ftp://127.0.0.1/x.json",
                                "http://127.0.0.1:1/nothing-listens-here.json"})
        EXPECT_FALSE(dictionaryWithContentsOfJSONURLString(QString::fromLatin1(address)).has_value()) << address;
}

// A file URL is read from disk; the temporary folder and its file are removed when dir goes out of
// scope.
TEST(JSONFetch, ReadsFileAddresses) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("list.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"k": "v"})");
    file.close();
    const auto value = dictionaryWithContentsOfJSONURLString(QUrl::fromLocalFile(file.fileName()).toString());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toDictionary().at(QStringLiteral("k")), kx::Value("v"));
    // A file URL to a file that does not exist gives nothing rather than an empty value.
    EXPECT_FALSE(dictionaryWithContentsOfJSONURLString(
                     QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.json"))).toString())
                     .has_value());
}

TEST(JSONFetch, WorksFromAWorkerThread) {
    JsonHttpServer server(JsonHttpServer::ok(R"({"thread": "worker"})"));
    std::optional<kx::Value> result;
    const QString url = server.url();
    // A standard thread and an atomic flag, so that ThreadSanitizer sees the result handed back (QThread's
    // own wait is inside the uninstrumented Qt).
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = dictionaryWithContentsOfJSONURLString(url);
        done.store(true);
    });
    // Serves the request while the worker waits for it.
    const bool finished = kxtest::processEventsUntil([&] { return done.load(); });
    // Joined before the asserts, for the same reason as in the time-out test: an ASSERT must not
    // leave the thread joinable.
    worker.join();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toDictionary().at(QStringLiteral("thread")), kx::Value("worker"));
}

}  // namespace
