// Fills set through the inspectors as a person sets them, then saved, opened, saved and opened again: each
// comes back as it was set and the page shows what it showed. A pattern of an object's or a text's fill, an
// object's own image fill switched off and back on, a page background from the background editor's Stretch
// list (covering the page, however its shape differs from the picture's) and a user template's own page
// background.
#include "document/document.h"
#include "document/project.h"
#include "inspectors/background_editor_view_controller.h"
#include "inspectors/fill_section.h"
#include "inspectors/graph_view_controller.h"
#include "inspectors/style_values.h"
#include "inspectors/text_view_controller.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"
#include "platform/foundation/bundle.h"
#include "support/desktop_double.h"
#include "support/pixel_probe.h"
#include "support/project_host_double.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kx::inspectors;

kx::Image flatPicture(KXCanvas&, const kx::Size& size) {
    QImage image(std::max(1, int(size.width)), std::max(1, int(size.height)), QImage::Format_RGB32);
    image.fill(Qt::gray);
    return kx::Image(image);
}

class FillImagesReopenTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerModelClasses();
        registerDocumentClasses();
        ASSERT_TRUE(dir.isValid());
        kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
        project = std::make_unique<KXProject>();
        const KXSize size(600, 300, KXSizeUnitPixel, 72);
        project->setPageSize(size);
        page()->zoomToFitSize(page()->pixelSize());
    }
    void TearDown() override {
        project.reset();
        kx::Bundle::setMainResourcePath({});
    }
    KXCanvas* page() const { return project->canvasAtIndex(0); }
    std::shared_ptr<KXShape> addShape(bool withText) {
        auto shape = std::make_shared<KXShape>();
        shape->setPhoto(nullptr);
        if (withText) {
            shape->setText(KXAdvancedText::initWithOwner(shape.get(), QStringLiteral("Pattern")));
        } else {
            shape->setText(nullptr);
            shape->setFillEnabled(true);
        }
        page()->addGraph(shape);
        shape->setRelativeRect({0.1, 0.1, 0.6, 0.6});
        QCoreApplication::processEvents();
        return shape;
    }
    // Saves the project, opens it, saves it and opens it again; the project is the one last opened.
    void saveAndReopenTwice() {
        const QString package = dir.filePath(QStringLiteral("Fills.vrtp3"));
        for (int round = 0; round < 2; ++round) {
            QString error;
            ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
            project.reset();
            project = KXProject::initWithPath(package, &error);
            ASSERT_TRUE(project) << error.toStdString();
            EXPECT_EQ(project->missingPhotos(), QStringList()) << round;
            EXPECT_EQ(project->missingCliparts(), QStringList()) << round;
        }
    }
    KXGraph* graph(std::size_t index) const { return page()->graphs().at(index).get(); }
    // A picture file of the person's own, of one colour.
    QString writePicture(const QString& name, const QSize& size, const QColor& color) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(color);
        const QString file = dir.filePath(QStringLiteral("pictures/") + name);
        QDir().mkpath(QFileInfo(file).path());
        EXPECT_TRUE(picture.save(file));
        return file;
    }
    QImage render() const { return page()->renderOutputImage(page()->pixelSize()).qimage(); }

    QTemporaryDir dir;
    kxtest::DesktopDouble desktop;
    kxtest::ProjectHostDouble pages{flatPicture};
    std::unique_ptr<KXProject> project;
};

// The fill section's and the text inspector's Pattern Image Fill: the pattern is found again among the patterns.
TEST_F(FillImagesReopenTest, PatternFillsOfObjectsAndTextsComeBack) {
    const std::shared_ptr<KXShape> object = addShape(false);
    const std::shared_ptr<KXShape> text = addShape(true);
    {
        KXGraphViewController style;
        style.updateUIWithGraph(object);
        QCoreApplication::processEvents();
        style.fillView()->pubFillType()->setCurrentIndex(FillPattern);
        emit style.fillView()->pubFillType()->activated(FillPattern);
        style.fillView()->patternSelected(2);
    }
    {
        KXTextViewController inspector;
        inspector.updateUIWithGraph(text);
        QCoreApplication::processEvents();
        inspector.pubFill()->setCurrentIndex(KXTextViewController::FillPatternItem);
        emit inspector.pubFill()->activated(KXTextViewController::FillPatternItem);
        inspector.patternSelected(3);
    }
    const QStringList patterns = patternImagePaths();
    ASSERT_GE(patterns.size(), 4);
    ASSERT_EQ(object->background()->imagePath(), patterns[2]);
    auto* words = dynamic_cast<KXAdvancedText*>(text->text());
    ASSERT_EQ(words->background()->imagePath(), patterns[3]);
    const QImage before = render();

    saveAndReopenTwice();
    KXBackground* objectFill = graph(0)->background();
    EXPECT_EQ(objectFill->fillType(), KXFillTypeImage);
    EXPECT_EQ(objectFill->imagePath(), patterns[2]);
    KXBackground* textFill = dynamic_cast<KXAdvancedText*>(dynamic_cast<KXShape*>(graph(1))->text())->background();
    EXPECT_EQ(textFill->fillType(), KXFillTypeImage);
    EXPECT_EQ(textFill->imagePath(), patterns[3]);
    EXPECT_LT(kxtest::fractionDiffering(render(), before, 8), 0.001) << "the page shows what it showed";
}

// An object's own image switched off (None in the fill menu) and saved keeps its image in the package: chosen
// again after an opening, the image fill shows it.
TEST_F(FillImagesReopenTest, AnOwnImageFillSwitchedOffKeepsItsImage) {
    const std::shared_ptr<KXShape> object = addShape(false);
    const QString file = writePicture(QStringLiteral("own.png"), {64, 48}, Qt::darkMagenta);
    {
        KXGraphViewController style;
        style.updateUIWithGraph(object);
        QCoreApplication::processEvents();
        style.fillView()->pubFillType()->setCurrentIndex(FillImage);
        emit style.fillView()->pubFillType()->activated(FillImage);
        style.fillView()->chooseCustomFillImage(file);
    }
    const QString package = dir.filePath(QStringLiteral("Fills.vrtp3"));
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    ASSERT_EQ(object->background()->customImagePath(), package + QStringLiteral("/Data/own.png"));
    const QImage shown = render();
    {
        KXGraphViewController style;
        style.updateUIWithGraph(object);
        QCoreApplication::processEvents();
        style.fillView()->pubFillType()->setCurrentIndex(FillNone);
        emit style.fillView()->pubFillType()->activated(FillNone);
    }
    ASSERT_FALSE(object->isFillEnabled());

    saveAndReopenTwice();
    EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral("/Data/own.png")));
    const std::shared_ptr<KXGraph> reopened = page()->graphs().front();
    {
        KXGraphViewController style;
        style.updateUIWithGraph(reopened);
        QCoreApplication::processEvents();
        style.fillView()->pubFillType()->setCurrentIndex(FillImage);
        emit style.fillView()->pubFillType()->activated(FillImage);
    }
    EXPECT_EQ(reopened->background()->customImagePath(), package + QStringLiteral("/Data/own.png"));
    EXPECT_LT(kxtest::fractionDiffering(render(), shown, 8), 0.001) << "the own image shows again";
}

// A page background from the background editor's Stretch list covers the page keeping the picture's
// proportions, before the save and after every opening.
TEST_F(FillImagesReopenTest, ABackgroundFromTheStretchListCoversThePageAfterEveryOpening) {
    KXBackgroundViewController editor;
    const QPoint anchor = QGuiApplication::primaryScreen()->availableGeometry().center();
    editor.popupAtPosition(anchor, page()->sharedBackground());
    editor.backgroundTypeChanged(1);
    editor.imageFillTypeChanged(1);
    ASSERT_GE(editor.images().size(), 2);
    editor.ibvBackground()->selectItem(1);
    editor.hideWindow();
    KXBackground* fill = page()->background();
    const QString chosen = editor.images()[1];
    ASSERT_TRUE(chosen.contains(QStringLiteral("/Background/Stretch/")));
    ASSERT_EQ(fill->imagePath(), chosen);
    ASSERT_EQ(fill->imageType(), KXImageTypeStretchCrop);
    const QImage before = render();

    saveAndReopenTwice();
    EXPECT_EQ(page()->background()->imagePath(), chosen);
    EXPECT_EQ(page()->background()->imageType(), KXImageTypeStretchCrop);
    EXPECT_LT(kxtest::fractionDiffering(render(), before, 8), 0.001) << "the page shows what it showed";
}

// A user template whose page background is the person's own picture: the template carries the picture, so it
// shows when the template is opened, and in the projects made from it, after the picture's own file is gone.
TEST_F(FillImagesReopenTest, AUserTemplateCarriesItsOwnPageBackground) {
    const QString file = writePicture(QStringLiteral("beach.png"), {80, 40}, Qt::darkYellow);
    KXBackgroundViewController editor;
    editor.popupAtPosition(QGuiApplication::primaryScreen()->availableGeometry().center(), page()->sharedBackground());
    editor.backgroundTypeChanged(2);
    editor.setCustomImagePath(file);
    editor.hideWindow();
    ASSERT_EQ(page()->background()->customImagePath(), file);
    const QImage before = render();

    const QString templateFolder = dir.filePath(QStringLiteral("My Templates/Beach.tpl"));
    QDir().mkpath(QFileInfo(templateFolder).path());
    QString error;
    ASSERT_TRUE(project->saveAsTemplateToPath(templateFolder, &error)) << error.toStdString();
    EXPECT_EQ(page()->background()->customImagePath(), file) << "the project keeps its own paths";
    ASSERT_TRUE(QFile::remove(file));

    project = KXProject::initWithPath(templateFolder, &error);
    ASSERT_TRUE(project) << error.toStdString();
    EXPECT_EQ(project->missingPhotos(), QStringList());
    EXPECT_EQ(page()->background()->fillType(), KXFillTypeCustomImage);
    EXPECT_EQ(page()->background()->customImagePath(), templateFolder + QStringLiteral("/Data/beach.png"));
    EXPECT_LT(kxtest::fractionDiffering(render(), before, 8), 0.001) << "the template shows the picture";

    // A project made from it keeps the picture in its own package.
    saveAndReopenTwice();
    EXPECT_EQ(page()->background()->customImagePath(), dir.filePath(QStringLiteral("Fills.vrtp3/Data/beach.png")));
    EXPECT_LT(kxtest::fractionDiffering(render(), before, 8), 0.001);
}

}  // namespace
