// Bounds on a network reply that its request cannot set. A request's transfer timeout ends a transfer only
// when it stalls, so a server that sends a byte now and then would hold it open for ever: a deadline ends it
// once it has run for a given time in all. A size bound ends it once its body announces or reaches more
// than a given length, before that body fills memory.
#pragma once

#include <QtGlobal>

#include <chrono>

class KXNetReply;

namespace kx {

// Aborts the reply once it has run for `deadline` in all, as a transfer timeout would (its error is then
// KXNetError::OperationCanceled). Call it on the reply's thread, right after sending the request.
void setReplyDeadline(KXNetReply* reply, std::chrono::milliseconds deadline);

// Aborts the reply once its announced length, or the bytes it holds unread, exceed `maximumBytes` (an owner
// that reads the body as it arrives bounds what it keeps itself); afterwards replyExceededSize tells that
// this was why it ended.
void limitReplySize(KXNetReply* reply, qint64 maximumBytes);
bool replyExceededSize(const KXNetReply* reply);

}  // namespace kx
