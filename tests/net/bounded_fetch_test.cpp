// Cancelling the bounded fetches: one waiting on a slow server gives up at once, long before its time-out,
// and a fetch started afterwards is not affected.
#include "net/bounded_fetch.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// fetchBounded blocks its thread, so it runs on a worker while the main thread waits and cancels.
TEST(BoundedFetch, ACancelledFetchGivesUpAtOnceAndLaterFetchesRunAsBefore) {
    kxtest::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    // The slow route answers "late" only after 8 s; the quick one answers at once.
    server.setRoute("/slow.png", kxtest::Response{200, "late", "image/png", 8000ms, {}});
    server.setRoute("/quick.png", kxtest::Response{200, "here", "image/png", {}, {}});

    std::atomic<bool> done{false};
    std::optional<QByteArray> slow;
    // The fetch's clock stands still, so its time-out never comes: only the cancellation can end it before the
    // server answers (which would give "late").
    const FetchClock stopped = [] { return std::chrono::milliseconds(0); };
    std::thread worker([&] {
        slow = fetchBounded(server.url("/slow.png"), 30s, 1024, stopped);
        done = true;
    });
    // Cancelling only once the server has the request ensures the fetch is already waiting on it.
    ASSERT_TRUE(kxtest::waitFor([&] { return server.requestCount("/slow.png") == 1; }));
    cancelBoundedFetches();
    // The 20 s limit only bounds a hung test. An answer arriving at 8 s would fill slow and fail
    // the check below.
    const bool ended = kxtest::waitFor([&] { return done.load(); }, 20s);
    worker.join();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(slow.has_value());

    std::optional<QByteArray> quick;
    // done, left true by the first worker, turns false once this fetch returns and so ends the
    // wait below. A body here shows that the cancellation does not carry over to later fetches.
    std::thread later([&] { quick = fetchBounded(server.url("/quick.png"), 30s, 1024); done = false; });
    kxtest::waitFor([&] { return !done.load(); });
    later.join();
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(*quick, "here");
}

// fetchBoundedLater returns at once and later calls back with either a body or a failure text; in
// these cases it never gives both.
TEST(BoundedFetch, ALaterFetchAnswersOnTheEventLoopSaysWhyAndEndsWithItsAsker) {
    kxtest::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.setRoute("/thumb.png", kxtest::Response{200, "picture", "image/png", {}, {}});
    server.setRoute("/large.png", kxtest::Response{200, QByteArray(5000, 'x'), "image/png", {}, {}});
    server.setRoute("/held.png", kxtest::Response{200, "late", "image/png", 8000ms, {}});
    struct Answer {
        std::optional<QByteArray> body;
        QString failure;
    };
    std::map<QString, Answer> answers;
    QObject asker;
    for (const char* path : {"/thumb.png", "/missing.png", "/large.png", "/held.png"}) {
        const QString name = QString::fromLatin1(path);
        // /held.png gets a 300 ms limit against its 8 s delay, and /large.png's 5000 bytes exceed
        // the 1024 limit.
        fetchBoundedLater(server.url(name), name == "/held.png" ? 300ms : 30s, 1024, &asker,
                          [&answers, name](const std::optional<QByteArray>& body, const QString& failure) {
                              answers[name] = {body, failure};
                          });
    }
    // A non-HTTP scheme also fails through the callback, not at the call.
    fetchBoundedLater(QUrl("ftp://127.0.0.1/x.png"), 30s, 1024, &asker,
                      [&answers](const std::optional<QByteArray>& body, const QString& failure) {
                          answers["ftp"] = {body, failure};
                      });
    EXPECT_TRUE(answers.empty());  // nothing from inside the calls
    ASSERT_TRUE(kxtest::waitFor([&] { return answers.size() == 5; }));
    EXPECT_EQ(answers["/thumb.png"].body, QByteArray("picture"));
    EXPECT_TRUE(answers["/thumb.png"].failure.isEmpty());
    for (const char* name : {"/missing.png", "/large.png", "/held.png", "ftp"}) {
        EXPECT_FALSE(answers[name].body.has_value()) << name;
        EXPECT_FALSE(answers[name].failure.isEmpty()) << name;
    }
    EXPECT_TRUE(answers["/missing.png"].failure.contains("404"));
    EXPECT_TRUE(answers["/large.png"].failure.contains("1024"));
    EXPECT_TRUE(answers["/held.png"].failure.contains("in time"));

    // An asker that goes first hears nothing, and its fetch ends with it.
    bool heard = false;
    // The four HTTP fetches have closed their connections (the ftp one never reaches this server),
    // which sets the base for counting the next one.
    ASSERT_TRUE(kxtest::waitFor([&] { return server.closedConnections() == 4; }));
    {
        QObject gone;
        fetchBoundedLater(server.url("/held.png"), 30s, 1024, &gone,
                          [&heard](const std::optional<QByteArray>&, const QString&) { heard = true; });
        // Waiting for the second /held.png request ensures that fetch is on the wire before gone
        // is destroyed at the brace.
        ASSERT_TRUE(kxtest::waitFor([&] { return server.requestCount("/held.png") == 2; }));
    }
    // Destroying the asker closes its connection well before the 8 s answer, and its callback
    // never runs.
    EXPECT_TRUE(kxtest::waitFor([&] { return server.closedConnections() == 5; }));
    EXPECT_FALSE(heard);
}

}  // namespace
