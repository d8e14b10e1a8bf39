/*
 * Samples single pixels as un-premultiplied RGBA and compares two images channel by channel. Every
 * comparison first converts both images to RGBA8888, so each pixel is four bytes (red, green,
 * blue, alpha) in memory and rows can be walked by scanline. Images of different sizes are never
 * compared pixel by pixel; each function returns a marker value for them instead.
 */
#include "pixel_probe.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace kxtest {

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

Rgba pixelAt(const QImage& image, int x, int y) {
    // Outside the image every channel is -1, a value no real pixel has.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return Rgba{-1, -1, -1, -1};
    const QColor c = image.pixelColor(x, y);  // pixelColor un-premultiplies
    return Rgba{c.red(), c.green(), c.blue(), c.alpha()};
}

Rgba pixelAtYUp(const QImage& image, int x, int y) {
    // Row 0 of the y-up space is the last memory row: in a 10-row image y = 3 reads row 6.
    return pixelAt(image, x, image.height() - 1 - y);
}

::testing::AssertionResult colorNear(const Rgba& actual, const Rgba& expected, int tolerance) {
    const bool ok = std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
                    std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

static QImage normalised(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGBA8888);
}

int maxChannelDifference(const QImage& a, const QImage& b) {
    // Two null images have equal sizes and give 0 here, since the loop runs over no rows.
    if (a.size() != b.size())
        return -1;
    const QImage x = normalised(a), y = normalised(b);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        // Only width * 4 bytes per row are compared, so padding at the end of a scanline is
        // ignored.
        for (int i = 0; i < x.width() * 4; ++i)
            worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
    }
    return worst;
}

double fractionDiffering(const QImage& a, const QImage& b, int tolerance) {
    // Different sizes count as entirely different; the null check also keeps the division below
    // from being by zero.
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = normalised(a), y = normalised(b);
    long differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col) {
            for (int ch = 0; ch < 4; ++ch) {
                if (std::abs(int(p[col * 4 + ch]) - int(q[col * 4 + ch])) > tolerance) {
                    ++differing;
                    // A pixel counts once however many channels differ. With 2 of 100 pixels off,
                    // the result is 0.02.
                    break;
                }
            }
        }
    }
    return double(differing) / (double(x.width()) * x.height());
}

double meanColorDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    // Two null images of equal size have no pixels to average over and count as equal.
    if (a.isNull())
        return 0;
    const QImage x = normalised(a), y = normalised(b);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col)
            for (int ch = 0; ch < 3; ++ch)
                sum += std::abs(int(p[col * 4 + ch]) - int(q[col * 4 + ch]));
    }
    return sum / (3.0 * x.width() * x.height());
}

}  // namespace kxtest
