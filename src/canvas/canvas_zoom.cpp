// The canvas view's zoom: the zoom pop-up's entries, zooming in and out by its levels, fitting the page, the
// scroll area's size for the zoomed page, and the pinch gesture.
#include "canvas/canvas_view.h"

#include "page_layers/backdrop_layers.h"
#include "page_layers/canvas_layer.h"
#include "images/geometry_utilities.h"
#include "model/page_size.h"
#include "platform/foundation/bundle.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer_transaction.h"

#include <QAbstractItemView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

using kx::localized;

namespace {

// Display zooms of the fixed entries 4 to 12.
constexpr double kZoomLevels[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
constexpr int kLevelCount = int(std::size(kZoomLevels));
constexpr double kMinimumZoom = 0.25;
constexpr double kMaximumZoom = 4.0;

// A canvas with no page size counts as pixel units, so displayFactor returns 1 for it.
bool isPixelUnit(const KXCanvas& canvas) {
    return !canvas.pageSize() || canvas.pageSize()->unit() == KXSizeUnitPixel;
}

// Display zoom per zoom value: 1 for pixel pages, dpi / 72 for pages in physical units.
double displayFactor(const KXCanvas& canvas) {
    if (isPixelUnit(canvas))
        return 1.0;
    // For example, a 144 dpi page gives a factor of 2, so a zoom value of 0.5 shows as 100%.
    const double dpi = double(canvas.pageSize()->dpi());
    return dpi > 0 ? dpi / 72.0 : 1.0;
}

}  // namespace

// Fills the zoom pop-up: an untitled entry, Fit Page, Fit Width, a separator, then one "N%" entry
// per level. It starts on Fit Page. With no pop-up, it only lays out the page, and updateZoom then
// falls back to Fit Page.
void KXPreview::initZoomUI() {
    if (!m_pubZoom) {
        updateZoom();
        return;
    }
    // Blocks the pop-up's signals so that clearing and refilling it runs no change handler
    // part-way through.
    QSignalBlocker blocker(m_pubZoom);
    m_pubZoom->clear();
    m_pubZoom->addItem(QString());
    m_pubZoom->addItem(localized("FitPage"));
    m_pubZoom->addItem(localized("FitWidth"));
    m_pubZoom->insertSeparator(KXZoomEntrySeparator);
    for (double level : kZoomLevels)
        m_pubZoom->addItem(QStringLiteral("%1%").arg(int(std::lround(level * 100))));
    m_pubZoom->setCurrentIndex(KXZoomEntryFitPage);
    updateZoomItemState();
    // The list is as wide as its longest entry, whatever the width of the closed control.
    m_pubZoom->view()->setMinimumWidth(m_pubZoom->view()->sizeHintForColumn(0) + 48);
    updateZoom();
}

// ---------------------------------------------------------------------------------------------------------
// Zoom

double KXPreview::displayZoom() const {
    if (!m_canvas)
        return 0.0;
    // The zoom value times the unit factor; 0 when there is no canvas.
    return m_canvas->zoomValue() * displayFactor(*m_canvas);
}

int KXPreview::zoomPercentage() const {
    const double percent = displayZoom() * 100.0;
    // Clamps before rounding so that the int conversion stays in range; NaN or infinity gives 0.
    return std::isfinite(percent) ? int(std::lround(std::clamp(percent, -1e9, 1e9))) : 0;
}

// Returns the first level whose rounded percentage is at least the current one. For example, 110%
// gives level 4 (125%) and 100% gives level 3. Anything below 25% or above 400% gives level 0, so
// zooming out is then disabled and zooming in is not.
int KXPreview::currentLevelForZoom() const {
    const int p = zoomPercentage();
    if (p < 25 || p > 400)
        return 0;
    for (int level = 0; level < kLevelCount; ++level) {
        if (p <= int(std::lround(kZoomLevels[level] * 100)))
            return level;
    }
    return 0;
}

bool KXPreview::canZoomIn() const {
    return currentLevelForZoom() != kLevelCount - 1;
}

bool KXPreview::canZoomOut() const {
    return currentLevelForZoom() != 0;
}

bool KXPreview::validateMenuItem(int tag) const {
    if (tag == KXMenuTagZoomIn)
        return canZoomIn();
    if (tag == KXMenuTagZoomOut)
        return canZoomOut();
    // Tags other than zoom in and out stay enabled.
    return true;
}

void KXPreview::updateZoomItemState() {
    if (!m_pubZoom)
        return;
    // Marks only the chosen entry. With index -1, as set during a pinch, no entry is marked.
    const int chosen = m_pubZoom->currentIndex();
    for (int i = 0; i < m_pubZoom->count(); ++i)
        m_pubZoom->setEntryMarked(i, i == chosen);
}

void KXPreview::zoomChanged() {
    updateZoomItemState();
    // Lays out again while keeping the same part of the page centred.
    updatePreviewNeedsChangeVisible(true);
}

void KXPreview::zoomInAction() {
    const int level = currentLevelForZoom();
    if (level == kLevelCount - 1 || !m_pubZoom)
        return;
    // Goes one entry past the level found. From 110% that level is 4, so the entry chosen is level
    // 5 (150%); from exactly 100% it is level 4 (125%).
    m_pubZoom->setCurrentIndex(level + KXZoomEntryFirstLevel + 1);
    updateZoomItemState();
    updateZoom();
}

void KXPreview::zoomOutAction() {
    const int level = currentLevelForZoom();
    if (level == 0 || !m_pubZoom)
        return;
    // One level below the level found: from 110% (level 4) this gives level 3, 100%.
    m_pubZoom->setCurrentIndex(level + KXZoomEntryFirstLevel - 1);
    updateZoomItemState();
    updateZoom();
}

void KXPreview::actualSizeAction() {
    if (!m_pubZoom)
        return;
    m_pubZoom->setCurrentIndex(KXZoomEntryActualSize);
    updateZoomItemState();
    updateZoom();
}

void KXPreview::fitPageSizeAction() {
    if (!m_pubZoom)
        return;
    m_pubZoom->setCurrentIndex(KXZoomEntryFitPage);
    updateZoomItemState();
    // The list is as wide as its longest entry, whatever the width of the closed control.
    m_pubZoom->view()->setMinimumWidth(m_pubZoom->view()->sizeHintForColumn(0) + 48);
    updateZoom();
}

int KXPreview::scrollerWidth() const {
    // Uses the bar's size hint, so the width is known even while the bar is hidden and space can
    // be reserved before it is switched on.
    return m_scrollArea ? m_scrollArea->verticalScrollBar()->sizeHint().width() : 0;
}

int KXPreview::scrollerHeight() const {
    return m_scrollArea ? m_scrollArea->horizontalScrollBar()->sizeHint().height() : 0;
}

QSize KXPreview::scrollContentSize() const {
    if (!m_scrollArea)
        return size();
    return m_scrollArea->contentsRect().size();
}

// Subtracts scroll bars according to the stored flags rather than the bars' current visibility, so
// it depends on setScrollers having run. Negative results are clamped to 0.
QSize KXPreview::visibleDocumentSize() const {
    QSize size = scrollContentSize();
    if (m_scrollArea) {
        if (m_hasVerticalScroller)
            size.rwidth() -= scrollerWidth();
        if (m_hasHorizontalScroller)
            size.rheight() -= scrollerHeight();
    }
    return size.expandedTo(QSize(0, 0));
}

// The flags are stored even without a scroll area. The policies are only ever always-on or
// always-off, so the bars never appear on their own behind the flags' back.
void KXPreview::setScrollers(bool horizontal, bool vertical) {
    m_hasHorizontalScroller = horizontal;
    m_hasVerticalScroller = vertical;
    if (!m_scrollArea)
        return;
    const auto policy = [](bool on) { return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
    if (m_scrollArea->horizontalScrollBarPolicy() != policy(horizontal))
        m_scrollArea->setHorizontalScrollBarPolicy(policy(horizontal));
    if (m_scrollArea->verticalScrollBarPolicy() != policy(vertical))
        m_scrollArea->setVerticalScrollBarPolicy(policy(vertical));
}

void KXPreview::setViewSize(const QSizeF& size) {
    // Subtracting 1e-6 before ceil keeps float noise from adding a pixel: 800.0000001 gives 800,
    // 800.4 gives 801. Negative sizes become 0.
    const QSize pixels(std::max(0, int(std::ceil(size.width() - 1e-6))), std::max(0, int(std::ceil(size.height() - 1e-6))));
    if (this->size() != pixels)
        resize(pixels);
    if (m_rootLayer)
        m_rootLayer->setFrame({0, 0, double(pixels.width()), double(pixels.height())});
    updateVisibleArea();
}

// Removes the shadow, works out the page frame and view size for the chosen pop-up entry, and
// resizes the view. It then places the page layer, redraws only its visible part, and restores the
// shadow and the auxiliary layer.
void KXPreview::updateZoom() {
    if (!m_canvasLayer || !m_canvas)
        return;
    // The drawing's points are page points of the zoom it began at.
    if (isDrawingPath())
        finishDrawing(false);
    // Set while laying out, so that setFrame reached during this call sets the geometry instead of
    // re-entering updateZoom.
    m_lockZoom = true;
    {
        kx::LayerTransaction transaction;
        if (m_shadowLayer) {
            m_shadowLayer->removeFromSuperlayer();
            m_shadowLayer.reset();
        }
    }
    const kx::Size pixelSize = m_canvas->pixelSize();
    // A zero, negative, NaN or infinite page size stops here before anything is resized, with the
    // shadow left removed.
    if (!(pixelSize.width > 0) || !(pixelSize.height > 0) || !std::isfinite(pixelSize.width) ||
        !std::isfinite(pixelSize.height)) {
        m_lockZoom = false;
        return;
    }
    const int entry = m_pubZoom ? m_pubZoom->currentIndex() : KXZoomEntryFitPage;
    kx::Rect pageFrame;
    QSizeF viewSize;
    if (entry == KXZoomEntryFitPage) {
        setScrollers(false, false);
        const QSize content = scrollContentSize();
        viewSize = QSizeF(content);
        pageFrame = aspectFitRect({0, 0, pixelSize.width, pixelSize.height},
                                  {0, 0, double(content.width()), double(content.height())});
    } else if (entry == KXZoomEntryFitWidth) {
        // The first pass keeps the current vertical bar. The page height h is derived from the
        // width left by that bar.
        setScrollers(false, m_hasVerticalScroller);
        const QSize visible = visibleDocumentSize();
        const QSize bounds = scrollContentSize();
        double w = visible.width();
        double h = w * pixelSize.height / pixelSize.width;
        double viewHeight = visible.height();
        // For example, with 800x600 visible and a 1000x500 page, h = 400 < 600, so no bar is
        // needed and the full width is used. If h equals the visible height, the first pass
        // stands.
        if (visible.height() > h) {
            // The page is shorter than the view: no scroller at all, the full width.
            setScrollers(false, false);
            w = bounds.width();
            h = w * pixelSize.height / pixelSize.width;
            viewHeight = bounds.height();
        } else if (visible.height() < h) {
            setScrollers(false, true);
            w = bounds.width() - scrollerWidth();
            h = w * pixelSize.height / pixelSize.width;
            viewHeight = h;
        }
        viewSize = QSizeF(w, viewHeight);
        pageFrame = {0, (viewHeight - h) / 2.0, w, h};
    } else {
        // Entries that are neither fit nor level entries use the zoom left by the last pinch.
        double z = m_fixedZoomValue;
        if (entry >= KXZoomEntryFirstLevel && entry <= KXZoomEntryLastLevel)
            z = kZoomLevels[entry - KXZoomEntryFirstLevel];
        // Turns a display zoom into a scale of the pixel size. For example, the 200% entry on a
        // 144 dpi page gives z = 1, the page's own pixel size.
        z /= displayFactor(*m_canvas);
        const kx::Size scaled{z * pixelSize.width, z * pixelSize.height};
        QSize visible = visibleDocumentSize();
        // Switching a bar on shrinks the visible size, so the size is measured again after the
        // bars are set. Each axis is then centred only where the page is smaller than the view.
        setScrollers(scaled.width > visible.width(), scaled.height > visible.height());
        visible = visibleDocumentSize();
        viewSize = QSizeF(std::max<double>(visible.width(), scaled.width),
                          std::max<double>(visible.height(), scaled.height));
        const double x = visible.width() > scaled.width ? (visible.width() - scaled.width) / 2.0 : 0.0;
        const double y = visible.height() > scaled.height ? (visible.height() - scaled.height) / 2.0 : 0.0;
        pageFrame = {x, y, scaled.width, scaled.height};
    }
    setViewSize(viewSize);
    m_canvasLayer->setFrame(pageFrame);

    undoNeedExitCropMode();
    // Only the part of the page that can be seen is drawn again now.
    m_canvasLayer->layoutIfNeeded();
    const kx::Rect visibleInPage =
        m_canvasLayer->convertRectFromLayer(visibleRootRect(), m_rootLayer.get()).intersected(m_canvasLayer->bounds());
    // A page scrolled fully out of sight leaves an empty rect, and nothing is marked for drawing.
    if (!visibleInPage.isNull() && !visibleInPage.isEmpty())
        m_canvasLayer->setNeedsDisplayInRect(visibleInPage);
    {
        kx::LayerTransaction transaction;
        createShadowLayer();
        if (m_auxilLayer)
            m_auxilLayer->setFrame({0, 0, double(width()), double(height())});
    }
    if (m_pubZoom)
        m_pubZoom->setTitle(QStringLiteral("%1%").arg(zoomPercentage()));
    m_canvas->receateAllText();
    m_lockZoom = false;
    update();
}

// The point at the centre of the visible area, as a fraction of the page frame, along axes that
// scroll; other axes stay at 0.5. For example, visible x 200, width 400 and frame width 1600 give
// (200 + 200) / 1600 = 0.25.
kx::Point KXPreview::relativeVisibleCentre() const {
    kx::Point centre{0.5, 0.5};
    if (!m_canvasLayer)
        return centre;
    const kx::Rect visible = visibleRootRect();
    const kx::Rect frame = m_canvasLayer->frame();
    if (m_hasHorizontalScroller && frame.size.width > 0)
        centre.x = (visible.origin.x + visible.size.width / 2.0) / frame.size.width;
    if (m_hasVerticalScroller && frame.size.height > 0)
        centre.y = (visible.origin.y + visible.size.height / 2.0) / frame.size.height;
    return centre;
}

void KXPreview::updatePreviewNeedsChangeVisible(bool keepVisibleCentre) {
    if (!keepVisibleCentre) {
        updateZoom();
        return;
    }
    // Taken before updateZoom changes the frame, so that the same fraction of the page can be
    // centred again afterwards.
    const kx::Point centre = relativeVisibleCentre();
    updateZoom();
    if (!m_canvasLayer)
        return;
    const kx::Rect visible = visibleRootRect();
    const kx::Rect frame = m_canvasLayer->frame();
    // When the whole page is in view there is nothing to scroll.
    if (visible.contains(frame))
        return;
    scrollRootRectToVisible({centre.x * frame.size.width - visible.size.width / 2.0,
                             centre.y * frame.size.height - visible.size.height / 2.0, visible.size.width,
                             visible.size.height});
}

void KXPreview::scrollRootRectToVisible(const kx::Rect& rect) {
    if (!m_scrollArea)
        return;
    const QRectF target = viewRectForRootRect(rect);
    QScrollBar* h = m_scrollArea->horizontalScrollBar();
    QScrollBar* v = m_scrollArea->verticalScrollBar();
    // Make sure the ranges know the view's current size before scrolling.
    const QSize visible = visibleDocumentSize();
    // The range is the view size less the visible size, for example 1600 − 800 = 800. QScrollBar
    // keeps the values set below inside this range.
    h->setRange(0, std::max(0, width() - visible.width()));
    v->setRange(0, std::max(0, height() - visible.height()));
    h->setValue(int(std::lround(target.x())));
    v->setValue(int(std::lround(target.y())));
}

kx::Rect KXPreview::visibleRootRect() const {
    const QSize visible = visibleDocumentSize();
    QRectF rect(0, 0, visible.width(), visible.height());
    if (m_scrollArea)
        rect.moveTo(m_scrollArea->horizontalScrollBar()->value(), m_scrollArea->verticalScrollBar()->value());
    // The scroll offsets are the origin, and the rect is cut to the view's bounds before it is
    // turned into root coordinates.
    rect = rect.intersected(QRectF(0, 0, width(), height()));
    return rootRectForViewRect(rect);
}

void KXPreview::setFrame(const QRect& frame) {
    // When there is no page layer, or a layout is already running, only the geometry is set.
    if (m_canvasLayer && !m_lockZoom)
        updateZoom();
    else
        setGeometry(frame);
    redrawAuxiliaryLayer();
}

void KXPreview::exitCropAndDrawModes() {
    exitDrawMode();
    undoNeedExitCropMode();
}

// ---------------------------------------------------------------------------------------------------------
// Pinch zoom

void KXPreview::magnifyWithEvent(double magnification) {
    // The first event of a gesture swaps the page layer for a snapshot of its visible part. Every
    // event then only scales frames, and nothing is rendered until endGestureWithEvent.
    if (!m_canvasLayer || !m_canvas || !m_rootLayer || !std::isfinite(magnification))
        return;
    undoNeedExitCropMode();
    exitDrawMode();
    const double current = displayZoom();
    if (!(current > 0))
        return;
    // Limits the result to 25%–400%. For example, at 3.5 (350%) a magnification of 0.2 would give
    // 4.2, so the factor becomes 4 / 3.5 ≈ 1.143.
    double factor = 1.0 + magnification;
    if (factor * current < kMinimumZoom)
        factor = kMinimumZoom / current;
    if (factor * current > kMaximumZoom)
        factor = kMaximumZoom / current;

    m_canvasLayer->lockDisplay();
    // The snapshot is made once per gesture. While m_thumbLayer exists, later events reuse it,
    // with the page layer hidden and its display locked.
    if (!m_thumbLayer) {
        kx::LayerTransaction transaction;
        m_thumbLayer = std::make_shared<kx::Layer>();
        m_thumbLayer->setContents(visiblePageSnapshot(&m_thumbPart));
        m_thumbLayer->setFrame(thumbFrameInPageFrame(m_canvasLayer->frame()));
        m_rootLayer->insertSublayerAbove(m_thumbLayer, m_canvasLayer.get());
        m_canvasLayer->setHidden(true);
        if (m_auxilLayer)
            m_auxilLayer->setHidden(true);
    }
    if (m_pubZoom) {
        QSignalBlocker blocker(m_pubZoom);
        // With signals blocked, no entry is chosen and no zoom handler runs; the title shown is
        // set below instead.
        m_pubZoom->setCurrentIndex(-1);
    }
    // Read before the view is resized, so that the same page point can be centred after scaling.
    const kx::Point centre = relativeVisibleCentre();
    const QSize bounds = scrollContentSize();
    const kx::Rect frame = m_canvasLayer->frame();
    const kx::Size scaled{factor * frame.size.width, factor * frame.size.height};
    setScrollers(scaled.width > bounds.width(), scaled.height > bounds.height());
    setViewSize(QSizeF(std::max<double>(bounds.width(), scaled.width), std::max<double>(bounds.height(), scaled.height)));
    kx::Point origin = frame.origin;
    // On axes where the scaled page is smaller than the content area, the page is centred; on the
    // others it keeps its old origin.
    if (bounds.width() > scaled.width)
        origin.x = (bounds.width() - scaled.width) / 2.0;
    if (bounds.height() > scaled.height)
        origin.y = (bounds.height() - scaled.height) / 2.0;
    {
        kx::LayerTransaction transaction;
        if (m_shadowLayer) {
            m_shadowLayer->removeFromSuperlayer();
            m_shadowLayer.reset();
        }
        const kx::Rect newFrame{origin.x, origin.y, scaled.width, scaled.height};
        // The snapshot keeps its share of the page frame, so it grows and shrinks with the page.
        m_thumbLayer->setFrame(thumbFrameInPageFrame(newFrame));
        m_canvasLayer->setFrame(newFrame);
    }
    const kx::Rect visible = visibleRootRect();
    const kx::Rect newFrame = m_canvasLayer->frame();
    if (!visible.contains(newFrame)) {
        scrollRootRectToVisible({centre.x * newFrame.size.width - visible.size.width / 2.0,
                                 centre.y * newFrame.size.height - visible.size.height / 2.0, visible.size.width,
                                 visible.size.height});
    }
    // Kept so that a later updateZoom, with no level entry chosen, stays at the pinched zoom.
    m_fixedZoomValue = displayZoom();
    if (m_pubZoom)
        m_pubZoom->setTitle(QStringLiteral("%1%").arg(zoomPercentage()));
    update();
}

void KXPreview::endGestureWithEvent() {
    // Posted on every gesture end, even when no pinch made a snapshot.
    kx::NotificationCenter::defaultCenter().post(KXFloatingNeedUpdate, this);
    // No snapshot means no pinch changed the layers, so there is nothing to restore.
    if (!m_thumbLayer)
        return;
    if (m_canvasLayer)
        m_canvasLayer->unlockDisplay();
    {
        kx::LayerTransaction transaction;
        // The page layer has followed the snapshot's scaling all along; placed again with its display unlocked,
        // it draws at its new size.
        if (m_canvasLayer)
            m_canvasLayer->setFrame(m_canvasLayer->frame());
        if (m_auxilLayer) {
            m_auxilLayer->setFrame({0, 0, double(width()), double(height())});
            m_auxilLayer->setHidden(false);
        }
        // Made again for the new frame, since magnifyWithEvent removed it.
        createShadowLayer();
        if (m_canvasLayer) {
            m_canvasLayer->setHidden(false);
            m_canvasLayer->setNeedsDisplay();
            m_canvasLayer->displayIfNeeded();
        }
        m_thumbLayer->removeFromSuperlayer();
        m_thumbLayer.reset();
    }
    if (m_canvas)
        m_canvas->receateAllText();
    redrawAuxiliaryLayer();
    update();
}

// Sets part to the shown share of the page frame. For example, a frame at 0,0 of 2000x1000 showing
// 500,0,1000,800 gives 0.25,0,0.5,0.8. When nothing is shown or the bitmap fails, part stays
// 0,0,1,1 and the image is empty. m_canvasLayer must be set; magnifyWithEvent checks it first.
kx::Image KXPreview::visiblePageSnapshot(kx::Rect* part) const {
    *part = {0, 0, 1, 1};
    const kx::Rect frame = m_canvasLayer->frame();
    const kx::Rect shown = visibleRootRect().integral().intersected(frame);
    if (shown.isNull() || shown.isEmpty() || !(frame.size.width > 0) || !(frame.size.height > 0))
        return {};
    *part = {(shown.origin.x - frame.origin.x) / frame.size.width, (shown.origin.y - frame.origin.y) / frame.size.height,
             shown.size.width / frame.size.width, shown.size.height / frame.size.height};
    // Drawn from what the page's layers hold for the screen: no page is rendered anew.
    const double scale = devicePixelRatioF();
    const kx::Rect inPage = m_canvasLayer->convertRectFromLayer(shown, m_rootLayer.get());
    // The bitmap is sized in device pixels. The scale below lets drawing use view points, and the
    // translate puts the shown part's page origin at the bitmap's corner.
    kx::BitmapContext context(int(std::ceil(shown.size.width * scale)), int(std::ceil(shown.size.height * scale)));
    if (!context.isValid())
        return {};
    context.scale(scale, scale);
    context.translate(-inPage.origin.x, -inPage.origin.y);
    m_canvasLayer->renderInContext(context);
    return context.makeImage();
}

// Maps m_thumbPart into the given page frame. For example, part 0.25,0,0.5,0.8 in a frame at 10,0
// of 4000x2000 gives 1010,0,2000,1600.
kx::Rect KXPreview::thumbFrameInPageFrame(const kx::Rect& pageFrame) const {
    return {pageFrame.origin.x + m_thumbPart.origin.x * pageFrame.size.width,
            pageFrame.origin.y + m_thumbPart.origin.y * pageFrame.size.height,
            m_thumbPart.size.width * pageFrame.size.width, m_thumbPart.size.height * pageFrame.size.height};
}

