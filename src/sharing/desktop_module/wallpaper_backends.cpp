// The wallpaper backends of the module "kollage_desktop".
#include "sharing/desktop_module/wallpaper_backends.h"

#include "sharing/desktop_module/share_program.h"
#include "sharing/wallpaper_desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUrl>
#include <QVariantMap>

namespace {

// Each blocking session-bus call waits at most 5 s.
constexpr int kDBusTimeoutMs = 5000;

bool currentDesktopIs(const char* name) {
    // XDG_CURRENT_DESKTOP may hold several names separated by colons. Each name is compared
    // without regard to case, so "ubuntu:GNOME" matches currentDesktopIs("GNOME").
    const QByteArray desktops = qgetenv("XDG_CURRENT_DESKTOP").toLower();
    for (const QByteArray& desktop : desktops.split(':'))
        if (desktop == QByteArray(name).toLower())
            return true;
    return false;
}

bool sessionServiceRegistered(const QString& service) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, every backend that relies on the bus counts as unavailable.
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(service).value();
}

// Sends a call on the session bus; false with the bus's message when it fails or gets no answer in time.
bool callSessionBus(const QDBusMessage& call, QString* error) {
    // QDBus::Block waits without running the event loop, so no other events are handled during the
    // call.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kDBusTimeoutMs);
    // Only a method reply counts as success. An error or a timeout comes back as an error message,
    // whose text goes to error.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (error)
        *error = reply.errorMessage();
    return false;
}

// A string as a GVariant text literal, for gsettings.
QString gvariantString(const QString& text) {
    // Backslashes are doubled before quotes are escaped; the other order would also double the
    // backslash put before each quote. it's becomes 'it\'s'.
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

// ---- the desktop portal ----

class PortalDesktop : public KXWallpaperDesktop {
public:
    QString name() const override { return QStringLiteral("portal"); }
    bool isAvailable() const override {
        // The portal service can run without the wallpaper interface. Reading that interface's
        // version property tests for it, and any error answer means it is missing.
        if (!sessionServiceRegistered(kService))
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.portal.Wallpaper") << QStringLiteral("version");
        return callSessionBus(get, nullptr);
    }
    // The portal takes the picture alone: the desktop keeps its own scaling and applies it to every screen.
    bool honoursScaling() const override { return false; }
    bool honoursScreens() const override { return false; }
    bool setWallpaper(const KXWallpaperRequest& request, QString* error) override {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.portal.Wallpaper"),
                                                           QStringLiteral("SetWallpaperURI"));
        QVariantMap options;
        // set-on "background" leaves the lock screen alone.
        options.insert(QStringLiteral("show-preview"), false);
        options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
        // The empty first argument stands for no parent window.
        call << QString() << wallpaperFileUri(request.file) << options;
        return callSessionBus(call, error);
    }

private:
    inline static const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    inline static const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
};

// ---- GNOME ----

class GnomeDesktop : public KXWallpaperDesktop {
public:
    QString name() const override { return QStringLiteral("GNOME"); }
    bool isAvailable() const override {
        // These desktops all use the GNOME background schema. They also need gsettings to list its
        // keys, so each check runs gsettings once.
        const bool gnomeLike = currentDesktopIs("GNOME") || currentDesktopIs("Unity") || currentDesktopIs("Budgie");
        return gnomeLike && !keys().isEmpty();
    }
    bool honoursScaling() const override { return true; }
    // GNOME shows one picture on every screen.
    bool honoursScreens() const override { return false; }
    bool setWallpaper(const KXWallpaperRequest& request, QString* error) override {
        const QStringList present = keys();
        // gsettings takes GVariant text, so the URI is quoted, and the same quoted value also goes
        // to the dark key.
        const QString uri = gvariantString(wallpaperFileUri(request.file));
        // The keys are set one at a time in this order. A failure stops at that key, and the keys
        // before it stay changed.
        QList<QPair<QString, QString>> values{
            {QStringLiteral("picture-uri"), uri},
            {QStringLiteral("picture-options"), gvariantString(gnomePictureOption(request.scaleType))},
            {QStringLiteral("primary-color"), gvariantString(request.fillColor.name(QColor::HexRgb))},
            {QStringLiteral("color-shading-type"), gvariantString(QStringLiteral("solid"))},
        };
        // Since GNOME 42 the dark style shows a picture of its own.
        if (present.contains(QStringLiteral("picture-uri-dark")))
            values.insert(1, {QStringLiteral("picture-uri-dark"), uri});
        for (const auto& [key, value] : values) {
            // Each key needs a separate gsettings run, and each run is bounded by
            // runDesktopProgram's default 10 s.
            const KXProgramResult result =
                runDesktopProgram(QStringLiteral("gsettings"), {QStringLiteral("set"), kSchema, key, value});
            if (!result.succeeded()) {
                if (error)
                    *error = QStringLiteral("gsettings could not set %1").arg(key);
                return false;
            }
        }
        return true;
    }

private:
    // The keys of the background schema; empty when gsettings or the schema is missing.
    static QStringList keys() {
        const KXProgramResult result = runDesktopProgram(QStringLiteral("gsettings"), {QStringLiteral("list-keys"), kSchema});
        if (!result.succeeded())
            return {};
        // gsettings prints one key per line, and SkipEmptyParts drops the empty entry after the
        // last newline.
        return QString::fromUtf8(result.standardOutput).split(u'\n', Qt::SkipEmptyParts);
    }
    inline static const QString kSchema = QStringLiteral("org.gnome.desktop.background");
};

// ---- KDE Plasma ----

class PlasmaDesktop : public KXWallpaperDesktop {
public:
    QString name() const override { return QStringLiteral("Plasma"); }
    // Plasma is used only in a KDE session whose shell is on the session bus.
    bool isAvailable() const override { return currentDesktopIs("KDE") && sessionServiceRegistered(kService); }
    bool honoursScaling() const override { return true; }
    bool honoursScreens() const override { return true; }
    bool setWallpaper(const KXWallpaperRequest& request, QString* error) override {
        // The wallpaper is set by a script that the shell runs, and plasmaWallpaperScript writes
        // that script from the request.
        QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/PlasmaShell"),
                                                           QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
        call << plasmaWallpaperScript(request);
        return callSessionBus(call, error);
    }

private:
    inline static const QString kService = QStringLiteral("org.kde.plasmashell");
};

// ---- Xfce ----

class XfceDesktop : public KXWallpaperDesktop {
public:
    QString name() const override { return QStringLiteral("Xfce"); }
    // Availability needs an Xfce session and a desktop channel that lists properties, so each
    // check runs xfconf-query.
    bool isAvailable() const override { return currentDesktopIs("XFCE") && !properties().isEmpty(); }
    bool honoursScaling() const override { return true; }
    bool honoursScreens() const override { return true; }
    bool setWallpaper(const KXWallpaperRequest& request, QString* error) override {
        // Every monitor and workspace has its own picture; a chosen screen matches its monitor's name.
        QStringList images;
        // Each property ending in /last-image marks one monitor-and-workspace base. Cutting the
        // suffix off .../monitorHDMI-1/workspace0/last-image gives .../monitorHDMI-1/workspace0.
        for (const QString& property : properties())
            if (property.endsWith(QStringLiteral("/last-image")))
                images.append(property.chopped(int(QStringLiteral("/last-image").size())));
        QStringList chosen;
        // The screen name must fill the whole segment after /monitor, so HDMI-1 matches
        // /monitorHDMI-1/ but not /monitorHDMI-10/.
        if (!request.screenName.isEmpty())
            for (const QString& base : images)
                if (base.contains(QStringLiteral("/monitor") + request.screenName + u'/'))
                    chosen.append(base);
        // With no name, or no monitor of that name, every base is used: the picture goes on all
        // monitors and workspaces.
        if (chosen.isEmpty())
            chosen = images;
        // Only reached when the channel lists no /last-image property at all.
        if (chosen.isEmpty()) {
            if (error)
                *error = QStringLiteral("Xfce lists no desktop picture to replace");
            return false;
        }
        // toRgb converts any colour spec, so redF, greenF and blueF give components from 0 to 1.
        const QColor colour = request.fillColor.toRgb();
        for (const QString& base : chosen) {
            // -n creates a property that is missing and -t gives its type. rgba1 takes four
            // doubles, with alpha fixed at 1.
            const QList<QStringList> settings{
                {base + QStringLiteral("/last-image"), QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"),
                 QStringLiteral("-s"), request.file},
                {base + QStringLiteral("/image-style"), QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("int"),
                 QStringLiteral("-s"), QString::number(xfceImageStyle(request.scaleType))},
                {base + QStringLiteral("/color-style"), QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("int"),
                 QStringLiteral("-s"), QStringLiteral("0")},
                {base + QStringLiteral("/rgba1"), QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("double"),
                 QStringLiteral("-s"), QString::number(colour.redF()), QStringLiteral("-t"), QStringLiteral("double"),
                 QStringLiteral("-s"), QString::number(colour.greenF()), QStringLiteral("-t"), QStringLiteral("double"),
                 QStringLiteral("-s"), QString::number(colour.blueF()), QStringLiteral("-t"), QStringLiteral("double"),
                 QStringLiteral("-s"), QStringLiteral("1")},
            };
            // Settings run in order, base by base. The first xfconf-query that fails stops
            // everything, and the bases and properties before it stay changed.
            for (const QStringList& setting : settings) {
                QStringList arguments{QStringLiteral("-c"), kChannel, QStringLiteral("-p")};
                arguments += setting;
                if (!runDesktopProgram(QStringLiteral("xfconf-query"), arguments).succeeded()) {
                    if (error)
                        *error = QStringLiteral("xfconf-query could not set %1").arg(setting.constFirst());
                    return false;
                }
            }
        }
        return true;
    }

private:
    static QStringList properties() {
        const KXProgramResult result =
            runDesktopProgram(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), kChannel, QStringLiteral("-l")});
        if (!result.succeeded())
            return {};
        return QString::fromUtf8(result.standardOutput).split(u'\n', Qt::SkipEmptyParts);
    }
    inline static const QString kChannel = QStringLiteral("xfce4-desktop");
};

}  // namespace

std::unique_ptr<KXWallpaperDesktop> makePortalWallpaperDesktop() {
    return std::make_unique<PortalDesktop>();
}
std::unique_ptr<KXWallpaperDesktop> makeGnomeWallpaperDesktop() {
    return std::make_unique<GnomeDesktop>();
}
std::unique_ptr<KXWallpaperDesktop> makePlasmaWallpaperDesktop() {
    return std::make_unique<PlasmaDesktop>();
}
std::unique_ptr<KXWallpaperDesktop> makeXfceWallpaperDesktop() {
    return std::make_unique<XfceDesktop>();
}

std::vector<std::unique_ptr<KXWallpaperDesktop>> wallpaperBackends() {
    std::vector<std::unique_ptr<KXWallpaperDesktop>> list;
    // The portal comes first and the desktop-specific backends follow. Each one still decides in
    // isAvailable whether it can be used.
    list.push_back(makePortalWallpaperDesktop());
    list.push_back(makeGnomeWallpaperDesktop());
    list.push_back(makePlasmaWallpaperDesktop());
    list.push_back(makeXfceWallpaperDesktop());
    return list;
}
