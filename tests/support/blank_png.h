// A PNG of any size made without drawing a picture or compressing its pixels: every pixel black (and
// transparent, with alpha), so that its rows, filter bytes and all, are nothing but zeros. Their compressed
// stream is one compressed megabyte of zeros repeated (each a block of its own that refers to nothing before
// it) and the rest, so that a picture of a gigabyte of pixels is a file of about a megabyte, made in moments.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QtEndian>

#include <vector>

#include <zlib.h>

namespace kxtest {

// Raw deflate data of `count` zero bytes: with `last`, the stream's final block; otherwise whole blocks that end
// on a byte and leave nothing for later blocks to refer to.
inline QByteArray deflatedZeros(qint64 count, bool last) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const std::vector<Bytef> zeros(std::size_t(count), 0);
    std::vector<Bytef> out(std::size_t(deflateBound(&stream, uLong(count)) + 64));
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = uInt(count);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    const QByteArray made(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
    deflateEnd(&stream);
    return made;
}

inline QByteArray blankPng(const QSize& size, bool alpha = true) {
    const auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray length(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), length.data());
        const QByteArray body = QByteArray(type) + data;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                              crc.data());
        return length + body + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 8;              // bits a sample
    header[9] = alpha ? 6 : 2;  // RGBA or RGB
    // Each row: its filter (none) and its samples, all zero.
    const qint64 total = qint64(size.height()) * (1 + qint64(size.width()) * (alpha ? 4 : 3));
    constexpr qint64 kPiece = qint64(1) << 20;
    const QByteArray piece = deflatedZeros(kPiece, false);
    QByteArray compressed("\x78\xda", 2);  // zlib's header: deflate, a 32 KiB window, best compression
    compressed.reserve(qsizetype(total / kPiece + 1) * piece.size() + 64);
    for (qint64 left = total; left > kPiece; left -= kPiece)
        compressed += piece;
    compressed += deflatedZeros(total % kPiece ? total % kPiece : kPiece, true);
    // The Adler-32 checksum of zeros: its low sum stays 1, its high one counts the bytes.
    compressed += QByteArray(4, '\0');
    qToBigEndian<quint32>(quint32(total % 65521) << 16 | 1u, compressed.data() + compressed.size() - 4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", {});
}

}  // namespace kxtest
