/*
 * Computes snapping offsets and alignment guides for a dragged object on a page. alignLineOfRect
 * tests the requested edges and centres of a rectangle against the page's margin rectangle, the
 * page bounds and the other objects. Every test ends in aligmentLine, which matches one line
 * against one target rectangle and narrows a shared best distance. absorbGraph turns the matches
 * into the offset that moves an object onto them. updateLinesForRect instead adds a guide to the
 * overlay for each of six lines of a rectangle that lies near the page or an object.
 */
#include "canvas/snapping.h"

#include "page_layers/auxiliary_layer.h"
#include "page_layers/canvas_layer.h"
#include "images/geometry_utilities.h"
#include "model/graph.h"
#include "platform/foundation/user_defaults.h"

#include <algorithm>
#include <cmath>

namespace {

KXLine horizontalLine(double y, double x1, double x2) { return KXLine(x1, y, x2, y); }
KXLine verticalLine(double x, double y1, double y2) { return KXLine(x, y1, x, y2); }

// The coordinate a line stands at: its y when horizontal, its x otherwise.
double lineCoordinate(const KXLine& line) { return line.isHorizon() ? line.beginY() : line.beginX(); }

// The distance from a coordinate of the line to a target coordinate, in single precision.
float difference(double lineValue, double target) { return std::fabs(float(lineValue) - float(target)); }

}  // namespace

// ---- one line against one target ----

std::optional<KXLine> KXSnapping::aligmentLine(const KXLine& line, const kx::Rect& rect, float& minDist,
                                               bool isAdsorbing, bool enableCenterAlignment) {
    // A line of zero length has no direction: matching it as either kind would move the object by a
    // meaningless offset.
    if (!line.isValid() || rect.isNull())
        return std::nullopt;
    // A horizontal line is compared by its y against the target's minY, midY and maxY; a vertical
    // one is compared by its x against minX, midX and maxX.
    const bool horizontal = line.isHorizon();
    const double at = horizontal ? line.beginY() : line.beginX();
    const double center = horizontal ? line.centerY() : line.centerX();
    const double targetMin = horizontal ? rect.minY() : rect.minX();
    const double targetMid = horizontal ? rect.midY() : rect.midX();
    const double targetMax = horizontal ? rect.maxY() : rect.maxX();
    // Matches span the line and the target along the line's direction.
    const double spanMin = horizontal ? std::min(line.minX(), rect.minX()) : std::min(line.minY(), rect.minY());
    const double spanMax = horizontal ? std::max(line.maxX(), rect.maxX()) : std::max(line.maxY(), rect.maxY());
    auto make = [&](double value) {
        return horizontal ? horizontalLine(value, spanMin, spanMax) : verticalLine(value, spanMin, spanMax);
    };

    // d starts at the caller's best distance and shrinks with each match. Every test accepts an
    // equal distance, so a later candidate wins a tie: max beats the centre, which beats min.
    float d = minDist;
    std::optional<KXLine> result;

    // Bottom (left) edge.
    if (const float diff = difference(at, targetMin); diff <= d) {
        // The match stands at the target's coordinate, not the line's, and spans both of them.
        result = make(targetMin);
        d = diff;
    }
    // Centre line.
    if (enableCenterAlignment) {
        float t = float(targetMid);
        float u = std::fabs(float(center) - t);
        // With adsorbing off, an unmatched fractional centre also tries the whole numbers beside
        // it. Example: midX 10.5, line at 11, d 0.4: 10.5 is 0.5 away, 10 is 1 away, and 11 is 0
        // away, so the guide shows at 11.
        if (!isAdsorbing && d < u && t != std::floor(t)) {
            // A guide may also show at the whole number on either side of a centre between two pixels.
            t = std::floor(t);
            u = std::fabs(float(center) - t);
            if (d < u) {
                t = t + 1;
                u = std::fabs(float(center) - t);
            }
        }
        if (u <= d) {
            result = make(t);
            d = u;
        }
    }
    // Top (right) edge; a right edge also takes any difference under one point.
    if (const float diff = difference(at, targetMax); diff <= d || (!horizontal && diff < 1.0f)) {
        // A vertical line within one point of the target's max matches even past the best
        // distance, and that difference then becomes the new best.
        result = make(targetMax);
        d = diff;
    }
    // minDist carries the best distance out, so a chain of calls accepts only matches at least as
    // close as earlier ones.
    minDist = d;
    return result;
}

// Top is maxY and bottom is minY, so y grows upwards in these rectangles. Each line spans the
// rectangle's full width or height.
KXLine KXSnapping::lineOfRect(const kx::Rect& rect, int alignment) {
    switch (alignment) {
    case KXAlignmentLeft:
        return verticalLine(rect.minX(), rect.minY(), rect.maxY());
    case KXAlignmentRight:
        return verticalLine(rect.maxX(), rect.minY(), rect.maxY());
    case KXAlignmentTop:
        return horizontalLine(rect.maxY(), rect.minX(), rect.maxX());
    case KXAlignmentBottom:
        return horizontalLine(rect.minY(), rect.minX(), rect.maxX());
    case KXAlignmentCenterY:
        return horizontalLine(rect.midY(), rect.minX(), rect.maxX());
    case KXAlignmentCenterX:
        return verticalLine(rect.midX(), rect.minY(), rect.maxY());
    default:
        return KXLine();
    }
}

// ---- rectangles ----

kx::Rect KXSnapping::guideRectOfGraph(const KXGraph& graph) {
    return roundRectComponents(graph.graphRectWithRotationInGroup());
}

kx::Rect KXSnapping::objectRectOfGraph(const KXGraph& graph) {
    const kx::Rect placed = guideRectOfGraph(graph);
    // The placed rectangle is transformed about its own centre by the graph's angle and flips,
    // then rounded again.
    return roundRectComponents(
        transformRectAboutCenter(placed.center(), graph.angle(), graph.flipX(), graph.flipY(), placed));
}

kx::Rect KXSnapping::pageBounds() const {
    return m_canvasLayer ? m_canvasLayer->bounds() : kx::Rect::null();
}

// Prefers the canvas's margin rectangle when it is not empty, else the layer bounds. With no
// canvas layer it is null, which turns page snapping off in alignLineOfRect.
kx::Rect KXSnapping::pageRect() const {
    if (!m_canvasLayer)
        return kx::Rect::null();
    if (KXCanvas* canvas = m_canvasLayer->canvas()) {
        const kx::Rect margin = canvas->previewMarginRect();
        if (!margin.isEmpty())
            return margin;
    }
    return m_canvasLayer->bounds();
}

// ---- snapping ----

std::optional<KXLine> KXSnapping::alignmentLine(const KXLine& line, const GraphList* graphs, float& minDist) {
    if (!line.isValid() || !graphs)
        return std::nullopt;
    std::optional<KXLine> result;
    // minDist is shared across the loop, so each graph must match at least as closely as the best
    // so far, and the last such match is returned. Objects match only by their edges, since centre
    // matching is off.
    for (const std::shared_ptr<KXGraph>& graph : *graphs) {
        if (!graph)
            continue;
        if (std::optional<KXLine> match = aligmentLine(line, objectRectOfGraph(*graph), minDist, true, false))
            result = match;
    }
    return result;
}

std::optional<KXLine> KXSnapping::lineForRectInPage(const kx::Rect& rect, int alignment, const kx::Rect& pageRect,
                                                    float& minDist) const {
    return aligmentLine(lineOfRect(rect, alignment), pageRect, minDist, true, true);
}

std::optional<KXLine> KXSnapping::lineForRectWithGraphs(const kx::Rect& rect, int alignment,
                                                        const GraphList* graphs, float& minDist) const {
    return alignmentLine(lineOfRect(rect, alignment), graphs, minDist);
}

std::optional<KXLine> KXSnapping::alignLineOfRect(const kx::Rect& rect, double& offsetX, double& offsetY,
                                                  const GraphList* graphs, int alignmentLine) const {
    const kx::Rect page = pageRect();
    const kx::Rect bounds = pageBounds();
    const kx::UserDefaults& defaults = kx::UserDefaults::standard();
    // Page snapping needs the KXAutoSnap setting and a page rectangle; object snapping needs only
    // KXAutoObjectSnap.
    const bool toPage = defaults.boolValue(KXAutoSnap) && !page.isNull();
    const bool toObjects = defaults.boolValue(KXAutoObjectSnap);

    std::optional<KXLine> last;
    // One best distance serves the three y kinds and is reset before the three x kinds, so a y
    // match never blocks an x match.
    float d = KXSnapDistance;
    // An edge kind: against the page, then against the other objects; each match moves the edge onto it.
    auto edge = [&](int kind, double& offset, double edgeValue) {
        if (!(alignmentLine & alignmentBit(kind)))
            return;
        if (toPage) {
            // Centre matching is on against the page, so an edge can also land on the page's
            // middle line.
            if (std::optional<KXLine> match = lineForRectInPage(rect, kind, page, d)) {
                // The offset moves the edge onto the match: an edge at 98 matched at 100 gives 2.
                // A later, no farther match on the same axis overwrites it.
                offset = lineCoordinate(*match) - edgeValue;
                last = match;
            }
        }
        if (toObjects) {
            if (std::optional<KXLine> match = lineForRectWithGraphs(rect, kind, graphs, d)) {
                offset = lineCoordinate(*match) - edgeValue;
                last = match;
            }
        }
    };
    // A centre kind: against the page's bounds only.
    auto centre = [&](int kind, double& offset, double centreValue) {
        // Centres are matched against the full page bounds, not the margin rectangle.
        if (!(alignmentLine & alignmentBit(kind)) || !toPage || bounds.isNull())
            return;
        if (std::optional<KXLine> match = lineForRectInPage(rect, kind, bounds, d)) {
            offset = lineCoordinate(*match) - centreValue;
            last = match;
        }
    };

    edge(KXAlignmentBottom, offsetY, rect.minY());
    edge(KXAlignmentTop, offsetY, rect.maxY());
    centre(KXAlignmentCenterY, offsetY, rect.midY());
    d = KXSnapDistance;
    edge(KXAlignmentLeft, offsetX, rect.minX());
    centre(KXAlignmentCenterX, offsetX, rect.midX());
    edge(KXAlignmentRight, offsetX, rect.maxX());
    // last is the latest match on either axis, so an x match, when there is one, is the line
    // returned.
    return last;
}

kx::Point KXSnapping::absorbGraph(const KXGraph* graph, const GraphList* unselectedGraphs, int alignmentLine) const {
    if (!graph)
        return {0, 0};
    double x = 0, y = 0;
    alignLineOfRect(objectRectOfGraph(*graph), x, y, unselectedGraphs, alignmentLine);
    // Offsets start at zero and stay zero without a match; non-finite offsets are also dropped to
    // zero.
    return {std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0};
}

// ---- guides ----

void KXSnapping::addLine(const std::optional<KXLine>& line) const {
    if (!line || !m_overlay)
        return;
    // Both ends are converted from the canvas layer's coordinates to the overlay's.
    const kx::Point begin = m_overlay->convertPointFromLayer({line->beginX(), line->beginY()}, m_canvasLayer);
    const kx::Point end = m_overlay->convertPointFromLayer({line->endX(), line->endY()}, m_canvasLayer);
    m_overlay->addLine(KXLine(begin.x, begin.y, end.x, end.y));
}

void KXSnapping::updateLines(const SixLines& lines, const kx::Rect& rect, bool enableCenterAlignment) const {
    // Positions in SixLines of the two centre lines.
    constexpr std::size_t centreY = 1, centreX = 4;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool isCentre = i == centreY || i == centreX;
        if (isCentre && !enableCenterAlignment)
            continue;
        // Each line starts with a fresh guide distance, so all six lines are matched
        // independently.
        float d = KXGuideDistance;
        std::optional<KXLine> match = aligmentLine(lines[i], rect, d, false, enableCenterAlignment);
        const double at = i == centreY ? lines[i].beginY() : lines[i].beginX();
        // Example: a centre at 50.5 with no match is retried at 51, then at 50, and the first
        // match is kept.
        if (isCentre && !match && at != std::floor(at)) {
            // A centre between two pixels: a guide half a point either side counts too.
            for (const double shift : {0.5, -0.5}) {
                KXLine shifted = lines[i];
                if (i == centreY) {
                    shifted.setBeginY(shifted.beginY() + shift);
                    shifted.setEndY(shifted.endY() + shift);
                } else {
                    shifted.setBeginX(shifted.beginX() + shift);
                    shifted.setEndX(shifted.endX() + shift);
                }
                d = KXGuideDistance;
                match = aligmentLine(shifted, rect, d, false, enableCenterAlignment);
                if (match)
                    break;
            }
        }
        addLine(match);
    }
}

void KXSnapping::updateLinesForRect(const kx::Rect& rect, const GraphList* graphs) const {
    // Without a graph list, even the page guides are skipped.
    if (!graphs)
        return;
    // Bottom, centre y, top, left, centre x, right: the centres land at positions 1 and 4, as
    // updateLines expects.
    const SixLines lines = {lineOfRect(rect, KXAlignmentBottom), lineOfRect(rect, KXAlignmentCenterY),
                            lineOfRect(rect, KXAlignmentTop),    lineOfRect(rect, KXAlignmentLeft),
                            lineOfRect(rect, KXAlignmentCenterX), lineOfRect(rect, KXAlignmentRight)};
    const kx::Rect page = pageRect();
    if (!page.isNull())
        updateLines(lines, roundRectComponents(page), true);
    for (const std::shared_ptr<KXGraph>& graph : *graphs) {
        if (graph)
            updateLines(lines, objectRectOfGraph(*graph), false);
    }
}
