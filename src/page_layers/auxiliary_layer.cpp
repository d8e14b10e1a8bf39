/*
 * Draws the canvas overlay and works out which areas of it need repainting. Links to page objects
 * are WeakLinks that read null once their owner lets go. paintPieces() lists a rectangle for each
 * mark it would draw now. paint() stores that list, then draws the margin, one mode (drag, crop or
 * draw mode) and the drop highlight. setNeedsDisplay() reports the stored pieces together with the
 * current ones, so old marks are erased and new ones appear; paintPieces and the draw methods must
 * therefore agree on where each mark lands. Page rectangles reach this space through fromPage,
 * built by transformFromLayer.
 */
#include "page_layers/auxiliary_layer.h"

#include "page_layers/graph_placement.h"

#include "page_layers/canvas_layer.h"
#include "page_layers/graph_layer.h"
#include "page_layers/shape_layer.h"
#include "images/geometry_utilities.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/user_defaults.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/screen_scale.h"
#include "model/shapes/shape_path_builders.h"
#include "model/shapes/parametric_shape.h"
#include "model/shapes/symbol_shape.h"

#include <algorithm>
#include <cmath>

namespace {

// Rows of one piece of a vertical guide line (see drawGuideLines).
constexpr double kGuidePieceRows = 20;

// A pen-drawn path: a shape of shape type 0 that is neither a parametric nor a line shape.
bool isPathShape(const KXShape* shape) {
    // A graph that is not a shape arrives as null and is rejected.
    return shape && shape->shapeType() == 0 && !dynamic_cast<const KXSymbolShape*>(shape) &&
           !dynamic_cast<const KXSpecialShape*>(shape);
}

}  // namespace

template <class T, class Base>
void KXAuxiliaryLayer::WeakLink<T, Base>::set(T* object) {
    // raw is stored first and cleared below when the object cannot be watched; get() returns it
    // only while the weak pointer lives.
    raw = object;
    // weak_from_this on an object that no shared_ptr owns gives an empty weak_ptr (C++17), which
    // counts as expired.
    weak = object ? std::weak_ptr<Base>(static_cast<Base*>(object)->weak_from_this()) : std::weak_ptr<Base>();
    // An object that no shared pointer owns cannot be watched: it is not linked at all.
    if (weak.expired())
        raw = nullptr;
}

KXAuxiliaryLayer::KXAuxiliaryLayer()
    : m_unSelFillColor(kx::Color::srgb(1, 1, 1, 1)),
      m_selFillColor(kx::Color::srgb255(24, 231, 161)),
      m_strokeColor(kx::Color::srgb(0, 0, 0, 1)) {
    // The crop tracker shows resize nodes only, with black lines and yellow nodes.
    m_cropTracker1.setHasRotateNode(false);
    m_cropTracker1.setLineColor(kx::Color::srgb(0, 0, 0, 1));
    m_cropTracker1.setNodeColor(kx::Color::srgb(1, 1, 0, 1));
    // Any non-unit screen scale, 1.5 included, gets contents scale 2.
    if (kx::mainScreenBackingScaleFactor() != 1.0)
        setContentsScale(2.0);
    // Redisplay is enough because paintPieces and drawMargin read the margin-box setting at every
    // call.
    m_marginBoxToken = kx::NotificationCenter::defaultCenter().addObserver(
        KXShowMarginBoxChanged, nullptr, [this](const kx::Notification&) { setNeedsDisplay(); });
}

KXAuxiliaryLayer::~KXAuxiliaryLayer() = default;

// ---- links ----

KXCanvasLayer* KXAuxiliaryLayer::canvasLayer() const {
    return m_canvasLayer.get();
}

void KXAuxiliaryLayer::setCanvasLayer(KXCanvasLayer* layer) {
    m_canvasLayer.set(layer);
}

KXGraph* KXAuxiliaryLayer::draggingGraph() const {
    return m_draggingGraph.get();
}

void KXAuxiliaryLayer::setDraggingGraph(KXGraph* graph) {
    m_draggingGraph.set(graph);
}

KXShapeLayer* KXAuxiliaryLayer::replacingLayer() const {
    return m_replacingLayer.get();
}

void KXAuxiliaryLayer::setReplacingLayer(KXShapeLayer* layer) {
    // An unchanged layer causes no repaint. A new one repaints both the old highlight, among the
    // last painted pieces, and the new one.
    if (layer == replacingLayer())
        return;
    m_replacingLayer.set(layer);
    setNeedsDisplay();
}

KXPhoto* KXAuxiliaryLayer::croppingPhoto() const {
    return m_croppingPhoto.get();
}

void KXAuxiliaryLayer::setCroppingPhoto(KXPhoto* photo) {
    // No redisplay happens here; the canvas view asks for one.
    m_croppingPhoto.set(photo);
}

void KXAuxiliaryLayer::addLine(const KXLine& line) {
    // Adding or clearing lines does not repaint; the caller calls setNeedsDisplay().
    m_lines.push_back(line);
}

void KXAuxiliaryLayer::clearLine() {
    m_lines.clear();
}

// ---- display ----

void KXAuxiliaryLayer::setNeedsDisplay() {
    // While locked, nothing is reported and m_paintedPieces keeps what the last paint covered.
    if (m_displayLocked)
        return;
    // Piece by piece: a guide line across the page and a handle in a corner repaint two thin strips, not the
    // rectangle around them.
    for (const kx::Rect& piece : m_paintedPieces)
        setNeedsDisplayInRect(piece);
    // The first loop above erases marks that moved away; this loop shows them where they are now.
    for (const kx::Rect& piece : paintPieces())
        setNeedsDisplayInRect(piece);
}

namespace {
void unite(std::vector<kx::Rect>& pieces, const kx::Rect& rect, double grow) {
    // Null or non-finite rectangles are dropped, since a NaN coordinate would give a meaningless
    // repaint area.
    if (rect.isNull() || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
        !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
        return;
    // Each piece grows by the same amount on all sides: (10,10,20,20) with a grow of 2 becomes
    // (8,8,24,24).
    pieces.push_back(rect.insetBy(-grow, -grow));
}
}  // namespace

kx::Rect KXAuxiliaryLayer::paintExtent() const {
    kx::Rect extent = kx::Rect::null();
    for (const kx::Rect& piece : paintPieces())
        extent = extent.isNull() ? piece : extent.united(piece);
    return extent;
}

std::vector<kx::Rect> KXAuxiliaryLayer::paintPieces() const {
    std::vector<kx::Rect> extent;
    KXCanvasLayer* page = canvasLayer();
    KXCanvas* canvas = page ? page->canvas() : nullptr;
    // One piece spans the page and the margin rectangle whenever the mask or the box would be
    // drawn.
    if (canvas && (canvas->clipMargin() || kx::UserDefaults::standard().boolValue(KXShowMarginBox)))
        unite(extent, fromPage(page->bounds()).united(fromPage(canvas->previewMarginRect())), 1);
    // A graph's marks: its frame with its outline's handles (which may lie outside the frame) and its rotate
    // node, each grown by half a node and a little, placed as the graph's layer stands now (turned, mirrored,
    // about whatever anchor).
    const auto addGraph = [&](KXGraph* graph) {
        const KXTracker* tracker = graph->tracker();
        // A node radius of 8 gives a grow of 7.
        const double grow = double(tracker->nodeRadius()) / 2 + 3;
        const kx::Rect frame = graph->frameRect();
        kx::Rect local(0, 0, frame.size.width, frame.size.height);
        if (auto* shape = dynamic_cast<KXShape*>(graph); shape && !shape->path().isEmpty())
            local = local.united(shape->path().controlPointBounds());
        kx::Rect marks = local.insetBy(-grow, -grow);
        if (tracker->hasRotateNode()) {
            // The rotate node is placed in the graph's unturned local frame, the same space as the
            // marks.
            const kx::Point rotate = tracker->positionOfNode(KXTrackerNodeRotate, {0, 0, frame.size.width,
                                                                                   frame.size.height});
            marks = marks.united({rotate.x - grow, rotate.y - grow, 2 * grow, 2 * grow});
        }
        kx::Layer* layer = graph->render() ? graph->render()->graphLayer() : nullptr;
        if (layer && layer->superlayer()) {
            // Marks are shifted to the layer's bounds origin because the layer's coordinates start
            // there; its current transform then maps them here.
            unite(extent, transformFromLayer(layer).apply(marks.offsetBy(layer->bounds().origin.x,
                                                                         layer->bounds().origin.y)), 1);
            return;
        }
        // Without a layer: turned about its centre, within the circle through the farthest corner.
        const double cx = frame.size.width / 2, cy = frame.size.height / 2;
        // For example, a 100×50 frame grown by 7 spans x −7..107 and y −7..57 about (50,25), which
        // gives hypot(57,32) ≈ 65.4.
        const double radius = std::hypot(std::max(std::abs(marks.minX() - cx), std::abs(marks.maxX() - cx)),
                                          std::max(std::abs(marks.minY() - cy), std::abs(marks.maxY() - cy)));
        const kx::Point c = frame.center();
        // The piece is the circle's square, centred on the frame's centre in page space.
        unite(extent, fromPage({c.x - radius, c.y - radius, 2 * radius, 2 * radius}), 1);
    };
    if (page) {
        for (const std::shared_ptr<KXGraph>& graph : page->selectedGraphs())
            addGraph(graph.get());
    }
    if (KXGraph* graph = draggingGraph())
        addGraph(graph);
    if (KXPhoto* photo = croppingPhoto()) {
        if (KXGraph* owner = photo->ownerGraph()) {
            // The image may be larger than the frame and off-centre.
            const kx::Rect image = photo->fullImageRectForDrawing(owner->frameRect());
            // Half the image's diagonal plus the offset between centres covers the image at any
            // turn about the frame centre: a 200×100 image centred 30 to the right gives 111.8 +
            // 30 = 141.8.
            const double radius = std::hypot(image.size.width, image.size.height) / 2 +
                                  std::hypot(image.center().x - owner->frameRect().center().x,
                                             image.center().y - owner->frameRect().center().y);
            const kx::Point c = owner->frameRect().center();
            // The extra grow keeps crop nodes on the image's corners inside the repaint.
            unite(extent, fromPage({c.x - radius, c.y - radius, 2 * radius, 2 * radius}),
                  double(m_cropTracker1.nodeRadius()) + 4);
        }
    }
    for (const KXLine& line : m_lines)
        unite(extent, {line.minX(), line.minY(), line.maxX() - line.minX(), line.maxY() - line.minY()}, 2);
    if (!m_selectionFrame.isEmpty())
        unite(extent, m_selectionFrame, 2);
    // The drop target's frame is in its superlayer's space, so it is mapped from there.
    if (KXShapeLayer* layer = replacingLayer(); layer && layer->superlayer())
        unite(extent, transformFromLayer(layer->superlayer()).apply(layer->frame()), 2);
    return extent;
}

void KXAuxiliaryLayer::setFrame(const kx::Rect& frame) {
    {
        // The transaction's scope keeps the frame change free of implicit actions; the redisplay
        // comes after it closes.
        kx::LayerTransaction transaction;
        kx::Layer::setFrame(frame);
    }
    setNeedsDisplay();
}

void KXAuxiliaryLayer::drawInContext(kx::BitmapContext& context) {
    paint(context);
}

kx::AffineTransform KXAuxiliaryLayer::transformFromLayer(const kx::Layer* layer) const {
    // With no layer the transform is identity, so rectangles pass through unchanged.
    if (!layer)
        return {};
    // Layers of one tree convert through their common ancestor; separate trees share their roots' space.
    const kx::Point o = convertPointFromLayer({0, 0}, layer);
    // The images of the origin and the two unit points give the affine map. A layer shifted by
    // (10,20) and scaled 2 gives o=(10,20), x=(12,20) and y=(10,22), hence a=2, b=0, c=0, d=2,
    // tx=10, ty=20.
    const kx::Point x = convertPointFromLayer({1, 0}, layer);
    const kx::Point y = convertPointFromLayer({0, 1}, layer);
    kx::AffineTransform t;
    t.a = x.x - o.x;
    t.b = x.y - o.y;
    t.c = y.x - o.x;
    t.d = y.y - o.y;
    t.tx = o.x;
    t.ty = o.y;
    return t;
}

kx::AffineTransform KXAuxiliaryLayer::pageToOverlay() const {
    return transformFromLayer(canvasLayer());
}

kx::Rect KXAuxiliaryLayer::fromPage(const kx::Rect& rect) const {
    return pageToOverlay().apply(rect);
}

void KXAuxiliaryLayer::paint(kx::BitmapContext& context) {
    // Recording the pieces before drawing lets the next setNeedsDisplay erase exactly this paint's
    // area.
    m_paintedPieces = paintPieces();
    context.saveGState();
    drawMargin(context);
    // A drag outranks a crop, which outranks the draw mode. Any other mode value draws none of the
    // three, but the margin and highlight are still drawn.
    if (draggingGraph())
        drawDragging(context);
    else if (croppingPhoto())
        drawCropping(context);
    else if (m_drawMode == KXAuxiliaryDrawModeNormal)
        drawNormal(context);
    else if (m_drawMode == KXAuxiliaryDrawModeControlNodes)
        drawControlNodesInContext(context);
    else if (m_drawMode == KXAuxiliaryDrawModeEditable)
        drawEditableNodesModeInContext(context);
    // The drop highlight is drawn last, above every other mark.
    drawReplacingHighlight(context);
    context.restoreGState();
}

void KXAuxiliaryLayer::drawMargin(kx::BitmapContext& context) {
    KXCanvasLayer* page = canvasLayer();
    KXCanvas* canvas = page ? page->canvas() : nullptr;
    if (!canvas)
        return;
    const kx::Rect pageRect = fromPage(page->bounds());
    const kx::Rect margin = fromPage(canvas->previewMarginRect());
    if (canvas->clipMargin()) {
        context.saveGState();
        context.beginPath();
        context.addRect(pageRect);
        context.addRect(margin);
        // An even-odd clip of the page and margin rectangles leaves only the band between them, so
        // filling the page whitens just that band.
        context.clip(kx::FillRule::EvenOdd);
        context.setFillColor(kx::Color::srgb(1, 1, 1, 1));
        context.fillRect(pageRect);
        context.restoreGState();
    }
    if (kx::UserDefaults::standard().boolValue(KXShowMarginBox)) {
        context.saveGState();
        context.setStrokeColor(kx::Color::srgb(0, 0, 1, 1));
        context.setLineWidth(0.5);
        context.strokeRect(margin);
        context.restoreGState();
    }
}

void KXAuxiliaryLayer::rotateAboutAnchor(kx::BitmapContext& context, KXGraph* graph, const kx::Rect& r) const {
    // Without a render or layer, the graph turns about its centre.
    kx::Point anchor(0.5, 0.5);
    if (KXGraphRender* render = graph->render()) {
        if (kx::Layer* layer = render->graphLayer())
            anchor = layer->anchorPoint();
    }
    // For r = (100,50,40,20) and anchor (0.5,0.5), the pivot is (120,60).
    const kx::Point pivot(r.origin.x + anchor.x * r.size.width, r.origin.y + anchor.y * r.size.height);
    // Translate, rotate and translate back turns the context about the pivot.
    context.translate(pivot.x, pivot.y);
    context.rotate(graph->angle());
    context.translate(-pivot.x, -pivot.y);
}

void KXAuxiliaryLayer::drawNormal(kx::BitmapContext& context) {
    KXCanvasLayer* page = canvasLayer();
    if (page) {
        for (const std::shared_ptr<KXGraph>& graph : page->selectedGraphs()) {
            const kx::Rect r = fromPage(roundRectComponents(graph->frameRect()));
            KXTracker* tracker = graph->tracker();
            tracker->setAngle(graph->angle());
            // The tracker gets the frame in overlay space, so its handles land over the graph.
            tracker->setFrame(r);
            context.saveGState();
            rotateAboutAnchor(context, graph.get(), r);
            auto* shape = dynamic_cast<KXShape*>(graph.get());
            // A locked graph gets only its lock line, never handles.
            if (graph->isLocked()) {
                context.setLineWidth(1);
                tracker->drawLockLineInContext(context);
            } else if (dynamic_cast<KXSpecialShape*>(shape)) {
                tracker->drawInContext(context);
                drawSpecialTrackerOfShape(shape, context);
            } else if (isPathShape(shape)) {
                // A path of two elements or fewer, such as a single move and line, shows its nodes
                // without the tracker rectangle.
                if (shape->path().elementCount() > 2)
                    tracker->drawInContext(context);
                drawHandlerOfCustomShape(shape, context);
            } else if (dynamic_cast<KXSymbolShape*>(shape)) {
                drawHandlerOfSymbolShape(shape, context);
            } else {
                tracker->drawInContext(context);
            }
            context.restoreGState();
        }
    }
    // Guides and the marquee come after the handles, above them.
    drawGuideLines(context);
    drawMarquee(context);
}

void KXAuxiliaryLayer::drawGuideLines(kx::BitmapContext& context) {
    if (m_lines.empty())
        return;
    context.saveGState();
    context.setStrokeColor(kx::Color::srgb(1, 1, 0, 1));
    context.setLineWidth(1);
    // A guide crosses the whole page while a repaint covers a small part of it: the part of a horizontal or
    // vertical guide beyond the painted area (and a margin for its width and antialiasing) is left out, which
    // leaves the painted pixels as they were and spares stroking the rest.
    const kx::Rect painted = context.clipBoundingBox().insetBy(-4, -4);
    const auto within = [](double a, double b, double low, double high, double& from, double& to) {
        from = std::clamp(a, low, high);
        to = std::clamp(b, low, high);
    };
    for (const KXLine& line : m_lines) {
        // Ends are truncated, so the horizontal and vertical tests below are exact comparisons.
        double x1 = std::trunc(line.beginX()), y1 = std::trunc(line.beginY());
        double x2 = std::trunc(line.endX()), y2 = std::trunc(line.endY());
        // Only horizontal or vertical guides are clamped; diagonal ones are stroked whole.
        if (!painted.isNull() && y1 == y2 && x1 != x2)
            within(x1, x2, painted.minX(), painted.maxX(), x1, x2);
        else if (!painted.isNull() && x1 == x2 && y1 != y2)
            within(y1, y2, painted.minY(), painted.maxY(), y1, y2);
        // Clamping collapses a guide wholly outside the area to one point. With painted x
        // 100..200, a guide at x 10..50 becomes 100..100 and is skipped; a guide that was a point
        // from the start is still drawn.
        if (x1 == x2 && y1 == y2 && (line.beginX() != line.endX() || line.beginY() != line.endY()))
            continue;  // wholly outside the painted area
        // A vertical guide is stroked in short pieces: Qt's raster engine hands a fill of more than about a
        // hundred spans (two a row for an antialiased line) to its threads, which costs far more than the
        // line. The pieces meet on whole rows, so no pixel is covered twice.
        const double step = x1 == x2 ? kGuidePieceRows * (y2 >= y1 ? 1 : -1) : 0;
        for (double from = y1;;) {
            // With y1=0 and y2=45 the pieces are 0–20, 20–40 and 40–45; going up from 45 to 0 they
            // are 45–25, 25–5 and 5–0.
            const double to = step == 0 || std::abs(y2 - from) <= std::abs(step) ? y2 : from + step;
            context.beginPath();
            context.moveTo({x1, step == 0 ? y1 : from});
            context.lineTo({x2, to});
            context.strokePath();
            // The last piece ends exactly at y2, so this comparison ends the loop.
            if (to == y2)
                break;
            from = to;
        }
    }
    context.restoreGState();
}

void KXAuxiliaryLayer::drawMarquee(kx::BitmapContext& context) {
    if (m_selectionFrame.isEmpty())
        return;
    context.saveGState();
    context.setStrokeColor(kx::Color::srgb(0.75, 0.75, 0.75, 1));
    context.setLineWidth(1);
    context.strokeRect(m_selectionFrame);
    context.setFillColor(kx::Color::srgb255(170, 182, 189, 0.2));
    context.fillRect(m_selectionFrame);
    context.restoreGState();
}

void KXAuxiliaryLayer::drawDragging(kx::BitmapContext& context) {
    KXGraph* graph = draggingGraph();
    // When a crop is under way during a drag, the crop tracker is drawn with the dragged node
    // singled out instead of the graph's handles.
    if (croppingPhoto()) {
        context.saveGState();
        if (prepareCropTracker(context))
            m_cropTracker1.drawInContext(context, m_draggingNode);
        context.restoreGState();
    } else if (m_drawMode == KXAuxiliaryDrawModeNormal && graph) {
        KXGraphRender* render = graph->render();
        kx::Layer* layer = render ? render->graphLayer() : nullptr;
        const bool textWithoutStroke = graph->graphType() == KXGraphTypeText && !graph->isStrokeEnabled();
        // Only groups and text without a stroke get their layer's outline while dragged.
        if (layer && (graph->graphType() == KXGraphTypeGroup || textWithoutStroke)) {
            // The outline of the layer as it stands now (turned, mirrored), in this space.
            context.saveGState();
            // The layer's own transform and the map from its superlayer put the outline where the
            // layer stands now.
            context.concat(kx::AffineTransform::concat(layer->transformToSuperlayer(),
                                                       transformFromLayer(layer->superlayer())));
            context.setStrokeColor(kx::Color::srgb(0, 0, 0, 1));
            context.setLineWidth(textWithoutStroke ? 0.5 : 1);
            const kx::Rect b = layer->bounds();
            context.strokeRect(textWithoutStroke ? roundRectComponents(b) : b);
            context.restoreGState();
        }
        // Only the handle being dragged is drawn, at its place on the layer's bounds converted
        // into this space.
        if (layer && m_draggingNode != KXTrackerNodeNone) {
            KXTracker* tracker = graph->tracker();
            const kx::Point inLayer = tracker->positionOfNode(m_draggingNode, layer->bounds());
            const kx::Point centre = convertPointFromLayer(inLayer, layer);
            const std::int64_t r = tracker->nodeRadius();
            // The half is an integer: for centre (50,50) and r 9 the square is (46,46,9,9) before
            // rounding.
            const std::int64_t half = r / 2;
            const kx::Rect square =
                roundRectComponents({centre.x - double(half), centre.y - double(half), double(r), double(r)});
            tracker->drawInContext(context, m_draggingNode, square);
        }
    }
    drawGuideLines(context);
}

bool KXAuxiliaryLayer::prepareCropTracker(kx::BitmapContext& context) {
    KXPhoto* photo = croppingPhoto();
    auto* shape = photo ? dynamic_cast<KXShape*>(photo->ownerGraph()) : nullptr;
    // Crop handles appear only in render mode 1.
    if (!shape || photo->renderMode() != 1)
        return false;
    const kx::Rect frame = shape->frameRect();
    const kx::Rect f = fromPage(frame);
    const kx::Rect image = fromPage(photo->fullImageRectForDrawing(frame));
    kx::Point anchor(0.5, 0.5);
    if (KXGraphRender* render = shape->render(); render && render->graphLayer())
        anchor = render->graphLayer()->anchorPoint();
    // The image is made relative to the frame because placeGraphInContext puts the origin at the
    // frame.
    const kx::Rect relative = image.offsetBy(-f.origin.x, -f.origin.y);
    // The pivot is in frame-local points: anchor (0.5,0.5) on a 100×40 frame gives (50,20).
    placeGraphInContext(context, *shape, f, kx::Point(anchor.x * f.size.width, anchor.y * f.size.height));
    m_cropTracker1.setAngle(shape->angle());
    m_cropTracker1.setFrame(relative);
    return true;
}

void KXAuxiliaryLayer::drawCropping(kx::BitmapContext& context) {
    context.saveGState();
    if (prepareCropTracker(context))
        m_cropTracker1.drawInContext(context);
    context.restoreGState();
}

KXTrackerNode KXAuxiliaryLayer::cropTrackNodeAtPoint(const kx::Point& point) {
    KXPhoto* photo = croppingPhoto();
    auto* shape = photo ? dynamic_cast<KXShape*>(photo->ownerGraph()) : nullptr;
    if (!shape || photo->renderMode() != 1)
        return KXTrackerNodeNone;
    const kx::Rect frame = shape->frameRect();
    // The point is made frame-local, then turned back about the frame's centre by the angle set at
    // the last prepareCropTracker.
    kx::Point q(point.x - frame.origin.x, point.y - frame.origin.y);
    const kx::Point centre(frame.size.width / 2, frame.size.height / 2);
    q = transformPointAboutCenter(q, centre, -m_cropTracker1.angle(), 1, 1);
    kx::Rect image = photo->fullImageRectForDrawing(frame).offsetBy(-frame.origin.x, -frame.origin.y);
    // In a mirrored shape the image is mirrored within the frame: in a 100-wide frame, x 10..40
    // becomes 60..90.
    if (shape->flipX() == -1)
        image.origin.x = frame.size.width - image.maxX();
    if (shape->flipY() == -1)
        image.origin.y = frame.size.height - image.maxY();
    // The node is tested in the image's own coordinates, matching the frame the tracker was drawn
    // in.
    return m_cropTracker1.nodeAtPoint({q.x - image.origin.x, q.y - image.origin.y},
                                      {0, 0, image.size.width, image.size.height});
}

double KXAuxiliaryLayer::angleOfCropTrackNode(KXTrackerNode node) const {
    KXPhoto* photo = croppingPhoto();
    KXGraph* owner = photo ? photo->ownerGraph() : nullptr;
    // Render mode 0 gives 0; every other mode uses the owner's angle.
    if (!owner || photo->renderMode() == 0)
        return 0;
    return KXTracker::angleOfNode(node, owner->angle());
}

void KXAuxiliaryLayer::drawReplacingHighlight(kx::BitmapContext& context) {
    KXShapeLayer* layer = replacingLayer();
    KXShape* shape = layer ? layer->shape() : nullptr;
    if (!shape)
        return;
    const kx::Rect f = fromPage(shape->frameRect());
    // A path that cannot be closed gives no outline, so there is no highlight.
    const std::optional<kx::Path> outline = quartzPathWhileClose(shape->path(), true);
    if (!outline)
        return;
    context.saveGState();
    placeGraphInContext(context, *shape, f, kx::Point(f.size.width / 2, f.size.height / 2));
    context.beginPath();
    context.addPath(*outline);
    // A 40% white fill over the drop target's outline.
    context.setFillColor(kx::Color::srgb(1, 1, 1, 0.4));
    context.fillPath();
    context.restoreGState();
}

void KXAuxiliaryLayer::drawNodeInContext(kx::BitmapContext& context, const kx::Rect& rect, const kx::Color& fill,
                                         const kx::Color& stroke) const {
    context.saveGState();
    context.beginPath();
    context.addEllipseInRect(rect);
    context.setFillColor(fill);
    context.fillPath();
    // The ellipse is added again so that the stroke has a path after fillPath.
    context.beginPath();
    context.addEllipseInRect(rect);
    context.setStrokeColor(stroke);
    context.strokePath();
    context.restoreGState();
}

// ---- shape handles ----

kx::Rect KXAuxiliaryLayer::beginShapeFrame(KXShape* shape, kx::BitmapContext& context) const {
    // The frame is rounded after conversion, and the layer's opacity applies to everything drawn.
    // The caller must restore the state.
    const kx::Rect f = roundRectComponents(fromPage(shape->frameRect()));
    context.saveGState();
    context.setAlpha(opacity());
    placeGraphInContext(context, *shape, f, std::nullopt);
    return f;
}

void KXAuxiliaryLayer::drawShapeHandles(kx::BitmapContext& context, bool special, bool paths, bool lines) {
    KXCanvasLayer* page = canvasLayer();
    if (!page)
        return;
    for (const std::shared_ptr<KXGraph>& graph : page->selectedGraphs()) {
        auto* shape = dynamic_cast<KXShape*>(graph.get());
        // Non-shapes and locked graphs get no handles.
        if (!shape || graph->isLocked())
            continue;
        const kx::Rect r = fromPage(roundRectComponents(graph->frameRect()));
        context.saveGState();
        rotateAboutAnchor(context, graph.get(), r);
        // The flags pick which kinds get handles; other kinds get nothing, and no tracker
        // rectangle is drawn, unlike in drawNormal.
        if (special && dynamic_cast<KXSpecialShape*>(shape))
            drawSpecialTrackerOfShape(shape, context);
        else if (paths && isPathShape(shape))
            drawHandlerOfCustomShape(shape, context);
        else if (lines && dynamic_cast<KXSymbolShape*>(shape))
            drawHandlerOfSymbolShape(shape, context);
        context.restoreGState();
    }
}

void KXAuxiliaryLayer::drawControlNodesInContext(kx::BitmapContext& context) {
    // Paths and lines only.
    drawShapeHandles(context, false, true, true);
}

void KXAuxiliaryLayer::drawEditableNodesModeInContext(kx::BitmapContext& context) {
    // Special shapes, paths and lines alike.
    drawShapeHandles(context, true, true, true);
}
