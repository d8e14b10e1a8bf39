/*
 * Paints a graph layer's graph inside a larger sublayer: the owner draws over its own bounds,
 * centred in this layer's bounds, and displayArea reports that place grown by the shape layer's
 * drawing reach. Only photo layers display concurrently. willDisplayConcurrently and
 * didDisplayConcurrently must come in pairs, since the second turns undo registration back on for
 * the page the first turned it off for.
 */
#include "page_layers/content_layer.h"

#include "page_layers/graph_layer.h"
#include "page_layers/shape_layer.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/shape.h"
#include "platform/foundation/undo_manager.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/screen_scale.h"

#include <cmath>

KXContentLayer::KXContentLayer(KXGraphLayer* owner) : m_owner(owner) {
    if (kx::mainScreenBackingScaleFactor() != 1.0)
        setContentsScale(2.0);
}

KXContentLayer::~KXContentLayer() {
    m_owner = nullptr;
}

void KXContentLayer::setFrame(const kx::Rect& frame) {
    kx::Layer::setFrame({std::round(frame.origin.x), std::round(frame.origin.y), std::round(frame.size.width),
                         std::round(frame.size.height)});
}

void KXContentLayer::setOpacity(double opacity) {
    kx::LayerTransaction transaction;
    kx::Layer::setOpacity(opacity);
}

// Centres the owner's size in these bounds: bounds (0, 0, 120, 80) around an owner 100 by 60 give
// (10, 10, 100, 60).
kx::Rect KXContentLayer::ownerRect() const {
    const kx::Size own = bounds().size;
    const kx::Size owner = m_owner->bounds().size;
    return {bounds().origin.x + (own.width - owner.width) / 2, bounds().origin.y + (own.height - owner.height) / 2,
            owner.width, owner.height};
}

void KXContentLayer::drawInContext(kx::BitmapContext& context) {
    if (!m_owner)
        return;
    kx::LayerTransaction transaction;
    m_owner->drawInContext(context, ownerRect());
}

bool KXContentLayer::displaysConcurrently() const {
    const auto* shapeLayer = dynamic_cast<const KXShapeLayer*>(m_owner);
    const KXShape* shape = shapeLayer ? shapeLayer->shape() : nullptr;
    // True only for a shape layer whose shape is a photo graph that has a photo.
    return shape && shape->graphType() == KXGraphTypePhoto && shape->photo();
}

void KXContentLayer::willDisplayConcurrently() {
    KXGraph* graph = m_owner ? m_owner->graph() : nullptr;
    m_undoOffPage = graph ? graph->canvas() : nullptr;
    if (m_undoOffPage)
        m_undoOffPage->undoManager().disableUndoRegistration();
}

void KXContentLayer::didDisplayConcurrently() {
    if (m_undoOffPage)
        m_undoOffPage->undoManager().enableUndoRegistration();
    m_undoOffPage = nullptr;
}

kx::Rect KXContentLayer::displayArea() const {
    const auto* shapeLayer = dynamic_cast<const KXShapeLayer*>(m_owner);
    const std::optional<double> reach = shapeLayer ? shapeLayer->drawingReach() : std::nullopt;
    if (!reach)
        return bounds();
    // A reach of 8 grows (10, 10, 100, 60) to (2, 2, 116, 76).
    return ownerRect().insetBy(-*reach, -*reach);
}
