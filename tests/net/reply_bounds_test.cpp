// Bounds on network replies against a loopback server: a deadline ends a reply that trickles a byte at a
// time, which the idle timeout alone never ends; a size bound ends a body that is announced or found too long.
#include "net/network_access.h"
#include "net/reply_bounds.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <memory>

using kxtest::HttpTestServer;
using kxtest::Response;
using namespace std::chrono_literals;

namespace {

class ReplyBounds : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }
    // Sends a request whose idle timeout is far longer than any pause of the server's.
    KXNetReply* get(const char* path) {
        KXNetRequest request;
        request.url = server.url(QString::fromLatin1(path));
        request.transferTimeoutMs = 5000;
        KXNetReply* reply = manager.send(request);
        replies.emplace_back(reply);
        return reply;
    }
    static bool finish(KXNetReply* reply) {
        return kxtest::waitFor([reply] { return reply->isFinished(); });
    }

    HttpTestServer server;
    KXNetworkAccess manager;
    std::vector<std::unique_ptr<KXNetReply>> replies;
};

TEST_F(ReplyBounds, ADeadlineEndsAReplyThatTrickles) {
    Response trickling{200, QByteArray(100000, 'x'), "application/octet-stream", {}, {}};
    trickling.trickle = 20ms;
    server.setRoute("/slow", trickling);
    server.setRoute("/quick", Response{200, "here", "text/plain", {}, {}});

    KXNetReply* slow = get("/slow");
    kx::setReplyDeadline(slow, 400ms);
    ASSERT_TRUE(finish(slow));
    EXPECT_EQ(slow->error(), KXNetError::OperationCanceled);
    EXPECT_FALSE(kx::replyExceededSize(slow));

    // A reply that ends in time is untouched.
    KXNetReply* quick = get("/quick");
    kx::setReplyDeadline(quick, 5000ms);
    ASSERT_TRUE(finish(quick));
    EXPECT_EQ(quick->error(), KXNetError::None);
    EXPECT_EQ(quick->readAll(), "here");
}

TEST_F(ReplyBounds, ASizeBoundEndsBodiesAnnouncedOrFoundTooLong) {
    server.setRoute("/announced", Response{200, QByteArray(50000, 'a'), "text/plain", {}, {}});
    Response unannounced;
    unannounced.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(50000, 'b');
    server.setRoute("/unannounced", unannounced);
    server.setRoute("/small", Response{200, QByteArray(1000, 'c'), "text/plain", {}, {}});
    for (const char* path : {"/announced", "/unannounced"}) {
        SCOPED_TRACE(path);
        KXNetReply* reply = get(path);
        kx::limitReplySize(reply, 10000);
        ASSERT_TRUE(finish(reply));
        EXPECT_EQ(reply->error(), KXNetError::OperationCanceled);
        EXPECT_TRUE(kx::replyExceededSize(reply));
    }
    KXNetReply* small = get("/small");
    kx::limitReplySize(small, 1000);
    ASSERT_TRUE(finish(small));
    EXPECT_EQ(small->error(), KXNetError::None);
    EXPECT_FALSE(kx::replyExceededSize(small));
    EXPECT_EQ(small->readAll().size(), 1000);
}

}  // namespace
