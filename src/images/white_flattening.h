// A page's picture as it shows on white paper. Every output that keeps no transparency (JPEG, BMP, GIF, the
// PDF's pictures, the package's thumbnail) takes its pixels from here, so a see-through page (a page fill
// with opacity, a shadow, a soft edge) comes out in each as PNG laid on white shows it, and as the merged
// image of a PSD and a print do.
#pragma once

#include <QImage>

namespace kx {

// The picture composited over opaque white. A premultiplied 32-bit picture that nobody else holds is
// flattened in its own memory (a page at twice its print size is never copied for it) and comes back as
// Format_RGB32 (ARGB words) or Format_RGBX8888 (R, G, B, A bytes), after its byte order; a picture in another format with alpha is
// premultiplied first and comes back as Format_RGB32. A picture without an alpha channel comes back as it is.
QImage flattenOnWhite(QImage picture);

}  // namespace kx
