#include "images/area_downscaler.h"

#include "platform/gfx/pixel_memory.h"

#include <algorithm>

namespace kx {

namespace {

// One channel's average as a byte.
inline int toByte(float sum) {
    return std::clamp(int(sum + 0.5f), 0, 255);
}

}  // namespace

AreaDownscaler::AreaDownscaler(const QSize& from, const QSize& to, QImage::Format format)
    : m_from(from), m_to(to), m_channels(format == QImage::Format_Grayscale8 ? 1 : 4) {
    if (format != QImage::Format_Grayscale8 && format != QImage::Format_ARGB32_Premultiplied)
        return;
    if (from.isEmpty() || to.isEmpty() || to.width() > from.width() || to.height() > from.height())
        return;
    // Source column i covers [i * to, (i + 1) * to) and output column x covers [x * from, (x + 1) * from) of
    // the same line: whole numbers, so the weights are exact fractions and every output column's add up to one.
    const qint64 sw = from.width(), dw = to.width();
    m_firstColumn.resize(std::size_t(dw));
    m_columnCount.resize(std::size_t(dw));
    m_weightStart.resize(std::size_t(dw));
    m_weights.reserve(std::size_t(sw + dw));
    for (qint64 x = 0; x < dw; ++x) {
        const qint64 begin = x * sw, end = (x + 1) * sw;
        const qint64 first = begin / dw, last = (end + dw - 1) / dw - 1;
        m_firstColumn[std::size_t(x)] = int(first);
        m_columnCount[std::size_t(x)] = int(last - first + 1);
        m_weightStart[std::size_t(x)] = int(m_weights.size());
        for (qint64 i = first; i <= last; ++i) {
            const qint64 overlap = std::min((i + 1) * dw, end) - std::max(i * dw, begin);
            m_weights.push_back(float(double(overlap) / double(sw)));
        }
    }
    m_rowSums.assign(std::size_t(dw * m_channels), 0.f);
    m_current.assign(std::size_t(dw * m_channels), 0.f);
    m_output = zeroedImage(to.width(), to.height(), format);
}

void AreaDownscaler::addRow(const uchar* row) {
    if (!isValid() || m_nextSourceRow >= m_from.height())
        return;
    const qint64 y = m_nextSourceRow++;
    const int dw = m_to.width();
    // Across: each output column's average of the source row.
    if (m_channels == 1) {
        for (int x = 0; x < dw; ++x) {
            const uchar* p = row + m_firstColumn[std::size_t(x)];
            const float* w = m_weights.data() + m_weightStart[std::size_t(x)];
            float sum = 0;
            for (int k = 0, n = m_columnCount[std::size_t(x)]; k < n; ++k)
                sum += w[k] * float(p[k]);
            m_rowSums[std::size_t(x)] = sum;
        }
    } else {
        const quint32* pixels = reinterpret_cast<const quint32*>(row);
        for (int x = 0; x < dw; ++x) {
            const quint32* p = pixels + m_firstColumn[std::size_t(x)];
            const float* w = m_weights.data() + m_weightStart[std::size_t(x)];
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = 0, n = m_columnCount[std::size_t(x)]; k < n; ++k) {
                const quint32 v = p[k];
                a += w[k] * float(v >> 24);
                r += w[k] * float((v >> 16) & 0xff);
                g += w[k] * float((v >> 8) & 0xff);
                b += w[k] * float(v & 0xff);
            }
            float* s = m_rowSums.data() + 4 * x;
            s[0] = a, s[1] = r, s[2] = g, s[3] = b;
        }
    }
    // Down: source row y covers [y * to, (y + 1) * to) of the column, output row r covers [r * from,
    // (r + 1) * from); a source row is never taller than an output row, so it reaches into two at most.
    const qint64 sh = m_from.height(), dh = m_to.height();
    const qint64 begin = y * dh, end = (y + 1) * dh;
    const qint64 outputRow = begin / sh, rowEnd = (outputRow + 1) * sh;
    const auto add = [this](qint64 overlap, qint64 outputHeight) {
        const float weight = float(double(overlap) / double(outputHeight));
        for (std::size_t i = 0; i < m_current.size(); ++i)
            m_current[i] += weight * m_rowSums[i];
    };
    add(std::min(end, rowEnd) - begin, sh);
    if (end >= rowEnd) {
        finishRow(int(outputRow));
        if (end > rowEnd)
            add(end - rowEnd, sh);
    }
}

void AreaDownscaler::finishRow(int row) {
    if (row >= m_to.height())
        return;
    const int dw = m_to.width();
    uchar* out = m_output.scanLine(row);
    if (m_channels == 1) {
        for (int x = 0; x < dw; ++x)
            out[x] = uchar(toByte(m_current[std::size_t(x)]));
    } else {
        quint32* pixels = reinterpret_cast<quint32*>(out);
        for (int x = 0; x < dw; ++x) {
            const float* s = m_current.data() + 4 * x;
            // Rounding each channel on its own could leave a colour a step above its alpha.
            const int a = toByte(s[0]);
            const int r = std::min(a, toByte(s[1])), g = std::min(a, toByte(s[2])), b = std::min(a, toByte(s[3]));
            pixels[x] = quint32(a) << 24 | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
        }
    }
    std::fill(m_current.begin(), m_current.end(), 0.f);
}

QImage AreaDownscaler::result() const {
    return m_nextSourceRow == m_from.height() ? m_output : QImage();
}

qint64 AreaDownscaler::workingBytes(const QSize& from, const QSize& to, QImage::Format format) {
    const qint64 channels = format == QImage::Format_Grayscale8 ? 1 : 4;
    const qint64 sums = 2 * qint64(to.width()) * channels * qint64(sizeof(float));
    const qint64 columns = qint64(to.width()) * 3 * qint64(sizeof(int));
    const qint64 weights = (qint64(from.width()) + to.width()) * qint64(sizeof(float));
    return sums + columns + weights;
}

QImage downscaleImage(const QImage& image, const QSize& to) {
    if (image.isNull())
        return {};
    const QImage::Format source = image.format();
    const bool grey = source == QImage::Format_Grayscale8 || source == QImage::Format_Grayscale16;
    const QImage::Format working = grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32_Premultiplied;
    AreaDownscaler downscaler(image.size(), to, working);
    if (!downscaler.isValid())
        return {};
    // RGB32 pixels are opaque ARGB32_Premultiplied ones (their top byte is 0xff).
    const bool direct = source == working || source == QImage::Format_RGB32;
    for (int y = 0; y < image.height(); ++y) {
        if (direct) {
            downscaler.addRow(image.constScanLine(y));
            continue;
        }
        // One row at a time in the working format: a view of the row, converted.
        QImage line(image.constScanLine(y), image.width(), 1, image.bytesPerLine(), source);
        line.setColorTable(image.colorTable());
        const QImage converted = line.convertToFormat(working);
        if (converted.isNull())
            return {};
        downscaler.addRow(converted.constScanLine(0));
    }
    return downscaler.result();
}

}  // namespace kx
