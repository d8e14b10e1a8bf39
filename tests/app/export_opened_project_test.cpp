// Exporting a project just opened from its package, through the window's menu: the window's thread makes
// the pages' copies without decoding any photo (the export's own threads decode what they draw), and the
// exported pages still show every photo, placed around its crop as on the page.
#include "app_test_support.h"

#include "app/export_view_controller.h"
#include "export/export_dialogs.h"
#include "export/export_pdf_controller.h"
#include "export/export_run.h"
#include "images/image_cache.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "support/event_wait.h"
#include "support/outside_tools.h"
#include "support/photo_decodes.h"
#include "support/run_program.h"

#include <QPainter>
#include <QTimer>

#include <cstdint>

namespace {

const QColor kLeftRed(220, 30, 30);
const QColor kRightBlue(30, 40, 220);

// One photo of the project: its page (0-based), its frame in page pixels, the part of the picture it shows,
// its turn, whether it casts a shadow (drawn through an image of its own, made ahead on another thread) and
// the colour the exported page must show all over its frame.
struct PlacedPhoto {
    const char* name;
    int page;
    kx::Rect frame;
    kx::Rect crop;
    std::int64_t rotation;
    bool shadow;
    QColor shown;
};

constexpr double kPageWidth = 1800, kPageHeight = 1100;
const kx::Rect kLeftHalf(0, 0, 0.5, 1), kRightHalf(0.5, 0, 0.5, 1);

// The first page's frames are drawn wider than the image cache's large image, so the export decodes a
// picture of its own for them; the second page's fit the cache's levels. Every frame has the proportions of
// half a picture and is centred on the page's height, so that the probes do not depend on which way the
// page's y runs.
const PlacedPhoto kPhotos[] = {
    {"large, left half", 0, {100, 70, 640, 960}, kLeftHalf, 0, false, kLeftRed},
    {"large, right half, shadowed", 0, {1060, 70, 640, 960}, kRightHalf, 0, true, kRightBlue},
    {"small, left half of the turned picture", 1, {300, 400, 200, 300}, kLeftHalf, 180, false, kRightBlue},
    {"small, left half, shadowed", 1, {1300, 400, 200, 300}, kLeftHalf, 0, true, kLeftRed},
};

class ExportOpenedProjectTest : public kxtest::WindowTest {
protected:
    // A picture of 1600 x 1200 pixels, its left half red and its right half blue.
    QString writePicture(const QString& name) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 800, 1200, kLeftRed);
        painter.fillRect(800, 0, 800, 1200, kRightBlue);
        painter.end();
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPG", 95));
        return path;
    }

    // The package of two pages holding kPhotos, each photo from a file of its own. The project that wrote it
    // is gone when this returns: no picture of it is left in the image cache.
    QString writePackage() {
        KXProject project;
        project.removeAllCanvasLayers();
        for (int p = 0; p < 2; ++p) {
            auto canvas = std::make_shared<KXCanvas>();
            const KXSize size(kPageWidth, kPageHeight, KXSizeUnitPixel, 72);
            canvas->setPageSize(&size);
            project.createNewLayerWithCanvas(canvas);
        }
        int n = 0;
        for (const PlacedPhoto& placed : kPhotos) {
            KXCanvas& page = *project.canvasAtIndex(placed.page);
            auto shape = std::make_shared<KXShape>();
            shape->setText(nullptr);
            page.addGraph(shape);
            const kx::Rect& f = placed.frame;
            shape->setRelativeRect({f.origin.x / kPageWidth, f.origin.y / kPageHeight, f.size.width / kPageWidth,
                                    f.size.height / kPageHeight});
            shape->setStrokeEnabled(false);
            KXPhoto& photo = *shape->photo();
            photo.setImagePath(writePicture(QStringLiteral("photo%1.jpg").arg(n++)));
            photo.setPhotoRotation(placed.rotation);  // clears the crop: set before it
            photo.setCropRect(placed.crop);
            shape->shadow()->setColor(kx::Color::srgb(0, 0, 0, 0.5));
            shape->setShadowEnabled(placed.shadow);
            shape->setSelected(false);
        }
        const QString package = dir.filePath(QStringLiteral("Album.vrtp3"));
        QString error;
        EXPECT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSaveAs, &error)) << error.toStdString();
        return package;
    }
};

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 30 && std::abs(a.green() - b.green()) <= 30 &&
           std::abs(a.blue() - b.blue()) <= 30;
}

TEST_F(ExportOpenedProjectTest, ThePdfCommandDecodesNoPhotoOnTheWindowsThreadAndShowsEachPhotoAroundItsCrop) {
    KX_REQUIRE_TOOLS("pdftoppm");
    const QString package = writePackage();
    auto document = std::make_shared<KXDocument>();
    document->setProjPath(package);
    KXMainWindow window;
    window.initWindowWidthDocument(document.get());
    ASSERT_EQ(window.project()->canvasCount(), 2);
    window.resize(1200, 800);
    window.show();
    // The first page as the person sees it, its photos decoded in the background.
    ASSERT_TRUE(kxtest::waitUntilSharp(*window.project()->currentCanvas()));

    const QString pdf = dir.filePath(QStringLiteral("Album.pdf"));
    desktop.answerDialog = [&pdf](QObject* dialog) {
        auto* panel = qobject_cast<KXExportSavePanel*>(dialog);
        if (!panel)
            return int(QDialog::Rejected);
        panel->selectFile(pdf);
        return int(QDialog::Accepted);
    };
    KXExportViewController* exporter = window.exportViewController();
    int finished = 0;
    QObject::connect(exporter, &KXExportViewController::runFinished, [&finished] { ++finished; });
    QTimer::singleShot(0, exporter->exportPdfCtl(), [exporter] { exporter->exportPdfCtl()->OK(); });
    QAction* item = kxtest::exportMenuItem(window, KXExportTypePDF);
    ASSERT_NE(item, nullptr);
    const std::uint64_t decodesBefore = KXCache::fileDecodesOnThisThread();
    item->trigger();
    ASSERT_TRUE(kxtest::processEventsUntil([&finished] { return finished > 0; }));
    EXPECT_EQ(KXCache::fileDecodesOnThisThread() - decodesBefore, 0u);
    ASSERT_EQ(exporter->lastResult().outcome, KXExportOutcome::Written) << exporter->lastResult().reason.toStdString();

    // Every page at a fifth of its pixels: each frame shows the one colour of the part its crop chose, not the
    // whole picture squeezed into it.
    const QString prefix = dir.filePath(QStringLiteral("sheet"));
    kxtest::runProgram("pdftoppm", {QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-png"), pdf, prefix});
    for (const PlacedPhoto& placed : kPhotos) {
        SCOPED_TRACE(placed.name);
        const QImage sheet(prefix + QStringLiteral("-%1.png").arg(placed.page + 1));
        ASSERT_FALSE(sheet.isNull());
        const kx::Rect& f = placed.frame;
        for (const double fx : {0.2, 0.5, 0.8})
            for (const double fy : {0.2, 0.5, 0.8}) {
                const int x = int((f.origin.x + fx * f.size.width) / kPageWidth * sheet.width());
                const int y = int((f.origin.y + fy * f.size.height) / kPageHeight * sheet.height());
                const QColor seen = sheet.pixelColor(x, y);
                EXPECT_TRUE(near(seen, placed.shown)) << fx << " " << fy << ": " << seen.name().toStdString();
            }
    }
}

}  // namespace
