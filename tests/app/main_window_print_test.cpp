#include "app/main_window.h"
#include "net/ga_object.h"
#include "app_test_support.h"
#include "document/document.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "export/export_dialogs.h"
#include "export/print_controller.h"
#include "export/print_view_controller.h"
#include "controls/progress_sheet.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"
#include "support/full_disk.h"
#include "support/outside_tools.h"
#include "support/print_dialogs.h"
#include "support/qt_message_check.h"
#include "support/run_program.h"
#include "support/small_disk.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// What one File > Print into a file came to.
struct PrintOutcome {
    bool printed = false;
    QStringList alerts;  // message, informative text, message, ...
};

// Whether the file is a whole PDF of `pages` sheets: pdfinfo reads it, and it ends with the trailer.
::testing::AssertionResult isWholePdf(const QString& file, int pages) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot open " << file.toStdString();
    const QByteArray bytes = f.readAll();
    if (!bytes.trimmed().endsWith("%%EOF"))
        return ::testing::AssertionFailure() << file.toStdString() << " (" << bytes.size() << " bytes) has no trailer";
    const QString info = QString::fromUtf8(kxtest::runProgram("pdfinfo", {file}).standardOutput);
    if (!info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))))
        return ::testing::AssertionFailure() << "pdfinfo: " << info.toStdString();
    return ::testing::AssertionSuccess();
}

class MainWindowPrintTest : public ::testing::Test {
protected:
    kxtest::DesktopDouble desktop;
    kxtest::PrintDialogAnswer printDialog;
    kxtest::PrintPreviewAnswer printPreview;
    // Pages drawn flat grey into the Quick Look files.
    kxtest::ProjectHostDouble pages{kxtest::greyPageRendering};
    void SetUp() override {
        registerModelClasses();
        registerDocumentClasses();
        ASSERT_TRUE(dir.isValid());
        desktop.answerDialog = kxtest::answerPrintDialogs(&printDialog, &printPreview);
    }
    void TearDown() override { window.reset(); }

    // A saved project of `pages` wide pages of 900 x 600 pixels.
    QString savedProject(int pages) {
        KXProject project;
        project.removeAllCanvasLayers();
        for (int i = 0; i < pages; ++i) {
            auto canvas = std::make_shared<KXCanvas>();
            const KXSize size(900, 600, KXSizeUnitPixel, 150);
            canvas->setPageSize(&size);
            canvas->setMarginRect({0, 0, 900, 600});
            project.createNewLayerWithCanvas(canvas);
        }
        const QString path = dir.filePath(QStringLiteral("Card.kxp"));
        QString error;
        EXPECT_TRUE(project.saveAsProjectToPath(path, KXSaveOperationSave, &error)) << error.toStdString();
        return path;
    }

    // A shown window on a saved project of `pages` pages, with no usage event queued yet; its File > Print.
    QAction* showProject(int pages) {
        GAObject::initializeGATrackerWithID(QString());
        EXPECT_NE(GAObject::defaultObject(), nullptr);
        GAObject::defaultObject()->clearEvent();
        document = std::make_shared<KXDocument>();
        document->setProjPath(savedProject(pages));
        window = std::make_unique<KXMainWindow>();
        window->initWindowWidthDocument(document.get(), [] {});
        window->show();
        return window->menuBar()->findChild<QAction*>(QStringLiteral("Print"));
    }

    // File > Print with the dialog choosing a PDF file at `file`.
    PrintOutcome printInto(QAction* print, const QString& file) {
        PrintOutcome outcome;
        desktop.answerAlert = [&](const kx::Alert& alert) {
            outcome.alerts << alert.message << alert.informative;
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), false};
        };
        printDialog = [file](QPrinter& printer, KXPrintViewController&, QWidget*, int) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return true;
        };
        QObject::connect(window->printController(), &KXPrintController::printFinished, window.get(),
                         [&](bool p) { outcome.printed = p; }, Qt::SingleShotConnection);
        print->trigger();
        EXPECT_TRUE(kxtest::processEventsUntil([&] { return !window->printController()->isRunning(); }));
        desktop.answerAlert = {};
        return outcome;
    }

    QTemporaryDir dir;
    std::shared_ptr<KXDocument> document;
    std::unique_ptr<KXMainWindow> window;
};

TEST_F(MainWindowPrintTest, FilePrintPrintsEveryPageAndCountsThePrintWithTheProject) {
    KX_REQUIRE_TOOLS("pdfinfo");
    QAction* print = showProject(3);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->shortcut(), QKeySequence(QKeySequence::Print));
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    kx::Size pageSize;
    int pageCount = 0;
    printDialog = [&](QPrinter& printer, KXPrintViewController& options, QWidget* parent, int pages) {
        EXPECT_EQ(parent, window.get());
        orientation = printer.pageLayout().orientation();
        pageSize = options.pageSize();
        pageCount = pages;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    };
    bool printed = false;
    QObject::connect(window->printController(), &KXPrintController::printFinished, [&](bool p) { printed = p; });
    print->trigger();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return !window->printController()->isRunning(); }));
    EXPECT_TRUE(printed);
    EXPECT_EQ(orientation, QPageLayout::Landscape);
    EXPECT_EQ(pageSize, kx::Size(432, 288));  // 900 x 600 pixels at 150 dpi
    EXPECT_EQ(pageCount, 3);
    const QString info = QString::fromUtf8(kxtest::runProgram("pdfinfo", {file}).standardOutput);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    EXPECT_FALSE(window->pbCtl()->window()->isVisible());

    const QList<QByteArray>& hits = GAObject::defaultObject()->eventQueue();
    ASSERT_GT(hits.size(), 1);
    EXPECT_TRUE(hits[0].contains("ec=Export&ea=Print&el=Print&ev=1")) << hits[0].toStdString();
    EXPECT_TRUE(hits[1].contains("ec=Page")) << hits[1].toStdString();
}

// The window goes (closed, or the application quits from another window) while File > Print still builds its
// print view on a worker: the worker is stopped before the window's progress sheet, which it waits on and
// reads, goes with the window.
TEST_F(MainWindowPrintTest, ClosingTheWindowWhileItsPrintViewIsBuiltStopsTheBuildFirst) {
    int dialogs = 0;
    printDialog = [&](QPrinter&, KXPrintViewController&, QWidget*, int) {
        ++dialogs;
        return false;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QAction* print = showProject(12);
        ASSERT_NE(print, nullptr);
        print->trigger();
        ASSERT_TRUE(window->printController()->isRunning());
        window.reset();
        document.reset();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(dialogs, 0) << "no print dialog once the window is gone";
}

// A print into a file that cannot be written tells the person why, and counts no print.
TEST_F(MainWindowPrintTest, APrintThatCannotWriteItsFileSaysWhy) {
    QAction* print = showProject(2);
    ASSERT_NE(print, nullptr);
    // A plain file where the folder should be, and a folder that is not there (the user may be root, for whom
    // no folder is read-only).
    QFile blocker(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        QString file;
        QString reason;
    };
    const Case cases[] = {{dir.filePath(QStringLiteral("notes.txt/printed.pdf")), QStringLiteral("Not a directory")},
                          {dir.filePath(QStringLiteral("gone/printed.pdf")), QStringLiteral("No such file or directory")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QStringList alerts;
        desktop.answerAlert = [&](const kx::Alert& alert) {
            alerts << alert.message << alert.informative;
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), false};
        };
        printDialog = [&](QPrinter& printer, KXPrintViewController&, QWidget*, int) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(c.file);
            return true;
        };
        bool printed = true;
        QObject::connect(window->printController(), &KXPrintController::printFinished, window.get(),
                         [&](bool p) { printed = p; }, Qt::SingleShotConnection);
        print->trigger();
        ASSERT_TRUE(kxtest::processEventsUntil([&] { return !window->printController()->isRunning(); }));
        EXPECT_FALSE(printed);
        ASSERT_EQ(alerts.size(), 2);
        EXPECT_EQ(alerts[0], QStringLiteral("The pages could not be printed."));
        EXPECT_TRUE(alerts[1].contains(c.reason, Qt::CaseInsensitive)) << alerts[1].toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.file));
    }
    desktop.answerAlert = {};
    EXPECT_TRUE(GAObject::defaultObject()->eventQueue().isEmpty());
}

// The file is written by a printer of its own: it keeps what the dialog chose, the range of pages and the paper.
TEST_F(MainWindowPrintTest, ThePrintedFileKeepsTheRangeAndThePaperChosenInTheDialog) {
    KX_REQUIRE_TOOLS("pdfinfo");
    QAction* print = showProject(3);
    ASSERT_NE(print, nullptr);
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    printDialog = [file](QPrinter& printer, KXPrintViewController&, QWidget*, int) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A5));
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    };
    bool printed = false;
    QObject::connect(window->printController(), &KXPrintController::printFinished, window.get(),
                     [&](bool p) { printed = p; }, Qt::SingleShotConnection);
    print->trigger();
    ASSERT_TRUE(kxtest::processEventsUntil([&] { return !window->printController()->isRunning(); }));
    EXPECT_TRUE(printed);
    ASSERT_TRUE(isWholePdf(file, 2));
    const QString info = QString::fromUtf8(kxtest::runProgram("pdfinfo", {file}).standardOutput);
    // A5 (420 x 595 points) turned to the landscape of the wide pages.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 420 pts"))))
        << info.toStdString();
}

// A print into a file on a disk that fills up says why, leaves the file that was there as it was (and nothing
// beside it), counts no print, and does not stop the next print from writing the whole file.
TEST_F(MainWindowPrintTest, APrintOntoAFullDiskSaysWhyAndKeepsTheOldFile) {
    KX_REQUIRE_TOOLS("pdfinfo");
    QAction* print = showProject(2);
    ASSERT_NE(print, nullptr);
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    qint64 size = 0;
    {
        const kxtest::FullDisk recorder;
        ASSERT_TRUE(printInto(print, file).printed);
        size = kxtest::totalBytes(recorder.files());
    }
    ASSERT_TRUE(isWholePdf(file, 2));
    ASSERT_GT(size, 2);
    const QByteArray old("an older file in the place of the print");
    GAObject::defaultObject()->clearEvent();
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    using Failure = kxtest::FullDisk::Failure;
    for (const Failure failure : {Failure::AtTheWrite, Failure::AtTheFlush, Failure::Silently})
        for (const qint64 room : {qint64(0), size / 2, size - 1})
            for (const bool replacing : {false, true}) {
                SCOPED_TRACE(testing::Message() << kxtest::FullDisk::name(failure) << ", room " << room << " of " << size
                                                << (replacing ? ", replacing a file" : ""));
                QFile::remove(file);
                if (replacing) {
                    QFile f(file);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write(old);
                }
                PrintOutcome outcome;
                {
                    const kxtest::FullDisk disk(room, failure);
                    outcome = printInto(print, file);
                }
                EXPECT_FALSE(outcome.printed);
                ASSERT_EQ(outcome.alerts.size(), 2);
                EXPECT_EQ(outcome.alerts[0], QStringLiteral("The pages could not be printed."));
                EXPECT_TRUE(outcome.alerts[1].contains(failure == Failure::Silently ? QStringLiteral("reached the disk") : noSpace))
                    << outcome.alerts[1].toStdString();
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                          replacing ? QStringList{QStringLiteral("printed.pdf")} : QStringList());
                if (replacing) {
                    QFile f(file);
                    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                    EXPECT_EQ(f.readAll(), old);
                }
            }
    EXPECT_TRUE(GAObject::defaultObject()->eventQueue().isEmpty());
    const PrintOutcome next = printInto(print, file);
    EXPECT_TRUE(next.printed);
    EXPECT_TRUE(next.alerts.isEmpty());
    EXPECT_TRUE(isWholePdf(file, 2));
}

// The same on a real disk that is full: the print says the disk's reason and leaves no cut-short file, and the
// next print into a folder with room writes the whole file (a printer whose earlier file could not be written
// wrote an empty one).
TEST_F(MainWindowPrintTest, APrintOntoARealFullDiskSaysWhyAndTheNextPrintIsWhole) {
    KX_REQUIRE_TOOLS("pdfinfo");
    const QString folder = dir.filePath(QStringLiteral("disk"));
    const kxtest::SmallDisk disk(folder);
    if (!disk.mounted()) {
        if (kxtest::outsideToolsRequired())
            FAIL() << "no tmpfs can be mounted: " << disk.error().toStdString();
        GTEST_SKIP() << "no tmpfs can be mounted: " << disk.error().toStdString();
    }
    QAction* print = showProject(2);
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(disk.fill(folder + QStringLiteral("/filler"), 4096));
    const QString full = folder + QStringLiteral("/printed.pdf");
    const PrintOutcome failed = printInto(print, full);
    EXPECT_FALSE(failed.printed);
    ASSERT_EQ(failed.alerts.size(), 2);
    EXPECT_EQ(failed.alerts[0], QStringLiteral("The pages could not be printed."));
    EXPECT_TRUE(failed.alerts[1].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << failed.alerts[1].toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("filler")});

    const QString roomy = dir.filePath(QStringLiteral("printed.pdf"));
    const PrintOutcome next = printInto(print, roomy);
    EXPECT_TRUE(next.printed);
    EXPECT_TRUE(next.alerts.isEmpty());
    EXPECT_TRUE(isWholePdf(roomy, 2));
}

}  // namespace
