// Dropped HTML is laid out to size the text object it makes, and the pictures it names (a local file, a data:
// address) take their room in that layout. They are read by the program's bitmap decoding: a picture the
// program refuses (a JPEG of more marker segments than its readers take) takes the room of a picture that
// cannot be read, never the seconds Qt's reader would spend on it.
#include "canvas/canvas_view.h"
#include "model/canvas.h"
#include "model/shape.h"
#include "page_layers/canvas_layer.h"
#include "platform/gfx/jpeg_markers.h"
#include "support/file_bytes.h"
#include "support/jpeg_marker_bytes.h"
#include "view_events.h"

#include "model/page_test_support.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class DroppedHtmlPictures : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::registerPageClasses();
        ASSERT_TRUE(dir.isValid());
        rig = std::make_unique<kxtest::ViewRig>(QSize(1000, 800));
        page = rig->showPage(800, 600);
        kxtest::endEvent();
    }
    void TearDown() override { rig.reset(); }

    // The size, on the page, of the text object a drop of the HTML makes.
    kx::Size droppedTextSize(const QString& html) {
        QMimeData data;
        data.setText(QStringLiteral("Greetings"));
        data.setHtml(html);
        // Handed to the view's own event handling, as the drag manager of a real drag does.
        const QPointF at = rig->view->viewPointForPagePoint({400, 300});
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject*>(rig->view)->event(&move);
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        static_cast<QObject*>(rig->view)->event(&event);
        kxtest::endEvent();
        EXPECT_TRUE(event.isAccepted());
        if (page->canvas()->graphCount() == 0)
            return {};
        const kx::Size size = page->canvas()->graphs().back()->relativeRect().size;
        page->canvas()->removeGraphAtIndex(page->canvas()->graphCount() - 1);
        return size;
    }
    QString file(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(kxtest::writeFile(path, bytes));
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<kxtest::ViewRig> rig;
    std::shared_ptr<KXCanvasLayer> page;
};

}  // namespace

TEST_F(DroppedHtmlPictures, APictureOfTooManyMarkerSegmentsOrScansTakesTheRoomOfAnUnreadablePicture) {
    // Tall enough to make the text object taller than its line of text alone.
    const QByteArray picture = kxtest::qtJpeg(QSize(40, 160));
    const QByteArray refused = kxtest::withSegmentsAt(picture, 2, kx::kMaximumJpegMarkerSegments);
    const QByteArray scans = kxtest::progressiveJpegOfScans(QSize(40, 160), kx::kMaximumJpegScans);
    const QString readable = file("readable.jpg", picture);
    const QString unreadable = file("unreadable.jpg", "not a picture at all");
    const QString tooMany = file("too many segments.jpg", refused);
    const QString tooManyScans = file("too many scans.jpg", scans);
    const auto html = [](const QString& source) {
        return QStringLiteral("<p>Greetings<img src=\"%1\"></p>").arg(source);
    };
    const auto dataAddress = [](const QByteArray& bytes) {
        return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
    };
    const kx::Size withPicture = droppedTextSize(html(QUrl::fromLocalFile(readable).toString()));
    const kx::Size withUnreadable = droppedTextSize(html(QUrl::fromLocalFile(unreadable).toString()));
    ASSERT_GT(withPicture.height, withUnreadable.height * 1.5);
    struct Case {
        const char* name;
        QString source;
        kx::Size size;
    } cases[] = {
        {"a readable picture's data: address", dataAddress(picture), withPicture},
        {"a readable picture by its path", readable, withPicture},
        {"a file: address", QUrl::fromLocalFile(tooMany).toString(), withUnreadable},
        {"a path", tooMany, withUnreadable},
        {"a data: address", dataAddress(refused), withUnreadable},
        {"a path, too many scans", tooManyScans, withUnreadable},
        {"a data: address, too many scans", dataAddress(scans), withUnreadable},
    };
    for (const Case& c : cases) {
        const kx::Size size = droppedTextSize(html(c.source));
        EXPECT_DOUBLE_EQ(size.width, c.size.width) << c.name;
        EXPECT_DOUBLE_EQ(size.height, c.size.height) << c.name;
    }
}
