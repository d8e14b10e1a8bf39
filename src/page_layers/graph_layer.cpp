/*
 * Implements the layer that shows one graph on a page. At setup it becomes the graph's render
 * object and key observer, and from then on observeValue sends each changed key to a frame,
 * rotation, shadow, opacity or redraw update. Frames are rounded to whole points and applied with
 * the rotation briefly removed, so the turned layer keeps its angle. The layer also owns two
 * optional companion layers, a reflection and a contact shadow. It creates them, stacks them
 * directly beneath itself and refreshes them when the graph's size, angle or contents change.
 */
#include "page_layers/graph_layer.h"

#include "page_layers/auxiliary_layer.h"
#include "page_layers/canvas_layer.h"
#include "page_layers/contact_shadow_layer.h"
#include "page_layers/reflection_layer.h"
#include "images/geometry_utilities.h"
#include "model/canvas.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/stroke.h"
#include "model/tracker.h"
#include "platform/foundation/notification_center.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/screen_scale.h"

#include <cmath>

namespace {
// Keys compared in observeValue; a key counts only when the change also comes from the expected
// sender (the graph, its shadow or its stroke).
const QString kShadowEnabledKey = QStringLiteral("shadowEnabled");
const QString kAngleKey = QStringLiteral("angle");
const QString kRelativeRectKey = QStringLiteral("relativeRect");
const QString kReflectionEnabledKey = QStringLiteral("reflectionEnabled");
const QString kReflectionAlphaKey = QStringLiteral("reflectionAlpha");
const QString kContactShadowEnabledKey = QStringLiteral("contactShadowEnabled");
const QString kStrokeEnabledKey = QStringLiteral("strokeEnabled");
const QString kWidthKey = QStringLiteral("width");
const QString kOpacityKey = QStringLiteral("opacity");

// To the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value) {
    // std::nearbyint follows the current floating-point rounding mode; in the default mode 2.5
    // gives 2, 3.5 gives 4 and -0.5 gives -0.
    return std::nearbyint(value);
}
}  // namespace

KXGraphLayer::KXGraphLayer(std::shared_ptr<KXGraph> graph) : m_graph(std::move(graph)) {}

// Only what this layer set up is undone. Observation is removed only when initWithGraph registered
// it. The render slot is cleared only if it still points here, so a newer layer that took over the
// graph keeps its place.
KXGraphLayer::~KXGraphLayer() {
    if (!m_graph)
        return;
    if (m_observing)
        m_graph->removeObserver(this);
    if (m_graph->render() == this)
        m_graph->setRender(nullptr);
}

void KXGraphLayer::initWithGraph() {
    m_editing = false;
    if (m_graph) {
        // Becoming the render object before the setters below matters because the reflection layer
        // finds this layer through the graph's render (KXReflectionLayer::graphLayer).
        m_graph->setRender(this);
        // Shown on a page, stroke widths and shadows are measured on the page preview.
        if (m_graph->stroke())
            m_graph->stroke()->setType(KXStrokeWidthRelative);
        if (m_graph->shadow())
            m_graph->shadow()->setType(1);
        m_graph->tracker()->setStrokeWidth(1.0);
        m_graph->tracker()->setLineType(1);
        m_graph->addObserver(this);
        // Records the registration, so the destructor removes an observer only if one was added.
        m_observing = true;
    }
    // Frame before angle: setFrame strips and restores whatever transform is present, and setAngle
    // then installs the graph's rotation. Without a graph the frame is empty and the angle 0.
    setFrame(frameInSuperlayer());
    updateShadow();
    setAngle(m_graph ? m_graph->angle() : 0);
    updateOpaicty();
    // Any backing scale other than 1 gives contents scale 2; a scale of 1 leaves the layer's
    // default.
    const double scale = kx::mainScreenBackingScaleFactor();
    if (scale != 1.0)
        setContentsScale(2.0);
}

// Example: a grouped graph at page (120, 80) in a group whose frame starts at (100, 50) gets
// origin (20, 30). The size is never changed.
kx::Rect KXGraphLayer::frameInSuperlayer() const {
    if (!m_graph)
        return {};
    kx::Rect frame = m_graph->frameRect();
    if (const KXGraph* group = m_graph->group()) {
        const kx::Point origin = group->frameRect().origin;
        frame.origin.x -= origin.x;
        frame.origin.y -= origin.y;
    }
    return frame;
}

void KXGraphLayer::setFrame(const kx::Rect& frame) {
    kx::LayerTransaction transaction;
    const kx::AffineTransform turned = affineTransform();
    setAffineTransform(kx::AffineTransform());
    // Read while the transform is identity, so it compares like with like against the rounded
    // frame below.
    const kx::Rect before = this->frame();
    const kx::Rect rounded(roundHalfEven(frame.origin.x), roundHalfEven(frame.origin.y),
                           roundHalfEven(frame.size.width), roundHalfEven(frame.size.height));
    kx::Layer::setFrame(rounded);
    updateShadow();
    setAffineTransform(turned);
    // Companions follow every new frame. Their contents and the graph's drawing are redone only
    // when the rounded size changed, so a move from x 10 to 40 with the same size redraws nothing.
    if (m_reflectionLayer)
        m_reflectionLayer->updateReflectionFrame();
    if (m_contactShadowLayer)
        m_contactShadowLayer->updateFrame();
    if (before.size != rounded.size) {
        updateShadow();
        if (m_graph)
            m_graph->setNeedsDisplay();
        if (m_reflectionLayer)
            m_reflectionLayer->updateReflectionContents();
        if (m_contactShadowLayer)
            m_contactShadowLayer->updateContactShadowContents();
    }
}

void KXGraphLayer::setAngle(double angle) {
    {
        // The transaction is closed before the notification is posted, so observers of
        // KXGraphLayerRotationCHanged see the new transform already set.
        kx::LayerTransaction transaction;
        setAffineTransform(kx::AffineTransform::makeRotation(angle));
    }
    kx::NotificationCenter::defaultCenter().post(KXGraphLayerRotationCHanged, this);
}

kx::Point KXGraphLayer::convertPointToRenderSpace(const kx::Point& point) const {
    if (!m_graph)
        return point;
    // Turning by minus the graph's angle takes a page point into the graph's unturned drawing,
    // about the same centre the layer turns on.
    return transformPointAboutCenter(point, m_graph->frameRect().center(), -m_graph->angle(), 1, 1);
}

KXCanvasLayer* KXGraphLayer::canvasLayer() {
    // Walks up through any group layers, so a grouped child's layer still finds its page.
    for (kx::Layer* layer = superlayer(); layer; layer = layer->superlayer()) {
        if (auto* page = dynamic_cast<KXCanvasLayer*>(layer))
            return page;
    }
    return nullptr;
}

void KXGraphLayer::setEditing(bool editing) {
    // Returning early on an unchanged flag avoids refreshing the reflection again when editing is
    // ended twice.
    if (editing == m_editing)
        return;
    m_editing = editing;
    if (!m_reflectionLayer)
        return;
    kx::LayerTransaction transaction;
    m_reflectionLayer->setHidden(editing);
    if (!editing)
        m_reflectionLayer->updateReflectionContents();
}

// Makes the companion while `on` (removes it otherwise) and puts it directly beneath the graph layer.
template <class Companion>
static void placeCompanion(std::shared_ptr<Companion>& companion, bool on, kx::Layer& graphLayer,
                           const std::shared_ptr<KXGraph>& graph) {
    // Switching off both detaches and drops the companion, so turning the flag on again builds a
    // fresh one from the graph. An existing companion is re-inserted, not recreated, which also
    // moves it back beneath the graph layer after restacking. With no superlayer yet it is kept
    // but not placed.
    kx::LayerTransaction transaction;
    if (!on) {
        if (companion)
            companion->removeFromSuperlayer();
        companion.reset();
        return;
    }
    if (!companion)
        companion = std::make_shared<Companion>(graph);
    if (graphLayer.superlayer())
        graphLayer.superlayer()->insertSublayerBelow(companion, &graphLayer);
}

void KXGraphLayer::updateReflectionLayer() {
    placeCompanion(m_reflectionLayer, m_graph && m_graph->isReflectionEnabled(), *this, m_graph);
    if (m_reflectionLayer)
        m_reflectionLayer->setHidden(m_editing);
}

void KXGraphLayer::updateShadowLayer() {
    placeCompanion(m_contactShadowLayer, m_graph && m_graph->isContactShadowEnabled(), *this, m_graph);
}

void KXGraphLayer::removeCompanionLayers() {
    kx::LayerTransaction transaction;
    if (m_reflectionLayer)
        m_reflectionLayer->removeFromSuperlayer();
    if (m_contactShadowLayer)
        m_contactShadowLayer->removeFromSuperlayer();
}

std::vector<std::shared_ptr<kx::Layer>> KXGraphLayer::companionsBeneath() const {
    std::vector<std::shared_ptr<kx::Layer>> companions;
    const kx::Layer* parent = superlayer();
    if (!parent)
        return companions;
    const auto& layers = parent->sublayers();
    // Scans downwards from this layer's index and stops at the first sublayer that is not one of
    // its two companions, so at most two are returned. Example: sublayers [A, reflection, shadow,
    // this] give [shadow, reflection].
    for (int i = parent->indexOfSublayer(this) - 1; i >= 0; --i) {
        const std::shared_ptr<kx::Layer>& below = layers[std::size_t(i)];
        if (below.get() != m_reflectionLayer.get() && below.get() != m_contactShadowLayer.get())
            break;
        companions.push_back(below);
    }
    return companions;
}

void KXGraphLayer::placeCompanionsBeneath(const std::vector<std::shared_ptr<kx::Layer>>& companions) {
    kx::Layer* parent = superlayer();
    if (!parent)
        return;
    kx::LayerTransaction transaction;
    const kx::Layer* above = this;
    for (const std::shared_ptr<kx::Layer>& companion : companions) {
        // Each companion goes beneath the one placed before it, so the order from
        // companionsBeneath is restored: the first lies directly under this layer.
        parent->insertSublayerBelow(companion, above);
        above = companion.get();
    }
}

void KXGraphLayer::refreshCompanionLayers(bool contactShadow) {
    if (m_reflectionLayer)
        m_reflectionLayer->updateReflectionContents();
    if (contactShadow && m_contactShadowLayer)
        m_contactShadowLayer->updateContactShadowContents();
}

void KXGraphLayer::setNeedsDisplayGraph(KXGraph*) {
    setNeedsDisplay();
    refreshCompanionLayers(true);
}

void KXGraphLayer::drawGraphSelection(KXGraph*) {
    // Selection handles are drawn by the page's auxiliary layer, not by this layer, so only that
    // layer is asked to redraw. Nothing happens when the layer is not on a page.
    KXCanvasLayer* page = canvasLayer();
    if (page && page->auxiliaryLayer())
        page->auxiliaryLayer()->setNeedsDisplay();
}

void KXGraphLayer::drawInContext(kx::BitmapContext& context) {
    drawInContext(context, bounds());
}

void KXGraphLayer::drawInContext(kx::BitmapContext& context, const kx::Rect& rect) {
    // Drawn for the screen: photos still without their picture show the placeholder while it is decoded.
    const KXPhoto::ScreenDrawing onScreen;
    if (m_graph)
        m_graph->drawInContext(context, rect);
}

void KXGraphLayer::observeValue(const QString& key, kx::Observable* object, const kx::Value&, const kx::Value&) {
    if (!m_graph)
        return;
    KXGraph* graph = m_graph.get();
    // A shadow sender matches with any key, while "width" counts only from the stroke. The last
    // branch redraws for any other key of any observed sender.
    const bool ofShadow = object == graph->shadow();
    const bool ofGraph = object == graph;
    if (ofShadow || (ofGraph && key == kShadowEnabledKey)) {
        updateShadow();
    } else if (ofGraph && key == kAngleKey) {
        setAngle(graph->angle());
        graph->textWrapRectChanged();
        drawGraphSelection(graph);
        // Also re-inserts the reflection beneath this layer, since the turn may have restacked
        // nothing but the companion must stay in place.
        updateReflectionLayer();
        // The reflection band and the contact band lie under the turned graph: they follow the turn, whoever
        // made it (a drag, the inspector, an undo or a redo).
        if (m_reflectionLayer)
            m_reflectionLayer->updateReflectionContents();
        if (m_contactShadowLayer)
            m_contactShadowLayer->updateContactShadowContents();
    } else if (ofGraph && key == kRelativeRectKey) {
        // The frame is taken from the model, not from the change's values, so a grouped graph gets
        // its group-relative origin.
        setFrame(frameInSuperlayer());
        // The handles of a selected graph follow it, whoever moved it.
        if (graph->isSelected())
            drawGraphSelection(graph);
    } else if (ofGraph && (key == kReflectionEnabledKey || key == kReflectionAlphaKey)) {
        updateReflectionLayer();
    } else if (ofGraph && key == kContactShadowEnabledKey) {
        updateShadowLayer();
    } else if ((ofGraph && key == kStrokeEnabledKey) || (object == graph->stroke() && key == kWidthKey)) {
        // A photo fits its crop and a text lays itself out for the border in the model, within the change's
        // own undo step. Redrawn whoever changed the border: an undo or a redo changes it too.
        graph->setNeedsDisplay();
    } else if (ofGraph && key == kOpacityKey) {
        // Painting never writes the opacity (it paints through KXGraph::PaintOpacity), so every change that
        // arrives here is real, whether or not the page records undo steps at the moment.
        updateOpaicty();
        if (m_reflectionLayer)
            m_reflectionLayer->updateReflectionContents();
        return;
    } else {
        graph->setNeedsDisplay();
    }
    kx::NotificationCenter::defaultCenter().post(KXGrapPropertyChanged, graph);
}

void KXGraphLayer::updateOpaicty() {
    if (!m_graph)
        return;
    // A plain graph layer has no sublayers and takes the graph's opacity directly; with sublayers
    // the layer's own opacity is left as it is (KXGroupLayer overrides this).
    if (sublayers().empty()) {
        kx::LayerTransaction transaction;
        setOpacity(m_graph->opacity());
    }
}

void KXGraphLayer::updateShadow() {
    kx::LayerTransaction transaction;
    KXShadow* shadow = m_graph ? m_graph->shadow() : nullptr;
    if (m_graph && m_graph->isShadowEnabled() && shadow) {
        KXCanvas* page = m_graph->canvas();
        const kx::Size preview = page ? page->previewSize() : kx::Size();
        // The reference is a tenth of the preview's shorter side: an 800 × 600 preview gives 60,
        // handed to offsetWithReference. Without a page the preview is zero-sized and the
        // reference is 0.
        const float reference = float(std::min(preview.width, preview.height)) / 10.0f;
        const kx::Point offset = shadow->offsetWithReference(reference);
        setShadowOffset({offset.x, offset.y});
        setShadowColor(shadow->color());
        setShadowOpacity(1.0);
        // The blur grows with the square root of the zoom: at zoom 4 a blur of 5 gives radius 10.
        // Without a page the zoom counts as 1.
        setShadowRadius(std::sqrt(page ? page->zoomValue() : 1.0) * shadow->blur());
    } else {
        // All four shadow properties are cleared, so a disabled or missing shadow leaves nothing
        // behind.
        setShadowColor(kx::Color());
        setShadowOffset({0, 0});
        setShadowOpacity(0);
        setShadowRadius(0);
    }
}
