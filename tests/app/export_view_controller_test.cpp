#include "app/export_view_controller.h"

#include "controls/stepper.h"
#include "controls/table_view.h"
#include "images/app_info.h"
#include "document/page_insertion.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "export/conversion_info_controller.h"
#include "export/export_accessory_view.h"
#include "export/export_dialogs.h"
#include "export/export_pdf_controller.h"
#include "controls/progress_sheet.h"
#include "platform/foundation/user_defaults.h"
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
#include <QApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using kxtest::processEventsUntil;

// Counts the emissions of a signal.
struct Counter {
    template <class Sender, class Signal>
    Counter(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, sender, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

class Delegate : public KXExportViewControllerDelegate {
public:
    void exportViewControllerDidExportedImages() override { ++calls; }
    int calls = 0;
};

// A page of the size, filled with the colour.
std::shared_ptr<KXCanvas> filledPage(const KXSize& size, const kx::Color& colour) {
    auto page = std::make_shared<KXCanvas>();
    page->setPageSize(&size);
    page->zoomToFitSize(page->pixelSize());
    auto fill = std::make_shared<KXBackground>();
    fill->setColor1(colour);
    page->setBackground(fill);
    return page;
}

class ExportViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerModelClasses();
        ASSERT_TRUE(dir.isValid());
        kx::UserDefaults::setStandardFilePath(dir.filePath("defaults.conf"));
        kx::UserDefaults::standard().setValue(QStringLiteral("KXShowExportingTip"), true);
        desktop.answerDialog = [this](QObject* dialog) {
            auto* panel = qobject_cast<KXExportSavePanel*>(dialog);
            if (!panel)
                return int(QDialog::Rejected);
            panelRequests.push_back(panel->allowedTypes());
            panelNames.push_back(panel->request().name);
            panelFolders.push_back(panel->request().directory);
            if (panelAnswer.isEmpty())
                return int(QDialog::Rejected);
            panel->selectFile(panelAnswer);
            return int(QDialog::Accepted);
        };
        desktop.answerAlert = [this](const kx::Alert& alert) {
            alerts.append(alert.message);
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), false};
        };
    }
    void TearDown() override {
        controllers.clear();
        kx::UserDefaults::setStandardFilePath({});
    }

    // A project of pages of the given pixel sizes, blue; a size of 0 x 0 cannot be rendered.
    KXExportViewController& controller(std::vector<kx::Size> sizes, const QString& projectPath = {}) {
        std::vector<std::shared_ptr<KXCanvas>> pages;
        for (const kx::Size& s : sizes)
            pages.push_back(filledPage(KXSize(s.width, s.height, KXSizeUnitPixel, 72), kx::Color::srgb(0, 0, 1, 1)));
        return controllerOfPages(std::move(pages), projectPath);
    }
    KXExportViewController& controllerOfPages(std::vector<std::shared_ptr<KXCanvas>> pageList,
                                              const QString& projectPath = {}) {
        auto pages = std::make_shared<std::vector<std::shared_ptr<KXCanvas>>>(std::move(pageList));
        KXExportProject project;
        project.pageCount = [pages] { return int(pages->size()); };
        project.outputCopyOfPage = [this, pages](int i) {
            if (copying)
                copying(i);
            return (*pages)[size_t(i)]->outputCopy();
        };
        project.projectPath = [projectPath] { return projectPath; };
        project.recordExport = [this](const QString& action, const QString& label) { recorded << action + u'/' + label; };
        controllers.push_back(std::make_unique<KXExportViewController>(project));
        KXExportViewController& c = *controllers.back();
        c.setDelegate(&delegate);
        c.setPreviewFolder(dir.filePath("QuickPreview"));
        return c;
    }
    // Runs the save panel, answering with the path, and waits for the run to end.
    bool exportTo(KXExportViewController& c, const QString& path) {
        Counter finished(&c, &KXExportViewController::runFinished);
        panelAnswer = path;
        c.exportWithType(KXExportTypeImage);
        return processEventsUntil([&] { return finished.count() > 0; });
    }
    static void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<KXExportViewController>> controllers;
    Delegate delegate;
    QString panelAnswer;
    std::vector<QStringList> panelRequests;
    QStringList panelFolders;
    kxtest::DesktopDouble desktop;
    QStringList panelNames, alerts, recorded;
    // Called as the run makes the copy of a page, before the copy.
    std::function<void(int page)> copying;
    // The files shown in the file manager.
    QStringList& revealed = desktop.revealedFiles;
};

TEST_F(ExportViewControllerTest, TheListOffersFourKindsAndAReleaseOutsideAnyRowExportsNothing) {
    KXExportViewController& c = controller({{10, 10}});
    ASSERT_EQ(c.tableView()->model()->rowCount(), 4);
    EXPECT_EQ(c.kindModel()->item(0)->text(), "Save as Image");
    EXPECT_EQ(c.kindModel()->item(1)->text(), "Save as PDF");
    EXPECT_EQ(c.kindModel()->item(2)->text(), "Set as Wallpaper");
    EXPECT_TRUE(c.kindModel()->item(3)->isEnabled());
    c.tableMouseMove(5, 10000);
    c.tableMouseUp();
    EXPECT_TRUE(panelRequests.empty());
    c.tableMouseMove(5, 2);
    EXPECT_EQ(c.selectedRow(), 0);
    c.tableMouseExit();
    EXPECT_EQ(c.selectedRow(), -1);
    panelAnswer.clear();
    c.tableMouseMove(5, 2);
    c.tableMouseUp();
    ASSERT_EQ(panelRequests.size(), 1u);
    EXPECT_EQ(c.selectedRow(), -1);
}

// The panel opens in the folder the last export went to, in this window or another, and falls back to the
// project's folder once that folder is gone.
TEST_F(ExportViewControllerTest, TheSavePanelOpensWhereTheLastExportWasSaved) {
    const QString elsewhere = dir.filePath("Exports");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    KXExportViewController& one = controller({{10, 10}}, dir.filePath("Trip/Birthday.kxp"));
    panelAnswer = elsewhere + "/Birthday.jpg";
    one.exportWithType(KXExportTypeImage);
    panelAnswer.clear();
    one.exportWithType(KXExportTypeImage);
    KXExportViewController& other = controller({{10, 10}});
    other.exportWithType(KXExportTypeImage);
    ASSERT_EQ(panelFolders.size(), 3u);
    EXPECT_EQ(panelFolders[0], dir.filePath("Trip"));
    EXPECT_EQ(panelFolders[1], elsewhere);
    EXPECT_EQ(panelFolders[2], elsewhere);
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    one.exportWithType(KXExportTypeImage);
    EXPECT_EQ(panelFolders[3], dir.filePath("Trip"));
}

TEST_F(ExportViewControllerTest, TheSavePanelAsksForAFileOrAFolder) {
    KXExportViewController& one = controller({{10, 10}}, dir.filePath("Birthday.kxp"));
    panelAnswer.clear();
    one.exportWithType(KXExportTypeImage);
    ASSERT_EQ(panelRequests.size(), 1u);
    EXPECT_EQ(panelRequests[0], QStringList{"jpg"});
    EXPECT_EQ(panelNames[0], "Birthday");
    EXPECT_EQ(panelFolders[0], dir.path());
    auto* model = qobject_cast<QStandardItemModel*>(one.view()->pubExportPage()->model());
    EXPECT_FALSE(model->item(1)->isEnabled());
    EXPECT_FALSE(model->item(2)->isEnabled());

    KXExportViewController& three = controller({{10, 10}, {10, 10}, {10, 10}});
    three.exportWithType(KXExportTypeImage);
    EXPECT_EQ(panelRequests[1], QStringList{"public.folder"});
    EXPECT_EQ(panelNames[1], "Untitled");
    EXPECT_EQ(panelFolders[1], "");
    KXExportAccessoryView* v = three.view();
    Counter types(v, &KXExportAccessoryView::allowedFileTypesChanged);
    choose(v->pubExportPage(), KXExportPageRange);
    EXPECT_EQ(v->allowedFileTypes(), QStringList{"public.folder"});
    v->stLastPage()->setValue(2);
    v->lastStepperChanged();
    v->stFristPage()->setValue(2);
    v->firstStepperChanged();
    EXPECT_EQ(v->allowedFileTypes(), QStringList{"jpg"});
    // A last number typed below the first pulls the first down to it.
    v->tfLastPage()->setText("1");
    v->lastFieldTyped();
    EXPECT_EQ(v->tfFristPage()->text(), "1");
    EXPECT_EQ(v->pageNumbers().first, 1);
    v->tfLastPage()->setText("9");
    v->lastFieldTyped();
    EXPECT_EQ(v->tfLastPage()->text(), "3");
    EXPECT_EQ(v->allowedFileTypes(), QStringList{"public.folder"});
    choose(v->pubFormat(), 1);
    EXPECT_EQ(v->exportFormat(), "png");
    EXPECT_FALSE(v->tfQuality()->isVisibleTo(v));
    choose(v->pubExportPage(), KXExportOnePage);
    EXPECT_EQ(v->allowedFileTypes(), QStringList{"png"});
    EXPECT_GT(types.count(), 0);
}

TEST_F(ExportViewControllerTest, QualityControlsFollowEachOther) {
    KXExportAccessoryView view;
    view.tfQuality()->setText("150");
    view.qualityTyped();
    EXPECT_EQ(view.quality(), 100);
    EXPECT_EQ(view.tfQuality()->text(), "100");
    view.tfQuality()->setText("5");
    view.qualityTyped();
    EXPECT_EQ(view.quality(), 5);
    view.qualityEditingEnded();
    EXPECT_EQ(view.quality(), 10);
    EXPECT_EQ(view.stQuality()->value(), 10);
    EXPECT_EQ(view.tfQuality()->text(), "10");
    view.slQuality()->setValue(85);
    EXPECT_EQ(view.tfQuality()->text(), "85");
    EXPECT_EQ(view.stQuality()->value(), 85);
}

// The quality field reads a typed number as every field does: the locale's decimal separator or a dot, the
// whole part taken. The separator is not swallowed as it is typed (which turned "45,5" into 455, then 100).
TEST_F(ExportViewControllerTest, TheQualityFieldReadsTypedNumbersInThePersonsLocale) {
    for (const auto& [locale, typed] : {std::pair{kxtest::germanLocale(), "45,5"}, std::pair{QLocale::c(), "45.5"}}) {
        SCOPED_TRACE(typed);
        const kxtest::LocaleOverride override(locale);
        KXExportAccessoryView view;
        QLineEdit* field = view.tfQuality();
        field->selectAll();
        kxtest::typeText(field, QString::fromLatin1(typed));
        EXPECT_EQ(field->text(), QStringLiteral("45")) << "a whole number: the fraction is dropped as typed";
        EXPECT_EQ(view.quality(), 45);
        kxtest::pressKey(field, Qt::Key_Return);
        EXPECT_EQ(view.quality(), 45);
        EXPECT_EQ(field->text(), QStringLiteral("45"));
    }
}

TEST_F(ExportViewControllerTest, ThreePagesIntoAFolderThenTheSuccessSheetRevealsTheFirstFile) {
    KX_REQUIRE_TOOLS("identify");
    KXExportViewController& c = controller({{30, 20}, {20, 30}, {10, 10}});
    const QString folder = dir.filePath("Card");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(kxtest::writeFile(folder + "/keep.txt", "kept"));
    choose(c.view()->pubFormat(), 1);
    ASSERT_TRUE(exportTo(c, folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"Card_1.png", "Card_2.png", "Card_3.png", "keep.txt"}));
    EXPECT_EQ(kxtest::readFile(folder + "/keep.txt"), "kept");
    EXPECT_EQ(delegate.calls, 1);
    KXConversionInfoController* sheet = c.exportInfoCtl();
    ASSERT_TRUE(sheet->window()->isVisible());
    EXPECT_TRUE(sheet->cancelButton()->isVisibleTo(sheet->window()));
    EXPECT_EQ(sheet->filePath(), folder);
    sheet->ok();
    EXPECT_EQ(revealed, QStringList{folder + "/Card_1.png"});
    EXPECT_FALSE(sheet->window()->isVisible());
    const kxtest::ProgramResult size = kxtest::runProgram("identify", {"-format", "%w %h", folder + "/Card_2.png"});
    EXPECT_EQ(size.standardOutput, "20 30");
}

TEST_F(ExportViewControllerTest, TheSheetCanBeTurnedOffButAFailureIsAlwaysShown) {
    KXExportViewController& c = controller({{30, 20}, {0, 0}});
    const QString file = dir.filePath("one.jpg");
    ASSERT_TRUE(exportTo(c, file));  // all pages of two: a folder named one.jpg, page 2 fails
    EXPECT_EQ(c.lastResult().outcome, KXExportOutcome::Failed);
    EXPECT_EQ(c.lastResult().failedPage, 2);
    KXConversionInfoController* sheet = c.exportInfoCtl();
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_FALSE(sheet->cancelButton()->isVisibleTo(sheet->window()));
    EXPECT_TRUE(sheet->tfInfo()->text().contains("Page 2")) << sheet->tfInfo()->text().toStdString();
    sheet->ok();
    EXPECT_TRUE(revealed.isEmpty());

    KXExportViewController& good = controller({{30, 20}});
    ASSERT_TRUE(exportTo(good, dir.filePath("a.jpg")));
    good.exportInfoCtl()->ds()->setChecked(true);
    good.exportInfoCtl()->cancel();
    EXPECT_FALSE(showsExportingTip());
    ASSERT_TRUE(exportTo(good, dir.filePath("b.jpg")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("b.jpg")));
    EXPECT_FALSE(good.exportInfoCtl()->window()->isVisible());
    EXPECT_EQ(delegate.calls, 3);
}

TEST_F(ExportViewControllerTest, AnItemTheRunCannotUseGetsTheUnwritableAlertAndNothingIsWritten) {
    KXExportViewController& c = controller({{10, 10}, {10, 10}});
    const QString file = dir.filePath("Card");
    ASSERT_TRUE(kxtest::writeFile(file, "a file, not a folder"));
    EXPECT_FALSE(c.completionHandler(file));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(file));
    const QString folder = dir.filePath("Single");
    ASSERT_TRUE(QDir().mkpath(folder));
    choose(c.view()->pubExportPage(), KXExportOnePage);
    EXPECT_FALSE(c.completionHandler(folder));
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_TRUE(recorded.isEmpty());
    processEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(kxtest::readFile(file), "a file, not a folder");
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(ExportViewControllerTest, ConfirmingTheCancelWhileTheRunWaitsStopsItWithoutASheet) {
    std::vector<kx::Size> pages(6, kx::Size(800, 800));
    KXExportViewController& c = controller(pages);
    choose(c.view()->pubFormat(), 1);
    KXProgressBarController* pb = c.pbCtl();
    bool workerWaited = false;
    desktop.answerAlert = [&](const kx::Alert&) {
        // The worker reaches its next page boundary and waits there while the question is open.
        workerWaited = processEventsUntil([&] { return pb->pause().waitingCount() == 1; });
        return kx::AlertAnswer{0, false};
    };
    Counter finished(&c, &KXExportViewController::runFinished);
    c.saveImageToPath(dir.filePath("Many"));
    ASSERT_TRUE(c.isRunning());
    pb->cancelClick();
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    EXPECT_TRUE(workerWaited);
    EXPECT_EQ(c.lastResult().outcome, KXExportOutcome::Cancelled);
    EXPECT_LT(QDir(dir.filePath("Many")).entryList(QDir::Files).size(), 6);
    EXPECT_FALSE(pb->window()->isVisible());
    EXPECT_FALSE(c.exportInfoCtl()->window()->isVisible());
    EXPECT_EQ(delegate.calls, 1);
}

// While a run works, Escape on its sheet and the sheet's close button are its Cancel, question and all: a
// confirmed cancel stops the run, a declined one lets it write every page, and the sheet stays on the screen
// until the run ends either way.
TEST_F(ExportViewControllerTest, EscapeOrClosingTheSheetCancelsTheRunAndNeverHidesTheSheetWhileItWorks) {
    struct Case {
        const char* name;
        bool escape;  // else the window's close button
        bool confirm;
    };
    const Case cases[] = {{"Escape, confirmed", true, true},
                          {"Escape, declined", true, false},
                          {"close button, confirmed", false, true},
                          {"close button, declined", false, false}};
    for (const Case& run : cases) {
        SCOPED_TRACE(run.name);
        KXExportViewController& c = controller(std::vector<kx::Size>(6, kx::Size(800, 800)));
        choose(c.view()->pubFormat(), 1);
        KXProgressBarController* pb = c.pbCtl();
        int questions = 0;
        bool shownDuringQuestion = false;
        desktop.answerAlert = [&](const kx::Alert&) {
            ++questions;
            shownDuringQuestion = pb->window()->isVisible();
            // The worker reaches its next page boundary and waits there while the question is open.
            processEventsUntil([&] { return pb->pause().waitingCount() == 1; });
            return kx::AlertAnswer{run.confirm ? 0 : 1, false};
        };
        Counter finished(&c, &KXExportViewController::runFinished);
        const QString folder = dir.filePath(QString::fromLatin1(run.name).remove(u' ').remove(u','));
        c.saveImageToPath(folder);
        ASSERT_TRUE(c.isRunning());
        ASSERT_TRUE(pb->window()->isVisible());
        if (run.escape)
            QTest::keyClick(pb->window(), Qt::Key_Escape);
        else
            pb->window()->close();
        EXPECT_EQ(questions, 1);
        EXPECT_TRUE(shownDuringQuestion);
        if (!run.confirm) {
            EXPECT_TRUE(pb->window()->isVisible());
            EXPECT_TRUE(c.isRunning());
        }
        ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
        const auto written = QDir(folder).entryList(QDir::Files).size();
        if (run.confirm) {
            EXPECT_EQ(c.lastResult().outcome, KXExportOutcome::Cancelled);
            EXPECT_LT(written, 6);
        } else {
            EXPECT_EQ(c.lastResult().outcome, KXExportOutcome::Written);
            EXPECT_EQ(written, 6);
        }
        EXPECT_FALSE(pb->window()->isVisible());
    }
}

// A run over several pages shows its sheet before it starts on them, and the sheet counts the pages done: the
// message names the page under way and the bar fills page by page, for a PDF as for a folder of pictures.
TEST_F(ExportViewControllerTest, TheProgressSheetCountsThePagesOfTheRun) {
    struct Case {
        const char* name;
        int type;
        const char* target;
    };
    const Case cases[] = {{"PDF", KXExportTypePDF, "Pages.pdf"}, {"pictures", KXExportTypeImage, "Pages"}};
    for (const Case& run : cases) {
        SCOPED_TRACE(run.name);
        KXExportViewController& c = controller(std::vector<kx::Size>(4, kx::Size(300, 200)));
        KXProgressBarController* pb = c.pbCtl();
        QWidget window;
        window.resize(400, 300);
        window.show();
        c.setMainWindow(&window);
        QStringList shown;
        const auto state = [pb] {
            return QStringLiteral("%1 %2/%3").arg(pb->tfTip()->text()).arg(pb->pb()->value()).arg(pb->pb()->maximum());
        };
        copying = [&](int page) {
            if (page == 0)
                shown << state() + (pb->window()->isVisible() ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
        };
        QObject::connect(pb->pb(), &QProgressBar::valueChanged, pb->pb(), [&](int value) {
            if (value > 0)
                shown << state();
        });
        if (run.type == KXExportTypePDF) {
            QTimer::singleShot(0, c.exportPdfCtl(), [&c] { c.exportPdfCtl()->OK(); });
        } else {
            choose(c.view()->pubFormat(), 1);
            choose(c.view()->pubExportPage(), KXExportAllPages);
        }
        panelAnswer = dir.filePath(QString::fromLatin1(run.target));
        Counter finished(&c, &KXExportViewController::runFinished);
        c.exportWithType(run.type);
        ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
        EXPECT_EQ(c.lastResult().outcome, KXExportOutcome::Written);
        EXPECT_EQ(shown, (QStringList{"Rendering page 1 of 4… 0/4 shown", "Rendering page 2 of 4… 1/4",
                                      "Rendering page 3 of 4… 2/4", "Rendering page 4 of 4… 3/4",
                                      "Rendering page 4 of 4… 4/4"}));
        EXPECT_FALSE(pb->window()->isVisible());
        copying = nullptr;
        c.setMainWindow(nullptr);
    }
}

TEST_F(ExportViewControllerTest, APdfPathFromTheImagePanelWritesEveryPageWithTheDefaultInformation) {
    KX_REQUIRE_TOOLS("pdfinfo");
    KXExportViewController& c = controller({{30, 20}, {20, 30}});
    choose(c.view()->pubExportPage(), KXExportOnePage);
    ASSERT_TRUE(exportTo(c, dir.filePath("Summer.pdf")));
    const QString info = QString::fromUtf8(kxtest::runProgram("pdfinfo", {dir.filePath("Summer.pdf")}).standardOutput);
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +Summer\n"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Subject:"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Keywords:"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +2\n")));
    EXPECT_EQ(recorded, QStringList{"Export image/pdf"});
}

// The sheet starts from the project's name as title; subject and keywords left empty write no entry, and
// neither does a cleared field.
TEST_F(ExportViewControllerTest, ThePdfSheetStartsFromTheProjectsNameAndWritesNoEmptyEntry) {
    KX_REQUIRE_TOOLS("pdfinfo");
    KXExportViewController& c = controller({{30, 20}});
    QWidget window;
    window.setWindowTitle(QStringLiteral("trip"));
    c.setMainWindow(&window);
    KXExportPdfController* sheet = c.exportPdfCtl();
    panelAnswer = dir.filePath("Trip.pdf");
    QString shownTitle, shownSubject;
    QTimer::singleShot(0, sheet, [&, sheet] {
        shownTitle = sheet->tfTitle()->text();
        shownSubject = sheet->tfSubject()->text();
        sheet->OK();
    });
    Counter finished(&c, &KXExportViewController::runFinished);
    c.exportWithType(KXExportTypePDF);
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(shownTitle, QStringLiteral("trip"));
    EXPECT_EQ(shownSubject, QString());
    const QString info = QString::fromUtf8(kxtest::runProgram("pdfinfo", {panelAnswer}).standardOutput);
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +trip\n"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Subject:"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Keywords:"))) << info.toStdString();

    // A renamed project gives the untouched title its new name; a title the person typed stays.
    sheet->setTfName(QStringLiteral("trip 2"));
    EXPECT_EQ(sheet->tfTitle()->text(), QStringLiteral("trip 2"));
    sheet->tfTitle()->setText(QStringLiteral("Our trip"));
    sheet->setTfName(QStringLiteral("trip 3"));
    EXPECT_EQ(sheet->tfTitle()->text(), QStringLiteral("Our trip"));
    c.setMainWindow(nullptr);
}

// The PDF's save panel starts beside the project of the window, as the image's does, and in the documents
// folder for an untitled window before any export; the name it offers leaves out the title's mark of unsaved
// changes.
TEST_F(ExportViewControllerTest, ThePdfSavePanelStartsBesideTheProjectElseInTheDocumentsFolder) {
    const kxtest::EnvironmentOverride home("HOME", QFile::encodeName(dir.filePath("home")));
    const kxtest::EnvironmentOverride config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("home/config")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("home/Documents")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Trip/Birthday.vrtp3")));
    QString startedIn;
    desktop.answerDialog = [&](QObject* dialog) {
        auto* panel = qobject_cast<KXExportSavePanel*>(dialog);
        startedIn = panel ? panel->directory().absolutePath() : QString();
        panelNames.push_back(panel ? panel->request().name : QString());
        return int(QDialog::Rejected);
    };
    struct Case {
        const char* name;
        QString project;
        QString folder;
    };
    const Case cases[] = {
        {"saved project", dir.filePath("Trip/Birthday.vrtp3"), dir.filePath("Trip")},
        {"untitled", QString(), dir.filePath("home/Documents")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXExportViewController& controller = this->controller({{30, 20}}, c.project);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Birthday[*]"));
        window.setWindowModified(true);
        window.setWindowFilePath(c.project);
        window.show();
        controller.setMainWindow(&window);
        KXExportPdfController* sheet = controller.exportPdfCtl();
        startedIn.clear();
        QTimer::singleShot(0, sheet, [sheet] {
            sheet->OK();  // the panel is cancelled: the sheet stays
            sheet->cancel();
        });
        controller.exportWithType(KXExportTypePDF);
        EXPECT_EQ(startedIn, c.folder);
        EXPECT_EQ(panelNames.last(), QStringLiteral("Birthday"));
        controller.setMainWindow(nullptr);
    }
}

TEST_F(ExportViewControllerTest, ThePdfSheetsInformationGoesIntoTheDocument) {
    KX_REQUIRE_TOOLS("pdfinfo");
    KXExportViewController& c = controller({{30, 20}});
    KXExportPdfController* sheet = c.exportPdfCtl();
    panelAnswer = dir.filePath("Sheet.pdf");
    QTimer::singleShot(0, sheet, [sheet] {
        sheet->tfTitle()->setText("Holiday");
        sheet->tfAuthor()->clear();
        sheet->tvKeywords()->setPlainText("sea, sun");
        sheet->OK();
    });
    Counter finished(&c, &KXExportViewController::runFinished);
    c.exportWithType(KXExportTypePDF);
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    const QString info = QString::fromUtf8(kxtest::runProgram("pdfinfo", {panelAnswer}).standardOutput);
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +Holiday\n"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Author:"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Keywords: +sea, sun\n")));
    EXPECT_EQ(recorded, QStringList{"Save PDF/pdf"});
}

TEST_F(ExportViewControllerTest, ThePreviewIsMadeOncePerChangeInAFileOfItsOwnPerWindow) {
    KXExportViewController& first = controller({{30, 20}});
    Counter finished(&first, &KXExportViewController::runFinished);
    first.quickLookWithName("Card", true);
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() == 1; }));
    const QString path = dir.filePath("QuickPreview/Card.pdf");
    EXPECT_EQ(first.previewPath(), path);
    EXPECT_EQ(desktop.openedAddresses, std::vector<QUrl>{QUrl::fromLocalFile(path)});
    ASSERT_TRUE(kxtest::writeFile(path, kxtest::readFile(path) + "%marker"));
    first.quickLookWithName("Card", false);
    EXPECT_EQ(finished.count(), 2);  // no render: the file is opened as it is
    EXPECT_TRUE(kxtest::readFile(path).endsWith("%marker"));
    EXPECT_EQ(desktop.openedAddresses.size(), 2u);

    KXExportViewController& second = controller({{30, 20}});
    Counter secondFinished(&second, &KXExportViewController::runFinished);
    second.quickLookWithName("Card", true);
    ASSERT_TRUE(processEventsUntil([&] { return secondFinished.count() == 1; }));
    EXPECT_EQ(second.previewPath(), dir.filePath("QuickPreview/Card_001.pdf"));
    EXPECT_TRUE(second.previewUpToDate());
}

TEST_F(ExportViewControllerTest, ACancelledPreviewIsNotTakenAsUpToDate) {
    // The run looks at the cancel between pages: a first page that takes a while to draw keeps the cancel
    // below from arriving only after the last check (with one small page the run could finish first).
    KXExportViewController& c = controller({{1200, 1200}, {30, 20}});
    KXProgressBarController* pb = c.pbCtl();
    Counter finished(&c, &KXExportViewController::runFinished);
    c.quickLookWithName("Card", true);
    pb->setIsCancelled(true);
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(c.previewUpToDate());
    c.quickLookWithName("Card", false);
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() == 2; }));
    EXPECT_TRUE(c.previewUpToDate());
    EXPECT_TRUE(QFileInfo::exists(c.previewPath()));
}

TEST_F(ExportViewControllerTest, APdfTargetThatIsAFolderKeepsThePdfSheetOpenAfterTheAlert) {
    KXExportViewController& c = controller({{30, 20}});
    KXExportPdfController* sheet = c.exportPdfCtl();
    const QString folder = dir.filePath("Taken.pdf");
    ASSERT_TRUE(QDir().mkpath(folder));
    panelAnswer = folder;
    bool stillOpen = false;
    QTimer::singleShot(0, sheet, [&] {
        sheet->OK();
        stillOpen = sheet->window()->isVisible();
        sheet->cancel();
    });
    c.exportWithType(KXExportTypePDF);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(folder));
    EXPECT_FALSE(sheet->isOK());
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_TRUE(recorded.isEmpty());
}

// The real panel: an existing folder is a valid answer when the export writes numbered files into a folder,
// while for one file it only opens that folder.
TEST_F(ExportViewControllerTest, ThePanelAcceptsAnExistingFolderOnlyForAFolderOfFiles) {
    // The panel runs as the desktop runs it: modally, until a person answers.
    desktop.answerDialog = [](QObject* dialog) { return qobject_cast<QDialog*>(dialog)->exec(); };
    const QString folder = dir.filePath("Existing");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto answer = [&](const QStringList& types) {
        // Chooses the folder; a panel still open afterwards is cancelled.
        QTimer::singleShot(0, [folder] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(panel, nullptr);
            // Typed into the name field and confirmed with the accept button, as a person does.
            auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
            auto* buttons = panel->findChild<QDialogButtonBox*>();
            ASSERT_NE(name, nullptr);
            ASSERT_NE(buttons, nullptr);
            name->setText(folder);
            emit name->textEdited(folder);
            for (QAbstractButton* button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    button->click();
            QTimer::singleShot(0, panel, [panel] { panel->reject(); });
        });
        KXSavePanelRequest request;
        request.prompt = "Save";
        request.directory = dir.path();
        request.name = "Untitled";
        request.allowedTypes = types;
        return runSavePanel(request);
    };
    EXPECT_EQ(answer({"public.folder"}), folder);
    EXPECT_EQ(answer({"jpg"}), QString());
}

// ---- what a photo puts into the exported picture ----

// A white page of 5 x 5 inches at 300 dpi whose one photo, covering it, shows the file; the photo is placed
// as Insert > Photo places it.
std::shared_ptr<KXCanvas> pageShowing(const QString& picture) {
    auto canvas = filledPage(KXSize(5, 5, KXSizeUnitInch, 300), kx::Color::srgb(1, 1, 1, 1));
    std::shared_ptr<KXShape> shape = photoShapeWithPath(picture);
    canvas->addGraph(shape);
    shape->setRelativeRect({0, 0, 1, 1});
    return canvas;
}

// How many pixels of the row are neither near black nor near white: the width of its edges, blurred.
int blurredPixelsInRow(const QImage& image, int y) {
    int blurred = 0;
    for (int x = 0; x < image.width(); ++x) {
        const int grey = qGray(image.pixel(x, y));
        if (grey > 40 && grey < 215)
            ++blurred;
    }
    return blurred;
}

// A drawing placed as a photo is exported as sharp as the page's resolution allows, a PDF as sharply as the
// same drawing in SVG: both are drawn at the size the export asks for, not enlarged from a small image.
TEST_F(ExportViewControllerTest, APdfPhotoIsExportedAsSharpAsTheSameDrawingInSvg) {
    // A white square of 5 x 5 inches (360 points) with a black band from 1.25 to 2.5 inches: its edges fall
    // on whole pixels at 300 dpi (375 and 750).
    const QString pdfFile = dir.filePath("band.pdf");
    {
        QPdfWriter pdf(pdfFile);
        pdf.setPageSize(QPageSize(QSizeF(360, 360), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);
        QPainter painter(&pdf);
        painter.fillRect(QRectF(0, 0, 360, 360), Qt::white);
        painter.fillRect(QRectF(90, 0, 90, 360), Qt::black);
    }
    const QString svgFile = dir.filePath("band.svg");
    ASSERT_TRUE(kxtest::writeFile(svgFile, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"360\" height=\"360\" "
                                           "viewBox=\"0 0 360 360\"><rect x=\"0\" y=\"0\" width=\"360\" height=\"360\" "
                                           "fill=\"#ffffff\"/><rect x=\"90\" y=\"0\" width=\"90\" height=\"360\" "
                                           "fill=\"#000000\"/></svg>"));
    KXExportViewController& c = controllerOfPages({pageShowing(pdfFile), pageShowing(svgFile)});
    choose(c.view()->pubFormat(), 1);  // PNG
    const QString folder = dir.filePath("Band");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(exportTo(c, folder));
    const QImage fromPdf(folder + "/Band_1.png");
    const QImage fromSvg(folder + "/Band_2.png");
    ASSERT_EQ(fromPdf.size(), QSize(1500, 1500));
    ASSERT_EQ(fromSvg.size(), QSize(1500, 1500));
    for (int y : {10, 750, 1490}) {
        SCOPED_TRACE(y);
        // The band is there, black, between white.
        EXPECT_LT(qGray(fromPdf.pixel(560, y)), 20);
        EXPECT_GT(qGray(fromPdf.pixel(200, y)), 235);
        EXPECT_GT(qGray(fromPdf.pixel(1000, y)), 235);
        const int pdfBlur = blurredPixelsInRow(fromPdf, y);
        const int svgBlur = blurredPixelsInRow(fromSvg, y);
        EXPECT_LE(svgBlur, 2) << qGray(fromSvg.pixel(200, y)) << " " << qGray(fromSvg.pixel(560, y)) << " "
                              << qGray(fromSvg.pixel(1000, y));
        // A 400-pixel image enlarged to 1500 blurs each edge over three or four pixels.
        EXPECT_LE(pdfBlur, svgBlur + 1) << "svg: " << svgBlur;
    }
}

// A photo whose file is gone draws its border and frame around nothing in the export: the page shows where
// the photo would be, and no grey placeholder leaves the program.
TEST_F(ExportViewControllerTest, APhotoWhoseFileIsGoneExportsItsBorderAroundNothing) {
    const QString gone = dir.filePath("gone.jpg");
    ASSERT_TRUE(kxtest::writeFile(gone, "soon gone"));
    ASSERT_TRUE(QFile::remove(gone));
    auto canvas = filledPage(KXSize(400, 300, KXSizeUnitPixel, 72), kx::Color::srgb(1, 0, 0, 1));
    std::shared_ptr<KXShape> shape = photoShapeWithPath(gone);
    canvas->addGraph(shape);
    shape->setRelativeRect({0.25, 0.25, 0.5, 0.5});  // (100, 75, 200, 150)
    shape->stroke()->setColor(kx::Color::srgb(0, 0, 1, 1));
    shape->stroke()->setType(KXStrokeWidthRelative);
    shape->stroke()->setWidth(4);  // 12 pixels of the page's 300, the inner half drawn
    shape->setStrokeEnabled(true);
    KXExportViewController& c = controllerOfPages({canvas});
    choose(c.view()->pubFormat(), 1);  // PNG
    const QString file = dir.filePath("Gone.png");
    ASSERT_TRUE(exportTo(c, file));
    const QImage image(file);
    ASSERT_EQ(image.size(), QSize(400, 300));
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The placeholder's greys, 230 to 236.
            if (std::abs(p.red() - p.green()) < 8 && std::abs(p.green() - p.blue()) < 8 && p.red() > 215 &&
                p.red() < 245)
                ++grey;
        }
    EXPECT_EQ(grey, 0);
    EXPECT_EQ(image.pixelColor(200, 150), QColor(255, 0, 0));  // the page, where the picture would be
    EXPECT_EQ(image.pixelColor(102, 150), QColor(0, 0, 255));  // the border
    EXPECT_EQ(image.pixelColor(200, 77), QColor(0, 0, 255));
}

}  // namespace
