// A PNG of any size made without drawing a picture: every pixel black (and transparent, with alpha), its rows
// compressed as they are made, so that a picture of a gigabyte of pixels is a file of a megabyte, made in about
// a second.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QtEndian>

#include <vector>

#include <zlib.h>

namespace kxtest {

inline QByteArray blankPng(const QSize& size, bool alpha = true) {
    const auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray length(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), length.data());
        const QByteArray body = QByteArray(type) + data;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                              crc.data());
        return length + body + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 8;                 // bits a sample
    header[9] = alpha ? 6 : 2;     // RGBA or RGB
    // Each row: its filter (none) and its samples, all zero.
    const std::vector<Bytef> row(std::size_t(1 + qint64(size.width()) * (alpha ? 4 : 3)), 0);
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, 15, 9, Z_RLE);
    QByteArray compressed;
    std::vector<Bytef> out(1 << 16);
    for (int y = 0; y <= size.height(); ++y) {
        const bool last = y == size.height();
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", {});
}

}  // namespace kxtest
