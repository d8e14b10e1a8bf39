// An opened project shows each photo with the crop it was stored with: reading fits nothing, not even a crop
// that does not fit the photo's visible area now (a package of an earlier version, say); only a change of what
// the photo shows fits it, within that change's own undo step.
#include "project_test_support.h"

#include "model/stroke.h"

using namespace kxtest;

namespace {

TEST_F(ProjectTest, OpeningAndTheFirstDrawingKeepTheStoredCrop) {
    const kx::Rect stored{0, 0, 1, 1};
    {
        KXProject project;
        KXPhoto* photo = addPhoto(*project.canvasAtIndex(0), writeImage(at("wide.png"), 60, 20), {0.1, 0.1, 0.3, 0.4});
        auto* shape = dynamic_cast<KXShape*>(photo->owner());
        ASSERT_TRUE(shape);
        shape->stroke()->setWidth(4);
        shape->setStrokeEnabled(true);
        photo->setCropRect(stored);
        QString error;
        ASSERT_TRUE(project.saveAsProjectToPath(at("Crop.vrtp3"), KXSaveOperationSave, &error)) << error.toStdString();
    }
    QString error;
    const auto back = KXProject::initWithPath(at("Crop.vrtp3"), &error);
    ASSERT_TRUE(back) << error.toStdString();
    KXCanvas& page = *back->canvasAtIndex(0);
    ASSERT_EQ(page.graphs().size(), 1u);
    auto* shape = dynamic_cast<KXShape*>(page.graphs().front().get());
    ASSERT_TRUE(shape && shape->photo());
    EXPECT_EQ(shape->photo()->cropRect(), stored) << "refitted while read";

    // Drawn for the first time, as the window shows it: the picture is decoded, the crop stays.
    page.zoomToFitSize(page.pixelSize());
    EXPECT_FALSE(page.renderOutputImage(page.pixelSize()).isNull());
    shape->photo()->updateRenderImage();
    EXPECT_EQ(shape->photo()->cropRect(), stored) << "refitted when first drawn";
}

}  // namespace
