// The templates that ship with the application: every one opens with all its resources found, into as many
// pages as it says, renders through the page output, and has a preview per page for the chooser.
//
// With KX_WRITE_TEMPLATE_PREVIEWS=1 in the environment the test (re)writes the previews into the source tree
// instead of checking them: "Preview.jpg" for a one-page template, "Page 01.jpg", ... otherwise.
#include "reader_support.h"

#include "document/calendar_language.h"
#include "document/project.h"
#include "document/project_info.h"
#include "document/xml_conversion.h"
#include "model/calendar.h"
#include "model/canvas.h"
#include "platform/foundation/bundle.h"
#include "support/outside_tools.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr int kTemplatePreviewSide = 600;

class BuiltInTemplates : public BuiltInTemplatesTest {
protected:
    void SetUp() override {
        BuiltInTemplatesTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    static QStringList previewNames(std::size_t pages) {
        if (pages == 1)
            return {QStringLiteral("Preview.jpg")};
        QStringList names;
        for (std::size_t i = 1; i <= pages; ++i)
            names << QStringLiteral("Page %1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        return names;
    }

    QTemporaryDir dir;
};

// The share of pixels that differ from the first one: a page that rendered as one flat colour has none.
double variedShare(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    qint64 differing = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            differing += image.pixel(x, y) != first;
    return double(differing) / (double((image.height() + 2) / 3) * double((image.width() + 2) / 3));
}

TEST_F(BuiltInTemplates, EveryTemplateOpensWithAllItsResourcesAndRendersEachPage) {
    const bool writePreviews = qEnvironmentVariableIntValue("KX_WRITE_TEMPLATE_PREVIEWS") == 1;
    const QStringList folders = templateFolders();
    ASSERT_GE(folders.size(), 12);
    QSet<QString> categories;
    std::size_t longest = 0;
    int calendars = 0;
    for (const QString& folder : folders) {
        const std::string name = folder.toStdString();
        categories << QFileInfo(QFileInfo(folder).path()).fileName();
        const QString file = xmlTemplateFileInFolder(folder);
        ASSERT_EQ(QFileInfo(file).fileName(), QFileInfo(folder).fileName() + QStringLiteral(".tpl")) << name;

        KXXMLConversion result;
        QString error;
        ASSERT_TRUE(loadXMLTemplateWithPath(file, &result, &error)) << name << ": " << error.toStdString();
        EXPECT_EQ(errors, 0) << name;
        EXPECT_TRUE(result.missingResources.isEmpty())
            << name << ": " << result.missingResources.join(u',').toStdString();
        ASSERT_GE(result.pages.size(), 1u) << name;
        const auto info = KXProjectInfo::initWithFile(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(result.pages.size(), std::size_t(info->page()->pageCount)) << name << ": every page is in the file";
        longest = std::max(longest, result.pages.size());

        const QStringList previews = previewNames(result.pages.size());
        if (writePreviews)
            for (const QString& old : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files))
                QFile::remove(folder + u'/' + old);
        for (std::size_t i = 0; i < result.pages.size(); ++i) {
            const KXCanvas& page = *result.pages[i];
            EXPECT_GT(page.graphCount(), 0) << name << " page " << i;
            for (const auto& graph : page.graphs())
                calendars += graph->graphType() == KXGraphTypeCalendar;
            const kx::Image image = page.outputImageWithSize({kTemplatePreviewSide, kTemplatePreviewSide});
            ASSERT_FALSE(image.isNull()) << name << " page " << i;
            const QImage picture = image.qimage();
            EXPECT_EQ(std::max(picture.width(), picture.height()), kTemplatePreviewSide) << name;
            EXPECT_GT(variedShare(picture), 0.2) << name << " page " << i << " rendered nearly flat";
            const QString preview = folder + u'/' + previews[int(i)];
            if (writePreviews) {
                // The preview is drawn at the page's own size and scaled down, for the smoothest result.
                const kx::Image full = page.outputImageWithSize(page.pixelSize());
                ASSERT_FALSE(full.isNull()) << name;
                const QImage scaled = full.qimage().scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                EXPECT_TRUE(scaled.convertToFormat(QImage::Format_RGB32).save(preview, "JPG", 88))
                    << preview.toStdString();
            }
            else
                EXPECT_TRUE(QFileInfo(preview).isFile()) << preview.toStdString() << " is missing";
        }
        // The chooser shows the JPEG files of the folder as the template's pages: exactly one per page.
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name).join(u',').toStdString(),
                  previews.join(u',').toStdString())
            << name;
    }
    EXPECT_GE(categories.size(), 3);
    EXPECT_GE(longest, 12u) << "a twelve-month calendar";
    EXPECT_GE(calendars, 14) << "a one-month, a twelve-month and a year calendar";
}

// The built-in calendar templates carry English names: opened under a German locale their calendars show
// German month and weekday names in the template's forms and start their weeks on Monday, as a calendar the
// person inserts does; under an American locale they are English and start on Sunday.
TEST_F(BuiltInTemplates, CalendarTemplatesFollowThePersonsLocale) {
    const QLocale before;
    struct Case {
        QLocale locale;
        int firstWeekday;
        QString sunday, january;
    };
    for (const Case& c : {Case{QLocale(QLocale::German, QLocale::Germany), 1, QStringLiteral("So"), QStringLiteral("Januar")},
                          Case{QLocale(QLocale::English, QLocale::UnitedStates), 0, QStringLiteral("Su"),
                               QStringLiteral("January")}}) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        KXXMLConversion result;
        QString error;
        ASSERT_TRUE(loadXMLTemplateWithPath(
            xmlTemplateFileInFolder(kResources + QStringLiteral("/Templates/Calendars/Month Calendar")), &result, &error))
            << error.toStdString();
        QLocale::setDefault(before);
        const KXCalendar* calendar = nullptr;
        for (const auto& graph : result.pages.at(0)->graphs())
            if (auto* found = dynamic_cast<const KXCalendar*>(graph.get()))
                calendar = found;
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->firstWeekday(), c.firstWeekday);
        EXPECT_EQ(calendar->weekdays().value(0), c.sunday);
        EXPECT_EQ(calendar->months().value(0), c.january);
        // The calendar a person inserts under that locale starts its weeks on the same day.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(KXCalendar().firstWeekday(), c.firstWeekday);
        QLocale::setDefault(before);
    }
}

// A template made in another language keeps its names; names that are not a full set stay as they are.
TEST(CalendarLanguage, OnlyEnglishNamesFollowTheLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QStringList englishDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const QStringList englishMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QStringList frenchDays{"D", "L", "M", "M", "J", "V", "S"};
    const KXCalendarNames english{0, englishDays, englishMonths};
    const KXCalendarNames local = calendarNamesInLocale(english, german);
    EXPECT_EQ(local.firstWeekday, 1);
    EXPECT_EQ(local.weekdays, QStringList({german.dayName(7, QLocale::ShortFormat), german.dayName(1, QLocale::ShortFormat),
                                           german.dayName(2, QLocale::ShortFormat), german.dayName(3, QLocale::ShortFormat),
                                           german.dayName(4, QLocale::ShortFormat), german.dayName(5, QLocale::ShortFormat),
                                           german.dayName(6, QLocale::ShortFormat)}));
    EXPECT_EQ(local.months.value(2), german.monthName(3, QLocale::ShortFormat));
    for (const KXCalendarNames& kept : {KXCalendarNames{1, frenchDays, englishMonths},
                                        KXCalendarNames{0, englishDays, QStringList(englishMonths.mid(0, 11))}}) {
        const KXCalendarNames result = calendarNamesInLocale(kept, german);
        EXPECT_EQ(result.firstWeekday, kept.firstWeekday);
        EXPECT_EQ(result.weekdays, kept.weekdays);
        EXPECT_EQ(result.months, kept.months);
    }
}

// A template opened as a project keeps its resource images (background, clip-art) through a save and a
// reopen: the reopened page renders as the template did.
TEST_F(BuiltInTemplates, ATemplateOpenedAsAProjectKeepsItsResourcesThroughASave) {
    const QString file = xmlTemplateFileInFolder(kResources + QStringLiteral("/Templates/Cards/Birthday Balloons"));
    KXProject project;
    QString error;
    ASSERT_TRUE(project.loadProjectWithPath(file, &error)) << error.toStdString();
    EXPECT_TRUE(project.path().isEmpty()) << "a template opens untitled";
    EXPECT_TRUE(project.missingPhotos().isEmpty() && project.missingCliparts().isEmpty() &&
                project.missingMasks().isEmpty());
    ASSERT_GE(project.canvasCount(), 1);
    const QImage before = project.canvasAtIndex(0)->outputImageWithSize({300, 300}).qimage();

    const QString package = dir.filePath(QStringLiteral("Card.vrtp3"));
    ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSaveAs, &error)) << error.toStdString();
    KXProject reopened;
    ASSERT_TRUE(reopened.loadProjectWithPath(package, &error)) << error.toStdString();
    const QImage after = reopened.canvasAtIndex(0)->outputImageWithSize({300, 300}).qimage();
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (int y = 0; y < before.height(); y += 4)
        for (int x = 0; x < before.width(); x += 4) {
            const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
            differing += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
        }
    EXPECT_LT(differing, 20) << "the reopened page renders differently";
}

TEST_F(BuiltInTemplates, TemplateFilesAreWellFormedForAnOutsideParser) {
    KX_REQUIRE_TOOLS("xmllint");
    const QString xmllint = kxtest::toolPath("xmllint");
    for (const QString& folder : templateFolders()) {
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--noout"), xmlTemplateFileInFolder(folder)});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode(), 0) << folder.toStdString() << ": " << lint.readAllStandardError().toStdString();
    }
}

}  // namespace
