#include "canvas/canvas_view.h"

#include "canvas/canvas_accessibility.h"

#include "page_layers/backdrop_layers.h"
#include "page_layers/canvas_layer.h"
#include "images/geometry_utilities.h"
#include "model/graph.h"
#include "model/page_size.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/undo_manager.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/gfx/path.h"
#include "platform/layers/layer_transaction.h"

#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QAbstractItemView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Device rows of a band: Qt's raster engine hands a fill of 96 rows or more to other threads, and what a
// band draws may reach a little beyond it (guide lines reach 4 pixels past the painted area).
constexpr int kSingleThreadedRows = 80;
// Device pixels up to which a repaint is painted in single-threaded bands; larger ones use Qt's threads.
constexpr std::int64_t kBandedPaintPixels = 400 * 400;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// KXZoomPopUp

KXZoomPopUp::KXZoomPopUp(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMinimumContentsLength(6);
}

void KXZoomPopUp::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    update();
}

bool KXZoomPopUp::isEntryMarked(int index) const {
    return itemData(index, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void KXZoomPopUp::setEntryMarked(int index, bool marked) {
    if (index < 0 || index >= count())
        return;
    // Only the chosen entry shows a mark; the others show no box at all.
    setItemData(index, marked ? QVariant(Qt::Checked) : QVariant(), Qt::CheckStateRole);
}

void KXZoomPopUp::paintEvent(QPaintEvent*) {
    // The face shows the title, not the chosen entry's text.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = m_title;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// ---------------------------------------------------------------------------------------------------------
// KXPreview: set-up

KXPreview::KXPreview(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Image files, search results and text can be dropped on the page (canvas_drop.cpp).
    setAcceptDrops(true);
    kx::canvas::watchCanvasAccessibility(this);
}

KXPreview::~KXPreview() {
    endMouseTracking();
    m_observers.clear();
    undoNeedExitCropMode();
    // A drawing still under way when the view goes leaves nothing behind.
    abandonDrawing();
    m_isDrawMode = false;
    if (m_canvasLayer) {
        linkAuxiliaryLayer(m_canvasLayer.get(), nullptr);
        m_canvasLayer->removeFromSuperlayer();
    }
    if (m_rootLayer)
        m_rootLayer->setHost(nullptr);
    kx::LayerTransaction::forgetHost(this);
    if (m_scrollArea)
        m_scrollArea->removeEventFilter(this);
}

void KXPreview::setScrollArea(QScrollArea* scrollArea) {
    if (m_scrollArea)
        m_scrollArea->removeEventFilter(this);
    m_scrollArea = scrollArea;
    if (!m_scrollArea)
        return;
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scrollArea->setWidget(this);
    m_scrollArea->installEventFilter(this);
    // The drawn part of the workspace follows the scrolling.
    for (QScrollBar* bar : {m_scrollArea->horizontalScrollBar(), m_scrollArea->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { updateVisibleArea(); });
}

void KXPreview::updateVisibleArea() {
    // At a high zoom the workspace, the backdrop and the page are many times the size of the screen: each
    // layer keeps drawn the part that can be seen, with a margin for scrolling.
    if (m_rootLayer)
        m_rootLayer->setVisibleArea(visibleRootRect());
}

void KXPreview::setPubZoom(KXZoomPopUp* zoom) {
    if (m_pubZoom)
        disconnect(m_pubZoom, nullptr, this, nullptr);
    m_pubZoom = zoom;
    if (m_pubZoom)
        connect(m_pubZoom, qOverload<int>(&QComboBox::activated), this, [this](int) { zoomChanged(); });
}

// ---- The selection overlay: the only code that knows what kind of layer it is. ----

std::shared_ptr<KXAuxiliaryLayer> KXPreview::createAuxiliaryLayer() {
    return std::make_shared<KXAuxiliaryLayer>();
}

void KXPreview::auxiliaryLayerDidChangeCanvasLayer(KXCanvasLayer*) {}

void KXPreview::linkAuxiliaryLayer(KXCanvasLayer* previous, KXCanvasLayer* next) {
    if (previous && previous != next)
        previous->setAuxiliaryLayer(nullptr);
    if (m_auxilLayer)
        m_auxilLayer->setCanvasLayer(next);
    auxiliaryLayerDidChangeCanvasLayer(next);
    if (next)
        next->setAuxiliaryLayer(m_auxilLayer.get());
}

kx::Color KXPreview::backdropColor() {
    return kx::Color::srgb(0.5686274509803921, 0.5529411764705883, 0.48627450980392156, 1.0);
}

kx::Color KXPreview::workspaceColor() {
    return kx::Color::srgb(0.28, 0.29, 0.31, 1.0);
}

void KXPreview::awakeFromNib() {
    if (m_awake)
        return;
    m_awake = true;
    // 1. The root layer: the workspace texture behind the page, on the workspace colour (which shows only
    // when the texture cannot be loaded).
    m_rootLayer = std::make_shared<KXPreviewLayer>();
    m_rootLayer->setBackgroundColor(workspaceColor());
    m_rootLayer->setNeedsDisplayOnBoundsChange(true);
    m_rootLayer->setFrame({0, 0, double(width()), double(height())});
    m_rootLayer->setHost(this);
    updateVisibleArea();
    // 2. An initial backdrop without size; the first zoom pass replaces it.
    createShadowLayer();
    // 3. The overlay on top.
    m_auxilLayer = createAuxiliaryLayer();
    if (m_auxilLayer)
        m_rootLayer->addSublayer(m_auxilLayer);
    // 4. The zoom control.
    initZoomUI();
    // 5. The scrollers never hide on their own.
    setScrollers(m_hasHorizontalScroller, m_hasVerticalScroller);
    // 6. Observers.
    initNotifications();
    update();
}

void KXPreview::initNotifications() {
    auto& center = kx::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(kx::UndoManagerDidUndoChangeNotification, nullptr,
                                             [this](const kx::Notification& n) { undoManagerDidChange(n); }));
    m_observers.push_back(center.addObserver(kx::UndoManagerDidRedoChangeNotification, nullptr,
                                             [this](const kx::Notification& n) { undoManagerDidChange(n); }));
    m_observers.push_back(center.addObserver(KXCanvasAddGraph, nullptr, [this](const kx::Notification& n) {
        if (m_canvasLayer && n.sender == static_cast<const void*>(m_canvasLayer.get()))
            checkSelectionChanged();
    }));
}

void KXPreview::undoManagerDidChange(const kx::Notification& notification) {
    // Only the shown page's undo manager concerns this view.
    if (!m_canvas || notification.sender != static_cast<const void*>(&m_canvas->undoManager()))
        return;
    undoNeedExitCropMode();
    checkSelectionChanged();
    redrawAuxiliaryLayer();
}

void KXPreview::redrawAuxiliaryLayer() {
    if (m_auxilLayer)
        m_auxilLayer->setNeedsDisplay();
}

// ---------------------------------------------------------------------------------------------------------
// Page switching

void KXPreview::switchToCanvasLayer(const std::shared_ptr<KXCanvasLayer>& layer) {
    // A drawing under way becomes an object of the page it was drawn on.
    if (isDrawingPath())
        finishDrawing(false);
    endMouseTracking();
    undoNeedExitCropMode();
    setSelectedGraphs({});
    linkAuxiliaryLayer(m_canvasLayer.get(), layer.get());
    if (m_canvasLayer)
        m_canvasLayer->removeFromSuperlayer();
    m_canvasLayer = layer;
    m_canvas = layer ? layer->canvas() : nullptr;
    updatePreviewNeedsChangeVisible(false);
    if (m_canvasLayer && m_rootLayer) {
        if (m_auxilLayer && m_auxilLayer->superlayer() == m_rootLayer.get())
            m_rootLayer->insertSublayerBelow(m_canvasLayer, m_auxilLayer.get());
        else
            m_rootLayer->addSublayer(m_canvasLayer);
    }
    redrawAuxiliaryLayer();
    update();
    kx::canvas::announcePageShown(this);
}

// ---------------------------------------------------------------------------------------------------------
// Selection

void KXPreview::setSelectedGraphs(const KXCanvas::GraphList& graphs) {
    if (graphs == m_mutabSelectedList)
        return;
    for (auto it = m_mutabSelectedList.size(); it-- > 0;) {
        const auto graph = m_mutabSelectedList[it];
        if (std::find(graphs.begin(), graphs.end(), graph) == graphs.end()) {
            graph->setSelected(false);
            m_mutabSelectedList.erase(m_mutabSelectedList.begin() + std::ptrdiff_t(it));
        }
    }
    for (const auto& graph : graphs) {
        if (!graph)
            continue;
        if (std::find(m_mutabSelectedList.begin(), m_mutabSelectedList.end(), graph) == m_mutabSelectedList.end()) {
            graph->setSelected(true);
            m_mutabSelectedList.push_back(graph);
        }
    }
    redrawAuxiliaryLayer();
    kx::NotificationCenter::defaultCenter().post(KXGraphSelectionChange, this);
}

void KXPreview::deselectAllGraphs() {
    if (m_mutabSelectedList.empty())
        return;
    for (const auto& graph : m_mutabSelectedList)
        graph->setSelected(false);
    m_mutabSelectedList.clear();
    redrawAuxiliaryLayer();
    kx::NotificationCenter::defaultCenter().post(KXGraphSelectionChange, this);
}

void KXPreview::removeSelectedGrpahs() {
    if (m_mutabSelectedList.empty())
        return;
    undoNeedExitCropMode();
    const KXCanvas::GraphList graphs = m_mutabSelectedList;
    for (const auto& graph : graphs) {
        graph->setSelected(false);
        if (!graph->isLocked() && m_canvas)
            m_canvas->removeGraph(graph.get());
    }
    m_mutabSelectedList.clear();
    redrawAuxiliaryLayer();
    auto& center = kx::NotificationCenter::defaultCenter();
    center.post(KXGraphSelectionChange, this);
    center.post(KXHideAllFloatingPanel, this);
}

void KXPreview::checkSelectionChanged() {
    if (!m_canvas)
        return;
    const KXCanvas::GraphList selected = m_canvas->selectedGraphs();
    bool differs = selected.size() != m_mutabSelectedList.size();
    for (std::size_t i = 0; !differs && i < m_mutabSelectedList.size(); ++i)
        differs = !m_mutabSelectedList[i]->isSelected();
    if (!differs)
        return;
    undoNeedExitCropMode();
    setSelectedGraphs(selected);
}

// ---------------------------------------------------------------------------------------------------------
// Backdrop

void KXPreview::createShadowLayer() {
    if (m_shadowLayer || !m_rootLayer)
        return;
    m_shadowLayer = std::make_shared<KXShadowLayer>();
    m_shadowLayer->setNeedsDisplayOnBoundsChange(true);
    m_shadowLayer->setBackgroundColor(backdropColor());
    m_shadowLayer->setShadowOpacity(0.5);
    m_shadowLayer->setShadowRadius(2);
    m_shadowLayer->setShadowOffset({0, 0});
    const kx::Rect frame = m_canvasLayer ? m_canvasLayer->frame() : kx::Rect{};
    m_shadowLayer->setFrame(frame);
    kx::Path path;
    path.addRect(m_shadowLayer->bounds());
    m_shadowLayer->setShadowPath(path);
    m_rootLayer->insertSublayer(m_shadowLayer, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Geometry

kx::Rect KXPreview::rootRectForViewRect(const QRectF& rect) const {
    return {rect.x(), double(height()) - rect.y() - rect.height(), rect.width(), rect.height()};
}

QRectF KXPreview::viewRectForRootRect(const kx::Rect& rect) const {
    return {rect.origin.x, double(height()) - rect.origin.y - rect.size.height, rect.size.width, rect.size.height};
}

kx::Point KXPreview::pagePointForViewPoint(const QPointF& point) const {
    const kx::Point root{point.x(), double(height()) - point.y()};
    if (!m_canvasLayer)
        return root;
    return m_canvasLayer->convertPointFromLayer(root, m_rootLayer.get());
}

QPointF KXPreview::viewPointForPagePoint(const kx::Point& point) const {
    kx::Point root = point;
    if (m_canvasLayer)
        root = m_canvasLayer->convertPointToLayer(point, m_rootLayer.get());
    return {root.x, double(height()) - root.y};
}

// ---------------------------------------------------------------------------------------------------------
// Painting and events

void KXPreview::layerNeedsRepaint(const kx::Rect& rect) {
    if (rect.isNull() || rect.isEmpty())
        return;
    const QRectF area = viewRectForRootRect(rect);
    const QRect pixels = area.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(QRect(QPoint(0, 0), size()));
    if (!pixels.isEmpty())
        update(pixels);
}

void KXPreview::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!m_rootLayer) {
        painter.fillRect(event->rect(), workspaceColor().toQColor());
        return;
    }
    const qreal scale = devicePixelRatioF();
    const QRegion region = event->region();
    const auto paintBand = [&](const QRect& rect) {
        // Drawn in the format of the window's backing store, so that nothing is converted on the way.
        kx::BitmapContext context(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)),
                                  kx::BitmapContext::Kind::Native);
        if (!context.isValid())
            return;
        context.scale(scale, scale);
        context.translate(-rect.x(), -(double(height()) - rect.y() - rect.height()));
        m_rootLayer->renderInContext(context);
        // The overlay keeps no bitmap: it is drawn anew above the page, in its own coordinates.
        if (m_auxilLayer && !m_auxilLayer->isHidden() && m_auxilLayer->superlayer() == m_rootLayer.get()) {
            context.saveGState();
            context.translate(m_auxilLayer->frame().origin.x, m_auxilLayer->frame().origin.y);
            m_auxilLayer->paint(context);
            context.restoreGState();
        }
        // The context's pixels, drawn without a copy (ARGB32 premultiplied, row 0 on top).
        QImage image(context.constData(), context.width(), context.height(), context.bytesPerRow(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        painter.drawImage(rect.topLeft(), image);
    };
    // Qt's raster engine splits every fill taller than about a hundred rows across its thread pool and waits
    // for the pieces; for the small areas a drag repaints, waking the threads costs far more than the fill.
    // Such areas are painted in bands short enough to stay on this thread; large repaints keep the threads.
    const auto paintRect = [&](const QRect& rect) {
        if (rect.isEmpty())
            return;
        m_paintedPixels += std::int64_t(rect.width()) * rect.height();
        const int bandRows = std::max(1, int(kSingleThreadedRows / scale));
        if (std::int64_t(rect.width()) * rect.height() * scale * scale > kBandedPaintPixels ||
            rect.height() <= bandRows) {
            paintBand(rect);
            return;
        }
        for (int y = rect.top(); y <= rect.bottom(); y += bandRows)
            paintBand(QRect(rect.left(), y, rect.width(), std::min(bandRows, rect.bottom() + 1 - y)));
    };
    // Many small pieces cost more set-up than their union does, unless the union is mostly unchanged
    // page: thin strips far apart (guide lines, the handles at both ends of a drag) are painted one by one.
    const QRect bound = region.boundingRect();
    std::int64_t pieces = 0;
    for (const QRect& rect : region)
        pieces += std::int64_t(rect.width()) * rect.height();
    const bool apart = region.rectCount() <= 64 && pieces * 2 < std::int64_t(bound.width()) * bound.height();
    if (region.rectCount() > 8 && !apart) {
        paintRect(bound);
    } else {
        for (const QRect& rect : region)
            paintRect(rect);
    }
}

void KXPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_rootLayer)
        m_rootLayer->setFrame({0, 0, double(width()), double(height())});
    updateVisibleArea();
}

bool KXPreview::eventFilter(QObject* watched, QEvent* event) {
    if (m_watchingApplication && isDrawingPath() && drawingInterruptedBy(watched, event))
        finishDrawing(false);
    if (watched == m_scrollArea && event->type() == QEvent::Resize && m_awake) {
        setFrame(geometry());
        updateVisibleArea();
    }
    return QWidget::eventFilter(watched, event);
}

bool KXPreview::event(QEvent* event) {
    // While a pen drawing is under way every key comes to the view, shortcuts included ("z" undoes a node,
    // any other key finishes the drawing).
    if (event->type() == QEvent::ShortcutOverride && isDrawingPath()) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::ZoomNativeGesture:
            magnifyWithEvent(gesture->value());
            return true;
        case Qt::EndNativeGesture:
            endGestureWithEvent();
            return true;
        case Qt::BeginNativeGesture:
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void KXPreview::wheelEvent(QWheelEvent* event) {
    // The wheel neither scrolls nor zooms under a pen drawing.
    if (isDrawingPath()) {
        event->accept();
        return;
    }
    // Ctrl with the wheel steps through the fixed zoom levels; the plain wheel scrolls.
    if (event->modifiers() & Qt::ControlModifier) {
        const int delta = event->angleDelta().y();
        if (delta > 0)
            zoomInAction();
        else if (delta < 0)
            zoomOutAction();
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}
