/*
 * Implements the reflection band drawn beneath a graph. The layer observes only the graph's
 * reflection alpha, which becomes its opacity; otherwise the graph layer drives it through
 * updateReflectionFrame and updateReflectionContents. The frame is a band computed from the
 * graph's reflection source bounds. Drawing renders the graph layer upside down into that band
 * through a mask. Both updates do nothing while the graph layer is editing, so the band keeps its
 * last frame and picture until editing ends.
 */
#include "page_layers/reflection_layer.h"

#include "page_layers/graph_layer.h"
#include "images/geometry_utilities.h"
#include "images/image_loading.h"
#include "model/canvas.h"
#include "model/reflection_geometry.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/screen_scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
const QString kGraphReflectionAlphaKey = QStringLiteral("reflectionAlpha");

// Draws a layer with its sublayers as rendering does, in its own space, but without its own shadow.
void renderWithoutShadow(kx::Layer& layer, kx::BitmapContext& context) {
    // Hidden or fully transparent layers add nothing, so they are skipped before any layout or
    // display work.
    if (layer.isHidden() || layer.opacity() <= 0)
        return;
    layer.layoutIfNeeded();
    layer.displayIfNeeded();
    context.saveGState();
    const bool fades = layer.opacity() < 1;
    if (fades) {
        // The layer's parts fade as one picture.
        context.setAlpha(context.alpha() * layer.opacity());
        context.beginTransparencyLayer();
    }
    if (layer.masksToBounds())
        context.clipToRect(layer.bounds());
    if (!layer.contents().isNull())
        context.drawImage(layer.bounds(), layer.contents());
    // The sublayer list is copied before the loop, so a change to the list during rendering does
    // not disturb the iteration.
    for (const std::shared_ptr<kx::Layer>& sublayer : std::vector<std::shared_ptr<kx::Layer>>(layer.sublayers())) {
        context.saveGState();
        // Each sublayer is drawn in this layer's space through its own transform. Sublayers render
        // normally; only the top layer's own shadow is left out, simply by never drawing it.
        context.concat(sublayer->transformToSuperlayer());
        sublayer->renderInContext(context);
        context.restoreGState();
    }
    if (fades)
        context.endTransparencyLayer();
    context.restoreGState();
}
}

KXReflectionLayer::KXReflectionLayer() {
    if (kx::mainScreenBackingScaleFactor() != 1.0)
        setContentsScale(2.0);
}

KXReflectionLayer::KXReflectionLayer(std::shared_ptr<KXGraph> graph) : KXReflectionLayer() {
    m_graph = std::move(graph);
    // Binding sets the opacity from the graph before the first frame and contents are computed.
    bind();
    updateReflectionFrame();
    updateReflectionContents();
}

KXReflectionLayer::~KXReflectionLayer() {
    unbind();
}

void KXReflectionLayer::setGraph(std::shared_ptr<KXGraph> graph) {
    if (graph == m_graph)
        return;
    unbind();
    m_graph = std::move(graph);
    bind();
}

void KXReflectionLayer::bind() {
    if (!m_graph)
        return;
    m_graph->kx::Observable::addObserver(this, kGraphReflectionAlphaKey);
    // Records that an observer was added, so unbind removes one only after a bind and a second
    // unbind does nothing.
    m_bound = true;
    setOpacity(m_graph->reflectionAlpha());
}

void KXReflectionLayer::unbind() {
    if (m_graph && m_bound)
        m_graph->kx::Observable::removeObserver(this, kGraphReflectionAlphaKey);
    m_bound = false;
}

void KXReflectionLayer::observeValue(const QString& key, kx::Observable* object, const kx::Value&,
                                     const kx::Value&) {
    if (m_graph && object == m_graph.get() && key == kGraphReflectionAlphaKey) {
        kx::LayerTransaction transaction;
        setOpacity(m_graph->reflectionAlpha());
    }
}

void KXReflectionLayer::setFrame(const kx::Rect& frame) {
    kx::LayerTransaction transaction;
    kx::Layer::setFrame(frame);
}

void KXReflectionLayer::setContents(const kx::Image& contents) {
    kx::LayerTransaction transaction;
    kx::Layer::setContents(contents);
}

KXGraphLayer* KXReflectionLayer::graphLayer() const {
    // The graph layer is found through the graph's render object rather than stored, so it follows
    // whichever layer renders the graph now. It is null when that render is not a graph layer.
    KXGraphRender* render = m_graph ? m_graph->render() : nullptr;
    return render ? dynamic_cast<KXGraphLayer*>(render->graphLayer()) : nullptr;
}

bool KXReflectionLayer::isGraphEditing() const {
    const KXGraphLayer* layer = graphLayer();
    return layer && layer->isEditing();
}

kx::Rect KXReflectionLayer::graphFrameRect() const {
    if (!m_graph)
        return {};
    // Same space as KXGraphLayer::frameInSuperlayer, so the band lines up with the graph when both
    // share a superlayer.
    kx::Rect frame = m_graph->frameRect();
    if (const KXGraph* group = m_graph->group()) {
        const kx::Point origin = group->frameRect().origin;
        frame = frame.offsetBy(-origin.x, -origin.y);
    }
    return frame;
}

void KXReflectionLayer::updateReflectionContents() {
    if (isGraphEditing())
        return;
    updateReflectionFrame();
    setNeedsDisplay();
}

void KXReflectionLayer::updateReflectionFrame() {
    if (isGraphEditing() || !m_graph)
        return;
    const KXCanvas* page = m_graph->canvas();
    kx::Rect r = graphFrameRect();
    const kx::Point c = r.center();
    // An empty frame keeps the last height, and the band stays where the graph last was.
    if (!r.isEmpty()) {
        r = reflectionSourceBounds(*m_graph, r, page ? page->previewSize() : kx::Size());
        m_graphHeight = r.size.height;
    }
    // The distance from the source's origin y to the graph frame's centre, used when drawing to
    // place the graph's centre in the band. Example: centre y 150 and source origin y 100 give 50.
    m_offsetY = c.y - r.origin.y;
    const kx::Rect source(r.origin, kx::Size(r.size.width, m_graphHeight));
    setFrame(reflectionBand(source, reflectionGap(page ? page->zoomValue() : 1.0), false));
}

void KXReflectionLayer::drawInContext(kx::BitmapContext& context) {
    const double scale = kx::mainScreenBackingScaleFactor();
    // The contents scale follows the current screen at each draw, so a move to a screen with
    // another backing factor changes it.
    if (contentsScale() != scale)
        setContentsScale(scale);
    const kx::Rect b = bounds();
    KXGraphLayer* layer = graphLayer();
    if (b.isEmpty() || !m_graph || !layer)
        return;
    context.saveGState();
    // Without its mask resource the band shows the reflection unfaded.
    const kx::Image mask = reflectionMaskImage();
    if (mask.isNull())
        context.clipToRect(b);
    else
        context.clipToMask(b, mask);
    // Flips vertically within the band: y is now measured up from its bottom edge, which mirrors
    // the graph.
    context.translate(0, b.maxY());
    context.scale(1, -1);
    const kx::Rect lb = layer->bounds();
    kx::Point m = lb.center();
    // The graph layer's centre is moved into this layer's space only when both share a superlayer;
    // otherwise its bounds centre is used as it is.
    if (superlayer() && layer->superlayer() == superlayer())
        m = transformToSuperlayer().inverted().apply(layer->transformToSuperlayer().apply(m));
    const double w = lb.size.width;
    const double h = lb.size.height;
    // Places the graph's bounds with their centre at (m.x, m_offsetY), then turns them about that
    // centre by the graph's angle, matching the turned graph above.
    context.translate(m.x - w / 2, m_offsetY - h / 2);
    context.translate(w / 2, h / 2);
    context.rotate(m_graph->angle());
    context.translate(-w / 2, -h / 2);
    // The graph's drop shadow is never reflected. The graph layer is drawn without it rather than having its
    // shadow switched off for a moment: drawing changes no layer (a change would ask the view to repaint).
    renderWithoutShadow(*layer, context);
    context.restoreGState();
}
