/*
 * Keeps a list of child graphs whose relative rectangles are fractions of the group's own frame,
 * and draws, hit-tests, images and archives the group by walking that list. groupGraphWithGraphs
 * sizes a new group from the turned frames of its graphs but does not link them. linkChildren then
 * sets each unlinked child's back-pointer and converts its frame into fractions of the group
 * frame, so it must run once the group has its relative rectangle. Reading from an archive links
 * every child directly, and the destructor clears only the back-pointers that still name this
 * group.
 */
#include "model/group.h"

#include "images/bitmap_contexts.h"
#include "images/geometry_utilities.h"
#include "model/canvas.h"
#include "model/shadow.h"
#include "model/stroke.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/gfx/bitmap_context.h"

#include <algorithm>
#include <unordered_set>

namespace {
const QString kGraphsKey = QStringLiteral("graphs");

// The frame of a graph turned by its angle about its centre, as a bounding box.
kx::Rect turnedFrame(const KXGraph& graph) {
    const kx::Rect frame = graph.frameRect();
    return transformRectAboutCenter(frame.center(), graph.angle(), 1, 1, frame);
}

// A child's rectangle inside a drawing rectangle of the given size.
kx::Rect childRect(const KXGraph& child, const kx::Size& size, const kx::Point& offset = {}) {
    // The offset moves only the origin. Example: relative {0.25, 0.5, 0.5, 0.25} in a 200×100 size
    // gives {50, 50, 100, 25}.
    const kx::Rect r = child.relativeRect();
    return {r.origin.x * size.width + offset.x, r.origin.y * size.height + offset.y, r.size.width * size.width,
            r.size.height * size.height};
}

// Translating to the centre, rotating, then translating back makes the rotation pivot on the
// rectangle's centre instead of on the context origin; the three steps only work in this order.
void turnAboutCenter(kx::BitmapContext& context, const kx::Rect& rect, double angle) {
    const kx::Point c = rect.center();
    context.translate(c.x, c.y);
    context.rotate(angle);
    context.translate(-c.x, -c.y);
}
}  // namespace

KXGroup::KXGroup() = default;

// A child that has since been linked to another group keeps that link; only pointers back to this
// group are cleared.
KXGroup::~KXGroup() {
    for (const auto& child : m_graphs) {
        if (child && child->group() == this)
            child->setGroup(nullptr);
    }
}

// Returns null for an empty list or a null first graph. The page is taken from the first graph,
// and the children are neither linked nor converted here.
std::shared_ptr<KXGroup> KXGroup::groupGraphWithGraphs(const GraphList& graphs) {
    if (graphs.empty() || !graphs.front())
        return nullptr;
    auto group = std::make_shared<KXGroup>();
    group->m_graphs = graphs;
    KXCanvas* page = graphs.front()->canvas();
    group->setCanvas(page);
    // Example: unturned frames {0, 0, 10, 10} and {20, 5, 10, 10} unite to {0, 0, 30, 15}, giving
    // an aspect ratio of 2.
    kx::Rect bounds = turnedFrame(*graphs.front());
    for (std::size_t i = 1; i < graphs.size(); ++i)
        bounds = bounds.united(turnedFrame(*graphs[i]));
    const kx::Size preview = page ? page->previewSize() : kx::Size();
    // Without a positive preview size the relative rectangle is left unset, since there is nothing
    // to divide by.
    if (preview.width > 0 && preview.height > 0)
        group->setRelativeRect({bounds.origin.x / preview.width, bounds.origin.y / preview.height,
                                bounds.size.width / preview.width, bounds.size.height / preview.height});
    // The stored ratio is what resizeAspectRatio returns when a group's side handle is dragged,
    // which keeps the group's proportions.
    if (bounds.size.height > 0)
        group->setAspectRatio(bounds.size.width / bounds.size.height);
    return group;
}

// Flattens nested groups by appending, in child order, what each child's own rootOfGraphs returns;
// the group itself is not in the result.
std::vector<KXGraph*> KXGroup::rootOfGraphs() {
    std::vector<KXGraph*> leaves;
    for (const auto& child : m_graphs) {
        const std::vector<KXGraph*> under = child->rootOfGraphs();
        leaves.insert(leaves.end(), under.begin(), under.end());
    }
    return leaves;
}

// Every child takes the group's canvas, but a child that already has a group keeps its rectangle.
// Example: with group frame {100, 100, 200, 100}, a child at {150, 125, 50, 50} becomes {0.25,
// 0.25, 0.25, 0.5}.
void KXGroup::linkChildren() {
    const kx::Rect f = frameRect();
    for (const auto& child : m_graphs) {
        child->setCanvas(canvas());
        if (child->group())
            continue;
        const kx::Rect r = child->frameRect();
        child->setGroup(this);
        if (f.size.width > 0 && f.size.height > 0)
            child->setRelativeRect({(r.origin.x - f.origin.x) / f.size.width, (r.origin.y - f.origin.y) / f.size.height,
                                    r.size.width / f.size.width, r.size.height / f.size.height});
    }
}

bool KXGroup::containsPoint(const kx::Point& point) const {
    const kx::Rect frame = frameRect();
    // The group's rotation is undone first and its mirroring second, which reverses the order that
    // drawInContext applies them in.
    const kx::Point q = transformPointAboutCenter(point, frame.center(), -angle(), 1, 1);
    // The children stand mirrored inside the frame: mirror the point back.
    const kx::Point local = transformPointAboutCenter(q, frame.center(), 0, flipX(), flipY());
    // Children are tried from last to first; drawInContext draws them in list order, so the last
    // one lies on top.
    for (auto it = m_graphs.rbegin(); it != m_graphs.rend(); ++it) {
        if ((*it)->containsPoint(local))
            return true;
    }
    return false;
}

void KXGroup::drawInContext(kx::BitmapContext& context, const kx::Rect& rect) {
    context.saveGState();
    context.setAlpha(opacity());
    context.translate(rect.origin.x, rect.origin.y);
    // For a flip, translating by the full side before scaling by −1 maps the mirrored content back
    // into the same rectangle. Example: with a width of 200 and flipX −1, x 0 lands at 200 and x
    // 200 lands at 0.
    if (flipX() == -1)
        context.translate(rect.size.width, 0);
    if (flipY() == -1)
        context.translate(0, rect.size.height);
    context.scale(flipX(), flipY());
    for (const auto& child : m_graphs) {
        const kx::Rect rc = roundRectComponents(childRect(*child, rect.size));
        // Saving and restoring around each child keeps one child's rotation from carrying over to
        // the next.
        context.saveGState();
        turnAboutCenter(context, rc, child->angle());
        child->drawInContext(context, rc);
        context.restoreGState();
    }
    context.restoreGState();
}

kx::Image KXGroup::graphImageWithZoom(double zoom) {
    KXCanvas* page = canvas();
    kx::Size base;
    // A nested group measures from its parent's frame with the page zoom divided out; a top-level
    // group measures from the page's pixel size.
    if (KXGraph* parent = group()) {
        const double pageZoom = page ? page->zoomValue() : 1.0;
        const kx::Size s = parent->frameRect().size;
        base = pageZoom != 0 ? kx::Size(s.width / pageZoom, s.height / pageZoom) : kx::Size();
    } else {
        base = page ? page->pixelSize() : kx::Size();
    }
    const kx::Size scaled(base.width * zoom, base.height * zoom);
    const kx::Size own(scaled.width * relativeRect().size.width, scaled.height * relativeRect().size.height);
    // The spare edge holds what the children draw beyond the group's frame (their borders and shadows). A
    // border width far beyond any a person sets (a damaged file) would only make a vast empty picture to
    // allocate and blur: the edge is never wider than the group's own picture.
    const double edge = std::min((stroke() ? stroke()->width() : 0) * 3 * zoom, std::max(own.width, own.height));
    // Example: a 1000×800 page at zoom 2 with relative size 0.5×0.25 gives own 1000×400. A stroke
    // width of 4 gives an edge of 24 and a 1048×448 bitmap.
    BitmapContextRef context = createBitmapContext(own.width + 2 * edge, own.height + 2 * edge);
    if (!context)
        return {};
    // Narrowed to float and then divided by 5: with scaled size 2000×1600 the reference is 320.
    const double reference = double(float(std::min(scaled.width, scaled.height))) / 5;
    for (const auto& child : m_graphs) {
        const kx::Rect rc = childRect(*child, own, {edge, edge});
        context->saveGState();
        turnAboutCenter(*context, rc, child->angle());
        if (child->isShadowEnabled() && child->shadow()) {
            KXShadow* shadow = child->shadow();
            context->saveGState();
            // The context is already turned by the child's angle here, and the offset is requested
            // with that angle negated.
            const kx::Point offset = shadow->offsetWithReference(reference, -child->angle());
            context->setShadow({offset.x, offset.y}, shadow->blur() * zoom, shadow->color());
            const kx::Image image = child->graphImageWithZoom(zoom);
            if (!image.isNull()) {
                const kx::Point c = rc.center();
                // The child's picture is centred on its rectangle whatever its size, so any spare
                // edge spreads evenly on each side.
                const kx::Rect at(c.x - image.width() / 2.0, c.y - image.height() / 2.0, image.width(),
                                  image.height());
                context->drawImage(roundRectComponents(at), image);
            }
            context->restoreGState();
        } else {
            child->drawInContext(*context, rc);
        }
        context->restoreGState();
    }
    kx::Image image = context->makeImage();
    releaseBitmapContext(context);
    return image;
}

// The base graph's fields are written first, then the children as one array in list order.
void KXGroup::encodeWithCoder(kx::KeyedArchiver& coder) const {
    KXGraph::encodeWithCoder(coder);
    kx::ValueArray children;
    children.reserve(m_graphs.size());
    for (const auto& child : m_graphs)
        children.emplace_back(child);
    coder.encodeObject(kx::Value(std::move(children)), kGraphsKey);
}

// A non-graph entry or a graph listed twice fails the whole read and returns before m_graphs is
// replaced. The stored rectangles are already relative, so the children are only linked, not
// converted.
void KXGroup::initWithCoder(kx::KeyedUnarchiver& coder) {
    KXGraph::initWithCoder(coder);
    const kx::Value stored = coder.decodeObjectOfType(kGraphsKey, kx::Value::Type::Array);
    GraphList children;
    std::unordered_set<const KXGraph*> seen;
    for (const kx::Value& entry : stored.toArray()) {
        auto child = entry.objectAs<KXGraph>();
        if (!child) {
            coder.failWithError(QStringLiteral("a group's child list holds something that is not a graph"));
            return;
        }
        if (!seen.insert(child.get()).second) {
            coder.failWithError(QStringLiteral("a group's child list holds one graph twice"));
            return;
        }
        children.push_back(std::move(child));
    }
    m_graphs = std::move(children);
    for (const auto& child : m_graphs)
        child->setGroup(this);
}
