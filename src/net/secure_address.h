// Which addresses the program reaches itself, and the redirects a request to them may follow.
#pragma once

#include "net/network_library.h"

#include <QUrl>

namespace kx {

// Whether the program may fetch from or send to a service at this address: an https address with a host, or a
// plain http address of this machine's loopback (127.0.0.1, ::1), where nothing crosses a network. Over plain
// http anyone on the way could change a content pack, the catalogue or a page the program shows, or read a
// token, so content packs, the catalogue, the promotion, Facebook, the update feed, analytics and the image
// search are reached only at such addresses.
bool isSecureWebAddress(const QUrl& url);

// Lets the request follow a redirect only to where isSecureWebAddress still holds: from https to https
// alone, and from plain http (a loopback address) only to the same host and port. Each redirect is checked
// before anything is sent there; a refused one ends the reply with KXNetError::InsecureRedirect.
void followOnlySecureRedirects(KXNetRequest& request);

}  // namespace kx
