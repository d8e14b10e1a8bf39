/*
 * Tests the sharing flow: how file names are cleaned, how pictures are fitted for mail and for
 * desktop services, the attachment files, the hand-off to an e-mail program, the mail options
 * sheet, and the share list. The ShareTest fixture builds share controllers over solid blue pages
 * through the closures of a KXExportProject. A DesktopDouble records alerts and revealed files
 * instead of showing them. A fake xdg-email placed first on PATH writes the arguments it was given
 * to a log file. mailWith queues the sheet's answer before it starts the e-mail path, then
 * processes events until the controller emits runFinished.
 */
#include "sharing/share_view_controller.h"

#include "controls/stepper.h"
#include "controls/table_view.h"
#include "images/app_info.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "export/export_dialogs.h"
#include "sharing/mail_attachments.h"
#include "sharing/mail_handoff.h"
#include "sharing/mail_options_sheet.h"
#include "sharing/share_names.h"
#include "platform/foundation/bundle.h"
#include "controls/widget_events.h"
#include "support/desktop_double.h"
#include "support/environment_override.h"
#include "support/event_wait.h"
#include "support/outside_tools.h"
#include "support/run_program.h"
#include "support/file_bytes.h"
#include "support/locale_override.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using kxtest::processEventsUntil;

// Page size is given in pixels at 72 dpi and zoomed to fit its own pixel size; the solid sRGB blue
// lets the corner checks below tell page pixels from anything else.
std::shared_ptr<KXCanvas> bluePage(kx::Size s) {
    auto page = std::make_shared<KXCanvas>();
    const KXSize size(s.width, s.height, KXSizeUnitPixel, 72);
    page->setPageSize(&size);
    page->zoomToFitSize(page->pixelSize());
    auto fill = std::make_shared<KXBackground>();
    fill->setColor1(kx::Color::srgb(0, 0, 1, 1));
    page->setBackground(fill);
    return page;
}

// Each size gets a fresh blue page, and only its output copy is kept, which is the form
// saveEmailImageAsFiles takes.
std::vector<std::shared_ptr<KXCanvas>> outputCopies(std::vector<kx::Size> sizes) {
    std::vector<std::shared_ptr<KXCanvas>> pages;
    for (const kx::Size& s : sizes)
        pages.push_back(bluePage(s)->outputCopy());
    return pages;
}

// Asks ImageMagick for format, width and height, giving text such as "PNG 640 480" that the tests
// compare whole or by prefix and suffix.
QString identify(const QString& file) {
    return QString::fromUtf8(kxtest::runProgram("identify", {"-format", "%m %w %h", file}).standardOutput);
}

// A desktop service that keeps what it was given.
class RecordingService : public KXSharingService {
public:
    explicit RecordingService(int type) : m_type(type) {}
    int shareType() const override { return m_type; }
    QString title() const override { return QStringLiteral("Recording"); }
    // Keeps every image and text handed over, so a test can check what one click shared and that
    // later actions shared nothing more.
    void perform(const QImage& image, const QString& text) override {
        images.push_back(image);
        texts.append(text);
    }
    std::vector<QImage> images;
    QStringList texts;

private:
    int m_type;
};

class ShareTest : public ::testing::Test {
protected:
    kxtest::DesktopDouble desktop;
    void SetUp() override {
        registerModelClasses();
        ASSERT_TRUE(dir.isValid());
        // Every alert is recorded by its message and answered with the alert's escape button, so
        // no dialog ever waits for a person.
        desktop.answerAlert = [this](const kx::Alert& alert) {
            alerts.append(alert.message);
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), false};
        };
    }
    // Controllers are destroyed here, while the desktop double and the temporary folder they used
    // still exist.
    void TearDown() override {
        controllers.clear();
    }

    // The pages sit in a shared_ptr captured by the project's closures, so they outlive this call;
    // the controller lives in a vector of unique_ptr, so the returned reference stays valid when
    // more controllers are added.
    KXShareViewController& controller(std::vector<kx::Size> sizes, int current = 0) {
        auto pages = std::make_shared<std::vector<std::shared_ptr<KXCanvas>>>();
        for (const kx::Size& s : sizes)
            pages->push_back(bluePage(s));
        KXExportProject project;
        project.pageCount = [pages] { return int(pages->size()); };
        project.outputCopyOfPage = [pages](int i) { return (*pages)[size_t(i)]->outputCopy(); };
        project.projectPath = [] { return QString(); };
        project.currentPageIndex = [current] { return current; };
        project.recordShare = [this](const QString& action) { recorded << action; };
        controllers.push_back(std::make_unique<KXShareViewController>(project));
        KXShareViewController& c = *controllers.back();
        // The mail folder is created ahead of time, so tests can look at its contents even when
        // nothing was written.
        c.setMailFolder(dir.filePath("Email"));
        QDir().mkpath(dir.filePath("Email"));
        return c;
    }

    // An xdg-email on PATH that writes its arguments (one per NUL) into a file, then exits with `code`.
    QString fakeMailProgram(int code) {
        const QString bin = dir.filePath("bin");
        QDir().mkpath(bin);
        const QString log = dir.filePath("mail-arguments");
        const QString script = bin + "/xdg-email";
        // The script writes to a .part file and then renames it, so the log only appears once it
        // is complete; tests wait for it to exist. Because every argument ends in a NUL, splitting
        // the log leaves an empty last element.
        kxtest::writeFile(script, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1.part'\n"
                                                 "mv '%1.part' '%1'\nexit %2\n")
                                      .arg(log)
                                      .arg(code)
                                      .toUtf8());
        // The file must be executable by its owner to be found and run through PATH.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return log;
    }

    // Runs the e-mail road with the sheet answered by `answer` and waits until the controller is done.
    bool mailWith(KXShareViewController& c, const std::function<void(KXExportEmailController*)>& answer) {
        KXExportEmailController* sheet = c.exportEmailCtl();
        bool done = false;
        QObject::connect(&c, &KXShareViewController::runFinished, &c, [&done] { done = true; });
        // The zero-delay timer runs the answer only once events are processed, after
        // shareImageByType has opened the sheet.
        QTimer::singleShot(0, sheet, [sheet, answer] { answer(sheet); });
        c.shareImageByType(KXShareTypeEmail);
        return processEventsUntil([&] { return done; });
    }

    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to reach the
    // sheet's handlers as a user's choice would.
    static void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<KXShareViewController>> controllers;
    QStringList alerts, recorded;
    // The files shown in the file manager.
    QStringList& revealed = desktop.revealedFiles;
    // Whether the file manager shows a file.
    bool& revealWorks = desktop.filesReveal;
};

// Slashes and leading dots and spaces are removed and outer spaces trimmed; if nothing is left,
// the fallback is used. Examples: "../x/y" becomes "xy", and " . . " becomes "Untitled".
TEST(ShareNamesTest, NamesFromTitlesAreSanitised) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Trip", "Trip"},       {"a/b", "ab"},         {"..hidden", "hidden"}, {"../x/y", "xy"},
        {"  Summer  ", "Summer"}, {"/", "Untitled"},   {"...", "Untitled"},   {"", "Untitled"},
        {" . . ", "Untitled"}, {". a.b", "a.b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizedFileName(QString::fromUtf8(c.name), "Untitled"), QString::fromUtf8(c.expected)) << c.name;
}

// Mail pictures are fitted into the bound square with their proportions kept. For example,
// 2400x1800 in 640 scales by 640/2400 to 640x480, and 100x50 is scaled up to 1280x640. With
// useOriginalSize the bound is ignored. For services the longer side is capped at 2000: 3000x1500
// becomes 2000x1000, while 1200x900 stays as it is.
TEST(ShareSizesTest, MailAndServiceSizesKeepTheProportions) {
    const struct {
        kx::Size page;
        bool original;
        double bound;
        kx::Size expected;
    } mail[] = {
        {{2400, 1800}, false, 640, {640, 480}},
        {{1800, 2400}, false, 320, {240, 320}},
        {{100, 50}, false, 1280, {1280, 640}},
        {{2400, 1800}, true, 0, {2400, 1800}},
    };
    for (const auto& c : mail) {
        KXMailOptions options;
        options.useOriginalSize = c.original;
        options.mailSize = {c.bound, c.bound};
        EXPECT_EQ(mailImageSize(c.page, options), c.expected) << c.page.width << "x" << c.page.height;
    }
    EXPECT_EQ(shareImageSize({3000, 1500}), kx::Size(2000, 1000));
    EXPECT_EQ(shareImageSize({1500, 3000}), kx::Size(1000, 2000));
    EXPECT_EQ(shareImageSize({1200, 900}), kx::Size(1200, 900));
}

TEST_F(ShareTest, AttachmentsAreRealFilesOfTheFormatAndEarlierOnesGo) {
    KX_REQUIRE_TOOLS("identify");
    const QString folder = dir.filePath("Email");
    QDir().mkpath(folder);
    KXMailOptions png{false, {640, 640}, "png", 90};
    // Two pages give the base name, then the same name with a three-digit suffix; each is
    // 2400x1800 fitted into 640, giving 640x480.
    const QStringList first = saveEmailImageAsFiles(outputCopies({{2400, 1800}, {2400, 1800}}), png, folder);
    ASSERT_EQ(first, (QStringList{folder + "/postcard.png", folder + "/postcard_001.png"}));
    EXPECT_EQ(identify(first[0]), "PNG 640 480");
    EXPECT_EQ(identify(first[1]), "PNG 640 480");

    // A file of the user's own in the mail folder must survive every later save, while earlier
    // postcards are removed.
    ASSERT_TRUE(kxtest::writeFile(folder + "/notes.txt", "mine"));
    const struct {
        const char* format;
        const char* magick;
    } formats[] = {{"bmp", "BMP"}, {"gif", "GIF"}, {"tiff", "TIFF"}, {"jpg", "JPEG"}};
    for (const auto& f : formats) {
        KXMailOptions options{false, {320, 320}, f.format, 80};
        // A page of 400x200 fitted into 320 gives 320x160, which the suffix check below expects
        // for each format.
        const QStringList files = saveEmailImageAsFiles(outputCopies({{400, 200}}), options, folder);
        ASSERT_EQ(files.size(), 1) << f.format;
        EXPECT_EQ(QFileInfo(files[0]).fileName(), QStringLiteral("postcard.") + f.format);
        EXPECT_TRUE(identify(files[0]).startsWith(QString::fromLatin1(f.magick))) << identify(files[0]).toStdString();
        EXPECT_TRUE(identify(files[0]).endsWith(" 320 160")) << f.format;
        // The folder holds this mail's attachment and what was not ours.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
                  (QStringList{"notes.txt", QStringLiteral("postcard.") + f.format}));
    }
    EXPECT_EQ(kxtest::readFile(folder + "/notes.txt"), "mine");
    // A real bitmap starts "BM", not with TIFF's byte order mark.
    KXMailOptions bmp{true, {}, "bmp", 80};
    const QStringList bmps = saveEmailImageAsFiles(outputCopies({{30, 20}}), bmp, folder);
    ASSERT_EQ(bmps.size(), 1);
    EXPECT_TRUE(kxtest::readFile(bmps[0]).startsWith("BM"));
}

TEST_F(ShareTest, TheMailProgramGetsSubjectBodyAndAttachmentsInOrder) {
    const QString log = fakeMailProgram(0);
    // The fake program's folder is put before the real PATH, so it is the xdg-email that gets
    // found.
    kxtest::EnvironmentOverride path("PATH", (dir.filePath("bin") + ":" + qgetenv("PATH")).toUtf8());
    KXShareViewController& c = controller({{2400, 1800}, {1800, 2400}});
    ASSERT_TRUE(mailWith(c, [](KXExportEmailController* sheet) {
        // Size index 1 sets a 640 bound, so the landscape page becomes 640x480 and the portrait
        // page 480x640.
        choose(sheet->pubMailFormat(), 3);  // PNG
        sheet->pubMailSize()->setCurrentIndex(1);
        sheet->OK();
    }));
    ASSERT_TRUE(processEventsUntil([&] { return QFileInfo::exists(log); }));
    const QList<QByteArray> arguments = kxtest::readFile(log).split('\0');
    const QString folder = dir.filePath("Email");
    const QList<QByteArray> expected{"--utf8",
                                     "--subject",
                                     mailSubject().toUtf8(),
                                     "--body",
                                     mailContent().toUtf8(),
                                     "--attach",
                                     (folder + "/postcard.png").toUtf8(),
                                     "--attach",
                                     (folder + "/postcard_001.png").toUtf8(),
                                     ""};
    EXPECT_EQ(arguments, expected);
    EXPECT_TRUE(mailContent().contains(bundleName()));
    EXPECT_TRUE(mailContent().contains(publisherURL()));
    EXPECT_EQ(recorded, QStringList{"Share Email"});
    EXPECT_EQ(c.lastAttachments().size(), 2);
    // Gives late alerts 100 ms to arrive before the test checks that there were none.
    processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(alerts.isEmpty());
    // Whatever the mail program does with them, the pictures are shown where they are.
    EXPECT_EQ(revealed, QStringList({folder + "/postcard.png"}));
}

// A page whose pixel size is fractional (A4 at 300 dpi is 2480.3 x 3507.9 pixels) is mailed at its own size
// with every row and column its drawing has: the attachment is the size the page renders at, and its last
// row and column show the page, as ImageMagick reads the file.
TEST_F(ShareTest, AnAttachmentAtItsPagesSizeKeepsEveryRowOfAPageOfFractionalSize) {
    KX_REQUIRE_TOOLS("convert");
    const QString log = fakeMailProgram(0);
    kxtest::EnvironmentOverride path("PATH", (dir.filePath("bin") + ":" + qgetenv("PATH")).toUtf8());
    const struct {
        kx::Size page;
        QSize file;
    } cases[] = {{{2480.315, 3507.874}, {2480, 3508}}, {{300.31, 420.87}, {300, 421}}, {{420.87, 300.31}, {421, 300}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page.width << " x " << c.page.height);
        KXShareViewController& sharer = controller({c.page});
        ASSERT_TRUE(mailWith(sharer, [](KXExportEmailController* sheet) {
            choose(sheet->pubMailFormat(), 3);  // PNG
            sheet->btMailOrignalSize()->setChecked(true);
            sheet->OK();
        }));
        ASSERT_EQ(sharer.lastAttachments().size(), 1);
        EXPECT_EQ(mailImageSize(c.page, {true, {}, "png", 90}), kx::Size(c.file.width(), c.file.height()));
        // ImageMagick converts the attachment to 8-bit PPM on standard output, so the picture is
        // checked as that tool decodes it.
        const kxtest::ProgramResult read =
            kxtest::runProgram("convert", {sharer.lastAttachments().front(), "-depth", "8", "ppm:-"});
        const QImage attachment = QImage::fromData(read.standardOutput, "PPM");
        ASSERT_EQ(attachment.size(), c.file);
        // The three corners away from the origin lie in the last row or last column, which is
        // where a rounding loss would leave pixels that are not blue.
        for (const QPoint corner : {QPoint(c.file.width() - 1, c.file.height() - 1), QPoint(0, c.file.height() - 1),
                                    QPoint(c.file.width() - 1, 0)}) {
            const QColor shown = attachment.pixelColor(corner);
            EXPECT_TRUE(shown.blue() > 240 && shown.red() < 16 && shown.green() < 16)
                << corner.x() << ", " << corner.y() << ": " << shown.name().toStdString();
        }
    }
}

// A mailto handler that drops attachments still exits with success: the folder of the pictures is shown
// after every hand-off, also when no mail program takes the message; and when it cannot be shown, the
// person is told where it is.
TEST_F(ShareTest, EveryHandOffShowsWhereThePicturesAre) {
    const QString folder = dir.filePath("Email");
    struct Case {
        const char* name;
        int exitCode;
        bool revealWorks;
        QStringList alerts;
    };
    // Exit code 3 stands for a failed hand-off and must give the NoMailAccount alert; when
    // revealing fails, the alert names the folder.
    const Case cases[] = {
        {"taken", 0, true, {}},
        {"refused", 3, true, {kx::localized(QStringLiteral("NoMailAccount"))}},
        {"no file manager", 0, false, {kx::localized(QStringLiteral("FailedShowFile")) + folder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = fakeMailProgram(c.exitCode);
        // The previous case's log is removed, so the wait below tracks only this hand-off.
        QFile::remove(log);
        kxtest::EnvironmentOverride path("PATH", (dir.filePath("bin") + ":" + qgetenv("PATH")).toUtf8());
        alerts.clear();
        revealed.clear();
        revealWorks = c.revealWorks;
        KXShareViewController& controller = this->controller({{300, 200}});
        ASSERT_TRUE(mailWith(controller, [](KXExportEmailController* sheet) { sheet->OK(); }));
        EXPECT_EQ(revealed, QStringList({folder + "/postcard.jpg"}));
        // The mail program has had the message (and has ended) before the alerts are counted.
        ASSERT_TRUE(processEventsUntil([&] { return QFileInfo::exists(log); }));
        // Waits for as many alerts as expected; the 100 ms that follow catch any extra alert,
        // which would make the comparison fail.
        processEventsUntil([&] { return alerts.size() >= c.alerts.size(); });
        processEventsUntil([] { return false; }, 100);
        EXPECT_EQ(alerts, c.alerts);
    }
}

TEST_F(ShareTest, AMailProgramThatFailsOrIsMissingGivesTheNoMailAccountAlert) {
    const QString log = fakeMailProgram(3);
    {
        kxtest::EnvironmentOverride path("PATH", (dir.filePath("bin") + ":" + qgetenv("PATH")).toUtf8());
        KXShareViewController& c = controller({{300, 200}});
        ASSERT_TRUE(mailWith(c, [](KXExportEmailController* sheet) { sheet->OK(); }));
        ASSERT_TRUE(processEventsUntil([&] { return !alerts.isEmpty(); }));
        EXPECT_EQ(alerts, QStringList{kx::localized("NoMailAccount")});
        EXPECT_TRUE(QFileInfo::exists(log));
    }
    alerts.clear();
    {
        // A PATH naming a folder that does not exist means no xdg-email can be found, which must
        // give the same alert as a failing program.
        kxtest::EnvironmentOverride path("PATH", dir.filePath("nothing-here").toUtf8());
        KXShareViewController& c = controller({{300, 200}});
        ASSERT_TRUE(mailWith(c, [](KXExportEmailController* sheet) { sheet->OK(); }));
        ASSERT_TRUE(processEventsUntil([&] { return !alerts.isEmpty(); }));
        EXPECT_EQ(alerts, QStringList{kx::localized("NoMailAccount")});
    }
}

TEST_F(ShareTest, ACancelledSheetSendsNothing) {
    const QString log = fakeMailProgram(0);
    kxtest::EnvironmentOverride path("PATH", (dir.filePath("bin") + ":" + qgetenv("PATH")).toUtf8());
    KXShareViewController& c = controller({{300, 200}});
    KXExportEmailController* sheet = c.exportEmailCtl();
    // Cancelling has to happen inside the sheet's run, so it is queued before the share starts.
    QTimer::singleShot(0, sheet, [sheet] { sheet->cancel(); });
    c.shareImageByType(KXShareTypeEmail);
    EXPECT_FALSE(sheet->isOK());
    EXPECT_FALSE(c.isRunning());
    processEventsUntil([] { return false; }, 100);
    // After a cancel, no program runs and the mail folder stays empty.
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_TRUE(QDir(dir.filePath("Email")).isEmpty());
}

TEST_F(ShareTest, TheOptionsSheetKeepsItsControlsConsistent) {
    KXExportEmailController sheet;
    // Calling window() builds the sheet's controls, so the accessors below return live widgets.
    sheet.window();
    EXPECT_EQ(sheet.pubMailSize()->count(), 5);
    EXPECT_EQ(sheet.pubMailSize()->itemText(0), "320 x 320 " + kx::localized("pixel"));
    EXPECT_EQ(sheet.format(), "jpg");
    EXPECT_TRUE(sheet.tfMailQuality()->isVisibleTo(sheet.window()));
    // Format index 4 is GIF, which has no quality setting, so the quality field is hidden.
    choose(sheet.pubMailFormat(), 4);
    EXPECT_EQ(sheet.format(), "gif");
    EXPECT_FALSE(sheet.tfMailQuality()->isVisibleTo(sheet.window()));
    sheet.btMailOrignalSize()->setChecked(true);
    EXPECT_FALSE(sheet.pubMailSize()->isEnabled());
    // With original size checked, the size popup is disabled and the bound reads as 0x0;
    // unchecking brings back the 640 choice.
    EXPECT_EQ(sheet.mailSize(), kx::Size(0, 0));
    sheet.btMailOrignalSize()->setChecked(false);
    EXPECT_TRUE(sheet.pubMailSize()->isEnabled());
    EXPECT_EQ(sheet.mailSize(), kx::Size(640, 640));
    const struct {
        const char* typed;
        int whileTyping;
        int afterEditing;
    } qualities[] = {{"0", 1, 10}, {"5", 5, 10}, {"150", 100, 100}, {"85", 85, 85}};
    for (const auto& q : qualities) {
        sheet.tfMailQuality()->setText(q.typed);
        sheet.qualityTyped();
        EXPECT_EQ(sheet.quality(), q.whileTyping) << q.typed;
        sheet.qualityEditingEnded();
        EXPECT_EQ(sheet.quality(), q.afterEditing) << q.typed;
        EXPECT_EQ(sheet.stMailQuality()->value(), q.afterEditing);
        EXPECT_EQ(sheet.tfMailQuality()->text(), QString::number(q.afterEditing));
    }
    // Moving the slider updates the text field as well, so all three quality controls stay in
    // step.
    sheet.slMailQuality()->setValue(42);
    EXPECT_EQ(sheet.tfMailQuality()->text(), "42");
}

// The quality field reads a typed number as every field does: the locale's decimal separator or a dot, the
// whole part taken. The separator is not swallowed as it is typed (which turned "45,5" into 455, then 100).
TEST_F(ShareTest, TheQualityFieldReadsTypedNumbersInThePersonsLocale) {
    // German uses a comma and the C locale a dot; both must read as the whole number 45.
    for (const auto& [locale, typed] : {std::pair{kxtest::germanLocale(), "45,5"}, std::pair{QLocale::c(), "45.5"}}) {
        SCOPED_TRACE(typed);
        const kxtest::LocaleOverride override(locale);
        KXExportEmailController sheet;
        sheet.window();
        QLineEdit* field = sheet.tfMailQuality();
        field->selectAll();
        kxtest::typeText(field, QString::fromLatin1(typed));
        EXPECT_EQ(field->text(), QStringLiteral("45")) << "a whole number: the fraction is dropped as typed";
        EXPECT_EQ(sheet.quality(), 45);
        kxtest::pressKey(field, Qt::Key_Return);
        EXPECT_EQ(sheet.quality(), 45);
        EXPECT_EQ(field->text(), QStringLiteral("45"));
    }
}

TEST_F(ShareTest, TheListOffersEmailAndTheDesktopsServicesGetTheShownPage) {
    // The current page is index 1, so a service gets the 3001x1000 page, not the first one.
    KXShareViewController& c = controller({{300, 200}, {3001, 1000}}, 1);
    auto service = std::make_shared<RecordingService>(KXShareTypeAirDrop);
    c.addSharingService(service);
    KXPopoverList* list = c.popover();
    // The list has one row for e-mail and one for each added service.
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(c.nameList(), (QStringList{kx::localized("Email"), "Recording"}));

    bool done = false;
    QObject::connect(&c, &KXShareViewController::runFinished, &c, [&done] { done = true; });
    // The second row is the service: a click there shares the page shown, fitted to 2000 pixels as its
    // drawing fits it (666.4 rows round to 666, and the width stays 2000).
    list->tableMouseMove(5, list->tableView()->rowViewportPosition(1) + 2);
    EXPECT_EQ(list->selectedRow(), 1);
    list->tableMouseUp();
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    ASSERT_EQ(service->images.size(), 1u);
    // 1000 * 2000 / 3001 is about 666.4, which rounds down to 666 rows while the width becomes
    // exactly 2000.
    EXPECT_EQ(service->images[0].size(), QSize(2000, 666));
    EXPECT_EQ(shareImageSize({3001, 1000}), kx::Size(2000, 666));
    EXPECT_EQ(service->texts, QStringList{"Created by " + bundleName()});
    EXPECT_EQ(recorded, QStringList{"Share AirDrop"});

    // A release outside any row records the event, renders and shares nothing.
    done = false;
    // A y position far below the last row selects no row.
    list->tableMouseMove(5, 10000);
    list->tableMouseUp();
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(service->images.size(), 1u);
    EXPECT_EQ(recorded, (QStringList{"Share AirDrop", ""}));
    // A kind the desktop has no service for does nothing either.
    done = false;
    // No service for Flickr was added, so the run finishes without sharing any image.
    c.shareImageByType(KXShareTypeFlickr);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(service->images.size(), 1u);
}

}  // namespace
