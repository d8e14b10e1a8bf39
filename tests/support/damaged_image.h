// A damaged picture as people meet them (a copy cut short, a download that stopped): a PNG whose header is
// sound, so that its size can be read, but whose pixel data ends half way, so that no decoder gives a picture.
#pragma once

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QString>

namespace kxtest {

// Writes the damaged PNG of `width` x `height` to the path; false when it cannot be written.
inline bool writeDamagedPng(const QString& path, int width = 64, int height = 48) {
    // Noise keeps the compressed pixel data long, so that cutting it leaves the header whole.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, noise.generate() | 0xff000000u);
    if (!image.save(path, "PNG"))
        return false;
    QFile file(path);
    return file.resize(file.size() / 2);
}

}  // namespace kxtest
