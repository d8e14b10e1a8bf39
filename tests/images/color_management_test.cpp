// CMYK JPEG files converted through their embedded colour profile, checked against ImageMagick's conversion
// of the same file through the same profile (Little CMS inside it too): whole, scaled while decoding, and
// turned by its EXIF orientation. A CMYK file without a profile keeps Qt's plain conversion.
#include "images/image_loading.h"
#include "support/outside_tools.h"
#include "support/run_program.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A CMYK profile every test machine has: Ghostscript's default (an Artifex SWOP press profile).
const QString kCmykProfile = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
const QString kSrgbProfile = QStringLiteral("/usr/share/color/icc/ghostscript/srgb.icc");

struct Difference {
    double mean = 0;     // over every channel of every pixel, in levels of 255
    int largest = 0;
};

Difference difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    Difference d;
    if (x.size() != y.size())
        return {255, 255};
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            for (const int channel : {qRed(p[column]) - qRed(q[column]), qGreen(p[column]) - qGreen(q[column]),
                                      qBlue(p[column]) - qBlue(q[column])}) {
                sum += std::abs(channel);
                d.largest = std::max(d.largest, std::abs(channel));
            }
        }
    }
    d.mean = sum / (3.0 * x.width() * x.height());
    return d;
}

class CmykJpeg : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_TOOLS("convert", "exiftool");
        ASSERT_TRUE(QFile::exists(kCmykProfile)) << "Ghostscript's colour profiles are missing (scripts/setup)";
        ASSERT_TRUE(dir.isValid());
        // Saturated primaries and secondaries, skin and sky tones and a grey ramp: where a press profile and
        // the plain formula part most.
        QImage picture(240, 160, QImage::Format_RGB32);
        QPainter painter(&picture);
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow,
                                  QColor(128, 0, 128), QColor(224, 172, 140), QColor(90, 160, 230), QColor(40, 40, 40)};
        for (int i = 0; i < 10; ++i)
            painter.fillRect(QRect((i % 5) * 48, (i / 5) * 60, 48, 60), colours[i]);
        QLinearGradient ramp(0, 0, 240, 0);
        ramp.setColorAt(0, Qt::black);
        ramp.setColorAt(1, Qt::white);
        painter.fillRect(QRect(0, 120, 240, 40), ramp);
        painter.end();
        ASSERT_TRUE(picture.save(path("rgb.png")));
        run("convert", {path("rgb.png"), "-profile", kSrgbProfile, "-profile", kCmykProfile, "-quality", "95",
                        path("cmyk.jpg")});
        ASSERT_EQ(output("identify", {"-format", "%[colorspace]", path("cmyk.jpg")}), "CMYK");
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    static void run(const QString& program, const QStringList& arguments) {
        const kxtest::ProgramResult result = kxtest::runProgram(program, arguments);
        ASSERT_TRUE(result.succeeded()) << program.toStdString() << ": " << result.standardError.constData();
    }
    static QString output(const QString& program, const QStringList& arguments) {
        const kxtest::ProgramResult result = kxtest::runProgram(program, arguments);
        EXPECT_TRUE(result.succeeded()) << program.toStdString() << ": " << result.standardError.constData();
        return QString::fromUtf8(result.standardOutput).trimmed();
    }
    // ImageMagick's conversion of a file through its embedded profile into sRGB, with the perceptual intent
    // (which Little CMS gives with black point compensation).
    QImage managedReference(const QString& jpeg, const QStringList& extra = {}) {
        const QString png = jpeg + ".reference.png";
        run("convert", QStringList{jpeg, "-intent", "Perceptual", "-black-point-compensation", "-profile", kSrgbProfile} +
                           extra + QStringList{png});
        return QImage(png);
    }

    QTemporaryDir dir;
};

TEST_F(CmykJpeg, IsConvertedThroughItsEmbeddedProfile) {
    const QImage reference = managedReference(path("cmyk.jpg"));
    ASSERT_FALSE(reference.isNull());
    const kx::Image loaded = loadImageFromFile(path("cmyk.jpg"));
    ASSERT_FALSE(loaded.isNull());
    const Difference d = difference(loaded.qimage(), reference);
    EXPECT_LT(d.mean, 1.5);
    EXPECT_LE(d.largest, 12);
    // Qt's own reading, the plain formula, is far from it: what the picture looked like before.
    const Difference plain = difference(QImage(path("cmyk.jpg")), reference);
    EXPECT_GT(plain.mean, 15);
    RecordProperty("mean_difference", QString::number(d.mean, 'f', 2).toStdString());
    RecordProperty("plain_formula_mean_difference", QString::number(plain.mean, 'f', 2).toStdString());

    // Decoded straight to a smaller size, the colours are the same.
    QFile file(path("cmyk.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const kx::Image small = decodeBitmapData(file.readAll(), 60);
    ASSERT_EQ(small.qimage().size(), QSize(60, 40));
    const QImage smallReference = reference.scaled(60, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(difference(small.qimage(), smallReference).mean, 3);
}

TEST_F(CmykJpeg, IsTurnedByItsOrientation) {
    run("exiftool", {"-q", "-n", "-overwrite_original", "-Orientation=6", path("cmyk.jpg")});
    const QImage reference = managedReference(path("cmyk.jpg"), {"-auto-orient"});
    ASSERT_EQ(reference.size(), QSize(160, 240));
    const kx::Image loaded = loadImageFromFile(path("cmyk.jpg"));
    ASSERT_EQ(loaded.qimage().size(), QSize(160, 240));
    EXPECT_LT(difference(loaded.qimage(), reference).mean, 1.5);
}

TEST_F(CmykJpeg, WithoutAProfileKeepsThePlainConversion) {
    run("convert", {path("cmyk.jpg"), "+profile", "*", path("bare.jpg")});
    ASSERT_EQ(output("identify", {"-format", "%[colorspace]", path("bare.jpg")}), "CMYK");
    const kx::Image loaded = loadImageFromFile(path("bare.jpg"));
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(difference(loaded.qimage(), QImage(path("bare.jpg"))).largest, 0);
}

}  // namespace
