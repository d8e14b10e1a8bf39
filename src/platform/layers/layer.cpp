#include "platform/layers/layer.h"

#include "platform/gfx/bitmap_context.h"
#include "platform/gfx/image.h"
#include "platform/layers/layer_host.h"
#include "platform/layers/layer_render_cache.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/layer_workers.h"

#include <QImage>
#include <QSysInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace kx {

namespace {

double clampUnit(double value) {
    if (!(value > 0))  // also NaN
        return 0;
    return value > 1 ? 1 : value;
}

// The transform from `layer`'s coordinates into those of `ancestor` (the root's own space when null or when
// `ancestor` is not above `layer`).
AffineTransform transformUpTo(const Layer* layer, const Layer* ancestor) {
    AffineTransform result;
    for (const Layer* l = layer; l && l != ancestor && l->superlayer(); l = l->superlayer())
        result = AffineTransform::concat(result, l->transformToSuperlayer());
    return result;
}

const Layer* commonAncestor(const Layer* a, const Layer* b) {
    for (const Layer* x = a; x; x = x->superlayer()) {
        for (const Layer* y = b; y; y = y->superlayer()) {
            if (x == y)
                return x;
        }
    }
    return nullptr;
}

// The transform that takes points of `from` into `to`.
AffineTransform transformBetween(const Layer* from, const Layer* to) {
    const Layer* common = commonAncestor(from, to);
    AffineTransform up = transformUpTo(from, common);
    AffineTransform down = transformUpTo(to, common).inverted();
    return AffineTransform::concat(up, down);
}

// How far past its source a blurred shadow can show: a blur of radius r spreads visibly by less than 2r.
double shadowReach(double radius) {
    return 2 * radius + 1;
}

// How far around the visible area a limited layer keeps drawn, in its own points: a scroll within it draws
// nothing anew.
constexpr double kVisibleMargin = 256;

// The rendering under way on this thread: the layer rendered and the area of it that is drawn.
struct RenderScope {
    const Layer* root;
    Rect area;
};
thread_local const RenderScope* t_renderScope = nullptr;

// While a rendering prepares its tree on this thread: the layers whose display it leaves to other threads,
// made together once the walk is done. Null otherwise.
thread_local std::vector<std::shared_ptr<Layer>>* t_concurrentDisplays = nullptr;
// Whether this thread is displaying a layer of such a batch.
thread_local bool t_displayingConcurrently = false;
std::atomic<std::uint64_t> g_concurrentDisplays{0};

// Whether `outer` covers `inner`, up to the rounding of the sums that placed them.
bool covers(const Rect& outer, const Rect& inner) {
    if (inner.isNull() || inner.isEmpty())
        return true;
    if (outer.isNull())
        return false;
    constexpr double slack = 1e-6;
    return outer.minX() <= inner.minX() + slack && outer.minY() <= inner.minY() + slack &&
           outer.maxX() >= inner.maxX() - slack && outer.maxY() >= inner.maxY() - slack;
}

std::int64_t imageBytes(const Image& image) {
    return image.isNull() ? 0 : std::int64_t(image.qimage().sizeInBytes());
}

// A part of an image that shares its pixels (no copy): the part keeps the whole image alive.
QImage sharedPart(const QImage& image, const QRect& part) {
    auto* whole = new QImage(image);
    const uchar* first = whole->constBits() + qsizetype(part.y()) * whole->bytesPerLine() +
                         qsizetype(part.x()) * (whole->depth() / 8);
    return QImage(first, part.width(), part.height(), whole->bytesPerLine(), whole->format(),
                  [](void* info) { delete static_cast<QImage*>(info); }, whole);
}

// Whether the image's pixels lie in those of another.
bool sharesPixels(const Image& part, const Image& whole) {
    if (part.isNull() || whole.isNull())
        return false;
    const uchar* begin = whole.constBits();
    return part.constBits() >= begin && part.constBits() < begin + whole.qimage().sizeInBytes();
}

}  // namespace

Layer::Layer() = default;

Layer::~Layer() {
    for (const std::shared_ptr<Layer>& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
}

// --- Geometry ---

void Layer::setBounds(const Rect& bounds) {
    Rect standard = bounds.standardized();
    if (standard == m_bounds)
        return;
    reportVisualChange();
    bool sizeChanged = standard.size != m_bounds.size;
    m_bounds = standard;
    if (sizeChanged) {
        m_needsLayout = true;
        if (m_needsDisplayOnBoundsChange)
            setNeedsDisplay();
    }
    reportVisualChange();
}

void Layer::setPosition(const Point& position) {
    if (position == m_position)
        return;
    reportVisualChange();
    m_position = position;
    reportVisualChange();
}

void Layer::setAnchorPoint(const Point& anchorPoint) {
    if (anchorPoint == m_anchorPoint)
        return;
    reportVisualChange();
    m_anchorPoint = anchorPoint;
    reportVisualChange();
}

void Layer::setAffineTransform(const AffineTransform& transform) {
    if (transform == m_transform)
        return;
    reportVisualChange();
    m_transform = transform;
    reportVisualChange();
}

AffineTransform Layer::transformToSuperlayer() const {
    Point anchor(m_bounds.origin.x + m_anchorPoint.x * m_bounds.size.width,
                 m_bounds.origin.y + m_anchorPoint.y * m_bounds.size.height);
    AffineTransform toAnchor = AffineTransform::makeTranslation(-anchor.x, -anchor.y);
    AffineTransform toPosition = AffineTransform::makeTranslation(m_position.x, m_position.y);
    return AffineTransform::concat(AffineTransform::concat(toAnchor, m_transform), toPosition);
}

Rect Layer::frame() const {
    return transformToSuperlayer().apply(m_bounds);
}

void Layer::setFrame(const Rect& frame) {
    Rect standard = frame.standardized();
    Point position(standard.origin.x + m_anchorPoint.x * standard.size.width,
                   standard.origin.y + m_anchorPoint.y * standard.size.height);
    setBounds(Rect(m_bounds.origin, standard.size));
    setPosition(position);
}

Point Layer::convertPointFromLayer(const Point& point, const Layer* layer) const {
    const Layer* from = layer ? layer : rootLayer();
    return transformBetween(from, this).apply(point);
}

Point Layer::convertPointToLayer(const Point& point, const Layer* layer) const {
    const Layer* to = layer ? layer : rootLayer();
    return transformBetween(this, to).apply(point);
}

Rect Layer::convertRectFromLayer(const Rect& rect, const Layer* layer) const {
    const Layer* from = layer ? layer : rootLayer();
    return transformBetween(from, this).apply(rect);
}

Rect Layer::convertRectToLayer(const Rect& rect, const Layer* layer) const {
    const Layer* to = layer ? layer : rootLayer();
    return transformBetween(this, to).apply(rect);
}

bool Layer::containsPoint(const Point& point) const {
    return m_bounds.contains(point);
}

// --- Appearance ---

void Layer::setOpacity(double opacity) {
    opacity = clampUnit(opacity);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    reportVisualChange();
}

void Layer::setHidden(bool hidden) {
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    reportVisualChange();
}

void Layer::setMasksToBounds(bool masks) {
    if (masks == m_masksToBounds)
        return;
    reportVisualChange();  // the larger, unmasked extent
    m_masksToBounds = masks;
    reportVisualChange();
}

void Layer::setBackgroundColor(const Color& color) {
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    reportRepaint(shadowExtentFor(m_bounds));
}

void Layer::setContents(const Image& contents) {
    m_contents = contents;
    m_contentsFromDisplay = false;
    reportRepaint(shadowExtentFor(m_bounds));
}

void Layer::setContentsScale(double scale) {
    if (scale > 0 && std::isfinite(scale))
        m_contentsScale = scale;
}

void Layer::setShadowColor(const Color& color) {
    if (color == m_shadowColor)
        return;
    m_shadowColor = color;
    reportVisualChange();
}

void Layer::setShadowOpacity(double opacity) {
    opacity = clampUnit(opacity);
    if (opacity == m_shadowOpacity)
        return;
    reportVisualChange();
    m_shadowOpacity = opacity;
    reportVisualChange();
}

void Layer::setShadowOffset(const Size& offset) {
    if (offset == m_shadowOffset)
        return;
    reportVisualChange();
    m_shadowOffset = offset;
    reportVisualChange();
}

void Layer::setShadowRadius(double radius) {
    radius = radius > 0 && std::isfinite(radius) ? radius : 0;
    if (radius == m_shadowRadius)
        return;
    reportVisualChange();
    m_shadowRadius = radius;
    reportVisualChange();
}

void Layer::setShadowPath(std::optional<Path> path) {
    if (path == m_shadowPath)
        return;
    reportVisualChange();
    m_shadowPath = std::move(path);
    reportVisualChange();
}

bool Layer::hasVisibleShadow() const {
    return m_shadowOpacity > 0 && !m_shadowColor.isNull() && m_shadowColor.alpha() > 0;
}

Rect Layer::shadowExtentFor(const Rect& area) const {
    if (!hasVisibleShadow() || area.isNull())
        return area;
    Rect source = m_shadowPath ? m_shadowPath->boundingBox() : area;
    if (source.isNull())
        return area;
    double reach = shadowReach(m_shadowRadius);
    Rect shadow = source.offsetBy(m_shadowOffset.width, m_shadowOffset.height).insetBy(-reach, -reach);
    if (m_masksToBounds)
        shadow = shadow.intersected(m_bounds);
    return area.united(shadow);
}

Rect Layer::visualExtent() const {
    return visualExtentNoting(nullptr);
}

Rect Layer::visualExtentNoting(std::unordered_map<const Layer*, Rect>* extents) const {
    // Displayed contents without a background show only where they painted something.
    const bool paintedOnly = m_contentsFromDisplay && !m_contents.isNull() &&
                             (m_backgroundColor.isNull() || m_backgroundColor.alpha() <= 0);
    // Contents of a part may paint anywhere in what they were drawn from once the rest is drawn.
    Rect extent = !paintedOnly     ? m_bounds
                  : m_displayedPart ? m_displayedTarget.offsetBy(m_bounds.origin.x, m_bounds.origin.y)
                                    : paintedArea();
    for (const std::shared_ptr<Layer>& sublayer : m_sublayers) {
        if (sublayer->m_hidden)
            continue;
        Rect sub = sublayer->visualExtentNoting(extents);
        if (!sub.isNull())
            extent = extent.united(sublayer->transformToSuperlayer().apply(sub));
    }
    if (m_masksToBounds)
        extent = extent.intersected(m_bounds);
    extent = shadowExtentFor(extent);
    if (extents)
        (*extents)[this] = extent;
    return extent;
}

// --- Tree ---

Layer* Layer::rootLayer() {
    Layer* layer = this;
    while (layer->m_superlayer)
        layer = layer->m_superlayer;
    return layer;
}

const Layer* Layer::rootLayer() const {
    const Layer* layer = this;
    while (layer->m_superlayer)
        layer = layer->m_superlayer;
    return layer;
}

bool Layer::isAncestorOf(const Layer* layer) const {
    for (const Layer* l = layer; l; l = l->m_superlayer) {
        if (l == this)
            return true;
    }
    return false;
}

int Layer::indexOfSublayer(const Layer* layer) const {
    // From the top: the layers added last are the ones most often taken out again. A layer is a sublayer at
    // most once, so the direction does not change the answer.
    for (std::size_t i = m_sublayers.size(); i-- > 0;) {
        if (m_sublayers[i].get() == layer)
            return int(i);
    }
    return -1;
}

bool Layer::canAdopt(const Layer* layer) const {
    return layer && !layer->isAncestorOf(this);
}

void Layer::insertSublayerAt(std::shared_ptr<Layer> layer, std::size_t index) {
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + std::ptrdiff_t(index), layer);
    layer->m_superlayer = this;
    if (!layer->m_hidden)
        layer->reportVisualChange();
    didInsertSublayer(*layer);
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    if (!canAdopt(layer.get()))
        return;
    layer->removeFromSuperlayer();
    insertSublayerAt(std::move(layer), m_sublayers.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, unsigned index) {
    if (!canAdopt(layer.get()))
        return;
    layer->removeFromSuperlayer();
    insertSublayerAt(std::move(layer), index);
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
    if (!canAdopt(layer.get()))
        return;
    layer->removeFromSuperlayer();
    int index = sibling ? indexOfSublayer(sibling) : -1;
    insertSublayerAt(std::move(layer), index < 0 ? m_sublayers.size() : std::size_t(index));
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
    if (!canAdopt(layer.get()))
        return;
    layer->removeFromSuperlayer();
    int index = sibling ? indexOfSublayer(sibling) : -1;
    insertSublayerAt(std::move(layer), index < 0 ? m_sublayers.size() : std::size_t(index) + 1);
}

void Layer::removeFromSuperlayer() {
    Layer* superlayer = m_superlayer;
    if (!superlayer)
        return;
    int index = superlayer->indexOfSublayer(this);
    if (index < 0)
        return;
    if (!m_hidden)
        reportVisualChange();
    // The superlayer may hold the only reference: keep this layer alive until the list is updated.
    std::shared_ptr<Layer> keepAlive = superlayer->m_sublayers[std::size_t(index)];
    superlayer->m_sublayers.erase(superlayer->m_sublayers.begin() + index);
    m_superlayer = nullptr;
    superlayer->didRemoveSublayer(*this);
}

void Layer::didInsertSublayer(Layer&) {}

void Layer::didRemoveSublayer(Layer&) {}

// --- Display ---

void Layer::setNeedsDisplay() {
    m_needsDisplay = true;
    m_dirtyRect = Rect::null();
    reportRepaint(shadowExtentFor(m_bounds));
}

void Layer::setNeedsDisplayInRect(const Rect& rect) {
    Rect area = rect.standardized().intersected(m_bounds);
    if (area.isEmpty())
        return;
    if (!m_needsDisplay)
        m_dirtyRect = area;
    else if (!m_dirtyRect.isNull())
        m_dirtyRect = m_dirtyRect.united(area);
    m_needsDisplay = true;
    reportRepaint(shadowExtentFor(area));
}

void Layer::display() {
    Rect dirty = m_dirtyRect;
    m_needsDisplay = false;
    m_dirtyRect = Rect::null();

    double scale = m_contentsScale;
    const Rect target = displayArea().intersected(m_bounds);
    const Rect area = areaToDisplay(target);
    if (area.isNull() && !target.isNull()) {
        // Nothing of it is wanted now: it draws once it is.
        dropDisplayedContents();
        m_needsDisplay = true;
        return;
    }
    // The area lies on whole pixels of the target's grid; a sum a hair above a whole number adds no pixel.
    double pixelWidth = area.isNull() ? 0 : std::ceil(area.size.width * scale - 1e-7);
    double pixelHeight = area.isNull() ? 0 : std::ceil(area.size.height * scale - 1e-7);
    const Point offset(area.origin.x - m_bounds.origin.x, area.origin.y - m_bounds.origin.y);
    // Sizes the context cannot hold give no contents rather than a crash; the context refuses what is too big.
    if (!(pixelWidth >= 1 && pixelHeight >= 1 && pixelWidth <= 1e9 && pixelHeight <= 1e9)) {
        dropDisplayedContents();
        return;
    }
    // Contents are pictures for the screen: kept in its format, they are composited without conversion.
    BitmapContext context{int(pixelWidth), int(pixelHeight), BitmapContext::Kind::Native};
    if (!context.isValid()) {
        dropDisplayedContents();
        return;
    }
    bool partial = !dirty.isNull() && m_contentsFromDisplay && m_contents.width() == context.width() &&
                   m_contents.height() == context.height() && m_displayedOffset == offset;
    if (partial) {
        // The kept pixels are copied as they are when they are in the context's own format: blending them
        // over the transparent context gives the same pixels at many times the cost.
        const QImage& kept = m_contents.qimage();
        if (m_contents.format() == Image::Format::Native && context.kind() == BitmapContext::Kind::Native &&
            kept.bytesPerLine() == context.bytesPerRow() && kept.height() == context.height())
            std::memcpy(context.data(), kept.constBits(), std::size_t(kept.sizeInBytes()));
        else
            context.drawImage(Rect(0, 0, pixelWidth, pixelHeight), m_contents);
    }
    context.scale(scale, scale);
    context.translate(-area.origin.x, -area.origin.y);
    if (partial) {
        // Clipped first: clearing works over the clip, so the cost of a small redraw stays that of the
        // dirty part, not of the whole contents.
        context.clipToRect(dirty);
        context.clearRect(dirty);
    }
    // The pixels the partial redrawing may change: the dirty part, out to whole pixels and one more for
    // antialiased edges.
    std::optional<PixelBox> redrawn;
    if (partial) {
        const Rect device = context.ctm().apply(dirty);
        const int h = context.height();
        redrawn = PixelBox{std::max(0, int(std::floor(device.minX())) - 1),
                           std::max(0, h - int(std::ceil(device.maxY())) - 1),
                           std::min(context.width(), int(std::ceil(device.maxX())) + 1),
                           std::min(h, h - int(std::floor(device.minY())) + 1)};
    }
    drawInContext(context);
    m_contents = context.makeImage();
    m_contentsFromDisplay = true;
    m_displayedPointSize = Size(pixelWidth / scale, pixelHeight / scale);
    m_displayedOffset = offset;
    m_displayedTarget = target.offsetBy(-m_bounds.origin.x, -m_bounds.origin.y);
    m_displayedPart = !covers(displayedArea(), target);
    cropPaintedContents(scale, redrawn ? &*redrawn : nullptr);
}

void Layer::dropDisplayedContents() {
    m_contents = Image();
    m_contentsFromDisplay = false;
    m_paintedContents = Image();
    m_paintedArea = Rect::null();
    m_paintedPixels = PixelBox();
    m_displayedTarget = Rect::null();
    m_displayedPart = false;
}

Rect Layer::displayedArea() const {
    if (!m_contentsFromDisplay || m_contents.isNull())
        return Rect::null();
    return Rect(m_bounds.origin.x + m_displayedOffset.x, m_bounds.origin.y + m_displayedOffset.y,
                m_displayedPointSize.width, m_displayedPointSize.height);
}

void Layer::setVisibleArea(const Rect& area) {
    m_visibleArea = area.isNull() ? Rect::null() : area.standardized();
}

std::optional<Rect> Layer::wantedArea() const {
    // The chain from this layer up to its root: the lowest layer with a visible area limits this one, and the
    // rendering under way adds what it draws when it renders this layer or one above it.
    QVarLengthArray<const Layer*, 32> chain;
    int limit = -1, scope = -1;
    for (const Layer* l = this; l; l = l->m_superlayer) {
        if (limit < 0 && !l->m_visibleArea.isNull())
            limit = int(chain.size());
        if (scope < 0 && t_renderScope && l == t_renderScope->root)
            scope = int(chain.size());
        chain.push_back(l);
    }
    if (limit < 0)
        return std::nullopt;
    const int top = std::max(limit, scope);
    Rect area = Rect::null();
    for (int i = top; i >= 0; --i) {
        const Layer* l = chain[i];
        if (i < top && !area.isNull()) {
            const AffineTransform toSuperlayer = l->transformToSuperlayer();
            if (!toSuperlayer.isInvertible())
                return std::nullopt;
            area = toSuperlayer.inverted().apply(area);
        }
        if (i == limit)
            area = area.united(l->m_visibleArea);
        if (i == scope)
            area = area.united(t_renderScope->area);
        area = l->grownByShadow(area);
    }
    return area;
}

Rect Layer::grownByShadow(const Rect& area) const {
    // A shadow path casts the shadow by itself; otherwise what the layer draws beyond the area throws it in.
    if (area.isNull() || !hasVisibleShadow() || m_shadowPath)
        return area;
    const double reach = shadowReach(m_shadowRadius) + 1;
    return area.united(area.offsetBy(-m_shadowOffset.width, -m_shadowOffset.height).insetBy(-reach, -reach));
}

Rect Layer::areaToDisplay(const Rect& target) const {
    if (target.isNull() || target.isEmpty())
        return target;
    const std::optional<Rect> wanted = wantedArea();
    if (!wanted)
        return target;
    const Rect area = wanted->insetBy(-kVisibleMargin, -kVisibleMargin).intersected(target);
    if (area.isNull() || area.isEmpty())
        return Rect::null();
    // Whole pixels of the grid the whole target is drawn on, so that every part comes out as it would in
    // the whole drawing.
    const double scale = m_contentsScale;
    const double x0 = std::floor((area.minX() - target.minX()) * scale);
    const double y0 = std::floor((area.minY() - target.minY()) * scale);
    const double x1 = std::min(std::ceil((area.maxX() - target.minX()) * scale), std::ceil(target.width() * scale));
    const double y1 = std::min(std::ceil((area.maxY() - target.minY()) * scale), std::ceil(target.height() * scale));
    if (!(x1 > x0) || !(y1 > y0))
        return Rect::null();
    return Rect(target.minX() + x0 / scale, target.minY() + y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale);
}

void Layer::followWantedArea() {
    if (m_needsDisplay || !m_contentsFromDisplay || m_contents.isNull())
        return;
    const std::optional<Rect> wanted = wantedArea();
    if (!wanted) {
        // No limit any more: a part no longer does.
        if (m_displayedPart)
            m_needsDisplay = true;
        return;
    }
    const Rect target = m_displayedTarget.offsetBy(m_bounds.origin.x, m_bounds.origin.y);
    const Rect kept = wanted->insetBy(-kVisibleMargin, -kVisibleMargin).intersected(target);
    if (kept.isNull() || kept.isEmpty()) {
        dropDisplayedContents();
        m_needsDisplay = true;
        return;
    }
    if (m_displayedPart && !covers(displayedArea(), wanted->intersected(target)))
        m_needsDisplay = true;
}

std::int64_t Layer::backingBytes() const {
    std::int64_t bytes = imageBytes(m_contents);
    if (!sharesPixels(m_paintedContents, m_contents))
        bytes += imageBytes(m_paintedContents);
    if (m_renderCache)
        bytes += imageBytes(m_renderCache->picture);
    if (m_castShadow)
        bytes += std::int64_t(m_castShadow->coverage.sizeInBytes()) + imageBytes(m_castShadow->shadow);
    for (const std::shared_ptr<Layer>& sublayer : m_sublayers)
        bytes += sublayer->backingBytes();
    return bytes;
}

void Layer::cropPaintedContents(double scale, const PixelBox* redrawn) {
    // The rows and columns that hold a pixel with any alpha (memory row 0 is the top). Alpha is the high
    // byte of an ARGB32 word; RGBA8888 keeps it in the fourth byte.
    const QImage& image = m_contents.qimage();
    const int alphaByte = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0)
                              : 3;
    const int width = image.width(), height = image.height();
    const auto painted = [&](const uchar* line, int x) { return line[4 * x + alphaByte] != 0; };
    int top = height, bottom = -1, left = width, right = -1;
    // Takes in the painted columns of a row.
    const auto scanRow = [&](int row) {
        const uchar* line = image.constScanLine(row);
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            if (painted(line, x)) {
                first = x;
                break;
            }
        }
        if (first < 0)
            return;
        for (int x = width - 1; x >= first; --x) {
            if (painted(line, x)) {
                last = x;
                break;
            }
        }
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, first);
        right = std::max(right, last);
    };
    const PixelBox old = m_paintedPixels;
    if (!redrawn) {
        for (int row = 0; row < height; ++row)
            scanRow(row);
    } else {
        // The redrawn rows are scanned whole. Every other row is as it was: its painted pixels lie within
        // the old bounds, and only what could move a bound is looked at, stopping at the first find.
        const int rowsFrom = std::clamp(redrawn->top, 0, height), rowsTo = std::clamp(redrawn->bottom, 0, height);
        for (int row = rowsFrom; row < rowsTo; ++row)
            scanRow(row);
        if (!old.isEmpty()) {
            const auto kept = [&](int row) { return row < rowsFrom || row >= rowsTo; };
            const auto anyPainted = [&](int row) {
                const uchar* line = image.constScanLine(row);
                for (int x = old.left; x < old.right; ++x)
                    if (painted(line, x))
                        return true;
                return false;
            };
            for (int row = old.top; row < old.bottom && row < top; ++row) {
                if (kept(row) && anyPainted(row)) {
                    top = row;
                    break;
                }
            }
            for (int row = old.bottom - 1; row >= old.top && row > bottom; --row) {
                if (kept(row) && anyPainted(row)) {
                    bottom = row;
                    break;
                }
            }
            for (int row = old.top; row < old.bottom; ++row) {
                if (!kept(row))
                    continue;
                const uchar* line = image.constScanLine(row);
                for (int x = old.left; x < std::min(left, old.right); ++x) {
                    if (painted(line, x)) {
                        left = x;
                        break;
                    }
                }
                for (int x = old.right - 1; x > std::max(right, old.left - 1); --x) {
                    if (painted(line, x)) {
                        right = x;
                        break;
                    }
                }
            }
        }
    }
    if (bottom < 0) {
        m_paintedContents = Image();
        m_paintedArea = Rect::null();
        m_paintedPixels = PixelBox();
        return;
    }
    m_paintedPixels = PixelBox{left, top, right + 1, bottom + 1};
    const QRect crop(left, top, right - left + 1, bottom - top + 1);
    m_paintedContents = crop == image.rect() ? m_contents : Image::keepingNativeFormat(sharedPart(image, crop));
    m_paintedArea = Rect(m_displayedOffset.x + left / scale, m_displayedOffset.y + (height - 1 - bottom) / scale,
                         crop.width() / scale, crop.height() / scale);
}

Rect Layer::paintedArea() const {
    return m_paintedArea.isNull() ? m_paintedArea : m_paintedArea.offsetBy(m_bounds.origin.x, m_bounds.origin.y);
}

void Layer::displayIfNeeded() {
    if (!m_needsDisplay)
        return;
    if (t_concurrentDisplays && displaysConcurrently()) {
        // Displayed with the others of its rendering's batch, once the walk that finds them is done; held
        // until then, in case the drawing of a later layer takes it out of the tree.
        if (m_displayBatch == t_concurrentDisplays)
            return;
        if (!m_displayBatch) {
            if (std::shared_ptr<Layer> held = weak_from_this().lock()) {
                m_displayBatch = t_concurrentDisplays;
                t_concurrentDisplays->push_back(std::move(held));
                return;
            }
        }
        // It waits in the batch of a rendering this one is part of (a layer that draws a copy of the tree
        // it lies in): that rendering needs it now, and its own batch then finds it displayed.
    }
    display();
}

bool Layer::displaysConcurrently() const {
    return false;
}

void Layer::willDisplayConcurrently() {}

void Layer::didDisplayConcurrently() {}

bool Layer::isDisplayingConcurrently() {
    return t_displayingConcurrently;
}

std::uint64_t Layer::concurrentDisplayCount() {
    return g_concurrentDisplays.load();
}

void Layer::displayConcurrently(const std::vector<std::shared_ptr<Layer>>& layers) {
    for (const std::shared_ptr<Layer>& layer : layers)
        layer->m_displayBatch = nullptr;
    // One layer is displayed here: handing it to another thread would only add the hand-over.
    if (layers.size() < 2) {
        for (const std::shared_ptr<Layer>& layer : layers)
            layer->displayIfNeeded();
        return;
    }
    for (const std::shared_ptr<Layer>& layer : layers)
        layer->willDisplayConcurrently();
    // Each thread displays with this rendering's scope, as this thread would.
    const RenderScope* const scope = t_renderScope;
    runLayerJobs(int(layers.size()), layerJobThreads(), [&](int index) {
        const RenderScope* const outerScope = std::exchange(t_renderScope, scope);
        const bool outerFlag = std::exchange(t_displayingConcurrently, true);
        Layer& layer = *layers[std::size_t(index)];
        if (layer.m_needsDisplay)
            layer.display();
        t_displayingConcurrently = outerFlag;
        t_renderScope = outerScope;
        ++g_concurrentDisplays;
    });
    for (const std::shared_ptr<Layer>& layer : layers)
        layer->didDisplayConcurrently();
}

void Layer::drawInContext(BitmapContext&) {}

// --- Layout ---

void Layer::layoutIfNeeded() {
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSublayers();
    }
    // A layout may add or remove sublayers: walk a copy.
    std::vector<std::shared_ptr<Layer>> sublayers = m_sublayers;
    for (const std::shared_ptr<Layer>& sublayer : sublayers) {
        if (sublayer->m_superlayer == this)
            sublayer->layoutIfNeeded();
    }
}

void Layer::layoutSublayers() {}

void Layer::prepareForRendering(const Rect& area) {
    const RenderScope scope{this, area};
    const RenderScope* const outer = std::exchange(t_renderScope, &scope);
    std::vector<std::shared_ptr<Layer>> concurrent;
    std::vector<std::shared_ptr<Layer>>* const outerBatch = std::exchange(t_concurrentDisplays, &concurrent);
    prepareSubtree();
    t_concurrentDisplays = outerBatch;
    displayConcurrently(concurrent);
    t_renderScope = outer;
}

void Layer::prepareSubtree() {
    if (m_hidden)
        return;
    layoutIfNeeded();
    followWantedArea();
    displayIfNeeded();
    // Drawing code may change the tree: walk a copy.
    std::vector<std::shared_ptr<Layer>> sublayers = m_sublayers;
    for (const std::shared_ptr<Layer>& sublayer : sublayers) {
        if (sublayer->m_superlayer == this)
            sublayer->prepareSubtree();
    }
}

// --- Host ---

void Layer::setHost(LayerHost* host) {
    m_host = host;
}

bool Layer::hasHostAbove() const {
    for (const Layer* l = this; l; l = l->m_superlayer) {
        if (l->m_host)
            return true;
    }
    return false;
}

void Layer::reportVisualChange() const {
    if (!hasHostAbove())
        return;
    // The change shows in the superlayer's space; a root layer's own geometry shows nowhere.
    if (m_superlayer)
        m_superlayer->reportRepaint(transformToSuperlayer().apply(visualExtent()));
    else if (m_host)  // a root's own visibility changes count too
        LayerTransaction::reportRepaint(m_host, visualExtent());
}

void Layer::reportRepaint(const Rect& rect) const {
    if (rect.isEmpty() || !hasHostAbove())
        return;
    Rect area = rect;
    for (const Layer* l = this; l; l = l->m_superlayer) {
        if (l->m_hidden)
            return;  // nothing in a hidden layer shows
        if (l->m_masksToBounds)
            area = area.intersected(l->m_bounds);
        if (area.isEmpty())
            return;
        if (l->m_host)
            LayerTransaction::reportRepaint(l->m_host, area);
        if (l->m_superlayer)
            area = l->transformToSuperlayer().apply(area);
    }
}

}  // namespace kx
