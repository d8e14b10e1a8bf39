// SVG files as the program reads them when a person adds one: files that keep to the program's own
// drawing conventions draw exactly as they always have, and other files draw what other programs show.
#include "images/image_loading.h"
#include "images/svg_image.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

QByteArray pixelHash(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4));
    return QByteArray::number(pixels.width()) + "x" + QByteArray::number(pixels.height()) + ":" +
           hash.result().toHex().left(16);
}

// The drawings the program's own files gave before the reader learnt the wider forms: for each file, the
// picture at its own size and fitted into 32, 120 and 512 pixels, as the image loader draws an added file.
const std::map<QString, QByteArray> kRecordedDrawings = {
    {"tests/images/fixtures/svg/caps_joins.svg", "120x120:cc62d7d0cffb4b75 32x32:878b576a3cfcc241 120x120:cc62d7d0cffb4b75 512x512:651674aab5ce5769"},
    {"tests/images/fixtures/svg/dashes.svg", "120x120:dfdf0d12d16a10cf 32x32:40acfc0d08fb3745 120x120:dfdf0d12d16a10cf 512x512:7cf9ff1b8c6b3a16"},
    {"tests/images/fixtures/svg/gradients.svg", "120x120:f5169f1edc5eb7ab 32x32:6dd9207bea193bb7 120x120:f5169f1edc5eb7ab 512x512:a843e95055d2460d"},
    {"tests/images/fixtures/svg/shapes.svg", "120x120:5ccd18656f3133de 32x32:e4afaf87a35cb47e 120x120:5ccd18656f3133de 512x512:7e4f198c7b5b05a6"},
    {"tests/images/fixtures/svg/winding.svg", "120x120:33ae20f821d7026e 32x32:587805b7fcf2a781 120x120:33ae20f821d7026e 512x512:75b38705909e3a9f"},
    {"fuzz/corpus/svg_reader/dashes.svg", "120x120:dfdf0d12d16a10cf 32x32:40acfc0d08fb3745 120x120:dfdf0d12d16a10cf 512x512:7cf9ff1b8c6b3a16"},
    {"fuzz/corpus/svg_reader/entities.svg", "10x10:d4b30269f0959668 32x32:427c3eecb4119c1c 120x120:938b2c566383f047 512x512:b34387368ca5d28a"},
    {"fuzz/corpus/svg_reader/far_gradient_rect.svg", "0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d"},
    {"fuzz/corpus/svg_reader/gradients.svg", "120x120:f5169f1edc5eb7ab 32x32:6dd9207bea193bb7 120x120:f5169f1edc5eb7ab 512x512:a843e95055d2460d"},
    {"fuzz/corpus/svg_reader/huge_viewbox_side.svg", "0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d 0x0:da39a3ee5e6b4b0d"},
    {"fuzz/corpus/svg_reader/paths.svg", "40x40:6989d76ce30a54d9 32x32:5937164658c319b3 120x120:a521f63b97419f6a 512x512:92039e63a999d1ba"},
    {"fuzz/corpus/svg_reader/shapes.svg", "120x120:5ccd18656f3133de 32x32:e4afaf87a35cb47e 120x120:5ccd18656f3133de 512x512:7e4f198c7b5b05a6"},
    {"packaging/linux/org.kollage.Kollage.svg", "64x64:5245abb957ba1172 32x32:71ccbe8781a9cc07 120x120:9dd9b7e6ac95c09d 512x512:0dbf837e1194954e"},
};

QStringList ownFiles() {
    QStringList files;
    for (const char* folder : {KX_FIXTURES_DIR "/svg", KX_SOURCE_DIR "/fuzz/corpus/svg_reader", KX_SOURCE_DIR "/packaging/linux"}) {
        const QDir dir(QString::fromUtf8(folder));
        for (const QString& name : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

QByteArray drawings(const QString& file) {
    QByteArray result = pixelHash(KXSVGImage::imageWithContentsOfFile(file)->image().qimage());
    for (int side : {32, 120, 512})
        result += " " + pixelHash(rasterizeSVGFile(file, side, side).qimage());
    return result;
}

}  // namespace

TEST(SVGFiles, TheProgramsOwnFilesDrawAsTheyAlwaysHave) {
    const QStringList files = ownFiles();
    ASSERT_GE(files.size(), 13);
    QString table;
    for (const QString& file : files) {
        const QString name = QDir(QStringLiteral(KX_SOURCE_DIR)).relativeFilePath(file);
        const QByteArray drawn = drawings(file);
        table += QStringLiteral("    {\"%1\", \"%2\"},\n").arg(name, QString::fromLatin1(drawn));
        const auto recorded = kRecordedDrawings.find(name);
        if (recorded == kRecordedDrawings.end())
            ADD_FAILURE() << "no recorded drawing for " << name.toStdString();
        else
            EXPECT_EQ(drawn, recorded->second) << name.toStdString();
    }
    if (HasFailure())
        std::printf("%s", qPrintable(table));
}
