/*
 * Answers process-wide desktop questions through Qt: the primary screen's pixel ratio, the kernel
 * version from QSysInfo and the application's clipboard. Each one gives a neutral result when no
 * GUI application is running.
 */
#include "images/system_services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>

double mainScreenBackingScale() {
    // A plain QCoreApplication, or no application, gives 1.0 before any screen is asked for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

SystemVersion systemVersion() {
    // Only the leading major.minor is matched: "5.15.0" gives 5 and 15.
    static const QRegularExpression leadingVersion(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = leadingVersion.match(QSysInfo::kernelVersion());
    if (!match.hasMatch())
        return {};
    bool majorOk = false, minorOk = false;
    const SystemVersion version{match.captured(1).toInt(&majorOk), match.captured(2).toInt(&minorOk)};
    // A number too large for int gives 0.0 rather than a partial version.
    return majorOk && minorOk ? version : SystemVersion{};
}

bool isVersionAtLeast(SystemVersion current, int major, int minor) {
    return current.major > major || (current.major == major && current.minor >= minor);
}

bool isSystemVersionAtLeast(int major, int minor) {
    return isVersionAtLeast(systemVersion(), major, minor);
}

QClipboard* sharedPasteboard() {
    // A guarded pointer: the clipboard belongs to the application object, which may be replaced.
    static QPointer<QClipboard> clipboard;
    // Looked up again whenever the guarded pointer has become null.
    if (!clipboard && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        clipboard = QGuiApplication::clipboard();
    return clipboard.data();
}
