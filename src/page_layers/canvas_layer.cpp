/*
 * Serves as the page's layer: it becomes owner of a KXCanvas, draws that canvas into itself, and
 * keeps one sublayer per graph among companion layers and a weakly held auxiliary overlay. Callers
 * give positions in graph order; insertSublayer turns them into sublayer positions with
 * actualIndex, which relies on m_graphLayerCount kept by the didInsertSublayer and
 * didRemoveSublayer hooks. Insert, move and remove keep each graph layer's companions directly
 * beneath it and group their changes in a layer transaction. layoutGraphs places each graph layer
 * from its graph's relative rectangle and the canvas preview size, honouring the display lock.
 */
#include "page_layers/canvas_layer.h"

#include "page_layers/auxiliary_layer.h"
#include "page_layers/calendar_layer.h"
#include "page_layers/graph_layer.h"
#include "page_layers/group_layer.h"
#include "page_layers/shape_layer.h"
#include "model/graph.h"
#include "model/photo.h"
#include "platform/foundation/notification_center.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/screen_scale.h"

namespace {
bool isGraphLayer(const kx::Layer& layer) {
    return dynamic_cast<const KXGraphLayer*>(&layer) != nullptr;
}

}  // namespace

// Shapes, photos, text boxes and line shapes get shape layers, calendars calendar layers, groups group layers;
// a graph of one of these types that is not of the matching class is shown by the base layer, which paints it.
std::shared_ptr<KXGraphLayer> makeGraphLayer(const std::shared_ptr<KXGraph>& graph) {
    // Any other graph type gets no layer, and insertGraph then adds nothing.
    switch (graph->graphType()) {
    case KXGraphTypeCalendar: return KXGraphLayer::create<KXCalendarLayer>(graph);
    case KXGraphTypeShape:
    case KXGraphTypePhoto:
    case KXGraphTypeText:
    case KXGraphTypeLine:
        if (std::dynamic_pointer_cast<KXShape>(graph))
            return KXGraphLayer::create<KXShapeLayer>(graph);
        return KXGraphLayer::create(graph);
    case KXGraphTypeGroup:
        if (std::dynamic_pointer_cast<KXGroup>(graph))
            return KXGraphLayer::create<KXGroupLayer>(graph);
        return KXGraphLayer::create(graph);
    default: return nullptr;
    }
}

KXCanvasLayer::KXCanvasLayer() {
    setMasksToBounds(true);
    const double scale = kx::mainScreenBackingScaleFactor();
    // Set to 2.0 for any scale other than 1, not to the screen's scale itself; drawInContext later
    // sets the exact screen scale, and displaysConcurrently stays false until it does.
    if (scale != 1.0)
        setContentsScale(2.0);
}

KXCanvasLayer::~KXCanvasLayer() {
    // Cleared only while this layer is still the owner, so a canvas taken over by another layer
    // keeps its new owner.
    if (m_canvas && m_canvas->owner() == this)
        m_canvas->setOwner(nullptr);
}

std::shared_ptr<KXCanvasLayer> KXCanvasLayer::create(std::shared_ptr<KXCanvas> canvas) {
    auto layer = std::make_shared<KXCanvasLayer>();
    if (!canvas) {
        canvas = std::make_shared<KXCanvas>();
        canvas->setLayoutType(KXLayoutTypeProportional);
    }
    layer->setCanvas(std::move(canvas));
    return layer;
}

void KXCanvasLayer::setCanvas(std::shared_ptr<KXCanvas> canvas) {
    if (canvas == m_canvas)
        return;
    if (m_canvas && m_canvas->owner() == this)
        m_canvas->setOwner(nullptr);
    // The old page's graph layers are removed before the new canvas is taken.
    detachGraphLayers();
    m_canvas = std::move(canvas);
    if (m_canvas)
        m_canvas->setOwner(this);
}

void KXCanvasLayer::detachGraphLayers() {
    // Companions stay; every graph layer goes, and its graph forgets it, so that nothing of the page shown
    // before is drawn, counted or redrawn through this tree.
    const std::vector<std::shared_ptr<kx::Layer>> layers = sublayers();
    kx::LayerTransaction transaction;
    for (const std::shared_ptr<kx::Layer>& sublayer : layers) {
        auto* graphLayer = dynamic_cast<KXGraphLayer*>(sublayer.get());
        if (!graphLayer)
            continue;
        // The graph's render is cleared only when it still names this layer, so a graph shown by
        // another layer keeps it.
        if (KXGraph* graph = graphLayer->graph(); graph && graph->render() == graphLayer)
            graph->setRender(nullptr);
        sublayer->removeFromSuperlayer();
    }
}

void KXCanvasLayer::insertGraph(KXGraph* graph, unsigned index) {
    if (!graph)
        return;
    std::shared_ptr<kx::Layer> layer;
    // An existing layer of the graph is reused; a new one is made only when the graph has no
    // render and is held by a shared pointer, otherwise nothing is inserted.
    if (KXGraphRender* render = graph->render()) {
        if (kx::Layer* existing = render->graphLayer())
            layer = existing->shared_from_this();
    } else if (auto shared = std::dynamic_pointer_cast<KXGraph>(graph->weak_from_this().lock())) {
        layer = makeGraphLayer(shared);
    }
    // A layer already in this tree stays where it is; moveGraph is the way to reorder it.
    if (!layer || layer->superlayer() == this)
        return;
    {
        kx::LayerTransaction transaction;
        insertSublayer(layer, index);
        // The reflection and contact shadow go directly beneath their graph layer.
        if (auto* graphLayer = dynamic_cast<KXGraphLayer*>(layer.get())) {
            graphLayer->updateReflectionLayer();
            graphLayer->updateShadowLayer();
        }
    }
    kx::NotificationCenter::defaultCenter().post(KXCanvasAddGraph, this);
}

void KXCanvasLayer::removeGraph(KXGraph* graph) {
    if (!graph)
        return;
    // A photo leaving the page returns to normal rendering, and an empty one is announced with
    // KXRemoveEmptyPhoto.
    if (graph->graphType() == KXGraphTypePhoto) {
        if (auto* shape = dynamic_cast<KXShape*>(graph); shape && shape->photo()) {
            shape->photo()->setRenderMode(KXPhotoRenderModeNormal);
            if (shape->photo()->isEmpty())
                kx::NotificationCenter::defaultCenter().post(KXRemoveEmptyPhoto, this);
        }
    }
    KXGraphRender* render = graph->render();
    kx::Layer* layer = render ? render->graphLayer() : nullptr;
    if (layer && layer->superlayer() == this) {
        // The page holds the only strong reference: the graph layer goes, and stops observing the graph.
        kx::LayerTransaction transaction;
        if (auto* graphLayer = dynamic_cast<KXGraphLayer*>(layer))
            graphLayer->removeCompanionLayers();
        layer->removeFromSuperlayer();
    }
    // These run whether or not the layer was in this tree, so the graph always ends detached from
    // any page and unselected.
    graph->setRender(nullptr);
    graph->setCanvas(nullptr);
    graph->setSelected(false);
    // The overlay drops any crop in progress and any dragged graph, whichever graph they belong
    // to, and redraws.
    if (KXAuxiliaryLayer* overlay = auxiliaryLayer()) {
        if (overlay->croppingPhoto())
            overlay->setCroppingPhoto(nullptr);
        overlay->setDraggingGraph(nullptr);
        overlay->setNeedsDisplay();
    }
}

KXAuxiliaryLayer* KXCanvasLayer::auxiliaryLayer() const {
    // The static_cast holds because setAuxiliaryLayer stores only KXAuxiliaryLayer objects; the
    // locked shared pointer is a temporary, so the returned pointer stays valid only while
    // something else keeps the overlay alive.
    return static_cast<KXAuxiliaryLayer*>(m_auxiliaryLayer.lock().get());
}

void KXCanvasLayer::setAuxiliaryLayer(KXAuxiliaryLayer* layer) {
    m_auxiliaryLayer = layer ? layer->weak_from_this() : std::weak_ptr<kx::Layer>();
}

KXShapeLayer* KXCanvasLayer::draggingLayerAtPoint(const kx::Point& point) const {
    const auto& layers = sublayers();
    // Scanned from the frontmost sublayer; a locked or clipart photo that contains the point does
    // not stop the scan, so an eligible photo beneath it can be returned.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        auto* shapeLayer = dynamic_cast<KXShapeLayer*>(it->get());
        KXShape* shape = shapeLayer ? shapeLayer->shape() : nullptr;
        if (!shape || shape->graphType() != KXGraphTypePhoto)
            continue;
        if (shapeLayer->containsPoint(point) && !shape->isLocked() && shape->photo() && !shape->photo()->isClipart())
            return shapeLayer;
    }
    return nullptr;
}

void KXCanvasLayer::moveGraph(KXGraph* graph, unsigned index) {
    KXGraphRender* render = graph ? graph->render() : nullptr;
    kx::Layer* layer = render ? render->graphLayer() : nullptr;
    if (!layer || layer->superlayer() != this)
        return;
    // Kept alive while it is out of the tree; its companions go with it, in their order.
    const std::shared_ptr<kx::Layer> kept = layer->shared_from_this();
    auto* graphLayer = dynamic_cast<KXGraphLayer*>(layer);
    const std::vector<std::shared_ptr<kx::Layer>> companions =
        graphLayer ? graphLayer->companionsBeneath() : std::vector<std::shared_ptr<kx::Layer>>();
    // The companions and the layer leave the tree before reinsertion, so the graph count that
    // translates the index no longer includes the moved layer.
    kx::LayerTransaction transaction;
    for (const std::shared_ptr<kx::Layer>& companion : companions)
        companion->removeFromSuperlayer();
    layer->removeFromSuperlayer();
    insertSublayer(kept, index);
    if (graphLayer)
        graphLayer->placeCompanionsBeneath(companions);
}

void KXCanvasLayer::setNeedsDisplay() {
    kx::Layer::setNeedsDisplay();
    if (KXAuxiliaryLayer* overlay = auxiliaryLayer())
        overlay->setNeedsDisplay();
}

void KXCanvasLayer::setContents(const kx::Image& contents) {
    kx::LayerTransaction transaction;
    kx::Layer::setContents(contents);
}

void KXCanvasLayer::layoutGraphs() {
    const kx::Size preview = m_canvas ? m_canvas->previewSize() : kx::Size();
    kx::LayerTransaction transaction;
    for (const std::shared_ptr<kx::Layer>& sublayer : sublayers()) {
        auto* graphLayer = dynamic_cast<KXGraphLayer*>(sublayer.get());
        if (!graphLayer)
            continue;
        KXGraph* graph = graphLayer->graph();
        const kx::Rect r = graph ? graph->relativeRect() : kx::Rect();
        // Relative rectangles are fractions of the preview: (0.1, 0.2, 0.5, 0.25) on an 800 by 600
        // preview gives (80, 120, 400, 150); a layer without a graph gets an empty frame at the
        // origin.
        graphLayer->setFrame({r.origin.x * preview.width, r.origin.y * preview.height, r.size.width * preview.width,
                              r.size.height * preview.height});
        if (!graph)
            continue;
        // While display is locked each graph is only locked; otherwise it is unlocked and redrawn.
        if (m_displayLocked) {
            graph->lockDisplay();
        } else {
            graph->unlockDisplay();
            graph->setNeedsDisplay();
        }
    }
}

void KXCanvasLayer::insertSublayer(std::shared_ptr<kx::Layer> layer, unsigned index) {
    if (layer && isGraphLayer(*layer)) {
        const std::int64_t position = actualIndex(index);
        // A negative translated position is clamped to 0, the back of the tree; other sublayers
        // take the index unchanged.
        kx::Layer::insertSublayer(std::move(layer), unsigned(std::max<std::int64_t>(0, position)));
        return;
    }
    kx::Layer::insertSublayer(std::move(layer), index);
}

std::int64_t KXCanvasLayer::actualIndex(std::int64_t graphIndex) const {
    // graphIndex counts graph layers from the back; zero or a negative index is returned as it is.
    if (graphIndex <= 0)
        return graphIndex;
    const auto& layers = sublayers();
    const std::int64_t total = std::int64_t(layers.size());
    // Past the last graph layer every other sublayer lies beneath the place asked for.
    if (graphIndex > m_graphLayerCount)
        return graphIndex + (total - m_graphLayerCount);
    // The answer is the position just above the graphIndex-th graph layer (counted from 1 at the back).
    const std::int64_t fromTop = m_graphLayerCount - graphIndex + 1;
    std::int64_t seen = 0;
    // The scan starts from whichever end is nearer. Example: sublayers [X, G1, X, G2, G3] with
    // three graph layers and graphIndex 2 give fromTop 2, so the forward scan meets G2 at position
    // 3 and returns 4, between G2 and G3; graphIndex 3 gives fromTop 1, and the backward scan
    // meets G3 first and returns 5.
    if (graphIndex <= fromTop) {
        for (std::int64_t i = 0; i < total; ++i) {
            if (isGraphLayer(*layers[std::size_t(i)]) && ++seen == graphIndex)
                return i + 1;
        }
    } else {
        for (std::int64_t i = total; i-- > 0;) {
            if (isGraphLayer(*layers[std::size_t(i)]) && ++seen == fromTop)
                return i + 1;
        }
    }
    // Unreachable while the count is exact; the plain index is the safe answer.
    return graphIndex;
}

void KXCanvasLayer::didInsertSublayer(kx::Layer& layer) {
    // These hooks keep m_graphLayerCount equal to the number of graph sublayers, which actualIndex
    // depends on.
    if (isGraphLayer(layer))
        ++m_graphLayerCount;
}

void KXCanvasLayer::didRemoveSublayer(kx::Layer& layer) {
    if (isGraphLayer(layer))
        --m_graphLayerCount;
}

void KXCanvasLayer::setFrame(const kx::Rect& frame) {
    {
        // The frame is set inside a transaction that closes before the canvas zooms to the new
        // size.
        kx::LayerTransaction transaction;
        kx::Layer::setFrame(frame);
    }
    if (m_canvas)
        m_canvas->zoomToFitSize(frame.size);
    if (!m_displayLocked)
        setNeedsDisplay();
}

void KXCanvasLayer::drawInContext(kx::BitmapContext& context) {
    const double scale = kx::mainScreenBackingScaleFactor();
    // The content scale follows the main screen at each draw, which makes displaysConcurrently
    // true while that scale stays the same.
    if (contentsScale() != scale)
        setContentsScale(scale);
    if (!m_displayLocked && m_canvas)
        m_canvas->drawInContext(context);
}

bool KXCanvasLayer::displaysConcurrently() const {
    return contentsScale() == kx::mainScreenBackingScaleFactor();
}

KXCanvas::GraphList KXCanvasLayer::selectedGraphs() const {
    return m_canvas ? m_canvas->selectedGraphs() : KXCanvas::GraphList();
}
