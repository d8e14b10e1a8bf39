/*
 * Computes the geometry of a reflection placed next to a graph. reflectionGap turns the zoom into
 * a whole-pixel gap. reflectionSourceBounds gives the rotated bounds of the graph's outline,
 * widening a flat line by its stroke. reflectionBand then places a band 35% as tall as those
 * bounds, ending one gap short of their origin on the y axis.
 */
#include "model/reflection_geometry.h"

#include "images/geometry_utilities.h"
#include "model/graph.h"
#include "model/shape.h"
#include "model/stroke.h"

#include <algorithm>
#include <cmath>

// Rounds the zoom and keeps at least 1: a zoom of 2.6 gives 3, 0.3 gives 1, and NaN or infinity
// gives 1.
double reflectionGap(double zoom) {
    const double gap = std::round(zoom);
    return std::isfinite(gap) ? std::max(1.0, gap) : 1.0;
}

kx::Rect reflectionSourceBounds(const KXGraph& graph, const kx::Rect& rect, const kx::Size& preview) {
    const kx::Point c = rect.center();
    const double angle = graph.angle();
    const auto* shape = dynamic_cast<const KXShape*>(&graph);
    if (!shape)
        return transformRectAboutCenter(c, angle, 1, 1, rect);
    kx::BezierPath outline = shape->shapePathWithRect(rect);
    if (outline.isEmpty())
        return {};
    if (angle != 0)
        outline.transform(makeTransformAboutCenter(c, angle, 1, 1, kx::AffineTransform()));
    kx::Rect bounds = outline.bounds();
    // A straight line's outline has zero area, so its stroke width, measured against the preview's
    // shorter side, fills the empty dimension and is centred on the line.
    if (bounds.size.width * bounds.size.height == 0 && graph.graphType() == KXGraphTypeLine &&
        graph.isStrokeEnabled() && graph.stroke()) {
        const double w = graph.stroke()->borderWidthWithReference(std::min(preview.width, preview.height), 1);
        if (bounds.size.width == 0) {
            bounds.size.width = w;
            bounds.origin.x -= w / 2;
        } else {
            bounds.size.height = w;
            bounds.origin.y -= w / 2;
        }
    }
    return bounds;
}

kx::Rect reflectionBand(const kx::Rect& source, double gap, bool roundHeight) {
    // A source 100 high gives a band 35 high; with gap 3 it starts at origin.y - 38 and ends 3
    // short of the source.
    const double h = roundHeight ? std::round(0.35 * source.size.height) : 0.35 * source.size.height;
    return {source.origin.x, source.origin.y - h - gap, source.size.width, h};
}
