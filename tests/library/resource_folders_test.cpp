/*
 * Tests the free functions that list resource images by kind and category, the browser item that
 * pairs a resource file with its thumbnail, and the import into and removal from a person's own
 * folder. Each test builds a ResourceWorld, writes images under its resources, boxes or custom
 * folders, then checks the listed file names, the fields of items and their copies, or which files
 * exist afterwards. The names helper reduces full paths to file names, so expectations do not
 * depend on where the world's root lies.
 */
#include "library/resource_browser_item.h"
#include "library/resource_folders.h"
#include "resource_fixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using kxtest::ResourceWorld;

// Keeps the order of the given paths, so a compare against a fixed list also checks the order
// returned; tests on directory listings sort the result first.
QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths)
        out.append(QFileInfo(path).fileName());
    return out;
}

TEST(ResourceFolders, FramesListOnlyPngAndJpngFiles) {
    ResourceWorld world;
    const QString folder = world.resources() + "/Frame/Wood";
    ResourceWorld::image(folder + "/a.PNG");
    ResourceWorld::image(folder + "/b.jpng");
    ResourceWorld::image(folder + "/c.jpg");
    // Only a.PNG and b.jpng are expected, so the frame filter ignores the case of the extension
    // and leaves c.jpg out.
    QStringList frames = names(resourcePathsInCategory(KXResourceFrame, "Wood"));
    frames.sort();
    EXPECT_EQ(frames, QStringList({"a.PNG", "b.jpng"}));
    // The same folder as masks lists every supported image.
    EXPECT_EQ(names(imagesOfCategoryFolder(KXResourceMask, folder)), QStringList({"a.PNG", "b.jpng", "c.jpg"}));
}

TEST(ResourceFolders, APackAddsItsCategoryAfterTheBuiltInOnes) {
    ResourceWorld world;
    ResourceWorld::image(world.resources() + "/Clipart/Birds/robin.png");
    ResourceWorld::image(world.resources() + "/Clipart/Birds/Thumbnails/robin.jpg");
    // The pack under boxes() has its own Clipart tree, and its Birds category is expected after
    // the built-in one with the same name.
    ResourceWorld::image(world.boxes() + "/Birds/Clipart/Birds/owl.png");
    // A Thumbnails folder directly under the pack's Clipart would read as a category if it were
    // not excluded.
    ResourceWorld::image(world.boxes() + "/Birds/Clipart/Thumbnails/x.png");

    // The name found twice stays twice; "Thumbnails" is never a category; clip-art has no "All".
    EXPECT_EQ(categoriesOfResource(KXResourceClipart), QStringList({"Birds", "Birds"}));
    // The built-in robin comes before the pack's owl, and neither Thumbnails image is listed.
    EXPECT_EQ(names(resourcePathsInCategory(KXResourceClipart, "Birds")), QStringList({"robin.png", "owl.png"}));
    EXPECT_EQ(names(allResourcePaths(KXResourceClipart)), QStringList({"robin.png", "owl.png"}));
    // "All" still lists every clip-art image even though clip-art's category list has no "All"
    // entry.
    EXPECT_EQ(names(resourcePathsInCategory(KXResourceClipart, "All")), QStringList({"robin.png", "owl.png"}));
}

TEST(ResourceFolders, FrameAndMaskCategoriesStartWithAll) {
    ResourceWorld world;
    QDir().mkpath(world.resources() + "/Frame/Simple");
    QDir().mkpath(world.resources() + "/Mask/Circle");
    EXPECT_EQ(categoriesOfResource(KXResourceFrame), QStringList({"All", "Simple"}));
    EXPECT_EQ(categoriesOfResource(KXResourceMask), QStringList({"All", "Circle"}));
    // No Clipart folder was made, so the list is empty rather than holding only "All".
    EXPECT_TRUE(categoriesOfResource(KXResourceClipart).isEmpty());
}

TEST(ResourceFolders, CategoryNamesCannotLeaveTheirFolder) {
    ResourceWorld world;
    ResourceWorld::image(world.resources() + "/Clipart/outside.png");
    ResourceWorld::image(world.resources() + "/Clipart/Birds/robin.png");
    // Each name resolves to the Clipart folder itself or above it, where outside.png would be
    // found; all five must give an empty list.
    for (const char* name : {"..", ".", "", "Birds/..", "../Clipart"})
        EXPECT_TRUE(resourcePathsInCategory(KXResourceClipart, name).isEmpty()) << name;
}

TEST(ResourceBrowserItem, ShowsTheThumbnailButKeepsTheResourcePath) {
    ResourceWorld world;
    // Red, blue and green images let the rendered pixel show which file was actually drawn.
    const QString cat = ResourceWorld::image(world.resources() + "/Clipart/Pets/Cat.png", Qt::red);
    const QString thumb = ResourceWorld::image(world.resources() + "/Clipart/Pets/Thumbnails/Cat.jpg", Qt::blue);
    const QString dog = ResourceWorld::image(world.resources() + "/Clipart/Pets/Dog.png", Qt::green);

    KXResourceBrowserItem withThumb(cat);
    // The thumbnail is found by base name in the sibling Thumbnails folder, even with another
    // extension (jpg for png).
    EXPECT_EQ(withThumb.thumbPath(), thumb);
    const kx::ImageBrowserItem cell = withThumb.browserItem();
    EXPECT_EQ(cell.path, cat);
    ASSERT_TRUE(cell.renderer);
    // A blue centre at size 64 means the thumbnail was drawn, not the red resource, while the
    // cell's path stays the resource.
    const QImage shown = cell.renderer(64).qimage();
    ASSERT_FALSE(shown.isNull());
    const QColor pixel = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_LT(pixel.red(), 40);
    EXPECT_GT(pixel.blue(), 200);
    // Title is the base name and subtitle the extension of the resource, not of the thumbnail.
    EXPECT_EQ(cell.title, "Cat");
    EXPECT_EQ(cell.subtitle, "png");

    KXResourceBrowserItem withoutThumb(dog);
    EXPECT_TRUE(withoutThumb.thumbPath().isEmpty());
    // With no thumbnail there is no renderer, yet the path is still the resource.
    EXPECT_FALSE(withoutThumb.browserItem().renderer);
    EXPECT_EQ(withoutThumb.browserItem().path, dog);
}

TEST(ResourceBrowserItem, CopiesByArchiveWithoutImageOrVersion) {
    ResourceWorld world;
    const QString cat = ResourceWorld::image(world.resources() + "/Clipart/Pets/Cat.png");
    const QString thumb = ResourceWorld::image(world.resources() + "/Clipart/Pets/Thumbnails/Cat.jpg");
    KXResourceBrowserItem item(cat);
    item.setTitle("Kitten");
    item.setToolTip("A cat");
    item.setUrl(QUrl("https://example.org/cat.png"));
    item.setVersion(7);
    item.setImage(kx::Image(QImage(4, 4, QImage::Format_ARGB32)));
    const std::shared_ptr<KXImageBrowserItem> copy = item.copy();
    ASSERT_TRUE(copy);
    auto* resource = dynamic_cast<KXResourceBrowserItem*>(copy.get());
    ASSERT_TRUE(resource);
    EXPECT_EQ(copy->path(), cat);
    EXPECT_EQ(resource->thumbPath(), thumb);
    EXPECT_EQ(copy->title(), "Kitten");
    EXPECT_EQ(copy->toolTip(), "A cat");
    EXPECT_EQ(copy->url(), QUrl("https://example.org/cat.png"));
    EXPECT_EQ(copy->representationType(), KXImageBrowserPathRepresentationType);
    EXPECT_EQ(copy->version(), 0u);
    EXPECT_TRUE(copy->image().isNull());
}

TEST(ResourceBrowserItem, UidAndTitleFollowTheRepresentationType) {
    KXImageBrowserItem item;
    item.setPath("/a/b/Robin.png");
    // With the path representation the UID is the path and the title is the file name without its
    // extension.
    EXPECT_EQ(item.imageUID(), "/a/b/Robin.png");
    EXPECT_EQ(item.imageTitle(), "Robin");
    EXPECT_EQ(item.description(), "Robin");
    item.setRepresentationType(KXImageBrowserURLRepresentationType);
    item.setUrl(QUrl("https://example.org/owl.jpg"));
    EXPECT_EQ(item.imageUID(), "https://example.org/owl.jpg");
    item.setRepresentationType(KXImageBrowserImageRepresentationType);
    // The image representation without an image gives "placeholder"; once an image is set the UID
    // starts with "image-".
    EXPECT_EQ(item.imageUID(), "placeholder");
    item.setImage(kx::Image(QImage(4, 4, QImage::Format_ARGB32)));
    EXPECT_TRUE(item.imageUID().startsWith("image-"));
    item.setRepresentationType("other");
    // An unknown representation type also falls back to "placeholder".
    EXPECT_EQ(item.imageUID(), "placeholder");
    KXImageBrowserItem byUrl;
    byUrl.setUrl(QUrl("https://example.org/owl.jpg"));
    // With only a URL set, the title comes from the URL's file name without its extension.
    EXPECT_EQ(byUrl.imageTitle(), "owl");
}

TEST(ResourceImport, NeverReplacesAnExistingFile) {
    ResourceWorld world;
    const QString folder = customResourcePath(KXResourceClipart);
    ASSERT_EQ(folder, world.custom("Clipart"));
    const QString star = ResourceWorld::image(world.path("in/Star.png"), Qt::yellow);
    // The first import keeps its name; a later file with that name gets _001, then _002, whether
    // or not it is the same source file.
    EXPECT_EQ(names(importResourceFiles({star}, folder)), QStringList({"Star.png"}));
    const QString other = ResourceWorld::image(world.path("other/Star.png"), Qt::cyan);
    EXPECT_EQ(names(importResourceFiles({other}, folder)), QStringList({"Star_001.png"}));
    EXPECT_EQ(names(importResourceFiles({star}, folder)), QStringList({"Star_002.png"}));
    EXPECT_EQ(names(customResourcePaths(folder)), QStringList({"Star.png", "Star_001.png", "Star_002.png"}));
    // The first file kept its own picture.
    EXPECT_EQ(QImage(folder + "/Star.png").pixelColor(0, 0), QColor(Qt::yellow));
    // A dangling link holding a name is not written through.
    QFile::link(world.path("nowhere/Moon.png"), folder + "/Moon.png");
    const QString moon = ResourceWorld::image(world.path("in/Moon.png"));
    EXPECT_EQ(names(importResourceFiles({moon}, folder)), QStringList({"Moon_001.png"}));
    EXPECT_FALSE(QFileInfo::exists(world.path("nowhere/Moon.png")));
    // A chosen file that is a link to a picture brings in the picture, under the name chosen.
    const QString sun = ResourceWorld::image(world.path("in/real-sun.png"), Qt::red);
    QFile::link(sun, world.path("in/Sun.png"));
    // The file comes in under the link's name Sun.png, not the target's real-sun.png, holding the
    // target's red pixels as a plain file.
    EXPECT_EQ(names(importResourceFiles({world.path("in/Sun.png")}, folder)), QStringList({"Sun.png"}));
    EXPECT_EQ(QImage(folder + "/Sun.png").pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(QFileInfo(folder + "/Sun.png").isSymLink());
}

TEST(ResourceRemoval, DeletesOnlyFilesInsideTheOwnFolder) {
    ResourceWorld world;
    const QString folder = customResourcePath(KXResourceMask);
    const QString own = ResourceWorld::image(folder + "/own.png");
    const QString outside = ResourceWorld::image(world.path("elsewhere/keep.png"));
    const QString nested = ResourceWorld::image(folder + "/sub/deeper.png");
    QFile::link(outside, folder + "/link.png");
    QDir().mkpath(folder + "/linkdir");
    QFile::link(world.path("elsewhere"), folder + "/dirlink");

    // Only own is a regular file directly in the folder; the rest are outside, nested, a link to a
    // file, reached through a linked folder, escaping with "..", or a folder.
    const QStringList asked = {own, outside, nested, folder + "/link.png", folder + "/dirlink/keep.png",
                               folder + "/../Mask/../../elsewhere/keep.png", folder + "/linkdir"};
    // The return value lists just the paths actually deleted.
    EXPECT_EQ(removeResourceFiles(asked, folder), QStringList({own}));
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(nested));
    EXPECT_TRUE(QFileInfo(folder + "/link.png").isSymLink());
    EXPECT_TRUE(QFileInfo(folder + "/linkdir").isDir());
}

TEST(ResourceRemoval, NothingWithoutAnOwnFolder) {
    ResourceWorld world;
    const QString file = ResourceWorld::image(world.path("a/b.png"));
    // An empty own folder makes both removal and import do nothing and leaves the source file in
    // place.
    EXPECT_TRUE(removeResourceFiles({file}, {}).isEmpty());
    EXPECT_TRUE(importResourceFiles({file}, {}).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
}

}  // namespace
