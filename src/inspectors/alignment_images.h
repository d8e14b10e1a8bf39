// The pictures of the text inspector's alignment segments, drawn in white as the segments' labels are and
// sharp at the screens' device pixel ratio: lines of text set left, centred, right or justified, and a line
// of text at the top, middle or bottom of its frame. Pictures rather than words, which the segments of a
// panel this narrow cannot show whole; each segment's tip names its alignment.
#pragma once

#include <QPixmap>

namespace kx::inspectors {

// Segment 0 left, 1 centre, 2 right, 3 justified.
QPixmap paragraphAlignmentImage(int segment, qreal devicePixelRatio);
// Segment 0 top, 1 middle, 2 bottom.
QPixmap verticalAlignmentImage(int segment, qreal devicePixelRatio);

// The pictures' size in device-independent pixels.
inline constexpr int kAlignmentImageWidth = 16;
inline constexpr int kAlignmentImageHeight = 12;

}  // namespace kx::inspectors
