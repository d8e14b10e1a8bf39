// The document window's insert commands and its cut, copy, paste and duplicate through the clipboard.
#include "app/main_window.h"
#include "app/page_clipboard.h"
#include "app_test_support.h"
#include "support/damaged_image.h"
#include "support/jpeg_marker_bytes.h"
#include "page_layers/canvas_layer.h"
#include "canvas/canvas_view.h"
#include "library/image_search_windows.h"
#include "library/resource_list_view_controller.h"
#include "document/document.h"
#include "document/graph_pasteboard.h"
#include "document/version_info.h"
#include "images/system_services.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/group.h"
#include "model/model_classes.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/coding.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/property_list.h"
#include "platform/gfx/jpeg_markers.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <QtGui/private/qinternalmimedata_p.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each helper here is a static or member shortcut shared by the tests below; `dir`, `desktop` and
// `alerts` are the fixture's temporary folder, desktop double and recorded alert texts.
class PageClipboardTest : public kxtest::WindowTest {
protected:
    // Writes a solid dark red PNG of the given pixel size into the test folder and returns its
    // path; a failed save is only a non-fatal failure, so the path comes back anyway and the later
    // checks on the page report the missing picture.
    QString imageFile(const QString& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Processing events after the hand-over lets whatever the clipboard change queues run before
    // the test validates menus or pastes, so the window sees the new contents.
    static void setClipboard(QMimeData* data) {
        sharedPasteboard()->setMimeData(data);
        QApplication::processEvents();
    }
    // Comparing two archives compares graphs by content rather than by pointer; an empty result is
    // how a graph the archiver cannot write shows up, as the nesting test relies on.
    static QByteArray archived(const std::shared_ptr<KXGraph>& graph) {
        return kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(graph));
    }

};

// The copy goes through the shared pasteboard, so the second window, with a document of its own,
// can read what the first one wrote.
TEST_F(PageClipboardTest, ObjectsCopiedInOneDocumentArePastedInAnotherAsTheyWere) {
    auto first = openWindow();
    auto second = openWindow();
    first->addTextAction();
    first->chooseShapeAtIndex(13);  // a star, now the only selection
    ASSERT_EQ(page(*first)->graphCount(), 2);
    // The star is the last graph because the shape was chosen after the text box was added.
    const auto star = page(*first)->graphs().back();
    ASSERT_EQ(first->preview()->selectedGraphs(), KXCanvas::GraphList({star}));

    first->copyAction();
    second->pasteAction();
    ASSERT_EQ(page(*second)->graphCount(), 1);
    const auto pasted = page(*second)->graphs().front();
    EXPECT_NE(pasted, star);
    // A different object whose archive matches the original byte for byte: the paste into another
    // document keeps every archived property of the star.
    EXPECT_EQ(archived(pasted), archived(star));
    EXPECT_EQ(second->preview()->selectedGraphs(), KXCanvas::GraphList({pasted}));
}

// Each insertion is made while the pen tool is on, so both the text command and the shape chooser
// are shown to leave it.
TEST_F(PageClipboardTest, InsertingLeavesThePenToolAndSelectsTheNewObject) {
    auto window = openWindow();
    window->preview()->enterDrawMode();
    window->addTextAction();
    EXPECT_FALSE(window->preview()->isCustomDrawMode());
    window->preview()->enterDrawMode();
    window->chooseShapeAtIndex(3);
    EXPECT_FALSE(window->preview()->isCustomDrawMode());
    ASSERT_EQ(window->preview()->selectedGraphs().size(), 1u);
    // The new shape was appended, so it is the page's last graph and the only one selected.
    EXPECT_EQ(window->preview()->selectedGraphs().front(), page(*window)->graphs().back());
}

// The Insert menu's resource commands show the clip-art or mask tab and start its search or import there.
TEST_F(PageClipboardTest, ResourceCommandsShowTheirTabAndStartThere) {
    auto window = openWindow();
    // Collects, in order, what each command began, so the test can check both the order and which
    // tab each one used.
    QStringList started;
    // Which list asked shows in the tab shown when it asks.
    desktop.answerOpen = [&](const kx::FileChooser&) {
        // The chooser is answered with no files, so the import adds nothing; only the tab index at
        // the time of asking is recorded.
        started << QStringLiteral("import ") + QString::number(window->resourceTabIndex());
        return QStringList();
    };
    desktop.answerDialog = [&](QObject* dialog) {
        // Only the image search window counts as a start; other dialogs that pass through here are
        // ignored and get 0 as their result.
        if (qobject_cast<KXSearchImageWindowController*>(dialog))
            started << "search";
        return 0;
    };
    // The pen tool is turned on first to show the Internet command leaves it as the other insert
    // commands do.
    window->preview()->enterDrawMode();
    window->findChild<QAction*>(QStringLiteral("InsertImageFromInternet"))->trigger();
    EXPECT_FALSE(window->preview()->isCustomDrawMode());
    EXPECT_EQ(window->resourceTabIndex(), KXResourceTagClipart);
    window->findChild<QAction*>(QStringLiteral("ImportMasks"))->trigger();
    EXPECT_EQ(window->resourceTabIndex(), KXResourceTagMask);
    window->findChild<QAction*>(QStringLiteral("ImportCliparts"))->trigger();
    EXPECT_EQ(window->resourceTabIndex(), KXResourceTagClipart);
    // Three starts: the search from InsertImageFromInternet, then the import for masks, then the
    // import for clip art.
    ASSERT_EQ(started.size(), 3);
    EXPECT_EQ(started[0], "search");
    EXPECT_TRUE(started[1].startsWith("import ")) << started[1].toStdString();
    EXPECT_NE(started[1], started[2]);  // the mask list, then the clip-art list
}

// Insert > Image from the Internet is offered with the shipped search service; without one it stays in the
// menu, disabled, saying that the search is not set up, and starts nothing.
TEST_F(PageClipboardTest, ImageFromTheInternetIsOfferedOnlyWithASearchService) {
    // Counts search windows across both windows, so the second block proves its command opened
    // none.
    int sheets = 0;
    desktop.answerDialog = [&](QObject* dialog) {
        if (qobject_cast<KXSearchImageWindowController*>(dialog))
            ++sheets;
        return 0;
    };
    {
        auto window = openWindow();
        QAction* item = window->findChild<QAction*>(QStringLiteral("InsertImageFromInternet"));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(sheets, 1);
    }
    {
        // Replaces the shipped ImageSearchURL with an empty value for the window opened in this
        // block.
        kxtest::ShippedResourcesWith resources({{QStringLiteral("ImageSearchURL"), kx::Value()}});
        auto window = openWindow();
        QAction* item = window->findChild<QAction*>(QStringLiteral("InsertImageFromInternet"));
        ASSERT_NE(item, nullptr);
        // Enabled state and tool tip are set when menu items are validated, so it runs before they
        // are read.
        window->validateMenuItems();
        EXPECT_FALSE(item->isEnabled());
        EXPECT_EQ(item->toolTip(), kx::Bundle::main().localizedString(QStringLiteral("SearchNotSetUp")));
        // A QMenu hides its actions' tool tips unless toolTipsVisible is set, so the note would
        // never be seen without it.
        EXPECT_TRUE(window->findChild<QMenu*>(QStringLiteral("InsertMenu"))->toolTipsVisible());
        // Called directly rather than through the disabled item, to show the command itself
        // refuses and the count stays at 1.
        window->insertImageFromInternetAction();
        EXPECT_EQ(sheets, 1);
        // The clip-art tab's own search button is switched off as well, so the search cannot be
        // started from there either.
        EXPECT_FALSE(window->resourceVC()->controllerWithTag(KXResourceTagClipart)->btSearch()->isEnabled());
    }
}

TEST_F(PageClipboardTest, PastesOnTheSamePageCascadeAndEachIsOneUndoStep) {
    auto window = openWindow();
    window->chooseShapeAtIndex(3);
    const auto original = page(*window)->graphs().front();
    // The original's rectangle before any paste, the base from which each paste's offset is
    // measured.
    const kx::Rect at = original->relativeRect();
    window->copyAction();
    window->pasteAction();
    window->pasteAction();
    ASSERT_EQ(page(*window)->graphCount(), 3);
    for (int i = 1; i <= 2; ++i) {
        const kx::Rect r = page(*window)->graphs()[size_t(i)]->relativeRect();
        // Paste i sits 0.01 × i right and 0.01 × i lower in y than the original: the second paste
        // is at x + 0.02, y − 0.02.
        EXPECT_NEAR(r.origin.x, at.origin.x + 0.01 * i, 1e-12) << i;
        EXPECT_NEAR(r.origin.y, at.origin.y - 0.01 * i, 1e-12) << i;
    }
    // A single undo removes only the second paste, leaving the original and the first paste: each
    // paste is its own undo step.
    page(*window)->undoManager().undo();
    EXPECT_EQ(page(*window)->graphCount(), 2);

    // Duplicate copies the selection (the first paste) and pastes it one step along.
    window->preview()->setSelectedGraphs({page(*window)->graphs()[1]});
    window->duplicateSelection();
    ASSERT_EQ(page(*window)->graphCount(), 3);
    // The source of the duplicate sits at at.x + 0.01, so the result lands at at.x + 0.02.
    EXPECT_NEAR(page(*window)->graphs().back()->relativeRect().origin.x, at.origin.x + 0.02, 1e-12);
}

TEST_F(PageClipboardTest, CutCopiesLockedObjectsNeitherAwayNorOntoTheClipboard) {
    auto window = openWindow();
    KXCanvas* canvas = page(*window);
    auto locked = KXShape::initWithType(1, {0.1, 0.1, 0.2, 0.2});
    auto free = KXShape::initWithType(1, {0.5, 0.5, 0.2, 0.2});
    // The set-up is grouped and then cleared from the undo stack, so the cut is the only step an
    // undo can take back.
    canvas->undoManager().beginUndoGrouping();
    canvas->addGraph(locked);
    canvas->addGraph(free);
    locked->setLocked(true);
    // Everything is selected on the canvas, then the view is told to check the selection, so the
    // cut works on both objects.
    canvas->setAllGrpahsSelection(true);
    canvas->undoManager().endUndoGrouping();
    window->preview()->checkSelectionChanged();
    canvas->undoManager().removeAllActions();

    // Only the unlocked object leaves the page, while the pasteboard receives what was cut.
    window->cutAction();
    EXPECT_EQ(canvas->graphs(), KXCanvas::GraphList({locked}));
    // The raw bytes of the object type on the pasteboard parse as a property list whose root is an
    // array.
    const auto root = kx::readPropertyList(graphsOnPasteboard());
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->toArray().size(), 2u);  // the page size and the unlocked object
    // One undo brings the cut object back, so the cut was a single step.
    canvas->undoManager().undo();
    EXPECT_EQ(canvas->graphCount(), 2);

    // Only locked objects selected: nothing to cut or copy.
    window->preview()->setSelectedGraphs({locked});
    // Validation decides the items' enabled state from the selection, here only the locked object.
    window->validateClipboardItems();
    EXPECT_FALSE(window->cutItem()->isEnabled());
    EXPECT_FALSE(window->copyItem()->isEnabled());
    // Called directly, the cut still leaves both objects in place.
    window->cutAction();
    EXPECT_EQ(canvas->graphCount(), 2);
}

// An object nested too deeply for an archive cannot be copied: Cut then leaves it on the page and the
// clipboard as it was, and Duplicate pastes nothing that was copied before.
TEST_F(PageClipboardTest, CutAndDuplicateLeaveObjectsThatCouldNotBeCopied) {
    auto window = openWindow();
    KXCanvas* canvas = page(*window);
    std::shared_ptr<KXGraph> nested = KXShape::initWithType(1, {0.1, 0.1, 0.2, 0.2});
    // Wraps the shape in kMaxArchiveDepth groups, each with the same rectangle, which the assert
    // below shows is past what the archiver writes.
    for (int level = 0; level < kx::kMaxArchiveDepth; ++level) {
        auto group = std::make_shared<KXGroup>();
        group->setGraphs({nested});
        group->setRelativeRect({0.1, 0.1, 0.2, 0.2});
        nested = group;
    }
    ASSERT_TRUE(archived(nested).isEmpty());
    auto plain = KXShape::initWithType(1, {0.5, 0.5, 0.2, 0.2});
    // Adding both objects is grouped and then dropped from the undo stack, so the check that Cut
    // recorded nothing starts from an empty stack.
    canvas->undoManager().beginUndoGrouping();
    canvas->addGraph(nested);
    canvas->addGraph(plain);
    canvas->undoManager().endUndoGrouping();
    canvas->undoManager().removeAllActions();
    // The clipboard holds an earlier copy of the plain object.
    window->preview()->setSelectedGraphs({plain});
    window->copyItem()->trigger();
    // The bytes of the plain object's copy, kept to show the failed cut leaves the pasteboard as
    // it was.
    const QByteArray earlier = graphsOnPasteboard();
    ASSERT_FALSE(earlier.isEmpty());

    window->preview()->setSelectedGraphs({nested, plain});
    window->validateClipboardItems();
    // Cut is still offered, because the selection holds unlocked objects even though one of them
    // cannot be archived.
    ASSERT_TRUE(window->cutItem()->isEnabled());
    window->cutItem()->trigger();
    // Both objects stay, the plain one included, although it could be archived alone: the whole
    // cut is abandoned.
    EXPECT_EQ(canvas->graphCount(), 2);
    EXPECT_EQ(graphsOnPasteboard(), earlier);
    // The abandoned cut leaves no undo step behind.
    EXPECT_FALSE(canvas->undoManager().canUndo());

    // With the same selection, Duplicate adds nothing; it does not fall back to pasting the
    // earlier copy of the plain object still on the pasteboard.
    window->duplicateItem()->trigger();
    EXPECT_EQ(canvas->graphCount(), 2);
}

TEST_F(PageClipboardTest, PasteIsOfferedForObjectsImageFilesTextAndUsualImages) {
    auto window = openWindow();
    // The PNG on disk serves as a file URL, while pngBytes is an 8 × 8 PNG held in memory for the
    // raw image cases.
    const QString png = imageFile(QStringLiteral("photo.png"), 40, 30);
    QByteArray pngBytes;
    {
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    // An empty text file: a file that holds no picture.
    QFile(notes).open(QIODevice::WriteOnly);

    // `offered` is whether Paste is enabled for the data; `road` is the way pasting would take it.
    struct Case {
        const char* what;
        std::function<void(QMimeData*)> fill;
        bool offered;
        KXPasteRoad road;
    };
    const Case cases[] = {
        {"nothing", [](QMimeData*) {}, false, KXPasteRoad::None},
        {"our objects", [](QMimeData* d) { d->setData(KXGrpahPasteboardType, "x"); }, true, KXPasteRoad::Graphs},
        {"files with a picture", [&](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(notes), QUrl::fromLocalFile(png)}); },
         true, KXPasteRoad::Files},
        {"files without a picture", [&](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(notes)}); }, false,
         KXPasteRoad::None},
        {"text", [](QMimeData* d) { d->setText(QStringLiteral("Hello")); }, true, KXPasteRoad::Text},
        {"png image", [&](QMimeData* d) { d->setData(QStringLiteral("image/png"), pngBytes); }, true, KXPasteRoad::Image},
        {"Qt image", [](QMimeData* d) { d->setImageData(QImage(4, 4, QImage::Format_RGB32)); }, true, KXPasteRoad::Image},
        // Pasted, but not offered by the menu.
        {"image of another type", [&](QMimeData* d) { d->setData(QStringLiteral("image/x-other"), pngBytes); }, false,
         KXPasteRoad::Image},
    };
    // Each case fills fresh data and checks that the free functions and the window's Paste item
    // agree about it.
    for (const Case& c : cases) {
        auto* data = new QMimeData;
        c.fill(data);
        EXPECT_EQ(canPasteMimeData(data), c.offered) << c.what;
        EXPECT_EQ(pasteRoadForMimeData(data), c.road) << c.what;
        // The data is put on the clipboard so the window's validation sees the same contents the
        // functions were given.
        setClipboard(data);
        window->validateClipboardItems();
        EXPECT_EQ(window->pasteItem()->isEnabled(), c.offered) << c.what;
        EXPECT_EQ(window->canPasteObject(), c.offered) << c.what;
    }
    // The image of another type is pasted all the same.
    const std::int64_t before = page(*window)->graphCount();
    // The last case, image/x-other, is still on the clipboard, and pasting it adds one graph.
    window->pasteAction();
    EXPECT_EQ(page(*window)->graphCount(), before + 1);
}

TEST_F(PageClipboardTest, MalformedObjectsOnTheClipboardPasteNothing) {
    auto window = openWindow();
    auto* data = new QMimeData;
    // Data under the object type that begins like a binary property list but does not parse as
    // one.
    data->setData(KXGrpahPasteboardType, QByteArray("bplist00 not really"));
    setClipboard(data);
    window->pasteAction();
    // Nothing is added, and the failed paste records no undo step.
    EXPECT_EQ(page(*window)->graphCount(), 0);
    EXPECT_FALSE(page(*window)->undoManager().canUndo());
}

TEST_F(PageClipboardTest, PastedImagesAreRealPngFilesReusedUntilTheClipboardChanges) {
    auto window = openWindow();
    // A 120 × 80 picture, so the photo made from it must have an aspect ratio of 120 / 80 = 1.5.
    QImage screenshot(120, 80, QImage::Format_ARGB32);
    screenshot.fill(Qt::blue);
    auto* data = new QMimeData;
    data->setImageData(screenshot);
    setClipboard(data);
    window->pasteAction();
    const QString first = window->pastedImageFile().pasteImagePath();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(pastedImagesFolder()).absoluteFilePath());
    // The file is named "1.png", or "1_" plus three digits and ".png".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1(_\\d{3})?\\.png$")).match(QFileInfo(first).fileName()).hasMatch());
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file starts with the standard eight-byte PNG signature, so the pasted picture was
    // encoded as PNG rather than kept as raw data.
    EXPECT_EQ(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    file.close();
    ASSERT_EQ(page(*window)->graphCount(), 1);
    auto* photo = static_cast<KXShape*>(page(*window)->graphs().front().get())->photo();
    EXPECT_EQ(photo->imagePath(), first);
    EXPECT_NEAR(page(*window)->graphs().front()->aspectRatio(), 1.5, 1e-9);

    // Counts the files before a second paste of the same clipboard, which must reuse the first
    // file and write none.
    const int files = int(QDir(pastedImagesFolder()).entryList(QDir::Files).size());
    window->pasteAction();
    EXPECT_EQ(window->pastedImageFile().pasteImagePath(), first);
    EXPECT_EQ(QDir(pastedImagesFolder()).entryList(QDir::Files).size(), files);
    EXPECT_EQ(page(*window)->graphCount(), 2);

    // A new picture on the clipboard gives a new file, while the first one stays on disk for the
    // photo that uses it.
    auto* next = new QMimeData;
    screenshot.fill(Qt::green);
    next->setImageData(screenshot);
    setClipboard(next);
    window->pasteAction();
    const QString second = window->pastedImageFile().pasteImagePath();
    EXPECT_NE(second, first);
    EXPECT_TRUE(QFileInfo(second).isFile());
    EXPECT_TRUE(QFileInfo(first).isFile());
}

TEST_F(PageClipboardTest, PastedFilesAndTextBecomePhotosAndTextBoxes) {
    auto window = openWindow();
    const QString png = imageFile(QStringLiteral("photo.png"), 400, 200);
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    QFile(notes).open(QIODevice::WriteOnly);
    auto* files = new QMimeData;
    // A picture and a text file; only the picture becomes an object.
    files->setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(notes)});
    setClipboard(files);
    window->pasteAction();
    ASSERT_EQ(page(*window)->graphCount(), 1);
    EXPECT_EQ(page(*window)->graphs().front()->graphType(), KXGraphTypePhoto);
    // The selection is the new photo, the page's only graph.
    EXPECT_EQ(window->preview()->selectedGraphs(), page(*window)->graphs());

    auto* text = new QMimeData;
    text->setText(QStringLiteral("A short line"));
    setClipboard(text);
    window->pasteAction();
    ASSERT_EQ(page(*window)->graphCount(), 2);
    const auto box = page(*window)->graphs().back();
    EXPECT_EQ(box->graphType(), KXGraphTypeText);
    // The short line of text gives a box 0.3 high in the page's relative units.
    EXPECT_NEAR(box->relativeRect().size.height, 0.3, 1e-12);
    EXPECT_EQ(window->preview()->selectedGraphs(), KXCanvas::GraphList({box}));
}

// What the desktop's clipboard holds when another program offers a picture: its encoded data, of a type named
// by the program, which Qt's clipboard decodes itself with Qt's readers when asked for the clipboard's image.
class ForeignPicture : public QInternalMimeData {
public:
    // Holds one type name and its encoded bytes, as another program would offer them.
    ForeignPicture(const QString& type, const QByteArray& bytes) : m_type(type), m_bytes(bytes) {}

protected:
    // The _sys hooks answer for QInternalMimeData's public calls; only the one type is reported,
    // so the picture can be reached only by decoding these bytes.
    bool hasFormat_sys(const QString& type) const override { return type == m_type; }
    QStringList formats_sys() const override { return {m_type}; }
    // Hands out the raw bytes for the offered type, and an empty QVariant for any other.
    QVariant retrieveData_sys(const QString& type, QMetaType) const override {
        return type == m_type ? QVariant(m_bytes) : QVariant();
    }

private:
    const QString m_type;
    const QByteArray m_bytes;
};

// A picture another program offers is read as a downloaded one, with the program's checks: a JPEG of more
// marker segments, or more scans, than its readers take is refused as one that cannot be read, not handed to
// Qt's reader.
TEST_F(PageClipboardTest, APictureFromAnotherProgramIsReadWithTheProgramsChecks) {
    // A 60 × 40 JPEG written by Qt, which the first case must paste.
    const QByteArray jpeg = kxtest::qtJpeg(QSize(60, 40));
    // The start of the refusal alert, with the localized word for an image filled in.
    const QString notInserted = kx::Bundle::main().localizedString("ImageNotInserted")
                                    .arg(kx::Bundle::main().localizedString("Image"));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool pasted;
    } cases[] = {
        {"a JPEG", jpeg, true},
        {"a JPEG of too many segments", kxtest::withSegmentsAt(jpeg, 2, kx::kMaximumJpegMarkerSegments), false},
        {"a JPEG of too many scans", kxtest::progressiveJpegOfScans(QSize(60, 40), kx::kMaximumJpegScans), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, so the graph count starts at zero each time.
        auto window = openWindow();
        alerts.clear();
        setClipboard(new ForeignPicture(QStringLiteral("image/jpeg"), c.bytes));
        window->validateMenuItems();
        QAction* paste = window->findChild<QAction*>(QStringLiteral("Paste"));
        ASSERT_NE(paste, nullptr);
        // Paste is enabled in every case: the refusal comes only when the picture is read during
        // the paste.
        ASSERT_TRUE(paste->isEnabled());
        paste->trigger();
        EXPECT_EQ(page(*window)->graphCount(), c.pasted ? 1 : 0);
        if (c.pasted) {
            EXPECT_TRUE(alerts.isEmpty());
        } else {
            // A refused picture gives exactly one alert, starting with the not-inserted text.
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_TRUE(alerts.front().startsWith(notInserted)) << alerts.front().toStdString();
        }
    }
}

// A picture whose header is sound but whose pixels cannot be read never becomes a grey box: Insert > Photo
// and Edit > Paste leave it out, place the others, and name it.
TEST_F(PageClipboardTest, ADamagedPictureIsLeftOutOfInsertAndPasteAndNamed) {
    const QString damaged = dir.filePath(QStringLiteral("cut short.png"));
    ASSERT_TRUE(kxtest::writeDamagedPng(damaged));
    const QString good = imageFile(QStringLiteral("good.png"), 300, 200);
    // The recorded alert text for this failure: the localized message followed by " / ".
    const QString expected = kx::Bundle::main().localizedString("DropImagesFailed") + QStringLiteral(" / ");
    struct Road {
        const char* item;
        std::function<void()> prepare;
    };
    // Both roads deliver the damaged picture first and the good one second.
    const Road roads[] = {
        {"InsertPhoto",
         [&] { desktop.answerOpen = [&](const kx::FileChooser&) { return QStringList({damaged, good}); }; }},
        {"Paste",
         [&] {
             auto* files = new QMimeData;
             files->setUrls({QUrl::fromLocalFile(damaged), QUrl::fromLocalFile(good)});
             setClipboard(files);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.item);
        auto window = openWindow();
        alerts.clear();
        // Either arms the file chooser's answer or puts the two file URLs on the clipboard.
        road.prepare();
        window->validateMenuItems();
        QAction* item = window->findChild<QAction*>(QString::fromLatin1(road.item));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        // Only the good picture is placed.
        ASSERT_EQ(page(*window)->graphCount(), 1);
        const auto* photo = static_cast<const KXShape*>(page(*window)->graphs().front().get());
        EXPECT_EQ(photo->photo()->imagePath(), good);
        EXPECT_EQ(alerts, QStringList({expected}));
        ASSERT_FALSE(desktop.alerts.empty());
        // The desktop alert's informative text names only the damaged file, in curly quotes.
        EXPECT_EQ(desktop.alerts.back().informative, QStringLiteral("“cut short.png”"));
        // One undo step takes the good picture away again.
        page(*window)->undoManager().undo();
        // The page is empty again after that single undo.
        EXPECT_EQ(page(*window)->graphCount(), 0);
    }
}

// Insert > Photo with pictures that cannot be read says which ones in the alert's own text: every name when
// there are few, the first three and a count when there are more, with the whole list under Show Details.
TEST_F(PageClipboardTest, TheAlertOfUnreadablePicturesNamesThemInItsText) {
    struct Case {
        int unreadable;
        const char* text;
    };
    // Up to four unreadable files are all named; from five on, the first three are named and the
    // rest counted, e.g. 7 gives three names and "4 more".
    const Case cases[] = {
        {2, "“bad 1.png”, “bad 2.png”"},
        {4, "“bad 1.png”, “bad 2.png”, “bad 3.png”, “bad 4.png”"},
        {5, "“bad 1.png”, “bad 2.png”, “bad 3.png” and 2 more"},
        {7, "“bad 1.png”, “bad 2.png”, “bad 3.png” and 4 more"},
    };
    const QString good = imageFile(QStringLiteral("good.png"), 300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unreadable);
        // `chosen` starts with the good picture and then lists each damaged one; `names` keeps the
        // bare file names for the details.
        QStringList chosen{good}, names;
        for (int i = 1; i <= c.unreadable; ++i) {
            names << QStringLiteral("bad %1.png").arg(i);
            chosen << dir.filePath(names.back());
            ASSERT_TRUE(kxtest::writeDamagedPng(chosen.back()));
        }
        // The chooser's answer captures `chosen` by reference, so it returns this case's list when
        // the item is triggered.
        desktop.answerOpen = [&](const kx::FileChooser&) { return chosen; };
        auto window = openWindow();
        // Drops alerts from earlier cases, so exactly this case's one alert is left to check.
        desktop.alerts.clear();
        window->validateMenuItems();
        QAction* item = window->findChild<QAction*>(QStringLiteral("InsertPhoto"));
        ASSERT_NE(item, nullptr);
        item->trigger();
        // The good picture is still placed alongside the alert.
        EXPECT_EQ(page(*window)->graphCount(), 1);
        ASSERT_EQ(desktop.alerts.size(), 1u);
        const kx::Alert& alert = desktop.alerts.front();
        EXPECT_EQ(alert.message, kx::Bundle::main().localizedString("DropImagesFailed"));
        EXPECT_EQ(alert.informative, QString::fromUtf8(c.text));
        // The details hold what the text leaves out, and nothing when it leaves out nothing.
        EXPECT_EQ(alert.details, c.unreadable > 4 ? names.join(u'\n') : QString());
    }
}

// The toolbar's buttons never hold the keyboard: in a window just opened and after Insert > Text Box the
// keyboard is on the page with the new text box, and no toolbar button (Share among them) shows a focus frame.
TEST_F(PageClipboardTest, InsertTextBoxPutsTheKeyboardOnThePageNotOnAToolbarButton) {
    auto window = openWindow();
    // Activating the window and processing events lets focus settle before any toolbar button is
    // checked.
    window->activateWindow();
    QApplication::processEvents();
    // Returns the text of the toolbar action whose widget has focus, or an empty string when none
    // does.
    const auto toolbarButtonWithFocus = [&]() -> QString {
        for (QAction* action : window->toolbar()->actions())
            if (QWidget* button = window->toolbar()->widgetForAction(action); button && button->hasFocus())
                return action->text();
        return {};
    };
    EXPECT_EQ(toolbarButtonWithFocus(), QString());
    QAction* textBox = window->findChild<QAction*>(QStringLiteral("InsertText"));
    ASSERT_NE(textBox, nullptr);
    textBox->trigger();
    QApplication::processEvents();
    ASSERT_EQ(page(*window)->graphCount(), 1);
    EXPECT_EQ(toolbarButtonWithFocus(), QString());
    // After the insertion the focus widget is the page view itself or a widget inside it.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == window->preview() || window->preview()->isAncestorOf(focus))
        << focus->metaObject()->className();
}

TEST_F(PageClipboardTest, TheInsertCommandsPutObjectsOnTheShownPage) {
    auto window = openWindow();
    // The shape button opens the shape window, which is then hidden before the insert commands
    // run.
    EXPECT_TRUE(window->tbiShape()->isEnabled());
    window->shapeAction();
    ASSERT_NE(window->shapeWindowController()->window(), nullptr);
    EXPECT_TRUE(window->shapeWindowController()->window()->isVisible());
    window->shapeWindowController()->hideWindow();

    window->addTextAction();
    window->addCalendarAction();
    window->chooseShapeAtIndex(1);
    // The text box, the calendar and the shape are stacked in the order they were inserted.
    ASSERT_EQ(page(*window)->graphCount(), 3);
    EXPECT_EQ(page(*window)->graphs()[0]->graphType(), KXGraphTypeText);
    EXPECT_EQ(page(*window)->graphs()[1]->graphType(), KXGraphTypeCalendar);
    EXPECT_EQ(static_cast<KXShape*>(page(*window)->graphs()[2].get())->shapeType(), 14u);
    EXPECT_EQ(window->preview()->selectedGraphs(), KXCanvas::GraphList({page(*window)->graphs()[2]}));
    // Each insertion advanced the cascade by one step.
    EXPECT_NEAR(window->insertOffset().x, 0.03, 1e-12);

    // The open dialog: cancelled, then two files of which one is a picture.
    desktop.answerOpen = [](const kx::FileChooser&) { return QStringList(); };
    // The chooser is cancelled, so the page keeps its three objects.
    window->insertImageFromFinder();
    EXPECT_EQ(page(*window)->graphCount(), 3);
    // The chooser takes any number of images, of every kind the loaders read.
    ASSERT_EQ(desktop.choosers.size(), 1u);
    // Its title says what the chosen files are for, not the menu item that opened it.
    EXPECT_EQ(desktop.choosers[0].title, QStringLiteral("Choose Photos to Insert"));
    EXPECT_TRUE(desktop.choosers[0].multiple);
    ASSERT_EQ(desktop.choosers[0].nameFilters.size(), 1);
    EXPECT_TRUE(desktop.choosers[0].nameFilters[0].contains(QStringLiteral("*.png")));
    EXPECT_TRUE(desktop.choosers[0].nameFilters[0].contains(QStringLiteral("*.jpng")));
    const QString png = imageFile(QStringLiteral("chosen.png"), 300, 300);
    // One readable picture and one path with no file behind it: one photo is added and one alert
    // names the missing file.
    desktop.answerOpen = [&](const kx::FileChooser&) { return QStringList({png, dir.filePath("none.jpg")}); };
    window->insertImageFromFinder();
    ASSERT_EQ(page(*window)->graphCount(), 4);
    EXPECT_EQ(page(*window)->graphs().back()->graphType(), KXGraphTypePhoto);
    ASSERT_EQ(alerts.size(), 1);
    ASSERT_FALSE(desktop.alerts.empty());
    EXPECT_EQ(desktop.alerts.back().informative, QStringLiteral("“none.jpg”"));
    // Cleared so that the next check counts only the alert from addImageWithPath.
    alerts.clear();

    // A file that gives no picture inserts nothing and says so.
    EXPECT_FALSE(window->addImageWithPath(dir.filePath(QStringLiteral("none.jpg"))));
    EXPECT_EQ(page(*window)->graphCount(), 4);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front().contains(QStringLiteral("none.jpg")));
    // A readable path returns true and adds one photo.
    EXPECT_TRUE(window->addImageWithPath(png));
    EXPECT_EQ(page(*window)->graphCount(), 5);

    // A photo picked in this window's photos tab is added; one picked in another window's is not.
    const kx::ValueDictionary info{{QStringLiteral("kIMBAddPhotoPathKey"), kx::Value(png)}};
    auto& center = kx::NotificationCenter::defaultCenter();
    // Posted with this window's resource controller as sender, it adds a photo to this window's
    // page.
    center.post(QStringLiteral("kIMBAddPhotoAction"), window->resourceVC(), info);
    EXPECT_EQ(page(*window)->graphCount(), 6);
    auto other = openWindow();
    // Posted by the other window's controller, it adds to that window's page only and leaves this
    // one at six.
    center.post(QStringLiteral("kIMBAddPhotoAction"), other->resourceVC(), info);
    EXPECT_EQ(page(*window)->graphCount(), 6);
    EXPECT_EQ(page(*other)->graphCount(), 1);
}

}  // namespace

