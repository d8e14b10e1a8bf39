#include "net/reply_bounds.h"

#include "net/network_access.h"

#include <QTimer>
#include <QVariant>

namespace kx {

namespace {

constexpr const char* kExceededSize = "kxExceededSize";

}  // namespace

void setReplyDeadline(KXNetReply* reply, std::chrono::milliseconds deadline) {
    if (!reply || reply->isFinished())
        return;
    // Owned by the reply: it goes with it, and cannot fire for a reply that is gone.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    QObject::connect(reply, &KXNetReply::finished, timer, &QTimer::stop);
    timer->start(std::max(deadline, std::chrono::milliseconds(0)));
}

void limitReplySize(KXNetReply* reply, qint64 maximumBytes) {
    if (!reply)
        return;
    const auto giveUp = [reply] {
        if (reply->isRunning() && reply->error() == KXNetError::None) {
            reply->setProperty(kExceededSize, true);
            reply->abort();
        }
    };
    // Qt announces download progress at most every so often, too late to stop a body that arrives at once:
    // the announced length and the bytes waiting in the reply are looked at as they come.
    QObject::connect(reply, &KXNetReply::metaDataChanged, reply, [reply, maximumBytes, giveUp] {
        if (reply->contentLength() > maximumBytes)
            giveUp();
    });
    QObject::connect(reply, &KXNetReply::readyRead, reply, [reply, maximumBytes, giveUp] {
        if (reply->bytesAvailable() > maximumBytes)
            giveUp();
    });
}

bool replyExceededSize(const KXNetReply* reply) {
    return reply && reply->property(kExceededSize).toBool();
}

}  // namespace kx
