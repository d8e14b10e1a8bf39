// The project's list of pages: adding, inserting, taking out and finding pages, and keeping the objects of
// every page proportionate when its size changes.
#include "document/project.h"

#include "model/canvas.h"
#include "model/graph.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"
#include "page_layers/canvas_layer.h"
#include "platform/foundation/undo_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

void KXProject::createNewLayerWithCanvas(std::shared_ptr<KXCanvas> canvas) {
    addCanvasLayer(KXCanvasLayer::create(std::move(canvas)));
}

// Registers the project's page-size observer on the layer's canvas; a layer without a canvas is
// left unobserved. Each add or insert calls this and each removal calls stopObserving, so
// observation follows membership in the list.
void KXProject::startObserving(KXCanvasLayer& layer) {
    if (KXCanvas* canvas = layer.canvas())
        canvas->addObserver(&m_pageSizeObserver, QStringLiteral("pageSize"));
}

void KXProject::stopObserving(KXCanvasLayer& layer) {
    if (KXCanvas* canvas = layer.canvas())
        canvas->removeObserver(&m_pageSizeObserver, QStringLiteral("pageSize"));
}

// A null layer is ignored, so nothing is appended or observed.
void KXProject::addCanvasLayer(std::shared_ptr<KXCanvasLayer> layer) {
    if (!layer)
        return;
    m_layers.push_back(layer);
    startObserving(*layer);
}

void KXProject::insertCanvasLayer(std::shared_ptr<KXCanvasLayer> layer, std::int64_t index) {
    if (!layer)
        return;
    // A negative index is treated as 0, and any index at or past the count appends: with 3 pages,
    // index 7 makes the new page the fourth.
    index = std::max<std::int64_t>(index, 0);
    if (index < canvasCount())
        m_layers.insert(m_layers.begin() + index, layer);
    else
        m_layers.push_back(layer);
    startObserving(*layer);
}

// Stops observing every page, then hands back the whole list and leaves it empty; m_currentIndex
// is not touched here.
std::vector<std::shared_ptr<KXCanvasLayer>> KXProject::takeAllCanvasLayers() {
    for (const auto& layer : m_layers)
        stopObserving(*layer);
    return std::exchange(m_layers, {});
}

void KXProject::removeCanvasLayer(const KXCanvasLayer* layer) {
    const auto it = std::find_if(m_layers.begin(), m_layers.end(), [&](const auto& l) { return l.get() == layer; });
    if (it == m_layers.end())
        return;
    const std::shared_ptr<KXCanvasLayer> removed = *it;
    stopObserving(*removed);
    m_layers.erase(it);
    // When the current index now lies past the end, it steps back one: with 3 pages and current
    // index 2, removing any page leaves 2 pages and current index 1.
    if (std::uint64_t(m_currentIndex) >= std::uint64_t(m_layers.size()))
        --m_currentIndex;
}

// Removes from the back one at a time, so each removal goes through removeCanvasLayer and stops
// its observation and adjusts the current index.
void KXProject::removeAllCanvasLayers() {
    while (!m_layers.empty())
        removeCanvasLayer(m_layers.back().get());
}

// Any index outside 0..count-1, a negative one included, gives null.
std::shared_ptr<KXCanvasLayer> KXProject::canvasLayerAtIndex(std::int64_t index) const {
    if (index < 0 || index >= canvasCount())
        return nullptr;
    return m_layers[std::size_t(index)];
}

KXCanvas* KXProject::canvasAtIndex(std::int64_t index) const {
    const auto layer = canvasLayerAtIndex(index);
    return layer ? layer->canvas() : nullptr;
}

namespace {
// Set while setPageSizeOfCanvas rescales a page itself, so that a project holding the page stays out.
thread_local bool rescalingDirectly = false;

// Lists raw pointers to the graphs that graphsWithType returns for all types, in the form
// updateCropRects takes.
std::vector<KXGraph*> topLevelGraphs(const KXCanvas& page) {
    std::vector<KXGraph*> graphs;
    for (const auto& graph : page.graphsWithType(KXGraphTypeAll))
        graphs.push_back(graph.get());
    return graphs;
}
}  // namespace

// Only sets the size: each page then notifies m_pageSizeObserver, whose observeValue rescales that
// page's objects from the old size.
void KXProject::setPageSize(const KXSize& size) {
    for (const auto& layer : m_layers)
        if (KXCanvas* page = layer->canvas())
            page->setPageSize(&size);  // each page rescales its objects through the observation
}

// Acts only on a "pageSize" change of a canvas whose old size can be read, and not while
// setPageSizeOfCanvas is resizing a page itself. The rescale runs under an UndoDisabler on the
// page's undo manager.
void KXProject::PageSizeObserver::observeValue(const QString& key, kx::Observable* object, const kx::Value& oldValue,
                                               const kx::Value&) {
    auto* page = dynamic_cast<KXCanvas*>(object);
    const auto oldSize = oldValue.objectAs<KXSize>();
    if (rescalingDirectly || key != QLatin1String("pageSize") || !page || !oldSize)
        return;
    kx::UndoDisabler noUndo(page->undoManager());
    updateCropRects(topLevelGraphs(*page), oldSize->sizeWithUnit(KXSizeUnitPixel));
}

// The old pixel size is read before the change. The flag makes the observer skip this page, so its
// objects are rescaled once, here. It is restored to its earlier value rather than cleared, so an
// enclosing call keeps its own setting.
void KXProject::setPageSizeOfCanvas(KXCanvas& canvas, const KXSize& size) {
    const kx::Size oldSize = canvas.pixelSize();
    {
        const bool outer = std::exchange(rescalingDirectly, true);
        canvas.setPageSize(&size);
        rescalingDirectly = outer;
    }
    kx::UndoDisabler noUndo(canvas.undoManager());
    updateCropRects(topLevelGraphs(canvas), oldSize);
}

void KXProject::updateCropRects(const std::vector<KXGraph*>& graphs, const kx::Size& oldPageSize) {
    const double oldW = oldPageSize.width, oldH = oldPageSize.height;
    // An old size that is zero, negative or NaN gives no proportion to keep, so nothing is
    // changed.
    if (!(oldW > 0) || !(oldH > 0))
        return;
    for (KXGraph* g : graphs) {
        kx::Size container;
        // A grouped graph is measured against its group's actual rect and any other graph against
        // its canvas; a graph with neither is skipped.
        if (g->group())
            container = g->group()->actualRect().size;
        else if (g->canvas())
            container = g->canvas()->pixelSize();
        else
            continue;
        const double cw = container.width, ch = container.height;
        const kx::Rect r = g->relativeRect();
        const double mx = r.origin.x + r.size.width / 2, my = r.origin.y + r.size.height / 2;
        const double ow = r.size.width * oldW, oh = r.size.height * oldH;
        if (!(ow > 0) || !(oh > 0) || !(cw > 0) || !(ch > 0))
            continue;  // a degenerate graph or container has no share to keep
        const double area = (ow * oh) / (oldW * oldH);
        const double q = ow / oh;
        const double h = std::sqrt(cw * ch * area / q);
        const double w = q * h;
        const kx::Size size{w / cw, h / ch};
        g->setRelativeRect({{mx - size.width / 2, my - size.height / 2}, size});
        // A group's children are rescaled recursively, with the group's old pixel size ow x oh as
        // their old container.
        if (g->graphType() == KXGraphTypeGroup) {
            std::vector<KXGraph*> children;
            for (const auto& child : g->graphs())
                children.push_back(child.get());
            updateCropRects(children, {ow, oh});
        }
        // A text's font scales by the geometric mean of the width and height factors: going from
        // 200x200 to 400x100 px gives sqrt(2 * 0.5) = 1, so the font is unchanged.
        if (g->graphType() == KXGraphTypeText)
            if (auto* shape = dynamic_cast<KXShape*>(g))
                if (auto* text = dynamic_cast<KXAdvancedText*>(shape->text()))
                    text->setFontScale(text->fontScale() * std::sqrt((w / ow) * (h / oh)));
        // The aspect ratio is refreshed from the new actual rect, and is left as it was when the
        // height is not positive.
        const kx::Rect actual = g->actualRect();
        if (actual.size.height > 0)
            g->setAspectRatio(actual.size.width / actual.size.height);
    }
}

// Loads the file into a separate project and sizes its pages like this project's first page. It
// then rebuilds this list with the loaded pages inserted. Returns false, leaving this project
// unchanged, when loading fails.
bool KXProject::insertCanvasLayerWithPath(const QString& path, std::int64_t index, QString* error) {
    KXProject loaded;
    loaded.m_docAttribute = nullptr;  // replaced only when the file carries attributes
    if (!loaded.loadProjectWithPath(path, error))
        return false;
    if (KXCanvas* first = canvasAtIndex(0)) {
        if (const std::shared_ptr<KXSize> size = first->pageSize() ? first->pageSize()->copy() : nullptr)
            loaded.setPageSize(*size);
    }
    const std::uint64_t last = m_layers.empty() ? 0 : m_layers.size() - 1;
    // The insertion point is one past index, clamped to the last page. With 4 pages, index 1 puts
    // the new pages at position 2 and index 9 puts them after the fourth; in an empty project they
    // start at 0.
    const std::size_t at = m_layers.empty() ? 0 : std::size_t(std::min<std::uint64_t>(std::uint64_t(index), last) + 1);
    // Both lists are taken out and re-added in order, so each loaded page leaves the temporary
    // project's observer and joins this project's.
    std::vector<std::shared_ptr<KXCanvasLayer>> kept = takeAllCanvasLayers();
    const std::vector<std::shared_ptr<KXCanvasLayer>> inserted = loaded.takeAllCanvasLayers();
    for (std::size_t i = 0; i < at; ++i)
        addCanvasLayer(kept[i]);
    for (const auto& layer : inserted)
        addCanvasLayer(layer);
    for (std::size_t i = at; i < kept.size(); ++i)
        addCanvasLayer(kept[i]);
    // Attributes and path are taken only when the loaded file set them, while the missing-resource
    // lists are replaced outright.
    if (loaded.m_docAttribute)
        m_docAttribute = loaded.m_docAttribute;
    if (!loaded.m_path.isEmpty())
        m_path = loaded.m_path;
    m_missingPhotos = loaded.m_missingPhotos;
    m_missingCliparts = loaded.m_missingCliparts;
    m_missingMasks = loaded.m_missingMasks;
    return true;
}
