// A photo of a drawing that embeds a picture beyond the readers' bounds, saved in a package and opened again,
// draws as the photo of a drawing beyond the readers' own limits does (nothing), while a drawing embedding a
// picture within the bounds draws it.
#include "project_test_support.h"

#include "platform/gfx/jpeg_markers.h"
#include "support/jpeg_marker_bytes.h"
#include "support/svg_embedded_bytes.h"

#include <QColor>
#include <QFile>

using namespace kxtest;

namespace {

class DrawingPhotoBounds : public ProjectTest {
protected:
    QString writeDrawing(const char* name, const QByteArray& type, const QByteArray& picture) {
        const QString path = at(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(svgDocument(imageElement(dataAddress(type, picture))));
        return path;
    }
};

}  // namespace

TEST_F(DrawingPhotoBounds, APhotoOfADrawingEmbeddingAPictureBeyondTheBoundsDrawsAsADamagedDrawing) {
    const QString readable = writeDrawing("readable.svg", "image/png", flatPng(QSize(40, 24), qRgb(255, 0, 0)));
    const QString beyond = writeDrawing("scans.svg", "image/jpeg",
                                        progressiveJpegOfScans(QSize(40, 24), kx::kMaximumJpegScans));
    // References to an entity that would add more characters than any drawing holds.
    const QString damaged = at(QStringLiteral("entities.svg"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE svg [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>" +
                   svgDocument("<rect width=\"100\" height=\"100\" fill=\"#ff0000\"/><text>" +
                               QByteArray("&e;").repeated(300) + "</text>"));
    }
    {
        KXProject project;
        KXCanvas& page = *project.canvasAtIndex(0);
        addPhoto(page, readable, {0, 0, 1.0 / 3, 1});
        addPhoto(page, beyond, {1.0 / 3, 0, 1.0 / 3, 1});
        addPhoto(page, damaged, {2.0 / 3, 0, 1.0 / 3, 1});
        ASSERT_TRUE(project.saveAsProjectToPath(at(QStringLiteral("Drawings.vrtp3")), KXSaveOperationSaveAs));
    }
    QString error;
    const std::unique_ptr<KXProject> project = KXProject::initWithPath(at(QStringLiteral("Drawings.vrtp3")), &error);
    ASSERT_TRUE(project) << error.toStdString();
    const kx::Image output = project->canvasAtIndex(0)->outputImageWithSize({300, 100});
    ASSERT_FALSE(output.isNull());
    const auto centreOfThird = [&](int third) {
        return output.pixelColor((2 * third + 1) * output.width() / 6, output.height() / 2);
    };
    EXPECT_EQ(centreOfThird(0), QColor(255, 0, 0));
    EXPECT_EQ(centreOfThird(1), centreOfThird(2));
}
