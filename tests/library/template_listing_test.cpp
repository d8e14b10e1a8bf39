// Which templates the chooser lists for each category row, grouped as "All" shows them.
#include "library/template_folders.h"
#include "library/template_listing.h"
#include "template_test_support.h"

#include <QDir>

using namespace kx::templates;

namespace {

// Reuses the fixture's temporary home and layout helpers, with nothing added.
class TemplateListingTest : public kxtest::TemplateFixture {};

// Flattens the groups to (title, first, count) so the whole group list compares in one
// expectation. `first` is the index of the group's first item in `listing.items`.
std::vector<std::tuple<QString, int, int>> groupsOf(const TemplateListing& listing) {
    std::vector<std::tuple<QString, int, int>> groups;
    for (const kx::ImageBrowserGroup& group : listing.groups)
        groups.emplace_back(group.title, group.first, group.count);
    return groups;
}

// The item names in listing order.
QStringList namesOf(const TemplateListing& listing) {
    QStringList names;
    for (const KXTemplateItem& item : listing.items)
        names << item.name();
    return names;
}

TEST_F(TemplateListingTest, AllShowsAGroupPerCategoryEvenAnEmptyOneAndNoMyTemplatesGroupWithoutThem) {
    builtIn("Collages", "Grid");
    builtIn("Calendars", "Month");
    // A template folder with no files makes no item and adds nothing to its group's count.
    QDir().mkpath(resources() + "/Templates/Collages/No Files");  // makes no item and is not counted
    QDir().mkpath(myTemplates());
    const TemplateListing all = listTemplates(kAllRow, templateCategories());
    EXPECT_EQ(namesOf(all), (QStringList{"Grid", "Month"}));
    using G = std::tuple<QString, int, int>;
    // An empty group starts where the next item would start: Cards and Calendars both have first =
    // 1, the index of Month, and Cards has count 0.
    EXPECT_EQ(groupsOf(all), (std::vector<G>{{"Collages", 0, 1}, {"Cards", 1, 0}, {"Calendars", 1, 1}}));

    userTemplate("Mine");
    const TemplateListing withMine = listTemplates(kAllRow, templateCategories());
    // The My Templates group comes last and starts after the two built-in items, at index 2.
    EXPECT_EQ(groupsOf(withMine).back(), G("My Templates", 2, 1));
}

TEST_F(TemplateListingTest, APackNamedLikeACategoryJoinsItsGroupAfterTheBuiltInOnesOneItemPerPDF) {
    builtIn("Cards", "Birthday");
    // A pack lives in <Boxes>/<pack>/Templates/<category>/<template>. Each QuickLook PDF in it is
    // one item, whatever its page count.
    writePdf(boxes() + "/Cards/Templates/Cards/Wedding/QuickLook/Preview.pdf", 1);
    writePdf(boxes() + "/Cards/Templates/Cards/Easter/QuickLook/Preview.pdf", 2);
    writePdf(boxes() + "/Travel/Templates/Travel/Rome/QuickLook/Preview.pdf", 1);

    const QStringList rows = templateCategoryList(templateCategories());
    // The Cards pack adds a second Cards row next to the built-in category row.
    EXPECT_EQ(rows.count("Cards"), 2);  // the pack is listed under its own name as well
    EXPECT_TRUE(rows.contains("Travel"));
    EXPECT_EQ(rows.first(), "All");
    EXPECT_EQ(rows.mid(rows.size() - 2), (QStringList{"My Templates", "Favorites"}));

    const TemplateListing all = listTemplates(kAllRow, templateCategories());
    using G = std::tuple<QString, int, int>;
    // Collages is empty at 0, Cards covers items 0 to 2, and Calendars is empty at 3. Travel has
    // no built-in category, so it gets a group of its own, placed after the categories.
    EXPECT_EQ(groupsOf(all), (std::vector<G>{{"Collages", 0, 0}, {"Cards", 0, 3}, {"Calendars", 3, 0}, {"Travel", 3, 1}}));
    EXPECT_EQ(all.items[0].name(), "Birthday");
    // The order of the pack's items is not fixed, so their names are sorted before comparing.
    QStringList packNames{all.items[1].name(), all.items[2].name()};
    packNames.sort();
    EXPECT_EQ(packNames, (QStringList{"Easter", "Wedding"}));

    // The category view lists the category's own templates first.
    const TemplateListing cards = listTemplates("Cards", templateCategories());
    ASSERT_GE(cards.items.size(), 2u);
    EXPECT_EQ(cards.items[0].name(), "Birthday");
    // A single category row lists its items without groups.
    EXPECT_TRUE(cards.groups.empty());
    // A pack row lists <Boxes>/<pack>/Templates/<pack>.
    EXPECT_EQ(namesOf(listTemplates("Travel", templateCategories())), QStringList{"Rome"});
}

TEST_F(TemplateListingTest, AQuickLookPreviewOfThreePagesIsOneItemNamedAfterItsTemplateFolder) {
    const QString folder = userTemplate("Trip", 3);
    const TemplateListing mine = listTemplates(kMyTemplatesRow, templateCategories());
    ASSERT_EQ(mine.items.size(), 1u);
    const KXTemplateItem& item = mine.items[0];
    // The item is named after the .tpl folder, not after the PDF. All three pages are one item,
    // starting at PDF page 0.
    EXPECT_EQ(item.name(), "Trip");
    EXPECT_EQ(item.templateFolder(), folder);
    EXPECT_TRUE(item.hasPDF());
    EXPECT_EQ(item.maxNumberPages(), 3);
    EXPECT_TRUE(item.isMultiplePage());
    EXPECT_TRUE(item.isFristPage());
    EXPECT_FALSE(item.isLastPage());
    EXPECT_TRUE(item.isCustomTemplate());
    EXPECT_EQ(item.browserItem().pdfPage, 0);
}

// A template the project saved holds the pictures its pages show in its "Data" folder, beside the preview of
// its pages: a picture is no page (no page-turn arrows on a one-page template), and a PDF picture is not the
// template's preview.
TEST_F(TemplateListingTest, ATemplatesPagesAreItsPreviewNotThePicturesItHolds) {
    const QString card = userTemplate("Card", 1);
    // The pictures in Data belong to the template's content, not to its pages.
    writeJpeg(card + "/Data/Beach.jpg");
    writeJpeg(card + "/Data/Sunset.jpg");
    const QString album = userTemplate("Album", 3);
    writePdf(album + "/Data/Logo.pdf", 1);
    const TemplateListing mine = listTemplates(kMyTemplatesRow, templateCategories());
    ASSERT_EQ(mine.items.size(), 2u);
    for (const KXTemplateItem& item : mine.items) {
        SCOPED_TRACE(item.name().toStdString());
        const bool isCard = item.name() == QLatin1String("Card");
        EXPECT_EQ(item.pageCount(), isCard ? 1 : 3);
        EXPECT_EQ(item.isMultiplePage(), !isCard);
        EXPECT_EQ(item.templateFolder(), isCard ? card : album);
        // Each item's thumbnail is its QuickLook preview, never a picture from Data.
        EXPECT_TRUE(item.browserItem().path.contains(QLatin1String("/QuickLook/"))) << item.browserItem().path.toStdString();
    }
}

TEST_F(TemplateListingTest, ImageListsAreTheirPagesAndBrokenPDFsHaveNone) {
    const QString two = resources() + "/Templates/Cards/Two";
    writeJpeg(two + "/a.jpg");
    writeJpeg(two + "/b.JPG");  // the extension in any case
    writeFile(resources() + "/Templates/Cards/Broken/QuickLook/Preview.pdf", "not a pdf");
    writeJpeg(resources() + "/Templates/Cards/One/Preview.jpg");
    const TemplateListing cards = listTemplates("Cards", templateCategories());
    ASSERT_EQ(cards.items.size(), 3u);
    for (const KXTemplateItem& item : cards.items) {
        if (item.name() == "Two") {
            // A folder of images is one item with one page per image.
            EXPECT_EQ(item.imagePaths().size(), 2);
            EXPECT_TRUE(item.isMultiplePage());
        } else if (item.name() == "Broken") {
            // An unreadable PDF gives the item zero pages and an empty thumbnail path, but it is
            // still listed.
            EXPECT_EQ(item.pageCount(), 0);
            EXPECT_FALSE(item.isMultiplePage());
            EXPECT_TRUE(item.browserItem().path.isEmpty());  // no thumbnail
        } else {
            EXPECT_EQ(item.name(), "One");
            EXPECT_FALSE(item.isMultiplePage());
        }
    }
}

// Inside a .tpl folder, the template folder is the .tpl folder above QuickLook, whatever the
// preview's extension case. Elsewhere it is the file's own folder.
TEST_F(TemplateListingTest, TheTemplateFolderOfAFile) {
    const struct {
        const char* file;
        const char* folder;
    } cases[] = {
        {"/t/My Templates/A.tpl/QuickLook/Preview.pdf", "/t/My Templates/A.tpl"},
        {"/t/My Templates/A.tpl/QuickLook/Preview.PDF", "/t/My Templates/A.tpl"},
        {"/t/My Templates/A.tpl/QuickLook/Thumbnail.jpg", "/t/My Templates/A.tpl"},
        {"/t/Cards/Birthday/Preview.jpg", "/t/Cards/Birthday"},
        {"/t/My Templates/Old/page1.jpg", "/t/My Templates/Old"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(templateFolderOfFile(c.file), QString(c.folder)) << c.file;
    // An empty path gives an empty folder.
    EXPECT_TRUE(templateFolderOfFile({}).isEmpty());
}

TEST_F(TemplateListingTest, FoldersComeFromTheXDGFoldersNeverFromTheWorkingDirectory) {
    const QString before = QDir::currentPath();
    // A stray My Templates under the new working folder would be listed if relative paths were
    // used.
    QDir().mkpath(at("elsewhere/My Templates/Stray.tpl"));
    writeJpeg(at("elsewhere/My Templates/Stray.tpl/QuickLook/Thumbnail.jpg"));
    ASSERT_TRUE(QDir::setCurrent(at("elsewhere")));
    userTemplate("Real");
    const TemplateListing mine = listTemplates(kMyTemplatesRow, templateCategories());
    // The working folder is restored right after listing, so later tests run from where they
    // started.
    QDir::setCurrent(before);
    EXPECT_EQ(namesOf(mine), QStringList{"Real"});
    EXPECT_EQ(userTemplateFolderPath(), myTemplates());
    EXPECT_EQ(boxesFolderPath(), boxes());
    EXPECT_TRUE(QDir::isAbsolutePath(userTemplateFolderPath()));
}

TEST_F(TemplateListingTest, NoPackFolderIsMadeByListing) {
    // Neither listing nor building the category rows creates the Boxes folder.
    listTemplates(kAllRow, templateCategories());
    templateCategoryList(templateCategories());
    EXPECT_FALSE(QFileInfo::exists(boxes()));
}

}  // namespace
