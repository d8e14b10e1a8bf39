// SVG documents whose own entities would expand to gigabytes, or that hold more elements than any drawing:
// every reader refuses them whole, as damaged pictures, and at once; documents that use a few entities as
// drawing programs write them still read.
#include "images/image_loading.h"
#include "images/svg_image.h"
#include "images/svg_limits.h"
#include "images/svg_parser.h"
#include "images/svg_wide_reader.h"

#include "support/qt_message_check.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Far more than a refusal needs; reading such a document in full took minutes.
constexpr qint64 kEntityGuardMs = 5000;

// A document that declares `entity` as "e" (and "f" as two of it) and draws a square before `body`.
QByteArray withEntity(const QByteArray& entity, const QByteArray& body) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY e \"" + entity + "\">\n<!ENTITY f \"&e;&e;\">\n]>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">"
           "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>" +
           body + "</svg>";
}

QByteArray asUtf16(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8).replace(QStringLiteral("version=\"1.0\""),
                                                         QStringLiteral("version=\"1.0\" encoding=\"UTF-16\""));
    QByteArray bytes("\xff\xfe", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

struct HostileSVG {
    const char* name;
    QByteArray data;
};

std::vector<HostileSVG> hostileDocuments() {
    const QByteArray long4000(4000, 'x');
    return {
        {"300000 references in a text", withEntity(long4000, "<text>" + QByteArray("&e;").repeated(300000) + "</text>")},
        {"100000 references in a class", withEntity(long4000, "<g class=\"" + QByteArray("&e;").repeated(100000) + "\"/>")},
        {"just past the limit", withEntity(long4000, "<text>" + QByteArray("&e;").repeated(300) + "</text>")},
        {"nested references", withEntity(QByteArray(2000, 'y'), "<text>" + QByteArray("&f;").repeated(2000) + "</text>")},
        {"in UTF-16", asUtf16(withEntity(long4000, "<text>" + QByteArray("&e;").repeated(20000) + "</text>"))},
        {"too many elements", withEntity("#ff0000", QByteArray("<g/>").repeated(kx::kMaximumSVGElements + 1))},
    };
}

class SVGLimits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString write(const QByteArray& data) {
        const QString path = dir.filePath(QStringLiteral("clipart.svg"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(SVGLimits, DocumentsBeyondTheLimitsAreRefusedWholeByEveryReader) {
    for (const HostileSVG& c : hostileDocuments()) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.data);
        QElapsedTimer clock;
        clock.start();
        {
            kxtest::ExpectedQtWarning refused(QStringLiteral("^parserError: "));
            KXSVGParser parser(c.data);
            EXPECT_FALSE(parser.parseSVGDocument());
            EXPECT_TRUE(parser.paths().empty());
            EXPECT_EQ(parser.viewBox(), kx::Rect());
        }
        const SVGWideReading wide = readWideSVG(c.data);
        EXPECT_TRUE(wide.refused);
        EXPECT_TRUE(wide.paths.empty());
        // As clip-art on a page, in a list or a content pack's thumbnails: no picture.
        const auto picture = KXSVGImage::imageWithSVGData(c.data);
        EXPECT_EQ(picture->size(), kx::Size());
        EXPECT_TRUE(picture->styledPaths().empty());
        EXPECT_TRUE(loadImageFromFile(path).isNull());
        EXPECT_TRUE(rasterizeSVGFile(path, 64, 64).isNull());
        EXPECT_LT(clock.elapsed(), kEntityGuardMs);
    }
}

// Drawing programs declare a few entities (namespaces, a shared colour) and refer to them a few times.
TEST_F(SVGLimits, DocumentsThatUseAFewEntitiesStillRead) {
    const QByteArray data = withEntity("#00ff00", "<rect x=\"20\" width=\"10\" height=\"10\" fill=\"&e;\"/>" +
                                                      QByteArray("<g class=\"&e; &f;\"/>").repeated(50));
    EXPECT_TRUE(kx::svgDocumentWithinLimits(data));
    KXSVGParser parser(data);
    EXPECT_TRUE(parser.parseSVGDocument());
    EXPECT_EQ(parser.paths().size(), 2u);
    const SVGWideReading wide = readWideSVG(data);
    EXPECT_FALSE(wide.refused);
    EXPECT_EQ(wide.paths.size(), 2u);
    const auto picture = KXSVGImage::imageWithSVGData(data);
    EXPECT_EQ(picture->size(), kx::Size(100, 50));
    EXPECT_EQ(rasterizeSVGFile(write(data), 100, 50).pixelSize(), kx::Size(100, 50));
}

}  // namespace
