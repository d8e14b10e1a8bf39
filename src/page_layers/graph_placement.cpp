/*
 * Applies a graph's page placement to a context as a translation, an optional turn, then flips.
 */
#include "page_layers/graph_placement.h"

#include "model/graph.h"
#include "platform/gfx/bitmap_context.h"

void placeGraphInContext(kx::BitmapContext& context, const KXGraph& graph, const kx::Rect& frame,
                         std::optional<kx::Point> pivot) {
    context.translate(frame.origin.x, frame.origin.y);
    if (pivot) {
        context.translate(pivot->x, pivot->y);
        context.rotate(graph.angle());
        context.translate(-pivot->x, -pivot->y);
    }
    // Translating by the width before mirroring keeps drawing inside the frame: x = 10 in a
    // 100-wide frame lands at 90.
    if (graph.flipX() == -1) {
        context.translate(frame.size.width, 0);
        context.scale(-1, 1);
    }
    if (graph.flipY() == -1) {
        context.translate(0, frame.size.height);
        context.scale(1, -1);
    }
}
