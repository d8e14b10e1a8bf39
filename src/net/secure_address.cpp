#include "net/secure_address.h"

#include "platform/foundation/web_address.h"

#include <QHostAddress>
#include <QNetworkRequest>

namespace kx {

bool isSecureWebAddress(const QUrl& url) {
    if (!isWebAddress(url))
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal loopback address: a name such as "localhost" is whatever the resolver makes of it.
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

void followOnlySecureRedirects(QNetworkRequest& request) {
    const bool https = request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // These are Qt's own checks, made before the redirected request goes out. (Checking each redirect in a
    // handler instead needs Qt's user-verified policy, which sends a request twice or more from the second
    // redirect on.)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         https ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::SameOriginRedirectPolicy);
}

}  // namespace kx
