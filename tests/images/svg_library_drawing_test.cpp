// A picture that librsvg draws keeps the document it read and its last drawing. Drawn again at another size,
// or from several threads at once, it must draw what a picture read afresh draws at that size.
#include "images/svg_image.h"
#include "platform/gfx/bitmap_context.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <thread>
#include <vector>

namespace {

// Text lies beyond the program's own reader, so this file is always drawn by librsvg.
const QByteArray kTextPicture =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 80 40\">"
    "<rect width=\"80\" height=\"40\" fill=\"#ffffe0\"/><text x=\"6\" y=\"30\" font-family=\"sans-serif\" "
    "font-size=\"28\" fill=\"#000080\">Ab</text></svg>";

QByteArray drawnInSide(const KXSVGImage& picture, int side) {
    kx::BitmapContext context(side, side / 2);
    picture.drawInRect(context, kx::Rect(0, 0, side, side / 2));
    const QImage pixels = context.makeImage().qimage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4));
    return hash.result();
}

}  // namespace

TEST(SVGLibraryDrawing, APictureDrawsTheSameAgainAtAnySizeAndOnAnyThread) {
    const std::array<int, 3> sides = {40, 160, 96};
    std::map<int, QByteArray> afresh;
    for (int side : sides)
        afresh[side] = drawnInSide(*KXSVGImage::imageWithSVGData(kTextPicture), side);
    ASSERT_NE(afresh[40], afresh[160]);

    const auto picture = KXSVGImage::imageWithSVGData(kTextPicture);
    ASSERT_TRUE(picture->isDrawnByLibrary());
    for (int side : {40, 40, 160, 40, 96, 96, 160}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(drawnInSide(*picture, side), afresh[side]);
    }

    std::vector<std::thread> threads;
    std::vector<std::vector<QByteArray>> drawn(4);
    for (size_t t = 0; t < drawn.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i)
                drawn[t].push_back(drawnInSide(*picture, sides[(t + size_t(i)) % sides.size()]));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < drawn.size(); ++t) {
        for (size_t i = 0; i < drawn[t].size(); ++i)
            EXPECT_EQ(drawn[t][i], afresh[sides[(t + i) % sides.size()]]) << "thread " << t << ", drawing " << i;
    }
}
