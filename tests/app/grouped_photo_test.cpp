// A photo grouped with a text keeps the part of its picture it shows, and the page keeps what it shows, when
// the group is given another rectangle, dragged by its handles, flipped or turned and the project is then
// saved and opened again, saved as another, autosaved and opened from the autosave, or its page duplicated
// (the generated roads of page_roads.h, on a page of that group alone).
#include "page_roads.h"

#include "app/main_window.h"
#include "canvas/canvas_view.h"
#include "document/project.h"
#include "model/canvas.h"
#include "model/photo.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kxpageroads::Step;

// A photo showing part of its picture and a caption, grouped through Arrange > Group.
bool groupedPhotoAndCaption(KXMainWindow& window, std::mt19937&, const QStringList& pictures, QString* why) {
    KXCanvas& page = *window.project()->currentCanvas();
    if (!window.addImageWithPath(pictures.front())) {
        *why = QStringLiteral("the photo was refused");
        return false;
    }
    auto photo = std::dynamic_pointer_cast<KXShape>(page.graphs().back());
    photo->setRelativeRect({0.2, 0.3, 0.3, 0.3});
    photo->photo()->setCropRect({0.099, 0.1, 0.702, 0.7});
    window.addTextAction();
    const std::shared_ptr<KXGraph> caption = page.graphs().back();
    caption->setRelativeRect({0.2, 0.62, 0.4, 0.1});
    if (auto* text = dynamic_cast<KXShape*>(caption.get()); text && dynamic_cast<KXAdvancedText*>(text->text()))
        dynamic_cast<KXAdvancedText*>(text->text())->setString(QStringLiteral("At the lake"));
    window.preview()->setSelectedGraphs({photo, caption});
    window.groupAction();
    QCoreApplication::processEvents();
    if (page.graphs().size() != 1 || page.graphs().front()->graphType() != KXGraphTypeGroup) {
        *why = QStringLiteral("the photo and the caption were not grouped");
        return false;
    }
    return true;
}

TEST(GroupedPhotoTest, EveryRoadKeepsTheCropOfAPhotoInAGroupThatWasReshapedDraggedFlippedOrTurned) {
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"reshaped, saved", {Step::ReshapeGroup, Step::SaveAndReopen, Step::SaveAgain}},
        {"reshaped, saved as", {Step::ReshapeGroup, Step::SaveAs}},
        {"reshaped, autosaved", {Step::ReshapeGroup, Step::AutosaveAndReopen}},
        {"reshaped, duplicated", {Step::ReshapeGroup, Step::DuplicatePage}},
        {"dragged, flipped and turned, then every road",
         {Step::ResizeGroup, Step::FlipGroup, Step::TurnGroup, Step::ResizeGroup, Step::SaveAndReopen, Step::SaveAs,
          Step::AutosaveAndReopen, Step::DuplicatePage, Step::PasteIntoAnotherProject}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        kxpageroads::Options options;
        options.seed = 17;
        options.roads = 1;
        options.fixedSteps = c.steps;
        options.fill = groupedPhotoAndCaption;
        options.folder = folder.path();
        const kxpageroads::Result result = kxpageroads::runRoads(options);
        EXPECT_TRUE(result.passed) << result.failure.toStdString();
        EXPECT_EQ(result.stepsRun, int(c.steps.size()));
    }
}

}  // namespace
