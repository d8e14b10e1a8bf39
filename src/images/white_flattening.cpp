#include "images/white_flattening.h"

#include <QSysInfo>

#include <algorithm>
#include <utility>

namespace {

// Over white, a premultiplied channel c of alpha a becomes c + (255 - a): exact in whole levels, and
// nothing to do for an opaque pixel.
void flattenPremultipliedRows(QImage& picture, int alphaByte) {
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        uchar* pixel = picture.scanLine(y);
        for (int x = 0; x < width; ++x, pixel += 4) {
            const int missing = 255 - pixel[alphaByte];
            if (missing == 0)
                continue;
            for (int channel = 0; channel < 4; ++channel)
                pixel[channel] = uchar(std::min(255, pixel[channel] + missing));
        }
    }
}

// The byte of a 32-bit pixel that holds its alpha, for the premultiplied formats flattened in place.
int alphaByteOf(QImage::Format format) {
    if (format == QImage::Format_RGBA8888_Premultiplied)
        return 3;
    // ARGB32 words: alpha is the top byte, the last in memory on a little-endian machine, the first on others.
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
}

}  // namespace

namespace kx {

QImage flattenOnWhite(QImage picture) {
    if (picture.isNull() || !picture.hasAlphaChannel())
        return picture;
    QImage::Format format = picture.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGBA8888_Premultiplied) {
        picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        format = QImage::Format_ARGB32_Premultiplied;
        if (picture.isNull())
            return picture;
    }
    // scanLine() detaches: a picture someone else holds is copied once here, never changed under them.
    flattenPremultipliedRows(picture, alphaByteOf(format));
    picture.reinterpretAsFormat(format == QImage::Format_RGBA8888_Premultiplied ? QImage::Format_RGBX8888
                                                                                : QImage::Format_RGB32);
    return picture;
}

}  // namespace kx
