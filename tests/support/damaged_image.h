// A damaged picture as people meet them (a copy cut short, a download that stopped): a PNG whose header is
// sound, so that its size can be read, but whose pixel data ends half way, so that no decoder gives a picture;
// and one too large to be decoded at all.
#pragma once

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>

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

// A PNG file's bytes whose header gives the size, with a few bytes of pixel data: a picture beyond what the
// program decodes when the size is (20000 x 20000, over its pixel bound), whatever its data holds.
inline QByteArray pngOfSize(quint32 width, quint32 height) {
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xffffffffu;
        for (const char c : bytes) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        QByteArray length(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), length.data());
        const QByteArray body = QByteArray(type) + data;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(crc32(body), crc.data());
        return length + body + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;  // bits a sample
    header[9] = 2;  // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", QByteArray::fromHex("789c030000000001")) + chunk("IEND", {});
}

}  // namespace kxtest
