// The program's requests and replies against a loopback server: an owner may delete a reply from inside any of
// its signals, as it would a widget's, and the transfer ends without anything reaching the reply after.
#include "net/network_access.h"
#include "support/http_test_server.h"

#include <QPointer>

#include <gtest/gtest.h>

using kxtest::HttpTestServer;
using kxtest::Response;
using namespace std::chrono_literals;

namespace {

// QPointer turns null when its reply is deleted, which is what the wait below watches. /whole
// arrives at once, while /trickle's 4000 bytes at 5 ms a piece raise readyRead and progress many
// times before the end.
TEST(NetworkAccess, AReplyDeletedFromInsideItsOwnSignalsEndsCleanly) {
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    Response trickling{200, QByteArray(4000, 'x'), "application/octet-stream", {}, {}};
    trickling.trickle = 5ms;
    server.setRoute("/trickle", trickling);
    server.setRoute("/whole", Response{200, "here", "text/plain", {}, {}});

    const struct {
        const char* path;
        // Which signal the owner deletes the reply in.
        const char* where;
    } cases[] = {
        {"/whole", "finished"},
        {"/whole", "metaDataChanged"},
        {"/trickle", "readyRead"},
        {"/trickle", "progress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        KXNetworkAccess access;
        KXNetRequest request;
        request.url = server.url(QString::fromLatin1(c.path));
        QPointer<KXNetReply> reply = access.send(request);
        // Only the first signal deletes anything: once the reply is gone its connections go with
        // it, and deleting a null pointer does nothing.
        const auto drop = [&reply] { delete reply.data(); };
        const QByteArray where(c.where);
        if (where == "finished")
            QObject::connect(reply, &KXNetReply::finished, drop);
        else if (where == "metaDataChanged")
            QObject::connect(reply, &KXNetReply::metaDataChanged, drop);
        else if (where == "readyRead")
            QObject::connect(reply, &KXNetReply::readyRead, drop);
        else
            QObject::connect(reply, &KXNetReply::progress, drop);
        // Passing this wait shows the chosen signal fired and the owner's delete ran inside it.
        EXPECT_TRUE(kxtest::waitFor([&] { return reply.isNull(); }));
        // The transfer, gone with its reply, says nothing more.
        kxtest::waitFor([] { return false; }, 100ms);
    }
}

// A POST reaches the server with its method, body and header, and the reply reports the 201 status
// and the length of the four-byte body "made".
TEST(NetworkAccess, APostSendsItsBodyAndHeadersAndTellsTheStatus) {
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.setRoute("/form", Response{201, "made", "text/plain", {}, {}});
    KXNetworkAccess access;
    KXNetRequest request;
    request.url = server.url(QStringLiteral("/form"));
    request.method = QByteArrayLiteral("POST");
    request.body = QByteArrayLiteral("a=1&b=2");
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    KXNetReply* reply = access.send(request);
    ASSERT_TRUE(kxtest::waitFor([reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), KXNetError::None);
    EXPECT_EQ(reply->status(), 201);
    EXPECT_EQ(reply->contentLength(), 4);
    EXPECT_EQ(reply->readAll(), "made");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].body, "a=1&b=2");
    // The header is looked up under its lowercase name, though it was set as "Content-Type".
    EXPECT_EQ(server.requests()[0].headers.at("content-type"), "application/x-www-form-urlencoded");
}

}  // namespace
