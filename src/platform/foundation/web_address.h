// Which addresses the program hands to the browser.
#pragma once

#include <QUrl>

namespace kx {

// Whether an address is an http or https address with a host: the only addresses handed to the browser, and
// the addresses of pictures on the web.
bool isWebAddress(const QUrl& url);

}  // namespace kx
