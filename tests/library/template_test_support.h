// A home of its own for each template test: HOME and the XDG data, cache and configuration folders in a
// temporary folder, a resources folder with its Info.plist categories, and a settings file; with helpers that
// lay out built-in, pack and user templates and write multi-page PDF previews.
#pragma once

#include "images/failure_alert.h"
#include "library/template_alerts.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "support/desktop_double.h"
#include "support/environment_override.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kxtest {

// One alert as the desktop double received it: its texts and its button titles in order.
struct AlertSeen {
    QString message;
    QString informative;
    QStringList buttons;
};

class TemplateFixture : public ::testing::Test {
protected:
    // HOME and the XDG folders point into the temporary folder, so the code under test finds its
    // data, cache and settings where myTemplates(), boxes() and the settings path expect them.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_home = std::make_unique<EnvironmentOverride>("HOME", QFile::encodeName(at("home")));
        m_data = std::make_unique<EnvironmentOverride>("XDG_DATA_HOME", QFile::encodeName(at("home/data")));
        m_cache = std::make_unique<EnvironmentOverride>("XDG_CACHE_HOME", QFile::encodeName(at("home/cache")));
        m_config = std::make_unique<EnvironmentOverride>("XDG_CONFIG_HOME", QFile::encodeName(at("home/config")));
        setCategories({"Collages", "Cards", "Calendars"});
        kx::UserDefaults::setStandardFilePath(at("home/config/settings.conf"));
        // Questions come through the desktop; an alert with one button is a failure alert.
        m_desktop.answerAlert = [this](const kx::Alert& alert) {
            QStringList buttons;
            for (const kx::AlertButton& button : alert.buttons)
                buttons << button.title;
            alerts.push_back({alert.message, alert.informative, buttons});
            return kx::AlertAnswer{alertAnswer, false};
        };
    }
    void TearDown() override {
        // Clears the global settings path and resource path so the next test starts without them.
        kx::UserDefaults::setStandardFilePath({});
        kx::Bundle::setMainResourcePath({});
    }

    // Paths inside this test's temporary folder.
    QString at(const QString& relative) const { return m_dir.filePath(relative); }
    QString resources() const { return at("resources"); }
    QString myTemplates() const { return at("home/data/Kollage/My Templates"); }
    // The folder under the cache is the CFBundleIdentifier that setCategories writes, so the two
    // must change together.
    QString boxes() const { return at("home/cache/org.kollage.Test/Boxes"); }

    // `entries`: further keys of the Info.plist (<key>..</key><string>..</string> pairs).
    void setCategories(const QStringList& categories, const QString& entries = {}) {
        // The Templates folder exists even when a test adds no built-in template.
        QDir().mkpath(resources() + "/Templates");
        QString plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleName</key><string>Kollage</string>"
                        "<key>CFBundleIdentifier</key><string>org.kollage.Test</string>" + entries +
                        "<key>Template Categories</key><array>";
        // The order of the categories here is the order of the chooser's rows and of the "All"
        // groups.
        for (const QString& category : categories)
            plist += "<string>" + category + "</string>";
        plist += "</array></dict></plist>\n";
        writeFile(resources() + "/Info.plist", plist.toUtf8());
        // Points the bundle at the new Info.plist so the categories and extra keys are read from
        // it.
        kx::Bundle::setMainResourcePath(resources());
    }

    // Creates the parent folders first. A failed ASSERT returns only from this helper, so the test
    // goes on and fails later.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static void writeJpeg(const QString& path, QColor color = Qt::blue) {
        QDir().mkpath(QFileInfo(path).path());
        // A small 40 x 30 image. The fill colour lets two images differ in content.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(path, "JPG"));
    }
    static void writePdf(const QString& path, int pages) {
        QDir().mkpath(QFileInfo(path).path());
        QPdfWriter writer(path);
        // Every page is 100 x 140 points.
        writer.setPageSize(QPageSize(QSizeF(100, 140), QPageSize::Point));
        QPainter painter(&writer);
        // newPage is called before every page but the first, so the file gets exactly `pages`
        // pages. The file is complete once the painter and writer go out of scope.
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            // The hue steps by 90 per page (0, 90, 180), so the pages differ.
            painter.fillRect(QRect(0, 0, 400, 400), QColor::fromHsv(page * 90, 200, 200));
        }
    }

    // A built-in template: <resources>/Templates/<category>/<name>/Preview.jpg.
    QString builtIn(const QString& category, const QString& name) {
        const QString folder = resources() + "/Templates/" + category + "/" + name;
        writeJpeg(folder + "/Preview.jpg");
        return folder;
    }
    // A user template folder <name>.tpl with a QuickLook preview of the given pages.
    QString userTemplate(const QString& name, int pages = 1) {
        // More than one page gives a QuickLook PDF. Otherwise the template gets a Thumbnail.jpg
        // and no PDF at all.
        const QString folder = myTemplates() + "/" + name + ".tpl";
        if (pages > 1)
            writePdf(folder + "/QuickLook/Preview.pdf", pages);
        else
            writeJpeg(folder + "/QuickLook/Thumbnail.jpg");
        writeFile(folder + "/info.xml", "<project/>");
        return folder;
    }

    // Alerts in the order they were shown. The same `alertAnswer` answers every one of them.
    std::vector<AlertSeen> alerts;
    int alertAnswer = 0;
    DesktopDouble m_desktop;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<EnvironmentOverride> m_home, m_data, m_cache, m_config;
};

}  // namespace kxtest
