// Downloads against a loopback server: progress with and without an announced length, redirects, error
// answers, refused addresses, cancelling and size limits; the destination only ever holds a whole body.
#include "net/network_access.h"
#include "net/url_download.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

using kxtest::HttpTestServer;
using kxtest::Response;
using kxtest::waitFor;

namespace {

// A repeating alphabet, so that a lost, doubled or misplaced chunk changes the bytes and the
// comparison with saved() catches it; body(28) ends in "ab".
QByteArray body(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A body sent in chunks, so no length is announced.
Response chunked(const QByteArray& bytes) {
    // Splits the body into 4096-byte chunks, each led by its length in hex; 200000 bytes give 48
    // chunks marked "1000" and a last one of 3392 bytes marked "d40".
    QByteArray raw = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < bytes.size(); at += 4096) {
        const QByteArray piece = bytes.mid(at, 4096);
        raw += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    // The zero-length chunk ends the body, so the client learns the end without any
    // Content-Length.
    raw += "0\r\n\r\n";
    Response response;
    response.raw = raw;
    return response;
}

Response redirect(const QByteArray& location) {
    Response response;
    // The location is sent as given, so both relative paths and absolute addresses can be tested.
    response.raw = "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
    return response;
}

// progress keeps every (received, total) report in order; finished holds the last (ok, error)
// report, and finishCount shows whether more than one came.
struct Outcome {
    std::vector<std::pair<qint64, qint64>> progress;
    std::optional<std::pair<bool, QString>> finished;
    int finishCount = 0;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.isListening()); }
    QString destination() const { return m_dir.path() + "/pack.zip"; }

    // The lambdas hold outcome by reference, so outcome must outlive the download; every download
    // writes to the same pack.zip in the temporary folder.
    std::unique_ptr<KXURLDownload> make(const QUrl& url, Outcome& outcome) {
        auto download = std::make_unique<KXURLDownload>(&m_manager, url, destination());
        QObject::connect(download.get(), &KXURLDownload::progress, [&outcome](qint64 received, qint64 total) {
            outcome.progress.emplace_back(received, total);
        });
        QObject::connect(download.get(), &KXURLDownload::finished, [&outcome](bool ok, const QString& error) {
            outcome.finished = {ok, error};
            ++outcome.finishCount;
        });
        return download;
    }
    // The download is destroyed when run returns, after the extra 50 ms of events in which a
    // second finished report would have been counted.
    Outcome run(const QUrl& url, qint64 maximumSize = KXURLDownload::kDefaultMaximumSize) {
        Outcome outcome;
        auto download = make(url, outcome);
        download->setMaximumSize(maximumSize);
        download->start();
        EXPECT_TRUE(waitFor([&] { return outcome.finished.has_value(); }));
        kxtest::serveEvents(std::chrono::milliseconds(50));  // a second report would show here
        return outcome;
    }
    // Nothing but the destination (when given) is in the folder: no scratch file is left behind.
    QStringList folderEntries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }
    // Leaves a known older file in place, so that tests can check a failed or cancelled download
    // leaves it untouched.
    void writeOld() {
        QFile file(destination());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old archive");
    }
    // A missing file reads as empty, so tests can tell it apart from the old archive.
    QByteArray saved() const {
        QFile file(destination());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    HttpTestServer m_server;
    KXNetworkAccess m_manager;
    QTemporaryDir m_dir;
};

TEST_F(Download, ProgressWithAnAnnouncedLength) {
    // Three MiB (3145728 bytes) sent with a Content-Length, so every progress report carries that
    // total.
    const QByteArray bytes = body(3 << 20);
    m_server.setRoute("/Sea_Shells.zip", Response{200, bytes, "application/zip", {}, {}});
    writeOld();
    const Outcome outcome = run(m_server.url("/Sea_Shells.zip"));
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.finished->first) << outcome.finished->second.toStdString();
    EXPECT_EQ(outcome.finishCount, 1);
    EXPECT_EQ(saved(), bytes);
    ASSERT_FALSE(outcome.progress.empty());
    qint64 last = 0;
    for (const auto& [received, total] : outcome.progress) {
        EXPECT_EQ(total, bytes.size());
        // Received counts must strictly rise between reports and end at the full size.
        EXPECT_GT(received, last);
        last = received;
    }
    EXPECT_EQ(last, bytes.size());
    EXPECT_EQ(folderEntries(), QStringList{"pack.zip"});
    // The client asked for the body as it is.
    EXPECT_EQ(m_server.requests().back().headers.at("accept-encoding"), "identity");
}

// A chunked body announces no length, so every report's total is -1, while the last received count
// is still the full 200000.
TEST_F(Download, ProgressWithoutALengthReportsMinusOne) {
    const QByteArray bytes = body(200000);
    m_server.setRoute("/pack.zip", chunked(bytes));
    const Outcome outcome = run(m_server.url("/pack.zip"));
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.finished->first) << outcome.finished->second.toStdString();
    EXPECT_EQ(saved(), bytes);
    ASSERT_FALSE(outcome.progress.empty());
    for (const auto& entry : outcome.progress)
        EXPECT_EQ(entry.second, -1);
    EXPECT_EQ(outcome.progress.back().first, bytes.size());
}

TEST_F(Download, FollowsRedirectsWithinABound) {
    const QByteArray bytes = body(1000);
    // /old redirects by a relative path, and /moved by an absolute address; the body is then
    // fetched exactly once.
    m_server.setRoute("/old", redirect("/moved"));
    m_server.setRoute("/moved", redirect(m_server.baseAddress().toUtf8() + "/pack.zip"));
    m_server.setRoute("/pack.zip", Response{200, bytes, "application/zip", {}, {}});
    m_server.setRoute("/loop", redirect("/loop"));
    m_server.setRoute("/elsewhere", redirect("ftp://127.0.0.1/pack.zip"));

    const Outcome followed = run(m_server.url("/old"));
    ASSERT_TRUE(followed.finished);
    EXPECT_TRUE(followed.finished->first) << followed.finished->second.toStdString();
    EXPECT_EQ(saved(), bytes);
    EXPECT_EQ(m_server.requestCount("/pack.zip"), 1);

    // Removed so that, after the two failed downloads below, an empty folder shows that no partial
    // or scratch file was left.
    QFile::remove(destination());
    // /loop redirects to itself until the redirect bound stops it, and the error says it was
    // redirected.
    const Outcome looping = run(m_server.url("/loop"));
    ASSERT_TRUE(looping.finished);
    EXPECT_FALSE(looping.finished->first);
    EXPECT_TRUE(looping.finished->second.contains("redirected")) << looping.finished->second.toStdString();
    // Bounded: one request a hop, though Qt may send a hop's request again when the server's closing of the
    // previous connection reaches it late (seen under load), so at most twice that.
    EXPECT_LE(m_server.requestCount("/loop"), 2 * (KXURLDownload::kDefaultMaximumRedirects + 1));

    // A redirect to ftp is refused like a direct ftp address, and the error names http.
    const Outcome elsewhere = run(m_server.url("/elsewhere"));
    ASSERT_TRUE(elsewhere.finished);
    EXPECT_FALSE(elsewhere.finished->first);
    EXPECT_TRUE(elsewhere.finished->second.contains("http")) << elsewhere.finished->second.toStdString();
    EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(", ").toStdString();
}

// Only the 404 case reaches the server: the other three addresses are refused before any request,
// which the count of one request at the end confirms.
TEST_F(Download, ErrorAnswersAndRefusedAddressesKeepTheOldFile) {
    m_server.setRoute("/missing.zip", Response{404, "<html>not here</html>", "text/html", {}, {}});
    writeOld();
    const struct {
        QUrl url;
        const char* mentions;
    } cases[] = {
        {m_server.url("/missing.zip"), "404"},
        {QUrl("file:///etc/passwd"), "http"},
        {QUrl("ftp://127.0.0.1/pack.zip"), "http"},
        {QUrl("not a url"), "http"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        const Outcome outcome = run(c.url);
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.finished->first);
        EXPECT_EQ(outcome.finishCount, 1);
        EXPECT_TRUE(outcome.finished->second.contains(c.mentions)) << outcome.finished->second.toStdString();
        EXPECT_EQ(saved(), "old archive");
        EXPECT_EQ(folderEntries(), QStringList{"pack.zip"});
    }
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(Download, OversizedBodiesAreRefused) {
    m_server.setRoute("/announced.zip", Response{200, body(50000), "application/zip", {}, {}});
    m_server.setRoute("/unannounced.zip", chunked(body(50000)));
    for (const char* path : {"/announced.zip", "/unannounced.zip"}) {
        SCOPED_TRACE(path);
        // Both bodies are 50000 bytes against a 10000-byte limit: one is refused on its announced
        // length, the other as it is counted; the error names the limit.
        const Outcome outcome = run(m_server.url(path), 10000);
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.finished->first);
        EXPECT_TRUE(outcome.finished->second.contains("10000")) << outcome.finished->second.toStdString();
        EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(", ").toStdString();
        // No report may pass the limit, so the transfer stops at or before 10000 bytes.
        for (const auto& entry : outcome.progress)
            EXPECT_LE(entry.first, 10000);
    }
}

TEST_F(Download, CancelRemovesThePartialFileAndReportsNothing) {
    // Half the body now, the rest never: the download is cancelled while it waits.
    const QByteArray half = body(100000);
    Response response;
    // The header announces 200000 bytes but only 100000 are sent, which leaves the download
    // waiting mid-body when it is cancelled.
    response.raw = "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + half;
    m_server.setRoute("/slow.zip", response);
    writeOld();
    Outcome outcome;
    auto download = make(m_server.url("/slow.zip"), outcome);
    download->start();
    ASSERT_TRUE(waitFor([&] { return !outcome.progress.empty() && outcome.progress.back().first == half.size(); }));
    EXPECT_EQ(outcome.progress.back().second, 200000);
    // After cancel there is no finished report, the old file stays, and the server sees the
    // connection closed.
    download->cancel();
    kxtest::serveEvents(std::chrono::milliseconds(200));
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(saved(), "old archive");
    EXPECT_EQ(folderEntries(), QStringList{"pack.zip"});
    EXPECT_TRUE(waitFor([&] { return m_server.closedConnections() >= 1; }));

    // A refusal already on its way is not reported after a cancel either.
    Outcome refused;
    // The ftp refusal is reported only later, as for the unwritable destination below, so cancel
    // right after start must drop that pending report.
    auto ftp = make(QUrl("ftp://127.0.0.1/pack.zip"), refused);
    ftp->start();
    ftp->cancel();
    kxtest::serveEvents(std::chrono::milliseconds(100));
    EXPECT_FALSE(refused.finished);
}

TEST_F(Download, ErrorTextsNeverShowAPassword) {
    m_server.setRoute("/missing.zip", Response{404, "no", "text/plain", {}, {}});
    QUrl url = m_server.url("/missing.zip");
    // The credentials ride in the URL; the error text must name the 404 but not contain the
    // password.
    url.setUserName("user");
    url.setPassword("s3cret");
    const Outcome outcome = run(url);
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.finished->first);
    EXPECT_TRUE(outcome.finished->second.contains("404")) << outcome.finished->second.toStdString();
    EXPECT_FALSE(outcome.finished->second.contains("s3cret")) << outcome.finished->second.toStdString();
}

TEST_F(Download, AnUnwritableDestinationIsReportedWithoutARequest) {
    m_server.setRoute("/pack.zip", Response{200, "data", "application/zip", {}, {}});
    Outcome outcome;
    // The folder in this path does not exist, so the destination cannot be created; the failure
    // comes after start() returns, and no request is sent.
    KXURLDownload download(&m_manager, m_server.url("/pack.zip"), m_dir.path() + "/missing/folder/pack.zip");
    QObject::connect(&download, &KXURLDownload::finished, [&outcome](bool ok, const QString& error) {
        outcome.finished = {ok, error};
    });
    download.start();
    // Reported later, never from inside start().
    EXPECT_FALSE(outcome.finished);
    ASSERT_TRUE(waitFor([&] { return outcome.finished.has_value(); }));
    EXPECT_FALSE(outcome.finished->first);
    EXPECT_TRUE(outcome.finished->second.contains("cannot be saved")) << outcome.finished->second.toStdString();
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(Download, AStalledTransferTimesOut) {
    // The server takes the request but never answers, so only the idle time-out of 300 can end the
    // download; the wait allows up to five seconds.
    m_server.setSilent(true);
    Outcome outcome;
    auto download = make(m_server.url("/pack.zip"), outcome);
    download->setTimeout(300);
    download->start();
    ASSERT_TRUE(waitFor([&] { return outcome.finished.has_value(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(outcome.finished->first);
    EXPECT_TRUE(outcome.finished->second.contains("in time")) << outcome.finished->second.toStdString();
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(Download, ATrickleIsEndedByTheDeadline) {
    // A byte every 20 ms never lets the idle time-out fire, and a megabyte would take hours.
    Response trickling{200, body(1 << 20), "application/zip", {}, {}};
    // At a byte every 20 ms, 1048576 bytes would take about 21000 seconds, close to six hours. The
    // idle time-out of 2000 never fires, so only the deadline of 500 can end it.
    trickling.trickle = std::chrono::milliseconds(20);
    m_server.setRoute("/pack.zip", trickling);
    writeOld();
    Outcome outcome;
    auto download = make(m_server.url("/pack.zip"), outcome);
    download->setTimeout(2000);
    download->setDeadline(500);
    download->start();
    ASSERT_TRUE(waitFor([&] { return outcome.finished.has_value(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(outcome.finished->first);
    EXPECT_TRUE(outcome.finished->second.contains("in time")) << outcome.finished->second.toStdString();
    EXPECT_EQ(saved(), "old archive");
    EXPECT_EQ(folderEntries(), QStringList{"pack.zip"});
}

TEST_F(Download, PlainHttpIsRefusedAwayFromTheLoopback) {
    // Plain http to another host, asked for or reached by a redirect, is refused before anything is sent. A
    // proxy on the loopback stands in for the network, so that nothing could leave this machine even if a
    // request went out.
    kxtest::LoopbackProxy proxy;
    ASSERT_TRUE(proxy.isListening());
    m_server.setRoute("/away", redirect("http://store.example.org/pack.zip"));
    writeOld();
    // The first address is plain http to another host, and the second reaches one through a
    // loopback redirect; both fail with an error naming https.
    for (const QUrl& url : {QUrl("http://store.example.org/pack.zip"), m_server.url("/away")}) {
        SCOPED_TRACE(url.toString().toStdString());
        const Outcome outcome = run(url);
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.finished->first);
        EXPECT_TRUE(outcome.finished->second.contains("https")) << outcome.finished->second.toStdString();
        EXPECT_EQ(saved(), "old archive");
    }
    // The empty proxy log shows that neither attempt sent anything out.
    EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
