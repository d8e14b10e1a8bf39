// Which addresses the program hands to the browser, and which it reaches itself.
#pragma once

#include <QUrl>

namespace kx {

// Whether an address is an http or https address with a host: the only addresses handed to the browser, and
// the addresses of pictures on the web.
bool isWebAddress(const QUrl& url);

// Whether the program may fetch from or send to a service at this address: an https address with a host, or a
// plain http address of this machine's loopback (127.0.0.1, ::1), where nothing crosses a network. Over plain
// http anyone on the way could change a content pack, the catalogue or a page the program shows, or read a
// token, so content packs, the catalogue, the promotion, Facebook, the update feed, analytics and the image
// search are reached only at such addresses.
bool isSecureWebAddress(const QUrl& url);

}  // namespace kx
