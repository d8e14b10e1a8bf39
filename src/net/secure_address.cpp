#include "net/secure_address.h"

#include "platform/foundation/web_address.h"

#include <algorithm>

#include <QStringList>

namespace kx {

namespace {

// Whether the host, as a URL holds it, is a literal loopback address: 127.0.0.0/8, ::1 or 127.0.0.0/8 mapped
// into IPv6. A URL writes an address host in its one canonical form (dotted decimal, IPv6 shortened and in
// lower case), whatever form the address was given in.
bool isLoopbackLiteral(QString host) {
    if (host == QLatin1String("::1"))
        return true;
    if (host.startsWith(QLatin1String("::ffff:")))
        host = host.mid(7);
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) ||
            part.toInt() > 255)
            return false;
    }
    return parts.front().toInt() == 127;
}

}  // namespace

bool isSecureWebAddress(const QUrl& url) {
    if (!isWebAddress(url))
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal loopback address: a name such as "localhost" is whatever the resolver makes of it.
    return isLoopbackLiteral(url.host());
}

void followOnlySecureRedirects(KXNetRequest& request) {
    const bool https = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // These are the transport's own checks, made before the redirected request goes out. (Checking each
    // redirect in a handler instead needs a user-verified policy, which sends a request twice or more from the
    // second redirect on.)
    request.redirects = https ? KXRedirectPolicy::NoLessSafe : KXRedirectPolicy::SameOrigin;
}

}  // namespace kx
