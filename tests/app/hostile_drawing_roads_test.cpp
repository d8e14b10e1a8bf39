// Drawings that hold their libraries for seconds to minutes (a JPEG of 20,001 scans in a PDF page, in an EPS
// drawing, in an SVG document nested in EBCDIC, in one named by an imported style sheet holding a control
// byte) are refused as damaged pictures within 3 s of processor time and 1 GB of resident memory more, on every
// road a person takes to them: opening a package whose Data holds one (its page drawn in the window), exporting
// that package's pages, inserting one as a photo, its thumbnail in a browser of pictures, and the image cache's
// versions of it. Each road runs in a fresh test process, whose
// cost the kernel counts, its drawing processes and Ghostscript's included.
#include "app_test_support.h"

#include "app/document_host.h"
#include "app/export_view_controller.h"
#include "app/main_window.h"
#include "controls/image_browser_view.h"
#include "document/document.h"
#include "document/project.h"
#include "export/export_dialogs.h"
#include "export/export_pdf_controller.h"
#include "export/export_run.h"
#include "model/canvas.h"
#include "model/photo.h"
#include "model/shape.h"
#include "images/image_cache.h"
#include "support/bounded_run.h"
#include "support/event_wait.h"
#include "support/file_bytes.h"
#include "support/hostile_drawings.h"
#include "support/outside_tools.h"
#include "support/qt_message_check.h"

#include <QApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <utility>

namespace {

using namespace kxtest;

struct HostileFile {
    const char* name;
    const char* fileName;
    std::function<QByteArray()> bytes;
};

const std::vector<HostileFile>& hostileFiles() {
    static const std::vector<HostileFile> files = {
        {"a PDF page showing a JPEG of 20,001 scans", "scans.pdf",
         [] { return pdfShowingJpeg(manyScansJpeg(), QSize(2000, 2000)); }},
        {"an EPS drawing showing one", "scans.eps", [] { return epsShowingJpeg(manyScansJpeg(), QSize(2000, 2000)); }},
        {"an SVG document nesting one in an EBCDIC drawing", "nested.svg",
         [] { return svgNestingEbcdicDrawing(manyScansJpeg()); }},
        {"an SVG document naming one by an imported style sheet with a control byte", "sheet.svg",
         [] { return svgImportingSheetWithControlByte(manyScansJpeg()); }},
    };
    return files;
}

const QStringList kRoads = {QStringLiteral("package"), QStringLiteral("export"), QStringLiteral("insert"),
                            QStringLiteral("thumbnail"), QStringLiteral("cache")};

// Waits until the pictures asked for are made: the decodes and thumbnails in flight are done, and the window
// has drawn what came of them.
void settleDrawings() {
    for (int round = 0; round < 3; ++round) {
        KXCache::decodePool().waitForDone();
        QApplication::processEvents();
    }
}

class HostileDrawingRoads : public WindowTest {
protected:
    // One road to the file, measured from the mark on; the answer says whether a picture came of it.
    QString road(const QString& name, const QString& file, const QString& package) {
        if (name == QLatin1String("package") || name == QLatin1String("export")) {
            useDocumentControllerIn(dir);
            // The application's host makes the window of a document the controller opens.
            const KXAppDocumentHost host{nullptr};
            markBoundedWorkStart();
            QString error;
            auto document = std::dynamic_pointer_cast<KXDocument>(
                kx::DocumentController::shared().openDocumentWithContentsOfURL(package, &error));
            if (!document || !processEventsUntil([&] { return !document->windowControllers().empty(); }))
                return QStringLiteral("not opened: ") + error;
            auto* controller = dynamic_cast<KXDocumentWindowController*>(document->mainWC().get());
            KXMainWindow* window = controller ? controller->window() : nullptr;
            if (!window || !window->project())
                return QStringLiteral("no window");
            // The page as the person sees it: the window draws it once its pictures are made.
            window->show();
            settleDrawings();
            const auto shape =
                std::dynamic_pointer_cast<KXShape>(window->project()->canvasAtIndex(0)->graphs().front());
            const KXCachePtr cache =
                shape ? KXCacheManager::cacheManager().caches().value(shape->photo()->imagePath()) : nullptr;
            QString answer = cache && !cache->isEmpty() ? QStringLiteral("drawn") : QStringLiteral("refused");
            if (name == QLatin1String("export")) {
                // The export's own threads draw the pages at the export's resolution.
                const QString pdf = dir.filePath(QStringLiteral("Exported.pdf"));
                desktop.answerDialog = [&pdf](QObject* dialog) {
                    auto* panel = qobject_cast<KXExportSavePanel*>(dialog);
                    if (!panel)
                        return int(QDialog::Rejected);
                    panel->selectFile(pdf);
                    return int(QDialog::Accepted);
                };
                KXExportViewController* exporter = window->exportViewController();
                int finished = 0;
                QObject::connect(exporter, &KXExportViewController::runFinished, [&finished] { ++finished; });
                QTimer::singleShot(0, exporter->exportPdfCtl(), [exporter] { exporter->exportPdfCtl()->OK(); });
                QAction* item = exportMenuItem(*window, KXExportTypePDF);
                if (!item)
                    return QStringLiteral("no export menu item");
                item->trigger();
                if (!processEventsUntil([&finished] { return finished > 0; }))
                    return QStringLiteral("export unfinished");
                // A damaged picture leaves its frame empty; the pages are written all the same.
                if (exporter->lastResult().outcome != KXExportOutcome::Written)
                    answer += QStringLiteral(", export not written: ") + exporter->lastResult().reason;
            }
            closeDocumentsAndRestoreDefaults();
            return answer;
        }
        if (name == QLatin1String("insert")) {
            auto window = openWindow();
            desktop.answerOpen = [&](const kx::FileChooser&) { return QStringList{file}; };
            markBoundedWorkStart();
            window->insertImageFromFinder();
            settleDrawings();
            return page(*window)->graphCount() > 0 ? QStringLiteral("drawn") : QStringLiteral("refused");
        }
        if (name == QLatin1String("thumbnail")) {
            kx::ImageBrowserView view;
            view.resize(400, 300);
            view.show();
            QApplication::processEvents();
            kx::ImageBrowserItem item;
            item.uid = item.path = file;
            markBoundedWorkStart();
            view.setItems({item});
            view.browserModel().queue().waitForDone();
            QApplication::processEvents();
            return !view.browserModel().thumbnail(0).isNull()
                       ? QStringLiteral("drawn")
                       : QStringLiteral("refused");
        }
        markBoundedWorkStart();
        const KXCachePtr cache = KXCacheManager::cacheManager().retainedCacheWithPath(file);
        const bool drawn = cache && !cache->thumbImage().isNull() && !cache->largeImage().isNull() &&
                           !cache->originalImage().isNull();
        KXCacheManager::cacheManager().removeCacheWithPath(file);
        return drawn ? QStringLiteral("drawn") : QStringLiteral("refused");
    }
};

}  // namespace

// Run alone in a fresh process by the test below, for one file on one road.
TEST_F(HostileDrawingRoads, DISABLED_OneFileOnOneRoad) {
    const QStringList parts = boundedCaseName().split(u'|');
    ASSERT_EQ(parts.size(), 3);
    // A drawing stopped says so; a refused file is named by the alert, which the desktop double answers.
    const ExpectedQtWarning stopped(QStringLiteral("^Stopped drawing "), 0);
    reportBoundedAnswer(road(parts[0], parts[1], parts[2]));
}

// What a road costs of itself in a test build (a window built under the sanitizers takes seconds) is measured
// with an ordinary drawing, which librsvg draws in a drawing process as it would draw the hostile ones; each
// hostile file may cost at most 3 s of processor time more on the same road, and add at most 1 GB of resident
// memory.
TEST_F(HostileDrawingRoads, EachFileIsRefusedOrDrawnWithinBoundsOnEveryRoad) {
    KX_REQUIRE_TOOLS("gs");
    // Saving a package checks the pictures it takes in, which stops the drawings of some here.
    const ExpectedQtWarning stopped(QStringLiteral("^Stopped drawing "), 0);
    const auto prepare = [&](const QString& fileName, const QByteArray& bytes) {
        const QString folder = dir.filePath(QString(fileName).replace(u'.', u'_'));
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(fileName);
        EXPECT_TRUE(writeFile(file, bytes));
        const QString package = QDir(folder).filePath(QStringLiteral("Holds it.vrtp3"));
        QString error;
        EXPECT_TRUE(writeTwoPagePackage(package, {file}, {}, &error)) << error.toStdString();
        return std::pair{file, package};
    };
    const auto [ordinary, ordinaryPackage] = prepare(
        QStringLiteral("ordinary.svg"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 80 40\"><rect width=\"80\" height=\"40\" "
        "fill=\"#0000ff\"/><text x=\"6\" y=\"30\" font-size=\"28\">Ab</text></svg>");
    std::map<QString, double> own;
    for (const QString& road : kRoads) {
        const BoundedRun run = runBounded(QStringLiteral("HostileDrawingRoads.DISABLED_OneFileOnOneRoad"),
                                          road + u'|' + ordinary + u'|' + ordinaryPackage, {60, qint64(1) << 30});
        ASSERT_TRUE(run.passed && run.answer == QLatin1String("drawn")) << road.toStdString() << ": " << run.describe();
        own[road] = run.processorSeconds;
        std::printf("an ordinary drawing, road %s: %s\n", qPrintable(road), run.describe().c_str());
    }
    for (const HostileFile& hostile : hostileFiles()) {
        const auto [file, package] = prepare(QString::fromLatin1(hostile.fileName), hostile.bytes());
        for (const QString& road : kRoads) {
            SCOPED_TRACE(std::string(hostile.name) + ", road " + road.toStdString());
            const BoundedRunLimits limits{own[road] + 3, qint64(1) << 30};
            const BoundedRun run = runBounded(QStringLiteral("HostileDrawingRoads.DISABLED_OneFileOnOneRoad"),
                                              road + u'|' + file + u'|' + package, limits);
            std::printf("%s, road %s: %s\n", hostile.name, qPrintable(road), run.describe().c_str());
            EXPECT_TRUE(run.withinLimits(limits)) << run.describe() << " (the road itself: " << own[road] << " s)";
            // None of them can be drawn within the limits: each is a damaged picture.
            EXPECT_EQ(run.answer, QLatin1String("refused")) << run.describe();
        }
    }
}
