// Shrinking a picture while its rows arrive one at a time, so that a picture far larger than the result is
// never held whole: each output pixel is the average of the source area it covers, source pixels on its edges
// counting in part (a box filter with fractional edges). Only the output and two rows of sums are held.
//
// Rows are 8-bit grey or ARGB32_Premultiplied pixels.
#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace kx {

class AreaDownscaler {
public:
    // From `from` to `to` pixels (neither side larger than the source's), making an output image of `format`:
    // Grayscale8, or ARGB32_Premultiplied for colour. The output is null (isValid false) when its memory cannot
    // be had or the sizes are not usable.
    AreaDownscaler(const QSize& from, const QSize& to, QImage::Format format);

    bool isValid() const { return !m_output.isNull(); }
    // The next source row, from.width() pixels; rows past the last are ignored.
    void addRow(const uchar* row);
    // The output once every source row was added; null before.
    QImage result() const;

    // The memory a downscale holds besides its output, in bytes.
    static qint64 workingBytes(const QSize& from, const QSize& to, QImage::Format format);

private:
    void finishRow(int row);

    QSize m_from, m_to;
    int m_channels = 4;
    QImage m_output;
    int m_nextSourceRow = 0;
    // Per output column, the first source column it covers, how many, and their weights (in m_weights).
    std::vector<int> m_firstColumn, m_columnCount, m_weightStart;
    std::vector<float> m_weights;
    std::vector<float> m_rowSums;     // one source row averaged across, per output column and channel
    std::vector<float> m_current;     // sums of the output row being made
};

// The image shrunk to `to` (no side larger than the image's) by the same averaging, its rows converted one at
// a time: a grey image (Grayscale8 or Grayscale16) stays grey, any other becomes ARGB32_Premultiplied. The
// whole image is never converted to another format. Null when the output cannot be made.
QImage downscaleImage(const QImage& image, const QSize& to);

}  // namespace kx
