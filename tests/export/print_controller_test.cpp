#include "export/print_controller.h"

#include "document/page_insertion.h"
#include "model/model_classes.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "export/print_view.h"
#include "export/print_library.h"
#include "export/print_view_controller.h"
#include "controls/progress_sheet.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"
#include "support/outside_tools.h"
#include "support/print_dialogs.h"
#include "print_probe.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kxtest::processEventsUntil;

// What the dialog saw when it opened.
struct DialogSeen {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // Starts at -1 on every side, so a dialog that never opened cannot pass the zero-margin check.
    QMarginsF margins{-1, -1, -1, -1};
    kx::Size pageSize;
    double scale = 0;
    int pageCount = 0;
    bool optionsTabGiven = false;
};

class PrintControllerTest : public ::testing::Test {
protected:
    kxtest::DesktopDouble desktop;
    kxtest::PrintDialogAnswer printDialog;
    kxtest::PrintPreviewAnswer printPreview;
    void SetUp() override {
        registerModelClasses();
        ASSERT_TRUE(dir.isValid());
        // Portrait paper of 540 x 720 points with zero margins, written to printed.pdf; the tests
        // that print nothing check that this file was never created.
        printtest::printToPdf(info.printer(), dir.filePath("printed.pdf"), 540, 720);
        // The answerers are handed by address, so the lambdas assigned below, and any
        // `printPreview` a test sets later, are the ones called.
        desktop.answerDialog = kxtest::answerPrintDialogs(&printDialog, &printPreview);
        // The returned `answer` decides whether the print goes ahead: false ends it with
        // `printFinished(false)` and no file.
        printDialog = [this](QPrinter& printer, KXPrintViewController& options, QWidget*, int pageCount) {
            ++dialogs;
            seen.orientation = printer.pageLayout().orientation();
            seen.margins = printer.pageLayout().margins(QPageLayout::Point);
            seen.pageSize = options.pageSize();
            seen.scale = options.scale();
            seen.pageCount = pageCount;
            seen.optionsTabGiven = options.view() != nullptr;
            // Runs while the dialog counts as open, so a test can inspect the current view or
            // press dialog buttons at that moment.
            if (duringDialog)
                duringDialog(printer, options);
            return answer;
        };
    }
    // The controller's callbacks reach counters and vectors declared after it; resetting it here
    // destroys it before they are destroyed.
    void TearDown() override { controller.reset(); }

    // The project callbacks read `pages` through `this`, so they always see the list passed to the
    // latest call; an empty list gives a null current canvas.
    KXPrintController& make(std::vector<std::shared_ptr<KXCanvas>> project) {
        pages = std::move(project);
        KXPrintProject p;
        p.pageCount = [this] { return int(pages.size()); };
        p.outputCopyOfPage = [this](int i) { return pages[size_t(i)]->outputCopy(); };
        p.currentCanvas = [this]() -> const KXCanvas* { return pages.empty() ? nullptr : pages.front().get(); };
        p.recordPrint = [this] { ++events; };
        KXPrintProgress progress;
        progress.sheet = &sheet;
        // Each show puts the sheet back to indeterminate and not cancelled before showing it, and
        // counts the show.
        progress.show = [this](const QString& tip) {
            sheet.setIndeterminate(true);
            sheet.setIsCancelled(false);
            sheet.setTip(tip);
            sheet.window()->show();
            ++sheetsShown;
        };
        progress.stop = [this] { sheet.window()->hide(); };
        // Each call replaces the controller, so the first test's loop destroys the previous one on
        // every round.
        controller = std::make_unique<KXPrintController>(p, progress);
        controller->setPrintInfo(&info);
        // The controller is the connection's context, so the connection ends with it.
        QObject::connect(controller.get(), &KXPrintController::printFinished, controller.get(), [this](bool printed) {
            finished.push_back(printed);
        });
        return *controller;
    }
    // Starts a print and waits for its end.
    bool printAndWait() {
        // Only a result pushed after this point counts, so a fixture that prints more than once
        // waits for the new end; false means the wait gave up.
        const size_t before = finished.size();
        controller->printAction();
        return processEventsUntil([&] { return finished.size() > before; });
    }

    QTemporaryDir dir;
    KXPrintInfo info;
    KXProgressBarController sheet;
    std::vector<std::shared_ptr<KXCanvas>> pages;
    std::unique_ptr<KXPrintController> controller;
    std::function<void(QPrinter&, KXPrintViewController&)> duringDialog;
    bool answer = false;
    int dialogs = 0;
    int events = 0;
    int sheetsShown = 0;
    DialogSeen seen;
    std::vector<bool> finished;
};

TEST_F(PrintControllerTest, AWidePageOpensTheDialogInLandscapeWithZeroMarginsAndATallOneInPortrait) {
    const struct {
        double width, height;
        QPageLayout::Orientation orientation;
    } cases[] = {{1080, 720, QPageLayout::Landscape}, {720, 1080, QPageLayout::Portrait}, {500, 500, QPageLayout::Portrait}};
    for (const auto& c : cases) {
        // Margins of 20 are set again before each round, so every print must zero them itself.
        info.printer().device().setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
        make({printtest::makePage(c.width, c.height)});
        ASSERT_TRUE(printAndWait());
        EXPECT_EQ(seen.orientation, c.orientation) << c.width << "x" << c.height;
        EXPECT_EQ(seen.margins, QMarginsF(0, 0, 0, 0));
        EXPECT_TRUE(seen.optionsTabGiven);
    }
    // One dialog and one sheet show per print. The tip is the last one shown, and the sheet is
    // hidden once each print ends.
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(sheetsShown, 3);
    EXPECT_EQ(sheet.tip(), QStringLiteral("Rendering…"));
    EXPECT_FALSE(sheet.window()->isVisible());
}

TEST_F(PrintControllerTest, PrintingWritesEverySheetAndRecordsTheEventOnce) {
    KX_REQUIRE_TOOLS("pdfinfo", "pdftoppm");
    // 3000 x 2400 pixels at 300 dpi are 720 x 576 points; on landscape 720 x 540 paper the height decides.
    make({printtest::makePage(3000, 2400, 300), printtest::makePage(3000, 2400, 300), printtest::makePage(3000, 2400, 300)});
    answer = true;
    ASSERT_TRUE(printAndWait());
    EXPECT_EQ(seen.pageSize, kx::Size(720, 576));
    EXPECT_EQ(seen.pageCount, 3);
    // Fitting 720 x 576 into 720 x 540 gives min(720 / 720, 540 / 576) = 0.9375.
    EXPECT_DOUBLE_EQ(seen.scale, 540.0 / 576);
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(events, 1);
    const QString file = dir.filePath("printed.pdf");
    const printtest::PdfSheets sheets = printtest::pdfSheets(file);
    EXPECT_EQ(sheets.pages, 3);
    EXPECT_EQ(sheets.pageSize, QSizeF(720, 540));
    // 675 x 540 points, centred from x 22.5 to 697.5.
    const QImage image = printtest::pdfSheetImage(file, 2, dir.filePath("sheet"));
    ASSERT_EQ(image.size(), QSize(720, 540));
    // x 18 lies left of the image's edge at 22.5 and x 27 inside it; y 2 and 537 are blue because
    // the height fills all 540 points.
    EXPECT_TRUE(printtest::isWhite(image, 18, 270));
    EXPECT_TRUE(printtest::isBlue(image, 27, 270));
    EXPECT_TRUE(printtest::isBlue(image, 360, 2));
    EXPECT_TRUE(printtest::isBlue(image, 693, 537));
    EXPECT_TRUE(printtest::isWhite(image, 702, 270));
}

// A photo whose file is gone prints its border around nothing: the page shows where the photo would be, and
// the grey placeholder the canvas marks it with is not printed.
TEST_F(PrintControllerTest, APhotoWhoseFileIsGonePrintsItsBorderAroundNothing) {
    KX_REQUIRE_TOOLS("pdftoppm");
    const QString gone = dir.filePath("gone.jpg");
    // A red 400 x 300 page; the shape below covers its middle half, with a blue border four units
    // wide relative to the shape.
    std::shared_ptr<KXCanvas> page = printtest::makePage(400, 300, 72, kx::Color::srgb(1, 0, 0, 1));
    std::shared_ptr<KXShape> shape = photoShapeWithPath(gone);
    page->addGraph(shape);
    shape->setRelativeRect({0.25, 0.25, 0.5, 0.5});
    shape->stroke()->setColor(kx::Color::srgb(0, 0, 1, 1));
    shape->stroke()->setType(KXStrokeWidthRelative);
    shape->stroke()->setWidth(4);
    shape->setStrokeEnabled(true);
    make({page});
    answer = true;
    ASSERT_TRUE(printAndWait());
    const QImage sheet = printtest::pdfSheetImage(dir.filePath("printed.pdf"), 1, dir.filePath("sheet"));
    ASSERT_FALSE(sheet.isNull());
    int placeholder = 0, border = 0;
    QRect red;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x) {
            const QColor c = sheet.pixelColor(x, y);
            // Neutral grey between 216 and 244 is counted as placeholder; the paper's white lies
            // above that range.
            const bool neutral = std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8;
            if (neutral && c.red() > 215 && c.red() < 245)
                ++placeholder;
            if (printtest::isBlue(sheet, x, y))
                ++border;
            // The red pixels' bounding box is the page's area. The shape is centred on the page,
            // so the box's centre falls inside the shape.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                red |= QRect(x, y, 1, 1);
        }
    EXPECT_EQ(placeholder, 0);
    EXPECT_GT(border, 100);
    ASSERT_FALSE(red.isEmpty());
    const QColor middle = sheet.pixelColor(red.center());  // where the picture would be: the page's red
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.blue(), 60);
}

TEST_F(PrintControllerTest, TheViewHoldsCopiesAndTheLivePagesStayAsTheyWere) {
    make({printtest::makePage(1080, 720), printtest::makePage(1080, 720)});
    // Taken before printing, so the live page can be checked as untouched afterwards.
    const kx::Size previewBefore = pages.front()->previewSize();
    bool copies = false;
    duringDialog = [&](QPrinter&, KXPrintViewController&) {
        const KXPrintView* view = controller->currentView();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->canvases().size(), 2u);
        copies = true;
        for (size_t i = 0; i < 2; ++i)
            copies = copies && view->canvases()[i]->isOutputCopy() && view->canvases()[i] != pages[i];
        EXPECT_EQ(view->maxPage(), 2);
        EXPECT_EQ(view->frame().size, kx::Size(1080, 720));
    };
    answer = true;
    ASSERT_TRUE(printAndWait());
    EXPECT_TRUE(copies);
    EXPECT_EQ(pages.front()->previewSize(), previewBefore);
    EXPECT_FALSE(pages.front()->isOutputCopy());
    // The view exists only during the print; it is gone once the print ends.
    EXPECT_EQ(controller->currentView(), nullptr);
}

TEST_F(PrintControllerTest, ADeclinedDialogPrintsNothingAndRecordsNoEvent) {
    make({printtest::makePage(300, 200)});
    answer = false;
    ASSERT_TRUE(printAndWait());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(events, 0);
    // A declined dialog never opens the printer's output file.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("printed.pdf")));
}

// The worker waits on the sheet's pause from its first page on when the confirmation is already open: the
// print starts from inside the confirmation, so the worker's wait is certain, not a matter of timing.
TEST_F(PrintControllerTest, ConfirmingTheCancelWhileTheWorkerWaitsShowsNoDialogAndPrintsNothing) {
    make({printtest::makePage(300, 200), printtest::makePage(300, 200), printtest::makePage(300, 200)});
    // Confirming runs first. The declined round then writes printed.pdf, and in the other order a
    // file left by an earlier round would break the check that confirming writes nothing.
    for (const bool confirm : {true, false}) {
        bool workerWaited = false;
        // The print starts from inside the alert, and the alert waits until the worker sits on the
        // sheet's pause. Answer 0 confirms the cancel and answer 1 lets the print go on.
        desktop.answerAlert = [&](const kx::Alert&) {
            controller->printAction();
            workerWaited = processEventsUntil([&] { return sheet.pause().waitingCount() == 1; });
            return kx::AlertAnswer{confirm ? 0 : 1, false};
        };
        const size_t before = finished.size();
        answer = true;
        // Opens the cancel confirmation, which calls `answerAlert` above.
        sheet.cancelClick();
        ASSERT_TRUE(processEventsUntil([&] { return finished.size() > before; }));
        EXPECT_TRUE(workerWaited);
        EXPECT_EQ(finished.back(), !confirm);
        EXPECT_EQ(dialogs, confirm ? 0 : 1);
        EXPECT_EQ(events, confirm ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(dir.filePath("printed.pdf")), !confirm);
        EXPECT_FALSE(controller->isRunning());
        // Once the print ends in either round, no worker is left waiting on the pause.
        EXPECT_EQ(sheet.pause().waitingCount(), 0);
    }
}

// A build that ends while the question is open (its end is delivered by the question's own event loop) waits
// for the answer: a confirmed cancel still shows no dialog.
TEST_F(PrintControllerTest, ABuildThatEndsWhileTheQuestionIsOpenWaitsForTheAnswer) {
    make({printtest::makePage(300, 200)});
    bool dialogDuringQuestion = false;
    desktop.answerAlert = [&](const kx::Alert&) {
        // Lets the worker finish (when it had not reached the pause) and its end be delivered.
        kxtest::processEventsUntil([] { return false; }, 300);
        // Neither the dialog nor the print's end may come through while the question is still
        // open.
        dialogDuringQuestion = dialogs > 0 || !finished.empty();
        return kx::AlertAnswer{0, false};
    };
    answer = true;
    controller->printAction();
    // The cancel is clicked right after the print starts, so the build may still be running or
    // already done when the question opens.
    sheet.cancelClick();
    ASSERT_TRUE(processEventsUntil([&] { return !finished.empty(); }));
    EXPECT_FALSE(dialogDuringQuestion);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("printed.pdf")));
}

TEST_F(PrintControllerTest, APageThatCannotBeCopiedPrintsNothing) {
    make({printtest::makePage(300, 200), printtest::makePage(300, 200)});
    KXPrintProject broken;
    broken.pageCount = [] { return 2; };
    // The second page yields no copy. This separate controller, not the fixture's, runs the print.
    broken.outputCopyOfPage = [this](int i) { return i == 0 ? pages[0]->outputCopy() : nullptr; };
    broken.currentCanvas = [this]() -> const KXCanvas* { return pages.front().get(); };
    broken.recordPrint = [this] { ++events; };
    // No-op show and stop callbacks: this test does not watch the sheet.
    KXPrintProgress progress{&sheet, [](const QString&) {}, [] {}};
    KXPrintController c(broken, progress);
    c.setPrintInfo(&info);
    bool ended = false;
    // `ended` is checked without pumping events, so the end must be reported within `printAction`
    // itself.
    QObject::connect(&c, &KXPrintController::printFinished, &c, [&](bool printed) { ended = !printed; });
    c.printAction();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(events, 0);
}

TEST_F(PrintControllerTest, ThePreviewButtonShowsTheSheetsAtTheirPointSize) {
    KX_REQUIRE_TOOLS("pdfinfo", "pdfimages");
    make({printtest::makePage(3000, 2400, 300), printtest::makePage(3000, 2400, 300)});
    const QString preview = dir.filePath("preview.pdf");
    // The preview paints into its own file and then restores the printer's target, so the print
    // itself is not redirected.
    printPreview = [&](QPrinter& printer, const std::function<void(QPrinter&)>& paint, QWidget*) {
        const QString target = printer.outputFileName();
        printer.setOutputFileName(preview);
        paint(printer);
        printer.setOutputFileName(target);
    };
    // Pressing the preview button from inside the dialog; `answer` is false, so only the preview
    // file is written.
    duringDialog = [](QPrinter&, KXPrintViewController& options) { options.btPreview()->click(); };
    answer = false;
    ASSERT_TRUE(printAndWait());
    EXPECT_EQ(printtest::pdfSheets(preview).pages, 2);
    // Landscape 720 x 540 paper, scale 540 / 576: 675 x 540 points per sheet.
    EXPECT_EQ(printtest::pdfImageSizes(preview), (QList<QSize>{QSize(675, 540), QSize(675, 540)}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("printed.pdf")));
}

}  // namespace
