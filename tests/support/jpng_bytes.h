// JPNG data built in tests: a JPEG stream with the colour, a PNG stream with the opacity, and the 16-byte footer
// that gives their lengths, version 1.0 and the tag.
#pragma once

#include <QByteArray>
#include <QtEndian>

namespace kxtest {

inline QByteArray jpngBytes(const QByteArray& jpeg, const QByteArray& opacity) {
    QByteArray footer(16, '\0');
    qToLittleEndian(quint32(jpeg.size()), footer.data());
    qToLittleEndian(quint32(opacity.size()), footer.data() + 4);
    qToLittleEndian(quint16(16), footer.data() + 8);
    footer[10] = 1;
    footer[11] = 0;
    qToLittleEndian(quint32(0x4A504E47), footer.data() + 12);
    return jpeg + opacity + footer;
}

}  // namespace kxtest
