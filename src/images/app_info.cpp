/*
 * Opens a web address in the browser through the desktop, and when the address is empty, invalid,
 * relative or refused, shows a warning alert titled with the bundle's name.
 */
#include "images/app_info.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"

#include <QUrl>

bool openURLStringQuietly(const QString& string) {
    // An address without a scheme names nothing a browser could open.
    const QUrl url(string, QUrl::StrictMode);
    if (string.isEmpty() || !url.isValid() || url.isRelative())
        return false;
    return kx::desktop().openAddress(url);
}

void openURLString(const QString& string) {
    if (openURLStringQuietly(string))
        return;
    const kx::Bundle& bundle = kx::Bundle::main();
    kx::Alert alert;
    alert.style = kx::Alert::Style::Warning;
    alert.title = bundleName();
    alert.message = bundle.localizedString(QStringLiteral("FailedOpenURL"), QStringLiteral("Localizable"));
    alert.details = string;
    alert.buttons = {{bundle.localizedString(QStringLiteral("OK"), QStringLiteral("Localizable")),
                      kx::AlertButton::Role::Accept}};
    // Escape presses the only button, index 0, so dismissing the alert by keyboard accepts it.
    alert.escapeButton = 0;
    kx::desktop().alert(nullptr, alert);
}
