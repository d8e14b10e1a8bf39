// The data: addresses of a piece of an SVG document's text, found and read as librsvg finds and reads them:
// the whole text as an address attribute holds one, url() arguments and quoted strings of CSS with their
// escapes read, and never less than a reader would take.
#include "images/data_addresses.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The payloads found, each with its declared type and "?" where its form is unclear.
QStringList payloadsFound(const QString& text) {
    QStringList payloads;
    for (const kx::DataAddress& address : kx::dataAddressesIn(text))
        payloads << QString::fromLatin1(address.mediaType + " " + address.bytes + (address.unclear ? "?" : ""));
    return payloads;
}

}  // namespace

TEST(DataAddresses, AddressesAreFoundAndReadAsAReaderTakesThem) {
    const struct {
        const char* name;
        QString text;
        QStringList payloads;
    } cases[] = {
        {"a whole value", "data:text/plain,hi", {"text/plain hi"}},
        {"spaces and controls around, tabs and breaks inside, the scheme in capitals",
         " \x01 DA\tT\nA:text/plain,h\ri \t", {"text/plain hi"}},
        {"a fragment ends the bytes", "data:text/plain,hi#there", {"text/plain hi"}},
        {"percent-encoded bytes", "data:text/plain,%41%42", {"text/plain AB"}},
        {"base64", "data:text/plain;base64,QUI=", {"text/plain AB"}},
        {"base64 after spaces, parameters kept out of the type", "data:text/plain;charset=x; base64,QUI=",
         {"text/plain AB"}},
        {"base64 with characters outside its alphabet", "data:text/plain;base64,Q*U=I=", {"text/plain AB"}},
        {"no declared type", "data:;base64,QUI=", {" AB"}},
        {"a type that does not read as one", "data:text plain;x,AB", {" AB"}},
        {"base64 named where readers disagree", "data:text/plain%3Bbase64,QUI=", {"text/plain%3bbase64 QUI=?"}},
        {"no comma: nothing a reader reads", "data:text/plain", {}},
        {"no address", "http://example.org/a.png", {}},
        {"unquoted url() arguments, white space around",
         "fill:url(data:text/plain,a); stroke: url(  data:text/plain,b )", {"text/plain a", "text/plain b"}},
        {"quoted url() arguments and strings", "@import \"data:text/css,c\"; a { fill: url('data:text/plain,d') }",
         {"text/css c", "text/plain d"}},
        {"an escaped scheme, in a string and unquoted", "url(\"\\64 ata:text/plain,e\") url(d\\61ta:text/plain,f)",
         {"text/plain e", "text/plain f"}},
        // As written, the address reader drops the line break and keeps the backslash.
        {"a string continued on the next line, as written and joined", "'data:text/plain,g\\\nh'",
         {"text/plain g\\h", "text/plain gh"}},
        {"an escaped parenthesis closes nothing", "url(data:text/plain,i\\)j)", {"text/plain i)j"}},
        {"an escaped quote opens no string", "\\'data:text/plain,k'", {}},
        {"comments hide what they hold", "/* url(data:text/plain,l) */ fill: red", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(payloadsFound(c.text), c.payloads) << c.name;
}
