#include "images/failure_alert.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/bundle_info.h"
#include "platform/foundation/desktop.h"

namespace {

// The most names an alert's text lists before it counts the rest.
constexpr qsizetype kNamesListedInFull = 4;
constexpr qsizetype kNamesBeforeTheCount = 3;

}  // namespace

void showFailureAlert(QObject* parent, const KXFailureAlert& failure) {
    kx::Alert alert;
    alert.style = kx::Alert::Style::Warning;
    alert.title = bundleName();
    alert.message = failure.message;
    alert.informative = failure.informative;
    // Offered behind Show Details.
    alert.details = failure.details;
    alert.buttons = {{kx::Bundle::main().localizedString(QStringLiteral("OK")), kx::AlertButton::Role::Accept}};
    alert.defaultButton = 0;
    alert.escapeButton = 0;
    kx::desktop().alert(parent, alert);
}

QString alertListOfNames(const QStringList& names) {
    const kx::Bundle& bundle = kx::Bundle::main();
    const qsizetype shown = names.size() <= kNamesListedInFull ? names.size() : kNamesBeforeTheCount;
    QStringList quoted;
    for (qsizetype i = 0; i < shown; ++i)
        quoted << bundle.localizedString(QStringLiteral("QuotedName")).arg(names[i]);
    const QString listed = quoted.join(QStringLiteral(", "));
    if (shown == names.size())
        return listed;
    // The two-argument arg() fills both places at once, so a "%2" inside a name stays as it is.
    return bundle.localizedString(QStringLiteral("NamesAndMore")).arg(listed, QString::number(names.size() - shown));
}

void showUnreadableFilesAlert(QObject* parent, const QStringList& names) {
    if (names.isEmpty())
        return;
    const QString listed = alertListOfNames(names);
    // Names the text leaves out are still there to read, one a line, under Show Details.
    const QString all = names.join(u'\n');
    showFailureAlert(parent, {kx::Bundle::main().localizedString(QStringLiteral("DropImagesFailed")), listed,
                              names.size() > kNamesListedInFull ? all : QString()});
}
