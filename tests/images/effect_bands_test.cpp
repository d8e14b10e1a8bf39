// Colour effects on a large picture run over bands of rows on several threads: the picture must be the one
// the effect gives run over the picture in one piece.
#include "images/image_effect_manager.h"
#include "images/photo_filter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// A picture with every colour component changing along both directions; with `translucent`, every third
// row has its alpha changing along the row, clear pixels among them.
QImage effectBandsPicture(int width, int height, bool translucent) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y,
                                QColor((x * 255) / width, (y * 255) / height, (x * 7 + y * 3) % 256,
                                       translucent && y % 3 == 0 ? (x * 5) % 256 : 255));
    return image;
}

// The effect run over slices of 64 rows, each small enough to be processed in one piece, laid one under
// the other.
QImage bySlices(const QImage& picture, const KXEffectData* effect, const KXPhotoFilter& filter) {
    QImage joined(picture.size(), QImage::Format_RGBA8888_Premultiplied);
    for (int first = 0; first < picture.height(); first += 64) {
        const int rows = std::min(64, picture.height() - first);
        const QImage slice =
            applyEffectToImage(kx::Image(picture.copy(0, first, picture.width(), rows)), effect,
                               filter.exposureFilter(), filter.hueFilter(), filter.colorControls())
                .qimage();
        for (int y = 0; y < rows; ++y)
            std::memcpy(joined.scanLine(first + y), slice.constScanLine(y), std::size_t(slice.width()) * 4);
    }
    return joined;
}

struct BandsCase {
    const char* name;
    int width, height;
    bool translucent;
};

void PrintTo(const BandsCase& c, std::ostream* os) {
    *os << c.name;
}

class EffectBandsTest : public testing::TestWithParam<BandsCase> {};

TEST_P(EffectBandsTest, ColourEffectsOnALargePictureAreTheEffectsInOnePiece) {
    const KXImageEffectManager manager(QStringLiteral(KX_SOURCE_DIR "/resources"));
    const QImage picture = effectBandsPicture(GetParam().width, GetParam().height, GetParam().translucent);
    KXPhotoFilter adjustments;
    adjustments.setSaturation(0.4f);
    adjustments.setBrightness(0.1f);
    KXPhotoFilter none;
    int compared = 0;
    for (const KXEffectDataPtr& effect : manager.effectDatas()) {
        // Effects with a radius (bloom) reach across rows; they are drawn in one piece.
        if (effect->filter() && effect->filter()->inputValues().count(QStringLiteral("inputRadius")))
            continue;
        for (const KXPhotoFilter* filter : {&none, &adjustments}) {
            SCOPED_TRACE(effect->effectName().toStdString() + (filter == &none ? "" : " with adjustments"));
            const kx::Image whole = applyEffectToImage(kx::Image(picture), effect.get(), filter->exposureFilter(),
                                                       filter->hueFilter(), filter->colorControls());
            ASSERT_FALSE(whole.isNull());
            ASSERT_EQ(whole.qimage().format(), QImage::Format_RGBA8888_Premultiplied);
            EXPECT_TRUE(whole.qimage() == bySlices(picture, effect.get(), *filter));
            // A picture decoded for an output comes in Qt's native format: the same effect, the same pixels.
            const kx::Image native = applyEffectToImage(
                kx::Image::keepingNativeFormat(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)),
                effect.get(), filter->exposureFilter(), filter->hueFilter(), filter->colorControls());
            EXPECT_TRUE(native.qimage() == whole.qimage());
            ++compared;
        }
    }
    EXPECT_GE(compared, 10);
}

// Photos as decoded (opaque), pictures with translucent and clear pixels, and heights that divide into
// bands and pieces of rows unevenly.
INSTANTIATE_TEST_SUITE_P(Pictures, EffectBandsTest,
                         testing::Values(BandsCase{"opaque", 300, 1000, false},
                                         BandsCase{"translucent", 300, 1000, true},
                                         BandsCase{"oddHeight", 211, 1037, true}),
                         [](const testing::TestParamInfo<BandsCase>& info) { return std::string(info.param.name); });

}  // namespace
