// A see-through page (a page fill with opacity, a shape at half opacity with a soft shadow) leaves the window
// in every output as it shows on white paper: each file of File > Export (JPEG, PNG, TIFF, BMP, PSD, PDF),
// each e-mail attachment (GIF among them) and the printed sheet shows what the PNG export laid on white shows.
// The files are read by ImageMagick and poppler, never by the program's own readers.
#include "app_test_support.h"

#include "app/export_view_controller.h"
#include "app/menu_validation.h"
#include "export/export_accessory_view.h"
#include "export/export_dialogs.h"
#include "export/export_pdf_controller.h"
#include "export/print_controller.h"
#include "export/print_view_controller.h"
#include "model/background.h"
#include "model/page_size.h"
#include "model/shadow.h"
#include "sharing/mail_options_sheet.h"
#include "sharing/share_view_controller.h"
#include "support/environment_override.h"
#include "support/event_wait.h"
#include "support/file_bytes.h"
#include "support/outside_tools.h"
#include "support/pixel_probe.h"
#include "support/print_dialogs.h"
#include "support/run_program.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenuBar>
#include <QPrinter>
#include <QTimer>

#include <cmath>

namespace {

constexpr double kSeeThroughPageWidth = 240, kSeeThroughPageHeight = 160;

// The picture ImageMagick reads from a file (the first image: a PSD's merged image), laid on white when it
// has transparency.
QImage onWhiteByImageMagick(const QString& file) {
    const kxtest::ProgramResult result = kxtest::runProgram(
        "convert", {file + "[0]", "-background", "white", "-alpha", "remove", "-alpha", "off", "-depth", "8", "ppm:-"});
    EXPECT_TRUE(result.succeeded()) << file.toStdString() << ": " << result.standardError.constData();
    return QImage::fromData(result.standardOutput, "PPM").convertToFormat(QImage::Format_RGB32);
}

// The first sheet of a PDF as poppler draws it, at `dpi`.
QImage pdfSheet(const QString& file, int dpi) {
    const kxtest::ProgramResult result =
        kxtest::runProgram("pdftoppm", {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-singlefile", file});
    EXPECT_TRUE(result.succeeded()) << file.toStdString() << ": " << result.standardError.constData();
    return QImage::fromData(result.standardOutput, "PPM").convertToFormat(QImage::Format_RGB32);
}

class SeeThroughPageTest : public kxtest::WindowTest {
protected:
    void TearDown() override {
        window.reset();
        kxtest::WindowTest::TearDown();
    }

    // A saved project of one page: the page fill red at `fillOpacity`, and a blue rectangle at half opacity
    // casting a soft shadow on the page's left half (the right half shows the page fill alone).
    QString savedProject(double fillOpacity) {
        const QString path = dir.filePath(QStringLiteral("SeeThrough.kxp"));
        QString error;
        EXPECT_TRUE(kxtest::saveOnePageProject(path, kSeeThroughPageWidth, kSeeThroughPageHeight, [fillOpacity](KXCanvas& canvas) {
            canvas.background()->setColorType(KXColorTypeSolid);
            canvas.background()->setColor1(kx::Color::srgb(1, 0, 0, fillOpacity));
            auto shape = KXShape::initWithType(KXShapeTypeRectangle, {0.1, 0.3, 0.3, 0.4});
            shape->setPhoto(nullptr);
            shape->setText(nullptr);
            canvas.addGraph(shape);
            shape->background()->setColorType(KXColorTypeSolid);
            shape->background()->setColor1(kx::Color::srgb(0, 0, 1, 1));
            shape->setFillEnabled(true);
            shape->setOpacity(0.5);
            shape->shadow()->setBlur(8);
            shape->setShadowEnabled(true);
        }, &error)) << error.toStdString();
        return path;
    }

    void showProject(const QString& path) {
        document = std::make_shared<KXDocument>();
        document->setProjPath(path);
        window = std::make_unique<KXMainWindow>();
        window->initWindowWidthDocument(document.get(), [] {});
        window->resize(1000, 700);
        window->show();
        QApplication::processEvents();
    }

    // File > Export > Images in the popover's format (0 JPG, 1 PNG, 2 TIFF, 3 BMP, 4 PSD), or > PDF, into `file`.
    void exportAs(int format, const QString& file) {
        desktop.answerDialog = [file](QObject* dialog) {
            auto* panel = qobject_cast<KXExportSavePanel*>(dialog);
            if (!panel)
                return int(QDialog::Rejected);
            panel->selectFile(file);
            return int(QDialog::Accepted);
        };
        KXExportViewController* exporter = window->exportViewController();
        int finished = 0;
        QObject::connect(exporter, &KXExportViewController::runFinished, window.get(), [&finished] { ++finished; });
        const bool pdf = format < 0;
        if (pdf) {
            QTimer::singleShot(0, exporter->exportPdfCtl(), [exporter] { exporter->exportPdfCtl()->OK(); });
        } else {
            QComboBox* formats = exporter->view()->pubFormat();
            formats->setCurrentIndex(format);
            emit formats->activated(format);
        }
        QAction* item = kxtest::exportMenuItem(*window, pdf ? KXExportTypePDF : KXExportTypeImage);
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_TRUE(kxtest::processEventsUntil([&finished] { return finished > 0; }));
        ASSERT_EQ(exporter->lastResult().outcome, KXExportOutcome::Written) << exporter->lastResult().reason.toStdString();
    }

    // File > Share > Email at the page's own size in the sheet's format (0 JPG, 1 TIFF, 2 BMP, 3 PNG, 4 GIF);
    // the attachment written.
    QString mailAs(int format) {
        // The desktop's mail program stands in, taking the message.
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString script = bin + QStringLiteral("/xdg-email");
        kxtest::writeFile(script, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        kxtest::EnvironmentOverride path("PATH", (bin + u':' + qgetenv("PATH")).toUtf8());
        KXShareViewController* sharer = window->shareViewController();
        const QString folder = dir.filePath(QStringLiteral("Email"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        sharer->setMailFolder(folder);
        bool done = false;
        QObject::connect(sharer, &KXShareViewController::runFinished, window.get(), [&done] { done = true; },
                         Qt::SingleShotConnection);
        KXExportEmailController* sheet = sharer->exportEmailCtl();
        QTimer::singleShot(0, sheet, [sheet, format] {
            sheet->btMailOrignalSize()->setChecked(true);
            sheet->pubMailFormat()->setCurrentIndex(format);
            emit sheet->pubMailFormat()->activated(format);
            sheet->OK();
        });
        QAction* item = window->menuBar()->findChild<QAction*>(QStringLiteral("Share%1").arg(KXMenuTagShareBase));
        EXPECT_NE(item, nullptr);
        if (!item)
            return {};
        item->trigger();
        EXPECT_TRUE(kxtest::processEventsUntil([&done] { return done; }));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        EXPECT_EQ(files.size(), 1);
        return files.isEmpty() ? QString() : QDir(folder).filePath(files.front());
    }

    // File > Print into a PDF file on paper of the page's size, with no margins.
    void printInto(const QString& file) {
        desktop.answerDialog = kxtest::answerPrintDialogs(&printDialog, &printPreview);
        printDialog = [file](QPrinter& printer, KXPrintViewController&, QWidget*, int) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            printer.setPageLayout(QPageLayout(QPageSize(QSizeF(kSeeThroughPageHeight, kSeeThroughPageWidth), QPageSize::Point,
                                                        QStringLiteral("Sheet"), QPageSize::ExactMatch),
                                              QPageLayout::Landscape, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
            return true;
        };
        QAction* print = window->menuBar()->findChild<QAction*>(QStringLiteral("Print"));
        ASSERT_NE(print, nullptr);
        print->trigger();
        ASSERT_TRUE(kxtest::processEventsUntil([&] { return !window->printController()->isRunning(); }));
    }

    kxtest::PrintDialogAnswer printDialog;
    kxtest::PrintPreviewAnswer printPreview;
    std::shared_ptr<KXDocument> document;
    std::unique_ptr<KXMainWindow> window;
};

// Every output of one see-through page, at 30 % and at 0 % fill opacity, against the PNG export laid on
// white. Lossless files agree within a level or two everywhere; JPEG (in its files and in the PDF's
// pictures) and GIF's palette only within their encoding: on average, with a few pixels at sharp colour
// edges further off. A page exported in its full fill colour is off by well over a hundred levels on every
// pixel of the fill.
TEST_F(SeeThroughPageTest, EveryOutputShowsThePageAsPngLaidOnWhiteShowsIt) {
    KX_REQUIRE_TOOLS("convert", "pdftoppm");
    for (const double opacity : {0.3, 0.0}) {
        SCOPED_TRACE(testing::Message() << "page fill at " << opacity * 100 << " %");
        showProject(savedProject(opacity));
        const QString png = dir.filePath(QStringLiteral("page.png"));
        exportAs(1, png);
        const QImage reference = onWhiteByImageMagick(png);
        ASSERT_EQ(reference.size(), QSize(int(kSeeThroughPageWidth), int(kSeeThroughPageHeight)));
        // The page's right half shows the fill over white: light red at 30 %, white at 0 %.
        const QRgb fill = reference.pixel(int(kSeeThroughPageWidth) - 20, int(kSeeThroughPageHeight) / 2);
        EXPECT_NEAR(qRed(fill), 255, 2);
        EXPECT_NEAR(qGreen(fill), std::lround(255 * (1 - opacity)), 2);
        EXPECT_NEAR(qBlue(fill), std::lround(255 * (1 - opacity)), 2);

        struct Output {
            QString name;
            QImage picture;
            int tolerance;  // levels a channel may be off
            double mean;    // the mean difference allowed
        };
        std::vector<Output> outputs;
        const struct {
            int format;
            const char* file;
            int largest;
            double mean;
        } exports[] = {{0, "page.jpg", 24, 2}, {2, "page.tiff", 1, 0.1}, {3, "page.bmp", 1, 0.1},
                       {4, "page.psd", 2, 0.2}, {-1, "page.pdf", 24, 2}};
        for (const auto& e : exports) {
            const QString file = dir.filePath(QString::fromLatin1(e.file));
            exportAs(e.format, file);
            outputs.push_back({QString::fromLatin1(e.file),
                               e.format < 0 ? pdfSheet(file, 72) : onWhiteByImageMagick(file), e.largest, e.mean});
        }
        const struct {
            int format;
            const char* name;
            int largest;
            double mean;
        } mails[] = {{4, "e-mail GIF", 24, 2}, {0, "e-mail JPEG", 24, 2}, {2, "e-mail BMP", 1, 0.1}};
        for (const auto& m : mails) {
            const QString file = mailAs(m.format);
            outputs.push_back({QString::fromLatin1(m.name), onWhiteByImageMagick(file), m.largest, m.mean});
        }
        const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
        printInto(printed);
        outputs.push_back({QStringLiteral("print"), pdfSheet(printed, 72), 24, 2});

        for (const Output& output : outputs) {
            SCOPED_TRACE(output.name.toStdString());
            ASSERT_EQ(output.picture.size(), reference.size());
            const double mean = kxtest::meanColorDifference(output.picture, reference);
            EXPECT_LE(kxtest::fractionDiffering(output.picture, reference, output.tolerance), 0.02)
                << "mean difference " << mean;
            EXPECT_LE(mean, output.mean);
        }
        window.reset();
        document.reset();
    }
}

}  // namespace
