// Which addresses go to the browser and which the program reaches itself: plain http only on the loopback.
#include "net/secure_address.h"
#include "platform/foundation/web_address.h"

#include <gtest/gtest.h>

namespace {

TEST(WebAddress, ServicesAreReachedOverHttpsOrOnTheLoopbackOnly) {
    const struct {
        const char* address;
        bool web;
        bool secure;
    } cases[] = {
        {"https://store.example.org/Boxes/Sea.zip", true, true},
        {"HTTPS://store.example.org/", true, true},
        {"http://store.example.org/Boxes/Sea.zip", true, false},
        {"http://127.0.0.1:8080/catalogue.plist", true, true},
        {"http://127.9.9.9/x", true, true},
        {"http://[::1]:8080/x", true, true},
        // Other spellings of the loopback, which the address writes in one form.
        {"http://127.1/x", true, true},
        {"http://2130706433/x", true, true},
        {"http://0177.0.0.1/x", true, true},
        {"http://[0:0:0:0:0:0:0:1]/x", true, true},
        {"http://[::ffff:127.0.0.1]/x", true, true},
        {"http://[::FFFF:7f00:1]/x", true, true},
        {"http://[::2]/x", true, false},
        {"http://[::ffff:10.0.0.1]/x", true, false},
        {"http://128.0.0.1/x", true, false},
        {"http://127.0.0.256/x", true, false},
        {"http://localhost/x", true, false},  // a name, which may resolve anywhere
        {"http://127.0.0.1.example.org/x", true, false},
        {"http://10.0.0.1/x", true, false},
        {"ftp://127.0.0.1/x", false, false},
        {"file:///etc/passwd", false, false},
        {"https:///no-host", false, false},
        {"javascript:alert(1)", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromLatin1(c.address));
        EXPECT_EQ(kx::isWebAddress(url), c.web) << c.address;
        EXPECT_EQ(kx::isSecureWebAddress(url), c.secure) << c.address;
    }
}

}  // namespace
