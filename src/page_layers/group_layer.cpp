/*
 * Implements the group layer. initWithGraph builds a layer for each child through makeGraphLayer,
 * adds it as a sublayer and places it. setFrame re-places every child whenever the group's own
 * frame is set. Rotation and flips share one affine transform from groupTransform, so setAngle and
 * updateFlip both rebuild it from the current flips and angle.
 */
#include "page_layers/group_layer.h"

#include "platform/foundation/notification_center.h"
#include "platform/layers/layer_transaction.h"

namespace {
const QString kGroupRelativeRectKey = QStringLiteral("relativeRect");
const QString kFlipXKey = QStringLiteral("flipX");
const QString kFlipYKey = QStringLiteral("flipY");
}  // namespace

KXGroupLayer::KXGroupLayer(std::shared_ptr<KXGraph> graph) : KXGraphLayer(std::move(graph)) {}

void KXGroupLayer::initWithGraph() {
    // The base setup runs first, so the group's shadow, angle and opacity are in place before any
    // child layer exists.
    KXGraphLayer::initWithGraph();
    KXGroup* group = groupGraph();
    if (!group)
        return;
    const kx::Rect frame = group->frameRect();
    setFrame(frame);
    for (const std::shared_ptr<KXGraph>& child : group->graphs()) {
        child->setCanvas(group->canvas());
        // A loose child (a group being formed) takes its rectangle in group units from its page frame.
        if (!child->group()) {
            const kx::Rect r = child->frameRect();
            child->setGroup(group);
            // Example: a child at page (150, 100), 50 × 20, in the group frame (100, 100, 200,
            // 100) gets relative rect (0.25, 0, 0.25, 0.2). An empty group frame would divide by
            // zero, so the rect is then left as it was.
            if (frame.size.width > 0 && frame.size.height > 0)
                child->setRelativeRect({(r.origin.x - frame.origin.x) / frame.size.width,
                                        (r.origin.y - frame.origin.y) / frame.size.height,
                                        r.size.width / frame.size.width, r.size.height / frame.size.height});
        }
        std::shared_ptr<KXGraphLayer> layer = makeGraphLayer(child);
        if (!layer)
            continue;
        addSublayer(layer);
        // Placed after addSublayer: the companions below are inserted through the child's
        // superlayer, which must already be the group layer.
        layer->placeOnFrame();
        // A grouped graph's companions live in the group layer, directly beneath the child's layer.
        layer->updateReflectionLayer();
        layer->updateShadowLayer();
    }
    updateFlip();
}

void KXGroupLayer::drawInContext(kx::BitmapContext&) {}

void KXGroupLayer::setFrame(const kx::Rect& frame) {
    kx::LayerTransaction transaction;
    KXGraphLayer::setFrame(frame);
    const kx::Size size = bounds().size;
    // An empty group leaves its child layers where they were.
    if (size.width <= 0 || size.height <= 0)
        return;
    for (const std::shared_ptr<kx::Layer>& sublayer : sublayers()) {
        auto* child = dynamic_cast<KXGraphLayer*>(sublayer.get());
        if (!child || !child->graph())
            continue;
        child->placeOnFrame();
    }
}

kx::AffineTransform KXGroupLayer::groupTransform(double angle) const {
    const KXGraph* group = graph();
    // Any flip value other than -1 counts as unflipped. Example: flipX -1 and flipY 1 give the
    // scale (-1, 1).
    const double fx = group && group->flipX() == -1 ? -1 : 1;
    const double fy = group && group->flipY() == -1 ? -1 : 1;
    return kx::AffineTransform::concat(kx::AffineTransform::makeScale(fx, fy), kx::AffineTransform::makeRotation(angle));
}

void KXGroupLayer::setAngle(double angle) {
    {
        kx::LayerTransaction transaction;
        setAffineTransform(groupTransform(angle));
    }
    kx::NotificationCenter::defaultCenter().post(KXGraphLayerRotationCHanged, this);
}

void KXGroupLayer::updateFlip() {
    kx::LayerTransaction transaction;
    setAffineTransform(groupTransform(graph() ? graph()->angle() : 0));
}

void KXGroupLayer::updateOpaicty() {
    // Unlike the graph layer's version, the opacity is set even though this layer has sublayers.
    if (!graph())
        return;
    kx::LayerTransaction transaction;
    setOpacity(graph()->opacity());
}

void KXGroupLayer::observeValue(const QString& key, kx::Observable* object, const kx::Value& oldValue,
                                const kx::Value& newValue) {
    KXGraph* group = graph();
    // Handled here rather than in the graph layer so the overlay is redrawn whether or not the
    // group is selected.
    if (group && object == group && key == kGroupRelativeRectKey) {
        setFrame(frameInSuperlayer());
        drawGraphSelection(group);
        kx::NotificationCenter::defaultCenter().post(KXGrapPropertyChanged, group);
        return;
    }
    // Flips return without posting KXGrapPropertyChanged.
    if (group && object == group && (key == kFlipXKey || key == kFlipYKey)) {
        updateFlip();
        return;
    }
    KXGraphLayer::observeValue(key, object, oldValue, newValue);
}
