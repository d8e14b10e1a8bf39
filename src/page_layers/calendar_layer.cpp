/*
 * Shows a calendar graph through a content sublayer that is made in the constructor and reframed
 * after each frame change, grown on every side by a margin taken from the page's preview size. The
 * content layer draws by calling back the rectangle variant of drawInContext, which paints the
 * graph at the screen's backing scale. Hit testing undoes the graph's rotation about its frame
 * centre; then, for points outside the frame of a stroked calendar, it renders the graph into a
 * single alpha pixel. The destructor detaches the content layer from this owner.
 */
#include "page_layers/calendar_layer.h"

#include "page_layers/content_layer.h"
#include "images/geometry_utilities.h"
#include "model/calendar.h"
#include "model/canvas.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/screen_scale.h"

#include <algorithm>

KXCalendarLayer::KXCalendarLayer(std::shared_ptr<KXGraph> graph) : KXGraphLayer(std::move(graph)) {
    // Not masked, since the content layer reaches past the bounds by the expand size.
    setMasksToBounds(false);
    // Made before the graph is attached, so that the first frame already reaches it.
    m_contentLayer = std::make_shared<KXContentLayer>(this);
    addSublayer(m_contentLayer);
}

KXCalendarLayer::~KXCalendarLayer() {
    // The content layer is shared and may live on in the layer tree, so its owner is cleared
    // rather than left pointing here.
    if (m_contentLayer)
        m_contentLayer->setOwner(nullptr);
}

KXCalendar* KXCalendarLayer::calendar() const {
    return dynamic_cast<KXCalendar*>(graph());
}

void KXCalendarLayer::setFrame(const kx::Rect& frame) {
    KXGraphLayer::setFrame(frame);
    updateContentLayerFrame();
}

double KXCalendarLayer::getExpandSize() const {
    KXGraph* g = graph();
    const kx::Size preview = g && g->canvas() ? g->canvas()->previewSize() : kx::Size();
    const double x = std::min(preview.width, preview.height) / 10;
    // Example: an 800 by 600 preview gives x = 60 and so 220; a 400 by 300 preview, or no canvas,
    // gives 100.
    return x > 50 ? (x + 50) * 2 : 100;
}

void KXCalendarLayer::updateContentLayerFrame() {
    const kx::Size size = bounds().size;
    if (!m_contentLayer || size.width < 1 || size.height < 1)
        return;
    const double e = getExpandSize();
    kx::LayerTransaction transaction;
    // Example: 200 by 100 bounds with e = 100 give the frame (-100, -100, 400, 300).
    m_contentLayer->setFrame({-e, -e, size.width + 2 * e, size.height + 2 * e});
}

bool KXCalendarLayer::containsPoint(const kx::Point& point) const {
    KXGraph* g = graph();
    if (!g)
        return false;
    const kx::Rect frame = g->frameRect();
    // Turning by minus the graph's angle about the frame centre brings the point into the unturned
    // frame.
    const kx::Point turned = transformPointAboutCenter(point, frame.center(), -g->angle(), 1, 1);
    if (frame.contains(turned))
        return true;
    if (!g->isStrokeEnabled())
        return false;
    // A border may paint outside the frame: test where the calendar really paints.
    const kx::Point local(turned.x - frame.origin.x, turned.y - frame.origin.y);
    if (!m_contentLayer || !m_contentLayer->frame().contains(local))
        return false;
    return _containsPoint(local);
}

bool KXCalendarLayer::_containsPoint(const kx::Point& point) const {
    KXGraph* g = graph();
    if (!g)
        return false;
    kx::BitmapContext pixel(1, 1, kx::BitmapContext::Kind::AlphaOnly);
    const kx::Size size = bounds().size;
    // Offsetting the drawing rectangle by minus the point brings that point onto the single pixel;
    // a nonzero alpha there means the calendar paints it.
    g->drawInContext(pixel, {-point.x, -point.y, size.width, size.height});
    return pixel.constData()[0] != 0;
}

void KXCalendarLayer::drawInContext(kx::BitmapContext&) {}

void KXCalendarLayer::drawInContext(kx::BitmapContext& context, const kx::Rect& rect) {
    const double scale = kx::mainScreenBackingScaleFactor();
    // The scale follows the main screen at each draw, so a change of screen scale is picked up on
    // the next display.
    if (contentsScale() != scale)
        setContentsScale(scale);
    KXGraph* g = graph();
    if (!g)
        return;
    // The content layer carries the opacity; the calendar paints at full strength without its opacity
    // being written.
    const KXGraph::PaintOpacity fullStrength(g, 1.0);
    g->drawInContext(context, rect);
}

void KXCalendarLayer::setNeedsDisplayGraph(KXGraph* graph) {
    setNeedsDisplay();
    if (m_contentLayer)
        m_contentLayer->setNeedsDisplay();
    // Both this layer and its content layer are marked, then the companions and, for a selected
    // graph, its selection are refreshed.
    refreshCompanionLayers(false);
    if (graph && graph->isSelected())
        drawGraphSelection(graph);
}

void KXCalendarLayer::updateOpaicty() {
    KXGraph* g = graph();
    if (!g || !m_contentLayer)
        return;
    m_contentLayer->setOpacity(g->opacity());
}
