/*
 * Checks the list of tracked events that projectStatisticsEvents builds for a project. The list
 * opens with the page count and the page size. Each page then adds two totality events, a
 * background event, object counts, and events for the effects, masks, frames, corners and clip-art
 * it uses. The fixture's helpers put photo or text shapes on the first page, and pageEvents
 * removes the fixed four-event prefix of a one-page project so that each test compares only what
 * its page adds.
 */
#include "document/project_statistics.h"

#include "model/background.h"
#include "model/calendar.h"
#include "model/frame.h"
#include "project_test_support.h"
#include "model/text/text.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

// Beside the event's own type, at global scope, where GoogleTest finds it to print an event that differs.
static void PrintTo(const KXTrackedEvent& e, std::ostream* os) {
    *os << "(" << e.category.toStdString() << ", " << e.action.toStdString() << ", \"" << e.label.toStdString()
        << "\", " << e.value << ")";
}

namespace {

using Events = std::vector<KXTrackedEvent>;

// Each page's block of events opens with these two, before its background event, as the two-page
// A4 test expects once per page.
const KXTrackedEvent totality{"Export Object", "Export Totality", "nil", 1};
const KXTrackedEvent imageTotality{"Image type", "Export Totality", "nil", 1};
// Label is empty for a colour fill: the background test shows only image fills carry a label
// naming how the image is laid out.
const KXTrackedEvent colorBackground{"Background info", "Color background", "", 1};

// A new project already has one page with a colour fill, so every test starts from a single page
// whose block is just the two totality events and colorBackground.
class ProjectStatisticsTest : public kxtest::ProjectTest {
protected:
    // The project's first page, emptied of nothing: a new project has one page with a colour fill.
    static KXCanvas& firstPage(KXProject& project) { return *project.canvasAtIndex(0); }

    // A shape counts as a photo once its text is cleared; the text helper below clears the photo
    // instead.
    static std::shared_ptr<KXShape> photoShape(KXCanvas& page) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        page.addGraph(shape);
        return shape;
    }
    static std::shared_ptr<KXShape> textShape(KXCanvas& page) {
        auto shape = std::make_shared<KXShape>();
        shape->setPhoto(nullptr);
        page.addGraph(shape);
        // These checks guard the helper itself: the text-effect test casts text() to KXText and
        // would dereference null if the shape had not become a text.
        EXPECT_EQ(shape->graphType(), KXGraphTypeText);
        EXPECT_TRUE(dynamic_cast<KXText*>(shape->text()));
        return shape;
    }
    // The events after the page count, the page size and the two totality events of a one-page project.
    static Events pageEvents(const KXProject& project) {
        // For a one-page project, entries 0 and 1 are the page count and the page size, and 2 and
        // 3 are the page's totality pair; the rest belongs to that page.
        Events all = projectStatisticsEvents(project);
        EXPECT_GE(all.size(), 4u);
        EXPECT_EQ(all[2], totality);
        EXPECT_EQ(all[3], imageTotality);
        // The min keeps the start iterator inside the list even when fewer than four events come
        // back.
        return Events(all.begin() + std::min<std::size_t>(4, all.size()), all.end());
    }
};

TEST_F(ProjectStatisticsTest, TwoPagesOfA4InMillimetres) {
    KXProject project;
    // The page size is set on the project after the second page exists, so both pages take it, and
    // each page contributes its own totality pair and colour background.
    project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
    project.setPageSize(KXSize(210, 297, KXSizeUnitMillimeter, 300));
    ASSERT_EQ(project.canvasCount(), 2);
    const Events expected = {
        {"Page info", "Page count", "2", 1},
        {"Page info", "Page size", "210.0 x 297.0 mm", 1},
        totality, imageTotality, colorBackground,
        totality, imageTotality, colorBackground,
    };
    EXPECT_EQ(projectStatisticsEvents(project), expected);
}

TEST_F(ProjectStatisticsTest, PageSizeLabelsByUnit) {
    struct Case {
        double width, height;
        std::int64_t unit;
        const char* label;
    };
    // Units change the label's format: pixels as whole numbers, millimetres with one decimal,
    // inches with two. A centimetre size gives an empty label. Width always comes first, so 600 by
    // 800 pixels reads "600 x 800 px".
    const Case cases[] = {
        {800, 600, KXSizeUnitPixel, "800 x 600 px"},
        {600, 800, KXSizeUnitPixel, "600 x 800 px"},
        {297, 210, KXSizeUnitMillimeter, "297.0 x 210.0 mm"},
        {8.5, 11, KXSizeUnitInch, "8.50 x 11.00 inch"},
        {21, 29.7, KXSizeUnitCentimeter, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KXProject project;
        project.setPageSize(KXSize(c.width, c.height, c.unit, 300));
        // Index 1 is the page-size event, right after the page count.
        EXPECT_EQ(projectStatisticsEvents(project)[1], (KXTrackedEvent{"Page info", "Page size", c.label, 1}));
    }
}

TEST_F(ProjectStatisticsTest, AProjectWithoutPagesGivesCountZeroAndAZeroPixelSize) {
    KXProject project;
    project.removeAllCanvasLayers();
    ASSERT_EQ(project.canvasCount(), 0);
    // With no pages there are no page blocks at all, and the size falls back to zero pixels.
    const Events expected = {{"Page info", "Page count", "0", 1}, {"Page info", "Page size", "0 x 0 px", 1}};
    EXPECT_EQ(projectStatisticsEvents(project), expected);
}

TEST_F(ProjectStatisticsTest, AColourPageWithoutGraphsGivesExactlyThreePageEvents) {
    KXProject project;
    // No graphs means no "Export Object" counts and no usage events, only the background.
    EXPECT_EQ(pageEvents(project), (Events{colorBackground}));
}

TEST_F(ProjectStatisticsTest, BackgroundEventByFillAndImageType) {
    struct Case {
        std::int32_t fillType, imageType;
        const char* action;  // nullptr: no event
        const char* label;
    };
    // A colour fill ignores the image type. An image fill labels Tile and Stretch but leaves
    // StretchCrop unlabelled, while a custom image labels all three. An unknown image type gives
    // an empty label, and fill types outside the known ones give no background event at all.
    const Case cases[] = {
        {KXFillTypeColor, KXImageTypeStretch, "Color background", ""},
        {KXFillTypeImage, KXImageTypeTile, "Image background", "Tile"},
        {KXFillTypeImage, KXImageTypeStretch, "Image background", "Stretch"},
        {KXFillTypeImage, KXImageTypeStretchCrop, "Image background", ""},
        {KXFillTypeCustomImage, KXImageTypeTile, "Custom Image background", "Tile"},
        {KXFillTypeCustomImage, KXImageTypeStretch, "Custom Image background", "Stretch"},
        {KXFillTypeCustomImage, KXImageTypeStretchCrop, "Custom Image background", "StretchCrop"},
        {KXFillTypeCustomImage, 7, "Custom Image background", ""},
        {3, KXImageTypeTile, nullptr, nullptr},
        {-1, KXImageTypeTile, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fillType << " " << c.imageType);
        KXProject project;
        KXBackground* fill = firstPage(project).background();
        ASSERT_TRUE(fill);
        fill->setFillType(c.fillType);
        fill->setImageType(c.imageType);
        const Events expected =
            c.action ? Events{{"Background info", c.action, c.label, 1}} : Events{};
        EXPECT_EQ(pageEvents(project), expected);
    }
}

TEST_F(ProjectStatisticsTest, PhotosListTheirEffectsMasksFramesCornersAndClipart) {
    KXProject project;
    KXCanvas& page = firstPage(project);
    // Writing the image under the resources' Clipart/Animals folder makes photo b a clip-art, and
    // its category is taken from that folder's name.
    const QString clipart = kxtest::writeImage(res + "/Clipart/Animals/cat.png");

    // 1: mask from "Hearts", effect "Sepia".
    auto a = photoShape(page);
    a->photo()->setMaskEnabled(true);
    a->photo()->setMaskName("/masks/Hearts/heart1.png");
    a->photo()->setEffectName("Sepia");
    // 2: mask from "hearts" (the same category in other letters), effect "SEPIA", clip-art.
    auto b = photoShape(page);
    b->photo()->setImagePath(clipart);
    b->photo()->setMaskEnabled(true);
    b->photo()->setMaskName("/masks/hearts/heart2.png");
    b->photo()->setEffectName("SEPIA");
    // 3: no mask, a frame from "Wood", effect "Original".
    auto c = photoShape(page);
    c->photo()->setMaskEnabled(false);
    c->photo()->setFrameEnabled(true);
    c->photo()->setFrame(KXFrame::frameWithName("/frames/Wood/oak.png"));
    c->photo()->setEffectName("Original");
    // 4: neither mask nor frame, border on and round corners: a corner event.
    auto d = photoShape(page);
    d->photo()->setMaskEnabled(false);
    d->photo()->setFrameEnabled(false);
    d->setStrokeEnabled(true);
    d->photo()->setRoundCornerRadius(12);
    d->photo()->setEffectName("Gray");
    // 5: round corners without border: nothing; a mask that names no file: nothing.
    auto e = photoShape(page);
    e->photo()->setMaskEnabled(false);
    e->photo()->setFrameEnabled(false);
    e->setStrokeEnabled(false);
    e->photo()->setRoundCornerRadius(12);
    auto f = photoShape(page);
    f->photo()->setMaskEnabled(true);
    f->photo()->setMaskName({});

    // Six photos are counted. Only d gets the corner event: border on, rounded corners, no mask or
    // frame. Effects are listed in order of first use, each after a comma, case-insensitively once
    // with the first spelling kept and "Original" left out. Masks and frames give the folder after
    // /masks/ or /frames/. Photo e, with corners but no border, and photo f, with an empty mask
    // name, add nothing.
    const Events expected = {
        colorBackground,
        {"Export Object", "Image", "6", 1},
        {"Image Type", "Used Clipart", "Animals", 1},
        {"Image Type", "Used Conner", "nil", 1},
        {"Image effect info", "Used effect", ",Sepia,Gray", 1},
        {"Image Type", "Used Mask", ",Hearts", 1},
        {"Image Type", "Used Frame", ",Wood", 1},
    };
    EXPECT_EQ(pageEvents(project), expected);
}

TEST_F(ProjectStatisticsTest, EffectNamesDifferingInCaseCountOnceAndOriginalNotAtAll) {
    KXProject project;
    KXCanvas& page = firstPage(project);
    // Three photos are counted, but "Vivid" and "vivid" make one effect entry and "Original" makes
    // none.
    const char* names[] = {"Vivid", "vivid", "Original"};
    for (const char* name : names) {
        auto shape = photoShape(page);
        shape->photo()->setMaskEnabled(false);
        shape->photo()->setFrameEnabled(false);
        shape->photo()->setEffectName(name);
    }
    const Events expected = {colorBackground,
                             {"Export Object", "Image", "3", 1},
                             {"Image effect info", "Used effect", ",Vivid", 1}};
    EXPECT_EQ(pageEvents(project), expected);
}

TEST_F(ProjectStatisticsTest, TextEffectLabelFromOutlineGlowAndFill) {
    struct Case {
        bool outline, glow, fill;
        const char* label;  // nullptr: no event
    };
    // The label gathers "stroke" from an outline, "glow" from a glow and "background" from a fill,
    // in that order. Without the background part the comma after the last piece stays, so outline
    // alone gives "stroke,". No flags gives no event at all.
    const Case cases[] = {
        {false, false, false, nullptr},
        {false, false, true, "background"},
        {true, false, false, "stroke,"},
        {false, true, false, "glow,"},
        {true, true, true, "stroke,glow,background"},
        {true, false, true, "stroke,background"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outline << c.glow << c.fill);
        KXProject project;
        KXCanvas& page = firstPage(project);
        // Each flag on a different text, so that they are gathered over the texts.
        auto one = textShape(page);
        auto two = textShape(page);
        auto three = textShape(page);
        // Fills are first turned off on all three, so only the third text's fill decides the
        // background part.
        for (auto& shape : {one, two, three})
            shape->setFillEnabled(false);
        dynamic_cast<KXText*>(one->text())->setOutlineEnabled(c.outline);
        dynamic_cast<KXText*>(two->text())->setGlowEnabled(c.glow);
        three->setFillEnabled(c.fill);
        Events expected = {colorBackground, {"Export Object", "Text", "3", 1}};
        if (c.label)
            expected.push_back({"Text effect info", "Used effect", c.label, 1});
        EXPECT_EQ(pageEvents(project), expected);
    }
}

TEST_F(ProjectStatisticsTest, PagesCountTheirPhotosTextsAndCalendarsInThatOrder) {
    KXProject project;
    KXCanvas& page = firstPage(project);
    page.addGraph(std::make_shared<KXCalendar>());
    auto text = textShape(page);
    text->setFillEnabled(false);
    auto photo = photoShape(page);
    photo->photo()->setMaskEnabled(false);
    page.addGraph(std::make_shared<KXCalendar>());
    // Counts come out as images, then texts, then calendars, whatever order the graphs were added
    // in; both calendars count, though one was added first and one last.
    const Events expected = {colorBackground,
                             {"Export Object", "Image", "1", 1},
                             {"Export Object", "Text", "1", 1},
                             {"Export Object", "Calendar", "2", 1}};
    EXPECT_EQ(pageEvents(project), expected);
}

}  // namespace
