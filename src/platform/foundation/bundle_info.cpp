/*
 * Reads single string values from the main bundle's Info.plist and builds from them the text the
 * program names itself with to web services.
 */
#include "platform/foundation/bundle_info.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/value.h"

namespace {

QString infoString(const char* key) {
    const kx::Value value = kx::Bundle::main().infoValue(QString::fromLatin1(key));
    // A key that holds a number or any other non-string value gives a null QString, just as a
    // missing key does.
    return value.type() == kx::Value::Type::String ? value.toString() : QString();
}

}  // namespace

QString publisherURL() { return infoString("PublisherURL"); }
QString helpURL() { return infoString("HelpURL"); }
QString supportURL() { return infoString("SupportURL"); }
QString homePageURL() { return infoString("HomePageURL"); }
QString feedbackURL() { return infoString("FeedbackURL"); }
QString shareFacebookURL() { return infoString("ShareFacebookURL"); }
QString appStoreURL() { return infoString("AppStoreURL"); }
QString bundleName() { return infoString("CFBundleName"); }
QString bundleVersion() { return infoString("CFBundleVersion"); }

QByteArray programUserAgent() {
    QString agent = bundleName() + u'/' + infoString("CFBundleShortVersionString");
    if (const QString publisher = publisherURL(); !publisher.isEmpty())
        agent += QStringLiteral(" (") + publisher + u')';
    // A header value is one line of visible ASCII.
    QByteArray bytes = agent.toLatin1();
    // Each byte outside visible ASCII (0x20 to 0x7e) becomes '_'. For example, name "Kollage",
    // version "0.1" and no publisher give "Kollage/0.1".
    for (char& c : bytes)
        if (c < 0x20 || c > 0x7e)
            c = '_';
    return bytes;
}
