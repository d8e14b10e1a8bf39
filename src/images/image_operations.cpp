/*
 * Pixel operations that leave their input unchanged. Scaling and fitting draw the image into a
 * bitmap context and take that context's image, releasing the context afterwards. Quarter turns
 * copy whole pixels into a new QImage of the same format. Grey conversion weighs premultiplied
 * RGBA bytes into 8-bit grey. The colour matrix builds a CIColorMatrix filter and runs an optional
 * second filter on its result.
 */
#include "images/image_operations.h"

#include "images/bitmap_contexts.h"
#include "images/geometry_utilities.h"

#include <cstdio>

kx::Image scaleImageToSize(const kx::Image& image, double w, double h) {
    if (image.isNull())
        return {};
    // An exact size match returns the input itself, sharing its pixels, so no redraw is paid.
    if (w == image.width() && h == image.height())
        return image;
    BitmapContextRef context = createBitmapContext(w, h);
    // When no context can be made, the unscaled input comes back rather than null.
    if (!context)
        return image;
    context->setInterpolationQuality(kx::InterpolationQuality::High);
    context->drawImage(kx::Rect(0, 0, context->width(), context->height()), image);
    kx::Image scaled = context->makeImage();
    releaseBitmapContext(context);
    return scaled;
}

kx::Image rotateImageByDegrees(const kx::Image& image, int angle) {
    if (image.isNull())
        return {};
    if (angle % 90 != 0)
        return image;
    // Normalises negative angles: -90 % 360 is -90, plus 360 is 270, and mod 360 stays 270, so -90
    // turns as 270.
    const int r = ((angle % 360) + 360) % 360;
    if (r == 0)
        return image;
    const QImage& src = image.qimage();
    const int w = src.width(), h = src.height();
    // 90 and 270 swap the sides: a 40 x 30 source gives a 30 x 40 destination.
    const bool quarter = r != 180;
    QImage dst(quarter ? h : w, quarter ? w : h, src.format());
    if (dst.isNull())
        return image;
    // Copying whole pixels of the source's own depth keeps its format, which is why grey images
    // stay grey.
    const int bytes = src.depth() / 8;  // 4 for colour, 1 for grey and alpha-only images
    for (int row = 0; row < dst.height(); ++row) {
        uchar* out = dst.scanLine(row);
        for (int x = 0; x < dst.width(); ++x, out += bytes) {
            // The input pixel that lands at column x of memory row `row` (row 0 on top).
            int sx = 0, srow = 0;
            switch (r) {
            case 90:  // counter-clockwise: the top row becomes the left column, read upward
                // Destination pixel (row, x) takes source column w-1-row of source row x. Source
                // row 0 therefore fills the left column, and the source's rightmost pixel lands at
                // the top.
                sx = w - 1 - row, srow = x;
                break;
            case 180:
                sx = w - 1 - x, srow = h - 1 - row;
                break;
            default:  // 270, clockwise: the top row becomes the right column, read downward
                sx = row, srow = h - 1 - x;
                break;
            }
            std::copy_n(src.constScanLine(srow) + sx * bytes, bytes, out);
        }
    }
    return kx::Image(dst);
}

kx::Image convertImageToGray(const kx::Image& image) {
    if (image.isNull())
        return {};
    if (image.isGray())
        return image;
    QImage gray(image.width(), image.height(), QImage::Format_Grayscale8);
    if (gray.isNull()) {
        std::fputs("Memory not allocated!\n", stderr);
        return {};
    }
    // Other formats are converted to premultiplied RGBA8888. Its bytes lie R, G, B, A in memory on
    // every byte order, which is how the loop below indexes them.
    const QImage rgba = image.format() == kx::Image::Format::RGBA
                            ? image.qimage()
                            : image.qimage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int row = 0; row < gray.height(); ++row) {
        const uchar* in = rgba.constScanLine(row);
        uchar* out = gray.scanLine(row);
        // Premultiplied components are the colour composited over black.
        for (int x = 0; x < gray.width(); ++x, in += 4)
            out[x] = uchar((299 * in[0] + 587 * in[1] + 114 * in[2] + 500) / 1000);
    }
    return kx::Image(gray);
}

kx::FilterPtr colorMatrixFilter(std::span<const float, 20> m) {
    kx::FilterPtr matrix = kx::Filter::filterWithName(QStringLiteral("CIColorMatrix"));
    matrix->setDefaults();
    auto vector3 = [](float a, float b, float c) { return kx::ValueArray{double(a), double(b), double(c)}; };
    matrix->setValueForKey(QStringLiteral("inputRVector"), vector3(m[0], m[1], m[2]));
    matrix->setValueForKey(QStringLiteral("inputGVector"), vector3(m[5], m[6], m[7]));
    matrix->setValueForKey(QStringLiteral("inputBVector"), vector3(m[10], m[11], m[12]));
    // Biases are given in 0..255 units and passed divided by 255. The alpha column (m3, m8, m13)
    // and the alpha row (m15-m19) are never set, so the defaults from setDefaults stand.
    matrix->setValueForKey(QStringLiteral("inputBiasVector"), vector3(m[4] / 255, m[9] / 255, m[14] / 255));
    return matrix;
}

kx::Image applyColorMatrixAndFilter(const kx::Image& image, const kx::FilterPtr& filter, std::span<const float, 20> m) {
    if (image.isNull())
        return {};
    kx::FilterImage result = colorMatrixFilter(m)->apply(kx::FilterImage(image));
    // The second filter runs only when one is given and the matrix produced an image; otherwise
    // the matrix result is returned as it is.
    if (filter && !result.isNull())
        result = filter->apply(result);
    return result.image;
}

kx::Image nsImageFittingSize(const kx::Image& image, double maxWidth, double maxHeight) {
    if (image.isNull())
        return {};
    const kx::Size fitted = aspectFitSize(image.pixelSize(), kx::Size(maxWidth, maxHeight));
    // The negated comparisons also reject NaN sizes, not just zero or negative ones.
    if (!(fitted.width > 0) || !(fitted.height > 0))
        return {};
    BitmapContextRef context = createBitmapContext(fitted.width, fitted.height);
    if (!context)
        return {};
    context->drawImage(kx::Rect(kx::Point(), fitted), image);
    // The point size keeps the exact, possibly fractional, fitted size, while the pixels are those
    // of the context.
    kx::Image fittedImage = context->makeImage().withPointSize(fitted);
    releaseBitmapContext(context);
    return fittedImage;
}
