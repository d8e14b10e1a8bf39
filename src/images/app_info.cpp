#include "images/app_info.h"

#include "images/failure_alert.h"
#include "platform/foundation/bundle.h"

#include <QDesktopServices>

namespace {

QString infoString(const char* key) {
    const kx::Value value = kx::Bundle::main().infoValue(QString::fromLatin1(key));
    return value.type() == kx::Value::Type::String ? value.toString() : QString();
}

bool openWithDesktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}


URLOpener& urlOpener() {
    static URLOpener opener;
    return opener;
}

OpenURLAlertPresenter& alertPresenter() {
    static OpenURLAlertPresenter presenter;
    return presenter;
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
    for (char& c : bytes)
        if (c < 0x20 || c > 0x7e)
            c = '_';
    return bytes;
}

void setURLOpener(URLOpener opener) {
    urlOpener() = std::move(opener);
}

void setOpenURLAlertPresenter(OpenURLAlertPresenter presenter) {
    alertPresenter() = std::move(presenter);
}

bool openURLStringQuietly(const QString& string) {
    // An address without a scheme names nothing a browser could open.
    const QUrl url(string, QUrl::StrictMode);
    if (string.isEmpty() || !url.isValid() || url.isRelative())
        return false;
    return urlOpener() ? urlOpener()(url) : openWithDesktop(url);
}

void openURLString(const QString& string) {
    if (openURLStringQuietly(string))
        return;
    const kx::Bundle& bundle = kx::Bundle::main();
    const QString message = bundle.localizedString(QStringLiteral("FailedOpenURL"), QStringLiteral("Localizable"));
    const QString button = bundle.localizedString(QStringLiteral("OK"), QStringLiteral("Localizable"));
    if (alertPresenter())
        alertPresenter()(message, button);
    else
        showFailureAlert(nullptr, {message, QString(), string});
}
